// The version resource of a program file and, for the main program, its surroundings.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

namespace quendra {

struct VersionInfo {
    std::wstring modulePath;
    std::array<WORD, 4> fileVersion{};  // major, minor, build, revision
    DWORD translation = 0;              // language in the low 16 bits, code page in the high 16 bits
    std::wstring companyName;
    std::wstring legalCopyright;
    std::wstring productName;
    std::wstring productVersion;
    std::wstring originalFileName;
    std::wstring fileDescription;
    std::wstring fileVersionText;  // the "FileVersion" string value
    std::wstring internalName;
    std::wstring versionText;  // "%d.%d.%d.%d" of fileVersion
    std::wstring majorText;    // "%d" of fileVersion[0]
    std::wstring minorText;    // "%d" of fileVersion[1]
};

// The version information of a loaded module (null: the program itself);
// nullopt when its file has no version resource.
std::optional<VersionInfo> ReadVersionInfo(HMODULE module = nullptr);
// The same for a file given by its path.
std::optional<VersionInfo> ReadFileVersionInfo(const std::wstring& path);

// What the main program shows beside its version.
struct ProgramEnvironment {
    std::wstring currentFolder;  // with a trailing backslash
    std::wstring tempFolder;     // with a trailing backslash
    std::wstring userName;
    std::wstring computerName;
    FILETIME creationTime{};  // of the program file
    FILETIME accessTime{};
    FILETIME writeTime{};
};

// nullopt as soon as one of the system calls fails (reported with the report flag).
std::optional<ProgramEnvironment> ReadProgramEnvironment(const std::wstring& programPath, bool report = false);
// The same into a record that keeps what was read before the failing call (the rest stays empty).
bool ReadProgramEnvironmentInto(const std::wstring& programPath, ProgramEnvironment& environment,
                                bool report = false);

}  // namespace quendra

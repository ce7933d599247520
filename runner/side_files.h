// The files beside the split files: restore information (NAME.tcm), password file (NAME.pwd), the
// digests (NAME.sha256) and the restore tool copy (NAME.exe).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runner/file_io.h"
#include "shared/sha256.h"

namespace quendra::runner {

// NAME.tcm, open while the split files are written; one line is appended after each of them.
class InfoFile {
public:
    // Creates the file (replacing one, not shared) with its count line; false with the system's text.
    bool WriteInfoHeader(const std::wstring& path, std::int32_t count, std::wstring* error);
    // Raises FileError when the line cannot be written.
    void WriteInfoLine(std::int32_t number, std::uint32_t checksum, std::int64_t size);
    bool IsOpen() const { return file_.IsOpen(); }
    void Close();

private:
    RunnerFile file_;
};

// NAME.pwd with its three lines; false with the system's text when it cannot be written.
bool WritePasswordFile(const std::wstring& path, std::int32_t cipherKind, const std::wstring& fileName,
                       const std::wstring& password, std::int64_t sourceSize, std::wstring* error);

// NAME.sha256: the source's line first, then one per split file (names without their folder, in
// UTF-8); false with the system's text when it cannot be written.
bool WriteDigestList(const std::wstring& path, const std::wstring& fileName, const Sha256Digest& sourceDigest,
                     const std::vector<std::pair<std::wstring, Sha256Digest>>& pieces, std::wstring* error);

enum class ToolCopy { Copied, Missing, Failed };
inline constexpr wchar_t kRestoreToolName[] = L"QuendraJoint.exe";

// Copies QuendraJoint.exe from the runner's folder to folder + name + ".exe" (the system's error box
// on failure); *copyPath receives the copy's path.
ToolCopy CopyRestoreTool(const std::wstring& runnerFolder, const std::wstring& folder, const std::wstring& name,
                         std::wstring* copyPath);

}  // namespace quendra::runner

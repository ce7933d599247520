/*
 * Reads a file's version resource and the surroundings of a running program into plain records.
 * ReadVersionInfo turns a module handle into a path and hands it to ReadFileVersionInfo, which
 * loads the whole resource into one buffer and copies the numbers and strings out of it. The
 * translation is read before the strings, because it names the block they are in.
 * ReadProgramEnvironment collects folders, names and file times, and gives nothing unless every
 * step succeeds.
 */
#include "shared/version_info.h"

#include <lmcons.h>

#include <vector>

#include "shared/error_text.h"
#include "shared/path_text.h"

namespace quendra {

namespace {

// The system's own limits for these names.
constexpr DWORD kUserNameChars = UNLEN + 1;
// Neither system constant counts the terminating zero, hence the added one.
constexpr DWORD kComputerNameChars = MAX_COMPUTERNAME_LENGTH + 1;

// A null module stands for the program's own executable. The result is empty when the system does
// not know the module.
std::wstring ModuleFileName(HMODULE module) {
    // Grows until the name fits: the call truncates silently at the buffer's end.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A length equal to the buffer size means the name was cut: with 260 characters, 259 still
        // fits beside the terminating zero, while 260 leads to another try with 520.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Fills the digits from the right, so leading zeros stay: 0x4B0 gives "04b0", the fixed width that
// the block names need.
std::wstring Hex4(unsigned value) {
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text(4, L'0');
    for (int i = 3; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
    return text;
}

// The string value in the block of the translation; empty when it is missing.
std::wstring StringValue(const std::vector<BYTE>& data, DWORD translation, const wchar_t* name) {
    // The language in the low word comes first: 0x04B00411 becomes "041104b0".
    const std::wstring key =
        L"\\StringFileInfo\\" + Hex4(LOWORD(translation)) + Hex4(HIWORD(translation)) + L"\\" + name;
    void* value = nullptr;
    UINT length = 0;
    // The pointer found here leads into data, so the text is copied out before the buffer goes
    // away.
    if (!VerQueryValueW(data.data(), key.c_str(), &value, &length) || !value || length == 0) return {};
    // The length counts the terminating zero, but not every writer puts one in.
    std::wstring text(static_cast<const wchar_t*>(value), length);
    if (const size_t end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
    return text;
}

// Size query, then fill; for the calls that return the characters needed when the buffer is short.
template <typename Call>
std::wstring QueriedText(Call call) {
    const DWORD needed = call(0, nullptr);
    if (needed == 0) return {};
    std::wstring text(needed, L'\0');
    const DWORD length = call(needed, text.data());
    // The first call counts the terminating zero and the second does not: a text of 7 characters
    // asks for 8 and then returns 7. A length of 8 or more means the value grew between the calls,
    // and the result is given up.
    if (length == 0 || length >= needed) return {};
    text.resize(length);
    return text;
}

template <typename Call>
std::wstring LimitedName(DWORD limit, Call call) {
    std::wstring text(limit, L'\0');
    DWORD size = limit;
    if (!call(text.data(), &size)) return {};
    // The length is measured in the text because the calls disagree on size: GetUserNameW counts
    // the terminating zero in it, GetComputerNameW does not.
    text.resize(wcsnlen(text.c_str(), limit));
    return text;
}

}  // namespace

// Gives nothing only when the resource cannot be found or loaded. A missing block or string inside
// it is no failure; that field just stays as it was or empty.
std::optional<VersionInfo> ReadFileVersionInfo(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return std::nullopt;

    VersionInfo info;
    info.modulePath = path;
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", &value, &length) && value && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        // Each DWORD packs two parts, the higher one first: 0x00020002 and 0x0003000A give
        // 2.2.3.10.
        info.fileVersion = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                            HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    }
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) && value &&
        length >= sizeof(DWORD)) {
        // A resource may list several translations; the first one is taken.
        info.translation = *static_cast<const DWORD*>(value);
    }

    const DWORD t = info.translation;
    info.companyName = StringValue(data, t, L"CompanyName");
    info.legalCopyright = StringValue(data, t, L"LegalCopyRight");
    info.productName = StringValue(data, t, L"ProductName");
    info.productVersion = StringValue(data, t, L"ProductVersion");
    info.originalFileName = StringValue(data, t, L"OriginalFileName");
    info.fileDescription = StringValue(data, t, L"FileDescription");
    info.fileVersionText = StringValue(data, t, L"FileVersion");
    info.internalName = StringValue(data, t, L"InternalName");

    const auto& v = info.fileVersion;
    // Built from the numbers of the fixed block, so it can differ from fileVersionText, which is
    // whatever string the resource carries.
    info.versionText = std::to_wstring(v[0]) + L"." + std::to_wstring(v[1]) + L"." + std::to_wstring(v[2]) + L"." +
                       std::to_wstring(v[3]);
    info.majorText = std::to_wstring(v[0]);
    info.minorText = std::to_wstring(v[1]);
    return info;
}

std::optional<VersionInfo> ReadVersionInfo(HMODULE module) {
    const std::wstring path = ModuleFileName(module);
    if (path.empty()) return std::nullopt;
    return ReadFileVersionInfo(path);
}

// Stops at the first step that fails and leaves the fields before it filled in, so the record is
// complete only when this returns true.
bool ReadProgramEnvironmentInto(const std::wstring& programPath, ProgramEnvironment& environment, bool report) {
    // Has to run straight after the failed step, before another system call can replace the last
    // error.
    const auto fail = [report] {
        ReportLastError(report);
        return false;
    };
    environment.currentFolder = QueriedText(GetCurrentDirectoryW);
    if (environment.currentFolder.empty()) return fail();
    environment.currentFolder = AddTrailingBackslash(environment.currentFolder);

    environment.tempFolder = QueriedText(GetTempPathW);
    if (environment.tempFolder.empty()) return fail();
    environment.tempFolder = AddTrailingBackslash(environment.tempFolder);

    environment.userName = LimitedName(kUserNameChars, GetUserNameW);
    if (environment.userName.empty()) return fail();
    environment.computerName = LimitedName(kComputerNameChars, GetComputerNameW);
    if (environment.computerName.empty()) return fail();

    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(ToLongPath(programPath).c_str(), GetFileExInfoStandard, &data)) {
        return fail();
    }
    environment.creationTime = data.ftCreationTime;
    environment.accessTime = data.ftLastAccessTime;
    environment.writeTime = data.ftLastWriteTime;
    return true;
}

// Drops the half-filled record on failure, so callers see either all the fields or none.
std::optional<ProgramEnvironment> ReadProgramEnvironment(const std::wstring& programPath, bool report) {
    ProgramEnvironment environment;
    if (!ReadProgramEnvironmentInto(programPath, environment, report)) return std::nullopt;
    return environment;
}

}  // namespace quendra

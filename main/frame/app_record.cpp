/*
 * Collects the program's base name, version data and environment into one record, with its own
 * module path as the starting point.
 */
#include "main/frame/app_record.h"

#include <windows.h>

#include <vector>

#include "shared/path_text.h"

namespace quendra::app {

namespace {

constexpr DWORD kProgramPathChars = 4096;

std::wstring ProgramPath() {
    std::vector<wchar_t> path(kProgramPathChars, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), kProgramPathChars);
    // On a buffer too small, the call returns the buffer size, not an error, so a length of 4096
    // counts as failure and gives an empty path.
    if (length == 0 || length >= kProgramPathChars) return {};
    return std::wstring(path.data(), length);
}

}  // namespace

std::wstring ProgramBaseName() {
    return RemoveExtension(LastComponent(ProgramPath()));
}

ApplicationRecord ReadApplicationRecord() {
    ApplicationRecord record;
    const std::wstring programPath = ProgramPath();
    record.baseName = ProgramBaseName();
    if (auto version = ReadVersionInfo()) record.version = std::move(*version);
    ReadProgramEnvironmentInto(programPath, record.environment);
    return record;
}

}  // namespace quendra::app

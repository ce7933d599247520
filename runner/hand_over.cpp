/*
 * Derives a key from the computer name, reads the file in the runner's folder and unprotects its
 * trimmed text with that key. A failed step ends in an empty password.
 */
#include "runner/hand_over.h"

#include <windows.h>

#include "shared/codepage.h"
#include "shared/files.h"
#include "shared/format.h"
#include "shared/split_set.h"

namespace quendra::runner {

namespace {

constexpr DWORD kHandOverReadLimit = 1020;
constexpr size_t kComputerKeyCharacters = 16;

}  // namespace

std::wstring ReadPasswordHandOver(const std::wstring& runnerFolder) {
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 256] = {};
    DWORD length = static_cast<DWORD>(std::size(computer));
    if (!GetComputerNameW(computer, &length)) return {};
    // Only the first 16 characters count; a shorter name is taken whole.
    const auto keyText = WideToAnsi(std::wstring_view(computer, length).substr(0, kComputerKeyCharacters));
    if (!keyText) return {};

    FileHandle file = OpenFileMode(runnerFolder + kHandOverFileName, kModeRead, false);
    if (!file) return {};
    char bytes[kHandOverReadLimit] = {};
    DWORD read = 0;
    // A single read: whatever lies beyond 1020 bytes is ignored.
    if (!ReadFile(file.Get(), bytes, kHandOverReadLimit, &read, nullptr)) return {};
    const auto text = AnsiToWide(std::string_view(bytes, read));
    if (!text) return {};
    return UnprotectPassword(TrimmedText(*text), *keyText);
}

}  // namespace quendra::runner

#include "shared/hand_over.h"

#include <windows.h>

#include "shared/codepage.h"
#include "shared/files.h"
#include "shared/password_store.h"

namespace quendra {

namespace {

// Far above any line either form produces for a 16-character password.
constexpr DWORD kHandOverReadLimit = 4096;

}  // namespace

bool WritePasswordHandOver(const std::wstring& folder, const std::wstring& password) {
    const std::wstring form = ProtectForUser(password);
    if (form.empty()) return false;
    const auto line = WideToAnsi(form + L"\r\n");
    if (!line) return false;
    FileHandle file = OpenFileMode(folder + kHandOverFileName, kModeCreate, false);
    if (!file) return false;
    DWORD written = 0;
    return WriteFile(file.Get(), line->data(), static_cast<DWORD>(line->size()), &written, nullptr) &&
           written == line->size();
}

std::wstring ReadPasswordHandOver(const std::wstring& folder) {
    FileHandle file = OpenFileMode(folder + kHandOverFileName, kModeRead, false);
    if (!file) return {};
    std::string bytes(kHandOverReadLimit, '\0');
    DWORD read = 0;
    if (!ReadFile(file.Get(), bytes.data(), kHandOverReadLimit, &read, nullptr)) return {};
    bytes.resize(read);
    const auto text = AnsiToWide(bytes);
    if (!text) return {};
    return OpenProtectedPassword(*text).value_or(std::wstring());
}

}  // namespace quendra

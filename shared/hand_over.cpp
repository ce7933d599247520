#include "shared/hand_over.h"

#include <windows.h>

#include "shared/codepage.h"
#include "shared/files.h"
#include "shared/password_store.h"
#include "shared/path_text.h"

namespace quendra {

namespace {

// Far above any line either form produces for a 16-character password.
constexpr DWORD kHandOverReadLimit = 4096;
// Up to five seconds: a loaded machine may hold a reader's open handle for longer than a moment.
constexpr int kReplaceAttempts = 500;
constexpr DWORD kReplaceWaitMs = 10;

}  // namespace

bool WritePasswordHandOver(const std::wstring& folder, const std::wstring& password) {
    const std::wstring form = ProtectForUser(password);
    if (form.empty()) return false;
    const auto line = WideToAnsi(form + L"\r\n");
    if (!line) return false;
    // Runners started just before may still be reading the file: the new one is written beside it and
    // put in its place in one step, so that a reader sees the old line or the new one, never a part.
    const std::wstring target = folder + kHandOverFileName;
    const std::wstring next = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".new";
    {
        FileHandle file = OpenFileMode(next, kModeCreate, false);
        if (!file) return false;
        DWORD written = 0;
        if (!WriteFile(file.Get(), line->data(), static_cast<DWORD>(line->size()), &written, nullptr) ||
            written != line->size()) {
            file.Close();
            DeleteFileW(ToLongPath(next).c_str());
            return false;
        }
    }
    // A reader that has the old file open may hold up the replacement for a moment.
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        if (MoveFileExW(ToLongPath(next).c_str(), ToLongPath(target).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        const DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
        Sleep(kReplaceWaitMs);
    }
    DeleteFileW(ToLongPath(next).c_str());
    return false;
}

std::wstring ReadPasswordHandOver(const std::wstring& folder) {
    std::string bytes(kHandOverReadLimit, '\0');
    {
        // Shared for everything, and open only while it is read (not while the password is opened), so
        // that the writer can put the next file in place.
        const FileHandle file(CreateFileW(ToLongPath(folder + kHandOverFileName).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return {};
        DWORD read = 0;
        if (!ReadFile(file.Get(), bytes.data(), kHandOverReadLimit, &read, nullptr)) return {};
        bytes.resize(read);
    }
    const auto text = AnsiToWide(bytes);
    if (!text) return {};
    return OpenProtectedPassword(*text).value_or(std::wstring());
}

}  // namespace quendra

/*
 * Writes the job list and an event log to files when an environment variable names a path, and
 * does nothing otherwise. Rows replace the whole file through a temporary one, while events are
 * added to a separate log; one mutex serves both, so lines from different threads do not mix.
 */
#include "main/watch_readout.h"

#include <windows.h>

#include "shared/handle.h"
#include "shared/path_text.h"

namespace quendra::watch {

namespace {

// CREATE_ALWAYS starts from an empty file, OPEN_ALWAYS keeps the content and needs the move to the
// end. The length is in bytes: "ab" with CR LF is 4 characters, so 8 bytes. A file that cannot be
// opened is passed over silently.
void WriteText(const std::wstring& path, const std::wstring& text, DWORD disposition) {
    const FileHandle file(CreateFileW(ToLongPath(path).c_str(), FILE_APPEND_DATA | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    if (disposition == OPEN_ALWAYS) SetFilePointer(file.Get(), 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
}

}  // namespace

WatchReadout::WatchReadout() {
    wchar_t buffer[2048] = {};
    const DWORD length = GetEnvironmentVariableW(L"QUENDRA_TEST_WATCH_READOUT", buffer, 2048);
    // The call returns 0 for an unset variable and the needed size for one that does not fit, so a
    // value beyond 2047 characters leaves the read-out off.
    if (length > 0 && length < 2048) path_.assign(buffer, length);
}

void WatchReadout::WriteRows(const std::vector<std::array<std::wstring, 5>>& rows, const std::wstring& message,
                             int kind) {
    if (!Enabled()) return;
    std::wstring text = L"message\t" + std::to_wstring(kind) + L"\t" + message + L"\r\n";
    for (const auto& row : rows) {
        text += L"row";
        for (const std::wstring& cell : row) text += L"\t" + cell;
        text += L"\r\n";
    }
    // Written beside and put in place at once, so that a reader never sees half a read-out.
    std::lock_guard guard(lock_);
    const std::wstring next = path_ + L".new";
    WriteText(next, text, CREATE_ALWAYS);
    MoveFileExW(ToLongPath(next).c_str(), ToLongPath(path_).c_str(), MOVEFILE_REPLACE_EXISTING);
}

void WatchReadout::Append(const std::wstring& line) {
    if (!Enabled()) return;
    std::lock_guard guard(lock_);
    WriteText(path_ + L".log", line + L"\r\n", OPEN_ALWAYS);
}

}  // namespace quendra::watch

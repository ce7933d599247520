/*
 * Puts an icon in the notification area, trying again while the shell is slow. ShellTray's
 * constructor fills one data block that add, modify and delete all pass on, so they name the same
 * icon.
 */
#include "main/tray_icon.h"

#include <shellapi.h>

#include <utility>

namespace quendra::app {

namespace {

constexpr DWORD kTimeoutError = 1460;

void ShowFailureBox() {
    MessageBoxW(nullptr, kTrayFailureMessage, L"Error Message", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

ShellTray::ShellTray(HWND owner, HICON icon, const std::wstring& tip) {
    data_.cbSize = NOTIFYICONDATAW_V3_SIZE;
    data_.hWnd = owner;
    data_.uID = kTrayIconId;
    data_.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    data_.uCallbackMessage = kTrayCallbackMessage;
    data_.hIcon = icon;
    // copy adds no terminator, so the limit spares the last element of szTip; a longer tip is cut.
    tip.copy(data_.szTip, std::size(data_.szTip) - 1);
}

bool ShellTray::AddIcon(uint32_t& error) {
    // Cleared first, so that a failure which sets no code reads as 0, which AddTrayIcon retries.
    SetLastError(0);
    if (Shell_NotifyIconW(NIM_ADD, &data_)) return true;
    error = GetLastError();
    return false;
}

bool ShellTray::ModifyIcon() {
    return Shell_NotifyIconW(NIM_MODIFY, &data_) != FALSE;
}

void ShellTray::DeleteIcon() {
    Shell_NotifyIconW(NIM_DELETE, &data_);
}

bool AddTrayIcon(TrayShell& shell, bool& failureShown, const TrayRetry& retry) {
    for (;;) {
        uint32_t error = 0;
        if (shell.AddIcon(error)) return true;
        // The shell may be busy (a time-out) or starting: it may still add the icon.
        if (error != kTimeoutError && error != ERROR_SUCCESS) {
            if (!std::exchange(failureShown, true))
                (retry.showFailureMessage ? retry.showFailureMessage : ShowFailureBox)();
            return false;
        }
        if (retry.sleepMs) {
            retry.sleepMs(retry.waitMs);
        } else {
            Sleep(static_cast<DWORD>(retry.waitMs));
        }
        // Succeeds when the add took effect after all; otherwise the loop adds again. Add answers
        // 0, 1460, success with waitMs 5000 and failing modifies make three adds and 10000 ms of
        // waiting.
        if (shell.ModifyIcon()) return true;
    }
}

TrayMenuEnabling TrayMenuItemsEnabled(bool watching, bool monitorRunning) {
    return {!watching && monitorRunning, watching && monitorRunning};
}

}  // namespace quendra::app

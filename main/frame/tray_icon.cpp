/*
 * Puts the icon into the notification area through the TrayShell interface and decides what a
 * failure means. The first add and each retry share TryAdd; nothing here waits, so the caller owns
 * the timer, the count of tries and the flag that limits the failure message to one showing.
 */
#include "main/frame/tray_icon.h"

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
    // Copies at most 127 of the 128 characters; the zeroed structure supplies the terminator.
    tip.copy(data_.szTip, std::size(data_.szTip) - 1);
}

bool ShellTray::AddIcon(uint32_t& error) {
    // Clears a stale code, so a failure that sets none reads as 0 and counts as Pending.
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

namespace {

TrayOutcome Refuse(bool& failureShown, const TrayRetry& retry) {
    // The flag is set before the message appears.
    if (!std::exchange(failureShown, true)) (retry.showFailureMessage ? retry.showFailureMessage : ShowFailureBox)();
    return TrayOutcome::Refused;
}

TrayOutcome TryAdd(TrayShell& shell, bool& failureShown, const TrayRetry& retry) {
    uint32_t error = 0;
    if (shell.AddIcon(error)) return TrayOutcome::Added;
    if (error != kTimeoutError && error != ERROR_SUCCESS) return Refuse(failureShown, retry);
    return TrayOutcome::Pending;
}

}  // namespace

TrayOutcome AddTrayIcon(TrayShell& shell, bool& failureShown, const TrayRetry& retry) {
    return TryAdd(shell, failureShown, retry);
}

TrayOutcome RetryTrayIcon(TrayShell& shell, int& triesLeft, bool& failureShown, const TrayRetry& retry) {
    if (shell.ModifyIcon()) return TrayOutcome::Added;
    const TrayOutcome outcome = TryAdd(shell, failureShown, retry);
    if (outcome != TrayOutcome::Pending) return outcome;
    // Starting from 3, two unanswered retries give Pending (2, 1) and the third reaches 0 and
    // refuses.
    if (--triesLeft > 0) return TrayOutcome::Pending;
    return Refuse(failureShown, retry);
}

TrayMenuEnabling TrayMenuItemsEnabled(bool watching, bool monitorRunning) {
    return {!watching && monitorRunning, watching && monitorRunning};
}

}  // namespace quendra::app

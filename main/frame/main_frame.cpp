/*
 * Turns the dialog's window messages into tray, help, About and painting work, and decides after a
 * run whether the dialog ends. Attach comes first, as it supplies the window, the icon and the
 * tray objects that the handlers use. Messages enter through HandleMessage, which passes commands
 * and timer ticks on to HandleCommand and HandleTimer; a false result leaves the message to the
 * caller. Minimising and restoring share the tray icon and one retry timer, so the way back and
 * the window's destruction both stop that timer.
 */
#include "main/frame/main_frame.h"

#include "main/frame/about_dialog.h"
#include "main/frame/about_text.h"
#include "main/frame/computer_stop.h"
#include "main/frame/progress_countdown.h"
#include "main/frame/system_seams.h"
#include "main/main_res.h"

namespace quendra::app {

namespace {

constexpr UINT kAboutFirst = IDM_ABOUTBOX;  // every command from 16 to 31 opens the box
constexpr UINT kAboutLast = 31;
constexpr UINT_PTR kTrayRetryTimer = 32779;

}  // namespace

MainFrame::MainFrame(HINSTANCE instance, const ApplicationRecord& record, MainFrameHost& host)
    : instance_(instance), record_(record), host_(host) {}

MainFrame::~MainFrame() = default;

void MainFrame::Attach(HWND dialog, HICON bigIcon, HICON smallIcon) {
    dialog_ = dialog;
    icon_ = bigIcon;
    trayMenu_.Attach(LoadMenuW(instance_, MAKEINTRESOURCEW(IDR_TRAY_MENU)));
    tray_ = std::make_unique<ShellTray>(dialog, smallIcon ? smallIcon : bigIcon,
                                        TrayTipText(record_.version.productName, record_.version.versionText));
}

bool MainFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    switch (message) {
        case WM_SYSCOMMAND: {
            // Windows uses the low four bits of a system command itself, so they are masked off
            // for the comparison with SC_MINIMIZE: 0xF022 still counts as 0xF020. The About range
            // is tested on the unmasked value, as the mask would turn 17 to 31 into 16.
            const auto command = static_cast<UINT>(wParam & 0xFFF0);
            if (wParam >= kAboutFirst && wParam <= kAboutLast) {
                ShowAbout();
            } else if (command == SC_MINIMIZE) {
                HideInTray();
            } else {
                return false;
            }
            result = TRUE;
            return true;
        }
        case kTrayCallbackMessage:
            if (lParam == WM_LBUTTONDBLCLK) {
                RestoreFromTray();
            } else if (lParam == WM_RBUTTONUP) {
                POINT position{};
                GetCursorPos(&position);
                ShowTrayMenu(position);
            }
            result = TRUE;
            return true;
        case WM_COMMAND:
            if (!HandleCommand(LOWORD(wParam))) return false;
            result = TRUE;
            return true;
        case WM_HELP: {
            // F1 in a window of the dialog; help for menus takes the system's way.
            const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
            if (!info || info->iContextType != HELPINFO_WINDOW) return false;
            ShowHelp();
            result = TRUE;
            return true;
        }
        case WM_PAINT:
            // A window of normal size is left to the usual painting; BeginPaint has not run yet,
            // so its update region is still whole.
            if (!IsIconic(dialog_)) return false;
            PaintMinimised();
            result = TRUE;
            return true;
        case WM_QUERYDRAGICON:
            SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(icon_));
            result = reinterpret_cast<INT_PTR>(icon_);
            return true;
        case WM_TIMER:
            if (!HandleTimer(wParam)) return false;
            result = TRUE;
            return true;
        case WM_DESTROY:
            HandleDestroy();
            // False although the work is done, so that the caller's own handling of the
            // destruction still follows.
            return false;
        default:
            return false;
    }
}

bool MainFrame::HandleCommand(int id) {
    switch (id) {
        case kTrayExit:
            host_.ExitProgram();
            return true;
        case kTrayShowMain:
            RestoreFromTray();
            return true;
        case kTrayStartWatching:
        case kTrayStopWatching:
            host_.ToggleWatching();
            return true;
        case kTrayHelp:
            ShowHelp();
            return true;
        case kTrayAbout:
            ShowAbout();
            return true;
        default:
            return false;
    }
}

bool MainFrame::ShowHelp() {
    if (TheDocumentOpener().Open(record_.HelpPath())) return true;
    MessageBoxW(dialog_, L"ヘルプファイルがありません", record_.version.productName.c_str(), MB_OK | MB_ICONSTOP);
    return false;
}

void MainFrame::ShowAbout() {
    ShowAboutBox(instance_, dialog_, record_);
}

void MainFrame::HideInTray() {
    const TrayRetry retry;
    // Only a Pending outcome starts the timer; the window is then minimised and hidden without
    // waiting for the icon.
    if (tray_ && AddTrayIcon(*tray_, trayFailureShown_, retry) == TrayOutcome::Pending) {
        trayTriesLeft_ = retry.tries;
        SetTimer(dialog_, kTrayRetryTimer, static_cast<UINT>(retry.waitMs), nullptr);
    }
    ShowWindow(dialog_, SW_MINIMIZE);
    ShowWindow(dialog_, SW_HIDE);
}

bool MainFrame::HandleTimer(UINT_PTR id) {
    if (id != kTrayRetryTimer) return false;
    // The timer repeats until it is killed, so each outcome other than Pending has to end it here.
    if (!tray_ || RetryTrayIcon(*tray_, trayTriesLeft_, trayFailureShown_) != TrayOutcome::Pending)
        KillTimer(dialog_, kTrayRetryTimer);
    return true;
}

void MainFrame::RestoreFromTray() {
    // Without this a retry still under way could add the icon after the window is back.
    KillTimer(dialog_, kTrayRetryTimer);
    if (tray_) tray_->DeleteIcon();
    ShowWindow(dialog_, SW_RESTORE);
    SetForegroundWindow(dialog_);
}

void MainFrame::ShowTrayMenu(POINT position) {
    // The loaded menu is a bar, which cannot pop up itself; its first submenu is what the icon
    // shows.
    HMENU popup = trayMenu_ ? GetSubMenu(trayMenu_.Get(), 0) : nullptr;
    if (!popup) return;
    // In the foreground the menu closes when the user clicks elsewhere.
    SetForegroundWindow(dialog_);
    SetFocus(dialog_);
    // Both items lead to the same toggle in HandleCommand, so the greying decides which of the two
    // can be chosen.
    const TrayMenuEnabling enabling = TrayMenuItemsEnabled(host_.Watching(), host_.MonitorRunning());
    EnableMenuItem(popup, kTrayStartWatching, MF_BYCOMMAND | (enabling.startWatching ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(popup, kTrayStopWatching, MF_BYCOMMAND | (enabling.stopWatching ? MF_ENABLED : MF_GRAYED));
    // The choice is not returned here: it arrives at the dialog as WM_COMMAND and so reaches
    // HandleCommand.
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, position.x, position.y, 0, dialog_, nullptr);
    // So that a second click on the icon is served at once.
    PostMessageW(dialog_, WM_NULL, 0, 0);
}

bool MainFrame::AfterRun(int exitCode) {
    ProgressCountdownView view(dialog_);
    // The app:: prefix is needed, since the bare name would find this method and not the free
    // function.
    if (app::AfterRun(exitCode, host_.AutoClose(), host_.AfterRunAction(), view, TheComputerStopper()) ==
        AfterRunResult::ProgramGoesOn) {
        return false;
    }
    host_.EndProgram();
    return true;
}

void MainFrame::HandleDestroy() {
    KillTimer(dialog_, kTrayRetryTimer);
    trayMenu_.Close();
    if (tray_) tray_->DeleteIcon();
}

void MainFrame::PaintMinimised() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(dialog_, &paint);
    RECT client{};
    GetClientRect(dialog_, &client);
    // Centres the icon; the added 1 rounds an odd remainder up. A client width of 37 with a 32
    // pixel icon gives (5 + 1) / 2 = 3, a width of 36 gives 5 / 2 = 2.
    const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    EndPaint(dialog_, &paint);
}

}  // namespace quendra::app

/*
 * Shows a run's progress in a modeless window, collects its rows for the list and the log, and
 * turns button presses into flags that workers poll. Posted bar messages pass through OnMessage to
 * the bar setters, which keep positions and ranges here and rebuild the message line from them.
 * Clicks, timers and posted messages arrive only while the main thread pumps messages, which
 * PumpMessages does without blocking. A run goes from Create through the bar and row calls to
 * ShowOutcome and then WaitForClose, which gives the cancel button its second meaning.
 */
#include "runner/progress_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <span>

#include "runner/progress_log.h"
#include "runner/runner_res.h"
#include "shared/version_info.h"

namespace quendra::runner {

namespace {

// Has to stay equal to the default of left in ProgressDialogSettings; otherwise Create would move
// a dialog nobody placed.
constexpr int kNoPosition = -999;
constexpr DWORD kEndWaitStepMs = 100;
constexpr int kEndWaitStepsPerSecond = 10;
// Rows reach the list in bursts, each costing the list a repaint: they are shown together once the
// burst is over, and while a worker runs rather than on the way to starting it.
constexpr UINT_PTR kRowsTimer = 1;
constexpr UINT kRowsDelayMs = 20;

// Adds in 64 bits so that two large ints cannot overflow, then holds the sum between 0 and range:
// 95 plus 10 with range 100 gives 100. A negative range counts as 0, because std::clamp needs an
// upper bound not below the lower.
int Bounded(int position, int step, int range) {
    const long long next = static_cast<long long>(position) + step;
    return static_cast<int>(std::clamp<long long>(next, 0, std::max(range, 0)));
}

}  // namespace

ProgressDialog::ProgressDialog() = default;

// The window goes first, while the list and its subclass are still alive.
ProgressDialog::~ProgressDialog() {
    Destroy();
}

bool ProgressDialog::Create(const ProgressDialogSettings& settings) {
    // Stored before the window exists, because OnInit reads activateWindow from it.
    settings_ = settings;
    const INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX),
                                           ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    if (CreateModeless(GetModuleHandleW(nullptr), IDD_PROGRESS, nullptr) == nullptr) return false;

    // The buttons work whenever the dialog is on the screen for a run, also without -d.
    cancelRequested_.store(false, std::memory_order_release);
    runActive_ = true;
    // Without showProgress the window still exists and can take posted messages, but its caption,
    // place and bars are left alone here.
    if (!settings_.showProgress) return true;

    if (const std::optional<VersionInfo> version = ReadVersionInfo()) versionText_ = version->versionText;
    SetCaption(L" 分割処理中");
    // Counts go before the ranges, because SetBarRanges is what writes the first message line;
    // SetBarPositions with 0 and 0 finds nothing changed on a new dialog and returns early.
    SetPieceCounts(0, 0);
    SetBarRanges(0, 0);
    SetBarPositions(0, 0);
    if (settings_.left != kNoPosition) MoveTo(settings_.left, settings_.top);
    SetWindowPos(Window(), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | (settings_.activateWindow ? 0 : SWP_NOACTIVATE));
    return true;
}

bool ProgressDialog::OnInit() {
    if (!settings_.activateWindow) {
        const LONG_PTR style = GetWindowLongPtrW(Window(), GWL_EXSTYLE);
        SetWindowLongPtrW(Window(), GWL_EXSTYLE, style | WS_EX_NOACTIVATE);
        SetWindowPos(Window(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    rowList_.Attach(Item(IDC_ROW_LIST), Window());
    SetBarState(PBST_NORMAL);
    // Giving the focus would activate the window, which -a forbids.
    return settings_.activateWindow;
}

void ProgressDialog::AddRow(const std::wstring& item, const std::wstring& content) {
    if (Window() == nullptr) return;
    rows_.push_back({item, content});
    // A timer already runs for this burst: the row waits in rows_ and is shown with the others,
    // about 20 ms after the first one rather than the last.
    if (rowsPending_) return;
    rowsPending_ = SetTimer(Window(), kRowsTimer, kRowsDelayMs, nullptr) != 0;
    if (!rowsPending_) rowList_.RowsAppended();
}

// SetTimer repeats until killed, so the timer is stopped at its first tick; the next AddRow starts
// a new one.
void ProgressDialog::ShowPendingRows() {
    if (!rowsPending_) return;
    KillTimer(Window(), kRowsTimer);
    rowsPending_ = false;
    rowList_.RowsAppended();
}

bool ProgressDialog::OnTimer(UINT_PTR id) {
    if (id != kRowsTimer) return false;
    ShowPendingRows();
    return true;
}

void ProgressDialog::ClearRows() {
    rows_.clear();
    // Goes back to 0 with the rows: WriteFileLog subtracts it from rows_.size(), and a count left
    // over could make that wrap.
    loggedRows_ = 0;
    rowList_.RowsCleared();
}

void ProgressDialog::SetCaption(const std::wstring& text) {
    if (Window() == nullptr) return;
    SetWindowTextW(Window(), (versionText_.empty() ? text : text + L" - Version " + versionText_).c_str());
}

void ProgressDialog::SetMessage(const std::wstring& text) {
    if (Window() == nullptr || !settings_.showProgress) return;
    SetItemText(IDC_PROGRESS_MESSAGE, text);
}

// Only stores the numbers. They reach the message line with the next change of ranges or
// positions, so they are set before it.
void ProgressDialog::SetPieceCounts(int count, int current) {
    pieceCount_ = count;
    currentPiece_ = current;
}

void ProgressDialog::SetBarRanges(int individualMB, int overallMB) {
    if (Window() == nullptr || !settings_.showProgress) return;
    individualRange_ = individualMB;
    overallRange_ = overallMB;
    SendDlgItemMessageW(Window(), IDC_INDIVIDUAL_BAR, PBM_SETRANGE32, 0, individualMB);
    SendDlgItemMessageW(Window(), IDC_OVERALL_BAR, PBM_SETRANGE32, 0, overallMB);
    RefreshMessageLine();
}

void ProgressDialog::SetBarPositions(int individualMB, int overallMB) {
    if (Window() == nullptr || !settings_.showProgress) return;
    // -1 stands for the stored position: with 3 and 40 stored, -1 and 41 give 3 and 41. If neither
    // changes, the bars and the message line are left alone.
    const int individual = individualMB == -1 ? individualPosition_ : individualMB;
    const int overall = overallMB == -1 ? overallPosition_ : overallMB;
    if (individual == individualPosition_ && overall == overallPosition_) return;
    individualPosition_ = individual;
    overallPosition_ = overall;
    SendDlgItemMessageW(Window(), IDC_INDIVIDUAL_BAR, PBM_SETPOS, individual, 0);
    SendDlgItemMessageW(Window(), IDC_OVERALL_BAR, PBM_SETPOS, overall, 0);
    RefreshMessageLine();
}

// Moves relative to the stored positions, within the ranges. Steps that arrive while a cancel
// request stands are dropped.
void ProgressDialog::StepBars(int individualMB, int overallMB) {
    if (Window() == nullptr || !settings_.showProgress || CancelRequested()) return;
    individualPosition_ = Bounded(individualPosition_, individualMB, individualRange_);
    overallPosition_ = Bounded(overallPosition_, overallMB, overallRange_);
    SendDlgItemMessageW(Window(), IDC_INDIVIDUAL_BAR, PBM_SETPOS, individualPosition_, 0);
    SendDlgItemMessageW(Window(), IDC_OVERALL_BAR, PBM_SETPOS, overallPosition_, 0);
    RefreshMessageLine();
}

void ProgressDialog::RefreshMessageLine() {
    if (outcomeShown_) return;
    SetItemText(IDC_PROGRESS_MESSAGE, L"分割 " + std::to_wstring(pieceCount_) + L" ﾌｧｲﾙ：現在 " +
                                          std::to_wstring(currentPiece_) + L" 番目： " +
                                          std::to_wstring(overallPosition_) + L"MB / " +
                                          std::to_wstring(overallRange_) + L"MB を処理しました");
}

void ProgressDialog::SetBarState(int state) {
    SendDlgItemMessageW(Window(), IDC_INDIVIDUAL_BAR, PBM_SETSTATE, state, 0);
    SendDlgItemMessageW(Window(), IDC_OVERALL_BAR, PBM_SETSTATE, state, 0);
}

// Flips the flag even without a window. Separate load and store suffice because only the main
// thread writes it.
void ProgressDialog::TogglePause() {
    const bool paused = !Paused();
    paused_.store(paused, std::memory_order_release);
    if (Window() == nullptr) return;
    SetItemText(IDC_PAUSE_BUTTON, paused ? L"分割再開(&S)" : L"一時停止(&S)");
    SetBarState(paused ? PBST_PAUSED : PBST_NORMAL);
}

// Leaves paused_ as it is, so a worker waiting out a pause has to watch the cancel flag too. The
// request stands until Create or WaitForClose clears it.
void ProgressDialog::RequestCancel(bool disableButtons) {
    cancelRequested_.store(true, std::memory_order_release);
    if (disableButtons && Window() != nullptr) {
        EnableItem(IDC_PAUSE_BUTTON, false);
        EnableItem(IDC_CANCEL_BUTTON, false);
    }
}

void ProgressDialog::PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Whoever runs the next message loop must see the request too.
            quitSeen_ = true;
            PostQuitMessage(static_cast<int>(message.wParam));
            // Looping on would fetch the quit message just posted again and again.
            return;
        }
        if (message.hwnd == nullptr) {
            HandleThreadMessage(message);
            continue;
        }
        // Handles Tab, Enter and Escape for the dialog; Escape comes back to OnCommand as
        // IDCANCEL. The window is asked for on every turn because an earlier message may have
        // destroyed it.
        if (Window() != nullptr && IsDialogMessageW(Window(), &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void ProgressDialog::HandleThreadMessage(const MSG& message) {
    if (Window() == nullptr) return;
    switch (message.message) {
        case kMsgMoveDialog:
            MoveTo(static_cast<int>(message.wParam), static_cast<int>(message.lParam));
            break;
        case kMsgQueryPosition: {
            const POINT topLeft = TopLeft();
            // The casts through signed types keep a negative coordinate, as on a monitor left of
            // the primary one, negative for the receiver.
            PostMessageW(reinterpret_cast<HWND>(message.wParam), kMsgPositionReply,
                         static_cast<WPARAM>(static_cast<INT_PTR>(topLeft.x)), static_cast<LPARAM>(topLeft.y));
            break;
        }
        case kMsgCancelRun:
            RequestCancel(false);
            break;
        default:
            break;
    }
}

void ProgressDialog::MoveTo(int left, int top) {
    SetWindowPos(Window(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A minimised dialog sits far off the screen; the caller keeps the answer for the next run's -dp,
// so it gets the place the dialog comes back to.
POINT ProgressDialog::TopLeft() const {
    RECT bounds = {};
    GetWindowRect(Window(), &bounds);
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    if (IsIconic(Window()) && GetWindowPlacement(Window(), &placement)) {
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof(monitor);
        // With a 60 pixel taskbar at the left edge of the primary monitor, the work area starts at
        // 60 and the monitor at 0, so a placement of 100 becomes 160 on the screen.
        GetMonitorInfoW(MonitorFromRect(&placement.rcNormalPosition, MONITOR_DEFAULTTOPRIMARY), &monitor);
        // The placement is in work-area coordinates.
        return {placement.rcNormalPosition.left + monitor.rcWork.left - monitor.rcMonitor.left,
                placement.rcNormalPosition.top + monitor.rcWork.top - monitor.rcMonitor.top};
    }
    return {bounds.left, bounds.top};
}

void ProgressDialog::WriteFileLog(const std::wstring& path) {
    // loggedRows_ never exceeds rows_.size(): with 12 rows and 7 already logged, the span covers
    // the last 5.
    const std::span<const ProgressRow> rows(rows_.data() + loggedRows_, rows_.size() - loggedRows_);
    WriteLogFile(path, rows);
    // Also after a failed log: the next file's log holds only that file's rows.
    loggedRows_ = rows_.size();
}

void ProgressDialog::ShowOutcome(RunOutcome outcome, int pieceCount) {
    if (Window() == nullptr || !settings_.showProgress) return;
    // Counts and bars first: their refresh of the message line must not replace the final text.
    if (outcome == RunOutcome::Cancelled) {
        SetPieceCounts(pieceCount, 0);
        SetBarPositions(0, 0);
    }
    // From here on RefreshMessageLine does nothing, so bar messages still in the queue cannot
    // overwrite the text that SetMessage writes below.
    outcomeShown_ = true;
    switch (outcome) {
        case RunOutcome::Cancelled:
            SetMessage(L"分割処理が中止されました");
            SetCaption(L" 分割処理中止");
            break;
        case RunOutcome::Finished:
            SetMessage(L"分割処理が終了しました");
            SetCaption(L" 分割処理終了");
            break;
        case RunOutcome::Failed:
            SetMessage(L"分割処理が異常終了しました");
            SetCaption(L" 分割処理異常終了");
            break;
    }
}

void ProgressDialog::WaitForClose(int seconds) {
    if (Window() != nullptr) {
        EnableItem(IDC_PAUSE_BUTTON, false);
        EnableItem(IDC_CANCEL_BUTTON, true);
        SetItemText(IDC_CANCEL_BUTTON, L"閉じる(&C)");
        // Clears the run's request: whoever needs to know whether the run was cancelled has to ask
        // before this call.
        cancelRequested_.store(false, std::memory_order_release);
        closePressed_ = false;
        endWait_ = true;
        // The wait also ends when the window or the process is going away: nobody could press 閉じる.
        const auto waiting = [this] { return !closePressed_ && !quitSeen_ && Window() != nullptr; };
        if (seconds >= 0) {
            // With 0 seconds the loop is skipped and the call does not wait. Each second is cut
            // into short steps, so a press ends the wait within about 100 ms.
            for (; seconds > 0 && waiting(); --seconds) {
                SetItemText(IDC_CANCEL_BUTTON, L"閉じる(&C) [" + std::to_wstring(seconds) + L"秒]");
                for (int step = 0; step < kEndWaitStepsPerSecond && waiting(); ++step) {
                    PumpMessages();
                    Sleep(kEndWaitStepMs);
                }
            }
        } else {
            while (waiting()) {
                PumpMessages();
                Sleep(kEndWaitStepMs);
            }
        }
        endWait_ = false;
    }
    // After this both buttons do nothing until another Create.
    runActive_ = false;
}

bool ProgressDialog::OnCommand(int id, int /*code*/, HWND /*control*/) {
    switch (id) {
        case IDC_PAUSE_BUTTON:
            if (runActive_ && !endWait_) TogglePause();
            return true;
        case IDC_CANCEL_BUTTON:
            if (endWait_) {
                closePressed_ = true;
            } else if (runActive_) {
                RequestCancel(true);
            }
            return true;
        case IDCANCEL:
            // The close box and Escape: the rows go, the dialog stays so that its buttons stay in reach;
            // in the end wait it is the same as 閉じる.
            ClearRows();
            if (endWait_) closePressed_ = true;
            return true;
        case IDOK:  // Enter while the default button is disabled
            return true;
        default:
            return false;
    }
}

bool ProgressDialog::OnNotify(NMHDR* header, LRESULT& result) {
    return rowList_.OnNotify(header, result);
}

bool ProgressDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    // Cutting wParam to int brings back a posted -1, which SetBarPositions reads as keeping that
    // bar.
    const int individual = static_cast<int>(wParam);
    const int overall = static_cast<int>(lParam);
    switch (message) {
        case kMsgSetBarRanges:
            SetBarRanges(individual, overall);
            break;
        case kMsgSetBarPositions:
            SetBarPositions(individual, overall);
            break;
        case kMsgStepBars:
            StepBars(individual, overall);
            break;
        default:
            return false;
    }
    result = TRUE;
    return true;
}

}  // namespace quendra::runner

// The runner's progress dialog (resource 120): message line, two bars, the rows list, pause and
// cancel. Its rows are also the run log. Only the main thread calls these members; workers read
// the two flags and post the bar messages to Window().
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "runner/progress_row.h"
#include "runner/row_list.h"
#include "shared/dialog.h"
#include "shared/run_messages.h"

namespace quendra::runner {

// Window messages of the dialog.
constexpr UINT kMsgSetBarRanges = 32828;     // individual, overall (MB)
constexpr UINT kMsgSetBarPositions = 32829;  // individual, overall (MB); -1 keeps a bar
constexpr UINT kMsgStepBars = 32830;         // individual, overall (MB)

struct ProgressDialogSettings {
    bool showProgress = false;
    bool activateWindow = true;
    int left = -999;  // -999: leave where the system put it
    int top = -999;
};

enum class RunOutcome { Finished, Cancelled, Failed };

class ProgressDialog : private Dialog {
public:
    ProgressDialog();
    ~ProgressDialog() override;

    // Creates and shows the dialog; false when the window could not be created.
    bool Create(const ProgressDialogSettings& settings);
    HWND Window() const { return Dialog::Window(); }

    void AddRow(const std::wstring& item, const std::wstring& content);
    const std::vector<ProgressRow>& Rows() const { return rows_; }

    void SetCaption(const std::wstring& text);  // adds " - Version x" when the version is known
    void SetMessage(const std::wstring& text);
    void SetPieceCounts(int count, int current);
    void SetBarRanges(int individualMB, int overallMB);
    void SetBarPositions(int individualMB, int overallMB);
    void StepBars(int individualMB, int overallMB);

    // Flags the workers read from their threads.
    bool CancelRequested() const { return cancelRequested_.load(std::memory_order_acquire); }
    bool Paused() const { return paused_.load(std::memory_order_acquire); }
    const std::atomic<bool>& CancelFlag() const { return cancelRequested_; }
    const std::atomic<bool>& PausedFlag() const { return paused_; }

    void TogglePause();
    // The abort request; the 中止 button also disables both buttons, message 32967 does not.
    void RequestCancel(bool disableButtons = true);

    // Handles every waiting window and thread message of the calling thread without waiting.
    void PumpMessages();

    // Writes the rows added since the previous log into a new text file in the ANSI code page.
    // A file that cannot be created is skipped silently.
    void WriteFileLog(const std::wstring& path);

    // The final message line and caption of the run (only with showProgress).
    void ShowOutcome(RunOutcome outcome, int pieceCount);
    // The end-of-run wait: seconds >= 0 counts down, negative waits for 閉じる.
    void WaitForClose(int seconds);

private:
    bool OnInit() override;
    bool OnCommand(int id, int code, HWND control) override;
    bool OnNotify(NMHDR* header, LRESULT& result) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    bool OnTimer(UINT_PTR id) override;
    void ShowPendingRows();
    void HandleThreadMessage(const MSG& message);
    void RefreshMessageLine();
    void SetBarState(int state);
    void MoveTo(int left, int top);
    POINT TopLeft() const;
    void ClearRows();

    ProgressDialogSettings settings_;
    std::vector<ProgressRow> rows_;
    RowList rowList_{rows_};
    size_t loggedRows_ = 0;
    bool rowsPending_ = false;  // rows in rows_ that the list does not show yet
    std::wstring versionText_;
    std::atomic<bool> cancelRequested_{false};
    std::atomic<bool> paused_{false};
    bool runActive_ = false;
    bool closePressed_ = false;
    bool endWait_ = false;       // inside WaitForClose: 1225 and the close box mean "close"
    bool outcomeShown_ = false;  // the final message line stays
    bool quitSeen_ = false;
    int pieceCount_ = 0, currentPiece_ = 0;
    int individualRange_ = 0, overallRange_ = 0;
    int individualPosition_ = 0, overallPosition_ = 0;
};

}  // namespace quendra::runner

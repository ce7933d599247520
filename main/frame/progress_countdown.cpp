/*
 * Forwards each step of the countdown to the progress window's functions, keeping only the parent
 * for Open and the total for SetCount.
 */
#include "main/frame/progress_countdown.h"

#include "main/progress/main_progress.h"

namespace quendra::app {

bool ProgressCountdownView::Open() {
    return ProgressOpen(MainProgressLayout(), parent_);
}

void ProgressCountdownView::Show(const std::wstring& title, const std::wstring& message, const std::wstring& hint,
                                 uint64_t total) {
    // SetCount receives just the count, while the window takes count and total together, so the
    // total is kept here.
    total_ = total;
    ProgressSetFirstLine(message, true);
    ProgressSetSecondLine(hint);
    ProgressSetCounts(0, total);
    // A countdown has no elapsed time worth showing.
    ProgressStartClock();
    ProgressShowClock(false);
    ProgressShow(title);
}

void ProgressCountdownView::SetCount(uint64_t count) {
    ProgressSetCounts(count, total_);
}

bool ProgressCountdownView::CancelledAfterPause() {
    return ProgressWaitWhilePaused();
}

void ProgressCountdownView::Close() {
    ProgressClose();
}

}  // namespace quendra::app

/*
 * Shows a countdown in the shared progress window by forwarding to the Progress functions with the
 * main program's layout. Open comes first, Show then sets the texts and the total, SetCount moves
 * the count, and Close ends it.
 */
#include "main/progress_countdown.h"

#include "main/progress_res.h"

namespace quendra::app {

const ProgressLayout& MainProgressLayout() {
    static const ProgressLayout layout{
        IDD_MAIN_PROGRESS,       IDC_MAIN_PROGRESS_FIRST_LINE, IDC_MAIN_PROGRESS_SECOND_LINE,
        IDC_MAIN_PROGRESS_CLOCK, IDC_MAIN_PROGRESS_BAR,        IDC_MAIN_PROGRESS_CANCEL,
        IDC_MAIN_PROGRESS_PAUSE, IDB_MAIN_PROGRESS_PRIMARY,    IDB_MAIN_PROGRESS_SECONDARY};
    return layout;
}

bool ProgressCountdownView::Open() {
    return ProgressOpen(MainProgressLayout(), parent_);
}

void ProgressCountdownView::Show(const std::wstring& title, const std::wstring& message, const std::wstring& hint,
                                 uint64_t total) {
    // Kept because SetCount receives only the count, while ProgressSetCounts takes both numbers.
    total_ = total;
    ProgressSetFirstLine(message, true);
    ProgressSetSecondLine(hint);
    ProgressSetCounts(0, total);
    // A countdown has no elapsed time worth showing.
    ProgressStartClock();
    ProgressShowClock(false);
    // Comes last, so the texts and counts are already set by then.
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

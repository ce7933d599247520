/*
 * Supplies the shared progress window with the main program's table of dialog, control and bitmap
 * ids, built once on the first call and returned by reference.
 */
#include "main/progress/main_progress.h"

#include "main/progress/progress_res.h"

namespace quendra {

const ProgressLayout& MainProgressLayout() {
    static const ProgressLayout layout{
        IDD_MAIN_PROGRESS,       IDC_MAIN_PROGRESS_FIRST_LINE, IDC_MAIN_PROGRESS_SECOND_LINE,
        IDC_MAIN_PROGRESS_CLOCK, IDC_MAIN_PROGRESS_BAR,        IDC_MAIN_PROGRESS_CANCEL,
        IDC_MAIN_PROGRESS_PAUSE, IDB_MAIN_PROGRESS_PRIMARY,    IDB_MAIN_PROGRESS_SECONDARY};
    return layout;
}

}  // namespace quendra

#include "restore/restore_dialog.h"

#include "restore/restore_dialog_res.h"
#include "shared/dialog.h"

namespace quendra::restore {

namespace {

class RestoreDialog : public Dialog {};

}  // namespace

INT_PTR RunRestoreDialog(RestoreJob& /*job*/, HWND owner) {
    RestoreDialog dialog;
    return dialog.RunModal(GetModuleHandleW(nullptr), IDD_RESTORE_DIALOG, owner);
}

}  // namespace quendra::restore

// The restore dialog of dialog mode: the split files, the checks, the destination, the password,
// the options and the command that repeats them; start runs the restore.
#pragma once

#include <windows.h>

namespace quendra::restore {

struct RestoreJob;

// Runs dialog 129 modally; 1 after a successful restore, 2 on cancel (-1 when it cannot open).
INT_PTR RunRestoreDialog(RestoreJob& job, HWND owner);

}  // namespace quendra::restore

// After a successful restore: removing the split set, opening the output folder.
#pragma once

#include <windows.h>

#include <vector>

#include "restore/restore_job.h"
#include "shared/files.h"

namespace quendra::restore {

// Deletes the restore information file, the password file, NAME.sha256, the split files and the
// recovery files, in that order (or marks them for deletion at restart). The tool, the restore file
// and the log stay.
void DeleteSetFiles(const RestoreJob& job, const std::vector<FileEntry>& pieces);

// Opens job.outputFolder in the shell, owned by owner; the result is not checked.
void OpenOutputFolder(const RestoreJob& job, HWND owner);

}  // namespace quendra::restore

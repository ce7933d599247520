/*
 * Passes the paths of a set one by one to DeleteFileOrLater and opens the output folder through
 * the shell; neither function reports a failure to its caller.
 */
#include "restore/cleanup.h"

#include <shellapi.h>

#include "restore/set_repair.h"

namespace quendra::restore {

void DeleteSetFiles(const RestoreJob& job, const std::vector<FileEntry>& pieces) {
    DeleteFileOrLater(job.infoPath, false, true);
    DeleteFileOrLater(job.passwordPath, false, true);
    DeleteFileOrLater(job.digestListPath, false, true);
    // The folder is not searched for split files: the caller's list decides which go.
    for (const FileEntry& piece : pieces) DeleteFileOrLater(piece.path, false, true);
    // Without the set they protect they are of no use.
    for (const std::wstring& path : RecoveryFilePaths(job)) DeleteFileOrLater(path, false, true);
}

void OpenOutputFolder(const RestoreJob& job, HWND owner) {
    ShellExecuteW(owner, L"open", job.outputFolder.c_str(), nullptr, L"", SW_SHOWNORMAL);
}

}  // namespace quendra::restore

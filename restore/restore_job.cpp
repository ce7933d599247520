/*
 * Fills a RestoreJob from the program's own path and keeps its output paths in step with the
 * chosen folder, while the input paths stay beside the program.
 */
#include "restore/restore_job.h"

#include "shared/path_text.h"

namespace quendra::restore {

RestoreJob JobForProgram(const std::wstring& programPath) {
    RestoreJob job;
    job.programPath = programPath;
    job.programFolder = ParentFolder(programPath);
    job.setName = RemoveExtension(LastComponent(programPath));
    // The names are appended directly, so the folder must end in a backslash: D:\Set\photos.exe
    // gives D:\Set\photos.tcm.
    job.infoPath = job.programFolder + job.setName + L".tcm";
    job.passwordPath = job.programFolder + job.setName + L".pwd";
    job.digestListPath = job.programFolder + job.setName + L".sha256";
    // Must follow setName, from which the restore and log paths are built.
    SetOutputFolder(job, job.programFolder);
    return job;
}

void SetOutputFolder(RestoreJob& job, const std::wstring& folder) {
    job.outputFolder = AddTrailingBackslash(folder);
    job.restorePath = job.outputFolder + job.setName;
    job.logPath = job.restorePath + L".log";
}

void ApplyDialogDefaults(RestoreJob& job) {
    job.checkFreeSpace = true;
    job.checkWriteAccess = true;
    job.verifyAfter = true;
    job.checkSums = true;
    job.deletePieces = false;
    job.openFolder = false;
    job.showProgress = true;
    job.showMessages = true;
    job.writeLog = false;
}

}  // namespace quendra::restore

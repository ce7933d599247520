// Repair of the set from the PAR2 recovery files beside the tool, before the checks read it: the
// damaged or missing files are rebuilt into a folder of their own in the output folder (the set may
// lie on a read-only disc) and the run reads them from there, the sound ones from beside the tool.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "restore/recovery_outlook.h"
#include "restore/restore_job.h"
#include "restore/text_files.h"

namespace quendra::restore {

// The recovery files of the set beside the tool (NAME.par2, NAME.volA+B.par2).
std::vector<std::wstring> RecoveryFilePaths(const RestoreJob& job);

// A quick look at the recovery files beside the tool: what a repair would do, seen from the names
// and sizes of the set's files and the recovery files' small packets, without reading any data.
RecoveryFacts ForeseeRecovery(const RestoreJob& job);

// A run's repair also leaves what the set's data showed in job.recovery.
class SetRepair {
public:
    explicit SetRepair(RestoreJob& job) : job_(job) {}
    // The rebuilt files and their folder go, and the job's paths are the set's own again.
    ~SetRepair();
    SetRepair(const SetRepair&) = delete;
    SetRepair& operator=(const SetRepair&) = delete;

    // False when the set needs a repair that cannot be made (logged, and told with messages on);
    // nothing is written then.
    bool Run(HWND owner, RestoreLog& log);
    bool Repaired() const { return !folder_.empty(); }

private:
    RestoreJob& job_;
    std::wstring folder_;  // of the rebuilt files, with a trailing backslash
    std::vector<std::wstring> written_;
    std::wstring infoPath_, passwordPath_, digestListPath_;
};

}  // namespace quendra::restore

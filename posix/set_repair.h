// Repair of a split set from the PAR2 recovery files beside it, before the restore reads it: the
// damaged or missing files are rebuilt into a folder of their own on the output side (the set may
// lie on a read-only disc), beside links to the sound ones, and the restore reads that folder.
#pragma once

#include <optional>
#include <string>

#include "posix/restore_run.h"
#include "posix/set_files.h"

namespace quendra::posix {

class SetRepair {
public:
    SetRepair() = default;
    ~SetRepair();  // the folder of the rebuilt set goes with it
    SetRepair(const SetRepair&) = delete;
    SetRepair& operator=(const SetRepair&) = delete;

    // Success when the set needs no repair or has been repaired; DamagedSet when the recovery data
    // do not suffice (nothing is written then) or, checking only, when the set needs a repair.
    ExitCode Run(const RestoreRequest& request, RestoreReport& report);
    // The rebuilt set to restore from, when a repair was made.
    const std::optional<SetLocation>& Rebuilt() const { return rebuilt_; }

private:
    std::string folder_;  // of the rebuilt set, with a trailing "/"
    std::optional<SetLocation> rebuilt_;
};

}  // namespace quendra::posix

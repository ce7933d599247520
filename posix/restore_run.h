// One restore (or check) of a split set on this system: the checks the restore tool makes, the join
// into a temporary file beside the restore file, the verification, and the rename that ends it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "posix/run_report.h"
#include "posix/set_files.h"

namespace quendra::posix {

enum class ExitCode : int {
    Success = 0,
    Failure = 1,  // the restore file exists, the output folder cannot be made, a read error
    Usage = 2,
    DamagedSet = 3,     // a split file missing, of the wrong size or checksum, a side file with a fault
    WrongPassword = 4,  // also: an encrypted set and no password to try
    WriteError = 5,     // the restore file cannot be written, the disk is full or too small, a
                        // file --delete-set was to delete stays
    Interrupted = 130,
};

struct RestoreRequest {
    SetLocation set;
    std::string outputFolder;             // with a trailing "/"
    std::optional<std::string> password;  // UTF-8 as the user typed it
    bool verify = false;
    bool deleteSet = false;
    bool force = false;
    bool checkOnly = false;
    bool toStandardOutput = false;  // -o -: the data to standard output, outputFolder unused
    // Tests: the run stops itself (SIGSTOP) once this split file is in the temporary file.
    int holdAfterPiece = 0;
};

using RestoreReport = RunReport;

// Asked only for an encrypted set when the request holds no password; nullopt gives up.
using PasswordSource = std::function<std::optional<std::string>()>;

// Set by a signal handler: the run stops at the next block and removes its temporary file.
void RequestInterrupt();

ExitCode RunRestore(const RestoreRequest& request, RestoreReport& report, const PasswordSource& askPassword);

}  // namespace quendra::posix

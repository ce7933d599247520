// One split of source files into sets on this system, byte for byte the sets the split runner
// makes: split files, NAME.tcm, NAME.pwd, NAME.exe and NAME.log. A set that fails, or is
// interrupted, is removed again: nothing is left that looks whole and is not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "posix/run_report.h"
#include "shared/cipher.h"

namespace quendra::posix {

enum class SplitExit : int {
    Success = 0,
    Failure = 1,  // a source missing, unreadable or changed while it was split, a verification difference
    Usage = 2,
    WriteError = 5,  // an output cannot be written, the disk is full, the restore tool is missing
    Interrupted = 130,
};

struct SplitRequest {
    std::vector<std::string> sources;  // files, in order
    std::string outputFolder;          // with a trailing "/"; made when missing
    int64_t splitSize = 0;             // bytes
    std::optional<CipherKind> cipher;  // none: no encryption
    std::string keyText;               // the password in the code page of the set's users
    bool restoreTool = true;           // NAME.exe (always with a cipher)
    std::string restoreToolPath;       // the QuendraJoint.exe that NAME.exe is copied from
    bool verify = true;
    bool restoreInfo = true;  // NAME.tcm
    bool log = true;          // NAME.log
    bool copySmall = true;    // a source not larger than the split size is copied as it is
    uint32_t recoveryPieces = 0;  // PAR2 recovery files that rebuild up to this many lost files
};

// The key text of a password (UTF-8 as typed) as the Windows tools make it: in code page 932, or
// in 1252 where 932 lacks a character; nullopt with the reason when the password is empty, longer
// than the Windows tools take, or holds characters neither code page has.
std::optional<std::string> SplitKeyText(const std::string& password, std::string& reason);

// Set by a signal handler: the run stops at the next block and removes the unfinished set.
void RequestSplitInterrupt();

SplitExit RunSplit(const SplitRequest& request, RunReport& report);

}  // namespace quendra::posix

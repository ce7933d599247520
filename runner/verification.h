// The verification pass: every output of the current source file read back and compared with it.
#pragma once

#include "runner/split_run.h"

namespace quendra::runner {

// False when the pass ends the file (a difference, an output that cannot be read, a worker that
// cannot be started); the rows and status are set then.
bool VerifyOutputs(SplitRun& run);

}  // namespace quendra::runner

// The split procedure: every source file through its checks, its outputs and its end row.
#pragma once

#include "runner/split_job.h"

namespace quendra::runner {

// Runs the job with its progress dialog and returns the exit code (0, 1 or 99).
int RunSplitJob(SplitJob& job);

}  // namespace quendra::runner

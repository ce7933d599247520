// Before anything is written for a source file: the file list, the checks of a file and its
// destination (with the paused waits for a full disk or a locked source), and what the outputs are.
#pragma once

#include <string>

#include "runner/split_run.h"

namespace quendra::runner {

// The destination default, the file entries of every source and fileCount; linked folders of the
// folder sources go to skippedLinks.
void CollectSourceFiles(SplitRun& run);

// The per-file start and checks; false when they end the file (status set where it is a failure).
bool CheckSourceFile(SplitRun& run, const SourceEntry& entry);

// splitMode, pieceCount, outputNames and the source's times; outputNames stays empty for an
// identical set that is already there.
void DecideOutputs(SplitRun& run);

// Whether NAME*.* in the destination is an earlier split or copy of the source.
bool IsIdenticalSet(const std::wstring& sourcePath, const std::wstring& destinationFolder);

}  // namespace quendra::runner

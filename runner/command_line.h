// The runner's command line: tokens of the raw command line, and the options they set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runner/split_job.h"

namespace quendra::runner {

// The raw command line (program path first) cut at blanks, with double quotes; every field is kept,
// however many sources the line names.
std::vector<std::wstring> RunnerTokens(std::wstring_view rawCommandLine);

// Fills the options of the job from tokens[1...]; returns the run priority index of -p (0 without).
int ParseRunnerCommandLine(const std::vector<std::wstring>& tokens, SplitJob& job);

// -p index to priority class: 0 idle, 1 below normal, 2 normal, 3 above normal, 4 high, else normal.
enum class RunPriority { Idle, BelowNormal, Normal, AboveNormal, High };
RunPriority PriorityForIndex(int index);

// The automatic buffer size in MB for the available physical memory in MB (-1: unknown).
std::int32_t BufferSizeForMemory(std::int64_t availableMB);

}  // namespace quendra::runner

// The files that this run has written or will write, under names as the file system compares them
// (ignoring case), so that a later source file of the run never replaces or deletes one of them.
#pragma once

#include <string>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runner/split_job.h"

namespace quendra::runner {

class JobOutputs {
public:
    // Whether path is an output of another source file of the run (by its index).
    bool TakenByOther(const std::wstring& path, std::int32_t fileIndex) const;
    // The first of paths that is; empty when none is.
    std::wstring FirstTakenByOther(const std::vector<std::wstring>& paths, std::int32_t fileIndex) const;
    void Add(const std::vector<std::wstring>& paths, std::int32_t fileIndex);

private:
    std::unordered_map<std::wstring, std::int32_t> owners_;
};

// Every file that the current source file of the job may leave: its split files (or copy), side
// files and log.
std::vector<std::wstring> PlannedOutputs(const SplitJob& job);

}  // namespace quendra::runner

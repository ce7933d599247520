// How one change record of the watched folder changes the job list: the file rules first, then the
// folder rules, with one rename pending from its old-name record to its new-name record.
#pragma once

#include <cstdint>
#include <string>

#include "main/watch/watch_jobs.h"

namespace quendra::watch {

class NoticeApplier {
public:
    NoticeApplier(WatchJobs& jobs, Waiter wait) : jobs_(jobs), wait_(std::move(wait)) {}

    // name: relative to the watch root, as the record gives it.
    void Apply(std::uint32_t action, const std::wstring& name);

private:
    // True when the notice was used up by a file job.
    bool ApplyToFile(std::uint32_t action, const std::wstring& name, UnixTime now);
    void ApplyToFolder(std::uint32_t action, const std::wstring& name, UnixTime now);
    void RemoveBelow(const std::wstring& folder);
    // The pending rename, unless its job has gone meanwhile.
    WatchJob* TakePending();

    WatchJobs& jobs_;
    Waiter wait_;
    WatchJob* pending_ = nullptr;
    std::wstring pendingName_;  // the old name as its record gave it
};

// Whether name lies below folder: folder followed directly by a backslash, compared case-sensitively.
bool IsBelowFolder(const std::wstring& name, const std::wstring& folder);

// The move folder relative to the watch root when it lies inside the watched tree, else empty. Both
// are full paths; compared without regard to case by the given comparison.
template <typename SameName>
std::wstring FolderInsideRoot(const std::wstring& watchRoot, const std::wstring& folder, SameName sameName) {
    std::wstring root = watchRoot;
    if (!root.empty() && root.back() != L'\\') root += L'\\';
    std::wstring inner = folder;
    if (!inner.empty() && inner.back() != L'\\') inner += L'\\';
    if (inner.size() <= root.size() || !sameName(inner.substr(0, root.size()), root)) return {};
    return inner.substr(root.size());
}

}  // namespace quendra::watch

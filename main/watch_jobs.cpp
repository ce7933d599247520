/*
 * Holds the jobs found under one watch root and mirrors the file jobs as rows. A scan drops
 * excluded names and turns the rest into jobs, whose rows are then filled from the job and from
 * the file on disk. Two kinds of lock are in play: listLock_ covers the list, the exclusions, the
 * monitor state, the busy flag and the running count, while a job's own lock covers its changing
 * fields. Where both are held, the list lock is taken first.
 */
#include "main/watch_jobs.h"

#include <algorithm>

namespace quendra::watch {

// The closing backslash lets root_ + relName form a full path and lets ScanExisting cut by length:
// with "D:\in" stored as "D:\in\", "D:\in\a.txt" yields "a.txt".
void WatchJobs::SetWatchRoot(const std::wstring& root, bool subFolders) {
    root_ = root;
    if (!root_.empty() && root_.back() != L'\\') root_ += L'\\';
    subFolders_ = subFolders;
}

// Trailing backslashes must go because the prefix test looks for one directly after the prefix.
// Names left empty are dropped.
void WatchJobs::SetExcludedFolders(const std::vector<std::wstring>& relFolders) {
    std::vector<std::wstring> folders;
    for (std::wstring folder : relFolders) {
        while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
        if (!folder.empty()) folders.push_back(std::move(folder));
    }
    std::lock_guard guard(listLock_);
    excluded_ = std::move(folders);
}

// True for the folder itself as well as for what lies below it. With prefix "done", "Done" and
// "done\a.txt" match, but "done2\a.txt" does not, since the character after the prefix is "2".
bool WatchJobs::IsBelowPrefixIgnoringCase(const std::wstring& name, const std::wstring& prefix) {
    if (name.size() < prefix.size()) return false;
    if (!environment_.SameNameIgnoringCase(name.substr(0, prefix.size()), prefix)) return false;
    return name.size() == prefix.size() || name[prefix.size()] == L'\\';
}

bool WatchJobs::IsExcluded(const std::wstring& relName) {
    // Compared on a copy, so the list lock is not held while the environment compares names.
    std::vector<std::wstring> excluded;
    {
        std::lock_guard guard(listLock_);
        excluded = excluded_;
    }
    return std::any_of(excluded.begin(), excluded.end(),
                       [&](const std::wstring& folder) { return IsBelowPrefixIgnoringCase(relName, folder); });
}

// The list keeps ownership of the job returned; the pointer holds until RemoveJob erases that job.
// A file and a folder of the same name count as different jobs.
WatchJob* WatchJobs::FindJob(const std::wstring& relName, bool isFolder) {
    std::lock_guard guard(listLock_);
    for (const auto& job : jobs_) {
        std::lock_guard jobGuard(job->lock);
        if (job->isFolder == isFolder && environment_.SameNameIgnoringCase(job->relName, relName)) return job.get();
    }
    return nullptr;
}

// Compares addresses without reading the job, so it can be asked about a pointer whose job may
// have been removed.
bool WatchJobs::Contains(const WatchJob* job) {
    std::lock_guard guard(listLock_);
    return std::any_of(jobs_.begin(), jobs_.end(), [job](const auto& held) { return held.get() == job; });
}

std::vector<WatchJob*> WatchJobs::Jobs() {
    std::lock_guard guard(listLock_);
    std::vector<WatchJob*> jobs;
    for (const auto& job : jobs_) jobs.push_back(job.get());
    return jobs;
}

std::size_t WatchJobs::JobCount() {
    std::lock_guard guard(listLock_);
    return jobs_.size();
}

WatchJob* WatchJobs::AddJob(const std::wstring& relName, bool isFolder, ChangeKind kind) {
    auto job = std::make_unique<WatchJob>();
    job->kind = kind;
    job->isFolder = isFolder;
    job->relName = relName;
    if (!isFolder) job->fileName = LastNameComponent(relName);
    job->lastEvent = environment_.Now();
    // Taken before the move below, which leaves the unique_ptr empty.
    WatchJob* added = job.get();
    {
        std::lock_guard guard(listLock_);
        jobs_.push_back(std::move(job));
    }
    // Folder jobs get no row. The list lock is already released here, so the row and disk work
    // does not hold up other threads.
    if (!isFolder) UpdateRow(added, rows_.AddRow(added));
    return added;
}

void WatchJobs::ScanExisting(const std::wstring& folder) {
    for (const ScanEntry& entry : environment_.Scan(folder, subFolders_)) {
        if (entry.path.size() < root_.size()) continue;
        const std::wstring relName = entry.path.substr(root_.size());
        if (IsExcluded(relName)) continue;
        AddJob(relName, entry.isFolder, ChangeKind::Existing);
    }
}

void WatchJobs::UpdateRow(WatchJob* job, int row) {
    // A negative row means "look it up"; if there is still none, the job is left untouched.
    if (row < 0) row = rows_.FindRow(job);
    if (row < 0) return;
    std::wstring path;
    RowTexts texts;
    {
        std::lock_guard guard(job->lock);
        // Reset first, so a file that has vanished leaves -1 and 0 rather than the values of an
        // earlier update.
        job->size = -1;
        job->modified = 0;
        texts.kind = ChangeKindText(job->kind);
        texts.state = JobStateText(job->state);
        texts.fileName = job->fileName;
        path = root_ + job->relName;
    }
    // The file is asked outside the job lock; the values are stored under it again.
    if (environment_.Exists(path)) {
        const std::int64_t size = environment_.FileSize(path);
        const UnixTime modified = environment_.ModifiedTime(path);
        if (size >= 0) texts.size = environment_.SizeText(size);
        if (modified > 0) texts.modified = environment_.TimeText(modified);
        std::lock_guard guard(job->lock);
        job->size = size;
        job->modified = modified;
    }
    rows_.SetRow(row, job, texts);
}

// Refuses a running job with false, but waits for one that is being prepared or still in use. A
// runner sets the end state before it clears inUse, so the state alone does not show that its
// thread has let go of the job.
bool WatchJobs::RemoveJob(WatchJob* job, int row, const Waiter& wait) {
    for (;;) {
        {
            std::lock_guard guard(job->lock);
            if (job->state == JobState::Running) return false;
            if (job->state != JobState::Preparing && !job->inUse) break;
        }
        wait(500);
    }
    // The row goes before the job, because erasing the unique_ptr destroys the job that the row
    // stands for.
    if (row < 0) row = rows_.FindRow(job);
    if (row >= 0) rows_.DeleteRow(row);
    std::lock_guard guard(listLock_);
    const auto found =
        std::find_if(jobs_.begin(), jobs_.end(), [job](const auto& held) { return held.get() == job; });
    if (found != jobs_.end()) jobs_.erase(found);
    return true;
}

// RemoveJob skips running jobs, so passes are repeated until both rows and jobs are gone; this
// call therefore lasts as long as the longest runner.
void WatchJobs::RemoveAllJobs(const Waiter& wait) {
    for (;;) {
        std::vector<WatchJob*> jobs = Jobs();
        for (auto job = jobs.rbegin(); job != jobs.rend(); ++job) RemoveJob(*job, -1, wait);
        if (rows_.RowCount() == 0 && JobCount() == 0) return;
        wait(250);
    }
}

MonitorState WatchJobs::Monitor() {
    std::lock_guard guard(listLock_);
    return monitor_;
}

void WatchJobs::SetMonitor(MonitorState state) {
    std::lock_guard guard(listLock_);
    monitor_ = state;
}

// Check and claim happen under one lock, so two ticks cannot overlap. After true the caller must
// call EndTick, or later ticks are refused.
bool WatchJobs::BeginTick() {
    std::lock_guard guard(listLock_);
    if (monitor_ != MonitorState::Running || busy_) return false;
    busy_ = true;
    return true;
}

// Tells the caller whether monitoring is still on, as it may have been switched off during the
// tick.
bool WatchJobs::EndTick() {
    std::lock_guard guard(listLock_);
    busy_ = false;
    return monitor_ == MonitorState::Running;
}

int WatchJobs::RunningCount() {
    std::lock_guard guard(listLock_);
    return running_;
}

void WatchJobs::ChangeRunningCount(int delta) {
    std::lock_guard guard(listLock_);
    running_ += delta;
}

}  // namespace quendra::watch

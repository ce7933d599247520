/*
 * Keeps the watch-mode jobs in step with their rows and decides which names a scan leaves out.
 * Facts about a file are gathered first by ReadFacts, then ApplyFacts writes them to job and row
 * inside a rows_.Exclusive step. Where locks nest, the order is the Exclusive step, listLock_,
 * then the job's own lock; another order could deadlock. listLock_ also guards the exclusion
 * lists, monitor state, tick flag and running count. jobs_ owns the jobs, and the pointers handed
 * out are borrowed.
 */
#include "main/watch/watch_jobs.h"

#include <algorithm>
#include <iterator>

namespace quendra::watch {

namespace {

// The side files of a set beside its numbered pieces.
constexpr const wchar_t* kSideSuffixes[] = {L"tcm", L"pwd", L"exe", L"log", L"sha256", L"par2"};

}  // namespace

void WatchJobs::SetWatchRoot(const std::wstring& root, bool subFolders) {
    root_ = root;
    // ReadFacts appends relative names to root_ and ScanExisting cuts paths at its length, so the
    // backslash must be part of it: with "D:\in\", "D:\in\a\b.txt" becomes "a\b.txt".
    if (!root_.empty() && root_.back() != L'\\') root_ += L'\\';
    subFolders_ = subFolders;
    std::lock_guard guard(listLock_);
    // The recorded outputs are relative to the former root and mean nothing under the new one.
    outputs_.clear();
}

// Replaces the whole list. Trailing backslashes go because IsBelowPrefixIgnoringCase expects the
// separator right after the prefix; an entry left empty is dropped.
void WatchJobs::SetExcludedFolders(const std::vector<std::wstring>& relFolders) {
    std::vector<std::wstring> folders;
    for (std::wstring folder : relFolders) {
        while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
        if (!folder.empty()) folders.push_back(std::move(folder));
    }
    std::lock_guard guard(listLock_);
    excluded_ = std::move(folders);
}

// The prefix "out" covers "out" and "out\a.bin" but not "output", since a longer name must
// continue with a backslash.
bool WatchJobs::IsBelowPrefixIgnoringCase(const std::wstring& name, const std::wstring& prefix) {
    if (name.size() < prefix.size()) return false;
    if (!environment_.SameNameIgnoringCase(name.substr(0, prefix.size()), prefix)) return false;
    return name.size() == prefix.size() || name[prefix.size()] == L'\\';
}

// Records a set's folder and base name once. The folder is later compared with the result of
// RelativeFolder, so it must have that form: "sub\", or empty for the root.
void WatchJobs::ExcludeOutputs(const std::wstring& relFolder, const std::wstring& name) {
    std::lock_guard guard(listLock_);
    for (const auto& [folder, known] : outputs_)
        if (environment_.SameNameIgnoringCase(folder, relFolder) && environment_.SameNameIgnoringCase(known, name))
            return;
    outputs_.emplace_back(relFolder, name);
}

// For the folder "sub\" and the name "set", "sub\set.001" and "sub\set.log" match, while
// "sub\set.01" and "sub\set.txt" do not.
bool WatchJobs::IsOutputName(const std::wstring& relName, const std::pair<std::wstring, std::wstring>& output) {
    const auto& [folder, name] = output;
    if (!environment_.SameNameIgnoringCase(RelativeFolder(relName), folder)) return false;
    const std::wstring file = LastNameComponent(relName);
    // The length test comes first: it keeps the index in range and rejects "set." with nothing
    // after the dot.
    if (file.size() <= name.size() + 1 || file[name.size()] != L'.' ||
        !environment_.SameNameIgnoringCase(file.substr(0, name.size()), name))
        return false;
    const std::wstring suffix = file.substr(name.size() + 1);
    if (suffix.size() >= 3 &&
        std::all_of(suffix.begin(), suffix.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return true;
    // The recovery volumes: NAME.volXX+YY.par2.
    constexpr std::wstring_view kVolume = L"vol", kRecovery = L".par2";
    // The suffix must be longer than both parts together, so "vol.par2" with nothing between them
    // does not count as a volume.
    if (suffix.size() > kVolume.size() + kRecovery.size() &&
        environment_.SameNameIgnoringCase(suffix.substr(0, kVolume.size()), std::wstring(kVolume)) &&
        environment_.SameNameIgnoringCase(suffix.substr(suffix.size() - kRecovery.size()), std::wstring(kRecovery)))
        return true;
    return std::any_of(std::begin(kSideSuffixes), std::end(kSideSuffixes),
                       [&](const wchar_t* side) { return environment_.SameNameIgnoringCase(suffix, side); });
}

// Works on copies of both lists, so the name comparisons run without holding listLock_.
bool WatchJobs::IsExcluded(const std::wstring& relName) {
    std::vector<std::wstring> excluded;
    std::vector<std::pair<std::wstring, std::wstring>> outputs;
    {
        std::lock_guard guard(listLock_);
        excluded = excluded_;
        outputs = outputs_;
    }
    return std::any_of(excluded.begin(), excluded.end(),
                       [&](const std::wstring& folder) { return IsBelowPrefixIgnoringCase(relName, folder); }) ||
           std::any_of(outputs.begin(), outputs.end(),
                       [&](const auto& output) { return IsOutputName(relName, output); });
}

WatchJob* WatchJobs::FindJob(const std::wstring& relName, bool isFolder) {
    std::lock_guard guard(listLock_);
    for (const auto& job : jobs_) {
        std::lock_guard jobGuard(job->lock);
        if (job->isFolder == isFolder && environment_.SameNameIgnoringCase(job->relName, relName)) return job.get();
    }
    return nullptr;
}

// AddJob does not look for duplicates, so the count can exceed one.
int WatchJobs::CountJobs(const std::wstring& relName, bool isFolder) {
    std::lock_guard guard(listLock_);
    int count = 0;
    for (const auto& job : jobs_) {
        std::lock_guard jobGuard(job->lock);
        if (job->isFolder == isFolder && environment_.SameNameIgnoringCase(job->relName, relName)) ++count;
    }
    return count;
}

// Compares addresses only and never dereferences job, so a pointer to a job already destroyed may
// be asked about.
bool WatchJobs::Contains(const WatchJob* job) {
    std::lock_guard guard(listLock_);
    return std::any_of(jobs_.begin(), jobs_.end(), [job](const auto& held) { return held.get() == job; });
}

// A snapshot: jobs can be added or removed as soon as the lock is released.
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

// A folder job gets no row and no file facts. For a file job the facts are read while no other
// thread can reach it, which keeps slow file access out of the Exclusive step.
WatchJob* WatchJobs::AddJob(const std::wstring& relName, bool isFolder, ChangeKind kind) {
    auto job = std::make_unique<WatchJob>();
    job->kind = kind;
    job->isFolder = isFolder;
    job->relName = relName;
    if (!isFolder) job->fileName = LastNameComponent(relName);
    job->lastEvent = environment_.Now();
    WatchJob* added = job.get();
    if (isFolder) {
        std::lock_guard guard(listLock_);
        jobs_.push_back(std::move(job));
        return added;
    }
    RowFacts facts = ReadFacts(added);
    // The job joins the list together with its row: a tick sees both or neither.
    rows_.Exclusive([&] {
        {
            std::lock_guard guard(listLock_);
            jobs_.push_back(std::move(job));
        }
        const int row = rows_.AddRow(added);
        // When no row could be added, the job stays in the list without its facts.
        if (row >= 0) ApplyFacts(added, row, std::move(facts));
    });
    return added;
}

void WatchJobs::ScanExisting(const std::wstring& folder) {
    for (const ScanEntry& entry : environment_.Scan(folder, subFolders_)) {
        // A path shorter than the root cannot lie below it, and substr would throw on it.
        if (entry.path.size() < root_.size()) continue;
        const std::wstring relName = entry.path.substr(root_.size());
        if (IsExcluded(relName)) continue;
        AddJob(relName, entry.isFolder, ChangeKind::Existing);
    }
}

WatchJobs::RowFacts WatchJobs::ReadFacts(WatchJob* job) {
    RowFacts facts;
    std::wstring path;
    {
        std::lock_guard guard(job->lock);
        path = root_ + job->relName;
    }
    // The file is asked outside every lock.
    if (environment_.Exists(path)) {
        facts.size = environment_.FileSize(path);
        facts.modified = environment_.ModifiedTime(path);
        // An empty file gets a size text, a negative size none; likewise a modified time of 0
        // gives no time text.
        if (facts.size >= 0) facts.texts.size = environment_.SizeText(facts.size);
        if (facts.modified > 0) facts.texts.modified = environment_.TimeText(facts.modified);
    }
    return facts;
}

// Copies the job's texts under its lock and releases it before SetRow, so the row code runs
// without the job locked.
void WatchJobs::ApplyFacts(WatchJob* job, int row, RowFacts facts) {
    {
        std::lock_guard guard(job->lock);
        job->size = facts.size;
        job->modified = facts.modified;
        facts.texts.kind = ChangeKindText(job->kind);
        facts.texts.state = JobStateText(job->state);
        facts.texts.fileName = job->fileName;
    }
    rows_.SetRow(row, job, facts.texts);
}

void WatchJobs::UpdateRow(WatchJob* job) {
    if (!Contains(job)) return;
    RowFacts facts = ReadFacts(job);
    rows_.Exclusive([&] {
        // Looked up again inside the step: the job may have gone meanwhile, and rows before it too.
        if (!Contains(job)) return;
        const int row = rows_.FindRow(job);
        if (row >= 0) ApplyFacts(job, row, std::move(facts));
    });
}

// Returns false at once for a running job and true when the job is gone, including when it was not
// in the list. A job being prepared or still in use is waited for and tried again.
bool WatchJobs::RemoveJob(WatchJob* job, const Waiter& wait) {
    enum class Outcome { Removed, Running, Busy };
    for (;;) {
        Outcome outcome = Outcome::Removed;
        // Declared outside the step so that the job is destroyed only after the list lock and the
        // Exclusive step have ended.
        std::unique_ptr<WatchJob> removed;
        rows_.Exclusive([&] {
            std::lock_guard guard(listLock_);
            const auto found =
                std::find_if(jobs_.begin(), jobs_.end(), [job](const auto& held) { return held.get() == job; });
            if (found == jobs_.end()) return;
            {
                std::lock_guard jobGuard(job->lock);
                if (job->state == JobState::Running) {
                    outcome = Outcome::Running;
                    return;
                }
                // inUse can outlast the Running state while the runner thread does its
                // after-processing, so the state alone does not allow removal.
                if (job->state == JobState::Preparing || job->inUse) {
                    outcome = Outcome::Busy;
                    return;
                }
            }
            // Row and job leave in the same step, so no other Exclusive step sees one without the
            // other.
            if (!job->isFolder) {
                const int row = rows_.FindRow(job);
                if (row >= 0) rows_.DeleteRow(row);
            }
            removed = std::move(*found);
            jobs_.erase(found);
        });
        if (outcome == Outcome::Running) return false;
        if (outcome == Outcome::Removed) return true;
        // Waits with no lock held, so the thread using the job can finish with it.
        wait(500);
    }
}

// Does not return while a job is running: RemoveJob leaves such a job in place, and each round
// takes a fresh snapshot after the wait, which also catches jobs added meanwhile.
void WatchJobs::RemoveAllJobs(const Waiter& wait) {
    for (;;) {
        std::vector<WatchJob*> jobs = Jobs();
        for (auto job = jobs.rbegin(); job != jobs.rend(); ++job) RemoveJob(*job, wait);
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

// Tests and sets busy_ under one lock, so of two overlapping ticks only one proceeds. Each true
// result needs a matching EndTick, or every later tick is refused.
bool WatchJobs::BeginTick() {
    std::lock_guard guard(listLock_);
    if (monitor_ != MonitorState::Running || busy_) return false;
    busy_ = true;
    return true;
}

// The result tells whether the monitor is still running, as its state may have changed during the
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

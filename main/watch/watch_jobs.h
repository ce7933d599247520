// The job list of watch mode: the jobs in arrival order under the list lock, the monitor state and the
// dispatcher's busy flag, and the operations that add, refresh and remove jobs and their rows. No
// window code: the rows and the file system come in through two interfaces, so that the monitor's
// rules can be fed and checked without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/watch/watch_job.h"

namespace quendra::watch {

enum class MonitorState : std::uint8_t { Idle = 0, Running = 1, Stopping = 2 };

// The five texts of a row; size and time stay as they were when not given.
struct RowTexts {
    std::wstring kind;
    std::wstring state;
    std::wstring fileName;
    std::optional<std::wstring> size;
    std::optional<std::wstring> modified;
};

// The list view as every thread sees it. Implementations make the changes on the UI thread; callers
// hold no lock while they call.
class JobRows {
public:
    virtual ~JobRows() = default;
    // Runs step with the rows to itself: no other change of the rows, and no dispatcher tick, runs
    // meanwhile, so that a row found in the step is still the job's row when the step changes it. The
    // step may call the operations below.
    virtual void Exclusive(const std::function<void()>& step) = 0;
    virtual int AddRow(WatchJob* job) = 0;         // returns the new row
    virtual int FindRow(const WatchJob* job) = 0;  // -1 when the job has none
    virtual void SetRow(int row, WatchJob* job, const RowTexts& texts) = 0;
    virtual void DeleteRow(int row) = 0;
    virtual int RowCount() = 0;
    virtual WatchJob* RowJob(int row) = 0;
};

struct ScanEntry {
    std::wstring path;  // full path
    bool isFolder = false;
};

// What the job list needs of the system.
class WatchEnvironment {
public:
    virtual ~WatchEnvironment() = default;
    virtual UnixTime Now() = 0;
    virtual bool IsFolder(const std::wstring& path) = 0;
    virtual bool Exists(const std::wstring& path) = 0;
    virtual std::int64_t FileSize(const std::wstring& path) = 0;  // -1 on failure
    virtual UnixTime ModifiedTime(const std::wstring& path) = 0;  // 0 on failure
    virtual std::wstring SizeText(std::int64_t size) = 0;
    virtual std::wstring TimeText(UnixTime time) = 0;  // local time
    // Visible entries below folder in depth-first pre-order; sub-folders listed and entered only when asked.
    virtual std::vector<ScanEntry> Scan(const std::wstring& folder, bool subFolders) = 0;
    // The system's comparison of names without regard to case.
    virtual bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) = 0;
};

// Waits the given milliseconds; the UI thread's waiter keeps dispatching its messages meanwhile.
using Waiter = std::function<void(unsigned milliseconds)>;

class WatchJobs {
public:
    WatchJobs(WatchEnvironment& environment, JobRows& rows) : environment_(environment), rows_(rows) {}
    WatchJobs(const WatchJobs&) = delete;
    WatchJobs& operator=(const WatchJobs&) = delete;

    // Set when watch mode is entered, before any other thread starts.
    void SetWatchRoot(const std::wstring& root, bool subFolders);
    const std::wstring& WatchRoot() const { return root_; }
    bool SubFolders() const { return subFolders_; }
    WatchEnvironment& Environment() { return environment_; }
    JobRows& Rows() { return rows_; }

    // The folders, relative to the watch root, whose contents never become jobs: the move folder and the
    // split destination where they lie inside the watched tree (empty entries are ignored).
    void SetExcludedFolders(const std::vector<std::wstring>& relFolders);
    // The names a split of NAME writes into relFolder (relative to the watch root, with its trailing
    // backslash or empty): NAME.001 ..., NAME.tcm, NAME.pwd, NAME.exe, NAME.log. They never become jobs.
    void ExcludeOutputs(const std::wstring& relFolder, const std::wstring& name);
    bool IsExcluded(const std::wstring& relName);

    // The first job, oldest first, of that kind whose name equals relName without regard to case.
    WatchJob* FindJob(const std::wstring& relName, bool isFolder);
    bool Contains(const WatchJob* job);
    // How many jobs of that kind carry the name (compared without regard to case).
    int CountJobs(const std::wstring& relName, bool isFolder);
    std::vector<WatchJob*> Jobs();  // oldest first
    std::size_t JobCount();

    // A new Waiting job appended to the list; a file job also gets its row.
    WatchJob* AddJob(const std::wstring& relName, bool isFolder, ChangeKind kind);
    // A job for every entry below folder (a full path inside the watch root), kind Existing.
    void ScanExisting(const std::wstring& folder);

    // Refreshes a job's row, reading its size and time; nothing when the job has no row (any more).
    void UpdateRow(WatchJob* job);
    // False, and nothing changed, while the job's runner is running. Waits while it is being prepared or
    // its runner thread still holds it. The test of the state, the row's removal and the job's are one
    // step, so that no tick can start the job in between. A job that has gone already counts as removed.
    bool RemoveJob(WatchJob* job, const Waiter& wait);
    // Removes every job, waiting (250 ms steps) until running ones have ended and the list is empty.
    void RemoveAllJobs(const Waiter& wait);

    // Monitor state and busy flag, under the list lock.
    MonitorState Monitor();
    void SetMonitor(MonitorState state);
    bool BeginTick();  // false when the monitor is not Running or a tick is under way
    // Ends a tick; true when the monitor is Running.
    bool EndTick();
    int RunningCount();
    void ChangeRunningCount(int delta);

private:
    // The row's texts and the file's size and time, read outside every lock.
    struct RowFacts {
        RowTexts texts;
        std::int64_t size = -1;
        UnixTime modified = 0;
    };
    RowFacts ReadFacts(WatchJob* job);
    // Inside a step of the rows: the facts into the job and its row.
    void ApplyFacts(WatchJob* job, int row, RowFacts facts);
    bool IsBelowPrefixIgnoringCase(const std::wstring& name, const std::wstring& prefix);
    bool IsOutputName(const std::wstring& relName, const std::pair<std::wstring, std::wstring>& output);

    WatchEnvironment& environment_;
    JobRows& rows_;
    std::wstring root_;
    bool subFolders_ = false;

    std::mutex listLock_;  // the list, the monitor state, the busy flag, the running count, the exclusion
    std::vector<std::unique_ptr<WatchJob>> jobs_;
    MonitorState monitor_ = MonitorState::Idle;
    bool busy_ = false;
    int running_ = 0;
    std::vector<std::wstring> excluded_;
    std::vector<std::pair<std::wstring, std::wstring>> outputs_;  // relative folder, NAME
};

}  // namespace quendra::watch

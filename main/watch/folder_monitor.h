// The folder monitor: a thread that reads the change records of the watch root and applies them to
// the job list. Its stop request is an event of its own, without a name, so that no other program can
// stop it.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "main/watch/watch_jobs.h"
#include "shared/handle.h"

namespace quendra::watch {

inline constexpr DWORD kNoticeBufferBytes = 262144;
inline constexpr size_t kNoticeNameChars = 2048;

class FolderMonitor {
public:
    struct Reports {
        std::function<void(const std::wstring& errorText)> openFailed;       // the watched folder cannot be opened
        std::function<void()> refresh;                                       // the monitor started or ended
        std::function<void(DWORD action, const std::wstring& name)> notice;  // each record, before it is applied
    };

    FolderMonitor(WatchJobs& jobs, Reports reports) : jobs_(jobs), reports_(std::move(reports)) {}
    ~FolderMonitor();
    FolderMonitor(const FolderMonitor&) = delete;
    FolderMonitor& operator=(const FolderMonitor&) = delete;

    // Starts the thread on the job list's watch root. False when the stop event or the thread cannot
    // be made (the error box has been shown).
    bool Start();
    bool Started() const { return thread_.joinable(); }
    // Asks the thread to end; wait runs while it ends (the UI thread keeps its messages going).
    void Stop(const std::function<void(unsigned)>& wait);

private:
    void Run();
    void Loop(HANDLE folder, HANDLE changeEvent, std::vector<DWORD>& buffer);

    WatchJobs& jobs_;
    Reports reports_;
    KernelHandle endEvent_;
    std::atomic<bool> finished_{false};  // the thread's last report is through
    std::thread thread_;
};

}  // namespace quendra::watch

// Watch mode of the main dialog: the switch between the dialog's two faces, the job list and its
// monitor, watching on and off, the dispatcher's ticks and one runner thread per started job.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/watch/after_processing.h"
#include "main/watch/folder_monitor.h"
#include "main/watch/job_list_system.h"
#include "main/watch/ui_call.h"
#include "main/watch/watch_host.h"
#include "main/watch/watch_jobs.h"

namespace quendra::watch {

// Dialog 102's watch-mode controls.
enum WatchControl : int {
    kJobList = 1040,
    kMaxRunCombo = 1041,
    kTimerCombo = 1042,
    kSkipErrorCheck = 1043,
    kDeleteRadio = 1044,
    kMoveRadio = 1045,
    kMovePathEdit = 1046,
    kMovePathBrowse = 1047,
    kModeButton = 1048,
    kWatchButton = 1049,
    kSplitStartButton = 1050,
    kExitButton = 1051,
};
inline constexpr UINT_PTR kDispatchTimer = 32778;

class WatchMode {
public:
    explicit WatchMode(WatchHost& host);
    ~WatchMode();
    WatchMode(const WatchMode&) = delete;
    WatchMode& operator=(const WatchMode&) = delete;

    // From the dialog's initialisation, after the settings are loaded: the list's columns, the combos.
    void Attach(HWND dialog);

    bool InWatchMode() const { return watchMode_; }
    bool Watching() const { return watching_; }
    MonitorState Monitor() { return jobs_.Monitor(); }

    // Button 1048, and the ways of closing while in watch mode.
    void ToggleWatchMode();
    // Button 1049 and the tray items.
    void ToggleWatching();
    // Commands of 1041 to 1049; true when handled.
    bool OnCommand(int id, int code);
    // The list's header: a divider dragged or double-clicked changes the stored widths.
    bool OnNotify(const NMHDR* header);
    // A runner reported its window's position (32966); only the journal takes note.
    void RunnerPositionReported(int left, int top);
    // The watch-mode part of the dialog's refresh: sets the message and its kind (left empty when all is
    // well and watching is off) and the enabling of 1049.
    void RefreshWatchPart(std::wstring& message, int& kind);

private:
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    void ShowItem(int id, bool show) const;
    void EnableItem(int id, bool enable) const;
    void WalkControls(bool toWatchMode) const;
    void FillSettingsControls();
    void EnableSettingsControls(bool enable);
    void StopMonitor();
    void StoreSettings(const WatchSettings& settings);
    WatchSettings Options();
    void UpdateExcludedFolder(const WatchSettings& settings);
    void SetMessage(const std::wstring& text, int kind);
    void Journal(const std::wstring& line);

    // What a runner thread is given at dispatch: its command line, and what its after-processing
    // needs to know that the set is whole and the source is still the file that was split.
    struct DispatchedRun {
        std::wstring commandLine;
        std::optional<FileIdentity> identity;  // the source when it was dispatched
        std::wstring setFolder;                // where the runner writes the set, with a trailing backslash
        std::wstring setName;                  // the source's file name at dispatch
        SetRules rules;
    };
    enum class Verdict { Whole, Gone, Replaced, Incomplete };
    void DispatchTick();
    void StartJob(WatchJob* job);
    void RefuseJob(WatchJob* job, const std::wstring& message);
    // The runner thread of one job (watch_runner.cpp).
    void RunJob(WatchJob* job, const DispatchedRun& run);
    Verdict JudgeFinished(WatchJob* job, const DispatchedRun& run, std::wstring& note);
    void StopWatchingFromRunner();

    WatchHost& host_;
    HWND dialog_ = nullptr;
    UiCaller ui_;
    SystemWatchEnvironment environment_;
    JobListView rows_{ui_};
    WatchJobs jobs_{environment_, rows_};
    std::unique_ptr<FolderMonitor> monitor_;

    std::atomic<bool> watchMode_{false};
    std::atomic<bool> watching_{false};
    std::wstring openError_;            // the watched folder could not be opened (UI thread)
    std::wstring jobError_;             // a job could not be started; shown until watching starts again (UI thread)
    std::wstring resolvedRoot_;         // the watch root as the file system resolves it
    std::wstring resolvedDestination_;  // the destination as resolved at the last refresh
    std::wstring message_;
    int messageKind_ = 1;

    std::mutex optionsLock_;  // the settings the runner threads read
    WatchSettings options_;

    int scanTotal_ = 0;  // the last dispatcher scan, for the remaining figure
    int scanIndex_ = 0;

    struct RunnerThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void JoinRunnerThreads(bool onlyDone);
    std::mutex threadsLock_;
    std::vector<RunnerThread> runnerThreads_;
};

}  // namespace quendra::watch

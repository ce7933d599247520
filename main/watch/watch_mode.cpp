/*
 * Switches the main dialog between normal mode and watch mode and, while watching is on, starts at
 * most one waiting job per timer tick. Entering watch mode sets the watch root, makes jobs of what
 * already lies there and starts the folder monitor; a tick then picks a row, prepares its run and
 * hands it to a runner thread. Controls, timer and error texts belong to the UI thread, so other
 * threads reach them through ui_, while the settings runner threads need are copied into options_
 * under a lock. Leaving takes things down in order: timer, monitor, jobs, threads, controls.
 */
#include "main/watch/watch_mode.h"

#include <commctrl.h>

#include "main/launch/runner_command.h"
#include "main/watch/watch_dispatch.h"
#include "main/watch/watch_journal.h"
#include "main/watch/watch_notices.h"
#include "shared/files.h"
#include "shared/path_text.h"
#include "shared/pick_folder.h"

namespace quendra::watch {

namespace {

constexpr int kMaxChoices = 10;

// Values 1 to 10 become 0 to 9, so 4 selects index 3; a value out of range, such as 0 or 11,
// selects the first entry instead of leaving the combo blank.
int ComboIndex(int value) {
    return value >= 1 && value <= kMaxChoices ? value - 1 : 0;
}

}  // namespace

WatchMode::WatchMode(WatchHost& host) : host_(host) {}

// The monitor goes first, since it works on jobs_ and its reports capture this. The threads must
// be joined before the members go: they use them too, and destroying a joinable std::thread ends
// the process.
WatchMode::~WatchMode() {
    monitor_.reset();
    JoinRunnerThreads(false);
}

// With onlyDone, a thread whose flag is still false is passed over, so the join waits only for one
// that has finished its work and is about to exit; without it the call blocks until the last
// runner has ended. erase returns the next entry, so the loop steps forward itself only when it
// skips one.
void WatchMode::JoinRunnerThreads(bool onlyDone) {
    std::lock_guard guard(threadsLock_);
    for (auto runner = runnerThreads_.begin(); runner != runnerThreads_.end();) {
        if (onlyDone && !*runner->done) {
            ++runner;
            continue;
        }
        if (runner->thread.joinable()) runner->thread.join();
        runner = runnerThreads_.erase(runner);
    }
}

void WatchMode::Attach(HWND dialog) {
    dialog_ = dialog;
    ui_.Create();
    const WatchSettings settings = host_.GetWatchSettings();
    StoreSettings(settings);
    rows_.Attach(Item(kJobList), settings.listColumns);
    for (const int combo : {kMaxRunCombo, kTimerCombo}) {
        // A combo that already has entries is left alone, so attaching again does not list the
        // numbers twice.
        if (SendMessageW(Item(combo), CB_GETCOUNT, 0, 0) > 0) continue;
        for (int i = 1; i <= kMaxChoices; ++i)
            SendMessageW(Item(combo), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(i).c_str()));
    }
}

void WatchMode::ShowItem(int id, bool show) const {
    ShowWindow(Item(id), show ? SW_SHOW : SW_HIDE);
}

void WatchMode::EnableItem(int id, bool enable) const {
    EnableWindow(Item(id), enable ? TRUE : FALSE);
}

// The dialog's children in their order: the first (the label under the list's label) stays as it is;
// in watch mode everything before the list goes and the list and all after it come; back in normal
// mode the reverse, with everything from the split-start button on shown again.
void WatchMode::WalkControls(bool toWatchMode) const {
    // With the order label, A, list, B, split-start, C, watch mode hides A and shows the rest, and
    // normal mode shows A, split-start and C but hides the list and B. The walk knows no
    // exceptions; ToggleWatchMode corrects single buttons after it.
    const HWND first = GetWindow(dialog_, GW_CHILD);
    if (!first) return;
    bool fromList = false;
    bool fromSplitStart = false;
    for (HWND child = GetWindow(first, GW_HWNDNEXT); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(child);
        if (id == kJobList) fromList = true;
        if (id == kSplitStartButton) fromSplitStart = true;
        const bool show = toWatchMode ? fromList : (!fromList || fromSplitStart);
        ShowWindow(child, show ? SW_SHOW : SW_HIDE);
        EnableWindow(child, show ? TRUE : FALSE);
    }
}

WatchSettings WatchMode::Options() {
    std::lock_guard guard(optionsLock_);
    return options_;
}

// The options lock is released before the exclusion is worked out, because that step asks the
// host, resolves folders on disk and takes the list lock; runner threads reading Options() need
// not wait for it.
void WatchMode::StoreSettings(const WatchSettings& settings) {
    {
        std::lock_guard guard(optionsLock_);
        options_ = settings;
    }
    UpdateExcludedFolder(settings);
}

void WatchMode::UpdateExcludedFolder(const WatchSettings& settings) {
    // Excluded folders are kept relative to the watch root, so without a root there is nothing to
    // relate them to.
    if (jobs_.WatchRoot().empty()) {
        jobs_.SetExcludedFolders({});
        return;
    }
    // Folders are compared as the file system resolves them: a destination reached through a link
    // into the watched tree is inside it all the same.
    const auto inside = [this](const std::wstring& folder) {
        return FolderInsideRoot(resolvedRoot_, ResolvedFolder(folder), [this](const auto& a, const auto& b) {
            return environment_.SameNameIgnoringCase(a, b);
        });
    };
    // The runner's own output (pieces, .tcm, NAME.exe) must never become jobs, or watching sub-folders
    // would split its own output without end; the same holds for sources moved away after their split.
    resolvedDestination_ = ResolvedFolder(host_.DestinationFolder());
    // A folder outside the watched tree yields an empty entry, which SetExcludedFolders ignores,
    // so no test is needed here. The move folder counts only while finished sources are moved.
    std::vector<std::wstring> excluded{inside(host_.DestinationFolder())};
    if (EndedActionOf(settings.ended) == EndedAction::Move)
        excluded.push_back(inside(MoveFolderFor(settings.movePath, jobs_.WatchRoot())));
    jobs_.SetExcludedFolders(excluded);
}

void WatchMode::FillSettingsControls() {
    const WatchSettings settings = Options();
    SendMessageW(Item(kMaxRunCombo), CB_SETCURSEL, ComboIndex(settings.maxRun), 0);
    SendMessageW(Item(kTimerCombo), CB_SETCURSEL, ComboIndex(settings.timer), 0);
    CheckDlgButton(dialog_, kSkipErrorCheck, settings.skipError ? BST_CHECKED : BST_UNCHECKED);
    const bool move = EndedActionOf(settings.ended) == EndedAction::Move;
    CheckRadioButton(dialog_, kDeleteRadio, kMoveRadio, move ? kMoveRadio : kDeleteRadio);
    SetDlgItemTextW(dialog_, kMovePathEdit, settings.movePath.c_str());
    ShowItem(kMovePathEdit, true);
    ShowItem(kMovePathBrowse, true);
    EnableItem(kMovePathEdit, move);
    EnableItem(kMovePathBrowse, move);
}

// Called with false while watching: the interval is read once when the timer is set, so a later
// choice in the combo would not reach it. The skip-error box is not in the list and stays usable.
void WatchMode::EnableSettingsControls(bool enable) {
    const bool move = EndedActionOf(Options().ended) == EndedAction::Move;
    for (const int id : {kMaxRunCombo, kTimerCombo, kDeleteRadio, kMoveRadio}) EnableItem(id, enable);
    // The move folder's two controls serve only the move.
    EnableItem(kMovePathEdit, enable && move);
    EnableItem(kMovePathBrowse, enable && move);
}

void WatchMode::SetMessage(const std::wstring& text, int kind) {
    message_ = text;
    messageKind_ = kind;
    host_.SetMessage(text, kind);
}

void WatchMode::Journal(const std::wstring& line) {
    TheWatchJournal().Note(line);
}

void WatchMode::RunnerPositionReported(int left, int top) {
    if (!watchMode_) return;
    Journal(L"position\t" + std::to_wstring(left) + L"," + std::to_wstring(top));
}

void WatchMode::ToggleWatchMode() {
    if (!watchMode_) {
        watchMode_ = true;
        openError_.clear();
        StoreSettings(host_.GetWatchSettings());
        WalkControls(true);
        FillSettingsControls();
        ShowItem(kSplitStartButton, false);
        EnableItem(kSplitStartButton, false);
        ShowItem(kWatchButton, true);
        EnableItem(kWatchButton, true);
        ShowItem(kModeButton, true);
        EnableItem(kModeButton, true);
        SetDlgItemTextW(dialog_, kModeButton, L"通常モード(&N)");
        // The order matters: the exclusion is relative to the root, so the root and its resolved
        // form come first, and the scan comes after the exclusion so that files already in the
        // destination or move folder do not become jobs. The monitor thread starts last, as the
        // root must not change under it.
        jobs_.SetWatchRoot(AddTrailingBackslash(host_.SourceFolder()), host_.SubFolders());
        resolvedRoot_ = ResolvedFolder(jobs_.WatchRoot());
        UpdateExcludedFolder(Options());
        jobs_.ScanExisting(jobs_.WatchRoot());
        Journal(L"enter\t" + std::to_wstring(jobs_.JobCount()));
        host_.RefreshDialog();
        FolderMonitor::Reports reports;
        reports.openFailed = [this](const std::wstring& text) {
            // The step captures text by reference and so relies on Call having run it before
            // returning. The text is also kept in openError_, because each refresh works out the
            // message anew.
            ui_.Call([&] {
                openError_ = text;
                SetMessage(text, 2);
            });
        };
        reports.refresh = [this] { ui_.Call([this] { host_.RefreshDialog(); }); };
        monitor_ = std::make_unique<FolderMonitor>(jobs_, std::move(reports));
        monitor_->Start();
        return;
    }

    // Cleared first, so that a runner asking to stop watching or reporting its position during the
    // steps below has no effect.
    watchMode_ = false;
    StopMonitor();
    // RemoveAllJobs waits while messages are still dispatched; with these buttons enabled, a click
    // could enter ToggleWatchMode again halfway through leaving.
    for (const int id :
         {kSplitStartButton, kExitButton, kModeButton, kWatchButton, kSkipErrorCheck, kMaxRunCombo, kTimerCombo})
        EnableItem(id, false);
    jobs_.RemoveAllJobs(PumpMessagesFor);
    JoinRunnerThreads(false);
    WalkControls(false);
    EnableItem(kWatchButton, false);
    SetDlgItemTextW(dialog_, kWatchButton, L"監視開始(&S)");
    ShowItem(kModeButton, true);
    EnableItem(kModeButton, true);
    SetDlgItemTextW(dialog_, kModeButton, L"監視モード(&N)");
    Journal(L"leave");
    host_.RefreshDialog();
}

void WatchMode::StopMonitor() {
    // Watching ends before the monitor does, so no tick starts a job while it stops. The wait
    // keeps dispatching messages, since the monitor's reports need the UI thread to run their
    // steps.
    if (monitor_ && monitor_->Started()) {
        if (watching_) ToggleWatching();
        monitor_->Stop(PumpMessagesFor);
    }
    monitor_.reset();
}

void WatchMode::ToggleWatching() {
    if (watching_) {
        ui_.KillTimer(kDispatchTimer);
        watching_ = false;
        EnableSettingsControls(true);
        SetDlgItemTextW(dialog_, kWatchButton, L"監視開始(&S)");
        Journal(L"watching\t0");
    } else {
        // A refusal from the previous round stops being shown once watching starts again. The
        // timer value is in seconds: 5 gives 5000 ms, and 0 is raised to 1 second.
        jobError_.clear();
        const int seconds = std::max(1, Options().timer);
        ui_.SetTimer(kDispatchTimer, static_cast<UINT>(seconds) * 1000, [this] { DispatchTick(); });
        watching_ = true;
        EnableSettingsControls(false);
        SetDlgItemTextW(dialog_, kWatchButton, L"監視停止(&S)");
        Journal(L"watching\t1");
    }
    host_.RefreshDialog();
}

void WatchMode::StopWatchingFromRunner() {
    // The flags are tested inside the step, on the UI thread, because this is a toggle: if two
    // runners ask in turn, the second would otherwise switch watching on again.
    ui_.Call([this] {
        if (watchMode_ && watching_) ToggleWatching();
    });
}

// The first condition that holds decides the text: open error, missing move folder, watching, then
// the last refused job. The first three kinds of trouble with folders also disable the watch
// button, which further needs a monitor that is not Idle. An empty message stays empty for the
// caller, while message_ gets the ready text.
void WatchMode::RefreshWatchPart(std::wstring& message, int& kind) {
    const WatchSettings settings = host_.GetWatchSettings();
    StoreSettings(settings);
    const bool move = EndedActionOf(settings.ended) == EndedAction::Move;
    bool allowed = true;
    if (!openError_.empty()) {
        message = openError_;
        kind = 2;
        allowed = false;
    } else if (move && settings.movePath.empty()) {
        message = L"移動先フォルダが指定されていません";
        kind = 2;
        allowed = false;
    } else if (move && !PathExists(settings.movePath)) {
        message = L"移動先フォルダが存在しません";
        kind = 2;
        allowed = false;
    } else if (watching_) {
        message = L"監視中！！";
        kind = 0;
    } else if (!jobError_.empty()) {
        message = jobError_;
        kind = 2;
    }
    EnableItem(kWatchButton, allowed && jobs_.Monitor() != MonitorState::Idle);
    message_ = message.empty() ? L"準備ＯＫ" : message;
    messageKind_ = message.empty() ? 1 : kind;
}

bool WatchMode::OnCommand(int id, int code) {
    WatchSettings settings = host_.GetWatchSettings();
    // Changes go to the host and then through StoreSettings, so the runner threads' copy and the
    // exclusion follow at once; save decides whether the host also saves them now.
    auto keep = [&](bool save) {
        host_.SetWatchSettings(settings);
        StoreSettings(settings);
        if (save) host_.SaveSettings();
    };
    switch (id) {
        case kMaxRunCombo:
        case kTimerCombo: {
            if (code != CBN_SELCHANGE) return true;
            // The reverse of ComboIndex: the third entry has index 2 and stores 3.
            const int value = static_cast<int>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0)) + 1;
            (id == kMaxRunCombo ? settings.maxRun : settings.timer) = value;
            keep(true);
            return true;
        }
        case kSkipErrorCheck:
            if (code != BN_CLICKED) return true;
            settings.skipError = IsDlgButtonChecked(dialog_, kSkipErrorCheck) == BST_CHECKED;
            keep(true);
            return true;
        case kDeleteRadio:
        case kMoveRadio:
            if (code != BN_CLICKED) return true;
            settings.ended = IsDlgButtonChecked(dialog_, kMoveRadio) == BST_CHECKED ? 1 : 0;
            keep(false);
            EnableItem(kMovePathEdit, settings.ended == 1);
            EnableItem(kMovePathBrowse, settings.ended == 1);
            host_.RefreshDialog();
            return true;
        case kMovePathEdit:
            if (code == EN_SETFOCUS) {
                SendMessageW(Item(kMovePathEdit), EM_SETSEL, 0, -1);
            } else if (code == EN_KILLFOCUS) {
                // The path is taken when the focus leaves the edit, not at each key. The buffer
                // holds 2047 characters and the terminating null; a longer text is cut.
                wchar_t text[2048] = {};
                GetDlgItemTextW(dialog_, kMovePathEdit, text, 2048);
                settings.movePath = text;
                keep(false);
                host_.RefreshDialog();
                host_.SaveSettings();
            }
            return true;
        case kMovePathBrowse: {
            if (code != BN_CLICKED) return true;
            const auto chosen = PickFolder(dialog_, L"移動先フォルダを選択してください", settings.movePath);
            if (!chosen) return true;
            settings.movePath = *chosen;
            SetDlgItemTextW(dialog_, kMovePathEdit, chosen->c_str());
            keep(true);
            host_.RefreshDialog();
            return true;
        }
        case kModeButton:
            if (code == BN_CLICKED) ToggleWatchMode();
            return true;
        case kWatchButton:
            if (code == BN_CLICKED) ToggleWatching();
            return true;
        default:
            return false;
    }
}

bool WatchMode::OnNotify(const NMHDR* header) {
    if (!rows_.List() || header->hwndFrom != ListView_GetHeader(rows_.List())) return false;
    // The list passes on its header's change notice; the end of a drag and the divider's double click come
    // from the header itself where the list passes them on too.
    if (header->code != HDN_ENDTRACKW && header->code != HDN_DIVIDERDBLCLICKW && header->code != HDN_ITEMCHANGEDW)
        return false;
    // The list sizes the column after the notice; the widths are read once it has.
    ui_.Post([this] {
        WatchSettings settings = host_.GetWatchSettings();
        settings.listColumns = rows_.Widths();
        host_.SetWatchSettings(settings);
        StoreSettings(settings);
    });
    return false;
}

void WatchMode::DispatchTick() {
    // A tick is refused while another is under way. Once BeginTick has returned true, the busy
    // flag stays set until EndTick, so an early return in between would block all later ticks.
    if (!jobs_.BeginTick()) return;
    const WatchSettings settings = Options();
    // With maxRun 3 and five startable files, three ticks fill the places and the fourth starts
    // nothing unless a runner has ended. A full tick makes no scan, so the two scan figures keep
    // their last values.
    if (jobs_.RunningCount() < settings.maxRun) {
        const TickScan scan = ScanForCandidate(
            rows_.RowCount(),
            [this](int row) {
                // A row without a job counts as Failed, so it is not taken for a waiting one.
                const WatchJob* job = rows_.RowJob(row);
                if (!job) return JobState::Failed;
                std::lock_guard guard(job->lock);
                return job->state;
            },
            [this](int row) {
                const WatchJob* job = rows_.RowJob(row);
                std::wstring path;
                {
                    // Only the name is read under the job's lock; the file is tested after its
                    // release, so slow file access does not hold up threads that need the job.
                    std::lock_guard guard(job->lock);
                    path = jobs_.WatchRoot() + job->relName;
                }
                return NoWriterHoldsFile(path);
            });
        scanTotal_ = scan.total;
        scanIndex_ = scan.index;
        if (scan.candidate >= 0) StartJob(rows_.RowJob(scan.candidate));
    }
    // A tick that had to stop watching leaves its message standing.
    if (jobs_.EndTick() && watching_) {
        // A scan total of 5 with index 2 gives a remaining figure of 3.
        const int running = jobs_.RunningCount();
        Journal(L"tick\t" + std::to_wstring(running) + L"\t" + std::to_wstring(scanTotal_ - scanIndex_));
        SetMessage(WatchingStatusText(running, scanTotal_ - scanIndex_), 0);
    }
}

void WatchMode::StartJob(WatchJob* job) {
    // The count and the marks below are set before any slower step, so that RemoveJob waits for
    // this job instead of deleting it during preparation. Each way out has to give them back:
    // RefuseJob, the catch at the end, or the runner thread.
    jobs_.ChangeRunningCount(1);
    DispatchedRun run;
    std::wstring relName;
    {
        std::lock_guard guard(job->lock);
        job->state = JobState::Preparing;
        job->inUse = true;
        relName = job->relName;
        run.setName = job->fileName;
    }
    jobs_.UpdateRow(job);
    const WatchRunPlan plan = host_.PlanWatchRun();
    if (plan.handOverFailed) return RefuseJob(job, app::kHandOverFailed);
    const std::wstring destination = AddTrailingBackslash(host_.DestinationFolder());
    const WatchRunPieces pieces{host_.QuotedRunnerPath(), plan.options, jobs_.SubFolders(), destination,
                                jobs_.WatchRoot()};
    run.commandLine = WatchRunCommandLine(pieces, relName);
    // Read before the runner starts, so that after-processing can tell whether the file under this
    // name is still the one that was split.
    run.identity = ReadFileIdentity(jobs_.WatchRoot() + relName);
    run.setFolder = destination + RelativeFolder(relName);
    run.rules = plan.rules;
    // A destination that is the watched folder itself (or reached through a link into it): the set's
    // names never become jobs.
    const bool atRoot = environment_.SameNameIgnoringCase(resolvedDestination_, resolvedRoot_);
    const std::wstring inside =
        FolderInsideRoot(resolvedRoot_, resolvedDestination_,
                         [this](const auto& a, const auto& b) { return environment_.SameNameIgnoringCase(a, b); });
    // Done before the thread starts, as the monitor may report the first piece at once. atRoot is
    // tested separately so that an empty inside still excludes when the destination is the root.
    if (atRoot || !inside.empty()) jobs_.ExcludeOutputs(inside + RelativeFolder(relName), run.setName);
    Journal(L"start\t" + relName);
    Journal(L"line\t" + run.commandLine);
    JoinRunnerThreads(true);
    try {
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The flag is set last, also after an exception, since JoinRunnerThreads(true) takes it to
        // mean that joining will not block for long. An exception leaving the thread's function
        // would end the process.
        std::thread thread([this, job, run, done] {
            try {
                RunJob(job, run);
            } catch (...) {
                // RunJob clears its own marks before anything can throw past them.
            }
            *done = true;
        });
        std::lock_guard guard(threadsLock_);
        runnerThreads_.push_back({std::move(thread), std::move(done)});
    } catch (...) {
        {
            // std::thread throws when the system cannot create a thread; the job then fails and
            // its place is given back, so later ticks can use it.
            std::lock_guard guard(job->lock);
            job->state = JobState::Failed;
            job->inUse = false;
        }
        jobs_.ChangeRunningCount(-1);
        jobs_.UpdateRow(job);
    }
}

// Nothing is split: the job fails with the message, and watching stops.
void WatchMode::RefuseJob(WatchJob* job, const std::wstring& message) {
    std::wstring relName;
    {
        std::lock_guard guard(job->lock);
        job->state = JobState::Failed;
        job->inUse = false;
        relName = job->relName;
    }
    jobs_.ChangeRunningCount(-1);
    jobs_.UpdateRow(job);
    Journal(L"refused\t" + relName);
    // Set before the toggle, because switching off refreshes the dialog, which then finds the
    // text; switching off does not clear it. With watching already off, the refresh is requested
    // directly.
    jobError_ = message;
    if (watching_) {
        ToggleWatching();
    } else {
        host_.RefreshDialog();
    }
}

}  // namespace quendra::watch

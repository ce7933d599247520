// The runner thread of one watch-mode job: it starts QuendraRun.exe, keeps asking for its window's
// position, maps its exit code and, when the set is whole on disk and the source is still the file
// that was split, does the after-processing. Stopping watching never stops a runner: a split is
// cancelled only by its own 中止 button.
#include <string>
#include <vector>

#include "main/watch/after_processing.h"
#include "main/watch/watch_mode.h"
#include "shared/handle.h"
#include "shared/process_start.h"
#include "shared/run_messages.h"

namespace quendra::watch {

namespace {

constexpr DWORD kStartFailedExitCode = 9;

JobState StateForExitCode(DWORD exitCode) {
    if (exitCode == 0) return JobState::Finished;
    if (exitCode == 1) return JobState::Cancelled;
    return JobState::Failed;
}

// The runner thread's own queue: nothing is meant for it, but it is kept empty.
void ServiceOwnQueue() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

const wchar_t* VerdictWord(bool afterDone, bool failed) {
    return failed ? L"failed" : (afterDone ? L"done" : L"kept");
}

}  // namespace

// A runner ended with 0: whether its set is there whole, and whether the file under the source's
// name (which may have been renamed meanwhile) is still the one that was split.
WatchMode::Verdict WatchMode::JudgeFinished(WatchJob* job, const DispatchedRun& run, std::wstring& note) {
    std::wstring relName;
    {
        std::lock_guard guard(job->lock);
        relName = job->relName;
    }
    const std::optional<FileIdentity> now = ReadFileIdentity(jobs_.WatchRoot() + relName);
    if (!now) {
        note = L"gone";
        return Verdict::Gone;
    }
    if (!run.identity || *now != *run.identity) {
        note = L"replaced";
        return Verdict::Replaced;
    }
    note = SetShortfall(run.rules, run.setFolder, run.setName, run.identity->size, DiskSetFiles());
    return note.empty() ? Verdict::Whole : Verdict::Incomplete;
}

void WatchMode::RunJob(WatchJob* job, const DispatchedRun& run) {
    // However the thread ends, the job is let go and the count goes down: the list waits for both.
    struct Release {
        WatchMode& mode;
        WatchJob* job;
        ~Release() {
            mode.jobs_.ChangeRunningCount(-1);
            std::lock_guard guard(job->lock);
            job->inUse = false;
        }
    } release{*this, job};

    std::wstring relName;
    {
        std::lock_guard guard(job->lock);
        job->state = JobState::Running;
        relName = job->relName;
    }
    if (watchMode_) jobs_.UpdateRow(job);

    DWORD exitCode = kStartFailedExitCode;
    const std::wstring startFolder = host_.StartFolder();
    ProcessStart how;
    how.folder = startFolder.empty() ? nullptr : startFolder.c_str();
    how.show = SW_SHOW;
    if (const std::optional<StartedProcess> started = StartProcess(run.commandLine, how)) {
        const KernelHandle& process = started->process;
        {
            std::lock_guard guard(job->lock);
            job->processId = started->processId;
            job->mainThreadId = started->threadId;
        }
        Journal(L"run\t" + relName + L"\t" + std::to_wstring(started->processId));
        for (;;) {
            // Ends early when the runner ends; an exit code that reads like "still active" cannot hold it.
            const bool ended = WaitForSingleObject(process.Get(), 250) == WAIT_OBJECT_0;
            if (!GetExitCodeProcess(process.Get(), &exitCode)) exitCode = kStartFailedExitCode;
            ServiceOwnQueue();
            PostThreadMessageW(started->threadId, kMsgQueryPosition, reinterpret_cast<WPARAM>(dialog_), 0);
            if (ended || exitCode != STILL_ACTIVE) break;
        }
        std::lock_guard guard(job->lock);
        job->processId = 0;
        job->mainThreadId = 0;
    }
    JobState state = StateForExitCode(exitCode);
    Verdict verdict = Verdict::Gone;
    std::wstring note;
    if (state == JobState::Finished) {
        verdict = JudgeFinished(job, run, note);
        // A different file under the name is a job of its own, unless another job has it already.
        if (verdict == Verdict::Replaced && jobs_.CountJobs(relName, false) == 1) state = JobState::Waiting;
        if (verdict == Verdict::Incomplete) state = JobState::Failed;
    }
    {
        std::lock_guard guard(job->lock);
        job->state = state;
        if (state == JobState::Waiting) job->kind = ChangeKind::Modified;
        relName = job->relName;
    }
    Journal(L"end\t" + relName + L"\t" + std::to_wstring(exitCode) + (note.empty() ? L"" : L"\t" + note));
    const WatchSettings settings = Options();
    const bool failed = state == JobState::Failed || state == JobState::Cancelled;
    if (watchMode_) {
        jobs_.UpdateRow(job);
        if (failed && !settings.skipError && watching_) StopWatchingFromRunner();
    }
    if (state != JobState::Finished && verdict != Verdict::Incomplete) return;
    bool afterFailed = verdict == Verdict::Incomplete;
    const bool act = verdict == Verdict::Whole;
    if (act && !AfterProcess(EndedActionOf(settings.ended), settings.movePath, jobs_.WatchRoot(), relName)) {
        afterFailed = true;
        {
            std::lock_guard guard(job->lock);
            job->state = JobState::Failed;
        }
        if (watchMode_) jobs_.UpdateRow(job);
        if (watching_) StopWatchingFromRunner();
    }
    Journal(L"after\t" + relName + L"\t" + VerdictWord(act, afterFailed));
}

}  // namespace quendra::watch

// The runner thread of one watch-mode job: it starts QuendraRun.exe, keeps asking for its window's
// position (and tells it when watching has stopped), maps its exit code and does the after-processing.
#include <string>
#include <vector>

#include "main/after_processing.h"
#include "main/watch_mode.h"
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

}  // namespace

void WatchMode::RunJob(WatchJob* job, std::wstring commandLine) {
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
    if (const std::optional<StartedProcess> started = StartProcess(std::move(commandLine), how)) {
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
            if (jobs_.Monitor() != MonitorState::Running || !watching_)
                PostThreadMessageW(started->threadId, kMsgCancelRun, 0, 0);
            PostThreadMessageW(started->threadId, kMsgQueryPosition, reinterpret_cast<WPARAM>(dialog_), 0);
            if (ended || exitCode != STILL_ACTIVE) break;
        }
        std::lock_guard guard(job->lock);
        job->processId = 0;
        job->mainThreadId = 0;
    }
    JobState state = StateForExitCode(exitCode);
    {
        std::lock_guard guard(job->lock);
        job->state = state;
    }
    Journal(L"end\t" + relName + L"\t" + std::to_wstring(exitCode));
    const WatchSettings settings = Options();
    if (watchMode_) {
        jobs_.UpdateRow(job);
        if (exitCode != 0 && !settings.skipError && watching_) StopWatchingFromRunner();
    }
    if (state == JobState::Finished) {
        {
            std::lock_guard guard(job->lock);
            relName = job->relName;  // renamed meanwhile?
        }
        if (!AfterProcess(static_cast<EndedAction>(settings.ended), settings.movePath, jobs_.WatchRoot(), relName)) {
            {
                std::lock_guard guard(job->lock);
                job->state = JobState::Failed;
            }
            Journal(L"after\t" + relName + L"\tfailed");
            if (watchMode_) jobs_.UpdateRow(job);
            if (watching_) StopWatchingFromRunner();
        } else {
            Journal(L"after\t" + relName + L"\tdone");
        }
    }
    jobs_.ChangeRunningCount(-1);
    // The last touch: from here on the job may be removed and destroyed.
    std::lock_guard guard(job->lock);
    job->inUse = false;
}

}  // namespace quendra::watch

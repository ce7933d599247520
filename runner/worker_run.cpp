/*
 * Hands work to a thread and waits for it with the messages still flowing. RunWorker wraps the
 * work so that a throw becomes a failed result, RunPumping returns only after the join, and
 * RunWorker then turns the outcome into a value or into a status and a row. DialogProgress lets
 * the work move the bars from its own thread.
 */
#include "runner/worker_run.h"

#include <thread>

#include "runner/progress_dialog.h"
#include "shared/codepage.h"
#include "shared/handle.h"
#include "shared/thread_start.h"

namespace quendra::runner {

namespace {

// The main thread looks at its messages at least this often while a worker runs.
constexpr DWORD kWorkerPollMs = 50;

}  // namespace

void DialogProgress::Move(std::int32_t fileMegabytes, std::int32_t totalMegabytes) {
    if (showProgress_ && (fileMegabytes > 0 || totalMegabytes > 0)) {
        PostMessageW(dialog_, kMsgStepBars, fileMegabytes, totalMegabytes);
    }
}

void DialogProgress::Reset() { PostMessageW(dialog_, kMsgSetBarPositions, 0, 0); }

PieceSettings CurrentPieceSettings(const SplitJob& job) {
    PieceSettings settings;
    settings.splitSize = job.splitSize;
    settings.bufferBytes = job.BufferBytes();
    settings.checksum = job.splitMode && job.writeRestoreInfo;
    settings.encrypt = job.encrypt;
    settings.kind = static_cast<CipherKind>(job.cipherKind);
    if (job.encrypt) settings.keyText = WideToAnsi(job.password).value_or(std::string());
    return settings;
}

bool RunPumping(ProgressDialog& dialog, const std::function<void()>& work) {
    // The event ends the main thread's wait as soon as the work is through, instead of at the next
    // poll.
    KernelHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done) return false;
    std::thread worker;
    if (!StartThread(worker, [&] {
            work();
            SetEvent(done.Get());
        })) {
        return false;
    }
    const HANDLE events[] = {done.Get()};
    for (;;) {
        dialog.PumpMessages();
        // A message and the timeout alike go round to pump again; only the event leaves the loop.
        if (MsgWaitForMultipleObjects(1, events, FALSE, kWorkerPollMs, QS_ALLINPUT) == WAIT_OBJECT_0) break;
    }
    // The thread borrows work and the event by reference, so once it has started nothing may
    // return before this join.
    worker.join();
    // Messages posted just before the event was set may still be queued; they are handled before
    // the caller goes on.
    dialog.PumpMessages();
    return true;
}

std::optional<PieceResult> RunWorker(SplitRun& run, const wchar_t* startFailure,
                                     const std::function<PieceResult()>& work) {
    PieceResult result;
    const bool ran = RunPumping(run.dialog, [&] {
        // An exception leaving the thread's function would end the process through std::terminate.
        try {
            result = work();
        } catch (...) {
            result = CurrentFailure();
        }
    });
    if (!ran) {
        run.job.status = kStatusThreadFailed;
        run.Row(L"ｴﾗｰ", startFailure);
        return std::nullopt;
    }
    if (result.failed) {
        run.job.status = result.status;
        run.Row(L"ｴﾗｰ", result.error);
        return std::nullopt;
    }
    return result;
}

}  // namespace quendra::runner

// Running one worker (writer, skip or verification) on its own thread while the main thread keeps
// the dialog and the thread messages alive.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "runner/split_run.h"
#include "runner/transfer_pipeline.h"

namespace quendra::runner {

// The bars as the workers move them: window messages to the dialog, never calls into it.
class DialogProgress final : public TransferProgress {
public:
    DialogProgress(HWND dialog, bool showProgress) : dialog_(dialog), showProgress_(showProgress) {}
    void Move(std::int32_t fileMegabytes, std::int32_t totalMegabytes) override;
    void Reset() override;

private:
    HWND dialog_;
    bool showProgress_;
};

// The settings of the workers for the current output file of the job.
PieceSettings CurrentPieceSettings(const SplitJob& job);

// Runs work on a thread of its own while the calling (dialog's) thread keeps handling its window and
// thread messages; false, with nothing run, when no thread could be started. work must not throw.
bool RunPumping(ProgressDialog& dialog, const std::function<void()>& work);

// Runs work on a worker thread and waits for it. A thread that cannot be started adds the row
// "ｴﾗｰ" with startFailure and sets status 30; a worker that failed adds the row with its text and
// sets its status; an exception of the work is its failure. The result only when the worker ran to its
// end without failing.
std::optional<PieceResult> RunWorker(SplitRun& run, const wchar_t* startFailure,
                                     const std::function<PieceResult()>& work);

}  // namespace quendra::runner

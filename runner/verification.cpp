/*
 * Walks the output names in order and has a worker compare each with its stretch of the source.
 * The job carries the position: pieceOffset starts at zero and moves by splitSize after each piece
 * that went through, so the names must stand in the order of the data. A cancel leaves the loop
 * and still returns true, so callers tell it from a finished pass by CancelRequested.
 */
#include "runner/verification.h"

#include <algorithm>

#include "runner/worker_run.h"
#include "shared/test_switches.h"

namespace quendra::runner {

bool VerifyOutputs(SplitRun& run) {
    SplitJob& job = run.job;
    if (job.showProgress) {
        run.dialog.SetCaption(L" ベリファイ処理中 [" + std::to_wstring(job.fileIndex + 1) + L" / " +
                              std::to_wstring(job.fileCount) + L" : " + job.fileName + L"]");
        run.dialog.SetBarPositions(0, 0);
    }
    job.pieceOffset = 0;
    std::int32_t verifyIndex = 0;
    DialogProgress progress(run.dialog.Window(), job.showProgress);
    for (const std::wstring& name : job.outputNames) {
        if (job.status != kStatusOk || run.CancelRequested()) break;
        job.outputName = name;
        run.dialog.PumpMessages();
        // The pump may have handled a cancel, so it is looked at again before a worker starts.
        if (run.CancelRequested()) break;
        if (job.showProgress) {
            run.dialog.SetBarPositions(0, -1);
            run.dialog.SetPieceCounts(job.pieceCount, verifyIndex + 1);
            run.dialog.SetBarRanges(static_cast<int>(std::min(job.sourceSize - job.pieceOffset, job.splitSize) / kMegabyte),
                                    static_cast<int>(job.sourceSize / kMegabyte));
        }
        const PieceSettings settings = CurrentPieceSettings(job);
        const TransferFlags flags = run.Flags();
        auto openOutput = [&name](std::wstring* error) -> std::unique_ptr<PositionedSource> {
            auto file = std::make_unique<RunnerFile>();
            if (!file->Open(name, RunnerFile::Access::ReadExclusive, error)) return nullptr;
            return file;
        };
        // The test switch pauses the pass as its first worker starts, as if the pause button had been
        // pressed then, so that a test cancels it at a fixed point.
        if (verifyIndex == 0 && !run.dialog.Paused() && TestSwitchSet(TestSwitch::PauseVerification))
            run.dialog.TogglePause();
        const auto result = RunWorker(run, L"ベリファイ用スレッドの起動に失敗しました", [&] {
            // The last piece may be shorter: 250 MB split at 100 MB gives lengths of 100, 100 and
            // 50.
            return run.pipeline.VerifyPiece(run.source, job.pieceOffset,
                                            std::min(job.sourceSize - job.pieceOffset, job.splitSize), openOutput,
                                            settings, flags, progress);
        });
        if (!result) return false;
        job.pieceBytes = result->pieceBytes;
        run.Row(run.CancelRequested() ? L"ﾍﾞﾘﾌｧｲ中止" : L"ﾍﾞﾘﾌｧｲ成功", name);
        // A cancelled piece leaves the offset and the index alone; the check at the loop's top
        // then ends the pass.
        if (!run.CancelRequested()) {
            job.pieceOffset += job.splitSize;
            ++verifyIndex;
        }
    }
    return true;
}

}  // namespace quendra::runner

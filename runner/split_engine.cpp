#include "runner/split_engine.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <span>

#include "runner/file_error.h"
#include "runner/job_preparation.h"
#include "runner/output_rules.h"
#include "runner/recovery_files.h"
#include "runner/runner_messages.h"
#include "runner/source_guard.h"
#include "runner/split_run.h"
#include "runner/verification.h"
#include "runner/worker_run.h"
#include "shared/error_text.h"
#include "shared/digest_list.h"
#include "shared/failure_text.h"
#include "shared/files.h"
#include "shared/path_text.h"

namespace quendra::runner {

namespace {

std::wstring Hex8(std::uint32_t value) {
    wchar_t text[16];
    std::swprintf(text, std::size(text), L"%08x", value);
    return text;
}

// Outputs of the current source file that this run wrote or began to write; a cancellation
// deletes them (kept files are never among them), and so does a source that changed while it was
// split: its pieces and their restore information would join into a file that never existed.
struct WrittenOutputs {
    std::vector<std::wstring> names;
    std::vector<std::wstring> aheadNames;  // the outputs written ahead of their turn
    bool sourceChanged = false;
};

bool FailFile(SplitRun& run, std::int32_t status, const std::wstring& text) {
    run.Row(L"ｴﾗｰ", text);
    run.job.status = status;
    return false;
}

// An output of an earlier source file of the run stays as that file left it: a name that the file
// system takes for it (the same name in another case) ends this file before it writes anything.
bool FailTakenOutput(SplitRun& run, const std::wstring& path) {
    return FailFile(run, kStatusOutputTaken, path + L"\nこの処理で作成したファイルと名前が重なるため、出力できません");
}

bool FailChangedSource(SplitRun& run, WrittenOutputs& written) {
    written.sourceChanged = true;
    return FailFile(run, kStatusSourceChanged, kSourceChangedText);
}

// A worker that failed has added its row; a source cut under it is a changed source.
bool EndWorkerFailure(SplitRun& run, const PlannedSource& source, WrittenOutputs& written) {
    if (source.Cut()) {
        written.sourceChanged = true;
        run.job.status = kStatusSourceChanged;
    }
    return false;
}

void SetPieceProgress(SplitRun& run) {
    const SplitJob& job = run.job;
    run.dialog.SetBarPositions(0, -1);
    run.dialog.SetPieceCounts(job.pieceCount, job.pieceIndex + 1);
    run.dialog.SetBarRanges(static_cast<int>(std::min(job.sourceSize - job.pieceOffset, job.splitSize) / kMegabyte),
                            static_cast<int>(job.sourceSize / kMegabyte));
}

bool HasTime(const FILETIME& time) {
    return time.dwLowDateTime != 0 || time.dwHighDateTime != 0;
}

bool WrittenAhead(const WrittenOutputs& written, const std::wstring& name) {
    return std::ranges::find(written.aheadNames, name) != written.aheadNames.end();
}

// Creates a split file that carries the source's times.
SinkOpener OutputOpener(const SplitRun& run, const std::wstring& name) {
    return [&run, name](std::wstring* error) -> std::unique_ptr<ChunkSink> {
        auto file = std::make_unique<OutputFile>(name, run.sourceTimes);
        if (!file->Create(error)) return nullptr;
        return file;
    };
}

// The split files after this one are written beside it, as far as the run would not ask about one
// first and the drive has the room for all of them: on a drive that fills up, the earlier files
// must be the ones that are whole, as when they are written one after the other.
void WriteNextAhead(SplitRun& run, WrittenOutputs& written, std::span<const std::wstring> following,
                    TransferProgress& totalBar) {
    const SplitJob& job = run.job;
    const size_t most = std::min(run.pipeline.MostAhead(), following.size());
    if (most == 0 || run.CancelRequested()) return;
    const std::int64_t freeBytes = VolumeFreeBytes(job.fileDestination, false);
    for (size_t step = 1; step <= most; ++step) {
        const std::wstring& name = following[step - 1];
        if (WrittenAhead(written, name)) continue;
        if (job.confirmOverwrite && PathExists(name)) return;
        // This output and every one before it, back to the one in turn, may still need a whole piece.
        if (freeBytes < static_cast<std::int64_t>(step + 1) * job.splitSize + kMegabyte) return;
        written.aheadNames.push_back(name);
        written.names.push_back(name);
        run.pipeline.WriteAhead(OutputOpener(run, name), totalBar, step);
    }
}

// One split file (or the unchanged copy); following are the split files after it, whose data move
// totalBar when they are written ahead. False when the file ends here.
bool WriteOutput(SplitRun& run, const PlannedSource& source, WrittenOutputs& written,
                 std::span<const std::wstring> following, TransferProgress& totalBar) {
    SplitJob& job = run.job;
    job.pieceBytes = 0;
    job.checksum = 0;

    // A file written ahead was not there to ask about.
    const bool writtenAhead = WrittenAhead(written, job.outputName);
    OverwriteAnswer answer = OverwriteAnswer::Yes;
    if (job.confirmOverwrite && !writtenAhead && PathExists(job.outputName)) {
        answer = AskOverwrite(run.dialog.Window(), job.outputName);
    }
    if (answer == OverwriteAnswer::Cancel) {
        run.dialog.RequestCancel();
        return true;
    }

    DialogProgress progress(run.dialog.Window(), job.showProgress);
    if (answer == OverwriteAnswer::Yes) {
        if (job.KeepsRows()) {
            run.Row(L"出力ﾌｧｲﾙ", job.outputName);
            SetPieceProgress(run);
        }
        if (!run.CancelRequested()) {
            if (!writtenAhead) written.names.push_back(job.outputName);
            WriteNextAhead(run, written, following, totalBar);
            const SinkOpener openOutput = OutputOpener(run, job.outputName);
            const auto result = RunWorker(run, L"コピー用スレッドの起動に失敗しました", [&] {
                return run.pipeline.WritePiece(openOutput, progress);
            });
            if (!result) return EndWorkerFailure(run, source, written);
            job.pieceBytes = result->pieceBytes;
            job.checksum = result->checksum;
            job.pieceDigest = result->digest;
        }
        if (!run.CancelRequested()) run.Row(L"出力ｻｲｽﾞ", SizeWithBytes(job.pieceBytes));
    } else {
        if (!run.CancelRequested() && job.KeepsRows()) {
            run.Row(L"ｽｷｯﾌﾟﾌｧｲﾙ", job.outputName);
            SetPieceProgress(run);
        }
        if (!run.CancelRequested()) {
            WriteNextAhead(run, written, following, totalBar);
            const auto result = RunWorker(run, L"スキップ用スレッドの起動に失敗しました",
                                          [&] { return run.pipeline.SkipPiece(progress); });
            if (!result) return EndWorkerFailure(run, source, written);
            job.pieceBytes = result->pieceBytes;
            job.checksum = result->checksum;
            job.pieceDigest = result->digest;
        }
    }
    if (!run.CancelRequested() && job.splitMode && job.writeRestoreInfo) {
        run.Row(L"ﾁｪｯｸｻﾑ", Hex8(job.checksum));
        run.infoFile.WriteInfoLine(job.pieceIndex + 1, job.checksum, job.pieceBytes);
        job.pieceDigests.emplace_back(LastComponent(job.outputName), job.pieceDigest);
    }
    if (!run.CancelRequested()) {
        job.pieceOffset += job.splitSize;
        ++job.pieceIndex;
    }
    return true;
}

bool WriteSideFiles(SplitRun& run) {
    SplitJob& job = run.job;
    if (job.encrypt || (job.makeRestoreTool && job.splitMode)) {
        std::wstring copy;
        switch (CopyRestoreTool(job.runnerFolder, job.fileDestination, job.fileName, &copy)) {
        case ToolCopy::Missing: return FailFile(run, kStatusToolMissing, L"復元ツールが存在しません");
        case ToolCopy::Failed: return FailFile(run, kStatusToolCopyFailed, L"復元ツールの作成に失敗しました");
        case ToolCopy::Copied: break;
        }
        job.toolCopyPath = copy;
        run.Row(L"復元ﾂｰﾙ", copy);
    }
    std::wstring error;
    if (job.encrypt) {
        const std::wstring path = job.fileDestination + job.fileName + L".pwd";
        if (!WritePasswordFile(path, job.cipherKind, job.fileName, job.password, job.sourceSize, &error)) {
            return FailFile(run, kStatusFileFailed, error);
        }
        job.passwordFilePath = path;
        run.Row(L"ﾊﾟｽﾜｰﾄﾞﾌｧｲﾙ", path);
    }
    if (!run.source.Open(job.sourcePath, RunnerFile::Access::ReadSharedRead, &error)) {
        return FailFile(run, kStatusFileFailed, error);
    }
    if (job.splitMode && job.writeRestoreInfo) {
        const std::wstring path = job.fileDestination + job.fileName + L".tcm";
        if (!run.infoFile.WriteInfoHeader(path, job.pieceCount, &error)) return FailFile(run, kStatusFileFailed, error);
        job.infoFilePath = path;
        // The digests of an earlier set of this name go with its restore information: beside a run
        // that ends early they would stand for split files that are no longer there.
        DeleteFileW(ToLongPath(job.fileDestination + job.fileName + std::wstring(kDigestListExtension)).c_str());
        run.Row(L"検査ﾌｧｲﾙ", path);
    }
    return true;
}

// NAME.sha256 beside the restore information, once every split file has its digest.
bool WriteDigests(SplitRun& run, const Sha256Digest& sourceDigest) {
    SplitJob& job = run.job;
    const std::wstring path = job.fileDestination + job.fileName + std::wstring(kDigestListExtension);
    std::wstring error;
    if (!WriteDigestList(path, job.fileName, sourceDigest, job.pieceDigests, &error)) {
        return FailFile(run, kStatusFileFailed, error);
    }
    job.digestListPath = path;
    return true;
}

// The recovery files over the split files and the side files a restore reads.
bool WriteRecovery(SplitRun& run) {
    SplitJob& job = run.job;
    std::vector<std::wstring> files = job.outputNames;
    for (const std::wstring* side : {&job.infoFilePath, &job.passwordFilePath, &job.digestListPath}) {
        if (!side->empty()) files.push_back(*side);
    }
    std::wstring error;
    const bool made = WriteRecoveryFiles(job.fileDestination, job.fileName, files, job.recoveryPieces,
                                         &job.recoveryPaths, &error);
    if (!made) return FailFile(run, kStatusFileFailed, error);
    for (const std::wstring& path : job.recoveryPaths) run.Row(L"ﾘｶﾊﾞﾘﾌｧｲﾙ", path);
    return true;
}

// The split files that an earlier split of the same name left above the new last number would be
// joined into the restored file (or make its restore information look wrong): they go too, each
// after the existing-file question when the run asks it. So do its password and restore information
// files when the new set has none: the restore tool would take the new pieces for encrypted ones, or
// check them against the old pieces' lines; and its recovery files that the new set did not write
// over. False when the file ends here.
bool RemoveOlderSetFiles(SplitRun& run) {
    SplitJob& job = run.job;
    std::vector<FileEntry> found;
    EnumerateEntries(job.fileDestination, job.fileName + L".*", found, false, false, false);
    std::vector<std::pair<std::int64_t, std::wstring>> older;
    for (const FileEntry& file : found) {
        if (file.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::int64_t number =
            OlderPieceNumber(LastComponent(file.path), job.fileName, job.pieceCount, SameFileNameIgnoringCase);
        if (number > 0) older.emplace_back(number, file.path);
    }
    std::sort(older.begin(), older.end());
    for (const auto& [own, extension] : {std::pair{&job.passwordFilePath, L".pwd"}, {&job.infoFilePath, L".tcm"},
                                         {&job.digestListPath, L".sha256"}}) {
        const std::wstring path = job.fileDestination + job.fileName + extension;
        if (own->empty() && PathExists(path) && !IsFolder(path)) older.emplace_back(0, path);
    }
    // An older set's recovery files would rebuild its own pieces in place of the new ones.
    std::vector<std::wstring> olderRecovery;
    for (const FileEntry& file : found) {
        if (file.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring name = LastComponent(file.path);
        if (!IsRecoveryFileName(name, job.fileName, SameFileNameIgnoringCase)) continue;
        const bool own = std::any_of(job.recoveryPaths.begin(), job.recoveryPaths.end(), [&](const std::wstring& path) {
            return SameFileNameIgnoringCase(LastComponent(path), name);
        });
        if (!own) olderRecovery.push_back(file.path);
    }
    std::sort(olderRecovery.begin(), olderRecovery.end());
    for (const std::wstring& path : olderRecovery) older.emplace_back(0, path);
    for (const auto& [number, path] : older) {
        if (run.outputs.TakenByOther(path, job.fileIndex)) return FailTakenOutput(run, path);
        if (job.confirmOverwrite) {
            const OverwriteAnswer answer = AskOverwrite(run.dialog.Window(), path);
            if (answer == OverwriteAnswer::Cancel) {
                run.dialog.RequestCancel();
                return false;
            }
            if (answer == OverwriteAnswer::No) continue;
        }
        if (!DeleteFileW(ToLongPath(path).c_str())) {
            return FailFile(run, kStatusFileFailed, SystemErrorLine(GetLastError()));
        }
        run.Row(L"削除ﾌｧｲﾙ", path);
    }
    return true;
}

void DeleteWrittenOutputs(const SplitJob& job, const WrittenOutputs& written) {
    for (const std::wstring& name : written.names) DeleteFileOrLater(name, false, false);
    for (const std::wstring* side : {&job.infoFilePath, &job.digestListPath, &job.toolCopyPath, &job.passwordFilePath}) {
        if (!side->empty()) DeleteFileOrLater(*side, false, false);
    }
    for (const std::wstring& path : job.recoveryPaths) DeleteFileOrLater(path, false, false);
}

// Everything after the checks, in the fixed order; true when the file reached its end.
bool WriteAllOutputs(SplitRun& run, WrittenOutputs& written) {
    SplitJob& job = run.job;
    run.pipeline.ReserveBuffers(job.BufferBytes());
    DecideOutputs(run);
    const std::vector<std::wstring> planned = PlannedOutputs(job);
    if (const std::wstring taken = run.outputs.FirstTakenByOther(planned, job.fileIndex); !taken.empty()) {
        return FailTakenOutput(run, taken);
    }
    run.outputs.Add(planned, job.fileIndex);
    if (job.outputNames.empty()) return !run.CancelRequested();
    if (!WriteSideFiles(run)) return false;
    // The pieces are planned on the size the checks measured and carry the times read since; the
    // open source must still be that file, and must stay it until its last piece is through.
    const std::optional<SourceState> opened = ReadSourceState(run.source.Handle());
    if (!opened || opened->size != job.sourceSize ||
        (HasTime(run.sourceTimes.written) && CompareFileTime(&opened->written, &run.sourceTimes.written) != 0)) {
        return FailChangedSource(run, written);
    }
    const auto unchanged = [&] { return ReadSourceState(run.source.Handle()) == opened; };
    job.pieceIndex = 0;
    job.pieceDigests.clear();
    std::optional<Sha256Digest> sourceDigest;
    {
        // The lanes' readers run through the whole source, ahead of the output files' writers; an
        // output written ahead whose turn does not come is removed as the reading ends.
        DialogProgress totalBar(run.dialog.Window(), job.showProgress);
        PlannedSource source(run.source, job.sourceSize);
        const SourceReading reading(run.pipeline, source, CurrentPieceSettings(job), run.Flags(),
                                    job.sourceSize - job.pieceOffset, job.pieceOffset);
        for (size_t i = 0; i < job.outputNames.size(); ++i) {
            if (job.status != kStatusOk || run.CancelRequested()) break;
            job.outputName = job.outputNames[i];
            run.dialog.PumpMessages();
            if (run.CancelRequested()) break;
            if (!WriteOutput(run, source, written, std::span(job.outputNames).subspan(i + 1), totalBar)) break;
        }
        sourceDigest = run.pipeline.SourceDigest();
        // The readers may be waiting out a pause; the dialog keeps taking resume, cancel and the
        // thread messages while they end.
        run.pipeline.StopSource();
        if (!RunPumping(run.dialog, [&] { run.pipeline.EndSource(); })) run.pipeline.EndSource();
    }
    run.infoFile.Close();
    if (job.status != kStatusOk) return false;
    if (!run.CancelRequested() && job.splitMode && job.writeRestoreInfo) {
        // A source not read whole has no digest.
        if (!sourceDigest || job.pieceDigests.size() != job.outputNames.size()) return FailChangedSource(run, written);
        if (!WriteDigests(run, *sourceDigest)) return false;
    }
    if (!run.CancelRequested() && job.splitMode && job.recoveryPieces > 0 && !WriteRecovery(run)) return false;
    if (!run.CancelRequested() && !unchanged()) return FailChangedSource(run, written);
    if (!run.CancelRequested() && job.splitMode && !RemoveOlderSetFiles(run)) return false;
    if (!run.CancelRequested() && job.verifyAfter) {
        // A difference found because the source moved under the pass is a changed source too.
        const bool verified = VerifyOutputs(run);
        if (!run.CancelRequested() && !unchanged()) return FailChangedSource(run, written);
        if (!verified) return false;
    }
    run.source.Close();
    return !run.CancelRequested();
}

// The protected block of one source file: a file error ends this file only, uncounted.
void ProduceOutputs(SplitRun& run) {
    SplitJob& job = run.job;
    WrittenOutputs written;
    job.toolCopyPath.clear();
    job.passwordFilePath.clear();
    job.infoFilePath.clear();
    job.digestListPath.clear();
    job.recoveryPaths.clear();
    bool finished = false;
    try {
        finished = WriteAllOutputs(run, written);
    } catch (const FileError& error) {
        SetLastError(error.Code());
        ShowLastError();
    } catch (const std::bad_alloc&) {
        FailFile(run, kStatusFileFailed, SystemErrorLine(ERROR_NOT_ENOUGH_MEMORY));
    } catch (...) {
        FailFile(run, kStatusFileFailed, CurrentFailureText());
    }
    run.infoFile.Close();
    run.source.Discard();
    if (run.CancelRequested() || written.sourceChanged) {
        DeleteWrittenOutputs(job, written);
    } else if (finished) {
        ++job.filesDone;
    }
}

void EndFile(SplitRun& run) {
    SplitJob& job = run.job;
    const std::wstring logPath = job.fileDestination + job.fileName + L".log";
    // A file whose log would replace an earlier file's keeps its rows in the dialog only.
    const bool logTaken = run.outputs.TakenByOther(logPath, job.fileIndex);
    ++job.fileIndex;
    if (job.KeepsRows()) {
        const wchar_t* word = run.CancelRequested() ? L"中止" : job.filesDone == job.fileIndex ? L"正常" : L"異常";
        const ULONGLONG seconds = (GetTickCount64() - run.startTick) / 1000;
        run.dialog.AddRow(L"分割終了", std::wstring(word) + L" " + LocalTimeStamp() + L" (" +
                                           std::to_wstring(seconds) + L")");
    }
    if (job.writeLog && !logTaken) run.dialog.WriteFileLog(logPath);
}

}  // namespace

int RunSplitJob(SplitJob& job) {
    ProgressDialog dialog;
    SplitRun run(job, dialog);
    CollectSourceFiles(run);
    job.splitSize *= kMegabyte;

    ProgressDialogSettings settings;
    settings.showProgress = job.showProgress;
    settings.activateWindow = job.activateWindow;
    settings.left = job.windowLeft;
    settings.top = job.windowTop;
    dialog.Create(settings);
    // Rows before the first file's go into its log.
    for (const std::wstring& link : run.skippedLinks) run.Row(L"ﾘﾝｸﾌｫﾙﾀﾞ", link + L" をスキップ");

    for (const SourceEntry& entry : run.entries) {
        if (job.status != kStatusOk || run.CancelRequested()) break;
        job.sourcePath = entry.path;
        job.fileName = LastComponent(entry.path);
        dialog.PumpMessages();
        if (run.CancelRequested()) break;
        if (CheckSourceFile(run, entry)) ProduceOutputs(run);
        EndFile(run);
    }

    run.pipeline.ReleaseBuffers();
    const bool cancelled = run.CancelRequested();
    const int result = cancelled ? kExitCancelled : job.filesDone == job.fileCount ? kExitDone : kExitFailed;
    job.status = result;
    if (job.showProgress) {
        dialog.ShowOutcome(cancelled ? RunOutcome::Cancelled : result == kExitDone ? RunOutcome::Finished
                                                                                  : RunOutcome::Failed,
                           job.pieceCount);
        if (cancelled && job.closeSeconds >= 0) job.closeSeconds = 0;
        dialog.WaitForClose(job.showMessages ? job.closeSeconds : 0);
    }
    return result;
}

}  // namespace quendra::runner

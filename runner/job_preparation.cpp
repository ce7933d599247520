/*
 * Readies a run before any output is written, passing its results on through SplitRun and its job.
 * The sources are first expanded into entries; each entry is then checked, and its outputs are
 * decided last, because that step needs the destination, source size and capped split size which
 * the checks store. A check that ends the file returns false, but a locked source or a full disk
 * first pauses the dialog and is tested again after each resume.
 */
#include "runner/job_preparation.h"

#include <vector>

#include "runner/output_rules.h"
#include "runner/runner_messages.h"
#include "shared/error_text.h"
#include "shared/files.h"
#include "shared/format.h"
#include "shared/path_text.h"
#include "shared/split_set.h"
#include "shared/volume.h"

namespace quendra::runner {

namespace {

constexpr DWORD kCurrentFolderLimit = 2048;
constexpr DWORD kPausedWaitMs = 250;

std::wstring CurrentFolder() {
    std::vector<wchar_t> buffer(kCurrentFolderLimit + 1, L'\0');
    const DWORD length = GetCurrentDirectoryW(kCurrentFolderLimit, buffer.data());
    // When the buffer is too small the call returns the size it needs and no path, so a length at
    // the limit counts as failure.
    if (length == 0 || length >= kCurrentFolderLimit) return {};
    return std::wstring(buffer.data(), length);
}

std::wstring FullPath(const std::wstring& path) {
    // This call counts the terminating null, the second does not: C:\a.bin gives 9, then 8. A
    // second result of 9 or more means that the path did not fit.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    return full;
}

// The dialog paused as by its button, the notice shown, then the wait for 分割再開 or 中止.
// True when the user resumed.
bool PauseUntilResumed(SplitRun& run, const std::wstring& notice) {
    // TogglePause would resume a dialog that is already paused, hence the test.
    if (!run.dialog.Paused()) run.dialog.TogglePause();
    ShowRunnerNotice(run.dialog.Window(), notice);
    while (run.dialog.Paused() && !run.CancelRequested()) {
        run.dialog.PumpMessages();
        // Wakes on input or after 250 ms, so that both flags are looked at again even when no
        // message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kPausedWaitMs, QS_ALLINPUT);
    }
    return !run.CancelRequested();
}

// Returns false so that a check can report and leave in one return statement.
bool Fail(SplitRun& run, std::int32_t status, const std::wstring& text) {
    run.Row(L"ｴﾗｰ", text);
    run.job.status = status;
    return false;
}

bool CheckDestination(SplitRun& run, const SourceEntry& entry) {
    SplitJob& job = run.job;
    std::wstring destination = job.destinationFolder;
    // A folder that holds target.lnk is taken for a network place and refused before anything is
    // created in it.
    if (PathExists(destination + L"target.lnk")) {
        return Fail(run, kStatusNetworkPlace, destination + L"\n保存先にネットワークプレースフォルダは指定できません。");
    }
    if (!IsFolder(destination)) {
        if (!job.createDestination) return Fail(run, kStatusNoDestination, L"出力フォルダが存在しません");
        if (!CreateFolderPath(destination, true)) {
            return Fail(run, kStatusCannotCreateFolder, L"出力フォルダを作成できません");
        }
    } else {
        run.Row(L"出力ﾌｫﾙﾀﾞ", destination);
    }
    if (!entry.destination.empty()) {
        destination = entry.destination;
        // createDestination governs only the main output folder; a folder below it that mirrors
        // the source is created regardless.
        if (!IsFolder(destination) && !CreateFolderPath(destination, true)) {
            return Fail(run, kStatusCannotCreateFolder, L"下層出力フォルダを作成できません");
        }
    }
    job.fileDestination = destination;
    return true;
}

bool CheckSourceOpens(SplitRun& run) {
    for (;;) {
        // Opened only as a test: the handle closes at the end of each pass, before the wait, so
        // the runner itself does not hold the source meanwhile.
        FileHandle test = OpenFileMode(run.job.sourcePath, kModeRead, false);
        if (test) return true;
        const DWORD code = KeptErrorCode();
        const std::wstring text = SystemErrorLine(code);
        run.Row(L"ｴﾗｰ", text);
        // Denied access and sharing violations may clear up while the user waits; any other code
        // ends the file at once.
        if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) {
            run.job.status = kStatusCannotOpenSource;
            return false;
        }
        if (!PauseUntilResumed(run, text)) {
            run.job.status = kStatusCannotOpenSource;
            return false;
        }
    }
}

bool CheckFreeSpace(SplitRun& run) {
    SplitJob& job = run.job;
    for (;;) {
        const std::int64_t freeBytes = VolumeFreeBytes(job.fileDestination, false);
        run.Row(L"空きｻｲｽﾞ", SizeWithBytes(freeBytes));
        // Asks for more than the source plus 1 MB: a 700 MB source needs over 701 MB. A result of
        // -1 lets the job go on.
        if (freeBytes == -1 || freeBytes > job.sourceSize + kMegabyte) return true;
        const std::wstring text = job.fileDestination + L"\n保存先のディスク空き容量が足りません";
        run.Row(L"ｴﾗｰ", text);
        // Cancelling here ends the file without setting a status.
        if (!PauseUntilResumed(run, text)) return false;
    }
}

void ApplyFatCap(SplitRun& run) {
    SplitJob& job = run.job;
    const std::wstring drive = DrivePart(job.fileDestination);
    // Without a drive part there is no volume to query, and the split size stays as it is.
    if (drive.empty()) return;
    if (!QueryVolumeFileSystem(drive).IsFat()) return;
    const Adjustment cap = FatSplitSize(job.splitSize, job.encrypt);
    if (cap.warn) run.Row(L"警告", L"出力先がFAT32のため、分割ｻｲｽﾞを4GBに調整します");
    job.splitSize = cap.value;
}

void ApplyNetworkCap(SplitRun& run) {
    SplitJob& job = run.job;
    // The first three characters are the drive root, such as Z:\, which finds mapped network
    // drives.
    const bool network = IsNetworkPath(job.fileDestination) || IsRemoteDrive(job.fileDestination.substr(0, 3));
    const Adjustment cap = NetworkBufferMB(job.bufferMB, network);
    if (cap.warn) run.Row(L"警告", L"出力先がﾈｯﾄﾜｰｸ上のため、ﾊﾞｯﾌｧｻｲｽﾞを4MBに調整します");
    job.bufferMB = static_cast<std::int32_t>(cap.value);
}

std::wstring CipherName(std::int32_t kind) {
    switch (kind) {
    case 0: return L"自動";
    case 1: return L"Blowfish";
    // RunJob refuses encrypting jobs with a kind outside 0 to 2, so this case stands for 2.
    default: return L"Camellia";
    }
}

}  // namespace

std::wstring SizeWithBytes(std::int64_t size) { return SizeText(size) + L" (" + GroupedNumber(size) + L" Byte)"; }

std::wstring LocalTimeStamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return TimeStampText(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

void CollectSourceFiles(SplitRun& run) {
    SplitJob& job = run.job;
    if (job.destinationFolder.empty()) job.destinationFolder = CurrentFolder();
    // Names are later appended to the folder by plain concatenation, so the backslash must be
    // there.
    job.destinationFolder = AddTrailingBackslash(job.destinationFolder);
    for (const std::wstring& source : job.sources) {
        if (!IsFolder(source)) {
            // An empty destination means the main output folder. A path that does not exist also
            // lands here and fails later in CheckSourceFile.
            run.entries.push_back({source, L""});
            continue;
        }
        const std::wstring folder = AddTrailingBackslash(source);
        std::vector<FileEntry> found;
        EnumerateEntries(folder, L"*.*", found, job.recursive, true, false);
        for (const FileEntry& file : found) {
            if (file.attributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (file.attributes & FILE_ATTRIBUTE_REPARSE_POINT) run.skippedLinks.push_back(file.path);
                continue;
            }
            const std::wstring below = file.path.substr(std::min(folder.size(), file.path.size()));
            run.entries.push_back({file.path, ParentFolder(job.destinationFolder + below)});
        }
    }
    job.sources.clear();
    job.fileCount = static_cast<std::int32_t>(run.entries.size());
}

bool CheckSourceFile(SplitRun& run, const SourceEntry& entry) {
    SplitJob& job = run.job;
    run.startTick = GetTickCount64();
    if (job.KeepsRows()) {
        run.Row(L"分割開始", LocalTimeStamp());
        run.dialog.SetCaption(L" 分割処理中 [" + std::to_wstring(job.fileIndex + 1) + L" / " +
                              std::to_wstring(job.fileCount) + L" : " + job.fileName + L"]");
        run.Row(L"作業件数", std::to_wstring(job.fileIndex + 1) + L" / " + std::to_wstring(job.fileCount) + L" 件");
        run.Row(L"処理ﾌｧｲﾙ", job.sourcePath);
    }
    // Set before the checks, so that a failure in CheckDestination does not leave the previous
    // file's folder here.
    job.fileDestination = job.destinationFolder;
    if (!CheckDestination(run, entry)) return false;
    if (!PathExists(job.sourcePath)) return Fail(run, kStatusNoSource, L"処理ファイルが存在しません");
    if (!CheckSourceOpens(run)) return false;

    job.sourceSize = FileSize(job.sourcePath, true);
    if (job.KeepsRows()) {
        run.Row(L"ﾌｧｲﾙｻｲｽﾞ", SizeWithBytes(job.sourceSize));
        // The bar counts whole megabytes, so a source of 2.5 MB gives a range of 2.
        run.dialog.SetBarRanges(0, static_cast<int>(job.sourceSize / kMegabyte));
        run.dialog.SetBarPositions(0, 0);
    }
    if (!CheckFreeSpace(run)) return false;
    if (job.splitSize <= 0) return Fail(run, kStatusNoSplitSize, L"分割サイズが指定されていません");
    // Runs after the test for a positive size and before the row, which thus shows the size really
    // used.
    ApplyFatCap(run);
    run.Row(L"分割ｻｲｽﾞ", SizeWithBytes(job.splitSize));
    ApplyNetworkCap(run);
    run.Row(L"ﾊﾞｯﾌｧｻｲｽﾞ", std::to_wstring(job.bufferMB) + L" MB (" + GroupedNumber(job.bufferMB * kMegabyte) + L" Byte)");
    if (job.encrypt) run.Row(L"暗号化", L"あり(" + CipherName(job.cipherKind) + L")");
    return true;
}

void DecideOutputs(SplitRun& run) {
    SplitJob& job = run.job;
    job.pieceCount = PieceCount(job.sourceSize, job.splitSize);
    job.pieceIndex = 0;
    job.pieceOffset = 0;
    job.splitMode = true;
    job.outputNames.clear();
    run.sourceTimes = FileTimes{};
    {
        FileHandle source = OpenFileMode(job.sourcePath, kModeRead, job.showMessages);
        GetFileTimes(source.Get(), run.sourceTimes, true);
    }
    if (job.skipIdentical && IsIdenticalSet(job.sourcePath, job.fileDestination)) {
        run.Row(L"同一ﾌｧｲﾙ", job.sourcePath + L" をスキップ");
        return;
    }
    // A source exactly as large as the split size is still copied; an encrypted one always goes
    // through splitting.
    if (!job.encrypt && job.copySmallAsIs && job.sourceSize <= job.splitSize) {
        job.outputNames.push_back(job.fileDestination + job.fileName);
        job.splitMode = false;
        return;
    }
    // Piece names count from 1, while pieceIndex starts at 0.
    for (std::int32_t k = 1; k <= job.pieceCount; ++k) {
        job.outputNames.push_back(PieceFileName(job.fileDestination, job.fileName, k));
    }
}

bool IsIdenticalSet(const std::wstring& sourcePath, const std::wstring& destinationFolder) {
    const std::int64_t sourceSize = FileSize(sourcePath, false);
    const UnixTime sourceModified = FileModifiedTime(sourcePath);
    std::vector<FileEntry> found;
    const std::wstring folder = AddTrailingBackslash(destinationFolder);
    EnumerateEntries(folder, LastComponent(sourcePath) + L"*.*", found, false, false, false);
    std::vector<SetEntry> entries;
    for (const FileEntry& file : found) {
        if (file.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const UnixTime modified = FileModifiedTime(file.path);
        entries.push_back({FullPath(file.path), file.size, modified != 0, modified});
    }
    // Full paths on both sides let a relative source path be compared with the files found.
    return IsIdenticalSetOf(FullPath(sourcePath), sourceSize, sourceModified, entries);
}

}  // namespace quendra::runner

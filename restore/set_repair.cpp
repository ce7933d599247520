/*
 * Finds the recovery files beside the tool, reads the PAR2 set they describe, and either predicts
 * a repair from file sizes or carries it out. Both ways start from one folder scan whose per-file
 * lists follow the order of the set's file list, so an index means the same file in the scan, the
 * I/O object and the verdict. A real run checks the data, creates new files in a fresh folder, has
 * them rebuilt there and then turns the job's paths to them. The repair object's destructor undoes
 * this, so it has to outlive the reading of the rebuilt files.
 */
#include "restore/set_repair.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "restore/restore_procedure.h"
#include "shared/codepage.h"
#include "shared/files.h"
#include "shared/handle.h"
#include "shared/par2_repair.h"
#include "shared/par2_set.h"
#include "shared/path_text.h"

namespace quendra::restore {

namespace {

// Splits a 64-bit offset into the two halves OVERLAPPED carries: 0x100000005 gives OffsetHigh 1
// and Offset 5. With the position in each call, reads and writes don't depend on where the
// handle's file pointer stands.
OVERLAPPED At(int64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return where;
}

// Returns the bytes read, fewer than length only when the file ends first, and -1 on any other
// error. A positioned read at or past the end may fail with ERROR_HANDLE_EOF instead of giving
// zero bytes, so both count as the end.
int64_t ReadAt(HANDLE file, int64_t offset, uint8_t* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        OVERLAPPED where = At(offset + static_cast<int64_t>(done));
        DWORD got = 0;
        // At most 1 MiB a call, which also keeps the size_t remainder within a DWORD: 2.5 MiB
        // takes reads of 1, 1 and 0.5 MiB.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(length - done, 1u << 20));
        if (!ReadFile(file, buffer + done, want, &got, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

// A short write counts as a failure. Chunks written before the failing one stay in the file, so
// after false its content is incomplete.
bool WriteAt(HANDLE file, int64_t offset, const uint8_t* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        OVERLAPPED where = At(offset + static_cast<int64_t>(done));
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(length - done, 1u << 20));
        if (!WriteFile(file, bytes + done, want, &put, &where) || put != want) return false;
        done += put;
    }
    return true;
}



// Only the set's own files are written: the names a recovery set carries are outside input.
bool IsSetFile(const std::wstring& name, const std::wstring& setName) {
    // The name is later appended to the rebuild folder's path, where a separator or colon could
    // lead to another folder or stream. An empty name would be the folder itself.
    if (name.empty() || name.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos ||
        std::any_of(name.begin(), name.end(), [](wchar_t c) { return c < 32; })) {
        return false;
    }
    for (const wchar_t* side : {L".tcm", L".pwd", L".sha256"}) {
        if (SameFileNameIgnoringCase(name, setName + side)) return true;
    }
    return PieceNumber(name, setName) > 0;
}

// Keeps its file open for as long as the object lives. A file that could not be opened still takes
// its place in the list and reports size -1.
class RecoveryFile final : public Par2Source {
public:
    explicit RecoveryFile(const std::wstring& path) : file_(OpenFileMode(path, kModeRead, false)) {}
    int64_t Size() override {
        LARGE_INTEGER size{};
        return file_ && GetFileSizeEx(file_.Get(), &size) ? size.QuadPart : -1;
    }
    int64_t ReadAt(int64_t offset, uint8_t* buffer, size_t length) override {
        // Qualified because the member of the same name hides the free function.
        return restore::ReadAt(file_.Get(), offset, buffer, length);
    }

private:
    FileHandle file_;
};

// Serves the PAR2 code with files by index. It refers to the scan's recovery list without owning
// it, so the scan has to live longer. Size -1 marks a file that is absent or could not be opened.
class FolderRepairIo final : public Par2RepairIo {
public:
    FolderRepairIo(size_t files, std::vector<std::unique_ptr<RecoveryFile>>& recovery)
        : recovery_(recovery), inputs_(files), sizes_(files, -1), outputs_(files) {}
    void Input(size_t index, const std::wstring& path) {
        inputs_[index] = OpenFileMode(path, kModeRead, false);
        LARGE_INTEGER size{};
        if (inputs_[index] && GetFileSizeEx(inputs_[index].Get(), &size)) sizes_[index] = size.QuadPart;
    }
    FileHandle& Output(size_t index) { return outputs_[index]; }
    int64_t FileSize(size_t index) override { return sizes_[index]; }
    int64_t ReadFile(size_t index, int64_t offset, uint8_t* buffer, size_t length) override {
        return ReadAt(inputs_[index].Get(), offset, buffer, length);
    }
    int64_t ReadRecovery(size_t source, int64_t offset, uint8_t* buffer, size_t length) override {
        return recovery_[source]->ReadAt(offset, buffer, length);
    }
    // Files the set has no use for are rebuilt only as far as the others need them.
    bool WriteRebuilt(size_t index, int64_t offset, const uint8_t* bytes, size_t length) override {
        return !outputs_[index] || WriteAt(outputs_[index].Get(), offset, bytes, length);
    }

private:
    std::vector<std::unique_ptr<RecoveryFile>>& recovery_;
    std::vector<FileHandle> inputs_;
    std::vector<int64_t> sizes_;
    std::vector<FileHandle> outputs_;
};

// A name as the recovery files carry it: UTF-8, or the ANSI code page of an older tool.
std::wstring DecodedName(const std::string& name) {
    // UTF-8 is tried first, since ANSI decoding could accept UTF-8 bytes and give a wrong name. If
    // both fail the name is empty, which IsSetFile rejects.
    if (std::optional<std::wstring> wide = Utf8ToWide(name)) return *wide;
    return AnsiToWide(name).value_or(std::wstring());
}

// The files beside the tool, its recovery files among them, and the set these describe.
struct FolderScan {
    // The pointers in found lead into this vector, so it must not change once they are taken.
    std::vector<FileEntry> entries;
    std::vector<std::unique_ptr<RecoveryFile>> recovery;
    std::optional<Par2Set> set;
    std::vector<std::wstring> names;        // of the set's files, decoded
    std::vector<const FileEntry*> found;    // each one's entry, null when it is not there
    std::vector<bool> setFiles;             // whether a repair writes it
};

// Ends in one of three states, which callers test in this order: no recovery files, recovery files
// but no readable set, or a set with its three per-file lists filled.
void ScanFolder(const RestoreJob& job, Par2Reading reading, FolderScan& scan) {
    EnumerateEntries(job.programFolder, L"*", scan.entries, false, true, true);
    std::vector<Par2Source*> sources;
    for (const FileEntry& entry : scan.entries) {
        if (!IsRecoveryFileName(LastComponent(entry.path), job.setName, SameFileNameIgnoringCase)) continue;
        // Held by pointer so that the address given to sources stays valid when the vector grows.
        scan.recovery.push_back(std::make_unique<RecoveryFile>(entry.path));
        sources.push_back(scan.recovery.back().get());
    }
    if (sources.empty()) return;
    scan.set = ReadPar2Set(sources, reading);
    if (!scan.set) return;
    for (const Par2File& file : scan.set->files) {
        scan.names.push_back(DecodedName(file.name));
        const auto entry = std::find_if(scan.entries.begin(), scan.entries.end(), [&](const FileEntry& e) {
            return SameFileNameIgnoringCase(LastComponent(e.path), scan.names.back());
        });
        scan.found.push_back(entry != scan.entries.end() ? &*entry : nullptr);
        scan.setFiles.push_back(IsSetFile(scan.names.back(), job.setName));
    }
}

}  // namespace

std::vector<std::wstring> RecoveryFilePaths(const RestoreJob& job) {
    std::vector<FileEntry> entries;
    EnumerateEntries(job.programFolder, L"*", entries, false, true, true);
    std::vector<std::wstring> paths;
    for (const FileEntry& entry : entries) {
        if (IsRecoveryFileName(LastComponent(entry.path), job.setName, SameFileNameIgnoringCase)) paths.push_back(entry.path);
    }
    return paths;
}

RecoveryFacts ForeseeRecovery(const RestoreJob& job) {
    FolderScan scan;
    ScanFolder(job, Par2Reading::Descriptions, scan);
    RecoveryFacts facts;
    if (scan.recovery.empty()) return facts;
    if (!scan.set) {
        facts.state = RecoveryFacts::State::Unreadable;
        return facts;
    }
    std::vector<int64_t> sizes;
    // -1 stands for a missing file, as in FolderRepairIo.
    for (const FileEntry* entry : scan.found) sizes.push_back(entry ? entry->size : -1);
    return ForeseeRepair(*scan.set, sizes, scan.setFiles);
}

SetRepair::~SetRepair() {
    // The files go first because RemoveDirectoryW removes only an empty folder. The saved paths
    // are put back only if folder_ is set, as they are filled at that same point in Run.
    for (const std::wstring& path : written_) DeleteFileW(path.c_str());
    if (!folder_.empty()) RemoveDirectoryW(folder_.c_str());
    if (!folder_.empty()) {
        job_.infoPath = infoPath_;
        job_.passwordPath = passwordPath_;
        job_.digestListPath = digestListPath_;
        job_.rebuiltFolder.clear();
    }
}

// True means the run may go on, also when there are no recovery files or they can't be read; the
// set is then used as it lies.
bool SetRepair::Run(HWND owner, RestoreLog& log) {
    FolderScan scan;
    ScanFolder(job_, Par2Reading::Whole, scan);
    if (scan.recovery.empty()) {
        job_.recovery = RecoveryFacts{};
        return true;
    }
    if (!scan.set) {
        job_.recovery = RecoveryFacts{RecoveryFacts::State::Unreadable};
        log.Record(L"ﾘｶﾊﾞﾘﾌｧｲﾙ", L"読み取れません");
        return true;
    }
    const std::optional<Par2Set>& set = scan.set;
    const std::vector<std::wstring>& names = scan.names;
    FolderRepairIo io(set->files.size(), scan.recovery);
    for (size_t i = 0; i < set->files.size(); ++i) {
        if (scan.found[i]) io.Input(i, scan.found[i]->path);
    }
    const Par2Verdict verdict = CheckPar2Files(*set, io);
    // What the data showed stands in the dialog's check list when it comes back after this run.
    job_.recovery = FoundRepair(verdict, scan.setFiles);
    if (verdict.AllSound()) {
        log.Record(L"ﾘｶﾊﾞﾘﾌｧｲﾙ", L"正常");
        return true;
    }
    const auto refuse = [&](const std::wstring& text) {
        if (job_.showMessages) RestoreMessage(owner, text, MB_OK | MB_ICONINFORMATION);
        log.Record(L"ｴﾗｰ", text);
        return false;
    };
    if (verdict.needed > verdict.available) {
        return refuse(L"リカバリブロックが足りないため修復できません (必要 " + std::to_wstring(verdict.needed) +
                      L" 個, 使用可能 " + std::to_wstring(verdict.available) + L" 個)");
    }
    std::wstring folder;
    for (int n = 0; n < 1000 && folder.empty(); ++n) {
        const std::wstring candidate = job_.outputFolder + L"." + job_.setName + L".rebuilt" + std::to_wstring(n);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) folder = candidate + L"\\";
    }
    if (folder.empty()) return refuse(L"修復したファイルを作成できません");
    // Set before any file is created, so that the destructor also cleans up after the refusals
    // below.
    folder_ = folder;
    infoPath_ = job_.infoPath;
    passwordPath_ = job_.passwordPath;
    digestListPath_ = job_.digestListPath;
    std::vector<size_t> rebuilt;
    for (size_t i = 0; i < set->files.size(); ++i) {
        // A damaged file that isn't one of the set's own gets no output handle, and WriteRebuilt
        // then drops its bytes and reports success.
        if (verdict.files[i] == Par2FileState::Sound || !scan.setFiles[i]) continue;
        const std::wstring path = folder_ + names[i];
        io.Output(i) = OpenFileMode(path, kModeCreateNew, false);
        if (!io.Output(i)) return refuse(L"修復したファイル[" + path + L"]を作成できません");
        written_.push_back(path);
        rebuilt.push_back(i);
    }
    if (RebuildPar2Files(*set, verdict, io) != Par2RebuildResult::Rebuilt) return refuse(L"リカバリファイルでは修復できません");
    std::wstring told;
    for (size_t i : rebuilt) {
        // Closed with a check before the job's paths turn to the file, as a failure can still show
        // at this point.
        if (!io.Output(i).Close()) return refuse(L"修復したファイル[" + folder_ + names[i] + L"]を作成できません");
        // Only these three files have paths of their own in the job; rebuiltFolder, set below,
        // stands for the rest.
        for (std::wstring* path : {&job_.infoPath, &job_.passwordPath, &job_.digestListPath}) {
            if (SameFileNameIgnoringCase(LastComponent(*path), names[i])) *path = folder_ + names[i];
        }
        // Names the file by its place beside the tool, since the rebuilt copy goes with this
        // object.
        log.Record(L"ﾘｶﾊﾞﾘﾌｧｲﾙ", L"修復 [" + job_.programFolder + names[i] + L"]");
        told += L"\n" + job_.programFolder + names[i];
    }
    job_.rebuiltFolder = folder_;
    if (job_.showMessages) RestoreMessage(owner, L"リカバリファイルから修復しました:" + told, MB_OK | MB_ICONINFORMATION);
    return true;
}

}  // namespace quendra::restore

/*
 * Checks a set against its recovery files and, where blocks allow it, rebuilds the damaged or
 * missing files in a temporary folder. The original folder is only read: the sound files are
 * linked into the temporary one, which then looks like a complete set. Run goes from finding
 * recovery files through the verdict to rebuilding and linking, with FolderRepairIo carrying the
 * reads and writes between the recovery code and the disk. The temporary folder belongs to the
 * SetRepair object and goes with it, so the rebuilt location can be used only while that object
 * lives.
 */
#include "posix/set_repair.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "posix/file_descriptor.h"
#include "posix/file_system.h"
#include "posix/text_codes.h"
#include "shared/par2_repair.h"
#include "shared/par2_set.h"
#include "shared/split_set.h"

namespace quendra::posix {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The regular files of the folder by name, hidden ones too (the set's own names never start with a point).
std::set<std::string> FolderFiles(const std::string& folder) {
    std::set<std::string> names;
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return names;
    while (const dirent* entry = readdir(dir.get())) {
        struct stat status {};
        const std::string name = entry->d_name;
        // A folder that cannot be opened and one without regular files both give an empty result.
        if (stat((folder + name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) names.insert(name);
    }
    return names;
}


// Only the set's own files are written: the names a recovery set carries are outside input.
bool IsSetFile(const std::string& name, const SetLocation& set) {
    // Refusing "/" keeps a name such as "../x" from leading out of the folder it is appended to.
    if (name.find('/') != std::string::npos || name.empty() || name[0] == '.') return false;
    for (const char* side : {".tcm", ".pwd", ".sha256"}) {
        if (name == set.nameBytes + side) return true;
    }
    const std::optional<std::wstring> decoded = DecodeFileName(name);
    return decoded && PieceNumber(*decoded, set.setName, SameNameFolded) > 0;
}

class RecoveryFile final : public Par2Source {
public:
    explicit RecoveryFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    int64_t Size() override {
        struct stat status {};
        // A failed open is not reported by the constructor; it shows here as a size of -1.
        return fd_ && fstat(fd_.Get(), &status) == 0 ? status.st_size : -1;
    }
    int64_t ReadAt(int64_t offset, uint8_t* buffer, size_t length) override {
        return ReadFullAt(fd_.Get(), buffer, length, offset);
    }

private:
    FileDescriptor fd_;
};

// The set's files as found beside it (by exact name) and the rebuilt ones written into the folder.
class FolderRepairIo final : public Par2RepairIo {
public:
    // The index used throughout is the file's place in set.files, and the vectors for reading,
    // sizes and writing run parallel to it. The recovery vector is held by reference and must
    // outlive this object.
    FolderRepairIo(const Par2Set& set, const std::string& folder, const std::set<std::string>& found,
                   std::vector<std::unique_ptr<RecoveryFile>>& recovery)
        : recovery_(recovery), files_(set.files.size()), sizes_(set.files.size(), -1), written_(set.files.size()) {
        for (size_t i = 0; i < set.files.size(); ++i) {
            if (!found.count(set.files[i].name)) continue;
            files_[i].Reset(open((folder + set.files[i].name).c_str(), O_RDONLY | O_CLOEXEC));
            struct stat status {};
            // The size stays -1 for a file that is absent, cannot be opened or is not regular,
            // which sets it apart from an empty file with size 0.
            if (files_[i] && fstat(files_[i].Get(), &status) == 0 && S_ISREG(status.st_mode)) sizes_[i] = status.st_size;
        }
    }
    int64_t FileSize(size_t index) override { return sizes_[index]; }
    int64_t ReadFile(size_t index, int64_t offset, uint8_t* buffer, size_t length) override {
        return ReadFullAt(files_[index].Get(), buffer, length, offset);
    }
    int64_t ReadRecovery(size_t source, int64_t offset, uint8_t* buffer, size_t length) override {
        return recovery_[source]->ReadAt(offset, buffer, length);
    }
    // Files the set has no use for are rebuilt only as far as the others need them.
    bool WriteRebuilt(size_t index, int64_t offset, const uint8_t* bytes, size_t length) override {
        // A file without a write descriptor reports success, so that the rebuilding does not stop
        // over data nobody keeps.
        if (!written_[index]) return true;
        // A short write counts as a failure, as on a disk that fills up partway.
        return pwrite(written_[index].Get(), bytes, length, offset) == static_cast<ssize_t>(length);
    }
    void WriteTo(size_t index, int fd) { written_[index].Reset(fd); }
    int CloseWritten(size_t index) { return written_[index].Close(); }

private:
    std::vector<std::unique_ptr<RecoveryFile>>& recovery_;
    std::vector<FileDescriptor> files_;
    std::vector<int64_t> sizes_;
    std::vector<FileDescriptor> written_;
};

// When the path cannot be resolved, the folder comes back as it was given.
std::string RealFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    return realpath(folder.c_str(), resolved) ? std::string(resolved) + "/" : folder;
}

}  // namespace

// Runs on every way out, so the error returns in Run need no cleanup of their own. Unlinking a
// link removes only the link, never the set's file behind it.
SetRepair::~SetRepair() {
    if (folder_.empty()) return;
    for (const std::string& name : FolderFiles(folder_)) unlink((folder_ + name).c_str());
    // Links whose target has gone are no regular files: take whatever is left.
    if (std::unique_ptr<DIR, DirCloser> dir{opendir(folder_.c_str())}) {
        while (const dirent* entry = readdir(dir.get())) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                unlink((folder_ + entry->d_name).c_str());
            }
        }
    }
    // rmdir works only on an empty folder, hence the two passes before it.
    rmdir(folder_.c_str());
}

// Success does not mean that something was repaired: it is also the answer when there are no
// recovery files, when they cannot be read and when all files are sound. Only a finished repair
// sets rebuilt_, as the last step.
ExitCode SetRepair::Run(const RestoreRequest& request, RestoreReport& report) {
    const SetLocation& set = request.set;
    const std::set<std::string> found = FolderFiles(set.folder);
    std::vector<std::unique_ptr<RecoveryFile>> recovery;
    std::vector<Par2Source*> sources;
    std::string firstRecovery;
    for (const std::string& name : found) {
        if (!IsRecoveryFile(name, set)) continue;
        // This name serves only the messages: the first in sorted order, unless the plain ".par2"
        // file is there.
        if (firstRecovery.empty() || name == set.nameBytes + ".par2") firstRecovery = set.folder + name;
        recovery.push_back(std::make_unique<RecoveryFile>(set.folder + name));
        // Both vectors grow in step, so a source number also finds its file in recovery. The
        // pointers stay valid when recovery grows, because each object has its own allocation.
        sources.push_back(recovery.back().get());
    }
    if (recovery.empty()) return ExitCode::Success;
    const std::optional<Par2Set> par2 = ReadPar2Set(sources);
    if (!par2) {
        report.Note("リカバリファイルを読み取れません: " + firstRecovery + " (修復せずに続けます)");
        return ExitCode::Success;
    }
    FolderRepairIo io(*par2, set.folder, found, recovery);
    const Par2Verdict verdict = CheckPar2Files(*par2, io);
    if (verdict.AllSound()) return ExitCode::Success;
    // Needing 3 blocks with 2 available ends here, while 3 with 3 goes on.
    if (verdict.needed > verdict.available) {
        char text[200];
        std::snprintf(text, sizeof text, "リカバリブロックが足りないため修復できません (必要 %zu 個, 使用可能 %zu 個)",
                      verdict.needed, verdict.available);
        report.Error(firstRecovery, text);
        return ExitCode::DamagedSet;
    }
    std::vector<size_t> rebuilt;
    for (size_t i = 0; i < par2->files.size(); ++i) {
        if (verdict.files[i] != Par2FileState::Sound && IsSetFile(par2->files[i].name, set)) rebuilt.push_back(i);
    }
    // A check stops before the first write, so it leaves no folder behind.
    if (request.checkOnly) {
        for (size_t i : rebuilt) report.Error(set.folder + par2->files[i].name, "破損しています (リカバリファイルで修復できます)");
        return ExitCode::DamagedSet;
    }

    // With standard output there is no output folder to use, so the temporary one goes under
    // TMPDIR or /tmp.
    const std::string parent = request.toStandardOutput ? std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/"
                                                        : request.outputFolder;
    if (!MakeFolders(parent)) {
        report.Error(parent, "出力先のフォルダを作成できません: " + std::string(std::strerror(errno)));
        return ExitCode::Failure;
    }
    // For "/out/" and "SET" this is "/out/.SET.rebuilt-XXXXXX". mkdtemp overwrites the X
    // characters in this very string, so it holds the real name afterwards.
    std::string pattern = parent + "." + set.nameBytes + ".rebuilt-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        report.Error(pattern, "修復用のフォルダを作成できません: " + std::string(std::strerror(errno)));
        return ExitCode::WriteError;
    }
    // From here on the destructor removes the folder; it must not be set before mkdtemp has
    // succeeded.
    folder_ = pattern + "/";
    std::set<std::string> rebuiltNames;
    for (size_t i : rebuilt) {
        const std::string path = folder_ + par2->files[i].name;
        // O_EXCL makes a name listed twice fail here instead of having two descriptors write to
        // one file.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            report.Error(path, "修復したファイルを作成できません: " + std::string(std::strerror(errno)));
            return ExitCode::WriteError;
        }
        io.WriteTo(i, fd);
        rebuiltNames.insert(par2->files[i].name);
    }
    switch (RebuildPar2Files(*par2, verdict, io)) {
        case Par2RebuildResult::Rebuilt: break;
        case Par2RebuildResult::ReadFailed:
            report.Error(firstRecovery, "修復中に読み込みに失敗しました: " + std::string(std::strerror(errno)));
            return ExitCode::DamagedSet;
        case Par2RebuildResult::WriteFailed:
            report.Error(folder_, "修復したファイルを書き込めません: " + std::string(std::strerror(errno)));
            return ExitCode::WriteError;
        case Par2RebuildResult::Unsolvable:
            report.Error(firstRecovery, "リカバリファイルでは修復できません");
            return ExitCode::DamagedSet;
    }
    for (size_t i : rebuilt) {
        // Some file systems report a failed write only at close, so the result is checked before
        // the set is offered for use.
        if (io.CloseWritten(i) != 0) {
            report.Error(folder_ + par2->files[i].name, "修復したファイルを書き込めません: " + std::string(std::strerror(errno)));
            return ExitCode::WriteError;
        }
    }
    // The sound files of the set stay where they are; the rebuilt set links to them.
    const std::string origin = RealFolder(set.folder);
    for (const std::string& name : found) {
        // A damaged original is still among the found names, but its place is already taken by the
        // rebuilt file.
        if (rebuiltNames.count(name) || !IsSetFile(name, set)) continue;
        if (symlink((origin + name).c_str(), (folder_ + name).c_str()) != 0) {
            report.Error(folder_ + name, "修復用のフォルダに書き込めません: " + std::string(std::strerror(errno)));
            return ExitCode::WriteError;
        }
    }
    for (size_t i : rebuilt) report.Note("リカバリファイルから修復しました: " + set.folder + par2->files[i].name);
    // Only the folder changes, so the side-file paths built from this location also lead into the
    // temporary folder.
    SetLocation location = set;
    location.folder = folder_;
    rebuilt_ = location;
    return ExitCode::Success;
}

}  // namespace quendra::posix

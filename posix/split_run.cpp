/*
 * Splits source files into numbered pieces, or copies small ones whole, and writes the side files
 * a restore needs. RunSplit sets up the keys once and hands the sources one by one to a
 * SourceSplit, whose steps check folder, source and sizes, plan the outputs, write them, add
 * digests and recovery files, clear leftovers of an earlier set and verify. The steps pass their
 * results on through the object's fields, so their order matters, and the first Fault ends the
 * set. Created files are recorded as they appear, so that a failed set can be taken away again.
 */
#include "posix/split_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "posix/file_descriptor.h"
#include "posix/file_system.h"
#include "posix/messages.h"
#include "posix/split_log.h"
#include "posix/split_pieces.h"
#include "posix/split_recovery.h"
#include "posix/split_seam.h"
#include "posix/split_step.h"
#include "posix/split_verify.h"
#include "posix/text_codes.h"
#include "runner/output_rules.h"
#include "shared/cipher.h"
#include "shared/digest_list.h"
#include "shared/format.h"
#include "shared/parallel_cipher.h"
#include "shared/set_rules.h"
#include "shared/sha256.h"
#include "shared/split_set.h"

namespace quendra::posix {

namespace {

// Atomic because a signal handler may set it at any point of the run. Nothing here sets it back to
// false, so a request holds for the rest of the process.
std::atomic<bool> interruptRequested{false};

// For log rows only: text that is not UTF-8 is decoded as a file name, and if that fails too the
// row stays empty instead of stopping the run.
std::wstring Wide(const std::string& utf8) {
    return WideFromUtf8(utf8).value_or(DecodeFileName(utf8).value_or(std::wstring()));
}

// Pads with zeros to eight lower-case digits: 0x1A2B gives 00001a2b.
std::wstring Hex8(uint32_t value) {
    wchar_t text[16];
    std::swprintf(text, std::size(text), L"%08x", value);
    return text;
}

// realpath needs an existing folder and resolves symbolic links; when it fails, the folder comes
// back exactly as given. Callers append names directly, hence the closing slash, which the root
// folder already has.
std::string AbsoluteFolder(const std::string& folder) {
    char* resolved = realpath(folder.c_str(), nullptr);
    if (!resolved) return folder;
    std::string path = resolved;
    std::free(resolved);
    return path.back() == '/' ? path : path + "/";
}

// Only the folder part is resolved, so a source that is a symbolic link keeps its own name. With
// /data as the current folder, "a.bin" becomes "./" plus "a.bin" and then "/data/a.bin".
std::string AbsolutePath(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    return AbsoluteFolder(folder) + (slash == std::string::npos ? path : path.substr(slash + 1));
}

// The comparison RemoveOlderSetFiles passes to OlderPieceNumber: names that differ only in case
// belong to different sets here.
bool SameNameExactly(const std::wstring& a, const std::wstring& b) {
    return a == b;
}

const wchar_t* CipherName(CipherKind kind) {
    switch (kind) {
        case CipherKind::Auto:
            return L"自動";
        case CipherKind::Blowfish:
            return L"Blowfish";
        default:
            return L"Camellia";
    }
}

// Handles one source and is meant for a single Run: rows, outputs and digests pile up in its
// fields and are not reset. It keeps references to the request, report, cipher and keys, which
// must outlive it.
class SourceSplit {
public:
    SourceSplit(const SplitRequest& request, RunReport& report, SplitDataCipher& cipher, SplitDataKeys& keys,
                size_t index)
        : request_(request), report_(report), cipher_(cipher), keys_(keys), index_(index) {}

    // Steps does the work; whatever way it ends, this method adds the closing rows and writes the
    // log, and on a fault it also removes the set.
    SplitExit Run() {
        started_ = std::chrono::steady_clock::now();
        const std::optional<Fault> fault = Steps();
        const bool interrupted = fault && fault->code == SplitExit::Interrupted;
        if (fault) {
            // An interruption carries empty texts, so it gets no error message and no error row,
            // only its own word in the closing row.
            if (!interrupted) {
                report_.Error(fault->file, fault->text);
                Row(L"ｴﾗｰ", Wide(fault->logText));
            }
            // Newest first. This also removes a file that replaced one of the same name, since
            // Create had already emptied the earlier content.
            for (auto it = written_.rbegin(); it != written_.rend(); ++it) unlink(it->c_str());
        }
        const long seconds = static_cast<long>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_).count());
        Row(L"分割終了", std::wstring(interrupted ? L"中止"
                                      : fault     ? L"異常"
                                                  : L"正常") +
                             L" " + LocalTimeStampNow() + L" (" + std::to_wstring(seconds) + L")");
        // Comes after the removal, and the log is not listed in written_, so the log of a failed
        // set stays behind to explain the failure.
        WriteLog();
        if (!fault) {
            const std::string set = destination_ + name_;
            report_.Note(splitMode_ ? Text<Msg::SplitDone>(set, outputs_.size()) : Text<Msg::CopiedUnchanged>(set));
        }
        return fault ? fault->code : SplitExit::Success;
    }

private:
    void Row(const std::wstring& item, const std::wstring& content) { rows_.push_back({item, content}); }

    // Returns the first fault, or nullopt when the set is complete. Each step relies on fields
    // filled by those before it: Destination gives the folder, OpenSource the names and status,
    // Sizes the split size, and DecideOutputs the paths.
    std::optional<Fault> Steps() {
        const std::string& source = request_.sources[index_];
        Row(L"分割開始", LocalTimeStampNow());
        Row(L"作業件数", std::to_wstring(index_ + 1) + L" / " + std::to_wstring(request_.sources.size()) + L" 件");
        sourcePath_ = AbsolutePath(source);
        Row(L"処理ﾌｧｲﾙ", Wide(sourcePath_));
        if (std::optional<Fault> fault = Destination()) return fault;
        if (std::optional<Fault> fault = OpenSource()) return fault;
        if (std::optional<Fault> fault = Sizes()) return fault;
        DecideOutputs();
        // With nothing to write, the source counts as done before any file is created.
        if (outputs_.empty()) return std::nullopt;
        report_.StartPass(Text<Msg::PassSplitting>(), sourceSize_);
        // Must come before anything is created: opening an output truncates it, so copying a.bin
        // into its own folder would empty the source. Device and inode are compared because two
        // different paths can lead to the same file.
        for (const std::string& output : outputs_) {
            struct stat existing {};
            if (stat(output.c_str(), &existing) == 0 && existing.st_dev == sourceStatus_.st_dev &&
                existing.st_ino == sourceStatus_.st_ino)
                return Failed<Msg::OutputIsSource>(output, SplitExit::Failure);
        }
        if (std::optional<Fault> fault = SideFiles()) return fault;
        // One writer serves all the outputs in order, because sourceDigest_ has to take in the
        // source from its first piece to its last.
        PieceWriter pieces(Source(), cipher_, keys_, sourceDigest_, report_);
        for (size_t k = 0; k < outputs_.size(); ++k) {
            if (std::optional<Fault> fault = Output(k, pieces)) return fault;
            AfterOutputWritten(k + 1);
            if (interruptRequested) return Interruption(outputs_[k]);
        }
        // Closed before the recovery files are computed, since they cover NAME.tcm as well; an
        // error that shows up only on closing still fails the set.
        if (info_ && info_.Close() != 0)
            return Failed<Msg::InfoFileWriteFailed>(InfoPath(), SplitExit::WriteError, SystemErrorText(errno));
        if (Digests())
            if (std::optional<Fault> fault = WriteDigestList()) return fault;
        // Follows the digest list because NAME.sha256 is among the files it protects.
        if (splitMode_ && request_.recoveryPieces > 0)
            if (std::optional<Fault> fault = WriteRecovery()) return fault;
        // Checked before older files go, because Run cannot bring back what RemoveOlderSetFiles
        // deletes.
        if (std::optional<Fault> fault = SourceUnchanged()) return fault;
        if (splitMode_)
            if (std::optional<Fault> fault = RemoveOlderSetFiles()) return fault;
        if (request_.verify)
            if (std::optional<Fault> fault =
                    VerifyPieces(Source(), cipher_, keys_, outputs_, splitSize_, sourceSize_, report_,
                                 [this](const std::string& path) { Row(L"ﾍﾞﾘﾌｧｲ成功", Wide(path)); }))
                return fault;
        // Verification reads the source again and can take a while, so the source is checked once
        // more before the set counts as good.
        if (std::optional<Fault> fault = SourceUnchanged()) return fault;
        return std::nullopt;
    }

    std::string InfoPath() const { return destination_ + name_ + ".tcm"; }

    // NAME.sha256 goes with the restore information, as the runner writes it.
    bool Digests() const { return splitMode_ && request_.restoreInfo; }

    // Lends out the descriptor; source_ stays the owner and must remain open while a PieceSource
    // is in use.
    PieceSource Source() const { return PieceSource{source_.Get(), sourcePath_, request_.cipher, Digests()}; }

    // Over the files a restore reads, in the runner's order: pieces, NAME.tcm, NAME.pwd, NAME.sha256.
    std::optional<Fault> WriteRecovery() {
        const std::string setName = Utf8FromWide(setName_);
        std::vector<RecoveryInput> files;
        // Keeps the ending and swaps the name on disk for the UTF-8 one: with folder "/out/" and
        // name "a.bin", ten characters are cut from "/out/a.bin.001", which leaves ".001".
        for (const std::string& output : outputs_)
            files.push_back({output, setName + output.substr(destination_.size() + name_.size())});
        // The flag tells whether this run wrote the file. NAME.exe is left out, so the recovery
        // files do not cover it.
        const std::pair<bool, const char*> sides[] = {
            {request_.restoreInfo, ".tcm"}, {request_.cipher.has_value(), ".pwd"}, {Digests(), ".sha256"}};
        for (const auto& [own, extension] : sides)
            if (own) files.push_back({destination_ + name_ + extension, setName + extension});
        const RecoveryOutcome outcome =
            WriteRecoveryFiles(files, destination_ + name_, setName, request_.recoveryPieces);
        // Recorded before the outcome is examined, so that recovery files of a failed attempt are
        // removed with the rest of the set.
        written_.insert(written_.end(), outcome.paths.begin(), outcome.paths.end());
        if (!outcome.made) {
            const std::string path = destination_ + name_ + ".par2";
            if (outcome.error == 0) return Failed<Msg::RecoveryFilesBeyondFormat>(path, SplitExit::WriteError);
            return Failed<Msg::RecoveryFilesFailed>(path, SplitExit::WriteError, SystemErrorText(outcome.error));
        }
        for (const std::string& path : outcome.paths) Row(L"ﾘｶﾊﾞﾘﾌｧｲﾙ", Wide(path));
        return std::nullopt;
    }

    // The first line is for the whole source, the others for the pieces in order. It can run only
    // after the last piece, when sourceDigest_ has seen all the data and pieceDigests_ matches
    // outputs_ index by index.
    std::optional<Fault> WriteDigestList() {
        const std::string setName = Utf8FromWide(setName_);
        std::string text = DigestListLine(sourceDigest_.Final(), setName);
        for (size_t k = 0; k < pieceDigests_.size(); ++k)
            text += DigestListLine(pieceDigests_[k], setName + outputs_[k].substr(destination_.size() + name_.size()));
        return WriteText(destination_ + name_ + ".sha256", text);
    }

    // Fills destination_, making the folder when needed. After a fault here destination_ stays
    // empty, and WriteLog then has nowhere to write.
    std::optional<Fault> Destination() {
        struct stat status {};
        const std::string& folder = request_.outputFolder;
        if (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            destination_ = AbsoluteFolder(folder);
            Row(L"出力ﾌｫﾙﾀﾞ", Wide(destination_));
            return std::nullopt;
        }
        if (!MakeFolders(folder))
            return Failed<Msg::OutputFolderNotMade>(folder, SplitExit::WriteError, SystemErrorText(errno));
        // Resolved only now, because realpath fails on a folder that does not exist yet.
        destination_ = AbsoluteFolder(folder);
        return std::nullopt;
    }

    std::optional<Fault> OpenSource() {
        const std::string& source = request_.sources[index_];
        const size_t slash = source.rfind('/');
        name_ = slash == std::string::npos ? source : source.substr(slash + 1);
        source_.Reset(open(source.c_str(), O_RDONLY | O_CLOEXEC));
        if (!source_) {
            if (errno == ENOENT) return Failed<Msg::SourceMissing>(source, SplitExit::Failure);
            return Failed<Msg::SourceNotOpened>(source, SplitExit::Failure, SystemErrorText(errno));
        }
        // Taken from the descriptor, not the path, so the status belongs to the very file that
        // will be read, even if the name is given to another file meanwhile.
        if (fstat(source_.Get(), &sourceStatus_) != 0)
            return Failed<Msg::SourceReadFailed>(source, SplitExit::Failure, SystemErrorText(errno));
        if (!S_ISREG(sourceStatus_.st_mode)) return Failed<Msg::SourceNotRegular>(source, SplitExit::Failure);
        const std::optional<std::wstring> setName = DecodeFileName(name_);
        // The set name goes into the side files, so a name that cannot be decoded ends the split
        // here.
        if (!setName || name_.empty()) return Failed<Msg::FileNameUnreadable>(source, SplitExit::Failure);
        setName_ = *setName;
        return std::nullopt;
    }

    std::optional<Fault> Sizes() {
        sourceSize_ = sourceStatus_.st_size;
        Row(L"ﾌｧｲﾙｻｲｽﾞ", SizeWithBytes(sourceSize_));
        struct statvfs volume {};
        // If the volume cannot be queried, the space check is skipped and a full disk shows up as
        // a write error later.
        if (statvfs(destination_.c_str(), &volume) == 0) {
            const auto freeBytes = static_cast<int64_t>(volume.f_bavail) * static_cast<int64_t>(volume.f_frsize);
            Row(L"空きｻｲｽﾞ", SizeWithBytes(freeBytes));
            // The free space must exceed the source by more than one megabyte: a source of
            // 10485760 bytes needs at least 11534337 free.
            if (freeBytes <= sourceSize_ + kMegabyte)
                return Failed<Msg::DiskSpaceShort>(destination_, SplitExit::WriteError);
        }
        splitSize_ = request_.splitSize;
        if (splitSize_ <= 0) return Failed<Msg::NoSplitSize>(sourcePath_, SplitExit::Usage);
        // A FAT volume limits the size of a file, so the requested size may be lowered. From here
        // on splitSize_ counts, not the request's value; offsets, shares and verification must all
        // use the same one.
        if (IsFatVolume(destination_)) {
            const runner::Adjustment cap = runner::FatSplitSize(splitSize_, request_.cipher.has_value());
            if (cap.warn) Row(L"警告", L"出力先がFAT32のため、分割ｻｲｽﾞを4GBに調整します");
            splitSize_ = cap.value;
        }
        Row(L"分割ｻｲｽﾞ", SizeWithBytes(splitSize_));
        Row(L"ﾊﾞｯﾌｧｻｲｽﾞ", std::to_wstring(kBlockBytes / kMegabyte) + L" MB (" +
                              GroupedNumber(static_cast<int64_t>(kBlockBytes)) + L" Byte)");
        if (request_.cipher) Row(L"暗号化", std::wstring(L"あり(") + CipherName(*request_.cipher) + L")");
        return std::nullopt;
    }

    void DecideOutputs() {
        pieceCount_ = runner::PieceCount(sourceSize_, splitSize_);
        // Copied whole only when there is no cipher, copySmall is set and the source is no larger
        // than a piece. Equal sizes count as small: 1000 bytes at a split size of 1000 are copied.
        splitMode_ = request_.cipher || !request_.copySmall || sourceSize_ > splitSize_;
        if (!splitMode_) {
            outputs_.push_back(destination_ + name_);
            return;
        }
        for (int32_t k = 1; k <= pieceCount_; ++k) {
            char number[16];
            // Three digits are the minimum, not a limit: piece 7 ends in .007 and piece 1000 in
            // .1000.
            std::snprintf(number, sizeof number, ".%03" PRId32, k);
            outputs_.push_back(destination_ + name_ + number);
        }
    }

    // Creates (or replaces) an output; it is this run's from now on, and goes again if the set fails.
    std::optional<Fault> Create(const std::string& path, FileDescriptor& fd) {
        fd.Reset(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!fd) return Failed<Msg::OutputNotCreated>(path, SplitExit::WriteError, SystemErrorText(errno));
        // Only after a successful open, so a path that could not be opened is not deleted by Run.
        written_.push_back(path);
        return std::nullopt;
    }

    std::optional<Fault> WriteText(const std::string& path, const std::string& text) {
        FileDescriptor fd;
        if (std::optional<Fault> fault = Create(path, fd)) return fault;
        // Closing is checked too, because some file systems report a failed write only then.
        if (!WriteFull(fd.Get(), reinterpret_cast<const uint8_t*>(text.data()), text.size()) || fd.Close() != 0)
            return Failed<Msg::WriteFailed>(path, SplitExit::WriteError, SystemErrorText(errno));
        return std::nullopt;
    }

    // Runs before the first piece. It leaves info_ open with just the header written; Output
    // appends a line for each piece, and Steps closes it.
    std::optional<Fault> SideFiles() {
        // A cipher brings the tool along even if the request turned it off.
        if (request_.cipher || (request_.restoreTool && splitMode_)) {
            const std::string path = destination_ + name_ + ".exe";
            FileDescriptor tool(open(request_.restoreToolPath.c_str(), O_RDONLY | O_CLOEXEC));
            if (!tool) return Failed<Msg::RestoreToolMissing>(request_.restoreToolPath, SplitExit::WriteError);
            FileDescriptor copy;
            if (std::optional<Fault> fault = Create(path, copy)) return fault;
            auto buffer = std::make_unique<uint8_t[]>(kBlockBytes);
            for (;;) {
                const int64_t n = ReadFull(tool.Get(), buffer.get(), kBlockBytes);
                if (n < 0)
                    return Failed<Msg::RestoreToolCopyFailed>(request_.restoreToolPath, SplitExit::Failure,
                                                              SystemErrorText(errno));
                if (n == 0) break;
                if (!WriteFull(copy.Get(), buffer.get(), static_cast<size_t>(n)))
                    return Failed<Msg::RestoreToolCopyFailed>(path, SplitExit::WriteError, SystemErrorText(errno));
            }
            if (copy.Close() != 0)
                return Failed<Msg::RestoreToolCopyFailed>(path, SplitExit::WriteError, SystemErrorText(errno));
            Row(L"復元ﾂｰﾙ", Wide(path));
        }
        if (request_.cipher) {
            const std::string path = destination_ + name_ + ".pwd";
            // Takes the cipher, a check text made from set name and key text, and the size of the
            // source before encryption.
            const std::string text =
                PasswordFileText(*request_.cipher, PasswordCheckText(setName_, request_.keyText), sourceSize_);
            if (std::optional<Fault> fault = WriteText(path, text)) return fault;
            Row(L"ﾊﾟｽﾜｰﾄﾞﾌｧｲﾙ", Wide(path));
        }
        if (splitMode_ && request_.restoreInfo) {
            if (std::optional<Fault> fault = Create(InfoPath(), info_)) return fault;
            const std::string header = InfoHeaderText(pieceCount_);
            if (!WriteFull(info_.Get(), reinterpret_cast<const uint8_t*>(header.data()), header.size()))
                return Failed<Msg::WriteFailed>(InfoPath(), SplitExit::WriteError, SystemErrorText(errno));
            Row(L"検査ﾌｧｲﾙ", Wide(InfoPath()));
        }
        return std::nullopt;
    }

    // Writes piece k, counted from 0, and its line in NAME.tcm. Of 2500 bytes split at 1000, piece
    // 2 starts at 2000 and holds the last 500.
    std::optional<Fault> Output(size_t k, PieceWriter& pieces) {
        const std::string& path = outputs_[k];
        Row(L"出力ﾌｧｲﾙ", Wide(path));
        FileDescriptor out;
        if (std::optional<Fault> fault = Create(path, out)) return fault;
        PieceWritten written;
        if (std::optional<Fault> fault = pieces.Write(
                PieceOffset(k, splitSize_), PieceShare(k, splitSize_, sourceSize_), out.Get(), path, written))
            return fault;
        // With a cipher this can be more than the piece's share of the source, because the last
        // block is padded.
        const int64_t stored = written.stored;
        const uint32_t checksum = written.checksum;
        if (Digests()) pieceDigests_.push_back(written.digest.Final());
        // Set after the data, since writing would move the modification time again. The result is
        // ignored: a piece without the source's times is still a good piece.
        const struct timespec times[2] = {sourceStatus_.st_atim, sourceStatus_.st_mtim};
        futimens(out.Get(), times);
        if (out.Close() != 0) return Failed<Msg::OutputWriteFailed>(path, SplitExit::WriteError, SystemErrorText(errno));
        Row(L"出力ｻｲｽﾞ", SizeWithBytes(stored));
        if (splitMode_ && request_.restoreInfo) {
            Row(L"ﾁｪｯｸｻﾑ", Hex8(checksum));
            const std::string line = InfoLineText(static_cast<int32_t>(k + 1), checksum, stored);
            if (!WriteFull(info_.Get(), reinterpret_cast<const uint8_t*>(line.data()), line.size()))
                return Failed<Msg::WriteFailed>(InfoPath(), SplitExit::WriteError, SystemErrorText(errno));
        }
        return std::nullopt;
    }

    // The open source must still be the file the pieces were planned on.
    std::optional<Fault> SourceUnchanged() const {
        struct stat now {};
        // Size and modification time, down to the nanosecond, are compared with the status
        // OpenSource took.
        if (fstat(source_.Get(), &now) != 0 || now.st_size != sourceStatus_.st_size ||
            now.st_mtim.tv_sec != sourceStatus_.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != sourceStatus_.st_mtim.tv_nsec)
            return Failed<Msg::SourceChanged>(sourcePath_, SplitExit::Failure);
        return std::nullopt;
    }

    // Split files of an earlier set of the name above the new last number would be joined into the
    // restored file; its password and restore information files would be taken for the new set's.
    std::optional<Fault> RemoveOlderSetFiles() {
        // Names are collected first and deleted after the folder is closed, so the listing does
        // not change while it is read.
        std::vector<std::pair<int64_t, std::string>> older;
        if (DIR* dir = opendir(destination_.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                const std::optional<std::wstring> wide = DecodeFileName(name);
                if (!wide || name.compare(0, name_.size(), name_) != 0) continue;
                const int64_t number = runner::OlderPieceNumber(*wide, setName_, pieceCount_, SameNameExactly);
                if (number > 0) older.emplace_back(number, destination_ + name);
            }
            closedir(dir);
        }
        // Sorted before the side files are added, so deletion goes through the pieces by rising
        // number and ends with the side files.
        std::sort(older.begin(), older.end());
        const std::pair<bool, const char*> sides[] = {{request_.cipher.has_value(), ".pwd"},
                                                      {request_.restoreInfo, ".tcm"},
                                                      {request_.restoreInfo, ".sha256"}};
        // A kind this run wrote itself is kept, as it belongs to the new set. lstat looks at a
        // link itself, not its target, and folders are left alone; the 0 merely fills the number's
        // place.
        for (const auto& [own, extension] : sides) {
            const std::string path = destination_ + name_ + extension;
            struct stat status {};
            if (!own && lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) older.emplace_back(0, path);
        }
        for (const auto& [number, path] : older) {
            // A leftover that cannot be deleted fails the new set, because a restore could mix the
            // two.
            if (unlink(path.c_str()) != 0)
                return Failed<Msg::NotDeleted>(path, SplitExit::WriteError, SystemErrorText(errno));
            Row(L"削除ﾌｧｲﾙ", Wide(path));
        }
        return std::nullopt;
    }

    // Does nothing when the run failed before folder or name was known. It opens the file without
    // Create, which keeps the log out of written_.
    void WriteLog() {
        if (!request_.log || destination_.empty() || name_.empty()) return;
        const std::string path = destination_ + name_ + ".log";
        const std::string text = SplitLogText(rows_);
        FileDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        // As in the runner, a log that cannot be written does not change the outcome.
        if (fd) (void)WriteFull(fd.Get(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

    const SplitRequest& request_;
    RunReport& report_;
    SplitDataCipher& cipher_;
    SplitDataKeys& keys_;
    size_t index_;
    std::chrono::steady_clock::time_point started_;
    std::vector<SplitRow> rows_;
    // Paths created by this run, in order; Run deletes them all on a fault. A new kind of output
    // must be added here, or it would outlive a failed set.
    std::vector<std::string> written_;
    std::string sourcePath_;
    std::string destination_;
    // The name in the bytes the disk uses, for building paths; setName_ is its decoded form, for
    // what is written inside the side files.
    std::string name_;
    std::wstring setName_;
    FileDescriptor source_;
    // Status at opening: the basis for the size, for the test that no output is the source, for
    // the pieces' times and for SourceUnchanged.
    struct stat sourceStatus_ {};
    int64_t sourceSize_ = 0;
    int64_t splitSize_ = 0;
    int32_t pieceCount_ = 0;
    bool splitMode_ = true;
    std::vector<std::string> outputs_;
    FileDescriptor info_;
    // NAME.sha256: the original's digest in order of the pieces, each piece's as stored.
    Sha256 sourceDigest_;
    std::vector<Sha256Digest> pieceDigests_;
    int64_t done_ = 0;
};

}  // namespace

std::optional<std::string> SplitKeyText(const std::string& password, std::string& reason) {
    const std::optional<std::wstring> wide = WideFromUtf8(password);
    if (!wide) {
        reason = Text<Msg::PasswordNotUtf8>();
        return std::nullopt;
    }
    if (wide->empty()) {
        reason = Text<Msg::PasswordEmpty>();
        return std::nullopt;
    }
    // Length is counted in wide characters, not UTF-8 bytes. An embedded null character is turned
    // down with the same message.
    if (wide->size() > kPasswordCharsMax || wide->find(L'\0') != std::wstring::npos) {
        reason = Text<Msg::PasswordTooLong>(kPasswordCharsMax);
        return std::nullopt;
    }
    // The order matters: a password both code pages can hold gets its CP932 bytes. An é is not in
    // CP932, so it falls through to CP1252.
    for (const char* codePage : {"CP932", "CP1252"})
        if (std::optional<std::string> keyText = EncodeCodePageExactly(*wide, codePage)) return keyText;
    reason = Text<Msg::PasswordCharacters>();
    return std::nullopt;
}

void RequestSplitInterrupt() {
    interruptRequested = true;
}

bool SplitInterrupted() {
    return interruptRequested;
}

// Sources are split in order until one does not succeed; sets finished before it stay in place,
// and its exit code is returned.
SplitExit RunSplit(const SplitRequest& request, RunReport& report) {
    SplitDataCipher cipher;
    SplitDataKeys keys;
    if (request.cipher) {
        CamelliaRelease();
        BlowfishRelease();
        CamelliaSetKey(keys.camellia, request.keyText, 256);
        BlowfishSetKey(keys.blowfish, request.keyText);
    }
    SplitExit code = SplitExit::Success;
    for (size_t i = 0; i < request.sources.size() && code == SplitExit::Success; ++i) {
        code = SourceSplit(request, report, cipher, keys, i).Run();
        report.EndPass();
        // Also catches a request that arrives after the last check inside Run: that set is
        // complete and stays, but no further source is started.
        if (interruptRequested) code = SplitExit::Interrupted;
    }
    // The loop has no early return, so failed and interrupted runs get here as well.
    if (request.cipher) {
        CamelliaRelease();
        BlowfishRelease();
    }
    return code;
}

}  // namespace quendra::posix

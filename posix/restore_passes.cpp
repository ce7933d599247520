/*
 * Runs the check, join and verification of a split set through the shared block pipeline and turns
 * each outcome into a message and an exit code. PieceCursor feeds the split files in order as
 * blocks; PieceStages writes or only checks them, and VerifyStages pairs them with the restore
 * file's bytes. A stage that fails records an errno or exit code together with a Where value, and
 * JoinEnd or VerifyPass picks the message from that. The passes share the caller's RestorePassSet,
 * which has to outlive them.
 */
#include "posix/restore_passes.h"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "posix/file_descriptor.h"
#include "posix/file_system.h"
#include "posix/messages.h"
#include "posix/text_codes.h"
#include "shared/block_pipeline.h"

namespace quendra::posix {

namespace {

// Large blocks keep the system calls few; a whole number of every cipher unit, so only a split
// file's last block can end inside one.
constexpr std::int32_t kBlockBytes = 4 * 1024 * 1024;
// Enough for the reader to run ahead of the writer by a few blocks.
constexpr size_t kBlocksInFlight = 4;

// Where a stage failed, for the message.
enum Where : int { kPieceOpen = 1, kPieceRead, kRestoredRead, kWrite, kDiffers, kReported };

// Lets the pipeline poll the run's interrupt flag. It keeps a reference, so a request made in the
// middle of a pass is seen at the next poll.
class InterruptFlag : public PipelineFlags {
public:
    explicit InterruptFlag(const std::atomic<bool>& interrupt) : interrupt_(interrupt) {}
    bool Cancelled() const override { return interrupt_.load(); }

private:
    const std::atomic<bool>& interrupt_;
};

// The split files read one after the other, a block at a time.
class PieceCursor {
public:
    explicit PieceCursor(const std::vector<PieceFile>& pieces) : pieces_(pieces) {}

    // The next block of the current split file into buffer: its length, or -1 with status failed;
    // false at the end of the last one.
    bool Next(PipelineBlock& block, std::uint8_t* buffer, int64_t& n, StageStatus& status) {
        // False means only that the files are used up. A failed open or read returns true with
        // status failed, and index_ stays on the file at fault so that block.file names it.
        if (index_ == pieces_.size()) return false;
        block.file = index_;
        if (!fd_) {
            fd_.Reset(open(pieces_[index_].path.c_str(), O_RDONLY | O_CLOEXEC));
            if (!fd_) {
                status = StageStatus::Failed(errno, kPieceOpen);
                return true;
            }
#if defined(POSIX_FADV_SEQUENTIAL)
            posix_fadvise(fd_.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
            block.first = true;
        }
        // Fills the block as far as the file goes. With a capacity of 4 MiB, an 8 MiB file gives
        // blocks of 4 MiB, 4 MiB and 0 bytes: the full second block cannot show that the file has
        // ended, so the empty third one carries last.
        n = ReadFull(fd_.Get(), buffer, static_cast<size_t>(block.capacity));
        if (n < 0) {
            status = StageStatus::Failed(errno, kPieceRead);
            return true;
        }
        // ReadFull comes back short only at the end of the file.
        block.last = n < block.capacity;
        // Closing here makes the next call open the following file and mark its block first.
        if (block.last) {
            fd_.Close();
            ++index_;
        }
        return true;
    }

private:
    const std::vector<PieceFile>& pieces_;
    size_t index_ = 0;
    FileDescriptor fd_;
};

// The split files' blocks as they are; the consumer writes them or only checks them.
class PieceStages : public BlockStages {
public:
    PieceStages(const RestorePassSet& set, int out) : set_(set), cursor_(set.pieces), out_(out) {}

    bool Read(PipelineBlock& block, StageStatus& status) override {
        int64_t n = 0;
        if (!cursor_.Next(block, block.data, n, status)) return false;
        // A failed read leaves n at -1; the length must not go negative, and status carries the
        // error.
        block.length = static_cast<std::int32_t>(std::max<int64_t>(n, 0));
        return true;
    }

    // Depends on blocks arriving in file order: the sums start again at a file's first block and
    // are judged at its last, and the writes simply follow one another.
    StageStatus Consume(PipelineBlock& block) override {
        if (block.first) {
            checksum_ = 0;
            pieceBytes_ = 0;
        }
        // A file's checksum is the XOR of its blocks' checksums, so it can be built up without
        // holding the whole file.
        checksum_ ^= block.checksum;
        pieceBytes_ += block.length;
        if (out_ >= 0) {
            // The zero padding of the last split file goes no further than the size the set states.
            const int64_t m =
                set_.encrypted ? std::clamp<int64_t>(set_.totalSize - written_, 0, block.length) : block.length;
            // Encrypted output stops at totalSize. With 4194310 bytes stated and blocks of 4194304
            // and 16 bytes, the first is written whole and the second gives min(6, 16) = 6; a
            // further block would give 0.
            if (m > 0 && !WriteFull(out_, block.data, static_cast<size_t>(m)))
                return StageStatus::Failed(errno, kWrite);
            written_ += m;
        }
        // Progress counts stored bytes, padding included, because the pass was announced with
        // StoredBytes as its total.
        done_ += block.length;
        set_.report.Advance(done_);
        if (!block.last) return StageStatus::Done();
        // CheckPieceEnd has already reported the fault, so its exit code travels in the failure's
        // code field and JoinEnd only casts it back.
        if (const ExitCode code = set_.CheckPieceEnd(block.file, pieceBytes_, checksum_, block.digest);
            code != ExitCode::Success)
            return StageStatus::Failed(static_cast<int>(code), kReported);
        // block.file counts from 0 and holdAfterPiece from 1, so the default 0 matches no file.
        if (out_ >= 0 && set_.holdAfterPiece == static_cast<int>(block.file + 1)) raise(SIGSTOP);
        return StageStatus::Done();
    }

private:
    const RestorePassSet& set_;
    PieceCursor cursor_;
    int out_;  // -1: only checked
    uint32_t checksum_ = 0;
    int64_t pieceBytes_ = 0;
    int64_t written_ = 0;
    int64_t done_ = 0;
};

// Pairs of the restore file's next bytes (data, encrypted again when the set is) and a split
// file's block (other).
class VerifyStages : public BlockStages {
public:
    VerifyStages(const RestorePassSet& set, int restored) : set_(set), cursor_(set.pieces), restored_(restored) {}

    bool Read(PipelineBlock& block, StageStatus& status) override {
        int64_t n = 0;
        if (!cursor_.Next(block, block.other, n, status)) return false;
        if (status.failed) return true;
        // Asks for exactly as many restored bytes as the split file's block holds, which keeps the
        // two sides aligned across file boundaries. A shorter result is no error here; Consume
        // judges the lengths after encryption.
        const int64_t m = n > 0 ? ReadFull(restored_, block.data, static_cast<size_t>(n)) : 0;
        if (m < 0) {
            status = StageStatus::Failed(errno, kRestoredRead);
            return true;
        }
        block.otherLength = static_cast<std::int32_t>(n);
        block.length = static_cast<std::int32_t>(m);
        return true;
    }

    StageStatus Consume(PipelineBlock& block) override {
        // The length test comes first, so memcmp runs only when the processed data is as long as
        // the stored block.
        if (block.processed != block.otherLength ||
            std::memcmp(block.data, block.other, static_cast<size_t>(block.otherLength)) != 0)
            return StageStatus::Failed(0, kDiffers);
        done_ += block.otherLength;
        set_.report.Advance(done_);
        return StageStatus::Done();
    }

private:
    const RestorePassSet& set_;
    PieceCursor cursor_;
    int restored_;
    int64_t done_ = 0;
};

// The cipher is a direction the pass asks for; a set that is not encrypted gets None whatever was
// asked.
BlockPipelineSettings PassSettings(const RestorePassSet& set, BlockCipher cipher) {
    BlockPipelineSettings settings;
    settings.blockBytes = kBlockBytes;
    settings.depth = kBlocksInFlight;
    settings.cipher = set.encrypted ? cipher : BlockCipher::None;
    settings.kind = set.kind;
    settings.keys = set.keys;
    settings.workers = set.cipher;
    return settings;
}

// A failure without a text of its own is described as a general input/output error.
std::string FailureText(const BlockFailure& failure) {
    return failure.text.empty() ? SystemErrorText(EIO) : Utf8FromWide(failure.text);
}

// The message and code of a join's or check's end; outPath names the file written.
ExitCode JoinEnd(const RestorePassSet& set, const PipelineOutcome& outcome, const std::string& outPath) {
    // An interruption is looked at before any failure, so a cancelled pass ends without an error
    // message.
    if (outcome.cancelled) return ExitCode::Interrupted;
    const BlockFailure& failure = outcome.failure;
    if (!failure) return ExitCode::Success;
    // The index is held to the last split file in case the failure names none that exists. The
    // list must not be empty, or size() - 1 would wrap; the run refuses an empty set before any
    // pass.
    const std::string& piece = set.pieces[std::min(failure.file, set.pieces.size() - 1)].path;
    // A file that cannot be opened counts as a damaged set, while one that opens but fails in
    // reading is an ordinary failure.
    if (failure.stage == BlockStage::Read && failure.where == kPieceOpen) {
        set.report.Error(piece, Text<Msg::PieceNotOpened>(SystemErrorText(failure.code)));
        return ExitCode::DamagedSet;
    }
    if (failure.stage == BlockStage::Read) {
        set.report.Error(piece, Text<Msg::PieceReadFailed>(SystemErrorText(failure.code)));
        return ExitCode::Failure;
    }
    if (failure.stage == BlockStage::Consume && failure.where == kWrite) {
        set.report.Error(outPath, Text<Msg::RestoreFileWriteFailed>(SystemErrorText(failure.code)));
        return ExitCode::WriteError;
    }
    if (failure.stage == BlockStage::Consume) return static_cast<ExitCode>(failure.code);  // reported
    // What is left came from neither Read nor Consume, so the text is the pipeline's own.
    set.report.Error(piece, Text<Msg::PieceReadFailed>(FailureText(failure)));
    return ExitCode::Failure;
}

}  // namespace

int64_t RestorePassSet::StoredBytes() const {
    int64_t sum = 0;
    for (const PieceFile& piece : pieces) sum += piece.size;
    return sum;
}

// Null when there is no information file or it has no entry for this index; the size and checksum
// then go unchecked.
const InfoEntry* RestorePassSet::EntryOf(size_t index) const {
    return info && index < info->size() ? &(*info)[index] : nullptr;
}

ExitCode RestorePassSet::CheckPieceEnd(size_t index, int64_t bytes, uint32_t checksum,
                                       const Sha256Digest& digest) const {
    const PieceFile& piece = pieces[index];
    if (const InfoEntry* entry = EntryOf(index)) {
        // Size goes before checksum and digest, and the first fault ends the check, so a truncated
        // file gets one message about its size instead of three.
        if (entry->size != bytes) {
            report.Error(piece.path, Text<Msg::PieceSizeDiffers>(index + 1, bytes, entry->size));
            return ExitCode::DamagedSet;
        }
        if (entry->checksum != checksum) {
            report.Error(piece.path,
                         Text<Msg::PieceChecksumDiffers>(index + 1, Hex8Text(checksum), Hex8Text(entry->checksum)));
            return ExitCode::DamagedSet;
        }
    }
    // Relies on digests->pieces running parallel to the split files, index for index.
    if (digests && digest != digests->pieces[index]) {
        report.Error(piece.path, Text<Msg::PieceDigestMismatch>(index + 1));
        return ExitCode::DamagedSet;
    }
    return ExitCode::Success;
}

ExitCode CheckPass(const RestorePassSet& set) {
    // No decryption: checksums and digests are held against the bytes as stored, so encrypted
    // files are checked in that form.
    BlockPipelineSettings settings = PassSettings(set, BlockCipher::None);
    // The sums are asked for only when there is something to compare them with, under the same
    // conditions CheckPieceEnd tests.
    settings.checksum = set.info.has_value();
    settings.digest = set.digests.has_value();
    BlockPipeline pipeline(settings);
    PieceStages stages(set, -1);
    InterruptFlag flags(set.interrupt);
    set.report.StartPass(Text<Msg::PassChecking>(), set.StoredBytes());
    const PipelineOutcome outcome = pipeline.Run(stages, flags);
    set.report.EndPass();
    return JoinEnd(set, outcome, std::string());
}

ExitCode JoinPass(const RestorePassSet& set, int out, const std::string& outPath, Sha256& restored) {
    BlockPipelineSettings settings = PassSettings(set, BlockCipher::Decrypt);
    settings.checksum = set.info.has_value();
    settings.digest = set.digests.has_value();
    if (set.digests) {
        // The digest of the restored data is taken only when a digest list exists to hold it
        // against.
        settings.whole = &restored;
        // The zero padding of the last split file is not the restored data's.
        if (set.encrypted) settings.wholeBytes = std::max<int64_t>(set.totalSize, 0);
    }
    BlockPipeline pipeline(settings);
    PieceStages stages(set, out);
    InterruptFlag flags(set.interrupt);
    set.report.StartPass(Text<Msg::PassRestoring>(), set.StoredBytes());
    const PipelineOutcome outcome = pipeline.Run(stages, flags);
    set.report.EndPass();
    return JoinEnd(set, outcome, outPath);
}

ExitCode VerifyPass(const RestorePassSet& set, const std::string& path) {
    FileDescriptor restored(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!restored) {
        set.report.Error(path, Text<Msg::VerifyFailedBecause>(SystemErrorText(errno)));
        return ExitCode::Failure;
    }
    // Encrypting the restored bytes again lets them be compared with the stored bytes directly.
    BlockPipelineSettings settings = PassSettings(set, BlockCipher::Encrypt);
    settings.pairs = true;
    BlockPipeline pipeline(settings);
    VerifyStages stages(set, restored.Get());
    InterruptFlag flags(set.interrupt);
    set.report.StartPass(Text<Msg::PassVerifying>(), set.StoredBytes());
    const PipelineOutcome outcome = pipeline.Run(stages, flags);
    set.report.EndPass();
    // As in JoinEnd, an interruption wins over a failure.
    if (outcome.cancelled) return ExitCode::Interrupted;
    const BlockFailure& failure = outcome.failure;
    if (failure) {
        const std::string& piece = set.pieces[std::min(failure.file, set.pieces.size() - 1)].path;
        switch (failure.where) {
            case kPieceOpen:
                set.report.Error(piece, Text<Msg::PieceNotOpened>(SystemErrorText(failure.code)));
                return ExitCode::DamagedSet;
            case kPieceRead:
            case kRestoredRead:
                // Two files are read here, so the where value decides which of them the message
                // names.
                set.report.Error(failure.where == kPieceRead ? piece : path,
                                 Text<Msg::VerifyFailedBecause>(SystemErrorText(failure.code)));
                return ExitCode::Failure;
            case kDiffers:
                set.report.Error(piece, Text<Msg::VerifyFailed>());
                return ExitCode::Failure;
            default:
                set.report.Error(piece, Text<Msg::VerifyFailedBecause>(FailureText(failure)));
                return ExitCode::Failure;
        }
    }
    // Nothing may follow the last split file's data.
    std::uint8_t after = 0;
    // Anything but 0 fails: 1 for a surplus byte, a negative result for a read error. With split
    // files of 3 and 4 bytes and a restore file of 8, every block compares equal and only this
    // read finds the eighth byte.
    if (ReadFull(restored.Get(), &after, 1) != 0) {
        set.report.Error(path, Text<Msg::VerifyFailed>());
        return ExitCode::Failure;
    }
    return ExitCode::Success;
}

}  // namespace quendra::posix

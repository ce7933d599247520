#include "restore/join.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "restore/restore_procedure.h"
#include "restore/restore_res.h"
#include "shared/block_pipeline.h"
#include "shared/error_text.h"
#include "shared/path_text.h"
#include "shared/progress_window.h"

namespace quendra::restore {

namespace {

// Large enough that each block keeps every core's share of the cipher busy for a while.
constexpr DWORD kBlockBytes = 8 * 1024 * 1024;
// Without a cipher the blocks in flight stay in the processor's cache between the read, the checksum
// and the write: with blocks of the cipher's size each byte went through memory three more times.
constexpr DWORD kPlainBlockBytes = 256 * 1024;
constexpr size_t kPlainBlocksInFlight = 64;

const ProgressLayout& RestoreProgressLayout() {
    static const ProgressLayout layout{IDD_RESTORE_PROGRESS, IDC_PROGRESS_FIRST_LINE, IDC_PROGRESS_SECOND_LINE,
                                       IDC_PROGRESS_CLOCK,   IDC_PROGRESS_BAR,        IDC_PROGRESS_CANCEL,
                                       IDC_PROGRESS_PAUSE,   IDB_PROGRESS_PRIMARY,    IDB_PROGRESS_SECONDARY};
    return layout;
}

// Where a stage failed, for the message and the log.
enum Where : int { kGap = 1, kOpen, kRead, kRestoredRead, kWrite, kDiffers, kReported };

// Pause and cancel are the progress window's, when there is one; without one, a cancel of an
// earlier run must not stop this one.
class ProgressFlags : public PipelineFlags {
public:
    explicit ProgressFlags(bool shown) : shown_(shown) {}
    bool Cancelled() const override { return shown_ && ProgressCancelled(); }
    bool Paused() const override { return shown_ && ProgressPaused(); }
    // Each pump is a round trip to the window system: a wait for the next block, which comes many
    // times a second, pumps only every few steps of the clock.
    void WhileWaiting() override {
        if (!shown_) return;
        const ULONGLONG now = GetTickCount64();
        if (now - lastPump_ < kPumpStepMs) return;
        lastPump_ = now;
        ProgressPump();
    }

private:
    static constexpr ULONGLONG kPumpStepMs = 20;
    bool shown_;
    ULONGLONG lastPump_ = 0;
};

// The split files read one after the other on the reader thread. Nothing is shown from there: a
// failure keeps the system's code for the calling thread to report in its turn.
class PieceCursor {
public:
    // gapsFrom: the set's name when a gap in the numbers is a split file that is gone; times: the
    // last split file's times go there.
    PieceCursor(const std::vector<FileEntry>& pieces, const std::wstring* gapsFrom, FileTimes* times)
        : pieces_(pieces), setName_(gapsFrom), times_(times) {}

    // The next block of the current split file into buffer (got: its length); false at the end.
    bool Next(PipelineBlock& block, uint8_t* buffer, DWORD& got, StageStatus& status) {
        if (index_ == pieces_.size()) return false;
        block.file = index_;
        const FileEntry& piece = pieces_[index_];
        if (!file_) {
            if (setName_) {
                // Joining past a gap would give a restore file with a hole in it.
                const int64_t number = PieceNumber(LastComponent(piece.path), *setName_);
                if (number > expectedNumber_) {
                    status = StageStatus::Failed(static_cast<int>(expectedNumber_), kGap);
                    return true;
                }
                expectedNumber_ = number + 1;
            }
            file_ = OpenFileMode(piece.path, kModeRead, false);
            if (!file_) {
                status = StageStatus::Failed(static_cast<int>(KeptErrorCode()), kOpen);
                return true;
            }
            if (times_) GetFileTimes(file_.Get(), *times_, false);
            block.first = true;
        }
        got = 0;
        if (!ReadFile(file_.Get(), buffer, static_cast<DWORD>(block.capacity), &got, nullptr)) {
            status = StageStatus::Failed(static_cast<int>(GetLastError()), kRead);
            return true;
        }
        // A file read comes back short only at its end.
        block.last = got < static_cast<DWORD>(block.capacity);
        if (block.last) {
            file_ = FileHandle();
            ++index_;
        }
        return true;
    }

private:
    const std::vector<FileEntry>& pieces_;
    const std::wstring* setName_;
    FileTimes* times_;
    size_t index_ = 0;
    int64_t expectedNumber_ = 1;
    FileHandle file_;
};

// Shows a system error code kept by another thread as the calling thread's own.
void ReportCode(int code) {
    if (code == 0) return;
    SetLastError(static_cast<DWORD>(code));
    ReportLastError(true);
}

std::wstring Hex8(uint32_t value) {
    wchar_t text[16];
    swprintf(text, 16, L"%08x", value);
    return text;
}

std::wstring Widened(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

std::wstring Counter(const wchar_t* label, size_t i, size_t count) {
    return label + std::to_wstring(i) + L" / " + std::to_wstring(count);
}

class JoinSteps : public BlockStages {
public:
    explicit JoinSteps(JoinRun& run) : run_(run), job_(run.job) {}

    void Message(const std::wstring& text) {
        if (job_.showMessages) RestoreMessage(run_.owner, text, MB_OK | MB_ICONINFORMATION);
    }

    void Fail(const std::wstring& message, const std::wstring& record) {
        Message(message);
        run_.log.Record(L"ｴﾗｰ", record);
        run_.error = true;
    }

    void MissingPiece(const std::wstring& path) {
        Fail(L"分割ファイル[" + path + L"]が存在しません", L"分割ファイルが存在しません");
    }

    void SizeMismatch(size_t position, int64_t expected) {
        Fail(std::to_wstring(position) + L" 番目の分割ファイルのサイズが一致しません",
             L"分割ファイルのサイズが一致しません [検査情報:" + std::to_wstring(expected) + L"]");
    }

    void OpenProgress() {
        if (!job_.showProgress) return;
        if (!ProgressOpen(RestoreProgressLayout(), run_.owner)) return;
        ProgressSetVersion(job_.versionText);
        ProgressSetFirstLine(L"", false);
        ProgressSetCounts(0, static_cast<uint64_t>(std::max<int64_t>(job_.totalSize, 0)));
        ProgressSetPauseCaptions(L"一時停止(&S)", L"復元再開(&S)");
        ProgressShow(L" 復元中");
    }

    void Join() {
        if (!job_.commandLineMode && run_.owner) ShowWindow(run_.owner, SW_HIDE);
        OpenProgress();

        // The temporary file is new (a leftover went before the checks): creating it without truncation keeps
        // Wine from truncating it, which makes ext4 write the whole file out to the disk when it is closed.
        FileHandle restoreFile = OpenFileMode(run_.writePath, kModeCreateNew, true);
        if (!restoreFile) {
            run_.log.Record(L"ｴﾗｰ", L"最終更新日付の再設定に失敗しました");
            run_.error = true;
        } else {
            JoinAll(restoreFile.Get());
        }

        if (job_.showProgress) {
            ProgressDisableCancel(false);
            ProgressDisablePause(false);
            ProgressSetSecondLine(L"復元ファイルを閉じています");
        }
    }

    void Verify() {
        if (job_.showProgress) ProgressShow(L" ベリファイ中");
        FileHandle restoreFile = OpenFileMode(run_.writePath, kModeRead, true);
        if (!restoreFile) return;
        verifying_ = true;
        restoreFile_ = restoreFile.Get();
        // Two pairs of blocks: the restore data of one pair are encrypted on the workers while the
        // next pair is read; the pairs are compared in their order.
        BlockPipelineSettings settings = Settings(job_.encrypted ? BlockCipher::Encrypt : BlockCipher::None);
        settings.blockBytes = static_cast<int32_t>(kBlockBytes);
        settings.depth = 2;
        settings.pairs = true;
        PieceCursor cursor(run_.pieces, nullptr, nullptr);
        cursor_ = &cursor;
        const PipelineOutcome outcome = Run(settings);
        if (outcome.failure) {
            const BlockFailure& failure = outcome.failure;
            BeginPiece(failure.file);
            if (failure.where == kDiffers || failure.where == 0) {
                Fail(L"ベリファイに失敗しました", L"ベリファイに失敗しました");
            } else {
                ReportCode(failure.code);
                run_.error = true;
            }
        }
        run_.verified = !run_.error && !run_.cancelled;
    }

    bool Read(PipelineBlock& block, StageStatus& status) override {
        DWORD got = 0;
        if (!verifying_) {
            if (!cursor_->Next(block, block.data, got, status)) return false;
            block.length = static_cast<int32_t>(got);
            return true;
        }
        if (!cursor_->Next(block, block.other, got, status)) return false;
        block.otherLength = static_cast<int32_t>(got);
        if (status.failed || got == 0) return true;
        DWORD restored = 0;
        if (!ReadFile(restoreFile_, block.data, got, &restored, nullptr)) {
            status = StageStatus::Failed(static_cast<int>(GetLastError()), kRestoredRead);
            return true;
        }
        block.length = static_cast<int32_t>(restored);
        return true;
    }

    StageStatus Consume(PipelineBlock& block) override {
        if (block.first) BeginPiece(block.file);
        // Each look at the window pumps its messages, a round trip to the window system: once per
        // cipher-sized stretch of data whatever the block size.
        sincePump_ += block.length;
        if (job_.showProgress && sincePump_ >= static_cast<int64_t>(kBlockBytes)) {
            sincePump_ = 0;
            ProgressPump();
        }
        return verifying_ ? Compare(block) : Write(block);
    }

private:
    SplitDataCipher& Cipher() {
        if (!run_.cipher) run_.cipher = std::make_unique<SplitDataCipher>();
        return *run_.cipher;
    }

    BlockPipelineSettings Settings(BlockCipher cipher) {
        BlockPipelineSettings settings;
        settings.cipher = cipher;
        if (cipher != BlockCipher::None) {
            settings.kind = job_.cipherKind;
            settings.keys = &run_.keys;
            settings.workers = &Cipher();
        }
        return settings;
    }

    PipelineOutcome Run(const BlockPipelineSettings& settings) {
        BlockPipeline pipeline(settings);
        ProgressFlags flags(job_.showProgress);
        const PipelineOutcome outcome = pipeline.Run(*this, flags);
        if (outcome.cancelled) run_.cancelled = true;
        return outcome;
    }

    // A split file's turn: the progress window's lines and the log's record.
    void BeginPiece(size_t index) {
        if (started_ && index <= *started_) return;
        started_ = index;
        const FileEntry& piece = run_.pieces[index];
        if (job_.showProgress) {
            ProgressSetSecondLine(Counter(verifying_ ? L"ベリファイ中．．．　現在 " : L"復元中．．．　現在 ", index + 1,
                                          run_.pieces.size()));
            ProgressSetFirstLine(LastComponent(piece.path), false);
        }
        run_.log.Record(verifying_ ? L"ﾍﾞﾘﾌｧｲ" : L"復元", piece.path);
        checksum_ = 0;
        bytesRead_ = 0;
    }

    // The split files paired with their entries by position; the last entry stays with the files
    // after it.
    const InfoEntry* EntryOf(size_t index) const {
        if (run_.infoEntries.empty()) return nullptr;
        return &run_.infoEntries[std::min(index, run_.infoEntries.size() - 1)];
    }

    StageStatus Compare(PipelineBlock& block) {
        if (block.processed != block.otherLength ||
            std::memcmp(block.data, block.other, static_cast<size_t>(block.otherLength)) != 0)
            return StageStatus::Failed(0, kDiffers);
        compared_ += block.otherLength;
        if (job_.showProgress) ProgressSetSecondary(static_cast<uint64_t>(compared_));
        return StageStatus::Done();
    }

    // A block is counted when its write is through; the zero padding of the last split file goes
    // no further than the size the set states.
    StageStatus Write(PipelineBlock& block) {
        DWORD size = static_cast<DWORD>(block.length);
        if (job_.encrypted && written_ + block.length > job_.totalSize)
            size = static_cast<DWORD>(std::max<int64_t>(job_.totalSize - written_, 0));
        DWORD done = 0;
        if (!WriteInParts(restoreFile_, block.data, size, done))
            return StageStatus::Failed(static_cast<int>(GetLastError()), kWrite);
        if (done != size) return StageStatus::Failed(0, kWrite);
        written_ += size;
        bytesRead_ += block.length;
        checksum_ ^= block.checksum;
        if (job_.showProgress) {
            ProgressSetCounts(static_cast<uint64_t>(written_),
                              static_cast<uint64_t>(std::max<int64_t>(job_.totalSize, 0)));
        }
        if (!block.last) return StageStatus::Done();
        return PieceChecks(block.file, block.digest) ? StageStatus::Done() : StageStatus::Failed(0, kReported);
    }

    // A split file's size, checksum and digest against its entry and its line once it is joined.
    bool PieceChecks(size_t index, const Sha256Digest& digest) {
        const size_t position = index + 1;
        run_.log.Record(L"分割ｻｲｽﾞ", SizeWithBytesText(bytesRead_));
        if (const InfoEntry* entry = EntryOf(index)) {
            run_.log.Record(L"ﾁｪｯｸｻﾑ", Hex8(checksum_));
            if (entry->size != bytesRead_) {
                SizeMismatch(position, entry->size);
                return false;
            }
            if (entry->checksum != checksum_) {
                Fail(std::to_wstring(position) + L" 番目の分割ファイルのチェックサムが一致しません",
                     L"分割ファイルのチェックサムが一致しません [検査情報:" + Hex8(entry->checksum) + L"]");
                return false;
            }
        }
        if (index < run_.digests.pieces.size() && digest != run_.digests.pieces[index]) {
            Fail(std::to_wstring(position) + L" 番目の分割ファイルのハッシュ値が一致しません",
                 L"分割ファイルのハッシュ値が一致しません [ハッシュ:" + Widened(DigestHex(digest)) + L"]");
            return false;
        }
        return true;
    }

    // Reading, decrypting and checking overlap with writing: the reader thread runs ahead of this
    // one, which writes.
    void JoinAll(HANDLE restoreFile) {
        restoreFile_ = restoreFile;
        const bool encrypted = job_.encrypted;
        BlockPipelineSettings settings = Settings(encrypted ? BlockCipher::Decrypt : BlockCipher::None);
        settings.blockBytes = static_cast<int32_t>(encrypted ? kBlockBytes : kPlainBlockBytes);
        settings.checksum = !run_.infoEntries.empty();
        settings.digest = !run_.digests.pieces.empty();
        if (run_.digests.original) {
            settings.whole = &restored_;
            if (encrypted) settings.wholeBytes = std::max<int64_t>(job_.totalSize, 0);
        }
        // Small blocks, and enough of them that the write and the two digests, each at its own pace,
        // never wait for one another.
        if (!encrypted) settings.depth = kPlainBlocksInFlight;
        FileTimes lastTimes{};
        PieceCursor cursor(run_.pieces, &job_.setName, &lastTimes);
        cursor_ = &cursor;
        const PipelineOutcome outcome = Run(settings);
        if (outcome.failure) {
            JoinFailed(outcome.failure);
            return;
        }
        if (run_.cancelled) return;
        // Entries beyond the last split file stand for split files that are gone.
        if (run_.pieces.size() < run_.infoEntries.size()) {
            const std::wstring missing =
                PieceFileName(job_.programFolder, job_.setName, run_.infoEntries[run_.pieces.size()].number);
            run_.log.Record(L"復元", missing);
            MissingPiece(missing);
            return;
        }
        // Split files that shrank after they were counted leave the data short of the size.
        if (encrypted && written_ < job_.totalSize) {
            Fail(kStoredSizeMessage, StoredSizeRecord(written_, job_.totalSize));
            return;
        }
        // Catches what the set's own files cannot tell, such as encrypted pieces without their
        // password file.
        if (run_.digests.original) {
            const Sha256Digest digest = restored_.Final();
            if (digest != *run_.digests.original) {
                Fail(L"復元ファイルのハッシュ値がハッシュファイル[" + job_.digestListPath + L"]と一致しません",
                     L"復元ファイルのハッシュ値が一致しません [ハッシュ:" + Widened(DigestHex(digest)) + L"]");
                return;
            }
            run_.log.Record(L"ﾊｯｼｭ値", L"一致");
        }
        if (!SetFileTimes(restoreFile, lastTimes, true))
            run_.log.Record(L"ｴﾗｰ", L"最終更新日付の再設定に失敗しました");
    }

    // The first failure in the order of the data, reported as a join that reads, writes and checks
    // one block after the other would have met it.
    void JoinFailed(const BlockFailure& failure) {
        const FileEntry& piece = run_.pieces[failure.file];
        if (failure.stage == BlockStage::Read && failure.where == kGap) {
            const std::wstring missing = PieceFileName(job_.programFolder, job_.setName, failure.code);
            run_.log.Record(L"復元", missing);
            MissingPiece(missing);
            return;
        }
        BeginPiece(failure.file);
        if (failure.stage == BlockStage::Read && failure.where == kOpen) {
            ReportCode(failure.code);
            MissingPiece(piece.path);
        } else if (failure.stage == BlockStage::Read) {
            ReportCode(failure.code);
            Fail(L"分割ファイル[" + piece.path + L"]の読み込みに失敗しました", L"分割ファイルの読み込みに失敗しました");
        } else if (failure.where != kReported) {
            // Also a block that cannot be made whole (its decryption failed): no restore file is put
            // in place.
            ReportCode(failure.code);
            Fail(L"復元ファイルへの書き込みに失敗しました", L"復元ファイルへの書き込みに失敗しました");
        }
    }

    JoinRun& run_;
    RestoreJob& job_;
    bool verifying_ = false;
    HANDLE restoreFile_ = INVALID_HANDLE_VALUE;  // written by the join, read by the verification
    PieceCursor* cursor_ = nullptr;
    std::optional<size_t> started_;  // the split file whose turn came last
    int64_t sincePump_ = 0;
    uint32_t checksum_ = 0;  // of the current split file's stored bytes
    int64_t bytesRead_ = 0;
    int64_t written_ = 0;
    int64_t compared_ = 0;
    Sha256 restored_;  // of the data written, in order, by the pipeline
};

}  // namespace

void JoinPieces(JoinRun& run) {
    JoinSteps(run).Join();
}

void VerifyRestore(JoinRun& run) {
    JoinSteps(run).Verify();
}

void CloseJoinProgress(const JoinRun& run) {
    if (run.job.showProgress) ProgressClose();
}

}  // namespace quendra::restore

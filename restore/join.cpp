#include "restore/join.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "restore/restore_procedure.h"
#include "restore/restore_res.h"
#include "shared/error_text.h"
#include "shared/fast_sync.h"
#include "shared/path_text.h"
#include "shared/progress_window.h"
#include "shared/thread_start.h"

namespace quendra::restore {

namespace {

// Large enough that each block keeps every core's share of the cipher busy for a while.
constexpr DWORD kBlockBytes = 8 * 1024 * 1024;
// Without a cipher the blocks in flight stay in the processor's cache between the read, the checksum
// and the write: with blocks of the cipher's size each byte went through memory three more times.
constexpr DWORD kPlainBlockBytes = 256 * 1024;

const ProgressLayout& RestoreProgressLayout() {
    static const ProgressLayout layout{IDD_RESTORE_PROGRESS, IDC_PROGRESS_FIRST_LINE, IDC_PROGRESS_SECOND_LINE,
                                       IDC_PROGRESS_CLOCK,   IDC_PROGRESS_BAR,        IDC_PROGRESS_CANCEL,
                                       IDC_PROGRESS_PAUSE,   IDB_PROGRESS_PRIMARY,    IDB_PROGRESS_SECONDARY};
    return layout;
}

// A block's buffer: decryption and the verification's encryption work on whole cipher units past
// the data's end.
std::unique_ptr<uint8_t[]> NewBuffer(size_t blockBytes = kBlockBytes) {
    return std::make_unique<uint8_t[]>(blockBytes + kAutoChunk);
}

int64_t ReadBlock(HANDLE file, uint8_t* buffer, DWORD size) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, size, &got, nullptr)) {
        ReportLastError(true);
        return -1;
    }
    return got;
}

// The join's blocks in flight: each is read (and handed to the cipher's workers) by the caller,
// then written in its turn by a thread of its own, so that reading, decrypting and checking overlap
// with writing.
class RestoreWriter {
public:
    static constexpr size_t kDepth = 4;

    // cipher: null for a set without encryption. waitWhilePaused: the writer too holds still while
    // the progress window is paused. written: when given, takes every byte written, in order.
    RestoreWriter(HANDLE file, SplitDataCipher* cipher, bool waitWhilePaused, Sha256* written)
        : file_(file),
          cipher_(cipher),
          waitWhilePaused_(waitWhilePaused),
          writtenDigest_(written),
          blockBytes_(cipher ? kBlockBytes : kPlainBlockBytes) {
        for (auto& block : blocks_) block.data = NewBuffer(blockBytes_);
        // Without a thread of its own each block is written as it is handed over.
        StartThread(thread_, [this] { Work(); });
    }
    ~RestoreWriter() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    RestoreWriter(const RestoreWriter&) = delete;
    RestoreWriter& operator=(const RestoreWriter&) = delete;

    size_t InFlight() const { return handed_ - settled_; }
    DWORD BlockBytes() const { return blockBytes_; }
    // The next block's buffer and cipher pass; free while fewer than kDepth blocks are in flight.
    uint8_t* NextBuffer() { return blocks_[handed_ % kDepth].data.get(); }
    SplitDataCipher::Pass& NextPass() { return blocks_[handed_ % kDepth].pass; }
    // Hands the next block over: size bytes of it are written once its pass (when decrypting) is through.
    void Start(DWORD size, bool decrypting) {
        Block* handed = nullptr;
        {
            std::lock_guard lock(mutex_);
            Block& block = blocks_[handed_ % kDepth];
            block.size = size;
            block.decrypting = decrypting;
            block.done = false;
            ++handed_;
            handed = &block;
        }
        if (!thread_.joinable()) {
            const Outcome outcome = Write(*handed);
            std::lock_guard lock(mutex_);
            handed->outcome = outcome;
            handed->done = true;
            return;
        }
        changed_.notify_all();
    }

    struct Outcome {
        bool written;
        DWORD code;         // the system's error code of a failed write; 0 when it was cut short
        uint32_t checksum;  // of the block's pass
    };
    // Waits for the oldest block in flight.
    Outcome Settle() {
        std::unique_lock lock(mutex_);
        Block& block = blocks_[settled_ % kDepth];
        changed_.wait(lock, [&] { return block.done; });
        ++settled_;
        return block.outcome;
    }

private:
    struct Block {
        std::unique_ptr<uint8_t[]> data;
        SplitDataCipher::Pass pass;
        DWORD size = 0;
        bool decrypting = false;
        bool done = false;
        Outcome outcome{};
    };

    void Work() {
        std::unique_lock lock(mutex_);
        for (size_t next = 0;; ++next) {
            changed_.wait(lock, [&] { return handed_ > next || stopping_; });
            if (handed_ <= next) return;
            Block& block = blocks_[next % kDepth];
            lock.unlock();
            const Outcome outcome = Write(block);
            lock.lock();
            block.outcome = outcome;
            block.done = true;
            changed_.notify_all();
        }
    }

    // A block that cannot be made whole (its decryption failed) is a failed write without a system
    // error: the join ends there, and no restore file is put in place.
    Outcome Write(Block& block) {
        Outcome outcome{false, 0, 0};
        try {
            if (block.decrypting) outcome.checksum = cipher_->Finish(block.pass);
        } catch (...) {
            failed_ = true;
            return outcome;
        }
        while (waitWhilePaused_ && ProgressPaused() && !ProgressCancelled()) Sleep(kPausedStepMs);
        // After a failed write the blocks behind it are not written: the join ends there.
        if (!failed_) {
            DWORD written = 0;
            const bool result = WriteInParts(file_, block.data.get(), block.size, written);
            outcome.code = result ? 0 : GetLastError();
            outcome.written = result && written == block.size;
            failed_ = !outcome.written;
            if (outcome.written && writtenDigest_ != nullptr) writtenDigest_->Update(block.data.get(), block.size);
        }
        return outcome;
    }

    static constexpr DWORD kPausedStepMs = 250;
    HANDLE file_;
    SplitDataCipher* cipher_;
    bool waitWhilePaused_;
    Sha256* writtenDigest_;  // the caller reads it only once every block is settled
    DWORD blockBytes_;
    Block blocks_[kDepth];
    FastMutex mutex_;
    FastCondition changed_;
    size_t handed_ = 0;   // blocks handed over; changed by the caller under the mutex
    size_t settled_ = 0;  // the caller's own
    bool stopping_ = false;
    bool failed_ = false;  // the writing side's own
    std::thread thread_;
};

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

class JoinSteps {
public:
    explicit JoinSteps(JoinRun& run) : run_(run), job_(run.job) {}

    // The pause and cancel buttons exist only with the progress window; without one, a cancel of
    // an earlier run must not stop this one.
    bool CancelRequested() {
        if (job_.showProgress && ProgressWaitWhilePaused()) run_.cancelled = true;
        return run_.cancelled;
    }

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
            Sha256 restored;
            RestoreWriter writer(restoreFile.Get(), job_.encrypted ? &Cipher() : nullptr, job_.showProgress,
                                 run_.digests.original ? &restored : nullptr);
            JoinAll(writer, restoreFile.Get(), restored);
        }

        if (job_.showProgress) {
            ProgressDisableCancel(false);
            ProgressDisablePause(false);
            ProgressSetSecondLine(L"復元ファイルを閉じています");
        }
    }

    // Two pairs of blocks: the restore data of one pair are encrypted on the workers while the
    // next pair is read; the pairs are compared in their order.
    void Verify() {
        struct Pair {
            std::unique_ptr<uint8_t[]> piece = NewBuffer(), restore = NewBuffer();
            SplitDataCipher::Pass pass;
            int64_t read = 0, stored = 0;
        };
        Pair pairs[2];
        if (job_.showProgress) ProgressShow(L" ベリファイ中");
        FileHandle restoreFile = OpenFileMode(run_.writePath, kModeRead, true);
        if (!restoreFile) return;
        int64_t compared = 0;
        std::deque<Pair*> pending;
        // Compares the oldest pair read; false when it differs.
        auto compareOldest = [&]() {
            Pair& pair = *pending.front();
            pending.pop_front();
            if (job_.encrypted) Cipher().Finish(pair.pass);
            if (pair.stored != pair.read ||
                std::memcmp(pair.piece.get(), pair.restore.get(), static_cast<size_t>(pair.read)) != 0) {
                Fail(L"ベリファイに失敗しました", L"ベリファイに失敗しました");
                return false;
            }
            compared += pair.read;
            if (job_.showProgress) ProgressSetSecondary(static_cast<uint64_t>(compared));
            return true;
        };
        auto compareAll = [&]() {
            while (!pending.empty()) {
                if (!compareOldest()) return false;
            }
            return true;
        };
        auto dropAll = [&]() {
            for (; !pending.empty(); pending.pop_front()) {
                if (job_.encrypted) Cipher().Finish(pending.front()->pass);
            }
        };
        const size_t count = run_.pieces.size();
        size_t next = 0;
        for (size_t k = 0; k < count && !run_.error && !run_.cancelled; ++k) {
            const FileEntry& piece = run_.pieces[k];
            int alternation = 0;
            if (CancelRequested()) break;
            if (job_.showProgress) {
                ProgressSetSecondLine(Counter(L"ベリファイ中．．．　現在 ", k + 1, count));
                ProgressSetFirstLine(LastComponent(piece.path), false);
            }
            run_.log.Record(L"ﾍﾞﾘﾌｧｲ", piece.path);
            FileHandle pieceFile = OpenFileMode(piece.path, kModeRead, true);
            if (!pieceFile) {
                run_.error = true;
                continue;
            }
            for (;;) {
                if (pending.size() == std::size(pairs) && !compareOldest()) break;
                Pair& pair = pairs[next];
                const int64_t n = ReadBlock(pieceFile.Get(), pair.piece.get(), kBlockBytes);
                // What was read before a failure is compared first, as a pass that compares each
                // block before it reads the next would have.
                if (n < 0) {
                    if (compareAll()) run_.error = true;
                    break;
                }
                if (CancelRequested()) break;
                int64_t m = ReadBlock(restoreFile.Get(), pair.restore.get(), static_cast<DWORD>(n));
                if (m < 0) {
                    if (compareAll()) run_.error = true;
                    break;
                }
                if (CancelRequested()) break;
                if (job_.encrypted && m > 0) {
                    // The padding the split runner added before encrypting is zero bytes.
                    std::memset(pair.restore.get() + m, 0, kAutoChunk);
                    m = Cipher().Start(pair.pass, pair.restore.get(), static_cast<int32_t>(m), true, job_.cipherKind,
                                       run_.keys, alternation, false);
                }
                pair.read = n;
                pair.stored = m;
                pending.push_back(&pair);
                next = 1 - next;
                if (n == 0) {
                    compareAll();
                    break;
                }
            }
            dropAll();
        }
        run_.verified = !run_.error && !run_.cancelled;
    }

private:
    SplitDataCipher& Cipher() {
        if (!run_.cipher) run_.cipher = std::make_unique<SplitDataCipher>();
        return *run_.cipher;
    }

    void JoinAll(RestoreWriter& writer, HANDLE restoreFile, Sha256& restored) {
        const size_t count = run_.pieces.size();
        const InfoEntry* entry = nullptr;
        size_t nextEntry = 0;
        int64_t written = 0;
        int64_t expectedNumber = 1;
        FileTimes lastTimes{};
        size_t k = 0;
        for (; k < count && !run_.error && !run_.cancelled; ++k) {
            const FileEntry& piece = run_.pieces[k];
            const size_t position = k + 1;
            if (nextEntry < run_.infoEntries.size()) entry = &run_.infoEntries[nextEntry++];
            if (CancelRequested()) break;
            if (job_.showProgress) {
                ProgressSetSecondLine(Counter(L"復元中．．．　現在 ", position, count));
                ProgressSetFirstLine(LastComponent(piece.path), false);
            }

            // A gap in the numbers is a split file that is gone: joining past it would give a
            // restore file with a hole in it.
            const int64_t number = PieceNumber(LastComponent(piece.path), job_.setName);
            if (number > expectedNumber) {
                const std::wstring missing =
                    PieceFileName(job_.programFolder, job_.setName, static_cast<int32_t>(expectedNumber));
                run_.log.Record(L"復元", missing);
                MissingPiece(missing);
                break;
            }
            expectedNumber = number + 1;

            run_.log.Record(L"復元", piece.path);
            FileHandle pieceFile = OpenFileMode(piece.path, kModeRead, true);
            if (!pieceFile) {
                MissingPiece(piece.path);
                continue;
            }
            GetFileTimes(pieceFile.Get(), lastTimes, true);
            if (!JoinOne(pieceFile.Get(), writer, piece, position, entry, written)) break;
        }

        if (run_.error || run_.cancelled) return;
        // Entries beyond the last split file stand for split files that are gone.
        if (nextEntry < run_.infoEntries.size()) {
            const std::wstring missing =
                PieceFileName(job_.programFolder, job_.setName, run_.infoEntries[nextEntry].number);
            run_.log.Record(L"復元", missing);
            MissingPiece(missing);
            return;
        }
        // Split files that shrank after they were counted leave the data short of the size.
        if (job_.encrypted && written < job_.totalSize) {
            Fail(kStoredSizeMessage, StoredSizeRecord(written, job_.totalSize));
            return;
        }
        // Every block is settled: the writer is through with the digest. Catches what the set's own
        // files cannot tell, such as encrypted pieces without their password file.
        if (run_.digests.original) {
            const Sha256Digest digest = restored.Final();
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

    // False when the join was cancelled inside this split file (its end checks are then skipped).
    // A block is counted when its write is through; a write that failed is reported as if nothing
    // after it had happened, as in a join that waits for every write.
    bool JoinOne(HANDLE pieceFile, RestoreWriter& writer, const FileEntry& piece, size_t position,
                 const InfoEntry* entry, int64_t& written) {
        int alternation = 0;
        uint32_t checksum = 0;
        const Sha256Digest* listed = position <= run_.digests.pieces.size() ? &run_.digests.pieces[position - 1] : nullptr;
        Sha256 stored;
        int64_t bytesRead = 0;
        int64_t handedOver = written;  // counts the blocks in flight too
        struct Block {
            int64_t read, write;
            uint32_t plainChecksum;
        };
        std::deque<Block> inFlight;
        // Waits for the oldest block; false when its write failed (reported, the rest dropped).
        auto settle = [&]() {
            const Block block = inFlight.front();
            inFlight.pop_front();
            const RestoreWriter::Outcome outcome = writer.Settle();
            checksum ^= block.plainChecksum ^ outcome.checksum;
            if (outcome.written) {
                bytesRead += block.read;
                written += block.write;
                return true;
            }
            if (outcome.code != 0) {
                SetLastError(outcome.code);
                ReportLastError(true);
            }
            Fail(L"復元ファイルへの書き込みに失敗しました", L"復元ファイルへの書き込みに失敗しました");
            for (; !inFlight.empty(); inFlight.pop_front()) writer.Settle();
            return false;
        };
        auto settleAll = [&]() {
            while (!inFlight.empty()) {
                if (!settle()) return false;
            }
            return true;
        };
        // Pause and cancel are looked at once per cipher-sized stretch of data whatever the block
        // size: each look pumps the window's messages, a round trip to the window system.
        const size_t blocksPerLook = kBlockBytes / writer.BlockBytes();
        for (size_t blockNumber = 0;; ++blockNumber) {
            if (inFlight.size() == RestoreWriter::kDepth && !settle()) break;
            const bool look = blockNumber % blocksPerLook == 0;
            uint8_t* buffer = writer.NextBuffer();
            const int64_t n = ReadBlock(pieceFile, buffer, writer.BlockBytes());
            if (n <= 0) {
                if (!settleAll()) break;
                if (n < 0) {
                    Fail(L"分割ファイル[" + piece.path + L"]の読み込みに失敗しました",
                         L"分割ファイルの読み込みに失敗しました");
                }
                break;
            }
            if (look ? CancelRequested() : run_.cancelled) {
                if (!settleAll()) break;
                return false;
            }
            Block block{n, n, 0};
            if (listed) stored.Update(buffer, static_cast<size_t>(n));
            if (job_.encrypted) {
                Cipher().StartDecrypt(writer.NextPass(), buffer, static_cast<int32_t>(n), job_.cipherKind, run_.keys,
                                      alternation, entry != nullptr);
                if (handedOver + n > job_.totalSize) block.write = std::max<int64_t>(job_.totalSize - handedOver, 0);
            } else if (entry) {
                block.plainChecksum = SplitChecksum(buffer, static_cast<size_t>(n), 0);
            }
            writer.Start(static_cast<DWORD>(block.write), job_.encrypted);
            inFlight.push_back(block);
            handedOver += block.write;
            if (look ? CancelRequested() : run_.cancelled) {
                if (!settleAll()) break;
                return false;
            }
            if (job_.showProgress) {
                ProgressSetCounts(static_cast<uint64_t>(handedOver),
                                  static_cast<uint64_t>(std::max<int64_t>(job_.totalSize, 0)));
            }
        }

        run_.log.Record(L"分割ｻｲｽﾞ", SizeWithBytesText(bytesRead));
        if (entry) {
            run_.log.Record(L"ﾁｪｯｸｻﾑ", Hex8(checksum));
            if (entry->size != bytesRead) {
                SizeMismatch(position, entry->size);
            } else if (entry->checksum != checksum) {
                Fail(std::to_wstring(position) + L" 番目の分割ファイルのチェックサムが一致しません",
                     L"分割ファイルのチェックサムが一致しません [検査情報:" + Hex8(entry->checksum) + L"]");
            }
        }
        if (listed && !run_.error) {
            const Sha256Digest digest = stored.Final();
            if (digest != *listed) {
                Fail(std::to_wstring(position) + L" 番目の分割ファイルのハッシュ値が一致しません",
                     L"分割ファイルのハッシュ値が一致しません [ハッシュ:" + Widened(DigestHex(digest)) + L"]");
            }
        }
        return true;
    }

    JoinRun& run_;
    RestoreJob& job_;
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

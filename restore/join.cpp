#include "restore/join.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "restore/restore_procedure.h"
#include "restore/restore_res.h"
#include "shared/error_text.h"
#include "shared/fast_sync.h"
#include "shared/path_text.h"
#include "shared/progress_window.h"

namespace quendra::restore {

namespace {

// Large enough that each block keeps every core's share of the cipher busy for a while.
constexpr DWORD kBlockBytes = 8 * 1024 * 1024;
// Decryption and the verification's encryption work on whole cipher units past the data's end.
constexpr size_t kBufferBytes = kBlockBytes + kAutoChunk;

const ProgressLayout& RestoreProgressLayout() {
    static const ProgressLayout layout{IDD_RESTORE_PROGRESS, IDC_PROGRESS_FIRST_LINE, IDC_PROGRESS_SECOND_LINE,
                                       IDC_PROGRESS_CLOCK,   IDC_PROGRESS_BAR,        IDC_PROGRESS_CANCEL,
                                       IDC_PROGRESS_PAUSE,   IDB_PROGRESS_PRIMARY,    IDB_PROGRESS_SECONDARY};
    return layout;
}

std::unique_ptr<uint8_t[]> NewBuffer() {
    return std::make_unique<uint8_t[]>(kBufferBytes);
}

int64_t ReadBlock(HANDLE file, uint8_t* buffer, DWORD size) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, size, &got, nullptr)) {
        ReportLastError(true);
        return -1;
    }
    return got;
}

// Writes the restore file on a thread of its own, one block at a time, while the caller reads,
// checks and decrypts the next block into its other buffer.
class RestoreWriter {
public:
    explicit RestoreWriter(HANDLE file) : file_(file), thread_([this] { Work(); }) {}
    ~RestoreWriter() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    RestoreWriter(const RestoreWriter&) = delete;
    RestoreWriter& operator=(const RestoreWriter&) = delete;

    // Hands a block over; the caller leaves it alone until Settle.
    void Start(const uint8_t* data, DWORD size) {
        {
            std::lock_guard lock(mutex_);
            data_ = data;
            size_ = size;
            pending_ = true;
        }
        changed_.notify_all();
    }
    // Waits for the block handed over; false when its write failed, with the system's error code in
    // *code (0 for a write that the system cut short without an error).
    bool Settle(DWORD* code) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !pending_; });
        *code = error_;
        return succeeded_;
    }

private:
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return pending_ || stopping_; });
            if (!pending_) return;
            lock.unlock();
            DWORD written = 0;
            const BOOL result = WriteFile(file_, data_, size_, &written, nullptr);
            const DWORD code = result ? 0 : GetLastError();
            const bool ok = result && written == size_;
            lock.lock();
            succeeded_ = ok;
            error_ = code;
            pending_ = false;
            changed_.notify_all();
        }
    }

    HANDLE file_;
    FastMutex mutex_;
    FastCondition changed_;
    const uint8_t* data_ = nullptr;
    DWORD size_ = 0;
    bool pending_ = false;
    bool stopping_ = false;
    bool succeeded_ = true;
    DWORD error_ = 0;
    std::thread thread_;
};

std::wstring Hex8(uint32_t value) {
    wchar_t text[16];
    swprintf(text, 16, L"%08x", value);
    return text;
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
        // Two buffers: one is read, checked and decrypted while the other is being written.
        std::unique_ptr<uint8_t[]> buffers[2] = {NewBuffer(), NewBuffer()};
        if (!job_.commandLineMode && run_.owner) ShowWindow(run_.owner, SW_HIDE);
        OpenProgress();

        FileHandle restoreFile = OpenFileMode(run_.writePath, kModeCreate, true);
        if (!restoreFile) {
            run_.log.Record(L"ｴﾗｰ", L"最終更新日付の再設定に失敗しました");
            run_.error = true;
        } else {
            RestoreWriter writer(restoreFile.Get());
            uint8_t* const blocks[2] = {buffers[0].get(), buffers[1].get()};
            JoinAll(writer, restoreFile.Get(), blocks);
        }

        if (job_.showProgress) {
            ProgressDisableCancel(false);
            ProgressDisablePause(false);
            ProgressSetSecondLine(L"復元ファイルを閉じています");
        }
    }

    void Verify() {
        auto pieceData = NewBuffer();
        auto restoreData = NewBuffer();
        if (job_.showProgress) ProgressShow(L" ベリファイ中");
        FileHandle restoreFile = OpenFileMode(run_.writePath, kModeRead, true);
        if (!restoreFile) return;
        int64_t compared = 0;
        const size_t count = run_.pieces.size();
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
                const int64_t n = ReadBlock(pieceFile.Get(), pieceData.get(), kBlockBytes);
                if (n < 0) {
                    run_.error = true;
                    break;
                }
                if (CancelRequested()) break;
                int64_t m = ReadBlock(restoreFile.Get(), restoreData.get(), static_cast<DWORD>(n));
                if (m < 0) {
                    run_.error = true;
                    break;
                }
                if (CancelRequested()) break;
                if (job_.encrypted && m > 0) {
                    // The padding the split runner added before encrypting is zero bytes.
                    std::memset(restoreData.get() + m, 0, kAutoChunk);
                    m = Cipher().Encrypt(restoreData.get(), static_cast<int32_t>(m), job_.cipherKind, run_.keys,
                                         alternation);
                }
                if (m != n || std::memcmp(pieceData.get(), restoreData.get(), static_cast<size_t>(n)) != 0) {
                    Fail(L"ベリファイに失敗しました", L"ベリファイに失敗しました");
                    break;
                }
                compared += n;
                if (job_.showProgress) ProgressSetSecondary(static_cast<uint64_t>(compared));
                if (n == 0) break;
            }
        }
        run_.verified = !run_.error && !run_.cancelled;
    }

private:
    SplitDataCipher& Cipher() {
        if (!run_.cipher) run_.cipher = std::make_unique<SplitDataCipher>();
        return *run_.cipher;
    }

    void JoinAll(RestoreWriter& writer, HANDLE restoreFile, uint8_t* const buffers[2]) {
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
            if (!JoinOne(pieceFile.Get(), writer, buffers, piece, position, entry, written)) break;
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
        if (!SetFileTimes(restoreFile, lastTimes, true))
            run_.log.Record(L"ｴﾗｰ", L"最終更新日付の再設定に失敗しました");
    }

    // False when the join was cancelled inside this split file (its end checks are then skipped).
    // Block k is written while block k + 1 is read, checked and decrypted; a write that failed is
    // reported as if nothing after it had happened, as in a join that waits for every write.
    bool JoinOne(HANDLE pieceFile, RestoreWriter& writer, uint8_t* const buffers[2], const FileEntry& piece,
                 size_t position, const InfoEntry* entry, int64_t& written) {
        int alternation = 0;
        uint32_t checksum = 0;
        int64_t bytesRead = 0;
        bool inFlight = false;
        struct {
            int64_t bytesRead, written;
            uint32_t checksum;
        } beforeWrite{};  // the counts without the block in flight, the checksum with it
        int current = 0;
        // Waits for the block in flight; false when its write failed (reported, counts rolled back).
        auto settle = [&]() {
            if (!inFlight) return true;
            inFlight = false;
            DWORD code = 0;
            if (writer.Settle(&code)) return true;
            if (code != 0) {
                SetLastError(code);
                ReportLastError(true);
            }
            bytesRead = beforeWrite.bytesRead;
            written = beforeWrite.written;
            checksum = beforeWrite.checksum;
            Fail(L"復元ファイルへの書き込みに失敗しました", L"復元ファイルへの書き込みに失敗しました");
            return false;
        };
        for (;;) {
            uint8_t* buffer = buffers[current];
            const int64_t n = ReadBlock(pieceFile, buffer, kBlockBytes);
            if (n <= 0) {
                if (!settle()) break;
                if (n < 0) {
                    Fail(L"分割ファイル[" + piece.path + L"]の読み込みに失敗しました",
                         L"分割ファイルの読み込みに失敗しました");
                }
                break;
            }
            if (CancelRequested()) {
                if (!settle()) break;
                return false;
            }
            uint32_t* sum = entry ? &checksum : nullptr;
            int64_t m = n;
            if (job_.encrypted) {
                Cipher().Decrypt(buffer, static_cast<int32_t>(n), job_.cipherKind, run_.keys, alternation, sum);
                if (written + n > job_.totalSize) m = std::max<int64_t>(job_.totalSize - written, 0);
            } else if (sum) {
                checksum = SplitChecksum(buffer, static_cast<size_t>(n), checksum);
            }
            if (!settle()) break;
            beforeWrite = {bytesRead, written, checksum};
            writer.Start(buffer, static_cast<DWORD>(m));
            inFlight = true;
            current = 1 - current;
            bytesRead += n;
            written += m;
            if (CancelRequested()) {
                if (!settle()) break;
                return false;
            }
            if (job_.showProgress) {
                ProgressSetCounts(static_cast<uint64_t>(written),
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

#include "runner/transfer_pipeline.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "runner/file_error.h"
#include "runner/split_job.h"
#include "shared/split_set.h"

namespace quendra::runner {

namespace {

using namespace std::chrono_literals;

// Every wait looks at the flags at least this often; a hand-over ends it early.
constexpr auto kPollStep = 10ms;
constexpr auto kPausedStep = 250ms;

std::int32_t WholeMegabytes(std::int64_t bytes) { return static_cast<std::int32_t>(bytes / kMegabyte); }

bool Cancelled(const TransferFlags& flags) { return flags.cancel.load(std::memory_order_acquire); }

// The pause rule of every worker: no data move while the dialog is paused.
template <typename Lock>
void WaitWhilePaused(const TransferFlags& flags, std::condition_variable* wake, Lock* lock) {
    while (flags.paused.load(std::memory_order_acquire) && !Cancelled(flags)) {
        if (wake != nullptr) {
            wake->wait_for(*lock, kPausedStep);
        } else {
            std::this_thread::sleep_for(kPausedStep);
        }
    }
}

void WaitWhilePaused(const TransferFlags& flags) {
    WaitWhilePaused<std::unique_lock<std::mutex>>(flags, nullptr, nullptr);
}

// The chunk's share: the whole buffer, or what is left of the output's share of the source.
std::int32_t RequestLength(std::int32_t current, const PieceSettings& settings, std::int64_t pieceBytes) {
    if (settings.splitSize - pieceBytes < settings.bufferBytes) {
        return static_cast<std::int32_t>(settings.splitSize - pieceBytes);
    }
    return current;
}

void Fail(PieceResult& result, std::int32_t status, std::wstring text) {
    if (result.failed) return;
    result.failed = true;
    result.status = status;
    result.error = std::move(text);
}

// Opens the output of a worker; a failure is the worker's result, with the system's text.
template <typename Opener>
auto OpenOutput(const Opener& open, PieceResult& result) {
    std::wstring error;
    auto output = open(&error);
    if (!output) Fail(result, kStatusFileFailed, error);
    return output;
}

}  // namespace

// The shared state of one writer and its reader. The mutex orders the hand-over: the reader fills a
// buffer outside it and publishes length, busy flag, byte count and ready index under it; the writer
// takes the ready buffer under it, writes it outside it, and releases it under it again.
struct TransferPipeline::HandOver {
    std::mutex mutex;
    std::condition_variable changed;
    bool bufferBusy[2] = {false, false};
    std::int32_t chunkLength[2] = {0, 0};
    int readyIndex = -1;
    std::int64_t pieceBytes = 0;  // written by the reader only
    bool writerRunning = true;
    bool readerRunning = true;
};

void TransferPipeline::ReserveBuffers(std::int32_t bytes) {
    for (auto& buffer : buffers_) {
        if (buffer.size() < static_cast<size_t>(bytes)) {
            buffer.clear();
            buffer.shrink_to_fit();
            buffer.resize(static_cast<size_t>(bytes));
        }
    }
}

void TransferPipeline::ReleaseBuffers() {
    for (auto& buffer : buffers_) std::vector<std::uint8_t>().swap(buffer);
}

class TransferPipeline::CipherUse {
public:
    explicit CipherUse(bool encrypt) : encrypt_(encrypt) {}
    ~CipherUse() {
        if (!encrypt_) return;
        CamelliaRelease();
        BlowfishRelease();
    }
    CipherUse(const CipherUse&) = delete;
    CipherUse& operator=(const CipherUse&) = delete;

private:
    bool encrypt_;
};

TransferPipeline::CipherUse TransferPipeline::KeyCiphers(const PieceSettings& settings) {
    alternation_ = 0;
    if (settings.encrypt) {
        // The key caches would otherwise leave a fresh table unscheduled when they still hold this key.
        CamelliaRelease();
        BlowfishRelease();
        CamelliaSetKey(keys_.camellia, settings.keyText, 256);
        BlowfishSetKey(keys_.blowfish, settings.keyText);
    }
    return CipherUse(settings.encrypt);
}

void TransferPipeline::ReadChunks(HandOver& handOver, ChunkSource& source, const PieceSettings& settings,
                                  const TransferFlags& flags, PieceResult& result) {
    int fillIndex = 0;
    std::int32_t requestLength = settings.bufferBytes;
    std::uint32_t checksum = 0;
    std::unique_lock lock(handOver.mutex);
    try {
        while (handOver.writerRunning && handOver.pieceBytes < settings.splitSize) {
            for (;;) {
                WaitWhilePaused(flags, &handOver.changed, &lock);
                if (!handOver.bufferBusy[fillIndex] || Cancelled(flags) || !handOver.writerRunning) break;
                handOver.changed.wait_for(lock, kPollStep);
            }
            if (Cancelled(flags) || !handOver.writerRunning) break;
            const std::int64_t pieceBytes = handOver.pieceBytes;
            lock.unlock();

            requestLength = RequestLength(requestLength, settings, pieceBytes);
            std::uint8_t* buffer = buffers_[fillIndex].data();
            std::memset(buffer, 0, static_cast<size_t>(settings.bufferBytes));
            const std::int32_t n = source.Read(buffer, requestLength);
            std::int32_t stored = n;
            if (settings.encrypt) stored = EncryptBuffer(buffer, n, settings.kind, keys_, alternation_);
            if (settings.checksum) checksum = SplitChecksum(buffer, static_cast<size_t>(stored), checksum);

            lock.lock();
            handOver.chunkLength[fillIndex] = stored;
            handOver.bufferBusy[fillIndex] = true;
            handOver.pieceBytes += stored;
            result.checksum = checksum;
            for (;;) {
                WaitWhilePaused(flags, &handOver.changed, &lock);
                if (handOver.readyIndex == -1 || Cancelled(flags) || !handOver.writerRunning) break;
                handOver.changed.wait_for(lock, kPollStep);
            }
            if (Cancelled(flags) || !handOver.writerRunning) break;
            handOver.readyIndex = fillIndex;
            handOver.changed.notify_all();
            if (stored != requestLength) break;
            fillIndex = 1 - fillIndex;
        }
    } catch (const FileError& error) {
        if (!lock.owns_lock()) lock.lock();
        Fail(result, kStatusFileFailed, error.Description());
    }
    if (!lock.owns_lock()) lock.lock();
    handOver.readerRunning = false;
    handOver.changed.notify_all();
}

PieceResult TransferPipeline::WritePiece(ChunkSource& source, const SinkOpener& openOutput,
                                         const PieceSettings& settings, const TransferFlags& flags,
                                         TransferProgress& progress) {
    PieceResult result;
    const CipherUse ciphers = KeyCiphers(settings);
    auto output = OpenOutput(openOutput, result);
    if (!output) return result;

    HandOver handOver;
    PieceResult readerResult;
    std::thread reader;
    try {
        reader = std::thread([&] { ReadChunks(handOver, source, settings, flags, readerResult); });
    } catch (const std::system_error&) {
        Fail(result, kStatusThreadFailed, L"ファイル読み込み用スレッドの起動に失敗しました");
        handOver.readerRunning = false;
    }

    std::unique_lock lock(handOver.mutex);
    try {
        while (reader.joinable() &&
               (handOver.pieceBytes < settings.splitSize || handOver.bufferBusy[0] || handOver.bufferBusy[1])) {
            WaitWhilePaused(flags, &handOver.changed, &lock);
            handOver.changed.wait_for(lock, kPollStep, [&] {
                return handOver.readyIndex != -1 || !handOver.readerRunning || Cancelled(flags);
            });
            if (Cancelled(flags)) {
                progress.Reset();
                break;
            }
            const bool readerEnded = !handOver.readerRunning;
            const int ready = handOver.readyIndex;
            if (ready == -1) {
                if (readerEnded) break;
                continue;
            }
            const std::int32_t length = handOver.chunkLength[ready];
            lock.unlock();
            output->Write(buffers_[ready].data(), length);
            output->Flush();
            progress.Step(WholeMegabytes(length));
            lock.lock();
            if (length != settings.bufferBytes) break;
            handOver.bufferBusy[ready] = false;
            handOver.readyIndex = -1;
            handOver.changed.notify_all();
        }
        if (!lock.owns_lock()) lock.lock();
        handOver.writerRunning = false;
        handOver.changed.notify_all();
        lock.unlock();
        output->Flush();
        output->Close();
    } catch (const FileError& error) {
        Fail(result, kStatusFileFailed, error.Description());
        if (!lock.owns_lock()) lock.lock();
        handOver.writerRunning = false;
        handOver.changed.notify_all();
        lock.unlock();
        try {
            output->Close();
        } catch (const FileError&) {
        }
    }
    if (lock.owns_lock()) lock.unlock();
    if (reader.joinable()) reader.join();

    if (readerResult.failed) Fail(result, readerResult.status, readerResult.error);
    result.pieceBytes = handOver.pieceBytes;
    result.checksum = readerResult.checksum;
    return result;
}

PieceResult TransferPipeline::SkipPiece(ChunkSource& source, const PieceSettings& settings,
                                        const TransferFlags& flags, TransferProgress& progress) {
    PieceResult result;
    if (!settings.checksum) {
        progress.Step(WholeMegabytes(settings.splitSize));
        return result;
    }
    // A kept output of an encrypted set was stored encrypted and padded: its line in the restore
    // information must describe those bytes, so the skipped data go through the same cipher.
    const CipherUse ciphers = KeyCiphers(settings);
    std::int32_t requestLength = settings.bufferBytes;
    std::int32_t chunkLength = settings.bufferBytes;
    try {
        while (chunkLength == settings.bufferBytes && result.pieceBytes < settings.splitSize) {
            WaitWhilePaused(flags);
            if (Cancelled(flags)) {
                progress.Reset();
                break;
            }
            requestLength = RequestLength(requestLength, settings, result.pieceBytes);
            std::uint8_t* buffer = buffers_[0].data();
            if (settings.encrypt) std::memset(buffer, 0, static_cast<size_t>(settings.bufferBytes));
            const std::int32_t n = source.Read(buffer, requestLength);
            chunkLength = settings.encrypt ? EncryptBuffer(buffer, n, settings.kind, keys_, alternation_) : n;
            result.checksum = SplitChecksum(buffer, static_cast<size_t>(chunkLength), result.checksum);
            result.pieceBytes += chunkLength;
            progress.Step(WholeMegabytes(n));
        }
    } catch (const FileError& error) {
        Fail(result, kStatusFileFailed, error.Description());
    }
    return result;
}

PieceResult TransferPipeline::VerifyPiece(ChunkSource& source, const SourceOpener& openOutput,
                                          const PieceSettings& settings, const TransferFlags& flags,
                                          TransferProgress& progress) {
    PieceResult result;
    const CipherUse ciphers = KeyCiphers(settings);
    auto output = OpenOutput(openOutput, result);
    if (!output) return result;
    std::int32_t requestLength = settings.bufferBytes;
    std::int32_t chunkLength = settings.bufferBytes;
    const size_t bufferSize = static_cast<size_t>(settings.bufferBytes);
    try {
        while (chunkLength == settings.bufferBytes && result.pieceBytes < settings.splitSize) {
            WaitWhilePaused(flags);
            if (Cancelled(flags)) {
                progress.Reset();
                break;
            }
            requestLength = RequestLength(requestLength, settings, result.pieceBytes);
            std::memset(buffers_[0].data(), 0, bufferSize);
            const std::int32_t n = source.Read(buffers_[0].data(), requestLength);
            chunkLength = n;
            result.pieceBytes += n;
            WaitWhilePaused(flags);
            if (Cancelled(flags)) {
                progress.Reset();
                break;
            }
            std::memset(buffers_[1].data(), 0, bufferSize);
            output->Read(buffers_[1].data(), settings.bufferBytes);
            if (settings.encrypt) DecryptBuffer(buffers_[1].data(), n, settings.kind, keys_, alternation_);
            if (std::memcmp(buffers_[0].data(), buffers_[1].data(), static_cast<size_t>(n)) != 0) {
                Fail(result, kStatusVerifyDifference, L"ベリファイ時に差異を発見しました");
                break;
            }
            progress.Step(WholeMegabytes(n));
        }
    } catch (const FileError& error) {
        Fail(result, kStatusFileFailed, error.Description());
    }
    output.reset();
    return result;
}

}  // namespace quendra::runner

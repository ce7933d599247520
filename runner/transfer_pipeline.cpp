#include "runner/transfer_pipeline.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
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

std::int32_t WholeMegabytes(std::int64_t bytes) {
    return static_cast<std::int32_t>(bytes / kMegabyte);
}

bool Cancelled(const TransferFlags& flags) {
    return flags.cancel.load(std::memory_order_acquire);
}

// The pause rule of every worker: no data move while the dialog is paused.
template <typename Lock>
void WaitWhilePaused(const TransferFlags& flags, FastCondition* wake, Lock* lock) {
    while (flags.paused.load(std::memory_order_acquire) && !Cancelled(flags)) {
        if (wake != nullptr) {
            wake->wait_for(*lock, kPausedStep);
        } else {
            std::this_thread::sleep_for(kPausedStep);
        }
    }
}

void WaitWhilePaused(const TransferFlags& flags) {
    WaitWhilePaused<std::unique_lock<FastMutex>>(flags, nullptr, nullptr);
}

void Fail(PieceResult& result, std::int32_t status, std::wstring text) {
    if (result.failed) return;
    result.failed = true;
    result.status = status;
    result.error = std::move(text);
}

// Closes an output that has already failed: its own failure to close adds nothing.
void CloseQuietly(ChunkSink& output) {
    try {
        output.Close();
    } catch (const FileError&) {
    }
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

// The stages hand over slots of this size: small enough that writing starts soon after reading
// and that the cipher's work stays in the cache, large enough that each call moves a lot.
constexpr std::int32_t kAutomaticSlotBytes = 4 * 1024 * 1024;
// Slots in flight at most: enough to keep every stage busy; more would only touch more memory.
constexpr size_t kMostSlots = 8;

TransferPipeline::TransferPipeline(std::int32_t slotBytes, unsigned threads)
    : slotBytes_(slotBytes), threads_(threads) {}

TransferPipeline::~TransferPipeline() { EndSource(); }

void TransferPipeline::ReserveBuffers(std::int32_t bytes) {
    for (auto& buffer : buffers_) {
        if (buffer.size < static_cast<size_t>(bytes)) {
            buffer = Buffer();
            buffer.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<size_t>(bytes));
            buffer.size = static_cast<size_t>(bytes);
        }
    }
}

void TransferPipeline::ReleaseBuffers() {
    for (auto& buffer : buffers_) buffer = Buffer();
}

SplitDataCipher& TransferPipeline::Cipher() {
    if (!cipher_) cipher_ = std::make_unique<SplitDataCipher>(threads_);
    return *cipher_;
}

// A whole number of MB that divides the buffer, so that the bars step by whole MB as before.
std::int32_t TransferPipeline::SlotBytes(std::int32_t bufferBytes) const {
    const std::int32_t wanted = slotBytes_ > 0 ? slotBytes_ : kAutomaticSlotBytes;
    if (bufferBytes <= wanted) return bufferBytes;
    const std::int32_t step = bufferBytes % kMegabyte == 0 && wanted % kMegabyte == 0 ? kMegabyte : kAutoChunk;
    for (std::int32_t size = wanted / step * step; size > step; size -= step) {
        if (bufferBytes % size == 0) return size;
    }
    return step;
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

// A share of a buffer: read into by the reader, encrypted and checksummed by the cipher's workers,
// written by the writer.
struct TransferPipeline::Slot {
    std::uint8_t* data = nullptr;
    std::int32_t length = 0;     // as stored
    std::uint32_t checksum = 0;  // of plain data, taken by the reader
    bool full = false;           // read and handed to the cipher, not yet taken
    bool last = false;           // the output file's data end here
    SplitDataCipher::Pass pass;
};

// The shared state of the reader and the consumers of one source file. The mutex orders the
// hand-over: the reader fills a slot outside it and publishes its length and flags under it; a
// consumer takes the oldest full slot under it, writes it outside it, and frees it under it again.
struct TransferPipeline::Reading {
    Reading(TransferPipeline& pipeline, ChunkSource& source, const PieceSettings& settings,
            const TransferFlags& flags, std::int64_t sourceBytes)
        : keys(pipeline.KeyCiphers(settings)),
          source(source),
          settings(settings),
          flags(flags),
          sourceLeft(sourceBytes) {}
    // The keys are the same for every output file of the source: they stay scheduled while the
    // reader runs ahead from one file into the next, and the workers only read them.
    const CipherUse keys;
    FastMutex mutex;
    FastCondition changed;
    std::vector<std::unique_ptr<Slot>> slots;
    ChunkSource& source;
    const PieceSettings settings;
    const TransferFlags flags;
    std::int64_t sourceLeft;            // written by the reader only
    size_t takeIndex = 0;               // the consumers' next slot
    SplitDataCipher* cipher = nullptr;  // encrypts and checksums each slot of an encrypted source
    bool readerRunning = true;
    bool stop = false;                  // the source's consumers are through
    PieceResult failure;                // the reader's, met by the consumer that reaches it
    std::thread reader;
};

namespace {

std::int32_t UnitOf(CipherKind kind) {
    return kind == CipherKind::Camellia ? kCamelliaBlock : kind == CipherKind::Blowfish ? kBlowfishBlock : kAutoChunk;
}

// The cipher pads a short chunk to its unit with zero bytes; only that tail needs clearing.
void ClearPadding(std::uint8_t* buffer, std::int32_t length, CipherKind kind) {
    const std::int32_t unit = UnitOf(kind);
    const std::int32_t padded = (length + unit - 1) / unit * unit;
    std::memset(buffer + length, 0, static_cast<size_t>(padded - length));
}

}  // namespace

void TransferPipeline::ReadSource(Reading& reading) {
    const PieceSettings& settings = reading.settings;
    const TransferFlags& flags = reading.flags;
    const size_t slotCount = reading.slots.size();
    const std::int32_t slotBytes = SlotBytes(settings.bufferBytes);
    SplitDataCipher* cipher = reading.cipher;
    size_t fillIndex = 0;
    std::int64_t pieceBytes = 0;
    std::unique_lock lock(reading.mutex);
    try {
        while (!reading.stop && reading.sourceLeft > 0) {
            Slot& slot = *reading.slots[fillIndex];
            for (;;) {
                WaitWhilePaused(flags, &reading.changed, &lock);
                if (!slot.full || Cancelled(flags) || reading.stop) break;
                reading.changed.wait_for(lock, kPollStep);
            }
            if (Cancelled(flags) || reading.stop) break;
            lock.unlock();

            const std::int32_t requestLength =
                static_cast<std::int32_t>(std::min<std::int64_t>(slotBytes, settings.splitSize - pieceBytes));
            const std::int32_t n = reading.source.Read(slot.data, requestLength);
            std::int32_t stored = n;
            slot.checksum = 0;
            if (settings.encrypt) {
                ClearPadding(slot.data, n, settings.kind);
                stored = cipher->Start(slot.pass, slot.data, n, true, settings.kind, keys_, alternation_,
                                       settings.checksum);
            } else if (settings.checksum) {
                // Plain data are checksummed at once, while the read has left them in the cache:
                // handing them to the workers would cost more in hand-overs than it saves.
                slot.checksum = SplitChecksum(slot.data, static_cast<size_t>(n), 0);
            }
            pieceBytes += stored;
            reading.sourceLeft = n < requestLength ? 0 : reading.sourceLeft - n;

            lock.lock();
            slot.length = stored;
            slot.last = stored != requestLength || pieceBytes >= settings.splitSize || reading.sourceLeft <= 0;
            slot.full = true;
            reading.changed.notify_all();
            if (slot.last) {
                // Every output file starts the Auto alternation again, so that it decrypts on its own.
                pieceBytes = 0;
                alternation_ = 0;
            }
            fillIndex = (fillIndex + 1) % slotCount;
        }
    } catch (const FileError& error) {
        if (!lock.owns_lock()) lock.lock();
        Fail(reading.failure, kStatusFileFailed, error.Description());
    }
    if (!lock.owns_lock()) lock.lock();
    reading.readerRunning = false;
    reading.changed.notify_all();
}

void TransferPipeline::BeginSource(ChunkSource& source, const PieceSettings& settings, const TransferFlags& flags,
                                   std::int64_t sourceBytes) {
    EndSource();
    reading_ = std::make_unique<Reading>(*this, source, settings, flags, sourceBytes);
    Reading& reading = *reading_;
    // The two buffers become one ring of slots.
    const std::int32_t slotBytes = SlotBytes(settings.bufferBytes);
    for (auto& buffer : buffers_) {
        for (std::int32_t at = 0; at + slotBytes <= settings.bufferBytes; at += slotBytes) {
            reading.slots.push_back(std::make_unique<Slot>());
            reading.slots.back()->data = buffer.data() + at;
        }
    }
    if (reading.slots.size() > kMostSlots) reading.slots.resize(kMostSlots);
    if (settings.encrypt) reading.cipher = &Cipher();
    try {
        reading.reader = std::thread([this, &reading] { ReadSource(reading); });
    } catch (const std::system_error&) {
        // The first output file meets the failure once it exists, as when its own reader could not start.
        reading.readerRunning = false;
        Fail(reading.failure, kStatusThreadFailed, L"ファイル読み込み用スレッドの起動に失敗しました");
    }
}

void TransferPipeline::EndSource() {
    FinishClosing();
    if (!reading_) return;
    Reading& reading = *reading_;
    {
        std::lock_guard lock(reading.mutex);
        reading.stop = true;
        reading.changed.notify_all();
    }
    if (reading.reader.joinable()) reading.reader.join();
    // No slot may still be in the workers' hands when the buffers are used again.
    if (reading.cipher != nullptr) {
        for (const auto& slot : reading.slots) reading.cipher->Finish(slot->pass);
    }
    reading_.reset();
}

PieceResult TransferPipeline::TakePiece(ChunkSink* output, TransferProgress& progress, bool stepPerSlot) {
    PieceResult result;
    if (!reading_) return result;
    Reading& reading = *reading_;
    const TransferFlags& flags = reading.flags;
    std::uint32_t checksum = 0;
    std::unique_lock lock(reading.mutex);
    try {
        for (;;) {
            Slot& slot = *reading.slots[reading.takeIndex];
            WaitWhilePaused(flags, &reading.changed, &lock);
            reading.changed.wait_for(lock, kPollStep,
                                     [&] { return slot.full || !reading.readerRunning || Cancelled(flags); });
            if (Cancelled(flags)) {
                progress.Reset();
                break;
            }
            if (ClosingFailed()) break;
            if (!slot.full) {
                if (reading.readerRunning) continue;
                if (reading.failure.failed) Fail(result, reading.failure.status, reading.failure.error);
                break;
            }
            const std::int32_t length = slot.length;
            const bool last = slot.last;
            lock.unlock();
            checksum ^= slot.checksum;
            if (reading.cipher != nullptr) checksum ^= reading.cipher->Finish(slot.pass);
            if (output != nullptr) output->Write(slot.data, length);
            if (stepPerSlot) progress.Step(WholeMegabytes(length));
            lock.lock();
            result.pieceBytes += length;
            slot.full = false;
            reading.takeIndex = (reading.takeIndex + 1) % reading.slots.size();
            reading.changed.notify_all();
            if (last) break;
        }
    } catch (const FileError& error) {
        Fail(result, kStatusFileFailed, error.Description());
    }
    result.checksum = checksum;
    return result;
}

// One flush before the close puts the whole output on the medium (one per slot would empty the
// drive's cache every few MB); it runs while the next output is written, so that the drive writes
// one file out while the next one is copied.
struct TransferPipeline::Closing {
    std::unique_ptr<ChunkSink> output;
    PieceResult result;
    std::atomic<bool> failed{false};  // set once the failure is in result
    std::thread thread;

    void Run() {
        try {
            output->Flush();
            output->Close();
        } catch (const FileError& error) {
            Fail(result, kStatusFileFailed, error.Description());
            CloseQuietly(*output);
            failed.store(true, std::memory_order_release);
        }
    }
};

void TransferPipeline::StartClosing(std::unique_ptr<ChunkSink> output) {
    closing_ = std::make_unique<Closing>();
    closing_->output = std::move(output);
    try {
        closing_->thread = std::thread([closing = closing_.get()] { closing->Run(); });
    } catch (const std::system_error&) {
        closing_->Run();
    }
}

bool TransferPipeline::ClosingFailed() const {
    return closing_ && closing_->failed.load(std::memory_order_acquire);
}

PieceResult TransferPipeline::FinishClosing() {
    if (!closing_) return {};
    if (closing_->thread.joinable()) closing_->thread.join();
    PieceResult result = std::move(closing_->result);
    closing_.reset();
    return result;
}

PieceResult TransferPipeline::WritePiece(const SinkOpener& openOutput, TransferProgress& progress) {
    // An earlier output that could not be closed ends the source before this one exists.
    if (ClosingFailed()) return FinishClosing();
    PieceResult result;
    auto output = OpenOutput(openOutput, result);
    if (!output) {
        const PieceResult closed = FinishClosing();
        return closed.failed ? closed : result;
    }
    result = TakePiece(output.get(), progress, true);
    if (const PieceResult closed = FinishClosing(); closed.failed) {
        try {
            output->Remove();
        } catch (const FileError&) {
        }
        return closed;
    }
    if (result.failed) {
        CloseQuietly(*output);
        return result;
    }
    StartClosing(std::move(output));
    return result;
}

PieceResult TransferPipeline::SkipPiece(TransferProgress& progress) {
    // A kept output of an encrypted set was stored encrypted and padded: its line in the restore
    // information describes those bytes, which the reader has made as for a written output.
    const bool checksum = reading_ && reading_->settings.checksum;
    PieceResult result = TakePiece(nullptr, progress, checksum);
    if (!checksum) {
        const std::int64_t splitSize = reading_ ? reading_->settings.splitSize : 0;
        if (!result.failed) progress.Step(WholeMegabytes(splitSize));
        // Nothing of a kept output is recorded without restore information.
        result.pieceBytes = 0;
        result.checksum = 0;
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
    // Slot by slot: the source's slot in the first buffer, the output's at the same place of the
    // second. The output's slots are decrypted on the workers while the next slots are read, and
    // compared in their order.
    const std::int32_t slotBytes = SlotBytes(settings.bufferBytes);
    const size_t slotCount = std::min(kMostSlots, static_cast<size_t>(settings.bufferBytes / slotBytes));
    struct Compare {
        size_t slot;
        std::int32_t length;
    };
    std::vector<std::unique_ptr<SplitDataCipher::Pass>> passes(slotCount);
    for (auto& pass : passes) pass = std::make_unique<SplitDataCipher::Pass>();
    std::deque<Compare> pending;
    size_t next = 0;
    SplitDataCipher* cipher = settings.encrypt ? &Cipher() : nullptr;
    // Compares the oldest slot read; false when it differs.
    auto compareOldest = [&] {
        const Compare oldest = pending.front();
        pending.pop_front();
        if (cipher != nullptr) cipher->Finish(*passes[oldest.slot]);
        const size_t at = oldest.slot * static_cast<size_t>(slotBytes);
        if (std::memcmp(buffers_[0].data() + at, buffers_[1].data() + at, static_cast<size_t>(oldest.length)) != 0) {
            Fail(result, kStatusVerifyDifference, L"ベリファイ時に差異を発見しました");
            return false;
        }
        progress.Step(WholeMegabytes(oldest.length));
        return true;
    };
    std::int32_t chunkLength = slotBytes;
    try {
        bool same = true;
        while (same && chunkLength == slotBytes && result.pieceBytes < settings.splitSize) {
            WaitWhilePaused(flags);
            if (Cancelled(flags)) {
                progress.Reset();
                break;
            }
            if (pending.size() == slotCount && !compareOldest()) break;
            const size_t at = next * static_cast<size_t>(slotBytes);
            std::uint8_t* sourceSlot = buffers_[0].data() + at;
            std::uint8_t* storedSlot = buffers_[1].data() + at;
            const auto requestLength =
                static_cast<std::int32_t>(std::min<std::int64_t>(slotBytes, settings.splitSize - result.pieceBytes));
            const std::int32_t n = source.Read(sourceSlot, requestLength);
            chunkLength = n;
            result.pieceBytes += n;
            WaitWhilePaused(flags);
            if (Cancelled(flags)) {
                progress.Reset();
                break;
            }
            // A short output must not be compared with what an earlier slot left in the buffer.
            const std::int32_t got = output->Read(storedSlot, slotBytes);
            const std::int32_t decrypted = std::min(slotBytes, n + kAutoChunk);
            if (got < decrypted) std::memset(storedSlot + got, 0, static_cast<size_t>(decrypted - got));
            if (cipher != nullptr) {
                cipher->StartDecrypt(*passes[next], storedSlot, n, settings.kind, keys_, alternation_, false);
            }
            pending.push_back({next, n});
            next = (next + 1) % slotCount;
            if (chunkLength != slotBytes || result.pieceBytes >= settings.splitSize) {
                while (same && !pending.empty()) same = compareOldest();
            }
        }
    } catch (const FileError& error) {
        // The slots read before the failure are compared first, as a pass that compares each slot
        // before it reads the next would have.
        bool same = true;
        while (same && !pending.empty()) same = compareOldest();
        Fail(result, kStatusFileFailed, error.Description());
    }
    // No slot may still be in the workers' hands when the buffers are used again.
    if (cipher != nullptr) {
        for (const auto& pass : passes) cipher->Finish(*pass);
    }
    output.reset();
    return result;
}

}  // namespace quendra::runner

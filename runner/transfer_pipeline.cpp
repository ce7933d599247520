#include "runner/transfer_pipeline.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "runner/file_error.h"
#include "runner/output_check.h"
#include "runner/split_job.h"
#include "runner/transfer_lanes.h"
#include "shared/failure_text.h"
#include "shared/set_rules.h"
#include "shared/split_set.h"
#include "shared/thread_start.h"

namespace quendra::runner {

namespace {

using namespace std::chrono_literals;

constexpr auto kPausedStep = 250ms;

std::int32_t WholeMegabytes(std::int64_t bytes) {
    return static_cast<std::int32_t>(bytes / kMegabyte);
}

bool Paused(const TransferFlags& flags) {
    return flags.paused.load(std::memory_order_acquire) && !Cancelled(flags);
}

// The pause rule of a lane's stages: no data move while the dialog is paused. A stopped lane ends
// the wait: whoever stopped it waits for its stages to end, and that may be the dialog's own thread,
// which then takes no resume.
void WaitWhilePaused(const TransferFlags& flags, FastCondition& wake, std::unique_lock<FastMutex>& lock,
                     const bool& stop) {
    while (Paused(flags) && !stop) wake.wait_for(lock, kPausedStep);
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

PieceResult CurrentFailure() {
    PieceResult result;
    try {
        throw;
    } catch (const FileError& error) {
        Fail(result, kStatusFileFailed, error.Description());
    } catch (...) {
        Fail(result, kStatusFileFailed, CurrentFailureText());
    }
    return result;
}

TransferPipeline::TransferPipeline(std::int32_t slotBytes, unsigned threads)
    : slotBytes_(slotBytes), threads_(threads) {}

TransferPipeline::~TransferPipeline() {
    EndSource();
    AwaitTouch();
}

void TransferPipeline::ReserveBuffers(std::int32_t bytes) {
    AwaitTouch();
    bool fresh = false;
    for (auto& buffer : buffers_) {
        if (buffer.size < static_cast<size_t>(bytes)) {
            buffer = Buffer();
            buffer.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<size_t>(bytes));
            buffer.size = static_cast<size_t>(bytes);
            fresh = true;
        }
    }
    if (!fresh) return;
    // The system gives a page its memory at its first write, slowly on a busy host, and the first
    // reads would wait for that one slot after the other on the digest's path: the slots' pages are
    // written once beforehand, all at once, while the source and the side files are opened.
    const std::int32_t slotBytes = SlotBytes(bytes);
    const std::vector<std::uint8_t*> slotData = SlotData(bytes);
    touching_.reserve(slotData.size());  // a started thread must find its place
    for (std::uint8_t* data : slotData) {
        std::thread thread;
        // Refused: the first read into the slot touches its pages instead. Nothing in it can throw.
        if (StartThread(thread, [data, slotBytes] { std::memset(data, 0, static_cast<size_t>(slotBytes)); })) {
            touching_.push_back(std::move(thread));
        }
    }
}

void TransferPipeline::AwaitTouch() {
    for (std::thread& thread : touching_) thread.join();
    touching_.clear();
}

void TransferPipeline::ReleaseBuffers() {
    AwaitTouch();
    for (auto& buffer : buffers_) buffer = Buffer();
}

// The two buffers as one set of slots, in the order they are dealt out to the lanes.
std::vector<std::uint8_t*> TransferPipeline::SlotData(std::int32_t bufferBytes) {
    const std::int32_t slotBytes = SlotBytes(bufferBytes);
    std::vector<std::uint8_t*> slotData;
    for (auto& buffer : buffers_) {
        for (std::int32_t at = 0; at + slotBytes <= bufferBytes && slotData.size() < kMostSlots; at += slotBytes) {
            slotData.push_back(buffer.data() + at);
        }
    }
    return slotData;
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

TransferPipeline::CipherUse TransferPipeline::KeyCiphers(const PieceSettings& settings) {
    if (settings.encrypt) {
        // The key caches would otherwise leave a fresh table unscheduled when they still hold this key.
        CamelliaRelease();
        BlowfishRelease();
        CamelliaSetKey(keys_.camellia, settings.keyText, 256);
        BlowfishSetKey(keys_.blowfish, settings.keyText);
    }
    return CipherUse(settings.encrypt);
}

namespace {

// The cipher pads a short chunk to its unit with zero bytes; only that tail needs clearing.
void ClearPadding(std::uint8_t* buffer, std::int32_t length, CipherKind kind) {
    const std::int32_t unit = CipherUnitBytes(kind);
    const std::int32_t padded = (length + unit - 1) / unit * unit;
    std::memset(buffer + length, 0, static_cast<size_t>(padded - length));
}

}  // namespace

void TransferPipeline::ReadLane(Reading& reading, size_t laneIndex) {
    Lane& lane = reading.lanes[laneIndex];
    const PieceSettings& settings = reading.settings;
    const TransferFlags& flags = reading.flags;
    const size_t slotCount = lane.slots.size();
    const std::int32_t slotBytes = SlotBytes(settings.bufferBytes);
    SplitDataCipher* cipher = reading.cipher;
    size_t fillIndex = 0;
    bool sourceEnded = false;
    std::unique_lock lock(lane.mutex);
    try {
        for (size_t output = laneIndex; output < reading.outputCount && !sourceEnded; output += reading.laneCount) {
            const std::int64_t start = static_cast<std::int64_t>(output) * settings.splitSize;
            const std::int64_t share = std::min(settings.splitSize, reading.sourceBytes - start);
            // Every output file starts the Auto alternation again, so that it decrypts on its own.
            int alternation = 0;
            for (std::int64_t done = 0; done < share;) {
                Slot& slot = *lane.slots[fillIndex];
                for (;;) {
                    WaitWhilePaused(flags, lane.changed, lock, lane.stop);
                    const bool taken = !slot.full && !slot.digestPending && !slot.piecePending;
                    if (taken || Cancelled(flags) || lane.stop) break;
                    lane.changed.wait_for(lock, kPollStep);
                }
                if (Cancelled(flags) || lane.stop) {
                    sourceEnded = true;
                    break;
                }
                lock.unlock();

                const auto requestLength = static_cast<std::int32_t>(std::min<std::int64_t>(slotBytes, share - done));
                const std::int32_t n =
                    reading.source.ReadAt(reading.firstOffset + start + done, slot.data, requestLength);
                const bool outputEnds = n < requestLength || done + n >= share;
                if (settings.checksum && !reading.digestThread &&
                    !reading.sourceDigest.Feed(output, slot.data, static_cast<size_t>(n), outputEnds, flags.cancel)) {
                    lock.lock();
                    sourceEnded = true;
                    break;
                }
                std::int32_t stored = n;
                slot.checksum = 0;
                if (settings.encrypt) {
                    ClearPadding(slot.data, n, settings.kind);
                    // With the digest's thread the slot goes to the cipher from there, after its digest.
                    if (!reading.digestThread) {
                        stored = cipher->Start(slot.pass, slot.data, n, true, settings.kind, keys_, alternation,
                                               settings.checksum);
                    }
                } else if (settings.checksum) {
                    // Plain data are checksummed at once, while the read has left them in the cache:
                    // handing them to the workers would cost more in hand-overs than it saves.
                    slot.checksum = SplitChecksum(slot.data, static_cast<size_t>(n), 0);
                }
                done += n;
                sourceEnded = n < requestLength;

                lock.lock();
                slot.length = stored;
                slot.last = sourceEnded || done >= share;
                slot.full = true;
                slot.digestPending = reading.digestThread;
                slot.piecePending = reading.pieceThread;
                lane.changed.notify_all();
                fillIndex = (fillIndex + 1) % slotCount;
                if (sourceEnded) break;
            }
        }
    } catch (...) {
        const PieceResult failure = CurrentFailure();
        // The outputs after this lane's would wait for its turn for ever.
        reading.sourceDigest.Abandon();
        if (!lock.owns_lock()) lock.lock();
        Fail(lane.failure, failure.status, failure.error);
    }
    if (!lock.owns_lock()) lock.lock();
    lane.readerRunning = false;
    lane.changed.notify_all();
}

void TransferPipeline::BeginSource(PositionedSource& source, const PieceSettings& settings,
                                   const TransferFlags& flags, std::int64_t sourceBytes, std::int64_t firstOffset) {
    EndSource();
    reading_ = std::make_unique<Reading>(*this, source, settings, flags, sourceBytes, firstOffset);
    Reading& reading = *reading_;
    AwaitTouch();
    // The two buffers become one set of slots, dealt out to the lanes in turn.
    const std::vector<std::uint8_t*> slotData = SlotData(settings.bufferBytes);
    // The source's digest takes the outputs one after the other: a lane waits for the turn of its
    // output, so with the digests fewer lanes, each with more slots to read ahead into, go faster.
    const size_t digestLanes = std::min(slotData.size(), std::max<size_t>(2, slotData.size() / kDigestLaneSlots));
    reading.laneCount = std::min(kMostLanes, settings.checksum ? digestLanes : slotData.size());
    for (size_t i = 0; i < slotData.size(); ++i) {
        auto& slots = reading.lanes[i % reading.laneCount].slots;
        slots.push_back(std::make_unique<Slot>());
        slots.back()->data = slotData[i];
    }
    if (settings.encrypt) reading.cipher = &Cipher();
    // Without a thread of its own the readers take the digest instead, and without one for the
    // pieces the writers take theirs.
    if (settings.checksum) {
        reading.pieceDigests.assign(reading.outputCount, std::nullopt);
        const auto startDigest = [this, &reading](std::thread& thread, void (TransferPipeline::*digest)(Reading&),
                                                  bool& ended) {
            return StartThread(thread, [this, &reading, digest, &ended] {
                try {
                    (this->*digest)(reading);
                } catch (...) {
                    const PieceResult failure = CurrentFailure();
                    {
                        std::lock_guard lock(reading.piecesMutex);
                        if (!reading.digestFailure.failed) reading.digestFailure = failure;
                    }
                    // Readers wait for the digests to take their slots: without them the reading ends.
                    StopSource();
                }
                EndDigestThread(reading, ended);
            });
        };
        reading.digestThread = startDigest(reading.digester, &TransferPipeline::DigestSlots, reading.digesterEnded);
        if (reading.digestThread) {
            reading.pieceThread =
                startDigest(reading.pieceDigester, &TransferPipeline::DigestPieces, reading.pieceDigesterEnded);
        }
    }
    for (size_t i = 0; i < reading.laneCount; ++i) {
        Lane& lane = reading.lanes[i];
        if (!StartThread(lane.reader, [this, &reading, i] { ReadLane(reading, i); })) {
            // The lane's first output file meets the failure once it exists, as when its own reader
            // could not start.
            lane.readerRunning = false;
            Fail(lane.failure, kStatusThreadFailed, L"ファイル読み込み用スレッドの起動に失敗しました");
        }
    }
}

void TransferPipeline::StopSource() {
    if (!reading_) return;
    reading_->sourceDigest.Abandon();
    for (Lane& lane : reading_->lanes) {
        std::lock_guard lock(lane.mutex);
        lane.stop = true;
        lane.changed.notify_all();
    }
}

void TransferPipeline::EndSource() {
    if (!reading_) return;
    Reading& reading = *reading_;
    StopSource();
    if (reading.digester.joinable()) reading.digester.join();
    if (reading.pieceDigester.joinable()) reading.pieceDigester.join();
    for (Lane& lane : reading.lanes) {
        if (lane.reader.joinable()) lane.reader.join();
        // An output written ahead of a turn that never came has no row and no line: it goes.
        if (lane.ahead) {
            if (lane.ahead->thread.joinable()) lane.ahead->thread.join();
            if (lane.ahead->output) {
                try {
                    lane.ahead->output->Remove();
                } catch (...) {
                }
            }
            lane.ahead.reset();
        }
    }
    // No slot may still be in the workers' hands when the buffers are used again.
    if (reading.cipher != nullptr) {
        for (Lane& lane : reading.lanes) {
            for (const auto& slot : lane.slots) reading.cipher->Settle(slot->pass);
        }
    }
    reading_.reset();
}

PieceResult TransferPipeline::TakePiece(Lane& lane, size_t index, ChunkSink* output, TransferProgress& progress,
                                        bool stepPerSlot, bool* unfinished) {
    PieceResult result;
    const TransferFlags& flags = reading_->flags;
    SplitDataCipher* cipher = reading_->cipher;
    const bool digest = reading_->settings.checksum;
    const bool digestHere = digest && !reading_->pieceThread;
    // An encrypted slot is ready once the digests' threads have been through it: the source's hands
    // it to the cipher, the pieces' finishes its pass.
    const bool cipherFollowsDigest = cipher != nullptr && reading_->digestThread;
    const bool finishedByPieces = cipherFollowsDigest && reading_->pieceThread;
    bool whole = false;
    std::uint32_t checksum = 0;
    Sha256 stored;
    std::unique_lock lock(lane.mutex);
    try {
        for (;;) {
            Slot& slot = *lane.slots[lane.takeIndex];
            WaitWhilePaused(flags, lane.changed, lock, lane.stop);
            const auto ready = [&] {
                return slot.full && !(cipherFollowsDigest && slot.digestPending) &&
                       !(finishedByPieces && slot.piecePending);
            };
            lane.changed.wait_for(lock, kPollStep, [&] {
                return ready() || (!slot.full && !lane.readerRunning) || lane.stop || Cancelled(flags);
            });
            if (Cancelled(flags)) {
                progress.Reset();
                break;
            }
            if (lane.stop) break;
            if (!slot.full) {
                if (lane.readerRunning) continue;
                if (lane.failure.failed) Fail(result, lane.failure.status, lane.failure.error);
                break;
            }
            if (!ready()) continue;
            const std::int32_t length = slot.length;
            const bool last = slot.last;
            lock.unlock();
            checksum ^= slot.checksum;
            if (cipher != nullptr && !finishedByPieces) checksum ^= cipher->Finish(slot.pass);
            if (digestHere) stored.Update(slot.data, static_cast<size_t>(length));
            if (output != nullptr) output->Write(slot.data, length);
            if (stepPerSlot) progress.Step(WholeMegabytes(length));
            lock.lock();
            result.pieceBytes += length;
            slot.full = false;
            lane.takeIndex = (lane.takeIndex + 1) % lane.slots.size();
            lane.changed.notify_all();
            if (last) {
                whole = true;
                break;
            }
        }
    } catch (const FileError& error) {
        Fail(result, kStatusFileFailed, error.Description());
    }
    result.checksum = checksum;
    if (cipherFollowsDigest && !whole && !result.failed) {
        // A digest's thread that failed stopped the source before this piece's slots were through.
        if (lock.owns_lock()) lock.unlock();
        std::lock_guard pieces(reading_->piecesMutex);
        if (reading_->digestFailure.failed) Fail(result, reading_->digestFailure.status, reading_->digestFailure.error);
    }
    if (digestHere) {
        result.digest = stored.Final();
    } else if (digest && whole && !result.failed) {
        if (lock.owns_lock()) lock.unlock();
        PieceResult failure;
        if (const std::optional<Sha256Digest> pieceDigest = AwaitPieceDigest(index, &failure)) {
            result.digest = *pieceDigest;
        } else if (failure.failed) {
            Fail(result, failure.status, failure.error);
        } else {
            // A stop that may reach this output's lane only after the digests' threads saw it.
            *unfinished = true;
        }
    }
    return result;
}

// One flush before the close puts the whole output on the medium (one per slot would empty the
// drive's cache every few MB); the other lanes write the next outputs meanwhile.
PieceResult TransferPipeline::RunPiece(Lane& lane, size_t index, const SinkOpener& openOutput,
                                       TransferProgress& progress, std::unique_ptr<ChunkSink>& output) {
    PieceResult result;
    try {
        output = OpenOutput(openOutput, result);
        if (!output) return result;
        bool unfinished = false;
        result = TakePiece(lane, index, output.get(), progress, true, &unfinished);
        bool abandoned = unfinished || Cancelled(reading_->flags);
        {
            std::lock_guard lock(lane.mutex);
            abandoned = abandoned || lane.stop;
        }
        if (result.failed || abandoned) {
            CloseQuietly(*output);
            return result;
        }
        try {
            output->Flush();
            output->Close();
        } catch (const FileError& error) {
            Fail(result, kStatusFileFailed, error.Description());
            CloseQuietly(*output);
        }
    } catch (...) {
        // A failure of the system's file calls leaves what was written; anything else leaves no
        // output of unknown content under the piece's name.
        result = CurrentFailure();
        if (output) {
            try {
                output->Remove();
            } catch (...) {
            }
            output.reset();
        }
    }
    return result;
}

TransferPipeline::Lane& TransferPipeline::TakeNext(std::optional<PieceResult>& writtenAhead,
                                                   TransferProgress& progress, size_t* taken) {
    Reading& reading = *reading_;
    const size_t index = reading.nextIndex++;
    *taken = index;
    Lane& lane = reading.lanes[index % reading.laneCount];
    if (lane.ahead && lane.ahead->index == index) {
        const std::unique_ptr<Ahead> ahead = std::move(lane.ahead);
        ahead->progress.Pass(progress);
        ahead->thread.join();
        writtenAhead = std::move(ahead->result);
    }
    return lane;
}

PieceResult TransferPipeline::WritePiece(const SinkOpener& openOutput, TransferProgress& progress) {
    if (!reading_) return {};
    std::optional<PieceResult> writtenAhead;
    size_t index = 0;
    Lane& lane = TakeNext(writtenAhead, progress, &index);
    if (writtenAhead) return std::move(*writtenAhead);
    std::unique_ptr<ChunkSink> output;
    return RunPiece(lane, index, openOutput, progress, output);
}

std::optional<Sha256Digest> TransferPipeline::SourceDigest() {
    if (!reading_ || !reading_->settings.checksum) return std::nullopt;
    Reading& reading = *reading_;
    if (!reading.digestThread) return reading.sourceDigest.Result(reading.outputCount);
    // Every output taken: every slot of the source has been read, and the thread can finish.
    if (reading.nextIndex != reading.outputCount || Cancelled(reading.flags)) return std::nullopt;
    if (reading.digester.joinable()) reading.digester.join();
    return reading.digesterResult;
}

size_t TransferPipeline::MostAhead() const {
    return reading_ ? reading_->laneCount - 1 : 0;
}

void TransferPipeline::WriteAhead(const SinkOpener& openOutput, TransferProgress& total, size_t step) {
    if (!reading_) return;
    Reading& reading = *reading_;
    const size_t index = reading.nextIndex + step;
    if (step == 0 || step >= reading.laneCount || index >= reading.outputCount || Cancelled(reading.flags)) return;
    // The outputs in turn and ahead are never more than the lanes, so each has a lane of its own.
    Lane& lane = reading.lanes[index % reading.laneCount];
    if (lane.ahead) return;
    auto ahead = std::make_unique<Ahead>(index, total);
    // RunPiece turns every failure into its result.
    const bool started = StartThread(ahead->thread, [this, &lane, index, openOutput, job = ahead.get()] {
        job->result = RunPiece(lane, index, openOutput, job->progress, job->output);
    });
    if (!started) return;  // written at its turn instead
    lane.ahead = std::move(ahead);
}

PieceResult TransferPipeline::SkipPiece(TransferProgress& progress) {
    if (!reading_) return {};
    std::optional<PieceResult> writtenAhead;
    size_t index = 0;
    Lane& lane = TakeNext(writtenAhead, progress, &index);
    if (writtenAhead) return std::move(*writtenAhead);
    // A kept output of an encrypted set was stored encrypted and padded: its line in the restore
    // information describes those bytes, which the reader has made as for a written output.
    const bool checksum = reading_->settings.checksum;
    bool unfinished = false;
    PieceResult result = TakePiece(lane, index, nullptr, progress, checksum, &unfinished);
    if (!checksum) {
        if (!result.failed) progress.Step(WholeMegabytes(reading_->settings.splitSize));
        // Nothing of a kept output is recorded without restore information.
        result.pieceBytes = 0;
        result.checksum = 0;
    }
    return result;
}

PieceResult TransferPipeline::VerifyPiece(PositionedSource& source, std::int64_t sourceOffset,
                                          std::int64_t shareBytes, const SourceOpener& openOutput,
                                          const PieceSettings& settings, const TransferFlags& flags,
                                          TransferProgress& progress) {
    AwaitTouch();
    PieceResult result;
    const CipherUse ciphers = KeyCiphers(settings);
    auto output = OpenOutput(openOutput, result);
    if (!output) return result;
    const std::int32_t slotBytes = SlotBytes(settings.bufferBytes);
    // As many pairs of slots as the lanes of a split have slots.
    const size_t pairs = std::min(kMostSlots, static_cast<size_t>(settings.bufferBytes / slotBytes));
    return CheckOutput({source, *output, sourceOffset, shareBytes, settings, flags, progress,
                        settings.encrypt ? &Cipher() : nullptr, keys_, slotBytes, buffers_[0].data(),
                        buffers_[1].data(), pairs, kMostLanes});
}

}  // namespace quendra::runner

// The lanes' state inside the transfer pipeline: its slots, lanes, outputs written ahead and the
// reading of one source, shared by the pipeline's own sources only.
#pragma once

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "runner/held_progress.h"
#include "runner/ordered_digest.h"
#include "runner/transfer_pipeline.h"

namespace quendra::runner {

// Every wait looks at the flags at least this often; a hand-over ends it early.
inline constexpr auto kPollStep = std::chrono::milliseconds(10);

inline bool Cancelled(const TransferFlags& flags) {
    return flags.cancel.load(std::memory_order_acquire);
}

// The stages hand over slots of this size: small enough that writing starts soon after reading
// and that the cipher's work stays in the cache, large enough that each call moves a lot.
inline constexpr std::int32_t kAutomaticSlotBytes = 4 * 1024 * 1024;
// Slots in flight at most: enough to keep every stage busy; more would only touch more memory.
inline constexpr size_t kMostSlots = 8;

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

// A share of a buffer: read into by the reader, encrypted and checksummed by the cipher's workers,
// written by the writer.
struct TransferPipeline::Slot {
    std::uint8_t* data = nullptr;
    std::int32_t length = 0;     // as stored
    std::uint32_t checksum = 0;  // of plain data, taken by the reader
    bool full = false;           // read and handed to the cipher, not yet taken
    bool last = false;           // the output file's data end here
    // Data the source's digest has yet to take: not to be read into. With its thread, an encrypted
    // slot goes to the cipher from there, and then to the pieces' thread, which finishes its cipher
    // pass and takes its digest: not to be written before.
    bool digestPending = false;
    bool piecePending = false;  // data the pieces' digests have yet to take: not to be read into
    SplitDataCipher::Pass pass;
};

// Output file N goes through lane N modulo the lane count. The mutex orders the hand-over: the reader
// fills a slot outside it and publishes its length and flags under it; a consumer takes the oldest
// full slot under it, writes it outside it, and frees it under it again.
struct TransferPipeline::Lane {
    FastMutex mutex;
    FastCondition changed;
    std::vector<std::unique_ptr<Slot>> slots;
    size_t takeIndex = 0;  // the consumers' next slot
    bool readerRunning = true;
    bool stop = false;    // the source's consumers are through
    PieceResult failure;  // the reader's, met by the consumer that reaches it
    std::thread reader;
    std::unique_ptr<Ahead> ahead;  // the lane's output written ahead, until it is taken
};

// An output file written ahead on a thread of its own.
struct TransferPipeline::Ahead {
    Ahead(size_t index, TransferProgress& total) : index(index), progress(total) {}
    size_t index;
    HeldProgress progress;
    PieceResult result;
    std::unique_ptr<ChunkSink> output;
    std::thread thread;
};

// Up to eight lanes write as many files at once: the copies into the file system and the outputs'
// flushes run beside each other, and the drive gets enough writes at a time to keep it busy.
inline constexpr size_t kMostLanes = 8;
inline constexpr size_t kDigestLaneSlots = 4;

// The shared state of the lanes of one source file.
struct TransferPipeline::Reading {
    Reading(TransferPipeline& pipeline, PositionedSource& source, const PieceSettings& settings,
            const TransferFlags& flags, std::int64_t sourceBytes, std::int64_t firstOffset)
        : keys(pipeline.KeyCiphers(settings)),
          source(source),
          settings(settings),
          flags(flags),
          sourceBytes(sourceBytes),
          firstOffset(firstOffset),
          outputCount(settings.splitSize > 0
                          ? static_cast<size_t>((sourceBytes + settings.splitSize - 1) / settings.splitSize)
                          : 0) {}
    // The keys are the same for every output file of the source: they stay scheduled while the
    // readers run ahead from one file into the next, and the workers only read them.
    const CipherUse keys;
    PositionedSource& source;
    const PieceSettings settings;
    const TransferFlags flags;
    const std::int64_t sourceBytes;
    const std::int64_t firstOffset;
    const size_t outputCount;
    SplitDataCipher* cipher = nullptr;  // encrypts and checksums each slot of an encrypted source
    Lane lanes[kMostLanes];
    size_t laneCount = 0;  // the lanes in use: as many as there are slots, at most all
    size_t nextIndex = 0;  // the output file that the next WritePiece or SkipPiece takes
    // The source's digest, with the checksums: the plain data are taken from the slots in order by a
    // thread of its own, so that the lanes read and write their outputs at once; that thread also
    // hands each slot of an encrypted source to the cipher once it has the slot's plain bytes.
    // Without the thread, the readers take it before their slots are encrypted, each waiting for
    // its output's turn.
    OrderedDigest sourceDigest;
    bool digestThread = false;
    std::thread digester;
    Sha256 digesterHash;
    std::optional<Sha256Digest> digesterResult;
    // The pieces' digests, beside the source's: a second thread takes the slots in the same order
    // (encrypted ones once their cipher pass is through), so that the writers only write and the
    // source's digest, the one stage that cannot be shared out, never waits for a writer. The first
    // output's digest of plain data is the source's state at its end.
    bool pieceThread = false;
    std::thread pieceDigester;
    FastMutex piecesMutex;
    FastCondition piecesChanged;
    std::vector<std::optional<Sha256Digest>> pieceDigests;  // by output
    PieceResult digestFailure;                              // the first of either thread's, under piecesMutex
    bool digesterEnded = false;                             // the source's thread: no more piece digests from it
    bool pieceDigesterEnded = false;                        // the pieces' thread likewise
};

template <typename Reading>
inline void PublishPieceDigest(Reading& reading, size_t output, const Sha256Digest& digest) {
    std::lock_guard lock(reading.piecesMutex);
    reading.pieceDigests[output] = digest;
    reading.piecesChanged.notify_all();
}

// A digest thread's last act, however it ends: the writers waiting for its digests stop waiting.
template <typename Reading>
inline void EndDigestThread(Reading& reading, bool& ended) {
    std::lock_guard lock(reading.piecesMutex);
    ended = true;
    reading.piecesChanged.notify_all();
}

}  // namespace quendra::runner

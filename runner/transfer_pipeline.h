// The workers that move a source file's data: lanes, each a reader (with the cipher's workers)
// that runs through its share of the source's output files and the writer or skip worker of each
// of those files, and the verification's ranges, each comparing a run of an output's slots.
// Portable: the files, the progress bars and the flags come in through small interfaces.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shared/cipher.h"
#include "shared/parallel_cipher.h"
#include "shared/sha256.h"

namespace quendra::runner {

// Reads and writes raise FileError.
// A source read at given offsets, by several readers at once.
class PositionedSource {
public:
    virtual ~PositionedSource() = default;
    // Up to length bytes from offset on; fewer only at the end of the data.
    virtual std::int32_t ReadAt(std::int64_t offset, std::uint8_t* buffer, std::int32_t length) = 0;
};

class ChunkSink {
public:
    virtual ~ChunkSink() = default;
    virtual void Write(const std::uint8_t* bytes, std::int32_t length) = 0;
    // Puts the output on the medium, in its final state.
    virtual void Flush() = 0;
    virtual void Close() = 0;
    // Closes and deletes an output written ahead whose turn never came.
    virtual void Remove() = 0;
};

// Creates the output file; null with the system's text in *error when it cannot.
using SinkOpener = std::function<std::unique_ptr<ChunkSink>(std::wstring* error)>;
// Opens an output file for reading back; null with the system's text in *error when it cannot.
using SourceOpener = std::function<std::unique_ptr<PositionedSource>(std::wstring* error)>;

// The bars of the progress dialog, as the workers move them (from their own threads): the output
// file's bar and the whole run's.
class TransferProgress {
public:
    virtual ~TransferProgress() = default;
    virtual void Move(std::int32_t fileMegabytes, std::int32_t totalMegabytes) = 0;
    virtual void Reset() = 0;                                          // both bars to 0 on a cancellation
    void Step(std::int32_t megabytes) { Move(megabytes, megabytes); }  // each chunk's whole MB
};

// The dialog's flags; only the main thread writes them.
struct TransferFlags {
    const std::atomic<bool>& cancel;
    const std::atomic<bool>& paused;
};

struct PieceSettings {
    std::int64_t splitSize = 0;    // source bytes of one output file at most
    std::int32_t bufferBytes = 0;  // chunk size
    bool checksum = false;         // split mode with restore information: also the SHA-256 digests
    bool encrypt = false;
    CipherKind kind = CipherKind::Auto;
    std::string keyText;  // the password in the ANSI code page
};

// What one worker leaves for the main thread.
struct PieceResult {
    std::int64_t pieceBytes = 0;  // as stored (writer, skip), as read from the source (verification)
    std::uint32_t checksum = 0;
    Sha256Digest digest{};  // of the output as stored (writer, skip), with the checksum
    bool failed = false;
    std::int32_t status = 0;  // the status a failure sets
    std::wstring error;       // the row text of a failure
};

// Inside a catch block of a thread's outermost frame: the exception being handled as the failure of
// the work (status 29 with a row text), so that no exception ends the program from a thread.
PieceResult CurrentFailure();

// The stages of one source file. Its output files take turns on the lanes (up to eight, one per
// slot at least); each lane has a reader (with the cipher's workers) that runs ahead through the
// lane's output files, and one consumer per output file (the writer or the skip worker) that takes
// the output's slots in order. The outputs are taken one after the other, in their order; the ones
// after it may be written ahead meanwhile, each on its own lane, so that several files are written
// at once.
class TransferPipeline {
public:
    // slotBytes: the share of a buffer that moves between the stages at a time (0: automatic);
    // threads: the cipher's (0: one per core).
    explicit TransferPipeline(std::int32_t slotBytes = 0, unsigned threads = 0);
    ~TransferPipeline();
    TransferPipeline(const TransferPipeline&) = delete;
    TransferPipeline& operator=(const TransferPipeline&) = delete;

    // Two buffers of at least bytes each; kept for the whole run.
    void ReserveBuffers(std::int32_t bytes);
    void ReleaseBuffers();

    // Starts the readers on sourceBytes of the source from firstOffset, the first byte of the first
    // output file; every output file but the last holds splitSize bytes of it. The source and the
    // flags must outlive EndSource.
    void BeginSource(PositionedSource& source, const PieceSettings& settings, const TransferFlags& flags,
                     std::int64_t sourceBytes, std::int64_t firstOffset = 0);
    // Stops the readers; an output written ahead and never taken is removed. Also done by the next
    // BeginSource and the destructor.
    void EndSource();
    // Tells the readers and the outputs written ahead to stop, without waiting for them (EndSource
    // then waits only as long as each takes to see it).
    void StopSource();

    // The next output file's data into a new file, flushed and closed: on the calling thread, or,
    // when WriteAhead has started it, by waiting for it (its bars move from here on).
    PieceResult WritePiece(const SinkOpener& openOutput, TransferProgress& progress);
    // The SHA-256 of the whole source, once every output file of it has been taken; nullopt
    // without checksums or when the source was not read whole.
    std::optional<Sha256Digest> SourceDigest();
    // How many output files after the next one can be written ahead at once.
    size_t MostAhead() const;
    // Starts writing the output file step places after the next one (1 to MostAhead()) on a thread
    // of its own, unless it is started already or there is none. Its data move the run's bar of
    // total at once; its file's bar holds still until its WritePiece. total must outlive EndSource.
    void WriteAhead(const SinkOpener& openOutput, TransferProgress& total, size_t step = 1);
    // The next output file's data for the checksum and size of a kept output, not written.
    PieceResult SkipPiece(TransferProgress& progress);
    // Reads back an output and compares it (decrypted) with its share of the source, shareBytes from
    // sourceOffset on (fewer when the source ends before), in ranges on several threads at once;
    // only while no source is being read.
    PieceResult VerifyPiece(PositionedSource& source, std::int64_t sourceOffset, std::int64_t shareBytes,
                            const SourceOpener& openOutput, const PieceSettings& settings, const TransferFlags& flags,
                            TransferProgress& progress);

private:
    struct Slot;
    struct Lane;
    struct Ahead;
    struct Reading;
    void ReadLane(Reading& reading, size_t laneIndex);
    // Takes the slots of every output file in their order as the readers publish them, each whose
    // pending flag is set (and, with an earlier flag, once that one is clear), and clears the flag;
    // false when the source was not read whole.
    using SlotTaker = std::function<void(size_t output, Slot& slot, std::int32_t length, bool last)>;
    bool FollowSlots(Reading& reading, bool Slot::*pending, const SlotTaker& take, bool Slot::*earlier = nullptr);
    void DigestSlots(Reading& reading);
    void DigestPieces(Reading& reading);
    // The piece digest of output index from the digests' threads; nullopt when they end without it,
    // with their failure in *failure when one of them failed.
    std::optional<Sha256Digest> AwaitPieceDigest(size_t index, PieceResult* failure);
    // Takes the lane's next output file's slots, writing them to output when there is one; *unfinished
    // when the reading ended before the output's digest came.
    PieceResult TakePiece(Lane& lane, size_t index, ChunkSink* output, TransferProgress& progress, bool stepPerSlot,
                          bool* unfinished);
    // Creates, writes, flushes and closes output file index; output keeps it for a later removal.
    PieceResult RunPiece(Lane& lane, size_t index, const SinkOpener& openOutput, TransferProgress& progress,
                         std::unique_ptr<ChunkSink>& output);
    // The lane of the next output file (its index in *index); its result when it was written ahead.
    Lane& TakeNext(std::optional<PieceResult>& writtenAhead, TransferProgress& progress, size_t* index);
    class CipherUse;
    // Keys both ciphers; the returned guard empties the key caches on every way out.
    [[nodiscard]] CipherUse KeyCiphers(const PieceSettings& settings);
    std::int32_t SlotBytes(std::int32_t bufferBytes) const;
    std::vector<std::uint8_t*> SlotData(std::int32_t bufferBytes);
    // Waits for the first writes into fresh buffers: before the buffers are used or let go.
    void AwaitTouch();
    SplitDataCipher& Cipher();

    // Left uninitialised: every byte is read into (or cleared as padding) before it is used.
    struct Buffer {
        std::unique_ptr<std::uint8_t[]> bytes;
        size_t size = 0;
        std::uint8_t* data() { return bytes.get(); }
    };
    Buffer buffers_[2];
    SplitDataKeys keys_;
    std::int32_t slotBytes_;
    unsigned threads_;
    std::unique_ptr<SplitDataCipher> cipher_;  // made at the first use, kept for the run
    std::unique_ptr<Reading> reading_;         // while a source is read
    std::vector<std::thread> touching_;        // writing fresh buffers' pages once, until AwaitTouch
};

// A source read for the length of a scope; the readers are stopped before the source goes.
class SourceReading {
public:
    SourceReading(TransferPipeline& pipeline, PositionedSource& source, const PieceSettings& settings,
                  const TransferFlags& flags, std::int64_t sourceBytes, std::int64_t firstOffset = 0)
        : pipeline_(pipeline) {
        pipeline_.BeginSource(source, settings, flags, sourceBytes, firstOffset);
    }
    ~SourceReading() { pipeline_.EndSource(); }
    SourceReading(const SourceReading&) = delete;
    SourceReading& operator=(const SourceReading&) = delete;

private:
    TransferPipeline& pipeline_;
};

}  // namespace quendra::runner

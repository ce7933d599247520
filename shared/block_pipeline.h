// The one way blocks move through a join or a verification: a reader thread reads them ahead in
// order and hands each to the cipher's workers (with the checksum, and the SHA-256 of the stored
// bytes where asked, in the same pass), while the calling thread takes them in order to write or
// compare them. The SHA-256s, one stream each that no pool can share, follow the blocks on
// threads of their own where the data allow it. Pause and cancel follow one waiting rule that every stage honours; the first
// failure in order wins; the reader is joined on every way out. The files and the progress are the
// caller's, behind BlockStages and PipelineFlags. Portable: standard threads only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shared/cipher.h"
#include "shared/fast_sync.h"
#include "shared/parallel_cipher.h"
#include "shared/sha256.h"

namespace quendra {

// Where a block's work failed.
enum class BlockStage : std::uint8_t { None, Read, Cipher, Consume, Exception };

// What a stage hands back: done, or failed with the caller's own code (a system error number, say)
// and where (the caller's own small number: which of its files, which step).
struct StageStatus {
    bool failed = false;
    int code = 0;
    int where = 0;
    static StageStatus Done() { return {}; }
    static StageStatus Failed(int code, int where = 0) { return {true, code, where}; }
};

struct BlockFailure {
    BlockStage stage = BlockStage::None;
    std::int64_t block = -1;  // the block's number in the order of the data
    std::size_t file = 0;     // the block's file, as far as its read set it
    int code = 0;
    int where = 0;
    std::wstring text;  // an exception's text
    explicit operator bool() const { return stage != BlockStage::None; }
};

// One block in flight.
struct PipelineBlock {
    std::uint8_t* data = nullptr;   // read into, ciphered in place
    std::uint8_t* other = nullptr;  // the bytes data are compared with, when the pipeline reads pairs
    std::int32_t capacity = 0;      // the most either read may fill
    std::int32_t length = 0;        // bytes read into data
    std::int32_t otherLength = 0;   // bytes read into other
    std::int32_t processed = 0;     // after the cipher: the bytes it stored or decrypted; length without one
    std::size_t file = 0;           // the caller's own number of the file the block belongs to
    bool first = false;             // a file's first block: the Auto state and the digest start again
    int alternation = 0;            // the Auto state at the file's start, set on its first block
    bool last = false;              // the file's data end here
    std::int64_t number = 0;        // in the order of the data
    std::uint32_t checksum = 0;     // of the block's stored bytes (with checksums)
    Sha256Digest digest{};          // of the file's stored bytes, on its last block (with digests)
};

// The caller's side of the stages. Read runs on the reader thread, in order; Consume on the
// calling thread, in order, once the block's cipher pass is through. Both may throw: the exception
// is the block's failure.
class BlockStages {
public:
    virtual ~BlockStages() = default;
    // Fills the next block (length, other, file, first, last); false when the data have ended.
    virtual bool Read(PipelineBlock& block, StageStatus& status) = 0;
    virtual StageStatus Consume(PipelineBlock& block) = 0;
};

// Pause and cancel as the caller's user sets them; read from every stage's thread.
class PipelineFlags {
public:
    virtual ~PipelineFlags() = default;
    virtual bool Cancelled() const = 0;
    virtual bool Paused() const { return false; }
    // On the calling thread between its looks while it waits for a block or for a resume (a window's
    // thread pumps its messages here).
    virtual void WhileWaiting() {}
};

// Cancel and pause from atomics set by another thread.
class AtomicPipelineFlags : public PipelineFlags {
public:
    AtomicPipelineFlags(const std::atomic<bool>& cancel, const std::atomic<bool>& paused)
        : cancel_(cancel), paused_(paused) {}
    bool Cancelled() const override { return cancel_.load(std::memory_order_acquire); }
    bool Paused() const override { return paused_.load(std::memory_order_acquire); }

private:
    const std::atomic<bool>& cancel_;
    const std::atomic<bool>& paused_;
};

enum class BlockCipher : std::uint8_t { None, Decrypt, Encrypt };

struct BlockPipelineSettings {
    std::int32_t blockBytes = 4 * 1024 * 1024;
    std::size_t depth = 4;  // blocks in flight at most
    BlockCipher cipher = BlockCipher::None;
    CipherKind kind = CipherKind::Auto;
    SplitDataKeys* keys = nullptr;       // scheduled by the caller, with a cipher
    SplitDataCipher* workers = nullptr;  // with a cipher
    bool checksum = false;               // each block's checksum of its stored bytes
    bool digest = false;                 // each file's SHA-256 of its stored bytes
    // The caller's SHA-256 of all the data in order after the cipher (what a join writes), at most
    // wholeBytes of them when that is not negative; complete once a run has gone through.
    Sha256* whole = nullptr;
    std::int64_t wholeBytes = -1;
    bool pairs = false;                  // a second buffer per block, for comparing
    // The caller's buffers instead of the pipeline's own (depth is then their count): each of at
    // least blockBytes, and a cipher unit more when encrypting.
    std::vector<std::uint8_t*> dataBuffers;
    std::vector<std::uint8_t*> otherBuffers;  // with pairs
};

struct PipelineOutcome {
    BlockFailure failure;
    bool cancelled = false;
    explicit operator bool() const { return !failure && !cancelled; }
};

// Whether the pipeline can work with the kind: an unknown kind is refused before any data move,
// rather than passed through undecrypted or cut at a guessed unit.
bool KnownCipherKind(CipherKind kind);

class BlockPipeline {
public:
    explicit BlockPipeline(const BlockPipelineSettings& settings);
    ~BlockPipeline();
    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    // Moves every block through the stages until the data end, a failure, a cancel or Stop. Without
    // a reader thread (the system refused it, or the depth is 1) the blocks move one at a time on the
    // calling thread.
    PipelineOutcome Run(BlockStages& stages, PipelineFlags& flags);
    // From any thread: the run ends at its next look, also while paused, as a cancel.
    void Stop();

private:
    struct Slot;
    class Flow;
    BlockPipelineSettings settings_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::atomic<bool> stop_{false};
    FastMutex mutex_;
    FastCondition changed_;
};

}  // namespace quendra

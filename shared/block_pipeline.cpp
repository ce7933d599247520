#include "shared/block_pipeline.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "shared/failure_text.h"
#include "shared/split_set.h"
#include "shared/thread_start.h"

namespace quendra {

namespace {

using namespace std::chrono_literals;

// How often a wait looks at the caller's flags, which are set without a wake-up; a hand-over
// between the stages ends a wait at once.
constexpr auto kLookStep = 50ms;

std::unique_ptr<std::uint8_t[]> NewBuffer(std::int32_t blockBytes) {
    return std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(blockBytes) + kAutoChunk);
}

BlockFailure FailureOf(BlockStage stage, const PipelineBlock& block, const StageStatus& status) {
    BlockFailure failure;
    failure.stage = stage;
    failure.block = block.number;
    failure.file = block.file;
    failure.code = status.code;
    failure.where = status.where;
    return failure;
}

// Inside a catch block: the exception as the failure of the block.
BlockFailure CurrentException(std::int64_t block, std::size_t file = 0) {
    BlockFailure failure;
    failure.stage = BlockStage::Exception;
    failure.block = block;
    failure.file = file;
    failure.text = CurrentFailureText();
    return failure;
}

}  // namespace

bool KnownCipherKind(CipherKind kind) {
    return kind == CipherKind::Auto || kind == CipherKind::Blowfish || kind == CipherKind::Camellia;
}

struct BlockPipeline::Slot {
    std::unique_ptr<std::uint8_t[]> ownData;
    std::unique_ptr<std::uint8_t[]> ownOther;
    std::uint8_t* data = nullptr;
    std::uint8_t* other = nullptr;
    PipelineBlock block;
    SplitDataCipher::Pass pass;
    bool passStarted = false;
    bool full = false;      // read (and handed to the cipher), not yet taken
    bool pieceDue = false;  // the files' digests' thread has yet to take it
    bool wholeDue = false;  // the whole digest's thread has yet to take it
    bool decoded = false;   // its cipher pass is through, or it has none
    bool deferred = false;  // its decryption is started by the files' digests' thread, after the digest
    BlockFailure failure;   // the reader's, for this block
    BlockFailure deferredFailure;  // the files' digests' thread's, for this block
};

// One run's state: the reader's side and the caller's.
class BlockPipeline::Flow {
public:
    Flow(BlockPipeline& pipeline, BlockStages& stages, PipelineFlags& flags)
        : p_(pipeline), settings_(pipeline.settings_), stages_(stages), flags_(flags) {}

    PipelineOutcome Go() {
        for (auto& slot : p_.slots_) {
            slot->full = slot->pieceDue = slot->wholeDue = slot->decoded = false;
            slot->failure = {};
        }
        wholeLeft_ = settings_.wholeBytes;
        // With one block in flight the reader could not run ahead: a thread of its own would only
        // cost its start. The digests' threads are there before the reader, which counts on them.
        std::thread reader;
        const bool deep = p_.slots_.size() > 1;
        if (deep && settings_.whole != nullptr) wholeThread_ = StartThread(wholeDigester_, [this] { DigestEntry(true); });
        // The stored bytes' digests need not hold up the reader: plain data stay as they are read, and
        // a block to decrypt goes to the cipher from the digest's thread.
        if (deep && settings_.digest && settings_.cipher != BlockCipher::Encrypt)
            pieceThread_ = StartThread(pieceDigester_, [this] { DigestEntry(false); });
        const bool threaded = deep && StartThread(reader, [this] { ReaderEntry(); });
        if (!threaded) EndDigesters();
        try {
            if (threaded) {
                TakeInOrder();
            } else {
                OneAtATime();
            }
        } catch (...) {
            if (!outcome_.failure) outcome_.failure = CurrentException(taken_);
        }
        if (threaded) {
            // Through the data, the digests' threads catch up with the last blocks before the end.
            const bool through = !outcome_.failure && !outcome_.cancelled;
            if (through) JoinDigesters();
            {
                std::lock_guard lock(p_.mutex_);
                ending_ = true;
            }
            p_.changed_.notify_all();
            JoinDigesters();
            reader.join();
            if (through && !outcome_.failure && digestFailure_) outcome_.failure = digestFailure_;
            // A stop may have come before they were through.
            if (through && !outcome_.failure && digestsShort_) outcome_.cancelled = true;
        }
        // No block may still be in the workers' hands when its buffer is used again.
        for (auto& slot : p_.slots_) {
            if (slot->passStarted) settings_.workers->Settle(slot->pass);
            slot->passStarted = false;
        }
        if (outcome_.failure) outcome_.cancelled = false;
        return outcome_;
    }

private:
    // The one waiting rule: true to go on, false when the run is to end (cancelled, stopped, or the
    // other side is through); holds while paused, and a paused run still ends when it is stopped.
    bool Hold(std::unique_lock<FastMutex>& lock, bool caller) {
        for (;;) {
            if (Ended()) return false;
            if (!flags_.Paused()) return true;
            Wait(lock, caller);
        }
    }

    bool Ended() {
        if (p_.stop_.load(std::memory_order_acquire) || flags_.Cancelled()) {
            stopped_ = true;
            return true;
        }
        return ending_;
    }

    void Wait(std::unique_lock<FastMutex>& lock, bool caller) {
        if (caller) {
            lock.unlock();
            flags_.WhileWaiting();
            lock.lock();
            if (Ended()) return;
        }
        p_.changed_.wait_for(lock, kLookStep);
    }

    Slot& SlotOf(std::int64_t number) { return *p_.slots_[static_cast<std::size_t>(number) % p_.slots_.size()]; }

    bool StopAsked() const { return p_.stop_.load(std::memory_order_acquire) || flags_.Cancelled(); }

    // A digest's thread: the blocks in order, each once it is due and, for the whole digest, once
    // its cipher pass is through. A pause holds only the reader and the caller: the blocks in flight
    // are digested all the same, so that the caller's end never waits on a paused thread.
    void DigestEntry(bool whole) {
        std::int64_t number = 0;
        bool finished = false;
        try {
            for (;; ++number) {
                Slot& slot = SlotOf(number);
                if (!AwaitDue(slot, whole, finished)) break;
                if (whole) {
                    AddWhole(slot.block);
                } else {
                    AddPiece(slot.block);
                    if (slot.deferred) StartDeferred(slot);
                }
                {
                    std::lock_guard lock(p_.mutex_);
                    (whole ? slot.wholeDue : slot.pieceDue) = false;
                }
                p_.changed_.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(p_.mutex_);
            if (!digestFailure_) digestFailure_ = CurrentException(number);
        }
        {
            std::lock_guard lock(p_.mutex_);
            if (!finished) digestsShort_ = true;
        }
        p_.changed_.notify_all();
    }

    // True once the slot's next block is the thread's to take; false when the run ends first, with
    // finished set when that is because the data have ended.
    bool AwaitDue(Slot& slot, bool whole, bool& finished) {
        std::unique_lock lock(p_.mutex_);
        for (;;) {
            if (ending_ || StopAsked()) return false;
            const bool due = whole ? slot.wholeDue : slot.pieceDue;
            if (due && (!whole || slot.decoded)) return true;
            if (!due && readerDone_) {
                finished = true;
                return false;
            }
            p_.changed_.wait_for(lock, kLookStep);
        }
    }

    void StartDeferred(Slot& slot) {
        try {
            StartDecrypt(slot, pieceAlternation_);
        } catch (...) {
            slot.deferredFailure = CurrentException(slot.block.number, slot.block.file);
            slot.deferredFailure.stage = BlockStage::Cipher;
        }
    }

    void StartDecrypt(Slot& slot, int& alternation) {
        PipelineBlock& block = slot.block;
        if (block.first) alternation = block.alternation;
        slot.passStarted = true;
        block.processed = settings_.workers->StartDecrypt(slot.pass, block.data, block.length, settings_.kind,
                                                          *settings_.keys, alternation, settings_.checksum);
    }

    void AddPiece(PipelineBlock& block) {
        if (block.first) readDigest_ = Sha256();
        readDigest_.Update(block.data, static_cast<std::size_t>(block.length));
        if (block.last) block.digest = readDigest_.Final();
    }

    void AddWhole(const PipelineBlock& block) {
        std::int64_t n = settings_.cipher == BlockCipher::Encrypt ? block.processed : block.length;
        if (wholeLeft_ >= 0) {
            n = std::min(n, wholeLeft_);
            wholeLeft_ -= n;
        }
        if (n > 0) settings_.whole->Update(block.data, static_cast<std::size_t>(n));
    }

    void JoinDigesters() {
        if (wholeDigester_.joinable()) wholeDigester_.join();
        if (pieceDigester_.joinable()) pieceDigester_.join();
    }

    // Without a reader the blocks move one at a time, and the digests with them.
    void EndDigesters() {
        {
            std::lock_guard lock(p_.mutex_);
            ending_ = true;
        }
        p_.changed_.notify_all();
        JoinDigesters();
        std::lock_guard lock(p_.mutex_);
        ending_ = false;
        digestsShort_ = false;
        wholeThread_ = pieceThread_ = false;
    }

    // The caller's wait for a block's digests' thread, as for any other stage.
    bool AwaitPieceDigest(Slot& slot) {
        std::unique_lock lock(p_.mutex_);
        while (slot.pieceDue) {
            if (digestFailure_) {
                outcome_.failure = digestFailure_;
                return false;
            }
            if (Ended()) {
                outcome_.cancelled = stopped_;
                return false;
            }
            Wait(lock, true);
        }
        return true;
    }

    void ReaderEntry() {
        std::int64_t number = 0;
        try {
            for (;; ++number) {
                Slot& slot = SlotOf(number);
                {
                    std::unique_lock lock(p_.mutex_);
                    while (slot.full || slot.pieceDue || slot.wholeDue) {
                        if (Ended()) break;
                        p_.changed_.wait_for(lock, kLookStep);
                    }
                    if (!Hold(lock, false)) break;
                }
                const bool more = Produce(slot, number);
                {
                    std::lock_guard lock(p_.mutex_);
                    slot.full = more;
                    const bool digested = more && !slot.failure;
                    slot.pieceDue = digested && pieceThread_;
                    slot.wholeDue = digested && wholeThread_;
                    slot.decoded = !slot.passStarted && !slot.deferred;
                }
                p_.changed_.notify_all();
                if (!more || slot.failure) break;
            }
        } catch (...) {
            std::lock_guard lock(p_.mutex_);
            readerFailure_ = CurrentException(number);
        }
        {
            std::lock_guard lock(p_.mutex_);
            readerDone_ = true;
        }
        p_.changed_.notify_all();
    }

    // The caller's side: each block in its turn, as soon as the reader has it.
    void TakeInOrder() {
        for (;; ++taken_) {
            Slot& slot = SlotOf(taken_);
            {
                std::unique_lock lock(p_.mutex_);
                for (;;) {
                    if (!Hold(lock, true)) {
                        outcome_.cancelled = stopped_;
                        return;
                    }
                    if (slot.full) break;
                    if (readerDone_) {
                        if (readerFailure_) outcome_.failure = readerFailure_;
                        return;
                    }
                    // A digest's thread that failed holds the reader for ever.
                    if (digestFailure_) {
                        outcome_.failure = digestFailure_;
                        return;
                    }
                    Wait(lock, true);
                }
            }
            const bool goOn = Take(slot);
            {
                std::lock_guard lock(p_.mutex_);
                slot.full = false;
            }
            p_.changed_.notify_all();
            if (!goOn) return;
        }
    }

    // Without a reader thread: read one block, take it, read the next.
    void OneAtATime() {
        Slot& slot = *p_.slots_.front();
        for (;; ++taken_) {
            {
                std::unique_lock lock(p_.mutex_);
                if (!Hold(lock, true)) {
                    outcome_.cancelled = stopped_;
                    return;
                }
            }
            if (!Produce(slot, taken_) && !slot.failure) return;
            if (!Take(slot)) return;
        }
    }

    // Reads the block and starts its cipher pass; false when the data have ended. A failure is
    // kept with the slot (and true returned), to be reported in its turn.
    bool Produce(Slot& slot, std::int64_t number) {
        PipelineBlock& block = slot.block;
        block = PipelineBlock{};
        slot.deferred = false;
        slot.deferredFailure = {};
        block.data = slot.data;
        block.other = slot.other;
        block.capacity = settings_.blockBytes;
        block.number = number;
        StageStatus status;
        try {
            if (!stages_.Read(block, status)) return false;
        } catch (...) {
            slot.failure = CurrentException(number, block.file);
            return true;
        }
        if (status.failed) {
            slot.failure = FailureOf(BlockStage::Read, block, status);
            return true;
        }
        try {
            const auto length = static_cast<std::size_t>(block.length);
            // The cipher works on whole units past the data's end: the split runner padded with zeros.
            if (settings_.cipher == BlockCipher::Encrypt) std::memset(block.data + length, 0, kAutoChunk);
            if (settings_.digest && settings_.cipher != BlockCipher::Encrypt && !pieceThread_) AddPiece(block);
            switch (settings_.cipher) {
                case BlockCipher::None:
                    block.processed = block.length;
                    if (settings_.checksum) block.checksum = SplitChecksum(block.data, length, 0);
                    break;
                case BlockCipher::Decrypt:
                    if (pieceThread_) {
                        slot.deferred = true;
                    } else {
                        StartDecrypt(slot, alternation_);
                    }
                    break;
                case BlockCipher::Encrypt:
                    if (block.first) alternation_ = block.alternation;
                    slot.passStarted = true;
                    block.processed =
                        settings_.workers->Start(slot.pass, block.data, block.length, true, settings_.kind,
                                                 *settings_.keys, alternation_, settings_.checksum);
                    break;
            }
        } catch (...) {
            slot.failure = CurrentException(number, block.file);
            slot.failure.stage = BlockStage::Cipher;
        }
        return true;
    }

    // Finishes the block's pass and hands it to the caller; false when the run ends here.
    bool Take(Slot& slot) {
        if (slot.failure) {
            outcome_.failure = slot.failure;
            return false;
        }
        PipelineBlock& block = slot.block;
        // A deferred block's pass, and a file's digest on its last block, come from the digests' thread.
        if (pieceThread_ && (slot.deferred || block.last) && !AwaitPieceDigest(slot)) return false;
        if (slot.deferredFailure) {
            outcome_.failure = slot.deferredFailure;
            return false;
        }
        if (slot.passStarted) {
            try {
                slot.passStarted = false;
                const std::uint32_t checksum = settings_.workers->Finish(slot.pass);
                if (settings_.checksum) block.checksum = checksum;
            } catch (...) {
                outcome_.failure = CurrentException(block.number, block.file);
                outcome_.failure.stage = BlockStage::Cipher;
                return false;
            }
            if (wholeThread_) {
                {
                    std::lock_guard lock(p_.mutex_);
                    slot.decoded = true;
                }
                p_.changed_.notify_all();
            }
        }
        if (settings_.whole != nullptr && !wholeThread_) AddWhole(block);
        if (settings_.digest && settings_.cipher == BlockCipher::Encrypt) {
            if (block.first) takenDigest_ = Sha256();
            takenDigest_.Update(block.data, static_cast<std::size_t>(block.processed));
            if (block.last) block.digest = takenDigest_.Final();
        }
        StageStatus status;
        try {
            status = stages_.Consume(block);
        } catch (...) {
            outcome_.failure = CurrentException(block.number, block.file);
            return false;
        }
        if (status.failed) {
            outcome_.failure = FailureOf(BlockStage::Consume, block, status);
            return false;
        }
        return true;
    }

    BlockPipeline& p_;
    const BlockPipelineSettings& settings_;
    BlockStages& stages_;
    PipelineFlags& flags_;
    PipelineOutcome outcome_;
    std::int64_t taken_ = 0;
    // Under the pipeline's mutex.
    bool ending_ = false;
    bool readerDone_ = false;
    BlockFailure readerFailure_;
    BlockFailure digestFailure_;
    bool digestsShort_ = false;  // a digest's thread ended before the data did
    // Each side's own.
    bool stopped_ = false;
    int alternation_ = 0;
    Sha256 readDigest_;  // the reader's, or the files' digests' thread's
    int pieceAlternation_ = 0;  // the files' digests' thread's Auto state
    Sha256 takenDigest_;
    std::int64_t wholeLeft_ = -1;  // the whole digest's thread's, or the caller's
    // Set before the reader starts, read by every side.
    bool wholeThread_ = false;
    bool pieceThread_ = false;
    std::thread wholeDigester_;
    std::thread pieceDigester_;
};

BlockPipeline::BlockPipeline(const BlockPipelineSettings& settings) : settings_(settings) {
    const bool given = !settings_.dataBuffers.empty();
    const std::size_t depth = given ? settings_.dataBuffers.size() : std::max<std::size_t>(settings_.depth, 1);
    for (std::size_t i = 0; i < depth; ++i) {
        auto slot = std::make_unique<Slot>();
        if (given) {
            slot->data = settings_.dataBuffers[i];
            if (settings_.pairs) slot->other = settings_.otherBuffers.at(i);
        } else {
            slot->ownData = NewBuffer(settings_.blockBytes);
            slot->data = slot->ownData.get();
            if (settings_.pairs) {
                slot->ownOther = NewBuffer(settings_.blockBytes);
                slot->other = slot->ownOther.get();
            }
        }
        slots_.push_back(std::move(slot));
    }
}

BlockPipeline::~BlockPipeline() = default;

PipelineOutcome BlockPipeline::Run(BlockStages& stages, PipelineFlags& flags) {
    if (settings_.cipher != BlockCipher::None &&
        (!KnownCipherKind(settings_.kind) || settings_.workers == nullptr || settings_.keys == nullptr)) {
        PipelineOutcome refused;
        refused.failure.stage = BlockStage::Cipher;
        refused.failure.block = 0;
        return refused;
    }
    return Flow(*this, stages, flags).Go();
}

void BlockPipeline::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
}

}  // namespace quendra

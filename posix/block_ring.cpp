/*
 * Circulates a fixed set of buffers between two threads: TakeFree, PutFilled, TakeFilled,
 * GiveBack, and round again. Both sides wait on the same condition variable for different
 * conditions, hence notify_all.
 */
#include "posix/block_ring.h"

namespace quendra::posix {

// storage_ owns the memory; the two queues pass plain pointers into it, so the ring must outlive
// their use.
BlockRing::BlockRing(size_t count, size_t bytes) {
    for (size_t i = 0; i < count; ++i) {
        storage_.push_back(std::make_unique<uint8_t[]>(bytes));
        free_.push_back(storage_.back().get());
    }
}

uint8_t* BlockRing::TakeFree() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || !free_.empty(); });
    // Stopping wins even when buffers are free.
    if (stopped_) return nullptr;
    uint8_t* buffer = free_.back();
    free_.pop_back();
    return buffer;
}

void BlockRing::PutFilled(uint8_t* buffer, int64_t n) {
    {
        std::lock_guard lock(mutex_);
        filled_.emplace_back(buffer, n);
    }
    changed_.notify_all();
}

void BlockRing::Finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

bool BlockRing::TakeFilled(uint8_t*& buffer, int64_t& n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return finished_ || !filled_.empty(); });
    // Tests the queue, not finished_, so blocks queued before Finish are still delivered in order:
    // with two waiting, two calls give true and the third false.
    if (filled_.empty()) return false;
    buffer = filled_.front().first;
    n = filled_.front().second;
    filled_.pop_front();
    return true;
}

void BlockRing::GiveBack(uint8_t* buffer) {
    {
        std::lock_guard lock(mutex_);
        free_.push_back(buffer);
    }
    changed_.notify_all();
}

void BlockRing::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

}  // namespace quendra::posix

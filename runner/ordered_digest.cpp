/*
 * Hashes outputs in order although several threads deliver them: a counter under the mutex names
 * the output whose turn it is, and other feeders wait.
 */
#include "runner/ordered_digest.h"

#include <chrono>

namespace quendra::runner {

bool OrderedDigest::Feed(size_t output, const std::uint8_t* bytes, size_t length, bool outputEnds,
                         const std::atomic<bool>& cancel) {
    using namespace std::chrono_literals;
    {
        std::unique_lock lock(mutex_);
        // The cancel flag is the dialog's and wakes nobody: it is looked at now and then.
        while (next_ != output && !abandoned_) {
            if (cancel.load(std::memory_order_acquire)) return false;
            turn_.wait_for(lock, 10ms);
        }
        if (abandoned_) return false;
    }
    // Needs no lock: next_ stays on this output until its own feeder moves it, so nobody else gets
    // here.
    hash_.Update(bytes, length);
    if (outputEnds) {
        std::lock_guard lock(mutex_);
        ++next_;
        turn_.notify_all();
    }
    return true;
}

void OrderedDigest::Abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    turn_.notify_all();
}

std::optional<Sha256Digest> OrderedDigest::Result(size_t outputCount) {
    std::lock_guard lock(mutex_);
    if (abandoned_ || next_ != outputCount) return std::nullopt;
    // Final ends the hash, so later feeds and results are refused.
    abandoned_ = true;
    return hash_.Final();
}

}  // namespace quendra::runner

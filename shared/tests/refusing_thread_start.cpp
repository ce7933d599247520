// Linked into test programs in place of the system's thread start.
#include "shared/tests/refusing_thread_start.h"

#include <atomic>
#include <limits>

#include "shared/thread_start.h"

namespace quendra {

namespace {

// Stands for no limit; StartThread leaves it uncounted.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
std::atomic<std::size_t> allowedStarts{kNoLimit};
std::atomic<std::size_t> refusals{0};

}  // namespace

bool StartThread(std::thread& thread, std::function<void()> body) {
    std::size_t allowed = allowedStarts.load();
    // Takes one start from the allowance before the thread is made, so starts from several threads
    // cannot together exceed it.
    while (allowed != kNoLimit) {
        if (allowed == 0) {
            ++refusals;
            return false;
        }
        // A failed exchange reloads allowed, and the loop then checks it for zero again.
        if (allowedStarts.compare_exchange_weak(allowed, allowed - 1)) break;
    }
    thread = std::thread(std::move(body));
    return true;
}

namespace test {

RefusedThreads::RefusedThreads(std::size_t allowed) {
    refusals = 0;
    allowedStarts = allowed;
}

// Later tests get their threads again.
RefusedThreads::~RefusedThreads() { allowedStarts = kNoLimit; }

std::size_t RefusedThreads::Refusals() { return refusals.load(); }

}  // namespace test

}  // namespace quendra

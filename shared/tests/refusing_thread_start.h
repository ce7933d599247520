// The thread start of test programs: as the system's, except that a test can have it refuse, as a
// system out of threads would.
#pragma once

#include <cstddef>

namespace quendra::test {

// While it lives, thread starts are refused: all of them, or only after the first allowed ones.
class RefusedThreads {
public:
    explicit RefusedThreads(std::size_t allowed = 0);
    ~RefusedThreads();
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;
    // Starts refused so far.
    static std::size_t Refusals();
};

}  // namespace quendra::test

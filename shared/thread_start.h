// Starting the programs' own threads: the one place where the system may refuse one. The object that
// starts them is chosen at link time: the system's (thread_start.cpp, in its own library) unless a
// test program links one of its own that can refuse (shared/tests/refusing_thread_start.cpp).
// Portable: standard threads only.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace quendra {

// False, with thread left empty, when the thread could not be started.
bool StartThread(std::thread& thread, std::function<void()> body);

// Threads that are joined on every way out of the scope that started them.
class JoinedThreads {
public:
    explicit JoinedThreads(size_t most) { threads_.reserve(most); }
    ~JoinedThreads() {
        for (std::thread& thread : threads_) thread.join();
    }
    JoinedThreads(const JoinedThreads&) = delete;
    JoinedThreads& operator=(const JoinedThreads&) = delete;

    // At most the count given at construction.
    bool Start(std::function<void()> body) {
        if (threads_.size() == threads_.capacity()) return false;
        std::thread thread;
        if (!StartThread(thread, std::move(body))) return false;
        threads_.push_back(std::move(thread));
        return true;
    }

private:
    std::vector<std::thread> threads_;
};

}  // namespace quendra

// A fixed set of worker threads, made once and kept, that run short tasks handed over in batches.
// Portable: standard threads only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "shared/fast_sync.h"

namespace quendra {

class WorkerPool {
public:
    // When the system gives fewer threads than asked for, the pool works with those it got; with
    // none, Wait runs every task on the caller.
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned Threads() const { return static_cast<unsigned>(workers_.size()); }

    // Tasks that are waited for together.
    class Batch {
    public:
        Batch() = default;
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        friend class WorkerPool;
        std::size_t pending_ = 0;  // guarded by the pool's mutex
    };

    void Run(Batch& batch, std::function<void()> task);
    // Returns when every task of the batch has run; the caller runs queued tasks meanwhile.
    void Wait(Batch& batch);

    // One per core of the machine, at least one.
    static unsigned MachineCores();

private:
    struct Task {
        Batch* batch;
        std::function<void()> run;
    };
    void Work();
    void RunOne(std::unique_lock<FastMutex>& lock);

    FastMutex mutex_;
    FastCondition queued_;
    FastCondition finished_;
    std::deque<Task> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace quendra

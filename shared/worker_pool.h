// A fixed set of worker threads, made once and kept, that run short tasks handed over in batches.
// Portable: standard threads only.
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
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

    // Tasks that are waited for together. A batch that goes while its tasks still run waits for
    // them first: they work on what its owner holds.
    class Batch {
    public:
        Batch() = default;
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        friend class WorkerPool;
        WorkerPool* pool_ = nullptr;    // the pool of its tasks, once it has had one
        std::size_t pending_ = 0;       // guarded by the pool's mutex
        std::exception_ptr failure_;    // the first exception of a task, guarded likewise
    };

    void Run(Batch& batch, std::function<void()> task);
    // Returns when every task of the batch has run; the caller runs queued tasks meanwhile. A task
    // that threw has its exception thrown here, on the thread that waits for the work.
    void Wait(Batch& batch);
    // As Wait, for the ways out of a piece of work that is given up: an exception of a task is dropped.
    void Settle(Batch& batch) noexcept;

    // One per core of the machine, at least one.
    static unsigned MachineCores();

private:
    struct Task {
        Batch* batch;
        std::function<void()> run;
    };
    void Work();
    void RunOne(std::unique_lock<FastMutex>& lock);
    void WaitFor(Batch& batch, std::unique_lock<FastMutex>& lock);

    FastMutex mutex_;
    FastCondition queued_;
    FastCondition finished_;
    std::deque<Task> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace quendra

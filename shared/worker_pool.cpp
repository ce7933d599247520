#include "shared/worker_pool.h"

#include <system_error>

namespace quendra {

unsigned WorkerPool::MachineCores() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

WorkerPool::WorkerPool(unsigned threads) {
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::Run(Batch& batch, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        ++batch.pending_;
        queue_.push_back({&batch, std::move(task)});
    }
    queued_.notify_one();
}

void WorkerPool::Wait(Batch& batch) {
    std::unique_lock lock(mutex_);
    while (batch.pending_ != 0) {
        if (!queue_.empty()) {
            RunOne(lock);
        } else {
            finished_.wait(lock);
        }
    }
}

// Called with the lock held and a task queued; returns with the lock held again.
void WorkerPool::RunOne(std::unique_lock<FastMutex>& lock) {
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task.run();
    lock.lock();
    if (--task.batch->pending_ == 0) finished_.notify_all();
}

void WorkerPool::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        RunOne(lock);
    }
}

}  // namespace quendra

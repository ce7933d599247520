#include "shared/worker_pool.h"

#include <utility>

#include "shared/thread_start.h"

namespace quendra {

unsigned WorkerPool::MachineCores() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

WorkerPool::WorkerPool(unsigned threads) {
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        std::thread worker;
        if (!StartThread(worker, [this] { Work(); })) break;
        workers_.push_back(std::move(worker));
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

WorkerPool::Batch::~Batch() {
    if (pool_ != nullptr) pool_->Settle(*this);
}

void WorkerPool::Run(Batch& batch, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        batch.pool_ = this;
        queue_.push_back({&batch, std::move(task)});
        ++batch.pending_;
    }
    queued_.notify_one();
}

void WorkerPool::WaitFor(Batch& batch, std::unique_lock<FastMutex>& lock) {
    while (batch.pending_ != 0) {
        if (!queue_.empty()) {
            RunOne(lock);
        } else {
            finished_.wait(lock);
        }
    }
}

void WorkerPool::Wait(Batch& batch) {
    std::unique_lock lock(mutex_);
    WaitFor(batch, lock);
    if (batch.failure_) std::rethrow_exception(std::exchange(batch.failure_, nullptr));
}

void WorkerPool::Settle(Batch& batch) noexcept {
    std::unique_lock lock(mutex_);
    WaitFor(batch, lock);
    batch.failure_ = nullptr;
}

// Called with the lock held and a task queued; returns with the lock held again. An exception of
// the task goes to its batch's waiter: thrown on a worker it would end the program.
void WorkerPool::RunOne(std::unique_lock<FastMutex>& lock) {
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    std::exception_ptr failure;
    try {
        task.run();
    } catch (...) {
        failure = std::current_exception();
    }
    task = Task{task.batch, nullptr};  // what the task held goes before its batch is told
    lock.lock();
    if (failure && !task.batch->failure_) task.batch->failure_ = failure;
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

// A mutex and a condition variable for hand-overs between threads many times a second. On Windows
// they are the system's slim reader/writer lock and condition variable, which wait in the process
// (the thread library's mutex and condition variable wait on kernel objects, and under Wine every
// such wait is a round trip to the Wine server); elsewhere the standard ones. Header only, portable.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quendra {

#ifdef _WIN32

class FastMutex {
public:
    FastMutex() = default;
    FastMutex(const FastMutex&) = delete;
    FastMutex& operator=(const FastMutex&) = delete;
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    bool try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }

private:
    friend class FastCondition;
    SRWLOCK lock_ = SRWLOCK_INIT;
};

class FastCondition {
public:
    FastCondition() = default;
    FastCondition(const FastCondition&) = delete;
    FastCondition& operator=(const FastCondition&) = delete;
    void notify_one() { WakeConditionVariable(&condition_); }
    void notify_all() { WakeAllConditionVariable(&condition_); }
    void wait(std::unique_lock<FastMutex>& lock) { Sleep(lock, INFINITE); }
    template <typename Predicate>
    void wait(std::unique_lock<FastMutex>& lock, Predicate ready) {
        while (!ready()) wait(lock);
    }
    template <typename Rep, typename Period>
    void wait_for(std::unique_lock<FastMutex>& lock, std::chrono::duration<Rep, Period> timeout) {
        Sleep(lock, static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(timeout).count()));
    }
    template <typename Rep, typename Period, typename Predicate>
    bool wait_for(std::unique_lock<FastMutex>& lock, std::chrono::duration<Rep, Period> timeout, Predicate ready) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!ready()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) return ready();
            wait_for(lock, end - now);
        }
        return true;
    }

private:
    void Sleep(std::unique_lock<FastMutex>& lock, DWORD milliseconds) {
        SleepConditionVariableSRW(&condition_, &lock.mutex()->lock_, milliseconds, 0);
    }
    CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

#else

using FastMutex = std::mutex;
using FastCondition = std::condition_variable;

#endif

}  // namespace quendra

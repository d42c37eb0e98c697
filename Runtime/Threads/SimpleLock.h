// A lock for short sections: an atomic count, and a semaphore that only a contended lock waits on.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/Semaphore.h"

class SimpleLock
{
public:
    SimpleLock() = default;
    SimpleLock(const SimpleLock&) = delete;
    SimpleLock& operator=(const SimpleLock&) = delete;

    void Lock()
    {
        if (m_Count.fetch_add(1, std::memory_order_acquire) >= 1)
            m_Semaphore.WaitForSignal();
    }
    void Unlock()
    {
        if (m_Count.fetch_sub(1, std::memory_order_release) > 1)
            m_Semaphore.Signal();
    }

    class AutoLock
    {
    public:
        explicit AutoLock(SimpleLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        SimpleLock& m_Lock;
    };

private:
    std::atomic<int32_t> m_Count{0};
    Semaphore m_Semaphore;
};

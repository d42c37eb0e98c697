// A lock made of an atomic counter and a semaphore: uncontended locking and unlocking is one atomic
// operation; a thread that finds the lock taken sleeps on the semaphore until the holder leaves.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/Semaphore.h"

class GfxSemaphoreLock
{
public:
    GfxSemaphoreLock() : m_Counter(0) {}
    GfxSemaphoreLock(const GfxSemaphoreLock&) = delete;
    GfxSemaphoreLock& operator=(const GfxSemaphoreLock&) = delete;

    void Lock()
    {
        if (m_Counter.fetch_add(1, std::memory_order_acquire) >= 1)
            m_Semaphore.WaitForSignal(-1);
    }
    void Unlock()
    {
        if (m_Counter.fetch_sub(1, std::memory_order_release) > 1)
            m_Semaphore.Signal(1);
    }

    class AutoLock
    {
    public:
        explicit AutoLock(GfxSemaphoreLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        GfxSemaphoreLock& m_Lock;
    };

private:
    std::atomic<int32_t> m_Counter;
    Semaphore m_Semaphore;
};

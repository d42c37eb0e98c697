// A small non-recursive lock for the allocators' very short critical sections (a table walk and a
// few counters): one atomic exchange to take it, one store to release it.
#pragma once

#include <atomic>

class AllocatorLock
{
public:
    void Lock()
    {
        if (!m_Locked.exchange(true, std::memory_order_acquire))
            return;
        LockSlow();
    }
    void Unlock() { m_Locked.store(false, std::memory_order_release); }

    class AutoLock
    {
    public:
        explicit AutoLock(AllocatorLock& l) : m_Lock(l) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        AllocatorLock& m_Lock;
    };

private:
    // Spins, then yields, until the lock is free.
    void LockSlow();

    std::atomic<bool> m_Locked{false};
};

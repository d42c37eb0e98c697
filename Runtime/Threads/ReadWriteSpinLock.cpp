/*
 * Waits out a held spin lock by retrying a compare-exchange on one shared counter: readers raise
 * it by one, and a writer may only swap 0 for the marker.
 */
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // One spin: a processor yield hint, and every 100th spin a real yield.
    inline void Spin(int& spins)
    {
        if (++spins >= 100)
        {
            Thread::Yield();
            spins = 0;
        }
        else
        {
            Thread::YieldProcessor();
        }
    }
}

void ReadWriteSpinLock::ReadLock()
{
    int64_t v = 0;
    if (m_Counter.compare_exchange_strong(v, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return;
    int spins = 0;
    for (;;)
    {
        // A failed exchange leaves the current counter in v. The marker must never be incremented,
        // so the next try expects 0, the value a leaving writer stores.
        if (v == kWriterMarker)
        {
            Spin(spins);
            v = 0;
        }
        if (m_Counter.compare_exchange_weak(v, v + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
}

void ReadWriteSpinLock::WriteLockContended()
{
    int spins = 0;
    for (;;)
    {
        int64_t expected = 0;
        if (m_Counter.compare_exchange_weak(expected, kWriterMarker, std::memory_order_acquire,
                std::memory_order_relaxed))
            return;
        Spin(spins);
    }
}

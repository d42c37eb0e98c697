/*
 * Waits for a held lock by reading the flag and tries the exchange only once it reads false, which
 * spares the holder's cache line.
 */
#include "Runtime/Allocator/AllocatorLock.h"

#include "Runtime/Threads/Thread.h"

void AllocatorLock::LockSlow()
{
    for (int spins = 0;; ++spins)
    {
        while (m_Locked.load(std::memory_order_relaxed))
        {
            if (++spins < 64)
                Thread::YieldProcessor();
            else
            {
                Thread::Yield();
                spins = 0;
            }
        }
        if (!m_Locked.exchange(true, std::memory_order_acquire))
            return;
    }
}

/*
 * Keeps one atomic count, stored units when positive and sleepers when negative, so the platform
 * semaphore is touched only when a thread must sleep or be woken. A taker subtracts one, and a
 * release signals just the sleepers it covers. A waiter that times out has to undo its own
 * subtraction.
 */
#include "Runtime/Jobs/CappedSemaphore.h"

#include <algorithm>
#include <climits>

int32_t CappedSemaphore::Release(int32_t n)
{
    int32_t old = m_Count.load(std::memory_order_relaxed);
    int32_t updated;
    for (;;)
    {
        updated = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(old) + n, m_Maximum));
        if (updated == old)
            return 0;
        if (m_Count.compare_exchange_weak(old, updated, std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
    // From -3 with n = 5 and a maximum of 1, the count becomes 1, three sleepers are woken and 4
    // is returned.
    const int32_t wake = std::min(updated, 0) - std::min(old, 0);
    if (wake > 0)
        m_Semaphore.Signal(wake);
    return updated - old;
}

void CappedSemaphore::WaitForSignal()
{
    int32_t old = m_Count.load(std::memory_order_relaxed);
    for (;;)
    {
        if (old == INT32_MIN + 1)
            return;
        if (m_Count.compare_exchange_weak(old, old - 1, std::memory_order_seq_cst, std::memory_order_relaxed))
            break;
    }
    // The platform semaphore's wait is a full barrier of its own.
    if (old <= 0)
        m_Semaphore.WaitForSignal();
}

bool CappedSemaphore::WaitForSignal(int milliseconds)
{
    int32_t old = m_Count.load(std::memory_order_relaxed);
    for (;;)
    {
        if (old == INT32_MIN + 1)
            return true;
        if (m_Count.compare_exchange_weak(old, old - 1, std::memory_order_seq_cst, std::memory_order_relaxed))
            break;
    }
    if (old > 0 || m_Semaphore.WaitForSignal(milliseconds < 0 ? 0 : milliseconds))
        return true;
    // Timed out: hand the unit back, unless a release has counted this waiter meanwhile; its
    // signal is then on its way and is taken.
    int32_t current = m_Count.load(std::memory_order_relaxed);
    for (;;)
    {
        if (current >= 0)
        {
            m_Semaphore.WaitForSignal();
            return true;
        }
        // With two sleepers at -2, a release of one leaves -1 and one signal; the waiter that
        // times out raises the count to 0 and the signal goes to the other.
        if (m_Count.compare_exchange_weak(current, current + 1, std::memory_order_seq_cst, std::memory_order_relaxed))
            return false;
    }
}

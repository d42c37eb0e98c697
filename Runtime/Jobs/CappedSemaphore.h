// A counting semaphore whose stored count never exceeds a maximum: surplus releases are lost
// instead of accumulating, so a burst of wake-ups cannot leave sleepers spinning later.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/Semaphore.h"

class CappedSemaphore
{
public:
    explicit CappedSemaphore(int64_t maximum = 0) : m_Count(0), m_Maximum(maximum) {}
    CappedSemaphore(const CappedSemaphore&) = delete;
    CappedSemaphore& operator=(const CappedSemaphore&) = delete;

    void SetMaximum(int64_t maximum) { m_Maximum = maximum; }
    int64_t GetMaximum() const { return m_Maximum; }
    // Negative: the number of sleepers.
    int32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }

    // Adds up to n units (never above the maximum) and wakes the sleepers they cover; returns the
    // number of units added.
    int32_t Release(int32_t n);
    // Takes one unit, sleeping while none is available.
    void WaitForSignal();
    // As above, giving up after the time-out (milliseconds, not negative); false when it did.
    bool WaitForSignal(int milliseconds);

private:
    std::atomic<int32_t> m_Count;
    int64_t m_Maximum;
    Semaphore m_Semaphore;
};

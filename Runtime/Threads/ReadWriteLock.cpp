/*
 * Keeps the counts of active readers, waiting readers and writers in one atomic word, so each lock
 * or unlock decides from a single consistent state. Threads that cannot enter sleep on a
 * semaphore, and the thread that leaves hands the lock over to them.
 */
#include "Runtime/Threads/ReadWriteLock.h"

namespace
{
    constexpr uint64_t kOneReader = 1;
    constexpr uint64_t kOneWaitingReader = uint64_t(1) << ReadWriteLock::kWaitingShift;
    constexpr uint64_t kOneWriter = uint64_t(1) << ReadWriteLock::kWriterShift;

    inline uint64_t Readers(uint64_t s)
    {
        return s & ReadWriteLock::kReaderMask;
    }
    inline uint64_t WaitingReaders(uint64_t s)
    {
        return (s >> ReadWriteLock::kWaitingShift) & ReadWriteLock::kReaderMask;
    }
    inline uint64_t Writers(uint64_t s)
    {
        return s >> ReadWriteLock::kWriterShift;
    }
}

void ReadWriteLock::ReadLock()
{
    uint64_t old = m_State.load(std::memory_order_relaxed);
    uint64_t desired;
    do
    {
        // The writer count includes writers still waiting, so new readers queue behind them
        // instead of holding them off.
        desired = Writers(old) > 0 ? old + kOneWaitingReader : old + kOneReader;
    } while (!m_State.compare_exchange_weak(old, desired, std::memory_order_acquire, std::memory_order_relaxed));
    if (Writers(old) > 0)
        m_ReaderSemaphore.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    // Acquire too: the reader that leaves last wakes the waiting writer, which must come after every
    // reader that held the lock, not only after this one.
    const uint64_t old = m_State.fetch_sub(kOneReader, std::memory_order_acq_rel);
    // The old value still counts this reader, so 1 means it was the last.
    if (Readers(old) == 1 && Writers(old) > 0)
        m_WriterSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    const uint64_t old = m_State.fetch_add(kOneWriter, std::memory_order_acquire);
    if (Readers(old) > 0 || Writers(old) > 0)
        m_WriterSemaphore.WaitForSignal();
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t old = m_State.load(std::memory_order_relaxed);
    uint64_t desired;
    uint64_t waking;
    do
    {
        desired = old - kOneWriter;
        waking = WaitingReaders(old);
        // Waiting readers become active in the same swap that removes the writer, so they own the
        // lock when they wake. With 2 writers and 3 waiting readers, the state becomes 1 writer, 0
        // waiting and 3 active; the last of those readers to leave then signals the writer.
        if (waking > 0)
            desired = (desired & ~(kReaderMask << kWaitingShift) & ~kReaderMask) | waking;
    } while (!m_State.compare_exchange_weak(old, desired, std::memory_order_release, std::memory_order_relaxed));
    if (waking > 0)
        m_ReaderSemaphore.Signal(static_cast<int>(waking));
    else if (Writers(desired) > 0)
        m_WriterSemaphore.Signal();
}

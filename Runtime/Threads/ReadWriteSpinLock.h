// Spin lock with shared and exclusive modes for critical sections of a few instructions.
// It never sleeps; waiting threads yield.
#pragma once

#include <atomic>
#include <cstdint>

class ReadWriteSpinLock
{
public:
    // Counter value while one writer holds the lock (the 32-bit pattern of -15).
    static constexpr int64_t kWriterMarker = 0xFFFFFFF1LL;

    ReadWriteSpinLock() : m_Counter(0) {}
    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    void ReadLock();
    void ReadUnlock() { m_Counter.fetch_sub(1, std::memory_order_release); }
    // The uncontended take is inline (one compare-exchange); a held lock is waited for out of line.
    void WriteLock()
    {
        int64_t expected = 0;
        if (!m_Counter.compare_exchange_strong(expected, kWriterMarker, std::memory_order_acquire,
                std::memory_order_relaxed))
            WriteLockContended();
    }
    void WriteUnlock() { m_Counter.store(0, std::memory_order_release); }

    int64_t GetCounter() const { return m_Counter.load(std::memory_order_relaxed); }

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteSpinLock& l) : m_Lock(l) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }

    private:
        ReadWriteSpinLock& m_Lock;
    };

    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteSpinLock& l) : m_Lock(l) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }

    private:
        ReadWriteSpinLock& m_Lock;
    };

private:
    void WriteLockContended();

    std::atomic<int64_t> m_Counter;
};

// Reader-writer lock that sleeps instead of spinning. One 64-bit state word holds the active
// readers (bits 0-20), the waiting readers (bits 21-41) and the writers (from bit 42); waiting
// readers and writers sleep on one semaphore each.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/Semaphore.h"

class ReadWriteLock
{
public:
    ReadWriteLock() : m_State(0) {}
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    static constexpr int kReaderBits = 21;
    static constexpr uint64_t kReaderMask = (uint64_t(1) << kReaderBits) - 1;
    static constexpr int kWaitingShift = 21;
    static constexpr int kWriterShift = 42;

    uint64_t GetState() const { return m_State.load(std::memory_order_relaxed); }

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteLock& l) : m_Lock(l) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }

    private:
        ReadWriteLock& m_Lock;
    };

    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteLock& l) : m_Lock(l) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }

    private:
        ReadWriteLock& m_Lock;
    };

private:
    std::atomic<uint64_t> m_State;
    Semaphore m_ReaderSemaphore;
    Semaphore m_WriterSemaphore;
};

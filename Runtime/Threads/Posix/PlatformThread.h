// The POSIX half of Thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

class Thread;

class PlatformThread
{
public:
    PlatformThread() : m_Handle(), m_HasHandle(false), m_DefaultPriority(0), m_ProcessorMask(0) {}

    // Starts the thread; false (and a logged error) when the system refuses it.
    bool Create(Thread* thread, size_t stackSize, int32_t processorMask);
    void UpdatePriority(Thread* thread);
    void Join(Thread* thread);

    bool HasHandle() const { return m_HasHandle.load(std::memory_order_acquire); }
    // Called by the new thread before its body runs: waits until the creator has stored the handle.
    void WaitForHandle() const;
    pthread_t GetHandle() const { return m_Handle; }
    int32_t GetDefaultPriority() const { return m_DefaultPriority; }
    int32_t GetProcessorMask() const { return m_ProcessorMask; }

private:
    pthread_t m_Handle;
    std::atomic<bool> m_HasHandle;
    int32_t m_DefaultPriority;
    int32_t m_ProcessorMask;
};

// POSIX round-robin priority for a thread priority index 0-5 (25 for any other index).
int PriorityIndexToPosix(int32_t index);
// The index a POSIX priority read back corresponds to, or -1 when none does.
int PosixPriorityToIndex(int posixPriority);

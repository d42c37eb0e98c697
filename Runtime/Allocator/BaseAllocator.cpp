/*
 * Numbers the allocators, keeps their counters and builds the default Try calls on the virtual
 * Contains, Deallocate and Reallocate.
 */
#include "Runtime/Allocator/BaseAllocator.h"

#include <atomic>

static std::atomic<int32_t> s_NextAllocatorIndex{1};

BaseAllocator::BaseAllocator(const char* name, bool singleThreaded)
    : m_Name(name)
    , m_Index(s_NextAllocatorIndex.fetch_add(1))
    , m_AllocationCount(0)
    , m_AllocatedBytes(0)
    , m_ReservedBytes(0)
    , m_PeakBytes(0)
    , m_OverheadBytes(0)
    , m_SingleThreaded(singleThreaded)
{
}

BaseAllocator::~BaseAllocator() {}

bool BaseAllocator::TryDeallocate(void* ptr)
{
    if (!Contains(ptr))
        return false;
    Deallocate(ptr);
    return true;
}

void* BaseAllocator::TryReallocate(void* ptr, size_t size, size_t alignment, bool& owned)
{
    // Since null comes back both for a foreign block and for a Reallocate that returned null,
    // owned is what tells the two apart.
    owned = Contains(ptr);
    return owned ? Reallocate(ptr, size, alignment) : nullptr;
}

void BaseAllocator::RegisterAllocationStats(size_t size, size_t overhead)
{
    if (m_SingleThreaded)
    {
        RegisterAllocationStatsLocked(size, overhead);
        return;
    }
    // Each counter changes by a separate load and store, so two unserialised writers could lose an
    // update. The atomics only let the getters read without the lock.
    ReadWriteSpinLock::AutoWriteLock lock(m_StatsLock);
    RegisterAllocationStatsLocked(size, overhead);
}

void BaseAllocator::RegisterDeallocationStats(size_t size, size_t overhead)
{
    if (m_SingleThreaded)
    {
        RegisterDeallocationStatsLocked(size, overhead);
        return;
    }
    ReadWriteSpinLock::AutoWriteLock lock(m_StatsLock);
    RegisterDeallocationStatsLocked(size, overhead);
}

void BaseAllocator::AddOverhead(ptrdiff_t bytes)
{
    if (m_SingleThreaded)
    {
        AddOverheadLocked(bytes);
        return;
    }
    ReadWriteSpinLock::AutoWriteLock lock(m_StatsLock);
    AddOverheadLocked(bytes);
}

void BaseAllocator::AddReserved(ptrdiff_t bytes)
{
    if (!m_SingleThreaded)
        m_StatsLock.WriteLock();
    // A negative change works through unsigned wrap-around: adding -4096 cast to size_t lowers the
    // sum by 4096.
    m_ReservedBytes.store(Relaxed(m_ReservedBytes) + static_cast<size_t>(bytes), std::memory_order_relaxed);
    if (!m_SingleThreaded)
        m_StatsLock.WriteUnlock();
}

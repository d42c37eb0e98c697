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

BaseAllocator::~BaseAllocator()
{
}

bool BaseAllocator::TryDeallocate(void* ptr)
{
    if (!Contains(ptr))
        return false;
    Deallocate(ptr);
    return true;
}

void BaseAllocator::RegisterAllocationStats(size_t size, size_t overhead)
{
    if (!m_SingleThreaded)
        m_StatsLock.WriteLock();
    m_AllocatedBytes += size;
    m_OverheadBytes += overhead;
    if (m_AllocatedBytes > m_PeakBytes)
        m_PeakBytes = m_AllocatedBytes;
    m_AllocationCount++;
    m_ReservedBytes += size + overhead;
    if (!m_SingleThreaded)
        m_StatsLock.WriteUnlock();
}

void BaseAllocator::RegisterDeallocationStats(size_t size, size_t overhead)
{
    if (!m_SingleThreaded)
        m_StatsLock.WriteLock();
    m_AllocatedBytes -= size;
    m_OverheadBytes -= overhead;
    m_AllocationCount--;
    m_ReservedBytes -= size + overhead;
    if (!m_SingleThreaded)
        m_StatsLock.WriteUnlock();
}

void BaseAllocator::AddOverhead(ptrdiff_t bytes)
{
    if (!m_SingleThreaded)
        m_StatsLock.WriteLock();
    m_OverheadBytes += bytes;
    if (!m_SingleThreaded)
        m_StatsLock.WriteUnlock();
}

void BaseAllocator::AddReserved(ptrdiff_t bytes)
{
    if (!m_SingleThreaded)
        m_StatsLock.WriteLock();
    m_ReservedBytes += bytes;
    if (!m_SingleThreaded)
        m_StatsLock.WriteUnlock();
}

// The interface every allocator that the memory manager routes to derives from, with the
// statistics each keeps.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Threads/ReadWriteSpinLock.h"

class BaseAllocator
{
public:
    BaseAllocator(const char* name, bool singleThreaded);
    virtual ~BaseAllocator();
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* ptr, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* ptr) = 0;
    // Frees the block when this allocator contains it.
    virtual bool TryDeallocate(void* ptr);
    // Reallocates when this allocator contains the block (owned set true), else leaves it
    // (owned false). The memory manager's routing of a reallocation in one call.
    virtual void* TryReallocate(void* ptr, size_t size, size_t alignment, bool& owned);
    virtual bool Contains(const void* ptr) const = 0;
    // The requested size of a live block.
    virtual size_t GetPtrSize(const void* ptr) const = 0;
    virtual bool CheckIntegrity() { return true; }
    virtual bool ValidatePointer(void*) { return true; }

    virtual size_t GetAllocatedBytes() const { return m_AllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetReservedBytes() const { return m_ReservedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetPeakBytes() const { return m_PeakBytes.load(std::memory_order_relaxed); }
    virtual size_t GetOverheadBytes() const { return m_OverheadBytes.load(std::memory_order_relaxed); }
    virtual int32_t GetAllocationCount() const { return m_AllocationCount.load(std::memory_order_relaxed); }

    virtual void ThreadInitialize(BaseAllocator*) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool) {}
    // False for allocators whose frame maintenance does nothing: the memory manager skips them.
    virtual bool HasFrameMaintenance() const { return false; }

    const char* GetName() const { return m_Name; }
    int32_t GetAllocatorIndex() const { return m_Index; }

protected:
    // Counter updates; taken under the spin lock unless the allocator is single-threaded.
    void RegisterAllocationStats(size_t size, size_t overhead);
    void RegisterDeallocationStats(size_t size, size_t overhead);
    void AddOverhead(ptrdiff_t bytes);
    void AddReserved(ptrdiff_t bytes);
    // The same for a caller that already serialises every update with a lock of its own.
    void RegisterAllocationStatsLocked(size_t size, size_t overhead)
    {
        const size_t allocated = Relaxed(m_AllocatedBytes) + size;
        m_AllocatedBytes.store(allocated, std::memory_order_relaxed);
        m_OverheadBytes.store(Relaxed(m_OverheadBytes) + overhead, std::memory_order_relaxed);
        if (allocated > Relaxed(m_PeakBytes))
            m_PeakBytes.store(allocated, std::memory_order_relaxed);
        m_AllocationCount.store(Relaxed(m_AllocationCount) + 1, std::memory_order_relaxed);
        m_ReservedBytes.store(Relaxed(m_ReservedBytes) + size + overhead, std::memory_order_relaxed);
    }
    void RegisterDeallocationStatsLocked(size_t size, size_t overhead)
    {
        m_AllocatedBytes.store(Relaxed(m_AllocatedBytes) - size, std::memory_order_relaxed);
        m_OverheadBytes.store(Relaxed(m_OverheadBytes) - overhead, std::memory_order_relaxed);
        m_AllocationCount.store(Relaxed(m_AllocationCount) - 1, std::memory_order_relaxed);
        m_ReservedBytes.store(Relaxed(m_ReservedBytes) - size - overhead, std::memory_order_relaxed);
    }
    void AddOverheadLocked(ptrdiff_t bytes)
    {
        m_OverheadBytes.store(Relaxed(m_OverheadBytes) + static_cast<size_t>(bytes), std::memory_order_relaxed);
    }
    template<typename T>
    static T Relaxed(const std::atomic<T>& v)
    {
        return v.load(std::memory_order_relaxed);
    }

    const char* m_Name;
    int32_t m_Index;
    alignas(64) ReadWriteSpinLock m_StatsLock;
    alignas(64) std::atomic<int32_t> m_AllocationCount;
    std::atomic<size_t> m_AllocatedBytes;
    std::atomic<size_t> m_ReservedBytes;
    std::atomic<size_t> m_PeakBytes;
    std::atomic<size_t> m_OverheadBytes;
    bool m_SingleThreaded;
};

// The interface every allocator that the memory manager routes to derives from, with the
// statistics each keeps.
#pragma once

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
    virtual bool Contains(const void* ptr) const = 0;
    // The requested size of a live block.
    virtual size_t GetPtrSize(const void* ptr) const = 0;
    virtual bool CheckIntegrity() { return true; }
    virtual bool ValidatePointer(void*) { return true; }

    virtual size_t GetAllocatedBytes() const { return m_AllocatedBytes; }
    virtual size_t GetReservedBytes() const { return m_ReservedBytes; }
    virtual size_t GetPeakBytes() const { return m_PeakBytes; }
    virtual size_t GetOverheadBytes() const { return m_OverheadBytes; }
    virtual int32_t GetAllocationCount() const { return m_AllocationCount; }

    virtual void ThreadInitialize(BaseAllocator*) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool) {}

    const char* GetName() const { return m_Name; }
    int32_t GetAllocatorIndex() const { return m_Index; }

protected:
    // Counter updates; taken under the spin lock unless the allocator is single-threaded.
    void RegisterAllocationStats(size_t size, size_t overhead);
    void RegisterDeallocationStats(size_t size, size_t overhead);
    void AddOverhead(ptrdiff_t bytes);
    void AddReserved(ptrdiff_t bytes);

    const char* m_Name;
    int32_t m_Index;
    alignas(64) ReadWriteSpinLock m_StatsLock;
    alignas(64) int32_t m_AllocationCount;
    size_t m_AllocatedBytes;
    size_t m_ReservedBytes;
    size_t m_PeakBytes;
    size_t m_OverheadBytes;
    bool m_SingleThreaded;
};

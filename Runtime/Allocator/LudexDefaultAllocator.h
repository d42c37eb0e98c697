// The default heap allocator: blocks from a low-level heap with a small header in front, exact
// statistics, and an address table of every live block so that it can answer ownership queries.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/AllocationAddressTable.h"
#include "Runtime/Allocator/AllocatorLock.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/SmallBlockHeap.h"

template<class LLAlloc>
class LudexDefaultAllocator : public BaseAllocator
{
public:
    // Flat bookkeeping cost counted per block.
    static constexpr size_t kBlockOverhead = 23;

    explicit LudexDefaultAllocator(const char* name);
    ~LudexDefaultAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    void* TryReallocate(void* ptr, size_t size, size_t alignment, bool& owned) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;
    void ThreadCleanup() override { m_Small.ThreadCleanup(); }
    // Allocate's small-block path alone: null when the request is not small or the small heap
    // cannot take it (Allocate then takes the other path).
    [[gnu::always_inline]] void* AllocateSmall(size_t size, size_t alignment)
    {
        if (!IsSmallRequest(size, alignment) || !m_Small.IsActive())
            return nullptr;
        return m_Small.Allocate(size ? size : 1);
    }
    // AllocateSmall's common case alone (a freed block of the thread's cache), with no call on its way.
    [[gnu::always_inline]] void* AllocateSmallFreed(size_t size, size_t alignment)
    {
        if (!IsSmallRequest(size, alignment) || !m_Small.IsActive())
            return nullptr;
        return m_Small.AllocateFreed(size ? size : 1);
    }

    // Live blocks of both paths, summed on read.
    size_t GetAllocatedBytes() const override;
    size_t GetReservedBytes() const override;
    size_t GetPeakBytes() const override;
    size_t GetOverheadBytes() const override;
    int32_t GetAllocationCount() const override;

    // Block layout helpers (user pointer = raw + pad + 8).
    static size_t GetPadding(const void* user);
    static void* GetRawPointer(void* user) { return static_cast<char*>(user) - 8 - GetPadding(user); }

private:
    static void* WriteHeader(void* raw, size_t size, size_t alignment);
    // Records a block; false when the table could not take it.
    bool Register(void* user, size_t size);
    // Forgets a block and returns its system block, or null when it was never recorded.
    void* Unregister(void* user);
    void UpdateNodeOverheadLocked();
    // Reallocates a block already taken out of the table (its system block is raw).
    void* ReallocateUnregistered(void* ptr, void* oldRaw, size_t oldSize, size_t size, size_t alignment);

    // Small blocks of the calling thread's cache when the request fits one.
    static bool IsSmallRequest(size_t size, size_t alignment)
    {
        return size <= SmallBlockHeap::kMaxSize && alignment <= 16;
    }
    void* ReallocateSmall(void* ptr, size_t size, size_t alignment);
    // The paths of blocks outside the small heap, kept out of line so that the small paths stay short.
    void* AllocateLarge(size_t size, size_t alignment);
    bool TryDeallocateLarge(void* ptr);

    SmallBlockHeap m_Small;
    mutable std::atomic<size_t> m_SmallPeak;
    mutable AllocatorLock m_Lock;
    AllocationAddressTable m_Table;
    size_t m_LastNodeBytes;
};

extern template class LudexDefaultAllocator<LowLevelAllocator>;

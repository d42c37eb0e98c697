// The default heap allocator: blocks from a low-level heap with a small header in front, exact
// statistics, and an address table of every live block so that it can answer ownership queries.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/AllocationAddressTable.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/AllocatorLock.h"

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

    mutable AllocatorLock m_Lock;
    AllocationAddressTable m_Table;
    size_t m_LastNodeBytes;
};

extern template class LudexDefaultAllocator<LowLevelAllocator>;

// A thin allocator over the C library heap: the memory manager's fallback before set-up and after
// shutdown, and the allocator of label NewDelete. It records its blocks in an address table, so
// ownership queries never probe foreign pointers. It keeps no statistics.
#pragma once

#include "Runtime/Allocator/AllocationAddressTable.h"
#include "Runtime/Allocator/AllocatorLock.h"
#include "Runtime/Allocator/BaseAllocator.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);
    ~IphoneNewLabelAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;

private:
    bool Record(void* ptr);
    bool Forget(void* ptr);

    mutable AllocatorLock m_Mutex;
    AllocationAddressTable m_Table;
};

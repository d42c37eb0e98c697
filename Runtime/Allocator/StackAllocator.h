// A last-in-first-out bump allocator over one block: the per-thread stack behind label TempAlloc.
// Blocks freed out of order are marked and leave the stack once everything above them is gone.
// What does not fit goes to the fallback label's allocator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"

class StackAllocator : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, MemLabelId fallbackLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override
    {
        if (void* p = AllocateInBlock(size, alignment))
            return p;
        return FallbackAllocate(size, alignment);
    }

    // The stack's own part of Allocate: null when the block has no room.
    __attribute__((always_inline)) void* AllocateInBlock(size_t size, size_t alignment)
    {
        if (__builtin_expect(alignment == kHeaderSize, 1))
        {
            // The common case: the header area is exactly one header.
            char* const aligned = AlignUp(m_End, kHeaderSize);
            const size_t room = static_cast<size_t>(m_Block + m_BlockSize - aligned);
            if (__builtin_expect(aligned >= m_Block + m_BlockSize || size >= kMaxSize ||
                        AlignUpSize(size + kHeaderSize, kHeaderSize) > room,
                    0))
                return nullptr;
            char* const user = aligned + kHeaderSize;
            AllocationHeader* h = Header(user);
            h->previous = m_Top;
            h->sizeAndFreed = static_cast<uint32_t>(size) << 1;
            m_Top = user;
            m_End = user + size;
            AddAllocated(static_cast<ptrdiff_t>(size), 1);
            return user;
        }
        char* const aligned = AlignUp(m_End, alignment);
        const size_t headerSpace = alignment > kHeaderSize ? alignment : kHeaderSize;
        const size_t used = static_cast<size_t>(aligned - m_Block);
        if (__builtin_expect(used >= m_BlockSize || size >= kMaxSize, 0))
            return nullptr;
        const size_t need = AlignUpSize(size + headerSpace, alignment);
        if (__builtin_expect(need > m_BlockSize - used, 0))
            return nullptr;
        char* const user = aligned + headerSpace;
        AllocationHeader* h = Header(user);
        h->previous = m_Top;
        h->sizeAndFreed = static_cast<uint32_t>(size) << 1;
        m_Top = user;
        m_End = user + size;
        AddAllocated(static_cast<ptrdiff_t>(size), 1);
        return user;
    }

    // The stack's own part of TryDeallocate: false for a block the stack did not make.
    __attribute__((always_inline)) bool DeallocateInBlock(void* ptr)
    {
        char* const p = static_cast<char*>(ptr);
        if (p == m_Top && p != nullptr)
        {
            AllocationHeader* h = Header(p);
            AddAllocated(-static_cast<ptrdiff_t>(h->Size()), -1);
            char* top = h->previous;
            while (top && Header(top)->IsFreed())
                top = Header(top)->previous;
            m_Top = top;
            m_End = top ? top + Header(top)->Size() : m_Block;
            return true;
        }
        if (p >= m_Block && p < m_Block + m_BlockSize)
        {
            AllocationHeader* h = Header(p);
            AddAllocated(-static_cast<ptrdiff_t>(h->Size()), -1);
            h->sizeAndFreed |= 1;
            return true;
        }
        return false;
    }

    // Answers true in every case: foreign blocks belong to the fallback allocator.
    bool TryDeallocate(void* ptr) override
    {
        if (ptr == nullptr || DeallocateInBlock(ptr))
            return true;
        FallbackDeallocate(ptr);
        return true;
    }

    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override { TryDeallocate(ptr); }
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override { return Header(ptr)->Size(); }
    size_t GetOverheadBytes() const override { return static_cast<size_t>(GetAllocationCount()) * kHeaderSize; }
    void FrameMaintenance(bool cleanup) override;

    // Marks every live allocation freed; the stack is empty afterwards.
    void ReleaseAll();

    bool IsEmpty() const { return m_Top == nullptr; }
    size_t GetBlockSize() const { return m_BlockSize; }
    // Only frame maintenance brings the block back to this size, and only while the stack is empty.
    void SetConfiguredBlockSize(size_t size) { m_ConfiguredBlockSize = size; }
    const char* GetBlock() const { return m_Block; }
    MemLabelId GetFallbackLabel() const { return m_FallbackLabel; }

    static constexpr size_t kHeaderSize = 16;

private:
    struct AllocationHeader
    {
        char* previous;
        uint32_t sizeAndFreed;
        uint32_t unused;
        size_t Size() const { return sizeAndFreed >> 1; }
        bool IsFreed() const { return (sizeAndFreed & 1) != 0; }
    };
    static constexpr size_t kMaxSize = size_t(1) << 31;

    static AllocationHeader* Header(const void* user)
    {
        return reinterpret_cast<AllocationHeader*>(const_cast<char*>(static_cast<const char*>(user)) - kHeaderSize);
    }
    static char* AlignUp(char* p, size_t alignment)
    {
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + alignment - 1) & ~(uintptr_t(alignment) - 1));
    }
    static size_t AlignUpSize(size_t n, size_t alignment) { return (n + alignment - 1) & ~(alignment - 1); }

    // One thread touches the counters; others only read them for the statistics sums. The
    // overhead is 16 bytes a block, so it follows from the count.
    void AddAllocated(ptrdiff_t bytes, int count)
    {
        const size_t allocated = Relaxed(m_AllocatedBytes) + static_cast<size_t>(bytes);
        m_AllocatedBytes.store(allocated, std::memory_order_relaxed);
        m_AllocationCount.store(Relaxed(m_AllocationCount) + count, std::memory_order_relaxed);
        if (bytes > 0 && allocated > Relaxed(m_PeakBytes))
            m_PeakBytes.store(allocated, std::memory_order_relaxed);
    }

    BaseAllocator* GetFallbackAllocator() const;
    void* FallbackAllocate(size_t size, size_t alignment);
    void FallbackDeallocate(void* ptr);

    char* m_Block;
    size_t m_BlockSize;
    size_t m_ConfiguredBlockSize;
    MemLabelId m_FallbackLabel;
    char* m_Top;
    // The end of the top allocation, the block's start when the stack is empty.
    char* m_End;
};

// A last-in-first-out bump allocator over one block: the per-thread stack behind label TempAlloc.
// Blocks freed out of order are marked and leave the stack once everything above them is gone.
// What does not fit goes to the fallback label's allocator.
#pragma once

#include <atomic>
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

    // The stack's own part of Allocate: null, with nothing changed, when the block has no room.
    __attribute__((always_inline)) void* AllocateInBlock(size_t size, size_t alignment)
    {
        // The running totals come from the top's header rather than from counters read back, so
        // an allocation does not wait on the stores of the free before it.
        char* const top = Top();
        if (__builtin_expect(top == nullptr && alignment <= kHeaderSize, 1))
        {
            // An empty stack starts at the block's start with no totals and nothing freed below,
            // so none of them is read.
            if (__builtin_expect(size >= m_EmptyFitLimit, 0))
                return nullptr;
            char* const first = m_Block + kHeaderSize;
            const uint64_t totals = AllocationHeader::Pack(static_cast<uint32_t>(size), 1);
            // One 16-byte store where the size is known at the call site or kept across a loop.
            *Header(first) = AllocationHeader{AllocationHeader::Pack(0, static_cast<uint32_t>(size) << 1), totals};
            SetTop(first);
            m_Counts.store(totals, std::memory_order_relaxed);
            if (size > Relaxed(m_PeakBytes))
                m_PeakBytes.store(size, std::memory_order_relaxed);
            return first;
        }
        char* end = m_Block;
        uint32_t previous = 0;
        uint32_t bytes = static_cast<uint32_t>(size);
        uint32_t count = 1;
        if (top != nullptr)
        {
            const AllocationHeader* t = Header(top);
            end = top + t->Size();
            previous = static_cast<uint32_t>(top - m_Block);
            bytes += t->BytesUpTo();
            count += t->CountUpTo();
        }
        char* user;
        if (__builtin_expect(alignment == kHeaderSize, 1))
        {
            // The common case: the header area is exactly one header.
            char* const aligned = AlignUp(end, kHeaderSize);
            const size_t room = static_cast<size_t>(m_Block + m_BlockSize - aligned);
            if (__builtin_expect(aligned >= m_Block + m_BlockSize || size >= kMaxSize ||
                        AlignUpSize(size + kHeaderSize, kHeaderSize) > room,
                    0))
                return nullptr;
            user = aligned + kHeaderSize;
        }
        else
        {
            char* const aligned = AlignUp(end, alignment);
            const size_t headerSpace = alignment > kHeaderSize ? alignment : kHeaderSize;
            const size_t used = static_cast<size_t>(aligned - m_Block);
            if (__builtin_expect(used >= m_BlockSize || size >= kMaxSize, 0))
                return nullptr;
            const size_t need = AlignUpSize(size + headerSpace, alignment);
            if (__builtin_expect(need > m_BlockSize - used, 0))
                return nullptr;
            user = aligned + headerSpace;
        }
        AllocationHeader* h = Header(user);
        h->link = AllocationHeader::Pack(previous, static_cast<uint32_t>(size) << 1);
        h->totals = AllocationHeader::Pack(bytes, count);
        SetTop(user);
        const uint32_t allocated = bytes - m_FreedBelowTopBytes;
        StoreCounts(allocated, count - m_FreedBelowTopCount);
        if (allocated > Relaxed(m_PeakBytes))
            m_PeakBytes.store(allocated, std::memory_order_relaxed);
        return user;
    }

    // The stack's own part of TryDeallocate: false for a block the stack did not make.
    __attribute__((always_inline)) bool DeallocateInBlock(void* ptr)
    {
        char* const p = static_cast<char*>(ptr);
        if (p == Top() && p != nullptr)
        {
            // Nothing below: the stack is empty again, which alone says the counts are 0.
            const uint32_t previous = Header(p)->Previous();
            if (__builtin_expect(previous == 0, 1))
                SetTop(nullptr);
            else
                PopTo(m_Block + previous);
            return true;
        }
        if (p >= m_Block && p < m_Block + m_BlockSize)
        {
            FreeBelowTop(p);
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
    // Read by any thread: exact whenever the owning thread is not allocating or freeing.
    size_t GetAllocatedBytes() const override
    {
        return Top() != nullptr ? static_cast<uint32_t>(Relaxed(m_Counts)) : 0;
    }
    int32_t GetAllocationCount() const override
    {
        return Top() != nullptr ? static_cast<int32_t>(Relaxed(m_Counts) >> 32) : 0;
    }
    size_t GetOverheadBytes() const override { return static_cast<size_t>(GetAllocationCount()) * kHeaderSize; }
    // Gives a grown block back once the stack is empty.
    void FrameMaintenance(bool) override
    {
        if (m_BlockSize != m_ConfiguredBlockSize && Top() == nullptr)
            ShrinkBlock();
    }
    bool HasFrameMaintenance() const override { return true; }

    // Marks every live allocation freed; the stack is empty afterwards.
    void ReleaseAll();

    bool IsEmpty() const { return Top() == nullptr; }
    size_t GetBlockSize() const { return m_BlockSize; }
    // Only frame maintenance brings the block back to this size, and only while the stack is empty.
    void SetConfiguredBlockSize(size_t size) { m_ConfiguredBlockSize = size; }
    const char* GetBlock() const { return m_Block; }
    MemLabelId GetFallbackLabel() const { return m_FallbackLabel; }

    static constexpr size_t kHeaderSize = 16;

private:
    void ShrinkBlock();
    // Two words, each written whole.
    struct AllocationHeader
    {
        // Low half: the block below as an offset from the start of the stack's block, 0 for none.
        // High half: the size shifted left by one, with the freed mark in bit 0.
        uint64_t link;
        // Sizes (low half) and number (high half) of the blocks from the bottom of the stack up to
        // this one, freed or not.
        uint64_t totals;

        static uint64_t Pack(uint32_t low, uint32_t high) { return low | (static_cast<uint64_t>(high) << 32); }
        uint32_t Previous() const { return static_cast<uint32_t>(link); }
        size_t Size() const { return static_cast<size_t>(link >> 33); }
        bool IsFreed() const { return ((link >> 32) & 1) != 0; }
        void MarkFreed() { link |= uint64_t(1) << 32; }
        // Also clears the freed mark.
        void SetSize(size_t size) { link = Pack(Previous(), static_cast<uint32_t>(size) << 1); }
        uint32_t BytesUpTo() const { return static_cast<uint32_t>(totals); }
        uint32_t CountUpTo() const { return static_cast<uint32_t>(totals >> 32); }
        void AddBytes(uint32_t delta) { totals = Pack(BytesUpTo() + delta, CountUpTo()); }
    };
    static constexpr size_t kMaxSize = size_t(1) << 31;
    // Offsets and totals in the headers are 32-bit.
    static constexpr size_t kMaxBlockSize = 0xFFFFFFF0u;

    static AllocationHeader* Header(const void* user)
    {
        return reinterpret_cast<AllocationHeader*>(const_cast<char*>(static_cast<const char*>(user)) - kHeaderSize);
    }
    static char* AlignUp(char* p, size_t alignment)
    {
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + alignment - 1) & ~(uintptr_t(alignment) - 1));
    }
    static size_t AlignUpSize(size_t n, size_t alignment) { return (n + alignment - 1) & ~(alignment - 1); }

    char* PreviousOf(const char* user) const
    {
        const uint32_t previous = Header(user)->Previous();
        return previous != 0 ? m_Block + previous : nullptr;
    }
    char* Top() const { return m_Top.load(std::memory_order_relaxed); }
    void SetTop(char* top) { m_Top.store(top, std::memory_order_relaxed); }
    // One thread writes the counts; others only read them for the statistics sums. They are
    // stored, never read back on the way, and mean nothing while the stack is empty.
    void StoreCounts(uint32_t allocated, uint32_t count)
    {
        m_Counts.store(AllocationHeader::Pack(allocated, count), std::memory_order_relaxed);
    }
    // The counters from the top's totals less the freed blocks still below it.
    void StoreCountsFromTop();
    // The top was freed: it and the freed blocks right below it leave the stack.
    void PopTo(char* top);
    // A block below the top was freed: it is marked and leaves with the top.
    void FreeBelowTop(char* p);

    // Sizes below the limit fit at the start of a block of the given size: a header and the size
    // rounded up to 16.
    static size_t EmptyFitLimit(size_t blockSize)
    {
        if (blockSize < kHeaderSize)
            return 0;
        const size_t limit = (blockSize & ~(kHeaderSize - 1)) - (kHeaderSize - 1);
        return limit < kMaxSize ? limit : kMaxSize;
    }
    BaseAllocator* GetFallbackAllocator() const;
    void* FallbackAllocate(size_t size, size_t alignment);
    void FallbackDeallocate(void* ptr);

    char* m_Block;
    size_t m_BlockSize;
    // Sizes below this fit an empty stack; 0 when nothing does.
    size_t m_EmptyFitLimit;
    size_t m_ConfiguredBlockSize;
    MemLabelId m_FallbackLabel;
    // Null when the stack is empty. Written by the owning thread only.
    std::atomic<char*> m_Top;
    // Allocated bytes (low half) and live blocks (high half) while the stack is not empty.
    std::atomic<uint64_t> m_Counts;
    // Blocks marked freed that wait below the top.
    uint32_t m_FreedBelowTopBytes;
    uint32_t m_FreedBelowTopCount;
};

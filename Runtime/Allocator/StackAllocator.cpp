/*
 * Implements the stack's less common paths: popping past blocks already marked freed, marking
 * blocks below the top, resizing, and passing work to the fallback. Blocks are chained through the
 * previous offsets in their headers, and each header carries running totals from the bottom up.
 * The published counts are the top header's totals less the freed-below-top counters, so PopTo and
 * FreeBelowTop adjust those counters before they store the counts.
 */
#include "Runtime/Allocator/StackAllocator.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"

// Members initialize in declaration order, so the size can test the block: a failed malloc gives
// size 0 and an empty-fit limit of 0, which sends requests to the fallback.
StackAllocator::StackAllocator(size_t blockSize, MemLabelId fallbackLabel, const char* name)
    : BaseAllocator(name, true)
    , m_Block(static_cast<char*>(std::malloc(blockSize < kMaxBlockSize ? blockSize : kMaxBlockSize)))
    , m_BlockSize(m_Block ? (blockSize < kMaxBlockSize ? blockSize : kMaxBlockSize) : 0)
    , m_EmptyFitLimit(EmptyFitLimit(m_BlockSize))
    , m_ConfiguredBlockSize(blockSize < kMaxBlockSize ? blockSize : kMaxBlockSize)
    , m_FallbackLabel(fallbackLabel)
    , m_Top(nullptr)
    , m_Counts(0)
    , m_FreedBelowTopBytes(0)
    , m_FreedBelowTopCount(0)
{
    m_ReservedBytes.store(m_BlockSize, std::memory_order_relaxed);
}

StackAllocator::~StackAllocator()
{
    std::free(m_Block);
}

BaseAllocator* StackAllocator::GetFallbackAllocator() const
{
    return GetMemoryManager().GetAllocator(m_FallbackLabel);
}

void* StackAllocator::FallbackAllocate(size_t size, size_t alignment)
{
    BaseAllocator* fallback = GetFallbackAllocator();
    // Raises the alignment to at least 16: 4 becomes 16, while 64 stays 64.
    return fallback ? fallback->Allocate(size, ((alignment - 1) | 15) + 1) : nullptr;
}

void StackAllocator::FallbackDeallocate(void* ptr)
{
    if (BaseAllocator* fallback = GetFallbackAllocator())
        fallback->Deallocate(ptr);
}

bool StackAllocator::Contains(const void* ptr) const
{
    if (ptr == nullptr)
        return false;
    if (ptr == Top())
        return true;
    const char* p = static_cast<const char*>(ptr);
    // Any address in the block counts while the stack holds something, even that of a freed block.
    // With an empty stack the question passes to the fallback.
    if (Top() != nullptr && p >= m_Block && p < m_Block + m_BlockSize)
        return true;
    BaseAllocator* fallback = GetFallbackAllocator();
    return fallback != nullptr && fallback->Contains(ptr);
}

void StackAllocator::StoreCountsFromTop()
{
    if (Top() == nullptr)
        return;
    const AllocationHeader* t = Header(Top());
    // With blocks of 100, 50 and 30 bytes and the middle one freed, 180 - 50 gives 130 bytes and 3
    // - 1 gives 2 blocks.
    StoreCounts(t->BytesUpTo() - m_FreedBelowTopBytes, t->CountUpTo() - m_FreedBelowTopCount);
}

void StackAllocator::PopTo(char* top)
{
    // Starts at the block beneath the old top. Each marked block passed here leaves the waiting
    // counters, since the new top's totals no longer include it.
    while (top != nullptr && Header(top)->IsFreed())
    {
        m_FreedBelowTopBytes -= static_cast<uint32_t>(Header(top)->Size());
        --m_FreedBelowTopCount;
        top = PreviousOf(top);
    }
    SetTop(top);
    StoreCountsFromTop();
}

void StackAllocator::FreeBelowTop(char* p)
{
    AllocationHeader* h = Header(p);
    // Above the top, or already marked: not a live block, nothing to count.
    if (Top() == nullptr || p > Top() || h->IsFreed())
        return;
    h->MarkFreed();
    m_FreedBelowTopBytes += static_cast<uint32_t>(h->Size());
    ++m_FreedBelowTopCount;
    StoreCountsFromTop();
}

void* StackAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    char* const p = static_cast<char*>(ptr);
    if (p < m_Block || p >= m_Block + m_BlockSize)
    {
        BaseAllocator* fallback = GetFallbackAllocator();
        return fallback ? fallback->Reallocate(ptr, size, ((alignment - 1) | 15) + 1) : nullptr;
    }

    AllocationHeader* h = Header(p);
    const size_t oldSize = h->Size();
    char* const top = Top();
    char* const end = top ? top + Header(top)->Size() : m_Block;
    const ptrdiff_t freeBytes = (m_Block + m_BlockSize) - end;
    const size_t available = freeBytes > 0 ? static_cast<size_t>(freeBytes) : 0;
    const bool aligned = (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
    // Any block can shrink in place, but only the top can grow. With 100 bytes held and 50 free
    // behind the top, 149 fits and 150 moves.
    if ((oldSize >= size || p == top) && aligned && oldSize + available > size && size < kMaxSize)
    {
        h->SetSize(size);
        // The totals of this block and every block above it change by the same amount.
        const uint32_t delta = static_cast<uint32_t>(size) - static_cast<uint32_t>(oldSize);
        // A shrink from 100 to 60 makes delta wrap around in 32 bits, so adding it takes 40 off.
        for (char* q = top; q != nullptr; q = PreviousOf(q))
        {
            Header(q)->AddBytes(delta);
            if (q == p)
                break;
        }
        StoreCountsFromTop();
        const size_t allocated = GetAllocatedBytes();
        if (allocated > Relaxed(m_PeakBytes))
            m_PeakBytes.store(allocated, std::memory_order_relaxed);
        return p;
    }

    // The old block stays until the copy is done, so a failed allocation leaves it intact.
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, oldSize < size ? oldSize : size);
    TryDeallocate(p);
    return moved;
}

void StackAllocator::ShrinkBlock()
{
    // Needs an empty stack, as realloc may move the block. On failure the old block and sizes stay
    // valid.
    char* resized = static_cast<char*>(std::realloc(m_Block, m_ConfiguredBlockSize));
    if (resized == nullptr)
        return;
    m_Block = resized;
    m_BlockSize = m_ConfiguredBlockSize;
    // For a 1024-byte block the limit is 1009: 1008 bytes and the 16-byte header just fit.
    m_EmptyFitLimit = EmptyFitLimit(m_BlockSize);
    m_ReservedBytes.store(m_BlockSize, std::memory_order_relaxed);
}

void StackAllocator::ReleaseAll()
{
    // The walk must come before the top is cleared, because the chain is reachable only from
    // there.
    for (char* p = Top(); p != nullptr; p = PreviousOf(p))
        Header(p)->MarkFreed();
    SetTop(nullptr);
    m_FreedBelowTopBytes = 0;
    m_FreedBelowTopCount = 0;
}

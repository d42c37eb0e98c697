#include "Runtime/Allocator/StackAllocator.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"

StackAllocator::StackAllocator(size_t blockSize, MemLabelId fallbackLabel, const char* name)
    : BaseAllocator(name, true)
    , m_Block(static_cast<char*>(std::malloc(blockSize)))
    , m_BlockSize(m_Block ? blockSize : 0)
    , m_ConfiguredBlockSize(blockSize)
    , m_FallbackLabel(fallbackLabel)
    , m_Top(nullptr)
    , m_End(m_Block)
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
    if (ptr == m_Top)
        return true;
    const char* p = static_cast<const char*>(ptr);
    if (m_Top != nullptr && p >= m_Block && p < m_Block + m_BlockSize)
        return true;
    BaseAllocator* fallback = GetFallbackAllocator();
    return fallback != nullptr && fallback->Contains(ptr);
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
    const ptrdiff_t freeBytes = (m_Block + m_BlockSize) - m_End;
    const size_t available = freeBytes > 0 ? static_cast<size_t>(freeBytes) : 0;
    const bool aligned = (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
    if ((oldSize >= size || p == m_Top) && aligned && oldSize + available > size && size < kMaxSize)
    {
        h->sizeAndFreed = static_cast<uint32_t>(size) << 1;
        if (p == m_Top)
            m_End = p + size;
        AddAllocated(static_cast<ptrdiff_t>(size) - static_cast<ptrdiff_t>(oldSize), 0);
        return p;
    }

    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, oldSize < size ? oldSize : size);
    TryDeallocate(p);
    return moved;
}

void StackAllocator::FrameMaintenance(bool)
{
    if (m_BlockSize == m_ConfiguredBlockSize || m_Top != nullptr)
        return;
    char* resized = static_cast<char*>(std::realloc(m_Block, m_ConfiguredBlockSize));
    if (resized == nullptr)
        return;
    m_Block = resized;
    m_End = resized;
    m_BlockSize = m_ConfiguredBlockSize;
    m_ReservedBytes.store(m_BlockSize, std::memory_order_relaxed);
}

void StackAllocator::ReleaseAll()
{
    for (char* p = m_Top; p != nullptr; p = Header(p)->previous)
    {
        AllocationHeader* h = Header(p);
        if (!h->IsFreed())
        {
            AddAllocated(-static_cast<ptrdiff_t>(h->Size()), -1);
            h->sizeAndFreed |= 1;
        }
    }
    m_Top = nullptr;
    m_End = m_Block;
}

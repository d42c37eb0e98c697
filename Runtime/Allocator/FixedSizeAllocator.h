// A pool of equal-sized records carved from blocks of BlockCount records under one memory label.
// Freed records go on a free list and are handed out again first; blocks are returned only when
// the pool is destroyed. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

template<size_t Size, size_t Alignment = 16, size_t BlockCount = 255>
class FixedSizeAllocator
{
public:
    static_assert(Size >= sizeof(void*), "a free record holds the free-list link");
    static constexpr size_t kStride = (Size + Alignment - 1) / Alignment * Alignment;

    explicit FixedSizeAllocator(MemLabelId label) : m_Label(label), m_Blocks(label), m_FreeList(nullptr), m_Live(0) {}
    ~FixedSizeAllocator() { FreeAllBlocks(); }
    FixedSizeAllocator(const FixedSizeAllocator&) = delete;
    FixedSizeAllocator& operator=(const FixedSizeAllocator&) = delete;

    void* Alloc()
    {
        void* record = m_FreeList;
        if (record != nullptr)
            m_FreeList = *static_cast<void**>(record);
        else
        {
            // Records of the newest block are carved in order as they are first asked for, so a
            // block's pages are touched only as far as it is used.
            if (m_Next == m_End)
                AddBlock();
            record = m_Next;
            m_Next += kStride;
        }
        ++m_Live;
        return record;
    }
    void Free(void* record)
    {
        if (record == nullptr)
            return;
        *static_cast<void**>(record) = m_FreeList;
        m_FreeList = record;
        --m_Live;
    }

    size_t GetLiveCount() const { return m_Live; }
    size_t GetBlockCount() const { return m_Blocks.size(); }

    // Returns every block; records still handed out become invalid.
    void FreeAllBlocks()
    {
        for (void* block : m_Blocks)
            LUDEX_FREE(m_Label, block);
        m_Blocks.clear();
        m_FreeList = nullptr;
        m_Next = m_End = nullptr;
        m_Live = 0;
    }

private:
    void AddBlock()
    {
        uint8_t* block = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(m_Label, kStride * BlockCount, Alignment));
        m_Blocks.push_back(block);
        m_Next = block;
        m_End = block + kStride * BlockCount;
    }

    MemLabelId m_Label;
    dynamic_array<void*> m_Blocks;
    void* m_FreeList;
    uint8_t* m_Next = nullptr;
    uint8_t* m_End = nullptr;
    size_t m_Live;
};

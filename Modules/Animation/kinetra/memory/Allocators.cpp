/*
 * Serves memory in three ways: straight from the engine heap, by bumping a cursor through one
 * fixed block, or by bumping through a linked chain of heap blocks. The chain takes a new block
 * when the current one cannot hold a request, and gives all its memory back in Reset. Alignments
 * for the bump allocators must be powers of two, because addresses are rounded with a bit mask.
 */
#include "Modules/Animation/kinetra/memory/Allocators.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"

namespace kinetra
{
    namespace memory
    {
        namespace
        {
            // The source the engine's memory reports name for kinetra allocations.
            const char* const kKinetraMemorySource = "Modules/Animation/kinetra/memory";

            // Rounds up to a multiple of alignment, a power of two: 37 at alignment 16 becomes 52
            // & ~15 = 48. A value near the top of the range wraps to a small one, so callers
            // compare the result with what they passed in.
            uintptr_t AlignUp(uintptr_t value, size_t alignment)
            {
                return (value + alignment - 1) & ~uintptr_t(alignment - 1);
            }
        }

        void* HeapAllocator::Allocate(size_t size, size_t alignment)
        {
            // An alignment of 0 is raised to 1 before it reaches the engine.
            return MallocInternal(size, std::max<size_t>(alignment, 1), m_Label, kAllocateOptionNone,
                kKinetraMemorySource, __LINE__);
        }

        void HeapAllocator::Deallocate(void* pointer)
        {
            if (pointer != nullptr)
                FreeWithLabel(pointer, m_Label);
        }

        void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
        {
            const uintptr_t aligned = AlignUp(uintptr_t(m_Cursor), alignment);
            // The first test catches a wrapped address. The size is compared with the room left
            // instead of being added to the address, so a huge size cannot overflow. On failure
            // the cursor stays where it was.
            if (aligned < uintptr_t(m_Cursor) || aligned > uintptr_t(m_End) || size > uintptr_t(m_End) - aligned)
                return nullptr;
            m_Cursor = reinterpret_cast<uint8_t*>(aligned + size);
            return reinterpret_cast<void*>(aligned);
        }

        // Puts header and payload in one heap allocation, so one free releases both. With a block
        // size of 1000, a 100-byte request at alignment 8 and a 24-byte header, it asks for 32 +
        // 1008 = 1040 bytes. Linking the block into the chain is left to the caller.
        ChainedAllocator::Block* ChainedAllocator::NewBlock(size_t size, size_t alignment)
        {
            const size_t a = std::max<size_t>(alignment, 16);
            const size_t payloadSize = std::max(m_BlockSize, size);
            const size_t header = AlignUp(sizeof(Block), a);
            const size_t payloadBytes = AlignUp(payloadSize, a);
            if (payloadBytes < payloadSize || header + payloadBytes < payloadBytes)
                return nullptr;
            void* memory = MallocInternal(header + payloadBytes, a, m_Label, kAllocateOptionMayFail,
                kKinetraMemorySource, __LINE__);
            if (memory == nullptr)
                return nullptr;
            Block* block = static_cast<Block*>(memory);
            block->next = nullptr;
            block->payload = reinterpret_cast<uint8_t*>(AlignUp(uintptr_t(memory) + sizeof(Block), alignment));
            block->payloadSize = payloadSize;
            return block;
        }

        void* ChainedAllocator::Allocate(size_t size, size_t alignment)
        {
            if (m_First == nullptr)
            {
                Block* block = NewBlock(size, alignment);
                if (block == nullptr)
                    return nullptr;
                m_First = m_Current = block;
                m_Cursor = block->payload;
            }
            uintptr_t aligned = AlignUp(uintptr_t(m_Cursor), alignment);
            const uintptr_t end = uintptr_t(m_Current->payload) + m_Current->payloadSize;
            // What is left of the old block is abandoned, since later requests look at the current
            // block alone. If no new block can be had, chain and cursor stay unchanged.
            if (aligned > end || size > end - aligned)
            {
                Block* block = NewBlock(size, alignment);
                if (block == nullptr)
                    return nullptr;
                m_Current->next = block;
                m_Current = block;
                aligned = uintptr_t(block->payload);
            }
            m_Cursor = reinterpret_cast<uint8_t*>(aligned + size);
            return reinterpret_cast<void*>(aligned);
        }

        void ChainedAllocator::Reserve(size_t size)
        {
            if (size == 0)
                return;
            const size_t capacity = m_First == nullptr ? size : std::max(size, m_BlockSize);
            // The 32 bytes cover the header and the padding up to a 16-byte boundary: a capacity
            // of 100 asks for 112 + 32 = 144. If the sum wraps, it comes out below the capacity
            // and nothing is reserved.
            const size_t bytes = AlignUp(capacity, 16) + 32;
            if (bytes < capacity)
                return;
            void* memory = MallocInternal(bytes, 16, m_Label, kAllocateOptionMayFail, kKinetraMemorySource, __LINE__);
            if (memory == nullptr)
                return;
            Block* block = static_cast<Block*>(memory);
            block->next = nullptr;
            block->payload = reinterpret_cast<uint8_t*>(AlignUp(uintptr_t(memory) + sizeof(Block), 16));
            block->payloadSize = capacity;
            if (m_First == nullptr)
                m_First = block;
            else
                m_Current->next = block;
            // The cursor moves on even if the previous block still had room.
            m_Current = block;
            m_Cursor = block->payload;
        }

        void ChainedAllocator::Reset()
        {
            Block* block = m_First;
            while (block != nullptr)
            {
                // The link lies inside the memory about to be freed, so it is read first.
                Block* next = block->next;
                FreeWithLabel(block, m_Label);
                block = next;
            }
            m_First = m_Current = nullptr;
            m_Cursor = nullptr;
        }

        size_t ChainedAllocator::GetBlockCount() const
        {
            size_t count = 0;
            for (Block* block = m_First; block != nullptr; block = block->next)
                ++count;
            return count;
        }

        size_t ChainedAllocator::GetCurrentPayloadSize() const
        {
            // This is the block's full capacity, not the room left in it.
            return m_Current != nullptr ? m_Current->payloadSize : 0;
        }
    }
}

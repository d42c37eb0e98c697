// The allocators of kinetra data: one interface of two operations, over the heap, over one given
// block, or over a chain of blocks released all at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/RuntimeBaseAllocator.h"

namespace kinetra
{
    namespace memory
    {
        // The engine heap under a label; never returns null.
        class HeapAllocator : public RuntimeBaseAllocator
        {
        public:
            explicit HeapAllocator(MemLabelId label) : m_Label(label) {}
            void* Allocate(size_t size, size_t alignment) override;
            void Deallocate(void* pointer) override;

        private:
            MemLabelId m_Label;
        };

        // Bumps through one caller-given block; null once a request would pass its end.
        class InPlaceAllocator : public RuntimeBaseAllocator
        {
        public:
            InPlaceAllocator(void* block, size_t size)
                : m_Begin(static_cast<uint8_t*>(block)), m_Cursor(static_cast<uint8_t*>(block)), m_End(m_Begin + size)
            {
            }
            void* Allocate(size_t size, size_t alignment) override;
            void Deallocate(void*) override {}
            size_t GetUsed() const { return size_t(m_Cursor - m_Begin); }

        private:
            uint8_t* m_Begin;
            uint8_t* m_Cursor;
            uint8_t* m_End;
        };

        // Bumps through a chain of blocks of at least the block size; frees nothing one by one, every
        // block at once on Reset and destruction.
        class ChainedAllocator : public RuntimeBaseAllocator
        {
        public:
            ChainedAllocator(size_t blockSize, MemLabelId label) : m_BlockSize(blockSize), m_Label(label) {}
            ~ChainedAllocator() override { Reset(); }
            ChainedAllocator(const ChainedAllocator&) = delete;
            ChainedAllocator& operator=(const ChainedAllocator&) = delete;

            void* Allocate(size_t size, size_t alignment) override;
            void Deallocate(void*) override {}
            // Frees every block; the allocator can be used again.
            void Reset();
            // Starts a block with room for size bytes, so a blob built next lies in one block. The
            // first block holds exactly size; a later one at least the block size. 0 does nothing,
            // and so does a failed allocation.
            void Reserve(size_t size);

            size_t GetBlockCount() const;
            // Payload size of the block being filled; 0 when there is none.
            size_t GetCurrentPayloadSize() const;

        private:
            struct Block
            {
                Block* next;
                uint8_t* payload;
                size_t payloadSize;
            };
            Block* NewBlock(size_t size, size_t alignment);

            Block* m_First = nullptr;
            Block* m_Current = nullptr;
            uint8_t* m_Cursor = nullptr;
            size_t m_BlockSize;
            MemLabelId m_Label;
        };
    }
}

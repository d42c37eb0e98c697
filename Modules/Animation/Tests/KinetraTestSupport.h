// A heap allocator that remembers the size and alignment of every block it hands out.
#pragma once

#include <map>

#include "Modules/Animation/kinetra/memory/Allocators.h"

namespace kinetra_test
{
    class RecordingAllocator : public RuntimeBaseAllocator
    {
    public:
        struct Block
        {
            size_t size;
            size_t alignment;
        };
        void* Allocate(size_t size, size_t alignment) override
        {
            void* p = m_Heap.Allocate(size, alignment);
            live[p] = Block{size, alignment};
            ++allocations;
            return p;
        }
        void Deallocate(void* p) override
        {
            if (p == nullptr)
                return;
            live.erase(p);
            m_Heap.Deallocate(p);
        }
        std::map<void*, Block> live;
        int allocations = 0;

    private:
        kinetra::memory::HeapAllocator m_Heap{kMemAnimation};
    };
}

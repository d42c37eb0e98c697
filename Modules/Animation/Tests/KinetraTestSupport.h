// A heap allocator that remembers the size and alignment of every block it hands out, and a
// skeleton built as one chain of nodes.
#pragma once

#include <initializer_list>
#include <map>

#include "Modules/Animation/kinetra/Skeleton.h"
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

    // Node i has the i-th ID and node i - 1 as its parent.
    inline kinetra::skeleton::Skeleton* ChainSkeleton(std::initializer_list<uint32_t> ids,
        RuntimeBaseAllocator& allocator)
    {
        kinetra::skeleton::Skeleton* skeleton = kinetra::skeleton::CreateSkeleton(uint32_t(ids.size()), 0, allocator);
        int32_t i = 0;
        for (uint32_t id : ids)
        {
            skeleton->m_NodeArray[size_t(i)].parentIndex = i - 1;
            skeleton->m_NodeIDArray[size_t(i)] = id;
            ++i;
        }
        return skeleton;
    }
}

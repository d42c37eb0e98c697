#include "Modules/Audio/AudioAllocator.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"

namespace audio
{
    namespace memory
    {
        void* HeapAllocator::Allocate(size_t size, size_t alignment)
        {
            return MallocInternal(size, std::max<size_t>(alignment, 1), m_Label, kAllocateOptionNone, __FILE__,
                __LINE__);
        }

        void HeapAllocator::Deallocate(void* pointer)
        {
            if (pointer != nullptr)
                FreeWithLabel(pointer, m_Label);
        }
    }
}

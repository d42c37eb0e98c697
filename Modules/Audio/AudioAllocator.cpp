/*
 * Routes allocations and frees of audio data to the engine heap, both under the one label given at
 * construction.
 */
#include "Modules/Audio/AudioAllocator.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"

namespace audio
{
    namespace memory
    {
        namespace
        {
            // The source the engine's memory reports name for these allocations.
            const char* const kAllocatorSource = "Modules/Audio/Public/AudioAllocator";
        }

        void* HeapAllocator::Allocate(size_t size, size_t alignment)
        {
            // An alignment of 0 is raised to 1.
            return MallocInternal(size, std::max<size_t>(alignment, 1), m_Label, kAllocateOptionNone, kAllocatorSource,
                __LINE__);
        }

        void HeapAllocator::Deallocate(void* pointer)
        {
            // Null is accepted and ignored, so owners can release a pointer they never filled.
            if (pointer != nullptr)
                FreeWithLabel(pointer, m_Label);
        }
    }
}

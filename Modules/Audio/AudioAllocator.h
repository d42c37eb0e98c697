// The allocator audio objects hand to the data they lay out themselves: the engine heap under the
// owner's memory label.
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/RuntimeBaseAllocator.h"

namespace audio
{
    namespace memory
    {
        class HeapAllocator : public RuntimeBaseAllocator
        {
        public:
            explicit HeapAllocator(MemLabelId label) : m_Label(label) {}
            void* Allocate(size_t size, size_t alignment) override;
            void Deallocate(void* pointer) override;
            MemLabelId GetLabel() const { return m_Label; }

        private:
            MemLabelId m_Label;
        };
    }
}

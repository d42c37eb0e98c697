/*
 * Clears the remembered block before asking for the next, so a failed request cannot leave the
 * buffer on the old one.
 */
#include "Runtime/GfxDevice/metal/MetalDynamicVBOScratchMemory.h"

#include "Runtime/GfxDevice/metal/BufferMetal.h"

void MetalDynamicVBOScratchMemory::Acquire(GfxBuffer* buffer, uint32_t size)
{
    m_RequestedSize = size;
    m_Allocation = MetalScratchAllocation();
    m_Scratch.Allocate(size, &m_Allocation, 64);
    if (buffer != nullptr)
        static_cast<BufferMetal*>(buffer)->SetExternalRegion(m_Allocation);
}

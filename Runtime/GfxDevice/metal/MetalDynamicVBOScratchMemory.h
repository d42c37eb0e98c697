// The dynamic vertex buffer's scratch memory on Metal: every block it asks for is fresh memory of
// the device's general scratch buffer, and the device buffer is pointed at it.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

class MetalDynamicVBOScratchMemory : public DynamicVBOScratchMemory
{
public:
    explicit MetalDynamicVBOScratchMemory(MetalScratchBuffer& scratch) : m_Scratch(scratch) {}
    // The buffer (a BufferMetal over external storage) takes `size` bytes aligned to 64; a failed
    // allocation leaves it without storage.
    void Acquire(GfxBuffer* buffer, uint32_t size) override;

    const MetalScratchAllocation& GetAllocation() const { return m_Allocation; }
    uint32_t GetRequestedSize() const { return m_RequestedSize; }

private:
    MetalScratchBuffer& m_Scratch;
    MetalScratchAllocation m_Allocation;
    uint32_t m_RequestedSize = 0;
};

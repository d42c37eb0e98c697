// The compute resource bindings of SetComputeResources in the command stream: four groups (textures,
// built-in samplers, buffers, random-write slots), each its count and then each field as an array;
// 8-byte fields as two words (not aligned), the mip bytes padded to 4.
#pragma once

#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/Utilities/dynamic_array.h"

class ThreadedStreamBuffer;

void WriteComputeBindings(ThreadedStreamBuffer& stream, const ComputeBufferBindings& bindings);

// The slots read back, and the bindings that point at them.
struct ComputeBindingsStorage
{
    dynamic_array<ComputeTextureSlot> textures{kMemTempAlloc};
    dynamic_array<ComputeBuiltinSamplerSlot> samplers{kMemTempAlloc};
    dynamic_array<ComputeBufferSlot> buffers{kMemTempAlloc};
    dynamic_array<ComputeUAVSlot> uavs{kMemTempAlloc};
};
ComputeBufferBindings ReadComputeBindings(ThreadedStreamBuffer& stream, ComputeBindingsStorage& storage);

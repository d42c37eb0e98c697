// The constant buffers whose names and sizes the engine knows in advance: single-pass stereo data
// and per-draw information. Each descriptor packs the name's property id (low half) and the byte size.
#pragma once

#include <cstdint>

enum BuiltinConstantBuffer
{
    kBuiltinCBStereoGlobals = 0,
    kBuiltinCBStereoGlobalsLeftRight,
    kBuiltinCBStereoEyeIndex,
    kBuiltinCBEyeIndexLeft,
    kBuiltinCBEyeIndexRight,
    kBuiltinCBStereoEyeIndices,
    kBuiltinCBStereoEyeIndicesLeftRight,
    kBuiltinCBDrawCallInfo,
    kBuiltinConstantBufferCount
};

// The packed descriptor; 0 before start-up.
uint64_t GetBuiltinConstantBufferDescriptor(BuiltinConstantBuffer buffer);
inline int32_t GetBuiltinConstantBufferNameID(BuiltinConstantBuffer buffer)
{
    return static_cast<int32_t>(static_cast<uint32_t>(GetBuiltinConstantBufferDescriptor(buffer)));
}
inline int32_t GetBuiltinConstantBufferSize(BuiltinConstantBuffer buffer)
{
    return static_cast<int32_t>(GetBuiltinConstantBufferDescriptor(buffer) >> 32);
}
// The name the buffer is declared under in shaders.
const char* GetBuiltinConstantBufferName(BuiltinConstantBuffer buffer);

// The batch the OpenGL ES device draws in one call (DrawBatchedInstances): a list of draws, each with
// its geometry, ranges and textures, optionally a constant buffer of its own, a block of per-draw
// constants, and a block of instance data shared with other batches that is drawn in as many
// instanced draws as the uniform block and the GPU allow.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxBuffer;
class VertexDeclaration;
struct DrawBuffersRange;

// Flags of a draw.
enum DrawBuffersBatchDrawFlagsGLES : uint8_t
{
    kBatchDrawOwnResourcesGLES = 1,  // its constant buffer and its vertex-stage textures
    kBatchDrawNextGeometryGLES = 2,  // the next geometry record becomes current
    kBatchDrawOddNegativeScaleGLES = 4,
};

// A binding word: bit 25 says the data is present, bits 4 to 7 hold its uniform-buffer binding.
constexpr uint32_t kBatchBindingPresentGLES = 1u << 25;
inline bool IsBatchBindingPresentGLES(uint32_t word)
{
    return (word & kBatchBindingPresentGLES) != 0;
}
inline int BatchBindingPointGLES(uint32_t word)
{
    return int((word >> 4) & 0xF);
}

struct DrawBuffersBatchDrawGLES
{
    GfxBuffer* constantBuffer;  // a constant buffer of the device, or null
    uint8_t flags;
    uint8_t rangeCount;
    uint8_t fragmentTextureCount;
    uint8_t vertexTextureCount;  // read with kBatchDrawOwnResourcesGLES
};

struct DrawBuffersBatchGeometryGLES
{
    VertexDeclaration* declaration;
    GfxBuffer* indexBuffer;
    int32_t vertexBufferCount;
    GfxBuffer* vertexBuffers[8];  // each with its own stride
};
static_assert(sizeof(DrawBuffersBatchGeometryGLES) == 88, "a geometry record is 88 bytes");

// Shared between batches: the draw that drops the last reference frees the data and the block with
// the block's label.
struct DrawBuffersBatchInstancesGLES
{
    MemLabelId label;
    std::atomic<int32_t> refCount;
    int32_t instanceCount;
    int32_t instanceStride;
    void* data;
};

struct DrawBuffersBatchDesc
{
    int32_t drawCount;
    DrawBuffersBatchDrawGLES* draws;  // freed by the device (kMemTempJobAlloc) when the batch is drawn
    DrawBuffersBatchInstancesGLES* const* instanceBlocks;  // one per draw (null: a plain draw)
    const DrawBuffersRange* ranges;                        // consumed in draw order
    const GfxTextureParam* textures;                       // consumed in draw order
    const DrawBuffersBatchGeometryGLES* geometries;        // consumed in order
    const uint8_t* perDrawConstants;                       // drawCount blocks back to back
    uint32_t perDrawBufferBinding;                         // the draws' own constant buffers
    uint32_t perDrawConstantsBinding;
    uint32_t instanceDataBinding;
    int32_t perDrawConstantSize;
    int32_t reserved;
};
static_assert(sizeof(DrawBuffersBatchDesc) == kGfxBatchRecordSize, "the threaded client copies the whole record");

// The batch DrawBatchedInstances draws on Metal: many small draws, each naming its mesh binding,
// ranges, textures and constant buffer, with per-draw constant data and blocks of per-instance data.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class BufferMetal;
class GfxBuffer;
class VertexDeclaration;
struct DrawBuffersRange;

enum : uint32_t
{
    kBatchItemHasConstantBuffer = 1,  // a constant buffer and extra textures
    kBatchItemNextMesh = 2,
    kBatchItemOddNegativeScale = 4,
};

struct BatchDrawItem
{
    BufferMetal* constantBuffer;
    uint32_t flags;
    uint8_t rangeCount;
    uint8_t fragmentTextureCount;
    uint8_t extraVertexTextureCount;
    uint8_t extraFragmentTextureCount;
};

// Shared between batches; the last reference frees the data and the block with their label.
struct BatchInstanceData
{
    MemLabelId label;
    std::atomic<int32_t> refCount;
    uint32_t elementCount;
    uint32_t elementStride;
    void* data;
};

struct BatchMeshBinding
{
    VertexDeclaration* declaration;
    GfxBuffer* indexBuffer;
    int32_t vertexBufferCount;
    GfxBuffer* vertexBuffers[8];
};
static_assert(sizeof(BatchMeshBinding) == 88, "a mesh binding is 88 bytes");

// A stage mask: bit 25 the vertex stage, bit 26 the fragment stage; bits 4 to 7 and 8 to 11 their
// buffer indices.
struct BatchDrawRecord
{
    int32_t itemCount;
    BatchDrawItem* items;  // freed by the device (kMemTempJobAlloc) when the batch is done
    BatchInstanceData* const* instanceBlocks;
    const DrawBuffersRange* ranges;
    const GfxTextureParam* textureBindings;
    const BatchMeshBinding* meshBindings;
    const uint8_t* perDrawData;
    uint32_t group3Mask;
    uint32_t group2Mask;
    uint32_t group1Mask;
    int32_t perDrawSize;
    int32_t perDrawReserveSize;
};
static_assert(sizeof(BatchDrawRecord) == kGfxBatchRecordSize, "the threaded client copies the whole record");

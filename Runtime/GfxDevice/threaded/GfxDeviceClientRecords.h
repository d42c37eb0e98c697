// Records the threaded client writes into the command stream and the render thread reads back,
// and the client's per-buffer staging record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/BatchGeometry.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxBuffer;
struct ImageReference;
class ThreadedStreamBuffer;
class VertexDeclaration;

// One per buffer made through the client. data: null with no write open, the all-ones marker when
// the open write goes straight into the real buffer, else the staging block.
struct ClientBufferStaging
{
    void* data = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
};

struct ClientBufferWrite
{
    GfxBuffer* buffer;
    uint64_t offset;
    uint64_t size;
};

struct ClientBufferReallocate
{
    GfxBuffer* buffer;
    uint32_t flags;
    uint32_t hasData;
};

struct ClientBufferRangesHeader
{
    GfxBuffer* buffer;
    int32_t flags;
    int32_t count;
    uint64_t begin;
    uint64_t end;
};

// Packed range blocks up to this size are built on the stack.
constexpr size_t kClientRangesStackLimit = 1999;

struct ClientConstantBufferUpdate
{
    JobFence fence;
    uint64_t count;
};

struct ClientDrawBuffersHeader
{
    GfxBuffer* indexBuffer;
    uint32_t hasStrides;
    int32_t streamCount;
    int32_t rangeCount;
    int32_t padding;
    VertexDeclaration* vertexDecl;
};

// Bytes of the arrays after a recorded buffer draw's header: the vertex buffers, their strides when
// given, then the ranges (none for an indirect draw). A negative count records no entries; the
// device refuses the draw.
inline size_t ClientDrawArraysSize(int32_t streamCount, bool hasStrides, int32_t rangeCount)
{
    const size_t streams = streamCount > 0 ? static_cast<size_t>(streamCount) : 0;
    const size_t ranges = rangeCount > 0 ? static_cast<size_t>(rangeCount) : 0;
    return (8 + (hasStrides ? 4 : 0)) * streams + sizeof(DrawBuffersRange) * ranges;
}

struct ClientDrawIndirectHeader
{
    GfxBuffer* indexBuffer;
    uint32_t hasStrides;
    int32_t streamCount;
    GfxBuffer* argsBuffer;
    int32_t topology;
    uint32_t argsOffset;
    VertexDeclaration* vertexDecl;
};

struct ClientNativeTexture
{
    uint32_t textureID;
    uint32_t padding;
    void* nativeTexture;
    int32_t dimension;
    uint32_t padding2;
};

struct ComputeProgram;

// What the client hands out for a compute program: the render thread stores the real program.
struct ComputeProgramHandle
{
    ComputeProgram* real = nullptr;
};

// What the client hands out for a compute constant buffer (as its ConstantBufferHandle): the
// render thread stores the real buffer.
struct ComputeConstantBufferHandle
{
    uint64_t real = 0;
    uint32_t size = 0;
};

// A sparse texture's creation: the render thread writes the tile size through `result`, then replies.
struct ClientSparseTexture
{
    int32_t id, width, height, format, mipCount;
    int32_t padding;
    void* result;
};

// The header of a debug name given to a device object; the text follows. length counts the
// terminator; 0 stands for a null name.
struct ClientObjectName
{
    const void* object;
    uint32_t length;
    uint32_t padding;
};

struct ClientComputeProgramRecord
{
    ComputeProgramHandle* handle;
    uint64_t nameLength;  // with the terminator; 0 without a name
    uint64_t codeSize;
};

// Dynamic batching travels by value; the mesh data the pointers name stays valid until the render
// thread has run the command (the shared mesh data is released by a later command).
struct ClientBeginDynamicBatching
{
    uint64_t maxVertices, maxIndices;
    int32_t valueA, valueB;
    uint32_t vertexStride;
    int32_t topology;
    VertexChannelsInfo layout;
};
static_assert(sizeof(ClientBeginDynamicBatching) == 88, "the command table's record size");

struct ClientDynamicBatchMesh
{
    Matrix4x4f transform;
    const uint8_t* vertices;
    const uint16_t* indices;
    uint32_t firstVertex, vertexCount, indexCount, sourceStride, transformFlags, padding;
    VertexChannelsInfo channels;
};
static_assert(sizeof(ClientDynamicBatchMesh) == 160, "the command table's record size");

// A dynamic geometry draw: this header, then rangeCount draw ranges. Its job is synced (and its
// writes ended) on the recording thread before the draw is recorded.
struct ClientDrawDynamicGeometry
{
    DynamicGeometryChunk vertexChunk, indexChunk;
    VertexChannelsInfo layout;
    uint32_t vertexStride;
    int32_t rangeCount;
    uint32_t drawFlags, padding;
};

// AddBatchRenderingJobs: the job, then the count's 48-byte records.
struct ClientBatchRenderingJobs
{
    JobFunc job;
    int32_t count, padding;
};
static_assert(sizeof(ClientBatchRenderingJobs) == 16, "");
static_assert(sizeof(GeometryJobBufferWrite) == 48, "");

struct ClientReadbackImage
{
    ImageReference* image;
    int32_t x, y, width, height, destX, destY;
    uint8_t* result;
};

// The description travels with the command: the engine goes on writing the client's record.
struct ClientSurfaceResourceRecord
{
    uint32_t flags;
    uint32_t padding;
    RenderSurfaceBase* surface;
    RenderSurfaceBase description;
};

// A recorded render pass: the subpass count with a word after it, then each subpass's input and
// colour index lists (each a count like this, then the indices) and its read-only-depth byte, then the
// attachment count and the attachments, then the depth attachment index.
struct ClientRenderPassCount
{
    uint32_t count;
    int32_t extra;
};

// Writes and reads back a render pass in that form.
void WriteClientRenderPass(ThreadedStreamBuffer& stream, const RenderPassSetup& setup);
RenderPassSetup ReadClientRenderPass(ThreadedStreamBuffer& stream);

struct ClientGrabRecord
{
    RenderSurfaceBase* color;
    RenderSurfaceBase* depth;
    int32_t x, y, width, height;
};

struct ClientDeviceOperation104
{
    int32_t count;
    int32_t padding;
    void* valueP;
    void* valueQ;
    int32_t valueA;
    int32_t valueB;
    void* valueR;
    int32_t valueC;
    int32_t tail;
};
static_assert(sizeof(ClientDeviceOperation104) == 48, "the record is 48 bytes");

struct ClientSurfaceValue
{
    RenderSurfaceBase* surface;
    int32_t value;
    int32_t padding;
};
static_assert(sizeof(ClientSurfaceValue) == 16, "the record is 16 bytes");

// The program's box, the caller's reflection record (filled before the reply) and the flag.
struct ComputeProgramReflection;
struct ClientComputeResolveRecord
{
    ComputeProgramHandle* handle;
    ComputeProgramReflection* reflection;
    const void* unusedA;
    const void* unusedB;
    bool resourcesResolved;
};
static_assert(sizeof(ClientComputeResolveRecord) == 40, "the record is 40 bytes");

// The device's buffer for geometry made on the CPU while drawing: a caller reserves a chunk,
// writes its vertices (and indices) straight into device memory, releases the chunk with what it
// wrote and draws it. Every thread that writes geometry carves its chunks from a vertex buffer and
// an index buffer of its own, so producers on job threads reserve without locks. Quads are drawn as
// indexed triangles; their indices are made at release.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class GfxBuffer;
class VertexDeclaration;

// Primitive modes of dynamic chunks and immediate-mode drawing; also the device's topologies.
enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

enum DynamicVBOBufferKind : uint32_t
{
    kDynamicVBONone = 0,
    kDynamicVBOVertex = 1,
    kDynamicVBOIndex = 2,
};

// How chunks are placed in a thread's buffer: appended after the last one, or restarted at 0.
enum DynamicVBOPlacement : int32_t
{
    kDynamicVBORestart = 1,
    kDynamicVBOAppend = 2,
};

struct DynamicVBOChunkBuffer
{
    GfxBuffer* buffer = nullptr;
    bool pooled = false;
    uint32_t kind = kDynamicVBONone;
    void* scratch = nullptr;
    void* mapped = nullptr;
};

// Fresh device storage for a dynamic buffer, block by block, on devices that sub-allocate it
// (GfxDevice::CreateTransientBuffer hands one out with its buffer). Deleted by its user.
class DynamicVBOScratchMemory
{
public:
    virtual ~DynamicVBOScratchMemory() = default;
    // Points the buffer at `size` fresh bytes.
    virtual void Acquire(GfxBuffer* buffer, uint32_t size) = 0;
};

// One thread's chunk buffers for one device.
struct DynamicVBOThreadBuffers
{
    GfxDevice* device = nullptr;
    DynamicVBOChunkBuffer vertex;
    DynamicVBOChunkBuffer index;
    uint64_t vertexChunkOffset = 0;
    uint64_t indexChunkOffset = 0;
    uint64_t vertexUsed = 0;
    uint64_t indexUsed = 0;
};

class DynamicVBO
{
public:
    // Quads are drawn at most this many vertices at a time, so generated indices stay 16-bit.
    static constexpr uint32_t kMaxQuadBatchVertices = 16384;

    explicit DynamicVBO(GfxDevice& device);
    virtual ~DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Reserves room for vertexCount vertices of vertexStride bytes and indexCount indices of
    // indexStride bytes (2 or 4) in the calling thread's buffers. The pointers stay writable until
    // ReleaseChunk. For quads the index pointer, when indices are asked for, is CPU memory taking four
    // 16-bit indices per quad. False (and null pointers) when a chunk is already open, quads come with
    // an index stride other than 2 (even without indices) or the memory cannot be mapped.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount,
        int topology, void** outVertices, void** outIndices);
    // Ends the writes of the open chunk; the counts say what was written.
    virtual void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount);
    // Draws the last released chunk; nothing for a chunk without vertices, or with an index buffer
    // but no indices.
    virtual void DrawChunk(VertexDeclaration* declaration);
    // Deletes every thread's chunk buffers made for this device; called before the device goes away.
    virtual void ReleaseAllBuffers();
    // Once per frame: the frame buffers handed out through the device since the last call go back
    // to their pool behind a CPU fence of the device (RecycleDynamicFrameBuffers).
    virtual void RecycleChunks();
    // The device whose RecycleChunks takes back the frame buffers handed out through this one's
    // device: the device itself here.
    virtual GfxDevice& GetFrameBufferRecycler() { return m_Device; }

    static bool GetTriangleChunk(DynamicVBO& vbo, uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount,
        int topology, void** outVertices, void** outIndices)
    {
        return vbo.GetChunk(vertexStride, vertexCount, 2, indexCount, topology, outVertices, outIndices);
    }

    // The last chunk, for tests and producers that draw it themselves.
    const DynamicVBOChunkBuffer& GetVertexChunk() const { return m_VertexChunk; }
    const DynamicVBOChunkBuffer& GetIndexChunk() const { return m_IndexChunk; }
    uint64_t GetChunkVertexOffset() const { return m_VertexChunkOffset; }
    uint64_t GetChunkIndexOffset() const { return m_IndexChunkOffset; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetIndexCount() const { return m_IndexCount; }
    int GetTopology() const { return m_Topology; }

private:
    void ClearChunk();
    void ConvertQuads();

    DynamicVBOChunkBuffer m_VertexChunk;
    DynamicVBOChunkBuffer m_IndexChunk;
    uint32_t m_VertexStride;
    uint32_t m_IndexStride;
    uint32_t m_VertexCount;
    uint32_t m_IndexCount;
    int32_t m_Topology;  // -1: no chunk
    bool m_HasIndices;
    GfxDevice& m_Device;
    dynamic_array<uint16_t> m_QuadIndices;

    bool m_ChunkOpen;
    bool m_QuadsConverted;
    bool m_ConvertQuads;  // quads on a device that cannot draw them
    bool m_ProducerQuadIndices;
    uint32_t m_MaxVertexCount;
    uint32_t m_MaxIndexCount;
    uint64_t m_VertexChunkOffset;
    uint64_t m_IndexChunkOffset;
};

// Placement mode of the device: restart on devices that rename buffer storage per write (Metal and
// the consoles) and on OpenGL (ES) without `hasDynamicBufferAppend`; append elsewhere. Appending,
// a buffer is restarted at 0 (and so renamed by a streaming device) only when a chunk does not fit.
DynamicVBOPlacement GetDynamicVBOPlacement(const GfxDevice& device);
// Reserves count x stride bytes in the calling thread's buffer of that kind; false when no buffer
// could be made.
bool ReserveDynamicVBOSpace(GfxDevice& device, uint32_t kind, uint32_t count, uint32_t stride);
// Reserves like the above and hands out the calling thread's buffer, for producers that write and
// draw with the device directly. The record has no buffer when the space could not be had.
DynamicVBOChunkBuffer GetDynamicVBOChunkBuffer(GfxDevice& device, uint32_t kind, uint32_t count, uint32_t stride);
// The calling thread's current chunk offset for the record's kind; 0 for pooled and kindless records.
uint64_t GetChunkOffset(const DynamicVBOChunkBuffer& record);
// The record itself when pooled or kindless, else the calling thread's buffer of its kind.
DynamicVBOChunkBuffer ResolveChunkBuffer(const DynamicVBOChunkBuffer& record);
// Deletes every thread's chunk buffers made for the device.
void ReleaseDynamicVBOThreadBuffers(GfxDevice& device);

// ---- Whole buffers for one frame (particles, lines, trails) ----
// Whether the device hands frame buffers out mapped whole for writing (Metal and the consoles).
bool UsesPooledFrameBuffers(const GfxDevice& device);
// The pool is shared by the thread that hands buffers out and the thread that recycles them (the
// render thread, behind a threaded client), and locked; no device is called under its lock.
// A whole buffer of at least byteSize bytes (rounded up to 64 KiB for vertices, 2 KiB for indices)
// for this frame: the last free buffer of the device and kind that holds the request, else a new
// one; the record is pooled. Where the device pools, it comes mapped for writing at 0 (`mapped`;
// the producer ends the write before drawing). An empty record for a bad kind or size, or when no
// buffer can be made. The buffer belongs to the frame its recycler ends next.
DynamicVBOChunkBuffer GetDynamicFrameBuffer(GfxDevice& device, uint32_t kind, uint64_t byteSize);
// Where the frame buffers of a device that does not pool them come from and go back to at the end
// of their frame: the render buffer manager's buffer pool, installed with graphics. Used on the
// main thread only (the thread that hands frame buffers out); the do-nothing source serves no
// device, which then keeps its buffers in the pool above.
class DynamicFrameBufferSource
{
public:
    virtual ~DynamicFrameBufferSource() = default;
    virtual bool Serves(const GfxDevice& /*device*/) const { return false; }
    virtual GfxBuffer* Get(uint64_t /*size*/, uint32_t /*target*/) { return nullptr; }
    virtual void Release(GfxBuffer* /*buffer*/) {}
};
DynamicFrameBufferSource& GetDynamicFrameBufferSource();
void SetDynamicFrameBufferSource(DynamicFrameBufferSource* source);
// Ends a frame of the recycler whose recycling runs later, in command order on another thread:
// the buffers handed out so far go back at the recycler's next RecycleDynamicFrameBuffers that has
// no earlier frame left, those handed out from now on at a later one.
void CloseDynamicFrameBuffers(GfxDevice& recycler);
// Recycles the recycler's oldest frame still open (closing it first when none was closed): its
// buffers wait for a CPU fence of the recycler, then go back to the free list of their kind.
void RecycleDynamicFrameBuffers(GfxDevice& recycler);
// Device loss or shutdown: deletes the frame buffers (free, waiting or handed out) handed out
// through the device or recycled by it, then every thread's chunk buffers of the device.
void ReleaseDynamicBuffers(GfxDevice& device);
// Frame buffers handed out through the device or recycled by it, in the free lists, waiting for
// their fence, and handed out.
struct DynamicFrameBufferCounts
{
    size_t free = 0;
    size_t waiting = 0;
    size_t handedOut = 0;
};
DynamicFrameBufferCounts GetDynamicFrameBufferCounts(const GfxDevice& device);

// The calling thread's buffers for the device (created on first use).
DynamicVBOThreadBuffers& GetDynamicVBOThreadBuffers(GfxDevice& device);
// Engine shutdown: frees every thread's record (deleting buffers a live device still has in them)
// and starts a fresh thread-local key, so each thread makes a new record at its next use.
void FreeDynamicVBOThreadRecords();
// Records in the list of every thread's buffers.
size_t GetDynamicVBOThreadRecordCount();

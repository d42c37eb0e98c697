// The device's buffer for geometry made on the CPU while drawing: a caller reserves a chunk,
// writes its vertices (and indices) straight into device memory, releases the chunk with what it
// wrote and draws it. Chunks follow each other in one shared vertex buffer and one 16-bit index
// buffer, which grow when a chunk does not fit. Quads are drawn as indexed triangles; their
// indices are made here.
#pragma once

#include <cstddef>
#include <cstdint>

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

class DynamicVBO
{
public:
    explicit DynamicVBO(GfxDevice& device);
    virtual ~DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Reserves room for vertexCount vertices of vertexStride bytes and indexCount indices of
    // indexSize bytes (2 only). The pointers stay writable until ReleaseChunk. False (and null
    // pointers) when a chunk is already open or the memory cannot be had.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount,
        int primitiveMode, void** outVertices, void** outIndices);
    // Ends the writes of the open chunk; the counts say what was written.
    virtual void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount);
    // Draws the last released chunk with its primitive mode; nothing for an empty chunk.
    virtual void DrawChunk(VertexDeclaration* declaration);
    // Byte offset of the last chunk's first vertex in the shared vertex buffer.
    size_t GetChunkVertexOffset() const { return m_ChunkVertexOffset; }
    GfxBuffer* GetVertexBuffer() const { return m_VertexBuffer; }
    GfxBuffer* GetIndexBuffer() const { return m_IndexBuffer; }
    // Deletes the device buffers; called by the device before it goes away.
    void ReleaseBuffers();

private:
    bool Reserve(GfxBuffer*& buffer, size_t& capacity, size_t& position, size_t alignment, size_t bytes,
        uint32_t target, size_t& outOffset);

    GfxDevice& m_Device;
    GfxBuffer* m_VertexBuffer;
    GfxBuffer* m_IndexBuffer;
    size_t m_VertexCapacity;
    size_t m_IndexCapacity;
    size_t m_VertexPosition;  // next free byte
    size_t m_IndexPosition;
    bool m_ChunkOpen;
    bool m_VerticesMapped;
    bool m_IndicesMapped;
    int m_PrimitiveMode;
    uint32_t m_Stride;
    uint32_t m_MaxVertices;
    uint32_t m_MaxIndices;
    size_t m_ChunkVertexOffset;
    size_t m_ChunkIndexOffset;
    uint32_t m_ChunkVertexCount;
    uint32_t m_ChunkIndexCount;
    uint16_t* m_QuadIndices;  // filled by ReleaseChunk for quads
};

#include "Runtime/GfxDevice/DynamicVBO.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"

namespace
{
    const size_t kInitialVertexBytes = 1024 * 1024;
    const size_t kInitialIndexBytes = 64 * 1024;

    size_t RoundUp(size_t value, size_t alignment)
    {
        return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
    }
}

DynamicVBO::DynamicVBO(GfxDevice& device)
    : m_Device(device)
    , m_VertexBuffer(nullptr)
    , m_IndexBuffer(nullptr)
    , m_VertexCapacity(0)
    , m_IndexCapacity(0)
    , m_VertexPosition(0)
    , m_IndexPosition(0)
    , m_ChunkOpen(false)
    , m_VerticesMapped(false)
    , m_IndicesMapped(false)
    , m_PrimitiveMode(kPrimitiveTriangles)
    , m_Stride(0)
    , m_MaxVertices(0)
    , m_MaxIndices(0)
    , m_ChunkVertexOffset(0)
    , m_ChunkIndexOffset(0)
    , m_ChunkVertexCount(0)
    , m_ChunkIndexCount(0)
    , m_QuadIndices(nullptr)
{
}

void DynamicVBO::ReleaseBuffers()
{
    m_Device.DeleteBuffer(m_VertexBuffer);
    m_Device.DeleteBuffer(m_IndexBuffer);
    m_VertexBuffer = m_IndexBuffer = nullptr;
    m_VertexCapacity = m_IndexCapacity = 0;
    m_VertexPosition = m_IndexPosition = 0;
    m_ChunkOpen = false;
    m_ChunkVertexCount = m_ChunkIndexCount = 0;
}

// Finds room for `bytes` after `position`; starts over at 0 when the rest is too small, and
// replaces the buffer with a larger one when the whole buffer is.
bool DynamicVBO::Reserve(GfxBuffer*& buffer, size_t& capacity, size_t& position, size_t alignment, size_t bytes,
    uint32_t target, size_t& outOffset)
{
    size_t offset = RoundUp(position, alignment);
    if (buffer == nullptr || offset + bytes > capacity)
    {
        offset = 0;
        if (buffer == nullptr || bytes > capacity)
        {
            size_t newCapacity = std::max(capacity * 2,
                target == kGfxBufferTargetIndex ? kInitialIndexBytes : kInitialVertexBytes);
            while (newCapacity < bytes)
                newCapacity *= 2;
            m_Device.DeleteBuffer(buffer);
            GfxBufferDesc desc;
            desc.size = newCapacity;
            desc.target = target;
            desc.usage = 2;  // streamed: a write at 0 starts on fresh memory
            buffer = m_Device.CreateBuffer(desc);
            capacity = buffer ? newCapacity : 0;
            if (buffer == nullptr)
                return false;
            m_Device.UpdateBuffer(buffer, nullptr, 0);
        }
    }
    outOffset = offset;
    position = offset + bytes;
    return true;
}

bool DynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount,
    int primitiveMode, void** outVertices, void** outIndices)
{
    *outVertices = nullptr;
    if (outIndices)
        *outIndices = nullptr;
    if (m_ChunkOpen || vertexStride == 0 || vertexCount == 0 || (indexCount != 0 && indexSize != 2))
        return false;

    // Quads without indices of their own get six indices per four vertices.
    uint32_t indicesToMap = indexCount;
    if (primitiveMode == kPrimitiveQuads && indexCount == 0)
        indicesToMap = vertexCount / 4 * 6;

    size_t vertexOffset = 0;
    if (!Reserve(m_VertexBuffer, m_VertexCapacity, m_VertexPosition, vertexStride,
            static_cast<size_t>(vertexStride) * vertexCount, kGfxBufferTargetVertex, vertexOffset))
        return false;
    void* vertices = m_Device.BeginBufferWrite(m_VertexBuffer, vertexOffset, size_t(vertexStride) * vertexCount);
    if (vertices == nullptr)
        return false;

    void* indices = nullptr;
    size_t indexOffset = 0;
    if (indicesToMap != 0)
    {
        if (!Reserve(m_IndexBuffer, m_IndexCapacity, m_IndexPosition, 2, size_t(indicesToMap) * 2,
                kGfxBufferTargetIndex, indexOffset) ||
            (indices = m_Device.BeginBufferWrite(m_IndexBuffer, indexOffset, size_t(indicesToMap) * 2)) == nullptr)
        {
            m_Device.EndBufferWrite(m_VertexBuffer, 0);
            return false;
        }
    }

    m_ChunkOpen = true;
    m_VerticesMapped = true;
    m_IndicesMapped = indices != nullptr;
    m_PrimitiveMode = primitiveMode;
    m_Stride = vertexStride;
    m_MaxVertices = vertexCount;
    m_MaxIndices = indicesToMap;
    m_ChunkVertexOffset = vertexOffset;
    m_ChunkIndexOffset = indexOffset;
    m_ChunkVertexCount = m_ChunkIndexCount = 0;
    *outVertices = vertices;
    if (outIndices && indexCount != 0)
        *outIndices = indices;
    m_QuadIndices = (primitiveMode == kPrimitiveQuads && indexCount == 0) ? static_cast<uint16_t*>(indices) : nullptr;
    return true;
}

void DynamicVBO::ReleaseChunk(uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_ChunkOpen)
        return;
    m_ChunkOpen = false;
    vertexCount = std::min(vertexCount, m_MaxVertices);
    if (m_QuadIndices)
    {
        const uint32_t quads = vertexCount / 4;
        for (uint32_t q = 0; q < quads; ++q)
        {
            uint16_t* out = m_QuadIndices + q * 6;
            const uint16_t base = static_cast<uint16_t>(q * 4);
            out[0] = base;
            out[1] = uint16_t(base + 1);
            out[2] = uint16_t(base + 2);
            out[3] = base;
            out[4] = uint16_t(base + 2);
            out[5] = uint16_t(base + 3);
        }
        indexCount = quads * 6;
        m_QuadIndices = nullptr;
    }
    indexCount = std::min(indexCount, m_MaxIndices);
    m_ChunkVertexCount = vertexCount;
    m_ChunkIndexCount = indexCount;
    m_Device.EndBufferWrite(m_VertexBuffer, size_t(vertexCount) * m_Stride);
    if (m_IndicesMapped)
        m_Device.EndBufferWrite(m_IndexBuffer, size_t(indexCount) * 2);
    // What was not written is handed back to the buffer.
    m_VertexPosition = m_ChunkVertexOffset + size_t(vertexCount) * m_Stride;
    if (m_IndicesMapped)
        m_IndexPosition = m_ChunkIndexOffset + size_t(indexCount) * 2;
    m_VerticesMapped = m_IndicesMapped = false;
}

void DynamicVBO::DrawChunk(VertexDeclaration* declaration)
{
    if (m_ChunkOpen || m_ChunkVertexCount == 0)
        return;
    const bool indexed = m_ChunkIndexCount != 0;
    if (!indexed && m_MaxIndices != 0)
        return;  // an indexed chunk with no indices written draws nothing
    DrawBuffersRange range = {};
    range.topology = m_PrimitiveMode == kPrimitiveQuads ? kPrimitiveTriangles : m_PrimitiveMode;
    range.firstVertex = static_cast<uint32_t>(m_ChunkVertexOffset / m_Stride);
    range.vertexCount = m_ChunkVertexCount;
    if (indexed)
    {
        range.firstIndexByte = static_cast<uint32_t>(m_ChunkIndexOffset);
        range.indexCount = m_ChunkIndexCount;
        range.baseVertex = range.firstVertex;
    }
    GfxBuffer* vertexBuffer = m_VertexBuffer;
    const uint32_t stride = m_Stride;
    m_Device.DrawBuffers(indexed ? m_IndexBuffer : nullptr, &vertexBuffer, &stride, 1, &range, 1, declaration);
}

/*
 * While the client records, GetChunk hands out staging memory, ReleaseChunk clamps the counts and
 * writes the description and bytes into the command stream, and DrawChunk records a draw of that
 * chunk. m_Chunk carries the strides and counts from one call to the next, so the calls must come
 * in that order. The static Run functions replay the commands on the render thread. They must read
 * what the recording side wrote, in the same order and with the same piece size.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"

#include <cstring>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

using namespace gfxstream;

namespace
{
    // Vertex and index bytes always travel in pieces, so a chunk larger than the ring's free
    // space streams through while the render thread copies it.
    constexpr int32_t kDynamicVBOStreamChunk = 4096;

    // Sizes the staging array and returns its start. The limit is the largest int32_t, because the
    // streaming calls take their sizes in that type: a stride of 32 with 67,108,864 vertices makes
    // 2^31 bytes and is refused.
    bool StageBytes(dynamic_array<uint8_t, 32>& staging, uint64_t bytes, void** out)
    {
        if (bytes > 0x7FFFFFFFu)
            return false;
        if (staging.capacity() < bytes)
            staging.reserve(static_cast<size_t>(bytes));
        // The bytes start out undefined, so the caller has to fill whatever it later releases.
        staging.resize_uninitialized(static_cast<size_t>(bytes));
        *out = staging.data();
        return staging.data() != nullptr;
    }
}

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : DynamicVBO(client), m_Client(client), m_Chunk(), m_Vertices(kMemGfxThread), m_Indices(kMemGfxThread)
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO()
{
    FreeStaging();
}

void ThreadedDynamicVBO::FreeStaging()
{
    m_Vertices.clear_dealloc();
    m_Indices.clear_dealloc();
}

bool ThreadedDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount,
    int primitiveMode, void** outVertices, void** outIndices)
{
    if (!m_Client.IsSerializing())
        return m_Client.GetRealDevice()->GetDynamicVBO().GetChunk(vertexStride, vertexCount, indexSize, indexCount,
            primitiveMode, outVertices, outIndices);
    *outVertices = nullptr;
    if (outIndices != nullptr)
        *outIndices = nullptr;
    m_Chunk = ThreadedDynamicVBOChunk();
    m_Chunk.vertexStride = vertexStride;
    m_Chunk.indexStride = indexSize;
    m_Chunk.primitiveMode = primitiveMode;
    // ReleaseChunk clamps against these array sizes and takes an empty index array to mean that no
    // indices were requested, so bytes of an earlier chunk must not remain.
    m_Vertices.clear();
    m_Indices.clear();
    // The real buffer takes quads with 16-bit indices only.
    bool ok = primitiveMode != kPrimitiveQuads || indexSize == 2;
    // A count of zero is no failure: the request succeeds and its out pointer stays null.
    if (ok && vertexCount != 0)
        ok = StageBytes(m_Vertices, uint64_t(vertexStride) * vertexCount, outVertices);
    if (ok && indexCount != 0)
    {
        void* indices = nullptr;
        // Asking for indices without a place to return them fails the whole request.
        ok = outIndices != nullptr && StageBytes(m_Indices, uint64_t(indexSize) * indexCount, &indices);
        if (ok)
            *outIndices = indices;
    }
    if (ok)
        return true;
    *outVertices = nullptr;
    if (outIndices != nullptr)
        *outIndices = nullptr;
    // With both strides zero, a ReleaseChunk that follows anyway sets its counts to 0 and records
    // nothing, and DrawChunk returns early.
    m_Chunk = ThreadedDynamicVBOChunk();
    m_Chunk.primitiveMode = -1;
    FreeStaging();
    return false;
}

void ThreadedDynamicVBO::ReleaseChunk(uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_Client.IsSerializing())
        return m_Client.GetRealDevice()->GetDynamicVBO().ReleaseChunk(vertexCount, indexCount);
    // Never more than was handed out.
    if (m_Chunk.vertexStride != 0 && vertexCount > m_Vertices.size() / m_Chunk.vertexStride)
        vertexCount = static_cast<uint32_t>(m_Vertices.size() / m_Chunk.vertexStride);
    if (m_Chunk.indexStride != 0 && indexCount > m_Indices.size() / m_Chunk.indexStride)
        indexCount = static_cast<uint32_t>(m_Indices.size() / m_Chunk.indexStride);
    // A zero stride skipped the division above, so its count is cleared here instead. With a
    // stride of 24 and 2400 staged bytes, a release of 120 vertices is cut to 100.
    if (m_Chunk.vertexStride == 0)
        vertexCount = 0;
    if (m_Chunk.indexStride == 0)
        indexCount = 0;
    // Stored before the record is written, since the render thread sizes its reads by these
    // counts.
    m_Chunk.vertexCount = vertexCount;
    m_Chunk.indexCount = indexCount;
    // A chunk with no vertices, or whose requested indices were not written, is dropped.
    if (vertexCount != 0 && (indexCount != 0 || m_Indices.empty()))
    {
        ThreadedStreamBuffer& stream = *m_Client.GetCurrentStream();
        WriteU32(stream, kGfxCmd_DynamicVBOReleaseChunk);
        WriteRecord(stream, m_Chunk, true);
        stream.WriteStreamingData(m_Vertices.data(), static_cast<int32_t>(vertexCount * m_Chunk.vertexStride), 0, 4,
            kDynamicVBOStreamChunk);
        if (indexCount != 0)
            stream.WriteStreamingData(m_Indices.data(), static_cast<int32_t>(indexCount * m_Chunk.indexStride), 0, 4,
                kDynamicVBOStreamChunk);
        Publish(stream);
    }
    else
    {
        // Makes DrawChunk skip the dropped chunk.
        m_Chunk.vertexCount = 0;
    }
    // Pointers from GetChunk end here; the counts in m_Chunk stay for DrawChunk.
    FreeStaging();
}

void ThreadedDynamicVBO::DrawChunk(VertexDeclaration* declaration)
{
    // The client's surfaces count the draw; an unthreaded client's direct draw is the real device's alone.
    if (m_Client.IsSerializing() || m_Client.IsThreaded())
        m_Client.BeforeDrawCall();
    if (!m_Client.IsSerializing())
        return m_Client.GetRealDevice()->GetDynamicVBO().DrawChunk(declaration);
    // Also zero between GetChunk and ReleaseChunk, when no chunk has been recorded for the draw to
    // use.
    if (m_Chunk.vertexCount == 0)
        return;
    ThreadedStreamBuffer& stream = *m_Client.GetCurrentStream();
    WriteU32(stream, kGfxCmd_DynamicVBODrawChunk);
    // Only the address travels, so the declaration must outlive the render thread's draw.
    WritePointer(stream, declaration);
    Publish(stream);
}

void ThreadedDynamicVBO::RecycleChunks()
{
    if (!m_Client.IsSerializing())
        return m_Client.GetRealDevice()->GetDynamicVBO().RecycleChunks();
    CloseDynamicFrameBuffers(GetFrameBufferRecycler());
    ThreadedStreamBuffer& stream = *m_Client.GetCurrentStream();
    WriteU32(stream, kGfxCmd_DynamicVBORecycleChunks);
    Publish(stream);
}

GfxDevice& ThreadedDynamicVBO::GetFrameBufferRecycler()
{
    return *m_Client.GetRealDevice();
}

void ThreadedDynamicVBO::RunReleaseChunk(GfxDevice& device, ThreadedStreamBuffer& stream)
{
    const ThreadedDynamicVBOChunk chunk = ReadRecordCopy<ThreadedDynamicVBOChunk>(stream, true);
    // Both stay null when the device cannot render, as GetChunk is then not called.
    void* vertices = nullptr;
    void* indices = nullptr;
    // A device that cannot render now drops the chunk; its bytes are still read past. The check
    // leaves the state set for the chunk's draw alone.
    const bool ok = device.CanRenderInFrame() &&
        device.GetDynamicVBO().GetChunk(chunk.vertexStride, chunk.vertexCount, chunk.indexStride, chunk.indexCount,
            chunk.primitiveMode, &vertices, chunk.indexCount != 0 ? &indices : nullptr);
    if (chunk.vertexCount != 0)
        stream.ReadStreamingData(ok ? vertices : nullptr, static_cast<int32_t>(chunk.vertexCount * chunk.vertexStride),
            0, 4, kDynamicVBOStreamChunk);
    if (chunk.indexCount != 0)
        stream.ReadStreamingData(ok ? indices : nullptr, static_cast<int32_t>(chunk.indexCount * chunk.indexStride), 0,
            4, kDynamicVBOStreamChunk);
    if (ok)
        device.GetDynamicVBO().ReleaseChunk(chunk.vertexCount, chunk.indexCount);
}

void ThreadedDynamicVBO::RunDrawChunk(GfxDevice& device, ThreadedStreamBuffer& stream)
{
    // Read before the check, so a skipped draw still leaves the stream at the next command.
    VertexDeclaration* declaration = ReadPointer<VertexDeclaration>(stream);
    if (device.CanRenderInFrame())
        device.GetDynamicVBO().DrawChunk(declaration);
}

void ThreadedDynamicVBO::RunRecycleChunks(GfxDevice& device)
{
    // Runs even when the device cannot render, unlike the other two commands.
    device.GetDynamicVBO().RecycleChunks();
}

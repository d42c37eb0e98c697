// The dynamic geometry buffer the threaded client hands out: chunks are written into staging
// memory on the recording thread and shipped through the command stream, where the render thread
// copies them into a chunk of the real device's buffer and draws them. While the client does not
// record, every call goes to the real device's buffer.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDeviceClient;
class ThreadedStreamBuffer;

// The chunk description a released chunk travels with.
struct ThreadedDynamicVBOChunk
{
    uint8_t base[64];  // the base's other chunk fields, 0 as sent
    uint32_t vertexStride;
    uint32_t indexStride;
    uint32_t vertexCount;
    uint32_t indexCount;
    int32_t primitiveMode;
    uint8_t hasIndices;
    uint8_t padding[3];
};

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount,
        int primitiveMode, void** outVertices, void** outIndices) override;
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(VertexDeclaration* declaration) override;
    // Recording, ends the frame's buffers and records their recycling, which the render thread
    // runs on the real device in command order.
    void RecycleChunks() override;
    // The real device: frame buffers handed out through the client are real buffers.
    GfxDevice& GetFrameBufferRecycler() override;

    // Render-thread side of the commands.
    static void RunReleaseChunk(GfxDevice& device, ThreadedStreamBuffer& stream);
    static void RunDrawChunk(GfxDevice& device, ThreadedStreamBuffer& stream);
    static void RunRecycleChunks(GfxDevice& device);

private:
    void FreeStaging();

    GfxDeviceClient& m_Client;
    ThreadedDynamicVBOChunk m_Chunk;
    dynamic_array<uint8_t, 32> m_Vertices;
    dynamic_array<uint8_t, 32> m_Indices;
};

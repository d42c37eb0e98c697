// A mesh's device buffers: the index buffer, one vertex buffer per stream and the vertex layout,
// and the buffer list a renderer draws with.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxBuffer.h"

class VertexDeclaration;

struct MeshDrawBuffers
{
    enum
    {
        kMaxVertexBuffers = 8
    };
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexBufferCount = 0;
    GfxBuffer* vertexBuffers[kMaxVertexBuffers] = {};
};

struct MeshBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    GfxBuffer* vertexStreams[4] = {};
    VertexDeclaration* vertexLayout = nullptr;
    // Buffers other rendering code attaches to the mesh; the mesh only deletes them: the skin ones
    // after every vertex upload and when the skin caches are cleared, all of them before it goes.
    GfxBuffer* auxiliaryBuffer = nullptr;
    GfxBuffer* skinAuxiliaryBuffers[4] = {};

    // Updates the slot's buffer in place when its description is the same and its mode allows it
    // (1, 2 or 4); otherwise replaces it by a new buffer filled with the data and named.
    // dataStaysValid: the bytes live until the device has read them (bit 0 of the update flags).
    // An identifier in the description that the replaced buffer had stays taken.
    static void UpdateOrCreate(GfxBuffer*& slot, const GfxBufferDesc& desc, const void* data, bool dataStaysValid,
        const char* debugName);
    // Deletes the buffer and gives its identifier back to the device, unless it is `keptID`.
    static void Delete(GfxBuffer*& slot, uint32_t keptID = 0);
    void DeleteStream(int stream) { Delete(vertexStreams[stream]); }
    void DeleteIndexBuffer() { Delete(indexBuffer); }
    // The index and stream buffers.
    void DeleteAll();
    void DeleteSkinAuxiliaryBuffers();
    void DeleteAuxiliaryBuffers();
    uint64_t GetMemorySize() const;
    // The index buffer, then streams 0 to 3 up to the first missing one.
    void CopyToDrawBuffers(MeshDrawBuffers& out) const;
    // This set's streams up to the first missing one after what out holds; false when out is full.
    bool AppendToDrawBuffers(MeshDrawBuffers& out) const;
};

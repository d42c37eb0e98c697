/*
 * Creates, refills, deletes and lists the device buffers of a mesh. Replacing a buffer runs
 * through Delete and then CreateBuffer, with care that a buffer identifier shared by the old and
 * new descriptions stays reserved. The draw lists only borrow pointers, so they must be rebuilt
 * after a slot is replaced or deleted.
 */
#include "Runtime/Graphics/Mesh/MeshBuffers.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
    // bufferID takes no part in the comparison.
    bool SameMeshBufferDesc(const GfxBufferDesc& a, const GfxBufferDesc& b)
    {
        return a.size == b.size && a.stride == b.stride && a.target == b.target && a.usage == b.usage &&
            a.extra == b.extra;
    }
}

void MeshBuffers::Delete(GfxBuffer*& slot, uint32_t keptID)
{
    if (slot == nullptr)
        return;
    // Without a device the buffer's device is gone: it is only forgotten.
    if (!IsNullGfxDevice())
    {
        // Read before the delete, since the description goes with the buffer.
        const uint32_t id = slot->GetDesc().bufferID;
        GetGfxDevice().DeleteBuffer(slot);
        if (id != 0 && id != keptID)
            GetRealGfxDevice().FreeBufferID(id);
    }
    slot = nullptr;
}

void MeshBuffers::UpdateOrCreate(GfxBuffer*& slot, const GfxBufferDesc& desc, const void* data, bool dataStaysValid,
    const char* debugName)
{
    GfxDevice& device = GetGfxDevice();
    const uint32_t flags = dataStaysValid ? 1u : 0u;
    const uint32_t mode = desc.usage;
    if (slot != nullptr && SameMeshBufferDesc(slot->GetDesc(), desc) && (mode == 1 || mode == 2 || mode == 4))
    {
        device.UpdateBuffer(slot, data, flags);
        return;
    }
    Delete(slot, desc.bufferID);
    slot = device.CreateBuffer(desc);
    if (slot == nullptr)
    {
        // Delete left this identifier reserved for the new buffer. With no buffer to carry it, it
        // is given back here.
        if (desc.bufferID != 0 && !IsNullGfxDevice())
            GetRealGfxDevice().FreeBufferID(desc.bufferID);
        return;
    }
    device.UpdateBuffer(slot, data, flags);
    device.SetBufferName(slot, debugName);
}

void MeshBuffers::DeleteAll()
{
    DeleteIndexBuffer();
    for (int s = 0; s < 4; ++s)
        DeleteStream(s);
    // The layout is only forgotten, and the auxiliary buffers stay.
    vertexLayout = nullptr;
}

void MeshBuffers::DeleteSkinAuxiliaryBuffers()
{
    for (GfxBuffer*& buffer : skinAuxiliaryBuffers)
        Delete(buffer);
}

void MeshBuffers::DeleteAuxiliaryBuffers()
{
    Delete(auxiliaryBuffer);
    DeleteSkinAuxiliaryBuffers();
}

// Auxiliary buffers are not counted.
uint64_t MeshBuffers::GetMemorySize() const
{
    uint64_t size = indexBuffer != nullptr ? indexBuffer->GetDesc().size : 0;
    for (const GfxBuffer* stream : vertexStreams)
        size += stream != nullptr ? stream->GetDesc().size : 0;
    return size;
}

void MeshBuffers::CopyToDrawBuffers(MeshDrawBuffers& out) const
{
    out = MeshDrawBuffers();
    out.indexBuffer = indexBuffer;
    for (GfxBuffer* stream : vertexStreams)
    {
        // A gap ends the list: with streams 0, 1 and 3 set, two are copied.
        if (stream == nullptr)
            break;
        out.vertexBuffers[out.vertexBufferCount++] = stream;
    }
}

bool MeshBuffers::AppendToDrawBuffers(MeshDrawBuffers& out) const
{
    for (GfxBuffer* stream : vertexStreams)
    {
        if (stream == nullptr)
            break;
        // Streams added before the list filled up stay in it: six held plus three gives eight and
        // false.
        if (out.vertexBufferCount >= MeshDrawBuffers::kMaxVertexBuffers)
            return false;
        out.vertexBuffers[out.vertexBufferCount++] = stream;
    }
    return true;
}

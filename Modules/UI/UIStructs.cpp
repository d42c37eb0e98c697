/*
 * Keeps the links and ownership of the canvas records consistent. Adding an element ties it to its
 * renderer's slot, and clearing the render data undoes the ties and drops the meshes. Geometry
 * buffers and property sheets are reference counted, so draws can outlive the batch data that made
 * them. The batch data waits for its jobs before it gives anything up.
 */
#include "Modules/UI/UIStructs.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/Jobs.h"

void CanvasElement::ReleaseMesh()
{
    if (mesh != nullptr)
        mesh->Release();
    mesh = nullptr;
}

CanvasElement& CanvasRenderData::AddElement(CanvasElementSlot* slot)
{
    // Taken before the append, so it is the new element's index: with 3 elements present it is 3.
    const int32_t elementIndex = int32_t(elements.size());
    elements.emplace_back();
    if (slot != nullptr)
    {
        slot->renderData = this;
        slot->elementIndex = elementIndex;
        slot->slotIndex = int32_t(slots.size());
    }
    // A null slot is stored too, so every added element has an entry here.
    slots.push_back(slot);
    dirty |= kCanvasRebuildGeometry | kCanvasRebuildElementOrder;
    // The reference holds only until the next AddElement, which may move the array.
    return elements.back();
}

void CanvasRenderData::Clear()
{
    // A slot that now belongs to other render data is left alone; resetting it would break its new
    // link.
    for (CanvasElementSlot* slot : slots)
        if (slot != nullptr && slot->renderData == this)
            slot->Reset();
    slots.clear();
    for (CanvasElement& element : elements)
        element.ReleaseMesh();
    elements.clear();
    vertexTotal = 0;
    indexTotal = 0;
    dirty = 0;
    colorChanged.clear();
}

void CanvasRenderData::Release()
{
    Clear();
    slots.clear_dealloc();
    elements.clear_dealloc();
    colorChanged.clear_dealloc();
}

CanvasGeometryBuffers* CanvasGeometryBuffers::Create(GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer,
    uint32_t vertexBytes, uint32_t indexBytes, uint32_t stride)
{
    CanvasGeometryBuffers* buffers = LUDEX_NEW(CanvasGeometryBuffers, kMemDefault)();
    buffers->memLabel = kMemDefaultId;
    buffers->refCount = 1;
    buffers->vertexBuffer = vertexBuffer;
    buffers->indexBuffer = indexBuffer;
    buffers->vertexBytes = vertexBytes;
    buffers->indexBytes = indexBytes;
    buffers->stride = stride;
    return buffers;
}

void CanvasGeometryBuffers::Release()
{
    // A plain counter, unlike the property sheet's atomic one, so references must not change on
    // several threads at once.
    if (--refCount > 0)
        return;
    GfxDevice& device = GetGfxDevice();
    if (vertexBuffer != nullptr)
        device.DeleteBuffer(vertexBuffer);
    if (indexBuffer != nullptr)
        device.DeleteBuffer(indexBuffer);
    LUDEX_DELETE(this, kMemDefault);
}

UIPropertySheet* UIPropertySheet::Create()
{
    return LUDEX_NEW(UIPropertySheet, kMemShader)();
}

void UIPropertySheet::Release()
{
    // fetch_sub returns the value before the decrement, so 1 means this was the last reference.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        LUDEX_DELETE(this, kMemShader);
}

void CanvasBatchData::Sync()
{
    // Both fences come before EndBufferWrite, because the jobs may still be writing into the
    // mapped buffers. Clearing geometryMapped keeps a second Sync from ending the writes twice.
    SyncFence(batchJobFence);
    SyncFence(geometryFence);
    if (geometryMapped)
    {
        geometryMapped = false;
        if (geometry != nullptr)
        {
            GfxDevice& device = GetGfxDevice();
            device.EndBufferWrite(geometry->vertexBuffer, mappedVertexBytes);
            device.EndBufferWrite(geometry->indexBuffer, mappedIndexBytes);
        }
    }
}

void CanvasBatchData::Clear()
{
    Sync();
    for (CanvasSubBatch& sub : subBatches)
        if (sub.properties != nullptr)
        {
            sub.properties->Release();
            sub.properties = nullptr;
        }
    if (geometry != nullptr)
    {
        geometry->Release();
        geometry = nullptr;
    }
    batches.clear_dealloc();
    subBatches.clear_dealloc();
    elementPlacements.clear_dealloc();
    placements.clear_dealloc();
    placedVertices.clear_dealloc();
    placementsValid = false;
    usedSubBatches = 0;
    channelMask = 0;
}

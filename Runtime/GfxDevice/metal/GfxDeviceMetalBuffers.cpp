// The device's buffer operations: thin bodies over BufferMetal.
#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalDynamicVBOScratchMemory.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Forwards the device's buffer calls to BufferMetal, with the null checks and upload counting
    // done here. The base device refuses to create, fill or delete ordinary buffers and logs an
    // error, while GfxDeviceMetal overrides those three and does the work. Writing in place,
    // compute data access and transient buffers stay available on the base. The downcast is
    // unchecked, so a GfxBuffer passed in must really be a BufferMetal; a null pointer stays null
    // through it.
    BufferMetal* AsMetalBuffer(GfxBuffer* buffer)
    {
        return static_cast<BufferMetal*>(buffer);
    }

    // The refusals of the graphics-job device name the device's source.
    const char* const kMetalJobDeviceSource = "Runtime/GfxDevice/metal/GfxDeviceMetal";
}

// The graphics-job device makes, fills and deletes no buffers.
GfxBuffer* GfxDeviceMetalBase::CreateBuffer(const GfxBufferDesc&)
{
    // The refusal is logged and null returned, so a caller on this device has to cope with getting
    // no buffer.
    LogFormattedWithMode(kLogModeError, kMetalJobDeviceSource, __LINE__, 0,
        "Can't allocate buffers from graphics jobs");
    return nullptr;
}

void GfxDeviceMetalBase::UpdateBuffer(GfxBuffer*, const void*, uint32_t)
{
    LogFormattedWithMode(kLogModeError, kMetalJobDeviceSource, __LINE__, 0,
        "Can't initialize buffers from graphics jobs");
}

void GfxDeviceMetalBase::DeleteBuffer(GfxBuffer*)
{
    LogFormattedWithMode(kLogModeError, kMetalJobDeviceSource, __LINE__, 0, "Can't delete buffers from graphics jobs");
}

// Pairs a new scratch memory object with a buffer placed on its allocation. The caller receives
// both, one through outScratch and one as the result, and neither is freed here.
GfxBuffer* GfxDeviceMetalBase::CreateTransientBuffer(void** outScratch, uint64_t, uint32_t target, uint32_t)
{
    GfxDeviceMetal& device = MetalDevice();
    // The pointer is converted to the base type before it becomes a void pointer, so the receiver
    // must cast it back to DynamicVBOScratchMemory and to no other type.
    MetalDynamicVBOScratchMemory* scratch = new MetalDynamicVBOScratchMemory(device.GetConstantScratch());
    *outScratch = static_cast<DynamicVBOScratchMemory*>(scratch);
    GfxBufferDesc desc;
    desc.target = target;
    desc.usage = 1;
    desc.extra = 1;
    BufferMetal* buffer = LUDEX_NEW(BufferMetal, kMemGfxDevice)(device, desc, nullptr, true);
    // The buffer takes the region of the scratch object made above, so the scratch object has to
    // come first.
    buffer->SetExternalRegion(scratch->GetAllocation());
    return buffer;
}

void GfxDeviceMetalBase::UpdateBufferReallocate(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    AsMetalBuffer(buffer)->Update(data, 0);
    // Counts the full size in the buffer's description; the size argument is unnamed and not used.
    CountBufferUpload(*buffer, buffer->GetDesc().size);
}

// Starts a write that EndBufferWrite finishes. Null comes back for a null buffer, so the result
// must be tested before it is written through.
void* GfxDeviceMetalBase::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer == nullptr ? nullptr : AsMetalBuffer(buffer)->BeginWrite(offset, size, false);
}

void GfxDeviceMetalBase::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    AsMetalBuffer(buffer)->EndWrite(bytesWritten);
    // Only the bytes reported as written are counted. If 4096 were asked for and 1000 written, the
    // upload counts as 1000.
    CountBufferUpload(*buffer, bytesWritten);
}

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc)
{
    return LUDEX_NEW(BufferMetal, kMemGfxDevice)(*this, desc);
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    BufferMetal* metal = AsMetalBuffer(buffer);
    if (metal == nullptr)
        return;
    // Null data still runs Init on a buffer that owns its storage, but leaves one on external
    // storage untouched. The upload is counted only when there was data, and the buffer is linked
    // in either case.
    if (data != nullptr || metal->OwnsStorage())
        metal->Init(data, false);
    if (data != nullptr)
        CountBufferUpload(*buffer, buffer->GetDesc().size);
    LinkBuffer(buffer);
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unlinking needs the live object, so it comes before the delete.
    UnlinkBuffer(buffer);
    LUDEX_DELETE(AsMetalBuffer(buffer), kMemGfxDevice);
}

void GfxDeviceMetal::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    BufferMetal* from = AsMetalBuffer(source);
    BufferMetal* into = AsMetalBuffer(destination);
    if (from == nullptr || into == nullptr)
        return;
    // Metal allows one open encoder per command buffer, so the render pass must end before the
    // blit encoder starts.
    EndCurrentRenderPass(true);
    // Never past the end of the smaller buffer.
    const uint64_t size = std::min(source->GetDesc().size, destination->GetDesc().size);
    // Both sides skip the buffer's header, so only contents are copied. With a region offset of
    // 256 and a header of 16, the copy starts at byte 272.
    m_Context.GetBlitEncoder()->copyFromBuffer(from->GetRegion().buffer,
        from->GetHeaderSize() + from->GetRegion().offset, into->GetRegion().buffer,
        into->GetHeaderSize() + into->GetRegion().offset, size);
    m_Context.EndBlitEncoder();
    // Marks the destination as written by the GPU on the current command buffer.
    into->RecordGpuUse(true, m_Context.GetCommandBuffer(true));
}

void GfxDeviceMetalBase::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    if (buffer != nullptr)
        AsMetalBuffer(buffer)->SetData(data, size, offset);
}

// With a null buffer the destination memory is left as it was, so the caller cannot take it as
// filled.
void GfxDeviceMetalBase::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    if (buffer != nullptr)
        AsMetalBuffer(buffer)->GetData(destination, size, offset);
}

void GfxDeviceMetalBase::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    if (buffer != nullptr)
        AsMetalBuffer(buffer)->SetCounter(value);
}

void GfxDeviceMetalBase::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        AsMetalBuffer(buffer)->SetName(name);
}

void* GfxDeviceMetalBase::GetNativeBufferPointer(GfxBuffer* buffer)
{
    return buffer == nullptr ? nullptr : AsMetalBuffer(buffer)->GetNativeBuffer();
}

// Differs from BeginBufferWrite only in the last argument given to BeginWrite; the write ends
// through the same path as an ordinary one.
void* GfxDeviceMetalBase::BeginBufferWriteThreadable(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer == nullptr ? nullptr : AsMetalBuffer(buffer)->BeginWrite(offset, size, true);
}

void GfxDeviceMetalBase::EndBufferWriteThreadable(GfxBuffer* buffer, size_t bytesWritten)
{
    EndBufferWrite(buffer, bytesWritten);
}

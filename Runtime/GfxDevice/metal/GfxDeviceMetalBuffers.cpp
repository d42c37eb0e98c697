// The device's buffer operations: thin bodies over BufferMetal.
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{
    BufferMetal* AsMetalBuffer(GfxBuffer* buffer)
    {
        return static_cast<BufferMetal*>(buffer);
    }
}

GfxBuffer* GfxDeviceMetalBase::CreateBuffer(const GfxBufferDesc& desc)
{
    return new BufferMetal(static_cast<GfxDeviceMetal&>(*this), desc);
}

void GfxDeviceMetalBase::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    BufferMetal* metal = AsMetalBuffer(buffer);
    if (metal != nullptr && (data != nullptr || metal->OwnsStorage()))
        metal->Init(data, false);
}

void GfxDeviceMetalBase::UpdateBufferReallocate(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer != nullptr)
        AsMetalBuffer(buffer)->Update(data, 0);
}

void* GfxDeviceMetalBase::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer == nullptr ? nullptr : AsMetalBuffer(buffer)->BeginWrite(offset, size, false);
}

void GfxDeviceMetalBase::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer != nullptr)
        AsMetalBuffer(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceMetalBase::DeleteBuffer(GfxBuffer* buffer)
{
    delete AsMetalBuffer(buffer);
}

void GfxDeviceMetalBase::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    if (buffer != nullptr)
        AsMetalBuffer(buffer)->SetData(data, size, offset);
}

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

void* GfxDeviceMetalBase::BeginBufferWriteThreadable(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer == nullptr ? nullptr : AsMetalBuffer(buffer)->BeginWrite(offset, size, true);
}

void GfxDeviceMetalBase::EndBufferWriteThreadable(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer != nullptr)
        AsMetalBuffer(buffer)->EndWrite(bytesWritten);
}

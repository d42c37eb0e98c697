/*
 * Pairs each compute buffer with a device buffer and a numeric id, and registers it in a
 * mutex-guarded map from id to object. The constructor creates everything through CreateGPUBuffer;
 * without compute support that returns early, the id stays 0 and the device pointer null, and the
 * later operations test that pointer before doing anything. The map holds plain pointers, so the
 * destructor must take the entry out.
 */
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/GfxDevice/ComputeBindings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

#include <mutex>
#include <unordered_map>

namespace
{
    // Buffers with a device buffer, by buffer id: commands that name a buffer by its id find it here.
    std::mutex s_BuffersLock;
    // The map is built on first use, so it does not depend on the order in which static objects
    // are constructed. Callers hold s_BuffersLock while they use the returned reference.
    std::unordered_map<uint32_t, ComputeBuffer*>& BuffersByID()
    {
        static std::unordered_map<uint32_t, ComputeBuffer*> s_Buffers;
        return s_Buffers;
    }
}

ComputeBuffer* ComputeBuffer::FindByBufferID(uint32_t bufferID)
{
    std::lock_guard<std::mutex> lock(s_BuffersLock);
    auto found = BuffersByID().find(bufferID);
    return found != BuffersByID().end() ? found->second : nullptr;
}

ComputeBuffer::ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type, uint32_t usage)
    : m_Count(count), m_Stride(stride), m_Type(type), m_Usage(usage)
{
    CreateGPUBuffer();
}

// The map entry goes first, so a lookup can no longer return this object during teardown. The id
// is freed last, once neither the map nor the device buffer uses it.
ComputeBuffer::~ComputeBuffer()
{
    if (m_BufferID != 0)
    {
        std::lock_guard<std::mutex> lock(s_BuffersLock);
        BuffersByID().erase(m_BufferID);
    }
    if (m_GPUBuffer != nullptr)
        GetGfxDevice().DeleteBuffer(m_GPUBuffer);
    if (m_BufferID != 0)
        GetRealGfxDevice().FreeBufferID(m_BufferID);
}

uint32_t ComputeBuffer::TargetFlagsForType(uint32_t type)
{
    static const uint32_t kMap[][2] = {{1, 32}, {2, 64}, {4, 128}, {8, 512}, {256, 256}, {16, 16}};
    uint32_t target = 0;
    for (const auto& entry : kMap)
    {
        if (type & entry[0])
            target |= entry[1];
    }
    // A type that maps to none of 32, 256 or 512 also gets 16. Type 2 gives 64 and then 80, type 1
    // stays 32, and type 0 ends as 16.
    if ((target & (32 | 256 | 512)) == 0)
        target |= 16;
    return target;
}

void ComputeBuffer::CreateGPUBuffer()
{
    if (!SupportsComputeShaders())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_BufferID == 0)
        m_BufferID = GetRealGfxDevice().CreateBufferID();
    GfxBufferDesc desc;
    desc.size = m_Count * m_Stride;
    desc.stride = uint32_t(m_Stride);
    desc.target = TargetFlagsForType(m_Type);
    desc.usage = m_Usage;
    desc.bufferID = m_BufferID;
    m_GPUBuffer = device.CreateBuffer(desc);
    device.UpdateBuffer(m_GPUBuffer, nullptr, 0);
    std::lock_guard<std::mutex> lock(s_BuffersLock);
    BuffersByID()[m_BufferID] = this;
}

void ComputeBuffer::SetData(GfxDevice& device, const void* data, uint64_t byteCount, uint64_t byteOffset)
{
    if (data == nullptr || byteCount == 0 || m_GPUBuffer == nullptr)
        return;
    device.SetComputeBufferData(m_GPUBuffer, data, size_t(byteCount), size_t(byteOffset));
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (m_GPUBuffer != nullptr && HasCounter())
        GetGfxDevice().SetComputeBufferCounterValue(m_GPUBuffer, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || source->m_GPUBuffer == nullptr ||
        destination->m_GPUBuffer == nullptr)
        return;
    if (destinationOffset % 4 != 0)
        LUDEX_LOG_WARNING("dstOffsetBytes must be a multiple of 4");
    if (source->HasCounter())
        GetGfxDevice().CopyComputeBufferCount(source->m_GPUBuffer, destination->m_GPUBuffer, destinationOffset);
}

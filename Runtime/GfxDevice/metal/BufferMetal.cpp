/*
 * Moves buffer contents between the CPU and Metal in shared memory that the GPU may still be
 * reading. CPU writes are bracketed by BeginWrite, which picks the region and may move to a fresh
 * one, and EndWrite, which stamps the region with the current frame. GPU uses stamp it too, and
 * the next BeginWrite compares that stamp with the last completed frame. Shader writes and hidden
 * counters are also tracked by command buffer, so that SetData, GetData and SetCounter can wait
 * for them.
 */
#include "Runtime/GfxDevice/metal/BufferMetal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalFrameCounters.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    const int kBufferInitWaiters = 1024;
    const uint64_t kBufferUsageWriteCombined = 4;
}

BufferMetal::BufferMetal(GfxDeviceMetal& device, const GfxBufferDesc& desc) : GfxBuffer(desc), m_Device(device)
{
    m_ClientRecord = nullptr;
}

BufferMetal::BufferMetal(GfxDeviceMetal& device, const GfxBufferDesc& desc, const void* data, bool external)
    : BufferMetal(device, desc)
{
    m_OwnsStorage = !external;
    Init(data, external);
}

BufferMetal::~BufferMetal()
{
    Release();
    m_InitSignal.Destroy();
}

uint8_t* BufferMetal::RegionAddress() const
{
    if (m_Region.contents == nullptr)
        return nullptr;
    return static_cast<uint8_t*>(m_Region.contents) + m_Region.offset;
}

void BufferMetal::Init(const void* data, bool external)
{
    Release();
    m_OwnsStorage = !external;
    uint64_t size = m_Desc.size;
    if (size == 0 && m_OwnsStorage)
    {
        ConsolePrintf("Metal: buffer with 0 size was requested\n");
        size = 1;
    }
    m_HasCounter = (m_Desc.target & kMetalBufferCounterKinds) != 0;
    const bool computeKind = (m_Desc.target & kMetalBufferComputeKinds) != 0;
    m_RenamesOnWrite = m_OwnsStorage && (computeKind || (m_Desc.usage != 0 && m_Desc.usage != 4));
    if (computeKind)
    {
        // The hidden header sits before the data: a 16-byte description gives a 20-byte region
        // whose data starts at byte 4. A zero-size request becomes 1 + 4 = 5 bytes.
        m_HeaderSize = 4;
        size += 4;
    }
    if (m_OwnsStorage)
    {
        const uint32_t chunks = m_RenamesOnWrite ? 16 : 1;
        const uint32_t minChunks = m_RenamesOnWrite ? 4 : 1;
        m_Allocator = LUDEX_NEW(MetalScratchBuffer, kMemGfxDevice)(&m_Device.GetMetalDevice(), 1,
            static_cast<uint32_t>(size), chunks, minChunks, m_Desc.usage == kBufferUsageWriteCombined ? 1 : 0,
            &m_Device.GetDeferredReleases());
        if (data != nullptr)
        {
            // BeginWrite takes a region by itself just for buffers that rename, so the others need
            // one before it is called or it would return null.
            if (!m_RenamesOnWrite || m_Desc.usage == kBufferUsageWriteCombined)
                m_Allocator->Allocate(static_cast<uint32_t>(size), &m_Region, 1);
            uint8_t* p = static_cast<uint8_t*>(BeginWrite(0, size, false));
            if (p != nullptr)
            {
                if (computeKind)
                    std::memset(p, 0, 4);
                std::memcpy(p + m_HeaderSize, data, m_Desc.size);
            }
            EndWrite(size);
        }
        else
            m_Allocator->Allocate(static_cast<uint32_t>(size), &m_Region, 1);
    }
    if ((m_Desc.target & (kMetalBufferComputeKinds | 0x200)) != 0)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Compute_%u", m_Desc.bufferID);
        SetName(name);
        if (!m_OwnsStorage && RegionAddress() != nullptr)
            std::memset(RegionAddress(), 0, m_Region.size);
        // emplace leaves an existing entry in place, so the first buffer under an id stays the one
        // found; Release relies on this when it compares pointers.
        m_Device.GetComputeBuffers().emplace(m_Desc.bufferID, this);
    }
    if (m_Desc.usage == kBufferUsageWriteCombined)
    {
        // The flag is stored with release order after the region is set, and the signal comes
        // last. A thread in BeginWrite that sees the flag also sees the region, and one that
        // missed it is woken by the signal.
        m_StorageReady.store(true, std::memory_order_release);
        m_InitSignal.Signal(kBufferInitWaiters);
    }
}

void BufferMetal::SetExternalRegion(const MetalScratchAllocation& region)
{
    m_Region = region;
    m_Desc.size = region.size;
}

void* BufferMetal::BeginWrite(size_t offset, size_t, bool waitForInit)
{
    if (waitForInit)
    {
        if (m_Desc.usage != kBufferUsageWriteCombined)
            return nullptr;
        if (!m_StorageReady.load(std::memory_order_acquire))
            m_InitSignal.WaitForSignal(-1);
    }
    if (m_RenamesOnWrite && m_OwnsStorage && m_Allocator != nullptr)
    {
        const MetalScratchAllocation old = m_Region;
        // A region counts as finished only when its frame is strictly below the last completed
        // one. Stamped in frame 7, it is replaced while the last completed frame is 7 or less and
        // reused in place from 8 on.
        const bool oldDone = old.buffer && static_cast<int32_t>(old.frame) < GetMetalLastCompletedFrame();
        if (!oldDone)
        {
            m_Allocator->FrameUpdate();
            MetalScratchAllocation fresh;
            m_Allocator->Allocate(m_Allocator->GetChunkSize(), &fresh, 1);
            m_Region = fresh;
            uint8_t* to = RegionAddress();
            // Callers may write just a part, so the old contents come along; a first region with a
            // header is zeroed, which also starts the counter at 0.
            if (old.buffer && old.contents != nullptr && to != nullptr)
                std::memcpy(to, static_cast<uint8_t*>(old.contents) + old.offset, std::min(old.size, fresh.size));
            else if (!old.buffer && m_HeaderSize != 0 && to != nullptr)
                std::memset(to, 0, fresh.size);
            SetName(nullptr);
        }
    }
    uint8_t* base = RegionAddress();
    return base == nullptr ? nullptr : base + offset;
}

void BufferMetal::EndWrite(size_t)
{
    m_Region.frame = static_cast<uint32_t>(GetMetalFrameIndex());
}

void BufferMetal::Update(const void* data, size_t length)
{
    if (data == nullptr || m_Allocator == nullptr)
        return;
    if (length == 0)
        length = m_Desc.size;
    uint8_t* p = static_cast<uint8_t*>(BeginWrite(m_HeaderSize, length, false));
    if (p != nullptr)
        std::memcpy(p, data, length);
    EndWrite(length);
}

void BufferMetal::SetData(const void* data, size_t length, size_t offset)
{
    // The GPU's results have to be in the old region before BeginWrite copies it to a fresh one;
    // otherwise the copy would miss them.
    WaitForCommandBuffer(m_GpuWriter);
    WaitForCommandBuffer(m_CounterUser);
    uint8_t* p = static_cast<uint8_t*>(BeginWrite(offset + m_HeaderSize, length, false));
    if (p != nullptr && data != nullptr)
        std::memcpy(p, data, length);
    EndWrite(length);
}

void BufferMetal::GetData(void* destination, size_t length, size_t offset)
{
    WaitForCommandBuffer(m_GpuWriter);
    const uint8_t* base = RegionAddress();
    // Reads are clamped to the region: with 20 bytes and a 4-byte header, offset 12 and length 8
    // copy 4 bytes and leave the rest of the destination as it was.
    const uint64_t dataSize = m_Region.size > m_HeaderSize ? m_Region.size - m_HeaderSize : 0;
    if (base == nullptr || destination == nullptr || offset >= dataSize)
        return;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(length, dataSize - offset));
    std::memcpy(destination, base + m_HeaderSize + offset, count);
}

void BufferMetal::SetCounter(uint32_t value)
{
    if (!m_HasCounter)
        return;
    WaitForCommandBuffer(m_CounterUser);
    uint8_t* p = static_cast<uint8_t*>(BeginWrite(0, 4, false));
    if (p != nullptr)
        std::memcpy(p, &value, 4);
    EndWrite(4);
}

void BufferMetal::WaitForCommandBuffer(mtl::Ref<mtl::CommandBuffer>& commandBuffer)
{
    if (!commandBuffer)
        return;
    // A buffer not yet committed would never complete, so the pass is ended, as Metal requires of
    // open encoders, and the work is committed before the wait below.
    if (commandBuffer->status() <= mtl::kStatusEnqueued)
    {
        m_Device.GetContext().EndRenderPass();
        m_GpuPending = false;
        m_Device.GetContext().Commit(0);
    }
    if (commandBuffer->status() <= mtl::kStatusScheduled)
        commandBuffer->waitUntilCompleted();
    if (m_GpuPending)
    {
        m_Device.GetContext().EndRenderPass();
        m_Device.GetContext().Commit(2);
        m_Device.GetContext().Commit(2);
        m_GpuPending = false;
    }
    // The reference is the caller's member, so clearing it lets the next call return at once.
    commandBuffer = nullptr;
}

void BufferMetal::SetName(const char* name)
{
    if (name != nullptr)
        m_Name = name;
    if (m_Region.buffer && !m_Name.empty())
        m_Region.buffer->setLabel(m_Name);
}

void BufferMetal::Release()
{
    m_Region = MetalScratchAllocation();
    m_GpuWriter = nullptr;
    m_CounterUser = nullptr;
    m_HeaderSize = 0;
    LUDEX_DELETE(m_Allocator, kMemGfxDevice);
    m_Allocator = nullptr;
    if ((m_Desc.target & kMetalBufferRegisteredKinds) != 0)
    {
        // Only this buffer's own entry: another live buffer entered first under the same id keeps
        // its place, so it is still found by id.
        auto& registry = m_Device.GetComputeBuffers();
        auto it = registry.find(m_Desc.bufferID);
        if (it != registry.end() && it->second == this)
            registry.erase(it);
    }
}

mtl::Buffer* BufferMetal::GetNativeBuffer()
{
    m_Region.frame = static_cast<uint32_t>(GetMetalFrameIndex());
    return m_Region.buffer.get();
}

void BufferMetal::RecordGpuUse(bool shaderWrites, const mtl::Ref<mtl::CommandBuffer>& commandBuffer)
{
    m_Region.frame = static_cast<uint32_t>(GetMetalFrameIndex());
    if (shaderWrites)
    {
        m_GpuPending = true;
        m_GpuWriter = commandBuffer;
    }
    // The counter shares the region, so a buffer that has one is tracked even when the shader only
    // reads its data.
    if (m_HasCounter)
    {
        m_GpuPending = true;
        m_CounterUser = commandBuffer;
    }
}

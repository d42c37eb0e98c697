// A device buffer on Metal: its bytes live in regions of its own scratch memory (shared CPU
// memory). A buffer that renames on write moves to a fresh region when the GPU may still read the
// current one and carries the old contents over on the CPU, so ordinary writes never wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/Threads/Semaphore.h"

class GfxDeviceMetal;

// Target bits of buffers of compute kinds, of those with a hidden counter, and of those the
// device registers by id.
enum : uint32_t
{
    kMetalBufferComputeKinds = 0x1F0,
    kMetalBufferCounterKinds = 0xC0,
    kMetalBufferRegisteredKinds = 0x3F0,
};

class BufferMetal : public GfxBuffer
{
public:
    BufferMetal(GfxDeviceMetal& device, const GfxBufferDesc& desc);
    // A buffer over storage it does not own when external (the device's dynamic scratch memory).
    BufferMetal(GfxDeviceMetal& device, const GfxBufferDesc& desc, const void* data, bool external);
    ~BufferMetal() override;

    void Init(const void* data, bool external);
    void* BeginWrite(size_t offset, size_t length, bool waitForInit);
    void EndWrite(size_t length);
    // Writes after the header; length 0 writes the whole size.
    void Update(const void* data, size_t length);
    void SetData(const void* data, size_t length, size_t offset);
    void GetData(void* destination, size_t length, size_t offset);
    void SetCounter(uint32_t value);
    void SetName(const char* name);
    void Release();
    // The region's Metal buffer, stamped as used by the current frame.
    mtl::Buffer* GetNativeBuffer();
    // A GPU user binds the buffer: stamps the frame; a writing user records the command buffer.
    void RecordGpuUse(bool shaderWrites, const mtl::Ref<mtl::CommandBuffer>& commandBuffer);

    const MetalScratchAllocation& GetRegion() const { return m_Region; }
    // The buffer's own scratch memory; null when it does not own its storage.
    const MetalScratchBuffer* GetOwnScratch() const { return m_Allocator; }
    void SetExternalRegion(const MetalScratchAllocation& region);
    bool RenamesOnWrite() const { return m_RenamesOnWrite; }
    bool OwnsStorage() const { return m_OwnsStorage; }
    bool HasCounter() const { return m_HasCounter; }
    uint64_t GetHeaderSize() const { return m_HeaderSize; }
    const std::string& GetName() const { return m_Name; }

private:
    void WaitForCommandBuffer(mtl::Ref<mtl::CommandBuffer>& commandBuffer);
    uint8_t* RegionAddress() const;

    GfxDeviceMetal& m_Device;
    MetalScratchAllocation m_Region;
    MetalScratchBuffer* m_Allocator = nullptr;
    std::string m_Name;
    bool m_RenamesOnWrite = false;
    bool m_OwnsStorage = true;
    uint64_t m_HeaderSize = 0;
    mtl::Ref<mtl::CommandBuffer> m_GpuWriter;
    mtl::Ref<mtl::CommandBuffer> m_CounterUser;
    bool m_GpuPending = false;
    bool m_HasCounter = false;
    Semaphore m_InitSignal;
    // Set once a write-combined buffer has storage: a mapping from another thread tests this
    // instead of the storage fields the device thread writes.
    std::atomic<bool> m_StorageReady{false};
};

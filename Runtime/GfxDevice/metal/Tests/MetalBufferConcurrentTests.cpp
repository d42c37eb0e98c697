#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

// The GPU timeline runs on its own thread here: reading data the GPU writes waits for it.
TEST(MetalBufferConcurrent, ReadingDataTheGpuWritesWaitsForItsCommandBuffer)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    mtl::SetManualCompletion(false);
    GfxBufferDesc desc;
    desc.size = 8;
    desc.target = 0x20;
    desc.usage = 1;
    desc.bufferID = 3;
    const uint32_t values[2] = {1, 2};
    GfxBuffer* buffer = device.CreateBuffer(desc);
    device.UpdateBuffer(buffer, values, 0);
    mtl::Ref<mtl::CommandBuffer> writer = support.RecordWork();
    static_cast<BufferMetal*>(buffer)->RecordGpuUse(true, writer);
    EXPECT_EQ(mtl::kStatusNotEnqueued, writer->status());
    uint32_t read[2] = {};
    device.GetComputeBufferData(buffer, read, sizeof(read), 0);
    EXPECT_EQ(mtl::kStatusCompleted, writer->status()) << "the open work was committed and waited for";
    EXPECT_EQ(2u, read[1]);
    device.DeleteBuffer(buffer);
}

// A write-combined buffer may be mapped from another thread before the device thread has given it
// storage: the mapping waits for the storage, and later mappings do not wait.
TEST(MetalBufferConcurrent, AMappingFromAnotherThreadWaitsForTheStorage)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    GfxBufferDesc desc;
    desc.size = 16;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = 4;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    std::atomic<bool> mapped{false};
    void* pointer = nullptr;
    std::thread writer([&] {
        pointer = device.BeginBufferWriteThreadable(buffer, 4, 4);
        mapped = true;
    });
    // Bounded: the mapping cannot finish before the storage exists.
    for (int i = 0; i < 20 && !mapped; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(mapped.load()) << "mapped before the buffer had storage";
    const std::vector<uint8_t> data(16, 3);
    device.UpdateBuffer(buffer, data.data(), 0);
    writer.join();
    const MetalScratchAllocation& region = static_cast<BufferMetal*>(buffer)->GetRegion();
    EXPECT_EQ(static_cast<uint8_t*>(region.contents) + region.offset + 4, pointer);
    EXPECT_EQ(pointer, device.BeginBufferWriteThreadable(buffer, 4, 4)) << "an initialised buffer maps at once";
    device.DeleteBuffer(buffer);
}

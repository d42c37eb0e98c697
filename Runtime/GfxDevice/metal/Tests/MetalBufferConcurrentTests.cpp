#include <gtest/gtest.h>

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

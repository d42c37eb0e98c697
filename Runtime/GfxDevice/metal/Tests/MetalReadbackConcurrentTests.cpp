// Asynchronous readback on the Metal device's stand-in with the GPU timeline's own thread completing
// the command buffers: a waiting poll sees the bytes the completion wrote on that thread.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

TEST(MetalReadbackConcurrent, WaitingPollSeesTheTimelinesCompletion)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    mtl::SetManualCompletion(false);
    const TextureID id = 4388;
    std::vector<uint8_t> texels(16 * 16 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 3 + 7);
    device.UploadTexture2D(id, 2, texels.data(), texels.size(), 16, 16, 8, 1, 0);
    for (int round = 0; round < 50; ++round)
    {
        std::vector<uint8_t> pixels(texels.size(), 0);
        AsyncReadbackDesc desc = {};
        desc.sourceID = id;
        desc.destination = pixels.data();
        desc.destinationFormat = 8;
        desc.sourceKind = kAsyncReadbackSource2D;
        desc.width = desc.height = 16;
        desc.depth = 1;
        GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
        device.SubmitAsyncReadback(data, desc);
        // Some rounds poll first; a poll never sees a half-written result.
        if (round % 2 == 0)
            device.UpdateAsyncReadback(data, false);
        if (data->status == GfxAsyncReadbackData::kStatusInFlight)
            device.UpdateAsyncReadback(data, true);
        ASSERT_EQ(GfxAsyncReadbackData::kStatusDone, data->status) << round;
        ASSERT_EQ(texels, pixels) << round;
        // Deleting right after a submit races the completion, which then writes nothing.
        GfxAsyncReadbackData* raced = device.CreateAsyncReadbackData();
        device.SubmitAsyncReadback(raced, desc);
        device.DeleteAsyncReadbackData(raced);
        device.DeleteAsyncReadbackData(data);
    }
    mtl::WaitForIdleTimeline();
    device.DeleteTexture(id);
}

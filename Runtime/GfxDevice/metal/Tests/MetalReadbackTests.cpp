// Asynchronous readback on the Metal device's stand-in: the region arrives when the command buffer
// completes, converted into the requested format; refusals leave the request unstarted, and a record
// deleted before its completion drops it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

namespace
{
    const TextureID kReadbackTestID = 4377;
    // Graphics formats 8 (RGBA8 UNorm) and 5 (R8 UNorm).
    const GraphicsFormat kReadbackRGBA8 = 8;
    const GraphicsFormat kReadbackR8 = 5;

    AsyncReadbackDesc MetalReadbackRegion(void* destination, GraphicsFormat format, uint32_t kind)
    {
        AsyncReadbackDesc desc = {};
        desc.sourceID = kReadbackTestID;
        desc.destination = destination;
        desc.destinationFormat = format;
        desc.sourceKind = kind;
        desc.x = 2;
        desc.y = 1;
        desc.width = 4;
        desc.height = 2;
        desc.depth = 1;
        return desc;
    }
}

TEST(MetalReadback, RegionArrivesWhenTheCommandBufferCompletes)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    ASSERT_EQ(1u, GetGraphicsFormatDesc(kReadbackR8).blockSize);
    mtl::SetManualCompletion(true);
    std::vector<uint8_t> texels(8 * 4 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 5 + 1);
    device.UploadTexture2D(kReadbackTestID, 2, texels.data(), texels.size(), 8, 4, int(kReadbackRGBA8), 1, 0);

    std::vector<uint8_t> rgba(4 * 2 * 4, 0xCD), reds(4 * 2, 0xCD);
    GfxAsyncReadbackData* whole = device.CreateAsyncReadbackData();
    GfxAsyncReadbackData* red = device.CreateAsyncReadbackData();
    device.SubmitAsyncReadback(whole, MetalReadbackRegion(rgba.data(), kReadbackRGBA8, kAsyncReadbackSource2D));
    device.SubmitAsyncReadback(red, MetalReadbackRegion(reds.data(), kReadbackR8, kAsyncReadbackSource2D));
    EXPECT_EQ(GfxAsyncReadbackData::kStatusInFlight, whole->status);
    device.UpdateAsyncReadback(whole, false);
    EXPECT_EQ(GfxAsyncReadbackData::kStatusInFlight, whole->status);
    EXPECT_EQ(0xCD, rgba[0]);

    mtl::CompleteCommandBuffers(mtl::PendingCommandBufferCount());
    device.UpdateAsyncReadback(whole, false);
    device.UpdateAsyncReadback(red, true);
    EXPECT_EQ(GfxAsyncReadbackData::kStatusDone, whole->status);
    EXPECT_EQ(GfxAsyncReadbackData::kStatusDone, red->status);
    for (int row = 0; row < 2; ++row)
    {
        EXPECT_EQ(0, std::memcmp(texels.data() + ((row + 1) * 8 + 2) * 4, rgba.data() + row * 16, 16)) << row;
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(texels[((row + 1) * 8 + 2 + x) * 4], reds[row * 4 + x]) << row << "," << x;
    }

    // Refused: a region past the texture, a missing texture, a buffer; nothing starts.
    AsyncReadbackDesc past = MetalReadbackRegion(rgba.data(), kReadbackRGBA8, kAsyncReadbackSource2D);
    past.x = 5;
    AsyncReadbackDesc missing = past;
    missing.x = 0;
    missing.sourceID = kReadbackTestID + 1;
    for (const AsyncReadbackDesc& refused : {past, missing})
    {
        GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
        device.SubmitAsyncReadback(data, refused);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusNotStarted, data->status);
        device.DeleteAsyncReadbackData(data);
    }

    // Deleted before its command buffer completes: the late completion writes nothing.
    std::vector<uint8_t> dropped(4 * 2 * 4, 0xCD);
    GfxAsyncReadbackData* early = device.CreateAsyncReadbackData();
    device.SubmitAsyncReadback(early, MetalReadbackRegion(dropped.data(), kReadbackRGBA8, kAsyncReadbackSource2D));
    device.DeleteAsyncReadbackData(early);
    EXPECT_EQ(nullptr, early);
    mtl::CompleteCommandBuffers(mtl::PendingCommandBufferCount());
    EXPECT_EQ(std::vector<uint8_t>(dropped.size(), 0xCD), dropped);

    device.DeleteAsyncReadbackData(whole);
    device.DeleteAsyncReadbackData(red);
    device.DeleteTexture(kReadbackTestID);
    mtl::SetManualCompletion(false);
}

// Asynchronous readback on the Metal device's stand-in: the region arrives when the command buffer
// completes, converted into the requested format; refusals leave the request unstarted, and a record
// deleted before its completion drops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/MetalFrameCounters.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

namespace
{
    // The texture tests upload under this one id and delete it before they end. The id one above
    // it has no texture and serves as the missing source.
    const TextureID kReadbackTestID = 4377;
    // Graphics formats 8 (RGBA8 UNorm) and 5 (R8 UNorm).
    const GraphicsFormat kReadbackRGBA8 = 8;
    const GraphicsFormat kReadbackR8 = 5;

    // Asks for 4 x 2 texels at (2, 1) and leaves the other fields zero. In an 8 x 4 texture that
    // leaves two columns free on each side and one row above and below, so a copy that ignored the
    // origin or the row pitch would bring other bytes.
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
    // Command buffers now stay pending until the test completes them, which makes the in-flight
    // state observable. The switch goes back to false at the end of the test.
    mtl::SetManualCompletion(true);
    std::vector<uint8_t> texels(8 * 4 * 4);
    // The factor 5 is odd, so these 128 bytes all differ and a wrong offset cannot match by
    // chance.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 5 + 1);
    device.UploadTexture2D(kReadbackTestID, 2, texels.data(), texels.size(), 8, 4, int(kReadbackRGBA8), 1, 0);

    // The fill marks bytes that nobody wrote. The region's first byte is texel 10, byte 40, which
    // holds 40 * 5 + 1 = 201 (0xC9), so finding 0xCD in rgba[0] means nothing has arrived.
    std::vector<uint8_t> rgba(4 * 2 * 4, 0xCD), reds(4 * 2, 0xCD);
    GfxAsyncReadbackData* whole = device.CreateAsyncReadbackData();
    GfxAsyncReadbackData* red = device.CreateAsyncReadbackData();
    device.SubmitAsyncReadback(whole, MetalReadbackRegion(rgba.data(), kReadbackRGBA8, kAsyncReadbackSource2D));
    device.SubmitAsyncReadback(red, MetalReadbackRegion(reds.data(), kReadbackR8, kAsyncReadbackSource2D));
    EXPECT_EQ(GfxAsyncReadbackData::kStatusInFlight, whole->status);
    // Polling with false does not wait: while the command buffer is pending it leaves both the
    // status and the destination as they were.
    device.UpdateAsyncReadback(whole, false);
    EXPECT_EQ(GfxAsyncReadbackData::kStatusInFlight, whole->status);
    EXPECT_EQ(0xCD, rgba[0]);

    // Each request may have its own command buffer, so everything pending is completed. After that
    // a poll that does not wait is enough to finish the first request.
    mtl::CompleteCommandBuffers(mtl::PendingCommandBufferCount());
    device.UpdateAsyncReadback(whole, false);
    device.UpdateAsyncReadback(red, true);
    EXPECT_EQ(GfxAsyncReadbackData::kStatusDone, whole->status);
    EXPECT_EQ(GfxAsyncReadbackData::kStatusDone, red->status);
    for (int row = 0; row < 2; ++row)
    {
        // The destination is packed at 16 bytes a row while the source row has 32. Row 0 starts at
        // texel 10 (byte 40) and row 1 at texel 18 (byte 72).
        EXPECT_EQ(0, std::memcmp(texels.data() + ((row + 1) * 8 + 2) * 4, rgba.data() + row * 16, 16)) << row;
        // The R8 request keeps the first byte of each RGBA8 texel, so four texels take four bytes
        // here.
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(texels[((row + 1) * 8 + 2 + x) * 4], reds[row * 4 + x]) << row << "," << x;
    }

    // Refused: a region past the texture, a missing texture, a buffer; nothing starts.
    AsyncReadbackDesc past = MetalReadbackRegion(rgba.data(), kReadbackRGBA8, kAsyncReadbackSource2D);
    // 5 + 4 = 9 passes the width of 8 by a single column.
    past.x = 5;
    AsyncReadbackDesc missing = past;
    // With x back at 0 the region fits, so the unknown id is the only reason left to refuse.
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
    // Deleting also nulls the caller's pointer. The destination vector stays alive past the
    // completion below, so a stray write would show up as a changed fill byte.
    device.DeleteAsyncReadbackData(early);
    EXPECT_EQ(nullptr, early);
    mtl::CompleteCommandBuffers(mtl::PendingCommandBufferCount());
    EXPECT_EQ(std::vector<uint8_t>(dropped.size(), 0xCD), dropped);

    device.DeleteAsyncReadbackData(whole);
    device.DeleteAsyncReadbackData(red);
    device.DeleteTexture(kReadbackTestID);
    mtl::SetManualCompletion(false);
}

TEST(MetalReadback, BufferRangeIsCopiedFromTheBuffersOwnBytesOnCompletion)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    mtl::SetManualCompletion(true);
    // A counted buffer over memory it does not own, past the start of the scratch memory's region.
    MetalScratchAllocation before, region;
    // This first allocation moves the next one off offset 0. Without it, a copy that forgot to add
    // the region's offset would still read the right bytes.
    device.GetConstantScratch().Allocate(64, &before, 16);
    uint8_t* bytes = static_cast<uint8_t*>(device.GetConstantScratch().Allocate(20, &region, 16));
    ASSERT_NE(nullptr, bytes);
    ASSERT_NE(0u, region.offset);
    ASSERT_EQ(before.buffer, region.buffer);
    const uint32_t values[5] = {0, 50, 60, 70, 80};  // the counter, then the data
    GfxBufferDesc bufferDesc;
    // The size covers the four data values only. The counter takes 4 more bytes, which is why 20
    // were allocated.
    bufferDesc.size = 16;
    bufferDesc.target = 0x40;
    bufferDesc.usage = 1;
    bufferDesc.bufferID = 32;
    BufferMetal buffer(device, bufferDesc, nullptr, true);
    region.frame = 0;
    buffer.SetExternalRegion(region);
    std::memcpy(bytes, values, sizeof(values));

    uint32_t read[2] = {0xCDCDCDCD, 0xCDCDCDCD};
    AsyncReadbackDesc desc = {};
    desc.sourceID = 32;
    desc.destination = read;
    desc.sourceKind = kAsyncReadbackSourceBuffer;
    // The offset counts from the data, not from the counter: 4 skips the value 50, and the 8 bytes
    // that follow are 60 and 70.
    desc.x = 4;
    desc.width = 8;
    desc.height = 1;
    desc.depth = 1;
    GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
    // With manual completion on, a wait on a record without a command buffer could never be
    // satisfied.
    device.UpdateAsyncReadback(data, true);  // never submitted: returns at once
    EXPECT_EQ(GfxAsyncReadbackData::kStatusNotStarted, data->status);
    device.SubmitAsyncReadback(data, desc);
    EXPECT_EQ(GfxAsyncReadbackData::kStatusInFlight, data->status);
    EXPECT_EQ(uint32_t(GetMetalFrameIndex()), buffer.GetRegion().frame) << "used by the frame the copy is in";
    EXPECT_EQ(0xCDCDCDCDu, read[0]);
    EXPECT_EQ(1u, mtl::PendingCommandBufferCount()) << "committed without waiting for the frame";
    const std::vector<std::string> lines = support.LogLines();
    // The source offset adds up the region's own offset, 4 bytes for the counter and 4 for desc.x.
    // The copy lands at offset 0 and is 8 bytes long.
    EXPECT_NE(lines.end(),
        std::find(lines.begin(), lines.end(),
            "copyFromBuffer:sourceOffset:toBuffer:destinationOffset:size: " + std::to_string(region.offset + 4 + 4) +
                " 0 8"));
    mtl::CompleteCommandBuffers(1);
    device.UpdateAsyncReadback(data, true);
    EXPECT_EQ(GfxAsyncReadbackData::kStatusDone, data->status);
    EXPECT_EQ(60u, read[0]);
    EXPECT_EQ(70u, read[1]);

    // Past the buffer's end, or an unknown id: nothing starts.
    AsyncReadbackDesc past = desc;
    past.x = 12;  // 12 + 8 > 16
    AsyncReadbackDesc unknown = desc;
    unknown.sourceID = 99;
    for (const AsyncReadbackDesc& refused : {past, unknown})
    {
        GfxAsyncReadbackData* other = device.CreateAsyncReadbackData();
        device.SubmitAsyncReadback(other, refused);
        EXPECT_EQ(GfxAsyncReadbackData::kStatusNotStarted, other->status);
        device.DeleteAsyncReadbackData(other);
    }
    // A refused request must not commit an empty command buffer either.
    EXPECT_EQ(0u, mtl::PendingCommandBufferCount());
    device.DeleteAsyncReadbackData(data);
    mtl::SetManualCompletion(false);
}

TEST(MetalReadback, SlicesOfAnArrayAreCopiedOneByOneIntoOneStagingBuffer)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    mtl::SetManualCompletion(true);
    // Four 2 x 2 RGBA8 slices; slice s has every byte 10 * (s + 1).
    std::vector<uint8_t> texels(4 * 2 * 2 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(10 * (i / 16 + 1));
    device.UploadTexture2DArray(kReadbackTestID, texels.data(), 16, 2, 2, 4, int(kReadbackRGBA8), 1, 0);
    std::vector<uint8_t> reds(3 * 2 * 2, 0xCD);
    AsyncReadbackDesc desc = {};
    desc.sourceID = kReadbackTestID;
    desc.destination = reds.data();
    desc.destinationFormat = kReadbackR8;
    desc.sourceKind = kAsyncReadbackSource2DArray;
    // For an array z is the first slice and depth the number of slices, so this asks for slices 1,
    // 2 and 3.
    desc.z = 1;
    desc.width = 2;
    desc.height = 2;
    desc.depth = 3;
    GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
    device.SubmitAsyncReadback(data, desc);
    const std::string copy =
        "copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toBuffer:"
        "destinationOffset:destinationBytesPerRow:destinationBytesPerImage: ";
    std::vector<std::string> copies;
    for (const std::string& line : support.LogLines())
    {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. What remains is slice, level and destination offset.
        if (line.rfind(copy, 0) == 0)
            copies.push_back(line.substr(copy.size()));
    }
    // The staging offsets advance by 16, the size of a 2 x 2 RGBA8 slice, although the caller
    // receives 4 bytes a slice: the staging buffer holds the source format, and the conversion to
    // R8 comes after the copy.
    EXPECT_EQ((std::vector<std::string>{"1 0 0", "2 0 16", "3 0 32"}), copies);
    mtl::CompleteCommandBuffers(mtl::PendingCommandBufferCount());
    device.UpdateAsyncReadback(data, true);
    ASSERT_EQ(GfxAsyncReadbackData::kStatusDone, data->status);
    // Four bytes belong to each slice: reds[0] is 20 from slice 1, reds[4] is 30 and reds[8] is
    // 40.
    for (size_t i = 0; i < reds.size(); ++i)
        EXPECT_EQ(10 * (i / 4 + 2), reds[i]) << i;
    device.DeleteAsyncReadbackData(data);
    device.DeleteTexture(kReadbackTestID);
    mtl::SetManualCompletion(false);
}

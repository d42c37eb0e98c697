// Vertex layouts: channel placement, stream offsets and sizes, resizing with kept data, format
// conversions, packed tables and strip conversion.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Testing/LogCapture.h"

namespace
{
    ChannelFormats FormatsWith(int channel, uint8_t format, uint8_t dimension)
    {
        ChannelFormats f = kDefaultChannelFormats;
        f.channels[channel] = ChannelFormat{format, dimension};
        return f;
    }

    // Copies the component out with memcpy, as a packed channel need not be aligned for T. T has
    // to match the stored format, because nothing is converted here.
    template<typename T>
    T ReadVertexComponent(const VertexData& data, int channel, uint32_t vertex, int component)
    {
        const StridedPointer p = data.GetChannelData(channel, vertex);
        T value;
        std::memcpy(&value, p.data + component * sizeof(T), sizeof(T));
        return value;
    }

    // One source channel of one vertex converted into another format and dimension.
    void ConvertOne(int channel, uint8_t srcFormat, uint8_t srcDim, const void* srcBytes, uint8_t dstFormat,
        uint8_t dstDim, uint8_t* out)
    {
        // The vertex holds only this channel, so its bytes can be filled in and read back as one
        // run. The caller's buffer must hold dstDim components of the target format.
        VertexData source;
        source.Resize(1, 1u << channel, 0, kVertexStreamsAllInStream0, FormatsWith(channel, srcFormat, srcDim));
        std::memcpy(source.GetChannelData(channel, 0).data, srcBytes, srcDim * GetVertexFormatSize(srcFormat));
        VertexData* converted = VertexData::CreateConverted(kMemVertexData, source, 1u << channel,
            kVertexStreamsAllInStream0, FormatsWith(channel, dstFormat, dstDim));
        std::memcpy(out, converted->GetChannelData(channel, 0).data, dstDim * GetVertexFormatSize(dstFormat));
        // CreateConverted hands over a new object, which has to be deleted under the label it was
        // created with.
        LUDEX_DELETE(converted, kMemVertexData);
    }
}

TEST(VertexData, ChannelsAreLaidOutInStreamsWithAlignedOffsets)
{
    VertexData data;
    data.Resize(10, 1u << kVertexPosition, 0, kVertexStreamsAllInStream0, kDefaultChannelFormats);
    // This call names only colour and the first uv set, yet position stays: the mask adds to the
    // channels already there. The stride becomes 12 + 4 + 8 = 24, and ten vertices take 240 bytes.
    data.Resize(10, (1u << kVertexColor) | (1u << kVertexTexCoord0), 0, kVertexStreamsAllInStream0,
        kDefaultChannelFormats);
    EXPECT_EQ(24u, data.GetStream(0).stride);
    EXPECT_EQ(0, data.GetChannel(kVertexPosition).offset);
    EXPECT_EQ(12, data.GetChannel(kVertexColor).offset);
    EXPECT_EQ(16, data.GetChannel(kVertexTexCoord0).offset);
    EXPECT_EQ(240u, data.GetDataSize());
    EXPECT_TRUE(data.IsBatchable());
    // The loop runs 16 bytes past the 240 in use, so the zero fill has to reach the padding behind
    // the data too.
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(0, data.GetData()[i]) << i;

    VertexData split;
    split.Resize(3, (1u << kVertexPosition) | (1u << kVertexColor), 0, kVertexStreamsSplitPositionNormalTangent,
        kDefaultChannelFormats);
    EXPECT_EQ(12u, split.GetStream(0).stride);
    EXPECT_EQ(0u, split.GetStream(0).offset);
    EXPECT_EQ(4u, split.GetStream(1).stride);
    // Three positions take 36 bytes, but stream 1 starts at 48, so padding sits between the
    // streams. The last stream adds none to the size: 48 + 3 * 4 = 60.
    EXPECT_EQ(48u, split.GetStream(1).offset);
    EXPECT_EQ(60u, split.GetDataSize());
    EXPECT_FALSE(split.IsBatchable());  // colour outside stream 0

    // The layout read back places the channels where they are.
    VertexData again;
    // Feeding the reported mask, streams layout and formats back in has to reproduce the same
    // channels and streams.
    again.UpdateChannelLayout(3, split.GetChannelMask(), 0, split.GetStreamsLayout(), split.GetChannelFormats());
    EXPECT_TRUE(
        VertexData::SameLayout(again.GetChannels(), again.GetStreams(), split.GetChannels(), split.GetStreams()));
}

TEST(VertexData, ResizeKeepsTheDataOfChannelsThatStay)
{
    VertexData one;
    one.Resize(4, 1u << kVertexPosition, 0, kVertexStreamsAllInStream0, kDefaultChannelFormats);
    for (uint32_t v = 0; v < 4; ++v)
        reinterpret_cast<float*>(one.GetChannelData(kVertexPosition, v).data)[0] = float(v + 1);
    // A mask of zero adds no channel, so only the vertex count changes, and the new vertices read
    // as zero.
    one.Resize(6, 0, 0, kVertexStreamsAllInStream0, kDefaultChannelFormats);
    EXPECT_EQ(4.0f, ReadVertexComponent<float>(one, kVertexPosition, 3, 0));
    EXPECT_EQ(0.0f, ReadVertexComponent<float>(one, kVertexPosition, 5, 0));

    VertexData two;
    two.Resize(4, (1u << kVertexPosition) | (1u << kVertexColor), 0, kVertexStreamsSplitPositionNormalTangent,
        kDefaultChannelFormats);
    for (uint32_t v = 0; v < 4; ++v)
        two.GetChannelData(kVertexColor, v).data[0] = uint8_t(10 + v);
    // Six positions need 72 bytes where four needed 48, so the colour stream has to move. Copying
    // the old block as one run would leave the colours at their former place.
    const uint32_t before = two.GetStream(1).offset;
    two.Resize(6, 0, 0, kVertexStreamsSplitPositionNormalTangent, kDefaultChannelFormats);
    EXPECT_NE(before, two.GetStream(1).offset);
    EXPECT_EQ(13, two.GetChannelData(kVertexColor, 3).data[0]);
    EXPECT_EQ(0, two.GetChannelData(kVertexColor, 5).data[0]);

    // Zero vertices drop the block, and a channel lookup then gives a null pointer.
    two.Resize(0, 0, 0, kVertexStreamsSplitPositionNormalTangent, kDefaultChannelFormats);
    EXPECT_EQ(nullptr, two.GetData());
    EXPECT_EQ(nullptr, two.GetChannelData(kVertexColor, 0).data);
}

TEST(VertexData, ConversionsBetweenFormatsAndDimensions)
{
    uint8_t out[16];
    const float xyz[3] = {1, 2, 3};
    ConvertOne(kVertexPosition, kVertexFormatFloat32, 3, xyz, kVertexFormatFloat32, 4, out);
    float f4[4];
    std::memcpy(f4, out, 16);
    EXPECT_EQ(3.0f, f4[2]);
    EXPECT_EQ(1.0f, f4[3]);  // a widened position is a point
    const float uv[2] = {0.25f, 0.75f};
    ConvertOne(kVertexTexCoord0, kVertexFormatFloat32, 2, uv, kVertexFormatFloat32, 4, out);
    std::memcpy(f4, out, 16);
    EXPECT_EQ(0.75f, f4[1]);
    EXPECT_EQ(0.0f, f4[2]);  // other channels: new components zero
    EXPECT_EQ(0.0f, f4[3]);
    {
        // A position the source lacks comes out all zero.
        VertexData source;
        // Only a normal is present, so there is no position to widen and the w of one is not
        // applied either.
        source.Resize(1, 1u << kVertexNormal, 0, kVertexStreamsAllInStream0, kDefaultChannelFormats);
        VertexData* converted = VertexData::CreateConverted(kMemVertexData, source, 1u << kVertexPosition,
            kVertexStreamsAllInStream0, FormatsWith(kVertexPosition, kVertexFormatFloat32, 4));
        std::memcpy(f4, converted->GetChannelData(kVertexPosition, 0).data, 16);
        EXPECT_EQ(0.0f, f4[3]);
        LUDEX_DELETE(converted, kMemVertexData);
    }

    ConvertOne(kVertexPosition, kVertexFormatFloat32, 3, xyz, kVertexFormatFloat16, 4, out);
    uint16_t h[4];
    std::memcpy(h, out, 8);
    // These are half-float bit patterns: 0x3C00 is 1.0 and 0x4200 is 3.0.
    EXPECT_EQ(0x3C00, h[3]);  // position w is one
    EXPECT_EQ(0x4200, h[2]);

    const float colour[3] = {0.5f, -1.0f, 2.0f};
    ConvertOne(kVertexColor, kVertexFormatFloat32, 3, colour, kVertexFormatUNorm8, 4, out);
    // Values are clamped to 0..1, scaled by 255 and rounded: 0.5 gives 127.5, stored as 128, while
    // -1 and 2 end at 0 and 255.
    EXPECT_EQ(128, out[0]);
    EXPECT_EQ(0, out[1]);
    EXPECT_EQ(255, out[2]);
    EXPECT_EQ(0, out[3]);  // alpha of a colour is zero
    ConvertOne(kVertexNormal, kVertexFormatFloat32, 3, colour, kVertexFormatSNorm8, 3, out);
    // The signed format scales by 127, so 0.5 gives 63.5, stored as 64, and -1 becomes -127 rather
    // than -128.
    EXPECT_EQ(64, int8_t(out[0]));
    EXPECT_EQ(-127, int8_t(out[1]));
    EXPECT_EQ(127, int8_t(out[2]));

    const int8_t snorm[2] = {-128, 127};
    ConvertOne(kVertexTexCoord0, kVertexFormatSNorm8, 2, snorm, kVertexFormatFloat32, 2, out);
    float f2[2];
    std::memcpy(f2, out, 8);
    // Reading divides by 127 without clamping, so -128 comes out slightly below -1.
    EXPECT_NEAR(-1.0079f, f2[0], 1e-4f);
    EXPECT_EQ(1.0f, f2[1]);

    const int16_t ints[2] = {-2, 300};
    ConvertOne(kVertexBlendIndices, kVertexFormatSInt16, 2, ints, kVertexFormatUInt8, 4, out);
    // Integers keep their low byte with no clamping: -2 is 0xFFFE and gives 0xFE, and 300 gives
    // 44.
    EXPECT_EQ(0xFE, out[0]);
    EXPECT_EQ(300 & 0xFF, out[1]);
    EXPECT_EQ(0, out[2]);

    LogCapture log;
    const uint16_t unorm16[2] = {1000, 2000};
    // A pair of formats with no conversion logs one message and leaves the target zero rather than
    // copying raw bytes.
    ConvertOne(kVertexTexCoord0, kVertexFormatUNorm16, 2, unorm16, kVertexFormatFloat32, 2, out);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Unsupported conversion of vertex data (format 4 to 0, dimensions 2 to 2)", log.Messages()[0]);
    std::memcpy(f2, out, 8);
    EXPECT_EQ(0.0f, f2[0]);
}

TEST(VertexData, PackedTablesAliasAndStripsBecomeTriangles)
{
    VertexChannelsInfo table{};
    const uint32_t stride = BuildPackedChannels(table, (1u << kVertexPosition) | (1u << kVertexColor),
        1u << kVertexTexCoord0);
    // The channel in the last mask takes no space of its own: the stride stays 12 + 4 = 16 and it
    // shares the colour's record.
    EXPECT_EQ(16u, stride);
    EXPECT_EQ(12, table.channels[kVertexColor].offset);
    EXPECT_EQ(0, std::memcmp(&table.channels[kVertexColor], &table.channels[kVertexTexCoord0], sizeof(ChannelInfo)));

    const uint16_t strip[] = {0, 1, 2, 3, 4};
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    AppendStripAsTriangles(strip, 5, triangles);
    // Five indices give three triangles. The second is 1, 2, 3 in the strip and swaps its first
    // two to become 2, 1, 3, which keeps the winding the same.
    const uint32_t expected[] = {0, 1, 2, 2, 1, 3, 2, 3, 4};
    ASSERT_EQ(9u, triangles.size());
    EXPECT_EQ(0, std::memcmp(expected, triangles.data(), sizeof(expected)));
    const uint32_t degenerate[] = {0, 1, 1, 2};
    // Both triangles, 0 1 1 and 1 1 2, repeat an index and are not counted; two indices are too
    // few for one.
    EXPECT_EQ(0u, CountStripTriangles(degenerate, 4));
    EXPECT_EQ(0u, CountStripTriangles(degenerate, 2));
}

TEST(VertexData, DeviceAdaptationWidensDimensionsThenFormats)
{
    VertexData data;
    ChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kVertexColor] = ChannelFormat{kVertexFormatUNorm8, 3};
    formats.channels[kVertexTexCoord0] = ChannelFormat{kVertexFormatFloat16, 3};
    formats.channels[kVertexNormal] = ChannelFormat{kVertexFormatSNorm8, 4};
    data.Resize(2, (1u << kVertexPosition) | (1u << kVertexNormal) | (1u << kVertexColor) | (1u << kVertexTexCoord0), 0,
        kVertexStreamsAllInStream0, formats);

    // Bit n - 1 of a mask says that the device takes the format with n components, so 15 allows
    // one to four.
    int32_t masks[kVertexFormatCount] = {};
    masks[kVertexFormatFloat32] = 15;
    masks[kVertexFormatUNorm8] = 8;       // x4 only
    masks[kVertexFormatFloat16] = 2 | 8;  // x2 and x4
    masks[kVertexFormatSNorm8] = 0;       // unsupported: becomes Float16
    uint32_t changed = 0;
    ChannelFormats adapted = AdaptChannelFormatsToDevice(masks, false, data, changed);
    // Position is already supported as Float32 x3, so it stays out of the changed mask.
    EXPECT_EQ((1u << kVertexNormal) | (1u << kVertexColor) | (1u << kVertexTexCoord0), changed);
    EXPECT_EQ(kVertexFormatUNorm8, adapted.channels[kVertexColor].format);
    EXPECT_EQ(4, adapted.channels[kVertexColor].dimension);
    EXPECT_EQ(kVertexFormatFloat16, adapted.channels[kVertexTexCoord0].format);
    // Float16 x3 is missing but x4 is there, so the dimension grows before another format is
    // tried.
    EXPECT_EQ(4, adapted.channels[kVertexTexCoord0].dimension);
    EXPECT_EQ(kVertexFormatFloat16, adapted.channels[kVertexNormal].format);

    // Converting with the result keeps the data readable on the device.
    data.Resize(2, changed, 0, data.GetStreamsLayout(), adapted);
    EXPECT_EQ(4, data.GetChannel(kVertexColor).GetDimension());
}

TEST(VertexData, DeviceAdaptationWidensAFloat32ItReachesWhenThatDimensionIsMissing)
{
    VertexData data;
    ChannelFormats formats = kDefaultChannelFormats;
    formats.channels[kVertexTexCoord0] = ChannelFormat{kVertexFormatFloat16, 3};
    formats.channels[kVertexTexCoord0 + 1] = ChannelFormat{kVertexFormatUNorm16, 1};
    data.Resize(2, (1u << kVertexTexCoord0) | (1u << (kVertexTexCoord0 + 1)), 0, kVertexStreamsAllInStream0, formats);

    int32_t masks[kVertexFormatCount] = {};
    // Neither source format is supported at all, so both channels go to Float32 and then face the
    // same dimension check: x3 moves up to x4 and x1 to x2.
    masks[kVertexFormatFloat32] = 2 | 8;  // x2 and x4 only
    uint32_t changed = 0;
    const ChannelFormats adapted = AdaptChannelFormatsToDevice(masks, false, data, changed);
    EXPECT_EQ((1u << kVertexTexCoord0) | (1u << (kVertexTexCoord0 + 1)), changed);
    EXPECT_EQ(kVertexFormatFloat32, adapted.channels[kVertexTexCoord0].format);
    EXPECT_EQ(4, adapted.channels[kVertexTexCoord0].dimension) << "Float32 x3 is missing: x4";
    EXPECT_EQ(kVertexFormatFloat32, adapted.channels[kVertexTexCoord0 + 1].format);
    EXPECT_EQ(2, adapted.channels[kVertexTexCoord0 + 1].dimension) << "Float32 x1 is missing: x2";
}

TEST(VertexData, AConvertedBlockHasTheComputedSizeAndAnExactCopyTheStoredOne)
{
    // Three positions read with 8 stored bytes past the 36 the layout needs.
    VertexData stored;
    stored.Resize(3, 1u << kVertexPosition, 0, kVertexStreamsAllInStream0, kDefaultChannelFormats);
    // Enlarges the block without changing the layout. Each byte then gets its own value, so a
    // shifted copy would show.
    stored.AllocateData(44);
    for (uint32_t i = 0; i < 44; ++i)
        stored.GetData()[i] = uint8_t(i + 1);

    VertexData* converted = VertexData::CreateConverted(kMemVertexData, stored, stored.GetChannelMask(),
        stored.GetStreamsLayout(), stored.GetChannelFormats());
    EXPECT_EQ(36u, converted->GetDataSize()) << "laid out by the current rules";
    EXPECT_EQ(0, std::memcmp(stored.GetData(), converted->GetData(), 36));
    LUDEX_DELETE(converted, kMemVertexData);

    VertexData copy;
    copy.CopyFrom(stored);
    // CopyFrom takes the stored size as it is, tail included, where a conversion keeps only what
    // the layout covers.
    ASSERT_EQ(44u, copy.GetDataSize());
    EXPECT_EQ(0, std::memcmp(stored.GetData(), copy.GetData(), 44));
    EXPECT_EQ(stored.GetChannelMask(), copy.GetChannelMask());
}

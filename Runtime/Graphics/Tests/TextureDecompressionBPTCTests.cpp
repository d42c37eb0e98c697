// BC7 and BC6H blocks written bit by bit from the formats' layouts, decoded on the CPU.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsRules.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureDecompressionBC.h"
#include "Runtime/Graphics/TextureDecompressionBPTC.h"

namespace
{
    class BitWriter
    {
    public:
        void Put(uint32_t value, int count)
        {
            for (int i = 0; i < count; ++i, ++m_Position)
                if ((value >> i) & 1)
                    m_Block[m_Position / 8] |= uint8_t(1 << (m_Position % 8));
        }
        int Position() const { return m_Position; }
        std::vector<uint8_t> Block() const { return std::vector<uint8_t>(m_Block, m_Block + 16); }

    private:
        uint8_t m_Block[16] = {};
        int m_Position = 0;
    };

    int Expand(int value, int bits)
    {
        const int shifted = value << (8 - bits);
        return shifted | (shifted >> bits);
    }

    int Mix(int a, int b, int weight)
    {
        return ((64 - weight) * a + weight * b + 32) >> 6;
    }

    int Weight(int bits, int index)
    {
        static const int w2[] = {0, 21, 43, 64}, w3[] = {0, 9, 18, 27, 37, 46, 55, 64},
                         w4[] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
        return bits == 2 ? w2[index] : bits == 3 ? w3[index] : w4[index];
    }

    struct BC7Layout
    {
        int subsets, partitionBits, rotationBits, selectorBits, colorBits, alphaBits, pbits, indexBits, secondBits;
    };
    // pbits: 0 none, 1 one per endpoint, 2 one per subset.
    const BC7Layout kLayouts[8] = {{3, 4, 0, 0, 4, 0, 1, 3, 0}, {2, 6, 0, 0, 6, 0, 2, 3, 0},
        {3, 6, 0, 0, 5, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 2, 3},
        {1, 0, 2, 0, 7, 8, 0, 2, 2}, {1, 0, 0, 0, 7, 7, 1, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 2, 0}};

    // Subsets of the partitions the cases use, written out from the format's tables.
    int SubsetOf(int subsets, int partition, int texel)
    {
        static const int threeSubsets0[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2};
        static const int threeSubsets1[16] = {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1};
        if (subsets == 1)
            return 0;
        if (subsets == 2)
            return partition == 13 ? int(texel >= 8) : int((texel & 3) >= 2);  // 13 or 0
        return partition == 0 ? threeSubsets0[texel] : threeSubsets1[texel];
    }

    bool IsAnchor(int subsets, int partition, int texel)
    {
        if (texel == 0)
            return true;
        if (subsets == 1)
            return false;
        if (subsets == 2)
            return texel == 15;  // partitions 0 and 13
        return partition == 0 ? texel == 3 || texel == 15 : texel == 3 || texel == 8;
    }

    struct BC7Case
    {
        int mode, partition, rotation, selector;
    };

    // Subset s has endpoint 0 at full value in channel s (red, green, blue) and endpoint 1 at the
    // lowest; alpha runs from full to lowest. Texel i takes index i (wrapped), its second index 15 - i.
    std::vector<uint8_t> WriteBC7(const BC7Case& c, std::vector<int>& expected)
    {
        const BC7Layout& m = kLayouts[c.mode];
        BitWriter w;
        w.Put(1u << c.mode, c.mode + 1);
        w.Put(uint32_t(c.partition), m.partitionBits);
        w.Put(uint32_t(c.rotation), m.rotationBits);
        w.Put(uint32_t(c.selector), m.selectorBits);
        for (int channel = 0; channel < 3; ++channel)
            for (int s = 0; s < m.subsets; ++s)
            {
                w.Put(channel == s ? (1u << m.colorBits) - 1 : 0, m.colorBits);
                w.Put(0, m.colorBits);
            }
        for (int s = 0; s < m.subsets && m.alphaBits > 0; ++s)
        {
            w.Put((1u << m.alphaBits) - 1, m.alphaBits);
            w.Put(0, m.alphaBits);
        }
        for (int s = 0; s < m.subsets; ++s)
            if (m.pbits == 1)
                w.Put(1, 2);  // endpoint 0 set, endpoint 1 clear
            else if (m.pbits == 2)
                w.Put(1, 1);
        const int primary[2] = {m.indexBits, m.secondBits};
        int indices[2][16] = {};
        for (int set = 0; set < 2 && primary[set] > 0; ++set)
            for (int texel = 0; texel < 16; ++texel)
            {
                const int bits = primary[set] - (IsAnchor(set == 0 ? m.subsets : 1, c.partition, texel) ? 1 : 0);
                indices[set][texel] = (set == 0 ? texel : 15 - texel) & ((1 << bits) - 1);
                w.Put(uint32_t(indices[set][texel]), bits);
            }
        EXPECT_EQ(128, w.Position()) << "mode " << c.mode;
        const int low = m.pbits == 2 ? Expand(1, m.colorBits + 1) : 0;
        const int offHigh = m.pbits == 1 ? Expand(1, m.colorBits + 1) : low;
        const int colorSet = c.selector ? 1 : 0, alphaSet = m.secondBits ? 1 - colorSet : 0;
        expected.assign(64, 0);
        for (int texel = 0; texel < 16; ++texel)
        {
            const int s = SubsetOf(m.subsets, c.partition, texel);
            int rgba[4];
            for (int channel = 0; channel < 3; ++channel)
                rgba[channel] = Mix(channel == s ? 255 : offHigh, low,
                    Weight(primary[colorSet], indices[colorSet][texel]));
            rgba[3] = m.alphaBits == 0 ? 255 : Mix(255, 0, Weight(primary[alphaSet], indices[alphaSet][texel]));
            if (c.rotation > 0)
                std::swap(rgba[3], rgba[c.rotation - 1]);
            for (int channel = 0; channel < 4; ++channel)
                expected[texel * 4 + channel] = rgba[channel];
        }
        return w.Block();
    }
}

namespace
{
    enum
    {
        RW,
        GW,
        BW,
        RX,
        GX,
        BX,
        RY,
        GY,
        BY,
        RZ,
        GZ,
        BZ,
        PD
    };
    struct FieldRun
    {
        int field, first, last;
    };

    // Writes the mode bits, the fields in the mode's order, then the indices.
    std::vector<uint8_t> WriteBC6H(uint32_t modeBits, int modeBitCount, const std::vector<FieldRun>& runs,
        const int (&fields)[13], const std::vector<int>& indices, const std::vector<int>& indexBits)
    {
        BitWriter w;
        w.Put(modeBits, modeBitCount);
        for (const FieldRun& run : runs)
            for (int b = run.first;; b += run.first <= run.last ? 1 : -1)
            {
                w.Put(uint32_t(fields[run.field] >> b) & 1, 1);
                if (b == run.last)
                    break;
            }
        for (size_t i = 0; i < indices.size(); ++i)
            w.Put(uint32_t(indices[i]), indexBits[i]);
        EXPECT_EQ(128, w.Position());
        return w.Block();
    }

    uint16_t UnsignedHalf(int unquantized)
    {
        return uint16_t((unquantized * 31) >> 6);
    }

    int Unquantize10(int v)
    {
        return v == 0 ? 0 : v == 1023 ? 0xFFFF : ((v << 16) + 0x8000) >> 10;
    }

    const std::vector<FieldRun> kMode11 = {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 9}, {GX, 0, 9}, {BX, 0, 9}};
}

// One region, 10-bit endpoints as stored: red falls and green rises with the 4-bit index.
TEST(TextureDecompressionBPTC, BC6HOneRegionInterpolatesUnsignedEndpoints)
{
    const int fields[13] = {1023, 0, 512, 0, 1023, 512};
    std::vector<int> indices(16), bits(16, 4);
    for (int i = 0; i < 16; ++i)
        indices[i] = i;
    bits[0] = 3;
    indices[0] = 5;
    const std::vector<uint8_t> block = WriteBC6H(0x03, 5, kMode11, fields, indices, bits);
    uint16_t out[48];
    DecodeBC6HBlock(block.data(), false, out);
    for (int i = 0; i < 16; ++i)
    {
        const int w = Weight(4, indices[i]);
        EXPECT_EQ(UnsignedHalf(Mix(0xFFFF, 0, w)), out[3 * i]) << i;
        EXPECT_EQ(UnsignedHalf(Mix(0, 0xFFFF, w)), out[3 * i + 1]) << i;
        EXPECT_EQ(0x3E0F, out[3 * i + 2]) << i;  // 512 of 1023
    }
}

TEST(TextureDecompressionBPTC, BC6HSignedEndpointsKeepTheirSign)
{
    const int fields[13] = {0x200, 0x1FF, 0x001, 0x200, 0x1FF, 0x001};
    const std::vector<uint8_t> block = WriteBC6H(0x03, 5, kMode11, fields, std::vector<int>(16, 0), [] {
        std::vector<int> b(16, 4);
        b[0] = 3;
        return b;
    }());
    uint16_t out[48];
    DecodeBC6HBlock(block.data(), true, out);
    EXPECT_EQ(0xFBFF, out[0]);  // -512: the most negative value
    EXPECT_EQ(0x7BFF, out[1]);  // 511
    EXPECT_EQ(0x005D, out[2]);  // 1
    DecodeBC6HBlock(block.data(), false, out);
    EXPECT_EQ(0x3E0F, out[0]);
    EXPECT_EQ(0x3DF0, out[1]);
    EXPECT_EQ(46, out[2]);
}

// Two regions (partition 13: the lower two rows) with endpoints stored as signed deltas to the first.
TEST(TextureDecompressionBPTC, BC6HTwoRegionDeltasAndPartition)
{
    const std::vector<FieldRun> mode1 = {{GY, 4, 4}, {BY, 4, 4}, {BZ, 4, 4}, {RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9},
        {RX, 0, 4}, {GZ, 4, 4}, {GY, 0, 3}, {GX, 0, 4}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 4}, {BZ, 1, 1}, {BY, 0, 3},
        {RY, 0, 4}, {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3}, {PD, 0, 4}};
    // w = (100, 200, 300); x = w + (-1, 2, 0); y = w + (15, 0, -16); z = w + (0, 0, -1).
    const int fields[13] = {100, 200, 300, 0x1F, 2, 0, 15, 0, 0x10, 0, 0, 0x1F, 13};
    std::vector<int> indices(16, 0), bits(16, 3);
    bits[0] = bits[15] = 2;
    indices[1] = 7;
    indices[8] = 7;
    indices[15] = 3;
    const std::vector<uint8_t> block = WriteBC6H(0x00, 2, mode1, fields, indices, bits);
    uint16_t out[48];
    DecodeBC6HBlock(block.data(), false, out);
    const int e[4][3] = {{100, 200, 300}, {99, 202, 300}, {115, 200, 284}, {100, 200, 299}};
    auto expect = [&](int texel, int a, int b, int weight) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(UnsignedHalf(Mix(Unquantize10(e[a][c]), Unquantize10(e[b][c]), weight)), out[texel * 3 + c])
                << "texel " << texel << " channel " << c;
    };
    expect(0, 0, 1, 0);
    expect(1, 0, 1, 64);
    expect(7, 0, 1, 0);
    expect(8, 2, 3, 64);
    expect(9, 2, 3, 0);
    expect(15, 2, 3, 27);
}

// Mode 14 keeps 16-bit endpoints; their top six bits are stored highest first.
TEST(TextureDecompressionBPTC, BC6HReversedHighBitsAndReservedModes)
{
    const std::vector<FieldRun> mode14 = {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 3}, {RW, 15, 10}, {GX, 0, 3},
        {GW, 15, 10}, {BX, 0, 3}, {BW, 15, 10}};
    const int fields[13] = {0x8001, 0x0400, 0};
    std::vector<int> bits(16, 4);
    bits[0] = 3;
    const std::vector<uint8_t> block = WriteBC6H(0x0F, 5, mode14, fields, std::vector<int>(16, 0), bits);
    uint16_t out[48];
    DecodeBC6HBlock(block.data(), false, out);
    EXPECT_EQ(UnsignedHalf(0x8001), out[0]);
    EXPECT_EQ(UnsignedHalf(0x0400), out[1]);
    EXPECT_EQ(0, out[2]);
    for (const uint8_t reserved : {0x13, 0x17, 0x1B, 0x1F})
    {
        uint8_t data[16] = {reserved, 0xFF, 0xFF, 0xFF};
        DecodeBC6HBlock(data, false, out);
        EXPECT_EQ(std::vector<uint16_t>(48, 0), std::vector<uint16_t>(out, out + 48)) << int(reserved);
    }
}

// Images: partial blocks, the half and the 8-bit forms, and the decoder the device layer calls.
TEST(TextureDecompressionBPTC, ImagesDecodeThroughTheSharedPaths)
{
    const int fields[13] = {1023, 0, 512, 1023, 0, 512};
    std::vector<int> bits(16, 4);
    bits[0] = 3;
    const std::vector<uint8_t> bc6 = WriteBC6H(0x03, 5, kMode11, fields, std::vector<int>(16, 0), bits);
    std::vector<uint8_t> half(3 * 2 * 8, 0xEE);
    ASSERT_TRUE(DecodeCompressedImageChecked(kTexFormatBC6H, TextureFormat(17), 3, 2, bc6.data(), bc6.size(), 3, 2,
        half.data(), half.size()));
    const uint16_t first[4] = {0x7BFF, 0, 0x3E0F, 0x3C00};
    for (int texel = 0; texel < 6; ++texel)
        EXPECT_EQ(0, std::memcmp(first, half.data() + texel * 8, 8)) << texel;
    std::vector<uint8_t> rgba(4 * 4 * 4, 0xEE);
    ASSERT_TRUE(DecodeCompressedImageChecked(kTexFormatBC6H, kTexFormatRGBA32, 4, 4, bc6.data(), bc6.size(), 4, 4,
        rgba.data(), rgba.size()));
    // Blue (about 1.5) is clamped to 1.
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 255, 255}), std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4));
    EXPECT_FALSE(DecodeCompressedImageChecked(kTexFormatBC6H, kTexFormatRGBA32, 4, 4, bc6.data(), 15, 4, 4, rgba.data(),
        rgba.size()));

    std::vector<int> expected;
    const std::vector<uint8_t> bc7 = WriteBC7(BC7Case{6, 0, 0, 0}, expected);
    std::vector<uint8_t> wide(8 * 4 * 4, 0xEE);  // rows of eight texels
    ASSERT_TRUE(DecodeCompressedImageChecked(kTexFormatBC7, kTexFormatRGBA32, 4, 4, bc7.data(), bc7.size(), 8, 4,
        wide.data(), wide.size()));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(expected[i], wide[(i / 16) * 32 + i % 16]) << i;

    CompressedLevelDecoder decoder = GetCompressedLevelDecoder();
    ASSERT_NE(nullptr, decoder);
    dynamic_array<uint8_t> level;
    EXPECT_EQ(GetTextureGraphicsFormat(kTexFormatRGBA32, true),
        decoder(GraphicsFormat(108), 4, 4, bc7.data(), 16, level));
    ASSERT_EQ(64u, level.size());
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(expected[i], level[i]) << i;
    const bool halves = GetDecompressionFormat(kTexFormatBC6H) == 17;
    EXPECT_EQ(halves ? GraphicsFormat(48) : GetTextureGraphicsFormat(kTexFormatRGBA32, false),
        decoder(GraphicsFormat(107), 4, 4, bc6.data(), 16, level));
    EXPECT_EQ(halves ? 128u : 64u, level.size());
    EXPECT_EQ(kGraphicsFormatNone, decoder(GraphicsFormat(106), 4, 4, bc6.data(), 15, level));
}

TEST(TextureDecompressionBPTC, BC7BlocksOfEveryModeDecodeAsWritten)
{
    const BC7Case cases[] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 13, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 0},
        {3, 13, 0, 0}, {4, 0, 0, 0}, {4, 0, 0, 1}, {4, 0, 2, 0}, {5, 0, 0, 0}, {5, 0, 1, 0}, {5, 0, 3, 0}, {6, 0, 0, 0},
        {7, 13, 0, 0}, {7, 0, 0, 0}};
    for (const BC7Case& c : cases)
    {
        std::vector<int> expected;
        const std::vector<uint8_t> block = WriteBC7(c, expected);
        uint8_t out[64];
        DecodeBC7Block(block.data(), out);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(expected[i], out[i])
                << "mode " << c.mode << " partition " << c.partition << " rotation " << c.rotation << " selector "
                << c.selector << " texel " << i / 4 << " channel " << i % 4;
    }
    uint8_t reserved[16] = {}, out[64];
    std::memset(out, 0x5A, sizeof(out));
    DecodeBC7Block(reserved, out);
    EXPECT_EQ(std::vector<uint8_t>(64, 0), std::vector<uint8_t>(out, out + 64));
}

// Every anchor lies in its own subset and is the first texel of subset 0.
TEST(TextureDecompressionBPTC, PartitionAnchorsLieInTheirSubsets)
{
    for (int subsets = 2; subsets <= 3; ++subsets)
        for (int partition = 0; partition < 64; ++partition)
        {
            EXPECT_EQ(0, GetBPTCPartitionSubset(subsets, partition, 0));
            for (int s = 1; s < subsets; ++s)
            {
                const int anchor = GetBPTCAnchorTexel(subsets, partition, s);
                EXPECT_EQ(s, GetBPTCPartitionSubset(subsets, partition, anchor))
                    << subsets << " subsets, partition " << partition;
            }
        }
}

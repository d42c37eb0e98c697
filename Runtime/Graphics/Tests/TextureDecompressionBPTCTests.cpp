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
    // Packs bit fields into a 16-byte block, lowest bit first, continuing across byte boundaries.
    // Put(1, 2) at position 7 sets bit 7 of byte 0 and leaves bit 0 of byte 1 clear. The block has
    // room for 128 bits, and both writers below expect to end at exactly that position.
    class BitWriter
    {
    public:
        void Put(uint32_t value, int count)
        {
            // Only set bits are stored, which relies on the block starting out zeroed. A clear bit
            // just advances the position, and a count of 0 writes nothing, so callers can pass the
            // width of an absent field.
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

    // Widens a value of the given bits to 8 by repeating its top bits below it, so the maximum
    // maps to 255: Expand(31, 5) is 248 | 7 = 255, while Expand(1, 5) is 8. bits must not exceed
    // 8, or the shift count turns negative.
    int Expand(int value, int bits)
    {
        const int shifted = value << (8 - bits);
        return shifted | (shifted >> bits);
    }

    // Blends in 64ths with rounding: weight 0 returns a and 64 returns b. Mix(255, 0, 21) is (43 *
    // 255 + 32) >> 6 = 171. BC7 uses it on 8-bit values and BC6H on 16-bit ones, where 64 * 0xFFFF
    // still fits an int.
    int Mix(int a, int b, int weight)
    {
        return ((64 - weight) * a + weight * b + 32) >> 6;
    }

    // Interpolation weight of an index that is 2, 3 or 4 bits wide. The tables are not evenly
    // spaced because the steps are rounded: Weight(3, 3) is 27 and Weight(3, 4) is 37.
    int Weight(int bits, int index)
    {
        static const int w2[] = {0, 21, 43, 64}, w3[] = {0, 9, 18, 27, 37, 46, 55, 64},
                         w4[] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
        return bits == 2 ? w2[index] : bits == 3 ? w3[index] : w4[index];
    }

    // Field widths of one BC7 mode; kLayouts is indexed by mode number. They have to add up to 128
    // bits. For mode 4: 5 mode bits, 2 rotation, 1 selector, 30 colour, 12 alpha, then 31 and 47
    // index bits, both sets being one bit short for the anchor.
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
        // Texels run row by row, four to a row.
        static const int threeSubsets0[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2};
        static const int threeSubsets1[16] = {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1};
        if (subsets == 1)
            return 0;
        // Partition 13 splits the block into upper and lower halves, partition 0 into left and
        // right ones. Another partition number would silently be treated as 0, so a new case needs
        // its shape added here and in IsAnchor.
        if (subsets == 2)
            return partition == 13 ? int(texel >= 8) : int((texel & 3) >= 2);  // 13 or 0
        return partition == 0 ? threeSubsets0[texel] : threeSubsets1[texel];
    }

    // Tells whether a texel is the anchor of its subset. An anchor's top index bit is always zero
    // and is not stored, so its index takes one bit less. Texel 0 anchors subset 0, and the other
    // anchors depend on the partition; they must agree with SubsetOf.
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

    // One block to write. rotation may be non-zero only in modes 4 and 5 and selector only in mode
    // 4: elsewhere the field has no bits, so it would change the expected texels but not the
    // block.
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
        // The mode is coded as that many zero bits followed by a one: mode 4 puts the value 16 in
        // five bits.
        w.Put(1u << c.mode, c.mode + 1);
        w.Put(uint32_t(c.partition), m.partitionBits);
        w.Put(uint32_t(c.rotation), m.rotationBits);
        w.Put(uint32_t(c.selector), m.selectorBits);
        // The format groups endpoints by channel first, so red of all subsets precedes any green.
        // Swapping these loops would scramble the modes with more than one subset.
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
        // A p-bit becomes the extra lowest bit of its endpoint's channels. In the first form the
        // two endpoints get 1 and 0; in the shared form both get 1.
        for (int s = 0; s < m.subsets; ++s)
            if (m.pbits == 1)
                w.Put(1, 2);  // endpoint 0 set, endpoint 1 clear
            else if (m.pbits == 2)
                w.Put(1, 1);
        // Modes 4 and 5 carry a second index set. A width of 0 ends the loop below after the first
        // set.
        const int primary[2] = {m.indexBits, m.secondBits};
        int indices[2][16] = {};
        for (int set = 0; set < 2 && primary[set] > 0; ++set)
            for (int texel = 0; texel < 16; ++texel)
            {
                // The partition matters only to the first set. The second appears in one-subset
                // modes, so texel 0 is its sole anchor.
                const int bits = primary[set] - (IsAnchor(set == 0 ? m.subsets : 1, c.partition, texel) ? 1 : 0);
                // The value wraps to the bits available: with 2-bit indices texel 6 gets 2, while
                // an anchor there keeps a single bit, so texel 15 gets 1.
                indices[set][texel] = (set == 0 ? texel : 15 - texel) & ((1 << bits) - 1);
                w.Put(uint32_t(indices[set][texel]), bits);
            }
        // Catches a wrong width or a missed anchor before the decoder is blamed for it.
        EXPECT_EQ(128, w.Position()) << "mode " << c.mode;
        // What a stored colour of 0 decodes to once its p-bit is attached. With a shared bit
        // endpoint 1 is not black: in mode 1 it is Expand(1, 7) = 2. With one bit per endpoint
        // only endpoint 0 is lifted, in mode 0 to Expand(1, 5) = 8. Without p-bits both are 0.
        const int low = m.pbits == 2 ? Expand(1, m.colorBits + 1) : 0;
        const int offHigh = m.pbits == 1 ? Expand(1, m.colorBits + 1) : low;
        // The selector hands the second index set to colour and the first to alpha. In modes with
        // a single set both use set 0.
        const int colorSet = c.selector ? 1 : 0, alphaSet = m.secondBits ? 1 - colorSet : 0;
        expected.assign(64, 0);
        for (int texel = 0; texel < 16; ++texel)
        {
            const int s = SubsetOf(m.subsets, c.partition, texel);
            int rgba[4];
            for (int channel = 0; channel < 3; ++channel)
                rgba[channel] = Mix(channel == s ? 255 : offHigh, low,
                    Weight(primary[colorSet], indices[colorSet][texel]));
            // Alpha runs from exactly 255 to 0 because the modes that store it have either no
            // p-bits or a separate one per endpoint, never the shared kind that would lift the
            // lower end.
            rgba[3] = m.alphaBits == 0 ? 255 : Mix(255, 0, Weight(primary[alphaSet], indices[alphaSet][texel]));
            // Rotation swaps alpha with red, green or blue for 1, 2 and 3. It comes after
            // interpolation, since the channels were blended with the indices of the places they
            // were stored in.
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
    // Positions in the 13-entry fields array taken by WriteBC6H: red, green and blue for four
    // endpoints in turn, then the partition number. The initialisers in the tests depend on this
    // order.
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
    // A run of consecutive bits of one field, both ends included. first above last means the bits
    // are stored from high to low, and equal ends mean a single bit.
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
                // Writes before testing for the end, so the last bit is included in either
                // direction and a one-bit run works.
                w.Put(uint32_t(fields[run.field] >> b) & 1, 1);
                if (b == run.last)
                    break;
            }
        // The caller supplies the widths because the anchors, which are one bit shorter, depend on
        // the number of regions and the partition.
        for (size_t i = 0; i < indices.size(); ++i)
            w.Put(uint32_t(indices[i]), indexBits[i]);
        EXPECT_EQ(128, w.Position());
        return w.Block();
    }

    // Last step of unsigned BC6H decoding: scaling by 31 / 64 maps 0xFFFF to 0x7BFF, the largest
    // finite half float, so no result is infinite or NaN.
    uint16_t UnsignedHalf(int unquantized)
    {
        return uint16_t((unquantized * 31) >> 6);
    }

    // Stretches a 10-bit endpoint to 16 bits. 0 and 1023 are pinned to the ends of the range and
    // the rest land mid-step: 512 becomes 32800, which UnsignedHalf turns into 0x3E0F.
    int Unquantize10(int v)
    {
        return v == 0 ? 0 : v == 1023 ? 0xFFFF : ((v << 16) + 0x8000) >> 10;
    }

    // Two full endpoints of 3 * 10 bits. With 5 mode bits and 63 index bits that makes 128.
    const std::vector<FieldRun> kMode11 = {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 9}, {GX, 0, 9}, {BX, 0, 9}};
}

// One region, 10-bit endpoints as stored: red falls and green rises with the 4-bit index.
TEST(TextureDecompressionBPTC, BC6HOneRegionInterpolatesUnsignedEndpoints)
{
    // In enum order: first endpoint (1023, 0, 512), second (0, 1023, 512). Entries not listed are
    // zero and no run refers to them.
    const int fields[13] = {1023, 0, 512, 0, 1023, 512};
    std::vector<int> indices(16), bits(16, 4);
    for (int i = 0; i < 16; ++i)
        indices[i] = i;
    // Texel 0 is the anchor with 3 stored bits, so its index must stay below 8; the 5 replaces a 0
    // that would not show whether the bits were read at all.
    bits[0] = 3;
    indices[0] = 5;
    const std::vector<uint8_t> block = WriteBC6H(0x03, 5, kMode11, fields, indices, bits);
    uint16_t out[48];
    DecodeBC6HBlock(block.data(), false, out);
    for (int i = 0; i < 16; ++i)
    {
        // The anchor still uses the 4-bit weights, as its missing top bit is zero: index 5 gives
        // 21.
        const int w = Weight(4, indices[i]);
        EXPECT_EQ(UnsignedHalf(Mix(0xFFFF, 0, w)), out[3 * i]) << i;
        EXPECT_EQ(UnsignedHalf(Mix(0, 0xFFFF, w)), out[3 * i + 1]) << i;
        EXPECT_EQ(0x3E0F, out[3 * i + 2]) << i;  // 512 of 1023
    }
}

// Decodes the same bits as signed and as unsigned. Zero indices select the first endpoint, so each
// output is one endpoint value after conversion.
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
    // In ten bits 0x200 is -512. Negative halves are sign and magnitude, hence 0x8000 | 0x7BFF.
    EXPECT_EQ(0xFBFF, out[0]);  // -512: the most negative value
    EXPECT_EQ(0x7BFF, out[1]);  // 511
    // 1 unquantizes to 96 in both readings. The signed path scales by 31 / 32 to 93, the unsigned
    // one by 31 / 64 to 46.
    EXPECT_EQ(0x005D, out[2]);  // 1
    DecodeBC6HBlock(block.data(), false, out);
    EXPECT_EQ(0x3E0F, out[0]);
    EXPECT_EQ(0x3DF0, out[1]);
    EXPECT_EQ(46, out[2]);
}

// Two regions (partition 13: the lower two rows) with endpoints stored as signed deltas to the first.
TEST(TextureDecompressionBPTC, BC6HTwoRegionDeltasAndPartition)
{
    // This mode scatters single high bits between the longer runs: bit 4 of GY comes near the
    // start and its bits 0 to 3 much later. The runs total 80 bits, which with 2 mode bits and 46
    // index bits fill the block.
    const std::vector<FieldRun> mode1 = {{GY, 4, 4}, {BY, 4, 4}, {BZ, 4, 4}, {RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9},
        {RX, 0, 4}, {GZ, 4, 4}, {GY, 0, 3}, {GX, 0, 4}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 4}, {BZ, 1, 1}, {BY, 0, 3},
        {RY, 0, 4}, {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3}, {PD, 0, 4}};
    // w = (100, 200, 300); x = w + (-1, 2, 0); y = w + (15, 0, -16); z = w + (0, 0, -1).
    const int fields[13] = {100, 200, 300, 0x1F, 2, 0, 15, 0, 0x10, 0, 0, 0x1F, 13};
    std::vector<int> indices(16, 0), bits(16, 3);
    // With two regions there are two anchors, texels 0 and 15, each storing 2 of its 3 index bits.
    bits[0] = bits[15] = 2;
    indices[1] = 7;
    indices[8] = 7;
    indices[15] = 3;
    const std::vector<uint8_t> block = WriteBC6H(0x00, 2, mode1, fields, indices, bits);
    uint16_t out[48];
    DecodeBC6HBlock(block.data(), false, out);
    // The endpoints after the deltas are added to the first, for example blue of the third: 300 -
    // 16 = 284. Rows 0 and 1 belong to the upper region, 2 and 3 to the lower.
    const int e[4][3] = {{100, 200, 300}, {99, 202, 300}, {115, 200, 284}, {100, 200, 299}};
    // Endpoints are unquantized before they are blended; blending the 10-bit values first would
    // round differently.
    auto expect = [&](int texel, int a, int b, int weight) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(UnsignedHalf(Mix(Unquantize10(e[a][c]), Unquantize10(e[b][c]), weight)), out[texel * 3 + c])
                << "texel " << texel << " channel " << c;
    };
    expect(0, 0, 1, 0);
    expect(1, 0, 1, 64);
    // Texels 7 and 8 sit on either side of the region border, so a wrong partition shows up here.
    expect(7, 0, 1, 0);
    expect(8, 2, 3, 64);
    expect(9, 2, 3, 0);
    // The second anchor: its two stored bits hold 3, which has weight 27 on the 3-bit scale.
    expect(15, 2, 3, 27);
}

// Mode 14 keeps 16-bit endpoints; their top six bits are stored highest first.
TEST(TextureDecompressionBPTC, BC6HReversedHighBitsAndReservedModes)
{
    const std::vector<FieldRun> mode14 = {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 3}, {RW, 15, 10}, {GX, 0, 3},
        {GW, 15, 10}, {BX, 0, 3}, {BW, 15, 10}};
    // Chosen to expose the bit order: if bits 15 to 10 were read lowest first, the top bit of
    // 0x8001 would land at bit 10, and 0x0400 would move to bit 15. At 16 bits no unquantization
    // is needed, so the expectations use the values directly.
    const int fields[13] = {0x8001, 0x0400, 0};
    std::vector<int> bits(16, 4);
    bits[0] = 3;
    const std::vector<uint8_t> block = WriteBC6H(0x0F, 5, mode14, fields, std::vector<int>(16, 0), bits);
    uint16_t out[48];
    DecodeBC6HBlock(block.data(), false, out);
    EXPECT_EQ(UnsignedHalf(0x8001), out[0]);
    EXPECT_EQ(UnsignedHalf(0x0400), out[1]);
    EXPECT_EQ(0, out[2]);
    // Five-bit mode codes that the format leaves unassigned. They must give zeros throughout, and
    // out still holds the previous block's texels, so the decoder has to write them.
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
    // Both endpoints are equal, which gives one colour over the whole block whatever the indices.
    const int fields[13] = {1023, 0, 512, 1023, 0, 512};
    std::vector<int> bits(16, 4);
    bits[0] = 3;
    const std::vector<uint8_t> bc6 = WriteBC6H(0x03, 5, kMode11, fields, std::vector<int>(16, 0), bits);
    // 3x2 texels of four halves, from a 4x4 block: the decoder must crop the block without writing
    // beyond a row.
    std::vector<uint8_t> half(3 * 2 * 8, 0xEE);
    ASSERT_TRUE(DecodeCompressedImageChecked(kTexFormatBC6H, TextureFormat(17), 3, 2, bc6.data(), bc6.size(), 3, 2,
        half.data(), half.size()));
    // The three colour halves and 0x3C00, which is 1.0, for the alpha that BC6H does not store.
    const uint16_t first[4] = {0x7BFF, 0, 0x3E0F, 0x3C00};
    for (int texel = 0; texel < 6; ++texel)
        EXPECT_EQ(0, std::memcmp(first, half.data() + texel * 8, 8)) << texel;
    std::vector<uint8_t> rgba(4 * 4 * 4, 0xEE);
    ASSERT_TRUE(DecodeCompressedImageChecked(kTexFormatBC6H, kTexFormatRGBA32, 4, 4, bc6.data(), bc6.size(), 4, 4,
        rgba.data(), rgba.size()));
    // Blue (about 1.5) is clamped to 1.
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 255, 255}), std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4));
    // One byte less than a block must be refused.
    EXPECT_FALSE(DecodeCompressedImageChecked(kTexFormatBC6H, kTexFormatRGBA32, 4, 4, bc6.data(), 15, 4, 4, rgba.data(),
        rgba.size()));

    std::vector<int> expected;
    const std::vector<uint8_t> bc7 = WriteBC7(BC7Case{6, 0, 0, 0}, expected);
    // The destination is wider than the image, so rows are 32 bytes apart while 16 are decoded: i
    // = 16, the start of the second row, is found at byte 32.
    std::vector<uint8_t> wide(8 * 4 * 4, 0xEE);  // rows of eight texels
    ASSERT_TRUE(DecodeCompressedImageChecked(kTexFormatBC7, kTexFormatRGBA32, 4, 4, bc7.data(), bc7.size(), 8, 4,
        wide.data(), wide.size()));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(expected[i], wide[(i / 16) * 32 + i % 16]) << i;

    CompressedLevelDecoder decoder = GetCompressedLevelDecoder();
    ASSERT_NE(nullptr, decoder);
    dynamic_array<uint8_t> level;
    // The decoder reports the format it produced through its return value and sizes the output
    // array itself, so the caller must look at both. level is reused across the calls on purpose
    // of neither.
    EXPECT_EQ(GetTextureGraphicsFormat(kTexFormatRGBA32, true),
        decoder(GraphicsFormat(108), 4, 4, bc7.data(), 16, level));
    ASSERT_EQ(64u, level.size());
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(expected[i], level[i]) << i;
    // The BC6H result depends on the current device caps, so the test asks for the chosen format
    // and accepts either: 16 texels of 8 bytes make 128, of 4 bytes 64.
    const bool halves = GetDecompressionFormat(kTexFormatBC6H) == 17;
    EXPECT_EQ(halves ? GraphicsFormat(48) : GetTextureGraphicsFormat(kTexFormatRGBA32, false),
        decoder(GraphicsFormat(107), 4, 4, bc6.data(), 16, level));
    EXPECT_EQ(halves ? 128u : 64u, level.size());
    // Failure is signalled by the none format, here for a block that is one byte short.
    EXPECT_EQ(kGraphicsFormatNone, decoder(GraphicsFormat(106), 4, 4, bc6.data(), 15, level));
}

// Covers modes 0 to 7, with both partitions that the helpers know for the modes of several
// subsets, both selector values in mode 4, and rotations 1, 2 and 3 spread over modes 4 and 5.
TEST(TextureDecompressionBPTC, BC7BlocksOfEveryModeDecodeAsWritten)
{
    const BC7Case cases[] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 13, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 0},
        {3, 13, 0, 0}, {4, 0, 0, 0}, {4, 0, 0, 1}, {4, 0, 2, 0}, {5, 0, 0, 0}, {5, 0, 1, 0}, {5, 0, 3, 0}, {6, 0, 0, 0},
        {7, 13, 0, 0}, {7, 0, 0, 0}};
    for (const BC7Case& c : cases)
    {
        std::vector<int> expected;
        // WriteBC7 returns the block and, from the same case, the texels computed without the
        // decoder.
        const std::vector<uint8_t> block = WriteBC7(c, expected);
        uint8_t out[64];
        DecodeBC7Block(block.data(), out);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(expected[i], out[i])
                << "mode " << c.mode << " partition " << c.partition << " rotation " << c.rotation << " selector "
                << c.selector << " texel " << i / 4 << " channel " << i % 4;
    }
    // A first byte of zero has no mode bit. The 0x5A fill proves that the zeros, alpha included,
    // are written by the decoder.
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
            // Starts at 1 because the anchor of subset 0 is texel 0, covered by the check above.
            // An anchor in the wrong subset would make the decoder shorten the wrong index and
            // misread those that follow.
            for (int s = 1; s < subsets; ++s)
            {
                const int anchor = GetBPTCAnchorTexel(subsets, partition, s);
                EXPECT_EQ(s, GetBPTCPartitionSubset(subsets, partition, anchor))
                    << subsets << " subsets, partition " << partition;
            }
        }
}

namespace
{
    // Blocks of pseudo-random bits with the mode bits set, and their texels as decoded by an
    // independent decoder (BC6H as 8-bit RGB clamped to 0..1).
    const char* const kBC6HExpected[] = {
        "06ff0105ff0105ff0105ff0105ff0105ff0105ff0106ff0104ff0205ff0105ff0104ff0205ff0106ff0106ff0104ff02",
        "ff00ffff00ffff00ffff03ffffffffff01ffff00ffff00ffffffffffffffff00ffff00ffff02ffffffffffffffff00ff",
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        "82ffff80ffff7dffff80ffff7fffff86ffff86ffff88ffff86ffff86ffff7fffff82ffff80ffff7dffff7dffff7effff",
        "010000010000010000010000010000010000010000010000010000010000010000010000010000010000010000010000",
        "85ff0289ff03afff01afff017cff02aaff0378ff03c7ff0185ff0291ff039dff03afff0185ff0285ff02b6ff039dff03",
        "d0ffffeaffffffffffffffffffffffffffffeaffffffffffffffffffffffb6fffff3ffffffffffd0ffffa9ffffffffff",
        "25ffff1effff17ffff8d00ff1effff16ffff31ffff6e00ff0fffff1effff5602ff5602ff13ffff2dffff6e00ff17ffff",
        "ffff10ffffdaffff5effff5effff09ffff06ffff03ffffa6ffff05ffff0cffff06ffff10ffff05ffff0cffff05ffff02",
        "57ffff57ffff00ffff00ffffff00ffff41ff00ffff003a16ff00ff01ffff00ffff00ffffff00ff57ffff00ffff00ffff",
        "ffffffffff00ffffffffff34ffff00ffffffffffffffff00ffff04ffffe7ffff04ffffffffffe7ffffe7ffff00ffff19",
        "770a57ff0d0fff0c17770a57ff0c17ff0c14e20b33ff0c21770a57ff0c17ff0c27ff0c1eff0d0cff0c1eac0b3fff0c27",
        "ccff03a5ff03ffff03bbff03a5ff03acff03a5ff03ffff03ccff03bbff03ccff03ecff03f3ff0394ff03b4ff03ccff03",
        "0000ff0000ff0000ff0000ff0000ff0000ff0000ff0000ff0000ff0000ff0000ff0000ff0000ff0000ff0000ff0000ff",
    };
    // FNV-1a of each block's 64 decoded bytes.
    const uint32_t kBC7Hashes[256] = {0xCE0ACC37, 0xA1AADC46, 0xFB013A66, 0xA29B06F8, 0x50FFA6AA, 0xE8456526,
        0x2BE36E96, 0x0945C583, 0x311F227E, 0x05F8C7EC, 0xCD911830, 0x2830C90C, 0xAE4A0CE8, 0xDE992BD5, 0x81193B55,
        0x9D4E32A6, 0x8E07D147, 0x33C64592, 0xCD20774A, 0x41114AAC, 0x1DCF15C9, 0x9B54B579, 0xADE09E49, 0xE7549811,
        0xB57D6FEC, 0x1EDCA738, 0x89578368, 0x72D406BF, 0x45563FED, 0x598F4459, 0xDC5C4649, 0x5FDB1ACD, 0xEDB58CCA,
        0x8F8CCDC5, 0x1B977028, 0x9630F48D, 0xA5D221A5, 0x81517A95, 0x214D0A66, 0x66434AB1, 0x619B0A92, 0xFB4E62B9,
        0xC47DA50A, 0x60C72F95, 0x98C27957, 0x48B07569, 0xAF046097, 0x76D4AC72, 0x84E47675, 0xAECE1E90, 0x163B9B5E,
        0xDC48771A, 0x4999CDA6, 0x4EE3771E, 0x2BFAAC88, 0x67CDF059, 0xAFF7CE91, 0x3F9E8437, 0x87568316, 0x90F19DB3,
        0xFC8DEF43, 0x9B97D9DC, 0x388E8A23, 0x6C673FB5, 0x488167AC, 0x4DA5E175, 0x7E16A032, 0xAD682948, 0xE76DD99C,
        0xAB27C328, 0xB66F96CB, 0x9A0B3DB5, 0x0755BCB6, 0xF76776A1, 0xE6E2CBCC, 0xDDD6D584, 0x031E9F76, 0x5B4D1C9F,
        0x2DA36EBB, 0x808B481E, 0xF5D00501, 0x091154BC, 0xBE01138D, 0x39B7AE10, 0x22130993, 0x6ED4D029, 0x50A187BA,
        0xF48904AB, 0xBA581785, 0x48FC8EA2, 0x07286293, 0x1A97DA59, 0x3520A699, 0xF0D0FDDC, 0xD1ABFAD6, 0xF946A866,
        0x79ECE7E3, 0xA433873A, 0xC4B63F07, 0x3998945C, 0x98DF4141, 0x6FBB6445, 0x680142A7, 0x9C0C6FA2, 0x60EFC8E8,
        0x7D2DDE44, 0x1889EF24, 0x9C5A34DA, 0x387A5944, 0x6A966ED1, 0xC3FFD057, 0x5BF890E4, 0x7AB2A4F0, 0xA02DD679,
        0x1AAF0486, 0x4C4102DA, 0x116CFB10, 0x51F5AE65, 0x5F1E9603, 0x2487D6D5, 0xFED99030, 0xD4070026, 0x5B454357,
        0x512FFC84, 0x62611346, 0xE0B90B16, 0xE0979242, 0x7E8B6758, 0x1004D885, 0x282F0081, 0xAE3ACD02, 0x3D216FCB,
        0xF4926B06, 0x158DE20F, 0xB8055E83, 0x80968FC9, 0x0437DFBF, 0xB044E3AC, 0xAD40E29C, 0x94F19ED0, 0x004EE279,
        0xCACD968B, 0x6D5E529E, 0xC8B10EC1, 0xDA2D8587, 0xF96B5204, 0x9FECB0F8, 0x36E9464C, 0x21802717, 0xBA5FAA1B,
        0x0BA27F45, 0x5ACD1C7D, 0x11B2912C, 0x45D2412A, 0x8F77B32A, 0x5F403248, 0x55CC3A43, 0x0D6EE57C, 0xE382AC40,
        0xF59079F6, 0xC19871E6, 0x9BA3981D, 0xCEA64EC3, 0x4A80A6A4, 0xF21E4FDE, 0xBDE1B305, 0x8C2BBCEC, 0x98BC3AC3,
        0x1227938D, 0xF4392BC9, 0x1EE4A304, 0x5919950F, 0xC0EA2D26, 0x1966F015, 0xE5BCCF85, 0xBB6EAD06, 0x86FAB6C6,
        0xFE0404E2, 0xC113F17C, 0x03161F11, 0x47A3C075, 0xD9C30105, 0xA7AF26E7, 0x8FAF1ECA, 0x9164AB96, 0xA3AFEECC,
        0x4B9B4DCC, 0x11401AD4, 0xC3C5B7D1, 0x23CB9BE2, 0x81D901A7, 0x794366F1, 0xC0EAF909, 0x655806B2, 0x568D810E,
        0x1FBC475B, 0xAB34A0EA, 0x6C2AD763, 0xD8446F57, 0xC3D166FC, 0xDC4EFA95, 0x7FABC175, 0xE69F3438, 0x655FE654,
        0x6F506917, 0x45427273, 0x85E615FA, 0x78408F03, 0x60825D77, 0xD4D5A0E6, 0xD1688301, 0xDD81982B, 0x367E07F9,
        0xC89B5E99, 0x596CC466, 0xE456789E, 0x2A5096EB, 0x7B1CC642, 0xAC7EC85A, 0x862E9FEE, 0x80877CF7, 0x2F4E65F1,
        0xF387A7DE, 0x92C5B09B, 0x8A97E65F, 0x19410975, 0x80CD4C61, 0x9A06870B, 0xFB4C47FF, 0x73615044, 0x23828E52,
        0xC608BD41, 0xDE559147, 0x4B41A6FA, 0x46A90BF3, 0xE83D5E1F, 0x856C261B, 0xAE503E5D, 0x105AD7B5, 0xA963133B,
        0x7B8D8511, 0x6FCF3FDD, 0x7EB385FF, 0x8DFC4517, 0x057E9038, 0x4132A02C, 0x64BFBDD9, 0x7EFADE3E, 0xE7394692,
        0x7AF48C0A, 0x9E5B6F2F, 0xD4A06CA0, 0x0C135933, 0xFDDBA854, 0x4D48835B, 0x69A0FF68};

    // A linear congruential generator with a fixed start, so the blocks are the same on each run.
    // The expected tables depend on the order of the calls: one extra Next() would change all
    // later blocks.
    struct BlockSource
    {
        uint32_t state = 12345;
        std::vector<uint8_t> Next()
        {
            std::vector<uint8_t> block(16);
            for (uint8_t& byte : block)
            {
                // Unsigned arithmetic wraps modulo 2^32 as intended. The top byte is used because
                // the low bits of such a generator repeat after short periods.
                state = state * 1103515245u + 12345u;
                byte = uint8_t(state >> 24);
            }
            return block;
        }
    };

    // Reads the byte at a byte index, two characters each. Only lowercase digits are understood:
    // "a3" gives 10 * 16 + 3 = 163.
    int HexByte(const char* text, int index)
    {
        auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        return digit(text[2 * index]) * 16 + digit(text[2 * index + 1]);
    }
}

TEST(TextureDecompressionBPTC, RandomBlocksMatchAnIndependentDecoder)
{
    // One source feeds both loops, so the BC7 hashes hold only after the 14 BC6H blocks have been
    // drawn.
    BlockSource source;
    const int modes[14] = {0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15};
    for (int i = 0; i < 14; ++i)
    {
        std::vector<uint8_t> block = source.Next();
        // Codes 0 and 1 are two bits long and the others five, so only that many low bits are
        // replaced and the rest stays random.
        block[0] = uint8_t(modes[i] < 2 ? (block[0] & ~3) | modes[i] : (block[0] & ~31) | modes[i]);
        uint8_t out[64];
        ASSERT_TRUE(DecodeBCImageToRGBA32(kTexFormatBC6H, 4, 4, block.data(), block.size(), out));
        // Compares the three colour channels, since BC6H has no alpha, and allows a difference of
        // 1 for rounding to 8 bits.
        for (int texel = 0; texel < 16; ++texel)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(HexByte(kBC6HExpected[i], texel * 3 + c), out[texel * 4 + c], 1)
                    << "BC6H mode bits " << modes[i] << " texel " << texel << " channel " << c;
    }
    for (int i = 0; i < 256; ++i)
    {
        std::vector<uint8_t> block = source.Next();
        const int mode = i % 8;
        // Clears the bits up to the mode bit and sets that one: mode 2 keeps bits 3 to 7 and makes
        // the low three 100 in binary. For mode 7 nothing is kept and the byte becomes 0x80.
        block[0] = uint8_t((block[0] & (0xFF << (mode + 1))) | (1 << mode));
        uint8_t out[64];
        DecodeBC7Block(block.data(), out);
        // The 32-bit FNV-1a starting value; the loop applies xor before the multiplication, and
        // the order matters. A mismatch tells which block differs but not which texel.
        uint32_t hash = 2166136261u;
        for (uint8_t byte : out)
            hash = (hash ^ byte) * 16777619u;
        EXPECT_EQ(kBC7Hashes[i], hash) << "BC7 block " << i << " (mode " << mode << ")";
    }
}

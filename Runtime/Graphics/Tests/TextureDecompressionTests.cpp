/*
 * Checks the block decoders for ETC, EAC, PVRTC, ASTC, DXT and BC against small blocks whose
 * texels were worked out by hand. Most tests build a few bytes of compressed data, decode them
 * into a buffer filled with a marker byte, and compare chosen texels and the bytes that must stay
 * untouched. Two tests skip the images and call the PVRTC unpacking and interpolation steps
 * directly, and another goes through the pixel readers, which decode on demand. The ETC blocks
 * declared first are shared by several tests, so changing a byte of one shifts expected values in
 * more than one place.
 */
#include <gtest/gtest.h>

#include <astcenc.h>

#include <array>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureDecompressionBC.h"
#include "Testing/LogCapture.h"

namespace
{
    using EtcRgba = std::array<int, 4>;

    // The width is the row length of the buffer, not of the image, so a padded destination must
    // pass its own width. Nothing checks x and y; the caller keeps them inside the buffer.
    // Widening to int lets results compare directly with expected values written as plain
    // integers.
    EtcRgba TexelAt(const std::vector<uint8_t>& image, int width, int x, int y)
    {
        const uint8_t* p = image.data() + (size_t(y) * width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // The destination is exactly the image size, tightly packed at four bytes a texel. The 0xCD
    // fill makes a texel the decoder skipped show up as 205 in each channel. EXPECT is used
    // because ASSERT needs a function returning void, so after a failed decode the caller still
    // gets the buffer and goes on to report its texels.
    std::vector<uint8_t> DecodeRgba(TextureFormat format, const std::vector<uint8_t>& blocks, int width, int height)
    {
        std::vector<uint8_t> out(size_t(width) * height * 4, 0xCD);
        EXPECT_TRUE(DecodeCompressedImageChecked(format, kTexFormatRGBA32, width, height, blocks.data(), blocks.size(),
            width, height, out.data(), out.size()));
        return out;
    }

    // Individual mode: bases 0xA/0x3/0x0 and 0x5/0xC/0xF, tables 0 and 7, side by side.
    const std::vector<uint8_t> kEtcIndividual = {0xA5, 0x3C, 0x0F, 0x1C, 0x00, 0x10, 0x00, 0x01};
    // Differential mode: 16/0/31 and deltas +1/0/-1, tables 1 and 2, flipped.
    const std::vector<uint8_t> kEtcDifferential = {0x81, 0x00, 0xFF, 0x2B, 0x00, 0x08, 0x00, 0x08};
    // T mode: red overflows; colours 0xD/0x2/0x4 and 0x8/0x8/0x8, distance 32.
    const std::vector<uint8_t> kEtcT = {0xF9, 0x24, 0x88, 0x8B, 0x84, 0x00, 0x80, 0x20};
    // Planar mode: blue overflows; origin red 32, horizontal red 63, vertical green and blue at maximum.
    const std::vector<uint8_t> kEtcPlanar = {0x40, 0x00, 0x04, 0x7F, 0x00, 0x00, 0x1F, 0xFF};
}

// Colour blocks worked out by hand from the block layouts, one block per mode.
TEST(TextureDecompression, Etc2ColourModesDecodeHandComputedTexels)
{
    // The block is held by pointer to one of the shared constants, which outlive the table. The
    // coordinates are texel column and row inside the 4x4 block.
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* block;
        int x, y;
        EtcRgba expected;
    };
    // ETC index bits for texel (x, y) sit at position 4x + y, with the high bits in bytes 4-5 and
    // the low bits in bytes 6-7. In the individual block, 0x0010 and 0x0001 give texel (1, 0)
    // index 2 (-2) and texel (0, 0) index 1 (+8). Base 0xA widens to 170, hence red 178 and 168.
    // In the differential block the lower half has red 16 + 1 = 17, widened to 140, and 140 - 29 =
    // 111. Planar red at (3, 0) is (3 * (255 - 130) + 4 * 130 + 2) >> 2 = 224.
    const Case cases[] = {
        {"individual +8", &kEtcIndividual, 0, 0, {178, 59, 8, 255}},
        {"individual -2 clamps", &kEtcIndividual, 1, 0, {168, 49, 0, 255}},
        {"individual +2", &kEtcIndividual, 0, 1, {172, 53, 2, 255}},
        {"individual second half +47", &kEtcIndividual, 2, 0, {132, 251, 255, 255}},
        {"individual second half corner", &kEtcIndividual, 3, 3, {132, 251, 255, 255}},
        {"differential top", &kEtcDifferential, 0, 0, {137, 5, 255, 255}},
        {"differential bottom -29", &kEtcDifferential, 0, 3, {111, 0, 218, 255}},
        {"differential bottom +9", &kEtcDifferential, 3, 2, {149, 9, 255, 255}},
        {"T paint 0", &kEtcT, 0, 0, {221, 34, 68, 255}},
        {"T paint 1", &kEtcT, 1, 1, {168, 168, 168, 255}},
        {"T paint 2", &kEtcT, 2, 2, {136, 136, 136, 255}},
        {"T paint 3", &kEtcT, 3, 3, {104, 104, 104, 255}},
        {"planar origin", &kEtcPlanar, 0, 0, {130, 0, 0, 255}},
        {"planar right", &kEtcPlanar, 3, 0, {224, 0, 0, 255}},
        {"planar bottom", &kEtcPlanar, 0, 3, {33, 191, 191, 255}},
        {"planar corner", &kEtcPlanar, 3, 3, {126, 191, 191, 255}},
    };
    for (const Case& c : cases)
    {
        // ETC2 reuses bit patterns that overflow in ETC1's differential mode, so the T and planar
        // blocks must decode alike under both format names; a decoder that treats the older format
        // more strictly fails here.
        for (TextureFormat format : {TextureFormat(kTexFormatETC_RGB4), TextureFormat(kTexFormatETC2_RGB)})
            EXPECT_EQ(TexelAt(DecodeRgba(format, *c.block, 4, 4), 4, c.x, c.y), c.expected)
                << c.name << " format " << format;
    }

    // RGB565 packs the same texel.
    std::vector<uint8_t> packed(32, 0);
    // Channels are cut down by dropping low bits, not by rounding: 221, 34, 68 become 27, 8, 8,
    // which pack to 0xD908 and are stored low byte first.
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatETC2_RGB, kTexFormatRGB565, 4, 4, kEtcT.data(), 4, 4, packed.data()));
    EXPECT_EQ(packed[0] | packed[1] << 8, (221 >> 3) << 11 | (34 >> 2) << 5 | (68 >> 3));
}

TEST(TextureDecompression, PunchThroughAndAlphaBlocks)
{
    // Opaque flag clear: index 2 is transparent, index 0 keeps the base colour, 1 and 3 are +-8.
    const std::vector<uint8_t> punch = {0x80, 0x80, 0x80, 0x00, 0x00, 0x03, 0x00, 0x12};
    // The high index bits 0x0003 and low bits 0x0012 give texel (0, 0) index 2, texel (0, 1) index
    // 3, texel (1, 0) index 1 and the rest index 0. Base 16 of 31 widens to 132, so the opaque
    // texels are 124, 140 and 132. The transparent texel must have its colour cleared too, not
    // just its alpha.
    const std::vector<uint8_t> out = DecodeRgba(kTexFormatETC2_RGBA1, punch, 4, 4);
    EXPECT_EQ(TexelAt(out, 4, 0, 0), (EtcRgba{0, 0, 0, 0}));
    EXPECT_EQ(TexelAt(out, 4, 1, 0), (EtcRgba{140, 140, 140, 255}));
    EXPECT_EQ(TexelAt(out, 4, 0, 1), (EtcRgba{124, 124, 124, 255}));
    EXPECT_EQ(TexelAt(out, 4, 2, 2), (EtcRgba{132, 132, 132, 255}));

    // ETC2 RGBA8: EAC alpha (base 128, multiplier 2, table 0) then the colour block.
    std::vector<uint8_t> rgba8 = {0x80, 0x20, 0xEC, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The alpha half has to come first in the 16 bytes. Its 3-bit indices run from the top bit
    // down, column by column: 0xEC starts 111 011, so texel (0, 0) has index 7 and texel (0, 1)
    // index 3. That gives 128 + 2 * 14 = 156 and 128 - 2 * 15 = 98, while index 0 gives 128 - 2 *
    // 3 = 122.
    rgba8.insert(rgba8.end(), kEtcT.begin(), kEtcT.end());
    const std::vector<uint8_t> alpha = DecodeRgba(kTexFormatETC2_RGBA8, rgba8, 4, 4);
    EXPECT_EQ(TexelAt(alpha, 4, 0, 0), (EtcRgba{221, 34, 68, 156}));
    EXPECT_EQ(TexelAt(alpha, 4, 0, 1), (EtcRgba{221, 34, 68, 98}));
    EXPECT_EQ(TexelAt(alpha, 4, 3, 3), (EtcRgba{104, 104, 104, 122}));
    std::vector<uint8_t> nibbles(32, 0);
    ASSERT_TRUE(
        DecodeCompressedImage(kTexFormatETC2_RGBA8, kTexFormatRGBA4444, 4, 4, rgba8.data(), 4, 4, nibbles.data()));
    // Red takes the top nibble and alpha the lowest: 221, 34, 68, 156 shift down to 13, 2, 4, 9,
    // which is 0xD249.
    EXPECT_EQ(nibbles[0] | nibbles[1] << 8, (221 >> 4) << 12 | (34 >> 4) << 8 | (68 >> 4) << 4 | (156 >> 4));
}

TEST(TextureDecompression, EacChannels)
{
    // Multiplier 0: every texel is the base; clamping at the top; R into RGBA32 is (r, 0, 0, 255).
    const std::vector<uint8_t> flat = {100, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> r8(16, 0);
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatEAC_R, kTexFormatR8, 4, 4, flat.data(), 4, 4, r8.data()));
    EXPECT_EQ(r8, std::vector<uint8_t>(16, 100));

    // Multiplier 15 and index 7 of table 0 add 15 * 14 = 210 to the base 250; the sum 460 must
    // clamp to 255 rather than wrap to 204.
    const std::vector<uint8_t> bright = {250, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(TexelAt(DecodeRgba(kTexFormatEAC_R, bright, 4, 4), 4, 2, 1), (EtcRgba{255, 0, 0, 255}));

    // The first eight bytes carry red and the next eight green. They differ so that swapped halves
    // are caught: red varies from texel to texel while green is 100 throughout.
    std::vector<uint8_t> rg = {0x80, 0x20, 0xEC, 0x00, 0x00, 0x00, 0x00, 0x00};
    rg.insert(rg.end(), flat.begin(), flat.end());
    std::vector<uint8_t> rg16(32, 0);
    ASSERT_TRUE(DecodeCompressedImage(kTexFormatEAC_RG, kTexFormatRG16, 4, 4, rg.data(), 4, 4, rg16.data()));
    EXPECT_EQ(rg16[0], 156);
    EXPECT_EQ(rg16[1], 100);
    EXPECT_EQ(rg16[2], 122);  // texel (1, 0) has index 0: 128 - 2 * 3
    EXPECT_EQ(rg16[8], 98);   // texel (0, 1) has index 3: 128 - 2 * 15
    EXPECT_EQ(TexelAt(DecodeRgba(kTexFormatEAC_RG, rg, 4, 4), 4, 0, 1), (EtcRgba{98, 100, 0, 255}));
}

// Partial blocks write only what the destination shows; larger destinations keep the rest.
TEST(TextureDecompression, EtcBlockClipping)
{
    struct Case
    {
        int width, height, destinationWidth, destinationHeight;
    };
    // The cases cover one cut block, a 2x2 grid cut on its right and bottom edges, and whole
    // blocks in a larger destination whose row length differs from the image width.
    for (const Case c : {Case{2, 2, 2, 2}, Case{6, 6, 6, 6}, Case{8, 8, 12, 12}})
    {
        // Rounding up counts partly covered blocks: 6 texels need (6 + 3) / 4 = 2 blocks each way,
        // so the source must hold 4.
        const int blocks = ((c.width + 3) / 4) * ((c.height + 3) / 4);
        std::vector<uint8_t> source;
        for (int i = 0; i < blocks; ++i)
            source.insert(source.end(), kEtcT.begin(), kEtcT.end());
        const size_t used = size_t(c.destinationWidth) * c.destinationHeight * 4;
        // The 64 bytes past the size passed to the decoder act as a guard and must still hold 0xCD
        // afterwards.
        std::vector<uint8_t> out(used + 64, 0xCD);
        ASSERT_TRUE(DecodeCompressedImageChecked(kTexFormatETC2_RGB, kTexFormatRGBA32, c.width, c.height, source.data(),
            source.size(), c.destinationWidth, c.destinationHeight, out.data(), used));
        for (int y = 0; y < c.destinationHeight; ++y)
            for (int x = 0; x < c.destinationWidth; ++x)
            {
                const bool inside = x < c.width && y < c.height;
                const EtcRgba texel = TexelAt(out, c.destinationWidth, x, y);
                // The T block is opaque, so alpha 255 proves a texel was written, since the marker
                // would leave 205.
                if (inside)
                    EXPECT_EQ(texel[3], 255) << c.width << " at " << x << "," << y;
                else
                    EXPECT_EQ(texel, (EtcRgba{0xCD, 0xCD, 0xCD, 0xCD})) << c.width << " at " << x << "," << y;
            }
        EXPECT_EQ(TexelAt(out, c.destinationWidth, 1, 1), (EtcRgba{168, 168, 168, 255}));
        for (size_t i = used; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xCD);
    }
}

TEST(TextureDecompression, Pvrtc4bppOpaqueAndPunchThrough)
{
    // A 4x4 image still reads 2x2 blocks; all four carry colour A blue (low half) and colour B red
    // (high half), so the wrapped interpolation gives the pure colours and the weights 0, 8, 3 and 5
    // across row 0: modulation 0 is colour A.
    std::vector<uint8_t> blocks;
    // The low byte 0x9C of the modulation word reads, two bits at a time from the bottom, 0, 3, 1,
    // 2 for row 0. In the plain mode these mean weights 0, 8, 3, 5 out of 8 towards colour B.
    // Texel 2 is then red 255 * 3 / 8 = 95 and blue 255 * 5 / 8 = 159, both rounded down.
    const uint8_t block[8] = {0x9C, 0, 0, 0, 0x1E, 0x80, 0x00, 0xFC};
    for (int i = 0; i < 4; ++i)
        blocks.insert(blocks.end(), block, block + 8);
    // Four identical blocks matter here: each texel interpolates colours from neighbouring blocks,
    // so a single different block would disturb the expected values.
    std::vector<uint8_t> out = DecodeRgba(kTexFormatPVRTC_RGB4, blocks, 4, 4);
    EXPECT_EQ(TexelAt(out, 4, 0, 0), (EtcRgba{0, 0, 255, 255}));
    EXPECT_EQ(TexelAt(out, 4, 1, 0), (EtcRgba{255, 0, 0, 255}));
    EXPECT_EQ(TexelAt(out, 4, 2, 0), (EtcRgba{95, 0, 159, 255}));
    EXPECT_EQ(TexelAt(out, 4, 3, 0), (EtcRgba{159, 0, 95, 255}));
    EXPECT_EQ(TexelAt(out, 4, 0, 3), (EtcRgba{0, 0, 255, 255}));

    // With the mode flag: weights 0, 4, 4, 8 and value 2 is transparent.
    for (int i = 0; i < 4; ++i)
        blocks[size_t(i) * 8 + 4] |= 1;
    // The lowest bit of the colour word, at byte 4, is the mode flag. Texels 2 and 3 hold
    // modulation 1 and 2, so both mix half and half to 127, but only texel 3 loses its alpha.
    out = DecodeRgba(kTexFormatPVRTC_RGBA4, blocks, 4, 4);
    EXPECT_EQ(TexelAt(out, 4, 1, 0), (EtcRgba{255, 0, 0, 255}));
    EXPECT_EQ(TexelAt(out, 4, 2, 0), (EtcRgba{127, 0, 127, 255}));
    EXPECT_EQ(TexelAt(out, 4, 3, 0), (EtcRgba{127, 0, 127, 0}));
}

TEST(TextureDecompression, Pvrtc2bppBlocksFillTheImage)
{
    // 16x8 at 2 bpp: 2x2 blocks of 8x4 with colour A black and colour B white; all modulation bits
    // set gives colour B everywhere.
    std::vector<uint8_t> blocks;
    const uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0xFF};
    for (int i = 0; i < 4; ++i)
        blocks.insert(blocks.end(), block, block + 8);
    // 16x8 keeps both sides a power of two and needs exactly these four blocks. Checking each
    // texel catches a decoder that assumes 4-texel-wide blocks and leaves part of the image
    // unfilled.
    const std::vector<uint8_t> out = DecodeRgba(kTexFormatPVRTC_RGB2, blocks, 16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(TexelAt(out, 16, x, y), (EtcRgba{255, 255, 255, 255})) << x << "," << y;
}

namespace
{
    using PvrRgba = std::array<int32_t, 4>;

    // Arrays have equality and can be printed by the test library, so a whole colour compares in
    // one check. The channels stay 32-bit signed because interpolation passes negative
    // differences.
    PvrRgba Channels(const PVRTCColor& c)
    {
        return {c.r, c.g, c.b, c.a};
    }

    PVRTCColor Colour(const PvrRgba& c)
    {
        return {c[0], c[1], c[2], c[3]};
    }
}

// Colour words worked out by hand from the bit layout of the two halves.
TEST(TextureDecompression, PvrtcColoursUnpackFromTheirOwnHalves)
{
    struct Case
    {
        const char* name;
        uint32_t colorWord;
        PvrRgba a, b;
    };
    // Colour A lies in the low 16 bits and colour B in the high 16. An opaque half has its top bit
    // set and gets alpha 15; a translucent one has 3-bit alpha and 4-bit red and green. For 0x5A3B
    // the fields are alpha 5, red 10, green 3, blue 5, which widen to 10, 21, 6 and 22 by
    // repeating their top bits, alpha by a plain doubling.
    const Case cases[] = {
        {"both opaque", 0xFC00801Eu, {0, 0, 31, 15}, {31, 0, 0, 15}},
        {"mode bit is not colour A's blue", 0x0000801Fu, {0, 0, 31, 15}, {0, 0, 0, 0}},
        {"colour A's 4-bit blue widens its top bit", 0x00008010u, {0, 0, 17, 15}, {0, 0, 0, 0}},
        {"both translucent", 0x31F45A3Bu, {21, 6, 22, 10}, {2, 31, 8, 6}},
        {"colour B opaque with 5-bit blue", 0xC5550000u, {0, 0, 0, 0}, {17, 10, 21, 15}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No expected channel is -1, so any output left unset fails. The modulation word is filled
        // with unrelated bits because it must not influence the colours.
        PVRTCColor a{-1, -1, -1, -1}, b{-1, -1, -1, -1};
        UnpackPVRTCColors(PVRTCBlock{0xDEADBEEFu, c.colorWord}, a, b);
        EXPECT_EQ(Channels(a), c.a);
        EXPECT_EQ(Channels(b), c.b);
    }
}

TEST(TextureDecompression, PvrtcInterpolationMatchesHandComputedChannels)
{
    struct Case
    {
        const char* name;
        bool twoBpp;
        PvrRgba p, q, r, s;
        int x, y;
        PvrRgba expected;
    };
    // The second and fourth colours are differences, Q - P and S - R, which is why they may be
    // negative. For 4 bpp red at (2, 1): the top edge is 4 * 10 + 2 * 4 = 48, the bottom edge 4 *
    // 20 - 2 * 4 = 72, and 4 * 48 + 1 * (72 - 48) = 216. Then (216 >> 6) + (216 >> 1) = 111.
    const PvrRgba p = {10, 0, 31, 15}, q = {4, 0, -8, -2}, r = {20, 8, 0, 3}, s = {-4, 8, 2, 0};
    // Alpha uses shifts 4 and 0 at 4 bpp. At 2 bpp the horizontal step is an eighth, so sums are
    // twice as large and colour shifts by 7 and 2, alpha by 5 and 1: red 480 gives 3 + 120 = 123.
    // In the last case the sum is -3, and arithmetic shifts give -1 + -2 = -3, where division
    // would give -1.
    const Case cases[] = {
        // 16 P before the shifts; the other colours do not count.
        {"4 bpp at the origin", false, {10, 20, 31, 15}, {5, 5, 5, 5}, {1, 2, 3, 4}, {7, 7, 7, 7}, 0, 0,
            {82, 165, 255, 255}},
        {"4 bpp inside", false, p, q, r, s, 2, 1, {111, 24, 169, 191}},
        {"2 bpp inside", true, p, q, r, s, 3, 2, {123, 45, 118, 146}},
        {"4 bpp shifts keep the sign", false, {0, 0, 0, 0}, {-1, -1, -1, -1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 3, 3,
            {-3, -3, -3, -4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PVRTCColor out = c.twoBpp
            ? InterpolatePVRTCColors2bpp(Colour(c.p), Colour(c.q), Colour(c.r), Colour(c.s), c.x, c.y)
            : InterpolatePVRTCColors4bpp(Colour(c.p), Colour(c.q), Colour(c.r), Colour(c.s), c.x, c.y);
        EXPECT_EQ(Channels(out), c.expected);
    }
}

namespace
{
    // A constant-colour block: LDR with UNORM16 channels, HDR with half floats.
    std::array<uint8_t, 16> AstcConstantBlock(bool hdr, uint16_t r, uint16_t g, uint16_t b, uint16_t a)
    {
        // The HDR and LDR headers differ in a single bit of the second byte. The last eight bytes
        // start as zero and are filled below with the four channels, low byte first.
        std::array<uint8_t, 16> block = {0xFC, uint8_t(hdr ? 0xFF : 0xFD), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const uint16_t channels[4] = {r, g, b, a};
        for (int i = 0; i < 4; ++i)
        {
            block[8 + i * 2] = uint8_t(channels[i] & 0xFF);
            block[9 + i * 2] = uint8_t(channels[i] >> 8);
        }
        return block;
    }
}

TEST(TextureDecompression, AstcThroughTheKit)
{
    // 7x7 texels of 5x5 blocks: 2x2 blocks, exactly 49 texels written.
    std::vector<uint8_t> source;
    // One red per block in row order, so a texel's red tells which block it came from. 0x8080 of
    // 0xFFFF is 128 of 255.
    const uint16_t reds[4] = {0xFFFF, 0x0000, 0x8080, 0xFFFF};
    for (uint16_t red : reds)
    {
        const auto block = AstcConstantBlock(false, red, 0x0000, 0xFFFF, 0xFFFF);
        source.insert(source.end(), block.begin(), block.end());
    }
    // The 5x5 format is reached by adding one to the 4x4 value, so the test relies on these two
    // values staying next to each other.
    const TextureFormat astc5x5 = kTexFormatASTC_RGB_4x4 + 1;
    std::vector<uint8_t> out(49 * 4 + 16, 0xCD);
    ASSERT_TRUE(DecodeCompressedImageChecked(astc5x5, kTexFormatRGBA32, 7, 7, source.data(), source.size(), 7, 7,
        out.data(), 49 * 4));
    EXPECT_EQ(TexelAt(out, 7, 0, 0), (EtcRgba{255, 0, 255, 255}));
    EXPECT_EQ(TexelAt(out, 7, 6, 0), (EtcRgba{0, 0, 255, 255}));
    EXPECT_EQ(TexelAt(out, 7, 0, 6), (EtcRgba{128, 0, 255, 255}));
    EXPECT_EQ(TexelAt(out, 7, 6, 6), (EtcRgba{255, 0, 255, 255}));
    for (size_t i = 49 * 4; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xCD);

    // High dynamic range keeps values above 1 in a float destination.
    const auto hdr = AstcConstantBlock(true, 0x4400, 0x3C00, 0x0000, 0x3C00);  // 4.0, 1.0, 0, 1.0
    float texels[16 * 4] = {};
    ASSERT_TRUE(DecodeCompressedImageChecked(kTexFormatASTC_HDR_4x4, kTexFormatRGBAFloat, 4, 4, hdr.data(), hdr.size(),
        4, 4, reinterpret_cast<uint8_t*>(texels), sizeof(texels)));
    EXPECT_FLOAT_EQ(texels[0], 4.0f);
    EXPECT_FLOAT_EQ(texels[1], 1.0f);
    // Index 63 is the alpha of the last of the 16 texels, which shows that the whole block was
    // written.
    EXPECT_FLOAT_EQ(texels[63], 1.0f);
}

// A destination padded to whole blocks gets every tile texel, the padding included.
TEST(TextureDecompression, AstcFillsABlockPaddedDestination)
{
    std::vector<uint8_t> source;
    const uint16_t reds[4] = {0xFFFF, 0x0000, 0x8080, 0x4040};
    for (uint16_t red : reds)
    {
        const auto block = AstcConstantBlock(false, red, 0x0000, 0xFFFF, 0xFFFF);
        source.insert(source.end(), block.begin(), block.end());
    }
    const TextureFormat astc5x5 = kTexFormatASTC_RGB_4x4 + 1;
    std::vector<uint8_t> out(10 * 10 * 4, 0xCD);
    // The image is 7x7 but the two 5x5 blocks each way cover 10x10. Texel (8, 2) lies beyond the
    // image's right edge and still takes the second block's colour instead of keeping the marker.
    ASSERT_TRUE(DecodeCompressedImage(astc5x5, kTexFormatRGBA32, 7, 7, source.data(), 10, 10, out.data()));
    EXPECT_EQ(TexelAt(out, 10, 0, 0), (EtcRgba{255, 0, 255, 255}));
    EXPECT_EQ(TexelAt(out, 10, 9, 0), (EtcRgba{0, 0, 255, 255}));
    EXPECT_EQ(TexelAt(out, 10, 8, 2), (EtcRgba{0, 0, 255, 255}));
    EXPECT_EQ(TexelAt(out, 10, 0, 9), (EtcRgba{128, 0, 255, 255}));
    EXPECT_EQ(TexelAt(out, 10, 9, 9), (EtcRgba{64, 0, 255, 255}));

    // An 8-wide destination takes the first 8 columns of each tile row.
    std::vector<uint8_t> narrow(8 * 6 * 4 + 16, 0xCD);
    // The second row of tiles begins at row 5 and only that one row fits. Texel (7, 5) is in the
    // fourth block, red 0x4040 or 64, and nothing may spill past row 5 into the guard bytes.
    ASSERT_TRUE(DecodeCompressedImage(astc5x5, kTexFormatRGBA32, 7, 7, source.data(), 8, 6, narrow.data()));
    EXPECT_EQ(TexelAt(narrow, 8, 7, 5), (EtcRgba{64, 0, 255, 255}));
    for (size_t i = 8 * 6 * 4; i < narrow.size(); ++i)
        ASSERT_EQ(narrow[i], 0xCD);
}

// Formats without a decoder fail and leave the destination alone; some members write nothing.
TEST(TextureDecompression, UndecodedFormatsAndBadSizes)
{
    std::vector<uint8_t> source(4096, 0x55);
    std::vector<uint8_t> out(16 * 16 * 4, 0xCD);
    const TextureFormat undecoded[] = {kTexFormatEAC_R_SIGNED, kTexFormatEAC_RG_SIGNED, kTexFormatDXT1Crunched, 54, 72,
        -1};
    for (TextureFormat format : undecoded)
    {
        EXPECT_FALSE(DecodeCompressedImage(format, kTexFormatRGBA32, 16, 16, source.data(), 16, 16, out.data()))
            << format;
    }
    // A true result does not prove that pixels were written: for this pair of formats the call
    // succeeds and the buffer keeps its marker. The comparison after it covers the refused calls
    // above as well, since they share the buffer.
    EXPECT_TRUE(
        DecodeCompressedImage(kTexFormatETC2_RGB, kTexFormatRGBA4444, 16, 16, source.data(), 16, 16, out.data()));
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xCD));

    struct Bad
    {
        const char* what;
        TextureFormat format;
        int width, height;
        size_t sourceSize;
        int destinationWidth, destinationHeight;
        size_t destinationSize;
    };
    // Truncated sizes are one byte below the need: 16x16 ETC is 16 blocks of 8 bytes, 128, so 127
    // must fail, and 5x5 in 4x4 ASTC takes 2x2 blocks of 16 bytes, 64. The output buffer is
    // exactly 16 * 16 * 4 = 1024 bytes, so the short-destination case is also one byte off.
    const Bad bad[] = {
        {"truncated ETC", kTexFormatETC2_RGB, 16, 16, 127, 16, 16, out.size()},
        {"truncated ETC2 RGBA8", kTexFormatETC2_RGBA8, 8, 8, 63, 8, 8, out.size()},
        {"truncated PVRTC (2x2 blocks at least)", kTexFormatPVRTC_RGB4, 4, 4, 31, 4, 4, out.size()},
        {"truncated ASTC", kTexFormatASTC_RGB_4x4, 5, 5, 63, 5, 5, out.size()},
        {"truncated BC7", kTexFormatBC7, 8, 4, 31, 8, 4, out.size()},
        {"truncated DXT5", kTexFormatDXT5, 8, 4, 31, 8, 4, out.size()},
        {"truncated BC4", kTexFormatBC4, 8, 4, 15, 8, 4, out.size()},
        {"PVRTC not a power of two", kTexFormatPVRTC_RGB4, 12, 8, 4096, 12, 8, out.size()},
        {"zero width", kTexFormatETC2_RGB, 0, 4, 4096, 4, 4, out.size()},
        {"destination narrower", kTexFormatETC2_RGB, 8, 8, 4096, 4, 8, out.size()},
        {"destination buffer short", kTexFormatETC2_RGB, 16, 16, 4096, 16, 16, out.size() - 1},
        {"huge", kTexFormatETC2_RGB, 1 << 20, 4, 4096, 1 << 20, 4, out.size()},
    };
    for (const Bad& b : bad)
        EXPECT_FALSE(DecodeCompressedImageChecked(b.format, kTexFormatRGBA32, b.width, b.height, source.data(),
            b.sourceSize, b.destinationWidth, b.destinationHeight, out.data(), b.destinationSize))
            << b.what;
    // Refusal has to come before any output, so one comparison after the loop covers all the bad
    // calls.
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xCD));
}

// Pixel reads of compressed data decode the covering blocks; PVRTC only whole images; DXT never.
TEST(TextureDecompression, CompressedPixelReads)
{
    // 10x10 texels of 5x5 ASTC blocks, each block a different red.
    std::vector<uint8_t> astc;
    for (uint16_t red : {0x0000, 0x5555, 0xAAAA, 0xFFFF})
    {
        const auto block = AstcConstantBlock(false, red, 0, 0, 0xFFFF);
        astc.insert(astc.end(), block.begin(), block.end());
    }
    const TextureFormat astc5x5 = kTexFormatASTC_RGB_4x4 + 1;
    ColorRGBA32 colors[9];
    // The 3x3 region starting at (4, 4) straddles the corner where the four blocks meet, so the
    // reader has to decode all four. Results are packed in rows of three: entry 3 begins the
    // second row.
    ASSERT_TRUE(GetImagePixelBlock32(astc.data(), 10, 10, astc5x5, 4, 4, 3, 3, colors));
    EXPECT_EQ(0x00, colors[0].r);  // (4, 4): block 0
    EXPECT_EQ(0x55, colors[1].r);  // (5, 4): block 1
    EXPECT_EQ(0xAA, colors[3].r);  // (4, 5): block 2
    EXPECT_EQ(0xFF, colors[8].r);  // (6, 6): block 3
    // Row 17 is outside the ten rows. Brought back inside, to row 7 by repeating or row 9 by
    // clamping, it falls in the lower-left block, whose red is 0xAA.
    EXPECT_NEAR(0xAA / 255.0f, GetImagePixelWrapped(astc.data(), 10, 10, astc5x5, false, false, 2, 17).r, 1e-6f);

    // ETC single texels and a bilinear sample inside one block.
    EXPECT_NEAR(168 / 255.0f, GetImagePixelWrapped(kEtcT.data(), 4, 4, kTexFormatETC2_RGB, true, true, 1, 1).r, 1e-6f);
    // Texels (0, 0), (1, 0) and (0, 1) all hold paint 0 with red 221, and only (1, 1) differs with
    // 168, so the result is 221 as long as that texel gets no weight.
    EXPECT_NEAR(221 / 255.0f, GetImagePixelBilinear(kEtcT.data(), 4, 4, kTexFormatETC2_RGB, true, true, 0.0f, 0.0f).r,
        1e-6f);

    // PVRTC: the whole image reads, a quarter is refused.
    std::vector<uint8_t> pvrtc;
    const uint8_t block[8] = {0x9C, 0, 0, 0, 0x1E, 0x80, 0x00, 0xFC};
    for (int i = 0; i < 4; ++i)
        pvrtc.insert(pvrtc.end(), block, block + 8);
    ColorRGBA32 whole[16];
    EXPECT_TRUE(GetImagePixelBlock32(pvrtc.data(), 4, 4, kTexFormatPVRTC_RGB4, 0, 0, 4, 4, whole));
    EXPECT_EQ(255, whole[0].b);
    EXPECT_EQ(255, whole[1].r);
    // Capture starts after the successful read, so the messages looked for come from the refused
    // calls below.
    LogCapture log;
    EXPECT_FALSE(GetImagePixelBlock32(pvrtc.data(), 4, 4, kTexFormatPVRTC_RGB4, 0, 0, 2, 2, whole));
    EXPECT_TRUE(log.Contains(
        "Cannot access pixel data of compressed texture formats which cannot be partially "
        "decompressed (such as Crunch)."));
    // The bytes are PVRTC data passed off as DXT1; their content does not matter because the
    // format itself is refused. Unlike the block read, this function has no failure result: it
    // returns a colour with red at 1 and logs the format number.
    const ColorRGBAf dxt = GetImagePixelWrapped(pvrtc.data(), 4, 4, kTexFormatDXT1, false, false, 0, 0);
    EXPECT_EQ(1.0f, dxt.r);
    EXPECT_TRUE(log.Contains("Unsupported TextureFormat(10) for GetPixel operations."));
}

// DXT and BC4/BC5 blocks decode to RGBA32 for the device's upload: palettes, the DXT1 three-colour mode
// with its transparent entry, explicit and interpolated alpha, and the channels of BC4 and BC5.
TEST(TextureDecompressionBC, BlocksDecodeToRGBA32)
{
    using Texels = std::vector<std::array<int, 4>>;
    struct Case
    {
        const char* what;
        int format;
        std::vector<uint8_t> block;
        Texels first4;
    };
    // Colour halves: red/blue endpoints (0xF800, 0x001F) in either order, indices 0, 1, 2, 3 in texels 0 to 3.
    const std::vector<uint8_t> redBlue = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    const std::vector<uint8_t> blueRed = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    // Channel halves: indices 0, 1, 2, 7 in texels 0 to 3.
    const std::vector<uint8_t> eight = {255, 0, 0x88, 0x0E, 0, 0, 0, 0};
    // With the smaller end first there are six levels plus the fixed values 0 and 255: index 2 is
    // 255 / 5 = 51 and index 7 is 255.
    const std::vector<uint8_t> six = {0, 255, 0x88, 0x0E, 0, 0, 0, 0};
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // In DXT3, DXT5 and BC5 the alpha or red half precedes the other half. DXT3 alpha nibbles are
    // read low first, so 0xF0, 0x5A give 0, 15, 10, 5, widened to 0, 255, 170, 85. Its colour
    // endpoints are in three-colour order on purpose: index 3 must still give a mix and not
    // transparent black.
    const Case cases[] = {
        {"DXT1 four colours", 10, redBlue, {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
        {"DXT1 three colours", 10, blueRed, {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
        {"DXT3 explicit alpha, always four colours", 11, join({0xF0, 0x5A, 0, 0, 0, 0, 0, 0}, blueRed),
            {{0, 0, 255, 0}, {255, 0, 0, 255}, {85, 0, 170, 170}, {170, 0, 85, 85}}},
        {"DXT5 eight alphas", 12, join(eight, redBlue),
            {{255, 0, 0, 255}, {0, 0, 255, 0}, {170, 0, 85, 218}, {85, 0, 170, 36}}},
        {"DXT5 six alphas and the two ends", 12, join(six, redBlue),
            {{255, 0, 0, 0}, {0, 0, 255, 255}, {170, 0, 85, 51}, {85, 0, 170, 255}}},
        {"BC4", 26, eight, {{255, 0, 0, 255}, {0, 0, 0, 255}, {218, 0, 0, 255}, {36, 0, 0, 255}}},
        {"BC5", 27, join(eight, six), {{255, 0, 0, 255}, {0, 255, 0, 255}, {218, 51, 0, 255}, {36, 255, 0, 255}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out(4 * 4 * 4, 0xEE);
        ASSERT_TRUE(DecodeBCImageToRGBA32(c.format, 4, 4, c.block.data(), c.block.size(), out.data()));
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(c.first4[t], (std::array<int, 4>{out[t * 4], out[t * 4 + 1], out[t * 4 + 2], out[t * 4 + 3]}))
                << "texel " << t;
        // A 2 x 2 image reads the block's top-left corner; too little data and other formats are refused.
        std::vector<uint8_t> small(2 * 2 * 4, 0xEE);
        ASSERT_TRUE(DecodeBCImageToRGBA32(c.format, 2, 2, c.block.data(), c.block.size(), small.data()));
        // Eight bytes are the first row of the 2 x 2 image, which equals the first two texels of
        // the 4 x 4 decode; later rows start at different offsets in the two buffers.
        EXPECT_TRUE(std::equal(small.begin(), small.begin() + 8, out.begin()));
        // An 8 x 4 image needs two blocks and only one is supplied, so the call must fail on the
        // size of the data.
        EXPECT_FALSE(DecodeBCImageToRGBA32(c.format, 8, 4, c.block.data(), c.block.size(), out.data()));
    }
    EXPECT_FALSE(DecodeBCImageToRGBA32(34, 4, 4, redBlue.data(), redBlue.size(), std::vector<uint8_t>(64).data()));
}

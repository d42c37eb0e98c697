/*
 * Checks pixel access on small in-memory images: single pixels, wrapped and bilinear samples, and
 * rectangular blocks. Data goes in through the setters and comes back through the getters, so
 * expected values carry the rounding of the stored format. Refusals are checked twice, by the
 * return value and by the exact text a LogCapture holds. Calls that return a colour have no status
 * to give, so their failures show as opaque white.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Testing/LogCapture.h"

namespace
{
    // The tolerance absorbs table values cut to four decimals (8/15 against 0.5333) yet still
    // tells 0.5 from 128/255 = 0.5020, which differ by about 0.002. Widening it would hide whether
    // a format keeps halves or bytes.
    bool Near(const ColorRGBAf& a, const ColorRGBAf& b, float tolerance = 1e-3f)
    {
        return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
            std::fabs(a.b - b.b) <= tolerance && std::fabs(a.a - b.a) <= tolerance;
    }
}

// A float colour written into every pixel format and read back, as floats and as 32-bit colours.
TEST(ImagePixels, EveryFormatWritesAndReadsByItsLayout)
{
    const ColorRGBAf color(1.0f, 0.5f, 0.0f, 1.0f);
    // The input has blue 0, so a blue of 1 in readBack means the format does not store that
    // channel and the getter fills it with 1. Green shows the precision: 0.5 in 4 bits is 7.5,
    // stored as 8, which reads as 8/15 or 136.
    struct Case
    {
        int32_t format;
        ColorRGBAf readBack;
        ColorRGBA32 read32;
    } cases[] = {
        {1, {1, 1, 1, 1}, {255, 255, 255, 255}},
        {2, {1, 0.5333f, 0, 1}, {255, 136, 0, 255}},
        {3, {1, 0.5020f, 0, 1}, {255, 128, 0, 255}},
        {4, {1, 0.5020f, 0, 1}, {255, 128, 0, 255}},
        {5, {1, 0.5020f, 0, 1}, {255, 128, 0, 255}},
        {6, {1, 0.5f, 0, 1}, {255, 128, 0, 255}},
        {7, {1, 32.0f / 63.0f, 0, 1}, {255, 130, 0, 255}},  // R 31, G 32, B 0
        {8, {1, 0.5020f, 0, 1}, {255, 128, 0, 255}},
        {9, {1, 1, 1, 1}, {255, 255, 255, 255}},
        {13, {1, 0.5333f, 0, 1}, {255, 136, 0, 255}},
        {14, {1, 0.5020f, 0, 1}, {255, 128, 0, 255}},
        {15, {1, 1, 1, 1}, {255, 255, 255, 255}},
        {16, {1, 0.5f, 1, 1}, {255, 128, 255, 255}},
        {17, {1, 0.5f, 0, 1}, {255, 128, 0, 255}},
        {18, {1, 1, 1, 1}, {255, 255, 255, 255}},
        {19, {1, 0.5f, 1, 1}, {255, 128, 255, 255}},
        {20, {1, 0.5f, 0, 1}, {255, 128, 0, 255}},
        {22, {1, 0.5f, 0, 1}, {255, 128, 0, 255}},
        {23, {1, 0.5f, 0, 1}, {255, 128, 0, 255}},
        {62, {1, 0.5020f, 1, 1}, {255, 128, 255, 255}},
        {63, {1, 1, 1, 1}, {255, 255, 255, 255}},
        {1000, {1, 0.5020f, 0, 1}, {255, 128, 0, 255}},
        {1002, {1, 16.0f / 31.0f, 0, 1}, {255, 132, 0, 255}},
    };
    for (const Case& c : cases)
    {
        // Zeroed for each case, so bytes left by the previous format cannot make a partial write
        // look right.
        uint8_t pixel[16] = {};
        ASSERT_TRUE(SetImagePixel(pixel, color, c.format)) << c.format;
        ColorRGBAf f;
        ColorRGBA32 b;
        ASSERT_TRUE(GetImagePixel(pixel, c.format, f)) << c.format;
        ASSERT_TRUE(GetImagePixel32(pixel, c.format, b)) << c.format;
        EXPECT_TRUE(Near(c.readBack, f)) << c.format << ": " << f.r << " " << f.g << " " << f.b << " " << f.a;
        EXPECT_EQ(c.read32.r, b.r) << c.format;
        EXPECT_EQ(c.read32.g, b.g) << c.format;
        EXPECT_EQ(c.read32.b, b.b) << c.format;
        EXPECT_EQ(c.read32.a, b.a) << c.format;
    }

    uint8_t pixel[16] = {};
    // The grey value is a weighted sum: 0.299 * 200 + 0.587 * 100 + 0.114 * 50 = 124.2, and the
    // fraction is dropped, not rounded.
    SetImagePixel32(pixel, ColorRGBA32(200, 100, 50, 255), 1001);
    EXPECT_EQ(124, pixel[0]);  // trunc(124.2)
    // Compared exactly, without Near, because this format must return the floats unrounded.
    SetImagePixel(pixel, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), 6);
    ColorRGBAf f;
    GetImagePixel(pixel, 6, f);
    EXPECT_EQ(0.1f, f.r);
    EXPECT_EQ(0.4f, f.a);
    // Out-of-range floats are clamped before conversion to bytes: 1.5 gives 255 and -0.5 gives 0,
    // with no wraparound.
    SetImagePixel(pixel, ColorRGBAf(1.5f, -0.5f, 0, 1), 4);
    EXPECT_EQ(255, pixel[0]);
    EXPECT_EQ(0, pixel[1]);

    LogCapture log;
    // Format 6 accepts float writes and 32-bit reads above, but not 32-bit writes.
    EXPECT_FALSE(SetImagePixel32(pixel, ColorRGBA32(1, 2, 3, 4), 6));
    EXPECT_FALSE(GetImagePixel32(pixel, 21, *reinterpret_cast<ColorRGBA32*>(pixel + 8)));
    ASSERT_EQ(2u, log.Count());
    EXPECT_EQ("Unsupported TextureFormat(6) for SetPixel operations.", log.Messages()[0]);
    EXPECT_EQ("Unsupported TextureFormat(21) for GetPixel operations.", log.Messages()[1]);
}

TEST(ImagePixels, WrappingAndBilinearSampling)
{
    // 4x1 Alpha8 row: 0, 85, 170, 255.
    const uint8_t row[5] = {0, 85, 170, 255, 0};
    auto alphaAt = [&](int x, bool clamp) { return GetImagePixelWrapped(row, 4, 1, 1, clamp, clamp, x, 0).a; };
    EXPECT_FLOAT_EQ(1.0f, alphaAt(-1, false));  // column 3
    EXPECT_FLOAT_EQ(0.0f, alphaAt(-1, true));   // column 0
    // 9 mod 4 is column 1.
    EXPECT_FLOAT_EQ(85 / 255.0f, alphaAt(9, false));
    EXPECT_FLOAT_EQ(1.0f, alphaAt(9, true));

    // The sample position is u * width with no half-texel shift, so u = 0 falls exactly on column
    // 0 and column 1 gets no weight.
    EXPECT_FLOAT_EQ(0.0f, GetImagePixelBilinear(row, 4, 1, 1, true, true, 0.0f, 0.0f).a);
    // u = -0.125 on 4 wide: x0 = -1 (column 3), half way to column 0.
    EXPECT_FLOAT_EQ(0.5f, GetImagePixelBilinear(row, 4, 1, 1, false, false, -0.125f, 0.0f).a);
    // u = 1 repeating samples columns 0 and 1 again.
    EXPECT_FLOAT_EQ(0.0f, GetImagePixelBilinear(row, 4, 1, 1, false, false, 1.0f, 0.0f).a);

    LogCapture log;
    // A 4x4 DXT1 image takes 8 bytes and row has 5, so the format must be refused before any data
    // is read.
    const ColorRGBAf white = GetImagePixelWrapped(row, 4, 4, 10, false, false, 0, 0);  // DXT1
    EXPECT_TRUE(Near(white, ColorRGBAf(1, 1, 1, 1)));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Unsupported TextureFormat(10) for GetPixel operations.", log.Messages()[0]);
}

TEST(ImagePixels, RectanglesCheckTheirBoundsAndFormats)
{
    std::vector<uint8_t> pixels(4 * 4 * 4 + 4, 0);
    std::vector<ColorRGBAf> colors(4, ColorRGBAf(0.0f, 1.0f, 0.0f, 0.5f));
    // The rectangle covers columns and rows 2 to 3, so colors[3] lands on pixel (3, 3). Its alpha
    // of 0.5 becomes 127.5, stored as 128.
    ASSERT_TRUE(SetImagePixelBlock(pixels.data(), 4, 4, 4, 2, 2, 2, 2, 4, colors.data()));
    ColorRGBA32 read[4];
    ASSERT_TRUE(GetImagePixelBlock32(pixels.data(), 4, 4, 4, 2, 2, 2, 2, read));
    EXPECT_EQ(255, read[3].g);
    EXPECT_EQ(128, read[3].a);
    EXPECT_EQ(0, pixels[0 + 1]);  // outside the rectangle

    // Rows with several faults fix the order of the checks: x = -1 with width 9 reports the upper
    // bound (-1 + 9 > 4), not the negative start. Block calls accept fewer formats than
    // single-pixel calls: 16 can be read and 14 written one pixel at a time, but not here.
    struct Failure
    {
        int32_t format;
        int x, y, w, h;
        bool write;
        const char* message;
    } failures[] = {
        {4, 0, 0, 0, 2, false, "Width and height must be positive"},
        {4, -1, 0, 2, 2, false, "Texture rectangle is out of bounds (-1 < 0)"},
        {4, -1, 0, 9, 2, false, "Texture rectangle is out of bounds (-1 + 9 > 4)"},
        {4, 0, 3, 2, 2, false, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {16, 0, 0, 1, 1, false, "Unsupported TextureFormat(16) for GetPixel operations."},
        {10, 0, 0, 4, 4, false,
            "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as "
            "Crunch)."},
        {14, 0, 0, 1, 1, true, "Unsupported TextureFormat(14) for SetPixel operations."},
        {4, 0, 0, 3, 2, true, "Array size must be at least width*height"},
        {4, 3, 3, 2, 2, true, "Texture rectangle is out of bounds"},
        {10, 0, 0, 1, 1, true, "Unsupported TextureFormat(10) for SetPixel operations."},
    };
    for (const Failure& f : failures)
    {
        // A new capture for each row keeps the count at one message per failure.
        LogCapture log;
        ColorRGBAf out[64];
        const bool ok = f.write
            ? SetImagePixelBlock(pixels.data(), 4, 4, f.format, f.x, f.y, f.w, f.h, 4, colors.data())
            : GetImagePixelBlock(pixels.data(), 4, 4, f.format, f.x, f.y, f.w, f.h, out);
        EXPECT_FALSE(ok) << f.message;
        ASSERT_EQ(1u, log.Count()) << f.message;
        EXPECT_EQ(std::string(f.message), log.Messages()[0]);
    }

    // Format 1 stores the colours' alpha.
    uint8_t alpha[4] = {};
    ASSERT_TRUE(SetImagePixelBlock(alpha, 2, 2, 1, 0, 0, 2, 2, 4, colors.data()));
    EXPECT_EQ(128, alpha[3]);
}

TEST(ImagePixels, ADecoderThatFailsFailsTheRead)
{
    // Crunched ETC counts as decodable here, but the decoder refuses it.
    std::vector<uint8_t> data(1024, 0x5A);
    LogCapture log;
    ColorRGBAf out[16];
    // A known fill colour lets the later check on out[5] prove that a failed read leaves the
    // output untouched.
    for (ColorRGBAf& c : out)
        c = ColorRGBAf(0.25f, 0.25f, 0.25f, 0.25f);
    EXPECT_FALSE(GetImagePixelBlock(data.data(), 8, 8, 64, 0, 0, 4, 4, out));
    EXPECT_FALSE(GetImagePixelBlock(data.data(), 8, 8, 64, 0, 0, 8, 8, out));
    EXPECT_TRUE(Near(out[5], ColorRGBAf(0.25f, 0.25f, 0.25f, 0.25f)));
    EXPECT_TRUE(Near(GetImagePixelWrapped(data.data(), 8, 8, 64, false, false, 1, 1), ColorRGBAf(1, 1, 1, 1)));
    EXPECT_TRUE(Near(GetImagePixelBilinear(data.data(), 8, 8, 64, true, true, 0.5f, 0.5f), ColorRGBAf(1, 1, 1, 1)));
    // A decoder failure is silent, unlike an unsupported format, so callers learn of it only from
    // false or white.
    EXPECT_EQ(0u, log.Count());
}

// Inside a decodable image the four samples come from one decode of their blocks; they are the texels
// the single reads give, across block edges too.
TEST(ImagePixels, BilinearInsideACompressedImageReadsTheSameTexels)
{
    // ETC2 RGB packs 4x4 texels into 8 bytes, so an 8x8 image is 2x2 blocks.
    std::vector<uint8_t> blocks(4 * 8);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i * 37 + 11);
    const int side = 8;
    const int32_t etc2 = kTexFormatETC2_RGB;
    // Scaled by 8, (0.45, 0.45) becomes (3.6, 3.6), whose samples at 3 and 4 touch all four
    // blocks; (0.49, 0.1) straddles two, and the others stay within one. No sample goes past texel
    // 7, so clamping never takes effect.
    const float points[][2] = {{0.3f, 0.2f}, {0.45f, 0.45f}, {0.49f, 0.1f}, {0.1f, 0.85f}, {0.8f, 0.7f}};
    for (const auto& p : points)
    {
        const float fx = p[0] * side, fy = p[1] * side;
        // Truncation equals floor here only because the points are not negative.
        const int x0 = int(fx), y0 = int(fy);
        const float tx = fx - float(x0), ty = fy - float(y0);
        auto at = [&](int x, int y) { return GetImagePixelWrapped(blocks.data(), side, side, etc2, true, true, x, y); };
        const ColorRGBAf s00 = at(x0, y0), s10 = at(x0 + 1, y0), s01 = at(x0, y0 + 1), s11 = at(x0 + 1, y0 + 1);
        // a and b are the row at y0, c and d the row below. For tx = ty = 0.6 the weights are
        // 0.16, 0.24, 0.24 and 0.36.
        auto mix = [&](float a, float b, float c, float d) {
            return (a * (1.0f - tx) + b * tx) * (1.0f - ty) + (c * (1.0f - tx) + d * tx) * ty;
        };
        const ColorRGBAf expected(mix(s00.r, s10.r, s01.r, s11.r), mix(s00.g, s10.g, s01.g, s11.g),
            mix(s00.b, s10.b, s01.b, s11.b), mix(s00.a, s10.a, s01.a, s11.a));
        const ColorRGBAf got = GetImagePixelBilinear(blocks.data(), side, side, etc2, true, true, p[0], p[1]);
        // Much tighter than the default tolerance, since both paths should blend identical texels
        // and differ by float rounding at most.
        EXPECT_TRUE(Near(expected, got, 1e-6f)) << p[0] << " " << p[1] << ": " << got.r << " vs " << expected.r;
    }
}

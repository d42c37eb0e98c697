#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/TextureFormat.h"

TEST(TextureFormat, GraphicsFormatNamesSizesAndFallbackChains)
{
    struct Case
    {
        GraphicsFormat format;
        const char* name;
        uint32_t rowOf10;  // GetGraphicsFormatRowSize(10, format)
        GraphicsFormat fallback, alpha;
    } cases[] = {
        {0, "None", 0, 0, 0}, {1, "R8 sRGB", 10, 4, 4}, {8, "RGBA8 UNorm", 40, 0, 8}, {12, "RGBA8 SNorm", 40, 0, 12},
        {24, "RGBA16 UNorm", 80, 0, 24}, {45, "R16 SFloat", 20, 48, 48}, {52, "RGBA32 SFloat", 160, 0, 52},
        {53, "Luminance8 UNorm", 10, 8, 8}, {54, "Alpha8 UNorm", 10, 8, 54}, {59, "BGRA8 UNorm", 40, 8, 59},
        {66, "RGBA4 UNorm", 20, 8, 66}, {73, "RGB9E5 UFloat", 40, 47, 48}, {81, "BGR10A2XR sRGB", 40, 24, 81},
        {89, "ARGB32 SFloat", 160, 52, 89}, {92, "D24 UNorm S8 UInt", 40, 0, 0},
        {97, "RGB Compressed DXT1 UNorm", 20, 8, 101}, {106, "RGB Compressed BC6H UFloat", 40, 48, 0},
        {111, "RGB Compressed PVRTC 2BPP UNorm", 20, 8, 115},
        {121, "RGBA Compressed ETC2 punchthrough sRGB", 20, 4, 123}, {126, "R Compressed EAC SNorm", 20, 10, 0},
        {137, "RGBA Compressed ASTC10X10 sRGB", 16, 4, 137}, {141, "YUV", 10, 0, 0}, {144, "YUV", 10, 0, 0},
        {150, "RGBA Compressed ASTC12X12 UFloat", 13, 73, 150}, {151, "None", 0, 0, 0},  // out of range reads as none
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(std::string(c.name), GetFormatString(c.format).c_str()) << c.format;
        EXPECT_EQ(c.rowOf10, GetGraphicsFormatRowSize(10, c.format)) << c.format;
        EXPECT_EQ(int32_t(c.fallback), GetGraphicsFormatDesc(c.format).fallbackFormat) << c.format;
        EXPECT_EQ(int32_t(c.alpha), GetGraphicsFormatDesc(c.format).alphaFormat) << c.format;
    }

    // Every chain ends (at 0, at itself or back at its start) and the caps search follows it.
    for (GraphicsFormat f = 0; f < kGraphicsFormatCount; ++f)
    {
        GraphicsFormat current = f;
        int steps = 0;
        while (current != 0 && steps < 200)
        {
            const GraphicsFormat next = GraphicsFormat(GetGraphicsFormatDesc(current).fallbackFormat);
            if (next == current || next == f)
                break;
            current = next;
            ++steps;
        }
        EXPECT_LT(steps, 200) << f;
    }
    GraphicsCaps caps;
    caps.formatUsage[8] = 1u << kUsageSample;
    EXPECT_EQ(8u, caps.FindCompatibleFormat(97, kUsageSample));  // DXT1 -> RGBA8
    EXPECT_EQ(0u, caps.FindCompatibleFormat(45, kUsageSample));  // R16 half -> RGBA16 half -> RGBA32 float -> end
    caps.formatUsage[52] = 1u << kUsageSample;
    EXPECT_EQ(52u, caps.FindCompatibleFormat(45, kUsageSample));
    EXPECT_EQ(0u, caps.FindCompatibleFormat(106, kUsageRender));  // nothing renders

    EXPECT_TRUE(IsFloat32Format(52));
    EXPECT_FALSE(IsFloat32Format(48));
    EXPECT_TRUE(IsHalfFormat(48));
    EXPECT_TRUE(IsPacked16BitFormat(69));
    EXPECT_FALSE(IsPacked16BitFormat(142));
    EXPECT_TRUE(IsUNormFormat(8));
    EXPECT_TRUE(IsSIntFormat(20));
    EXPECT_EQ(0, GetMSAAIndex(3));
    EXPECT_EQ(3, GetMSAAIndex(8));
    EXPECT_EQ(12u, GetMSAAUsage(4));
    EXPECT_EQ(4u * 4u * 4u * 2u + 2u * 2u * 4u, ComputeMipChainSize3D(4, 4, 2, 8, 2));  // 4x4x2 + 2x2x1
    EXPECT_EQ(16u * 16u + 4u * 16u, ComputeVolumeMipChainSize(16, 16, 1, 130, 2));      // ASTC 4x4 blocks
}

TEST(TextureFormat, TextureFormatGraphicsFormatsFollowTheColourSpace)
{
    const ColorSpace saved = GetActiveColorSpace();
    SetActiveColorSpace(kColorSpaceLinear);
    EXPECT_EQ(4u, GetTextureGraphicsFormat(4, true));
    EXPECT_EQ(8u, GetTextureGraphicsFormat(4, false));
    EXPECT_EQ(54u, GetTextureGraphicsFormat(1, true));  // no sRGB twin
    EXPECT_EQ(119u, GetTextureGraphicsFormat(34, true));
    SetActiveColorSpace(kColorSpaceGamma);
    EXPECT_EQ(8u, GetTextureGraphicsFormat(4, true));
    EXPECT_EQ(54u, GetTextureGraphicsFormat(1, true));
    SetActiveColorSpace(saved);
    EXPECT_EQ(0u, GetTextureGraphicsFormat(1000, false));
    EXPECT_EQ(0u, GetTextureGraphicsFormat(40, false));
}

TEST(TextureFormat, ClassesAndImageSizes)
{
    for (TextureFormat f : {1, 34, 41, 53, 62, 71, 1000, 1002})
        EXPECT_TRUE(IsValidTextureFormat(f)) << f;
    for (TextureFormat f : {0, 35, 40, 54, 61, 72, 1001, -1})
        EXPECT_FALSE(IsValidTextureFormat(f)) << f;
    EXPECT_EQ(4, IsBlockCompressed4x4Format(29));
    EXPECT_EQ(1, IsBlockCompressed4x4Format(30));
    EXPECT_EQ(1, IsBlockCompressed4x4Format(48));
    EXPECT_EQ(10, GetTextureFormatBlockDimension(70));
    EXPECT_EQ(4, GetTextureFormatPadding(4));
    EXPECT_EQ(0, GetTextureFormatPadding(12));

    struct Case
    {
        int width, height;
        TextureFormat format;
        uint64_t size;
    } cases[] = {
        {1, 1, 30, 32},     // PVRTC 2 bpp: 16x8 minimum
        {1, 1, 32, 32},     // PVRTC 4 bpp: 8x8 minimum
        {5, 5, 10, 32},     // 2x2 DXT1 blocks
        {5, 5, 12, 64},     // 2x2 DXT5 blocks
        {11, 11, 49, 144},  // 3x3 ASTC 5x5 blocks
        {13, 1, 53, 32},    // 2x1 ASTC 12x12 blocks
        {3, 2, 21, 12},     // YUV: 2 bytes a pixel
        {3, 2, 3, 18},      // RGB24
        {4, 4, 28, 0},      // crunched: no size by dimensions
        {0, 4, 4, 0},       // empty
        {7, 3, 1000, 84},   // ABGR32
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, CalculateCompressedImageSize(c.width, c.height, c.format))
            << c.width << "x" << c.height << " format " << c.format;

    EXPECT_EQ(64u + 16u + 4u, CalculateImageSizeWithMips(4, 4, 4, 3));
    EXPECT_EQ(64u + 16u + 4u, CalculateFullMipChainSize(4, 4, 4));
    EXPECT_EQ(8u * 3u, CalculateImageSizeWithMips(4, 4, 10, 3));  // every DXT1 level is one block
}

TEST(TextureFormat, BlockCopyAndEdgePaddingFillWhatIsUnused)
{
    // A 4x8 DXT1 image (1x2 blocks) into 8x12 (2x3 blocks).
    uint8_t src[16];
    for (int i = 0; i < 16; ++i)
        src[i] = uint8_t(i + 1);
    uint8_t dst[48];
    std::fill(std::begin(dst), std::end(dst), 0xEE);
    CopyBlockImageWithPadding(10, src, 4, 8, dst, 8, 12, true);
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 16; ++i)
        {
            const uint8_t expected = (row < 2 && i < 8) ? uint8_t(row * 8 + i + 1) : 0;
            EXPECT_EQ(expected, dst[row * 16 + i]) << row << " " << i;
        }

    uint8_t pixels[4 * 3] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0};  // 4x3 Alpha8, 2x2 used
    ImageReference image(4, 3, 4, kTexFormatAlpha8, pixels);
    PadImageEdges(image, 2, 2);
    const uint8_t expected[12] = {1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4};
    EXPECT_EQ(0, std::memcmp(expected, pixels, sizeof(expected)));
}

TEST(TextureFormat, ConvertImageDataBlitsEachSliceAndKeepsThePitchGap)
{
    // Two 2x1 RGBA8 slices into BGRA8 rows of 12 bytes: each slice advances by its packed size (8 bytes).
    const uint8_t src[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t dst[20];
    std::fill(std::begin(dst), std::end(dst), 0xEE);
    ConvertImageDataWithPitch(8, src, 59, dst, 12, 2, 1, 2);
    const uint8_t expected[20] = {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(0, std::memcmp(expected, dst, sizeof(dst)));

    // Packed destination rows: RGBA8 to RGB8, two 1x1 slices.
    uint8_t rgb[7];
    std::fill(std::begin(rgb), std::end(rgb), 0xEE);
    ConvertImageData(8, src, 7, rgb, 1, 1, 2);
    const uint8_t expectedRGB[7] = {1, 2, 3, 5, 6, 7, 0xEE};
    EXPECT_EQ(0, std::memcmp(expectedRGB, rgb, sizeof(rgb)));

    // Formats without a CPU image layout (R8 UInt has no texture format) leave the destination as it was.
    std::fill(std::begin(dst), std::end(dst), 0xEE);
    ConvertImageData(13, src, 8, dst, 2, 1, 1);
    ConvertImageData(8, src, 13, dst, 2, 1, 1);
    EXPECT_TRUE(std::all_of(std::begin(dst), std::end(dst), [](uint8_t b) { return b == 0xEE; }));
}

TEST(TextureFormat, ConvertImageDataDecodesCompressedSlices)
{
    // Two 4x4 DXT1 slices of one block each: solid red, then solid blue (both end points equal, indices 0).
    const uint8_t blocks[16] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    struct Case
    {
        GraphicsFormat destination;
        uint8_t red[4], blue[4];
    } cases[] = {{8, {255, 0, 0, 255}, {0, 0, 255, 255}}, {59, {0, 0, 255, 255}, {255, 0, 0, 255}}};
    for (const Case& c : cases)
    {
        uint8_t out[2 * 64 + 4];
        std::fill(std::begin(out), std::end(out), 0xEE);
        ConvertImageData(97, blocks, c.destination, out, 4, 4, 2);
        for (int pixel = 0; pixel < 32; ++pixel)
            EXPECT_EQ(0, std::memcmp(pixel < 16 ? c.red : c.blue, out + pixel * 4, 4))
                << "format " << c.destination << " pixel " << pixel;
        EXPECT_EQ(0xEE, out[128]) << c.destination;
    }

    // ETC decodes only to a few formats itself: BGRA8 goes through RGBA32. Individual mode, red 15 in both
    // halves, table 0, every index 0 (+2).
    const uint8_t etc[8] = {0xFF, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    uint8_t out[64];
    std::fill(std::begin(out), std::end(out), 0xEE);
    ConvertImageData(118, etc, 59, out, 4, 4, 1);
    const uint8_t bgra[4] = {2, 2, 255, 255};
    for (int pixel = 0; pixel < 16; ++pixel)
        EXPECT_EQ(0, std::memcmp(bgra, out + pixel * 4, 4)) << "pixel " << pixel;
}

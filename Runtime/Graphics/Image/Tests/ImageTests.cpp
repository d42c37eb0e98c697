#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Testing/LogCapture.h"

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

TEST(Image, ClipAndReformatKeepWithinTheirPixels)
{
    Image image(4, 4, kTexFormatRGBA32);
    struct Case
    {
        int x, y, width, height;
        int outX, outY, outWidth, outHeight;
    } cases[] = {
        {-5, 0, 10, 10, 0, 0, 4, 4},
        {2, 2, 10, 10, 2, 2, 2, 2},
        {4, 0, 1, 1, 4, 0, 0, 1},
        {1, 3, 2, 5, 1, 3, 2, 1},
    };
    for (const Case& c : cases)
    {
        const ImageReference clip = ClipImage(image, c.x, c.y, c.width, c.height);
        EXPECT_EQ(c.outWidth, clip.width) << c.x << "," << c.y;
        EXPECT_EQ(c.outHeight, clip.height) << c.x << "," << c.y;
        if (c.outWidth > 0 && c.outHeight > 0)
            EXPECT_EQ(image.image + c.outX * 4 + c.outY * image.rowBytes, clip.image);
        else
            EXPECT_EQ(nullptr, clip.image);
    }

    Image big(8, 8, kTexFormatRGBA32);
    uint8_t* before = big.image;
    big.ReformatImage(4, 4, kTexFormatRGBA32);
    EXPECT_EQ(before, big.image);  // large enough: kept
    EXPECT_EQ(16, big.rowBytes);
    big.ReformatImage(4, 4, kTexFormatRGBA32, true);
    EXPECT_EQ(before, big.image);  // measured against the 4 x 4 description, which is an exact fit
    big.ReformatImage(4, 4, 40);   // not an image format
    EXPECT_EQ(nullptr, big.image);

    for (int i = 0; i < 16; ++i)
        std::memcpy(image.image + i * 4, "\x10\x20\x30\x40", 4);
    Image copy;
    copy.SetImage(image);
    ASSERT_NE(nullptr, copy.image);
    EXPECT_EQ(0, std::memcmp(copy.image, image.image, 64));

    // Offset copies clip and convert; RGBA32 into RGB24.
    Image rgb(3, 3, kTexFormatRGB24);
    std::memset(rgb.image, 0, size_t(rgb.rowBytes) * 3);
    BlitImageWithOptions(rgb, 2, 2, image, false, kImageScaleBilinear, false);
    EXPECT_EQ(0x10, rgb.GetRow(2)[6]);
    EXPECT_EQ(0x30, rgb.GetRow(2)[8]);
    EXPECT_EQ(0, rgb.GetRow(1)[6]);
}

TEST(Image, ReformatKeepsAFittingBlockUnderAnInvalidDescription)
{
    MemoryManager& memory = GetMemoryManager();
    Image image(8, 8, kTexFormatRGBA32);
    uint8_t* block = image.image;
    const size_t held = memory.GetTotalAllocatedMemory();
    // Luminance fits (8 x 8 x 1 + 1 bytes) but is no image format: no pixels, the block stays.
    image.ReformatImage(8, 8, kTexFormatLuminance8);
    EXPECT_EQ(nullptr, image.image);
    EXPECT_EQ(held, memory.GetTotalAllocatedMemory());
    image.ReformatImage(2, 2, kTexFormatRGBA32);  // 2 x 2 x 4 + 4 bytes fit that description
    EXPECT_EQ(block, image.image);
    EXPECT_EQ(held, memory.GetTotalAllocatedMemory());

    // The block holds height x row bytes plus one pixel, so a narrower pixel that fits the measure stays inside it.
    Image wide(1, 1, kTexFormatRGBAFloat);
    wide.ReformatImage(7, 1, kTexFormatRGBA32);
    ASSERT_NE(nullptr, wide.image);
    std::memset(wide.image, 0x5A, 28);
    EXPECT_EQ(0x5A, wide.image[27]);
}

TEST(Image, MipChainsHalveDownToOnePixelAndAverageVolumeSlices)
{
    // 1x1 with three levels: two more 1x1 levels.
    uint8_t tiny[12] = {9, 8, 7, 6, 0, 0, 0, 0, 0, 0, 0, 0};
    CreateMipMap(tiny, 1, 1, 1, 3, kTexFormatRGBA32);
    EXPECT_EQ(0, std::memcmp(tiny, tiny + 4, 4));
    EXPECT_EQ(0, std::memcmp(tiny, tiny + 8, 4));

    // A 4x4x3 Alpha8 volume: level 1 (2x2x1) averages slices 0 and 1; slice 2 is not used.
    std::vector<uint8_t> volume(48 + 4 + 1, 0);
    for (int i = 0; i < 16; ++i)
    {
        volume[size_t(i)] = 100;
        volume[16 + size_t(i)] = 51;
        volume[32 + size_t(i)] = 255;
    }
    CreateMipMap(volume.data(), 4, 4, 3, 3, kTexFormatAlpha8);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(75, volume[size_t(48 + i)]) << i;  // (100 + 51) >> 1
    EXPECT_EQ(75, volume[52]);

    // Half volume: averaged in float, rounded back to half.
    std::vector<uint16_t> halves(2 * 2 * 2 + 1, 0);
    for (int i = 0; i < 4; ++i)
    {
        halves[size_t(i)] = FloatToHalf(1.0f);
        halves[4 + size_t(i)] = FloatToHalf(2.0f);
    }
    CreateMipMap(reinterpret_cast<uint8_t*>(halves.data()), 2, 2, 2, 2, kTexFormatRHalf);
    EXPECT_EQ(1.5f, HalfToFloat(halves[8]));

    LogCapture log;
    uint8_t untouched[4] = {1, 2, 3, 4};
    CreateMipMap(untouched, 0, 4, 1, 2, kTexFormatAlpha8);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Invalid width (0) or height (4) used for creating mipmaps.", log.Messages()[0]);
    CreateMipMap(untouched, -2, 2, 1, 2, kTexFormatAlpha8);  // every view invalid: nothing written
    EXPECT_EQ(1, untouched[0]);
    EXPECT_EQ(4, untouched[3]);
}

TEST(Image, MipChainWithNegativeSizeWritesNothingAroundTheChain)
{
    // Halving a negative size gives 1: later levels would be valid views at addresses before the chain.
    const int sizes[][2] = {{-4, 4}, {4, -4}, {-4, -4}};
    for (const auto& size : sizes)
    {
        uint8_t memory[96];
        for (int i = 0; i < 96; ++i)
            memory[i] = uint8_t(i * 7 + 3);
        uint8_t expected[96];
        std::memcpy(expected, memory, sizeof(memory));
        CreateMipMap(memory + 48, size[0], size[1], 1, 4, kTexFormatAlpha8);
        EXPECT_EQ(0, std::memcmp(expected, memory, sizeof(memory))) << size[0] << " x " << size[1];
    }
}

TEST(Image, DecodeValuesPerUsageMode)
{
    auto same = [](const Vector4f& a, float x, float y, float z, float w) {
        return std::abs(a.x - x) < 1e-4f && a.y == y && a.z == z && a.w == w;
    };
    EXPECT_TRUE(same(GetTextureDecodeValues(5, true), 34.493244f, 2.2f, 0, 1));
    EXPECT_TRUE(same(GetTextureDecodeValues(7, false), 2, 1, 0, 0));
    EXPECT_TRUE(same(GetTextureDecodeValues(3, true), 1, 1, 0, 0));
    EXPECT_TRUE(same(GetTextureDecodeValues(4, false), 2, 1, -1, 0));
    EXPECT_TRUE(same(GetTextureDecodeValuesWithIntensity(0, false, 1, 0.5f), 0.21404f, 1, 0, 0));
    EXPECT_TRUE(same(GetTextureDecodeValuesWithIntensity(0, false, 0, 0.5f), 0.5f, 1, 0, 0));
}

TEST(Image, HighQualityResizeWorksInAChosenFormat)
{
    // A flat colour stays flat through resampling in any working format.
    Image source(8, 8, kTexFormatARGB4444);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint16_t word = 0xF842;  // A 15, R 8, G 4, B 2
            std::memcpy(source.GetRow(y) + x * 2, &word, 2);
        }
    Image destination(3, 5, kTexFormatRGBA4444);
    std::memset(destination.image, 0, size_t(destination.rowBytes) * 5);
    BlitImageWithOptions(destination, 0, 0, source, false, kImageScaleHighQuality, false);
    uint16_t word = 0;
    std::memcpy(&word, destination.GetRow(4) + 4, 2);
    EXPECT_EQ(0x842F, word);  // R 8, G 4, B 2, A 15

    // Equal sizes only convert.
    Image rgb(8, 8, kTexFormatRGB24);
    BlitImageWithOptions(rgb, 0, 0, source, false, kImageScaleHighQuality, false);
    EXPECT_EQ(0x88, rgb.image[0]);

    // A half format has no working format: nothing is written.
    Image halfSource(4, 4, kTexFormatRHalf), halfDestination(2, 2, kTexFormatRHalf);
    std::memset(halfSource.image, 0x3C, size_t(halfSource.rowBytes) * 4);
    std::memset(halfDestination.image, 0, size_t(halfDestination.rowBytes) * 2);
    BlitImageWithOptions(halfDestination, 0, 0, halfSource, false, kImageScaleHighQuality, false);
    EXPECT_EQ(0, halfDestination.image[0]);

    // Alpha only: its single channel is resampled.
    Image alpha(4, 4, kTexFormatAlpha8), alphaHalf(2, 2, kTexFormatAlpha8);
    std::memset(alpha.image, 200, 16);
    BlitImageWithOptions(alphaHalf, 0, 0, alpha, false, kImageScaleHighQuality, false);
    EXPECT_EQ(200, alphaHalf.image[3]);
}

namespace
{
    // The library's own filters, as references for the shrink filters chosen above.
    std::vector<float> ShrinkWithLibraryFilter(const std::vector<float>& pixels, int width, int to, stbir_filter filter)
    {
        std::vector<float> out(size_t(to) * 4);
        stbir_resize(pixels.data(), width, 1, width * 16, out.data(), to, 1, to * 16, STBIR_TYPE_FLOAT, 4, 3,
            STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, filter, STBIR_FILTER_CUBICBSPLINE,
            STBIR_COLORSPACE_LINEAR, nullptr);
        return out;
    }
}

TEST(Image, HighQualityShrinkOfHdrDataNeverRingsBelowZero)
{
    // A bright spike on black: Mitchell rings negative beside it, the B-spline blurs it.
    const int width = 16, to = 6;
    std::vector<float> pixels(size_t(width) * 4, 0.0f);
    for (int x = 0; x < width; ++x)
        pixels[size_t(x) * 4 + 3] = 1.0f;
    pixels[7 * 4 + 0] = pixels[8 * 4 + 1] = 1000.0f;
    Image source(width, 1, kTexFormatRGBAFloat), destination(to, 1, kTexFormatRGBAFloat);
    std::memcpy(source.image, pixels.data(), pixels.size() * 4);
    BlitImageWithOptions(destination, 0, 0, source, false, kImageScaleHighQuality, false);
    std::vector<float> result(size_t(to) * 4);
    std::memcpy(result.data(), destination.image, result.size() * 4);

    const std::vector<float> mitchell = ShrinkWithLibraryFilter(pixels, width, to, STBIR_FILTER_MITCHELL);
    const std::vector<float> bspline = ShrinkWithLibraryFilter(pixels, width, to, STBIR_FILTER_CUBICBSPLINE);
    ASSERT_LT(*std::min_element(mitchell.begin(), mitchell.end()), -1.0f);  // the fixture does ring
    float largestGap = 0;
    for (size_t i = 0; i < result.size(); ++i)
    {
        EXPECT_GE(result[i], 0.0f) << i;
        largestGap = std::max(largestGap, std::abs(result[i] - bspline[i]));
    }
    EXPECT_GT(largestGap, 10.0f);
    // Sharper than the B-spline: more of the spike stays in its pixel.
    EXPECT_GT(std::max(result[size_t(2) * 4], result[size_t(3) * 4]),
        std::max(bspline[size_t(2) * 4], bspline[size_t(3) * 4]));
    EXPECT_NEAR(1.0f, result[3], 1e-5f);  // flat alpha stays flat

    // 8-bit data still shrinks with Mitchell itself.
    Image ldr(width, 1, kTexFormatRGBA32), ldrSmall(to, 1, kTexFormatRGBA32);
    std::memset(ldr.image, 0, size_t(ldr.rowBytes));
    ldr.image[7 * 4] = 255;
    BlitImageWithOptions(ldrSmall, 0, 0, ldr, false, kImageScaleHighQuality, false);
    uint8_t expected[to * 4];
    stbir_resize(ldr.image, width, 1, ldr.rowBytes, expected, to, 1, to * 4, STBIR_TYPE_UINT8, 4, 3,
        STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_MITCHELL,
        STBIR_FILTER_CUBICBSPLINE, STBIR_COLORSPACE_LINEAR, nullptr);
    EXPECT_EQ(0, std::memcmp(expected, ldrSmall.image, sizeof(expected)));
}

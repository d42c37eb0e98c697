#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsFormat.h"

TEST(GraphicsFormat, DescriptorsFollowTheGroupRuleAndTheTable)
{
    struct Case
    {
        GraphicsFormat format;
        uint8_t blockSize, blockWidth;
        int32_t fallback, linear, sRGB;
        uint8_t colors, alpha;
        uint32_t flags;
    } cases[] = {
        {1, 1, 1, 4, 5, 1, 1, 0, 0x1c},         // R8 sRGB
        {4, 4, 1, 8, 8, 4, 3, 1, 0x1c},         // RGBA8 sRGB
        {7, 3, 1, 8, 7, 3, 3, 0, 0x18},         // RGB8 UNorm
        {48, 8, 1, 52, 48, 48, 3, 1, 0xa0},     // RGBA16 SFloat
        {44, 16, 1, 0, 44, 44, 3, 1, 0x60},     // RGBA32 SInt
        {92, 4, 1, 0, 92, 92, 2, 0, 0x30a},     // D24 S8
        {118, 8, 4, 8, 118, 118, 3, 0, 0x419},  // ETC
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const GraphicsFormatDesc& d = GetGraphicsFormatDesc(c.format);
        EXPECT_EQ(c.blockSize, d.blockSize) << c.format;
        EXPECT_EQ(c.blockWidth, d.blockWidth) << c.format;
        EXPECT_EQ(c.fallback, d.fallbackFormat) << c.format;
        EXPECT_EQ(c.linear, d.linearFormat) << c.format;
        EXPECT_EQ(c.sRGB, d.sRGBFormat) << c.format;
        EXPECT_EQ(c.colors, d.colorComponents) << c.format;
        EXPECT_EQ(c.alpha, d.alphaComponents) << c.format;
        EXPECT_EQ(c.flags, d.flags) << c.format;
    }
    EXPECT_EQ(&GetGraphicsFormatDesc(0), &GetGraphicsFormatDesc(151));  // out of range reads as none
    EXPECT_TRUE(IsDepthFormat(90));
    EXPECT_TRUE(IsStencilFormat(95));
    EXPECT_TRUE(IsCompressedFormat(97));
    EXPECT_TRUE(IsFloatFormat(73));
    EXPECT_FALSE(IsFloatFormat(8));
}

TEST(GraphicsFormat, SizesAndMipCountsHonourBlocksAndMinimumSizes)
{
    EXPECT_EQ(64u, ComputeTextureSize(1, 1, 111));  // PVRTC 2 bpp counts 16x16 pixels
    EXPECT_EQ(8u, ComputeTextureSize(1, 1, 97));    // one DXT1 block
    EXPECT_EQ(13u, ComputeTextureSize(5, 5, 118));  // ETC at 4 bits per pixel, no block rounding
    EXPECT_EQ(64u, ComputeTextureSize(4, 4, 8));
    EXPECT_EQ(0u, ComputeTextureSize(0, 4, 8));
    EXPECT_EQ(5, ComputeMipCountForFormat(256, 256, 1, 111));  // 256 down to 16
    EXPECT_EQ(3, ComputeMipCountForFormat(16, 16, 1, 120));    // 16 down to the 4x4 block
    EXPECT_EQ(5, ComputeMipCountForFormat(16, 16, 1, 97));     // DXT has no minimum size
    EXPECT_EQ(0, ComputeMipCountForFormat(0, 16, 1, 8));
    EXPECT_EQ(9, CalculateMipMapCount3D(256, 1, 1));
    EXPECT_EQ(7, CalculateMipMapCount3D(4, 64, 2));
    EXPECT_EQ(0, CalculateMipMapCount3D(0, 0, 0));
}

/*
 * Checks how a render texture format and its read-write mode become a graphics format under the
 * gamma and linear color spaces, and which depth format is picked from those a device can render
 * to. The choices read the global graphics caps, and the first also reads the active color space,
 * so each test saves what it overwrites and writes it back after its checks.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderFormatSelection.h"
#include "Testing/LogCapture.h"

TEST(RenderFormatSelection, ColorFormatsFollowTheColorSpace)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t savedDefaults[2] = {caps.defaultRenderFormat[0], caps.defaultRenderFormat[1]};
    // The two defaults differ, so a result tells which slot was read: format 7 gives 88 from slot
    // 0, and format 9 gives 48 from slot 1.
    caps.defaultRenderFormat[0] = 88;
    caps.defaultRenderFormat[1] = 48;
    const ColorSpace savedSpace = GetActiveColorSpace();

    // For format 0 an explicit mode wins over the color space: sRGB gives 4 even in gamma space,
    // and linear gives 8 even in linear space. The follow mode takes the space instead, 4 in
    // linear and 8 in gamma.
    const struct
    {
        int format, mode;
        ColorSpace space;
        GraphicsFormat expected;
    } cases[] = {
        {0, kRenderTextureSRGB, kColorSpaceGamma, 4},
        {0, kRenderTextureLinear, kColorSpaceLinear, 8},
        {0, kRenderTextureFollowColorSpace, kColorSpaceLinear, 4},
        {0, kRenderTextureFollowColorSpace, kColorSpaceGamma, 8},
        {2, kRenderTextureSRGB, kColorSpaceGamma, 48},
        {20, kRenderTextureSRGB, kColorSpaceGamma, 57},
        {26, kRenderTextureFollowColorSpace, kColorSpaceLinear, 85},
        {27, 7, kColorSpaceLinear, 84},
        {28, kRenderTextureSRGB, kColorSpaceGamma, 21},
        {7, kRenderTextureSRGB, kColorSpaceGamma, 88},
        {7, kRenderTextureLinear, kColorSpaceGamma, 88},
        {9, kRenderTextureSRGB, kColorSpaceLinear, 48},
        {9, kRenderTextureFollowColorSpace, kColorSpaceLinear, 48},
    };
    for (const auto& c : cases)
    {
        SetActiveColorSpace(c.space);
        EXPECT_EQ(GetGraphicsFormatForColorSpace(c.format, c.mode), c.expected)
            << c.format << " mode " << c.mode << " space " << c.space;
    }
    SetActiveColorSpace(savedSpace);
    caps.defaultRenderFormat[0] = savedDefaults[0];
    caps.defaultRenderFormat[1] = savedDefaults[1];

    LogCapture log;
    // One step past either end of the accepted numbers, 29 and -1 give format 0 and log one
    // message each.
    EXPECT_EQ(GetGraphicsFormat(29, false), 0u);
    EXPECT_EQ(GetGraphicsFormat(-1, true), 0u);
    EXPECT_EQ(log.Count(), 2u);
}

TEST(RenderFormatSelection, DepthFormatIsTheFirstRenderableCandidate)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t saved[3] = {caps.formatUsage[90], caps.formatUsage[92], caps.formatUsage[94]};
    const uint32_t render = 1u << kUsageRender;

    caps.formatUsage[90] = caps.formatUsage[92] = caps.formatUsage[94] = 0;
    EXPECT_EQ(GetDepthStencilFormat(1), 0u);
    EXPECT_EQ(GetDepthStencilFormat(2), 0u);
    caps.formatUsage[92] = render;
    EXPECT_EQ(GetDepthStencilFormat(1), 92u);
    EXPECT_EQ(GetDepthStencilFormat(5), 92u);
    caps.formatUsage[90] = render;
    caps.formatUsage[94] = render;
    // With all three renderable, 1 picks 90 and 2 picks 92, so the argument decides which
    // candidates are tried; 0 gives no format even now.
    EXPECT_EQ(GetDepthStencilFormat(1), 90u);
    EXPECT_EQ(GetDepthStencilFormat(2), 92u);
    EXPECT_EQ(GetDepthStencilFormat(0), 0u);
    caps.formatUsage[90] = 1u << kUsageSample;  // sampling is not rendering
    EXPECT_EQ(GetDepthStencilFormat(1), 92u);

    caps.formatUsage[90] = saved[0];
    caps.formatUsage[92] = saved[1];
    caps.formatUsage[94] = saved[2];
}

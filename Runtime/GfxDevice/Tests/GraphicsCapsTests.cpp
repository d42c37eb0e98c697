#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"

TEST(GraphicsCaps, CompatibleFormatsKeepTheLayoutAndNeverTurnSRGB)
{
    GraphicsCaps caps;
    const uint32_t sample = 1u << kUsageSample, render = 1u << kUsageRender;
    caps.formatUsage[4] = sample;   // RGBA8 sRGB
    caps.formatUsage[59] = sample;  // BGRA8 UNorm: same layout as RGBA8 UNorm
    caps.formatUsage[8] = render;   // RGBA8 UNorm renders, has no sample bit
    caps.formatUsage[54] = render;  // Alpha8: no render texture format

    EXPECT_EQ(59u, caps.GetCompatibleFormat(8, kUsageSample));  // never the sRGB 4
    EXPECT_EQ(4u, caps.GetCompatibleFormat(4, kUsageSample));
    EXPECT_EQ(0u, caps.GetCompatibleFormat(0, kUsageSample));
    EXPECT_EQ(0u, caps.GetCompatibleFormat(97, kUsageSample));  // DXT1 -> RGBA8, which does not sample
    caps.formatUsage[8] |= sample;
    EXPECT_EQ(8u, caps.GetCompatibleFormat(97, kUsageSample));  // compressed: along the fallback chain

    EXPECT_FALSE(caps.IsFormatSupportedForScripts(54, kUsageRender));
    caps.renderWithoutRenderTextureFormat = true;
    EXPECT_TRUE(caps.IsFormatSupportedForScripts(54, kUsageRender));
    EXPECT_FALSE(caps.IsFormatSupportedForScripts(0, kUsageRender));

    EXPECT_TRUE(caps.IsFormatSupported(5, kUsageSample, 1));   // R8 falls back to RGBA8
    EXPECT_FALSE(caps.IsFormatSupported(5, kUsageSample, 2));  // other modes: own bit only

    EXPECT_TRUE(IsSetPixels32Format(57));
    EXPECT_FALSE(IsSetPixels32Format(2));
    EXPECT_TRUE(IsGetPixelsFormat(97));
    EXPECT_FALSE(IsReadPixelsFormat(69));
    EXPECT_TRUE(IsReadPixelsFormat(69, true));
}

TEST(GraphicsCaps, UnsupportedMessagesNameTheRendererAndVersion)
{
    GraphicsCaps caps;
    caps.rendererString = "TestGPU";
    caps.linearRenderingSupported = true;
    struct Case
    {
        int kind, level, major, minor;
        bool linear, linearSupported;
        const char* expected;
    } cases[] = {
        {11, 2, 2, 0, false, true,
            "OpenGL ES 3.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {11, 2, 0, 0, false, true, "Your GPU (TestGPU) or driver doesn't support OpenGL ES 3"},
        {11, 5, 3, 1, false, true,
            "OpenGL ES 3.2 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 3.1"},
        {11, 2, 3, 2, false, true, ""},
        {16, 0, 0, 0, true, false, "Your GPU (TestGPU) or driver doesn't support linear rendering"},
        {4, 0, 0, 0, true, false, ""},
        {17, 0, 3, 1, false, true,
            "OpenGL 3.2 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 3.1"},
    };
    for (const Case& c : cases)
    {
        caps.requestedGLESLevel = c.level;
        caps.driverVersionMajor = c.major;
        caps.driverVersionMinor = c.minor;
        caps.linearRenderingSupported = c.linearSupported;
        EXPECT_EQ(std::string(c.expected), caps.GetUnsupportedMessage(c.kind, c.linear).c_str()) << c.kind;
    }
}

/*
 * Checks GraphicsCaps records as constructed, as the null device fills them, and after a test has
 * set fields by hand. Format queries read a table of 32-bit usage masks, one per format with one
 * bit per usage, so several tests write a few masks and ask which format comes back. Others set
 * version, memory or render target fields and check the message or flags derived from them. One
 * test adds a callback to a list that outlives it and has to remove it again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

// Before a device fills it, the record answers usages 1, 5 and 10 for every format and the small limits.
TEST(GraphicsCaps, AFreshRecordHoldsTheConstructionDefaults)
{
    const GraphicsCaps caps;
    for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
    {
        for (uint32_t usage = 0; usage < 32; ++usage)
        {
            const bool expected = format != 0 && (usage == 1 || usage == 5 || usage == 10);
            ASSERT_EQ(expected, caps.IsFormatSupported(format, usage)) << format << " usage " << usage;
        }
    }
    // A usage number past the mask's bits (scripts may pass any) is never supported, in any mode.
    GraphicsCaps all;
    // With all 32 bits set, a false answer can only come from a check on the usage number.
    // Shifting a 32-bit value by 32 or more is undefined in C++; where the count wraps, 33 would
    // read bit 1.
    std::fill(std::begin(all.formatUsage), std::end(all.formatUsage), ~0u);
    for (uint32_t usage : {32u, 33u, 37u, 64u})
    {
        EXPECT_FALSE(all.IsFormatSupported(8, usage, 1)) << usage;
        EXPECT_FALSE(all.IsFormatSupportedForScripts(8, usage)) << usage;
        EXPECT_EQ(0u, all.GetCompatibleFormat(8, usage)) << usage;
    }

    EXPECT_EQ(1u, caps.shaderCaps);
    EXPECT_EQ(2, caps.activeTier);
    EXPECT_EQ(16.0f, caps.videoMemoryMB);
    EXPECT_EQ(1, caps.maxAnisoLevel);
    EXPECT_EQ(8, caps.maxTexUnits);
    EXPECT_EQ(1, caps.maxTextureArraySlices);
    EXPECT_EQ(1, caps.maxMRTs);
    EXPECT_EQ(256, caps.maxTextureSize);
    EXPECT_EQ(64, caps.maxCubeMapSize);
    EXPECT_EQ(128, caps.maxRenderTextureSize);

    // The null device knows no size limits.
    GraphicsCaps nullCaps;
    InitNullGfxDeviceCaps(nullCaps);
    EXPECT_EQ(0, nullCaps.maxTextureSize);
    EXPECT_EQ(0, nullCaps.maxCubeMapSize);
    EXPECT_EQ(0, nullCaps.maxRenderTextureSize);
}

// The process's record is engine memory of the graphics device, not a static of the program image.
TEST(GraphicsCaps, TheRecordLivesUnderTheGfxDeviceLabel)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemGfxDevice);
    ASSERT_NE(nullptr, allocator);
    EXPECT_TRUE(allocator->Contains(&GetGraphicsCaps()));
}

TEST(GraphicsCaps, CompatibleFormatsKeepTheLayoutAndNeverTurnSRGB)
{
    GraphicsCaps caps;
    const uint32_t sample = 1u << kUsageSample, render = 1u << kUsageRender;
    // Plain assignment drops the construction defaults of these formats, leaving exactly one usage
    // bit in each.
    caps.formatUsage[4] = sample;   // RGBA8 sRGB
    caps.formatUsage[59] = sample;  // BGRA8 UNorm: same layout as RGBA8 UNorm
    caps.formatUsage[8] = render;   // RGBA8 UNorm renders, has no sample bit
    caps.formatUsage[54] = render;  // Alpha8: no render texture format

    EXPECT_EQ(59u, caps.GetCompatibleFormat(8, kUsageSample));  // never the sRGB 4
    EXPECT_EQ(4u, caps.GetCompatibleFormat(4, kUsageSample));
    EXPECT_EQ(0u, caps.GetCompatibleFormat(0, kUsageSample));
    EXPECT_EQ(0u, caps.GetCompatibleFormat(97, kUsageSample));  // DXT1 -> RGBA8, which does not sample
    // Or-ing keeps the render bit. The query for 97 changes from 0 to 8, and the R8 check further
    // down relies on this bit too.
    caps.formatUsage[8] |= sample;
    EXPECT_EQ(8u, caps.GetCompatibleFormat(97, kUsageSample));  // compressed: along the fallback chain

    // Format 54 has its render bit, yet scripts are refused for want of a render texture format.
    // The flag lifts just that demand: format 0 stays refused.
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

TEST(GraphicsCaps, CompatibleFormatsCompareNumberKindsNotTheSignOfFloats)
{
    GraphicsCaps caps;
    std::fill(std::begin(caps.formatUsage), std::end(caps.formatUsage), 0u);
    const uint32_t sample = 1u << kUsageSample;
    // RGBA32 SFloat (52) and ASTC 4x4 UFloat (145): float, four components, 16-byte blocks.
    caps.formatUsage[145] = sample;
    EXPECT_EQ(145u, caps.GetCompatibleFormat(52, kUsageSample));
    // Normalized formats keep their sign: RGBA8 SNorm (12) does not stand in for RGBA8 UNorm (8).
    caps.formatUsage[12] = sample;
    EXPECT_EQ(0u, caps.GetCompatibleFormat(8, kUsageSample));
}

TEST(GraphicsCaps, UnsupportedMessagesNameTheRendererAndVersion)
{
    GraphicsCaps caps;
    caps.rendererString = "TestGPU";
    caps.linearRenderingSupported = true;
    struct Case
    {
        // For kind 11 the level picks the version asked for: 2 wants 3.0 and 5 wants 3.2. Driver
        // 3.1 therefore fails level 5, while 3.2 passes level 2 with an empty message. A major
        // version of 0 gives the shorter text without a driver version.
        int kind, level, major, minor;
        // The linear error needs a request and missing support, and depends on the kind as well:
        // the same two flags give a message for 16 and nothing for 4.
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

TEST(GraphicsCaps, DefaultFormatsFollowColourSpaceHDRModeAndRenderSupport)
{
    GraphicsCaps caps;
    const uint32_t render = 1u << kUsageRender;
    struct Case
    {
        // The LDR format follows this flag alone: 4 when set, 8 when not. For HDR, mode 2 takes 74
        // and mode 1 takes 48 if renderable. With only 52 renderable, mode 2 ends at 52; with
        // nothing renderable, HDR becomes the LDR format.
        bool linear;
        int hdrMode;
        std::vector<GraphicsFormat> renderable;
        GraphicsFormat ldr, hdr;
    } const cases[] = {
        {false, 2, {74, 48, 52}, 8, 74},
        {true, 1, {74, 48, 52}, 4, 48},
        {true, 2, {52}, 4, 52},
        {false, 2, {}, 8, 8},
    };
    for (const Case& c : cases)
    {
        // The record is shared by the rows, so bits left from the previous one would make extra
        // formats renderable.
        std::fill(std::begin(caps.formatUsage), std::end(caps.formatUsage), 0u);
        for (GraphicsFormat f : c.renderable)
            caps.formatUsage[f] = render;
        caps.InitDefaultFormats(c.linear, c.hdrMode);
        EXPECT_EQ(c.ldr, caps.GetDefaultFormat(0));
        EXPECT_EQ(c.hdr, caps.GetDefaultFormat(1));
        EXPECT_EQ(92u, caps.GetDefaultFormat(2));
        EXPECT_EQ(90u, caps.GetDefaultFormat(3));
        EXPECT_EQ(141u, caps.GetDefaultFormat(4));
        EXPECT_EQ(0u, caps.GetDefaultFormat(5));
    }
}

namespace
{
    int s_CapsReadyCount = 0;
    void CountCapsReady()
    {
        ++s_CapsReadyCount;
    }
}

TEST(GraphicsCaps, DeferredSupportNeedsShaderLevelPrerequisiteMemoryAndTargets)
{
    struct Case
    {
        // Lighting needs bit 0x80, the prerequisite and at least 450 MB, or 0 for unknown. Shading
        // needs all that plus four render targets, and on renderer 16 the flag too. With three
        // targets, lighting stays and shading is lost.
        uint32_t shaderCaps;
        bool prerequisite;
        int memoryMB, targets, renderer;
        bool metalFlag, lighting, shading;
    } const cases[] = {
        {0x80, true, 0, 4, 11, false, true, true},  // unknown memory counts as enough
        {0x80, true, 450, 4, 11, false, true, true},
        {0x80, true, 449, 4, 11, false, false, false},  // too little memory
        {0x80, true, 1024, 3, 11, false, true, false},  // too few render targets for shading
        {0x80, false, 1024, 8, 11, false, false, false},
        {0x40, true, 1024, 8, 11, false, false, false},
        {0x80, true, 1024, 8, 16, false, true, false},  // Metal without its flag
        {0x80, true, 1024, 8, 16, true, true, true},
    };
    ASSERT_TRUE(GetGraphicsCapsReadyCallbacks().Register(CountCapsReady));
    // Starting from zero after registration counts just the updates below, also when the test is
    // repeated in one process.
    s_CapsReadyCount = 0;
    int index = 0;
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.shaderCaps = c.shaderCaps;
        caps.deferredPrerequisite = c.prerequisite;
        caps.maxMRTs = c.targets;
        caps.metalDeferredFlag = c.metalFlag;
        caps.UpdateDeferredSupport(c.renderer, c.memoryMB);
        EXPECT_EQ(c.lighting, caps.deferredLightingSupported) << index;
        EXPECT_EQ(c.shading, caps.deferredShadingSupported) << index;
        ++index;
    }
    EXPECT_EQ(8, s_CapsReadyCount);
    // The list outlives the test, so a callback left in it would still be called by later updates.
    GetGraphicsCapsReadyCallbacks().Unregister(CountCapsReady);
}

/*
 * Fills the graphics capabilities from a device whose name, feature sets and OS version the test
 * chooses, then compares the result with what that combination should allow. FillCaps is the
 * common path into InitMetalCaps. Other inputs are process-wide: the environment, the protocol
 * methods, the HDR mode callback and the active colour space. Each test that changes one of them
 * puts it back or clears it, so that the next test starts from known values.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderFormatSelection.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Testing/LogCapture.h"

namespace
{
    // The inputs that vary from case to case. The name only labels failures, while deviceName is
    // read by the code under test, which takes the vendor flags from it.
    struct CapsCase
    {
        const char* name;
        const char* deviceName;
        std::vector<uint64_t> featureSets;
        int major, minor, patch;
    };

    // The OS version is process-wide and must be set before InitMetalCaps, which derives
    // capabilities from it. Afterwards it is set to 12.0.0, whatever it was before. The caps are
    // returned by value and outlive the local device.
    GraphicsCaps FillCaps(const CapsCase& c, MetalPlatformInfo platform = MetalPlatformInfo())
    {
        mtl::SetOSVersion(c.major, c.minor, c.patch);
        mtl::Device device(c.deviceName);
        device.SetFeatureSets(c.featureSets);
        GraphicsCaps caps;
        InitMetalCaps(caps, device, platform);
        mtl::SetOSVersion(12, 0, 0);
        return caps;
    }
}

TEST(MetalCaps, CapabilitiesFollowFeatureSetsAndOSVersion)
{
    // Feature sets: 5 family 1 v3, 1 family 2 v1, 4 family 3 v1, 7 family 3 v2.
    struct Expected
    {
        // One field can stand for several capabilities: maxTextureSize is checked against three
        // limits, and storeAndResolve against three flags and the usage bits of format 84.
        int32_t maxTextureSize, maxMRTs;
        bool has32BitIndices, storeAndResolve, family3, resolveOnSwitch, tessellation, fences, heaps, family2,
            depthClip, memoryless, memorylessMSAA;
        uint32_t shaderCapsExtra;
    };
    // Neighbouring rows often change a single input, so a difference in the results can be traced
    // to it. Going from iOS 9 to 10 on family 1 adds fences, heaps and memoryless targets; going
    // from 10.13.3 to 10.13.4 on Intel adds only 32-bit indices. The values are positional, so a
    // new field in Expected has to be added at the same place in every row.
    const struct
    {
        CapsCase c;
        Expected e;
    } cases[] = {
        {{"family 1 on iOS 9", "Stand-in A7", {5}, 9, 3, 0},
            {8192, 4, true, false, false, true, false, false, false, false, false, false, false, 0}},
        {{"family 1 on iOS 10", "Stand-in A7", {5}, 10, 0, 0},
            {8192, 4, true, false, false, true, false, true, true, false, false, true, false, 0}},
        {{"family 2 on iOS 10", "Stand-in A8", {5, 1}, 10, 3, 0},
            {8192, 8, true, false, false, true, false, true, true, true, false, true, false, 0x10}},
        {{"family 2 on iOS 11", "Stand-in A8", {5, 1}, 11, 0, 0},
            {8192, 8, true, false, false, true, false, true, true, true, true, true, false, 0x10}},
        {{"family 3 v1 on iOS 12", "Stand-in A9", {5, 1, 4}, 12, 0, 0},
            {16384, 8, true, false, true, false, false, true, true, true, true, true, false, 0x10}},
        {{"family 3 v2 on iOS 12", "Stand-in A10", {5, 1, 4, 7}, 12, 0, 0},
            {16384, 8, true, true, true, false, true, true, true, true, true, true, true, 0x30010}},
        {{"no feature set", "Stand-in", {}, 12, 0, 0},
            {16384, 4, true, false, false, true, false, true, false, false, false, true, false, 0}},
        {{"Intel on 10.13.3", "Intel Iris", {}, 10, 13, 3},
            {16384, 4, false, false, false, true, false, true, false, false, false, true, false, 0}},
        {{"Intel on 10.13.4", "Intel Iris", {}, 10, 13, 4},
            {16384, 4, true, false, false, true, false, true, false, false, false, true, false, 0}},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.c.name);
        const GraphicsCaps caps = FillCaps(row.c);
        const GraphicsCapsMetal& metal = GetCapsMetal(caps);
        const Expected& e = row.e;
        EXPECT_EQ(e.maxTextureSize, caps.maxTextureSize);
        EXPECT_EQ(e.maxTextureSize, caps.maxCubeMapSize);
        EXPECT_EQ(e.maxTextureSize, caps.maxRenderTextureSize);
        EXPECT_EQ(e.maxMRTs, caps.maxMRTs);
        EXPECT_EQ(e.has32BitIndices, caps.has32BitIndices);
        EXPECT_EQ(e.storeAndResolve, metal.hasStoreAndResolve);
        EXPECT_EQ(e.storeAndResolve, metal.useDeferredStoreActions);
        EXPECT_EQ(e.storeAndResolve, metal.supportsExtendedRangeFormats);
        EXPECT_EQ(e.family3, metal.hasGPUFamily3);
        EXPECT_EQ(e.family3, metal.hasIndirectDraw);
        // In every row this is the opposite of family3: a device of that family does not resolve
        // on a target switch, the others do.
        EXPECT_EQ(e.resolveOnSwitch, metal.resolveOnTargetSwitch);
        EXPECT_EQ(e.tessellation, metal.hasTessellation);
        EXPECT_EQ(e.fences, metal.hasFences);
        EXPECT_EQ(e.heaps, metal.hasHeaps);
        EXPECT_EQ(e.family2, metal.hasGPUFamily2);
        EXPECT_EQ(e.depthClip, metal.hasDepthClipMode);
        EXPECT_EQ(e.memoryless, caps.hasMemorylessRenderTargets);
        EXPECT_EQ(e.memorylessMSAA, caps.hasMemorylessMSAARenderTargets);
        // The constant holds the bits common to all rows and each row adds its own. For family 3
        // v2, 0x10CFEB with 0x30010 gives 0x13CFFB. The whole value is compared, so an unexpected
        // extra bit fails as well.
        EXPECT_EQ(0x10CFEBu | e.shaderCapsExtra, caps.shaderCaps);
        // The mask limits the check to five usage bits, which must be all present or all absent;
        // other bits of this format may take any value.
        EXPECT_EQ(e.storeAndResolve ? 0x433u : 0u, caps.formatUsage[84] & 0x433u);
    }
}

TEST(MetalCaps, FixedValuesVendorFlagsAndProtocolChecks)
{
    LogCapture log;
    // One name that contains three vendors shows that the flags are found by searching the name
    // and do not exclude each other. Feature set 7 brings the extended-range formats that the back
    // buffer checks below rely on.
    const CapsCase c = {"", "NVIDIA and AMD and apple", {4, 7}, 12, 0, 0};
    MetalPlatformInfo platform;
    platform.videoMemoryMB = 512.0f;
    platform.wideColorGamutDisplay = true;
    GraphicsCaps caps = FillCaps(c, platform);
    const GraphicsCapsMetal& metal = GetCapsMetal(caps);
    EXPECT_TRUE(metal.isNVIDIA && metal.isAMD && metal.isApple);
    EXPECT_FALSE(metal.isIntel);
    EXPECT_EQ("NVIDIA and AMD and apple", std::string(caps.rendererString.c_str()));
    // The vendor string does not follow the device name, unlike the renderer string above.
    EXPECT_EQ("Apple", std::string(caps.vendorString.c_str()));
    EXPECT_EQ("Metal", std::string(caps.versionString.c_str()));
    EXPECT_TRUE(caps.usesReverseZ);
    EXPECT_FALSE(caps.hasBottomLeftTextureOrigin);
    EXPECT_EQ(16, caps.maxAnisoLevel);
    EXPECT_EQ(31, caps.maxTexUnits);
    EXPECT_EQ(65536, caps.maxConstantBufferSize);
    EXPECT_EQ(2048, caps.maxTextureArraySlices);
    EXPECT_EQ(8, caps.maxRandomWriteTargets);
    EXPECT_EQ(31, caps.copyTextureSupport);
    EXPECT_TRUE(caps.supportsMipStreaming);
    EXPECT_TRUE(caps.supportsDynamicResolution);
    EXPECT_EQ(512.0f, caps.videoMemoryMB);
    EXPECT_EQ(1, caps.activeTier) << "the renderers read the settings of tier 1";
    EXPECT_TRUE(metal.hasFunctionLabels);
    EXPECT_TRUE(metal.hasOptimizeContentsForGPUAccess);
    // A wide-gamut display with extended-range formats gets the extended back buffer.
    EXPECT_EQ(84, metal.backBufferFormats[0]);
    EXPECT_EQ(83, metal.backBufferFormats[1]);
    EXPECT_EQ(84, metal.defaultRenderTextureFormat);
    EXPECT_NE(std::string::npos, log.ConsoleText().find("Initializing Metal device caps: NVIDIA and AMD and apple\n"));

    // The method is missing only while the caps are filled. It is put back before the checks, so
    // later tests find it again.
    mtl::SetProtocolMethod("MTLFunction", "setLabel:", false);
    platform.wideColorGamutDisplay = false;
    caps = FillCaps(c, platform);
    mtl::SetProtocolMethod("MTLFunction", "setLabel:", true);
    EXPECT_FALSE(GetCapsMetal(caps).hasFunctionLabels);
    // The device still has the extended-range formats here; the display alone moves the back
    // buffer from 84 and 83 to 59 and 57.
    EXPECT_EQ(59, GetCapsMetal(caps).backBufferFormats[0]);
    EXPECT_EQ(57, GetCapsMetal(caps).backBufferFormats[1]);
}

TEST(MetalCaps, CommandBufferSplittingFollowsTheEnvironment)
{
    const CapsCase c = {"", "Stand-in", {}, 12, 0, 0};
    // The value is read as a number and anything but zero turns splitting on. The message prints
    // the resulting flag, so "3" is logged as 1, and "yes", which has no leading digits, as 0. An
    // unset variable logs nothing at all.
    const struct
    {
        const char* value;  // null: unset
        bool split;
        const char* message;
    } cases[] = {
        {nullptr, false, nullptr},
        {"0", false, "Metal command buffer splitting enabled: 0\n"},
        {"3", true, "Metal command buffer splitting enabled: 1\n"},
        {"yes", false, "Metal command buffer splitting enabled: 0\n"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.value ? row.value : "unset");
        if (row.value)
            setenv("LUDEX_METAL_SPLITTING_CB_COMMITS", row.value, 1);
        else
            unsetenv("LUDEX_METAL_SPLITTING_CB_COMMITS");
        // Made anew for each row, before the caps are filled, so the text searched below comes
        // from this row alone.
        LogCapture log;
        const GraphicsCaps caps = FillCaps(c);
        EXPECT_EQ(row.split, GetCapsMetal(caps).splitCommandBufferCommits);
        const std::string text = log.ConsoleText();
        if (row.message)
            EXPECT_NE(std::string::npos, text.find(row.message));
        else
            EXPECT_EQ(std::string::npos, text.find("splitting"));
    }
    // The last row leaves the variable set, and later tests in the process would read it.
    unsetenv("LUDEX_METAL_SPLITTING_CB_COMMITS");
}

// The default HDR format follows the HDR mode of the tier the device makes active.
TEST(MetalCaps, DefaultHDRFormatFollowsTheActiveTiersHDRMode)
{
    // Static because the callback is passed without captures, so it can reach only variables with
    // static storage.
    static int s_AskedTier = -1;
    const CapsCase c = {"", "Apple A12 GPU", {4, 7}, 12, 0, 0};
    for (const int mode : {0, 1, 2})
    {
        static int s_Mode;
        // Assigned apart from the declaration, since an initialiser on a static would run only in
        // the first pass and leave the mode at 0.
        s_Mode = mode;
        SetTierHDRModeFunction([](int tier) {
            s_AskedTier = tier;
            return s_Mode;
        });
        const GraphicsCaps caps = FillCaps(c);
        // Removed as soon as the caps are filled, so that no later test asks this callback for its
        // mode.
        SetTierHDRModeFunction(nullptr);
        // Format 74 must be renderable on this device, otherwise the mode would not be what
        // decides between 74 and 48. Only mode 2 picks 74; modes 0 and 1 both give 48.
        ASSERT_TRUE(caps.IsFormatSupported(74, kUsageRender));
        EXPECT_EQ(caps.activeTier, s_AskedTier);
        EXPECT_EQ(mode == 2 ? 74 : 48, caps.GetDefaultFormat(1)) << mode;
    }
}

// Render textures of the default formats resolve to the back-buffer format of the active colour
// space and to the derived HDR format.
TEST(MetalCaps, DefaultRenderTextureFormatsFollowTheBackBuffer)
{
    const CapsCase c = {"", "Apple A12 GPU", {4, 7}, 12, 0, 0};
    // A full copy, because the loop overwrites the process-wide caps. The checks below are all
    // non-fatal, so the restoring lines at the end are reached even when one fails.
    const GraphicsCaps saved = GetGraphicsCaps();
    const ColorSpace savedSpace = GetActiveColorSpace();
    struct Case
    {
        bool wide;
        ColorSpace space;
        int32_t expected;
    } const cases[] = {{true, kColorSpaceGamma, 84}, {true, kColorSpaceLinear, 83}, {false, kColorSpaceGamma, 59},
        {false, kColorSpaceLinear, 57}};
    for (const Case& k : cases)
    {
        SetActiveColorSpace(k.space);
        MetalPlatformInfo platform;
        platform.wideColorGamutDisplay = k.wide;
        // Written into the process-wide caps because GetGraphicsFormat takes no caps argument.
        GetGraphicsCaps() = FillCaps(c, platform);
        const GraphicsCaps& caps = GetGraphicsCaps();
        // Both entries are filled whatever the active colour space is: index 0 for gamma, index 1
        // for linear. The space only selects between them at lookup, so a wide display gives 84 in
        // gamma and 83 in linear.
        EXPECT_EQ(k.wide ? 84 : 59, caps.defaultFormat[0]);
        EXPECT_EQ(k.wide ? 83 : 57, caps.defaultFormat[1]);
        EXPECT_EQ(GraphicsFormat(k.expected), GetGraphicsFormat(7, false)) << k.wide << " " << int(k.space);
        EXPECT_EQ(GraphicsFormat(k.expected), caps.GetDefaultFormat(0));
        EXPECT_EQ(caps.GetDefaultFormat(1), GetGraphicsFormat(9, false));
        // Without this, the comparison above would also pass if both sides were 0.
        EXPECT_NE(GraphicsFormat(0), GetGraphicsFormat(9, false));
    }
    SetActiveColorSpace(savedSpace);
    GetGraphicsCaps() = saved;
}

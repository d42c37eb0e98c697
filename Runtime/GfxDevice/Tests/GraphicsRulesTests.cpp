/*
 * Tests rules that turn numbers into numbers, such as shader levels and mip skips, and the
 * bookkeeping of the dynamic resolution scaler. Some depend on process-wide state, the graphics
 * record and the scaler singleton, so a test that changes such state puts the old value back
 * before it ends.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsRules.h"
#include "Runtime/GfxDevice/RenderSurface.h"

namespace
{
    // Restoring in the destructor covers an early return from the test as well.
    class ScopedMaxTextureSize
    {
    public:
        explicit ScopedMaxTextureSize(int size) : m_Saved(GetGraphicsCaps().maxTextureSize)
        {
            GetGraphicsCaps().maxTextureSize = size;
        }
        ~ScopedMaxTextureSize() { GetGraphicsCaps().maxTextureSize = m_Saved; }

    private:
        int m_Saved;
    };
}

TEST(GraphicsRules, ShaderLevelFromCapabilityBits)
{
    const struct
    {
        // Bits 0x4000 and 0x20000 count for more together: 0x20000 alone gives 46, 0x10CFEB has
        // just the first and gives 45, while 0x24000 gives 50.
        uint32_t bits;
        int level;
    } cases[] = {{0, 30}, {1, 20}, {0x21, 25}, {0xE3, 30}, {0xFEB, 35}, {0x1000, 40}, {0x24000, 50}, {0x40000, 50},
        {0x131FEB, 46}, {0x10CFEB, 45}, {0x13DFEB, 50}, {0x8, 30}, {0x400, 35}, {0x100000, 45}, {0x20000, 46}};
    for (const auto& c : cases)
        EXPECT_EQ(GetGraphicsShaderLevel(c.bits), c.level) << std::hex << c.bits;
}

TEST(GraphicsRules, MipSkipKeepsLevelsLargeEnoughAndFitting)
{
    ScopedMaxTextureSize limit(2048);
    const struct
    {
        // A requested skip must leave sides of 8, or 16 when keep is set: 64 >> 3 is 8, so a
        // request of 4 becomes 3, or 2 with keep. It also stops at the last level, and a texture
        // over the 2048 limit is skipped down to fit: 8192 >> 2.
        int skip, mips, width, height;
        bool keep;
        int expected;
    } cases[] = {
        {2, 10, 64, 64, false, 2},
        {4, 10, 64, 64, false, 3},
        {4, 10, 64, 64, true, 2},
        {5, 3, 1024, 1024, false, 2},
        {0, 10, 64, 64, false, 0},
        {-3, 10, 64, 64, false, 0},
        {3, 10, 4, 4, false, 0},
        {0, 13, 8192, 8192, false, 2},
        {0, 1, 8192, 8192, false, 0},
        {1, 0, 64, 64, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeMipSkip(c.skip, c.mips, c.width, c.height, c.keep), c.expected)
            << c.skip << " " << c.mips << " " << c.width << "x" << c.height << " " << c.keep;

    uint64_t bytes = 0;
    int width = 64, height = 32, skip = -1;
    EXPECT_TRUE(ComputeMipSkipAndSize(2, 4 /* RGBA8 sRGB */, 7, bytes, width, height, skip, false));
    EXPECT_EQ(skip, 2);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    // The byte count covers the two skipped levels, 8192 + 2048, not what remains.
    EXPECT_EQ(bytes, 64u * 32 * 4 + 32 * 16 * 4);

    bytes = 0;
    width = height = 8192;
    EXPECT_FALSE(ComputeMipSkipAndSize(0, 4, 1, bytes, width, height, skip, false));
    EXPECT_EQ(bytes, 0u);
}

TEST(GraphicsRules, DecompressionFormatFollowsFormatSupport)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The process's own record is edited here. The checks are non-fatal, so the restore at the end
    // is reached even when one fails.
    const uint32_t saved48 = caps.formatUsage[48], saved73 = caps.formatUsage[73];
    caps.formatUsage[48] = 0;
    caps.formatUsage[73] = 0;
    EXPECT_EQ(GetDecompressionFormat(24), 4);
    EXPECT_EQ(GetDecompressionFormat(66), 4);
    caps.formatUsage[48] = 1u << kUsageSample;
    caps.formatUsage[73] = 1u << kUsageSample;
    EXPECT_EQ(GetDecompressionFormat(24), 17);
    EXPECT_EQ(GetDecompressionFormat(66), 22);
    EXPECT_EQ(GetDecompressionFormat(71), 22);
    EXPECT_EQ(GetDecompressionFormat(72), 4);
    caps.formatUsage[48] = saved48;
    caps.formatUsage[73] = saved73;
}

TEST(DynamicResolutionScaler, KeepsEachSurfaceOnceAndRingsFrameRecords)
{
    DynamicResolutionScaler& scaler = DynamicResolutionScaler::Get();
    EXPECT_EQ(scaler.GetWidthScale(), 1.0f);
    EXPECT_EQ(scaler.GetHeightScale(), 1.0f);
    RenderSurfaceBase surfaces[2] = {};
    const size_t before = scaler.GetRegisteredCount();
    scaler.RegisterSurface(&surfaces[1]);
    scaler.RegisterSurface(&surfaces[0]);
    // Registering twice doesn't add up: one removal ends it and the second returns false.
    scaler.RegisterSurface(&surfaces[1]);
    EXPECT_EQ(scaler.GetRegisteredCount(), before + 2);
    EXPECT_TRUE(scaler.UnregisterSurface(&surfaces[1]));
    EXPECT_FALSE(scaler.UnregisterSurface(&surfaces[1]));
    // The surfaces live on the stack, so they must be out of the scaler before the test returns.
    EXPECT_TRUE(scaler.UnregisterSurface(&surfaces[0]));
    EXPECT_EQ(scaler.GetRegisteredCount(), before);

    const DynamicResolutionScaler::VSyncCountFunction installed = DynamicResolutionScaler::SetVSyncCountFunction([] {
        return 2;
    });
    DynamicResolutionFrameInfo* records[4];
    // Records come from a ring of three, so the fourth call hands out the first address again.
    for (DynamicResolutionFrameInfo*& record : records)
        record = scaler.FillFrameTimingInfo();
    DynamicResolutionScaler::SetVSyncCountFunction(installed);
    EXPECT_NE(records[0], records[1]);
    EXPECT_NE(records[1], records[2]);
    EXPECT_EQ(records[0], records[3]);
    EXPECT_EQ(records[3]->syncInterval, 2);
    EXPECT_EQ(records[3]->widthScale, 1.0f);
}

/*
 * Checks which texture swizzle GL holds after uploads and copies. The tests build RGBA8 mip
 * chains, send them through the device and read the four swizzle parameters back from GL, not from
 * the device's own records. A one-colour image may replace its format's swizzle with constants,
 * and that shortcut is only valid while the texels stay as uploaded. So the tests also write to
 * such textures in several ways, and change a texture's format, to see the swizzle follow.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

namespace
{
    using Swizzle = std::array<GLint, 4>;
    const Swizzle kIdentity = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};

    Swizzle SwizzleOf(ApiGLES& api, TextureID id)
    {
        const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
        // No GL swizzle value is -1, so a missing record, or a parameter GL didn't write, can't
        // pass for a real result.
        Swizzle swizzle = {-1, -1, -1, -1};
        if (record == nullptr)
            return swizzle;
        // The query needs the texture bound. The earlier binding is kept and put back afterwards,
        // so reading the swizzle doesn't disturb the state under test.
        const ApiGLES::BindingRestore restore = api.BindForWork(record->texture, record->target);
        const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
            GL_TEXTURE_SWIZZLE_A};
        for (int i = 0; i < 4; ++i)
            api.glGetTexParameteriv(record->target, names[i], &swizzle[i]);
        api.RestoreBinding(restore);
        return swizzle;
    }

    // Levels of RGBA8 texels, all of `texel`; the last texel of the level `odd` (if any) is `other`.
    std::vector<uint8_t> Levels(int width, int height, int mips, std::array<uint8_t, 4> texel, int odd = -1,
        std::array<uint8_t, 4> other = {})
    {
        std::vector<uint8_t> bytes;
        for (int level = 0; level < mips; ++level)
        {
            // Each side halves per level but never drops below 1. A 4x4 image with 3 mips gives 16
            // + 4 + 1 = 21 texels, or 84 bytes.
            const int count = std::max(1, width >> level) * std::max(1, height >> level);
            for (int i = 0; i < count; ++i)
            {
                // With the default `odd` of -1 no level matches, so every texel is `texel`.
                const std::array<uint8_t, 4>& value = level == odd && i == count - 1 ? other : texel;
                bytes.insert(bytes.end(), value.begin(), value.end());
            }
        }
        return bytes;
    }
}

// An image whose texels are all one colour with every channel 0 or 255 is sampled through a constant
// swizzle (the sampled value is the same); anything else keeps the format's swizzle.
TEST_F(GfxDeviceGLESTest, OneBlackOrWhiteColourUploadsSampleThroughAConstantSwizzle)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        Swizzle expected;
    };
    // Constants are chosen per channel, so opaque red becomes one, zero, zero, one. The last two
    // cases place the difference where a partial scan would miss it: the final texel of level 0,
    // off by one in blue, and the single texel of the 1x1 mip.
    const Case cases[] = {
        {"white with mips", Levels(4, 4, 3, {255, 255, 255, 255}), {GL_ONE, GL_ONE, GL_ONE, GL_ONE}},
        {"opaque red", Levels(4, 4, 1, {255, 0, 0, 255}), {GL_ONE, GL_ZERO, GL_ZERO, GL_ONE}},
        {"clear", Levels(2, 2, 1, {0, 0, 0, 0}), {GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO}},
        {"grey", Levels(4, 4, 1, {128, 128, 128, 255}), kIdentity},
        {"one other texel", Levels(4, 4, 1, {255, 255, 255, 255}, 0, {255, 255, 254, 255}), kIdentity},
        {"another last mip", Levels(4, 4, 3, {255, 255, 255, 255}, 2, {0, 0, 0, 255}), kIdentity},
    };
    for (const Case& c : cases)
    {
        const TextureID id = m_Device->CreateTextureID();
        // Mip count and size are worked out from the byte count: 84 bytes means 4x4 with 3 mips,
        // 64 means 4x4 with one, and 16 means 2x2. A case of another shape needs these two lines
        // changed as well.
        const int mips = c.data.size() > 16 * 4 ? 3 : 1;
        const int size = c.data.size() == 2 * 2 * 4 ? 2 : 4;
        m_Device->UploadTexture2D(id, 2, c.data.data(), c.data.size(), size, size, 8, mips, 0);
        EXPECT_EQ(SwizzleOf(m_Device->GetApi(), id), c.expected) << c.name;
        // A second whole upload of other texels takes the format's swizzle back.
        const std::vector<uint8_t> mixed = Levels(size, size, mips, {10, 20, 30, 40}, 0, {50, 60, 70, 80});
        m_Device->UploadTexture2D(id, 2, mixed.data(), mixed.size(), size, size, 8, mips, 0);
        EXPECT_EQ(SwizzleOf(m_Device->GetApi(), id), kIdentity) << c.name;
        m_Device->DeleteTexture(id);
        m_Device->FreeTextureID(id);
    }
}

// Whatever writes texels into a texture uploaded as one colour gives it the format's swizzle back, so
// the written texels are sampled.
TEST_F(GfxDeviceGLESTest, WritesIntoAOneColourTextureSampleItsTexelsAgain)
{
    const TextureID source = m_Device->CreateTextureID();
    const std::vector<uint8_t> mixed = Levels(4, 4, 1, {10, 20, 30, 40}, 0, {50, 60, 70, 80});
    m_Device->UploadTexture2D(source, 2, mixed.data(), mixed.size(), 4, 4, 8, 1, 0);
    const std::vector<uint8_t> white = Levels(4, 4, 1, {255, 255, 255, 255});
    // The lambdas capture nothing, so they convert to plain function pointers. All share one
    // signature, which is why the sub-rectangle write takes a source it doesn't use.
    const std::pair<const char*, void (*)(GfxDeviceGLES&, TextureID, TextureID)> writes[] = {
        {"sub-rectangle",
            [](GfxDeviceGLES& device, TextureID, TextureID to) {
                // One texel out of sixteen is enough: the other fifteen stay white, yet the
                // constant swizzle would now hide this one.
                const uint8_t texel[4] = {1, 2, 3, 4};
                device.UploadTextureSubData2D(to, texel, sizeof(texel), 0, 1, 1, 1, 1, 8, 0);
            }},
        {"copy", [](GfxDeviceGLES& device, TextureID from, TextureID to) { device.CopyTexture(from, to); }},
        {"region copy",
            [](GfxDeviceGLES& device, TextureID from, TextureID to) {
                device.CopyTextureRegion(from, 0, 0, 0, 0, 2, 2, to, 0, 0, 2, 2);
            }},
        {"element copy",
            [](GfxDeviceGLES& device, TextureID from, TextureID to) {
                device.CopyTextureElement(from, 0, 0, to, 0, 0);
            }},
    };
    for (const auto& write : writes)
    {
        // Each write gets a new white texture, so a swizzle reset by one kind of write can't hide
        // a failure in the next.
        const TextureID id = m_Device->CreateTextureID();
        m_Device->UploadTexture2D(id, 2, white.data(), white.size(), 4, 4, 8, 1, 0);
        // Without the constant swizzle in place first, finding the identity after the write would
        // prove nothing.
        ASSERT_EQ(SwizzleOf(m_Device->GetApi(), id), Swizzle({GL_ONE, GL_ONE, GL_ONE, GL_ONE}));
        write.second(*m_Device, source, id);
        EXPECT_EQ(SwizzleOf(m_Device->GetApi(), id), kIdentity) << write.first;
        m_Device->DeleteTexture(id);
        m_Device->FreeTextureID(id);
    }
    m_Device->DeleteTexture(source);
    m_Device->FreeTextureID(source);
}

// A texture uploaded again in a format stored converted takes the stored format's swizzle: the swizzle
// of its earlier format would otherwise stay and mis-sample the converted texels.
TEST_F(GfxDeviceGLESTest, AConvertedUploadReplacesTheSwizzleOfAnEarlierFormat)
{
    const GraphicsFormat red = 5, bgra = 59, rgba = 8;
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are shared by the whole process, so the format's usage bits are kept here and put
    // back after the upload.
    const uint32_t usage = caps.formatUsage[bgra];
    // With the sample bit cleared, the device can't use this format directly and must store the
    // texels in the compatible one.
    caps.formatUsage[bgra] &= ~(1u << kUsageSample);
    ASSERT_EQ(rgba, caps.FindCompatibleFormat(bgra, kUsageSample));
    const TextureID id = m_Device->CreateTextureID();
    // 200 is neither 0 nor 255, so the one-texel image keeps its format's swizzle, red with
    // constant zero, zero and one, and doesn't turn fully constant.
    const uint8_t one[1] = {200};
    m_Device->UploadTexture2D(id, 2, one, sizeof(one), 1, 1, red, 1, 0);
    ASSERT_EQ(SwizzleOf(m_Device->GetApi(), id), Swizzle({GL_RED, GL_ZERO, GL_ZERO, GL_ONE}));
    const uint8_t four[4] = {10, 20, 30, 40};
    m_Device->UploadTexture2D(id, 2, four, sizeof(four), 1, 1, bgra, 1, 0);
    caps.formatUsage[bgra] = usage;
    // The record holds the format actually stored, not the one passed to the upload.
    EXPECT_EQ(rgba, TextureIdMapGLES::FindRecord(id)->format);
    // If the red format's swizzle had stayed, green and blue would sample as 0 and alpha as 1,
    // whatever the converted texels hold.
    EXPECT_EQ(SwizzleOf(m_Device->GetApi(), id), kIdentity);
    m_Device->DeleteTexture(id);
    m_Device->FreeTextureID(id);
}

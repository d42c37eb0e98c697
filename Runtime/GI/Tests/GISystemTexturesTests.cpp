// GI system textures as the runtime builds them: name, format, colour space, sampling and zeroed pixels by type.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GI/Tests/GIRuntimeTestScopes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Testing/LogCapture.h"

using GITests::SampledFormatScope;

// Runs BuildSystemTexture over a table of types and checks every property that depends on the
// type. Three special cases follow: irradiance without its preferred format, a type with no
// handling of its own, and a size that cannot be created.
TEST(GISystemTextures, EachTypeGetsItsNameFormatAndSampling)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // Both formats are made sampleable for the whole test, so the emissive and irradiance rows do
    // not depend on what the device reports.
    SampledFormatScope half(GetTextureGraphicsFormat(kTexFormatRGBAHalf, false));
    SampledFormatScope shared(GetTextureGraphicsFormat(kTexFormatRGB9e5Float, false));
    const struct
    {
        int32_t type;
        const char* name;
        TextureFormat format;
        int colorSpace;
        int lightmapFormat;
        int filter;
    } cases[] = {
        {1, "Ludex GI (16x8) Albedo", kTexFormatRGBA32, 1, 0, 0},
        {2, "Ludex GI (16x8) Emissive fp16", kTexFormatRGBAHalf, 0, 0, 0},
        {3, "Ludex GI (16x8) Irradiance RGB9e5", kTexFormatRGB9e5Float, 0, 0, 1},
        {4, "Ludex GI (16x8) Realtime Directionality", kTexFormatRGBA32, 0, 0, 1},
        {5, "Ludex GI (16x8) Baked", kTexFormatRGBA32, 1, 2, 1},
        {9, "Ludex GI (16x8) Baked Albedo", kTexFormatARGB32, 1, 0, 0},
        {14, "Ludex GI (16x8) Baked Lightmap Culling", kTexFormatRGBA32, 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        // A new capture per case, so a message is attributed to the type that caused it.
        LogCapture log;
        Texture2D* texture = BuildSystemTexture(16, 8, c.type);
        // Fatal, because the checks below dereference the texture.
        ASSERT_NE(nullptr, texture) << c.name;
        EXPECT_EQ(0u, log.Count()) << c.name;
        EXPECT_EQ(std::string(c.name), texture->GetName());
        EXPECT_EQ(16, texture->GetDataWidth()) << c.name;
        EXPECT_EQ(8, texture->GetDataHeight()) << c.name;
        EXPECT_EQ(c.format, texture->GetTextureFormat()) << c.name;
        EXPECT_EQ(c.colorSpace, texture->GetColorSpace()) << c.name;
        EXPECT_EQ(c.lightmapFormat, texture->GetUsageMode()) << c.name;
        EXPECT_EQ(c.filter, texture->GetSettings().m_FilterMode) << c.name;
        EXPECT_EQ(1, texture->GetSettings().m_WrapU) << c.name << ": clamped";
        const SharedTextureData* data = texture->GetSharedTextureData();
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(1, data->m_MipCount) << c.name;
        // The bytes are folded into one flag, so a texture with stray data fails once instead of
        // once per byte.
        bool zero = true;
        for (uint8_t byte : data->m_Data)
            zero = zero && byte == 0;
        EXPECT_TRUE(zero) << c.name;
        Object::DestroyObject(texture);
    }

    {
        const uint32_t saved = GetGraphicsCaps().formatUsage[73];
        // With no usage bits in this entry, type 3 must fall back from RGB9e5 to RGBM in an RGBA32
        // texture, which shows in the name and in usage mode 9.
        GetGraphicsCaps().formatUsage[73] = 0;
        Texture2D* rgbm = BuildSystemTexture(16, 8, 3);
        // Restored before the checks, since a fatal one would leave the test with the entry still
        // cleared.
        GetGraphicsCaps().formatUsage[73] = saved;
        ASSERT_NE(nullptr, rgbm);
        EXPECT_EQ(std::string("Ludex GI (16x8) Irradiance RGBM"), rgbm->GetName());
        EXPECT_EQ(kTexFormatRGBA32, rgbm->GetTextureFormat());
        EXPECT_EQ(9, rgbm->GetUsageMode());
        Object::DestroyObject(rgbm);
    }

    LogCapture log;
    // Type 8 is reported in the log but still yields a usable RGBA32 texture, whose name stops
    // after the size because there is no type suffix to add.
    Texture2D* unknown = BuildSystemTexture(4, 4, 8);
    ASSERT_NE(nullptr, unknown);
    EXPECT_TRUE(log.Contains("Explicitly handle all the GI texture types in BuildSystemTexture."));
    EXPECT_EQ(std::string("Ludex GI (4x4)"), unknown->GetName());
    EXPECT_EQ(kTexFormatRGBA32, unknown->GetTextureFormat());
    Object::DestroyObject(unknown);

    // The width is one above 16384, and the failure must come back as null instead of a half-built
    // texture.
    EXPECT_EQ(nullptr, BuildSystemTexture(16385, 4, 1)) << "a size the texture refuses";
}

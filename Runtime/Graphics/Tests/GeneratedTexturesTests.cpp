/*
 * Generates the built-in textures on a recording device and checks their texels, formats, colour
 * spaces and the defaults derived from them. The fixture installs fixed graphics capabilities, and
 * single tests change them before generating, because the capabilities decide which textures exist
 * and in what format. Tests that generate more than once destroy the previous set first, so that
 * each result belongs to the current settings. The device, capabilities and colour space are
 * shared globals, which teardown puts back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Tests/GeneratedTexturesTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Returns a pointer into the texture's own memory, valid until the texture is destroyed, or
    // null when the texture or its data is absent. The cast is unchecked, so the name must be that
    // of a 2D texture.
    const uint8_t* Texels(const char* name)
    {
        const Texture2D* t = static_cast<const Texture2D*>(FindGeneratedTexture(name));
        return t && t->GetSharedTextureData() ? t->GetSharedTextureData()->m_Data.data() : nullptr;
    }

    class GeneratedTexturesTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // Saved before the first change, so that teardown restores the values found on entry.
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().maxTextureSize = 16384;
            GetGraphicsCaps().hasNPOT = 2;
            // Marks format 21 as usable for sampling, whatever earlier tests left in the table.
            GetGraphicsCaps().formatUsage[21] |= 1u << kUsageSample;
            m_Previous = InstalledGfxDevice();
            m_PreviousReal = InstalledRealGfxDevice();
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
        }
        void TearDown() override
        {
            // Comes first, while the device the textures were made on is still installed. The
            // globals are restored only after that.
            DestroyGenerated();
            SetActiveColorSpace(kColorSpaceGamma);
            SetGfxDevice(m_Previous);
            SetRealGfxDevice(m_PreviousReal);
            GetGraphicsCaps() = m_SavedCaps;
        }
        static void DestroyGenerated() { GeneratedTexturesTests::DestroyGeneratedBuiltinTextures(); }

        RecordingGfxDevice m_Device;
        GfxDevice* m_Previous = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
        GraphicsCaps m_SavedCaps;
    };
}

TEST_F(GeneratedTexturesTest, ColourTexturesFollowTheColourSpace)
{
    for (ColorSpace space : {kColorSpaceGamma, kColorSpaceLinear})
    {
        SetActiveColorSpace(space);
        GenerateBuiltinTextures();
        // The colour textures carry the sRGB flag only in linear space. The linear grey and the
        // normal map hold plain data, so theirs is 0 in both passes.
        const int srgb = space == kColorSpaceLinear ? 1 : 0;
        for (const char* name : {"LudexWhite", "LudexBlack", "LudexRed", "LudexGrey", "LudexDefault2D"})
            EXPECT_EQ(srgb, FindGeneratedTexture(name)->GetColorSpace()) << name;
        for (const char* name : {"LudexLinearGrey", "LudexNormalMap"})
            EXPECT_EQ(0, FindGeneratedTexture(name)->GetColorSpace()) << name;
        // Clears the set before the next colour space, so that the second pass examines newly
        // generated textures.
        DestroyGenerated();
    }
}

TEST_F(GeneratedTexturesTest, TexelsOfTheGeneratedTextures)
{
    GenerateBuiltinTextures();
    ASSERT_TRUE(AreBuiltinTexturesGenerated());
    // Black and red have zero alpha here, unlike white, so the comparison covers all four bytes.
    const uint8_t white[4] = {255, 255, 255, 255}, black[4] = {0, 0, 0, 0}, red[4] = {255, 0, 0, 0};
    const uint8_t normal[4] = {127, 127, 255, 255}, grey[4] = {127, 127, 127, 127};
    EXPECT_EQ(0, std::memcmp(Texels("LudexWhite"), white, 4));
    // Byte 60 is the start of texel 15 at four bytes each; the normal map check below reads texel
    // 5 at byte 20.
    EXPECT_EQ(0, std::memcmp(Texels("LudexBlack") + 60, black, 4));
    EXPECT_EQ(0, std::memcmp(Texels("LudexRed"), red, 4));
    EXPECT_EQ(0, std::memcmp(Texels("LudexNormalMap") + 20, normal, 4));
    EXPECT_EQ(0, std::memcmp(Texels("LudexLinearGrey"), grey, 4));
    for (const char* name : GeneratedTexturesTests::kAllBuiltinNames)
    {
        // Some textures depend on the device's capabilities, so a missing one is skipped.
        if (Texture* t = FindGeneratedTexture(name))
        {
            // Compares two truths: LudexRed must have more than one mip level and every other
            // texture found must have exactly one.
            EXPECT_EQ(std::strcmp(name, "LudexRed") == 0, t->GetMipmapCount() > 1) << name;
        }
    }
    // Ramp, halo centre and edge.
    EXPECT_EQ(200, Texels("LudexGrayscaleRamp")[(256 + 200) * 4 + 2]);
    // One byte per texel and 64 per row: this is column 32 of row 32, while index 0 is a corner.
    EXPECT_EQ(255, Texels("LudexHalo")[32 * 64 + 32]);
    EXPECT_EQ(0, Texels("LudexHalo")[0]);

    // 16-bit attenuation: the first texel full, the last 0.
    uint16_t first = 0, last = 1;
    std::memcpy(&first, Texels("LudexAttenuation"), 2);
    // The ramp has 1024 texels of two bytes, so the last begins at byte 2046.
    std::memcpy(&last, Texels("LudexAttenuation") + 1023 * 2, 2);
    EXPECT_EQ(65535, first);
    EXPECT_EQ(0, last);

    // Dither patterns: 0 empty, 8 with nine texels set, 15 full.
    const uint8_t* dither = Texels("LudexDitherMask2D");
    // Each pattern takes 16 consecutive bytes, so pattern 8 is read from bytes 128 to 143. A texel
    // counts only when it is fully set.
    auto covered = [dither](int pattern) {
        int count = 0;
        for (int i = 0; i < 16; ++i)
            count += dither[pattern * 16 + i] == 255;
        return count;
    };
    EXPECT_EQ(0, covered(0));
    EXPECT_EQ(7, covered(7));
    // The count steps from seven to nine between patterns 7 and 8, which lets pattern 15 reach all
    // 16 texels.
    EXPECT_EQ(9, covered(8));
    EXPECT_EQ(16, covered(15));
    EXPECT_EQ(16 * 12, Texels("LudexDitherMask")[1]);

    const Cubemap* cube = GetBlackCubeTexture();
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(kTexWrapClamp, cube->GetSettings().m_WrapU);
}

TEST_F(GeneratedTexturesTest, TheDevicesAttenuationFormatChoosesTheTexels)
{
    // One attenuation format the device may ask for, with the format and texel size that should
    // result. Two bytes mean one half-float channel, eight mean four, and one means a single byte
    // channel. Format 8 is not accepted: it ends up as 54 with one warning.
    struct Case
    {
        int32_t format;
        int expectedFormat;  // the texture's graphics format
        size_t texelBytes;
        bool warns;
    } cases[] = {{45, 45, 2, false}, {48, 48, 8, false}, {5, 5, 1, false}, {54, 54, 1, false}, {8, 54, 1, true}};
    for (const Case& c : cases)
    {
        GetGraphicsCaps().attenuationFormat = c.format;
        // The expected format must be usable for sampling, or the result would depend on what the
        // table held before.
        GetGraphicsCaps().formatUsage[c.expectedFormat] |= 1u << kUsageSample;
        // A new capture for each case, so that a warning from one is not counted in the next.
        LogCapture log;
        GenerateBuiltinTextures();
        const Texture2D* texture = static_cast<const Texture2D*>(FindGeneratedTexture("LudexAttenuation"));
        ASSERT_NE(nullptr, texture) << c.format;
        EXPECT_EQ(c.expectedFormat, int(GetTextureGraphicsFormat(texture->GetTextureFormat(), false))) << c.format;
        EXPECT_EQ(c.warns ? 1u : 0u, log.Count()) << c.format;
        if (c.warns)
        {
            EXPECT_TRUE(
                log.Contains("TextureFormat 8 is not supported as attenuation texture, falling back to Alpha8"));
        }
        const uint8_t* texels = Texels("LudexAttenuation");
        ASSERT_NE(nullptr, texels);
        if (c.texelBytes >= 2)
        {
            // Half floats: 1.0 first, 0.0 last, in every channel.
            for (size_t channel = 0; channel < c.texelBytes / 2; ++channel)
            {
                uint16_t first = 0, last = 1;
                std::memcpy(&first, texels + 2 * channel, 2);
                // Skips 1023 whole texels and then the earlier channels. For eight-byte texels and
                // channel 3 that is 8184 + 6 = 8190, the last two bytes of the texture.
                std::memcpy(&last, texels + 1023 * c.texelBytes + 2 * channel, 2);
                // 0x3C00 is 1.0 as a half float: biased exponent 15 and a zero mantissa.
                EXPECT_EQ(0x3C00, first) << c.format;
                EXPECT_EQ(0, last) << c.format;
            }
        }
        else
        {
            EXPECT_EQ(255, texels[0]) << c.format;
            EXPECT_EQ(0, texels[1023]) << c.format;
        }
        DestroyGenerated();
    }
}

TEST_F(GeneratedTexturesTest, TheNearlySmoothRowsFadeTheirPeak)
{
    GenerateBuiltinTextures();
    const uint8_t* texels = Texels("LudexNHxRoughness");
    ASSERT_NE(nullptr, texels);
    // Reads one 16-bit texel from rows of 256. For example, (255, 3) is texel 1023, at byte 2046.
    // The copy avoids an unaligned read.
    const auto at = [texels](int x, int y) {
        uint16_t v = 0;
        std::memcpy(&v, texels + 2 * (y * 256 + x), 2);
        return v;
    };
    // The last column (nh = 1) holds the clamped peak, scaled by r / 0.05 up to r = 0.05 (y = 3 of 64 rows).
    struct Case
    {
        int y;
        int expected;
    };
    // The peak grows in proportion to the row: 3 * 20641 = 61923. Row 4 would give 82564, so it is
    // held at the full 65535. The tolerance of 1 allows for rounding.
    for (const Case& c : {Case{0, 0}, Case{1, 20641}, Case{3, 61923}, Case{4, 65535}})
        EXPECT_NEAR(c.expected, at(255, c.y), 1) << c.y;
    EXPECT_EQ(0, at(0, 0));
}

TEST_F(GeneratedTexturesTest, DefaultsAndBuiltinParameters)
{
    // Set before generating, so that the 3D textures are left out; the checks on dimension 3 and
    // on parameter 19 depend on it.
    GetGraphicsCaps().has3DTextures = false;
    GenerateBuiltinTextures();
    const TextureID default2D = FindGeneratedTexture("LudexDefault2D")->GetTextureID();
    EXPECT_EQ(default2D, GetDefaultTextureIDForDimension(1));
    // The two lookups answer differently for the same number: 1 gives the 2D default above but
    // texture 0 here, where 2 gives the 2D default.
    EXPECT_EQ(0u, GetDefaultTexEnv(1, false).textureId);
    EXPECT_EQ(default2D, GetDefaultTexEnv(2, false).textureId);
    EXPECT_EQ(default2D, GetDefaultTexEnv(3, true).textureId);
    EXPECT_EQ(1, GetDefaultTexEnv(3, true).textureFlag);
    EXPECT_EQ(0u, GetDefaultTextureIDForDimension(3));
    EXPECT_EQ(nullptr, FindGeneratedTexture("LudexDitherMask3D"));

    // Generation also writes the textures into the device's built-in shader parameters. Word 0 of
    // each holds the texture ID, and parameter 14 shares the white texture with parameter 0.
    const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
    EXPECT_EQ(GetWhiteTexture()->GetTextureID(), values.GetTextureParam(0).words[0]);
    EXPECT_EQ(2u, values.GetTextureParam(0).words[1]);
    EXPECT_EQ(GetBlackCubeTextureID(), values.GetTextureParam(10).words[0]);
    EXPECT_EQ(4u, values.GetTextureParam(10).words[1]);
    EXPECT_EQ(0u, values.GetTextureParam(19).words[0]);  // no 3D dither mask
    EXPECT_EQ(GetWhiteTexture()->GetTextureID(), values.GetTextureParam(14).words[0]);
    EXPECT_TRUE(values.IsDirty());

    // A second generation continues the random sequence.
    const std::vector<uint8_t> firstRotation(Texels("LudexRandomRotation"), Texels("LudexRandomRotation") + 1024);
    DestroyGenerated();
    GenerateBuiltinTextures();
    EXPECT_NE(0, std::memcmp(firstRotation.data(), Texels("LudexRandomRotation"), 1024));
}

TEST_F(GeneratedTexturesTest, TheDefaultsOfEveryDimensionHaveNoAnisotropy)
{
    GetGraphicsCaps().has3DTextures = true;
    GetGraphicsCaps().shaderCaps |= GraphicsCaps::kShaderCapsTextureArrays | GraphicsCaps::kShaderCapsCubeArrays;
    // A cube array needs six slices for a single cube, one for each face.
    GetGraphicsCaps().maxTextureArraySlices = 6;
    GenerateBuiltinTextures();
    for (const char* name : {"LudexDefault2D", "LudexDefault3D", "LudexDefault2DArray", "LudexDefaultCubeArray"})
    {
        Texture* texture = FindGeneratedTexture(name);
        ASSERT_NE(nullptr, texture) << name;
        EXPECT_EQ(0, texture->GetSettings().m_Aniso) << name;
    }
    // With 3D textures and arrays supported, these dimensions have a default of their own. Without
    // 3D support the lookup for 3 returns 0.
    for (int dimension : {3, 5, 6})
        EXPECT_NE(0u, GetDefaultTextureIDForDimension(dimension)) << dimension;
}

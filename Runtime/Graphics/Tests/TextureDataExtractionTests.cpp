// Mip extraction from stored texture data into images and layouts, and the binding description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncUploadTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDataExtraction.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Fills size bytes with a repeatable pattern. i * 29 alone would repeat after 256 bytes, so i
    // >> 7 shifts it: byte 0 is 0 but byte 256 is 2. Data taken from a wrong row or mip is then
    // likely to differ.
    std::vector<uint8_t> Pattern(size_t size)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 29 + (i >> 7));
        return bytes;
    }

    // Keeps only a pointer into bytes, so the vector must outlive the returned source. imageSize
    // comes from the dimensions and not from bytes.size(), so the caller has to pass a buffer at
    // least that long.
    TextureDataSource Source(const std::vector<uint8_t>& bytes, int width, int height, TextureFormat format, int mips)
    {
        TextureDataSource source;
        source.data = bytes.data();
        source.imageSize = CalculateImageSizeWithMips(width, height, format, mips);
        source.width = width;
        source.height = height;
        source.imageCount = 1;
        source.format = format;
        source.mipCount = mips;
        return source;
    }
}

// The rows fix how the two axes combine: 256x16 into 64x16 expects mip 2 from the width's two
// halvings, although the height already fits. A source smaller than its destination stays at mip
// 0.
TEST(TextureDataExtraction, TheSourceMipIsTheNearestAboveTheDestination)
{
    const struct
    {
        int sw, sh, dw, dh, mip;
    } cases[] = {{1024, 512, 256, 256, 2}, {300, 300, 128, 128, 2}, {64, 64, 128, 128, 0}, {256, 16, 64, 16, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(c.mip, ChooseSourceMipForSize(c.sw, c.sh, c.dw, c.dh)) << c.sw << "x" << c.sh;
}

// The argument after the image selects the path: 0 copies texel for texel, 2 scales the 6x5 source
// over the 8x8 destination.
TEST(TextureDataExtraction, UnscaledExtractionRepeatsTheEdgesAndScaledFillsTheDestination)
{
    const std::vector<uint8_t> bytes = Pattern(size_t(CalculateImageSizeWithMips(6, 5, kTexFormatRGBA32, 1)));
    const TextureDataSource source = Source(bytes, 6, 5, kTexFormatRGBA32, 1);
    // The 0xCD fill makes a texel that the extraction did not write show up in the comparisons.
    std::vector<uint8_t> target(8 * 8 * 4, 0xCD);
    const ImageReference image(8, 8, 8 * 4, kTexFormatRGBA32, target.data());
    ASSERT_TRUE(ExtractMipImage(source, image, 0, true, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Beyond the source its last column and row repeat: target texel (7, 7) must equal
            // source texel (5, 4), which starts at byte (4 * 6 + 5) * 4 = 116.
            const int sx = std::min(x, 5), sy = std::min(y, 4);
            EXPECT_EQ(0, std::memcmp(&bytes[size_t(sy * 6 + sx) * 4], &target[size_t(y * 8 + x) * 4], 4))
                << x << "," << y;
        }
    std::vector<uint8_t> scaled(8 * 8 * 4, 0xCD);
    ASSERT_TRUE(ExtractMipImage(source, ImageReference(8, 8, 8 * 4, kTexFormatRGBA32, scaled.data()), 2, true, 0));
    // Scaling pins only the first texel to its source value. The others are checked merely for
    // having been written, which leaves the filter's exact results open.
    EXPECT_EQ(0, std::memcmp(bytes.data(), scaled.data(), 4));
    for (size_t i = 0; i < scaled.size(); i += 4)
        EXPECT_NE(0xCDCDCDCDu,
            uint32_t(scaled[i]) | uint32_t(scaled[i + 1]) << 8 | uint32_t(scaled[i + 2]) << 16 |
                uint32_t(scaled[i + 3]) << 24);
    // A source whose bytes do not hold the mip is refused, leaving the destination alone.
    TextureDataSource cut = source;
    // Mip 0 needs 6 * 5 * 4 = 120 bytes. Only the declared size shrinks while data still points at
    // the full buffer, so the refusal has to come from imageSize.
    cut.imageSize = 16;
    std::vector<uint8_t> untouched(8 * 8 * 4, 0xCD);
    EXPECT_FALSE(ExtractMipImage(cut, ImageReference(8, 8, 32, kTexFormatRGBA32, untouched.data()), 0, true, 0));
    EXPECT_EQ(std::vector<uint8_t>(8 * 8 * 4, 0xCD), untouched);
}

// An HDR block is decoded into the format the device would hold it in: shared-exponent floats
// where the device samples them (no alpha), else 8-bit RGBA (clamped to 1).
TEST(TextureDataExtraction, HdrBlocksDecodeIntoTheDevicesFormat)
{
    // One 4x4 constant-colour block of half floats: 4.0, 1.0, 0, 0.5.
    std::vector<uint8_t> block = {0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x44, 0x00, 0x3C, 0x00, 0x00,
        0x00, 0x38};
    const TextureDataSource source = Source(block, 4, 4, kTexFormatASTC_HDR_4x4, 1);
    GraphicsCaps& caps = GetGraphicsCaps();
    // GetGraphicsCaps hands out a reference to shared state, so the one entry this test changes is
    // saved here and put back at the end.
    const uint32_t saved = caps.formatUsage[73];
    // With no usage bit the 8-bit form clamps red 4.0 to 1 and stores alpha 0.5 as 128 / 255,
    // about 0.502. With the sample bit red stays 4.0, and alpha reads 1 because that format has
    // none.
    const struct
    {
        uint32_t usage;
        float red, alpha;
    } cases[] = {{0, 1.0f, 128.0f / 255.0f}, {1u << kUsageSample, 4.0f, 1.0f}};
    for (const auto& c : cases)
    {
        caps.formatUsage[73] = c.usage;
        // Reading back as floats lets both rows share one set of checks. A row is 4 texels of 16
        // bytes, hence the stride of 4 * 16.
        float texels[16 * 4] = {};
        ASSERT_TRUE(ExtractMipImage(source,
            ImageReference(4, 4, 4 * 16, kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(texels)), 0, true, 0));
        // Index 0 is red of the first texel and 63 is alpha of the last, so the checks touch both
        // ends of the block.
        EXPECT_NEAR(texels[0], c.red, 0.01f) << c.usage;
        EXPECT_NEAR(texels[1], 1.0f, 0.01f) << c.usage;
        EXPECT_NEAR(texels[63], c.alpha, 0.01f) << c.usage;
    }
    caps.formatUsage[73] = saved;
}

// BC6H decodes to half floats where the device samples them, else to 8-bit RGBA clamped to 1; DXT
// decodes to 8-bit RGBA.
TEST(TextureDataExtraction, BCBlocksDecodeIntoTheDevicesFormat)
{
    // A one-region BC6H block of the constant colour (562, 0, 0) of 1023: red about 4.1.
    std::vector<uint8_t> bc6h = {0x43, 0x46, 0x00, 0x00, 0x90, 0x11, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    // Both endpoints of the block hold 562, so the indices do not matter. 562 unquantizes to
    // 36000, and 36000 * 31 / 64 gives the half 0x441D, which is 4 * (1 + 29 / 1024), about 4.11.
    const TextureDataSource source = Source(bc6h, 4, 4, kTexFormatBC6H, 1);
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t saved = caps.formatUsage[48];
    const struct
    {
        uint32_t usage;
        float red;
    } cases[] = {{0, 1.0f}, {1u << kUsageSample, 4.11f}};
    for (const auto& c : cases)
    {
        caps.formatUsage[48] = c.usage;
        float texels[16 * 4] = {};
        ASSERT_TRUE(ExtractMipImage(source,
            ImageReference(4, 4, 4 * 16, kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(texels)), 0, true, 0));
        EXPECT_NEAR(texels[0], c.red, 0.01f) << c.usage;
        // Blue and alpha of the last texel. BC6H stores no alpha, so 1 is expected in both forms.
        EXPECT_NEAR(texels[62], 0.0f, 0.01f) << c.usage;
        EXPECT_NEAR(texels[63], 1.0f, 0.01f) << c.usage;
    }
    caps.formatUsage[48] = saved;

    // DXT1 of red and blue, every index 0.
    std::vector<uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    uint8_t rgba[16 * 4] = {};
    // Index 0 selects the first stored colour, 0xF800, which is pure red in 5:6:5. The check below
    // looks at bytes 60 to 63, the last of the 16 texels.
    ASSERT_TRUE(ExtractMipImage(Source(dxt1, 4, 4, kTexFormatDXT1, 1), ImageReference(4, 4, 16, kTexFormatRGBA32, rgba),
        0, true, 0));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(rgba + 60, rgba + 64));
}

// The layout's mip 0 is larger than anything in the source, so it takes source mip 0 unscaled.
// Blocks are copied whole, and those the source cannot fill become zero.
TEST(TextureDataExtraction, ABlockLayoutReceivesTheNearestMipsBlocksWithZerosBeyond)
{
    // 8x8 ETC (format 34): 4 blocks of 8 bytes at mip 0; into a 16x16 layout.
    const std::vector<uint8_t> bytes = Pattern(size_t(CalculateImageSizeWithMips(8, 8, 34, 4)));
    const TextureDataSource source = Source(bytes, 8, 8, 34, 4);
    // Filled with 0xCD so that the zero blocks expected below must have been written and cannot be
    // left over.
    std::vector<uint8_t> target(size_t(CalculateFullMipChainSize(16, 16, 34)), 0xCD);
    TextureDataLayout layout;
    layout.data = target.data();
    layout.mipChainSize = target.size();
    layout.width = layout.height = 16;
    layout.imageCount = 1;
    layout.format = 34;
    // 16, 8, 4, 2 and 1 texels wide make five mips; the 8x8 source has four.
    layout.mipCount = 5;
    ASSERT_TRUE(ExtractMipImageIntoLayout(source, layout, 0, 0, true, false));
    // Block row 0 of the layout: the source's two blocks, then two zero blocks.
    EXPECT_EQ(0, std::memcmp(bytes.data(), target.data(), 16));
    // A layout row is 16 / 4 = 4 blocks of 8 bytes. The source row covers bytes 0 to 15, leaving
    // 16 to 31 for the zeros.
    EXPECT_EQ(std::vector<uint8_t>(16, 0), std::vector<uint8_t>(target.begin() + 16, target.begin() + 32));
    // Mip 1 (8x8) takes source mip 0 whole.
    ASSERT_TRUE(ExtractMipImageIntoLayout(source, layout, 0, 1, true, false));
    // Mip 1 starts right after mip 0, which is 16 blocks of 8 bytes, so at byte 128.
    const size_t mip1 = size_t(CalculateCompressedImageSize(16, 16, 34));
    EXPECT_EQ(0, std::memcmp(bytes.data(), target.data() + mip1, 32));
}

// The flag picks the id and size together: true gives the device texture, padded from 100x60 to
// 128x64, and false the unscaled id with the data's own size. A null texture yields id 0.
TEST(TextureDataExtraction, TheBindingDescriptionFollowsTheDeviceSizeFlag)
{
    ObjectModelTests::EnsureObjectModelStarted();
    EXPECT_EQ(0u, GetTextureBindingDesc(nullptr, true).textureID);
    // A full copy, not a reference, so the assignment at the end restores the caps as they were.
    const GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().hasNPOT = 1;
    Texture2D* t = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(t->InitTexture(100, 60, kTexFormatRGBA32, Texture2D::kMipmapMask));
    const TextureBindingDesc device = GetTextureBindingDesc(t, true);
    const TextureBindingDesc data = GetTextureBindingDesc(t, false);
    EXPECT_EQ(t->GetTextureID(), device.textureID);
    EXPECT_EQ(t->GetUnscaledTextureID(), data.textureID);
    EXPECT_EQ(kTexDim2D, device.dimension);
    EXPECT_FLOAT_EQ(128.0f, device.width);
    EXPECT_FLOAT_EQ(64.0f, device.height);
    EXPECT_FLOAT_EQ(100.0f, data.width);
    EXPECT_FLOAT_EQ(60.0f, data.height);
    EXPECT_FLOAT_EQ(1.0f / 128.0f, device.texelSize.x);
    Object::DestroyObject(t);
    GetGraphicsCaps() = saved;
}

// Binds one texture to a sheet scaled, then unscaled, then as null, and reads back the id and the
// derived _TexelSize vector after each step, whose z and w hold width and height.
TEST(TextureDataExtraction, SheetsBindTexturesScaledOrUnscaledWithTheirSizes)
{
    ObjectModelTests::EnsureObjectModelStarted();
    RecordingGfxDevice device;
    // Both device slots will point at a local object, so the previous pointers are kept and
    // reinstalled before it goes out of scope.
    GfxDevice* previous = InstalledGfxDevice();
    GfxDevice* previousReal = InstalledRealGfxDevice();
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    const GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().hasNPOT = 1;
    Texture2D* t = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(t->InitTexture(100, 60, kTexFormatRGBA32, Texture2D::kMipmapMask));
    const int32_t tex = PropertyIdFromName("_ExtractSheetTex");
    // Looks the vector up anew on each call, so it reflects the latest binding.
    auto texel = [&](const ShaderPropertySheet& sheet) {
        return sheet.GetVectorAt(sheet.Find(kShaderPropVector, PropertyIdFromName("_ExtractSheetTex_TexelSize")));
    };

    ShaderPropertySheet sheet;
    sheet.SetTextureWithScaleOffset(tex, t, Vector2f(2, 2), Vector2f(0.5f, 0), true);
    ShaderTextureProperty binding = sheet.GetTexture(sheet.Find(kShaderPropTexture, tex));
    EXPECT_EQ(binding.textureId, t->GetTextureID());
    EXPECT_EQ(binding.textureDimension, kTexDim2D);
    EXPECT_EQ(texel(sheet).z, 128.0f);
    EXPECT_EQ(texel(sheet).w, 64.0f);

    sheet.SetTextureUnscaled(tex, t);
    EXPECT_EQ(sheet.GetTexture(sheet.Find(kShaderPropTexture, tex)).textureId, t->GetUnscaledTextureID());
    EXPECT_EQ(texel(sheet).z, 100.0f);
    EXPECT_EQ(texel(sheet).w, 60.0f);

    // No texture unbinds; the scale-offset set above stays.
    sheet.SetTexture(tex, nullptr);
    EXPECT_EQ(sheet.GetTexture(sheet.Find(kShaderPropTexture, tex)).textureId, 0u);
    // With nothing bound the texel size falls back to 1, while _ST still holds scale 2 in x and
    // offset 0.5 in z.
    EXPECT_EQ(texel(sheet).x, 1.0f);
    const Vector4f st = sheet.GetVectorAt(sheet.Find(kShaderPropVector, PropertyIdFromName("_ExtractSheetTex_ST")));
    EXPECT_EQ(st.x, 2.0f);
    EXPECT_EQ(st.z, 0.5f);

    // The global sheet forgets a texture as it is destroyed: its id may be handed out again.
    ShaderPropertySheet& global = GetGlobalPassContext().properties;
    global.SetTexture(tex, t);
    // The slot index is taken before the texture dies and used again afterwards: destruction
    // clears the id in place and leaves the entry and its dimension where they were.
    const int bound = global.Find(kShaderPropTexture, tex);
    ASSERT_NE(0u, global.GetTexture(bound).textureId);
    Object::DestroyObject(t);
    EXPECT_EQ(0u, global.GetTexture(bound).textureId);
    EXPECT_EQ(kTexDim2D, global.GetTexture(bound).textureDimension);
    GetGraphicsCaps() = saved;
    SetGfxDevice(previous);
    SetRealGfxDevice(previousReal);
}

TEST(TextureDataExtraction, ATextureWithoutAnIdStillBindsItsDimensionAndSizes)
{
    // Without a device a texture gets no id; binding it still describes the texture.
    ObjectModelTests::EnsureObjectModelStarted();
    // The test depends on running with no device installed; with one, the texture could receive an
    // id and the case would not arise.
    ASSERT_TRUE(IsNullGfxDevice());
    const GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().hasNPOT = 1;
    Texture2D* t = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(t->InitTexture(100, 60, kTexFormatRGBA32, Texture2D::kMipmapMask));
    ASSERT_EQ(0u, t->GetTextureID());
    const int32_t tex = PropertyIdFromName("_NoIdSheetTex");
    ShaderPropertySheet sheet;
    sheet.SetTexture(tex, t);
    EXPECT_EQ(kTexDim2D, sheet.GetTexture(sheet.Find(kShaderPropTexture, tex)).textureDimension);
    const Vector4f texel = sheet.GetVectorAt(
        sheet.Find(kShaderPropVector, PropertyIdFromName("_NoIdSheetTex_TexelSize")));
    // The padded size 128x64 is still reported, so it cannot depend on the id being non-zero.
    EXPECT_EQ(128.0f, texel.z);
    EXPECT_EQ(64.0f, texel.w);
    Object::DestroyObject(t);
    GetGraphicsCaps() = saved;
}

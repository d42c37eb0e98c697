/*
 * Checks on the OpenGL ES device that texture pixels survive the way to the GPU and back. One test
 * sends a mipmapped texture through a serialized file and an upload, then reads each level back
 * through a temporary framebuffer. The other draws two colours into a render texture and copies
 * regions of it into texture pixels with ReadPixels, including calls that must be refused. The
 * framebuffer binding, the active render target and the graphics caps are shared state, so each is
 * put back after use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
    // Attaches one level to a temporary framebuffer and reads it as packed RGBA bytes, since
    // OpenGL ES has no call to fetch a texture image directly. An unknown id still returns a
    // full-size buffer of filler: the caller compares read.size() bytes, and an empty result would
    // compare as equal.
    std::vector<uint8_t> ReadLevel(ApiGLES& api, TextureID id, int level, int width, int height)
    {
        std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xCD);
        const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
        if (record == nullptr)
            return pixels;
        const FramebufferNameGLES previous = api.GetFramebufferBinding(1);
        GLuint framebuffer = 0;
        api.glGenFramebuffers(1, &framebuffer);
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->texture, level);
        api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Restores the read binding found on entry; an invalid name stands for no known binding
        // and becomes framebuffer 0.
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, previous.name == kInvalidNameGLES ? 0 : previous.name);
        api.glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }
}

// Written by the project's writer, read from the serialized file, uploaded to the OpenGL ES device:
// every mip reads back as written.
TEST_F(GfxDeviceGLESTest, Texture2DFromASerializedFileReadsBackItsTexels)
{
    ObjectModelTests::EnsureObjectModelStarted();
    auto produce = [] {
        return static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    };
    Texture2D* source = produce();
    ASSERT_TRUE(source->InitTexture(16, 8, kTexFormatRGBA32, Texture2D::kMipmapMask));
    // This reference keeps the expected bytes available until the Release after the comparisons.
    SharedTextureData* data = source->AcquireSharedTextureData();
    // 13 is odd, so the byte pattern repeats only after 256 bytes and swapped channels or
    // neighbouring texels show up.
    for (uint64_t i = 0; i < data->m_ImageSize; ++i)
        data->m_Data[i] = uint8_t(i * 13 + 1);
    SerializedFileWriter writer;
    // The object is stored under 3, and ReadObject below must ask for the same number.
    writer.AddObject(*source, 3);
    const std::vector<uint8_t> file = writer.Write();

    SerializedFile* serialized = new SerializedFile();
    ASSERT_EQ(0, serialized->InitializeReadFromMemory("texture.assets", file.data(), file.size(), 0));
    Texture2D* loaded = produce();
    serialized->ReadObject(3, 1, true, nullptr, nullptr, *loaded);
    serialized->Release();
    loaded->AwakeFromLoad(0);

    // 16x8 halves to 8x4, 4x2, 2x1 and 1x1, five levels in all.
    ASSERT_EQ(5, loaded->GetMipmapCount());
    for (int level = 0; level < 5; ++level)
    {
        // The height runs out before the width: 8 >> 4 is 0, so the last level needs the clamp to
        // 1.
        const int w = std::max(16 >> level, 1), h = std::max(8 >> level, 1);
        const std::vector<uint8_t> read = ReadLevel(m_Device->GetApi(), loaded->GetTextureID(), level, w, h);
        EXPECT_EQ(0, std::memcmp(read.data(), data->m_Data.data() + data->GetMipOffset(level), read.size()))
            << "level " << level;
    }
    data->Release();
    Object::DestroyObject(loaded);
    Object::DestroyObject(source);
}

// The active render target read back into texture pixels: clipping, destination offset, format
// conversion, flipping and the refusals.
TEST_F(GfxDeviceGLESTest, ReadPixelsCopiesTheActiveTargetIntoTexturePixels)
{
    ObjectModelTests::EnsureObjectModelStarted();
    auto produce = [] {
        return static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    };
    RenderTexture* rt = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    rt->AwakeFromLoad(4);
    rt->SetWidth(16);
    rt->SetHeight(16);
    rt->SetDepthFormat(0);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    ValuesBlockGLES tint;
    // Each vertex below is x, y and four colour components; the two triangles span y from -1 to 0,
    // the lower half of clip space.
    UseProgram(m_ColorProgram, tint.Vector(0, 1, 1, 1, 1).Finish());
    // Red over the bottom half (rows 0-7 as the device reads them).
    DrawColoredTriangles({-1, -1, 1, 0, 0, 1, 1, -1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1, -1, -1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1,
        -1, 0, 1, 0, 0, 1});

    Texture2D* texture = produce();
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, 0));
    // Starts with alpha 0 everywhere, while both colours in the target have alpha 1, so an
    // untouched texel can be told from a copied one.
    texture->SetPixels32(0, std::vector<ColorRGBA32>(256, ColorRGBA32(0, 0, 0, 0)).data(), 256);
    LogCapture log;
    // Source x -10 with width 100: 90 columns from x 0, cut to the 12 that fit after x 4.
    texture->ReadPixels(0, -10, 0, 100, 16, 4, 0, 0);
    EXPECT_EQ(0u, log.Count());
    // Column 3 lies left of the destination offset and keeps its alpha of 0; 4 is the first column
    // written and 15 the last. Row 2 is in the red half, row 12 in the blue.
    EXPECT_EQ(0, texture->GetPixel(0, 3, 2, 0).a);
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), texture->GetPixel(0, 4, 2, 0));
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 1), texture->GetPixel(0, 15, 12, 0));

    // Flipped: the top rows of the target land at the bottom.
    texture->ReadPixels(0, 0, 0, 16, 16, 0, 0, 1);
    // Row 2 now comes from target row 13, which is blue, and row 12 from target row 3, which is
    // red.
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 1), texture->GetPixel(0, 3, 2, 0));
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), texture->GetPixel(0, 3, 12, 0));

    // Another readable format is converted on the way in.
    Texture2D* rgb = produce();
    ASSERT_TRUE(rgb->InitTexture(8, 8, kTexFormatRGB24, 0));
    rgb->ReadPixels(0, 8, 4, 8, 8, 0, 0, 0);
    // Target rows 4 to 11 fill rows 0 to 7, so row 1 is target row 5 and row 6 is target row 10.
    // RGB24 stores no alpha, and it reads back as 1.
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), rgb->GetPixel(0, 1, 1, 0));
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 1), rgb->GetPixel(0, 1, 6, 0));

    // Refusals leave the pixels as they were.
    struct Refusal
    {
        // Each entry breaks one condition; destX 16, for instance, is the first column past a
        // texture 16 wide.
        int image, width, destX, destY;
        std::string message;
    } const refusals[] = {
        {0, 4, 16, 0, "Trying to read pixels out of bounds"},
        {0, 4, 0, -1, "Trying to read pixels out of bounds"},
        {0, -1, 0, 0, "Negative read pixels rectangle width|height"},
        {1, 4, 0, 0, "ReadPixels called on undefined image 1 (valid values are 0 - 0"},
    };
    const ColorRGBAf before = texture->GetPixel(0, 0, 0, 0);
    for (const Refusal& r : refusals)
    {
        log.Clear();
        texture->ReadPixels(r.image, 8, 8, r.width, 4, r.destX, r.destY, 0);
        EXPECT_TRUE(log.Contains(r.message)) << r.message;
    }
    // A device that reads no format back.
    const GraphicsCaps saved = GetGraphicsCaps();
    // The bit is cleared for every format, so there is none to fall back on. The caps return right
    // after the call, before the checks.
    for (uint32_t& usage : GetGraphicsCaps().formatUsage)
        usage &= ~(1u << kUsageReadPixels);
    log.Clear();
    texture->ReadPixels(0, 8, 8, 4, 4, 0, 0, 0);
    GetGraphicsCaps() = saved;
    EXPECT_TRUE(log.Contains("Texture2D: Unsupported texture format for ReadPixels (" +
        std::string(GetFormatString(GetTextureGraphicsFormat(kTexFormatRGBA32, false)).c_str()) +
        ", 4). Use "
        "SystemInfo.IsFormatSupported(format, FormatUsage.ReadPixels) to check supported formats"));
    EXPECT_EQ(before, texture->GetPixel(0, 0, 0, 0));

    // The render texture must stop being the active target before it is destroyed.
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    for (Object* o : std::initializer_list<Object*>{texture, rgb, rt})
        Object::DestroyObject(o);
}

/*
 * Runs render textures, the temporary buffer pool, native texture pointers, blits and texture
 * conversion on a real OpenGL ES device and judges them mostly by pixels read back. The usual path
 * is to fill a source with a known pattern, draw or convert it on the device, then compare the
 * bytes of the result. The active render target is shared state: ReadPixels takes no target
 * argument, so what is bound at that moment is what gets read. Tests therefore unbind targets and
 * release pooled buffers before they destroy objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // A full-screen triangle from the vertex index, sampling _MainTex.
    const char* const kSampleProgramSource = R"(#version 300 es
#ifdef VERTEX
out highp vec2 vs_UV;
void main()
{
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vs_UV = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
in highp vec2 vs_UV;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(_MainTex, vs_UV);
}
#endif
)";

    // Pixels are four bytes each, stored row by row. In a 32 wide image, red at x 4, y 2 is byte
    // (2 * 32 + 4) * 4 = 272.
    uint8_t Channel(const std::vector<uint8_t>& pixels, int width, int x, int y, int channel)
    {
        return pixels[(size_t(y) * width + x) * 4 + channel];
    }
}

// Drawn into a render texture, then sampled into the back buffer: the back buffer shows it.
TEST_F(GfxDeviceGLESTest, RenderTextureDrawnIntoIsSampledIntoTheBackBuffer)
{
    ObjectModelTests::EnsureObjectModelStarted();
    constexpr int kSize = 32;
    // The test supplies its own 32x32 back buffer, so that a null active render texture has a
    // surface of known size to draw to and read from.
    RenderSurfaceHandle backColor = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), kSize, kSize, 1, 1,
        -1, 2, 8, 0);
    RenderSurfaceHandle backDepth = m_Device->CreateRenderDepthSurface(0, kSize, kSize, 1, 1, 2, 2, 0);
    m_Surfaces.push_back(backColor);
    m_Surfaces.push_back(backDepth);
    m_Device->SetBackBufferColorDepthSurface(backColor.object, backDepth.object);

    RenderTexture* rt = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    rt->AwakeFromLoad(4);
    rt->SetWidth(16);
    rt->SetHeight(16);
    // No depth buffer: the test needs colour alone.
    rt->SetDepthFormat(0);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    // Create was never called, so activating the texture must have created its surfaces.
    ASSERT_TRUE(rt->IsCreated());
    EXPECT_EQ(rt, RenderTexture::GetActiveFromDevice(0));
    EXPECT_EQ(RectInt(0, 0, 16, 16), m_Device->GetViewport());
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    ValuesBlockGLES tint;
    // The vertices below are x, y and then four colour values. Their x runs from -1 to 0 in clip
    // space, which is columns 0 to 7 of the 16 wide texture.
    UseProgram(m_ColorProgram, tint.Vector(0, 1, 1, 1, 1).Finish());
    // Red over the left half of the render texture.
    DrawColoredTriangles({-1, -1, 1, 0, 0, 1, 0, -1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, -1, -1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1,
        -1, 1, 1, 0, 0, 1});

    // The texture must stop being the target before it is sampled, since OpenGL ES leaves reading
    // from a texture attached to the current framebuffer undefined.
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(nullptr, RenderTexture::GetActiveFromDevice(0));
    // The viewport was 16x16 for the render texture. It is set to the whole back buffer so that
    // the triangle stretches the image over all 32 columns.
    m_Device->SetViewport(RectInt(0, 0, kSize, kSize));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    GlslGpuProgramGLES* sample = CreateProgram(kSampleProgramSource);
    ASSERT_NE(sample, nullptr);
    UseProgram(sample);
    const GfxTextureParam binding = {0, -1, 0, rt->GetTextureID()};
    m_Device->SetTextures(kShaderFragment, 1, &binding);
    // No vertex buffer is needed. Vertex indices 0, 1 and 2 give p = (0,0), (2,0) and (0,2), so
    // the corners land at (-1,-1), (3,-1) and (-1,3) and the triangle covers the screen.
    m_Device->DrawProcedural(kTopologyTriangles, 3, 1);

    const std::vector<uint8_t> pixels = ReadPixels(kSize, kSize);
    // Rows near both edges and in the middle. Column 4 of 32 falls on texel 2 of 16, well inside
    // red, and column 27 on texel 13, well inside blue, so filtering at the seam cannot disturb
    // the values.
    for (int y : {2, 16, 29})
    {
        EXPECT_EQ(255, Channel(pixels, kSize, 4, y, 0)) << y;
        EXPECT_EQ(0, Channel(pixels, kSize, 4, y, 2)) << y;
        EXPECT_EQ(0, Channel(pixels, kSize, 27, y, 0)) << y;
        EXPECT_EQ(255, Channel(pixels, kSize, 27, y, 2)) << y;
    }
    Object::DestroyObject(rt);
}

// Pooled render textures are real framebuffers: a reused one keeps its GL objects.
TEST_F(GfxDeviceGLESTest, PooledRenderTextureIsReusedWithoutNewSurfaces)
{
    ObjectModelTests::EnsureObjectModelStarted();
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* first = pool.GetTempBuffer(64, 64, 2, 8, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->IsCreated());
    // Remembered before the release, since the same RenderTexture object could come back with a
    // newly made surface. Comparing the surface as well rules that out.
    RenderSurfaceBase* color = first->GetColorSurface();
    pool.ReleaseTempBuffer(first);
    // The arguments match the first request exactly, which lets the pool hand the released buffer
    // out again.
    RenderTexture* again = pool.GetTempBuffer(64, 64, 2, 8, 0);
    EXPECT_EQ(first, again);
    EXPECT_EQ(color, again->GetColorSurface());
    ASSERT_TRUE(RenderTexture::SetActive(again));
    // Clearing and reading back shows that the reused buffer still works as a framebuffer, not
    // just that the pointers agree.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    const std::vector<uint8_t> pixels = ReadPixels(64, 64);
    EXPECT_EQ(255, Channel(pixels, 64, 10, 10, 1));
    RenderTexture::SetActive(nullptr);
    // The buffer is unbound and returned before the pool is destroyed. The pool owns it, so the
    // test does not destroy it itself.
    pool.ReleaseTempBuffer(again);
    DestroyRenderBufferManager();
}

// The depth's native texture is the depth's own GL texture when the depth has its own ID; a render
// texture without a depth answers with its colour texture.
TEST_F(GfxDeviceGLESTest, NativeDepthTextureIsTheDepthsOwnTextureWhenItHasOne)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // Format 2 covers a depth with its own texture ID, and format 0 covers having no depth at all.
    for (const int depthFormat : {2, 0})
    {
        SCOPED_TRACE(depthFormat);
        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        rt->AwakeFromLoad(4);
        rt->SetWidth(16);
        rt->SetHeight(16);
        rt->SetDepthFormat(depthFormat);
        // Created directly and never made active, because the native pointers need just the GL
        // textures.
        ASSERT_TRUE(rt->Create());
        void* color = rt->GetNativeTexturePtr();
        ASSERT_NE(nullptr, color);
        EXPECT_EQ(color, m_Device->GetNativeTexturePointer(rt->GetTextureID()));
        // Confirms which of the two cases applies before the depth pointer is judged.
        ASSERT_EQ(depthFormat != 0, rt->HasSecondTextureID());
        void* depth = rt->GetNativeDepthTexturePtr();
        if (depthFormat != 0)
        {
            EXPECT_NE(nullptr, depth);
            EXPECT_NE(color, depth);
            EXPECT_EQ(depth, m_Device->GetNativeTexturePointer(rt->GetSecondTextureID()));
        }
        else
            EXPECT_EQ(color, depth);
        Object::DestroyObject(rt);
    }
}

namespace
{
    // Left half red, right half green, 16x8.
    Texture2D* HalfRedHalfGreen()
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(16, 8, kTexFormatRGBA32, 0);
        // The acquired data is given back with Release once the pixels are written.
        SharedTextureData* data = texture->AcquireSharedTextureData();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
            {
                // Texel x 8 of row 1 starts at byte (16 + 8) * 4 = 96 and is the first green one
                // in its row.
                uint8_t* p = &data->m_Data[(size_t(y) * 16 + x) * 4];
                p[0] = x < 8 ? 255 : 0;
                p[1] = x < 8 ? 0 : 255;
                p[2] = 0;
                p[3] = 255;
            }
        data->Release();
        // Writing the CPU pixels does not change the device's texture, so they have to be uploaded
        // before a draw can sample them.
        texture->UploadTexture();
        return texture;
    }
}

// A texture converted into another format on the device, then blitted into a render texture, shows
// its halves; the converted texture's own CPU pixels are untouched.
TEST_F(GfxDeviceGLESTest, ConvertedTextureBlitsIntoARenderTexture)
{
    ObjectModelTests::EnsureObjectModelStarted();
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    Texture2D* source = HalfRedHalfGreen();
    Texture2D* converted = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Five or six bits per channel still hold 0 and full intensity exactly, which is why the
    // checks below can demand 0 and 255 without a tolerance.
    converted->InitTexture(16, 8, kTexFormatRGB565, 0);
    converted->UploadTexture();
    // Noted before the conversion, to show afterwards that the result was written on the device
    // and not into these pixels.
    const uint8_t firstByte = converted->GetSharedTextureData()->m_Data[0];

    LogCapture log;
    ASSERT_TRUE(ConvertTexture(source, 0, converted, 0));
    // The target has the size of the source, so columns map one to one: column 2 is red and column
    // 13 is green.
    RenderTexture* target = GetRenderBufferManager().GetTempBuffer(16, 8, 0, 8, 0);
    ASSERT_NE(target, nullptr);
    ImageFilters::Blit(GetGlobalPassContext(), converted, target, -1, 0, Vector2f(1, 1), Vector2f(0, 0),
        kBlitFlagSetRenderTarget);
    // Relies on the blit having left its target bound, as the set-render-target flag asks.
    const std::vector<uint8_t> pixels = ReadPixels(16, 8);
    for (int y : {1, 6})
    {
        EXPECT_EQ(255, Channel(pixels, 16, 2, y, 0)) << y;
        EXPECT_EQ(0, Channel(pixels, 16, 2, y, 1)) << y;
        EXPECT_EQ(0, Channel(pixels, 16, 13, y, 0)) << y;
        EXPECT_EQ(255, Channel(pixels, 16, 13, y, 1)) << y;
    }
    // The message is streamed only when the check fails, so element 0 is not touched while the
    // list is empty.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    EXPECT_EQ(firstByte, converted->GetSharedTextureData()->m_Data[0]);

    // The target is unbound before it goes back to the pool, and the blit materials are cleared
    // before the shader is destroyed.
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(target);
    DestroyRenderBufferManager();
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(converted);
    Object::DestroyObject(source);
    Object::DestroyObject(blit);
}

namespace
{
    // One face of a cube texture on the device, read through a framebuffer.
    std::vector<uint8_t> ReadConvertedCubeFace(ApiGLES& api, TextureID id, int face, int side)
    {
        // The fill value is what the caller receives if the ID has no GL texture behind it. The
        // vector has full size in either case, so callers can index it freely.
        std::vector<uint8_t> pixels(size_t(side) * side * 4, 0xCD);
        const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
        if (record == nullptr || record->texture == 0)
            return pixels;
        // Saved so that the read framebuffer can be put back at the end and later draws and reads
        // find the binding they expect.
        const FramebufferNameGLES previous = api.GetFramebufferBinding(1);
        GLuint framebuffer = 0;
        api.glGenFramebuffers(1, &framebuffer);
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        // The six face targets are consecutive GL enum values, so adding the face index selects
        // one: face 3 is negative Y and face 5 is negative Z.
        api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
            GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), record->texture, 0);
        api.glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // An invalid saved name means no known framebuffer, and it is replaced by 0, the default
        // one.
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, previous.name == kInvalidNameGLES ? 0 : previous.name);
        api.glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    // Every texel distinct: red from the face, green and blue from the column and row.
    Cubemap* PatternedCube(int side)
    {
        Cubemap* cube = static_cast<Cubemap*>(
            Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
        cube->InitCubemap(side, side, GetTextureGraphicsFormat(kTexFormatRGBA32, false), 0, 1);
        for (int face = 0; face < 6; ++face)
        {
            ImageReference level;
            cube->GetWritableImageReference(&level, face, 0);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    uint8_t* p = level.image + (size_t(y) * side + x) * 4;
                    // Red runs from 10 for face 0 to 210 for face 5, so it fits a byte. With side
                    // 8, neighbouring columns or rows differ by 32, so a shift, mirror or swapped
                    // face goes far beyond a tolerance of 1.
                    p[0] = uint8_t(40 * face + 10);
                    p[1] = uint8_t(x * 256 / side);
                    p[2] = uint8_t(y * 256 / side);
                    p[3] = 255;
                }
        }
        cube->UploadTexture();
        return cube;
    }

    // Nothing is written to the pixels here, so a test that needs the initial content should read
    // it back, not assume it.
    Cubemap* BlankCube(int side, TextureFormat format)
    {
        Cubemap* cube = static_cast<Cubemap*>(
            Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
        cube->InitCubemap(side, side, GetTextureGraphicsFormat(format, false), 0, 1);
        cube->UploadTexture();
        return cube;
    }
}

// Each face of a cube converted through "Hidden/ConvertTexture" lands texel for texel on the same
// face of the destination; one face converted into another face of a third cube moves only that face.
TEST_F(GfxDeviceGLESTest, CubeConversionKeepsEveryFaceInPlace)
{
    ObjectModelTests::EnsureObjectModelStarted();
    Shader* convert = MakeBuiltinShader(kBuiltinShaderConvertTexture).CreateShader();
    ASSERT_TRUE(convert->IsSupported());
    const int side = 8;
    Cubemap* source = PatternedCube(side);
    Cubemap* whole = BlankCube(side, kTexFormatRGBA32);
    Cubemap* single = BlankCube(side, kTexFormatRGBA32);
    // Taken before any conversion, as the reference for a face that must stay unchanged.
    const std::vector<uint8_t> blankFace = ReadConvertedCubeFace(m_Device->GetApi(), single->GetTextureID(), 0, side);

    LogCapture log;
    for (int face = 0; face < 6; ++face)
        ASSERT_TRUE(ConvertTexture(source, face, whole, face));
    // Source and destination face differ on purpose. Code that used one index for both would write
    // face 3, or copy the pattern of face 5 with red 210 where 130 is expected.
    ASSERT_TRUE(ConvertTexture(source, 3, single, 5));
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];

    const SharedTextureData* data = source->GetSharedTextureData();
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* expected = data->GetImageData(face);
        const std::vector<uint8_t> read = ReadConvertedCubeFace(m_Device->GetApi(), whole->GetTextureID(), face, side);
        // Collects the largest difference over all 8 * 8 * 4 = 256 bytes, so a failure reports
        // once per face and not once per byte. A difference of 1 is allowed for rounding on the
        // way through the shader.
        int worst = 0;
        for (size_t i = 0; i < read.size(); ++i)
            worst = std::max(worst, std::abs(int(read[i]) - int(expected[i])));
        EXPECT_LE(worst, 1)
            << "face " << face << " texel 0: " << int(read[0]) << "," << int(read[1]) << "," << int(read[2])
            << " last: " << int(read[read.size() - 4]) << "," << int(read[read.size() - 3]) << ","
            << int(read[read.size() - 2]);
    }
    // Face 5 of the destination is compared with face 3 of the source, following the conversion
    // made above.
    const std::vector<uint8_t> moved = ReadConvertedCubeFace(m_Device->GetApi(), single->GetTextureID(), 5, side);
    const uint8_t* face3 = data->GetImageData(3);
    int worstMoved = 0;
    for (size_t i = 0; i < moved.size(); ++i)
        worstMoved = std::max(worstMoved, std::abs(int(moved[i]) - int(face3[i])));
    EXPECT_LE(worstMoved, 1) << int(moved[0]) << "," << int(moved[1]) << "," << int(moved[2]);
    // Face 3 shares its index with the source face, so it is the one a mixed-up index would have
    // overwritten. It must still match the blank reading.
    EXPECT_EQ(blankFace, ReadConvertedCubeFace(m_Device->GetApi(), single->GetTextureID(), 3, side));

    // Target, pool and cached materials go first, then the cubes, and the shader last.
    RenderTexture::SetActive(nullptr);
    DestroyRenderBufferManager();
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(single);
    Object::DestroyObject(whole);
    Object::DestroyObject(source);
    Object::DestroyObject(convert);
}

// Every built-in shader, loaded as an asset on the OpenGL ES device, draws a quad with the colour
// its program gives; the GUI's shaders cut drawing at the GUI clip rectangle through the clip texture
// and its matrix, and the rounded-rectangle shader draws a frame with rounded corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // One flat colour, so what a shader samples does not depend on the texture coordinates. The
    // caller owns the object and destroys it after the last draw that samples it.
    Texture2D* BuiltinTestTexture(uint8_t r, uint8_t g, uint8_t b)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
        SharedTextureData* data = texture->AcquireSharedTextureData();
        // Four bytes a texel with alpha last: the 4 x 4 image is 64 bytes, so i runs from 0 to 60
        // and i + 3 ends on the last byte.
        for (uint64_t i = 0; i < data->m_ImageSize; i += 4)
        {
            data->m_Data[i] = r;
            data->m_Data[i + 1] = g;
            data->m_Data[i + 2] = b;
            data->m_Data[i + 3] = 255;
        }
        data->Release();
        texture->UploadTexture();
        return texture;
    }

    // The shader written as an asset whose first blob holds another platform's programs, then read
    // back as the running renderer reads it.
    Shader* LoadBuiltinShader(BuiltinShaderKind kind)
    {
        const ShaderFixtureWriter writer = MakeBuiltinShader(kind);
        ShaderPlatformBlobs blobs;
        // These four bytes are no usable program, so a reader that took the first blob instead of
        // matching the platform would fail the IsSupported check in the test.
        AddShaderPlatformBlob(blobs, 5, {{1, 2, 3, 4}});
        AddShaderPlatformBlob(blobs, kBuiltinShaderPlatform, writer.GetBinaryEntries());
        return LoadShaderAssetForTest(writer, blobs);
    }
}

TEST_F(GfxDeviceGLESTest, EveryBuiltinShaderDrawsAQuad)
{
    ObjectModelTests::EnsureObjectModelStarted();
    Texture2D* cyan = BuiltinTestTexture(0, 255, 255);
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    Matrix4x4f identity;
    identity.SetIdentity();

    // The vertex colour (1, 0.5, 0.25) is 255, 128, 64 in bytes, and multiplied by the cyan
    // texture it is 0, 128, 64, so a row tells vertex colour, texture and product apart. The
    // doubled row follows from the product: 2 x 0.5 gives 255 and 2 x 0.25 gives 128.
    const struct
    {
        BuiltinShaderKind kind;
        int rgba[4];
    } cases[] = {
        {kBuiltinShaderError, {255, 0, 255, 255}},
        {kBuiltinShaderClear, {255, 128, 64, 255}},
        {kBuiltinShaderBlitCopy, {0, 255, 255, 255}},
        {kBuiltinShaderGUITexture, {0, 255, 128, 255}},  // the vertex colour counts double
        {kBuiltinShaderSpriteDefault, {0, 128, 64, 255}},
        {kBuiltinShaderUIDefault, {0, 128, 64, 255}},
        {kBuiltinShaderFont, {255, 128, 64, 255}},
        {kBuiltinShaderVRDistortion, {0, 255, 255, 255}},
        {kBuiltinShaderTextMeshDistanceField, {255, 128, 64, 255}},
        {kBuiltinShaderTextMeshBitmap, {255, 128, 64, 255}},
        {kBuiltinShaderTextMeshSprite, {0, 128, 64, 255}},
    };
    // A full-screen triangle in a warm colour; texture coordinates stay at the attribute default.
    const std::vector<float> screen = {-1, -1, 1, 0.5f, 0.25f, 1, 3, -1, 1, 0.5f, 0.25f, 1, -1, 3, 1, 0.5f, 0.25f, 1};
    ColorTarget(8, 8);
    for (const auto& c : cases)
    {
        const char* name = GetBuiltinShaderInfo(c.kind).shaderName;
        // Made before the shader is loaded, so messages from loading, pass setup and drawing all
        // reach the check at the end of the round.
        LogCapture log;
        Shader* shader = LoadBuiltinShader(c.kind);
        ASSERT_TRUE(shader->IsSupported()) << name << log.ConsoleText();
        Material* material = Material::CreateMaterial(shader, 0);
        // Find gives a negative index when the shader declares no such texture property; that
        // shader is drawn without the cyan texture.
        if (shader->GetShaderLabShader()->defaultProperties->Find(kShaderPropTexture, mainTex.index) >= 0)
            material->SetTexture(mainTex.index, cyan);

        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // The view-projection product is taken when the view is set: projection first.
        m_Device->SetProjectionMatrix(identity);
        m_Device->SetViewMatrix(identity);
        m_Device->SetWorldMatrix(identity);
        // A new context for each round keeps properties set for one shader from reaching the next.
        ShaderPassContext context;
        EXPECT_GE(material->SetPassWithShader(0, context, 0), 0) << name;
        DrawColoredTriangles(screen);
        const std::vector<uint8_t> pixels = ReadPixels(8, 8);
        // Pixel (4, 4) of the 8 x 8 target starts at byte (4 * 8 + 4) * 4 = 144. The tolerance of
        // 2 covers rounding, as 0.5 and 0.25 are 127.5 and 63.75 before they become bytes.
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_LE(std::abs(int(pixels[(4 * 8 + 4) * 4 + channel]) - c.rgba[channel]), 2)
                << name << " channel " << channel;
        EXPECT_TRUE(log.Entries().empty()) << name << (log.Entries().empty() ? "" : log.Entries()[0].message);

        // The material was created from the shader, so it goes first.
        Object::DestroyObject(material);
        Object::DestroyObject(shader);
    }
    Object::DestroyObject(cyan);
}

namespace
{
    constexpr int kSize = 16;
    constexpr int kGUIClipTextureMatrixParam = 14;

    // The GUI's clip texture: 16 x 16 alpha texels, transparent on the outer frame, clamped.
    Texture2D* MakeClipTexture()
    {
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        // The format has to be one byte a texel, because the fill below indexes the data by y * 16
        // + x.
        texture->InitTextureWithGraphicsFormat(16, 16, GraphicsFormat(54), 0, 1, 1);
        // The data is reached through a const pointer and written through a cast, so it is
        // unshared first to keep the change to this texture.
        texture->UnshareTextureData();
        auto* data = const_cast<SharedTextureData*>(texture->GetSharedTextureData());
        for (size_t y = 0; y < 16; ++y)
            for (size_t x = 0; x < 16; ++x)
                data->m_Data[y * 16 + x] = (x == 0 || y == 0 || x == 15 || y == 15) ? 0 : 255;
        texture->ApplyWithoutMipRebuild();
        texture->SetFilterMode(0);
        // Clamping matters outside the clip rectangle. With a rectangle 8 wide at x = 0, the pixel
        // centre 15.5 maps to about 1.758; clamped it reads the transparent last texel, while
        // repeated it would read 0.758, an opaque one.
        texture->SetWrapMode(1);
        // The global properties take the texture by ID, so the texture has to live until the last
        // draw that clips.
        static FastPropertyName s_ClipTexture("_GUIClipTexture");
        GetGlobalPassContext().properties.SetTextureWithId(s_ClipTexture.index, texture->GetTextureID(),
            texture->GetDimension());
        return texture;
    }

    // Maps the clip rectangle onto the clip texture's inner texels.
    void SetClipRect(GfxDevice& device, const Rectf& rect)
    {
        // The inner 14 of 16 texels span 0.875 of the texture and start at 0.0625. For x = 4 and
        // width 8 the scale is 0.109375 and the offset -0.375, so x = 4 gives 0.0625 and x = 12
        // gives 0.9375, the two ends of the opaque part. Width and height are divisors and must
        // not be zero.
        Matrix4x4f m = Matrix4x4f::identity;
        m.Get(0, 0) = 0.875f / rect.width;
        m.Get(1, 1) = 0.875f / rect.height;
        // The offsets read the scales back from the matrix, so the diagonal has to be written
        // first.
        m.Get(0, 3) = 0.0625f - rect.x * m.Get(0, 0);
        m.Get(1, 3) = 0.0625f - rect.y * m.Get(1, 1);
        // A zero scale and an offset of 1 make the third coordinate 1 whatever z the vertex has.
        m.Get(2, 2) = 0.0f;
        m.Get(2, 3) = 1.0f;
        device.GetBuiltinParamValues().SetMatrixParam(kGUIClipTextureMatrixParam, m);
        // The values are marked changed so that the next draw takes this matrix and not that of
        // the draw before.
        device.GetBuiltinParamValues().SetDirty(true);
    }

    // One draw and what it must leave in the target: the clip rectangle, borders and radii go to
    // the shader, the listed pixels to the comparison in the test.
    struct GUIShaderDraw
    {
        BuiltinShaderKind kind;
        Rectf clip;
        Vector4f borderWidths, cornerRadiuses;
        // Pixels (x, y from the top) and whether the warm colour lands there.
        std::vector<std::pair<std::pair<int, int>, bool>> pixels;
    };

    class GUIShadersGLESTest : public GfxDeviceGLESTest
    {
    protected:
        // The test sets this before it calls Draw and destroys it at the end. White leaves the
        // vertex colour as it is when the two are multiplied.
        Texture2D* m_White = nullptr;

        // A full-target quad of the warm colour through the shader, in GUI units (one a pixel, y down);
        // the pixels read back, top row first.
        std::vector<uint8_t> Draw(const GUIShaderDraw& draw)
        {
            const ShaderFixtureWriter writer = MakeBuiltinShader(draw.kind);
            ShaderPlatformBlobs blobs;
            AddShaderPlatformBlob(blobs, kBuiltinShaderPlatform, writer.GetBinaryEntries());
            LogCapture log;
            Shader* shader = LoadShaderAssetForTest(writer, blobs);
            EXPECT_TRUE(shader->IsSupported()) << log.ConsoleText();
            Material* material = Material::CreateMaterial(shader, 0);
            static FastPropertyName s_MainTex("_MainTex");
            material->SetTexture(s_MainTex.index, m_White);
            // The rounded-rectangle values are set for the clip and blit shaders too, so each kind
            // goes through the same steps; the log check below requires that this reports nothing.
            const GUIRoundedRectValues rounded = ComputeGUIRoundedRectValues(
                Rectf(0.0f, 0.0f, float(kSize), float(kSize)), draw.borderWidths, draw.cornerRadiuses);
            static FastPropertyName s_Rect("_Rect"), s_Borders("_BorderWidths"), s_Corners("_CornerRadiuses");
            material->SetFloatArray(s_Rect.index, rounded.rect.GetPtr(), 4);
            material->SetFloatArray(s_Borders.index, rounded.borderWidths.GetPtr(), 4);
            material->SetFloatArray(s_Corners.index, rounded.cornerRadiuses.GetPtr(), 4);
            SetClipRect(*m_Device, draw.clip);

            m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            Matrix4x4f projection, identity;
            // Bottom is 16 and top is 0, which turns y downwards: the vertex at y = 0 lands on the
            // top row of the target.
            projection.SetOrtho(0.0f, float(kSize), float(kSize), 0.0f, -1.0f, 100.0f);
            identity.SetIdentity();
            m_Device->SetProjectionMatrix(projection);
            m_Device->SetViewMatrix(identity);
            m_Device->SetWorldMatrix(identity);
            // The global context is used here because MakeClipTexture put the clip texture in its
            // properties; a fresh local context would not hold it. The clip matrix is set before
            // this call for the same draw.
            EXPECT_GE(material->SetPassWithShader(0, GetGlobalPassContext(), 0), 0);
            const float s = float(kSize);
            DrawColoredTriangles({0, 0, 1, 0.5f, 0.25f, 1, s, 0, 1, 0.5f, 0.25f, 1, 0, s, 1, 0.5f, 0.25f, 1, s, 0, 1,
                0.5f, 0.25f, 1, s, s, 1, 0.5f, 0.25f, 1, 0, s, 1, 0.5f, 0.25f, 1});
            const std::vector<uint8_t> bottomUp = ReadPixels(kSize, kSize);
            EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
            Object::DestroyObject(material);
            Object::DestroyObject(shader);
            std::vector<uint8_t> topDown(bottomUp.size());
            // The rows come back bottom first, so row 0 of the result is copied from row 15, which
            // lets the test index pixels by y from the top.
            for (int y = 0; y < kSize; ++y)
                std::copy_n(&bottomUp[size_t(kSize - 1 - y) * kSize * 4], kSize * 4, &topDown[size_t(y) * kSize * 4]);
            return topDown;
        }
    };
}

TEST_F(GUIShadersGLESTest, DrawingIsCutAtTheClipRectangleAndRoundedFramesKeepTheirShape)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ColorTarget(kSize, kSize);
    // Made before the first Draw, since the shaders look for it in the global properties.
    Texture2D* clipTexture = MakeClipTexture();
    m_White = BuiltinTestTexture(255, 255, 255);
    const Rectf whole(0.0f, 0.0f, float(kSize), float(kSize));
    const Rectf leftHalf(0.0f, 0.0f, 8.0f, float(kSize)), lowerHalf(0.0f, 8.0f, float(kSize), 8.0f);
    const Vector4f none(0, 0, 0, 0);
    // The pixels sit on both sides of an edge. For the left half, pixel 7 has its centre at 7.5,
    // which maps to 0.883 and the opaque texel 14; pixel 8 at 8.5 maps to 0.992 and the
    // transparent texel 15.
    const GUIShaderDraw draws[] = {
        {kBuiltinShaderGUITextureClip, leftHalf, none, none, {{{7, 8}, true}, {{8, 8}, false}, {{15, 0}, false}}},
        {kBuiltinShaderGUITextureClipText, lowerHalf, none, none, {{{3, 8}, true}, {{3, 7}, false}, {{3, 15}, true}}},
        {kBuiltinShaderGUITextureBlit, Rectf(4.0f, 4.0f, 8.0f, 8.0f), none, none,
            {{{4, 4}, true}, {{11, 11}, true}, {{3, 8}, false}, {{12, 8}, false}, {{8, 3}, false}}},
        // Corners of radius 6 with a 3-unit frame: the corner texels and the middle stay empty.
        {kBuiltinShaderGUIRoundedRect, whole, Vector4f(3, 3, 3, 3), Vector4f(6, 6, 6, 6),
            {{{0, 0}, false}, {{15, 15}, false}, {{8, 1}, true}, {{1, 8}, true}, {{14, 8}, true}, {{8, 8}, false}}},
        // No borders fill the rounded shape; an upper-left radius alone rounds that corner only.
        {kBuiltinShaderGUIRoundedRect, whole, none, Vector4f(8, 0, 0, 0),
            {{{0, 0}, false}, {{15, 0}, true}, {{0, 15}, true}, {{15, 15}, true}, {{8, 8}, true}}},
        // The clip still cuts a rounded rectangle.
        {kBuiltinShaderGUIRoundedRect, leftHalf, none, none, {{{2, 8}, true}, {{12, 8}, false}}},
    };
    for (const GUIShaderDraw& draw : draws)
    {
        const char* name = GetBuiltinShaderInfo(draw.kind).shaderName;
        const std::vector<uint8_t> pixels = Draw(draw);
        for (const auto& [at, drawn] : draw.pixels)
        {
            const uint8_t* p = &pixels[(size_t(at.second) * kSize + size_t(at.first)) * 4];
            // A pixel that is cut keeps the black of the clear. Alpha is left out of the
            // comparison, which runs over three channels.
            const int expected[3] = {drawn ? 255 : 0, drawn ? 128 : 0, drawn ? 64 : 0};
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_LE(std::abs(int(p[channel]) - expected[channel]), 2)
                    << name << " at (" << at.first << ", " << at.second << ") channel " << channel;
        }
    }
    // Its ID was in use by the global properties through all the draws, so it is destroyed after
    // the loop.
    Object::DestroyObject(clipTexture);
    Object::DestroyObject(m_White);
}

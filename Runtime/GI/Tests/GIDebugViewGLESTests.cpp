// The GI debug views drawn on the OpenGL ES device: the framed texture at its own size and fitted
// to the screen, and the bounds box, read back from a 64 x 64 back buffer; the device's viewport
// and matrices are back as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GI/GIDebugVisualisation.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    const int kGIDebugScreen = 64;
    // A 4 x 2 texture, one colour a texel, bottom row first.
    const uint8_t kGIDebugTexels[8][3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}, {0, 200, 200},
        {200, 0, 200}, {100, 100, 100}, {250, 250, 250}};

    // Loads the two shaders the debug views draw with and a small texture of known colours. A test
    // calls StartFrame, draws, and then takes the result from Picture, which ends the frame.
    class GIDebugViewGLESTest : public GfxDeviceGLESTest
    {
    protected:
        void SetUp() override
        {
            GfxDeviceGLESTest::SetUp();
            // Without a device nothing below is created; TearDown copes with that through its null
            // check and the empty shader list.
            if (m_Device == nullptr)
                return;
            ObjectModelTests::EnsureObjectModelStarted();
            for (const ShaderFixtureWriter& writer : {MakeUnlitColorShader(), MakeGIDebugTextureUVShader()})
                m_Shaders.push_back(LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform})));
            m_Texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Texture->InitTexture(4, 2, kTexFormatRGBA32, 0);
            SharedTextureData* data = m_Texture->AcquireSharedTextureData();
            for (int i = 0; i < 8; ++i)
            {
                // The table has 3 bytes a texel and the texture 4, so the colours are copied by
                // channel and alpha is set separately.
                for (int ch = 0; ch < 3; ++ch)
                    data->m_Data[i * 4 + ch] = kGIDebugTexels[i][ch];
                data->m_Data[i * 4 + 3] = 255;
            }
            data->Release();
            // With nearest filtering an enlarged texel keeps its exact colour, so the centres can
            // be compared with the table.
            m_Texture->SetFilterMode(kTexFilterNearest);
            // Comes after the texels are written, as it sends the CPU copy to the device.
            m_Texture->UploadTexture();
        }
        void TearDown() override
        {
            if (m_Texture != nullptr)
                Object::DestroyObject(m_Texture);
            for (Shader* shader : m_Shaders)
                Object::DestroyObject(shader);
            GfxDeviceGLESTest::TearDown();
        }
        // The back buffer cleared to black, with identity view and projection.
        void StartFrame()
        {
            ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kGIDebugScreen, kGIDebugScreen));
            m_Device->SetViewport(RectInt(0, 0, kGIDebugScreen, kGIDebugScreen));
            m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            m_Device->SetProjectionMatrix(Matrix4x4f::identity);
            m_Device->SetViewMatrix(Matrix4x4f::identity);
        }
        // The picture, top row first.
        std::vector<uint8_t> Picture()
        {
            // The frame is ended before the pixels are read. They come bottom row first, and the
            // flip turns them into the top-first order that At expects.
            m_Device->EndFrame();
            const std::vector<uint8_t> rows = ReadPixels(kGIDebugScreen, kGIDebugScreen);
            std::vector<uint8_t> picture(rows.size());
            FlipRowsIntoGLES(rows, kGIDebugScreen, kGIDebugScreen, picture, 0);
            return picture;
        }
        // Allows a difference of 2 a channel for rounding; alpha is not compared.
        static bool Near(const uint8_t* pixel, int r, int g, int b)
        {
            return std::abs(pixel[0] - r) <= 2 && std::abs(pixel[1] - g) <= 2 && std::abs(pixel[2] - b) <= 2;
        }
        // The pixel at x, y from the bottom left.
        static const uint8_t* At(const std::vector<uint8_t>& picture, int x, int y)
        {
            // Converts from a y that counts upward to rows stored from the top: y = 0 is row 63
            // and y = 63 is row 0, with 4 bytes a pixel.
            return picture.data() + (size_t(kGIDebugScreen - 1 - y) * kGIDebugScreen + size_t(x)) * 4;
        }
        // The texture drawn w x h at (5, 5) and its frame at (4, 4), in viewport coordinates (from
        // the bottom left on OpenGL ES); the projection runs downward, so the texture's first row
        // is at the top.
        void ExpectFramedTexture(const std::vector<uint8_t>& picture, int w, int h, const int frame[3])
        {
            for (int ty = 0; ty < 2; ++ty)
            {
                for (int tx = 0; tx < 4; ++tx)
                {
                    // Samples the middle of each texel in integer steps. For 54 x 27, texel 0,0 is
                    // read at x = 5 + 6 = 11 and y = 5 + 26 - 6 = 25; for 4 x 2 the four columns
                    // fall on x = 5, 6, 7 and 8.
                    const int x = 5 + (2 * tx + 1) * w / 8, y = 5 + h - 1 - (2 * ty + 1) * h / 4;
                    const uint8_t* c = kGIDebugTexels[ty * 4 + tx];
                    EXPECT_TRUE(Near(At(picture, x, y), c[0], c[1], c[2])) << "texel " << tx << "," << ty;
                }
            }
            // The four corners and the middle of the bottom side. The frame is one pixel wide: for
            // 54 x 27 it runs from 4 to 59 across and from 4 to 32 up.
            for (const auto& p :
                {std::pair<int, int>{4, 4}, {4 + w + 1, 4}, {4, 4 + h + 1}, {4 + w + 1, 4 + h + 1}, {4 + w / 2, 4}})
                EXPECT_TRUE(Near(At(picture, p.first, p.second), frame[0], frame[1], frame[2]))
                    << "frame at " << p.first << "," << p.second;
            EXPECT_TRUE(Near(At(picture, 4 + w + 2, 4 + h + 2), 0, 0, 0)) << "nothing past the frame";
            EXPECT_TRUE(Near(At(picture, 3, 3), 0, 0, 0)) << "nothing before the frame";
        }

        std::vector<Shader*> m_Shaders;
        Texture2D* m_Texture = nullptr;
    };
}

TEST_F(GIDebugViewGLESTest, TheTextureIsFramedAtItsOwnSizeOrFittedToTheScreen)
{
    // The size that a fitted texture is scaled to, matched to the back buffer.
    ScopedScreenGLES screen(kGIDebugScreen, kGIDebugScreen);
    LogCapture log;
    // A scale of 0 draws the texture at its own size and 1 fits it to the screen.
    for (const float scale : {0.0f, 1.0f})
    {
        StartFrame();
        const RectInt viewport(0, 0, kGIDebugScreen, kGIDebugScreen);
        Matrix4x4f world;
        // A world matrix other than identity, so that a view that resets the matrix to identity
        // instead of putting the old one back is noticed.
        world.SetTranslate(Vector3f(0.25f, 0, 0));
        m_Device->SetWorldMatrix(world);
        GIDebug::DrawTexture(m_Texture, nullptr, kGITextureTypeCharting, scale);
        EXPECT_EQ(viewport, m_Device->GetViewport());
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ(world.m_Data[i], m_Device->GetWorldMatrix().m_Data[i]) << i;
            EXPECT_EQ(Matrix4x4f::identity.m_Data[i], m_Device->GetProjectionMatrix().m_Data[i]) << i;
        }
        const std::vector<uint8_t> picture = Picture();
        static const int kWhite[3] = {255, 255, 255}, kOrange[3] = {242, 184, 68};
        if (scale > 0.0f)
            ExpectFramedTexture(picture, 54, 27, kWhite);
        else
            ExpectFramedTexture(picture, 4, 2, kOrange);
    }
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
}

TEST_F(GIDebugViewGLESTest, TheBoundsAreAWireBoxSlightlyLargerThanTheObject)
{
    LogCapture log;
    StartFrame();
    // Identity view and projection: the box from -0.505 to 0.505 covers pixels 16 to 48.
    GIDebug::DrawBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    const std::vector<uint8_t> picture = Picture();
    // True as soon as one pixel of the inclusive rectangle has the line colour. The narrow bands
    // leave room for the row or column that rasterisation picks for a line.
    auto edgeNear = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
        {
            for (int x = x0; x <= x1; ++x)
            {
                if (Near(At(picture, x, y), 51, 111, 244))
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(edgeNear(14, 17, 32, 32)) << "left edge";
    EXPECT_TRUE(edgeNear(47, 49, 32, 32)) << "right edge";
    EXPECT_TRUE(edgeNear(32, 32, 14, 17)) << "top edge";
    EXPECT_TRUE(edgeNear(32, 32, 47, 49)) << "bottom edge";
    // The same search over the middle has to find nothing, so a filled box would fail.
    EXPECT_FALSE(edgeNear(20, 44, 20, 44)) << "the inside is not drawn";
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
}

TEST_F(GIDebugViewGLESTest, ADestroyedDebugMaterialIsMadeAgain)
{
    // Searches the live objects anew on each call and picks the materials by name, since the debug
    // view keeps its material to itself.
    auto colorMaterials = [] {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Material>(), found);
        dynamic_array<Material*> named(kMemTempAlloc);
        for (Object* object : found)
            if (std::strcmp(object->GetName(), "Unlit/Color") == 0)
                named.push_back(static_cast<Material*>(object));
        return named;
    };
    // The first draw makes sure that the material exists; the frame is ended before the material
    // is destroyed.
    StartFrame();
    GIDebug::DrawBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    m_Device->EndFrame();
    for (Material* material : colorMaterials())
        Object::DestroyObject(material);

    StartFrame();
    GIDebug::DrawBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    const std::vector<uint8_t> picture = Picture();
    // Exactly one material means that it was created again once, in place of the destroyed one.
    EXPECT_EQ(1u, colorMaterials().size());
    // The edge lies at about 48.2, so the line may land on row 47 or row 48.
    EXPECT_TRUE(Near(At(picture, 32, 48), 51, 111, 244) || Near(At(picture, 32, 47), 51, 111, 244))
        << "the box is drawn with the new material";
}

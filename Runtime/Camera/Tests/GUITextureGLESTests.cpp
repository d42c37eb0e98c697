// GUI textures in pixels on the OpenGL ES device: a camera's GUI layer draws its elements in local z
// order (not in registration order), skips layers outside the culling mask and keeps nine-slice
// borders at their texel size; DrawGUITexture then draws in GUI space, y downwards, and refuses a
// pass the material lacks. Compared with a stored golden; LUDEX_UPDATE_GOLDEN=1 rewrites it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // The probe coordinates below are worked out for this size, so changing it moves the elements
    // off them and no longer fits the stored golden: an element at x 0.3 has its anchor at 0.3 x
    // 64 = 19.2.
    constexpr int kGUITextureGoldenSize = 64;

    // texel(x, y) with y = 0 the bottom row.
    template<typename Texel>
    Texture2D* MakeGUITextureGLES(int width, int height, Texel texel)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(width, height, kTexFormatRGBA32, 0);
        // The texels are written straight into the shared data, four bytes each, row after row: in
        // a texture two wide, texel (1, 1) starts at byte (1 x 2 + 1) x 4 = 12. The reference
        // taken here is given back by the Release below, and the upload has to follow the writes.
        SharedTextureData* data = texture->AcquireSharedTextureData();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const ColorRGBA32 c = texel(x, y);
                uint8_t* p = &data->m_Data[(size_t(y) * size_t(width) + size_t(x)) * 4];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                p[3] = c.a;
            }
        data->Release();
        // Nearest filtering keeps neighbouring texels from blending, which the probes on both
        // sides of a border need: white at x 32 and blue at x 33.
        texture->SetFilterMode(kTexFilterNearest);
        texture->UploadTexture();
        return texture;
    }

    // x and y are fractions of the viewport and z is the draw order. The new object is appended to
    // the list, which the test walks at its end to destroy it.
    GUITexture& MakeElementGLES(std::vector<GameObject*>& made, Texture* texture, float x, float y, float z,
        const Rectf& inset)
    {
        GameObject& go = CreateGameObject("GUI Texture", "Transform", nullptr);
        made.push_back(&go);
        go.QueryTransform()->SetPosition(Vector3f(x, y, z));
        // A zero scale takes the viewport's share out of the size, so the pixel inset alone sets
        // it: 0.3 x 64 - 10 = 9.2 snaps to a left edge of 9, and 29.2 to a right edge of 29.
        go.QueryTransform()->SetLocalScale(Vector3f(0.0f, 0.0f, 1.0f));
        GUITexture& element = *static_cast<GUITexture*>(AddComponent(go, TypeOf<GUITexture>()));
        element.SetTexture(texture);
        element.m_PixelInset = inset;
        // Grey: the GUI texture shader doubles the tint, so the texture draws as it is.
        element.m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
        return element;
    }
}

TEST_F(GfxDeviceGLESTest, GUITexturesDrawThroughTheCamerasGUILayerAndDrawGUITextureInGUISpace)
{
    ObjectModelTests::EnsureObjectModelStarted();
    const int size = kGUITextureGoldenSize;
    ScopedScreenGLES screen(size, size);
    LogCapture log;
    const ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderGUITexture);
    Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    // DrawGUITexture gets no material further down and falls back on the built-in one, so the
    // lookup has to find the shader loaded here.
    ASSERT_EQ(shader, GetGUITextureShader());
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, size, size));

    // The inner lambda copies the colour, because it outlives the outer one's parameter.
    const auto solid = [](ColorRGBA32 c) { return [c](int, int) { return c; }; };
    Texture2D* red = MakeGUITextureGLES(2, 2, solid(ColorRGBA32(220, 40, 40, 255)));
    Texture2D* green = MakeGUITextureGLES(2, 2, solid(ColorRGBA32(40, 200, 60, 255)));
    Texture2D* white = MakeGUITextureGLES(2, 2, solid(ColorRGBA32(255, 255, 255, 255)));
    // Two white texels round a blue middle.
    Texture2D* framed = MakeGUITextureGLES(8, 8, [](int x, int y) {
        // Texels 0, 1, 6 and 7 count as edge on either axis, which leaves a blue block of 4 x 4.
        const bool edge = x < 2 || x >= 6 || y < 2 || y >= 6;
        return edge ? ColorRGBA32(255, 255, 255, 255) : ColorRGBA32(30, 60, 230, 255);
    });
    // Yellow top row, magenta bottom row.
    Texture2D* rows = MakeGUITextureGLES(2, 2, [](int, int y) {
        return y == 1 ? ColorRGBA32(240, 230, 20, 255) : ColorRGBA32(200, 30, 200, 255);
    });

    GameObject& cameraObject = CreateGameObject("GUI Camera", "Transform", "Camera", "GUILayer", nullptr);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.05f, 0.05f, 0.1f, 1));
    // Clears the bit of layer 5, the one the white element is moved to.
    camera.SetCullingMask(~(1u << 5));
    std::vector<GameObject*> made{&cameraObject};
    // Registered first but in front: drawn over the red one.
    MakeElementGLES(made, green, 0.45f, 0.3f, 1.0f, Rectf(-10, -10, 20, 20));
    // Overlaps the green element: green's left edge is 0.45 x 64 - 10 = 18.8, snapped to 19, and
    // red reaches to 29. The probe at x 24 lies in both and so tells which was drawn last.
    MakeElementGLES(made, red, 0.3f, 0.3f, 0.0f, Rectf(-10, -10, 20, 20));
    // Would cover x 5..21 and rows 5..21 from the top if it were drawn, with the probe at (13, 13)
    // in its middle.
    GUITexture& hidden = MakeElementGLES(made, white, 0.2f, 0.8f, 0.0f, Rectf(-8, -8, 16, 16));
    hidden.GetGameObject().SetLayer(5);
    GUITexture& sliced = MakeElementGLES(made, framed, 0.7f, 0.75f, 0.0f, Rectf(-14, -10, 28, 20));
    // As wide as the texture's white edge. Plain stretching would enlarge 8 texels to 28 pixels
    // and the two-texel edge to 7; with the borders set it stays at 2.
    sliced.m_LeftBorder = sliced.m_RightBorder = sliced.m_TopBorder = sliced.m_BottomBorder = 2;

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    // GUI space: (0, 0) at the top left.
    Matrix4x4f gui;
    // Bottom and top are passed swapped, 64 and 0, which turns y downwards. The matrices are set
    // after RenderCameras so that the direct draws below use GUI space and not the camera's view.
    gui.SetOrtho(0.0f, float(size), float(size), 0.0f, -1.0f, 100.0f);
    m_Device->SetProjectionMatrix(gui);
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    // A tint of 128 is about half, which the shader's doubling brings back to the texture's own
    // colour. Pass -1 is accepted although it is no index.
    DrawGUITexture(Rectf(36.0f, 44.0f, 24.0f, 16.0f), rows, ColorRGBA32(128, 128, 128, 128), nullptr, -1);
    // Has to come before the two refused draws, since each of them adds an entry to the log.
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
    // This rectangle would paint white over nearly the whole picture, so the pixel probes below
    // also prove that a refused call draws nothing.
    DrawGUITexture(Rectf(2.0f, 2.0f, 60.0f, 60.0f), white, ColorRGBA32(255, 255, 255, 255), nullptr, 3);
    EXPECT_TRUE(log.Contains(
        "Invalid pass number (3) for Graphics.DrawTexture. Material=Hidden/Internal-GUITexture, npasses=1"))
        << log.ConsoleText();
    DrawGUITexture(Rectf(2.0f, 2.0f, 60.0f, 60.0f), white, ColorRGBA32(255, 255, 255, 255), nullptr, -2);
    EXPECT_TRUE(log.Contains(
        "Invalid pass number (-2) for Graphics.DrawTexture. Material=Hidden/Internal-GUITexture, npasses=1"))
        << "below -1 is no pass either";

    // The pixels are read before EndFrame and flipped, so that row 0 of the picture is its top
    // row.
    std::vector<uint8_t> picture(size_t(size) * size * 4);
    FlipRowsIntoGLES(ReadPixels(size, size), size, size, picture, 0);
    m_Device->EndFrame();
    // x from the left, y from the top of the picture.
    const auto at = [&](int x, int y) {
        const uint8_t* p = &picture[(size_t(y) * size + size_t(x)) * 4];
        return ColorRGBA32(p[0], p[1], p[2], p[3]);
    };
    // The bounds are loose on purpose: they tell the test's colours apart, while the golden holds
    // the exact picture.
    const auto isRed = [](ColorRGBA32 c) { return c.r > 180 && c.g < 80; };
    const auto isGreen = [](ColorRGBA32 c) { return c.g > 160 && c.r < 80; };
    const auto isWhite = [](ColorRGBA32 c) { return c.r > 240 && c.g > 240 && c.b > 240; };
    const auto isBlue = [](ColorRGBA32 c) { return c.b > 200 && c.r < 60; };
    // Red spans x 9..29, green 19..39, both rows 35..55 from the top.
    EXPECT_TRUE(isRed(at(12, 45)));
    EXPECT_TRUE(isGreen(at(24, 45))) << "the larger z draws later";
    EXPECT_FALSE(isWhite(at(13, 13))) << "layer 5 is outside the culling mask";
    // The framed element spans x 31..59, rows 6..26 from the top; its border stays two pixels.
    EXPECT_TRUE(isWhite(at(31, 16)) && isWhite(at(32, 16)));
    // The first and last blue columns: 31 + 2 = 33 on the left and 59 - 2 - 1 = 56 on the right.
    EXPECT_TRUE(isBlue(at(33, 16)) && isBlue(at(56, 16)));
    EXPECT_TRUE(isWhite(at(58, 16)) && isWhite(at(45, 6)) && isWhite(at(45, 25)));
    // The rectangle's top edge shows the texture's top row.
    EXPECT_GT(at(40, 46).g, 200);
    // The rectangle covers rows 44..60, so row 46 falls in its yellow upper half and row 58 in its
    // magenta lower half, whose green is 30.
    EXPECT_LT(at(40, 58).g, 60);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/gui-texture.png", size, size, picture);

    // The elements go before the textures they point to, and the built-in material before its
    // shader.
    for (GameObject* go : made)
        DestroyObjectHighLevel(go);
    GetRenderBufferManager().CleanupAll();
    Object::DestroyObject(GetGUITextureMaterial());
    for (Texture2D* t : {red, green, white, framed, rows})
        Object::DestroyObject(t);
    Object::DestroyObject(shader);
}

TEST_F(GfxDeviceGLESTest, DrawGUITextureHandsTheRoundedRectangleOverAsFloatArrays)
{
    ObjectModelTests::EnsureObjectModelStarted();
    const int size = 32;
    ScopedScreenGLES screen(size, size);
    LogCapture log;
    const ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderGUIRoundedRect);
    Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    // The draw writes its rectangle, widths and radii into the material it is given, so the test
    // keeps its own and reads them back from there.
    Material* material = Material::CreateMaterial(shader, 0);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, size, size));
    Texture2D* white = MakeGUITextureGLES(2, 2, [](int, int) { return ColorRGBA32(255, 255, 255, 255); });

    // No camera runs in this test, so the target is cleared by hand; black lets undrawn pixels
    // read close to 0.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    Matrix4x4f gui;
    gui.SetOrtho(0.0f, float(size), float(size), 0.0f, -1.0f, 100.0f);
    m_Device->SetProjectionMatrix(gui);
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    // A 24 x 24 frame at (4, 4), three pixels wide, corners rounded by 8 (the last radius clamped to 12).
    DrawGUITexture(Rectf(4.0f, 4.0f, 24.0f, 24.0f), white, Rectf(0, 0, 1, 1), 0, 0, 0, 0,
        ColorRGBA32(255, 255, 255, 255), Vector4f(3, 3, 3, 3), Vector4f(8, 8, 8, 40), material, -1);
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();

    // The test sets none of these properties itself; what is found here was stored by the draw.
    // The radius of 40 becomes 12, half of the rectangle's side of 24.
    const ShaderPropertySheet& sheet = material->GetSharedMaterialData()->properties;
    const struct
    {
        const char* name;
        Vector4f values;
    } expected[] = {{"_Rect", Vector4f(4, 4, 24, 24)}, {"_BorderWidths", Vector4f(3, 3, 3, 3)},
        {"_CornerRadiuses", Vector4f(8, 8, 8, 12)}};
    for (const auto& e : expected)
    {
        const int32_t id = FastPropertyName(e.name).index;
        // Find returns a negative index for a missing entry. Vectors and floats are looked up by
        // type, so the same name must miss as a vector and hit as a float.
        EXPECT_LT(sheet.Find(kShaderPropVector, id), 0) << e.name << " is no vector";
        const int found = sheet.Find(kShaderPropFloat, id);
        ASSERT_GE(found, 0) << e.name;
        const int32_t descriptor = sheet.GetOffsetWord(found);
        // Checked with ASSERT because the loop below reads four floats through a raw pointer.
        ASSERT_EQ(4, ShaderPropertySheet::ElementCountOf(descriptor)) << e.name;
        const float* values = static_cast<const float*>(sheet.GetValueData(descriptor));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(e.values[i], values[i]) << e.name << "[" << i << "]";
    }

    std::vector<uint8_t> picture(size_t(size) * size * 4);
    FlipRowsIntoGLES(ReadPixels(size, size), size, size, picture, 0);
    m_Device->EndFrame();
    // One channel is enough, as a white frame is drawn on black.
    const auto red = [&](int x, int y) { return picture[(size_t(y) * size + size_t(x)) * 4]; };
    // The shader reads the arrays: the frame is drawn, its inside and rounded-off corners are not.
    EXPECT_GT(red(5, 16), 240) << "left border";
    // The frame covers pixels 4..27, so its bottom border is rows 25..27.
    EXPECT_GT(red(16, 26), 240) << "bottom border";
    EXPECT_LT(red(16, 16), 10) << "inside the frame";
    // The corner's circle is centred on (12, 12). The centre of pixel (4, 4) is about 10.6 away
    // from it, outside the radius of 8.
    EXPECT_LT(red(4, 4), 10) << "top-left corner rounded off";
    EXPECT_LT(red(27, 27), 10) << "bottom-left corner rounded off";

    Object::DestroyObject(material);
    Object::DestroyObject(white);
    Object::DestroyObject(shader);
}

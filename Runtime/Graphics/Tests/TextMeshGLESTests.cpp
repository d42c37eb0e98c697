// Text in pixels on the OpenGL ES device, in DejaVu Sans through the built-in font shader: the top line is a
// cached text mesh generator drawn twice (through the dynamic buffer, then from its own buffers), the bottom
// line a TextMesh component's hidden mesh; and two GUIText elements drawn by a camera's GUI layer. Compared
// with stored goldens; LUDEX_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // Both tests draw and compare at this size, so changing it means rewriting both goldens. A
    // picture is 96 x 40 x 4 = 15360 bytes.
    constexpr int kTextGoldenWidth = 96;
    constexpr int kTextGoldenHeight = 40;

    // The caller owns the result and ends it with Object::DestroyObject. Neither Reset nor
    // AwakeFromLoad runs here, so DejaVuFont calls them itself where they are needed.
    template<class T>
    T* ProduceForText()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Builds a font from the TrueType file at a fixed system path, so the tests need that font
    // installed. The caller must destroy two objects, the font and the texture made for it here;
    // both tests do so at their end.
    TextRendering::Font* DejaVuFont(int32_t size)
    {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        auto* font = ProduceForText<TextRendering::Font>();
        font->Reset();
        auto* texture = ProduceForText<Texture2D>();
        texture->Reset();
        font->m_Texture = PPtr<Texture>(texture);
        font->m_FontSize = size;
        TextRendering::FontImpl* impl = font->GetImpl();
        impl->m_ConvertCase = TextRendering::kDynamicFontConvertCase;
        impl->m_FontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        impl->m_FontNames.push_back(core::string("DejaVu Sans"));
        // Awake comes last, once the texture, size, font bytes and name are in place for it to
        // work from.
        font->AwakeFromLoad(0);
        return font;
    }

    // Scales first and then moves, so the offset itself is not mirrored: a point (px, py) lands at
    // (x + px, y + yScale * py). With Placement(4, 36, -1) the layout point (10, 5) goes to (14,
    // 31).
    Matrix4x4f Placement(float x, float y, float yScale)
    {
        Matrix4x4f translate, scale;
        translate.SetTranslate(Vector3f(x, y, 0.0f));
        scale.SetScale(Vector3f(1.0f, yScale, 1.0f));
        return translate *= scale;
    }

    // The mesh's positions, colours and first uvs as text vertices through the dynamic buffer.
    void DrawTextMeshVertices(GfxDevice& device, const Mesh& mesh)
    {
        const uint32_t count = mesh.GetVertexCount();
        std::vector<TextVertex> vertices(count);
        for (uint32_t i = 0; i < count; ++i)
            vertices[i] = TextVertex{mesh.GetPositions()[i], mesh.GetColors()[i], mesh.GetUVs(0)[i]};
        // The offsets must agree with TextVertex, because its bytes are copied raw into the chunk:
        // three position floats fill bytes 0 to 11, four colour bytes 12 to 15, and two uv floats
        // 16 to 23.
        VertexChannelsInfo layout = {};
        layout.channels[kVertexPosition] = ChannelInfo{0, 0, kVertexFormatFloat32, 3};
        layout.channels[kVertexColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
        layout.channels[kVertexTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat32, 2};
        DynamicVBO& vbo = device.GetDynamicVBO();
        void* out = nullptr;
        void* indices = nullptr;
        // The chunk is asked for as quads with an index count of 0, so four consecutive vertices
        // make one glyph. A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(DynamicVBO::GetTriangleChunk(vbo, sizeof(TextVertex), count, 0, kPrimitiveQuads, &out, &indices));
        std::memcpy(out, vertices.data(), vertices.size() * sizeof(TextVertex));
        // The chunk has to be filled and released with its real vertex count before it can be
        // drawn.
        vbo.ReleaseChunk(count, 0);
        vbo.DrawChunk(device.GetVertexDeclaration(layout));
    }
}

// Draws the same two lines in two frames. The generator changes its drawing path between them, so
// equal frames prove both paths agree, and the second frame is then held against the golden.
TEST_F(GfxDeviceGLESTest, TextMeshGeneratorAndTextMeshDrawDejaVuText)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // The generator cache is global. It is emptied first so that the generator starts undrawn,
    // which the buffer check in frame 0 relies on, and again at the end, before the font its
    // settings point to is destroyed.
    ClearTextMeshGenerators();
    LogCapture log;
    TextRendering::Font* font = DejaVuFont(16);
    const ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderFont);
    Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    Material* material = Material::CreateMaterial(shader, 0);
    // The material is made by hand here, so it must be given the font's texture before the shader
    // can sample any glyphs.
    material->SetTexture(FastPropertyName("_MainTex").index, font->GetFontTexture());

    const uint16_t text[] = {'L', 'u', 'd', 'e', 'x', ' ', 'g', 'o'};
    TextMeshGeneratorSettings settings;
    settings.font = font;
    settings.flags = TextMeshGenerator::kPixelCorrect;
    settings.color = ColorRGBA32(255, 220, 120, 255);
    TextMeshGenerator* generator = GetTextMeshGenerator(text, 8, settings);
    ASSERT_NE(nullptr, generator);
    // Eight code units give seven glyphs, since the space has nothing to draw.
    ASSERT_EQ(7, generator->GetGlyphCount());

    GameObject& go = CreateGameObject("Text Mesh", "Transform", nullptr);
    auto* textMesh = static_cast<TextRenderingPrivate::TextMesh*>(
        AddComponent(go, TypeOf<TextRenderingPrivate::TextMesh>()));
    textMesh->m_CharacterSize = 10.0f;  // one unit per layout pixel at the font's pixel scale 0.1
    textMesh->m_Color = ColorRGBA32(120, 200, 255, 255);
    textMesh->SetFont(font);
    textMesh->SetText(core::string("TextMesh"));
    ASSERT_NE(nullptr, textMesh->GetMesh());
    // Eight letters at four vertices each.
    ASSERT_EQ(32u, textMesh->GetMesh()->GetVertexCount());

    ColorTarget(kTextGoldenWidth, kTextGoldenHeight);
    Matrix4x4f projection, identity;
    // One world unit is one pixel with the origin at the bottom left, so the offsets given to
    // Placement are pixel positions.
    projection.SetOrtho(0.0f, float(kTextGoldenWidth), 0.0f, float(kTextGoldenHeight), -1.0f, 100.0f);
    identity.SetIdentity();
    std::vector<std::vector<uint8_t>> frames;
    for (int frame = 0; frame < 2; ++frame)
    {
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0.05f, 0.05f, 0.1f, 1), 1.0f, 0);
        m_Device->SetProjectionMatrix(projection);
        m_Device->SetViewMatrix(identity);
        ShaderPassContext context;
        // Layout y grows downward: mirrored at the top line's origin.
        m_Device->SetWorldMatrix(Placement(4.0f, 36.0f, -1.0f));
        ASSERT_GE(material->SetPassWithShader(0, context, 0), 0);
        generator->Render(*m_Device, 0);
        // The mesh is mirrored already.
        m_Device->SetWorldMatrix(Placement(4.0f, 16.0f, 1.0f));
        ASSERT_GE(material->SetPassWithShader(0, context, 0), 0);
        DrawTextMeshVertices(*m_Device, *textMesh->GetMesh());
        frames.push_back(ReadPixels(kTextGoldenWidth, kTextGoldenHeight));
        // The first Render leaves the generator without buffers of its own; the second one creates
        // them.
        EXPECT_EQ(frame == 0 ? false : true, generator->HasGpuBuffers());
    }
    EXPECT_TRUE(generator->IsUploaded());
    EXPECT_TRUE(frames[0] == frames[1]) << "the generator's own buffers draw what the dynamic buffer drew";
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);

    std::vector<uint8_t> picture(frames[1].size());
    // The device returns the bottom row first, while the picture compared with the golden starts
    // at the top.
    FlipRowsIntoGLES(frames[1], kTextGoldenWidth, kTextGoldenHeight, picture, 0);
    // Both lines have lit pixels in their own colour.
    int warm = 0, cool = 0;
    // A fully covered pixel of the generator's line has red 255 and blue 120 and counts as warm;
    // one of the TextMesh line has red 120 and blue 255 and counts as cool. The background, about
    // 13 in red and 26 in blue, is neither. Four bytes make a pixel.
    for (size_t i = 0; i < picture.size(); i += 4)
    {
        warm += picture[i] > 200 && picture[i + 2] < 140;
        cool += picture[i + 2] > 200 && picture[i] < 140;
    }
    EXPECT_GT(warm, 20);
    EXPECT_GT(cool, 20);
    ExpectMatchesGoldenGLES(std::string(LudexTestSourcePath("Modules/TextRendering/Tests/Golden")) + "/text-mesh.png",
        kTextGoldenWidth, kTextGoldenHeight, picture);

    // Users go before what they use: the game object and the generators before the font, the
    // material before its shader and texture.
    DestroyObjectHighLevel(&go);
    ClearTextMeshGenerators();
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
    // Taken out before the font is destroyed, because the pointer is a member of the font.
    Texture* texture = font->m_Texture;
    Object::DestroyObject(font);
    Object::DestroyObject(texture);
}

// Issues no draw of its own: RenderCameras renders the camera, whose GUILayer component draws both
// GUIText elements. This covers placement by viewport position as well as the glyphs.
TEST_F(GfxDeviceGLESTest, GUITextElementsDrawOverTheCameraThroughItsGUILayer)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ClearTextMeshGenerators();
    // Element positions are fractions of the screen, so the screen must have the golden's size for
    // the text to land on the same pixels.
    ScopedScreenGLES screen(kTextGoldenWidth, kTextGoldenHeight);
    LogCapture log;
    TextRendering::Font* font = DejaVuFont(16);
    const ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderFont);
    Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetTexture(FastPropertyName("_MainTex").index, font->GetFontTexture());
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kTextGoldenWidth, kTextGoldenHeight));

    GameObject& cameraObject = CreateGameObject("GUI Camera", "Transform", "Camera", "GUILayer", nullptr);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.05f, 0.05f, 0.1f, 1));
    // Pixel-correct, hanging from its position at the top left.
    GameObject& pixelObject = CreateGameObject("Pixel Text", "Transform", nullptr);
    // On the 96 x 40 screen this is 4.8 pixels from the left and 38 from the bottom.
    pixelObject.QueryTransform()->SetPosition(Vector3f(0.05f, 0.95f, 0.0f));
    auto* pixel = static_cast<TextRenderingPrivate::GUIText*>(
        AddComponent(pixelObject, TypeOf<TextRenderingPrivate::GUIText>()));
    pixel->SetText(core::string("GUI"));
    // Viewport-scaled: 0.96 pixels a layout unit both ways on this screen, centred on its position.
    GameObject& scaledObject = CreateGameObject("Scaled Text", "Transform", nullptr);
    scaledObject.QueryTransform()->SetPosition(Vector3f(0.6f, 0.3f, 1.0f));
    // 2.0 x 96 and 4.8 x 40 both give 192, so the unequal scales cancel the screen's aspect ratio
    // and the letters keep their proportions.
    scaledObject.QueryTransform()->SetLocalScale(Vector3f(2.0f, 4.8f, 1.0f));
    auto* scaled = static_cast<TextRenderingPrivate::GUIText*>(
        AddComponent(scaledObject, TypeOf<TextRenderingPrivate::GUIText>()));
    scaled->SetText(core::string("text"));
    scaled->m_PixelCorrect = false;
    scaled->m_Anchor = 4;
    for (auto* element : {pixel, scaled})
    {
        element->SetFont(font);
        element->SetMaterial(material);
    }
    pixel->m_Color = ColorRGBA32(255, 220, 120, 255);
    scaled->m_Color = ColorRGBA32(120, 200, 255, 255);

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    std::vector<uint8_t> picture(size_t(kTextGoldenWidth) * kTextGoldenHeight * 4);
    // Read before EndFrame, since a back buffer's contents need not survive the end of the frame.
    FlipRowsIntoGLES(ReadPixels(kTextGoldenWidth, kTextGoldenHeight), kTextGoldenWidth, kTextGoldenHeight, picture, 0);
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    int warm = 0, cool = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
    {
        warm += picture[i] > 200 && picture[i + 2] < 140;
        cool += picture[i + 2] > 200 && picture[i] < 140;
    }
    EXPECT_GT(warm, 20);
    EXPECT_GT(cool, 20);
    ExpectMatchesGoldenGLES(std::string(LudexTestSourcePath("Modules/TextRendering/Tests/Golden")) + "/gui-text.png",
        kTextGoldenWidth, kTextGoldenHeight, picture);

    for (GameObject* go : {&cameraObject, &pixelObject, &scaledObject})
        DestroyObjectHighLevel(go);
    // The render buffer pool is global, so whatever the camera left in it is freed here and not
    // carried into the next test.
    GetRenderBufferManager().CleanupAll();
    ClearTextMeshGenerators();
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
    Texture* texture = font->m_Texture;
    Object::DestroyObject(font);
    Object::DestroyObject(texture);
}

// A GUI text on the OpenGL ES device whose layout outgrows its dynamic font's texture: the script the
// rebuild runs destroys the element's own material, and the element is drawn with the font's material.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.TextRenderingModule/TextRenderingModule.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    constexpr int kWidth = 160;
    constexpr int kHeight = 64;

    // The state is static because the delegate is bound to a plain static function at compile time
    // and carries no instance, so the test hands over its material and reads the results through
    // these fields.
    struct DestroyMaterialOnRebuild
    {
        static inline Material* material = nullptr;
        static inline int calls = 0;
        static void OnOwnCallback()
        {
            // Counts each invocation, including later ones that find no material left to destroy.
            ++calls;
            if (material != nullptr)
                Object::DestroyObject(material);
            // Clearing the pointer keeps a second rebuild from destroying the same material twice,
            // and lets the test check that the destruction took place.
            material = nullptr;
        }
    };

    // Materials made here share the font's texture and differ only in _Color, so the colour of the
    // drawn pixels tells which one was used.
    Material* FontMaterial(Shader* shader, TextRendering::Font& font, const ColorRGBAf& color)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetTexture(FastPropertyName("_MainTex").index, font.GetFontTexture());
        material->SetColor(FastPropertyName("_Color").index, color);
        return material;
    }
}

TEST(GUITextGLES, AGUITextIsDrawnWithTheMaterialLeftByTheScriptsItsLayoutRan)
{
    // Filled when the device starts and handed back to StopTestDeviceGLES at the end; the skip
    // below comes before any other setup, so it leaves nothing to tear down.
    GraphicsCaps savedCaps;
    std::string reason;
    GfxDeviceGLES* device = StartTestDeviceGLES(savedCaps, reason);
    if (device == nullptr)
        GTEST_SKIP() << reason;
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextRenderingModule.dll");
    ClearTextMeshGenerators();
    ScopedScreenGLES screen(kWidth, kHeight);
    LogCapture log;
    TextRendering::Font* font = TextRenderingTests::MakeDynamicFont(TextRenderingTests::kDejaVuSans, 16);
    const ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderFont);
    Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    // White marks the element's own material, which the callback destroys; green marks the font's
    // material, which has to outlive the draw.
    Material* own = FontMaterial(shader, *font, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    Material* fontsOwn = FontMaterial(shader, *font, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    font->m_DefaultMaterial.instanceID = fontsOwn->GetInstanceID();
    auto* managed = static_cast<LudexEngine::Font*>(ToOstrel(Scripting::GetManagedWrapper(font)));
    managed->textureRebuildCallback =
        ostrel::NewDelegate<LudexEngine::Font::FontTextureRebuildCallback, &DestroyMaterialOnRebuild::OnOwnCallback>();
    // The statics outlive a single run of the test, so both are set again here, before the text is
    // given its content and font.
    DestroyMaterialOnRebuild::material = own;
    DestroyMaterialOnRebuild::calls = 0;
    std::vector<RenderSurfaceHandle> surfaces;
    ASSERT_TRUE(UseBackBufferGLES(*device, surfaces, kWidth, kHeight));

    GameObject& cameraObject = CreateGameObject("GUI Camera", "Transform", "Camera", "GUILayer", nullptr);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    // Black passes neither of the colour tests below, so the background adds nothing to the
    // counts.
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    GameObject& textObject = CreateGameObject("GUI Text", "Transform", nullptr);
    textObject.QueryTransform()->SetPosition(Vector3f(0.02f, 0.95f, 0.0f));
    auto* text = static_cast<TextRenderingPrivate::GUIText*>(
        AddComponent(textObject, TypeOf<TextRenderingPrivate::GUIText>()));
    // Every printable character at a large size does not fit the font's first texture.
    std::string printable;
    // Runs from '!' (33) to '~' (126), 94 characters without the space; c stops at 127, which
    // still fits a signed char.
    for (char c = 33; c < 127; ++c)
        printable += c;
    text->SetText(core::string(printable.c_str()));
    text->m_FontSize = 40;
    text->SetFont(font);
    text->SetMaterial(own);

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    // 160 * 64 * 4 = 40960 bytes, zeroed so that pixels a failed readback leaves unwritten count
    // as neither green nor white.
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 4, 0);
    ImageReference image(kWidth, kHeight, kWidth * 4, kTexFormatRGBA32, picture.data());
    EXPECT_TRUE(device->ReadbackImage(image, 0, 0, kWidth, kHeight, 0, 0));
    device->EndFrame();
    // A lower bound, since the texture may be rebuilt more than once while the text is laid out.
    EXPECT_GE(DestroyMaterialOnRebuild::calls, 1) << "the layout rebuilt the font's texture";
    EXPECT_EQ(nullptr, DestroyMaterialOnRebuild::material);
    int green = 0, white = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
    {
        // Each comparison adds 0 or 1. A pixel of (0, 255, 0) counts as green, (255, 255, 255)
        // only as white, and a faint glyph edge such as (0, 100, 0) as neither.
        green += picture[i + 1] > 150 && picture[i] < 60 && picture[i + 2] < 60;
        white += picture[i] > 150 && picture[i + 1] > 150 && picture[i + 2] > 150;
    }
    EXPECT_GT(green, 20) << "drawn with the font's material";
    EXPECT_EQ(0, white) << "nothing of the destroyed material";

    // Detached first, so that nothing in the teardown can call back into the test's statics.
    managed->textureRebuildCallback = nullptr;
    for (GameObject* go : {&cameraObject, &textObject})
        DestroyObjectHighLevel(go);
    GetRenderBufferManager().CleanupAll();
    ClearTextMeshGenerators();
    // Only the font's material is destroyed here, after the objects that drew with it; the
    // element's own went in the callback.
    Object::DestroyObject(fontsOwn);
    Object::DestroyObject(shader);
    TextRenderingTests::DestroyFont(font);
    Object::DestroyObject(mono);
    for (RenderSurfaceHandle& surface : surfaces)
    {
        // The texture ID is copied out before the surface is destroyed, because it is still needed
        // afterwards to free the ID.
        const TextureID id = surface.object->textureID;
        device->DestroyRenderSurface(surface);
        device->FreeTextureID(id);
    }
    StopTestDeviceGLES(device, savedCaps);
}

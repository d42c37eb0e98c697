// A UI text on a canvas (with a fallback font drawn through its sub-mesh child) and a 3-D text, each
// built by its component's own rebuild (the canvas update and the cameras' pre-cull), drawn from the
// meshes the components filled in DejaVu through the built-in font shader on the OpenGL ES device, and
// compared with a stored golden (LUDEX_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Managed/Fontrix/FontrixComponents.h"
#include "Managed/Fontrix/Tests/FontrixLayoutTestSupport.h"
#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/UI/Canvas.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Tests/FontrixGLESTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // Renders two text components end to end and checks the picture. The test prepares a main font
    // and a fallback, creates a canvas text and a world text through the fixture, triggers both
    // rebuilds, and then draws each component's own mesh and its fallback sub-mesh with the atlas
    // that belongs to it. The pixels are read back, counted by colour and compared with the golden
    // image. The order matters: fonts and fallback list before the texts, rebuilds before the
    // meshes are read, and the material before any DrawMesh.
    constexpr int kWidth = 160;
    constexpr int kHeight = 96;

    class FontrixComponentsGLESTest : public FontrixGLESTest
    {
    protected:
        void TearDown() override
        {
            // The manager is null when SetUp stopped early for want of a device; then there is
            // nothing to destroy.
            if (m_Manager != nullptr)
            {
                // Newest first, and looked up by ID, because an object may already have gone
                // together with its parent. A stale ID just yields null and is skipped.
                for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                    if (Object* object = Object::FindInstanceIDInMemory(*it, false))
                        DestroyObjectHighLevel(object);
                // The loop walks a copy of the ID list, so destroying a script cannot disturb the
                // iteration.
                const dynamic_array<int32_t> scripts(m_Manager->GetScripts());
                for (int32_t id : scripts)
                    if (Object* script = Object::FindInstanceIDInMemory(id, false))
                        DestroyObjectHighLevel(script);
            }
            // Comes last because the base class destroys the manager, whose script list is read
            // above.
            FontrixGLESTest::TearDown();
        }

        GameObject* Rect(const char* name, GameObject* parent, float w, float h)
        {
            GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
            // The ID is recorded right after creation, so TearDown finds the object even if the
            // test stops at a failed assertion.
            m_Objects.push_back(go.GetInstanceID());
            if (parent != nullptr)
                go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
            go.QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(w, h));
            return &go;
        }
        // A text component of the class on a new object, given its font and text before it wakes.
        template<typename T>
        T* Text(const char* className, GameObject* parent, const char16_t* text, Fontrix::FNX_FontAsset* font,
            float width, float height)
        {
            GameObject* go = Rect(className, parent, width, height);
            // The object is inactive while the component is added and filled in. Otherwise the
            // component could wake without its font and text; Activate below wakes it once
            // everything is set.
            go->Deactivate(0);
            MonoScript* script = CreateMonoScriptForClass(Scripting::FindClass("Fontrix.dll", "Fontrix", className));
            m_Objects.push_back(script->GetInstanceID());
            auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(*go, TypeOf<MonoBehaviour>()));
            behaviour->SetScript(script);
            // The managed instance is fetched after SetScript, which gives the behaviour its
            // class. The cast is unchecked, so T has to be the type that className names.
            auto* component = reinterpret_cast<T*>(behaviour->GetInstance());
            component->m_fontAsset = font;
            component->m_fontSize = 14.0f;
            component->m_alignment = 257;  // top left
            component->m_richText = true;
            // The length is in UTF-16 units, not characters; a character outside the basic plane
            // would count as two.
            component->m_text = ostrel::NewStringUTF16(text, int32_t(std::char_traits<char16_t>::length(text)));
            go->Activate();
            return component;
        }
        static void ShowAtlas(Fontrix::FNX_FontAsset* font)
        {
            // Goes from the managed texture to the native object behind it. The first atlas
            // texture is the one used, here and in DrawMesh.
            auto* atlas = static_cast<Texture2D*>(static_cast<Object*>((*font->m_atlasTextures)[0]->m_CachedPtr.value));
            atlas->Apply(false, false);
        }
        // The quads of a mesh the component filled (four vertices each), drawn with the font's atlas.
        void DrawMesh(LudexEngine::Mesh* mesh, Fontrix::FNX_FontAsset* font, const Matrix4x4f& world)
        {
            const int64_t count = mesh->get_vertices()->Length();
            // A failed assertion leaves this helper but not the test, which goes on to the next
            // mesh.
            ASSERT_GT(count, 0);
            auto* atlas = static_cast<Texture2D*>(static_cast<Object*>((*font->m_atlasTextures)[0]->m_CachedPtr.value));
            // All meshes share one material, so the atlas must be set anew for each call, and
            // before the pass is applied. Otherwise fallback glyphs would be drawn from the main
            // font's atlas.
            m_Material->SetTexture(FastPropertyName("_MainTex").index, atlas);
            m_Device->SetWorldMatrix(world);
            ShaderPassContext context;
            ASSERT_GE(m_Material->SetPassWithShader(0, context, 0), 0);
            // One count, taken from the positions, is used for all three arrays, so colours and
            // coordinates must be at least as long.
            DrawQuads(mesh->get_vertices(), mesh->get_colors32(), mesh->get_uv(), count);
        }

        // Set by the test once the shader is loaded; DrawMesh dereferences it without a check.
        Material* m_Material = nullptr;
        std::vector<int32_t> m_Objects;
    };
}

TEST_F(FontrixComponentsGLESTest, UiAndWorldTextDrawTheMeshesTheirComponentsBuilt)
{
    LogCapture log;
    // The character set leaves out the accented letters on purpose. The serif asset holds exactly
    // the three that the texts use, which forces the fallback path.
    Fontrix::FNX_FontAsset* font = FontrixFuzz::DejaVuAsset("DejaVuSans.ttf",
        U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ _.,-\u2026", 256, 4117);
    Fontrix::FNX_FontAsset* serif = FontrixFuzz::DejaVuAsset("DejaVuSerif.ttf", U"\u00E9\u00E8\u00EA", 128, 4117);
    ASSERT_NE(nullptr, font);
    ASSERT_NE(nullptr, serif);
    font->m_fallbackFontAssetTable = ostrel::New<System::Collections::Generic::List<Fontrix::FNX_FontAsset*>>();
    font->m_fallbackFontAssetTable->Add(serif);
    ShowAtlas(font);
    ShowAtlas(serif);

    GameObject* canvas = Rect("Canvas", nullptr, float(kWidth), float(kHeight));
    AddComponent(*canvas, TypeOf<UI::Canvas>());
    auto* ui = Text<Fontrix::FNX_UIText>("FNX_UIText", canvas,
        u"UI <color=#FF9040>caf\u00E9</color> cr\u00E8me <b>bold</b>", font, float(kWidth - 8), 40);
    // The rectangle is 15.2 by 4 units, which the scale of 10 used for drawing turns into 152 by
    // 40 pixels, the size of the UI text.
    auto* world = Text<Fontrix::FNX_MeshText>("FNX_MeshText", nullptr, u"World <i>text</i> f\u00EAte", font,
        float(kWidth - 8) / 10.0f, 4.0f);
    ASSERT_TRUE(ui->m_isAwake);
    ASSERT_TRUE(world->m_isAwake);
    // These two calls stand in for a frame: the first rebuilds the canvas text, the second the 3-D
    // text. Without them the checks and draws below would have no built meshes to use.
    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();
    LudexEngine::Camera::FireOnPreCull(nullptr);
    ASSERT_EQ(2, ui->m_textInfo->materialCount) << "the accented letters come from the fallback font";
    ASSERT_EQ(2, world->m_textInfo->materialCount);
    // Index 1 is the sub-mesh of the second material, the fallback font; the main font's quads are
    // in the component's own m_mesh.
    ASSERT_NE(nullptr, (*ui->m_subMeshes)[1].Get());
    ASSERT_NE(nullptr, (*world->m_subMeshes)[1].Get());

    const ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderFont);
    Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    m_Material = Material::CreateMaterial(shader, 0);

    ColorTarget(kWidth, kHeight);
    Matrix4x4f projection, identity;
    // One unit is one pixel, with the origin at the bottom left.
    projection.SetOrtho(0.0f, float(kWidth), 0.0f, float(kHeight), -100.0f, 100.0f);
    identity.SetIdentity();
    // The background is about 13 of 255 in red and green, far below the thresholds of both pixel
    // counters.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.05f, 0.05f, 0.1f, 1), 1.0f, 0);
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(identity);
    // The UI text's rectangle is centred on its pivot: its top left at (4, kHeight - 4).
    Matrix4x4f uiPlace;
    // The centre is at (80, 72). Half of the 152 by 40 rectangle reaches left to x = 4 and up to y
    // = 92, which is kHeight - 4.
    uiPlace.SetTranslate(Vector3f(float(kWidth) * 0.5f, float(kHeight) - 24.0f, 0.0f));
    DrawMesh(ui->m_mesh, font, uiPlace);
    DrawMesh((*ui->m_subMeshes)[1]->get_mesh(), serif, uiPlace);
    // 3-D text is built in world units (a tenth of the point size, in a rectangle a tenth the size): scaled
    // up and turned a little.
    Matrix4x4f worldScaled;
    worldScaled.SetTRS(Vector3f(float(kWidth) * 0.5f, 26.0f, 0.0f), AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.17f),
        Vector3f(10.0f, 10.0f, 10.0f));
    DrawMesh(world->m_mesh, font, worldScaled);
    DrawMesh((*world->m_subMeshes)[1]->get_mesh(), serif, worldScaled);

    const std::vector<uint8_t> rows = ReadPixels(kWidth, kHeight);
    std::vector<uint8_t> picture(rows.size());
    // Reverses the row order of the pixels read back, giving the orientation in which the golden
    // is compared.
    FlipRowsIntoGLES(rows, kWidth, kHeight, picture, 0);
    int warm = 0, lit = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
    {
        // The tag colour FF9040 is 255, 144, 64 and passes all three tests. White text fails on
        // blue and is counted by the next line instead; no pixel can count for both.
        warm += picture[i] > 200 && picture[i + 1] > 100 && picture[i + 2] < 100;
        lit += picture[i] > 200 && picture[i + 1] > 200 && picture[i + 2] > 200;
    }
    EXPECT_GT(warm, 10) << "the colour tag reaches the UI text's vertices";
    EXPECT_GT(lit, 100);
    ExpectMatchesGoldenGLES(std::string(LudexTestSourcePath("Managed/Fontrix/Tests/Golden")) + "/text-components.png",
        kWidth, kHeight, picture);
    // The material and shader are not in m_Objects, so the test destroys them itself, the material
    // before the shader it was created from.
    Object::DestroyObject(m_Material);
    Object::DestroyObject(shader);
}

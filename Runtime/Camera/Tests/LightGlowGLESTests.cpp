// A halo and a lens flare on the OpenGL ES device: a 64x64 camera with a flare layer sees a light
// with a halo on the left and a light with a one-element flare on the right, both 10 units ahead.
// The halo is an octagon fading from its centre, the flare a square of its 2x2 texture (lighter
// top row) at the light. The picture is compared with a stored golden (LUDEX_UPDATE_GOLDEN=1
// rewrites it) and probed pixel by pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Tests/GeneratedTexturesTestSupport.h"
#include "Runtime/Resources/Tests/BuiltinResourcesTestSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // Draws one halo and one lens flare through a real camera on the OpenGL ES device and checks
    // the pixels. The fixture puts a halo and a flare shader into the graphics settings' two
    // slots, RenderGlowScene builds the scene and returns the picture, and each test probes it and
    // compares it with its golden. One test uses small shaders written here, the other the
    // built-in ones. UseSlotShaders must come before RenderGlowScene, since the camera draws with
    // whatever the slots hold.
    constexpr int kGlowSceneSize = 64;

    // Shared by both shaders. The text ends inside the open FRAGMENT block, and LoadGlowShaderGLES
    // appends the rest of it with the closing #endif.
    const char* const kGlowVertex = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
precision highp float;
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
)";

    // Builds a one-pass shader in memory from the shared vertex code and the given main function,
    // then loads it as a serialized asset. Only the flare variant declares _FlareTexture, so the
    // halo shader has no texture to bind.
    Shader* LoadGlowShaderGLES(const char* name, const char* fragment, bool flare)
    {
        ShaderFixtureWriter writer(name, kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"Queue", "Transparent"}});
        SerializedPass& pass = writer.Pass(subShader, "");
        // No culling and no depth writes: the glow shapes show whichever way they are wound and do
        // not hide each other by depth.
        pass.m_State.culling = SerializedShaderFloatValue{0.0f};
        pass.m_State.zWrite = SerializedShaderFloatValue{0.0f};
        const std::string code = std::string(kGlowVertex) +
            (flare ? "uniform mediump sampler2D _FlareTexture;\n" : "") + fragment + "\n#endif\n";
        writer.Variant(pass, code, {}, {}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }
}

class LightGlowGLESTest : public GfxDeviceGLESTest
{
public:
    void SetUp() override
    {
        // The device comes first, as the later steps need it, and the slots are saved last,
        // because they are read through the graphics settings, which may only just have been
        // added.
        GfxDeviceGLESTest::SetUp();
        ObjectModelTests::EnsureObjectModelStarted();
        m_Screen = new ScopedScreenGLES(kGlowSceneSize, kGlowSceneSize);
        m_OwnSettings = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
        m_SavedHalo = HaloSlot();
        m_SavedFlare = FlareSlot();
    }
    void TearDown() override
    {
        // The camera and lights go before the flare, texture and shaders that they draw with.
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        GetRenderBufferManager().CleanupAll();
        // The slots belong to the shared settings, so they get their old shaders back before this
        // test's shaders are destroyed and before the settings may be removed.
        HaloSlot() = m_SavedHalo;
        FlareSlot() = m_SavedFlare;
        // A test that stops early leaves some of these null. The flare goes before the texture it
        // refers to.
        for (Object* object : std::vector<Object*>{m_Flare, m_Texture, m_HaloShader, m_FlareShader})
            if (object != nullptr)
                Object::DestroyObject(object);
        RemoveManagerGLES(m_OwnSettings, kGraphicsSettings);
        delete m_Screen;
        GfxDeviceGLESTest::TearDown();
    }
    // Returns a reference into the settings, so the slot can be saved, changed and restored
    // through it.
    static BuiltinShaderSettings& HaloSlot()
    {
        return GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLightHalo);
    }
    static BuiltinShaderSettings& FlareSlot()
    {
        return GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLensFlare);
    }
    void UseSlotShaders(Shader* halo, Shader* flare)
    {
        // Stored before the checks, so that TearDown destroys both shaders even if one is not
        // supported.
        m_HaloShader = halo;
        m_FlareShader = flare;
        ASSERT_TRUE(halo->IsSupported()) << m_Log.ConsoleText();
        ASSERT_TRUE(flare->IsSupported()) << m_Log.ConsoleText();
        HaloSlot().m_Shader = halo->GetInstanceID();
        FlareSlot().m_Shader = flare->GetInstanceID();
    }
    // Hands the object to TearDown for destruction and returns it, so creation and component
    // lookup fit in one expression.
    GameObject& Add(GameObject& go)
    {
        m_Objects.push_back(&go);
        return go;
    }

    // The two lights seen by a 64x64 camera with a flare layer, drawn with the slots' shaders; the
    // picture top row first.
    std::vector<uint8_t> RenderGlowScene()
    {
        m_Texture = MakeSkyFaceTextureGLES(0, 120, 255);
        m_Flare = ObjectModelTests::NewTestObject<Flare>();
        m_Flare->m_FlareTexture = m_Texture->GetInstanceID();
        m_Flare->m_TextureLayout = kFlareLayout1x1;
        m_Flare->m_UseFog = false;
        m_Flare->m_Elements.resize(1);
        m_Flare->m_Elements[0].size = 20.0f;
        EXPECT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kGlowSceneSize, kGlowSceneSize));

        GameObject& cameraObject = Add(CreateGameObject("Camera", "Transform", "Camera", "FlareLayer", nullptr));
        Camera& camera = *cameraObject.QueryComponent<Camera>();
        // The vertical angle fixes the scale of the probes: at distance 10 the picture reaches 10
        // * tan(30 degrees), about 5.77, up and down from its centre.
        camera.SetFieldOfView(60.0f);
        camera.SetFarClipPlane(50.0f);
        camera.SetClearFlags(kCameraClearSolidColor);
        // A black background, so whatever is lit in the picture comes from the halo or the flare.
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1));
        // A halo of size 1.5 (range 3 at strength 0.5) on the left, the flare on the right.
        Light& haloLight = *Add(CreateGameObject("Halo", "Transform", "Light", nullptr)).QueryComponent<Light>();
        haloLight.GetGameObject().QueryTransform()->SetPosition(Vector3f(-2.5f, 0, 10));
        haloLight.SetColor(ColorRGBAf(1, 0.5f, 0, 1));
        haloLight.GetWritableData().m_Range = 3.0f;
        haloLight.GetWritableData().m_DrawHalo = true;
        // The range and the halo flag were written straight into the light's data, so the derived
        // values are refreshed before rendering.
        haloLight.Precalc();
        Light& flareLight = *Add(CreateGameObject("Flare", "Transform", "Light", nullptr)).QueryComponent<Light>();
        flareLight.GetGameObject().QueryTransform()->SetPosition(Vector3f(2.5f, 0, 10));
        flareLight.SetFlare(m_Flare->GetInstanceID());

        GetRenderManager().RenderCameras(0, nullptr, nullptr);
        std::vector<uint8_t> picture(size_t(kGlowSceneSize) * kGlowSceneSize * 4);
        // The device returns the bottom row first; the rows are flipped to match the golden image.
        // The read takes place before EndFrame closes the frame.
        FlipRowsIntoGLES(ReadPixels(kGlowSceneSize, kGlowSceneSize), kGlowSceneSize, kGlowSceneSize, picture, 0);
        m_Device->EndFrame();
        return picture;
    }

    ScopedScreenGLES* m_Screen = nullptr;
    GraphicsSettings* m_OwnSettings = nullptr;
    BuiltinShaderSettings m_SavedHalo;
    BuiltinShaderSettings m_SavedFlare;
    // Captures from the fixture's construction on, so the tests' check for an empty log covers
    // SetUp and shader loading too.
    LogCapture m_Log;
    Shader* m_HaloShader = nullptr;
    Shader* m_FlareShader = nullptr;
    Texture2D* m_Texture = nullptr;
    Flare* m_Flare = nullptr;
    std::vector<GameObject*> m_Objects;
};

TEST_F(LightGlowGLESTest, AHaloAndALensFlareAreDrawnAroundTheirLights)
{
    // The halo's factor f is 1 at the middle of the texture square and 0 from a distance of 0.5
    // on. The flare shader multiplies its texture by the vertex colour, which leaves the texture
    // unchanged for a white light.
    UseSlotShaders(
        LoadGlowShaderGLES("Test/Halo",
            "void main()\n{\n    float f = clamp(1.0 - 2.0 * length(vs_TEXCOORD0 - vec2(0.5)), 0.0, 1.0);\n"
            "    SV_Target0 = vec4(vs_COLOR0.rgb * f, 1.0);\n}",
            false),
        LoadGlowShaderGLES("Test/Flare",
            "void main()\n{\n    SV_Target0 = vec4(texture(_FlareTexture, vs_TEXCOORD0).rgb * vs_COLOR0.rgb, 1.0);\n}",
            true));
    const std::vector<uint8_t> picture = RenderGlowScene();
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);

    // World (x, y) at z 10 to the pixel the camera shows it at (rows top first).
    const float halfHeight = 10.0f * 0.57735027f;
    auto pixel = [&](float x, float y) {
        // For the halo at x = -2.5: (-2.5 / 5.77 + 1) * 0.5 * 64 is 18.1, so column 18. For y the
        // sign is turned, as row 0 is the top: y = 1 gives 26.5, so row 26.
        const int px = int((x / halfHeight + 1.0f) * 0.5f * kGlowSceneSize);
        const int py = int((1.0f - y / halfHeight) * 0.5f * kGlowSceneSize);
        const uint8_t* p = &picture[(size_t(py) * kGlowSceneSize + size_t(px)) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    struct Probe
    {
        const char* what;
        float x, y;
        int rgb[3];
        // The halo changes from pixel to pixel and the probed pixel's middle is not exactly the
        // light's position, so it gets a wide margin. The flare's colours and the background are
        // flat and need only a few steps.
        int tolerance;
    } probes[] = {
        {"the halo's centre: the light's colour times the strength", -2.5f, 0.0f, {128, 64, 0}, 20},
        {"the halo's faded rim", -2.5f, 1.4f, {0, 0, 0}, 24},
        {"the flare's lighter top row", 2.5f, 1.0f, {128, 188, 255}, 3},
        {"the flare's bottom row", 2.5f, -1.0f, {0, 120, 255}, 3},
        {"between them", 0.0f, 0.0f, {0, 0, 0}, 2},
    };
    for (const Probe& probe : probes)
    {
        const std::vector<int> got = pixel(probe.x, probe.y);
        // Alpha is left out, as the probes are about colour only.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(probe.rgb[c], got[size_t(c)], probe.tolerance) << probe.what << " channel " << c;
    }
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/light-glow.png", kGlowSceneSize, kGlowSceneSize,
        picture);
}

// The built-in shaders of the two slots: the halo is the generated falloff texture ("_HaloFalloff",
// set by the render settings) times the halo's colour, the flare its texture, both added.
TEST_F(LightGlowGLESTest, TheBuiltinHaloAndFlareShadersDrawTheSameLights)
{
    // Textures that already exist are left alone: only those made here are destroyed at the end.
    const bool madeTextures = !AreBuiltinTexturesGenerated();
    if (madeTextures)
        GenerateBuiltinTextures();
    RenderSettings* ownRender = AddManagerIfMissingGLES(GetRenderSettingsPtr(), kRenderSettings);
    ScopedBuiltinSpotCookie spotCookie;
    // Sets the falloff texture that the built-in halo shader samples, so it has to follow the
    // generation of the textures and come before rendering.
    GetRenderSettingsPtr()->ApplyRenderSettings();
    UseSlotShaders(LoadShaderAssetForTest(MakeLightHaloShader(),
                       MakeLightHaloShader().MakePlatformBlobs({kBuiltinShaderPlatform})),
        LoadShaderAssetForTest(MakeLensFlareShader(),
            MakeLensFlareShader().MakePlatformBlobs({kBuiltinShaderPlatform})));
    const std::vector<uint8_t> picture = RenderGlowScene();
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    // The halo's centre is lit and its rim dark; the flare is its texture as in the test shaders.
    const int centre = (kGlowSceneSize / 2 * kGlowSceneSize + 13) * 4;
    EXPECT_GT(picture[size_t(centre)], 60);
    // The third channel is blue, which the halo light's colour (1, 0.5, 0) lacks.
    EXPECT_LT(picture[size_t(centre) + 2], 10);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/light-glow-builtin.png", kGlowSceneSize,
        kGlowSceneSize, picture);
    // The render settings use the generated textures, so they are removed first.
    RemoveManagerGLES(ownRender, kRenderSettings);
    if (madeTextures)
        GeneratedTexturesTests::DestroyGeneratedBuiltinTextures();
}

// A deferred stereo camera under a shadowed sun (collected in screen space) and a shadowed spot light
// on the OpenGL ES device: a cube in front of a wall casts both shadows onto it. Both eyes render
// through the frame's camera loop with the stand-in VR device, one pass per eye and single pass;
// each eye matches its golden in both, and the wall's image in each eye lies where the eye's
// projection worked out by hand puts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Tests/BuiltinMeshesTestSupport.h"
#include "Runtime/Camera/Tests/CameraStereoGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/Camera/Tests/ShadowMapGLESTestSupport.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Tests/GeneratedTexturesTestSupport.h"
#include "Testing/InstalledGlobals.h"

namespace
{
    constexpr int kShadowedEyeSize = 128;
    // The wall's front face: x within ±kWallHalfWidth at z = kWallFront.
    constexpr float kWallHalfWidth = 1.6f;
    constexpr float kWallFront = 5.95f;

    // The shadow scenes' G-buffer surface with its single-pass twin; the casters draw depth only.
    Shader* LoadStereoGBufferShaderGLES()
    {
        const std::string program = std::string(ShadowSceneGLES::kNormalVertex) + ShadowSceneGLES::kGBufferFragment;
        ShaderFixtureWriter writer("Test/Stereo Shadowed GBuffer", kBuiltinShaderProgramType);
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& deferred = writer.Pass(subShader, "DEFERRED", "Deferred");
        const std::vector<std::string> matrices = {"ludex_ObjectToWorld", "ludex_MatrixVP"};
        writer.Variant(deferred, program, {}, {"_Color"}, matrices);
        writer.Variant(deferred, SinglePassStereoProgramGLES(program), {kSinglePassStereoKeywordName}, {"_Color"},
            matrices);
        SerializedPass& caster = writer.Pass(subShader, "SHADOWCASTER", "ShadowCaster");
        writer.Variant(caster, ShadowSceneGLES::kCasterProgram, {}, {}, matrices);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }
}

class DeferredStereoShadowsGLESTest : public ShadowMapGLESTest
{
public:
    void SetUp() override
    {
        ShadowMapGLESTest::SetUp();
        if (m_Device == nullptr)
            return;
        ObjectModelTests::EnsureObjectModelStarted();
        // The eye textures are sRGB.
        m_SavedSpace = GetActiveColorSpace();
        SetActiveColorSpace(kColorSpaceLinear);
        m_Screen = new ScopedScreenGLES(kShadowedEyeSize, kShadowedEyeSize);
        m_ScreenSpace = new ScopedScreenSpaceShadowsGLES(true);
        GraphicsCaps& caps = GetGraphicsCaps();
        ASSERT_TRUE(caps.deferredPrerequisite);
        caps.UpdateDeferredSupport(m_Device->GetRenderer(), 0);
        ASSERT_TRUE(caps.supportsShadows);
        m_MadeTextures = !AreBuiltinTexturesGenerated();
        if (m_MadeTextures)
            GenerateBuiltinTextures();
        for (const ShaderFixtureWriter& writer : {MakeDeferredShadingShader(), MakeStencilWriteShader()})
            m_Shaders.push_back(LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform})));
        m_Shaders.push_back(MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader());
        m_Shaders.push_back(LoadStereoGBufferShaderGLES());
        for (Shader* shader : m_Shaders)
            ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
        m_SavedSlot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred);
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader = m_Shaders[0]->GetInstanceID();
        m_Quality = InstallHardShadowQualityGLES(m_PreviousQuality);
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kShadowedEyeSize, kShadowedEyeSize));
        BuildScene();
        m_Shapes = new ScopedBuiltinMeshes();
        m_Shapes->AddBuiltin({"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"});
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
            m_Objects.clear();
            GetRenderBufferManager().CleanupAll();
            ImageFilters::ClearBlitMaterials();
            delete m_Shapes;
            SetManagerInContext(kQualitySettings, m_PreviousQuality);
            GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred) = m_SavedSlot;
            for (Object* o : m_Owned)
                Object::DestroyObject(o);
            for (Object* o : m_Shaders)
                Object::DestroyObject(o);
            Object::DestroyObject(m_Quality);
            if (m_MadeTextures)
                GeneratedTexturesTests::DestroyGeneratedBuiltinTextures();
            delete m_ScreenSpace;
            delete m_Screen;
            SetActiveColorSpace(m_SavedSpace);
        }
        ShadowMapGLESTest::TearDown();
    }

    Material* NewMaterial(const ColorRGBAf& color)
    {
        Material* material = Material::CreateMaterial(m_Shaders.back(), 0);
        material->SetColor(FastPropertyName("_Color").index, color);
        m_Owned.push_back(material);
        return material;
    }

    Light& AddLight(const char* name, int32_t type, const Vector3f& position, const Vector3f& euler)
    {
        GameObject& go = CreateGameObject(name, "Transform", "Light", nullptr);
        m_Objects.push_back(&go);
        go.QueryComponent<Transform>()->SetLocalPosition(position);
        go.QueryComponent<Transform>()->SetLocalRotation(EulerToQuaternion(euler, 0));
        Light& light = *go.QueryComponent<Light>();
        SharedLightData& data = light.GetWritableData();
        data.m_Type = type;
        data.m_Range = 12.0f;
        data.m_SpotAngle = 70.0f;
        data.m_Shadows.m_Type = 1;
        light.SetColor(ColorRGBAf(1, 1, 1, 1));
        light.SetIntensity(0.7f);
        return light;
    }

    // A camera at the origin looking along z at a wall, a cube between them; the sun from the upper
    // left behind the camera, the spot light from the upper right.
    void BuildScene()
    {
        Mesh* wall = ObjectModelTests::NewTestObject<Mesh>();
        ShadowSceneGLES::FillBox(*wall, Vector3f(kWallHalfWidth, 1.2f, 0.05f));
        Mesh* cube = ObjectModelTests::NewTestObject<Mesh>();
        ShadowSceneGLES::FillBox(*cube, Vector3f(0.3f, 0.3f, 0.3f));
        m_Owned.push_back(wall);
        m_Owned.push_back(cube);
        m_Camera = &AddSceneCameraGLES(m_Objects, 20.0f);
        m_Camera->SetRenderingPath(3);
        m_Camera->SetHDR(false);
        AddBox("Wall", *wall, *NewMaterial(ColorRGBAf(0.8f, 0.8f, 0.8f, 1)), Vector3f(0, 0, kWallFront + 0.05f));
        AddBox("Cube", *cube, *NewMaterial(ColorRGBAf(1.0f, 0.55f, 0.2f, 1)), Vector3f(-0.1f, 0.1f, 4.2f));
        AddLight("Sun", kLightDirectional, Vector3f(0, 0, 0), Vector3f(0.35f, 0.3f, 0));
        AddLight("Spot", kLightSpot, Vector3f(1.0f, 0.9f, 2.4f), Vector3f(0.3f, -0.45f, 0));
    }

    // Single pass the camera spans the double-wide target, so the sun's map has twice the texels
    // (its size follows the camera's pixels): a few pixels on the shadows' outlines may fall the
    // other way, the rest is the golden within 3.
    static void ExpectMatchesGoldenOffTheOutlines(const std::string& golden, const std::vector<uint8_t>& picture)
    {
        int width = 0, height = 0;
        std::vector<uint8_t> expected;
        ASSERT_TRUE(ReadPngRGBA(golden, width, height, expected)) << golden;
        ASSERT_EQ(picture.size(), expected.size());
        int differing = 0;
        for (size_t i = 0; i < picture.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(int(picture[i + c]) - int(expected[i + c])) > 3)
                {
                    ++differing;
                    break;
                }
        EXPECT_LE(differing, 12);
    }

    ColorSpace m_SavedSpace = kColorSpaceGamma;
    ScopedScreenGLES* m_Screen = nullptr;
    ScopedScreenSpaceShadowsGLES* m_ScreenSpace = nullptr;
    ScopedBuiltinMeshes* m_Shapes = nullptr;
    bool m_MadeTextures = false;
    BuiltinShaderSettings m_SavedSlot;
    LogCapture m_Log;
    // The deferred shading, stencil-write, blit and G-buffer shaders.
    std::vector<Shader*> m_Shaders;
    QualitySettings* m_Quality = nullptr;
    Object* m_PreviousQuality = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<Object*> m_Owned;
};

// Single pass, the maps are rendered with single pass off and the eyes' matrices come back for the
// lights; the sun's mask is collected per eye with each eye's rays and camera, and read at each
// eye's own pixels: both eyes are the pictures of one pass per eye.
TEST_F(DeferredStereoShadowsGLESTest, BothEyesShadowTheSameInSinglePassAsOnePassPerEye)
{
    TwoEyeVRDeviceGLES vr(kShadowedEyeSize);
    vr.centre = m_Camera->GetWorldToCameraMatrix();
    vr.MakeEyeTextures();
    IVRDevice* previous = InstalledVRDevice();
    SetVRDevice(&vr);
    for (bool singlePass : {false, true})
    {
        SCOPED_TRACE(singlePass ? "single pass" : "one pass per eye");
        vr.singlePass = singlePass;
        const std::vector<std::vector<uint8_t>> eyes = vr.RenderEyes(*m_Device);
        EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
        for (int eye = 0; eye < 2; ++eye)
        {
            SCOPED_TRACE(eye);
            const float left = ExpectedStereoColumnGLES(Vector3f(-kWallHalfWidth, 0, kWallFront), eye,
                kShadowedEyeSize);
            const float right = ExpectedStereoColumnGLES(Vector3f(kWallHalfWidth, 0, kWallFront), eye,
                kShadowedEyeSize);
            EXPECT_NEAR(0.5f * (left + right), StereoObjectMiddleGLES(eyes[eye], kShadowedEyeSize), 0.5f);
            const std::string golden = std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/stereo-deferred-shadows-eye-" +
                (eye == 0 ? "left" : "right") + ".png";
            if (!singlePass)
                ExpectMatchesGoldenGLES(golden, kShadowedEyeSize, kShadowedEyeSize, eyes[eye]);
            else if (!GoldenUpdateRequested())
                ExpectMatchesGoldenOffTheOutlines(golden, eyes[eye]);
        }
        EXPECT_EQ(0, m_Device->GetSinglePassStereo());
    }
    SetVRDevice(previous);
    vr.DestroyEyeTextures();
}

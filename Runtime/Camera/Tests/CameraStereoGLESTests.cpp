// Both eyes of a stereo camera rendered by the frame's camera loop on the OpenGL ES device: a stand-in
// VR device gives two eyes of known poses, each with an sRGB eye texture of its own, or the halves of
// a double-wide one in single pass; each eye's picture is compared with its golden, and a sphere's
// screen position in each eye with the projection of its centre worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/CameraStereoGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    constexpr int kEyeSize = 64;
    const Vector3f kSphereCentre(0.0f, 0.0f, 4.0f);

    // Lambert lighting from the main light over the order-2 SH in linear space (the sRGB target
    // encodes it); its single-pass variant takes each eye's view-projection from the stereo globals.
    Shader* LoadStereoLitShaderGLES()
    {
        static const char* const kVertex = R"(
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_NORMAL;
void main()
{
    vec4 world = ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_NORMAL = mat3(ludex_ObjectToWorld) * in_NORMAL0;
    gl_Position = ludex_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 ludex_SHAr;
uniform vec4 ludex_SHAg;
uniform vec4 ludex_SHAb;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    vec3 n = normalize(vs_NORMAL);
    vec3 light = _LightColor0.rgb * max(0.0, dot(n, _WorldSpaceLightPos0.xyz));
    vec4 n1 = vec4(n, 1.0);
    light += max(vec3(dot(ludex_SHAr, n1), dot(ludex_SHAg, n1), dot(ludex_SHAb, n1)), vec3(0.0));
    SV_Target0 = vec4(_Color.rgb * light, 1.0);
}
#endif
)";
        ShaderFixtureWriter writer("Test/Stereo Lit", kBuiltinShaderProgramType);
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& pass = writer.Pass(subShader, "", "ForwardBase");
        const std::vector<std::string> vectors = {"_Color", "_WorldSpaceLightPos0", "_LightColor0", "ludex_SHAr",
            "ludex_SHAg", "ludex_SHAb"};
        const std::vector<std::string> matrices = {"ludex_ObjectToWorld", "ludex_MatrixVP"};
        const std::string program = std::string("#version 300 es\n") + kVertex;
        writer.Variant(pass, program, {"DIRECTIONAL"}, vectors, matrices);
        writer.Variant(pass, SinglePassStereoProgramGLES(program), {"DIRECTIONAL", kSinglePassStereoKeywordName},
            vectors, matrices);

        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

}

class CameraStereoGLESTest : public GfxDeviceGLESTest
{
public:
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        if (m_Device == nullptr)
            return;
        ObjectModelTests::EnsureObjectModelStarted();
        m_Screen = new ScopedScreenGLES(2 * kEyeSize, kEyeSize);
        m_SavedSpace = GetActiveColorSpace();
        SetActiveColorSpace(kColorSpaceLinear);
        m_Shader = LoadStereoLitShaderGLES();
        // The stack's stereo intermediate is copied out with the blit shader.
        m_BlitShader = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
        ASSERT_TRUE(m_Shader->IsSupported()) << m_Log.ConsoleText();
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, 2 * kEyeSize, kEyeSize, 4));
        BuildScene();
        m_VR.MakeEyeTextures();
        m_PreviousVR = InstalledVRDevice();
        SetVRDevice(&m_VR);
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            SetVRDevice(m_PreviousVR);
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
            m_Objects.clear();
            GetRenderBufferManager().CleanupAll();
            m_Ambient.reset();
            ImageFilters::ClearBlitMaterials();
            m_VR.DestroyEyeTextures();
            for (Object* object : std::vector<Object*>{m_Material, m_Sphere, m_Shader, m_BlitShader})
                if (object != nullptr)
                    Object::DestroyObject(object);
            SetActiveColorSpace(m_SavedSpace);
            delete m_Screen;
        }
        GfxDeviceGLESTest::TearDown();
    }

    // A sphere of radius 0.5 at kSphereCentre under a sun from the upper left over a dim blue ambient,
    // seen by a camera at the origin looking down +z.
    void BuildScene()
    {
        m_Material = Material::CreateMaterial(m_Shader, 0);
        m_Material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0.9f, 0.8f, 0.6f, 1));
        m_Sphere = ObjectModelTests::NewTestObject<Mesh>();
        FillSphere(*m_Sphere);
        m_Ambient = std::make_unique<ScopedFlatAmbientGLES>(ColorRGBAf(0.15f, 0.15f, 0.25f, 1));

        m_Camera = &AddSceneCameraGLES(m_Objects, 20.0f);
        m_VR.centre = m_Camera->GetWorldToCameraMatrix();

        GameObject& sphere = CreateGameObject("Sphere", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(&sphere);
        Transform& transform = *sphere.QueryComponent<Transform>();
        transform.SetLocalPosition(kSphereCentre);
        transform.SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
        sphere.QueryComponent<MeshFilter>()->SetSharedMesh(m_Sphere->GetInstanceID());
        MeshRenderer& renderer = *sphere.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Material->GetInstanceID(), 0);

        GameObject& sun = CreateGameObject("Sun", "Transform", "Light", nullptr);
        m_Objects.push_back(&sun);
        sun.QueryComponent<Transform>()->SetLocalRotation(EulerToQuaternion(Vector3f(0.6f, 0.5f, 0.0f), 0));
        Light& light = *sun.QueryComponent<Light>();
        light.GetWritableData().m_Type = kLightDirectional;
        light.SetColor(ColorRGBAf(1.0f, 0.9f, 0.7f, 1));
        light.SetIntensity(0.9f);
    }

    void ExpectEyesMatchTheGoldens(bool singlePass);

    ScopedScreenGLES* m_Screen = nullptr;
    LogCapture m_Log;
    TwoEyeVRDeviceGLES m_VR{kEyeSize};
    IVRDevice* m_PreviousVR = nullptr;
    ColorSpace m_SavedSpace = kColorSpaceGamma;
    Shader* m_Shader = nullptr;
    Shader* m_BlitShader = nullptr;
    Material* m_Material = nullptr;
    Mesh* m_Sphere = nullptr;
    std::unique_ptr<ScopedFlatAmbientGLES> m_Ambient;
    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_Objects;
};

// Both ways of drawing the eyes give the same two pictures, the goldens, and in each the sphere sits
// where its centre projects: right of the middle in the left eye, left of it in the right one. The
// goldens come from the passes per eye; single pass is compared with them.
void CameraStereoGLESTest::ExpectEyesMatchTheGoldens(bool singlePass)
{
    SCOPED_TRACE(singlePass ? "single pass" : "one pass per eye");
    m_VR.singlePass = singlePass;
    m_VR.calls.clear();
    const std::vector<std::vector<uint8_t>> eyes = m_VR.RenderEyes(*m_Device);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    std::vector<std::string> calls = singlePass
        ? std::vector<std::string>{"eye 0", "occlusion", "end 0"}
        : std::vector<std::string>{"eye 0", "occlusion", "end 0", "eye 1", "occlusion", "end 1"};
    // A spectator view comes last; its render loop asks the device for the occlusion mesh as every
    // view's does (the device knows which view is current).
    if (m_VR.spectator != nullptr)
        calls.insert(calls.end(), {"eye 2", "occlusion", "end 2"});
    EXPECT_EQ(calls, m_VR.calls);
    for (int eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE(eye);
        EXPECT_NEAR(ExpectedStereoColumnGLES(kSphereCentre, eye, kEyeSize), StereoObjectColumnGLES(eyes[eye], kEyeSize),
            0.5f);
        if (!singlePass || !GoldenUpdateRequested())
            ExpectMatchesGoldenGLES(
                std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/stereo-eye-" + (eye == 0 ? "left" : "right") + ".png",
                kEyeSize, kEyeSize, eyes[eye]);
    }
    EXPECT_EQ(0, m_Device->GetSinglePassStereo());
}

TEST_F(CameraStereoGLESTest, BothEyesOfAForwardLitSceneMatchTheirGoldensAndDifferByTheParallax)
{
    EXPECT_GT(
        ExpectedStereoColumnGLES(kSphereCentre, 0, kEyeSize) - ExpectedStereoColumnGLES(kSphereCentre, 1, kEyeSize),
        8.0f)
        << "the parallax is visible";
    for (bool singlePass : {false, true})
        ExpectEyesMatchTheGoldens(singlePass);
}

// A spectator view, a unit to the right of the camera, is drawn after the eyes into its own texture
// at that texture's size (not the double-wide eye texture's): the sphere sits where its centre
// projects from there, and the eyes keep their goldens.
TEST_F(CameraStereoGLESTest, ASpectatorViewIsDrawnIntoItsOwnTextureFromItsOwnPose)
{
    RenderTexture* spectator = TwoEyeVRDeviceGLES::MakeTexture(kEyeSize, kEyeSize);
    ASSERT_NE(nullptr, spectator);
    m_VR.spectator = spectator;
    m_VR.spectatorShift = -1.0f;
    for (bool singlePass : {false, true})
    {
        ExpectEyesMatchTheGoldens(singlePass);
        const std::vector<uint8_t> picture = TwoEyeVRDeviceGLES::ReadPicture(*m_Device, spectator);
        RenderTexture::SetActive(nullptr);
        EXPECT_NEAR(ExpectedViewColumnGLES(kSphereCentre, m_VR.spectatorShift, kEyeSize),
            StereoObjectColumnGLES(picture, kEyeSize), 0.5f)
            << (singlePass ? "single pass" : "one pass per eye");
    }
    m_VR.spectator = nullptr;
    Object::DestroyObject(spectator);
}

// A depth-only stereo camera drawing through the stack's stereo intermediate starts from what the
// eye textures held (each eye from its own, or from its half of the double-wide one), not from the
// back buffer.
TEST_F(CameraStereoGLESTest, ADepthOnlyCameraThroughTheStereoIntermediateStartsFromTheEyeTextures)
{
    m_Camera->SetClearFlags(kCameraClearDepthOnly);
    m_Camera->SetForceIntoRT(true);
    const ColorRGBAf held[3] = {ColorRGBAf(0.8f, 0.1f, 0.1f, 1), ColorRGBAf(0.1f, 0.1f, 0.8f, 1),
        ColorRGBAf(0.6f, 0.6f, 0.1f, 1)};
    for (bool singlePass : {false, true})
    {
        SCOPED_TRACE(singlePass ? "single pass" : "one pass per eye");
        m_VR.singlePass = singlePass;
        for (int i = 0; i < 3; ++i)
        {
            RenderTexture::SetActive(m_VR.textures[i]);
            m_Device->Clear(kGfxClearAll, held[i], 1.0f, 0);
        }
        RenderTexture::SetActive(nullptr);
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0.1f, 0.7f, 0.1f, 1), 1.0f, 0);
        std::vector<uint8_t> corners[2];
        for (int eye = 0; eye < 2; ++eye)
        {
            const std::vector<uint8_t> picture = TwoEyeVRDeviceGLES::ReadPicture(*m_Device,
                static_cast<RenderTexture*>(m_VR.GetEyeTexture(eye)));
            const size_t column = singlePass ? size_t(eye * kEyeSize) : 0;
            corners[eye].assign(picture.begin() + long(column * 4), picture.begin() + long(column * 4 + 4));
        }
        const std::vector<std::vector<uint8_t>> eyes = m_VR.RenderEyes(*m_Device);
        for (int eye = 0; eye < 2; ++eye)
        {
            SCOPED_TRACE(eye);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(int(corners[eye][size_t(c)]), int(eyes[eye][size_t(c)]), 2) << "channel " << c;
            EXPECT_NEAR(ExpectedStereoColumnGLES(kSphereCentre, eye, kEyeSize),
                StereoObjectColumnGLES(eyes[eye], kEyeSize), 0.5f)
                << "the sphere is drawn over it";
        }
    }
}

// The camera's GUI layer draws into the eyes it drew: one pass per eye over each eye's picture; in
// single pass once, in the left eye's viewport only.
TEST_F(CameraStereoGLESTest, TheGUILayerDrawsIntoEachEyeOrOnceIntoTheLeftEyeInSinglePass)
{
    const ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderGUITexture);
    Shader* guiShader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_EQ(guiShader, GetGUITextureShader());
    Texture2D* magenta = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    magenta->InitTexture(2, 2, kTexFormatRGBA32, 0);
    SharedTextureData* data = magenta->AcquireSharedTextureData();
    for (int i = 0; i < 4; ++i)
    {
        uint8_t* p = &data->m_Data[size_t(i) * 4];
        p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
    }
    data->Release();
    magenta->UploadTexture();
    AddComponent(m_Camera->GetGameObject(), TypeOf<GUILayer>());
    GameObject& element = CreateGameObject("Cover", "Transform", nullptr);
    m_Objects.push_back(&element);
    element.QueryTransform()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    GUITexture& cover = *static_cast<GUITexture*>(AddComponent(element, TypeOf<GUITexture>()));
    cover.SetTexture(magenta);
    cover.m_Color = ColorRGBAf(1, 1, 1, 1);

    const auto covered = [](const std::vector<uint8_t>& eye, int x, int y) {
        const uint8_t* p = &eye[(size_t(y) * kEyeSize + size_t(x)) * 4];
        return p[0] > 240 && p[1] < 20 && p[2] > 240;
    };
    for (bool singlePass : {false, true})
    {
        SCOPED_TRACE(singlePass ? "single pass" : "one pass per eye");
        m_VR.singlePass = singlePass;
        const std::vector<std::vector<uint8_t>> eyes = m_VR.RenderEyes(*m_Device);
        for (int eye = 0; eye < 2; ++eye)
        {
            const bool drawn = !singlePass || eye == 0;
            for (const auto& at : {std::pair<int, int>{1, 1}, {kEyeSize / 2, kEyeSize / 2}, {kEyeSize - 2, 3}})
                EXPECT_EQ(drawn, covered(eyes[eye], at.first, at.second))
                    << "eye " << eye << " at " << at.first << "," << at.second;
        }
    }
    EXPECT_TRUE(m_Log.Entries().empty()) << m_Log.ConsoleText();
    Object::DestroyObject(GetGUITextureMaterial());
    Object::DestroyObject(magenta);
    Object::DestroyObject(guiShader);
}

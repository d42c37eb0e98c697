// Both eyes of a stereo camera rendered by the frame's camera loop on the OpenGL ES device: a stand-in
// VR device gives two eyes of known poses side by side in a double-wide sRGB back buffer, one pass per
// eye or both eyes in a single pass; each eye's picture is compared with its golden, and a sphere's
// screen position in each eye with the projection of its centre worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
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
#include "Runtime/Transform/Transform.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    constexpr int kEyeSize = 64;
    constexpr float kHalfSeparation = 0.3f;
    constexpr float kEyeFieldOfView = 60.0f;
    const Vector3f kSphereCentre(0.0f, 0.0f, 4.0f);

    Matrix4x4f EyeProjection()
    {
        Matrix4x4f p;
        p.SetPerspective(kEyeFieldOfView, 1.0f, 0.3f, 20.0f);
        return p;
    }

    // Two eyes kHalfSeparation either side of the camera's own view, each drawn into its eye texture:
    // one pass per eye into a 64x64 texture each, single pass into the halves of one double-wide
    // texture (given through AdjustViewportForEye).
    class TwoEyeVRDevice : public IVRDevice
    {
    public:
        bool IsActive() override { return true; }
        bool GetEnabled() override { return true; }
        bool IsSinglePassStereo() override { return singlePass; }
        int32_t GetStereoRenderingMode() override { return singlePass ? 1 : 0; }
        Texture* GetEyeTexture(int32_t eye) override { return eyes[eye != 0 ? 1 : 0]; }
        int32_t GetEyeTextureWidth() override { return singlePass ? 2 * kEyeSize : kEyeSize; }
        int32_t GetEyeTextureHeight() override { return kEyeSize; }
        VREyeTextureDesc GetEyeTextureDesc() override
        {
            VREyeTextureDesc desc;
            desc.width = GetEyeTextureWidth();
            desc.height = kEyeSize;
            desc.vrUsage = singlePass ? 0 : 1;
            return desc;
        }
        float GetRenderScale() override { return 1.0f; }
        Matrix4x4f GetStereoViewMatrix(Camera*, int32_t eye) override
        {
            if (eye == 2)
                return centre;
            Matrix4x4f shift;
            shift.SetTranslate(Vector3f(eye == 0 ? kHalfSeparation : -kHalfSeparation, 0, 0));
            Matrix4x4f view;
            MultiplyMatrices4x4(shift, centre, view);
            return view;
        }
        Matrix4x4f GetStereoProjectionMatrix(Camera*, int32_t) override { return EyeProjection(); }
        VRDeviceResultPair GetStereoCullingParameters(Camera*, Matrix4x4f* matrices, float*) override
        {
            // The centre view with a view wide enough for both eyes.
            matrices[0] = centre;
            matrices[1].SetPerspective(90.0f, 1.0f, 0.3f, 20.0f);
            return VRDeviceResultPair();
        }
        double SetupStereoEye(Camera*, int32_t eye, int32_t) override
        {
            calls.push_back("eye " + std::to_string(eye));
            return 0.0;
        }
        VRDeviceResultPair EndStereoEye(Camera*, int32_t eye) override
        {
            calls.push_back("end " + std::to_string(eye));
            return VRDeviceResultPair();
        }
        int32_t DrawOcclusionMesh(int32_t) override
        {
            calls.push_back("occlusion");
            return 0;
        }
        float GetEyeAspect(Camera*, int32_t, void*) override { return 1.0f; }
        bool AdjustViewportForEye(int32_t eye, int32_t, const Rectf& in, Rectf* out) override
        {
            *out = Rectf((in.x + float(eye)) * 0.5f, in.y, in.width * 0.5f, in.height);
            return true;
        }

        Matrix4x4f centre = Matrix4x4f::identity;
        bool singlePass = false;
        // Each eye's texture (the same double-wide one for both in single pass).
        RenderTexture* eyes[2] = {nullptr, nullptr};
        std::vector<std::string> calls;
    };

    // Lambert lighting from the main light over the order-2 SH in linear space (the sRGB target
    // encodes it); its single-pass variant takes each eye's view-projection from the stereo globals.
    Shader* LoadStereoLitShaderGLES()
    {
        static const char* const kVertex = R"(
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
#ifdef LUDEX_SINGLE_PASS_STEREO
layout(std140) uniform LudexStereoGlobals
{
    highp mat4 ludex_StereoMatrixP[2];
    highp mat4 ludex_StereoMatrixV[2];
    highp mat4 ludex_StereoMatrixInvV[2];
    highp mat4 ludex_StereoMatrixVP[2];
    highp mat4 ludex_StereoCameraProjection[2];
    highp mat4 ludex_StereoCameraInvProjection[2];
    highp mat4 ludex_StereoWorldToCamera[2];
    highp mat4 ludex_StereoCameraToWorld[2];
    highp vec4 ludex_StereoWorldSpaceCameraPos[2];
    highp vec4 ludex_StereoScaleOffset[2];
};
layout(std140) uniform LudexStereoEyeIndex { highp int ludex_StereoEyeIndex; };
#endif
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_NORMAL;
void main()
{
    vec4 world = ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_NORMAL = mat3(ludex_ObjectToWorld) * in_NORMAL0;
#ifdef LUDEX_SINGLE_PASS_STEREO
    gl_Position = ludex_StereoMatrixVP[ludex_StereoEyeIndex] * world;
#else
    gl_Position = ludex_MatrixVP * world;
#endif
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
        writer.Variant(pass, std::string("#version 300 es\n") + kVertex, {"DIRECTIONAL"}, vectors, matrices);
        writer.Variant(pass, std::string("#version 300 es\n#define LUDEX_SINGLE_PASS_STEREO 1\n") + kVertex,
            {"DIRECTIONAL", "LUDEX_SINGLE_PASS_STEREO"}, vectors, matrices);

        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // The column of the sphere centre's image in an eye's 64-pixel half, from the eye's view and
    // projection worked out by hand: eye space x = world x ± the half separation, z = -world z;
    // clip x = x / tan(fov / 2), w = -z.
    float ExpectedCentreColumn(int eye)
    {
        const float eyeX = kSphereCentre.x + (eye == 0 ? kHalfSeparation : -kHalfSeparation);
        const float ndc = eyeX / std::tan(kEyeFieldOfView * 0.5f * 3.14159265f / 180.0f) / kSphereCentre.z;
        return (ndc * 0.5f + 0.5f) * float(kEyeSize);
    }

    // The mean column (pixel centres) of the pixels of an eye's picture that differ from the clear (its
    // corner).
    float SphereCentreColumn(const std::vector<uint8_t>& eye)
    {
        double sum = 0.0;
        int count = 0;
        for (int y = 0; y < kEyeSize; ++y)
            for (int x = 0; x < kEyeSize; ++x)
            {
                const uint8_t* p = &eye[(size_t(y) * kEyeSize + size_t(x)) * 4];
                if (std::abs(p[0] - eye[0]) > 8 || std::abs(p[1] - eye[1]) > 8 || std::abs(p[2] - eye[2]) > 8)
                {
                    sum += x + 0.5;
                    ++count;
                }
            }
        return count > 0 ? float(sum / count) : -1.0f;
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
        MakeEyeTextures();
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
            for (Object* object : std::vector<Object*>{m_Material, m_Sphere, m_Shader, m_BlitShader, m_EyeTextures[0],
                     m_EyeTextures[1], m_EyeTextures[2]})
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

    // The eye textures: 64x64 for each eye, and a double-wide one for single pass.
    void MakeEyeTextures()
    {
        const int widths[3] = {kEyeSize, kEyeSize, 2 * kEyeSize};
        for (int i = 0; i < 3; ++i)
        {
            RenderTexture* rt = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(),
                TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
            rt->AwakeFromLoad(4);
            rt->SetWidth(widths[i]);
            rt->SetHeight(kEyeSize);
            rt->SetSRGBReadWrite(true);
            ASSERT_TRUE(rt->Create(false));
            m_EyeTextures[i] = rt;
        }
    }

    // One frame of the camera loop; each eye's picture (rows top first) read from its eye texture.
    std::vector<std::vector<uint8_t>> RenderEyes()
    {
        m_VR.eyes[0] = m_EyeTextures[m_VR.singlePass ? 2 : 0];
        m_VR.eyes[1] = m_EyeTextures[m_VR.singlePass ? 2 : 1];
        GetRenderManager().RenderCameras(0, nullptr, nullptr);
        std::vector<std::vector<uint8_t>> eyes(2, std::vector<uint8_t>(size_t(kEyeSize) * kEyeSize * 4));
        for (int eye = 0; eye < 2; ++eye)
        {
            const int width = m_VR.singlePass ? 2 * kEyeSize : kEyeSize;
            const int column = m_VR.singlePass ? eye * kEyeSize : 0;
            RenderTexture::SetActive(m_VR.eyes[eye]);
            const std::vector<uint8_t> rows = ReadPixels(width, kEyeSize);
            for (int y = 0; y < kEyeSize; ++y)
                std::memcpy(&eyes[eye][size_t(y) * kEyeSize * 4],
                    &rows[(size_t(kEyeSize - 1 - y) * size_t(width) + size_t(column)) * 4], size_t(kEyeSize) * 4);
        }
        RenderTexture::SetActive(nullptr);
        m_Device->EndFrame();
        return eyes;
    }

    ScopedScreenGLES* m_Screen = nullptr;
    LogCapture m_Log;
    TwoEyeVRDevice m_VR;
    IVRDevice* m_PreviousVR = nullptr;
    ColorSpace m_SavedSpace = kColorSpaceGamma;
    Shader* m_Shader = nullptr;
    Shader* m_BlitShader = nullptr;
    Material* m_Material = nullptr;
    Mesh* m_Sphere = nullptr;
    std::unique_ptr<ScopedFlatAmbientGLES> m_Ambient;
    Camera* m_Camera = nullptr;
    RenderTexture* m_EyeTextures[3] = {nullptr, nullptr, nullptr};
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
    const std::vector<std::vector<uint8_t>> eyes = RenderEyes();
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    const std::vector<std::string> calls = singlePass
        ? std::vector<std::string>{"eye 0", "occlusion", "end 0"}
        : std::vector<std::string>{"eye 0", "occlusion", "end 0", "eye 1", "occlusion", "end 1"};
    EXPECT_EQ(calls, m_VR.calls);
    for (int eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE(eye);
        EXPECT_NEAR(ExpectedCentreColumn(eye), SphereCentreColumn(eyes[eye]), 0.5f);
        if (!singlePass || !GoldenUpdateRequested())
            ExpectMatchesGoldenGLES(
                std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/stereo-eye-" + (eye == 0 ? "left" : "right") + ".png",
                kEyeSize, kEyeSize, eyes[eye]);
    }
    EXPECT_EQ(0, m_Device->GetSinglePassStereo());
}

TEST_F(CameraStereoGLESTest, BothEyesOfAForwardLitSceneMatchTheirGoldensAndDifferByTheParallax)
{
    EXPECT_GT(ExpectedCentreColumn(0) - ExpectedCentreColumn(1), 8.0f) << "the parallax is visible";
    for (bool singlePass : {false, true})
        ExpectEyesMatchTheGoldens(singlePass);
}

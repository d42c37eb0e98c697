// A sphere drawn by the forward loop on the OpenGL ES device with a shader that shows its
// reflection probe: the view direction mirrored on the normal looks the object's "ludex_SpecCube0"
// up, so the sphere shows the six faces of a custom probe's cube, each in its own colour.
// Compared with a stored golden; LUDEX_UPDATE_GOLDEN=1 rewrites it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    constexpr int kProbeSceneSize = 96;

    // The reflection of the view direction: straight into the forward target, or through the
    // G-buffer as the lighting target's exp2(-x) over black albedo, which the final pass decodes.
    Shader* LoadProbeReflectionShaderGLES(bool gbuffer)
    {
        const std::string program = std::string(kWorldNormalVertexGLES) + R"(#ifdef FRAGMENT
precision highp float;
uniform vec4 _WorldSpaceCameraPos;
uniform vec4 ludex_SpecCube0_HDR;
uniform mediump samplerCube ludex_SpecCube0;
in highp vec3 vs_WORLDPOS;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 SV_Target0;
#ifdef GBUFFER
layout(location = 1) out mediump vec4 SV_Target1;
layout(location = 2) out highp vec4 SV_Target2;
layout(location = 3) out highp vec4 SV_Target3;
#endif
void main()
{
    vec3 n = normalize(vs_NORMAL);
    vec3 r = reflect(normalize(vs_WORLDPOS - _WorldSpaceCameraPos.xyz), n);
    vec3 reflection = texture(ludex_SpecCube0, r).rgb * ludex_SpecCube0_HDR.x;
#ifdef GBUFFER
    SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0);
    SV_Target1 = vec4(0.0);
    SV_Target2 = vec4(n * 0.5 + 0.5, 1.0);
    SV_Target3 = vec4(exp2(-reflection), 1.0);
#else
    SV_Target0 = vec4(reflection, 1.0);
#endif
}
#endif
)";
        ShaderFixtureWriter writer(gbuffer ? "Test/Probe Reflection GBuffer" : "Test/Probe Reflection",
            kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& pass = writer.Pass(subShader, "", gbuffer ? "Deferred" : "ForwardBase");
        const std::string code = gbuffer ? "#define GBUFFER 1\n" + program.substr(program.find('\n') + 1) : program;
        writer.Variant(pass, gbuffer ? "#version 300 es\n" + code : code, {"DIRECTIONAL"},
            {"_WorldSpaceCameraPos", "ludex_SpecCube0_HDR"}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }
}

class ForwardProbesGLESTest : public GfxDeviceGLESTest
{
public:
    // A cube of one colour per face (+X, -X, +Y, -Y, +Z, -Z).
    Cubemap* MakeFaceColoredCube()
    {
        const int n = 8;
        const uint8_t colors[6][3] = {{220, 40, 40}, {40, 220, 40}, {40, 40, 220}, {220, 220, 40}, {40, 220, 220},
            {220, 40, 220}};
        Cubemap* cube = static_cast<Cubemap*>(
            Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(cube);
        if (!cube->InitCubemap(n, n, GetTextureGraphicsFormat(kTexFormatRGBA32, false), 0, 1))
            return nullptr;
        for (int face = 0; face < 6; ++face)
        {
            ImageReference level;
            if (!cube->GetWritableImageReference(&level, face, 0))
                return nullptr;
            for (int i = 0; i < n * n; ++i)
            {
                for (int k = 0; k < 3; ++k)
                    level.image[i * 4 + k] = colors[face][k];
                level.image[i * 4 + 3] = 255;
            }
        }
        cube->SetFilterMode(kTexFilterNearest);
        cube->Apply(false, false);
        return cube;
    }

    // The sphere inside its custom probe, seen by the scene camera on the rendering path; the
    // picture top row first.
    std::vector<uint8_t> RenderProbeScene(int32_t path)
    {
        EXPECT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kProbeSceneSize, kProbeSceneSize));
        m_OwnSettings = AddManagerIfMissingGLES(GetRenderSettingsPtr(), kRenderSettings);
        ReflectionProbes::Initialize();
        Shader* shader = LoadProbeReflectionShaderGLES(path == 3);
        EXPECT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
        m_Objects.push_back(shader);
        Cubemap* cube = MakeFaceColoredCube();
        if (cube == nullptr)
            return {};
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        Mesh* sphere = ObjectModelTests::NewTestObject<Mesh>();
        m_Objects.push_back(sphere);
        FillSphere(*sphere);

        AddSceneCameraGLES(m_GameObjects, 20.0f).SetRenderingPath(path);

        GameObject& sphereObject = CreateGameObject("Sphere", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&sphereObject);
        sphereObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 4));
        sphereObject.QueryComponent<MeshFilter>()->SetSharedMesh(sphere->GetInstanceID());
        MeshRenderer& renderer = *sphereObject.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material->GetInstanceID(), 0);

        // The probe around the sphere shows the cube; without it the sphere would reflect the black default.
        GameObject& probeObject = CreateGameObject("Probe", "Transform", nullptr);
        m_GameObjects.push_back(&probeObject);
        probeObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 4));
        ReflectionProbe& probe = *static_cast<ReflectionProbe*>(AddComponent(probeObject, TypeOf<ReflectionProbe>()));
        probe.SetMode(kReflectionProbeCustom);
        probe.SetCustomBakedTexture(cube->GetInstanceID());
        probe.SetBoxSize(Vector3f(6, 6, 6));
        GetReflectionProbesManager()->Update();

        GetRenderManager().RenderCameras(0, nullptr, nullptr);
        std::vector<uint8_t> picture(size_t(kProbeSceneSize) * kProbeSceneSize * 4);
        FlipRowsIntoGLES(ReadPixels(kProbeSceneSize, kProbeSceneSize), kProbeSceneSize, kProbeSceneSize, picture, 0);
        m_Device->EndFrame();
        return picture;
    }

    void TearDown() override
    {
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        GetRenderBufferManager().CleanupAll();
        for (Object* object : m_Objects)
            Object::DestroyObject(object);
        if (m_OwnSettings != nullptr)
            RemoveManagerGLES(m_OwnSettings, kRenderSettings);
        GfxDeviceGLESTest::TearDown();
    }

    LogCapture m_Log;
    RenderSettings* m_OwnSettings = nullptr;
    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(ForwardProbesGLESTest, ASphereReflectsTheCubeOfItsProbe)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kProbeSceneSize, kProbeSceneSize);
    const std::vector<uint8_t> picture = RenderProbeScene(1);
    ASSERT_FALSE(picture.empty());
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    // The sphere's middle looks back at the camera: the -Z face.
    const size_t middle = (size_t(kProbeSceneSize / 2) * kProbeSceneSize + kProbeSceneSize / 2) * 4;
    EXPECT_NEAR(220, picture[middle], 2);
    EXPECT_NEAR(40, picture[middle + 1], 2);
    EXPECT_NEAR(220, picture[middle + 2], 2);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/probe-reflection.png", kProbeSceneSize,
        kProbeSceneSize, picture);
}

// The same sphere through the G-buffer: its pass gets the same probe record, and the final pass shows
// the reflection written into the lighting target (8-bit exp2 encoding: within 6 of the forward
// picture, which is only read here).
TEST_F(ForwardProbesGLESTest, TheSphereThroughTheGBufferReflectsTheSameCube)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kProbeSceneSize, kProbeSceneSize);
    GraphicsCaps& caps = GetGraphicsCaps();
    ASSERT_TRUE(caps.deferredPrerequisite);
    caps.UpdateDeferredSupport(m_Device->GetRenderer(), 0);
    GraphicsSettings* graphics = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
    BuiltinShaderSettings& slot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred);
    const BuiltinShaderSettings saved = slot;
    Shader* lighting = LoadShaderAssetForTest(MakeDeferredShadingShader(),
        MakeDeferredShadingShader().MakePlatformBlobs({kBuiltinShaderPlatform}));
    m_Objects.push_back(lighting);
    // The depth copy blits.
    m_Objects.push_back(MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader());
    slot.m_Shader = lighting->GetInstanceID();
    const std::vector<uint8_t> picture = RenderProbeScene(3);
    slot = saved;
    ASSERT_FALSE(picture.empty());
    // Lights that earlier tests of the process leave behind look their volumes up in vain; the
    // sphere's pixels are what matters here.
    int width = 0, height = 0;
    std::vector<uint8_t> forward;
    ASSERT_TRUE(ReadPngRGBA(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/probe-reflection.png", width, height, forward));
    ASSERT_EQ(forward.size(), picture.size());
    int worst = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(picture[i + c]) - int(forward[i + c])));
    EXPECT_LE(worst, 6);
    RemoveManagerGLES(graphics, kGraphicsSettings);
}

// A sphere drawn by the forward loop on the OpenGL ES device with a shader that shows its
// reflection probe: the view direction mirrored on the normal looks the object's "ludex_SpecCube0"
// up, so the sphere shows the six faces of a custom probe's cube, each in its own colour.
// Compared with a stored golden; LUDEX_UPDATE_GOLDEN=1 rewrites it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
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

    Shader* LoadProbeReflectionShaderGLES()
    {
        const std::string program = std::string(kWorldNormalVertexGLES) + R"(#ifdef FRAGMENT
precision highp float;
uniform vec4 _WorldSpaceCameraPos;
uniform vec4 ludex_SpecCube0_HDR;
uniform mediump samplerCube ludex_SpecCube0;
in highp vec3 vs_WORLDPOS;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    vec3 r = reflect(normalize(vs_WORLDPOS - _WorldSpaceCameraPos.xyz), normalize(vs_NORMAL));
    SV_Target0 = vec4(texture(ludex_SpecCube0, r).rgb * ludex_SpecCube0_HDR.x, 1.0);
}
#endif
)";
        ShaderFixtureWriter writer("Test/Probe Reflection", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& pass = writer.Pass(subShader, "", "ForwardBase");
        writer.Variant(pass, program, {"DIRECTIONAL"}, {"_WorldSpaceCameraPos", "ludex_SpecCube0_HDR"},
            {"ludex_ObjectToWorld", "ludex_MatrixVP"});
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

    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(ForwardProbesGLESTest, ASphereReflectsTheCubeOfItsProbe)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kProbeSceneSize, kProbeSceneSize);
    LogCapture log;
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kProbeSceneSize, kProbeSceneSize));
    RenderSettings* ownSettings = AddManagerIfMissingGLES(GetRenderSettingsPtr(), kRenderSettings);
    ReflectionProbes::Initialize();
    Shader* shader = LoadProbeReflectionShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    m_Objects.push_back(shader);
    Cubemap* cube = MakeFaceColoredCube();
    ASSERT_NE(nullptr, cube);
    Material* material = Material::CreateMaterial(shader, 0);
    m_Objects.push_back(material);
    Mesh* sphere = ObjectModelTests::NewTestObject<Mesh>();
    m_Objects.push_back(sphere);
    FillSphere(*sphere);

    AddSceneCameraGLES(m_GameObjects, 20.0f);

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
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    // The sphere's middle looks back at the camera: the -Z face.
    const size_t middle = (size_t(kProbeSceneSize / 2) * kProbeSceneSize + kProbeSceneSize / 2) * 4;
    EXPECT_NEAR(220, picture[middle], 2);
    EXPECT_NEAR(40, picture[middle + 1], 2);
    EXPECT_NEAR(220, picture[middle + 2], 2);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/probe-reflection.png", kProbeSceneSize,
        kProbeSceneSize, picture);

    for (GameObject* go : m_GameObjects)
        DestroyObjectHighLevel(go);
    GetRenderBufferManager().CleanupAll();
    for (Object* object : m_Objects)
        Object::DestroyObject(object);
    RemoveManagerGLES(ownSettings, kRenderSettings);
}

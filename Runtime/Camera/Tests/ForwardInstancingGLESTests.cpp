// 100 cubes of one material drawn by the forward loop on the OpenGL ES device, first one draw each,
// then, with the material flagged for instancing, through the pass's instancing variant: the frame
// is the same pixel for pixel, with far fewer draws. Compared with a stored golden;
// LUDEX_UPDATE_GOLDEN=1 rewrites it. And the camera's depth pass over 1,000 cubes, whose
// shadow-caster draws the batch renderer merges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsFeatures.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    constexpr int kInstancingSceneSize = 128;
    constexpr int kCubeRows = 10;

    // The surface shows its world normal; the instancing variant reads each instance's matrix from
    // the per-instance buffer.
    Shader* LoadNormalColorShaderGLES(bool caster = false)
    {
        static const char* const kFragment = R"(#ifdef FRAGMENT
precision highp float;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(normalize(vs_NORMAL) * 0.5 + 0.5, 1.0);
}
#endif
)";
        const std::string plain = std::string(R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_NORMAL;
void main()
{
    vs_NORMAL = mat3(ludex_ObjectToWorld) * in_NORMAL0;
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
)") + kFragment;
        const std::string instanced = std::string(R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_MatrixVP;
struct LudexInstanceData { highp mat4 ludex_ObjectToWorldArray; };
layout(std140) uniform LudexInstancing_Cubes { LudexInstanceData ludex_Instances[128]; };
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_NORMAL;
void main()
{
    highp mat4 world = ludex_Instances[gl_InstanceID].ludex_ObjectToWorldArray;
    vs_NORMAL = mat3(world) * in_NORMAL0;
    gl_Position = ludex_MatrixVP * (world * vec4(in_POSITION0.xyz, 1.0));
}
#endif
)") + kFragment;
        ShaderFixtureWriter writer("Test/Normal Color", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& pass = writer.Pass(subShader, "", "ForwardBase");
        writer.Variant(pass, plain, {}, {}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        writer.Variant(pass, instanced, {"INSTANCING_ON"}, {}, {"ludex_MatrixVP"});
        if (caster)
            writer.Variant(writer.Pass(subShader, "SHADOWCASTER", "ShadowCaster"), plain, {}, {},
                {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // A cube of half size 0.5 with flat face normals.
    void FillCube(Mesh& mesh)
    {
        std::vector<Vector3f> positions, normals;
        std::vector<uint32_t> indices;
        for (int axis = 0; axis < 3; ++axis)
            for (float sign : {1.0f, -1.0f})
            {
                Vector3f n, u, v;
                n[axis] = sign;
                u[(axis + 1) % 3] = 0.5f;
                v[(axis + 2) % 3] = 0.5f * sign;
                const uint32_t base = uint32_t(positions.size());
                for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
                {
                    positions.push_back(n * 0.5f + u * a + v * b);
                    normals.push_back(n);
                }
                for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
                    indices.push_back(base + k);
            }
        mesh.SetVertices(positions.data(), uint32_t(positions.size()));
        mesh.SetNormals(normals.data(), uint32_t(normals.size()));
        mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, Mesh::kTopologyTriangles, 0, 0);
        mesh.RecalculateBounds();
    }
}

class ForwardInstancingGLESTest : public GfxDeviceGLESTest
{
public:
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        if (m_Device == nullptr)
            return;
        InitBuiltinInstancedProperties();
        m_SavedGlobals = GetInstancingGlobals();
        m_SavedFeatures = GetGraphicsFeatureFlags();
        SetGraphicsFeatureFlags(m_SavedFeatures | kGraphicsFeatureInstancing);
        SetInstancingGlobals(ComputeInstancingGlobals(true, 65536, kGfxRendererOpenGLES3x, 128));
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            SetInstancingGlobals(m_SavedGlobals);
            SetGraphicsFeatureFlags(m_SavedFeatures);
        }
        GfxDeviceGLESTest::TearDown();
    }

    // Renders the cameras and answers the picture top row first; `draws` gets the frame's draw calls.
    std::vector<uint8_t> RenderFrame(uint64_t& draws)
    {
        const uint64_t before = m_Device->GetFrameStats().drawCalls;
        GetRenderManager().RenderCameras(0, nullptr, nullptr);
        draws = m_Device->GetFrameStats().drawCalls - before;
        std::vector<uint8_t> picture(size_t(kInstancingSceneSize) * kInstancingSceneSize * 4);
        FlipRowsIntoGLES(ReadPixels(kInstancingSceneSize, kInstancingSceneSize), kInstancingSceneSize,
            kInstancingSceneSize, picture, 0);
        m_Device->EndFrame();
        return picture;
    }

    // A cube of the material at the position, a third of a unit wide.
    void AddCube(const Vector3f& position, const Quaternionf& rotation)
    {
        GameObject& go = CreateGameObject("Cube", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(&go);
        Transform& transform = *go.QueryComponent<Transform>();
        transform.SetLocalPosition(position);
        transform.SetLocalRotation(rotation);
        transform.SetLocalScale(Vector3f(0.3f, 0.3f, 0.3f));
        go.QueryComponent<MeshFilter>()->SetSharedMesh(m_Cube->GetInstanceID());
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Material->GetInstanceID(), 0);
    }

    // The shader (with a shadow caster pass or not), its material and the cube mesh.
    void MakeScene(bool caster)
    {
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kInstancingSceneSize, kInstancingSceneSize));
        m_OwnSettings = AddManagerIfMissingGLES(GetRenderSettingsPtr(), kRenderSettings);
        m_Shader = LoadNormalColorShaderGLES(caster);
        ASSERT_TRUE(m_Shader->IsSupported()) << m_Log.ConsoleText();
        m_Material = Material::CreateMaterial(m_Shader, 0);
        m_Cube = ObjectModelTests::NewTestObject<Mesh>();
        FillCube(*m_Cube);
    }

    void DestroyScene()
    {
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        GetRenderBufferManager().CleanupAll();
        for (Object* object : std::vector<Object*>{m_Material, m_Cube, m_Shader})
            Object::DestroyObject(object);
        RemoveManagerGLES(m_OwnSettings, kRenderSettings);
    }

    InstancingGlobals m_SavedGlobals;
    uint32_t m_SavedFeatures = 0;
    LogCapture m_Log;
    RenderSettings* m_OwnSettings = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Mesh* m_Cube = nullptr;
    std::vector<GameObject*> m_Objects;
};

TEST_F(ForwardInstancingGLESTest, AHundredInstancedCubesDrawTheUninstancedFrameInFewerDraws)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(false);
    AddSceneCameraGLES(m_Objects, 20.0f);
    for (int row = 0; row < kCubeRows; ++row)
        for (int column = 0; column < kCubeRows; ++column)
            AddCube(Vector3f(-2.25f + 0.5f * float(column), -2.25f + 0.5f * float(row), 8.0f),
                EulerToQuaternion(Vector3f(0.5f + 0.1f * float(row), 0.6f, 0.0f), 0));

    uint64_t plainDraws = 0, instancedDraws = 0;
    const std::vector<uint8_t> plain = RenderFrame(plainDraws);
    m_Material->SetEnableInstancingVariants(true);
    const std::vector<uint8_t> instanced = RenderFrame(instancedDraws);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    EXPECT_EQ(uint64_t(kCubeRows * kCubeRows), plainDraws);
    EXPECT_EQ(1u, instancedDraws);
    EXPECT_TRUE(plain == instanced);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/instanced-cubes.png", kInstancingSceneSize,
        kInstancingSceneSize, instanced);
    DestroyScene();
}

TEST_F(ForwardInstancingGLESTest, ADepthPassOfAThousandCubesIssuesFarFewerDrawsThanEntries)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(true);
    Camera& camera = AddSceneCameraGLES(m_Objects, 30.0f);
    for (int layer = 0; layer < 10; ++layer)
        for (int row = 0; row < kCubeRows; ++row)
            for (int column = 0; column < kCubeRows; ++column)
                AddCube(Vector3f(-2.25f + 0.5f * float(column), -2.25f + 0.5f * float(row), 8.0f + 0.5f * float(layer)),
                    Quaternionf::identity);

    uint64_t forwardDraws = 0, withDepthDraws = 0;
    RenderFrame(forwardDraws);
    camera.SetDepthTextureMode(1);
    RenderFrame(withDepthDraws);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    EXPECT_EQ(1000u, forwardDraws);
    const uint64_t depthDraws = withDepthDraws - forwardDraws;
    EXPECT_GE(depthDraws, 1u);
    EXPECT_LE(depthDraws, 10u) << "the depth pass drew " << depthDraws << " times for 1000 entries";
    DestroyScene();
}

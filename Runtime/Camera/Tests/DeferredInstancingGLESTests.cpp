// A deferred scene under a shadowed sun whose cubes are flagged for instancing: the G-buffer, the
// forward objects' depth, the shadow casters and the forward objects all draw instanced, and the
// frame is the one drawn object by object; the same with the G-buffer cubes as one batch of a batch
// renderer group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/Camera/BatchRendererGroup.h"
#include "Runtime/Camera/Tests/BuiltinMeshesTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/Camera/Tests/ShadowMapGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/GeneratedTexturesTestSupport.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    constexpr int kSceneSize = ShadowSceneGLES::kShadowSceneSize;
    constexpr int kGrid = 5;

    // Each instance's matrix from the per-instance buffer.
    const char* const kInstancedVertex = R"(#version 300 es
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
)";

    // Unshadowed Lambert under the sun, for the objects the deferred path leaves to the forward loop.
    const char* const kForwardFragment = R"(#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    float lambert = max(dot(normalize(vs_NORMAL), normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    SV_Target0 = vec4(_Color.rgb * (0.15 + lambert), 1.0);
}
#endif
)";

    const char* const kCasterFragment = R"(#ifdef FRAGMENT
precision highp float;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0);
}
#endif
)";

    // A pass of a plain and an instancing variant.
    void AddVariants(ShaderFixtureWriter& writer, SerializedPass& pass, const char* fragment,
        const std::vector<std::string>& keywords, const std::vector<std::string>& vectors)
    {
        std::vector<std::string> instancedKeywords = keywords;
        instancedKeywords.push_back("INSTANCING_ON");
        writer.Variant(pass, std::string(ShadowSceneGLES::kNormalVertex) + fragment, keywords, vectors,
            {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        writer.Variant(pass, std::string(kInstancedVertex) + fragment, instancedKeywords, vectors, {"ludex_MatrixVP"});
    }

    // `deferred`: a Deferred pass, else a ForwardBase one; both cast shadows.
    Shader* LoadInstancedCubeShader(bool deferred)
    {
        ShaderFixtureWriter writer(deferred ? "Test/Instanced GBuffer" : "Test/Instanced Forward",
            kBuiltinShaderProgramType);
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        if (deferred)
            AddVariants(writer, writer.Pass(subShader, "DEFERRED", "Deferred"), ShadowSceneGLES::kGBufferFragment, {},
                {"_Color"});
        else
            AddVariants(writer, writer.Pass(subShader, "", "ForwardBase"), kForwardFragment, {"DIRECTIONAL"},
                {"_Color", "_WorldSpaceLightPos0"});
        AddVariants(writer, writer.Pass(subShader, "SHADOWCASTER", "ShadowCaster"), kCasterFragment, {"SHADOWS_DEPTH"},
            {});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }
}

class DeferredInstancingGLESTest : public ShadowMapGLESTest
{
public:
    void SetUp() override
    {
        ShadowMapGLESTest::SetUp();
        if (m_Device == nullptr)
            return;
        ObjectModelTests::EnsureObjectModelStarted();
        m_Instancing = new ScopedInstancingGLES();
        m_Screen = new ScopedScreenGLES(kSceneSize, kSceneSize);
        m_ScreenSpace = new ScopedScreenSpaceShadowsGLES(true);
        // The lighting's volume meshes.
        m_BuiltinMeshes = new ScopedBuiltinMeshes();
        m_BuiltinMeshes->AddBuiltin();
        GraphicsCaps& caps = GetGraphicsCaps();
        ASSERT_TRUE(caps.deferredPrerequisite);
        caps.UpdateDeferredSupport(m_Device->GetRenderer(), 0);
        ASSERT_TRUE(caps.supportsShadows);
        if (GetBuildSettings() == nullptr)
            m_OwnBuild = AddManagerIfMissingGLES(GetBuildSettings(), kBuildSettings);
        GetBuildSettings()->enableDynamicBatching = false;
        m_MadeTextures = !AreBuiltinTexturesGenerated();
        if (m_MadeTextures)
            GenerateBuiltinTextures();
        m_Lighting = LoadShaderAssetForTest(MakeDeferredShadingShader(),
            MakeDeferredShadingShader().MakePlatformBlobs({kBuiltinShaderPlatform}));
        m_Stencil = LoadShaderAssetForTest(MakeStencilWriteShader(),
            MakeStencilWriteShader().MakePlatformBlobs({kBuiltinShaderPlatform}));
        m_SavedSlot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred);
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader = m_Lighting->GetInstanceID();
        m_GBuffer = LoadInstancedCubeShader(true);
        m_Forward = LoadInstancedCubeShader(false);
        for (Shader* shader : {m_Lighting, m_Stencil, m_GBuffer, m_Forward})
            ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();

        m_Quality = InstallHardShadowQualityGLES(m_PreviousQuality);
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kSceneSize, kSceneSize));
        BuildScene();
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            for (GameObject* go : m_Objects)
            {
                if (Camera* camera = go->QueryComponent<Camera>())
                    camera->SetTargetTexture(0);
                DestroyObjectHighLevel(go);
            }
            m_Objects.clear();
            GetRenderBufferManager().CleanupAll();
            SetManagerInContext(kQualitySettings, m_PreviousQuality);
            GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred) = m_SavedSlot;
            for (Object* o : m_Owned)
                Object::DestroyObject(o);
            for (Object* o : std::vector<Object*>{m_Quality, m_GBuffer, m_Forward, m_Lighting, m_Stencil})
                if (o != nullptr)
                    Object::DestroyObject(o);
            if (m_MadeTextures)
                GeneratedTexturesTests::DestroyGeneratedBuiltinTextures();
            GetBuildSettings()->enableDynamicBatching = true;
            RemoveManagerGLES(m_OwnBuild, kBuildSettings);
            delete m_BuiltinMeshes;
            delete m_ScreenSpace;
            delete m_Screen;
            delete m_Instancing;
        }
        ShadowMapGLESTest::TearDown();
    }

    Material* NewMaterial(Shader& shader, const ColorRGBAf& color)
    {
        Material* material = Material::CreateMaterial(&shader, 0);
        material->SetColor(FastPropertyName("_Color").index, color);
        m_Owned.push_back(material);
        return material;
    }

    // A floor through the G-buffer, a grid of small G-buffer cubes on it and a row of forward
    // cubes behind them, under the sun.
    void BuildScene()
    {
        using namespace ShadowSceneGLES;
        Mesh* floor = ObjectModelTests::NewTestObject<Mesh>();
        FillBox(*floor, Vector3f(3.0f, 0.05f, 3.0f));
        Mesh* cube = ObjectModelTests::NewTestObject<Mesh>();
        FillBox(*cube, Vector3f(0.2f, 0.2f, 0.2f));
        m_Owned.push_back(floor);
        m_Owned.push_back(cube);
        // Into a target texture: the depth copy reads the target's depth.
        m_Target = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Target->AwakeFromLoad(4);
        m_Target->SetWidth(kSceneSize);
        m_Target->SetHeight(kSceneSize);
        m_Owned.push_back(m_Target);
        Camera& camera = AddSceneCamera();
        camera.SetRenderingPath(3);
        camera.SetHDR(false);
        camera.SetTargetTexture(m_Target->GetInstanceID());
        AddBox("Floor", *floor, *NewMaterial(*m_GBuffer, ColorRGBAf(0.8f, 0.8f, 0.8f, 1)), Vector3f(0, -0.05f, 0));
        m_GBufferCubes = NewMaterial(*m_GBuffer, ColorRGBAf(1.0f, 0.55f, 0.2f, 1));
        m_ForwardCubes = NewMaterial(*m_Forward, ColorRGBAf(0.3f, 0.6f, 1.0f, 1));
        for (int row = 0; row < kGrid; ++row)
            for (int column = 0; column < kGrid; ++column)
                AddBox("Cube", *cube, *m_GBufferCubes,
                    Vector3f(-2.0f + 0.8f * float(column), 0.2f + 0.3f * float((row + column) % 3),
                        -1.0f + 0.8f * float(row)));
        for (int column = 0; column < kGrid; ++column)
            AddBox("Forward Cube", *cube, *m_ForwardCubes, Vector3f(-2.0f + 0.8f * float(column), 0.6f, 2.6f));
        GameObject& sunObject = CreateGameObject("Sun", "Transform", "Light", nullptr);
        m_Objects.push_back(&sunObject);
        sunObject.QueryComponent<Transform>()->SetLocalRotation(EulerToQuaternion(Vector3f(0.85f, 2.6f, 0), 0));
        Light& sun = *sunObject.QueryComponent<Light>();
        sun.GetWritableData().m_Type = kLightDirectional;
        sun.GetWritableData().m_Shadows.m_Type = 1;
        sun.SetColor(ColorRGBAf(1, 1, 1, 1));
        sun.SetIntensity(1.0f);
    }

    // One frame with the materials flagged for instancing as given, top row first, and its draws.
    std::vector<uint8_t> Render(bool gbufferInstancing, bool forwardInstancing, uint64_t& draws)
    {
        m_GBufferCubes->SetEnableInstancingVariants(gbufferInstancing);
        m_ForwardCubes->SetEnableInstancingVariants(forwardInstancing);
        const uint64_t before = m_Device->GetFrameStats().drawCalls;
        GetRenderManager().RenderOffscreenCameras();
        draws = m_Device->GetFrameStats().drawCalls - before;
        EXPECT_TRUE(RenderTexture::SetActive(m_Target));
        std::vector<uint8_t> picture(size_t(kSceneSize) * kSceneSize * 4);
        FlipRowsIntoGLES(ReadPixels(kSceneSize, kSceneSize), kSceneSize, kSceneSize, picture, 0);
        RenderTexture::SetActive(nullptr);
        m_Device->EndFrame();
        return picture;
    }

    ScopedInstancingGLES* m_Instancing = nullptr;
    ScopedScreenGLES* m_Screen = nullptr;
    ScopedScreenSpaceShadowsGLES* m_ScreenSpace = nullptr;
    ScopedBuiltinMeshes* m_BuiltinMeshes = nullptr;
    BuildSettings* m_OwnBuild = nullptr;
    bool m_MadeTextures = false;
    BuiltinShaderSettings m_SavedSlot;
    LogCapture m_Log;
    Shader* m_Lighting = nullptr;
    Shader* m_Stencil = nullptr;
    Shader* m_GBuffer = nullptr;
    Shader* m_Forward = nullptr;
    QualitySettings* m_Quality = nullptr;
    Object* m_PreviousQuality = nullptr;
    Material* m_GBufferCubes = nullptr;
    Material* m_ForwardCubes = nullptr;
    RenderTexture* m_Target = nullptr;
    std::vector<Object*> m_Owned;
};

// Object by object, each G-buffer cube draws into the G-buffer, the camera's depth (for the
// screen-space shadows) and the map; each forward cube into the camera's depth, the shared depth
// before the forward objects, the map and the forward pass. Instanced, a pass draws a material's
// cubes in one draw where they lie next to each other in its order: the forward cubes in every
// pass, the G-buffer cubes in all but a few runs of the camera's depth, where its depth order
// takes the floor in between.
TEST_F(DeferredInstancingGLESTest, GBufferDepthAndShadowCastersDrawInstancedAndTheFrameIsUnchanged)
{
    uint64_t alone = 0, gbuffer = 0, forward = 0, both = 0;
    const std::vector<uint8_t> picture = Render(false, false, alone);
    const std::vector<uint8_t> gbufferPicture = Render(true, false, gbuffer);
    const std::vector<uint8_t> forwardPicture = Render(false, true, forward);
    const std::vector<uint8_t> bothPicture = Render(true, true, both);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    const uint64_t gbufferCubes = kGrid * kGrid, forwardCubes = kGrid;
    ASSERT_GT(alone, gbufferCubes * 3 + forwardCubes * 4);
    // The G-buffer and the map alone would save two draws a cube but one.
    EXPECT_GT(alone - gbuffer, 2 * (gbufferCubes - 1));
    EXPECT_LE(alone - gbuffer, 3 * (gbufferCubes - 1));
    EXPECT_EQ(4 * (forwardCubes - 1), alone - forward);
    EXPECT_EQ((alone - gbuffer) + (alone - forward), alone - both);
    EXPECT_TRUE(picture == gbufferPicture);
    EXPECT_TRUE(picture == forwardPicture);
    EXPECT_TRUE(picture == bothPicture);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/deferred-instanced-shadows.png", kSceneSize,
        kSceneSize, bothPicture);
}

namespace
{
    JobFence KeepTheGridsInstances(BatchRendererGroup&, BatchCullingContext&, const BatchLODParameters*)
    {
        return JobFence();
    }
}

// The G-buffer cubes as one batch of a batch renderer group: as many draws as the component cubes
// instance by instance; flagged for instancing, the same frame with the batch's G-buffer draws merged.
TEST_F(DeferredInstancingGLESTest, ABatchOfTheGBufferCubesDrawsItsFrameInstancedInFewerDraws)
{
    uint64_t components = 0, plain = 0, instanced = 0;
    Render(false, false, components);
    std::vector<Matrix4x4f> matrices;
    int32_t mesh = 0;
    for (GameObject* go : m_Objects)
        if (std::string(go->GetName()) == "Cube")
        {
            matrices.push_back(go->QueryComponent<Transform>()->GetLocalToWorldMatrix());
            mesh = go->QueryComponent<MeshFilter>()->GetSharedMesh();
            go->QueryComponent<MeshRenderer>()->SetEnabled(false);
        }
    ASSERT_EQ(size_t(kGrid * kGrid), matrices.size());
    BatchRendererGroup group(&KeepTheGridsInstances);
    const int32_t batch = group.AddBatch(mesh, 0, m_GBufferCubes->GetInstanceID(), 0,
        AABB(Vector3f(0, 0.5f, 0), Vector3f(3, 1, 3)), int32_t(matrices.size()));
    group.SetInstanceMatrices(batch, matrices.data(), int32_t(matrices.size()));
    const std::vector<uint8_t> plainPicture = Render(false, false, plain);
    const std::vector<uint8_t> instancedPicture = Render(true, false, instanced);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    EXPECT_EQ(components, plain);
    EXPECT_GE(plain - instanced, uint64_t(kGrid * kGrid - 1));
    EXPECT_TRUE(plainPicture == instancedPicture);
}

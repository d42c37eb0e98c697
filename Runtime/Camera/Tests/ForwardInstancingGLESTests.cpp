// 100 cubes of one material drawn by the forward loop on the OpenGL ES device, first one draw each,
// then, with the material flagged for instancing, through the pass's instancing variant: the frame
// is the same pixel for pixel, with far fewer draws; the same for cubes whose light-probe SH and
// quads whose lightmap scale-offsets differ, which the variant takes per instance. Compared with
// stored goldens; LUDEX_UPDATE_GOLDEN=1 rewrites them. And the camera's depth pass over 1,000 cubes,
// whose shadow-caster draws the batch renderer merges, and its replacement pass (the depth-normals
// texture) over the same cubes, batched and one by one. And the wall as one batch of a batch renderer
// group, drawn instanced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/BatchRendererGroup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/LightProbeTestSupport.h"
#include "Runtime/Camera/Tests/LightmapGridGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsFeatures.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/SceneManager/BuildSettings.h"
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
}

class ForwardInstancingGLESTest : public GfxDeviceGLESTest
{
public:
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        if (m_Device == nullptr)
            return;
        m_Instancing = new ScopedInstancingGLES();
    }
    void TearDown() override
    {
        delete m_Instancing;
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
        FillFlatCubeGLES(*m_Cube);
    }

    void DestroyScene()
    {
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        GetRenderBufferManager().CleanupAll();
        for (Object* object : std::vector<Object*>{m_Material, m_Cube, m_Shader})
            Object::DestroyObject(object);
        RemoveManagerGLES(m_OwnSettings, kRenderSettings);
        if (GetBuildSettings() != nullptr)
            GetBuildSettings()->enableDynamicBatching = true;
        RemoveManagerGLES(m_OwnBuild, kBuildSettings);
    }

    // The build's dynamic batching, with build settings made for the test when there are none.
    void SetDynamicBatching(bool on)
    {
        if (GetBuildSettings() == nullptr)
            m_OwnBuild = AddManagerIfMissingGLES(GetBuildSettings(), kBuildSettings);
        GetBuildSettings()->enableDynamicBatching = on;
    }

    // A 10 x 10 wall of turned cubes in front of the camera.
    void AddCubeWall()
    {
        for (int row = 0; row < kCubeRows; ++row)
            for (int column = 0; column < kCubeRows; ++column)
                AddCube(Vector3f(-2.25f + 0.5f * float(column), -2.25f + 0.5f * float(row), 8.0f),
                    EulerToQuaternion(Vector3f(0.5f + 0.1f * float(row), 0.6f, 0.0f), 0));
    }

    // The camera's opaque list through the forward loop (dynamic batching off), its nodes lit by the
    // probes at their centres; `draws` gets the loop's draw calls. `destroyAfterCulling`, when given, is
    // destroyed once the object lists are built.
    std::vector<uint8_t> RenderForwardUnderProbes(Camera& camera, const LightProbeContext& probes, uint64_t& draws,
        Material* destroyAfterCulling = nullptr)
    {
        SingleCameraStackScope stack(camera);
        CameraCullResults results;
        camera.CullForFrame(results);
        EXPECT_TRUE(results.isCulled);
        RenderNodeQueue& queue = results.cullResults->nodes;
        queue.SetLightProbeContext(&probes);
        for (size_t n = 0; n < queue.size(); ++n)
        {
            RenderNode& node = queue.GetNodes()[n];
            node.rendererFlags = (node.rendererFlags & ~(7u << 15)) | (1u << 15);
            EXPECT_TRUE(FindLightProbeCoords(probes, node.worldAABB.GetCenter(), 0, node.lightProbeCoords));
        }
        CameraRenderLoop* holder = CameraRenderLoop::Create();
        RenderLoopContext* context = RenderLoopContext::Create(&camera, results.cullResults, holder);
        context->AddRef();
        SetupRenderLoopCameraData(*context, false);
        BuildRenderObjectLists(*context);
        Object::DestroyObject(destroyAfterCulling);
        camera.SetupCameraForRender(camera.BuildCameraRenderParameters(), 0);
        camera.Clear(false);
        const uint64_t before = m_Device->GetFrameStats().drawCalls;
        RunForwardShaderRenderLoop(*context, context->opaqueObjects, true, true, false, 0);
        draws = m_Device->GetFrameStats().drawCalls - before;
        std::vector<uint8_t> picture(size_t(kInstancingSceneSize) * kInstancingSceneSize * 4);
        FlipRowsIntoGLES(ReadPixels(kInstancingSceneSize, kInstancingSceneSize), kInstancingSceneSize,
            kInstancingSceneSize, picture, 0);
        queue.SetLightProbeContext(nullptr);
        RenderLoopContext::Release(&context);
        CameraRenderLoop::Destroy(holder);
        m_Device->EndFrame();
        return picture;
    }

    ScopedInstancingGLES* m_Instancing = nullptr;
    LogCapture m_Log;
    // A transparent shader whose grab pass copies the target into the texture and whose second pass
    // shows the copy inverted.
    Shader* LoadGrabNegativeShader(const char* name, const char* textureName)
    {
        ShaderFixtureWriter writer(name, kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"Queue", "Transparent"}});
        writer.GrabPass(subShader, "", textureName);
        const std::string sampler = *textureName != '\0' ? textureName : "_GrabTexture";
        SerializedPass& pass = writer.Pass(subShader, "NEGATIVE");
        writer.Variant(pass,
            std::string(kPositionOnlyVertexGLES) + "#ifdef FRAGMENT\nprecision highp float;\nuniform highp sampler2D " +
                sampler + ";\nlayout(location = 0) out mediump vec4 SV_Target0;\nvoid main()\n{\n    SV_Target0 = " +
                "vec4(1.0 - texelFetch(" + sampler + ", ivec2(gl_FragCoord.xy), 0).rgb, 1.0);\n}\n#endif\n",
            {}, {}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    RenderSettings* m_OwnSettings = nullptr;
    BuildSettings* m_OwnBuild = nullptr;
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
    AddCubeWall();
    SetDynamicBatching(false);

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

// The same wall dynamically batched by the forward loop: the cubes' vertices go to the device in
// world space in a few draws, and the frame is the one drawn cube by cube.
TEST_F(ForwardInstancingGLESTest, AHundredDynamicallyBatchedCubesDrawTheUnbatchedFrameInFewerDraws)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(false);
    AddSceneCameraGLES(m_Objects, 20.0f);
    AddCubeWall();
    uint64_t aloneDraws = 0, batchedDraws = 0;
    SetDynamicBatching(false);
    const std::vector<uint8_t> alone = RenderFrame(aloneDraws);
    SetDynamicBatching(true);
    const std::vector<uint8_t> batched = RenderFrame(batchedDraws);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    EXPECT_EQ(uint64_t(kCubeRows * kCubeRows), aloneDraws);
    EXPECT_GE(batchedDraws, 1u);
    EXPECT_LE(batchedDraws, 2u);
    size_t differing = 0;
    for (size_t i = 0; i < alone.size(); ++i)
        differing += std::abs(int(alone[i]) - int(batched[i])) > 1 ? 1 : 0;
    EXPECT_EQ(0u, differing);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/instanced-cubes.png", kInstancingSceneSize,
        kInstancingSceneSize, batched);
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
    // The forward pass batches the cubes too.
    EXPECT_LE(forwardDraws, 40u);
    const uint64_t depthDraws = withDepthDraws - forwardDraws;
    EXPECT_GE(depthDraws, 1u);
    EXPECT_LE(depthDraws, 10u) << "the depth pass drew " << depthDraws << " times for 1000 entries";
    DestroyScene();
}

// A caller of the depth pass can rule dynamic batching out whatever the build allows.
TEST_F(ForwardInstancingGLESTest, ADepthPassAskedForNoDynamicBatchingDrawsEachCasterAlone)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(true);
    BuildSettings* ownBuild = AddManagerIfMissingGLES(GetBuildSettings(), kBuildSettings);
    GetBuildSettings()->enableDynamicBatching = true;
    Camera& camera = AddSceneCameraGLES(m_Objects, 30.0f);
    AddCubeWall();

    SingleCameraStackScope stack(camera);
    CameraCullResults results;
    camera.CullForFrame(results);
    ASSERT_TRUE(results.isCulled);
    CameraRenderLoop* holder = CameraRenderLoop::Create();
    RenderLoopContext* context = RenderLoopContext::Create(&camera, results.cullResults, holder);
    context->AddRef();
    SetupRenderLoopCameraData(*context, false);
    BuildRenderObjectLists(*context);
    ASSERT_EQ(size_t(kCubeRows * kCubeRows), context->opaqueObjects.size());
    camera.SetupCameraForRender(camera.BuildCameraRenderParameters(), 0);
    const auto depthPassDraws = [&](uint32_t flags) {
        const uint64_t before = m_Device->GetFrameStats().drawCalls;
        RunDepthPass(context->opaqueObjects, *results.cullResults, ReplacementRecord{}, GetGlobalPassContext(), flags);
        return m_Device->GetFrameStats().drawCalls - before;
    };
    EXPECT_LE(depthPassDraws(0), 4u);
    EXPECT_EQ(uint64_t(kCubeRows * kCubeRows), depthPassDraws(kDepthPassNoDynamicBatching));
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    RenderLoopContext::Release(&context);
    CameraRenderLoop::Destroy(holder);
    m_Device->EndFrame();
    DestroyScene();
    RemoveManagerGLES(ownBuild, kBuildSettings);
}

TEST_F(ForwardInstancingGLESTest, AReplacementPassOfAThousandCubesDrawsTheUnbatchedTextureInFarFewerDraws)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(false);
    GraphicsSettings* ownGraphics = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
    BuildSettings* ownBuild = AddManagerIfMissingGLES(GetBuildSettings(), kBuildSettings);
    BuiltinShaderSettings& slot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    const BuiltinShaderSettings savedSlot = slot;
    slot.m_Mode = 1;
    slot.m_Shader = m_Shader->GetInstanceID();
    Camera& camera = AddSceneCameraGLES(m_Objects, 30.0f);
    camera.SetRenderingPath(1);
    camera.SetDepthTextureMode(kDepthTexDepthNormalsBit);
    for (int layer = 0; layer < 10; ++layer)
        for (int row = 0; row < kCubeRows; ++row)
            for (int column = 0; column < kCubeRows; ++column)
                AddCube(Vector3f(-2.25f + 0.5f * float(column), -2.25f + 0.5f * float(row), 8.0f + 0.5f * float(layer)),
                    EulerToQuaternion(Vector3f(0.5f + 0.1f * float(row), 0.6f, 0.0f), 0));

    // The frame's draws and the depth-normals texture, top row first.
    const auto renderTexture = [&](uint64_t& draws) {
        const uint64_t before = m_Device->GetFrameStats().drawCalls;
        const std::vector<uint8_t> rows = RenderCamerasReadingTexture(camera, kCameraTextureDepthNormals,
            [this](int width, int height) { return ReadPixels(width, height); });
        draws = m_Device->GetFrameStats().drawCalls - before;
        m_Device->EndFrame();
        std::vector<uint8_t> picture(rows.size());
        if (rows.size() == size_t(kInstancingSceneSize) * kInstancingSceneSize * 4)
            FlipRowsIntoGLES(rows, kInstancingSceneSize, kInstancingSceneSize, picture, 0);
        return picture;
    };
    GetBuildSettings()->enableDynamicBatching = false;
    uint64_t aloneDraws = 0, batchedDraws = 0;
    const std::vector<uint8_t> alone = renderTexture(aloneDraws);
    GetBuildSettings()->enableDynamicBatching = true;
    const std::vector<uint8_t> batched = renderTexture(batchedDraws);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    // The forward pass draws its 1,000 cubes alone, the replacement pass batches them either way;
    // batched, both passes take a few.
    EXPECT_GE(aloneDraws, 1001u);
    EXPECT_LE(aloneDraws, 1010u) << "the replacement pass drew " << aloneDraws - 1000u << " times for 1000 entries";
    EXPECT_GE(batchedDraws, 2u);
    EXPECT_LE(batchedDraws, 20u) << "the two passes drew " << batchedDraws << " times for 1000 entries each";
    ASSERT_EQ(size_t(kInstancingSceneSize) * kInstancingSceneSize * 4, batched.size());
    // The batch holds its vertices in world space: normals may round one step apart.
    size_t differing = 0;
    for (size_t i = 0; i < alone.size(); ++i)
        differing += std::abs(int(alone[i]) - int(batched[i])) > 1 ? 1 : 0;
    EXPECT_EQ(0u, differing);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/replacement-cubes.png", kInstancingSceneSize,
        kInstancingSceneSize, batched);
    slot = savedSlot;
    DestroyScene();
    RemoveManagerGLES(ownBuild, kBuildSettings);
    RemoveManagerGLES(ownGraphics, kGraphicsSettings);
}

// A cube of the transparent queue in front of the wall, filling the view, whose grab pass copies
// what the wall drew and whose second pass shows the copy inverted: the frame is the wall's
// negative.
TEST_F(ForwardInstancingGLESTest, AGrabPassShowsWhatWasDrawnBeforeIt)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(false);
    AddSceneCameraGLES(m_Objects, 20.0f);
    AddCubeWall();
    uint64_t draws = 0;
    const std::vector<uint8_t> wall = RenderFrame(draws);

    Shader* shader = LoadGrabNegativeShader("Test/Grab Negative", "");
    ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
    Material* glass = Material::CreateMaterial(shader, 0);
    AddCube(Vector3f(0.0f, 0.0f, 3.0f), Quaternionf::identity);
    Transform& transform = *m_Objects.back()->QueryComponent<Transform>();
    transform.SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    m_Objects.back()->QueryComponent<MeshRenderer>()->SetMaterial(glass->GetInstanceID(), 0);
    const std::vector<uint8_t> negative = RenderFrame(draws);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    ASSERT_EQ(wall.size(), negative.size());
    size_t differing = 0;
    for (size_t i = 0; i < wall.size(); ++i)
        differing += (i % 4 != 3 && std::abs(int(negative[i]) - (255 - int(wall[i]))) > 1) ? 1 : 0;
    EXPECT_EQ(0u, differing);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/grab-pass-negative.png", kInstancingSceneSize,
        kInstancingSceneSize, negative);
    DestroyScene();
    Object::DestroyObject(glass);
    Object::DestroyObject(shader);
}

// A grab into a named texture is taken once per camera rendering: the next frame grabs anew, so
// the negative follows what is drawn behind the glass now, and no grab texture stays out of the pool.
TEST_F(ForwardInstancingGLESTest, ANamedGrabIsTakenAnewEachFrame)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(false);
    AddSceneCameraGLES(m_Objects, 20.0f);
    uint64_t draws = 0;
    const std::vector<uint8_t> background = RenderFrame(draws);
    AddCubeWall();
    const size_t wallEnd = m_Objects.size();

    Shader* shader = LoadGrabNegativeShader("Test/Named Grab Negative", "_Behind");
    ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
    Material* glass = Material::CreateMaterial(shader, 0);
    AddCube(Vector3f(0.0f, 0.0f, 3.0f), Quaternionf::identity);
    m_Objects.back()->QueryComponent<Transform>()->SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    m_Objects.back()->QueryComponent<MeshRenderer>()->SetMaterial(glass->GetInstanceID(), 0);
    RenderFrame(draws);
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());

    // The wall goes: the glass now shows the background's negative.
    for (size_t i = 0; i < wallEnd; ++i)
        if (MeshRenderer* renderer = m_Objects[i]->QueryComponent<MeshRenderer>())
            renderer->SetEnabled(false);
    const std::vector<uint8_t> negative = RenderFrame(draws);
    ASSERT_EQ(background.size(), negative.size());
    size_t differing = 0;
    for (size_t i = 0; i < background.size(); ++i)
        differing += (i % 4 != 3 && std::abs(int(negative[i]) - (255 - int(background[i]))) > 1) ? 1 : 0;
    EXPECT_EQ(0u, differing);
    DestroyScene();
    Object::DestroyObject(glass);
    Object::DestroyObject(shader);
}

// 25 cubes combined into one static-batch mesh, one sub-mesh each, drawn by 25 renderers: with
// batching the forward loop merges their ranges into one draw, and the frame is the one drawn sub-mesh
// by sub-mesh.
TEST_F(ForwardInstancingGLESTest, StaticallyBatchedCubesDrawInOneDraw)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(false);
    AddSceneCameraGLES(m_Objects, 20.0f);
    std::vector<Vector3f> positions, normals;
    std::vector<std::vector<uint32_t>> subMeshes;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column)
        {
            subMeshes.emplace_back();
            AppendFlatCubeGLES(positions, normals, subMeshes.back(),
                Vector3f(-2.0f + float(column), -2.0f + float(row), 8.0f), 0.25f);
        }
    Mesh* combined = ObjectModelTests::NewTestObject<Mesh>();
    combined->SetVertices(positions.data(), uint32_t(positions.size()));
    combined->SetNormals(normals.data(), uint32_t(normals.size()));
    combined->SetSubMeshCount(uint32_t(subMeshes.size()), false);
    for (size_t s = 0; s < subMeshes.size(); ++s)
        combined->SetIndices(subMeshes[s].data(), uint32_t(subMeshes[s].size()), uint32_t(s), Mesh::kTopologyTriangles,
            0, 0);
    combined->RecalculateBounds();
    for (size_t s = 0; s < subMeshes.size(); ++s)
    {
        GameObject& go = CreateGameObject("Part", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(&go);
        go.QueryComponent<MeshFilter>()->SetSharedMesh(combined->GetInstanceID());
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Material->GetInstanceID(), 0);
        renderer.SetStaticBatchInfo(uint16_t(s), 1);
    }
    uint64_t aloneDraws = 0, batchedDraws = 0;
    SetDynamicBatching(false);
    const std::vector<uint8_t> alone = RenderFrame(aloneDraws);
    SetDynamicBatching(true);
    const std::vector<uint8_t> batched = RenderFrame(batchedDraws);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    EXPECT_EQ(25u, aloneDraws);
    EXPECT_EQ(1u, batchedDraws);
    EXPECT_TRUE(alone == batched);
    // The cubes cover a good part of the frame.
    size_t covered = 0;
    for (size_t i = 0; i < alone.size(); i += 4)
        covered += std::memcmp(&alone[i], &alone[0], 4) != 0 ? 1 : 0;
    EXPECT_GT(covered, alone.size() / 4 / 10);
    DestroyScene();
    Object::DestroyObject(combined);
}

namespace
{
    size_t DistinctColors(const std::vector<uint8_t>& picture)
    {
        std::vector<uint32_t> colors;
        for (size_t i = 0; i + 3 < picture.size(); i += 4)
            colors.push_back(uint32_t(picture[i]) | uint32_t(picture[i + 1]) << 8 | uint32_t(picture[i + 2]) << 16);
        std::sort(colors.begin(), colors.end());
        return size_t(std::unique(colors.begin(), colors.end()) - colors.begin());
    }

    // An SH field linear in position over the probe set: red rising with x, green with y, and a blue
    // light along one axis growing with x; each cube of a wall takes its own SH.
    void FillProbeField(LightProbeTests::LinearProbeSet& probes)
    {
        probes.context.realtimeSH = nullptr;
        probes.context.realtimeCount = 0;
        for (size_t i = 0; i < probes.positions.size(); ++i)
        {
            const Vector3f& p = probes.positions[i];
            SphericalHarmonicsL2& sh = probes.baked[i];
            sh.SetZero();
            sh.GetCoefficient(0, 0) = 0.3f + 0.15f * p.x;
            sh.GetCoefficient(1, 0) = 0.3f + 0.15f * p.y;
            sh.GetCoefficient(2, 0) = 0.2f;
            sh.GetCoefficient(2, 1) = 0.1f + 0.1f * p.x;
        }
    }
}

namespace
{
    // The probes' constant term as the colour; the instancing variant reads the matrices per instance
    // and the SH as shared values, so that objects of other SH cannot share its draws.
    Shader* LoadSharedSHShaderGLES()
    {
        static const char* const kFragment = R"(#ifdef FRAGMENT
precision highp float;
uniform vec4 ludex_SHAr;
uniform vec4 ludex_SHAg;
uniform vec4 ludex_SHAb;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(ludex_SHAr.w, ludex_SHAg.w, ludex_SHAb.w, 1.0);
}
#endif
)";
        const std::string instanced = std::string(R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_MatrixVP;
struct LudexInstanceData { highp mat4 ludex_ObjectToWorldArray; };
layout(std140) uniform LudexInstancing_Cubes { LudexInstanceData ludex_Instances[128]; };
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_Instances[gl_InstanceID].ludex_ObjectToWorldArray *
        vec4(in_POSITION0.xyz, 1.0));
}
#endif
)") + kFragment;
        ShaderFixtureWriter writer("Test/Shared SH", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& pass = writer.Pass(subShader, "", "ForwardBase");
        const std::vector<std::string> sh = {"ludex_SHAr", "ludex_SHAg", "ludex_SHAb"};
        writer.Variant(pass, std::string(kPositionOnlyVertexGLES) + kFragment, {}, sh,
            {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        writer.Variant(pass, instanced, {"INSTANCING_ON"}, sh, {"ludex_MatrixVP"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }
}

namespace
{
    // The probes' occlusion of shadow-mask channels 0 and 1 as red and green; the instancing variant
    // reads it per instance.
    Shader* LoadProbeOcclusionShaderGLES()
    {
        static const char* const kPlain = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
uniform highp vec4 ludex_ProbesOcclusion;
in highp vec4 in_POSITION0;
flat out highp vec4 vs_OCCLUSION;
void main()
{
    vs_OCCLUSION = ludex_ProbesOcclusion;
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
)";
        static const char* const kInstanced = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_MatrixVP;
struct LudexInstanceData { highp mat4 ludex_ObjectToWorldArray; highp vec4 ludex_ProbesOcclusionArray; };
layout(std140) uniform LudexInstancing_Cubes { LudexInstanceData ludex_Instances[128]; };
in highp vec4 in_POSITION0;
flat out highp vec4 vs_OCCLUSION;
void main()
{
    vs_OCCLUSION = ludex_Instances[gl_InstanceID].ludex_ProbesOcclusionArray;
    gl_Position = ludex_MatrixVP * (ludex_Instances[gl_InstanceID].ludex_ObjectToWorldArray *
        vec4(in_POSITION0.xyz, 1.0));
}
#endif
)";
        static const char* const kFragment = R"(#ifdef FRAGMENT
precision highp float;
flat in highp vec4 vs_OCCLUSION;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(vs_OCCLUSION.xy, 0.5, 1.0);
}
#endif
)";
        ShaderFixtureWriter writer("Test/Probe Occlusion", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& pass = writer.Pass(subShader, "", "ForwardBase");
        writer.Variant(pass, std::string(kPlain) + kFragment, {}, {"ludex_ProbesOcclusion"},
            {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        writer.Variant(pass, std::string(kInstanced) + kFragment, {"INSTANCING_ON"}, {}, {"ludex_MatrixVP"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }
}

// 64 cubes of the built-in lit shader under light probes, each at its own place and so with its own
// SH: one draw each, then, flagged for instancing, one draw of the ForwardBase pass's instancing
// variant, which reads each cube's SH from the per-instance buffer; the frames are alike.
TEST_F(ForwardInstancingGLESTest, CubesUnderLightProbesDrawInstancedWithTheirOwnSH)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(false);
    Shader* lit = LoadShaderAssetForTest(MakeLitShader(), MakeLitShader().MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(lit->IsSupported()) << m_Log.ConsoleText();
    Material* material = Material::CreateMaterial(lit, 0);
    Camera& camera = AddSceneCameraGLES(m_Objects, 20.0f);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
        {
            AddCube(Vector3f(-1.75f + 0.5f * float(column), -1.75f + 0.5f * float(row), 7.0f),
                EulerToQuaternion(Vector3f(0.5f + 0.1f * float(row), 0.6f, 0.0f), 0));
            m_Objects.back()->QueryComponent<MeshRenderer>()->SetMaterial(material->GetInstanceID(), 0);
        }
    LightProbeTests::LinearProbeSet probes;
    FillProbeField(probes);

    uint64_t plainDraws = 0, instancedDraws = 0;
    const std::vector<uint8_t> plain = RenderForwardUnderProbes(camera, probes.context, plainDraws);
    material->SetEnableInstancingVariants(true);
    const std::vector<uint8_t> instanced = RenderForwardUnderProbes(camera, probes.context, instancedDraws);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    EXPECT_EQ(64u, plainDraws);
    EXPECT_EQ(1u, instancedDraws);
    // The cubes' faces take many colours: the SH differ from cube to cube.
    EXPECT_GT(DistinctColors(plain), 64u);
    EXPECT_TRUE(plain == instanced);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/instanced-probe-cubes.png", kInstancingSceneSize,
        kInstancingSceneSize, instanced);

    // A material destroyed after culling: its cubes still draw instanced from the shared data their nodes
    // keep.
    uint64_t destroyedDraws = 0;
    const std::vector<uint8_t> destroyed = RenderForwardUnderProbes(camera, probes.context, destroyedDraws, material);
    EXPECT_EQ(1u, destroyedDraws);
    EXPECT_TRUE(instanced == destroyed);
    DestroyScene();
    Object::DestroyObject(lit);
}

// 16 quads showing their own parts of one lightmap through their scale-offsets: one draw each, then,
// flagged for instancing, one draw whose variant reads each quad's scale-offset per instance.
TEST_F(ForwardInstancingGLESTest, QuadsOfDifferentLightmapScaleOffsetsDrawInstanced)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(false);
    Shader* shader = LightmapGridGLES::LoadShader("", "ForwardBase", 1);
    ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
    Material* material = Material::CreateMaterial(shader, 0);
    Mesh* quad = ObjectModelTests::NewTestObject<Mesh>();
    LightmapGridGLES::FillQuad(*quad);
    Texture2D* lightmap = LightmapGridGLES::MakeLightmap();
    Object* previousSettings = GetManagerFromContext(kLightmapSettings);
    LightmapSettings* settings = LightmapGridGLES::InstallLightmapSettings(lightmap);
    AddSceneCameraGLES(m_Objects, 20.0f);
    LightmapGridGLES::AddQuadGrid(m_Objects, *quad, *material, 6.0f);
    SetDynamicBatching(false);

    uint64_t plainDraws = 0, instancedDraws = 0;
    const std::vector<uint8_t> plain = RenderFrame(plainDraws);
    material->SetEnableInstancingVariants(true);
    const std::vector<uint8_t> instanced = RenderFrame(instancedDraws);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    EXPECT_EQ(16u, plainDraws);
    EXPECT_EQ(1u, instancedDraws);
    // The background, the 16 texels and no magenta (every quad lightmapped).
    EXPECT_EQ(17u, DistinctColors(plain));
    EXPECT_TRUE(plain == instanced);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/instanced-lightmap-quads.png",
        kInstancingSceneSize, kInstancingSceneSize, instanced);
    DestroyScene();
    SetManagerInContext(kLightmapSettings, previousSettings);
    for (Object* object : std::vector<Object*>{material, quad, shader, settings, lightmap})
        Object::DestroyObject(object);
}

// The same cubes with a variant that takes the SH as shared values: the instanced runs are cut
// where the SH change, so every cube still draws with its own.
TEST_F(ForwardInstancingGLESTest, CubesUnderLightProbesKeepTheirSHWhenTheVariantSharesIt)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(false);
    Shader* shader = LoadSharedSHShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
    Material* material = Material::CreateMaterial(shader, 0);
    Camera& camera = AddSceneCameraGLES(m_Objects, 20.0f);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
        {
            AddCube(Vector3f(-1.75f + 0.5f * float(column), -1.75f + 0.5f * float(row), 7.0f), Quaternionf::identity);
            m_Objects.back()->QueryComponent<MeshRenderer>()->SetMaterial(material->GetInstanceID(), 0);
        }
    LightProbeTests::LinearProbeSet probes;
    FillProbeField(probes);

    uint64_t plainDraws = 0, instancedDraws = 0;
    const std::vector<uint8_t> plain = RenderForwardUnderProbes(camera, probes.context, plainDraws);
    material->SetEnableInstancingVariants(true);
    const std::vector<uint8_t> instanced = RenderForwardUnderProbes(camera, probes.context, instancedDraws);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    EXPECT_EQ(64u, plainDraws);
    EXPECT_EQ(64u, instancedDraws);
    // Every cube its own colour, and the background.
    EXPECT_EQ(65u, DistinctColors(plain));
    EXPECT_TRUE(plain == instanced);
    DestroyScene();
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
}

// Cubes under probes that carry the shadow-mask occlusion of two lights (the SH alike everywhere):
// with the lightmap settings' shadow mask each cube's "ludex_ProbesOcclusion" is its own, and the
// instancing variant reads it per instance.
TEST_F(ForwardInstancingGLESTest, CubesUnderOccludingProbesDrawInstancedWithTheirOwnOcclusion)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(false);
    Shader* shader = LoadProbeOcclusionShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
    Material* material = Material::CreateMaterial(shader, 0);
    Object* previousSettings = GetManagerFromContext(kLightmapSettings);
    LightmapSettings* settings = ObjectModelTests::NewTestObject<LightmapSettings>();
    SetManagerInContext(kLightmapSettings, settings);
    ASSERT_TRUE(settings->GetUseShadowmask());
    Camera& camera = AddSceneCameraGLES(m_Objects, 20.0f);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
        {
            AddCube(Vector3f(-1.75f + 0.5f * float(column), -1.75f + 0.5f * float(row), 7.0f), Quaternionf::identity);
            m_Objects.back()->QueryComponent<MeshRenderer>()->SetMaterial(material->GetInstanceID(), 0);
        }
    LightProbeTests::LinearProbeSet probes;
    probes.context.realtimeSH = nullptr;
    std::vector<LightProbeOcclusion> occlusion(probes.positions.size());
    for (size_t i = 0; i < probes.positions.size(); ++i)
    {
        probes.baked[i].SetZero();
        const Vector3f& p = probes.positions[i];
        occlusion[i] = LightProbeOcclusion{{0, 1, -1, -1}, {0.5f + 0.1f * p.x, 0.5f + 0.1f * p.y, 0, 0},
            {0, 1, -1, -1}};
    }
    probes.context.occlusion = occlusion.data();

    uint64_t plainDraws = 0, instancedDraws = 0;
    const std::vector<uint8_t> plain = RenderForwardUnderProbes(camera, probes.context, plainDraws);
    material->SetEnableInstancingVariants(true);
    const std::vector<uint8_t> instanced = RenderForwardUnderProbes(camera, probes.context, instancedDraws);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    EXPECT_EQ(64u, plainDraws);
    EXPECT_EQ(1u, instancedDraws);
    EXPECT_EQ(65u, DistinctColors(plain));
    EXPECT_TRUE(plain == instanced);
    DestroyScene();
    SetManagerInContext(kLightmapSettings, previousSettings);
    for (Object* object : std::vector<Object*>{material, shader, settings})
        Object::DestroyObject(object);
}

// A wall whose every third cube is mirrored: an instanced draw has one transform sign, so the
// mirrored cubes draw apart from the others and keep their front faces.
TEST_F(ForwardInstancingGLESTest, MirroredCubesKeepTheirFacesWhenInstanced)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(false);
    AddSceneCameraGLES(m_Objects, 20.0f);
    AddCubeWall();
    for (size_t i = 0; i < m_Objects.size(); ++i)
        if (i % 3 == 1 && m_Objects[i]->QueryComponent<MeshRenderer>() != nullptr)
            m_Objects[i]->QueryComponent<Transform>()->SetLocalScale(Vector3f(-0.3f, 0.3f, 0.3f));
    SetDynamicBatching(false);

    uint64_t plainDraws = 0, instancedDraws = 0;
    const std::vector<uint8_t> plain = RenderFrame(plainDraws);
    m_Material->SetEnableInstancingVariants(true);
    const std::vector<uint8_t> instanced = RenderFrame(instancedDraws);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    EXPECT_EQ(uint64_t(kCubeRows * kCubeRows), plainDraws);
    EXPECT_LT(instancedDraws, plainDraws);
    EXPECT_TRUE(plain == instanced);
    DestroyScene();
}

// 64 cubes of the built-in lit shader before a wall of the same material, lit by a sun with hard
// shadows: the base pass's instancing variant samples the shadow map as its plain variant does, and
// the shadowed frame is the one drawn cube by cube.
TEST_F(ForwardInstancingGLESTest, LitCubesUnderAShadowedSunDrawInstancedAsAlone)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(false);
    Shader* lit = LoadShaderAssetForTest(MakeLitShader(), MakeLitShader().MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(lit->IsSupported()) << m_Log.ConsoleText();
    Material* material = Material::CreateMaterial(lit, 0);
    QualitySettings* quality = ObjectModelTests::NewTestObject<QualitySettings>();
    quality->Reset();
    quality->GetLevels().resize(1);
    quality->SetCurrentIndex(0);
    QualitySetting& level = quality->GetLevels()[0];
    level.shadows = 1;
    level.shadowDistance = 20.0f;
    level.shadowCascades = 1;
    level.shadowProjection = 0;
    level.shadowResolution = 1;
    Object* previousQuality = GetManagerFromContext(kQualitySettings);
    SetManagerInContext(kQualitySettings, quality);
    AddSceneCameraGLES(m_Objects, 20.0f);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            AddCube(Vector3f(-1.75f + 0.5f * float(column), -1.75f + 0.5f * float(row), 7.0f),
                EulerToQuaternion(Vector3f(0.5f + 0.1f * float(row), 0.6f, 0.0f), 0));
    AddCube(Vector3f(0.0f, 0.0f, 8.5f), Quaternionf::identity);
    m_Objects.back()->QueryComponent<Transform>()->SetLocalScale(Vector3f(8.0f, 8.0f, 0.2f));
    for (GameObject* go : m_Objects)
        if (MeshRenderer* renderer = go->QueryComponent<MeshRenderer>())
            renderer->SetMaterial(material->GetInstanceID(), 0);
    GameObject& sunObject = CreateGameObject("Sun", "Transform", "Light", nullptr);
    m_Objects.push_back(&sunObject);
    sunObject.QueryComponent<Transform>()->SetLocalRotation(EulerToQuaternion(Vector3f(0.5f, 0.45f, 0), 0));
    Light& sun = *sunObject.QueryComponent<Light>();
    sun.GetWritableData().m_Type = kLightDirectional;
    sun.GetWritableData().m_Shadows.m_Type = 1;
    sun.SetColor(ColorRGBAf(1.0f, 0.9f, 0.7f, 1));
    sun.SetIntensity(1.0f);
    SetDynamicBatching(false);

    uint64_t plainDraws = 0, instancedDraws = 0;
    const std::vector<uint8_t> plain = RenderFrame(plainDraws);
    material->SetEnableInstancingVariants(true);
    const std::vector<uint8_t> instanced = RenderFrame(instancedDraws);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    // The forward draws of 65 objects become a few; the shadow casters still draw one by one.
    EXPECT_LE(instancedDraws + 60, plainDraws);
    EXPECT_TRUE(plain == instanced);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/instanced-lit-shadowed-cubes.png",
        kInstancingSceneSize, kInstancingSceneSize, instanced);
    // The wall holds the cubes' shadows: without them the frame is another.
    sun.GetWritableData().m_Shadows.m_Type = 0;
    uint64_t unshadowedDraws = 0;
    EXPECT_FALSE(RenderFrame(unshadowedDraws) == instanced);
    DestroyScene();
    SetManagerInContext(kQualitySettings, previousQuality);
    Object::DestroyObject(quality);
    Object::DestroyObject(material);
    Object::DestroyObject(lit);
}

namespace
{
    JobFence KeepTheWallsInstances(BatchRendererGroup&, BatchCullingContext&, const BatchLODParameters*)
    {
        return JobFence();
    }
}

// The same wall as one batch of a batch renderer group: instance by instance without instancing,
// in one draw through the pass's instancing variant, and the component renderers' frame both times.
TEST_F(ForwardInstancingGLESTest, ABatchOfAHundredCubesDrawsTheComponentFrameInOneInstancedDraw)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kInstancingSceneSize, kInstancingSceneSize);
    MakeScene(false);
    AddSceneCameraGLES(m_Objects, 20.0f);
    AddCubeWall();
    SetDynamicBatching(false);
    uint64_t componentDraws = 0, plainDraws = 0, instancedDraws = 0;
    const std::vector<uint8_t> components = RenderFrame(componentDraws);
    std::vector<Matrix4x4f> matrices;
    for (GameObject* go : m_Objects)
        if (MeshRenderer* renderer = go->QueryComponent<MeshRenderer>())
        {
            matrices.push_back(go->QueryComponent<Transform>()->GetLocalToWorldMatrix());
            renderer->SetEnabled(false);
        }
    ASSERT_EQ(size_t(kCubeRows * kCubeRows), matrices.size());
    {
        BatchRendererGroup group(&KeepTheWallsInstances);
        const int32_t batch = group.AddBatch(m_Cube->GetInstanceID(), 0, m_Material->GetInstanceID(), 0,
            AABB(Vector3f(0, 0, 8), Vector3f(3, 3, 1)), int32_t(matrices.size()));
        group.SetInstanceMatrices(batch, matrices.data(), int32_t(matrices.size()));
        const std::vector<uint8_t> plain = RenderFrame(plainDraws);
        m_Material->SetEnableInstancingVariants(true);
        const std::vector<uint8_t> instanced = RenderFrame(instancedDraws);
        EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
        EXPECT_EQ(uint64_t(kCubeRows * kCubeRows), componentDraws);
        EXPECT_EQ(uint64_t(kCubeRows * kCubeRows), plainDraws);
        EXPECT_EQ(1u, instancedDraws);
        EXPECT_TRUE(components == plain);
        EXPECT_TRUE(components == instanced);
    }
    DestroyScene();
}

// The G-buffer pass of the deferred shading loop over a thousand cubes on the OpenGL ES device,
// dynamically batched, instanced and one by one: the merged passes issue far fewer draws and
// leave the same G-buffer behind; and lightmapped quads whose scale-offsets differ, instanced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/BuiltinMeshesTestSupport.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/LightmapGridGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFeatures.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // Width and height in pixels. At four bytes a pixel, one target read back is 128 * 128 * 4 =
    // 65536 bytes.
    constexpr int kBatchSceneSize = 128;
    constexpr int kBatchCubeRows = 10;
    constexpr int kBatchCubeLayers = 10;

    // A "Deferred" pass writing the world normal into RT0, the world position into RT1, the normal
    // again, turned, into RT2 and the material's "_Color" into RT3; back faces culled.
    Shader* LoadNormalGBufferShader()
    {
        // Both variants share this fragment stage, so each vertex stage has to supply vs_WORLDPOS
        // and vs_NORMAL. Normals are mapped from [-1, 1] to [0, 1], and fract keeps the position
        // in range, repeating every 2 units, so a cube drawn in the wrong place or turned wrongly
        // changes the colours. The alpha of 1 marks a pixel as covered for CoveredPixels.
        static const char* const kFragment = R"(#ifdef FRAGMENT
precision highp float;
in highp vec3 vs_WORLDPOS;
in highp vec3 vs_NORMAL;
uniform mediump vec4 _Color;
layout(location = 0) out mediump vec4 SV_Target0;
layout(location = 1) out mediump vec4 SV_Target1;
layout(location = 2) out mediump vec4 SV_Target2;
layout(location = 3) out mediump vec4 SV_Target3;
void main()
{
    highp vec3 n = normalize(vs_NORMAL) * 0.5 + 0.5;
    SV_Target0 = vec4(n, 1.0);
    SV_Target1 = vec4(fract(vs_WORLDPOS * 0.5), 1.0);
    SV_Target2 = vec4(n.zxy, 1.0);
    SV_Target3 = _Color;
}
#endif
)";
        // The instancing variant reads each instance's matrix from the per-instance buffer.
        const std::string instanced = std::string(R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_MatrixVP;
struct LudexInstanceData { highp mat4 ludex_ObjectToWorldArray; };
layout(std140) uniform LudexInstancing_Cubes { LudexInstanceData ludex_Instances[128]; };
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_WORLDPOS;
out highp vec3 vs_NORMAL;
void main()
{
    highp mat4 world = ludex_Instances[gl_InstanceID].ludex_ObjectToWorldArray;
    vec4 position = world * vec4(in_POSITION0.xyz, 1.0);
    vs_WORLDPOS = position.xyz;
    vs_NORMAL = mat3(world) * in_NORMAL0;
    gl_Position = ludex_MatrixVP * position;
}
#endif
)") + kFragment;
        ShaderFixtureWriter writer("Test/Normal GBuffer", kBuiltinShaderProgramType);
        // White is the default that m_Material keeps; m_Green sets its own value, so RT3 tells the
        // two materials apart.
        writer.ColorProperty("_Color", 1, 1, 1, 1);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        SerializedPass& pass = writer.Pass(subShader, "DEFERRED", "Deferred");
        // The variant without keywords takes the object's matrix from a uniform, so it draws one
        // object at a time.
        writer.Variant(pass, std::string(kWorldNormalVertexGLES) + kFragment, {}, {"_Color"},
            {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        // No ludex_ObjectToWorld is listed here, because the matrix is picked from the instance
        // buffer by gl_InstanceID. The block holds 128 matrices of 64 bytes, 8192 bytes in all, so
        // one draw covers at most 128 instances.
        writer.Variant(pass, instanced, {"INSTANCING_ON"}, {"_Color"}, {"ludex_MatrixVP"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // The deferred shading slot's shader; without lights its passes draw nothing here.
    Shader* LoadTwoPassShadingShader()
    {
        ShaderFixtureWriter writer("Test/Batch Deferred Shading", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader();
        const std::string black = std::string(kPositionOnlyVertexGLES) +
            "#ifdef FRAGMENT\nprecision highp float;\nlayout(location = 0) out mediump vec4 SV_Target0;\n"
            "void main()\n{\n    SV_Target0 = vec4(0.0);\n}\n#endif\n";
        // Both passes use the same program, which writes black.
        for (int p = 0; p < 2; ++p)
            writer.Variant(writer.Pass(subShader, ""), black, {}, {}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }
}

// Each test fills the scene, renders it with RenderGBuffer once object by object and once merged,
// and compares the draw counts and the pixels of the two. SetUp builds the device-dependent
// helpers and puts a test shader in the deferred shading slot; TearDown undoes this in an order
// that keeps what is still in use alive.
class DeferredBatchingGLESTest : public GfxDeviceGLESTest
{
public:
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        // Without a device nothing below is built; TearDown tests the same pointer before it
        // undoes anything.
        if (m_Device == nullptr)
            return;
        ObjectModelTests::EnsureObjectModelStarted();
        // The helpers are held by pointer so that they are made after the base class has set up
        // the device and deleted before it is torn down.
        m_Instancing = new ScopedInstancingGLES();
        m_Screen = new ScopedScreenGLES(kBatchSceneSize, kBatchSceneSize);
        // The lighting's volume meshes.
        m_BuiltinMeshes = new ScopedBuiltinMeshes();
        m_BuiltinMeshes->AddBuiltin();
        m_Settings = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
        // m_OwnBuild stays null when build settings were already installed.
        if (GetBuildSettings() == nullptr)
            m_OwnBuild = AddManagerIfMissingGLES(GetBuildSettings(), kBuildSettings);
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kBatchSceneSize, kBatchSceneSize));
        GraphicsCaps& caps = GetGraphicsCaps();
        ASSERT_TRUE(caps.deferredPrerequisite);
        caps.UpdateDeferredSupport(m_Device->GetRenderer(), 0);
        ASSERT_TRUE(caps.deferredShadingSupported);
        m_GBufferShader = LoadNormalGBufferShader();
        m_ShadingShader = LoadTwoPassShadingShader();
        for (Shader* shader : {m_GBufferShader, m_ShadingShader})
            ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
        // This copy has to be taken before the slot's shader is replaced below; TearDown writes it
        // back whole.
        m_SavedShading = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred);
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader =
            m_ShadingShader->GetInstanceID();
        m_Material = Material::CreateMaterial(m_GBufferShader, 0);
        m_Green = Material::CreateMaterial(m_GBufferShader, 0);
        m_Green->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0, 1, 0, 1));
        m_Cube = ObjectModelTests::NewTestObject<Mesh>();
        FillFlatCubeGLES(*m_Cube);
        m_Camera = &AddSceneCameraGLES(m_Objects, 30.0f);
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The objects go first, since their filters and renderers refer to the mesh and the
            // materials destroyed below.
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
            GetRenderBufferManager().CleanupAll();
            GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred) = m_SavedShading;
            // The materials come before the shaders they were created from.
            for (Object* o : std::vector<Object*>{m_Material, m_Green, m_Cube, m_GBufferShader, m_ShadingShader})
                Object::DestroyObject(o);
            // RenderGBuffer leaves the flag at the value of its last call. It is switched on again
            // while the build settings still exist, as the next line may remove them.
            GetBuildSettings()->enableDynamicBatching = true;
            RemoveManagerGLES(m_OwnBuild, kBuildSettings);
            RemoveManagerGLES(m_Settings, kGraphicsSettings);
            // The helpers go in the reverse of the order in which they were made.
            delete m_BuiltinMeshes;
            delete m_Screen;
            delete m_Instancing;
        }
        GfxDeviceGLESTest::TearDown();
    }

    // A cube of the material, a third of a unit wide, mirrored in x when asked.
    void AddCube(const Vector3f& position, const Quaternionf& rotation, Material& material, bool mirrored = false)
    {
        GameObject& go = CreateGameObject("Cube", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(&go);
        Transform& transform = *go.QueryComponent<Transform>();
        transform.SetLocalPosition(position);
        transform.SetLocalRotation(rotation);
        // One negative factor makes the matrix mirror the cube, which reverses the winding of its
        // triangles. Unless the draw allows for that, culling back faces would remove the wrong
        // sides.
        transform.SetLocalScale(Vector3f(mirrored ? -0.3f : 0.3f, 0.3f, 0.3f));
        go.QueryComponent<MeshFilter>()->SetSharedMesh(m_Cube->GetInstanceID());
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material.GetInstanceID(), 0);
    }

    // Ten walls of 10 x 10 turned cubes, one behind the other; with `mixed`, the back five walls
    // of the green material and walls 2, 3, 7 and 8 mirrored.
    void AddCubeBlock(bool mixed)
    {
        for (int layer = 0; layer < kBatchCubeLayers; ++layer)
            for (int row = 0; row < kBatchCubeRows; ++row)
                for (int column = 0; column < kBatchCubeRows; ++column)
                {
                    // Layers count from the front, so the walls from 5 to 9 are green.
                    Material& material = mixed && layer >= 5 ? *m_Green : *m_Material;
                    // With the change of material at wall 5, this gives six runs from front to
                    // back: 0-1 plain, 2-3 mirrored, 4 plain, then 5-6, 7-8 and 9 the same way in
                    // green. Each material thus has cubes of both windings.
                    const bool mirrored = mixed && (layer % 5 == 2 || layer % 5 == 3);
                    // Columns and rows run from -2.25 to 2.25, centred on the axis, and the walls
                    // from z = 8 to 12.5. The rotation depends on row and layer, so a cube drawn
                    // with another row's or wall's matrix shows other normals.
                    AddCube(
                        Vector3f(-2.25f + 0.5f * float(column), -2.25f + 0.5f * float(row), 8.0f + 0.5f * float(layer)),
                        EulerToQuaternion(Vector3f(0.5f + 0.1f * float(row), 0.6f + 0.2f * float(layer), 0.0f), 0),
                        material, mirrored);
                }
    }

    // One deferred frame with the build's dynamic batching as given: the four G-buffer targets
    // read back one after the other, and the frame's draws in `draws`.
    std::vector<uint8_t> RenderGBuffer(bool batching, uint64_t& draws, size_t& objects)
    {
        // The flag is set before culling, so the whole frame runs with one value.
        GetBuildSettings()->enableDynamicBatching = batching;
        // The scope has to last until the targets are read, as they are looked up in the current
        // camera stack state below.
        SingleCameraStackScope stack(*m_Camera);
        CameraCullResults results;
        m_Camera->CullForFrame(results);
        EXPECT_TRUE(results.isCulled);
        CameraRenderLoop* holder = CameraRenderLoop::Create();
        RenderLoopContext* context = RenderLoopContext::Create(m_Camera, results.cullResults, holder);
        // Release at the end gives this reference back.
        context->AddRef();
        SetupRenderLoopCameraData(*context, false);
        BuildRenderObjectLists(*context);
        // The count of opaque entries before any merging; tests use it to show that both frames
        // had the same work.
        objects = context->opaqueObjects.size();
        m_Camera->SetupCameraForRender(m_Camera->BuildCameraRenderParameters(), 0);
        m_Camera->Clear(false);
        dynamic_array<RenderObjectData> forward(kMemTempAlloc);
        RenderTexture* depth = nullptr;
        RenderTexture* depthNormals = nullptr;
        bool copied = false;
        // The counter runs on, so the pass's own draws are a difference. It is read after the
        // clear, which therefore does not count.
        const uint64_t before = m_Device->GetFrameStats().drawCalls;
        RenderDeferredShading(*context, context->opaqueObjects, forward, *results.cullResults, depth, depthNormals,
            copied);
        // Taken before the targets are made active and read, so nothing done for the read-back can
        // enter the count.
        draws = m_Device->GetFrameStats().drawCalls - before;
        // An object left for the forward path would be missing from the G-buffer; every object
        // here has a deferred pass, so none may remain.
        EXPECT_TRUE(forward.empty());
        std::vector<uint8_t> pixels;
        for (int type :
            {kDeferredTargetGBuffer0, kDeferredTargetGBuffer1, kDeferredTargetGBuffer2, kDeferredTargetGBuffer3})
        {
            RenderTexture* target = GetRenderManager().GetCurrentStackState()->FindTemporaryBuiltinTarget(type);
            EXPECT_NE(nullptr, target) << type;
            // ReadPixels takes no target, so the one to read has to be made active first.
            RenderTexture::SetActive(target);
            const std::vector<uint8_t> read = ReadPixels(kBatchSceneSize, kBatchSceneSize);
            // The targets follow one another: target n starts at byte n * 65536, and the whole
            // result has 262144 bytes.
            pixels.insert(pixels.end(), read.begin(), read.end());
        }
        // The context was created with the holder, so it is released before the holder is
        // destroyed.
        RenderLoopContext::Release(&context);
        CameraRenderLoop::Destroy(holder);
        m_Device->EndFrame();
        return pixels;
    }

    ScopedInstancingGLES* m_Instancing = nullptr;
    ScopedScreenGLES* m_Screen = nullptr;
    ScopedBuiltinMeshes* m_BuiltinMeshes = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    BuildSettings* m_OwnBuild = nullptr;
    BuiltinShaderSettings m_SavedShading;
    // As a member it captures from the fixture's construction on, so messages from SetUp also
    // count when a test expects an empty log.
    LogCapture m_Log;
    Shader* m_GBufferShader = nullptr;
    Shader* m_ShadingShader = nullptr;
    Material* m_Material = nullptr;
    Material* m_Green = nullptr;
    Mesh* m_Cube = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_Objects;
};

namespace
{
    // Channels of the two reads further apart than one step, and of those that hold a cube.
    size_t DifferingChannels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        size_t differing = 0;
        // One step is allowed for rounding, since merged cubes may reach the screen through other
        // arithmetic: 127 against 128 passes, 127 against 129 counts.
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            differing += std::abs(int(a[i]) - int(b[i])) > 1 ? 1 : 0;
        // The loop stops at the shorter read, so a difference in length adds one and can never
        // pass as equal.
        return differing + (a.size() != b.size() ? 1 : 0);
    }

    size_t CoveredPixels(const std::vector<uint8_t>& pixels)
    {
        size_t covered = 0;
        // Looks at the alpha byte of each pixel. The count runs over all the targets in the read,
        // so a pixel covered in all four counts four times.
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            covered += pixels[i + 3] != 0 ? 1 : 0;
        return covered;
    }
}

TEST_F(DeferredBatchingGLESTest, AGBufferPassOfAThousandCubesIssuesFarFewerDrawsThanEntries)
{
    AddCubeBlock(false);
    uint64_t aloneDraws = 0, batchedDraws = 0;
    size_t aloneObjects = 0, batchedObjects = 0;
    const std::vector<uint8_t> alone = RenderGBuffer(false, aloneDraws, aloneObjects);
    const std::vector<uint8_t> batched = RenderGBuffer(true, batchedDraws, batchedObjects);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    const size_t cubes = size_t(kBatchCubeLayers) * kBatchCubeRows * kBatchCubeRows;
    EXPECT_EQ(cubes, aloneObjects);
    EXPECT_EQ(cubes, batchedObjects);
    // One draw per cube, and the final pass's few.
    EXPECT_GE(aloneDraws, uint64_t(cubes));
    // What is left of the lone draws after taking off one per cube is the cost that does not
    // depend on the cubes. With 1003 lone draws, the batched frame may use 13.
    EXPECT_LE(batchedDraws, aloneDraws - uint64_t(cubes) + 10);
    // The sum over four targets has to exceed 16384, the pixels of one, which means more than a
    // quarter of the image is covered. This keeps the comparison below from passing on empty
    // targets.
    EXPECT_GT(CoveredPixels(alone), size_t(kBatchSceneSize * kBatchSceneSize));
    EXPECT_EQ(0u, DifferingChannels(alone, batched));
}

// Cubes of two materials, some mirrored: no batch joins cubes of another material, and every cube
// keeps its colour and its front faces.
TEST_F(DeferredBatchingGLESTest, CubesOfTwoMaterialsSomeMirroredKeepTheirGBufferWhenBatched)
{
    AddCubeBlock(true);
    uint64_t aloneDraws = 0, batchedDraws = 0;
    size_t aloneObjects = 0, batchedObjects = 0;
    const std::vector<uint8_t> alone = RenderGBuffer(false, aloneDraws, aloneObjects);
    const std::vector<uint8_t> batched = RenderGBuffer(true, batchedDraws, batchedObjects);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    const size_t cubes = size_t(kBatchCubeLayers) * kBatchCubeRows * kBatchCubeRows;
    EXPECT_GE(aloneDraws, uint64_t(cubes));
    // The bound is looser than in the test with one material, because a change of material or of
    // mirroring can end a batch.
    EXPECT_LT(batchedDraws, aloneDraws / 2);
    EXPECT_EQ(0u, DifferingChannels(alone, batched));
}

// The same thousand cubes with dynamic batching off and the material flagged for instancing: the
// G-buffer pass draws them instanced, a chunk of instances a draw.
TEST_F(DeferredBatchingGLESTest, AThousandInstancedCubesFillTheGBufferInAFewDraws)
{
    AddCubeBlock(false);
    uint64_t aloneDraws = 0, instancedDraws = 0;
    size_t aloneObjects = 0, instancedObjects = 0;
    const std::vector<uint8_t> alone = RenderGBuffer(false, aloneDraws, aloneObjects);
    // The first frame was drawn before the flag was set and serves as the reference; the same
    // material is then switched over, so the scene is otherwise unchanged.
    m_Material->SetEnableInstancingVariants(true);
    const std::vector<uint8_t> instanced = RenderGBuffer(false, instancedDraws, instancedObjects);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    const size_t cubes = size_t(kBatchCubeLayers) * kBatchCubeRows * kBatchCubeRows;
    EXPECT_EQ(cubes, instancedObjects);
    // This has to stop the test on failure, because the unsigned subtraction below would wrap
    // round to a huge bound.
    ASSERT_GE(aloneDraws, uint64_t(cubes));
    // 1000 / 100 allows 10 draws for the cubes. At 128 instances a draw they need at least 8:
    // seven full ones hold 896, and the last takes 104.
    EXPECT_LE(instancedDraws, aloneDraws - uint64_t(cubes) + cubes / 100);
    EXPECT_EQ(0u, DifferingChannels(alone, instanced));
}

// 16 lightmapped quads, each with its own scale-offset into the lightmap: flagged for instancing, the
// G-buffer pass draws them in one draw whose variant reads each quad's scale-offset per instance, and
// the targets are those drawn quad by quad.
TEST_F(DeferredBatchingGLESTest, QuadsOfDifferentLightmapScaleOffsetsFillTheGBufferInOneInstancedDraw)
{
    Shader* shader = LightmapGridGLES::LoadShader("DEFERRED", "Deferred", 4);
    ASSERT_TRUE(shader->IsSupported()) << m_Log.ConsoleText();
    Material* material = Material::CreateMaterial(shader, 0);
    Mesh* quad = ObjectModelTests::NewTestObject<Mesh>();
    LightmapGridGLES::FillQuad(*quad);
    Texture2D* lightmap = LightmapGridGLES::MakeLightmap();
    // Kept so that the manager slot can be put back before the test's own settings are destroyed.
    Object* previousSettings = GetManagerFromContext(kLightmapSettings);
    LightmapSettings* settings = LightmapGridGLES::InstallLightmapSettings(lightmap);
    LightmapGridGLES::AddQuadGrid(m_Objects, *quad, *material, 6.0f);

    uint64_t aloneDraws = 0, instancedDraws = 0;
    size_t aloneObjects = 0, instancedObjects = 0;
    const std::vector<uint8_t> alone = RenderGBuffer(false, aloneDraws, aloneObjects);
    // Set only after the reference frame, as in the test above.
    material->SetEnableInstancingVariants(true);
    const std::vector<uint8_t> instanced = RenderGBuffer(false, instancedDraws, instancedObjects);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    EXPECT_EQ(16u, instancedObjects);
    ASSERT_GE(aloneDraws, 16u);
    // Sixteen draws become one, so exactly 15 disappear: 19 lone draws would become 4. The check
    // before it keeps the unsigned difference from wrapping.
    EXPECT_EQ(aloneDraws - 15, instancedDraws);
    // The first target holds the 16 texels (no quad magenta) and the cleared background.
    std::vector<uint32_t> colors;
    // Only the first 65536 bytes, the first target, are looked at. Red, green and blue are packed
    // into one number and alpha is left out, so equal colours compare equal whatever their alpha.
    for (size_t i = 0; i + 3 < size_t(kBatchSceneSize) * kBatchSceneSize * 4 && i + 3 < alone.size(); i += 4)
        colors.push_back(uint32_t(alone[i]) | uint32_t(alone[i + 1]) << 8 | uint32_t(alone[i + 2]) << 16);
    std::sort(colors.begin(), colors.end());
    // unique removes only neighbouring duplicates, hence the sort. Sixteen texels and one
    // background make 17; two quads showing the same texel would give fewer.
    EXPECT_EQ(17, std::unique(colors.begin(), colors.end()) - colors.begin());
    // The reads have to match byte for byte, without the one step that DifferingChannels allows.
    EXPECT_TRUE(alone == instanced);
    // The slot is restored first, so it never points at the settings destroyed in the loop below.
    SetManagerInContext(kLightmapSettings, previousSettings);
    for (Object* object : std::vector<Object*>{material, quad, shader, settings, lightmap})
        Object::DestroyObject(object);
}

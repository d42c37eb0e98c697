// The light pre-pass over 16 quads of one material on the OpenGL ES device, each with SH of its own
// from its property block: one draw per quad and pass, then, with the material flagged for
// instancing, both passes draw instanced, the final pass's variant reading each quad's SH per
// instance; the frames are alike. The passes take the material's keywords, the geometry pass sees the
// shadow fade values, and a light's scale rides in each instance's SH while the instanced run goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // With an orthographic size of 2 the frame spans 4 units, which makes 16 pixels per unit. The
    // quad at (-1.5, -1.5) is then centred on pixel (8, 8), the one the tests read.
    constexpr int kBatchingSize = 64;

    // Takes the matrix and the SH from plain uniforms, which hold one value per draw, so quads
    // with different SH need a draw each. Only w of each SH vector, the constant term, goes into
    // the colour.
    const char* const kPlainVertex = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
uniform highp vec4 ludex_SHAr;
uniform highp vec4 ludex_SHAg;
uniform highp vec4 ludex_SHAb;
in highp vec4 in_POSITION0;
flat out highp vec4 vs_COLOR;
void main()
{
    vs_COLOR = vec4(ludex_SHAr.w, ludex_SHAg.w, ludex_SHAb.w, 1.0);
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
)";

    // Each instance's matrix and SH from the per-instance buffer.
    const char* const kInstancedVertex = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_MatrixVP;
struct LudexInstanceData
{
    highp mat4 ludex_ObjectToWorldArray;
    highp vec4 ludex_SHArArray;
    highp vec4 ludex_SHAgArray;
    highp vec4 ludex_SHAbArray;
    highp vec4 ludex_SHBrArray;
    highp vec4 ludex_SHBgArray;
    highp vec4 ludex_SHBbArray;
    highp vec4 ludex_SHCArray;
};
layout(std140) uniform LudexInstancing_Quads { LudexInstanceData ludex_Instances[64]; };
in highp vec4 in_POSITION0;
flat out highp vec4 vs_COLOR;
void main()
{
    LudexInstanceData data = ludex_Instances[gl_InstanceID];
    vs_COLOR = vec4(data.ludex_SHArArray.w, data.ludex_SHAgArray.w, data.ludex_SHAbArray.w, 1.0);
    gl_Position = ludex_MatrixVP * (data.ludex_ObjectToWorldArray * vec4(in_POSITION0.xyz, 1.0));
}
#endif
)";

    // The base pass writes a flat normal; the final pass shows the SH's constant terms.
    Shader* LoadPrePassSHShader()
    {
        // The base pass writes the fade values' z and w it sees.
        const std::string base =
            "#ifdef FRAGMENT\nprecision highp float;\nflat in highp vec4 vs_COLOR;\n"
            "uniform highp vec4 ludex_LightmapFade;\nlayout(location = 0) out mediump vec4 SV_Target0;\n"
            "void main()\n{\n    SV_Target0 = vec4(ludex_LightmapFade.zw, 1.0, 1.0);\n}\n#endif\n";
        // The colour from the vertex stage is written unchanged, so a pixel of the frame shows
        // directly which SH its quad was drawn with.
        const std::string final =
            "#ifdef FRAGMENT\nprecision highp float;\nflat in highp vec4 vs_COLOR;\n"
            "layout(location = 0) out mediump vec4 SV_Target0;\n"
            "void main()\n{\n    SV_Target0 = vs_COLOR;\n}\n#endif\n";
        // The vector uniforms of the plain variants. One list serves both passes, though the final
        // pass does not read the fade values.
        const std::vector<std::string> sh = {"ludex_SHAr", "ludex_SHAg", "ludex_SHAb", "ludex_LightmapFade"};
        ShaderFixtureWriter writer("Test/PrePass SH", kBuiltinShaderProgramType);
        SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
        // The order matters: the base pass becomes pass 0 and the final pass pass 1. The keyword
        // variant below goes to the last pass, and a test fetches the final pass by index 1.
        for (const auto& [lightMode, fragment] : {std::pair{"PrepassBase", base}, std::pair{"PrepassFinal", final}})
        {
            SerializedPass& pass = writer.Pass(subShader, "PREPASS", lightMode);
            pass.m_State.culling.val = 0.0f;
            writer.Variant(pass, kPlainVertex + fragment, {}, sh, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
            // The object matrix and the SH are not listed for this variant, because its vertex
            // stage reads them from the instance block by gl_InstanceID.
            writer.Variant(pass, kInstancedVertex + fragment, {"INSTANCING_ON"}, {"ludex_LightmapFade"},
                {"ludex_MatrixVP"});
        }
        // A material keyword of the final pass: red.
        writer.Variant(subShader.m_Passes.back(),
            kPlainVertex +
                std::string("#ifdef FRAGMENT\nprecision highp float;\nflat in highp vec4 vs_COLOR;\n"
                            "layout(location = 0) out mediump vec4 SV_Target0;\n"
                            "void main()\n{\n    SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0);\n}\n#endif\n"),
            {"TEST_RED"}, sh, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // Packs red, green and blue into one number and counts the different ones; alpha is ignored. A
    // pixel of (51, 102, 128) becomes 51 + 102 × 256 + 128 × 65536. The loop condition stops
    // before an incomplete last pixel.
    size_t DistinctColors(const std::vector<uint8_t>& pixels)
    {
        std::set<uint32_t> colors;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            colors.insert(uint32_t(pixels[i]) | uint32_t(pixels[i + 1]) << 8 | uint32_t(pixels[i + 2]) << 16);
        return colors.size();
    }
}

// Builds a scene of 16 quads that share one mesh and one material and differ only in place and
// property block, which is what lets them be drawn as instances. RenderPrePass draws that scene as
// often as a test asks, and a test changes the material between or before the calls.
class PrePassBatchingGLESTest : public GfxDeviceGLESTest
{
public:
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        // Without a device nothing below is created, and TearDown makes the same check before it
        // destroys anything.
        if (m_Device == nullptr)
            return;
        ObjectModelTests::EnsureObjectModelStarted();
        m_Instancing = new ScopedInstancingGLES();
        m_Screen = new ScopedScreenGLES(kBatchingSize, kBatchingSize);
        m_Settings = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kBatchingSize, kBatchingSize));
        m_Shader = LoadPrePassSHShader();
        // Checked before the material is made, with the captured console text as the explanation
        // when the shader did not load.
        ASSERT_TRUE(m_Shader->IsSupported()) << m_Log.ConsoleText();
        m_Material = Material::CreateMaterial(m_Shader, 0);
        m_Quad = ObjectModelTests::NewTestObject<Mesh>();
        const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
        // Two triangles that share the diagonal from corner 0 to corner 2.
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        m_Quad->SetVertices(corners, 4);
        m_Quad->SetIndices(indices, 6, 0, Mesh::kTopologyTriangles, 0, 0);
        m_Quad->RecalculateBounds();

        GameObject& cameraObject = CreateGameObject("PrePass Camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(&cameraObject);
        m_Camera = cameraObject.QueryComponent<Camera>();
        m_Camera->SetOrthographic(true);
        // Half the height of the view. The screen is square, so the view spans -2 to 2 in both
        // directions and the grid of quads fits in it.
        m_Camera->SetOrthographicSize(2.0f);
        m_Camera->SetNearClipPlane(0.0f);
        m_Camera->SetFarClipPlane(10.0f);
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        // A 4 x 4 grid of quads, each lit by SH of its own colour.
        const int32_t shNames[3] = {PropertyIdFromName("ludex_SHAr"), PropertyIdFromName("ludex_SHAg"),
            PropertyIdFromName("ludex_SHAb")};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                GameObject& go = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
                m_Objects.push_back(&go);
                Transform& transform = *go.QueryComponent<Transform>();
                // The centres are 1 unit apart, from -1.5 to 1.5, and at z = 4 they lie between
                // the near and far planes.
                transform.SetLocalPosition(Vector3f(-1.5f + float(column), -1.5f + float(row), 4.0f));
                // The mesh is 2 units wide, so a quad becomes 0.8 wide and leaves a gap of 0.2 to
                // its neighbour, where the background shows.
                transform.SetLocalScale(Vector3f(0.4f, 0.4f, 1.0f));
                go.QueryComponent<MeshFilter>()->SetSharedMesh(m_Quad->GetInstanceID());
                MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
                renderer.SetMaterialCount(1);
                renderer.SetMaterial(m_Material->GetInstanceID(), 0);
                renderer.SetLightProbeUsage(4);
                ShaderPropertySheet& sheet = renderer.GetOrCreateCustomProperties()->sheet;
                // Red follows the column and green the row, from 0.2 to 0.8, so no two quads share
                // a colour and none is as black as the background.
                const float value[3] = {0.2f + 0.2f * float(column), 0.2f + 0.2f * float(row), 0.5f};
                for (int c = 0; c < 3; ++c)
                    sheet.SetVector(shNames[c], Vector4f(0, 0, 0, value[c]));
            }
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The scene objects go first, since the quads' renderers refer to the material and the
            // mesh destroyed below.
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
            GetRenderBufferManager().CleanupAll();
            // The material is destroyed before the shader it was created from.
            for (Object* o : std::vector<Object*>{m_Material, m_Shader, m_Quad})
                Object::DestroyObject(o);
            RemoveManagerGLES(m_Settings, kGraphicsSettings);
            delete m_Screen;
            delete m_Instancing;
        }
        // The base class is torn down last, after everything that was created while its device was
        // up.
        GfxDeviceGLESTest::TearDown();
    }

    // The camera's frame through the pre-pass alone; `draws` gets its draw calls, `normals` the
    // normals target's texel under a quad and `fade` the shadow fade values of the frame when asked.
    std::vector<uint8_t> RenderPrePass(uint64_t& draws, std::vector<int>* normals = nullptr, Vector4f* fade = nullptr)
    {
        // The scope has to last for the whole method: the normals target is looked up further down
        // in the current stack state.
        SingleCameraStackScope stack(*m_Camera);
        CameraCullResults results;
        m_Camera->CullForFrame(results);
        EXPECT_TRUE(results.isCulled);
        CameraRenderLoop* holder = CameraRenderLoop::Create();
        RenderLoopContext* context = RenderLoopContext::Create(m_Camera, results.cullResults, holder);
        context->AddRef();
        SetupRenderLoopCameraData(*context, false);
        BuildRenderObjectLists(*context);
        // All quads must have passed the culling, or the draw counts the tests compare would mean
        // something else.
        EXPECT_EQ(16u, context->opaqueObjects.size());
        m_Camera->SetupCameraForRender(m_Camera->BuildCameraRenderParameters(), 0);
        dynamic_array<RenderObjectData> forward(kMemTempAlloc);
        RenderTexture* depth = nullptr;
        RenderTexture* depthNormals = nullptr;
        bool copied = false;
        // The statistics add up over the frame, so the count is taken as a difference around this
        // one call, before the readbacks.
        const uint64_t before = m_Device->GetFrameStats().drawCalls;
        RenderLegacyDeferred(*context, context->opaqueObjects, forward, *results.cullResults, depth, depthNormals,
            copied);
        draws = m_Device->GetFrameStats().drawCalls - before;
        // None of the quads was put in the forward list, so the draws counted are those of the
        // pre-pass path.
        EXPECT_TRUE(forward.empty());
        // Read before the normals are looked at, because that step makes another target the active
        // one.
        std::vector<uint8_t> pixels = ReadPixels(kBatchingSize, kBatchingSize);
        if (fade != nullptr)
            *fade = SetupDeferredShadowFade(*context, *results.cullResults);
        if (normals != nullptr)
        {
            // The target is a temporary one, so it is read here, before the context is released
            // and the frame ended.
            RenderTexture::SetActive(
                GetRenderManager().GetCurrentStackState()->FindTemporaryBuiltinTarget(kPrePassTargetNormalsSpec));
            const std::vector<uint8_t> texels = ReadPixels(kBatchingSize, kBatchingSize);
            // The texel at (8, 8) starts at byte (8 × 64 + 8) × 4 = 2080. Its red and green hold z
            // and w of the fade values, as the base pass wrote them.
            const uint8_t* texel = &texels[size_t(8 * kBatchingSize + 8) * 4];
            *normals = {texel[0], texel[1]};
        }
        // The context was created with the render loop as its holder, so it is released before the
        // loop is destroyed.
        RenderLoopContext::Release(&context);
        CameraRenderLoop::Destroy(holder);
        m_Device->EndFrame();
        return pixels;
    }

    // This and the pointers below stay null when there is no device; TearDown deletes the two
    // scoped helpers in the reverse of the order they were made.
    ScopedInstancingGLES* m_Instancing = nullptr;
    ScopedScreenGLES* m_Screen = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    // A member by value, so it exists before SetUp runs. The tests that expect an empty log
    // therefore cover messages from loading the shader too.
    LogCapture m_Log;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Mesh* m_Quad = nullptr;
    Camera* m_Camera = nullptr;
    // The camera's object and the 16 quads, kept so that TearDown can destroy them.
    std::vector<GameObject*> m_Objects;
};

TEST_F(PrePassBatchingGLESTest, QuadsOfTheirOwnSHDrawBothPassesInstancedAsTheyDrawAlone)
{
    uint64_t aloneDraws = 0, instancedDraws = 0;
    const std::vector<uint8_t> alone = RenderPrePass(aloneDraws);
    // The flag on the material is the only change between the two frames, so any difference in
    // draws or pixels comes from instancing.
    m_Material->SetEnableInstancingVariants(true);
    const std::vector<uint8_t> instanced = RenderPrePass(instancedDraws);
    // The first entry is read only if there is one, so a failure prints its message and an empty
    // log is not indexed.
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    // The background and a colour of each quad's own SH.
    EXPECT_EQ(17u, DistinctColors(alone));
    // Byte for byte: each instance must get its own matrix and SH, since a mix-up would move a
    // colour to another quad.
    EXPECT_TRUE(alone == instanced);
    // One draw per quad in each pass, then one per pass; the path's other draws stay.
    ASSERT_GE(aloneDraws, 32u);
    // Sixteen quads in two passes take 32 draws alone and 2 instanced, 30 fewer. Draws that do not
    // belong to the quads cancel out: with 3 of them the counts would be 35 and 5. The check above
    // also keeps the unsigned subtraction from wrapping.
    EXPECT_EQ(aloneDraws - 30, instancedDraws);
}

// The final pass's variant is the one of the material's keywords.
TEST_F(PrePassBatchingGLESTest, TheFinalPassTakesTheMaterialsKeywordVariant)
{
    // Only the final pass has a variant for this keyword; the base pass has none and still has to
    // draw.
    m_Material->EnableKeyword("TEST_RED");
    uint64_t draws = 0;
    const std::vector<uint8_t> pixels = RenderPrePass(draws);
    EXPECT_TRUE(m_Log.Entries().empty()) << (m_Log.Entries().empty() ? "" : m_Log.Entries()[0].message);
    // The background and red: the quads' own SH no longer shows in any of them.
    EXPECT_EQ(2u, DistinctColors(pixels));
    // The pixel at the centre of the first quad, in row 0 and column 0.
    const uint8_t* quad = &pixels[size_t(8 * kBatchingSize + 8) * 4];
    EXPECT_EQ((std::vector<int>{255, 0, 0}), (std::vector<int>{quad[0], quad[1], quad[2]}));
}

// While the pending instanced draw takes the SH per instance, a light's scale goes into w of each
// instance's "ludex_SHC" and the run goes on; "_LightColor0" holds the colour unscaled.
TEST_F(PrePassBatchingGLESTest, ALightsScaleRidesInEachInstancesSHAndTheRunGoesOn)
{
    m_Material->SetEnableInstancingVariants(true);
    SingleCameraStackScope stack(*m_Camera);
    CameraCullResults results;
    m_Camera->CullForFrame(results);
    ASSERT_TRUE(results.isCulled);
    // Done before the queue is used, since the test takes the material and the batch word from the
    // first node.
    PrepareCameraRenderNodes(*results.cullResults);
    RenderNodeQueue& queue = results.cullResults->nodes;
    ASSERT_GE(queue.size(), 2u);
    const RenderNode& first = queue[0];
    ASSERT_NE(nullptr, first.materials);
    // Pass 1 is the final pass, the second one the shader writer added.
    const ShaderPass& finalPass = *m_Shader->GetShaderLabShader()->GetSubShader(0).GetPass(1);
    DrawBatcher batcher;
    batcher.Init(queue.GetNodes(), &queue, false, true, false);
    LightColorState light;
    light.Init(batcher);
    ShaderPassContext pass;
    batcher.ApplyPass(pass, *first.materials[0].sharedMaterialData, m_Shader, finalPass, 1, first.batchWordA);
    // The rest holds only while the applied variant reads its SH per instance, so the test stops
    // here if it does not.
    ASSERT_TRUE(batcher.TakesPerInstance(kForwardInstanceSH));
    const BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    const LightColorEntry red{true, ColorRGBAf(1, 0, 0, 1), 2.0f};
    // Set runs first and SetForInstancing after it, once the pass is applied. The colour then
    // stays (1, 0, 0) and the factor 2 is found in the SH instead of being multiplied in.
    light.Set(batcher, red);
    light.SetForInstancing(batcher, red);
    EXPECT_EQ(Vector4f(1, 0, 0, 1), builtins.GetVectorParam(kBuiltinVecLightColor0));
    // The seventh vector counted from SHAr, which is SHC in the order SHAr, SHAg, SHAb, SHBr,
    // SHBg, SHBb, SHC; the instance block of the shader has the same order.
    EXPECT_EQ(2.0f, builtins.GetVectorParam(kBuiltinVecSHAr + 6).w);
    const uint64_t before = m_Device->GetFrameStats().drawCalls;
    // This entry is pending with the scale 2 when the scale changes to 3 below. The change must
    // not force it to be drawn.
    batcher.Add(BatchRenderEntry{0, 0, {0, 0}});
    light.Set(batcher, LightColorEntry{true, ColorRGBAf(1, 0, 0, 1), 3.0f});
    EXPECT_EQ(3.0f, builtins.GetVectorParam(kBuiltinVecSHAr + 6).w);
    EXPECT_EQ(Vector4f(1, 0, 0, 1), builtins.GetVectorParam(kBuiltinVecLightColor0));
    batcher.Add(BatchRenderEntry{1, 0, {0, 0}});
    // Both entries wait in one run although their scales differ, which shows that the second Set
    // did not end it.
    EXPECT_EQ(2u, batcher.GetPendingCount());
    batcher.End();
    // The run reaches the device at End, as a single draw for both quads.
    EXPECT_EQ(1u, m_Device->GetFrameStats().drawCalls - before);
    InstancingBatcher::SetInstancingKeywordMode(pass.keywords, 0);
    m_Device->EndFrame();
}

// The geometry pass sees the shadow fade values as they are, before the lighting's own (x, y, 1, 1).
TEST_F(PrePassBatchingGLESTest, TheGeometryPassSeesTheShadowFadeValuesAsTheyAre)
{
    uint64_t draws = 0;
    std::vector<int> normals;
    Vector4f fade;
    RenderPrePass(draws, &normals, &fade);
    // Converts a value the way an 8-bit target stores it: clamped to 0 to 1, scaled by 255 and
    // rounded, so 0.5 becomes 128 and anything above 1 becomes 255.
    auto unorm = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    EXPECT_EQ((std::vector<int>{unorm(fade.z), unorm(fade.w)}), normals);
    // A z and w of 1 would both be stored as 255, the same as the lighting's own values, and the
    // comparison above could not tell the two apart.
    EXPECT_NE(std::vector<int>(2, 255), normals) << "the test needs fade values other than 1";
}

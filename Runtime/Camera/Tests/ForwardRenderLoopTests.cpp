// How the forward loop hands its sorted entries to the nodes: runs that share a batch callback, a
// material and a pass go to the callback at once; other nodes draw alone through their draw callback.
// Lit passes get each node's lights, lightmap and proxy-volume binding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/LightProbeTestSupport.h"
#include "Runtime/Camera/Tests/PerObjectLightTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    const char* const kForwardLoopPassCode = "#version 300 es\nvoid main(){}\n";

    std::vector<std::string>& ForwardLoopDraws()
    {
        static std::vector<std::string> draws;
        return draws;
    }

    std::string DescribeForwardBatch(const char* name, const BatchRenderData& batch)
    {
        std::string text = name;
        for (int32_t i = 0; i < batch.count; ++i)
            text += " " + std::to_string(batch.entries[i].nodeIndex);
        return text + (batch.dynamicBatching ? " dynamic" : "");
    }

    const void* g_ForwardLoopQueue = nullptr;

    void ForwardBatchA(const RenderNode*, const BatchRenderData& batch, int32_t)
    {
        EXPECT_EQ(g_ForwardLoopQueue, batch.nodeData) << "the batch names the nodes' queue";
        ForwardLoopDraws().push_back(DescribeForwardBatch("A", batch));
    }

    void ForwardBatchB(const RenderNode*, const BatchRenderData& batch, int32_t)
    {
        ForwardLoopDraws().push_back(DescribeForwardBatch("B", batch));
    }

    void ForwardSingleDraw(const RenderNode*, uint32_t nodeIndex, int32_t, int32_t)
    {
        ForwardLoopDraws().push_back("draw " + std::to_string(nodeIndex));
    }

    // Counts the passes that draw on without a clear.
    struct ForwardLoopTestDevice : ShaderTestDevice
    {
        void ResetActiveSurfaceFlags() override { ++surfaceFlagResets; }
        int surfaceFlagResets = 0;
    };

    struct ForwardRenderLoopFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            ForwardLoopDraws().clear();
            ShaderFixtureWriter writer("Lab/Forward Batches", 5);
            writer.Variant(writer.Pass(writer.SubShader(), "Main"), kForwardLoopPassCode);
            m_Shader = writer.CreateShader();
            m_First = Material::CreateMaterial(m_Shader, 0);
            m_Second = Material::CreateMaterial(m_Shader, 0);
            m_Cull = CullResults::Create();
            g_ForwardLoopQueue = &m_Cull->nodes;
        }
        void TearDown() override
        {
            m_Cull->Release();
            Object::DestroyObject(m_First);
            Object::DestroyObject(m_Second);
            Object::DestroyObject(m_Shader);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        // One opaque node; equal sort values everywhere, so the entries keep the order of the nodes.
        // The node keeps its material's shared data in its one slot, as prepared renderers do.
        void AddNode(Material* material, RenderNodeBatchCallback batch)
        {
            RenderNode& node = m_Cull->nodes.Add();
            node.material = material != nullptr ? material->GetInstanceID() : 0;
            if (material != nullptr)
            {
                node.materialCount = 1;
                node.materials = static_cast<RenderNodeMaterial*>(
                    m_Cull->nodes.AllocateScratch(sizeof(RenderNodeMaterial)));
                node.materials[0] = RenderNodeMaterial{material->GetSharedMaterialData(), -1};
            }
            node.customCallback = batch;
            node.drawCallback = &ForwardSingleDraw;
            RenderObjectData object{};
            object.shader = m_Shader;
            object.nodeIndex = uint32_t(m_Cull->nodes.size() - 1);
            object.renderQueue = 2000;
            object.subShaderIndex = -1;
            m_Objects.push_back(object);
        }
        void Run(bool disableDynamicBatching)
        {
            m_Cull->sceneCullParameters.renderingPath = m_RenderingPath;
            RenderLoopContext* context = RenderLoopContext::Create(nullptr, m_Cull, nullptr);
            RunForwardShaderRenderLoop(*context, m_Objects, true, disableDynamicBatching, false, 0);
            RenderLoopContext::Release(&context);
        }

        ForwardLoopTestDevice m_Device;
        Shader* m_Shader = nullptr;
        Material* m_First = nullptr;
        Material* m_Second = nullptr;
        CullResults* m_Cull = nullptr;
        dynamic_array<RenderObjectData> m_Objects{kMemTempAlloc};
        int32_t m_RenderingPath = 1;
    };
}

TEST_F(ForwardRenderLoopFixture, RunsSharingABatchCallbackMaterialAndPassDrawAtOnce)
{
    ASSERT_TRUE(m_Shader->IsSupported());
    AddNode(m_First, &ForwardBatchA);   // 0
    AddNode(m_First, &ForwardBatchA);   // 1: joins 0
    AddNode(m_First, &ForwardBatchB);   // 2: another callback
    AddNode(m_First, nullptr);          // 3: no batch callback, drawn alone
    AddNode(m_First, &ForwardBatchA);   // 4: after a node of another kind, a run of its own
    AddNode(m_Second, &ForwardBatchA);  // 5: another material
    AddNode(m_Second, &ForwardBatchA);  // 6
    AddNode(nullptr, &ForwardBatchA);   // 7: no material data, draws nothing

    Run(false);
    EXPECT_EQ((std::vector<std::string>{"A 0 1 dynamic", "B 2 dynamic", "draw 3", "A 4 dynamic", "A 5 6 dynamic"}),
        ForwardLoopDraws());
    EXPECT_EQ(1, m_Device.surfaceFlagResets) << "a list that does not clear first resets the surfaces' state";

    ForwardLoopDraws().clear();
    Run(true);
    EXPECT_EQ((std::vector<std::string>{"A 0 1", "B 2", "draw 3", "A 4", "A 5 6"}), ForwardLoopDraws());
}

namespace
{
    // The nodes with the transform sign ("ludex_WorldTransformParams".w) and LOD fade they draw with.
    void ForwardSignAndFadeBatch(const RenderNode*, const BatchRenderData& batch, int32_t)
    {
        const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        char text[64];
        std::snprintf(text, sizeof(text), " sign %.0f fade %.2f",
            builtins.GetVectorParam(kBuiltinVecWorldTransformParams).w, builtins.GetVectorParam(kBuiltinVecLODFade).x);
        ForwardLoopDraws().push_back(DescribeForwardBatch("S", batch) + text);
    }
}

// Each draw carries its nodes' transform sign and LOD fade; nodes that differ in them do not share one.
TEST_F(ForwardRenderLoopFixture, DrawsTakeTheirNodesTransformSignAndLODFade)
{
    ASSERT_TRUE(m_Shader->IsSupported());
    // {odd negative scale, LOD fade mode, fade}: 0 and 1 share a draw; 2 is mirrored; 3 cross-fades.
    const std::tuple<bool, uint8_t, uint16_t> nodes[] = {{false, 0, 0}, {false, 0, 0}, {true, 0, 0},
        {false, 2, 0x8000}};
    for (const auto& [mirrored, mode, fade] : nodes)
    {
        AddNode(m_First, &ForwardSignAndFadeBatch);
        RenderNode& node = m_Cull->nodes.GetNodes()[m_Cull->nodes.size() - 1];
        node.transformType = mirrored ? int32_t(kOddNegativeScaleTransform) : 0;
        node.lodFadeMode = mode;
        node.lodFade = fade;
    }

    Run(false);
    EXPECT_EQ((std::vector<std::string>{"S 0 1 dynamic sign 1 fade 0.00", "S 2 dynamic sign -1 fade 0.00",
                  "S 3 dynamic sign 1 fade 0.50"}),
        ForwardLoopDraws());
}

namespace
{
    // Notes whether a pass was applied (a depth state set) before the node drew.
    void ForwardDrawWithPass(const RenderNode*, uint32_t nodeIndex, int32_t, int32_t)
    {
        const ShaderTestDevice& device = static_cast<ShaderTestDevice&>(GetGfxDevice());
        ForwardLoopDraws().push_back(
            "draw " + std::to_string(nodeIndex) + (device.lastDepth != nullptr ? " with pass" : " without pass"));
    }
}

// A material destroyed after culling still draws its objects with its pass from the shared data the
// node keeps; without a usable subshader in that data's shader the object draws nothing.
TEST_F(ForwardRenderLoopFixture, AMaterialDestroyedAfterCullingDrawsFromTheNodesSharedData)
{
    LogCapture log;  // the empty shader reports that it has no subshader
    ShaderFixtureWriter writer("Lab/Forward Gone Empty", 5);
    Shader* empty = writer.CreateShader();
    Material* gone = Material::CreateMaterial(m_Shader, 0);
    Material* goneEmpty = Material::CreateMaterial(empty, 0);
    ASSERT_NE(nullptr, gone);
    ASSERT_NE(nullptr, goneEmpty);
    AddNode(gone, nullptr);
    AddNode(goneEmpty, nullptr);
    m_Objects.back().shader = empty;
    AddNode(m_First, nullptr);
    for (uint32_t i = 0; i < 3; ++i)
        m_Cull->nodes.GetNodes()[i].drawCallback = &ForwardDrawWithPass;
    Object::DestroyObject(gone);
    Object::DestroyObject(goneEmpty);
    m_Device.lastDepth = nullptr;

    Run(false);
    EXPECT_EQ((std::vector<std::string>{"draw 0 with pass", "draw 2 with pass"}), ForwardLoopDraws());
    Object::DestroyObject(empty);
}

// A material whose shader has no usable subshader draws nothing; the objects around it still draw.
TEST_F(ForwardRenderLoopFixture, AMaterialWithoutAUsableSubShaderDrawsNothing)
{
    LogCapture log;  // the shader reports that it has no subshader
    ShaderFixtureWriter writer("Lab/Forward Empty", 5);
    Shader* empty = writer.CreateShader();
    Material* material = Material::CreateMaterial(empty, 0);
    ASSERT_NE(nullptr, material);
    AddNode(m_First, nullptr);
    AddNode(material, nullptr);
    m_Objects.back().shader = empty;
    AddNode(m_First, nullptr);
    Run(false);
    EXPECT_EQ((std::vector<std::string>{"draw 0", "draw 2"}), ForwardLoopDraws());
    Object::DestroyObject(material);
    Object::DestroyObject(empty);
}

namespace
{
    // Which pass drew (by its depth test: 4 base, 3 additional light, 8 vertex-lit), its nodes, and the
    // x of the light position the pass was given.
    void ForwardLitBatch(const RenderNode*, const BatchRenderData& batch, int32_t)
    {
        ShaderTestDevice& device = static_cast<ShaderTestDevice&>(GetGfxDevice());
        const int func = device.lastDepth != nullptr ? device.lastDepth->sourceState.depthFunc : -1;
        std::string text = func == 4 ? "base" : func == 3 ? "add" : func == 8 ? "vertex" : "?";
        for (int32_t i = 0; i < batch.count; ++i)
            text += " " + std::to_string(batch.entries[i].nodeIndex);
        int lightPos = -1;
        FindBuiltinVector("_WorldSpaceLightPos0", &lightPos);
        if (func == 3)
            text += " at " + std::to_string(int(device.GetBuiltinParamValues().GetVectorParam(lightPos).x));
        if (device.IsScissorEnabled())
        {
            const RectInt r = device.GetScissorRect();
            text += " in " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                std::to_string(r.height);
        }
        ForwardLoopDraws().push_back(text);
    }
}

// An important point light is per pixel whatever the pixel-light budget, so objects it reaches get one
// additional-light draw for it after every base pass; another point light is per vertex. Objects lit
// alike share a base draw. The vertex-lit path draws only the vertex pass.
TEST_F(ForwardRenderLoopFixture, BaseAndAdditionalLightPassesFollowEachObjectsLights)
{
    ShaderFixtureWriter writer("Lab/Forward Lit", 5);
    SerializedSubShader& subShader = writer.SubShader();
    const std::pair<const char*, float> passes[] = {{"ForwardBase", 4.0f}, {"ForwardAdd", 3.0f}, {"Vertex", 8.0f}};
    for (const auto& [lightMode, zTest] : passes)
    {
        SerializedPass& pass = writer.Pass(subShader, lightMode, lightMode);
        pass.m_State.zTest.val = zTest;
        writer.Variant(pass, kForwardLoopPassCode);
    }
    Shader* lit = writer.CreateShader();
    Material* material = Material::CreateMaterial(lit, 0);
    ASSERT_TRUE(lit->IsSupported());
    const Vector3f places[] = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(50, 0, 0)};
    for (const Vector3f& place : places)
    {
        AddNode(material, &ForwardLitBatch);
        m_Objects.back().shader = lit;
        RenderNode& node = m_Cull->nodes.GetNodes()[m_Cull->nodes.size() - 1];
        node.worldAABB = AABB(place, Vector3f(0.5f, 0.5f, 0.5f));
    }
    using PerObjectLightTests::AddLight;
    ActiveLight& important = AddLight(m_Cull->activeLights, kOnscreenPointLightCount, kLightPoint, Vector3f(2, 0, 0),
        5.0f);
    important.renderMode = 1;
    // Each additional light's pass is limited to its screen rectangle in the viewport.
    important.screenRects[0] = LightScreenRect{0.25f, -0.5f, 0.5f, 1.0f};
    AddLight(m_Cull->activeLights, kOnscreenPointLightCount, kLightPoint, Vector3f(-1, 0, 0), 5.0f);
    m_Cull->sceneCullParameters.cullLights = true;
    m_Device.SetViewport(RectInt(10, 20, 100, 40));

    Run(false);
    EXPECT_EQ(
        (std::vector<std::string>{"base 0 1", "base 2", "add 0 at 2 in 35,20 50x20", "add 1 at 2 in 35,20 50x20"}),
        ForwardLoopDraws());
    EXPECT_FALSE(m_Device.IsScissorEnabled()) << "the scissor is off again after the additional lights";
    const CullResultsSharedData& shared = *m_Cull->sharedData;
    EXPECT_EQ(2u, shared.lights.lights.size());
    EXPECT_EQ(2u, shared.perObjectLights.End(0) - shared.perObjectLights.Begin(0)) << "both lights reach node 0";

    // A second cull's results on the vertex-lit path.
    m_Cull->Release();
    m_Cull = CullResults::Create();
    m_Objects.clear();
    for (const Vector3f& place : places)
    {
        AddNode(material, &ForwardLitBatch);
        m_Objects.back().shader = lit;
        m_Cull->nodes.GetNodes()[m_Cull->nodes.size() - 1].worldAABB = AABB(place, Vector3f(0.5f, 0.5f, 0.5f));
    }
    AddLight(m_Cull->activeLights, kOnscreenPointLightCount, kLightPoint, Vector3f(2, 0, 0), 5.0f).renderMode = 1;
    m_Cull->sceneCullParameters.cullLights = true;
    m_RenderingPath = 0;
    ForwardLoopDraws().clear();
    Run(false);
    EXPECT_EQ((std::vector<std::string>{"vertex 0 1", "vertex 2"}), ForwardLoopDraws());

    Object::DestroyObject(material);
    Object::DestroyObject(lit);
}

namespace
{
    // Which pass drew (depth test 4 base, 3 additional light, 6 unlit) with the red of its light
    // colour and of its SH's first vector.
    void ForwardLightStateBatch(const RenderNode*, const BatchRenderData&, int32_t)
    {
        const ShaderTestDevice& device = static_cast<ShaderTestDevice&>(GetGfxDevice());
        const int func = device.lastDepth != nullptr ? device.lastDepth->sourceState.depthFunc : -1;
        int lightColor = -1, sh = -1;
        FindBuiltinVector("_LightColor0", &lightColor);
        FindBuiltinVector("ludex_SHAr", &sh);
        const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        char text[64];
        const char* pass = func == 4 ? "base" : func == 3 ? "add" : "unlit";
        std::snprintf(text, sizeof(text), "%s light %.2f sh %.2f", pass, builtins.GetVectorParam(lightColor).x,
            builtins.GetVectorParam(sh).w);
        ForwardLoopDraws().push_back(text);
    }
}

// An unlit pass after the lit ones of its object sees no light and empty SH, not what the base and
// additional-light passes left.
TEST_F(ForwardRenderLoopFixture, UnlitPassesDrawWithoutTheLitPassesLights)
{
    ShaderFixtureWriter writer("Lab/Forward Unlit After Lit", 5);
    SerializedSubShader& subShader = writer.SubShader();
    const std::pair<const char*, float> passes[] = {{"ForwardBase", 4.0f}, {"ForwardAdd", 3.0f}, {"Always", 6.0f}};
    for (const auto& [lightMode, zTest] : passes)
    {
        SerializedPass& pass = writer.Pass(subShader, lightMode, lightMode);
        pass.m_State.zTest.val = zTest;
        writer.Variant(pass, kForwardLoopPassCode);
    }
    Shader* shader = writer.CreateShader();
    Material* material = Material::CreateMaterial(shader, 0);
    ASSERT_TRUE(shader->IsSupported());
    AddNode(material, &ForwardLightStateBatch);
    m_Objects.back().shader = shader;
    m_Cull->nodes.GetNodes()[0].worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    ActiveLight& light = PerObjectLightTests::AddLight(m_Cull->activeLights, kOnscreenPointLightCount, kLightPoint,
        Vector3f(1, 0, 0), 5.0f);
    light.renderMode = 1;
    m_Cull->sceneCullParameters.cullLights = true;
    CullResultsSharedData& shared = GetOrCreateSharedData(*m_Cull);
    shared.ambientProbe.SetZero();
    shared.ambientProbe.sh[0] = 0.5f;

    Run(false);
    ASSERT_EQ(3u, ForwardLoopDraws().size());
    EXPECT_EQ(0u, ForwardLoopDraws()[0].find("base light 0.00 sh ")) << ForwardLoopDraws()[0];
    EXPECT_EQ(std::string::npos, ForwardLoopDraws()[0].find("sh 0.00")) << "the base pass takes the ambient";
    EXPECT_EQ(0u, ForwardLoopDraws()[1].find("add light ")) << ForwardLoopDraws()[1];
    EXPECT_EQ(std::string::npos, ForwardLoopDraws()[1].find("light 0.00")) << "the light's own colour";
    EXPECT_NE(std::string::npos, ForwardLoopDraws()[1].find("sh 0.00")) << "an empty light block, not the base's SH";
    EXPECT_EQ("unlit light 0.00 sh 0.00", ForwardLoopDraws()[2]);
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
}

namespace
{
    uint32_t ForwardBuiltinTexture(int index)
    {
        return uint32_t(GetGfxDevice().GetBuiltinParamValues().GetTextureParam(index).words[0]);
    }

    // The nodes and the bound lightmap.
    void ForwardLightmapBatch(const RenderNode*, const BatchRenderData& batch, int32_t)
    {
        int lightmap = -1;
        FindBuiltinTexture("ludex_Lightmap", &lightmap);
        ForwardLoopDraws().push_back(
            DescribeForwardBatch("L", batch) + " lightmap " + std::to_string(ForwardBuiltinTexture(lightmap)));
    }

    // The nodes and the proxy-volume binding: whether a volume is bound, its texture and box minimum.
    void ForwardVolumeBatch(const RenderNode*, const BatchRenderData& batch, int32_t)
    {
        const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        const uint32_t texture = ForwardBuiltinTexture(kBuiltinTexProbeVolumeSH);
        const uint32_t fallback = GetDefaultTextureIDForDimension(3);
        ForwardLoopDraws().push_back(DescribeForwardBatch("V", batch) + " on " +
            std::to_string(int(builtins.GetVectorParam(kBuiltinVecProbeVolumeParams).x)) + " texture " +
            (texture == fallback ? std::string("default") : std::to_string(texture)) + " min " +
            std::to_string(int(builtins.GetVectorParam(kBuiltinVecProbeVolumeMin).x)));
    }
}

// A lightmapped node draws with its lightmap of the cull's snapshot bound (the pixels of the
// lightmapped-mesh scene show it takes the LIGHTMAP_ON variant).
TEST_F(ForwardRenderLoopFixture, LightmappedNodesDrawWithTheirLightmap)
{
    ShaderFixtureWriter writer("Lab/Forward Lightmapped", 5);
    SerializedPass& pass = writer.Pass(writer.SubShader(), "Main", "ForwardBase");
    writer.Variant(pass, kForwardLoopPassCode);
    Shader* shader = writer.CreateShader();
    Material* material = Material::CreateMaterial(shader, 0);
    ASSERT_TRUE(shader->IsSupported());
    const uint16_t lightmapIndices[] = {0xFFFF, 1, 0xFFFF};
    for (uint16_t index : lightmapIndices)
    {
        AddNode(material, &ForwardLightmapBatch);
        m_Objects.back().shader = shader;
        m_Cull->nodes.GetNodes()[m_Cull->nodes.size() - 1].lightmapIndex = index;
    }
    CullResultsSharedData& shared = GetOrCreateSharedData(*m_Cull);
    if (shared.lightmapData != nullptr)
    {
        shared.lightmapData->Release();
    }
    shared.lightmapData = LUDEX_NEW(SharedLightmapSettingsData, kMemRenderer)();
    shared.lightmapData->bakedTextureIDs.push_back(LightmapTextureIDs{70, 0, 0});
    shared.lightmapData->bakedTextureIDs.push_back(LightmapTextureIDs{71, 0, 0});

    Run(false);
    // Lightmapped nodes sort first.
    EXPECT_EQ((std::vector<std::string>{"L 1 dynamic lightmap 71", "L 0 2 dynamic lightmap 71"}), ForwardLoopDraws());
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
}

// While proxy volumes are active, a node that uses one draws with its volume's record and every other
// node with the default binding; nodes of different volumes do not share a batch.
TEST_F(ForwardRenderLoopFixture, ProxyVolumeNodesDrawWithTheirVolumeAndOthersWithTheDefault)
{
    struct Case
    {
        uint32_t probeUsage;
        int16_t volume;
    } nodes[] = {{2, 0}, {2, 0}, {0, -1}, {2, 1}, {2, 5}, {1, 1}};  // 5: past the records
    for (const Case& c : nodes)
    {
        AddNode(m_First, &ForwardVolumeBatch);
        RenderNode& node = m_Cull->nodes.GetNodes()[m_Cull->nodes.size() - 1];
        node.rendererFlags |= c.probeUsage << 15;
        node.lightProbeProxyVolumeIndex = c.volume;
    }
    CullResultsSharedData& shared = GetOrCreateSharedData(*m_Cull);
    shared.proxyVolumesActive = true;
    for (int32_t v = 0; v < 2; ++v)
    {
        LightProbeProxyVolumeRecord record{};
        record.textureID = 40 + v;
        record.secondTextureID = 50 + v;
        record.center[0] = 10.0f * float(v + 1);
        record.extents[0] = record.extents[1] = record.extents[2] = 1.0f;
        shared.proxyVolumes.push_back(record);
    }

    Run(false);
    EXPECT_EQ((std::vector<std::string>{"V 0 1 dynamic on 1 texture 40 min 9", "V 2 dynamic on 0 texture default min 0",
                  "V 3 dynamic on 1 texture 41 min 19", "V 4 5 dynamic on 0 texture default min 0"}),
        ForwardLoopDraws());

    // Without active volumes nothing is bound.
    shared.proxyVolumesActive = false;
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kBuiltinVecProbeVolumeParams, Vector4f(7, 0, 0, 0));
    ForwardLoopDraws().clear();
    Run(false);
    ASSERT_EQ(1u, ForwardLoopDraws().size());
    EXPECT_EQ(0u, ForwardLoopDraws()[0].rfind("V 0 1 2 3 4 5 dynamic on 7 ", 0)) << ForwardLoopDraws()[0];
}

namespace
{
    // The nodes and whether the base pass's SH ("ludex_SHAr" .. "ludex_SHC") are not all zero.
    void ForwardProbeBatch(const RenderNode*, const BatchRenderData& batch, int32_t)
    {
        const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        int first = -1;
        FindBuiltinVector("ludex_SHAr", &first);
        bool lit = false;
        for (int k = 0; k < 7; ++k)
        {
            Vector4f v = builtins.GetVectorParam(first + k);
            if (k == 6)
                v.w = 0.0f;  // "ludex_SHC".w is always 1
            lit = lit || v != Vector4f(0, 0, 0, 0);
        }
        ForwardLoopDraws().push_back(DescribeForwardBatch("P", batch) + (lit ? " probes" : " none"));
    }
}

// With the queue's probe data, a node that blends probes gets their SH in its base pass; a node
// without probe use keeps the (zero) ambient, and one lit by a proxy volume takes no probe SH.
TEST_F(ForwardRenderLoopFixture, BasePassesTakeTheProbesOfNodesThatUseThem)
{
    ShaderFixtureWriter writer("Lab/Forward Probes", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "Main", "ForwardBase"), kForwardLoopPassCode);
    Shader* shader = writer.CreateShader();
    Material* material = Material::CreateMaterial(shader, 0);
    ASSERT_TRUE(shader->IsSupported());
    LightProbeTests::LinearProbeSet probes;
    m_Cull->nodes.SetLightProbeContext(&probes.context);
    const uint32_t usages[] = {1, 0, 2};
    for (uint32_t usage : usages)
    {
        AddNode(material, &ForwardProbeBatch);
        m_Objects.back().shader = shader;
        RenderNode& node = m_Cull->nodes.GetNodes()[m_Cull->nodes.size() - 1];
        node.rendererFlags |= usage << 15;
        node.lightProbeProxyVolumeIndex = 0;
        ASSERT_TRUE(FindLightProbeCoords(probes.context, Vector3f(0, 0, 0), 0, node.lightProbeCoords));
    }
    CullResultsSharedData& shared = GetOrCreateSharedData(*m_Cull);
    shared.ambientProbe.SetZero();
    shared.proxyVolumesActive = true;
    shared.proxyVolumes.push_back(LightProbeProxyVolumeRecord{});

    Run(false);
    EXPECT_EQ((std::vector<std::string>{"P 0 dynamic probes", "P 1 dynamic none", "P 2 dynamic none"}),
        ForwardLoopDraws());
    m_Cull->nodes.SetLightProbeContext(nullptr);
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
}

namespace
{
    // Whether the pass context a callback node draws with has the probe-data keyword on.
    void ForwardProbeKeywordNode(const RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& context)
    {
        ForwardLoopDraws().push_back("after " + std::to_string(queue[nodeIndex].layer) +
            (context.keywords.IsEnabled(kKeywordLightProbeSH) ? " probes" : " none"));
    }
}

// A base pass tells whether probe data lights its object (the LIGHTPROBE_SH keyword); a pass of
// another type draws with an empty light block and turns it off. The callback node after each queue
// sees what the queue's last pass left.
TEST_F(ForwardRenderLoopFixture, OnlyBasePassesOfProbeLitObjectsTurnTheProbeKeywordOn)
{
    ShaderFixtureWriter baseWriter("Lab/Forward Probe Keyword Base", 5);
    baseWriter.Variant(baseWriter.Pass(baseWriter.SubShader(), "Main", "ForwardBase"), kForwardLoopPassCode);
    Shader* baseOnly = baseWriter.CreateShader();
    ShaderFixtureWriter unlitWriter("Lab/Forward Probe Keyword Unlit", 5);
    SerializedSubShader& subShader = unlitWriter.SubShader();
    unlitWriter.Variant(unlitWriter.Pass(subShader, "Main", "ForwardBase"), kForwardLoopPassCode);
    unlitWriter.Variant(unlitWriter.Pass(subShader, "Unlit", "Always"), kForwardLoopPassCode);
    Shader* baseThenUnlit = unlitWriter.CreateShader();
    Material* first = Material::CreateMaterial(baseOnly, 0);
    Material* second = Material::CreateMaterial(baseThenUnlit, 0);
    LightProbeTests::LinearProbeSet probes;
    m_Cull->nodes.SetLightProbeContext(&probes.context);
    // {shader, light probe usage}: probe-lit base pass; probe-lit base then unlit pass; base pass of
    // a node that uses no probes.
    const std::pair<Material*, uint32_t> objects[] = {{first, 1}, {second, 1}, {first, 0}};
    int16_t queue = 2000;
    for (const auto& [material, usage] : objects)
    {
        AddNode(material, &ForwardBatchA);
        m_Objects.back().shader = material->GetShader();
        m_Objects.back().renderQueue = queue++;
        RenderNode& node = m_Cull->nodes.GetNodes()[m_Cull->nodes.size() - 1];
        node.rendererFlags |= usage << 15;
        ASSERT_TRUE(FindLightProbeCoords(probes.context, Vector3f(0, 0, 0), 0, node.lightProbeCoords));
    }
    for (uint32_t layer = 2000; layer < 2003; ++layer)
    {
        RenderNode& node = m_Cull->nodes.Add();
        node.nodeKind = 2;
        node.layer = layer;
        node.draw = &ForwardProbeKeywordNode;
    }
    m_Cull->nodes.SetNodeCount(3);
    m_Cull->nodes.SetExtraNodeCount(3);
    GetOrCreateSharedData(*m_Cull).ambientProbe.SetZero();

    Run(false);
    EXPECT_EQ((std::vector<std::string>{"A 0 dynamic", "after 2000 probes", "A 1 dynamic", "A 1 dynamic",
                  "after 2001 none", "A 2 dynamic", "after 2002 none"}),
        ForwardLoopDraws());
    m_Cull->nodes.SetLightProbeContext(nullptr);
    Object::DestroyObject(first);
    Object::DestroyObject(second);
    Object::DestroyObject(baseOnly);
    Object::DestroyObject(baseThenUnlit);
}

namespace
{
    // The additional-light passes (depth test 3): each node with the red of the light colour it was given.
    void ForwardLightColourBatch(const RenderNode*, const BatchRenderData& batch, int32_t)
    {
        const ShaderTestDevice& device = static_cast<ShaderTestDevice&>(GetGfxDevice());
        if (device.lastDepth == nullptr || device.lastDepth->sourceState.depthFunc != 3)
            return;
        int lightColor = -1;
        FindBuiltinVector("_LightColor0", &lightColor);
        const float red = GetGfxDevice().GetBuiltinParamValues().GetVectorParam(lightColor).x;
        for (int32_t i = 0; i < batch.count; ++i)
            ForwardLoopDraws().push_back(std::to_string(batch.entries[i].nodeIndex) + " " + std::to_string(red));
    }
}

// With the distance shadow mask, the baked occlusion a renderer gives its lights gives way to the
// real-time light near the camera: raised by 1 before the shadow fade, by the fade's remainder inside
// it, and not at all past it. The plain shadow mask keeps the occlusion everywhere.
TEST_F(ForwardRenderLoopFixture, TheDistanceShadowMaskRaisesTheBakedOcclusionNearTheCamera)
{
    ShaderFixtureWriter writer("Lab/Forward Shadow Mask", 5);
    SerializedSubShader& subShader = writer.SubShader();
    writer.Variant(writer.Pass(subShader, "Base", "ForwardBase"), kForwardLoopPassCode);
    SerializedPass& add = writer.Pass(subShader, "Add", "ForwardAdd");
    add.m_State.zTest.val = 3.0f;
    writer.Variant(add, kForwardLoopPassCode);
    Shader* shader = writer.CreateShader();
    Material* material = Material::CreateMaterial(shader, 0);
    ASSERT_TRUE(shader->IsSupported());
    Object* previousQuality = GetManagerFromContext(kQualitySettings);
    QualitySettings* quality = ObjectModelTests::NewTestObject<QualitySettings>();
    quality->Reset();
    quality->GetLevels().resize(1);
    quality->SetCurrentIndex(0);
    SetManagerInContext(kQualitySettings, quality);
    Object* previousLightmaps = GetManagerFromContext(kLightmapSettings);
    LightmapSettings* lightmaps = ObjectModelTests::NewTestObject<LightmapSettings>();
    SetManagerInContext(kLightmapSettings, lightmaps);
    ASSERT_TRUE(lightmaps->GetUseShadowmask());
    GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    Camera* camera = cameraObject.QueryComponent<Camera>();

    // The shadow distance 20 fades from 16 to 20 from the camera at the origin.
    const float distances[] = {2.0f, 18.0f, 40.0f};
    const struct
    {
        int32_t shadowmaskMode;
        float weights[3];
    } cases[] = {
        {1, {1.0f, 0.75f, 0.25f}},
        {0, {0.25f, 0.25f, 0.25f}},
    };
    for (const auto& c : cases)
    {
        quality->GetLevels()[0].shadowmaskMode = c.shadowmaskMode;
        m_Cull->Release();
        m_Cull = CullResults::Create();
        m_Objects.clear();
        for (float z : distances)
        {
            AddNode(material, &ForwardLightColourBatch);
            m_Objects.back().shader = shader;
            RenderNode& node = m_Cull->nodes.GetNodes()[m_Cull->nodes.size() - 1];
            node.worldAABB = AABB(Vector3f(0, 0, z), Vector3f(0.5f, 0.5f, 0.5f));
            // The renderer's own probe values: the light's occlusion channel at 0.25.
            node.rendererFlags |= 4u << 15;
            SharedPropertySheet* sheet = SharedPropertySheet::Create();
            sheet->sheet.SetVector(ShaderPropertySheet::BuiltinNameCode(47), Vector4f(0.25f, 1, 1, 1));
            node.propertySheets = static_cast<SharedPropertySheet**>(
                m_Cull->nodes.AllocateScratch(sizeof(SharedPropertySheet*)));
            node.propertySheets[0] = sheet;
            node.propertySheetCount = 1;
        }
        ShadowCullData& shadows = m_Cull->GetOrCreateShadowCullData();
        shadows.shadowDistance = 20.0f;
        shadows.useCullingSphere = false;
        ActiveLight& light = PerObjectLightTests::AddLight(m_Cull->activeLights, kOnscreenPointLightCount, kLightPoint,
            Vector3f(0, 0, 20), 100.0f);
        light.renderMode = 1;
        light.bakingOutput.occlusionMaskChannel = 0;
        const float red = light.light->GetShaderColor().r;
        ASSERT_GT(red, 0.0f);
        m_Cull->sceneCullParameters.cullLights = true;
        m_Cull->sceneCullParameters.renderingPath = m_RenderingPath;
        ForwardLoopDraws().clear();

        RenderLoopContext* context = RenderLoopContext::Create(camera, m_Cull, nullptr);
        RunForwardShaderRenderLoop(*context, m_Objects, true, true, false, 0);
        RenderLoopContext::Release(&context);
        std::vector<std::string> expected;
        for (int n = 0; n < 3; ++n)
            expected.push_back(std::to_string(n) + " " + std::to_string(c.weights[n] * red));
        std::vector<std::string> drawn = ForwardLoopDraws();
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(expected, drawn) << "shadow-mask mode " << c.shadowmaskMode;
    }
    DestroyObjectHighLevel(&cameraObject);
    SetManagerInContext(kLightmapSettings, previousLightmaps);
    SetManagerInContext(kQualitySettings, previousQuality);
    for (Object* object : std::vector<Object*>{material, shader, quality, lightmaps})
        Object::DestroyObject(object);
}

// Drawing reads the material's shared data without keeping a reference to it: a reference left behind
// kept the data alive after its material was destroyed. The forward loop's lit object, and a sky face
// whose light mode the material turned off.
TEST_F(ForwardRenderLoopFixture, DrawingKeepsNoReferenceToTheMaterialsSharedData)
{
    ShaderFixtureWriter writer("Lab/Forward Referenced", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "Main", "ForwardBase"), kForwardLoopPassCode);
    Shader* shader = writer.CreateShader();
    ASSERT_TRUE(shader->IsSupported());
    Material* lit = Material::CreateMaterial(shader, 0);
    Material* sky = Material::CreateMaterial(shader, 0);
    const int32_t forwardBase = ShaderTags::NameToID("ForwardBase");
    const_cast<SharedMaterialData*>(sky->PeekSharedMaterialData())->disabledPasses.push_back(forwardBase);
    for (Material* material : {lit, sky})
    {
        // Current data, as a frame's render nodes leave it.
        material->GetSharedMaterialData()->Release();
        ASSERT_TRUE(material->IsSharedMaterialDataCurrent());
        ASSERT_EQ(1, material->PeekSharedMaterialData()->refCount.load());
    }

    AddNode(lit, &ForwardBatchA);
    m_Objects.back().shader = shader;
    // The node holds one reference of its own.
    ASSERT_EQ(2, lit->PeekSharedMaterialData()->refCount.load());
    Run(false);
    ASSERT_EQ(1u, ForwardLoopDraws().size()) << "the lit object drew";
    EXPECT_EQ(2, lit->PeekSharedMaterialData()->refCount.load()) << "the forward loop";

    DrawSkyboxFace(*sky, 0);
    EXPECT_EQ(1, sky->PeekSharedMaterialData()->refCount.load()) << "a sky face";

    Object::DestroyObject(lit);
    Object::DestroyObject(sky);
    Object::DestroyObject(shader);
}

// The pass filter: the path's types, a soft-vegetation pass only with the quality level's soft
// vegetation on, and nothing of a light mode the material turned off.
// Each list, opaque and transparent, draws with the render settings' ambient and fog colours, not with
// what was left in the device since the camera's render began. (0 and 1 are the same in either colour
// space.)
TEST_F(ForwardRenderLoopFixture, EachListTakesTheRenderSettingsAmbientAndFogColours)
{
    Object* previousSettings = GetManagerFromContext(kRenderSettings);
    RenderSettings* settings = ObjectModelTests::NewTestObject<RenderSettings>();
    SetManagerInContext(kRenderSettings, settings);
    settings->m_AmbientSkyColor = ColorRGBAf(1, 0, 1, 1);
    settings->m_FogColor = ColorRGBAf(0, 1, 0, 1);
    AddNode(m_First, nullptr);
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    int sky = -1, fog = -1;
    ASSERT_TRUE(FindBuiltinVector("ludex_AmbientSky", &sky));
    ASSERT_TRUE(FindBuiltinVector("ludex_FogColor", &fog));
    for (bool opaque : {true, false})
    {
        builtins.SetVectorParam(sky, Vector4f(0.25f, 0.25f, 0.25f, 0.25f));
        builtins.SetVectorParam(fog, Vector4f(0.75f, 0.75f, 0.75f, 0.75f));
        m_Cull->sceneCullParameters.renderingPath = m_RenderingPath;
        RenderLoopContext* context = RenderLoopContext::Create(nullptr, m_Cull, nullptr);
        RunForwardShaderRenderLoop(*context, m_Objects, opaque, false, false, 0);
        RenderLoopContext::Release(&context);
        EXPECT_EQ(Vector4f(1, 0, 1, 1), builtins.GetVectorParam(sky)) << "opaque " << opaque;
        EXPECT_EQ(Vector4f(0, 1, 0, 1), builtins.GetVectorParam(fog)) << "opaque " << opaque;
    }
    EXPECT_EQ((std::vector<std::string>{"draw 0", "draw 0"}), ForwardLoopDraws());
    SetManagerInContext(kRenderSettings, previousSettings);
    Object::DestroyObject(settings);
}

TEST(ForwardPassFilter, TakesSoftVegetationAndTheMaterialsDisabledLightModes)
{
    ObjectModelTests::EnsureObjectModelStarted();
    SharedMaterialData plain(kMemTempAlloc);
    SharedMaterialData noAdd(kMemTempAlloc);
    noAdd.disabledPasses.push_back(ShaderTags::kLightModeValueIDs[ForwardRenderLoop::kPassForwardAdd]);
    using namespace ForwardRenderLoop;
    struct Case
    {
        bool softVegetation;
        uint32_t passFlags;
        uint32_t passType;
        bool lightmapped, vertexLit, additional;
        const SharedMaterialData* material;
        bool expected;
    };
    const Case cases[] = {
        {false, 0, kPassForwardBase, false, false, false, &plain, true},
        {false, 1, kPassForwardBase, false, false, false, &plain, false},  // needs soft vegetation
        {true, 1, kPassForwardBase, false, false, false, &plain, true},
        {false, 1, kPassVertex, false, true, false, &plain, false},
        {false, 0, kPassForwardAdd, false, false, false, &plain, false},  // no additional light
        {false, 0, kPassForwardAdd, false, false, true, &plain, true},
        {false, 0, kPassForwardAdd, false, false, true, &noAdd, false},  // the material turned it off
        {false, 0, kPassForwardBase, false, false, true, &noAdd, true},
        {false, 0, kPassForwardAdd, false, false, true, nullptr, true},
        {false, 0, kPassVertexLM, true, true, false, &plain, true},
        {false, 0, kPassVertexLM, false, true, false, &plain, false},
        {false, 0, kPassForwardBase, false, true, false, &plain, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        EXPECT_EQ(c.expected,
            ForwardPassQualifies(c.softVegetation, c.passFlags, c.passType, c.lightmapped, c.vertexLit, c.additional,
                c.material))
            << "case " << i;
    }
}

// Statically batched objects of one batch key sort by their nodes' mesh word (signed), then by their
// first sub-mesh, in both orders; a batched object goes before one that is not.
TEST(ForwardSort, StaticBatchesByMeshWordThenFirstSubMesh)
{
    RenderNode nodes[4];
    const int32_t meshWords[4] = {5, -3, 5, 0};
    const uint16_t firstSubMeshes[4] = {2, 7, 1, 0};
    for (int i = 0; i < 4; ++i)
    {
        nodes[i].kindWord = meshWords[i];
        nodes[i].spriteID = uint32_t(10 - i);
        nodes[i].staticBatchFirstSubMesh = firstSubMeshes[i];
        nodes[i].staticBatchSubMeshCount = i < 3 ? 2 : 0;
    }
    RenderLoopContext context(kMemTempAlloc);
    context.renderNodes = nodes;
    ForwardShaderRenderLoop* loop = LUDEX_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(kMemTempJobAlloc);
    loop->context = &context;
    for (uint32_t i = 0; i < 4; ++i)
    {
        RenderObjectData object = {};
        object.nodeIndex = i;
        object.batchKey = 1;
        loop->objects.push_back(object);
    }
    std::vector<ForwardPassEntry> entries;
    for (uint32_t i = 0; i < 4; ++i)
        entries.push_back(ForwardPassEntry{nullptr, i, kForwardPassFirst});
    for (bool opaque : {true, false})
    {
        std::vector<ForwardPassEntry> sorted = entries;
        std::sort(sorted.begin(), sorted.end(), [&](const ForwardPassEntry& a, const ForwardPassEntry& b) {
            return opaque ? ForwardOpaqueLess(*loop, a, b) : ForwardTransparentLess(*loop, a, b);
        });
        std::vector<uint32_t> order;
        for (const ForwardPassEntry& entry : sorted)
            order.push_back(entry.objectIndex);
        EXPECT_EQ((std::vector<uint32_t>{1, 2, 0, 3}), order) << (opaque ? "opaque" : "transparent");
    }
    loop->context = nullptr;
    loop->Release();
}

// Per-draw built-ins written only on change, the pass-change rule, and how the draw batcher merges
// consecutive compatible draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // The draw callbacks are plain function pointers with no link to the fixture, so they write to
    // this shared list. SetUp empties it, and a test that checks several phases clears it between
    // them.
    std::vector<std::string> s_BatcherDraws;

    // Stands in for the draw of a node that was not merged. Node 2 drawn under a pass with
    // channels 5 is logged as "draw 2/0 channels 5", which shows both the node and the pass state
    // that reached it.
    void BatcherSingleDraw(const RenderNode*, uint32_t nodeIndex, int32_t channels, int32_t subMesh)
    {
        s_BatcherDraws.push_back("draw " + std::to_string(nodeIndex) + "/" + std::to_string(subMesh) + " channels " +
            std::to_string(channels));
    }

    // Stands in for the draw of a merged run. It lists the node indices in batch order, so "batch
    // 0 1" proves both which nodes were merged and that their order was kept.
    void BatcherBatchDraw(const RenderNode*, const BatchRenderData& batch, int32_t)
    {
        std::string text = "batch";
        for (int32_t i = 0; i < batch.count; ++i)
            text += " " + std::to_string(batch.entries[i].nodeIndex);
        s_BatcherDraws.push_back(text);
    }

    // Holds the recording device, six nodes that can all merge with each other, and a batcher that
    // is ready to use. The device is declared first, so it exists before the batcher and is
    // destroyed after it.
    struct DrawBatcherFixture : ::testing::Test
    {
        void SetUp() override
        {
            s_BatcherDraws.clear();
            for (RenderNode& node : nodes)
            {
                node.drawCallback = &BatcherSingleDraw;
                node.customCallback = &BatcherBatchDraw;
                // A nonzero word makes the node batchable. All six nodes get the same one, so
                // tests split a run by changing the words of single nodes.
                node.batchWordA = 1;
            }
            // The last two arguments are "instancing requested" and "batching disabled". With both
            // false, compatible draws merge but are not instanced.
            batcher.Init(nodes, nullptr, true, false, false);
        }
        BatchRenderEntry Entry(uint32_t node) { return BatchRenderEntry{node, 0, {0, 0}}; }
        // Reads back what the state setters wrote to the device, which is how the tests tell a
        // write from a skipped one.
        const BuiltinShaderParamValues& Builtins() { return device->GetBuiltinParamValues(); }

        ScopedRecordingGfxDevice device;
        RenderNode nodes[6];
        DrawBatcher batcher;
    };
}

TEST(DrawBatcherBuiltins, IndicesNameTheBuiltinsTheSettersWrite)
{
    // The setters address built-ins by index while shaders ask for them by name. If the two
    // disagreed, a setter would fill a different built-in than the one the shader reads.
    struct
    {
        const char* name;
        int index;
    } vectors[] = {{"_LightColor0", kBuiltinVecLightColor0},
        {"ludex_WorldTransformParams", kBuiltinVecWorldTransformParams},
        {"ludex_ProbesOcclusion", kBuiltinVecProbesOcclusion}, {"ludex_LODFade", kBuiltinVecLODFade},
        {"ludex_LightmapST", kBuiltinVecLightmapST}, {"ludex_DynamicLightmapST", kBuiltinVecDynamicLightmapST},
        {"ludex_SHAr", kBuiltinVecSHAr}, {"ludex_SpecCube0_HDR", kBuiltinVecSpecCube0HDR},
        {"ludex_SpecCube1_HDR", kBuiltinVecSpecCube1HDR}, {"ludex_ProbeVolumeMin", kBuiltinVecProbeVolumeMin},
        {"ludex_ProbeVolumeSizeInv", kBuiltinVecProbeVolumeSizeInv},
        {"ludex_ProbeVolumeParams", kBuiltinVecProbeVolumeParams}};
    for (const auto& v : vectors)
    {
        // Starts at -1 for each name, so a lookup that leaves the index alone cannot pass on the
        // value of the name before it.
        int index = -1;
        EXPECT_TRUE(FindBuiltinVector(v.name, &index)) << v.name;
        EXPECT_EQ(v.index, index) << v.name;
    }
    int index = -1;
    EXPECT_TRUE(FindBuiltinMatrix("ludex_LightmapMatrix", &index));
    EXPECT_EQ(kBuiltinMatLightmapMatrix, index);
    EXPECT_TRUE(FindBuiltinMatrix("ludex_ProbeVolumeWorldToObject", &index));
    EXPECT_EQ(kBuiltinMatProbeVolumeWorldToObject, index);
}

TEST_F(DrawBatcherFixture, LODFadeChangesByModeAndFlushesPendingDraws)
{
    LODFadeState fade;
    fade.Init(batcher);
    // The first argument is the vertex channels of the pass, the second whether it is batchable.
    // Without a valid pass, Add would drop the entry and no pending draw would be there to watch.
    batcher.SetAppliedPass(3, 1);
    struct
    {
        uint16_t fade;
        uint8_t mode;
        bool change;
    } steps[] = {
        {0x1234, 2, true}, {0x1FFF, 2, false},                     // same fade >> 12 in mode 2
        {0x2000, 2, true}, {0x2000, 1, true},                      // a new mode
        {0x200F, 1, false},                                        // same fade >> 4 in mode 1
        {0x2010, 1, true}, {0x0000, 0, true}, {0xFFFF, 0, false},  // mode 0 ignores the fade
    };
    // The steps build on each other: each is compared with the fade and mode the previous one
    // left. A pending draw is added first, because a change has to flush draws that were collected
    // under the old value. In mode 2, 0x1234 and 0x1FFF both shift to 1, so the second keeps the
    // draw pending; in mode 1, 0x200F shifts to 0x200 like 0x2000, but 0x2010 gives 0x201 and
    // flushes.
    for (const auto& step : steps)
    {
        batcher.Add(Entry(0));
        ASSERT_EQ(1u, batcher.GetPendingCount());
        fade.Set(batcher, step.fade, step.mode);
        EXPECT_EQ(step.change ? 0u : 1u, batcher.GetPendingCount()) << std::hex << step.fade;
        // Empties the batcher after a step without a change too, so that the next step again
        // starts with exactly one pending draw.
        batcher.Flush();
    }
    // In mode 3 the value is the negated fade over 65535; 0x1000 is 4096.
    const Vector4f crossFade = LODFadeState::Value(0x1000, 3);
    EXPECT_FLOAT_EQ(-4096.0f / 65535.0f, crossFade.x);
    EXPECT_FLOAT_EQ(-4096.0f / 65535.0f, crossFade.y);
    ShaderKeywordSet keywords;
    DeviceBuiltinsRef ref = DeviceBuiltinsRef::FromCurrentDevice();
    // The cross-fade keyword depends on the mode: the same fade turns it on in mode 3 and off
    // again in mode 1.
    SetLODFadeDirect(ref, keywords, 0x8000, 3);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordLODFadeCrossfade));
    SetLODFadeDirect(ref, keywords, 0x8000, 1);
    EXPECT_FALSE(keywords.IsEnabled(kKeywordLODFadeCrossfade));
}

TEST_F(DrawBatcherFixture, LightmapScaleOffsetOnlyForBakedUnbatchedNodes)
{
    LightmapSTState state;
    state.Init(batcher);
    RenderNode& baked = nodes[0];
    baked.lightmapIndex = 3;
    // Only components 0 and 2 are set. The others keep the defaults 1 and 0, so the expected
    // vector is (0.5, 1, 0.25, 0).
    baked.lightmapST[0] = 0.5f;
    baked.lightmapST[2] = 0.25f;
    state.Set(batcher, baked, 0);
    EXPECT_EQ(Vector4f(0.5f, 1.0f, 0.25f, 0.0f), Builtins().GetVectorParam(kBuiltinVecLightmapST));
    // Statically batched: the default scale-offset.
    baked.staticBatchSubMeshCount = 2;
    state.Set(batcher, baked, 0);
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Builtins().GetVectorParam(kBuiltinVecLightmapST));
    DeviceBuiltinsRef ref = DeviceBuiltinsRef::FromCurrentDevice();
    // The matrix follows the same rule as the vector: a scale of 1 while the node is statically
    // batched, and the node's own values once the count is back to 0. The x scale then sits at (0,
    // 0) and the x offset at (0, 3).
    SetLightmapMatrix(ref, baked);
    EXPECT_EQ(1.0f, Builtins().GetMatrixParam(kBuiltinMatLightmapMatrix).Get(0, 0));
    baked.staticBatchSubMeshCount = 0;
    SetLightmapMatrix(ref, baked);
    EXPECT_EQ(0.5f, Builtins().GetMatrixParam(kBuiltinMatLightmapMatrix).Get(0, 0));
    EXPECT_EQ(0.25f, Builtins().GetMatrixParam(kBuiltinMatLightmapMatrix).Get(0, 3));
    SetWorldTransformSign(ref, true);
    EXPECT_EQ(-1.0f, Builtins().GetVectorParam(kBuiltinVecWorldTransformParams).w);
}

TEST_F(DrawBatcherFixture, ReflectionProbeAndProxyVolumeValues)
{
    ReflectionProbeState probes;
    probes.Init(batcher);
    ReflectionProbeRecord record{};
    record.probes[0].boxCenter.x = 1.0f;
    record.probes[0].boxExtents.x = 2.0f;
    record.probes[0].textureID = 77;
    record.blendFactor = 0.25f;
    EXPECT_TRUE(probes.SetIfChanged(batcher, record));
    // The box is stored as its corners: centre 1 plus extent 2 gives a maximum of 3, and 1 minus 2
    // a minimum of -1. The blend factor travels in the w of the minimum.
    EXPECT_EQ(Vector4f(3.0f, 0.0f, 0.0f, 1.0f), Builtins().GetVectorParam(kBuiltinVecSpecCube0HDR + 1));
    EXPECT_EQ(Vector4f(-1.0f, 0.0f, 0.0f, 0.25f), Builtins().GetVectorParam(kBuiltinVecSpecCube0HDR + 2));
    EXPECT_EQ(77u, Builtins().GetTextureParam(kBuiltinTexSpecCube0).words[0]);
    // The same record byte for byte sets nothing.
    device->GetBuiltinParamValues().SetVectorParam(kBuiltinVecSpecCube0HDR + 1, Vector4f(9, 9, 9, 9));
    EXPECT_FALSE(probes.SetIfChanged(batcher, record));
    EXPECT_EQ(Vector4f(9, 9, 9, 9), Builtins().GetVectorParam(kBuiltinVecSpecCube0HDR + 1));

    ProbeVolumeState volume;
    // Its extents are zero, which yields an inverse size of 1 on each axis instead of a division
    // by zero.
    LightProbeProxyVolumeRecord empty{};
    empty.textureID = 5;
    empty.secondTextureID = 6;
    // Mode 3 binds the second texture (6); mode 2 below binds the first (5).
    volume.Set(batcher, empty, 3, true);
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 1.0f, 0.0f), Builtins().GetVectorParam(kBuiltinVecProbeVolumeSizeInv));
    EXPECT_EQ(6u, Builtins().GetTextureParam(kBuiltinTexProbeVolumeSH).words[0]);
    LightProbeProxyVolumeRecord sized = empty;
    // Extents are half sizes: 2 makes the volume 4 wide, so the inverse size is 0.25 and, around a
    // centre at zero, the minimum is -2.
    sized.extents[0] = sized.extents[1] = sized.extents[2] = 2.0f;
    volume.Set(batcher, sized, 2, true);
    EXPECT_EQ(Vector4f(0.25f, 0.25f, 0.25f, 0.0f), Builtins().GetVectorParam(kBuiltinVecProbeVolumeSizeInv));
    EXPECT_EQ(Vector4f(-2.0f, -2.0f, -2.0f, 0.0f), Builtins().GetVectorParam(kBuiltinVecProbeVolumeMin));
    EXPECT_EQ(5u, Builtins().GetTextureParam(kBuiltinTexProbeVolumeSH).words[0]);
}

TEST(DrawBatcherPassKey, StencilCountsOnlyForTheStateChange)
{
    const PerDrawPassKey a{nullptr, nullptr, nullptr, 1, 2, 3};
    PerDrawPassKey b = a;
    EXPECT_FALSE(PerDrawStateChange(a, b));
    // A different stencil word needs new device state, but is not a reason to treat the pass
    // itself as changed.
    b.stencilWord = 4;
    EXPECT_TRUE(PerDrawStateChange(a, b));
    EXPECT_FALSE(PerDrawPassChange(a, b));
    b = a;
    // The address of b merely serves as a shader pointer that differs from null.
    b.shader = reinterpret_cast<const Shader*>(&b);  // the pass implies the shader
    EXPECT_FALSE(PerDrawStateChange(a, b));
    // Keeps the old key value 1 and adds bit 15, so that bit alone makes the difference.
    b.keyWord = 1 | (1u << 15);
    EXPECT_TRUE(PerDrawPassChange(a, b));
}

TEST_F(DrawBatcherFixture, MergesCompatibleDrawsAndDropsDrawsWithoutAPass)
{
    // Only neighbours merge. Node 2 cannot batch and so ends the run of 0 and 1; node 3 would
    // match those two but now stands between node 2 and the differing node 4, and is drawn alone.
    // Nodes 4 and 5 share the word 7 and form the last batch.
    nodes[2].batchWordA = 0;  // not batchable
    nodes[4].batchWordB = 7;  // another kind of batch
    nodes[5].batchWordB = 7;
    batcher.SetAppliedPass(5, 1);
    for (uint32_t i = 0; i < 6; ++i)
        batcher.Add(Entry(i));
    batcher.End();
    const std::vector<std::string> expected = {"batch 0 1", "draw 2/0 channels 5", "draw 3/0 channels 5", "batch 4 5"};
    EXPECT_EQ(expected, s_BatcherDraws);

    // A failed pass drops the draw and leaves the pending batch alone.
    s_BatcherDraws.clear();
    batcher.Add(Entry(0));
    batcher.Add(Entry(1));
    // Channels of -1 mark a pass that failed to apply. The old channels are kept here and put back
    // before End, so that the two waiting draws go out under the pass they were collected for.
    const int32_t channels = batcher.GetChannels();
    batcher.SetAppliedPass(-1, 1);
    batcher.Add(Entry(3));
    EXPECT_EQ(2u, batcher.GetPendingCount());
    batcher.SetAppliedPass(channels, 1);
    batcher.End();
    EXPECT_EQ(std::vector<std::string>{"batch 0 1"}, s_BatcherDraws);

    // A pass that is not batchable, or batching switched off, draws one by one.
    s_BatcherDraws.clear();
    // Nodes 0 and 1 merged a moment ago, so the second argument of 0 is what separates them here.
    batcher.SetAppliedPass(5, 0);
    batcher.Add(Entry(0));
    batcher.Add(Entry(1));
    batcher.End();
    EXPECT_EQ(2u, s_BatcherDraws.size());
}

// SH, probe occlusion and light colour follow the lighting mode and are written only on change.
TEST_F(DrawBatcherFixture, ProbeLightingAndLightColourFollowTheModeAndWriteOnChange)
{
    const Vector3f probePosition(0, 0, 0);
    SphericalHarmonicsL2 probeSH;
    probeSH.SetZero();
    probeSH.GetCoefficient(0, 0) = 2.0f;
    probeSH.GetCoefficient(2, 3) = 1.0f;
    const LightProbeOcclusion probeOcclusion{{0, -1, -1, -1}, {0.25f, 0, 0, 0}, {1, -1, -1, -1}};
    LightProbeContext context;
    // The context only points at the position, harmonics and occlusion above, so these locals have
    // to live as long as it is used.
    context.mesh.positions = &probePosition;
    context.mesh.positionCount = 1;
    context.bakedSH = &probeSH;
    context.occlusion = &probeOcclusion;
    // Each ambient vector carries its own index in x, so reading (6, 0, 0, 0) at offset 6 shows
    // that the vectors were copied in order.
    for (int i = 0; i < 7; ++i)
        context.ambientSH[i] = Vector4f(float(i), 0, 0, 0);
    RenderNode& node = nodes[0];
    // Ties the node to the single probe, number 0, so the expected values are that probe's own and
    // not a blend.
    SetExplicitProbeCoords(0, node.lightProbeCoords);
    ShaderPropertySheet custom;
    // The sheet holds just the second of the seven harmonics vectors. In mode 5 the ones it lacks
    // are written as zero, not taken from the probe or the ambient light.
    custom.SetVector(ShaderPropertySheet::BuiltinNameCode(kBuiltinVecSHAr + 1), Vector4f(1, 2, 3, 4));
    custom.SetVector(ShaderPropertySheet::BuiltinNameCode(kBuiltinVecProbesOcclusion), Vector4f(0.5f, 0, 0, 1));

    ShaderKeywordSet keywords;
    ProbeSHState sh;
    sh.Init(batcher, keywords);
    Vector4f probeVectors[7];
    probeSH.GetShaderConstants(probeVectors);
    batcher.SetAppliedPass(3, 1);
    // This waiting draw shows whether a Set flushed: it must survive mode 0 and be gone after mode
    // 1 brings in the ambient values.
    batcher.Add(Entry(0));
    sh.Set(batcher, keywords, context, 0, 0, node, nullptr);
    EXPECT_EQ(1u, batcher.GetPendingCount());  // mode 0 is the initial zero: nothing to write
    sh.Set(batcher, keywords, context, 0, 1, node, nullptr);
    EXPECT_EQ(0u, batcher.GetPendingCount());
    EXPECT_TRUE(keywords.IsEnabled(kKeywordLightProbeSH));
    EXPECT_EQ(Vector4f(6, 0, 0, 0), Builtins().GetVectorParam(kBuiltinVecSHAr + 6));
    sh.Set(batcher, keywords, context, 0, 2, node, nullptr);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(probeVectors[i], Builtins().GetVectorParam(kBuiltinVecSHAr + i)) << i;
    sh.Set(batcher, keywords, context, 0, 5, node, &custom);
    EXPECT_EQ(Vector4f(1, 2, 3, 4), Builtins().GetVectorParam(kBuiltinVecSHAr + 1));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtins().GetVectorParam(kBuiltinVecSHAr));
    // Lit by a valid proxy volume: no SH.
    node.rendererFlags = 2u << 15;
    // The argument after the context is the number of proxy volumes. Index 0 is valid with a count
    // of 1, which zeroes the harmonics and turns their keyword off; with a count of 0 the node
    // falls back to its probe.
    node.lightProbeProxyVolumeIndex = 0;
    sh.Set(batcher, keywords, context, 1, 2, node, nullptr);
    EXPECT_FALSE(keywords.IsEnabled(kKeywordLightProbeSH));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtins().GetVectorParam(kBuiltinVecSHAr + 1));
    sh.Set(batcher, keywords, context, 0, 2, node, nullptr);  // the volume index is out of range
    EXPECT_EQ(probeVectors[0], Builtins().GetVectorParam(kBuiltinVecSHAr));

    ProbesOcclusionState occlusion;
    occlusion.Init(batcher);
    // Without a shadow mask, or in mode 1, the occlusion is all ones. Mode 2 reads the probe: its
    // first entry, 0.25, goes to component 1 and the unused entries stay 1, giving (1, 0.25, 1,
    // 1). Mode 5 takes the vector from the custom sheet.
    struct
    {
        bool shadowMask;
        int32_t mode;
        Vector4f value;
    } occlusionCases[] = {
        {true, 1, Vector4f(1, 1, 1, 1)},
        {false, 2, Vector4f(1, 1, 1, 1)},
        {true, 2, Vector4f(1, 0.25f, 1, 1)},
        {true, 5, Vector4f(0.5f, 0, 0, 1)},
    };
    for (const auto& c : occlusionCases)
    {
        occlusion.Set(batcher, context, c.shadowMask, c.mode, node, &custom);
        EXPECT_EQ(c.value, Builtins().GetVectorParam(kBuiltinVecProbesOcclusion)) << c.mode << c.shadowMask;
    }

    LightColorState light;
    light.Init(batcher);
    // The colour is multiplied by the scale, alpha included: (1, 0.5, 0, 1) times 2 is (2, 1, 0,
    // 2).
    light.Set(batcher, LightColorEntry{true, ColorRGBAf(1, 0.5f, 0, 1), 2.0f});
    EXPECT_EQ(Vector4f(2, 1, 0, 2), Builtins().GetVectorParam(kBuiltinVecLightColor0));
    device->GetBuiltinParamValues().SetVectorParam(kBuiltinVecLightColor0, Vector4f(9, 9, 9, 9));
    light.Set(batcher, LightColorEntry{true, ColorRGBAf(1, 0.5f, 0, 1), 2.0000001f});
    EXPECT_EQ(Vector4f(9, 9, 9, 9), Builtins().GetVectorParam(kBuiltinVecLightColor0));
    // Another light at the same scale is written.
    light.Set(batcher, LightColorEntry{true, ColorRGBAf(0, 0, 1, 1), 2.0f});
    EXPECT_EQ(Vector4f(0, 0, 2, 2), Builtins().GetVectorParam(kBuiltinVecLightColor0));
    // With the first field false there is no light, and black is written whatever colour and scale
    // the entry holds.
    light.Set(batcher, LightColorEntry{false, ColorRGBAf(1, 1, 1, 1), 3.0f});
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtins().GetVectorParam(kBuiltinVecLightColor0));
}

// The batcher instances only when its job asks, batching is on (the motion-vector loop turns it
// off) and the device instances.
TEST(DrawBatcherInstancing, AllowedWhenRequestedBatchingOnAndTheDeviceInstances)
{
    // The first row meets all three conditions; each later row takes away exactly one, so a
    // failure points to the condition that was ignored.
    struct
    {
        bool requested;
        bool batchingDisabled;
        bool deviceInstances;
        bool allowed;
    } cases[] = {
        {true, false, true, true},
        {false, false, true, false},
        {true, true, true, false},
        {true, false, false, false},
    };
    ScopedRecordingGfxDevice device;
    // The instancing settings are shared by the whole process. They are saved here and put back at
    // the end, or later tests would run with the last row's values.
    const InstancingGlobals saved = GetInstancingGlobals();
    RenderNode nodes[1];
    for (const auto& c : cases)
    {
        SetInstancingGlobals(ComputeInstancingGlobals(c.deviceInstances, 65536, kGfxRendererOpenGLES3x, 128));
        // A new batcher for each row, so nothing decided under the previous settings carries over.
        DrawBatcher batcher;
        batcher.Init(nodes, nullptr, true, c.requested, c.batchingDisabled);
        EXPECT_EQ(c.allowed, batcher.IsInstancingAllowed()) << c.requested << c.batchingDisabled << c.deviceInstances;
    }
    SetInstancingGlobals(saved);
}

// A pass applied for a node that draws its own instances takes the pass's procedural variant: the
// keyword state keeps the mode the pass was applied with (off again for other nodes and passes)
// while the batcher may instance; otherwise the keywords are left alone.
TEST(DrawBatcherInstancing, ProceduralNodesApplyTheProceduralVariant)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ShaderTestDevice device;
    // The test device is installed as both the current and the real device, before the shader and
    // material are created on it. Both pointers are cleared at the end because the device is a
    // local of this test.
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    const InstancingGlobals saved = GetInstancingGlobals();
    SetInstancingGlobals(ComputeInstancingGlobals(true, 65536, kGfxRendererOpenGLES3x, 128));
    ShaderFixtureWriter writer("Lab/Procedural", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "Main"), "#version 300 es\nvoid main(){}\n");
    Shader* shader = writer.CreateShader();
    Material* material = Material::CreateMaterial(shader, 0);
    SharedMaterialData* data = material->GetSharedMaterialData();
    ShaderPass& pass = *shader->GetShaderLabShader()->GetSubShader(0).GetPass(0);
    // The keyword goes on only if the pass has the variant, the node carries the procedural batch
    // word and instancing was requested. Rows two and three drop one of the first two; the last
    // row drops the request.
    struct
    {
        bool procedural;
        int32_t batchWordA;
        bool instancingRequested;
        bool on;
    } cases[] = {
        {true, kBatchWordProcedural, true, true}, {false, kBatchWordProcedural, true, false}, {true, 1, true, false},
        {true, kBatchWordProcedural, false, true},  // left as it was
    };
    RenderNode nodes[1];
    for (const auto& c : cases)
    {
        pass.hasProceduralInstancingVariant = c.procedural;
        DrawBatcher batcher;
        batcher.Init(nodes, nullptr, false, c.instancingRequested, false);
        ShaderPassContext context;
        // Turning the keyword on beforehand makes "left alone" visible: had ApplyPass cleared it,
        // the last row would read false.
        if (!c.instancingRequested)
            context.keywords.Enable(kShaderKeywordProceduralInstancingOn);
        batcher.ApplyPass(context, *data, shader, pass, 0, c.batchWordA);
        EXPECT_EQ(c.on, context.keywords.IsEnabled(kShaderKeywordProceduralInstancingOn))
            << c.procedural << " " << c.batchWordA << " " << c.instancingRequested;
        // Procedural drawing has its own keyword, so the ordinary instancing one must stay off.
        // Channels other than -1 show that the pass was really applied, so the keyword check does
        // not rest on a failed pass.
        EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordInstancingOn));
        EXPECT_NE(-1, batcher.GetChannels());
    }
    // Gives back the shared data obtained above, then destroys the material before the shader it
    // was made from.
    data->Release();
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
    SetInstancingGlobals(saved);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

TEST(DrawBatcherGeometry, AnArrayNodeIsComparedByTheEntryOfTheDrawnSubMesh)
{
    // Entry 0 holds another mesh than the batch's (none yet); entry 1 none, like the batch.
    RenderNodeGeometry entries[2] = {{nullptr, 5u << 1, 0x77}, {nullptr, 0, 0}};
    RenderNode nodes[1];
    nodes[0].geometry = entries;
    nodes[0].geometryID = 1;
    nodes[0].materialCount = 2;
    // The entry is the drawn sub mesh minus this first one: sub mesh 3 picks entry 0, whose mesh
    // differs from the batch's, and sub mesh 4 picks entry 1, which matches. Comparing entry 0 for
    // both would wrongly break the second.
    nodes[0].staticBatchFirstSubMesh = 3;
    DrawBatcher batcher;
    batcher.Init(nodes, nullptr, true, false, false);
    EXPECT_EQ(kBatchBreakNoPass, batcher.CanJoinBatch(nodes[0], 3));
    EXPECT_EQ(kBatchJoins, batcher.CanJoinBatch(nodes[0], 4));
}

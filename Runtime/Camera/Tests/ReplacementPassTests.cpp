// Which nodes and material slots the depth pass and the replacement pass draw, and with which
// subshader and pass, and the draw state each node gets in them and in the motion-vector draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopObjects.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    const char* const kReplacementPassCode = "#version 300 es\nvoid main(){}\n";

    // Counts the render-job batches handed to it and their jobs.
    struct JobCountingDevice : ShaderTestDevice
    {
        void ExecuteRenderJobs(int count, GfxRenderJobSetupFunction setup, GfxRenderJob* const* jobs, void* userData,
            JobFence& fence) override
        {
            jobCounts.push_back(count);
            ShaderTestDevice::ExecuteRenderJobs(count, setup, jobs, userData, fence);
        }
        std::vector<int> jobCounts;
    };

    struct ReplacementPassFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            m_CameraObject = &CreateGameObject("Replacement Camera", "Transform", "Camera", nullptr);
            m_Cull = CullResults::Create();
            m_Cull->camera = m_CameraObject->QueryComponent<Camera>();
        }
        void TearDown() override
        {
            m_Cull->Release();
            for (SharedMaterialData* data : m_Data)
                data->Release();
            for (Shader* shader : m_Shaders)
                Object::DestroyObject(shader);
            DestroyObjectHighLevel(m_CameraObject);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        // Subshaders given by their tags; each has a main pass and, when asked, a shadow caster.
        Shader* MakeShader(const char* name, const std::vector<SerializedTagMap>& subShaders, bool caster,
            const char* fallback = nullptr)
        {
            ShaderFixtureWriter writer(name, 5);
            if (fallback != nullptr)
                writer.Fallback(fallback);
            for (const SerializedTagMap& tags : subShaders)
            {
                SerializedSubShader& subShader = writer.SubShader(0, tags);
                writer.Variant(writer.Pass(subShader, "Main"), kReplacementPassCode);
                if (caster)
                    writer.Variant(writer.Pass(subShader, "Caster", "ShadowCaster"), kReplacementPassCode);
            }
            Shader* shader = writer.CreateShader();
            m_Shaders.push_back(shader);
            return shader;
        }
        SharedMaterialData* MakeData(Shader* shader)
        {
            SharedMaterialData* data = LUDEX_NEW(SharedMaterialData, kMemMaterial)(kMemMaterial);
            data->shader = shader;
            m_Data.push_back(data);
            return data;
        }
        // One node with one material slot; z places it along the camera's view.
        void AddNode(SharedMaterialData* data, int32_t customQueue = -1, bool shadowsOnly = false, float z = 1.0f)
        {
            RenderNode& node = m_Cull->nodes.Add();
            node.worldAABB = AABB(Vector3f(0, 0, z), Vector3f(1, 1, 1));
            node.rendererFlags = shadowsOnly ? (3u << 6) : 0u;
            node.materialCount = 1;
            node.materials = static_cast<RenderNodeMaterial*>(
                m_Cull->nodes.AllocateScratch(sizeof(RenderNodeMaterial)));
            data->AddRef();
            node.materials[0] = RenderNodeMaterial{data, customQueue};
        }

        JobCountingDevice m_Device;
        GameObject* m_CameraObject = nullptr;
        CullResults* m_Cull = nullptr;
        std::vector<Shader*> m_Shaders;
        std::vector<SharedMaterialData*> m_Data;
    };

    std::vector<std::string> DescribeEntries(const dynamic_array<ReplacementPassEntry>& entries)
    {
        std::vector<std::string> out;
        for (const ReplacementPassEntry& e : entries)
            out.push_back(std::to_string(e.nodeIndex) + ":" + std::to_string(e.subShaderIndex) + ":" +
                std::to_string(e.passIndex));
        return out;
    }
}

TEST_F(ReplacementPassFixture, TheDepthPassDrawsOpaqueShadowCastersNearestFirst)
{
    Shader* opaque = MakeShader("Lab/Opaque Caster", {{{"RenderType", "Opaque"}}}, true);
    Shader* noCaster = MakeShader("Lab/Opaque", {{{"RenderType", "Opaque"}}}, false);
    Shader* transparent = MakeShader("Lab/Transparent Caster",
        {{{"RenderType", "Transparent"}, {"Queue", "Transparent"}}}, true);
    ASSERT_TRUE(opaque->IsSupported() && noCaster->IsSupported() && transparent->IsSupported());
    AddNode(MakeData(opaque), -1, false, 5.0f);         // 0: drawn, farther
    AddNode(MakeData(noCaster));                        // 1: no shadow caster
    AddNode(MakeData(transparent));                     // 2: transparent queue
    AddNode(MakeData(opaque), -1, true);                // 3: shadows only
    AddNode(MakeData(opaque), 3000);                    // 4: moved into the transparent queues
    AddNode(MakeData(transparent), 2000, false, 2.0f);  // 5: moved into the opaque queues: drawn, nearer
    AddNode(MakeData(opaque), 2500, false, 9.0f);       // 6: the last opaque queue: drawn, farthest

    // 7: no caster of its own, its fallback's (the fallback's first subshader, pass 1) draws it.
    Shader* fallsBack = MakeShader("Lab/Opaque Falling Back", {{{"RenderType", "Opaque"}}}, false, "Lab/Opaque Caster");
    ASSERT_TRUE(fallsBack->IsSupported());
    AddNode(MakeData(fallsBack), -1, false, 7.0f);

    const dynamic_array<ReplacementPassEntry> entries = BuildDepthPassEntries(*m_Cull, nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"5:0:1", "0:0:1", "7:0:1", "6:0:1"}), DescribeEntries(entries));
    for (const ReplacementPassEntry& e : entries)
        EXPECT_EQ(e.shader->GetShaderLabShader()->GetSubShader(e.nodeIndex == 7 ? 1 : 0).GetPass(1), e.pass)
            << "node " << e.nodeIndex;
    // A replacement shader without a shadow caster draws nothing into depth.
    Shader* replacement = MakeShader("Lab/Replacement", {{{"RenderType", "Opaque"}}}, false);
    EXPECT_TRUE(BuildDepthPassEntries(*m_Cull, replacement, 0).empty());
}

TEST_F(ReplacementPassFixture, TheReplacementPassPicksTheSubshaderByTheObjectsTagValue)
{
    const int32_t renderType = ShaderTags::kRenderTypeID;
    Shader* replacement = MakeShader("Lab/Replacement", {{{"RenderType", "Transparent"}}, {{"RenderType", "Opaque"}}},
        false);
    Shader* opaque = MakeShader("Lab/Opaque", {{{"RenderType", "Opaque"}}}, false);
    Shader* transparent = MakeShader("Lab/Transparent", {{{"RenderType", "Transparent"}}}, false);
    Shader* cutout = MakeShader("Lab/Cutout", {{{"RenderType", "Cutout"}}}, false);
    Shader* untagged = MakeShader("Lab/Untagged", {{}}, false);
    SharedMaterialData* overridden = MakeData(untagged);
    overridden->tagOverrides.push_back({renderType, ShaderTags::NameToID("Opaque")});
    AddNode(MakeData(opaque));       // 0: subshader 1
    AddNode(MakeData(transparent));  // 1: subshader 0
    AddNode(MakeData(cutout));       // 2: no subshader with its value
    AddNode(MakeData(untagged));     // 3: no value
    AddNode(overridden);             // 4: the material's override gives the value

    const struct
    {
        const char* name;
        Shader* shader;
        int32_t tag;
        std::vector<std::string> drawn;
    } cases[] = {
        {"by render type", replacement, renderType, {"1:0:-1", "0:1:-1", "4:1:-1"}},
        // Without a tag every object draws with the first subshader.
        {"no tag", replacement, 0, {"0:0:-1", "1:0:-1", "2:0:-1", "3:0:-1", "4:0:-1"}},
        {"no replacement shader", nullptr, renderType, {}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> drawn = DescribeEntries(BuildReplacementPassEntries(*m_Cull, c.shader, c.tag));
        std::sort(drawn.begin(), drawn.end());
        std::vector<std::string> expected = c.drawn;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, drawn) << c.name;
    }
    // The object-list form draws only the listed objects that resolve.
    dynamic_array<RenderObjectData> objects(kMemTempAlloc);
    for (uint32_t node : {2u, 4u, 9u})
    {
        RenderObjectData object{};
        object.nodeIndex = node;
        objects.push_back(object);
    }
    EXPECT_EQ((std::vector<std::string>{"4:1:-1"}),
        DescribeEntries(BuildReplacementPassEntries(*m_Cull, objects, replacement, renderType)));
    // Without a replacement shader an object draws with its own shader's active subshader.
    EXPECT_EQ(0, ResolveReplacementSubShader(*m_Cull->nodes[0].materials[0].sharedMaterialData, nullptr, renderType));
}

TEST_F(ReplacementPassFixture, ACameraWithAReplacementShaderListsObjectsByTheirTagValue)
{
    Shader* replacement = MakeShader("Lab/Camera Replacement",
        {{{"RenderType", "Transparent"}, {"Queue", "Transparent"}}, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}}},
        false);
    Shader* opaque = MakeShader("Lab/Opaque", {{{"RenderType", "Opaque"}}}, false);
    Shader* cutout = MakeShader("Lab/Cutout", {{{"RenderType", "Cutout"}}}, false);
    SharedMaterialData* overridden = MakeData(opaque);
    overridden->tagOverrides.push_back({ShaderTags::kRenderTypeID, ShaderTags::NameToID("Transparent")});
    AddNode(MakeData(opaque));  // 0: the opaque subshader
    AddNode(MakeData(cutout));  // 1: no subshader with its value
    AddNode(overridden);        // 2: the material's override picks the transparent subshader

    RenderLoopContext context(kMemTempAlloc);
    context.cullResults = m_Cull;
    context.renderNodes = m_Cull->nodes.GetNodes();
    context.sortMode = kSortModePerspective;
    context.hasReplacementShader = 1;
    context.replacement = ReplacementRecord{replacement, ShaderTags::kRenderTypeID};
    BuildRenderObjectLists(context);
    ASSERT_EQ(1u, context.opaqueObjects.size());
    EXPECT_EQ(0u, context.opaqueObjects[0].nodeIndex);
    EXPECT_EQ(1, context.opaqueObjects[0].subShaderIndex);
    EXPECT_EQ(replacement, context.opaqueObjects[0].shader);
    // Its queue is the replacement subshader's.
    ASSERT_EQ(1u, context.transparentObjects.size());
    EXPECT_EQ(2u, context.transparentObjects[0].nodeIndex);
    EXPECT_EQ(0, context.transparentObjects[0].subShaderIndex);
    EXPECT_EQ(3000, context.transparentObjects[0].renderQueue);
}

TEST_F(ReplacementPassFixture, TheDepthPassClearsTheShadowBiasAndLeavesTheCallersKeywords)
{
    BuiltinShaderParamValues& builtins = m_Device.GetBuiltinParamValues();
    builtins.SetVectorParam(kShadowVecLightShadowBias, Vector4f(0.5f, 0.25f, 0, 0));
    ShaderPassContext context;
    context.keywords.Enable(kKeywordShadowsCube);
    Shader* caster = MakeShader("Lab/Opaque Caster", {{{"RenderType", "Opaque"}}}, true);
    ASSERT_TRUE(caster->IsSupported());
    AddNode(MakeData(caster));
    RenderSceneDepthPass(*m_Cull, nullptr, 0, context);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), builtins.GetVectorParam(kShadowVecLightShadowBias));
    EXPECT_TRUE(context.keywords.IsEnabled(kKeywordShadowsCube));
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordShadowsDepth));
}

// An empty queue runs nothing; a queue whose nodes give no depth entries still runs one job.
TEST_F(ReplacementPassFixture, TheDepthPassOfAQueueWithoutCastersRunsOneEmptyJob)
{
    ShaderPassContext context;
    RenderSceneDepthPass(*m_Cull, nullptr, 0, context);
    EXPECT_TRUE(m_Device.jobCounts.empty());
    Shader* noCaster = MakeShader("Lab/Opaque Without Caster", {{{"RenderType", "Opaque"}}}, false);
    ASSERT_TRUE(noCaster->IsSupported());
    AddNode(MakeData(noCaster));
    ASSERT_TRUE(BuildDepthPassEntries(*m_Cull, nullptr, 0).empty());
    RenderSceneDepthPass(*m_Cull, nullptr, 0, context);
    EXPECT_EQ(std::vector<int>{1}, m_Device.jobCounts);
}

// The replacement pass has no such guard: with its shader it runs one job even over no entries (its
// marker is seen every time), and without a usable shader none.
TEST_F(ReplacementPassFixture, TheReplacementPassRunsOneJobEvenWhenNothingMatches)
{
    ShaderPassContext context;
    Shader* replacement = MakeShader("Lab/Replacement", {{{"RenderType", "Opaque"}}}, false);
    Shader* cutout = MakeShader("Lab/Cutout", {{{"RenderType", "Cutout"}}}, false);
    ASSERT_TRUE(replacement->IsSupported() && cutout->IsSupported());
    RenderSceneShaderReplacement(*m_Cull, replacement, ShaderTags::kRenderTypeID, context);
    EXPECT_EQ(std::vector<int>{1}, m_Device.jobCounts) << "an empty queue";
    AddNode(MakeData(cutout));
    ASSERT_TRUE(BuildReplacementPassEntries(*m_Cull, replacement, ShaderTags::kRenderTypeID).empty());
    RenderSceneShaderReplacement(*m_Cull, replacement, ShaderTags::kRenderTypeID, context);
    dynamic_array<RenderObjectData> none(kMemTempAlloc);
    RunReplacementPass(none, *m_Cull, replacement, ShaderTags::kRenderTypeID, context);
    EXPECT_EQ((std::vector<int>{1, 1, 1}), m_Device.jobCounts);
    RenderSceneShaderReplacement(*m_Cull, nullptr, ShaderTags::kRenderTypeID, context);
    RunReplacementPass(none, *m_Cull, nullptr, ShaderTags::kRenderTypeID, context);
    EXPECT_EQ(3u, m_Device.jobCounts.size()) << "no shader, no job";
}

// Listed objects sort by their record's sort distance, which need not follow the view depth (the
// default sort distance is the negated squared distance to the camera).
TEST_F(ReplacementPassFixture, ListedObjectsSortByTheirSortDistance)
{
    Shader* opaque = MakeShader("Lab/Opaque Caster", {{{"RenderType", "Opaque"}}}, true);
    ASSERT_TRUE(opaque->IsSupported());
    AddNode(MakeData(opaque), -1, false, 2.0f);
    AddNode(MakeData(opaque), -1, false, 9.0f);
    dynamic_array<RenderObjectData> objects(kMemTempAlloc);
    for (uint32_t node : {0u, 1u})
    {
        RenderObjectData object{};
        object.shader = opaque;
        object.nodeIndex = node;
        // The view puts node 0 nearer; the sort distance (larger is nearer) node 1.
        object.viewDepth = node == 0 ? 2.0f : 9.0f;
        object.distance = node == 0 ? -1000.0f : -1.0f;
        objects.push_back(object);
    }
    EXPECT_EQ((std::vector<std::string>{"1:0:1", "0:0:1"}),
        DescribeEntries(BuildDepthPassEntries(*m_Cull, objects, nullptr, 0)));
    EXPECT_EQ((std::vector<std::string>{"1:0:-1", "0:0:-1"}),
        DescribeEntries(BuildReplacementPassEntries(*m_Cull, objects, opaque, ShaderTags::kRenderTypeID)));
}

// A list handed to the depth pass keeps out what the queue's builder keeps out: transparent slots
// (the deferred path hands over its transparent list) and shadows-only nodes.
TEST_F(ReplacementPassFixture, ListedTransparentAndShadowsOnlyObjectsStayOutOfTheDepth)
{
    Shader* opaque = MakeShader("Lab/Opaque Caster", {{{"RenderType", "Opaque"}}}, true);
    Shader* transparent = MakeShader("Lab/Transparent Caster",
        {{{"RenderType", "Transparent"}, {"Queue", "Transparent"}}}, true);
    ASSERT_TRUE(opaque->IsSupported() && transparent->IsSupported());
    AddNode(MakeData(transparent));        // 0: transparent queue
    AddNode(MakeData(opaque), 3000);       // 1: moved into the transparent queues
    AddNode(MakeData(opaque), -1, true);   // 2: shadows only
    AddNode(MakeData(transparent), 2500);  // 3: moved into the last opaque queue: drawn
    dynamic_array<RenderObjectData> objects(kMemTempAlloc);
    for (uint32_t node : {0u, 1u, 2u, 3u})
    {
        RenderObjectData object{};
        object.shader = node == 1 || node == 2 ? opaque : transparent;
        object.nodeIndex = node;
        object.subShaderIndex = 0;
        objects.push_back(object);
    }
    EXPECT_EQ((std::vector<std::string>{"3:0:1"}),
        DescribeEntries(BuildDepthPassEntries(*m_Cull, objects, nullptr, 0)));
}

namespace
{
    // The program, LOD fade and transform sign each drawn node sees.
    struct NodeDrawState
    {
        uint32_t nodeIndex;
        const GpuProgramParameters* variant;
        Vector4f fade;
        float transformSign;
    };
    std::vector<NodeDrawState>& NodeDrawStates()
    {
        static std::vector<NodeDrawState> states;
        return states;
    }

    // Remembers the vertex-stage parameters bound last: one object per program variant.
    struct ProgramRecordingDevice : JobCountingDevice
    {
        void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
            const uint8_t* const* data) override
        {
            JobCountingDevice::SetShadersThreadable(programs, parameters, data);
            variant = parameters[1];
        }
        void SetShadersUnchanged(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
            const uint8_t* const* data, uint64_t generation) override
        {
            JobCountingDevice::SetShadersUnchanged(programs, parameters, data, generation);
            variant = parameters[1];
        }
        const GpuProgramParameters* variant = nullptr;
    };
    ProgramRecordingDevice* s_ProgramDevice = nullptr;

    void RecordNodeDrawState(const RenderNode*, uint32_t nodeIndex, int32_t, int32_t)
    {
        const BuiltinShaderParamValues& builtins = s_ProgramDevice->GetBuiltinParamValues();
        NodeDrawStates().push_back({nodeIndex, s_ProgramDevice->variant, builtins.GetVectorParam(kBuiltinVecLODFade),
            builtins.GetVectorParam(kBuiltinVecWorldTransformParams).w});
    }

    struct NodeDrawStateFixture : ReplacementPassFixture
    {
        void SetUp() override
        {
            ReplacementPassFixture::SetUp();
            SetGfxDevice(&m_Programs);
            SetRealGfxDevice(&m_Programs);
            s_ProgramDevice = &m_Programs;
            NodeDrawStates().clear();
        }
        void TearDown() override
        {
            if (m_Material != nullptr)
                Object::DestroyObject(m_Material);
            ReplacementPassFixture::TearDown();
        }
        // A shader whose passes each have a plain and a crossfade variant, and two nodes of its
        // material: node 0 plain, node 1 crossfading with an odd negative scale.
        Shader* MakeFadingNodes()
        {
            ShaderFixtureWriter writer("Lab/Fading Caster", 5);
            SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}});
            for (const char* lightMode : {static_cast<const char*>(nullptr), "ShadowCaster"})
            {
                SerializedPass& pass = writer.Pass(subShader, lightMode != nullptr ? "Caster" : "Main", lightMode);
                writer.Variant(pass, kReplacementPassCode);
                writer.Variant(pass, "#version 300 es\nvoid main(){ }\n", {"LOD_FADE_CROSSFADE"});
            }
            Shader* shader = writer.CreateShader();
            m_Shaders.push_back(shader);
            if (!shader->IsSupported())
                return shader;
            m_Material = Material::CreateMaterial(shader, 61);
            for (int i = 0; i < 2; ++i)
            {
                AddNode(MakeData(shader), -1, false, 1.0f + 4.0f * float(i));
                RenderNode& node = m_Cull->nodes[size_t(i)];
                node.material = m_Material->GetInstanceID();
                node.drawCallback = &RecordNodeDrawState;
                node.lodFade = i == 1 ? kFade : 0;
                node.lodFadeMode = i == 1 ? 2 : 0;
                node.transformType = i == 1 ? int32_t(kOddNegativeScaleTransform) : 0;
            }
            return shader;
        }
        static constexpr uint16_t kFade = 0x8000;
        ProgramRecordingDevice m_Programs;
        Material* m_Material = nullptr;
    };
}

// Each node draws with its own LOD crossfade variant, fade value and transform sign; the device's
// values are put back afterwards.
TEST_F(NodeDrawStateFixture, BothPassesDrawEachNodeWithItsLODFadeAndTransformSign)
{
    Shader* shader = MakeFadingNodes();
    ASSERT_TRUE(shader->IsSupported());
    const uint16_t fade = kFade;
    BuiltinShaderParamValues& builtins = m_Programs.GetBuiltinParamValues();
    const Vector4f before(7, 7, 7, 7);
    const struct
    {
        const char* name;
        bool depth;
    } cases[] = {{"depth pass", true}, {"replacement pass", false}};
    for (const auto& c : cases)
    {
        NodeDrawStates().clear();
        builtins.SetVectorParam(kBuiltinVecLODFade, before);
        builtins.SetVectorParam(kBuiltinVecWorldTransformParams, before);
        ShaderPassContext context;
        if (c.depth)
            RenderSceneDepthPass(*m_Cull, nullptr, 0, context);
        else
            RenderSceneShaderReplacement(*m_Cull, shader, ShaderTags::kRenderTypeID, context);
        // The replacement pass draws both passes of each node, the depth pass the caster alone.
        const std::vector<NodeDrawState>& drawn = NodeDrawStates();
        const size_t perNode = c.depth ? 1 : 2;
        ASSERT_EQ(2 * perNode, drawn.size()) << c.name;
        for (size_t k = 0; k < drawn.size(); ++k)
        {
            const bool fading = k >= perNode;
            EXPECT_EQ(fading ? 1u : 0u, drawn[k].nodeIndex) << c.name;
            EXPECT_EQ(fading ? LODFadeState::Value(fade, 2) : Vector4f(0, 0, 0, 0), drawn[k].fade) << c.name;
            EXPECT_EQ(fading ? -1.0f : 1.0f, drawn[k].transformSign) << c.name;
        }
        ASSERT_NE(nullptr, drawn[0].variant) << c.name;
        EXPECT_NE(drawn[0].variant, drawn[perNode].variant) << c.name << ": the crossfade variant";
        EXPECT_EQ(before, builtins.GetVectorParam(kBuiltinVecLODFade)) << c.name;
        EXPECT_EQ(before, builtins.GetVectorParam(kBuiltinVecWorldTransformParams)) << c.name;
        EXPECT_FALSE(context.keywords.IsEnabled(kKeywordLODFadeCrossfade)) << c.name;
    }
}

// The motion-vector draws as well: each node with its own crossfade variant and fade value, the
// device's fade and the caller's keywords as they were afterwards.
TEST_F(NodeDrawStateFixture, MotionVectorsDrawEachNodeWithItsLODFadeAndTransformSign)
{
    Shader* shader = MakeFadingNodes();
    ASSERT_TRUE(shader->IsSupported());
    BuiltinShaderParamValues& builtins = m_Programs.GetBuiltinParamValues();
    const Vector4f before(7, 7, 7, 7);
    builtins.SetVectorParam(kBuiltinVecLODFade, before);
    RenderLoopContext context(kMemTempAlloc);
    context.cullResults = m_Cull;
    context.renderNodes = m_Cull->nodes.GetNodes();
    MotionVectorRenderLoop* loop = LUDEX_NEW(MotionVectorRenderLoop, kMemTempJobAlloc)(kMemTempJobAlloc);
    loop->context = &context;
    for (uint32_t i = 0; i < 2; ++i)
    {
        RenderObjectData object{};
        object.shader = shader;
        object.nodeIndex = i;
        loop->objects.push_back(object);
        MotionVectorEntry entry{};
        entry.materialData = m_Material->GetSharedMaterialData();
        entry.shader = shader;
        entry.pass = shader->GetShaderLabShader()->GetActiveSubShader().GetPass(0);
        entry.objectIndex = int32_t(i);
        loop->entries.push_back(entry);
    }
    ShaderPassContext pass;
    MotionVectorRenderLoop::ScheduleRenderJobs(*loop, pass);
    loop->context = nullptr;
    loop->Release();
    const std::vector<NodeDrawState>& drawn = NodeDrawStates();
    ASSERT_EQ(2u, drawn.size());
    for (size_t k = 0; k < 2; ++k)
    {
        EXPECT_EQ(k, drawn[k].nodeIndex);
        EXPECT_EQ(k == 1 ? LODFadeState::Value(kFade, 2) : Vector4f(0, 0, 0, 0), drawn[k].fade) << k;
        EXPECT_EQ(k == 1 ? -1.0f : 1.0f, drawn[k].transformSign) << k;
    }
    ASSERT_NE(nullptr, drawn[0].variant);
    EXPECT_NE(drawn[0].variant, drawn[1].variant) << "the crossfade variant";
    EXPECT_EQ(before, builtins.GetVectorParam(kBuiltinVecLODFade));
    EXPECT_FALSE(pass.keywords.IsEnabled(kKeywordLODFadeCrossfade));
}

// How the forward loop hands its sorted entries to the nodes: runs that share a batch callback, a
// material and a pass go to the callback at once; other nodes draw alone through their draw callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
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
        void AddNode(Material* material, RenderNodeBatchCallback batch)
        {
            RenderNode& node = m_Cull->nodes.Add();
            node.material = material != nullptr ? material->GetInstanceID() : 0;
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
            RenderLoopContext* context = RenderLoopContext::Create(nullptr, m_Cull, nullptr);
            RunForwardShaderRenderLoop(*context, m_Objects, true, disableDynamicBatching, false, 0);
            RenderLoopContext::Release(&context);
        }

        ShaderTestDevice m_Device;
        Shader* m_Shader = nullptr;
        Material* m_First = nullptr;
        Material* m_Second = nullptr;
        CullResults* m_Cull = nullptr;
        dynamic_array<RenderObjectData> m_Objects{kMemTempAlloc};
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
    AddNode(nullptr, &ForwardBatchA);   // 7: no material, drawn alone through its draw callback

    Run(false);
    EXPECT_EQ(
        (std::vector<std::string>{"A 0 1 dynamic", "B 2 dynamic", "draw 3", "A 4 dynamic", "A 5 6 dynamic", "draw 7"}),
        ForwardLoopDraws());

    ForwardLoopDraws().clear();
    Run(true);
    EXPECT_EQ((std::vector<std::string>{"A 0 1", "B 2", "draw 3", "A 4", "A 5 6", "draw 7"}), ForwardLoopDraws());
}

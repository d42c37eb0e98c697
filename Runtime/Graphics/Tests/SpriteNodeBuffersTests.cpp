// Sprite nodes drawn from their own GPU buffers, by a caller drawing through a batch of its own.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"

#include "Runtime/Graphics/Tests/SpriteJobsTestSupport.h"

using namespace SpriteJobsTesting;

TEST_F(SpriteJobsTest, ANodesOwnBuffersGiveSubmeshZerosRangeForTheRequestedChannels)
{
    ASSERT_EQ(0, AddNode(m_Sprite));
    SpriteRenderNodeData& data = *static_cast<SpriteRenderNodeData*>(m_Queue[0].customData);
    ASSERT_NE(nullptr, data.indexBuffer);
    // The recording device makes no declarations: the record gets a stand-in.
    int standIn = 0;
    VertexDeclaration* declaration = reinterpret_cast<VertexDeclaration*>(&standIn);
    data.vertexDeclaration = declaration;
    InstancedMeshDraw draw;
    ASSERT_TRUE(GetSpriteNodeDrawBuffers(m_Queue[0], 0u, draw));
    EXPECT_EQ(data.indexBuffer, draw.indexBuffer);
    ASSERT_EQ(data.vertexBufferCount, draw.streamCount);
    EXPECT_EQ(data.vertexBuffers[0], draw.vertexBuffers[0]);
    EXPECT_NE(0u, draw.strides[0]);
    EXPECT_EQ(declaration, draw.declaration);
    EXPECT_EQ(0, draw.range.topology);
    EXPECT_EQ(6u, draw.range.indexCount);
    EXPECT_EQ(4u, draw.range.vertexCount);
    EXPECT_EQ(1u, draw.range.instanceCount);

    // A normal the sprite mesh lacks is read from the device's default stream, bound after the node's.
    InstancedMeshDraw withNormal;
    ASSERT_TRUE(GetSpriteNodeDrawBuffers(m_Queue[0], (1u << kVertexPosition) | (1u << kVertexNormal), withNormal));
    ASSERT_EQ(draw.streamCount + 1, withNormal.streamCount);
    EXPECT_NE(nullptr, withNormal.vertexBuffers[draw.streamCount]);
    EXPECT_EQ(6u, withNormal.range.indexCount);

    // Nothing to draw without an index buffer or a declaration, or from a quad submesh.
    SpriteRenderNodeData missing = data;
    missing.indexBuffer = nullptr;
    EXPECT_FALSE(SetupSpriteDrawBuffers(missing, *m_Device, 0u, draw));
    missing = data;
    missing.vertexDeclaration = nullptr;
    EXPECT_FALSE(SetupSpriteDrawBuffers(missing, *m_Device, 0u, draw));
    SharedMeshData& mesh = *const_cast<SharedMeshData*>(data.meshData);
    mesh.subMeshes[0].topology = Mesh::kTopologyQuads;
    EXPECT_FALSE(SetupSpriteDrawBuffers(data, *m_Device, 0u, draw));
    mesh.subMeshes[0].topology = Mesh::kTopologyTriangles;
    data.vertexDeclaration = nullptr;
}

TEST_F(SpriteJobsTest, ABatchWithAnInstancingBatcherDrawsItsNodesInstancedFromTheirOwnBuffers)
{
    InitBuiltinInstancedProperties();
    const InstancingGlobals saved = GetInstancingGlobals();
    SetInstancingGlobals(ComputeInstancingGlobals(true, 65536, kGfxRendererMetal, 128));
    GpuProgramParameters stage;
    const int cb = stage.AddConstantBuffer("InstancingCB", 256, 1);
    const int array = stage.AddStructParam(cb, "PerInstance", 0, 128, 2);
    stage.AddMatrixParam("ludex_ObjectToWorldArray", 64, 0, 0, 4, 4, cb, array, nullptr);
    const GpuProgramParameters* stages[InstancingBatcher::kStageCount] = {&stage, nullptr, nullptr, nullptr, nullptr,
        nullptr};
    InstancingBatcher batcher;
    batcher.Build(stages);
    ASSERT_LT(10u, batcher.GetMaxInstances());

    std::vector<BatchRenderEntry> entries;
    for (uint32_t i = 0; i < 10; ++i)
    {
        ASSERT_EQ(int32_t(i), AddNode(m_Sprite));
        entries.push_back(BatchRenderEntry{i, 0, {0, 0}});
    }
    // The recording device makes no declarations: the nodes' record gets a stand-in.
    int standIn = 0;
    for (size_t i = 0; i < m_Queue.size(); ++i)
        static_cast<SpriteRenderNodeData*>(m_Queue[i].customData)->vertexDeclaration =
            reinterpret_cast<VertexDeclaration*>(&standIn);
    const BatchRenderData batch{&batcher, false, false, &m_Queue, false, true, entries.data(), int32_t(entries.size())};
    m_Queue[0].customCallback(m_Queue.GetNodes(), batch, int32_t(1u << kVertexPosition));
    m_Queue.SyncFences();
    // One instanced draw of submesh 0's six indices, nothing copied through the dynamic buffer.
    EXPECT_EQ(1, m_Device->draws);
    EXPECT_EQ(6u, m_Device->indices);
    EXPECT_EQ(10u, m_Device->instances);
    for (size_t i = 0; i < m_Queue.size(); ++i)
        static_cast<SpriteRenderNodeData*>(m_Queue[i].customData)->vertexDeclaration = nullptr;
    SetInstancingGlobals(saved);
}

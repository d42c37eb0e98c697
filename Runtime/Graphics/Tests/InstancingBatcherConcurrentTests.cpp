// Instanced draws of the batcher on the recording device, with the writers running as jobs: chunks,
// runs of one mesh, the bound instance counts and sizes, and what the jobs wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    struct InstancedDrawRecord
    {
        uint32_t instanceCount;
        uint32_t firstInstance;
        // Not an argument of the draw call: it is the base instance property of the last sheet set
        // before the draw.
        float baseInstance;
    };

    // Stands in for the graphics device and copies what the batcher hands over, so a test can
    // examine bindings, uploads, sheets and draws after the batcher has returned.
    class InstancingRecordingDevice : public RecordingGfxDevice
    {
    public:
        void BindConstantBuffers(const ConstantBufferHandle*, const uint64_t* bindEntries, int count,
            uint32_t instanceCount) override
        {
            // The count is logged even when no buffer is passed, while a size is logged only if
            // there is one, so the two vectors may differ in length.
            boundCounts.push_back(instanceCount);
            if (count > 0)
                boundSizes.push_back(uint32_t(bindEntries[0] >> 32));
        }
        void UpdateConstantBuffer(ConstantBufferHandle, const void* data, size_t size) override
        {
            // The bytes are copied, so the log does not depend on how long the caller's memory
            // lives.
            uploads.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        }
        void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override
        {
            sheets.push_back(properties);
            const int entry = properties.Find(kShaderPropFloat, GetBaseInstanceIDPropertyId());
            // -1 marks a sheet without the property, a value that no expected draw uses.
            lastBase = entry >= 0 ? properties.GetFloatAt(entry) : -1.0f;
        }
        void DrawBuffers(GfxBuffer*, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange* ranges, int,
            VertexDeclaration*) override
        {
            // Only the first range is kept. The base is right only if the sheet was set before
            // this call, which is the order the batcher has to follow.
            draws.push_back(InstancedDrawRecord{ranges[0].instanceCount, ranges[0].firstInstance, lastBase});
        }

        std::vector<uint32_t> boundCounts;
        std::vector<uint32_t> boundSizes;
        std::vector<std::vector<uint8_t>> uploads;
        std::vector<ShaderPropertySheet> sheets;
        std::vector<InstancedDrawRecord> draws;
        float lastBase = -1.0f;
    };

    struct SetupLog
    {
        std::vector<uint32_t> nodes;
        // A mesh with this geometry id fails to set up. The nodes in these tests use ids 2 and 4,
        // so the default of 0 fails none of them.
        uint32_t failingGeometry = 0;
    };

    // Mesh callback given to RenderNodes. It logs the node before deciding the result, so a failed
    // setup is listed too, and returning false makes the batcher skip the runs of that mesh.
    bool SetupInstancedMesh(const RenderNode* nodes, uint32_t nodeIndex, uint32_t, void* userData,
        InstancedMeshDraw& out)
    {
        SetupLog& log = *static_cast<SetupLog*>(userData);
        log.nodes.push_back(nodeIndex);
        out.range.indexCount = 6;
        return nodes[nodeIndex].geometryID != log.failingGeometry;
    }

    class InstancingBatcherConcurrentTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The instance writers run as jobs, so the queue has to exist before a test draws
            // anything.
            CreateJobQueue("Job", "Worker", 2);
            CreateBatchedJobs();
            InitBuiltinInstancedProperties();
            // Saved before a test installs its own globals. TearDown puts them back, since they
            // are shared by the whole process.
            m_Saved = GetInstancingGlobals();
            m_Device = LUDEX_NEW(InstancingRecordingDevice, kMemGfxDevice)();
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
        }
        void TearDown() override
        {
            // Fences are synced before the nodes are cleared, so that no job is left working on
            // nodes that are gone. The job system is shut down last.
            m_Queue.SyncFences();
            m_Queue.Clear();
            DestroyGfxDevice();
            SetInstancingGlobals(m_Saved);
            StopJobSystem();
            DestroyJobSystem();
        }

        // A stage whose instancing buffer holds one struct array of the given members.
        void BuildWith(int elements, int stride, bool matrices, bool color)
        {
            const int cb = m_Stage.AddConstantBuffer("InstancingCB", elements * stride, 1);
            const int array = m_Stage.AddStructParam(cb, "PerInstance", 0, stride, elements);
            // Members are packed in order: the colour, if present, takes bytes 0 to 15 and moves
            // the matrix to 16. The stride passed in must cover them, which means 64 for the
            // matrix alone and 80 for both.
            int offset = 0;
            if (color)
            {
                m_Stage.AddValueParam("_Color", offset, 0, 0, 4, cb, array, nullptr);
                offset += 16;
            }
            if (matrices)
                m_Stage.AddMatrixParam("ludex_ObjectToWorldArray", offset, 0, 0, 4, 4, cb, array, nullptr);
            // Buffer and array index -1 place this value outside the instancing buffer, so it is
            // shared by the whole draw.
            m_Stage.AddValueParam("_Shared", 0, 0, 0, 1, -1, -1, nullptr);
            const GpuProgramParameters* stages[InstancingBatcher::kStageCount] = {&m_Stage, nullptr, nullptr, nullptr,
                nullptr, nullptr};
            m_Batcher.Build(stages);
        }

        // One node per geometry id, each moved to x = its index.
        std::vector<InstanceEntry> AddNodes(const std::vector<uint32_t>& geometry)
        {
            std::vector<InstanceEntry> entries(geometry.size());
            for (size_t i = 0; i < geometry.size(); ++i)
            {
                // Entries number the nodes from 0, so the queue must be empty when this is called.
                RenderNode& node = m_Queue.Add();
                node.worldMatrix.SetIdentity();
                // Element 12 is the x translation. As it equals the node's index, an uploaded
                // matrix tells which instance was written to its slot.
                node.worldMatrix.m_Data[12] = float(i);
                node.geometryID = geometry[i];
                entries[i].ids = InstanceEntryIds{uint32_t(i), 0, {0, 0}};
            }
            return entries;
        }

        static float FloatAt(const std::vector<uint8_t>& block, size_t offset)
        {
            float value;
            // Copied bytewise because the block is a plain byte vector and the offset carries no
            // promise of alignment.
            std::memcpy(&value, block.data() + offset, sizeof(value));
            return value;
        }

        InstancingGlobals m_Saved;
        InstancingRecordingDevice* m_Device = nullptr;
        RenderNodeQueue m_Queue;
        GpuProgramParameters m_Stage;
        InstancingBatcher m_Batcher;
    };

    TEST_F(InstancingBatcherConcurrentTest, ThousandInstancesDrawInTwoChunks)
    {
        SetInstancingGlobals(ComputeInstancingGlobals(true, 65536, kGfxRendererMetal, 128));
        // Matrix at 64 of a 128-byte struct: (65,536 - 64) / 128 = 511 instances a chunk.
        const int cb = m_Stage.AddConstantBuffer("InstancingCB", 256, 1);
        // Only two elements are declared, yet the chunk takes 511: with a single struct array on
        // this device the buffer limit decides, not the declaration.
        const int array = m_Stage.AddStructParam(cb, "PerInstance", 0, 128, 2);
        m_Stage.AddMatrixParam("ludex_ObjectToWorldArray", 64, 0, 0, 4, 4, cb, array, nullptr);
        const GpuProgramParameters* stages[InstancingBatcher::kStageCount] = {&m_Stage, nullptr, nullptr, nullptr,
            nullptr, nullptr};
        m_Batcher.Build(stages);
        ASSERT_EQ(511u, m_Batcher.GetMaxInstances());
        const std::vector<InstanceEntry> entries = AddNodes(std::vector<uint32_t>(1000, 2));
        SetupLog setup;
        m_Batcher.RenderNodes(m_Queue, entries.data(), uint32_t(entries.size()), &SetupInstancedMesh, &setup);

        ASSERT_EQ(2u, m_Device->draws.size());
        EXPECT_EQ(511u, m_Device->draws[0].instanceCount);
        EXPECT_EQ(489u, m_Device->draws[1].instanceCount);
        EXPECT_EQ(0u, m_Device->draws[1].firstInstance);
        // The base is the first slot plus 0.5. The second chunk has its own upload and starts
        // again at slot 0, so its base is 0.5 and not 511.5.
        EXPECT_FLOAT_EQ(0.5f, m_Device->draws[1].baseInstance);
        EXPECT_EQ(1u, setup.nodes.size()) << "a chunk limit keeps the mesh set up";
        // One bind for each chunk, then a closing call with count 0 that unbinds.
        EXPECT_EQ((std::vector<uint32_t>{511, 489, 0}), m_Device->boundCounts);
        ASSERT_EQ(2u, m_Device->uploads.size());
        EXPECT_EQ(488u * 128u + 128u, m_Device->uploads[1].size()) << "exact sizes on Metal";
        // Byte 64 is the matrix offset in the struct and 48 is element 12 times four bytes. Slot 7
        // of the second chunk is instance 511 + 7 = 518.
        EXPECT_FLOAT_EQ(511.0f + 7.0f, FloatAt(m_Device->uploads[1], 64 + 7 * 128 + 48)) << "instance 518's matrix";
        EXPECT_FLOAT_EQ(3.0f, FloatAt(m_Device->uploads[0], 64 + 3 * 128 + 48));
    }

    TEST_F(InstancingBatcherConcurrentTest, RunsFollowTheMeshAndTheChunk)
    {
        SetInstancingGlobals(ComputeInstancingGlobals(true, 65536, kGfxRendererNull, 128));
        // The limits computed for the null renderer do not size the chunk, so the declared three
        // elements hold.
        BuildWith(3, 64, true, false);
        ASSERT_EQ(3u, m_Batcher.GetMaxInstances());
        // With three slots a chunk, the ids split into {2, 2, 4} and {4, 2}. That makes four runs,
        // because a run ends at a change of mesh and also at the end of a chunk.
        const std::vector<InstanceEntry> entries = AddNodes({2, 2, 4, 4, 2});
        SetupLog setup;
        m_Batcher.RenderNodes(m_Queue, entries.data(), uint32_t(entries.size()), &SetupInstancedMesh, &setup);
        struct Expected
        {
            uint32_t count;
            uint32_t first;
            float base;
        };
        const Expected expected[] = {{2, 0, 0.5f}, {1, 2, 2.5f}, {1, 0, 0.5f}, {1, 1, 1.5f}};
        ASSERT_EQ(4u, m_Device->draws.size());
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(expected[i].count, m_Device->draws[i].instanceCount) << i;
            EXPECT_EQ(expected[i].first, m_Device->draws[i].firstInstance) << i;
            EXPECT_FLOAT_EQ(expected[i].base, m_Device->draws[i].baseInstance) << i;
        }
        // Node 3 is missing because mesh 4 is still set up when the second chunk begins. Node 4 is
        // listed because mesh 2 was replaced in between and has to be set up again.
        EXPECT_EQ((std::vector<uint32_t>{0, 2, 4}), setup.nodes);
        ASSERT_EQ(2u, m_Device->uploads.size());
        EXPECT_FLOAT_EQ(4.0f, FloatAt(m_Device->uploads[1], 64 + 48)) << "slot 1 of chunk 2 is instance 4";
        EXPECT_TRUE(m_Device->boundCounts.empty()) << "not sized from the buffer limit: nothing bound";

        // A mesh that fails to set up: its runs are skipped, the chunk's other runs drawn.
        m_Device->draws.clear();
        setup.nodes.clear();
        setup.failingGeometry = 4;
        // Mesh 4 owns slot 2 of the first chunk and slot 0 of the second. Its slots are not closed
        // up, so the last node is still drawn from slot 1.
        m_Batcher.RenderNodes(m_Queue, entries.data(), uint32_t(entries.size()), &SetupInstancedMesh, &setup);
        ASSERT_EQ(2u, m_Device->draws.size());
        EXPECT_EQ(2u, m_Device->draws[0].instanceCount);
        EXPECT_EQ(1u, m_Device->draws[1].firstInstance);
    }

    TEST_F(InstancingBatcherConcurrentTest, BlockDrawsRoundTheBoundCountOnOpenGLES)
    {
        SetInstancingGlobals(ComputeInstancingGlobals(true, 65536, kGfxRendererOpenGLES3x, 0xFFFFFFFFu));
        BuildWith(2, 80, true, true);
        ASSERT_TRUE(m_Batcher.GetSizeFromBufferLimit());
        // The matrix is the last member, at offset 16, so a chunk holds 65,520 / 80 = 819
        // instances.
        ASSERT_EQ((65536u - 16u) / 80u, m_Batcher.GetMaxInstances());
        ShaderPropertySheet block;
        std::vector<float> matrices(33 * 16, 0.0f);
        std::vector<float> colors(33 * 4, 0.0f);
        for (int i = 0; i < 33; ++i)
        {
            matrices[size_t(i) * 16 + 12] = float(i);
            colors[size_t(i) * 4] = float(i) * 0.5f;
        }
        // The matrices go in under the element id of built-in 14, the object-to-world matrix,
        // while the colours use their plain property name.
        block.SetArray(kShaderPropMatrix, GetBuiltinInstancedProperties()[14].elementId, matrices.data(), 33);
        block.SetArray(kShaderPropVector, PropertyIdFromName("_Color"), colors.data(), 33);
        block.SetFloat(PropertyIdFromName("_Shared"), 3.0f);
        block.SetTextureWithId(PropertyIdFromName("_MainTex"), 9, 2);
        InstancedMeshDraw mesh;
        mesh.range.indexCount = 6;
        // Without an index list and with count -1, the length of the block's arrays gives the 33
        // instances.
        m_Batcher.DrawInstancedFromBlock(m_Queue, block, InstancedBlockDrawDesc(), &mesh, nullptr, -1);

        ASSERT_EQ(1u, m_Device->draws.size());
        EXPECT_EQ(33u, m_Device->draws[0].instanceCount);
        EXPECT_FLOAT_EQ(0.0f, m_Device->draws[0].baseInstance);
        EXPECT_EQ((std::vector<uint32_t>{64, 0}), m_Device->boundCounts) << "33 rounded up to 64, then unbound";
        // 64 instances need 5,120 bytes, and the next multiple of 2,048 is 6,144.
        EXPECT_EQ(6144u, m_Device->boundSizes[0]) << "63 * 80 + 80 bytes rounded up to a multiple of 2,048";
        ASSERT_EQ(1u, m_Device->uploads.size());
        // Only the bound range is rounded up. The upload stays at the 33 instances that have data,
        // 2,640 bytes.
        EXPECT_EQ(32u * 80u + 80u, m_Device->uploads[0].size());
        EXPECT_FLOAT_EQ(2.5f, FloatAt(m_Device->uploads[0], 5 * 80)) << "instance 5's colour";
        EXPECT_FLOAT_EQ(32.0f, FloatAt(m_Device->uploads[0], 32 * 80 + 16 + 48)) << "instance 32's matrix";
        // The sheet sent with the draw keeps the shared float and the texture but drops the
        // colour, which travels in the instance buffer.
        const ShaderPropertySheet& shared = m_Device->sheets[0];
        EXPECT_GE(shared.Find(kShaderPropFloat, PropertyIdFromName("_Shared")), 0);
        EXPECT_LT(shared.Find(kShaderPropVector, PropertyIdFromName("_Color")), 0) << "written per instance";
        EXPECT_GE(shared.Find(kShaderPropTexture, PropertyIdFromName("_MainTex")), 0);

        // An index list chooses the matrices and the count.
        m_Device->draws.clear();
        m_Device->uploads.clear();
        // Slots follow the list, not the numeric order: slot 0 takes matrix 20 and slot 1 takes
        // matrix 3.
        const uint32_t indices[2] = {20, 3};
        m_Batcher.DrawInstancedFromBlock(m_Queue, block, InstancedBlockDrawDesc(), &mesh, indices, 2);
        ASSERT_EQ(1u, m_Device->draws.size());
        EXPECT_EQ(2u, m_Device->draws[0].instanceCount);
        EXPECT_FLOAT_EQ(20.0f, FloatAt(m_Device->uploads[0], 16 + 48));
        EXPECT_FLOAT_EQ(3.0f, FloatAt(m_Device->uploads[0], 80 + 16 + 48));

        // No mesh: nothing is drawn.
        m_Device->draws.clear();
        m_Batcher.DrawInstancedFromBlock(m_Queue, block, InstancedBlockDrawDesc(), nullptr, nullptr, -1);
        EXPECT_TRUE(m_Device->draws.empty());

        EXPECT_TRUE(m_Batcher.PrepareDefaults());
        // The defaults fill a whole chunk, 818 * 80 + 80 = 65,520 bytes. The last upload is read
        // because those of the earlier draws are still in the log.
        EXPECT_EQ((m_Batcher.GetMaxInstances() - 1) * 80u + 80u, m_Device->uploads.back().size());
    }
}

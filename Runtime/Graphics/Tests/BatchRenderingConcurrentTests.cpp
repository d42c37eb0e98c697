// Batch rendering on a recording device with job workers: static range merging, dynamic batching through geometry
// jobs (run limits, transformed output), the per-mesh limits and the batchable layout rule.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/BatchRendering.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector3.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // One captured DrawBuffers call. The bytes are copied while the call runs, so a test can
    // compare them later whatever has become of the mapped memory. Both byte vectors stay empty
    // when the buffers were not written through BeginBufferWrite, as in the static batch tests.
    struct BatchTestDraw
    {
        std::vector<DrawBuffersRange> ranges;
        std::vector<uint16_t> indices;  // of the first range, when indexed
        std::vector<uint8_t> vertices;  // vertexCount x stride from the first range's first vertex
        uint32_t stride = 0;
        Matrix4x4f world;
    };

    // Records draws with the bytes they read; installed as the global device.
    class BatchTestDevice : public RecordingGfxDevice
    {
    public:
        // Both global device pointers are set here and cleared in the destructor. Tests declare
        // the device before the scene and the queue, so it is destroyed after them.
        BatchTestDevice()
        {
            SetGfxDevice(this);
            SetRealGfxDevice(this);
        }
        ~BatchTestDevice() override
        {
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }

        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            void* mapped = RecordingGfxDevice::BeginBufferWrite(buffer, offset, size);
            // The pointer is moved back by the offset so that it stands for byte 0 of the buffer.
            // A write mapped at offset 256 is then found at m_Mapped[buffer] + 256, which is how
            // DrawBuffers addresses it. A failed mapping leaves the entry as it was.
            if (mapped)
                m_Mapped[buffer] = static_cast<uint8_t*>(mapped) - offset;
            return mapped;
        }
        void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t type) override
        {
            RecordingGfxDevice::SetWorldMatrixAndType(matrix, type);
            // Kept because DrawBuffers gets no matrix: a draw is recorded with the last one set
            // before it.
            m_World = matrix;
        }
        void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* streams, const uint32_t* strides, int,
            const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*) override
        {
            // Needs at least one range, since the first is read unconditionally. All ranges are
            // stored, but index and vertex bytes are copied only for the first, and only from
            // stream 0.
            BatchTestDraw draw;
            draw.ranges.assign(ranges, ranges + rangeCount);
            draw.stride = strides[0];
            draw.world = m_World;
            const DrawBuffersRange& r = ranges[0];
            // Looking the buffer up with count first keeps operator[] from adding a null entry,
            // and skips handles that have no memory behind them, such as the scene's made-up
            // vertex buffer.
            if (indexBuffer && m_Mapped.count(indexBuffer))
            {
                // firstIndexByte counts bytes, so it is added before the cast to 16-bit indices.
                const uint16_t* first = reinterpret_cast<const uint16_t*>(m_Mapped[indexBuffer] + r.firstIndexByte);
                draw.indices.assign(first, first + r.indexCount);
            }
            if (m_Mapped.count(streams[0]))
            {
                // Vertex numbers are relative to baseVertex. With stride 12, baseVertex 4 and
                // firstVertex 0 the copy starts at byte 48.
                const uint8_t* first = m_Mapped[streams[0]] + size_t(r.baseVertex + r.firstVertex) * strides[0];
                draw.vertices.assign(first, first + size_t(r.vertexCount) * strides[0]);
            }
            draws.push_back(draw);
        }

        std::vector<BatchTestDraw> draws;

    private:
        std::map<GfxBuffer*, uint8_t*> m_Mapped;
        Matrix4x4f m_World;
    };

    // A mesh of `quads` unit quads at x = 0, 1, 2 ... (positions only), one sub-mesh per quad.
    SharedMeshData* MakeQuadMesh(int quads, int topology, uint32_t vertexCount = 0)
    {
        SharedMeshData* data = SharedMeshData::Create(kMemTempAlloc);
        // Zero means four vertices per quad. A given count replaces the size of the whole mesh and
        // also the count in each sub-mesh, so callers use it with a single quad to reach vertex
        // limits cheaply.
        const uint32_t vertices = vertexCount ? vertexCount : uint32_t(quads) * 4;
        data->vertexData.Resize(vertices, 1u << kVertexPosition, 0, kVertexStreamsAllInStream0, kDefaultChannelFormats);
        StridedPointer positions = data->vertexData.GetChannelData(kVertexPosition, 0);
        for (uint32_t v = 0; v < vertices; ++v)
        {
            // Corners run (0,0), (1,0), (1,1), (0,1) from the quad's left edge. Vertex 6 is corner
            // 2 of quad 1 and lands at (2, 1, 0).
            const uint32_t quad = v / 4, corner = v % 4;
            const Vector3f p(float(quad) + float(corner == 1 || corner == 2), float(corner >= 2), 0.0f);
            std::memcpy(positions.data + size_t(v) * positions.stride, &p, sizeof(p));
        }
        std::vector<uint16_t> indices;
        for (int q = 0; q < quads; ++q)
        {
            SubMesh s;
            // Sub-meshes lie back to back in the index data. A triangle sub-mesh takes 6 bytes, so
            // sub-mesh 3 starts at byte 18; the static merging test depends on this.
            s.firstByte = uint32_t(indices.size() * 2);
            s.topology = topology;
            s.firstVertex = uint32_t(q) * 4;
            s.vertexCount = vertexCount ? vertexCount : 4;
            const uint16_t b = uint16_t(q * 4);
            // Other topologies get only the quad's first three corners, so a triangle sub-mesh has
            // 3 indices but still counts 4 vertices.
            if (topology == kPrimitiveQuads)
                indices.insert(indices.end(), {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)});
            else
                indices.insert(indices.end(), {b, uint16_t(b + 1), uint16_t(b + 2)});
            // Taken from how far the index list grew. For the second of two quads that is (8 * 2 -
            // 8) / 2 = 4.
            s.indexCount = uint32_t(indices.size() * 2 - s.firstByte) / 2;
            data->subMeshes.push_back(s);
        }
        data->indexBuffer.resize_uninitialized(indices.size() * 2);
        std::memcpy(data->indexBuffer.data(), indices.data(), indices.size() * 2);
        // The caller holds the reference from Create and must release it.
        return data;
    }

    // What the setup callback reports for each node, and the count of nodes that were not batched.
    struct BatchTestScene
    {
        SharedMeshData* mesh = nullptr;
        uint32_t identity = 1;
        bool batchable = true;
        int drawnByCallback = 0;
        // Not a real buffer. The test device uses the address only as a map key and never reads
        // through it.
        GfxBuffer* vertexBuffer = reinterpret_cast<GfxBuffer*>(uintptr_t(0x100));
    };
    // The draw callback has no user data parameter, so it reaches the scene through this pointer.
    // A test must set it before it calls RenderBatch.
    BatchTestScene* g_BatchTestScene = nullptr;

    // Ignores the node and describes the same mesh each time, so differences in batching come from
    // the nodes, the pass and the sub-mesh data.
    bool SetupBatchTestMesh(const RenderNode*, uint32_t, uint32_t, void* userData, BatchRenderingMesh& out)
    {
        const BatchTestScene& scene = *static_cast<BatchTestScene*>(userData);
        out.data = scene.mesh;
        out.identity = scene.identity;
        out.batchable = scene.batchable;
        out.draw.vertexBuffers[0] = scene.vertexBuffer;
        out.draw.streamCount = 1;
        // Three floats of position per vertex, matching the only channel that MakeQuadMesh creates
        // and the single bit in channelSubset.
        out.draw.strides[0] = 12;
        out.channelSubset = 1;
        return true;
    }

    void DrawBatchTestNode(const RenderNode*, uint32_t, int32_t, int32_t)
    {
        // Counts nodes drawn one by one. Together with the device's draw list it shows which way
        // each node went.
        ++g_BatchTestScene->drawnByCallback;
    }

    void AddBatchTestNodes(RenderNodeQueue& queue, std::vector<BatchRenderEntry>& entries, int count, bool staticBatch,
        uint32_t firstSubMesh = 0)
    {
        for (int i = 0; i < count; ++i)
        {
            RenderNode& node = queue.Add();
            // Nodes stand 10 units apart, so a transformed vertex tells from its x which node it
            // came from.
            node.worldMatrix.SetTranslate(Vector3f(10.0f * float(i), 0.0f, 0.0f));
            node.drawCallback = &DrawBatchTestNode;
            if (staticBatch)
            {
                // Node i draws sub-mesh firstSubMesh + i, so the mesh must have at least that many
                // sub-meshes.
                node.staticBatchFirstSubMesh = uint16_t(firstSubMesh + uint32_t(i));
                node.staticBatchSubMeshCount = 1;
            }
            // The entry names its node by index, so it is built after Add, when size() - 1 is the
            // new node.
            entries.push_back(BatchRenderEntry{uint32_t(queue.size() - 1), 0, {0, 0}});
        }
    }

    // Dynamic batches run on job workers.
    class BatchRenderingConcurrent : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The workers are created anew for each test, and are stopped before the job system is
            // destroyed.
            CreateJobQueue("Job", "Worker", 2);
            CreateBatchedJobs();
        }
        void TearDown() override
        {
            StopJobSystem();
            DestroyJobSystem();
        }
    };

    Vector3f BatchTestPosition(const BatchTestDraw& draw, uint32_t vertex)
    {
        Vector3f p;
        // Position is at the start of the vertex. It is copied out because the data is a plain
        // byte array. The draw must have captured its vertices.
        std::memcpy(&p, draw.vertices.data() + size_t(vertex) * draw.stride, sizeof(p));
        return p;
    }
}

TEST_F(BatchRenderingConcurrent, StaticBatchMergesAdjacentRangesIntoOneDraw)
{
    BatchTestDevice device;
    BatchTestScene scene;
    g_BatchTestScene = &scene;
    scene.mesh = MakeQuadMesh(4, kPrimitiveTriangles);
    // Sub-mesh 3 does not follow 2 directly: it gets a range of its own, still in the same draw.
    scene.mesh->subMeshes[3].firstByte += 6;
    // Sub-mesh 3 now covers bytes 24 to 29, so the 24 bytes of index data are grown to 30 to keep
    // it inside the buffer.
    scene.mesh->indexBuffer.resize_initialized(scene.mesh->indexBuffer.size() + 6, uint8_t(0));
    RenderNodeQueue queue;
    std::vector<BatchRenderEntry> entries;
    AddBatchTestNodes(queue, entries, 4, true);
    BatchRenderingPass pass;
    RenderBatch(queue, entries.data(), int(entries.size()), pass, 1, &SetupBatchTestMesh, &scene);

    ASSERT_EQ(1u, device.draws.size());
    const std::vector<DrawBuffersRange>& ranges = device.draws[0].ranges;
    ASSERT_EQ(2u, ranges.size());
    // Sub-meshes 0 to 2 fill bytes 0 to 17 without a gap: 3 * 3 = 9 indices over 3 * 4 = 12
    // vertices. The second range starts at byte 24, after the 6-byte gap.
    EXPECT_EQ(0u, ranges[0].firstIndexByte);
    EXPECT_EQ(9u, ranges[0].indexCount);
    EXPECT_EQ(0u, ranges[0].firstVertex);
    EXPECT_EQ(12u, ranges[0].vertexCount);
    EXPECT_EQ(24u, ranges[1].firstIndexByte);
    EXPECT_EQ(3u, ranges[1].indexCount);
    EXPECT_EQ(0.0f, device.draws[0].world.Get(0, 3));  // the first node's matrix
    EXPECT_EQ(0, scene.drawnByCallback);
    scene.mesh->Release();
}

// The run's index count is its first sub-mesh's count plus, per joined strip, its count and 3.
TEST_F(BatchRenderingConcurrent, StaticStripRunEndsOnlyPastTheIndexLimit)
{
    // The limit is inclusive. 196606 + 196607 + 3 = 393216 still makes one draw; one index more,
    // 393217, makes two.
    const struct
    {
        uint32_t secondCount;
        size_t draws;
    } cases[] = {{196607, 1}, {196608, 2}};
    for (const auto& c : cases)
    {
        BatchTestDevice device;
        BatchTestScene scene;
        g_BatchTestScene = &scene;
        scene.mesh = MakeQuadMesh(2, kPrimitiveTriangleStrip);
        // The counts are set by hand, far beyond the indices the mesh holds, since only the number
        // of draws is checked.
        scene.mesh->subMeshes[0].indexCount = 196606;
        scene.mesh->subMeshes[1].indexCount = c.secondCount;
        RenderNodeQueue queue;
        std::vector<BatchRenderEntry> entries;
        AddBatchTestNodes(queue, entries, 2, true);
        BatchRenderingPass pass;
        RenderBatch(queue, entries.data(), int(entries.size()), pass, 1, &SetupBatchTestMesh, &scene);
        EXPECT_EQ(c.draws, device.draws.size()) << c.secondCount;
        scene.mesh->Release();
    }
}

TEST_F(BatchRenderingConcurrent, DynamicBatchTransformsQuadMeshesIntoOneTriangleDraw)
{
    BatchTestDevice device;
    BatchTestScene scene;
    g_BatchTestScene = &scene;
    scene.mesh = MakeQuadMesh(1, kPrimitiveQuads);
    RenderNodeQueue queue;
    std::vector<BatchRenderEntry> entries;
    AddBatchTestNodes(queue, entries, 3, false);
    BatchRenderingPass pass;
    pass.dynamicBatching = true;
    RenderBatch(queue, entries.data(), int(entries.size()), pass, 1, &SetupBatchTestMesh, &scene);

    ASSERT_EQ(1u, device.draws.size());
    const BatchTestDraw& draw = device.draws[0];
    ASSERT_EQ(1u, draw.ranges.size());
    EXPECT_EQ(kPrimitiveTriangles, draw.ranges[0].topology);
    // Each quad's 4 indices become 6, so three nodes give 18. Quad 0, 1, 2, 3 is split into 0, 1,
    // 2 and 0, 2, 3, and each later node's indices are raised by the 4 vertices of every node
    // before it.
    EXPECT_EQ(18u, draw.ranges[0].indexCount);
    EXPECT_EQ(12u, draw.ranges[0].vertexCount);
    EXPECT_EQ(12u, draw.stride);
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    EXPECT_EQ(expected, draw.indices);
    ASSERT_EQ(12u * 12u, draw.vertices.size());
    // Vertex 1 of the third node: (1, 0, 0) moved by its 20 units; the batch is drawn in world space.
    EXPECT_EQ(21.0f, BatchTestPosition(draw, 9).x);
    EXPECT_EQ(1.0f, BatchTestPosition(draw, 10).y);
    // An identity matrix: the vertices already carry their node's translation, and a node matrix
    // here would move them twice.
    EXPECT_EQ(0.0f, draw.world.Get(0, 3));
    EXPECT_EQ(1.0f, draw.world.Get(0, 0));
    EXPECT_EQ(1, scene.mesh->GetRefCount());  // every reference the batch took is dropped
    scene.mesh->Release();
}

TEST_F(BatchRenderingConcurrent, DynamicRunsStopAtTheVertexLimitAndAtNodesThatCannotJoin)
{
    BatchTestDevice device;
    BatchTestScene scene;
    g_BatchTestScene = &scene;
    // One triangle over 300 vertices per node: 218 nodes (65,400 vertices) fit, the 219th does not.
    scene.mesh = MakeQuadMesh(1, kPrimitiveTriangles, 300);
    RenderNodeQueue queue;
    std::vector<BatchRenderEntry> entries;
    AddBatchTestNodes(queue, entries, 222, false);
    queue[220].transformType = int32_t(kOddNegativeScaleTransform);  // a mirrored node is drawn alone
    BatchRenderingPass pass;
    pass.dynamicBatching = true;
    RenderBatch(queue, entries.data(), int(entries.size()), pass, 1, &SetupBatchTestMesh, &scene);

    // Nodes 0-217 batched; 218 and 219 make a run of two; 220 is mirrored and 221 is left alone.
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(65400u, device.draws[0].ranges[0].vertexCount);
    // 218 nodes with 3 indices each. The 219th node would bring the vertices to 65,700, more than
    // 16-bit indices can address.
    EXPECT_EQ(654u, device.draws[0].ranges[0].indexCount);
    EXPECT_EQ(600u, device.draws[1].ranges[0].vertexCount);
    // Nodes 220 and 221. The mirrored node ends the run before it, and a run of a single node goes
    // through its callback.
    EXPECT_EQ(2, scene.drawnByCallback);

    // A sub-mesh whose indices lie past the mesh's index data is never copied by a batch job.
    device.draws.clear();
    // Device and scene are shared by the parts of this test, so the draw list and the counter are
    // reset before each one.
    scene.drawnByCallback = 0;
    // The start now equals the size of the index data, so even the first index lies outside it.
    // The three nodes would otherwise batch, as they did above.
    scene.mesh->subMeshes[0].firstByte = uint32_t(scene.mesh->indexBuffer.size());
    RenderBatch(queue, entries.data(), 3, pass, 1, &SetupBatchTestMesh, &scene);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(3, scene.drawnByCallback);
    // Put back so that the parts below fail to batch only for the reason each of them tests.
    scene.mesh->subMeshes[0].firstByte = 0;

    // A node with a property sheet of its renderer is drawn alone, and so is the node before it.
    {
        RenderNodeQueue own;
        std::vector<BatchRenderEntry> ownEntries;
        AddBatchTestNodes(own, ownEntries, 3, false);
        // The sheet array comes from the queue's own scratch memory, so it need not be freed here.
        SharedPropertySheet** sheets = static_cast<SharedPropertySheet**>(
            own.AllocateScratch(sizeof(SharedPropertySheet*)));
        sheets[0] = SharedPropertySheet::Create();  // the queue releases it with its node
        // The middle node cannot join, which leaves nodes 0 and 2 as runs of one. All three are
        // therefore drawn by callback.
        own[1].propertySheets = sheets;
        own[1].propertySheetCount = 1;
        device.draws.clear();
        scene.drawnByCallback = 0;
        RenderBatch(own, ownEntries.data(), 3, pass, 1, &SetupBatchTestMesh, &scene);
        EXPECT_TRUE(device.draws.empty());
        EXPECT_EQ(3, scene.drawnByCallback);
    }

    // Without dynamic batching for the pass every node goes through its callback.
    device.draws.clear();
    scene.drawnByCallback = 0;
    pass.dynamicBatching = false;
    RenderBatch(queue, entries.data(), 5, pass, 1, &SetupBatchTestMesh, &scene);
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(5, scene.drawnByCallback);
    scene.mesh->Release();
}

TEST_F(BatchRenderingConcurrent, MeshLimitsForDynamicBatching)
{
    SharedMeshData* data = MakeQuadMesh(1, kPrimitiveTriangles, 301);
    BatchRenderingMesh mesh;
    mesh.data = data;
    mesh.batchable = true;
    struct Case
    {
        uint32_t vertices;
        uint32_t mask;
        bool batchable, meshExcluded, subMeshExcluded;
        bool expected;
    };
    // Two separate limits: at most 300 vertices, and at most 900 attributes, counted as vertices
    // times set mask bits. 301 vertices with one channel fail although that is only 301
    // attributes; 300 * 4 = 1,200 fails and 300 * 3 = 900 passes. The last three rows clear or set
    // one flag each on that passing case.
    const Case cases[] = {
        {301, 1, true, false, false, false},
        {300, 0xF, true, false, false, false},  // 1,200 attributes
        {300, 0x7, true, false, false, true},   // exactly 900
        {300, 0x7, false, false, false, false},
        {300, 0x7, true, true, false, false},
        {300, 0x7, true, false, true, false},
    };
    for (const Case& c : cases)
    {
        mesh.batchable = c.batchable;
        mesh.excluded = c.meshExcluded;
        EXPECT_EQ(c.expected, CanDynamicBatch(mesh, c.mask, c.vertices, c.subMeshExcluded))
            << c.vertices << " " << c.mask;
    }
    // Without mesh data the answer is false, even for counts well within the limits.
    mesh.data = nullptr;
    EXPECT_FALSE(CanDynamicBatch(mesh, 1, 4, false));
    data->Release();

    // 0x51 has bits 0, 4 and 6; bit 5 between the upper two is filled in, while bits 1 to 3 stay
    // clear. 0x3 has no such gap and comes back unchanged.
    EXPECT_EQ(0x71u, WidenBatchChannelMask(0x51u));
    EXPECT_EQ(0x3u, WidenBatchChannelMask(0x3u));
}

TEST_F(BatchRenderingConcurrent, BatchableLayoutIsOneInterleavedStream)
{
    // Builds a layout from (channel, {stream, offset, format, dimension}) pairs. Channels not
    // listed stay zeroed, so their dimension is 0.
    auto layout = [](std::initializer_list<std::pair<int, ChannelInfo>> channels) {
        VertexChannelsInfo info = {};
        for (const auto& c : channels)
            info.channels[c.first] = c.second;
        return info;
    };
    struct Case
    {
        VertexChannelsInfo layout;
        bool expected;
    };
    // In the accepted row each channel starts where the one before it ends: 12 bytes, 12 bytes, 4
    // one-byte components, then two floats from byte 28. Each other row breaks one condition.
    const Case cases[] = {
        {layout({{0, {0, 0, 0, 3}}, {1, {0, 12, 0, 3}}, {3, {0, 24, 2, 4}}, {4, {0, 28, 0, 2}}}), true},
        {layout({{0, {0, 0, 0, 3}}, {1, {0, 16, 0, 3}}}), false},                      // a gap after position
        {layout({{0, {0, 0, 1, 3}}}), false},                                          // half positions
        {layout({{0, {0, 0, 0, 3}}, {4, {1, 0, 0, 2}}}), false},                       // a second stream
        {layout({{0, {0, 0, 0, 3}}, {3, {0, 12, 2, 4}}, {4, {0, 20, 0, 2}}}), false},  // a gap between others
        {layout({{0, {0, 0, 0, 3}}, {4, {0, 12, 1, 1}}}), false},                      // 2 bytes: not 4-aligned
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(cases[i].expected, IsBatchableVertexLayout(cases[i].layout)) << i;
}

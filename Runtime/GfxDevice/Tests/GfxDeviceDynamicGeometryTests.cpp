// The device's shared geometry services on a recording device: quad index and scratch vertex
// buffers, chunk draws at offsets, dynamic batching into one chunk, skinning and blend-shape
// dispatches, skin buffer updates.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // One DrawBuffers call. Indices and positions are copied at the time of the draw, because the
    // mapped memory behind them can be written again by a later chunk.
    struct GeometryTestDraw
    {
        GfxBuffer* indexBuffer;
        std::vector<DrawBuffersRange> ranges;
        int streamCount;
        GfxBuffer* secondStream;
        std::vector<uint16_t> indices;
        std::vector<Vector3f> positions;  // 12-byte vertices of the first range
    };

    class GeometryTestDevice : public RecordingGfxDevice
    {
    public:
        std::map<GfxBuffer*, std::vector<uint8_t>> uploads;
        std::vector<GeometryTestDraw> draws;
        std::vector<std::string> uploadsToCompute;

        void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override
        {
            RecordingGfxDevice::UpdateBuffer(buffer, data, flags);
            // A null pointer sets no contents, so an earlier copy is then kept. Otherwise the copy
            // spans the whole buffer.
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            if (bytes)
                uploads[buffer].assign(bytes, bytes + buffer->GetSize());
        }
        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            void* mapped = RecordingGfxDevice::BeginBufferWrite(buffer, offset, size);
            // Steps back by the offset to get the address of byte 0. Draw ranges count from the
            // start of the buffer, so they can be added to this pointer directly.
            if (mapped)
                m_Mapped[buffer] = static_cast<uint8_t*>(mapped) - offset;
            return mapped;
        }
        void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* streams, const uint32_t* strides, int streamCount,
            const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*) override
        {
            GeometryTestDraw draw{indexBuffer, {ranges, ranges + rangeCount}, streamCount,
                streamCount > 1 ? streams[1] : nullptr, {}, {}};
            // Only the first range is examined, so a draw has to bring at least one.
            const DrawBuffersRange& r = ranges[0];
            if (indexBuffer && m_Mapped.count(indexBuffer))
            {
                // The first index is given in bytes and is added before the cast. The indices are
                // read as 16-bit values.
                const uint16_t* first = reinterpret_cast<const uint16_t*>(m_Mapped[indexBuffer] + r.firstIndexByte);
                draw.indices.assign(first, first + r.indexCount);
            }
            // Positions are read only for a 12-byte stride, where a vertex is exactly one
            // Vector3f.
            if (m_Mapped.count(streams[0]) && strides[0] == 12)
            {
                // Both terms count, since the start of a draw can be carried by the base vertex or
                // by the first vertex.
                const Vector3f* first = reinterpret_cast<const Vector3f*>(
                    m_Mapped[streams[0]] + size_t(r.baseVertex + r.firstVertex) * 12);
                draw.positions.assign(first, first + r.vertexCount);
            }
            draws.push_back(draw);
        }
        void SetComputeBufferData(GfxBuffer*, const void* data, size_t size, size_t offset) override
        {
            // Writes an upload as size@offset:first float, cut to a whole number, such as 192@0:7.
            // The data must hold at least four bytes.
            float first = 0.0f;
            std::memcpy(&first, data, sizeof(first));
            uploadsToCompute.push_back(
                std::to_string(size) + "@" + std::to_string(offset) + ":" + std::to_string(int(first)));
        }

        // Defined further down, because the bodies append to g_KernelCalls, which is declared
        // after this class.
        void BeginProfileEvent(const ProfilerMarker* marker) override;
        void EndProfileEvent(const ProfilerMarker* marker) override;

    private:
        std::map<GfxBuffer*, uint8_t*> m_Mapped;
    };

    // Restores the capabilities a test changes.
    class GfxDeviceGeometryTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Saved32Bit = GetGraphicsCaps().has32BitIndices;
            m_SavedScratchFlags = GetGraphicsCaps().scratchBufferFlags;
            // With the flags at 0 the scratch buffers grow on demand. A test that wants the other
            // behaviour sets the flag itself.
            GetGraphicsCaps().scratchBufferFlags = 0;
        }
        void TearDown() override
        {
            GetGraphicsCaps().has32BitIndices = m_Saved32Bit;
            GetGraphicsCaps().scratchBufferFlags = m_SavedScratchFlags;
        }
        bool m_Saved32Bit = false;
        uint32_t m_SavedScratchFlags = 0;
    };

    VertexChannelsInfo PositionLayout()
    {
        VertexChannelsInfo layout = {};
        // Only channel 0 is filled in and the others stay zero. The batching test uses this layout
        // with a 12-byte stride, one Vector3f per vertex.
        layout.channels[0] = {0, 0, 0, 3};
        return layout;
    }

    // Records the compute hooks' calls as text.
    std::vector<std::string> g_KernelCalls;
    // Set to false to make the load hook return null; a test that does so has to set it back,
    // since the flag is shared.
    bool g_KernelShaderLoads = true;
    void* LoadKernelTestShader(const char* name)
    {
        g_KernelCalls.push_back(std::string("load ") + name);
        // The address only has to be non-null: the other hooks ignore their shader argument and
        // never read through it.
        return g_KernelShaderLoads ? reinterpret_cast<void*>(uintptr_t(0x40)) : nullptr;
    }
    void SetKernelTestInt(void*, int kernel, int32_t, int32_t value)
    {
        g_KernelCalls.push_back("int k" + std::to_string(kernel) + " " + std::to_string(value));
    }
    void SetKernelTestFloat(void*, int, int32_t, float value)
    {
        // Scaled to hundredths and cut to an integer, which keeps the text exact: a weight of 0.5
        // becomes 50.
        g_KernelCalls.push_back("float " + std::to_string(int(value * 100)));
    }
    // Records nothing, so buffer bindings do not appear in the expected call lists.
    void SetKernelTestBuffer(void*, int, int32_t, GfxBuffer*) {}
    void DispatchKernelTest(void*, int kernel, uint32_t x, uint32_t y, uint32_t z)
    {
        g_KernelCalls.push_back("dispatch k" + std::to_string(kernel) + " " + std::to_string(x) + "x" +
            std::to_string(y) + "x" + std::to_string(z));
    }
    void GeometryTestDevice::BeginProfileEvent(const ProfilerMarker* marker)
    {
        g_KernelCalls.push_back(std::string("begin ") + marker->GetName());
    }
    void GeometryTestDevice::EndProfileEvent(const ProfilerMarker* marker)
    {
        g_KernelCalls.push_back(std::string("end ") + marker->GetName());
    }
    // Installing a set of hooks also makes the device load its kernel shaders again on next use,
    // even if the set is the same as before. The kernel test relies on this.
    GpuComputeKernelHooks KernelTestHooks()
    {
        GpuComputeKernelHooks hooks;
        hooks.loadBuiltinShader = &LoadKernelTestShader;
        hooks.setInt = &SetKernelTestInt;
        hooks.setFloat = &SetKernelTestFloat;
        hooks.setBuffer = &SetKernelTestBuffer;
        hooks.dispatch = &DispatchKernelTest;
        return hooks;
    }
}

TEST_F(GfxDeviceGeometryTest, QuadIndexBuffersAreSixteenBitUpToTheLimitAndGrowBeyondIt)
{
    GeometryTestDevice device;
    // 16384 quads use 65536 vertices, so the highest index is 65535, the last that 16 bits can
    // hold. The size is 16384 * 6 * 2 = 196608 bytes.
    GfxBuffer* small = device.GetQuadIndexBuffer(16384);
    ASSERT_NE(nullptr, small);
    EXPECT_EQ(196608u, small->GetSize());
    const std::vector<uint8_t>& bytes = device.uploads[small];
    // The last quad starts at vertex 16383 * 4 = 65532 and follows the pattern 0, 1, 2, 0, 2, 3.
    const uint16_t* last = reinterpret_cast<const uint16_t*>(bytes.data()) + 16383 * 6;
    EXPECT_EQ((std::vector<uint16_t>{65532, 65533, 65534, 65532, 65534, 65535}), std::vector<uint16_t>(last, last + 6));
    EXPECT_EQ(small, device.GetQuadIndexBuffer(1));

    // One quad more needs indices above 65535. Without 32-bit support the request is answered with
    // null and not with a buffer that is too small.
    GetGraphicsCaps().has32BitIndices = false;
    EXPECT_EQ(nullptr, device.GetQuadIndexBuffer(16385));
    GetGraphicsCaps().has32BitIndices = true;
    GfxBuffer* large = device.GetQuadIndexBuffer(20000);
    ASSERT_NE(nullptr, large);
    EXPECT_EQ(20000u * 6 * 4, large->GetSize());
    // 18000 quads are still over the 16-bit limit but fit into the buffer made for 20000, so that
    // one is returned again.
    EXPECT_EQ(large, device.GetQuadIndexBuffer(18000));
    const size_t deletes = device.CountOf("DeleteBuffer");
    GfxBuffer* larger = device.GetQuadIndexBuffer(30000);
    EXPECT_EQ(30000u * 6 * 4, larger->GetSize());
    // Growing replaces the 32-bit buffer, so the pointer in large must not be used from here on.
    EXPECT_EQ(deletes + 1, device.CountOf("DeleteBuffer"));
    // Quad 29999 starts at vertex 119996 and ends at 119999, values that only 32-bit indices can
    // hold.
    const uint32_t* quad = reinterpret_cast<const uint32_t*>(device.uploads[larger].data()) + 29999 * 6;
    EXPECT_EQ(119996u, quad[0]);
    EXPECT_EQ(119999u, quad[5]);
}

TEST_F(GfxDeviceGeometryTest, ScratchVertexBuffersGrowToPowersOfTwoAndHoldTheDefaultPattern)
{
    GeometryTestDevice device;
    device.CreateInitialScratchVertexBuffers();
    GfxBuffer* one = device.GetScratchVertexBuffer(1, 0);
    ASSERT_NE(nullptr, one);
    // A vertex of kind 1 takes 28 bytes, seven floats, and the initial buffer holds just one.
    EXPECT_EQ(28u, one->GetSize());
    // The device's own pair: one vertex read for every vertex (stride 0), as a device that keeps them draws it.
    EXPECT_EQ(0u, one->GetDesc().stride);

    // 100 vertices are rounded up to 128, which gives 128 * 28 = 3584 bytes. A request for 120
    // still fits, while 129 moves on to 256.
    GfxBuffer* buffer = device.GetScratchVertexBuffer(1, 100);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(3584u, buffer->GetSize());
    EXPECT_EQ(28u, buffer->GetDesc().stride);
    EXPECT_EQ(buffer, device.GetScratchVertexBuffer(1, 120));
    float vertex[7];
    // Reads vertex 127, beyond the 100 asked for, to show that the pattern fills the rounded-up
    // size as well.
    std::memcpy(vertex, device.uploads[buffer].data() + 127 * 28, sizeof(vertex));
    EXPECT_EQ((std::vector<float>{0, 0, -1, 1, 0, 0, -1}), std::vector<float>(vertex, vertex + 7));
    GfxBuffer* grown = device.GetScratchVertexBuffer(1, 129);
    EXPECT_EQ(256u * 28u, grown->GetSize());

    // Kind 0 has 20-byte vertices. Three are rounded up to four, so the buffer has 80 bytes and
    // the last vertex starts at byte 60.
    GfxBuffer* colours = device.GetScratchVertexBuffer(0, 3);
    const std::vector<uint8_t>& bytes = device.uploads[colours];
    ASSERT_EQ(80u, bytes.size());
    const uint8_t expected[20] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, bytes.data() + 60, 20));

    // A device that needs none keeps what it has.
    GetGraphicsCaps().scratchBufferFlags = 1;
    const size_t deletes = device.CountOf("DeleteBuffer");
    EXPECT_EQ(colours, device.GetScratchVertexBuffer(0, 1000));
    EXPECT_EQ(80u, colours->GetSize());
    EXPECT_EQ(deletes, device.CountOf("DeleteBuffer"));
}

TEST_F(GfxDeviceGeometryTest, DynamicGeometryRangesMoveWithTheirChunks)
{
    GeometryTestDevice device;
    device.CreateInitialScratchVertexBuffers();
    GfxBufferDesc desc;
    desc.size = 4096;
    GfxBuffer* vertices = device.CreateBuffer(desc);
    GfxBuffer* indices = device.CreateBuffer(desc);
    // The range starts with offsets of its own, so the test can tell adding a chunk's offset from
    // overwriting the range with it.
    DrawBuffersRange range = {};
    range.indexCount = 6;
    range.vertexCount = 4;
    range.firstIndexByte = 4;
    range.baseVertex = 1;
    struct Case
    {
        uint64_t vertexOffset, indexOffset;
        bool indexed;
        uint32_t flags;
        uint32_t firstIndexByte, baseVertex, firstVertex;
        int streams;
    };
    // With a 24-byte stride, a vertex offset of 240 is 10 vertices. An indexed draw adds them to
    // the base vertex, 1 + 10 = 11, and adds the index offset in bytes, 4 + 100 = 104. Without an
    // index buffer the 10 goes to the first vertex and the other fields stay. Flag 2 brings in a
    // second stream holding default values.
    const Case cases[] = {
        {0, 0, true, 0, 4, 1, 0, 1},
        {240, 100, true, 0, 104, 11, 0, 1},
        {240, 0, false, 0, 4, 1, 10, 1},
        {0, 0, true, 2, 4, 1, 0, 2},
    };
    for (const Case& c : cases)
    {
        device.draws.clear();
        const DynamicGeometryChunk vertexChunk{vertices, c.vertexOffset, 96};
        const DynamicGeometryChunk indexChunk{c.indexed ? indices : nullptr, c.indexOffset, 12};
        device.DrawDynamicGeometry(vertexChunk, 24, indexChunk, PositionLayout(), -1, &range, 1, c.flags);
        ASSERT_EQ(1u, device.draws.size());
        const GeometryTestDraw& draw = device.draws[0];
        EXPECT_EQ(c.firstIndexByte, draw.ranges[0].firstIndexByte) << c.vertexOffset;
        EXPECT_EQ(c.baseVertex, draw.ranges[0].baseVertex) << c.vertexOffset;
        EXPECT_EQ(c.firstVertex, draw.ranges[0].firstVertex) << c.vertexOffset;
        ASSERT_EQ(c.streams, draw.streamCount);
        if (c.streams == 2)
        {
            EXPECT_GE(draw.secondStream->GetSize(), 5u * 20u);  // base vertex 1 + 4 vertices of defaults
        }
    }
    EXPECT_EQ(4u, range.firstIndexByte);  // the caller's ranges stay as they were
    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indices);
}

TEST_F(GfxDeviceGeometryTest, DynamicBatchingWritesMeshesIntoOneChunkAndCountsTheBatch)
{
    GeometryTestDevice device;
    const VertexChannelsInfo layout = PositionLayout();
    const Vector3f quad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const uint16_t quadIndices[4] = {5, 6, 7, 8};  // counted from first vertex 5
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(10, 0, 0));
    Matrix4x4f identity;
    identity.SetIdentity();

    // Room for 12 vertices and 8 quad indices. Quads are written as triangles, so each 4 indices
    // become 6 and the limit becomes 12. Three quads would fit by vertices, but only two by
    // indices.
    device.BeginDynamicBatching(0, 0, 12, layout, 12, 8, kPrimitiveQuads);
    EXPECT_EQ(12u, device.GetDynamicBatchState().maxIndices);
    // The mesh's own first vertex, 5, is subtracted from its indices and the number of vertices
    // already in the chunk is added. Index 5 becomes 0 in the first mesh and 4 in the second.
    device.DynamicBatchMesh(identity, reinterpret_cast<const uint8_t*>(quad), 5, 4, quadIndices, 4, layout, 12, 1);
    device.DynamicBatchMesh(moved, reinterpret_cast<const uint8_t*>(quad), 5, 4, quadIndices, 4, layout, 12, 1);
    // A third quad would write past the chunk's 12 indices: it is left out.
    device.DynamicBatchMesh(moved, reinterpret_cast<const uint8_t*>(quad), 5, 4, quadIndices, 4, layout, 12, 1);
    // A mesh without vertices counts as batched but adds no index.
    device.DynamicBatchMesh(moved, reinterpret_cast<const uint8_t*>(quad), 5, 0, quadIndices, 4, layout, 12, 1);
    device.EndDynamicBatching(0);

    ASSERT_EQ(1u, device.draws.size());
    const GeometryTestDraw& draw = device.draws[0];
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), draw.indices);
    ASSERT_EQ(8u, draw.positions.size());
    // Vertex 6 is corner (1, 1, 0) of the second mesh, moved by 10 along x. The transform is
    // applied while the vertices are written to the chunk.
    EXPECT_EQ(11.0f, draw.positions[6].x);
    EXPECT_EQ(1.0f, draw.positions[6].y);
    const FrameStats& stats = device.GetFrameStats();
    EXPECT_EQ(1u, stats.dynamicBatches);
    // The two quads and the empty mesh count, but the quad that was left out does not. At two
    // triangles for every 4 indices this makes 6 primitives, although the 12 indices drawn form
    // only four triangles.
    EXPECT_EQ(3u, stats.dynamicBatchedMeshes);
    EXPECT_EQ(8u, stats.dynamicBatchedVertices);
    EXPECT_EQ(6u, stats.dynamicBatchedPrimitives);
    EXPECT_FALSE(device.GetDynamicBatchState().active);

    // Two strips joined by degenerate triangles; the odd first one repeats its last index. Line
    // strips count indices - 1 primitives.
    device.draws.clear();
    const uint16_t strip[3] = {0, 1, 2};
    device.BeginDynamicBatching(0, 0, 12, layout, 8, 16, kPrimitiveTriangleStrip);
    device.DynamicBatchMesh(identity, reinterpret_cast<const uint8_t*>(quad), 0, 3, strip, 3, layout, 12, 1);
    device.DynamicBatchMesh(identity, reinterpret_cast<const uint8_t*>(quad), 0, 3, strip, 3, layout, 12, 1);
    device.EndDynamicBatching(0);
    ASSERT_EQ(1u, device.draws.size());
    // The first strip becomes 0, 1, 2 with 2 repeated. The join 2, 3 follows, and then the second
    // strip 3, 4, 5 with 5 repeated. The padding makes the second strip begin at an even position,
    // 6, which keeps the winding of its triangles.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 2, 3, 3, 4, 5, 5}), device.draws[0].indices);

    // The counters add up over batches, so they are cleared to leave only the line strip: 10
    // indices give 9 primitives.
    device.ResetFrameStats();
    const uint16_t line[10] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    device.BeginDynamicBatching(0, 0, 12, layout, 4, 10, kPrimitiveLineStrip);
    device.DynamicBatchMesh(identity, reinterpret_cast<const uint8_t*>(quad), 0, 4, line, 10, layout, 12, 1);
    device.EndDynamicBatching(0);
    EXPECT_EQ(9u, device.GetFrameStats().dynamicBatchedPrimitives);
}

TEST_F(GfxDeviceGeometryTest, SkinningAndBlendShapeKernelsFollowTheFlags)
{
    GeometryTestDevice device;
    // The device is a local object, so the global pointer has to be cleared before the test
    // returns.
    SetGfxDevice(&device);
    SetGpuComputeKernelHooks(KernelTestHooks());
    struct SkinCase
    {
        uint32_t flags;
        int bones;
        const char* dispatch;  // null: nothing dispatched
    };
    // 65 vertices need two groups of 64, hence 2x1x1. Flag bit 0 has to be set for a dispatch,
    // which is why flags 2 only loads the shader. The first entry must stay first, because the
    // loop expects the load from it.
    const SkinCase skins[] = {{2, 2, nullptr}, {7, 2, "dispatch k11 2x1x1"}, {1, 1, "dispatch k4 2x1x1"},
        {1, 255, "dispatch k0 2x1x1"}, {3, 4, "dispatch k13 2x1x1"}, {9, 2, nullptr}, {1, 3, "dispatch k-4 2x1x1"}};
    for (const SkinCase& c : skins)
    {
        g_KernelCalls.clear();
        GPUSkinningInfo info;
        info.vertexCount = 65;
        info.bonesPerVertex = c.bones;
        info.flags = c.flags;
        device.SkinOnGPU(info);
        if (c.dispatch == nullptr)
        {
            // The shader is loaded on the first call, whatever its flags.
            const std::vector<std::string> loaded = {"load Internal-Skinning.compute"};
            EXPECT_EQ(&c == &skins[0] ? loaded : std::vector<std::string>{}, g_KernelCalls) << c.flags;
        }
        else
        {
            // The dispatch is the last call inside the device's profile event.
            ASSERT_GE(g_KernelCalls.size(), 4u);
            // Counted from the back, the calls are end, dispatch, one recorded parameter and
            // begin. The size check above keeps these positions within the list.
            EXPECT_EQ("begin ComputeSkinningDispatch", g_KernelCalls[g_KernelCalls.size() - 4]) << c.flags;
            EXPECT_EQ(c.dispatch, g_KernelCalls[g_KernelCalls.size() - 2]) << c.flags << " " << c.bones;
            EXPECT_EQ("end ComputeSkinningDispatch", g_KernelCalls.back()) << c.flags;
        }
    }

    struct BlendCase
    {
        uint32_t flags, vertices;
        std::vector<std::string> calls;
    };
    // The two integers are the first vertex and the vertex count, and 50 is the weight of 0.5.
    // Flags 1, 3 and 7 choose kernels 0, 1 and 2. Group counts round up: 65 vertices take two
    // groups, while 64 and 1 take one. With no vertices the shader is loaded but no profile event
    // is opened.
    const BlendCase blends[] = {
        {1, 0, {}},
        {1, 65,
            {"begin ComputeSkinningDispatch", "int k0 3", "int k0 65", "float 50", "dispatch k0 2x1x1",
                "end ComputeSkinningDispatch"}},
        {3, 64,
            {"begin ComputeSkinningDispatch", "int k1 3", "int k1 64", "float 50", "dispatch k1 1x1x1",
                "end ComputeSkinningDispatch"}},
        {7, 1,
            {"begin ComputeSkinningDispatch", "int k2 3", "int k2 1", "float 50", "dispatch k2 1x1x1",
                "end ComputeSkinningDispatch"}},
    };
    for (const BlendCase& c : blends)
    {
        if (&c == &blends[0])
            SetGpuComputeKernelHooks(KernelTestHooks());
        g_KernelCalls.clear();
        BlendShapeInfo info;
        info.firstVertex = 3;
        info.vertexCount = c.vertices;
        info.flags = c.flags;
        info.weight = 0.5f;
        device.ApplyBlendShapesOnGPU(info);
        if (&c == &blends[0])
        {
            EXPECT_EQ((std::vector<std::string>{"load Internal-BlendShape.compute"}), g_KernelCalls);
        }
        std::vector<std::string> calls;
        // Drops the load entry, which was checked on its own for the first case, so that the table
        // needs to list only the calls of the dispatch.
        for (const std::string& call : g_KernelCalls)
            if (call.rfind("load", 0) != 0)
                calls.push_back(call);
        EXPECT_EQ(c.calls, calls) << c.flags << " " << c.vertices;
    }

    // A shader that cannot be loaded dispatches nothing.
    SetGpuComputeKernelHooks(KernelTestHooks());
    g_KernelShaderLoads = false;
    g_KernelCalls.clear();
    GPUSkinningInfo info;
    info.vertexCount = 10;
    info.bonesPerVertex = 1;
    info.flags = 1;
    device.SkinOnGPU(info);
    EXPECT_EQ((std::vector<std::string>{"load Internal-Skinning.compute"}), g_KernelCalls);
    // The flag, the hooks and the device pointer are global and would carry over into later tests,
    // so all three are put back.
    g_KernelShaderLoads = true;
    SetGpuComputeKernelHooks(GpuComputeKernelHooks());
    SetGfxDevice(nullptr);
}

TEST_F(GfxDeviceGeometryTest, SkinBufferUpdatesUploadTheBoneMatricesAndDropTheData)
{
    GeometryTestDevice device;
    // Three matrices of 64 bytes give the 192 bytes used for the buffer and expected in the
    // upload.
    SkinJobData* data = SkinJobData::Create(kMemTempAlloc, 3);
    ASSERT_NE(nullptr, data);
    for (uint32_t b = 0; b < 3; ++b)
        data->matrices[b].SetTranslate(Vector3f(float(b), 0, 0));
    // The recording device notes only the first float of an upload. A 7 there cannot be confused
    // with the 1 that a translation matrix normally has in that place.
    data->matrices[0].Get(0, 0) = 7.0f;
    // The update gives up one reference, taking the count from 2 to 1. This extra one keeps the
    // data alive so the count can be read afterwards, and the Release below lets go of it.
    data->AddRef();
    GfxBufferDesc desc;
    desc.size = 192;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    device.UpdateSkinBuffer(buffer, data);
    EXPECT_EQ((std::vector<std::string>{"192@0:7"}), device.uploadsToCompute);
    EXPECT_EQ(1, data->refCount.load());
    data->Release();
    device.DeleteBuffer(buffer);
}

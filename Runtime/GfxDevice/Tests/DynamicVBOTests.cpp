/*
 * Tests how dynamic geometry is placed, converted and drawn, and how its buffers live and die. A
 * chunk goes through GetChunk, a write into the mapped memory, ReleaseChunk with the counts really
 * used, and then DrawChunk; one recording device captures the resulting draws. Whole frame buffers
 * take another path: they are handed out, closed at the frame sync point, and reused after a fence
 * or through a pool. Tests that change the installed devices or the graphics caps put the old ones
 * back, because that state is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    struct VBODraw
    {
        DrawBuffersRange range;
        bool indexed;
        // Copied at draw time as 16-bit values and left empty for draws without an index buffer.
        std::vector<uint16_t> indices;
        int streamCount = 0;
        GfxBuffer* secondStream = nullptr;
        uint32_t secondStride = 0;
    };

    class VBOTestDevice : public RecordingGfxDevice
    {
    public:
        std::vector<VBODraw> draws;
        bool failMapping = false;
        // The default-value buffer to offer for stream 1. Null means there is none; the test that
        // sets it also creates and deletes it.
        GfxBuffer* scratch = nullptr;
        std::vector<std::pair<int, uint32_t>> scratchRequests;

        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            if (failMapping)
                return nullptr;
            void* mapped = RecordingGfxDevice::BeginBufferWrite(buffer, offset, size);
            // Kept as the address of byte 0, so that the offsets in a draw range, which count from
            // the start of the buffer, can be added directly.
            m_Mapped[buffer] = static_cast<uint8_t*>(mapped) - offset;
            return mapped;
        }
        GfxBuffer* GetScratchVertexBuffer(int kind, uint32_t vertexCount) override
        {
            scratchRequests.push_back({kind, vertexCount});
            return scratch;
        }
        void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* streams, const uint32_t* strides, int streamCount,
            const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*) override
        {
            ASSERT_EQ(rangeCount, 1);
            VBODraw draw{ranges[0], indexBuffer != nullptr, {}, streamCount, nullptr, 0};
            if (streamCount > 1)
            {
                draw.secondStream = streams[1];
                draw.secondStride = strides[1];
            }
            if (indexBuffer)
            {
                // The first index is given in bytes, so it is added before the cast. Contents are
                // meaningful for 16-bit draws; the tests with 32-bit indices check just the range
                // and the number of draws.
                const uint16_t* first = reinterpret_cast<const uint16_t*>(
                    m_Mapped[indexBuffer] + ranges[0].firstIndexByte);
                draw.indices.assign(first, first + ranges[0].indexCount);
            }
            draws.push_back(draw);
        }

    private:
        std::map<GfxBuffer*, uint8_t*> m_Mapped;
    };

    // Opens and closes a chunk with all its vertices counted as used. The contents stay unwritten,
    // as callers care about placement and ranges and not about values.
    void* ReserveVBOTestChunk(DynamicVBO& vbo, uint32_t stride, uint32_t count)
    {
        void* vertices = nullptr;
        EXPECT_TRUE(vbo.GetChunk(stride, count, 2, 0, kPrimitiveTriangles, &vertices, nullptr));
        vbo.ReleaseChunk(count, 0);
        return vertices;
    }
}

TEST(DynamicVBO, AppendModePlacesChunksAtStrideMultiplesAndGrowsForLargeRequests)
{
    VBOTestDevice device;
    // The offsets below hold in append mode, where chunks follow one another in a buffer; another
    // placement would make them meaningless, so the test stops here.
    ASSERT_EQ(kDynamicVBOAppend, GetDynamicVBOPlacement(device));
    DynamicVBO& vbo = device.GetDynamicVBO();
    // Pairs of stride and expected offset. The first two chunks take 2400 bytes each. 4800 is
    // already a multiple of 20, so the third starts there and ends at 5000. The fourth needs a
    // multiple of 24 again, and the next one is 209 * 24 = 5016. Alignment to the stride is what
    // lets a draw name the chunk by a whole vertex number.
    const uint64_t expected[][2] = {{24, 0}, {24, 2400}, {20, 4800}, {24, 5016}};
    const uint32_t counts[] = {100, 100, 10, 10};
    for (size_t i = 0; i < 4; ++i)
    {
        ReserveVBOTestChunk(vbo, uint32_t(expected[i][0]), counts[i]);
        EXPECT_EQ(expected[i][1], vbo.GetChunkVertexOffset()) << i;
    }
    // The last chunk starts at 5016 and takes 10 * 24 = 240 bytes; the padding before it counts as
    // used.
    EXPECT_EQ(5256u, GetDynamicVBOThreadBuffers(device).vertexUsed);
    EXPECT_EQ(1024u * 1024u, vbo.GetVertexChunk().buffer->GetSize());

    // 3 MiB does not fit: a buffer of exactly that size, starting at 0.
    ReserveVBOTestChunk(vbo, 64, 3 * 1024 * 1024 / 64);
    EXPECT_EQ(0u, vbo.GetChunkVertexOffset());
    EXPECT_EQ(3u * 1024u * 1024u, vbo.GetVertexChunk().buffer->GetSize());
    // After the release this thread's record must no longer name the buffer, or a later chunk
    // would be placed in deleted memory.
    vbo.ReleaseAllBuffers();
    EXPECT_EQ(nullptr, GetDynamicVBOThreadBuffers(device).vertex.buffer);
}

TEST(DynamicVBO, QuadsBecomeIndexedTrianglesDrawnInBatches)
{
    struct Case
    {
        uint32_t vertices;
        std::vector<uint32_t> batchVertices;
    };
    // Two quads fit one batch. 20000 vertices split at 16384, a multiple of four, so no quad is
    // cut in two. Three vertices make no quad and must give no draw.
    const Case cases[] = {{8, {8}}, {20000, {16384, 3616}}, {3, {}}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.vertices);
        VBOTestDevice device;
        DynamicVBO& vbo = device.GetDynamicVBO();
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(vbo.GetChunk(12, test.vertices, 2, 0, kPrimitiveQuads, &vertices, &indices));
        // No indices were asked for, so the caller gets no index memory even though the draw will
        // use generated indices.
        EXPECT_EQ(nullptr, indices);
        vbo.ReleaseChunk(test.vertices, 0);
        vbo.DrawChunk(nullptr);
        ASSERT_EQ(test.batchVertices.size(), device.draws.size());
        uint32_t drawn = 0;
        for (size_t b = 0; b < device.draws.size(); ++b)
        {
            const VBODraw& draw = device.draws[b];
            EXPECT_EQ(kPrimitiveTriangles, draw.range.topology);
            // Four vertices become two triangles: a batch of 16384 gives 24576 indices and one of
            // 3616 gives 5424.
            EXPECT_EQ(test.batchVertices[b] / 4 * 6, draw.range.indexCount);
            // Each batch starts where the last one ended. With the base vertex moved to 16384, the
            // second batch can use the same small 16-bit indices from 0 again.
            EXPECT_EQ(drawn, draw.range.baseVertex);
            drawn += test.batchVertices[b];
        }
        if (test.vertices == 8)
        {
            // Each quad is split along the diagonal from its first to its third corner, which
            // keeps the winding of both triangles.
            EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), device.draws[0].indices);
        }
    }
}

TEST(DynamicVBO, ProducerQuadIndicesAreConverted)
{
    VBOTestDevice device;
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 2, 8, kPrimitiveQuads, &vertices, &indices));
    ASSERT_NE(nullptr, indices);
    // The second quad's vertices come first, so the result shows that the producer's index values
    // are carried over and not replaced by a running count.
    const uint16_t quads[8] = {4, 5, 6, 7, 0, 1, 2, 3};
    std::memcpy(indices, quads, sizeof(quads));
    vbo.ReleaseChunk(8, 8);
    vbo.DrawChunk(nullptr);
    ASSERT_EQ(1u, device.draws.size());
    // Eight indices went in and twelve come out: 4 5 6 7 turns into 4 5 6 and 4 6 7.
    EXPECT_EQ((std::vector<uint16_t>{4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3}), device.draws[0].indices);
}

TEST(DynamicVBO, RefusedChunksAndEmptyChunksDrawNothing)
{
    VBOTestDevice device;
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // Quads take an index stride of 2 only, with or without indices.
    for (const auto& [stride, count] : {std::pair{4u, 8u}, std::pair{4u, 0u}, std::pair{0u, 0u}})
    {
        EXPECT_FALSE(vbo.GetChunk(12, 8, stride, count, kPrimitiveQuads, &vertices, &indices)) << stride << count;
        EXPECT_EQ(nullptr, vertices);
        // A topology of -1 marks that no chunk is open, so a refused request leaves nothing to
        // release or draw.
        EXPECT_EQ(-1, vbo.GetTopology());
    }
    // A failed mapping leaves no open chunk.
    device.failMapping = true;
    EXPECT_FALSE(vbo.GetChunk(12, 8, 2, 0, kPrimitiveTriangles, &vertices, &indices));
    device.failMapping = false;
    // Released with nothing written: not drawn; nor an indexed chunk without indices.
    ASSERT_TRUE(vbo.GetChunk(12, 8, 2, 6, kPrimitiveTriangles, &vertices, &indices));
    vbo.ReleaseChunk(0, 0);
    vbo.DrawChunk(nullptr);
    ASSERT_TRUE(vbo.GetChunk(12, 8, 2, 6, kPrimitiveTriangles, &vertices, &indices));
    // Vertices were written but no indices, in a chunk that reserved some. It must not fall back
    // to drawing the vertices without indices.
    vbo.ReleaseChunk(8, 0);
    vbo.DrawChunk(nullptr);
    EXPECT_TRUE(device.draws.empty());
    // An empty request opens a chunk without vertex space, which draws nothing.
    for (const auto& [stride, count] : {std::pair{12u, 0u}, std::pair{0u, 8u}})
    {
        // Filled with a non-null address first, so the null check shows that GetChunk itself
        // cleared the pointer.
        vertices = &device;
        ASSERT_TRUE(vbo.GetChunk(stride, count, 2, 0, kPrimitiveTriangles, &vertices, &indices)) << stride;
        EXPECT_EQ(nullptr, vertices);
        // In the second case the count is 8 but the stride is 0. Released vertices alone don't
        // cause a draw; the chunk must have vertex space too.
        vbo.ReleaseChunk(count, 0);
        vbo.DrawChunk(nullptr);
    }
    EXPECT_TRUE(device.draws.empty());
    // 32-bit indices are fine for triangles.
    ASSERT_TRUE(vbo.GetChunk(12, 8, 4, 6, kPrimitiveTriangles, &vertices, &indices));
    vbo.ReleaseChunk(8, 6);
    vbo.DrawChunk(nullptr);
    // The one draw in this test, which also shows that the refused and empty chunks before it did
    // not leave the object unusable.
    EXPECT_EQ(1u, device.draws.size());
}

TEST(DynamicVBO, DeclarationsReadingStreamOneGetTheDefaultValueBufferSizedToTheDraw)
{
    VBOTestDevice device;
    GfxBufferDesc desc;
    desc.size = 4096;
    desc.stride = 4;
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* defaultValues = device.CreateBuffer(desc);
    device.scratch = defaultValues;
    VertexChannelsInfo chunkOnly{};
    chunkOnly.channels[0] = ChannelInfo{0, 0, 0, 3};
    VertexChannelsInfo withDefaults = chunkOnly;
    // The first field is the stream: this channel reads stream 1, while the position stays in the
    // chunk on stream 0. That difference alone decides whether a draw asks for the second buffer.
    withDefaults.channels[2] = ChannelInfo{1, 0, 2, 4};
    VertexDeclaration plain(chunkOnly), defaults(withDefaults);

    DynamicVBO& vbo = device.GetDynamicVBO();
    ReserveVBOTestChunk(vbo, 24, 100);
    ReserveVBOTestChunk(vbo, 24, 10);  // appended: starts at vertex 100
    vbo.DrawChunk(&plain);
    vbo.DrawChunk(&defaults);
    // The same declaration is drawn again with no buffer to offer, to show that the draw still
    // goes out.
    device.scratch = nullptr;
    vbo.DrawChunk(&defaults);
    ASSERT_EQ(3u, device.draws.size());
    EXPECT_EQ(1, device.draws[0].streamCount);
    EXPECT_EQ(2, device.draws[1].streamCount);
    EXPECT_NE(nullptr, device.draws[1].secondStream);
    EXPECT_EQ(4u, device.draws[1].secondStride);
    EXPECT_EQ(1, device.draws[2].streamCount) << "no default-value buffer: the chunk alone";
    // Two requests for three draws: the plain declaration asked for nothing, and the draw that got
    // no buffer had still asked.
    ASSERT_EQ(2u, device.scratchRequests.size());
    // Both streams are read with the same vertex numbers. The chunk covers vertices 100 to 109, so
    // the default buffer must reach 110 vertices, not just the 10 being drawn.
    EXPECT_EQ(std::make_pair(0, 110u), device.scratchRequests[0]);
    vbo.ReleaseAllBuffers();
    device.DeleteBuffer(defaultValues);
}

namespace
{
    // A device whose CPU fences (counted from 1) pass only when the test says so, of a chosen kind.
    class FrameBufferTestDevice : public RecordingGfxDevice
    {
    public:
        // The renderer decides whether the device pools its own frame buffers and how chunks are
        // placed. Starting the fences at 1 means that passed = 0 stands for no frame finished.
        explicit FrameBufferTestDevice(GfxDeviceRenderer renderer)
        {
            m_RendererType = renderer;
            SetNextCPUFence(1);
        }
        // Fences pass in order: setting passed to 1 frees the first frame and leaves the later
        // ones waiting.
        bool HasCPUFencePassed(uint32_t fence) override { return fence <= passed; }
        // Counts over the device's whole life, so it must be 0 once everything made on the device
        // has been given back.
        size_t LiveBuffers() const { return CountOf("CreateBuffer") - CountOf("DeleteBuffer"); }
        uint32_t passed = 0;
    };
}

// Whole buffers for one frame: handed out (mapped on Metal), reused from the free lists once their
// frame's fence has passed, and all gone when the device releases its dynamic buffers.
TEST(DynamicVBO, FrameBuffersAreReusedAfterTheirFramesFenceAndReleasedWithTheDevice)
{
    for (const GfxDeviceRenderer renderer : {kGfxRendererMetal, kGfxRendererNull})
    {
        SCOPED_TRACE(int(renderer));
        // RunFrameSyncPoint takes no device and works on the installed ones, so the test device is
        // installed for each round. The previous pointers go back at the end, before this local
        // device is destroyed.
        GfxDevice* previous = InstalledGfxDevice();
        GfxDevice* previousReal = InstalledRealGfxDevice();
        FrameBufferTestDevice device(renderer);
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        const bool mapsWhole = renderer == kGfxRendererMetal;
        EXPECT_EQ(mapsWhole, UsesPooledFrameBuffers(device));

        // A request without a kind or without a size gives an empty chunk and must not add to the
        // counts checked below.
        EXPECT_EQ(nullptr, GetDynamicFrameBuffer(device, kDynamicVBONone, 64).buffer);
        EXPECT_EQ(nullptr, GetDynamicFrameBuffer(device, kDynamicVBOVertex, 0).buffer);

        // Frame 1: sizes rounded to 64 KiB (vertices) and 2 KiB (indices).
        const DynamicVBOChunkBuffer v1 = GetDynamicFrameBuffer(device, kDynamicVBOVertex, 100000);
        const DynamicVBOChunkBuffer i1 = GetDynamicFrameBuffer(device, kDynamicVBOIndex, 3000);
        ASSERT_NE(nullptr, v1.buffer);
        ASSERT_NE(nullptr, i1.buffer);
        EXPECT_TRUE(v1.pooled);
        EXPECT_EQ(uint32_t(kDynamicVBOIndex), i1.kind);
        EXPECT_EQ(131072u, v1.buffer->GetSize());
        EXPECT_EQ(4096u, i1.buffer->GetSize());
        EXPECT_EQ(mapsWhole, v1.mapped != nullptr);
        EXPECT_EQ(0u, GetChunkOffset(v1));
        EXPECT_EQ(2u, GetDynamicFrameBufferCounts(device).handedOut);
        // Ends the frame: the two buffers go from handed out to waiting, as their fence has not
        // passed.
        RunFrameSyncPoint(kGfxJobsSyncAlways);
        EXPECT_EQ(2u, GetDynamicFrameBufferCounts(device).waiting);

        // Frame 2, before the GPU is past frame 1: a buffer of its own.
        const DynamicVBOChunkBuffer v2 = GetDynamicFrameBuffer(device, kDynamicVBOVertex, 100000);
        EXPECT_NE(v1.buffer, v2.buffer);
        // The fence of frame 1 has passed but nothing moves until the next sync point. That call
        // frees the first two buffers and closes frame 2, leaving one buffer waiting.
        device.passed = 1;
        RunFrameSyncPoint(kGfxJobsSyncAlways);
        EXPECT_EQ(1u, GetDynamicFrameBufferCounts(device).waiting);

        // Frame 3: frame 1's buffers come back; a larger request than any free buffer gets a new one.
        const DynamicVBOChunkBuffer v3 = GetDynamicFrameBuffer(device, kDynamicVBOVertex, 120000);
        const DynamicVBOChunkBuffer i3 = GetDynamicFrameBuffer(device, kDynamicVBOIndex, 3000);
        const DynamicVBOChunkBuffer big = GetDynamicFrameBuffer(device, kDynamicVBOVertex, 200000);
        EXPECT_EQ(v1.buffer, v3.buffer);
        EXPECT_EQ(i1.buffer, i3.buffer);
        EXPECT_NE(v2.buffer, big.buffer);
        EXPECT_EQ(262144u, big.buffer->GetSize());
        const size_t created = device.CountOf("CreateBuffer");
        // Two buffers from frame 1, one from frame 2 and the large one; the two reused in frame 3
        // add nothing.
        EXPECT_EQ(4u, created);

        // Device loss with buffers handed out and waiting: none of them outlives the device.
        RunFrameSyncPoint(kGfxJobsSyncAlways);
        // Leaves a buffer handed out next to those waiting, so the release has to empty both
        // lists, whatever the fences say.
        GetDynamicFrameBuffer(device, kDynamicVBOIndex, 10);
        ReleaseDynamicBuffers(device);
        const DynamicFrameBufferCounts counts = GetDynamicFrameBufferCounts(device);
        EXPECT_EQ(0u, counts.free + counts.waiting + counts.handedOut);
        EXPECT_EQ(0u, device.LiveBuffers());
        SetGfxDevice(previous);
        SetRealGfxDevice(previousReal);
    }
}

// The device learns how a dynamic buffer will be written from its usage: the placement mode for chunk
// buffers (append 2, restart 1), restart for the frame buffers a pooling device hands out whole.
TEST(DynamicVBO, BuffersAreMadeWithThePlacementModeAsTheirUsage)
{
    // The usage expected for chunk buffers on each kind of device; vertex and index buffers must
    // agree on it.
    const struct
    {
        GfxDeviceRenderer renderer;
        uint32_t chunkUsage;
    } cases[] = {{kGfxRendererNull, 2u}, {kGfxRendererMetal, 1u}, {kGfxRendererVulkan, 1u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.renderer));
        GfxDevice* previous = InstalledGfxDevice();
        GfxDevice* previousReal = InstalledRealGfxDevice();
        {
            FrameBufferTestDevice device(c.renderer);
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
            const DynamicVBOChunkBuffer vertices = GetDynamicVBOChunkBuffer(device, kDynamicVBOVertex, 10, 16);
            const DynamicVBOChunkBuffer indices = GetDynamicVBOChunkBuffer(device, kDynamicVBOIndex, 6, 2);
            ASSERT_NE(nullptr, vertices.buffer);
            ASSERT_NE(nullptr, indices.buffer);
            EXPECT_EQ(c.chunkUsage, vertices.buffer->GetDesc().usage);
            EXPECT_EQ(c.chunkUsage, indices.buffer->GetDesc().usage);
            // Devices that don't pool their frame buffers are skipped, as the restart usage is
            // promised here for pooling devices.
            if (UsesPooledFrameBuffers(device))
            {
                const DynamicVBOChunkBuffer frame = GetDynamicFrameBuffer(device, kDynamicVBOVertex, 1000);
                ASSERT_NE(nullptr, frame.buffer);
                EXPECT_EQ(1u, frame.buffer->GetDesc().usage);
            }
            ReleaseDynamicBuffers(device);
            EXPECT_EQ(0u, device.LiveBuffers());
        }
        SetGfxDevice(previous);
        SetRealGfxDevice(previousReal);
    }
}

// With graphics up, the engine device's frame buffers come from the render buffer manager's buffer
// pool and go back to it at the end of the frame, waiting for no fence; a device that pools its own
// frame buffers keeps them.
TEST(DynamicVBO, FrameBuffersOfTheEngineDeviceComeFromTheRenderBufferManager)
{
    for (const GfxDeviceRenderer renderer : {kGfxRendererNull, kGfxRendererMetal})
    {
        SCOPED_TRACE(int(renderer));
        GfxDevice* previous = InstalledGfxDevice();
        GfxDevice* previousReal = InstalledRealGfxDevice();
        FrameBufferTestDevice device(renderer);
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        InstallDynamicFrameBufferSource();
        // The null renderer doesn't pool its own frame buffers, so it is the one served by the
        // manager; Metal runs the same steps as the opposite case.
        const bool fromManager = renderer == kGfxRendererNull;

        const DynamicVBOChunkBuffer v1 = GetDynamicFrameBuffer(device, kDynamicVBOVertex, 100000);
        ASSERT_NE(nullptr, v1.buffer);
        EXPECT_TRUE(v1.pooled);
        EXPECT_EQ(131072u, v1.buffer->GetSize());
        RunFrameSyncPoint(kGfxJobsSyncAlways);
        const DynamicFrameBufferCounts counts = GetDynamicFrameBufferCounts(device);
        // A buffer that went back to the manager is no longer tracked here, while the pooling
        // device keeps its buffer until a fence passes.
        EXPECT_EQ(fromManager ? 0u : 1u, counts.waiting);
        EXPECT_EQ(0u, counts.handedOut);
        // Asks the manager directly for the rounded size and the same target. Getting the very
        // same buffer back proves that the frame's end returned it to the pool.
        GfxBuffer* pooled = GetRenderBufferManager().GetTempGfxBuffer(131072, kGfxBufferTargetVertex, 0, 2);
        EXPECT_EQ(fromManager, pooled == v1.buffer);
        // Given back at once, so that the frame buffer request below can find it there.
        GetRenderBufferManager().ReleaseTempGfxBuffer(pooled);
        // No fence passes in this test, as passed stays 0. The pooling device therefore has to
        // make another buffer, and the manager's comes back straight away.
        EXPECT_EQ(fromManager, GetDynamicFrameBuffer(device, kDynamicVBOVertex, 100000).buffer == v1.buffer)
            << "reused next frame although no fence has passed";

        // Device loss with a buffer handed out: deleted with the device, not left to the manager.
        ReleaseDynamicBuffers(device);
        // The source draws on the manager, so it is removed before the manager is destroyed.
        // Destroying the manager then deletes the buffers still in its pool, which the live count
        // below relies on.
        UninstallDynamicFrameBufferSource();
        DestroyRenderBufferManager();
        EXPECT_EQ(0u, device.LiveBuffers());
        SetGfxDevice(previous);
        SetRealGfxDevice(previousReal);
    }
}

TEST(DynamicVBO, DevicesWithNativeQuadsDrawQuadsAsGiven)
{
    // The caps are shared by the whole process, so the full set is copied and put back for the
    // tests that follow.
    const GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().hasNativeQuad = true;
    VBOTestDevice device;
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // 32-bit indices are taken and written straight into the index buffer.
    ASSERT_TRUE(vbo.GetChunk(12, 8, 4, 8, kPrimitiveQuads, &vertices, &indices));
    ASSERT_NE(nullptr, indices);
    vbo.ReleaseChunk(8, 8);
    vbo.DrawChunk(nullptr);
    // Without indices the vertices are drawn as quads.
    ASSERT_TRUE(vbo.GetChunk(12, 8, 2, 0, kPrimitiveQuads, &vertices, &indices));
    vbo.ReleaseChunk(8, 0);
    vbo.DrawChunk(nullptr);
    GetGraphicsCaps() = saved;
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(kPrimitiveQuads, device.draws[0].range.topology);
    EXPECT_TRUE(device.draws[0].indexed);
    // The eight indices go through unchanged; a conversion to triangles would have made twelve.
    EXPECT_EQ(8u, device.draws[0].range.indexCount);
    EXPECT_EQ(kPrimitiveQuads, device.draws[1].range.topology);
    EXPECT_FALSE(device.draws[1].indexed);
    // The plain draw carries its size as a vertex count, again eight for two quads.
    EXPECT_EQ(8u, device.draws[1].range.vertexCount);
}

/*
 * Checks the Metal device's draw, clear and batch paths by reading back what they leave behind:
 * the command log, the frame statistics, cached state objects and the memory behind constant and
 * scratch buffers. A test usually calls BeginScene to bind programs, targets and states, issues
 * its draws, ends the pass, commits, and then compares log lines as text. Frame statistics and the
 * log keep growing within a test, so loops reset both before counting again. Batch tests also hand
 * over item arrays and shared instance blocks, whose ownership rules they follow or verify.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalDrawBatch.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    using Lines = std::vector<std::string>;

    // The position is read from attribute 0, the index to which the fixture's constructor maps
    // vertex channel 0.
    const char* const kDrawVertexSource =
        "struct Input { float4 position [[attribute(0)]]; };\n"
        "vertex float4 vertMain(Input input [[stage_in]]) { return input.position; }\n";
    const char* const kDrawFragmentSource = "fragment half4 fragMain() { return half4(1); }\n";
    // A post-tessellation vertex function of quad patches of four points.
    const char* const kPatchVertexSource =
        "struct Point { float4 position [[attribute(0)]]; };\n"
        "[[patch(quad, 4)]] vertex float4 domainMain(Point p [[stage_in]]) { return p.position; }\n";

    struct DrawProgramDeleter
    {
        // Programs go back under kMemShader, the label they must be deleted with, which the
        // default deleter of unique_ptr would not use.
        void operator()(GpuProgram* program) const { LUDEX_DELETE(program, kMemShader); }
    };

    // Member order matters here. m_Support is declared first, so the device exists before the
    // constructor body creates programs and surfaces, and it is destroyed after the programs and
    // parameters. Moving it below them would leave the programs to be deleted after their device.
    class MetalDrawTest : public ::testing::Test
    {
    protected:
        MetalDrawTest()
        {
            m_Vertex.reset(MakeProgram(23, "vertMain", kDrawVertexSource));
            m_Fragment.reset(MakeProgram(24, "fragMain", kDrawFragmentSource));
            // Bit 0 of the mask stands for channel 0, the one channel PositionDeclaration fills.
            // Mask and attribute index belong to the program object, so a test that replaces
            // m_Vertex and draws from vertex streams sets them again.
            m_Vertex->SetVertexInputChannelMask(1);
            m_Vertex->SetAttributeIndex(0, 0);
            // A 16-byte buffer with bind index 0, registered when BeginScene hands the parameters
            // to the device. Draws write their first instance and instance count into it, and
            // DrawRangesBindTheirStreamsAndCount reads them back.
            m_VertexParameters.AddConstantBuffer("LudexDrawCallInfo", 16, 0, 0);
            m_VertexParameters.ComputeValuesSize();
            // Both targets are 16 by 16, which is where the "0 0 16 16" of the expected viewport
            // and scissor lines comes from. A new size here means new numbers there.
            m_Color = Device().CreateRenderColorSurface(7401, 16, 16, 1, 1, -1, 2, 8, 0);
            m_Depth = Device().CreateRenderDepthSurface(7402, 16, 16, 1, 1, 2, 2, 0);
        }
        ~MetalDrawTest() override
        {
            // The destructor body runs before the members go, so the device is still alive to take
            // its surfaces back.
            Device().DestroyRenderSurface(m_Color);
            Device().DestroyRenderSurface(m_Depth);
        }

        // Packs the entry name and source into serialized program data, then loads that through
        // the same creation function as a real shader blob. The caller owns the result and deletes
        // it with DrawProgramDeleter. The entry name should match a function in the source;
        // ADrawWithoutAPipelineSendsNothingAndInstancedStereoDoublesInstances passes "absent" on
        // purpose to get a program that yields no pipeline.
        static GpuProgram* MakeProgram(int type, const char* entry, const char* source)
        {
            const std::vector<uint8_t> bytes = WriteMetalProgramData(entry, source);
            dynamic_array<uint8_t> data(kMemTempAlloc);
            for (uint8_t byte : bytes)
                data.push_back(byte);
            return CreateGpuProgramMetal(type, data);
        }

        GfxDeviceMetal& Device() { return m_Support.Device(); }

        // Binds the programs, clears both targets and sets the states of an ordinary opaque draw.
        void BeginScene()
        {
            // Both arrays start as null, so stages other than vertex and fragment stay unbound.
            GpuProgram* programs[kShaderTypeCount] = {};
            const GpuProgramParameters* parameters[kShaderTypeCount] = {};
            programs[kShaderVertex] = m_Vertex.get();
            programs[kShaderFragment] = m_Fragment.get();
            parameters[kShaderVertex] = &m_VertexParameters;
            parameters[kShaderFragment] = &m_FragmentParameters;
            // The device receives pointers to the fixture's parameter objects, so constant buffers
            // a test wants registered have to be added before this call.
            Device().SetShadersThreadable(programs, parameters, nullptr);
            GfxRenderTargetSetup setup = {};
            setup.colors[0] = m_Color.object;
            setup.colorCount = 1;
            setup.depthSurface = m_Depth.object;
            setup.cubeFace = -1;
            // The clear load actions show up as "load 2" in the log. Stencil gets no action of its
            // own here, yet the expected pass line has it loading like depth.
            setup.colorLoadActions[0] = kRenderBufferClear;
            setup.depthLoadAction = kRenderBufferClear;
            Device().ValidateAndSetRenderTargets(setup);
            Device().SetDepthState(Device().CreateDepthState(GfxDepthState{1, kFuncLEqual, {}}));
            Device().SetRasterState(Device().CreateRasterState(GfxRasterState{kCullBack, 0, 0.0f, 1, {}}));
            Device().SetStencilState(Device().CreateStencilState(GfxStencilState{}), 0);
        }

        // A buffer with its memory made.
        GfxBuffer* InitializedBuffer(uint64_t size, uint32_t stride, uint32_t target)
        {
            GfxBufferDesc desc;
            desc.size = size;
            desc.stride = stride;
            desc.target = target;
            GfxBuffer* buffer = Device().CreateBuffer(desc);
            // The null source with size 0 uploads nothing; the call is made for the allocation it
            // brings. PositionBuffer leaves this step out.
            Device().UpdateBuffer(buffer, nullptr, 0);
            return buffer;
        }

        // Four vertices of one float3 position each, and the declaration that reads them.
        GfxBuffer* PositionBuffer()
        {
            GfxBufferDesc desc;
            desc.size = 12 * 4;
            desc.stride = 12;
            desc.target = 1;
            return Device().CreateBuffer(desc);
        }
        VertexDeclaration* PositionDeclaration()
        {
            VertexChannelsInfo layout;
            // The channels other than 0 stay zero, so the declaration describes the position
            // alone.
            std::memset(&layout, 0, sizeof(layout));
            layout.channels[0] = {0, 0, 0, 3};
            return Device().GetVertexDeclaration(layout);
        }

        // One mesh binding of the position stream.
        BatchMeshBinding PositionMesh(GfxBuffer* vertices)
        {
            // The zeroed rest leaves the binding without an index buffer, so batches over it draw
            // with drawPrimitives and take their counts from the range's vertex count.
            BatchMeshBinding mesh = {};
            mesh.declaration = PositionDeclaration();
            mesh.vertexBufferCount = 1;
            mesh.vertexBuffers[0] = vertices;
            return mesh;
        }

        // A batch of the items (handed to the device, which frees them) over one range per item.
        static BatchDrawRecord BatchOf(std::initializer_list<BatchDrawItem> list, const DrawBuffersRange* ranges,
            const BatchMeshBinding* mesh)
        {
            // The array must come from kMemTempJobAlloc because the device releases it there when
            // the batch is drawn. A record is therefore good for one DrawBatchedInstances call;
            // the test that loops builds a new one each time. The ranges and the mesh binding are
            // only pointed at and have to outlive that call.
            BatchDrawItem* items = static_cast<BatchDrawItem*>(
                LUDEX_MALLOC(kMemTempJobAlloc, list.size() * sizeof(BatchDrawItem)));
            std::copy(list.begin(), list.end(), items);
            BatchDrawRecord record = {};
            record.itemCount = int32_t(list.size());
            record.items = items;
            record.ranges = ranges;
            record.meshBindings = mesh;
            return record;
        }

        // The committed lines without bindings.
        Lines DrawLines()
        {
            // Committing is part of the call, so it comes after the draws of interest. A "set"
            // line goes if it names a buffer, texture or sampler: "setVertexBuffer:offset:atIndex:
            // 12 1" is dropped, "setViewport: 0 0 16 16 0 1" stays. Tests that care about bindings
            // read m_Support.LogLines() instead.
            m_Support.Context().Commit(0);
            Lines lines;
            for (const std::string& line : m_Support.LogLines())
                if (!(line.compare(0, 3, "set") == 0 &&
                        (line.find("Buffer") != std::string::npos || line.find("Texture") != std::string::npos ||
                            line.find("Sampler") != std::string::npos)) &&
                    line.compare(0, 6, "commit") != 0 && line.compare(0, 9, "completed") != 0 &&
                    line.compare(0, 7, "present") != 0)
                    lines.push_back(line);
            return lines;
        }

        MetalDeviceTestSupport m_Support;
        std::unique_ptr<GpuProgram, DrawProgramDeleter> m_Vertex, m_Fragment;
        GpuProgramParameters m_VertexParameters, m_FragmentParameters;
        RenderSurfaceHandle m_Color, m_Depth;
    };
}

// Runs the same frame twice and expects identical output. The pipeline and depth-stencil counts
// are still 1 after the second frame, which can hold only if that frame found the objects made by
// the first.
TEST_F(MetalDrawTest, ClearDrawPresentMakesPipelineAndDepthStencilStatesOnceAndTakesThemFromTheCaches)
{
    for (int frame = 0; frame < 2; ++frame)
    {
        // Log and statistics are cleared per frame; otherwise the second round would see the lines
        // and counts of both.
        mtl::ClearCommandLog();
        Device().ResetFrameStats();
        BeginScene();
        // Three vertices make one triangle and the six of the next draw make two, hence 3
        // primitives. The instance count of 0 is drawn as 1, the last number of both
        // drawPrimitives lines.
        Device().DrawProcedural(0, 3, 0);
        Device().DrawProcedural(2, 6, 0);
        Device().PresentFrame();
        const std::string pass =
            "renderCommandEncoderWithDescriptor: color0(load 2, store 4) depth(load 2, store 4) "
            "stencil(load 2, store 4)";
        // The order is part of the check. State lines appear once, before the first draw; the
        // second draw changes nothing and adds just its own line. The pass opens with store action
        // 4 and gets its final store actions right before endEncoding. The zero depth biases print
        // as "-0", and since lines compare as text, that sign counts.
        const Lines expected = {
            pass,
            "setViewport: 0 0 16 16 0 1",
            "setScissorRect: 0 0 16 16",
            "setRenderPipelineState: ",
            "setDepthStencilState: DepthState",
            "setStencilReferenceValue: 0",
            "setCullMode: 2",
            "setFrontFacingWinding: 0",
            "setDepthBias:slopeScale:clamp: -0 -0 0",
            "setDepthClipMode: 0",
            "setTriangleFillMode: 0",
            "drawPrimitives:vertexStart:vertexCount:instanceCount: 3 0 3 1",
            "drawPrimitives:vertexStart:vertexCount:instanceCount: 3 0 6 1",
            "setColorStoreAction:atIndex: 1 0",
            "setDepthStoreAction: 1",
            "setStencilStoreAction: 1",
            "endEncoding",
        };
        EXPECT_EQ(expected, DrawLines()) << "frame " << frame;
        EXPECT_EQ(2u, Device().GetFrameStats().drawCalls);
        EXPECT_EQ(3u, Device().GetFrameStats().primitives) << "a triangle and a quad (two triangles)";
        // Pipelines are kept by the vertex program, so the count is read there, while
        // depth-stencil states are counted by the device.
        EXPECT_EQ(1u, static_cast<GpuProgramMetal*>(m_Vertex.get())->GetPipelines().GetElementCount());
        EXPECT_EQ(1u, Device().GetDepthStencilStateCount());
    }
}

TEST_F(MetalDrawTest, DrawRangesBindTheirStreamsAndCount)
{
    BeginScene();
    GfxBuffer* vertices = PositionBuffer();
    DrawBuffersRange ranges[2] = {};
    // The last field is the first instance. Its 7 differs from the 0 of the second range, so the
    // draw-call info read below shows which range wrote it last.
    ranges[0] = {1, 0, 0, 0, 0, 1, 0, 7};  // a strip of one vertex: no primitive
    ranges[1] = {0, 0, 0, 1, 0, 3, 0, 0};  // base vertex 1: the stream moves by one stride
    Device().DrawBuffers(nullptr, &vertices, nullptr, 1, ranges, 2, PositionDeclaration());
    // One DrawBuffers call is one batch, and its two ranges are two draw calls. Primitives add up
    // to 0 + 1: a strip of n vertices has n - 2 triangles, and one vertex must give 0 rather than
    // wrap below zero. Vertices add up to 1 + 3 = 4.
    EXPECT_EQ(2u, Device().GetFrameStats().drawCalls);
    EXPECT_EQ(1u, Device().GetFrameStats().batches);
    EXPECT_EQ(1u, Device().GetFrameStats().primitives);
    EXPECT_EQ(4u, Device().GetFrameStats().vertices);
    // The draw-call info of the last range: first instance 0, one instance for a count of 0.
    MetalConstantBufferManager& constants = Device().GetConstantBuffers();
    const int entry = constants.GetDrawCallInfoEntry();
    ASSERT_GE(entry, 0);
    // The values sit at the sum of three offsets: the group's allocation within its memory, the
    // current position within that allocation, and the entry within the group. Leaving one out
    // would read another buffer's or an earlier draw's bytes.
    const ConstantBufferGroup& group = constants.GetGroup(static_cast<int>(constants.GetEntry(entry).group));
    ASSERT_NE(nullptr, group.allocation.contents);
    int32_t info[4] = {};
    std::memcpy(info,
        static_cast<const uint8_t*>(group.allocation.contents) + group.allocation.offset + group.position +
            constants.GetEntry(entry).offset,
        sizeof(info));
    EXPECT_EQ(0, info[0]);
    EXPECT_EQ(1, info[1]);
    Device().EndCurrentRenderPass(true);
    // The line searched for is the first range's draw: a strip, start 0, one vertex, one instance.
    // It reaches Metal although it adds no primitive to the statistics.
    bool movedByOneStride = false;
    for (const std::string& line : DrawLines())
        movedByOneStride = movedByOneStride || line == "drawPrimitives:vertexStart:vertexCount:instanceCount: 4 0 1 1";
    EXPECT_TRUE(movedByOneStride);
    // DrawLines drops buffer bindings, so the full log is searched here; DrawLines has already
    // committed the work. The stream may be bound anew or just have its offset moved, and both
    // forms carry the same numbers: offset 1 * 12 = 12, buffer index 1.
    bool offsetLine = false;
    for (const std::string& line : m_Support.LogLines())
        offsetLine = offsetLine || line.find("setVertexBufferOffset:atIndex: 12 1") != std::string::npos ||
            line.find("setVertexBuffer:offset:atIndex: 12 1") != std::string::npos;
    EXPECT_TRUE(offsetLine) << "base vertex 1 binds the stream 12 bytes on";
    Device().DeleteBuffer(vertices);
}

TEST_F(MetalDrawTest, BadBufferDrawsAreRefusedWithTheirReason)
{
    BeginScene();
    GfxBuffer* vertices = PositionBuffer();
    // With a stream count of 2 the null second entry is an error; with a count of 1 it is never
    // looked at, which lets the later calls reuse the array.
    GfxBuffer* const streams[2] = {vertices, nullptr};
    VertexDeclaration* declaration = PositionDeclaration();
    const DrawBuffersRange range = {0, 0, 0, 0, 0, 3, 0, 0};
    // Starts capturing after the scene is set up, so the message count below covers the refused
    // draws alone.
    LogCapture log;
    Device().DrawBuffers(nullptr, streams, nullptr, 2, &range, 1, declaration);
    Device().DrawBuffers(nullptr, streams, nullptr, 1, &range, -1, declaration);
    Device().DrawBuffersIndirect(nullptr, 0, streams, nullptr, 1, nullptr, 0, declaration);
    EXPECT_EQ(0u, Device().GetFrameStats().drawCalls);
    EXPECT_TRUE(log.Contains("DrawBuffers: vertex buffer 1 is missing"));
    EXPECT_TRUE(log.Contains("DrawBuffers: stream count 1 or range count -1 is out of range"));
    EXPECT_EQ(2u, log.Messages().size()) << "an indirect draw without its arguments buffer is skipped silently";
    // The same streams with valid counts draw normally, so the three refusals left the bound state
    // usable.
    Device().DrawBuffers(nullptr, streams, nullptr, 1, &range, 1, declaration);
    EXPECT_EQ(1u, Device().GetFrameStats().drawCalls);
    Device().EndCurrentRenderPass(true);
    Device().DeleteBuffer(vertices);
}

// Primitives come from the indices of an indexed draw, the vertex statistic from its vertex count, as
// the OpenGL ES device counts them: a quad of 4 vertices drawn with 6 indices is 2 primitives, 4 vertices.
TEST_F(MetalDrawTest, AnIndexedDrawCountsItsVerticesNotItsIndices)
{
    BeginScene();
    GfxBufferDesc desc;
    desc.size = 12 * 4;
    desc.stride = 12;
    desc.target = 1;
    GfxBuffer* vertices = Device().CreateBuffer(desc);
    desc.size = 6 * 2;
    desc.stride = 2;
    desc.target = 2;
    GfxBuffer* indices = Device().CreateBuffer(desc);
    VertexChannelsInfo layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[0] = {0, 0, 0, 3};
    // Fields 3, 6 and 7 are the index count 6, the vertex count 4 and the instance count 2. That
    // gives 6 / 3 * 2 = 4 primitives and 4 * 2 = 8 vertices. Counting vertices from the indices
    // would report 12, and counting primitives from the vertices would report 2.
    const DrawBuffersRange range = {0, 0, 6, 0, 0, 4, 2, 0};
    Device().DrawBuffers(indices, &vertices, nullptr, 1, &range, 1, Device().GetVertexDeclaration(layout));
    EXPECT_EQ(1u, Device().GetFrameStats().drawCalls);
    EXPECT_EQ(4u, Device().GetFrameStats().primitives) << "two instances of two triangles";
    EXPECT_EQ(8u, Device().GetFrameStats().vertices) << "two instances of four vertices";
    Device().EndCurrentRenderPass(true);
    Device().DeleteBuffer(indices);
    Device().DeleteBuffer(vertices);
}

TEST_F(MetalDrawTest, ADrawWithoutAPipelineSendsNothingAndInstancedStereoDoublesInstances)
{
    BeginScene();
    // No function in the source is called "absent", so no pipeline can be made from this program.
    std::unique_ptr<GpuProgram, DrawProgramDeleter> broken(MakeProgram(23, "absent", kDrawVertexSource));
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = broken.get();
    programs[kShaderFragment] = m_Fragment.get();
    parameters[kShaderVertex] = &m_VertexParameters;
    parameters[kShaderFragment] = &m_FragmentParameters;
    Device().SetShadersThreadable(programs, parameters, nullptr);
    Device().DrawProcedural(0, 3, 1);
    EXPECT_EQ(0u, Device().GetFrameStats().drawCalls);
    // The pipeline is looked up before the render encoder is opened. A draw that fails there
    // leaves the pending clears of the targets untouched.
    EXPECT_FALSE(m_Support.Context().GetRenderEncoder()) << "not even the pass opens";

    // Binds the working vertex program again, which also means the device no longer refers to the
    // broken one when that is deleted at the end of the test.
    BeginScene();
    Device().StoreSinglePassStereoMode(2);
    // An instance count of 0 becomes 1 and stereo doubles it to 2, so one draw call yields two
    // triangles and the log line ends in "3 2". The mode goes back to 0 right after the draw.
    Device().DrawProcedural(0, 3, 0);
    Device().StoreSinglePassStereoMode(0);
    EXPECT_EQ(1u, Device().GetFrameStats().drawCalls);
    EXPECT_EQ(2u, Device().GetFrameStats().primitives);
    Device().EndCurrentRenderPass(true);
    const Lines lines = DrawLines();
    EXPECT_NE(lines.end(),
        std::find(lines.begin(), lines.end(), "drawPrimitives:vertexStart:vertexCount:instanceCount: 3 0 3 2"));
}

TEST_F(MetalDrawTest, TwoClearsWithoutDrawsRunTheFirstAsAPassOfItsOwn)
{
    BeginScene();
    // The two clears differ in colour and extent, so the results tell them apart: red over
    // everything first, then green on colour alone.
    Device().Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    Device().Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    EXPECT_TRUE(m_Support.Context().GetPass().clearPending) << "the second waits for the next pass";
    // The flags left pending are the second clear's colour bit, without the depth and stencil bits
    // of the first.
    EXPECT_EQ(1, m_Support.Context().GetPass().clearFlags);
    const Lines lines = DrawLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("renderCommandEncoderWithDescriptor: color0(load 2, store 4) depth(load 2, store 4) stencil(load 2, "
              "store 4)",
        lines[0]);
    uint8_t texel[4] = {};
    // Reads the first texel of the colour target. Red at 1.0 is stored as 255, so {255, 0, 0, 255}
    // is the first clear's result; green would mean the waiting clear had replaced it.
    AsMetalColor(m_Color.object)->texture->getBytes(texel, 0, 0, mtl::Region{0, 0, 0, 1, 1, 1}, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(texel, texel + 4));
}

TEST_F(MetalDrawTest, AClearAfterDrawsDrawsAQuadAndPutsEverythingBack)
{
    BeginScene();
    Device().DrawProcedural(0, 3, 0);
    // The reference follows the live states while the copy below freezes them, so comparing the
    // two after the clear shows whether they were put back. The view matrix and statistics are
    // copied for the same reason.
    MetalRenderStates& states = m_Support.Context().GetStates();
    const MetalRenderStates before = states;
    const Matrix4x4f view = Device().GetViewMatrix();
    const FrameStats stats = Device().GetFrameStats();
    // The flags ask for depth alone, so the blue colour and the stencil value 3 passed along must
    // have no effect.
    Device().Clear(kGfxClearDepth, ColorRGBAf(0, 0, 1, 1), 0.25f, 3);
    // The quad goes through the draw path: one draw of two triangles, four vertices.
    EXPECT_EQ(stats.drawCalls + 1, Device().GetFrameStats().drawCalls);
    EXPECT_EQ(stats.batches + 1, Device().GetFrameStats().batches);
    EXPECT_EQ(stats.primitives + 2, Device().GetFrameStats().primitives);
    EXPECT_EQ(stats.vertices + 4, Device().GetFrameStats().vertices);
    ASSERT_TRUE(Device().GetClearShader().vertex != nullptr);
    EXPECT_EQ("Hidden/InternalClearMetal", std::string(Device().GetClearShader().vertex->GetName().c_str()));
    EXPECT_EQ(before.blend, states.blend);
    EXPECT_EQ(before.depth, states.depth);
    EXPECT_EQ(before.stencil, states.stencil);
    EXPECT_EQ(before.raster, states.raster);
    // The clear draws with programs of its own, so the caller's vertex program has to be bound
    // again afterwards. The view matrix is compared element by element without a tolerance, as it
    // should come back bit for bit, not recomputed.
    EXPECT_EQ(m_Vertex.get(), m_Support.Context().GetDraw().programs[kShaderVertex]);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view.GetPtr()[i], Device().GetViewMatrix().GetPtr()[i]) << "view matrix element " << i;
    // The quad's pipeline writes no colour and its depth state always passes and writes.
    GpuProgramMetal& clearVertex = *Device().GetClearShader().vertex;
    // The clear's vertex program holds its own pipelines, apart from those of m_Vertex. A single
    // depth clear into one target layout needs exactly one.
    ASSERT_EQ(1u, clearVertex.GetPipelines().GetElementCount());
    clearVertex.GetPipelines().ForEach([](const metal::PipeKey&, const mtl::Ref<mtl::RenderPipelineState>& state) {
        ASSERT_TRUE(state);
        EXPECT_EQ(0u, state->blend[0].writeMask);
        EXPECT_TRUE(state->blend[0].blendingEnabled);
    });
    Device().EndCurrentRenderPass(true);
    const Lines lines = DrawLines();
    // Both the indexed and the plain draw are accepted, so the count does not depend on how the
    // clear quad is submitted.
    EXPECT_EQ(2, std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.compare(0, 15, "drawPrimitives:") == 0 || line.compare(0, 22, "drawIndexedPrimitives:") == 0;
    })) << "the draw and the clear quad";
    EXPECT_EQ(1,
        std::count(lines.begin(), lines.end(),
            std::string("renderCommandEncoderWithDescriptor: color0(load 2, "
                        "store 4) depth(load 2, store 4) stencil(load 2, "
                        "store 4)")))
        << "the quad draws into the open pass";
}

// A tessellated vertex program runs its patch kernel on the early compute encoder, then draws
// patches; without a patch kernel nothing is drawn.
TEST_F(MetalDrawTest, TessellatedDrawsRunThePatchKernelThenDrawPatches)
{
    // This refers to the global capabilities, so the flag set here is seen by the device at once.
    // The old value is kept and written back after the loop.
    GraphicsCapsMetal& caps = GetCapsMetal(GetGraphicsCaps());
    const bool tessellation = caps.hasTessellation;
    caps.hasTessellation = true;
    const std::string patchVertex = kPatchVertexSource;
    // Eight points make two patches of four.
    GfxBuffer* vertices = InitializedBuffer(12 * 8, 12, 1);
    VertexChannelsInfo layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[0] = {0, 0, 0, 3};
    DrawBuffersRange range = {};
    range.topology = 0;
    range.vertexCount = 8;
    range.instanceCount = 2;
    for (bool kernel : {false, true})
    {
        SCOPED_TRACE(kernel);
        const std::string source = patchVertex + (kernel ? "kernel void patchKernel(uint id) {}\n" : "");
        // This deletes the program bound by the previous round, so BeginScene must run again
        // before the next draw. The channel mask and attribute index are lost with the old program
        // and are set anew for the same reason.
        m_Vertex.reset(MakeProgram(23, "domainMain", source.c_str()));
        m_Vertex->SetVertexInputChannelMask(1);
        m_Vertex->SetAttributeIndex(0, 0);
        mtl::ClearCommandLog();
        BeginScene();
        // Both rounds share one device, so the counters start from zero here; otherwise the
        // expected single draw call would include earlier work.
        Device().GetFrameStats().ResetCounters();
        Device().DrawBuffers(nullptr, &vertices, nullptr, 1, &range, 1, Device().GetVertexDeclaration(layout));
        Device().EndCurrentRenderPass(true);
        m_Support.Context().Commit(0);
        // Within the loop body this name hides the saved capability flag. The restore after the
        // loop uses the outer one.
        Lines tessellation;
        // Lines are reduced to what the check needs. Region, dispatch and patch draw lines keep
        // their arguments; the pipeline and tessellation factor lines are cut at the first space
        // and keep just their name.
        for (const std::string& line : m_Support.LogLines())
            for (const char* kept : {"setComputePipelineState", "setStageInRegion", "dispatchThreadgroups",
                     "setTessellationFactor", "drawPatches"})
                if (line.compare(0, std::strlen(kept), kept) == 0)
                    tessellation.push_back(line.substr(0, line.find(' ')) +
                        (line.compare(0, 11, "drawPatches") == 0 || line.compare(0, 16, "setStageInRegion") == 0 ||
                                    line.compare(0, 20, "dispatchThreadgroups") == 0
                                ? line.substr(line.find(' '))
                                : ""));
        if (!kernel)
        {
            // Without a patch kernel neither the compute work nor the patch draw may appear, and
            // the draw must not be counted.
            EXPECT_TRUE(tessellation.empty());
            EXPECT_EQ(0u, Device().GetFrameStats().drawCalls);
            continue;
        }
        // Two patches of four points, two instances; eight patches a threadgroup. The early compute
        // command buffer's lines come first.
        const std::string patches =
            "drawPatches:patchStart:patchCount:patchIndexBuffer:patchIndexBufferOffset:instanceCount:baseInstance:";
        // The stage-in region is 8 points by 2 instances. Two patches fit in one threadgroup of 8
        // patches * 4 points = 32 threads, and the second dimension runs once per instance, giving
        // "1 2 1 32 1 1". The kernel has already written out both instances, so the draw covers 2
        // * 2 = 4 patches of 4 points with an instance count of 1.
        EXPECT_EQ(
            (Lines{"setComputePipelineState:", "setStageInRegion: 0 0 0 8 2 1",
                "dispatchThreadgroups:threadsPerThreadgroup: 1 2 1 32 1 1",
                "setTessellationFactorBuffer:offset:instanceStride:", "setTessellationFactorScale:",
                patches + " 4 0 4 1 0"}),
            tessellation);
        EXPECT_EQ(1u, Device().GetFrameStats().drawCalls);
    }
    caps.hasTessellation = tessellation;
    Device().DeleteBuffer(vertices);
}

// Procedural draws of a tessellated vertex program go through the patch kernel as well: one range of
// the given counts, the indexed one starting at its index.
TEST_F(MetalDrawTest, TessellatedProceduralDrawsDrawPatches)
{
    const std::string source = std::string(kPatchVertexSource) + "kernel void patchKernel(uint id) {}\n";
    m_Vertex.reset(MakeProgram(23, "domainMain", source.c_str()));
    GfxBuffer* indices = InitializedBuffer(2 * 16, 2, 2);
    BeginScene();
    Device().GetFrameStats().ResetCounters();
    // Eight vertices in two instances give a region of "8 2 1" and 2 * 2 = 4 patches.
    Device().DrawProcedural(0, 8, 2);
    // Four indices from index 3 on in one instance give a region of "4 1 1" and 1 patch. The
    // buffer holds 16 indices, so reading 3 to 6 stays inside it.
    Device().DrawProceduralIndexed(0, indices, 4, 1, 3);
    EXPECT_EQ(2u, Device().GetFrameStats().drawCalls);
    Device().EndCurrentRenderPass(true);
    m_Support.Context().Commit(0);
    Lines patches;
    // Command names are dropped and just the arguments are kept, so the order of the list tells
    // regions from patch draws.
    for (const std::string& line : m_Support.LogLines())
        if (line.compare(0, 12, "drawPatches:") == 0 || line.compare(0, 16, "setStageInRegion") == 0)
            patches.push_back(line.substr(line.find(' ')));
    // Two patches of two instances, then one patch of one instance; the early compute command buffer's
    // lines come first.
    EXPECT_EQ((Lines{" 0 0 0 8 2 1", " 0 0 0 4 1 1", " 4 0 4 1 0", " 4 0 1 1 0"}), patches);
    Device().DeleteBuffer(indices);
}

// An indirect draw sends its streams before drawing; in instanced stereo it draws once per eye, as it
// cannot double its instances.
TEST_F(MetalDrawTest, IndirectDrawsBindTheirStreamsAndDrawEachEyeInInstancedStereo)
{
    GraphicsCapsMetal& caps = GetCapsMetal(GetGraphicsCaps());
    // The flag is forced on so that the test does not depend on what the device reported, and it
    // is restored after both modes have run.
    const bool indirect = caps.hasIndirectDraw;
    caps.hasIndirectDraw = true;
    GfxBuffer* vertices = InitializedBuffer(12 * 4, 12, 1);
    GfxBuffer* arguments = InitializedBuffer(16, 4, 0x100);
    for (int mode : {0, 2})
    {
        SCOPED_TRACE(mode);
        mtl::ClearCommandLog();
        BeginScene();
        Device().StoreSinglePassStereoMode(mode);
        Device().DrawBuffersIndirect(nullptr, 0, &vertices, nullptr, 1, arguments, 4, PositionDeclaration());
        // The mode is reset before the pass ends, so the next round's BeginScene starts without
        // stereo.
        Device().StoreSinglePassStereoMode(0);
        Device().EndCurrentRenderPass(true);
        m_Support.Context().Commit(0);
        // What follows the pipeline state: the stream's binding (alone or in a range), then the draws.
        Lines lines;
        bool drawing = false;
        for (const std::string& line : m_Support.LogLines())
        {
            // Bindings count only once a pipeline state has been set; anything bound earlier is
            // ignored. The 15-character prefix also matches the range and offset-only forms, so
            // the way the stream is bound does not matter.
            drawing = drawing || line.compare(0, 22, "setRenderPipelineState") == 0;
            if (drawing && line.compare(0, 15, "setVertexBuffer") == 0)
                lines.push_back("bind");
            else if (line.compare(0, 15, "drawPrimitives:") == 0)
                lines.push_back("draw");
        }
        // One binding serves both draws in stereo: the second eye adds a draw but does not send
        // the stream again.
        Lines expected = {"bind", "draw"};
        if (mode == 2)
            expected.push_back("draw");
        EXPECT_EQ(expected, lines);
    }
    caps.hasIndirectDraw = indirect;
    Device().DeleteBuffer(arguments);
    Device().DeleteBuffer(vertices);
}

// Two draws per draw call: each eye's viewport before its draw, and a change of target starts again
// from the left eye, in its own viewport rather than the whole target's the switch set.
TEST_F(MetalDrawTest, SinglePassStereoDrawsEachEyeInItsViewportAcrossATargetChange)
{
    // A second colour target of the same size, so the whole-target viewport after the switch is
    // again 16 by 16 and cannot be confused with an eye's 8 by 16.
    RenderSurfaceHandle second = Device().CreateRenderColorSurface(7403, 16, 16, 1, 1, -1, 2, 8, 0);
    BeginScene();
    Device().SetSinglePassStereo(1);
    // The left eye gets x from 0 to 8 and the right eye x from 8 to 16, so the log shows which eye
    // a draw went to.
    Device().SetStereoViewport(kStereoscopicEyeLeft, RectInt(0, 0, 8, 16));
    Device().SetStereoViewport(kStereoscopicEyeRight, RectInt(8, 0, 8, 16));
    Device().SetStereoActiveEye(3);
    Device().DrawProcedural(0, 3, 0);
    // A precondition of the rest: the first draw must leave the right eye current. If it ended on
    // the left, starting again from the left eye after the switch would prove nothing.
    ASSERT_EQ(kStereoscopicEyeRight, Device().GetStereoSupport().GetCurrentEye());
    GfxRenderTargetSetup setup = {};
    setup.colors[0] = second.object;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    Device().SetRenderTargets(setup);
    Device().DrawProcedural(0, 3, 0);
    Device().EndCurrentRenderPass(true);
    Device().SetSinglePassStereo(0);
    // The second pass's viewports and draws.
    Lines lines;
    // The list is emptied at each new render encoder, so at the end it holds the last pass alone.
    for (const std::string& line : DrawLines())
        if (line.compare(0, 34, "renderCommandEncoderWithDescriptor") == 0)
            lines.clear();
        else if (line.compare(0, 11, "setViewport") == 0 || line.compare(0, 14, "drawPrimitives") == 0)
            lines.push_back(line.compare(0, 4, "draw") == 0 ? "draw" : line);
    // The first viewport is the whole target's, set by the switch. The left eye's must follow
    // before any draw, or the left image would cover both halves.
    const Lines expected = {"setViewport: 0 0 16 16 0 1", "setViewport: 0 0 8 16 0 1", "draw",
        "setViewport: 8 0 8 16 0 1", "draw"};
    EXPECT_EQ(expected, lines);
    Device().DestroyRenderSurface(second);
}

// A batch points group 2 at each item's 64-byte slot of per-draw data, sets the odd-negative-scale
// state on its first item whatever it was, and draws an item's instance block with its element count.
TEST_F(MetalDrawTest, BatchedDrawsBindEachItemsDataAndInstanceBlocks)
{
    BeginScene();
    GfxBufferDesc desc;
    desc.size = 12 * 4;
    desc.stride = 12;
    desc.target = 1;
    GfxBuffer* vertices = Device().CreateBuffer(desc);
    Device().UpdateBuffer(vertices, nullptr, 0);
    VertexChannelsInfo layout;
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[0] = {0, 0, 0, 3};
    BatchMeshBinding mesh = {};
    mesh.declaration = Device().GetVertexDeclaration(layout);
    mesh.vertexBufferCount = 1;
    mesh.vertexBuffers[0] = vertices;
    const DrawBuffersRange ranges[3] = {{0, 0, 0, 0, 0, 3, 1, 0}, {0, 0, 0, 0, 0, 3, 1, 0}, {0, 0, 0, 0, 0, 3, 1, 0}};
    // Three items of 20 bytes, packed tightly here. The device copies them into slots of 64 bytes,
    // as 20 rounds up to 64, so three items take 192 bytes of scratch memory.
    std::vector<uint8_t> perDraw(3 * 20);
    for (size_t i = 0; i < perDraw.size(); ++i)
        perDraw[i] = uint8_t(i);
    BatchInstanceData* block = static_cast<BatchInstanceData*>(LUDEX_MALLOC(kMemTempAlloc, sizeof(BatchInstanceData)));
    // The count of 2 stands for the batch's reference and the test's own. The batch drops one, and
    // the other keeps the block readable afterwards. Five elements of 16 bytes follow, with
    // matching storage.
    new (block) BatchInstanceData{kMemTempAlloc, {2}, 5, 16, LUDEX_MALLOC(kMemTempAlloc, 5 * 16)};
    std::memset(block->data, 7, 5 * 16);
    BatchInstanceData* blocks[3] = {nullptr, nullptr, block};
    BatchDrawItem* items = static_cast<BatchDrawItem*>(LUDEX_MALLOC(kMemTempJobAlloc, 3 * sizeof(BatchDrawItem)));
    // The first item steps on to the one mesh binding, and the later items stay on it. The
    // odd-negative-scale flag is set on the middle item alone, so the state has to change twice
    // within the batch.
    items[0] = {nullptr, kBatchItemNextMesh, 1, 0, 0, 0};
    items[1] = {nullptr, kBatchItemOddNegativeScale, 1, 0, 0, 0};
    items[2] = {nullptr, 0, 1, 0, 0, 0};
    BatchDrawRecord record = {};
    record.itemCount = 3;
    record.items = items;
    record.instanceBlocks = blocks;
    record.ranges = ranges;
    record.meshBindings = &mesh;
    record.perDrawData = perDraw.data();
    record.perDrawSize = 20;
    // The 5 shifted by 4 is the vertex buffer index of the per-draw slot, the index the log scan
    // below looks for.
    record.group2Mask = (1u << 25) | (5u << 4);
    record.group1Mask = (1u << 26) | (3u << 8);
    // The state starts as true while the first item lacks the flag, so the batch must set it even
    // though no earlier item changed it.
    Device().SetOddNegativeScale(true);
    mtl::ClearCommandLog();
    Device().DrawBatchedInstances(&record);
    EXPECT_EQ(1, block->refCount.load()) << "the batch dropped its reference";
    EXPECT_EQ(3u, Device().GetFrameStats().drawCalls);
    Device().EndCurrentRenderPass(true);
    m_Support.Context().Commit(0);

    // Two log forms carry an offset and an index, a full binding and an offset change, and both
    // are parsed. The range form matches neither pattern, so three drawn items leave two entries.
    std::vector<uint64_t> slots;
    std::vector<std::string> draws;
    for (const std::string& line : m_Support.LogLines())
    {
        unsigned long long offset = 0;
        unsigned index = 0;
        if (std::sscanf(line.c_str(), "setVertexBuffer:offset:atIndex: %llu %u", &offset, &index) == 2 ||
            std::sscanf(line.c_str(), "setVertexBufferOffset:atIndex: %llu %u", &offset, &index) == 2)
            if (index == 5)
                slots.push_back(offset);
        if (line.compare(0, 14, "drawPrimitives") == 0)
            draws.push_back(line);
    }
    // The first item's slot goes out with the vertex stream in one range call; the next two move
    // the offset alone, one 64-byte slot at a time.
    ASSERT_EQ(2u, slots.size());
    EXPECT_EQ(64u, slots[1] - slots[0]);
    ASSERT_EQ(3u, draws.size());
    // The range asks for 1 instance, but the third item has a block of 5 elements, and the block's
    // count wins.
    EXPECT_EQ("drawPrimitives:vertexStart:vertexCount:instanceCount: 3 0 3 5", draws[2]) << "the block's 5 elements";
    EXPECT_FALSE(m_Support.Context().GetDraw().oddNegativeScale) << "the last item's state";
    Device().SetOddNegativeScale(false);
    // After the batch dropped its reference the test holds the last one, so it frees the storage
    // and then the block.
    LUDEX_FREE(kMemTempAlloc, block->data);
    LUDEX_FREE(kMemTempAlloc, block);
    Device().DeleteBuffer(vertices);
}

// An item without a mesh binding is skipped with its per-draw slot: the next item still reads its own data.
TEST_F(MetalDrawTest, ABatchItemWithoutAMeshBindingKeepsTheNextItemsPerDrawData)
{
    BeginScene();
    GfxBuffer* vertices = InitializedBuffer(12 * 4, 12, 1);
    const BatchMeshBinding mesh = PositionMesh(vertices);
    const DrawBuffersRange ranges[3] = {{0, 0, 0, 0, 0, 3, 1, 0}, {0, 0, 0, 0, 0, 3, 1, 0}, {0, 0, 0, 0, 0, 3, 1, 0}};
    // Starting at 1 keeps every byte different and nonzero, so neither cleared memory nor another
    // item's bytes can pass for the expected ones.
    std::vector<uint8_t> perDraw(3 * 20);
    for (size_t i = 0; i < perDraw.size(); ++i)
        perDraw[i] = uint8_t(i + 1);
    // The first item comes before any kBatchItemNextMesh, so no mesh binding is current for it and
    // it is skipped. The second steps on to the binding and the third shares it.
    BatchDrawRecord record = BatchOf(
        {{nullptr, 0, 1, 0, 0, 0}, {nullptr, kBatchItemNextMesh, 1, 0, 0, 0}, {nullptr, 0, 1, 0, 0, 0}}, ranges, &mesh);
    record.perDrawData = perDraw.data();
    record.perDrawSize = 20;
    record.group2Mask = (1u << 25) | (5u << 4);
    mtl::ClearCommandLog();
    Device().DrawBatchedInstances(&record);
    EXPECT_EQ(2u, Device().GetFrameStats().drawCalls);
    // Taken before the pass ends and the work is committed, while the chunk the batch wrote into
    // is still the current one.
    const ScratchChunk* chunk = Device().GetConstantScratch().GetCurrentChunk();
    Device().EndCurrentRenderPass(true);
    m_Support.Context().Commit(0);
    std::vector<uint64_t> slots;
    for (const std::string& line : m_Support.LogLines())
    {
        unsigned long long offset = 0;
        unsigned index = 0;
        // The first drawn item's slot goes out in a range call; the last one's moves the offset alone.
        if (std::sscanf(line.c_str(), "setVertexBufferOffset:atIndex: %llu %u", &offset, &index) == 2 && index == 5)
            slots.push_back(offset);
    }
    // Two items are drawn, and the first of them binds through the range form, so one offset-only
    // line remains: the last item's.
    ASSERT_EQ(1u, slots.size());
    ASSERT_TRUE(chunk != nullptr && chunk->contents != nullptr);
    // Item 2 starts at 2 * 20 = 40 in the source. Had the skipped item not used up its slot, the
    // last item would be reading the bytes from 20 on.
    EXPECT_EQ(0, std::memcmp(static_cast<const uint8_t*>(chunk->contents) + slots[0], perDraw.data() + 40, 20))
        << "the last item's own 20 bytes";
    Device().DeleteBuffer(vertices);
}

// Instance or per-draw data past what one scratch allocation holds is refused with a message before any
// byte is copied: items that need it are not drawn with wrong data, the others still are.
TEST_F(MetalDrawTest, BatchedDataTooLargeForScratchIsRefused)
{
    // Sizes are rounded up to 64 bytes. 0x80000001 elements of 2 bytes are 4294967298 bytes,
    // rounded to 4294967360; in 32 bits that would shrink to 64 and seem to fit. 0x7FFFFFC1 rounds
    // up to 0x80000000, and two such slots make 4294967296. Oversized instance data costs the
    // instanced item alone, leaving 1 draw, while oversized per-draw data concerns the whole
    // batch.
    struct Case
    {
        uint32_t blockElements;  // of 2 bytes, on the first item
        int32_t perDrawSize;
        const char* message;
        uint32_t draws;
    };
    // 0x80000001 elements take 4294967360 bytes; two 2 GiB slots 4 GiB, which a 32-bit size wraps to 0.
    const Case cases[] = {
        {0x80000001u, 0,
            "DrawBatchedInstances: 4294967360 bytes of instance data do not fit one scratch allocation; the "
            "instanced items are not drawn",
            1},
        {1, 0x7FFFFFC1,
            "DrawBatchedInstances: 4294967296 bytes of per-draw data do not fit one scratch allocation; the batch "
            "is not drawn",
            0},
    };
    BeginScene();
    GfxBuffer* vertices = PositionBuffer();
    const BatchMeshBinding mesh = PositionMesh(vertices);
    const DrawBuffersRange ranges[2] = {{0, 0, 0, 0, 0, 3, 1, 0}, {0, 0, 0, 0, 0, 3, 1, 0}};
    const uint8_t perDraw[64] = {};  // never read
    for (const Case& c : cases)
    {
        Device().ResetFrameStats();
        BatchInstanceData* block = static_cast<BatchInstanceData*>(
            LUDEX_MALLOC(kMemTempAlloc, sizeof(BatchInstanceData)));
        // The data pointer is null in both cases, so the refusal has to come before any instance
        // bytes are copied.
        new (block) BatchInstanceData{kMemTempAlloc, {2}, c.blockElements, 2, nullptr};
        BatchInstanceData* blocks[2] = {block, nullptr};
        // Rebuilt for each case because the previous draw consumed its item array.
        BatchDrawRecord record = BatchOf({{nullptr, kBatchItemNextMesh, 1, 0, 0, 0}, {nullptr, 0, 1, 0, 0, 0}}, ranges,
            &mesh);
        record.instanceBlocks = blocks;
        record.perDrawData = perDraw;
        record.perDrawSize = c.perDrawSize;
        record.group2Mask = (1u << 25) | (5u << 4);
        record.group1Mask = (1u << 26) | (3u << 8);
        // Scoped to one round, so a message from the first case cannot satisfy the second.
        LogCapture log;
        Device().DrawBatchedInstances(&record);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_EQ(c.draws, Device().GetFrameStats().drawCalls) << c.message;
        // The batch gives up its reference even for items it does not draw; otherwise a refused
        // batch would leak its blocks.
        EXPECT_EQ(1, block->refCount.load()) << "the refused item still dropped its reference";
        LUDEX_FREE(kMemTempAlloc, block);
    }
    Device().EndCurrentRenderPass(true);
    Device().DeleteBuffer(vertices);
}

// Per-draw data that gets no scratch memory (no buffer could be made) leaves the batch undrawn rather than
// drawn with whatever the slots held before.
TEST_F(MetalDrawTest, BatchedPerDrawDataWithoutScratchMemoryIsNotDrawn)
{
    BeginScene();
    GfxBuffer* vertices = PositionBuffer();
    const BatchMeshBinding mesh = PositionMesh(vertices);
    const DrawBuffersRange ranges[2] = {{0, 0, 0, 0, 0, 3, 1, 0}, {0, 0, 0, 0, 0, 3, 1, 0}};
    // Two 4 MiB slots: more than the current chunk holds, so the scratch needs a new buffer.
    const std::vector<uint8_t> perDraw(2 * 0x400000, 1);
    BatchDrawRecord record = BatchOf({{nullptr, kBatchItemNextMesh, 1, 0, 0, 0}, {nullptr, 0, 1, 0, 0, 0}}, ranges,
        &mesh);
    record.perDrawData = perDraw.data();
    // 0x400000 is already a multiple of 64, so a slot is exactly this size and the batch asks for
    // 8 MiB.
    record.perDrawSize = 0x400000;
    record.group2Mask = (1u << 25) | (5u << 4);
    Device().ResetFrameStats();
    // Buffer creation fails just during the draw. The flag is cleared again at once because the
    // device is still needed for the rest of the test.
    MetalDeviceTestSupport::s_Device->SetFailBufferCreation(true);
    Device().DrawBatchedInstances(&record);
    MetalDeviceTestSupport::s_Device->SetFailBufferCreation(false);
    EXPECT_EQ(0u, Device().GetFrameStats().drawCalls);
    Device().EndCurrentRenderPass(true);
    Device().DeleteBuffer(vertices);
}

// Each constant buffer is registered at the bind index its layout carries, in the stage that reads it;
// one without a bind index is not bound.
TEST_F(MetalDrawTest, ConstantBuffersAreRegisteredAtTheirLayoutsBindIndex)
{
    // Added before BeginScene, which passes the parameters to the device. The arguments include
    // the size 32 and, last, the bind index 3; "Unbound" leaves the last one out.
    m_FragmentParameters.AddConstantBuffer("FGlobals", 32, 0, 3);
    m_FragmentParameters.AddConstantBuffer("Unbound", 16, 0);
    m_FragmentParameters.ComputeValuesSize();
    BeginScene();
    const MetalConstantBufferManager& constants = Device().GetConstantBuffers();
    const auto entryOf = [&](const char* name, uint32_t size) {
        // The key has the size in its upper 32 bits and the name's id in the lower ones, so equal
        // names with different sizes are separate entries. The cast to 32 bits keeps a negative id
        // from spreading its sign into the size.
        const int entry = constants.FindEntry((uint64_t(size) << 32) | static_cast<uint32_t>(PropertyIdFromName(name)));
        EXPECT_GE(entry, 0) << name;
        // A missing entry has already been reported, so a default one is returned and the
        // remaining checks still run instead of indexing with a negative number.
        return entry < 0 ? ConstantBufferEntry() : constants.GetEntry(entry);
    };
    EXPECT_EQ(0, entryOf("LudexDrawCallInfo", 16).bindIndex[kShaderVertex]);
    EXPECT_EQ(3, entryOf("FGlobals", 32).bindIndex[kShaderFragment]);
    // -1 marks a stage in which the buffer is not bound. FGlobals belongs to the fragment
    // parameters, so its index 3 must not leak into the vertex stage.
    EXPECT_EQ(-1, entryOf("FGlobals", 32).bindIndex[kShaderVertex]);
    EXPECT_EQ(-1, entryOf("Unbound", 16).bindIndex[kShaderFragment]);
}

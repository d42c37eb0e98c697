/*
 * Makes render pipeline states from keys and checks both what they contain and how long they are
 * kept. The fixture builds a vertex and a fragment program and binds an 8 by 8 colour target;
 * Key() then describes that set-up, and each test changes the fields it is about before passing
 * the key to the vertex program's GetPipelineState. The target has to be bound before Key() is
 * called, because the key takes its format set from the current pass. Pipelines are counted on the
 * vertex program, compiled functions on each program, and a destroyed fragment program takes its
 * pipelines out of the vertex program's table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // Attributes 0 and 4 have to match the channel mask and the attribute indices that the
    // fixture's constructor sets.
    const char* const kPipeVertexSource =
        "struct Input { float4 position [[attribute(0)]]; float2 uv [[attribute(4)]]; };\n"
        "vertex float4 vertMain(Input input [[stage_in]]) { return input.position; }\n";
    const char* const kPipeFragmentSource = "fragment half4 fragMain() { return half4(1); }\n";

    // The programs are freed through the engine's own macro with the shader memory label, so the
    // default deleter of unique_ptr will not do.
    struct PipeProgramDeleter
    {
        void operator()(GpuProgram* program) const { LUDEX_DELETE(program, kMemShader); }
    };

    class MetalPipelineTest : public ::testing::Test
    {
    protected:
        MetalPipelineTest()
        {
            m_Vertex.reset(MakeProgram(23, "vertMain", kPipeVertexSource));
            m_Fragment.reset(MakeProgram(24, "fragMain", kPipeFragmentSource));
            // Bits 0 and 4, a mask of 17: position is channel 0 and uv channel 4, and each goes to
            // the attribute of the same number.
            Vertex().SetVertexInputChannelMask((1 << 0) | (1 << 4));
            Vertex().SetAttributeIndex(0, 0);
            Vertex().SetAttributeIndex(4, 4);
            m_Target = Device().CreateRenderColorSurface(7301, 8, 8, 1, 1, -1, 2, 8, 0);
            GfxRenderTargetSetup setup = {};
            setup.colors[0] = m_Target.object;
            setup.colorCount = 1;
            Device().ValidateAndSetRenderTargets(setup);
        }
        ~MetalPipelineTest() override { Device().DestroyRenderSurface(m_Target); }

        // The caller owns the program and frees it with PipeProgramDeleter. An entry name that the
        // source lacks does not fail here; it comes to light when a pipeline is asked for.
        static GpuProgram* MakeProgram(int type, const char* entry, const char* source)
        {
            const std::vector<uint8_t> bytes = WriteMetalProgramData(entry, source);
            dynamic_array<uint8_t> data(kMemTempAlloc);
            for (uint8_t byte : bytes)
                data.push_back(byte);
            return CreateGpuProgramMetal(type, data);
        }

        GfxDeviceMetal& Device() { return m_Support.Device(); }
        GpuProgramMetal& Vertex() { return *static_cast<GpuProgramMetal*>(m_Vertex.get()); }
        GpuProgramMetal& Fragment() { return *static_cast<GpuProgramMetal*>(m_Fragment.get()); }

        metal::PipeKey Key()
        {
            metal::PipeKey key;
            // Clears the padding as well as the fields, and leaves the blend state and vertex
            // declaration null until a test sets them.
            std::memset(&key, 0, sizeof(key));
            key.vertexProgram = &Vertex();
            key.fragmentProgram = &Fragment();
            key.fragmentRemap = metal::kNoRemap;
            key.formatSetIndex = m_Support.Context().GetPass().passFormatId;
            // Streams are numbered up from here: stream 0 is bound at buffer 2, stream 1 at buffer
            // 3.
            key.firstVertexBufferIndex = 2;
            // The strides cannot start at 0, because 0 has a meaning of its own: one element that
            // serves every vertex.
            std::memset(key.streamStrides, 255, sizeof(key.streamStrides));
            return key;
        }

        // Members are destroyed in reverse order, so the programs go before the device in
        // m_Support. Keep it declared first.
        MetalDeviceTestSupport m_Support;
        std::unique_ptr<GpuProgram, PipeProgramDeleter> m_Vertex, m_Fragment;
        RenderSurfaceHandle m_Target;
    };
}

TEST_F(MetalPipelineTest, StatesAreMadeOncePerKeyAndRemapsCompileFragmentVariants)
{
    const metal::PipeKey key = Key();
    const mtl::Ref<mtl::RenderPipelineState> state = Vertex().GetPipelineState(key);
    ASSERT_TRUE(state);
    // The key holds no format or sample count directly; both come from the fixture's target by way
    // of formatSetIndex.
    EXPECT_EQ(70u, state->colorPixelFormats[0]);
    EXPECT_EQ(1u, state->sampleCount);
    EXPECT_EQ(state, Vertex().GetPipelineState(key));
    metal::PipeKey remapped = key;
    remapped.fragmentRemap = 0x0123456701234560ull;
    const mtl::Ref<mtl::RenderPipelineState> other = Vertex().GetPipelineState(remapped);
    EXPECT_NE(state, other);
    // The keys differ in the remap alone, which concerns just the fragment stage: two fragment
    // functions and two pipelines, but one vertex function in both.
    EXPECT_EQ(2u, Fragment().GetFunctionCount());
    EXPECT_EQ(1u, Vertex().GetFunctionCount()) << "the vertex function is shared";
    EXPECT_EQ(state->vertexFunction, other->vertexFunction);
    EXPECT_EQ(2u, Vertex().GetPipelines().GetElementCount());
}

TEST_F(MetalPipelineTest, BlendRecordsAndAlphaToCoverage)
{
    GfxBlendState blend;
    std::memset(&blend, 0, sizeof(blend));
    for (GfxRenderTargetBlendState& target : blend.renderTarget)
        target = {15, kBlendOne, kBlendZero, kBlendOne, kBlendZero, kBlendOpAdd, kBlendOpAdd};
    blend.alphaToMask = 1;
    metal::PipeKey key = Key();
    // The key refers to the state made by the device, not to the local struct, so each later edit
    // of blend needs another CreateBlendState to take effect.
    key.blendState = Device().CreateBlendState(blend);
    const mtl::Ref<mtl::RenderPipelineState> plain = Vertex().GetPipelineState(key);
    EXPECT_FALSE(plain->blend[0].blendingEnabled) << "the default record sets nothing";
    EXPECT_FALSE(plain->alphaToCoverageEnabled) << "never with one sample";

    blend.renderTarget[0].writeMask = 0;
    key.blendState = Device().CreateBlendState(blend);
    const mtl::Ref<mtl::RenderPipelineState> masked = Vertex().GetPipelineState(key);
    // A write mask of 0 is enough to make the record differ from the default, so blending is
    // switched on with factors one and zero, which leave the source colour as it is.
    EXPECT_TRUE(masked->blend[0].blendingEnabled);
    EXPECT_EQ(0u, masked->blend[0].writeMask);
    EXPECT_EQ(1u, masked->blend[0].sourceRGBBlendFactor);
    EXPECT_EQ(0u, masked->blend[0].destinationRGBBlendFactor);

    // After the mask come the colour factors, the alpha factors, then the colour and alpha
    // operations. Source alpha becomes 4, one minus source alpha 5.
    blend.renderTarget[0] = {15, kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendOneMinusSrcAlpha, kBlendOpAdd,
        kBlendOpMax};
    key.blendState = Device().CreateBlendState(blend);
    const mtl::Ref<mtl::RenderPipelineState> alpha = Vertex().GetPipelineState(key);
    EXPECT_EQ(4u, alpha->blend[0].sourceRGBBlendFactor);
    EXPECT_EQ(5u, alpha->blend[0].destinationRGBBlendFactor);
    EXPECT_EQ(5u, alpha->blend[0].destinationAlphaBlendFactor);
    // This 4 is Metal's maximum operation, from another enumeration than the source factor 4
    // above.
    EXPECT_EQ(4u, alpha->blend[0].alphaBlendOperation);
}

TEST_F(MetalPipelineTest, VertexLayoutsFollowTheDeclarationAndTheStrides)
{
    VertexChannelsInfo layout;
    // Channels left at zero have no components; just position and uv are declared.
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[0] = {0, 0, 0, 3};  // position: stream 0, float3
    layout.channels[4] = {1, 4, 0, 2};  // uv: stream 1 at 4, float2
    metal::PipeKey key = Key();
    key.vertexDecl = Device().GetVertexDeclaration(layout);
    key.streamStrides[0] = 12;
    key.streamStrides[1] = 0;  // one element serves every vertex
    const mtl::Ref<mtl::RenderPipelineState> state = Vertex().GetPipelineState(key);
    ASSERT_TRUE(state);
    const mtl::VertexDescriptor& vertex = state->vertexDescriptor;
    EXPECT_EQ(2u, vertex.attributes[0].bufferIndex);
    EXPECT_EQ(3u, vertex.attributes[4].bufferIndex);
    EXPECT_EQ(4u, vertex.attributes[4].offset);
    EXPECT_EQ(12u, vertex.layouts[2].stride);
    EXPECT_EQ(mtl::kVertexStepFunctionPerVertex, vertex.layouts[2].stepFunction);
    // The zero stride is replaced by the extent of the data: uv starts at 4 and takes two floats
    // of 4 bytes, 4 + 8 = 12. Metal wants a step rate of 0 with the constant step function.
    EXPECT_EQ(12u, vertex.layouts[3].stride) << "the end of the stream's last channel";
    EXPECT_EQ(mtl::kVertexStepFunctionConstant, vertex.layouts[3].stepFunction);
    EXPECT_EQ(0u, vertex.layouts[3].stepRate);

    // Without vertex data every attribute reads one constant element.
    const mtl::Ref<mtl::RenderPipelineState> procedural = Vertex().GetPipelineState(Key());
    // The key has no vertex declaration, yet the shader's stage_in input still needs each
    // attribute described. They read from buffer 0, below the range that starts at 2 for the
    // streams.
    EXPECT_TRUE(procedural->vertexDescriptor.attributeSet[4]);
    EXPECT_EQ(16u, procedural->vertexDescriptor.layouts[0].stride);
    EXPECT_EQ(mtl::kVertexStepFunctionConstant, procedural->vertexDescriptor.layouts[0].stepFunction);
}

TEST_F(MetalPipelineTest, AFailedCreationIsReportedOnceAndKept)
{
    // The source defines vertMain only, so no function is found under this name.
    std::unique_ptr<GpuProgram, PipeProgramDeleter> broken(MakeProgram(23, "absent", kPipeVertexSource));
    GpuProgramMetal& vertex = *static_cast<GpuProgramMetal*>(broken.get());
    vertex.SetName("Broken");
    metal::PipeKey key = Key();
    key.vertexProgram = &vertex;
    LogCapture log;
    EXPECT_FALSE(vertex.GetPipelineState(key));
    // The second request gets the kept failure back: still null, with nothing more printed.
    EXPECT_FALSE(vertex.GetPipelineState(key));
    const std::string console = log.ConsoleText();
    const std::string message = "Metal: Error creating pipeline state (Broken): Vertex function is not set";
    ASSERT_NE(std::string::npos, console.find(message)) << console;
    // Searches again from one character past the first hit; the ASSERT above makes sure there is
    // one.
    EXPECT_EQ(std::string::npos, console.find(message, console.find(message) + 1)) << "printed once";
}

TEST_F(MetalPipelineTest, AFragmentProgramThatGoesTakesItsPipelinesAlong)
{
    // Same source and entry point, but another object: the key holds the program's address, so
    // this makes a second pipeline.
    std::unique_ptr<GpuProgram, PipeProgramDeleter> other(MakeProgram(24, "fragMain", kPipeFragmentSource));
    metal::PipeKey key = Key();
    key.fragmentProgram = static_cast<GpuProgramMetal*>(other.get());
    ASSERT_TRUE(Vertex().GetPipelineState(key));
    ASSERT_TRUE(Vertex().GetPipelineState(Key()));
    EXPECT_EQ(2u, Vertex().GetPipelines().GetElementCount());
    // From here on key holds a dangling pointer and must not be used. The pipeline left over is
    // the one made with the fixture's own fragment program.
    other.reset();
    EXPECT_EQ(1u, Vertex().GetPipelines().GetElementCount()) << "a program made at the same address starts afresh";
}

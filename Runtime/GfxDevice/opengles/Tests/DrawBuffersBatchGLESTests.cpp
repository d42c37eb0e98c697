// Batched draws on the OpenGL ES device (Mesa): per-draw constants at their aligned stride, a draw's
// own constant buffer and textures, instance data split into draws of at most the GPU's batch size,
// and the odd-negative-scale flag per draw, compared with a stored golden (LUDEX_UPDATE_GOLDEN=1
// rewrites it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "LudexTestPaths.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsFeatures.h"
#include "Runtime/GfxDevice/opengles/DrawBuffersBatchGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Testing/GoldenImage.h"
#include "Testing/LogCapture.h"

namespace
{
    // A small quad moved by the draw's offset and the instance's shift, coloured by the draw's colour
    // plus the material tint, times the texture.
    const char* const kBatchProgramSourceGLES = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
layout(std140) uniform PerDraw { highp vec4 _Offset; mediump vec4 _Color; };
layout(std140) uniform Instances { highp vec4 _Shift[2]; };
layout(std140) uniform Material { mediump vec4 _Tint; };
out mediump vec4 vs_COLOR0;
void main()
{
    gl_Position = vec4(in_POSITION0.xy + _Offset.xy + _Shift[gl_InstanceID].xy, 0.0, 1.0);
    vs_COLOR0 = _Color + _Tint;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump sampler2D _MainTex;
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR0 * texture(_MainTex, vec2(0.5));
}
#endif
)";

    constexpr int kBatchWidth = 64;
    constexpr int kBatchHeight = 32;

    // Mirrors the shader's PerDraw block: two std140 vectors, 32 bytes, in the same order, because
    // the bytes are copied as they are.
    struct PerDrawConstants
    {
        float offset[4];
        float color[4];
    };

    // Builds an instance block with one reference. Each shift fills a 16-byte vector, the std140
    // stride of the shader's array, with x alone set. The test does not free the block or its data
    // itself.
    DrawBuffersBatchInstancesGLES* MakeShifts(const std::vector<float>& xs)
    {
        auto* block = static_cast<DrawBuffersBatchInstancesGLES*>(
            LUDEX_MALLOC(kMemTempAlloc, sizeof(DrawBuffersBatchInstancesGLES)));
        float* shifts = static_cast<float*>(LUDEX_MALLOC(kMemTempAlloc, xs.size() * 16));
        for (size_t i = 0; i < xs.size(); ++i)
        {
            const float shift[4] = {xs[i], 0, 0, 0};
            std::memcpy(shifts + i * 4, shift, 16);
        }
        // Constructed in place because the reference count is an object that raw memory does not
        // hold yet.
        new (block) DrawBuffersBatchInstancesGLES{kMemTempAlloc, {1}, int32_t(xs.size()), 16, shifts};
        return block;
    }

    int BlockBinding(ApiGLES& api, GLuint program, const char* name)
    {
        // Stays -1 if the program has no block of that name, as GL then raises an error and writes
        // nothing.
        GLint binding = -1;
        api.glGetActiveUniformBlockiv(program, api.glGetUniformBlockIndex(program, name), GL_UNIFORM_BLOCK_BINDING,
            &binding);
        return binding;
    }

    // Red, green and blue of the pixel, counted from the lower left.
    std::vector<int> Pixel(const std::vector<uint8_t>& rows, int x, int y)
    {
        // Four bytes a pixel, bottom row first: pixel (8, 24) starts at (24 * 64 + 8) * 4 = 6176.
        // Alpha is left out.
        const size_t at = (size_t(y) * kBatchWidth + size_t(x)) * 4;
        return {rows[at], rows[at + 1], rows[at + 2]};
    }
}

TEST_F(GfxDeviceGLESTest, ABatchDrawsEachDrawWithItsConstantsTexturesAndInstances)
{
    GlslGpuProgramGLES* program = CreateProgram(kBatchProgramSourceGLES);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->IsSupported());
    // Saves the global feature flags when constructed and puts them back when destroyed, so they
    // are restored even if an assertion leaves the test early. It must be created before the flags
    // are changed.
    struct RestoredFeatures
    {
        ~RestoredFeatures() { SetGraphicsFeatureFlags(saved); }
        uint32_t saved = GetGraphicsFeatureFlags();
    } restored;
    SetGraphicsFeatureFlags(restored.saved | kGraphicsFeatureInstancing);
    GraphicsCapsGLES& caps = GetCapsGLES(GetGraphicsCaps());
    // Per-draw blocks of 32 bytes at a larger stride; at most two instances a draw.
    caps.uniformBufferOffsetAlignment = std::max(caps.uniformBufferOffsetAlignment, 64);
    // Equals the length of the shader's shift array, so a draw can never index past it. Five
    // instances become draws of 2, 2 and 1.
    caps.gpuBatchLimitA = 2;

    ColorTarget(kBatchWidth, kBatchHeight);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // Back faces must be culled, or the mirrored draw would show up and the check for it would
    // fail.
    GfxRasterState cullBack = MakeDefaultRasterDescriptionGLES();
    cullBack.cullMode = kCullBack;
    m_Device->SetRasterState(m_Device->CreateRasterState(cullBack));
    UseProgram(program);
    const GLuint name = program->GetCurrentVariant().program;
    ApiGLES& api = m_Device->GetApi();
    // A binding word holds a flag for being present, with the slot above it from bit 4. The flag
    // is needed because slot 0 would otherwise look like no binding at all.
    const uint32_t perDrawBinding = kBatchBindingPresentGLES | uint32_t(BlockBinding(api, name, "PerDraw")) << 4;
    const uint32_t instanceBinding = kBatchBindingPresentGLES | uint32_t(BlockBinding(api, name, "Instances")) << 4;
    const uint32_t materialBinding = kBatchBindingPresentGLES | uint32_t(BlockBinding(api, name, "Material")) << 4;

    // A quad of 8 x 8 pixels at the middle, its front face towards the camera in a render texture
    // (drawn with the vertical flip); its lower right triangle alone for draw 2.
    GfxBuffer* quad = VertexBuffer({-0.125f, -0.25f, 0.125f, -0.25f, 0.125f, 0.25f, -0.125f, 0.25f}, 8);
    GfxBufferDesc indexDesc;
    indexDesc.size = 12;
    indexDesc.stride = 2;
    indexDesc.target = kGfxBufferTargetIndex;
    GfxBuffer* indices = m_Device->CreateBuffer(indexDesc);
    // Added to the fixture's list, as this test does not delete its buffers itself.
    m_Buffers.push_back(indices);
    // Both triangles run clockwise in the given coordinates; the vertical flip turns them to the
    // front. The first one is the lower right half, which a range of three indices draws alone.
    const uint16_t quadIndices[6] = {0, 2, 1, 0, 3, 2};
    m_Device->UpdateBuffer(indices, quadIndices, 0);
    VertexChannelsInfo layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 2};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    // Two equal entries: draws 0 and 1 each step to the next one, and draws 2 and 3 stay on the
    // second.
    const DrawBuffersBatchGeometryGLES geometries[2] = {{declaration, indices, 1, {quad}},
        {declaration, indices, 1, {quad}}};
    DrawBuffersRange whole = {};
    whole.topology = kTopologyTriangles;
    whole.indexCount = 6;
    whole.vertexCount = 4;
    DrawBuffersRange triangle = whole;
    triangle.indexCount = 3;
    const DrawBuffersRange ranges[4] = {whole, whole, triangle, whole};

    const TextureID white = m_Device->CreateTextureID(), grey = m_Device->CreateTextureID();
    const uint8_t whiteTexel[4] = {255, 255, 255, 255}, greyTexel[4] = {128, 128, 128, 255};
    m_Device->UploadTexture2D(white, 2, whiteTexel, 4, 1, 1, 8, 1, 0);
    m_Device->UploadTexture2D(grey, 2, greyTexel, 4, 1, 1, 8, 1, 0);
    const GfxTextureParams point = {2, 0, 1, 1, 1, 1, 0.0f, 0, 0, 0};
    m_Device->SetTextureParams(white, point);
    m_Device->SetTextureParams(grey, point);
    ASSERT_EQ(Parameters(program).GetTextureParams().size(), 1u);
    const int unit = Parameters(program).GetTextureParams()[0].index;
    // One entry each for draws 0 and 1, used up in this order. Draws 2 and 3 bring none, so grey
    // stays bound for them.
    const GfxTextureParam textures[2] = {{unit, unit, 0, white}, {unit, unit, 0, grey}};

    GfxBufferDesc tintDesc;
    tintDesc.size = 16;
    tintDesc.target = kBufferFlagConstant;
    GfxBuffer* tint = m_Device->CreateBuffer(tintDesc);
    m_Buffers.push_back(tint);
    // The tint is added to the draw's colour: green becomes (0, 1, 1) and yellow becomes white,
    // before the grey texture halves them.
    const float blue[4] = {0, 0, 1, 0};
    m_Device->UpdateBuffer(tint, blue, 0);

    // 0: red quad at the left, white; 1: its own blue tint, grey, five instances in three draws;
    // 2: odd negative scale (culled); 3: yellow quad at the right, the tint and grey texture kept.
    const PerDrawConstants constants[4] = {{{-0.75f, 0.5f, 0, 0}, {1, 0, 0, 1}}, {{-0.625f, -0.5f, 0, 0}, {0, 1, 0, 1}},
        {{0.25f, 0.5f, 0, 0}, {1, 1, 1, 1}}, {{0.75f, 0.5f, 0, 0}, {1, 1, 0, 1}}};
    // Allocated from the job allocator and not freed by this test, unlike the ranges, constants
    // and textures, which are local arrays.
    auto* draws = static_cast<DrawBuffersBatchDrawGLES*>(
        LUDEX_MALLOC(kMemTempJobAlloc, 4 * sizeof(DrawBuffersBatchDrawGLES)));
    draws[0] = {nullptr, kBatchDrawNextGeometryGLES, 1, 1, 0};
    draws[1] = {tint, kBatchDrawNextGeometryGLES | kBatchDrawOwnResourcesGLES, 1, 1, 0};
    draws[2] = {nullptr, kBatchDrawOddNegativeScaleGLES, 1, 0, 0};
    draws[3] = {nullptr, 0, 1, 0, 0};
    DrawBuffersBatchInstancesGLES* shared = MakeShifts({0.0f});
    // One reference for each of the three slots below that hold this block.
    shared->refCount.store(3);
    // A shift of 0.375 is 12 pixels, as the clip range of 2 covers 64 pixels.
    DrawBuffersBatchInstancesGLES* const blocks[4] = {shared, MakeShifts({0, 0.375f, 0.75f, 1.125f, 1.5f}), shared,
        shared};
    DrawBuffersBatchDesc batch = {};
    batch.drawCount = 4;
    batch.draws = draws;
    batch.instanceBlocks = blocks;
    batch.ranges = ranges;
    batch.textures = textures;
    batch.geometries = geometries;
    // The constants are packed here at 32 bytes a draw. The device has to spread them to the
    // aligned stride of at least 64, or every draw after the first would read wrong values.
    batch.perDrawConstants = reinterpret_cast<const uint8_t*>(constants);
    batch.perDrawBufferBinding = materialBinding;
    batch.perDrawConstantsBinding = perDrawBinding;
    batch.instanceDataBinding = instanceBinding;
    batch.perDrawConstantSize = int32_t(sizeof(PerDrawConstants));

    // Begins after the setup, so the check for an empty log covers the batch alone.
    LogCapture log;
    m_Device->GetFrameStats().ResetCounters();
    GLES_SPY(api, glBindBufferRange);
    GLES_SPY(api, glVertexAttribPointer);
    GLCallLog::Get().Clear();
    m_Device->DrawBatchedInstances(&batch);
    // The mirrored draw still counts, because the GPU culls its triangle after the call was
    // issued.
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls, 6u) << "one, three for five instances, one culled, one";
    // The per-draw range is bound once for each of the 4 draws, while the instance range moves
    // with each of the 6 GL draws.
    EXPECT_EQ(GLCallLog::Get().Count("glBindBufferRange"), 10u) << "four per-draw ranges, six instance ranges";
    if (caps.hasBaseVertex)
    {
        // A draw binds its vertex streams before its uniform buffer ranges.
        ASSERT_FALSE(GLCallLog::Get().Calls().empty());
        EXPECT_EQ(GLCallLog::Get().Calls()[0].rfind("glVertexAttribPointer(", 0), 0u) << GLCallLog::Get().Calls()[0];
    }
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
    EXPECT_EQ(api.glGetError(), GLenum(GL_NO_ERROR));
    const std::vector<uint8_t> rows = ReadPixels(kBatchWidth, kBatchHeight);

    // Samples are taken at quad centres: offset (-0.75, 0.5) lands on x = 0.25 / 2 * 64 = 8 and y
    // = 1.5 / 2 * 32 = 24. The last instance of draw 1 is centred on x = 60 and just fits the
    // target.
    EXPECT_EQ(Pixel(rows, 8, 24), (std::vector<int>{255, 0, 0})) << "draw 0";
    // Draw 1's instances: green plus its own blue tint, times grey, 12 pixels apart.
    for (int instance = 0; instance < 5; ++instance)
        EXPECT_EQ(Pixel(rows, 12 + 12 * instance, 8), (std::vector<int>{0, 128, 128})) << "instance " << instance;
    EXPECT_EQ(Pixel(rows, 40, 24), (std::vector<int>{0, 0, 0})) << "draw 2 is mirrored, so culled";
    EXPECT_EQ(Pixel(rows, 56, 24), (std::vector<int>{128, 128, 128})) << "draw 3 keeps the tint and the texture";

    // The rows were read from the bottom up and the picture is stored from the top down, so they
    // are copied in reverse order.
    std::vector<uint8_t> picture(rows.size());
    for (int y = 0; y < kBatchHeight; ++y)
        std::memcpy(&picture[size_t(y) * kBatchWidth * 4], &rows[size_t(kBatchHeight - 1 - y) * kBatchWidth * 4],
            size_t(kBatchWidth) * 4);
    // The process id keeps test processes running side by side from overwriting each other's
    // picture.
    const std::string frame =
        (std::filesystem::temp_directory_path() / ("ludex-batch-" + std::to_string(getpid()) + ".png")).string();
    ASSERT_TRUE(WritePngRGBA(frame, kBatchWidth, kBatchHeight, picture));
    std::string report;
    const GoldenResult result = CompareWithGolden(frame,
        std::string(LudexTestSourcePath("Runtime/GfxDevice/opengles/Tests/Golden")) + "/batched-draws.png", 3, report);
    // A rewritten golden passes too, so that a run that updates it does not fail.
    EXPECT_TRUE(result == GoldenResult::kMatches || result == GoldenResult::kRewritten) << report;
    std::filesystem::remove(frame);
    m_Device->DeleteTexture(white);
    m_Device->DeleteTexture(grey);
}

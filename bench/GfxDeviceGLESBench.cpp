// 10,000 draws of a small indexed mesh with a blend-state and colour change every 10 draws, through
// the OpenGL ES device and through raw GL calls doing the same work, in the same run on Mesa's
// EGL (surfaceless, llvmpipe). Each iteration ends with glFinish in both.
#include <benchmark/benchmark.h>

#include "bench/BenchGLES.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    const int kDrawCount = 10000;
    const int kDrawsPerStateChange = 10;

    const char* const kBenchProgram = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Tint;
layout(location = 0) out mediump vec4 SV_Target0;
void main() { SV_Target0 = _Tint; }
#endif
)";

    struct BenchScene
    {
        GfxDeviceGLES* device = nullptr;
        GlslGpuProgramGLES* program = nullptr;
        GpuProgramParameters* parameters = nullptr;
        GfxBuffer* vertices = nullptr;
        GfxBuffer* indices = nullptr;
        VertexDeclaration* declaration = nullptr;
        DeviceBlendState* blends[2] = {};
        RenderSurfaceHandle target;
        int32_t tintID = -1;
    };
    BenchScene g_Scene;

    const float kQuad[8] = {-0.1f, -0.1f, 0.1f, -0.1f, 0.1f, 0.1f, -0.1f, 0.1f};
    const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

    bool CreateScene()
    {
        g_Scene.device = CreateBenchDeviceGLES();
        if (g_Scene.device == nullptr)
            return false;
        GfxDeviceGLES& device = *g_Scene.device;
        GpuProgramCreateRecord record;
        dynamic_array<uint8_t> source(kMemTempAlloc);
        source.resize_uninitialized(std::strlen(kBenchProgram));
        std::memcpy(source.data(), kBenchProgram, source.size());
        g_Scene.program = static_cast<GlslGpuProgramGLES*>(
            device.CreateGpuProgram(GetGraphicsCaps().supportedShaderTypes[0], source, record));
        g_Scene.parameters = record.parameters;
        record.parameters = nullptr;
        if (g_Scene.program == nullptr || !g_Scene.program->IsSupported())
            return false;
        g_Scene.tintID = PropertyIdFromName("_Tint");

        GfxBufferDesc vertexDesc;
        vertexDesc.size = sizeof(kQuad);
        vertexDesc.stride = 8;
        vertexDesc.target = kGfxBufferTargetVertex;
        g_Scene.vertices = device.CreateBuffer(vertexDesc);
        device.UpdateBuffer(g_Scene.vertices, kQuad, 0);
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(kQuadIndices);
        indexDesc.stride = 2;
        indexDesc.target = kGfxBufferTargetIndex;
        g_Scene.indices = device.CreateBuffer(indexDesc);
        device.UpdateBuffer(g_Scene.indices, kQuadIndices, 0);
        VertexChannelsInfo layout = {};
        layout.channels[0] = ChannelInfo{0, 0, 0, 2};
        g_Scene.declaration = device.GetVertexDeclaration(layout);

        GfxBlendState opaque = MakeDefaultBlendDescriptionGLES();
        GfxBlendState alpha = opaque;
        alpha.renderTarget[0].srcBlend = kBlendSrcAlpha;
        alpha.renderTarget[0].dstBlend = kBlendOneMinusSrcAlpha;
        g_Scene.blends[0] = device.CreateBlendState(opaque);
        g_Scene.blends[1] = device.CreateBlendState(alpha);

        g_Scene.target = device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, -1, 2, 8, 0);
        device.SetRenderTargets(MakeRenderPassSetup(g_Scene.target.object, nullptr));
        device.SetViewport(RectInt(0, 0, 16, 16));
        return true;
    }

    void DestroyScene()
    {
        GfxDeviceGLES* device = g_Scene.device;
        if (device == nullptr)
            return;
        device->DestroyRenderSurface(g_Scene.target);
        device->DeleteBuffer(g_Scene.vertices);
        device->DeleteBuffer(g_Scene.indices);
        device->DestroyGpuProgram(g_Scene.program);
        device->DestroyGpuProgramParameters(g_Scene.parameters);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        LUDEX_DELETE(device, kMemGfxDevice);
    }

    void UseBenchProgram()
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        const uint8_t* data[kShaderTypeCount] = {};
        programs[kShaderVertex] = g_Scene.program;
        parameters[kShaderVertex] = g_Scene.parameters;
        dynamic_array<uint8_t> values(kMemTempAlloc);
        g_Scene.parameters->PrepareValues(nullptr, nullptr, values, 0, nullptr, nullptr);
        data[kShaderVertex] = values.data();
        g_Scene.device->SetShadersThreadable(programs, parameters, data);
    }
}

static void BM_Baseline_RawGL_10000Draws(benchmark::State& state)
{
    if (g_Scene.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    GfxDeviceGLES& device = *g_Scene.device;
    ApiGLES& api = device.GetApi();
    // Bring the pass and the program up once through the device, then leave the device alone.
    UseBenchProgram();
    device.DrawProcedural(kTopologyTriangles, 0, 1);
    api.glFinish();
    const GLuint program = g_Scene.program->GetCurrentVariant().program;
    const GLint tint = g_Scene.program->GetCurrentVariant().uniformLocations[0];
    // Made once and kept, as the device keeps its buffers: every call of this function (the
    // warm-up's and each measuring round's) draws from the same, already used buffers.
    static GLuint vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
    if (vertexArray == 0)
    {
        api.glGenVertexArrays(1, &vertexArray);
        api.glBindVertexArray(vertexArray);
        api.glGenBuffers(1, &vertexBuffer);
        api.glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        api.glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
        api.glEnableVertexAttribArray(0);
        api.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        api.glGenBuffers(1, &indexBuffer);
        api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        api.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kQuadIndices), kQuadIndices, GL_STATIC_DRAW);
    }
    api.glBindVertexArray(vertexArray);
    api.glUseProgram(program);
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDrawCount; ++draw)
        {
            if (draw % kDrawsPerStateChange == 0)
            {
                const int phase = (draw / kDrawsPerStateChange) & 1;
                if (phase)
                {
                    api.glEnable(GL_BLEND);
                    api.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
                }
                else
                    api.glDisable(GL_BLEND);
                const float color[4] = {phase ? 1.0f : 0.5f, 0.25f, 0.5f, 1.0f};
                api.glUniform4fv(tint, 1, color);
            }
            api.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        api.glFinish();
    }
    api.glBindVertexArray(0);
    device.InvalidateState();
    state.SetItemsProcessed(state.iterations() * kDrawCount);
}
BENCHMARK(BM_Baseline_RawGL_10000Draws)->Unit(benchmark::kMillisecond);

static void BM_Device_10000Draws(benchmark::State& state)
{
    if (g_Scene.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    GfxDeviceGLES& device = *g_Scene.device;
    UseBenchProgram();
    ShaderPropertySheet sheets[2];
    sheets[0].SetVector(g_Scene.tintID, Vector4f(0.5f, 0.25f, 0.5f, 1.0f));
    sheets[1].SetVector(g_Scene.tintID, Vector4f(1.0f, 0.25f, 0.5f, 1.0f));
    DrawBuffersRange range = {};
    range.topology = kTopologyTriangles;
    range.indexCount = 6;
    range.vertexCount = 4;
    const uint32_t strides[1] = {8};
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDrawCount; ++draw)
        {
            if (draw % kDrawsPerStateChange == 0)
            {
                const int phase = (draw / kDrawsPerStateChange) & 1;
                device.SetBlendState(g_Scene.blends[phase]);
                device.SetShaderPropertiesCopied(sheets[phase]);
            }
            device.DrawBuffers(g_Scene.indices, &g_Scene.vertices, strides, 1, &range, 1, g_Scene.declaration);
        }
        device.GetApi().glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDrawCount);
}
BENCHMARK(BM_Device_10000Draws)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    const bool ready = CreateScene();
    RunGLESBenchmarks(&argc, argv, ready, "BM_Device_10000Draws", "BM_Baseline_RawGL_10000Draws");
    DestroyScene();
    RunAllCleanups();
    GetMemoryManager().ThreadCleanup();
    return 0;
}

// 10,000 quads drawn through immediate mode on the OpenGL ES device against one raw GL draw of the
// same vertices (as indexed triangles) from one buffer uploaded once, in the same run on Mesa's EGL
// (surfaceless, llvmpipe). Each iteration ends with glFinish in both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/DrawImmediate.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "bench/BenchGLES.h"

namespace
{
    const int kQuadCount = 10000;
    const int kGrid = 100;

    const char* const kQuadProgram = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 SV_Target0;
void main() { SV_Target0 = vec4(1.0, 0.5, 0.25, 1.0); }
#endif
)";

    struct QuadScene
    {
        GfxDeviceGLES* device = nullptr;
        GlslGpuProgramGLES* program = nullptr;
        GpuProgramParameters* parameters = nullptr;
        RenderSurfaceHandle target;
        std::vector<DrawImmediateVertex> vertices;  // four per quad
    };
    QuadScene g_Quads;

    bool CreateQuadScene()
    {
        g_Quads.device = CreateBenchDeviceGLES();
        if (g_Quads.device == nullptr)
            return false;
        GfxDeviceGLES& device = *g_Quads.device;
        GpuProgramCreateRecord record;
        dynamic_array<uint8_t> source(kMemTempAlloc);
        source.resize_uninitialized(std::strlen(kQuadProgram));
        std::memcpy(source.data(), kQuadProgram, source.size());
        g_Quads.program = static_cast<GlslGpuProgramGLES*>(
            device.CreateGpuProgram(GetGraphicsCaps().supportedShaderTypes[0], source, record));
        g_Quads.parameters = record.parameters;
        record.parameters = nullptr;
        if (g_Quads.program == nullptr || !g_Quads.program->IsSupported())
            return false;
        g_Quads.target = device.CreateRenderColorSurface(device.CreateTextureID(), 64, 64, 1, 1, -1, 2, 8, 0);
        device.SetRenderTargets(MakeRenderPassSetup(g_Quads.target.object, nullptr));
        device.SetViewport(RectInt(0, 0, 64, 64));

        // A 100x100 grid of small quads over the target.
        const float cell = 2.0f / kGrid;
        for (int q = 0; q < kQuadCount; ++q)
        {
            const int column = q % kGrid, row = q / kGrid;
            const float x0 = -1 + float(column) * cell, y0 = -1 + float(row) * cell;
            const float corners[4][2] = {{x0, y0}, {x0 + cell, y0}, {x0 + cell, y0 + cell}, {x0, y0 + cell}};
            for (const auto& corner : corners)
            {
                DrawImmediateVertex vertex = {};
                vertex.position[0] = corner[0];
                vertex.position[1] = corner[1];
                vertex.color[0] = vertex.color[1] = vertex.color[2] = vertex.color[3] = 1;
                g_Quads.vertices.push_back(vertex);
            }
        }
        return true;
    }

    void DestroyQuadScene()
    {
        GfxDeviceGLES* device = g_Quads.device;
        if (device == nullptr)
            return;
        device->DestroyRenderSurface(g_Quads.target);
        device->DestroyGpuProgram(g_Quads.program);
        device->DestroyGpuProgramParameters(g_Quads.parameters);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        LUDEX_DELETE(device, kMemGfxDevice);
    }

    void UseQuadProgram()
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        const uint8_t* data[kShaderTypeCount] = {};
        programs[kShaderVertex] = g_Quads.program;
        parameters[kShaderVertex] = g_Quads.parameters;
        dynamic_array<uint8_t> values(kMemTempAlloc);
        g_Quads.parameters->PrepareValues(nullptr, nullptr, values, 0, nullptr, nullptr);
        data[kShaderVertex] = values.data();
        g_Quads.device->SetShadersThreadable(programs, parameters, data);
    }

    void DrawImmediateQuads(GfxDeviceGLES& device)
    {
        device.ImmediateBegin(kPrimitiveQuads, 1);
        for (const DrawImmediateVertex& vertex : g_Quads.vertices)
            device.ImmediateVertex(vertex.position[0], vertex.position[1], vertex.position[2]);
        device.ImmediateEnd();
    }
}

static void BM_Baseline_RawGL_OneDrawOf10000Quads(benchmark::State& state)
{
    if (g_Quads.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    GfxDeviceGLES& device = *g_Quads.device;
    ApiGLES& api = device.GetApi();
    // Bring the pass and the program up once through the device, then leave the device alone.
    UseQuadProgram();
    device.DrawProcedural(kTopologyTriangles, 0, 1);
    api.glFinish();
    std::vector<uint16_t> indices;
    for (uint32_t q = 0; q < kQuadCount; ++q)
    {
        const uint16_t base = static_cast<uint16_t>(q * 4);
        for (uint16_t offset : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<uint16_t>(base + offset));
    }
    GLuint vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
    api.glGenVertexArrays(1, &vertexArray);
    api.glBindVertexArray(vertexArray);
    api.glGenBuffers(1, &vertexBuffer);
    api.glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    api.glBufferData(GL_ARRAY_BUFFER, g_Quads.vertices.size() * sizeof(DrawImmediateVertex), g_Quads.vertices.data(),
        GL_STATIC_DRAW);
    api.glEnableVertexAttribArray(0);
    api.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(DrawImmediateVertex), nullptr);
    api.glGenBuffers(1, &indexBuffer);
    api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    api.glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 2, indices.data(), GL_STATIC_DRAW);
    api.glUseProgram(g_Quads.program->GetCurrentVariant().program);
    // Warm-up: the first draw pays for the driver's set-up.
    api.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
    api.glFinish();
    for (auto _ : state)
    {
        api.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        api.glFinish();
    }
    api.glDeleteBuffers(1, &vertexBuffer);
    api.glDeleteBuffers(1, &indexBuffer);
    api.glDeleteVertexArrays(1, &vertexArray);
    device.InvalidateState();
    state.SetItemsProcessed(state.iterations() * kQuadCount);
}
BENCHMARK(BM_Baseline_RawGL_OneDrawOf10000Quads)->Unit(benchmark::kMillisecond)->Repetitions(5);

static void BM_Immediate_10000Quads(benchmark::State& state)
{
    if (g_Quads.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    GfxDeviceGLES& device = *g_Quads.device;
    UseQuadProgram();
    DrawImmediateQuads(device);  // warm-up: the dynamic buffer reaches its size
    device.GetApi().glFinish();
    for (auto _ : state)
    {
        DrawImmediateQuads(device);
        device.GetApi().glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kQuadCount);
}
BENCHMARK(BM_Immediate_10000Quads)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    const bool ready = CreateQuadScene();
    RunGLESBenchmarks(&argc, argv, ready, "BM_Immediate_10000Quads", "BM_Baseline_RawGL_OneDrawOf10000Quads");
    DestroyQuadScene();
    RunAllCleanups();
    GetMemoryManager().ThreadCleanup();
    return 0;
}

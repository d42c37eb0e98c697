// 10,000 quads drawn through immediate mode and through the dynamic batcher (10,000 render nodes of
// one quad mesh, transformed on job workers) on the OpenGL ES device, against one raw GL draw of the
// same vertices (as indexed triangles, in the layout each path writes) from one buffer uploaded once,
// in the same run on Mesa's EGL (surfaceless, llvmpipe). Each iteration ends with glFinish.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/DrawImmediate.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/BatchRendering.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "bench/BenchGLES.h"

namespace
{
    // Must equal kGrid * kGrid for the grid to fill the target. The raw draws index four vertices
    // per quad with 16 bits, which limits this to 16,384 quads.
    const int kQuadCount = 10000;
    const int kGrid = 100;

    // Only the position's x and y are used and the colour is constant, so the paths differ in how
    // vertices reach the GPU and not in shading. CheckQuadsDrawn expects this colour: 1.0 reads
    // back as 255 and 0.5 as 127 or 128.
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

    // Built once by CreateQuadScene, used by all four benchmarks and released by DestroyQuadScene.
    // A null device means there is no context, and the benchmarks test for that before touching
    // anything else.
    struct QuadScene
    {
        GfxDeviceGLES* device = nullptr;
        GlslGpuProgramGLES* program = nullptr;
        GpuProgramParameters* parameters = nullptr;
        RenderSurfaceHandle target;
        std::vector<DrawImmediateVertex> vertices;  // four per quad
        // The batcher's scene: one unit quad mesh drawn by 10,000 nodes placed on the grid.
        SharedMeshData* mesh = nullptr;
        GfxBuffer* meshBuffer = nullptr;
        RenderNodeQueue* nodes = nullptr;
        std::vector<BatchRenderEntry> entries;
    };
    QuadScene g_Quads;
    void CreateBatchScene(float cell);

    bool CreateQuadScene()
    {
        g_Quads.device = CreateBenchDeviceGLES();
        if (g_Quads.device == nullptr)
            return false;
        GfxDeviceGLES& device = *g_Quads.device;
        g_Quads.program = CreateBenchProgramGLES(device, kQuadProgram, g_Quads.parameters);
        if (g_Quads.program == nullptr)
            return false;
        // The 64x64 size is repeated in the viewport here and in UseQuadProgram, and
        // CheckQuadsDrawn reads the pixel at its middle; change them together.
        g_Quads.target = device.CreateRenderColorSurface(device.CreateTextureID(), 64, 64, 1, 1, -1, 2, 8, 0);
        device.SetRenderTargets(MakeRenderPassSetup(g_Quads.target.object, nullptr));
        device.SetViewport(RectInt(0, 0, 64, 64));

        // A 100x100 grid of small quads over the target.
        const float cell = 2.0f / kGrid;
        for (int q = 0; q < kQuadCount; ++q)
        {
            // Quads run row by row from the bottom left of clip space. Quad 250 has column 50 and
            // row 2, so with cell = 0.02 its corner is x0 = -1 + 50 * 0.02 = 0 and y0 = -1 + 2 *
            // 0.02 = -0.96.
            const int column = q % kGrid, row = q / kGrid;
            const float x0 = -1 + float(column) * cell, y0 = -1 + float(row) * cell;
            // Corners go round the quad, the order that both kPrimitiveQuads and the 0, 1, 2, 0,
            // 2, 3 index pattern rely on.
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
        CreateBatchScene(cell);
        return true;
    }

    // Callback that RenderBatch uses to get the mesh to draw. It ignores the node and the other
    // arguments because all nodes share one mesh; only their matrices differ. The stride of 12 is
    // one position of three floats and must match the buffer made in CreateBatchScene.
    bool SetupBenchQuadMesh(const RenderNode*, uint32_t, uint32_t, void*, BatchRenderingMesh& out)
    {
        out.data = g_Quads.mesh;
        out.batchable = true;
        out.draw.vertexBuffers[0] = g_Quads.meshBuffer;
        out.draw.strides[0] = 12;
        out.draw.streamCount = 1;
        out.channelSubset = 1;
        return true;
    }

    // Builds the same grid as the vertex list, but as one unit quad plus a matrix per node. The
    // quad's corner is at the origin, so scaling by `cell` and moving by the cell's corner gives
    // the positions computed in CreateQuadScene; the two formulas must stay in step for the
    // comparison to hold.
    void CreateBatchScene(float cell)
    {
        SharedMeshData* mesh = SharedMeshData::Create(kMemGeometry);
        mesh->vertexData.Resize(4, 1u << kVertexPosition, 0, kVertexStreamsAllInStream0, kDefaultChannelFormats);
        const Vector3f corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        StridedPointer positions = mesh->vertexData.GetChannelData(kVertexPosition, 0);
        // Copied one vertex at a time because the channel's stride comes from the vertex data's
        // layout and need not be the size of a Vector3f.
        for (int v = 0; v < 4; ++v)
            std::memcpy(positions.data + size_t(v) * positions.stride, &corners[v], sizeof(Vector3f));
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        // The index buffer is sized in bytes: six 16-bit indices take 12.
        mesh->indexBuffer.resize_uninitialized(sizeof(indices));
        std::memcpy(mesh->indexBuffer.data(), indices, sizeof(indices));
        SubMesh subMesh;
        subMesh.indexCount = 6;
        subMesh.vertexCount = 4;
        mesh->subMeshes.push_back(subMesh);
        g_Quads.mesh = mesh;
        GfxBufferDesc desc;
        // Four positions of 12 bytes each.
        desc.size = 48;
        desc.stride = 12;
        desc.target = kGfxBufferTargetVertex;
        g_Quads.meshBuffer = g_Quads.device->CreateBuffer(desc);

        g_Quads.nodes = LUDEX_NEW(RenderNodeQueue, kMemRenderer)();
        for (uint32_t q = 0; q < uint32_t(kQuadCount); ++q)
        {
            RenderNode& node = g_Quads.nodes->Add();
            // The matrix maps a mesh x to cell * x plus element (0, 3), and y likewise with (1,
            // 3). For node 250 the mesh corner (1, 1) lands at (0.02, -0.94).
            node.worldMatrix.SetScale(Vector3f(cell, cell, 1.0f));
            const uint32_t column = q % kGrid, row = q / kGrid;
            node.worldMatrix.Get(0, 3) = -1 + float(column) * cell;
            node.worldMatrix.Get(1, 3) = -1 + float(row) * cell;
            // Entry q names node q, which holds because nodes are added in the same order,
            // starting from an empty queue.
            g_Quads.entries.push_back(BatchRenderEntry{q, 0, {0, 0}});
        }
    }

    // Does nothing if no device was created. Objects made through the device are released while it
    // still exists, so the device goes last. The nodes are deleted with the same memory label they
    // were allocated with.
    void DestroyQuadScene()
    {
        GfxDeviceGLES* device = g_Quads.device;
        if (device == nullptr)
            return;
        LUDEX_DELETE(g_Quads.nodes, kMemRenderer);
        if (g_Quads.meshBuffer)
            device->DeleteBuffer(g_Quads.meshBuffer);
        if (g_Quads.mesh)
            g_Quads.mesh->Release();
        device->DestroyRenderSurface(g_Quads.target);
        device->DestroyGpuProgram(g_Quads.program);
        device->DestroyGpuProgramParameters(g_Quads.parameters);
        DestroyCurrentDeviceGLES(g_Quads.device);
    }

    // Sets everything a draw of the quads needs: target, viewport, program with its parameter
    // values, and raster state. The raw path calls it once; the immediate and batcher paths call
    // it for each frame, so its cost is part of their timings.
    void UseQuadProgram()
    {
        // Every run draws into the target (the device may have gone back to the default one since).
        g_Quads.device->SetRenderTargets(MakeRenderPassSetup(g_Quads.target.object, nullptr));
        g_Quads.device->SetViewport(RectInt(0, 0, 64, 64));
        // One program object holds both GLSL stages, so only the vertex slot is filled and the
        // others stay null.
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        const uint8_t* data[kShaderTypeCount] = {};
        programs[kShaderVertex] = g_Quads.program;
        parameters[kShaderVertex] = g_Quads.parameters;
        // `data` points into this array, so it has to stay alive and unresized until
        // SetShadersThreadable has been called.
        dynamic_array<uint8_t> values(kMemTempAlloc);
        g_Quads.parameters->PrepareValues(nullptr, nullptr, values, 0, nullptr, nullptr);
        data[kShaderVertex] = values.data();
        g_Quads.device->SetShadersThreadable(programs, parameters, data);
        // The grid's quads wind counter-clockwise: draw both faces (the raw draw shares this state).
        GfxRasterState noCull = MakeDefaultRasterDescriptionGLES();
        noCull.cullMode = kCullOff;
        g_Quads.device->SetRasterState(g_Quads.device->CreateRasterState(noCull));
    }

    // The quads cover the target: cleared black before a run, it must read the quads' colour after.
    void ClearQuadTarget(GfxDeviceGLES& device)
    {
        // Clears whichever framebuffer is bound for drawing. The benchmarks call this after their
        // warm-up, so that pixels left by the warm-up cannot make CheckQuadsDrawn pass.
        ApiGLES& api = device.GetApi();
        api.glClearColor(0, 0, 0, 0);
        api.glClear(GL_COLOR_BUFFER_BIT);
    }

    // Samples one pixel and marks the run as failed if its colour is wrong. Pixel (32, 32) has its
    // centre at 0.0156 in clip space, between 0 and 0.02, so it belongs to column 50 of row 50,
    // quad 5050. It runs after the timed loop, as a read-back would stall the pipeline.
    void CheckQuadsDrawn(benchmark::State& state, GfxDeviceGLES& device)
    {
        // Read from the target the draws went to, whatever the read binding was left at.
        ApiGLES& api = device.GetApi();
        GLint drawn = 0, read = 0;
        api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
        api.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(drawn));
        // Starts at zero, so a read that writes nothing fails the check below.
        uint8_t pixel[4] = {};
        api.glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // Puts the read binding back as it was found, so the device's view of it still holds.
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
        // Green is 0.5 * 255 = 127.5, so a small range is accepted for rounding; red must be
        // exact. A target still black fails on red.
        if (pixel[0] != 255 || pixel[1] < 120 || pixel[1] > 135)
            state.SkipWithError("the quads were not drawn");
    }

    // `before` is the draw count taken after the warm-up, so warm-up draws are left out: 300 more
    // draws over 100 iterations give 3 per frame. The maximum with 1 avoids dividing by zero when
    // no iteration ran.
    void CountDrawsPerFrame(benchmark::State& state, GfxDeviceGLES& device, uint64_t before)
    {
        CheckQuadsDrawn(state, device);
        state.counters["draws_per_frame"] = double(device.GetFrameStats().drawCalls - before) /
            double(std::max<int64_t>(state.iterations(), 1));
    }

    void DrawImmediateQuads(GfxDeviceGLES& device)
    {
        device.ImmediateBegin(kPrimitiveQuads, 1);
        // Every four vertices in a row form a quad, which makes 40,000 calls a frame. Only
        // positions are passed on, and the shader reads nothing else.
        for (const DrawImmediateVertex& vertex : g_Quads.vertices)
            device.ImmediateVertex(vertex.position[0], vertex.position[1], vertex.position[2]);
        device.ImmediateEnd();
    }
}

namespace
{
    // One raw GL draw an iteration of the grid's quads as indexed triangles, from one buffer of
    // `stride`-byte vertices (the position first) uploaded once.
    void RunRawQuadDraws(benchmark::State& state, const void* vertices, size_t stride)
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
            // The highest index is 9,999 * 4 + 3 = 39,999, which fits in 16 bits.
            const uint16_t base = static_cast<uint16_t>(q * 4);
            for (uint16_t offset : {0, 1, 2, 0, 2, 3})
                indices.push_back(static_cast<uint16_t>(base + offset));
        }
        GLuint vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
        // A vertex array of its own records the attribute layout and the index buffer binding, so
        // it must be bound before both are set and the device's own vertex arrays are left as they
        // were.
        api.glGenVertexArrays(1, &vertexArray);
        api.glBindVertexArray(vertexArray);
        api.glGenBuffers(1, &vertexBuffer);
        api.glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        // Uploads 3,520,000 bytes with the 88-byte stride and 480,000 with the 12-byte one.
        // glBufferData copies the data, so the caller's array is not needed by the draws.
        api.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(kQuadCount) * 4 * stride), vertices, GL_STATIC_DRAW);
        api.glEnableVertexAttribArray(0);
        // Three floats at the start of each vertex; the stride skips whatever follows the
        // position.
        api.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), nullptr);
        api.glGenBuffers(1, &indexBuffer);
        api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        api.glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 2, indices.data(), GL_STATIC_DRAW);
        api.glUseProgram(g_Quads.program->GetCurrentVariant().program);
        // Warm-up: the first draw pays for the driver's set-up.
        api.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        api.glFinish();
        // Cleared once, outside the loop: the timed part holds just the draw and the finish.
        ClearQuadTarget(device);
        for (auto _ : state)
        {
            api.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
            api.glFinish();
        }
        // Called directly instead of through CountDrawsPerFrame, because these draws bypass the
        // device and its draw count.
        CheckQuadsDrawn(state, device);
        api.glDeleteBuffers(1, &vertexBuffer);
        api.glDeleteBuffers(1, &indexBuffer);
        api.glDeleteVertexArrays(1, &vertexArray);
        // The calls above changed the program, buffer and vertex array bindings behind the
        // device's back. It must not rely on its remembered state when a later benchmark draws
        // through it.
        device.InvalidateState();
        state.SetItemsProcessed(state.iterations() * kQuadCount);
    }
}

// The vertices immediate mode writes (88 bytes each).
static void BM_Baseline_RawGL_OneDrawOf10000Quads(benchmark::State& state)
{
    RunRawQuadDraws(state, g_Quads.vertices.data(), sizeof(DrawImmediateVertex));
}
BENCHMARK(BM_Baseline_RawGL_OneDrawOf10000Quads)->Unit(benchmark::kMillisecond);

// The vertices the batcher writes: positions alone (12 bytes each).
static void BM_Baseline_RawGL_OneDrawOf10000PositionQuads(benchmark::State& state)
{
    // The same quads in the same order, cut down to the position, so the difference between the
    // two raw rows is the vertex size.
    std::vector<Vector3f> positions;
    positions.reserve(g_Quads.vertices.size());
    for (const DrawImmediateVertex& vertex : g_Quads.vertices)
        positions.push_back(Vector3f(vertex.position[0], vertex.position[1], vertex.position[2]));
    RunRawQuadDraws(state, positions.data(), sizeof(Vector3f));
}
BENCHMARK(BM_Baseline_RawGL_OneDrawOf10000PositionQuads)->Unit(benchmark::kMillisecond);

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
    ClearQuadTarget(device);
    // Read after the warm-up and before the loop, as CountDrawsPerFrame needs.
    const uint64_t before = device.GetFrameStats().drawCalls;
    for (auto _ : state)
    {
        UseQuadProgram();  // a new frame starts on the default target
        DrawImmediateQuads(device);
        EndBenchFrameGLES(device);
        device.GetApi().glFinish();
    }
    CountDrawsPerFrame(state, device, before);
    state.SetItemsProcessed(state.iterations() * kQuadCount);
}
BENCHMARK(BM_Immediate_10000Quads)->Unit(benchmark::kMillisecond);

static void BM_DynamicBatcher_10000Quads(benchmark::State& state)
{
    if (g_Quads.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    GfxDeviceGLES& device = *g_Quads.device;
    UseQuadProgram();
    BatchRenderingPass pass;
    pass.dynamicBatching = true;
    // One lambda serves the warm-up and the timed frames, so both take exactly the same path.
    auto draw = [&device, &pass] {
        UseQuadProgram();  // a new frame starts on the default target
        RenderBatch(*g_Quads.nodes, g_Quads.entries.data(), int(g_Quads.entries.size()), pass, 1, &SetupBenchQuadMesh,
            nullptr);
        EndBenchFrameGLES(device);
        device.GetApi().glFinish();
    };
    draw();  // warm-up: the dynamic buffers reach their size
    ClearQuadTarget(device);
    const uint64_t before = device.GetFrameStats().drawCalls;
    for (auto _ : state)
        draw();
    CountDrawsPerFrame(state, device, before);
    state.SetItemsProcessed(state.iterations() * kQuadCount);
}
BENCHMARK(BM_DynamicBatcher_10000Quads)->Unit(benchmark::kMillisecond);

// The job system starts before the benchmarks because the batcher transforms its quads on the
// workers, and it stops only after the scene is gone. A failed scene is passed on through `ready`
// instead of ending the program here.
int main(int argc, char** argv)
{
    // The final 0 keeps a value already set in the environment. This has to come before
    // CreateQuadScene brings up the GL context, so that llvmpipe sees it.
    setenv("LP_NUM_THREADS", "2", 0);
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    CreateJobQueue("Job", "Worker", 3);
    CreateBatchedJobs();
    const bool ready = CreateQuadScene();
    // Each pair names a benchmark and its baseline with the same vertex layout. The strings must
    // match the registered function names.
    RunGLESBenchmarks(&argc, argv, ready,
        {{"BM_Immediate_10000Quads", "BM_Baseline_RawGL_OneDrawOf10000Quads"},
            {"BM_DynamicBatcher_10000Quads", "BM_Baseline_RawGL_OneDrawOf10000PositionQuads"}});
    DestroyQuadScene();
    StopJobSystem();
    DestroyJobSystem();
    RunAllCleanups();
    GetMemoryManager().ThreadCleanup();
    return 0;
}

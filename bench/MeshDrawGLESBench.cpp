// One 100,000-vertex mesh drawn per frame through its mesh renderer (transforms updated, the render
// node prepared from the renderer, the node's draw callback issuing the draw from the mesh's device
// buffers) against a raw GL program drawing the same vertex and index bytes from buffers of its own,
// in the same run on Mesa's EGL (surfaceless, llvmpipe). Each iteration ends with glFinish in both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "bench/BenchGLES.h"
#include "bench/BenchObjectModel.h"

namespace
{
    // 400 by 250 gives the 100,000 vertices of the benchmarks' names, too many for 16-bit indices,
    // which end at 65,535.
    const int kColumns = 400;
    const int kRows = 250;
    const int kVertexCount = kColumns * kRows;

    // Positions from 0 to 1 become -0.9 to 0.9 in clip space, so the grid spans 90% of the target
    // each way, about 81% of its pixels. The colour passes through with its alpha, which
    // CheckMeshDrawn relies on.
    const char* const kMeshBenchProgram = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
out mediump vec4 vs_COLOR0;
void main() { gl_Position = vec4(in_POSITION0.xy * 1.8 - 0.9, 0.0, 1.0); vs_COLOR0 = in_COLOR0; }
#endif
#ifdef FRAGMENT
precision mediump float;
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 SV_Target0;
void main() { SV_Target0 = vs_COLOR0; }
#endif
)";

    // Shared by both benchmarks: filled once before they run and released after. A null device
    // makes each benchmark skip itself.
    struct MeshBenchScene
    {
        GfxDeviceGLES* device = nullptr;
        GlslGpuProgramGLES* program = nullptr;
        GpuProgramParameters* parameters = nullptr;
        RenderSurfaceHandle target;
        Mesh* mesh = nullptr;
        GameObject* object = nullptr;
        MeshRenderer* renderer = nullptr;
    };
    MeshBenchScene g_Mesh;

    // A grid over the unit square, one colour per row, in two triangles per cell (32-bit indices).
    void FillGridMesh(Mesh& mesh)
    {
        std::vector<Vector3f> positions;
        std::vector<ColorRGBA32> colors;
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x)
            {
                // Dividing by the count less one puts the last column and row exactly at 1.
                positions.push_back(Vector3f(float(x) / float(kColumns - 1), float(y) / float(kRows - 1), 0.0f));
                // Red wraps after column 255 (column 300 gets 44) and green is the row, at most
                // 249. Alpha is 255 throughout, so a covered pixel differs from the cleared target
                // whatever its colour.
                colors.push_back(ColorRGBA32(uint8_t(x), uint8_t(y), 128, 255));
            }
        std::vector<uint32_t> indices;
        for (int y = 0; y + 1 < kRows; ++y)
            for (int x = 0; x + 1 < kColumns; ++x)
            {
                // The corners of a cell: a and b on row y, c and d on the row above it in y. The
                // first cell has 0, 1, 400 and 401, giving triangles 0, 1, 401 and 0, 401, 400.
                // The loops stop one short of the last row and column, so there are 249 * 399
                // cells and 596,106 indices.
                const uint32_t a = uint32_t(y * kColumns + x), b = a + 1, c = a + kColumns, d = c + 1;
                for (uint32_t index : {a, b, d, a, d, c})
                    indices.push_back(index);
            }
        // Set ahead of the indices, which go up to 99,999. The raw side's GL_UNSIGNED_INT draw
        // depends on this format too.
        mesh.SetIndexFormat(kIndexFormat32);
        mesh.SetVertices(positions.data(), uint32_t(positions.size()));
        mesh.SetColors(colors.data(), uint32_t(colors.size()));
        mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, Mesh::kTopologyTriangles, 0, 0);
        mesh.RecalculateBounds();
    }

    // Stops at the first step that fails and leaves what was made so far in g_Mesh, where
    // DestroyMeshBenchScene looks for it.
    bool CreateMeshBenchScene()
    {
        g_Mesh.device = CreateBenchDeviceGLES();
        if (g_Mesh.device == nullptr)
            return false;
        GfxDeviceGLES& device = *g_Mesh.device;
        g_Mesh.program = CreateBenchProgramGLES(device, kMeshBenchProgram, g_Mesh.parameters);
        if (g_Mesh.program == nullptr)
            return false;
        g_Mesh.target = device.CreateRenderColorSurface(device.CreateTextureID(), 256, 256, 1, 1, -1, 2, 8, 0);
        g_Mesh.mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        FillGridMesh(*g_Mesh.mesh);
        g_Mesh.object = &CreateGameObject("mesh", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        // The filter is given the mesh by instance ID, so the mesh must exist before this step.
        g_Mesh.object->QueryComponent<MeshFilter>()->SetSharedMesh(g_Mesh.mesh->GetInstanceID());
        g_Mesh.renderer = g_Mesh.object->QueryComponent<MeshRenderer>();
        return g_Mesh.mesh->GetVertexCount() == uint32_t(kVertexCount);
    }

    // Goes from user to used: the object that refers to the mesh, the mesh, the device's surface
    // and program, and the device last, since the calls before it need it. Without a device only
    // the objects are destroyed.
    void DestroyMeshBenchScene()
    {
        if (g_Mesh.object)
            DestroyObjectHighLevel(g_Mesh.object);
        if (g_Mesh.mesh)
            Object::DestroyObject(g_Mesh.mesh);
        GfxDeviceGLES* device = g_Mesh.device;
        if (device == nullptr)
            return;
        device->DestroyRenderSurface(g_Mesh.target);
        device->DestroyGpuProgram(g_Mesh.program);
        device->DestroyGpuProgramParameters(g_Mesh.parameters);
        DestroyGfxDevice();
    }

    // The target, both faces and the program, through the device, as both sides draw with them.
    void UseMeshBenchProgram()
    {
        GfxDeviceGLES& device = *g_Mesh.device;
        device.SetRenderTargets(MakeRenderPassSetup(g_Mesh.target.object, nullptr));
        device.SetViewport(RectInt(0, 0, 256, 256));
        GfxRasterState noCull = MakeDefaultRasterDescriptionGLES();
        // With culling off the triangles are drawn whichever way they wind.
        noCull.cullMode = kCullOff;
        device.SetRasterState(device.CreateRasterState(noCull));
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        const uint8_t* data[kShaderTypeCount] = {};
        // Only the vertex slot is filled: the one GL program holds both stages.
        programs[kShaderVertex] = g_Mesh.program;
        parameters[kShaderVertex] = g_Mesh.parameters;
        dynamic_array<uint8_t> values(kMemTempAlloc);
        g_Mesh.parameters->PrepareValues(nullptr, nullptr, values, 0, nullptr, nullptr);
        // Taken after PrepareValues, which may resize the array and so move its storage. The array
        // must also outlive the call below, which reads through this pointer.
        data[kShaderVertex] = values.data();
        device.SetShadersThreadable(programs, parameters, data);
    }

    void ClearMeshTarget(ApiGLES& api)
    {
        // Alpha 0 marks a pixel that nothing has drawn, the opposite of the mesh's 255.
        api.glClearColor(0, 0, 0, 0);
        api.glClear(GL_COLOR_BUFFER_BIT);
    }

    // The grid covers most of the target: most pixels must be lit after a run.
    void CheckMeshDrawn(benchmark::State& state, ApiGLES& api)
    {
        // glReadPixels reads the read framebuffer, which need not be the one drawn to. The draw
        // framebuffer is bound for reading, and the earlier read binding is put back afterwards so
        // the GL state stays as it was.
        GLint drawn = 0, read = 0;
        api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
        api.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(drawn));
        std::vector<uint8_t> pixels(256 * 256 * 4);
        api.glReadPixels(0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
        size_t lit = 0;
        // Every fourth byte is an alpha. About 53,000 of the 65,536 pixels should be lit, well
        // above the limit of 32,768 below.
        for (size_t i = 0; i < pixels.size(); i += 4)
            lit += pixels[i + 3] != 0 ? 1 : 0;
        if (lit < 256 * 256 / 2)
            state.SkipWithError("the mesh was not drawn");
    }

    // One frame of the mesh path: transforms, the renderer's node, its draw.
    void DrawMeshFrame(RenderNodeQueue& queue)
    {
        // Transforms are brought up to date first, since the node takes its world matrix from the
        // renderer.
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        // Emptied each frame, so the nodes of earlier frames don't pile up in a queue that is used
        // again.
        queue.Clear(true);
        const int32_t node = g_Mesh.renderer->AddAsRenderNode(queue);
        // A negative index means the renderer gave no node. The frame then draws nothing, and
        // CheckMeshDrawn reports it at the end of the run.
        if (node < 0)
            return;
        UseMeshBenchProgram();
        g_Mesh.device->SetWorldMatrixAndType(queue[size_t(node)].worldMatrix, 0);
        // The callback issues the draw, so the target, program and world matrix have to be set by
        // now.
        queue[size_t(node)].drawCallback(queue.GetNodes(), uint32_t(node), 0, 0);
    }
}

static void BM_Baseline_RawGL_Mesh100000Vertices(benchmark::State& state)
{
    if (g_Mesh.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    GfxDeviceGLES& device = *g_Mesh.device;
    ApiGLES& api = device.GetApi();
    // One frame of the mesh path first: the device binds the target and viewport at a draw.
    {
        RenderNodeQueue queue;
        DrawMeshFrame(queue);
        api.glFinish();
    }
    // The mesh's own vertex and index bytes, in buffers of this side.
    SharedMeshData* geometry = g_Mesh.mesh->AcquireSharedMeshData();
    // These references point into the shared data and hold only until Release below. glBufferData
    // copies the bytes, so the data can go once both buffers are filled and the index count is
    // read.
    const VertexData& vertexData = geometry->vertexData;
    const ChannelInfo& position = vertexData.GetChannels().channels[kVertexPosition];
    const ChannelInfo& color = vertexData.GetChannels().channels[kVertexColor];
    const StreamInfo& positions = vertexData.GetStream(position.stream);
    const StreamInfo& colors = vertexData.GetStream(color.stream);
    UseMeshBenchProgram();
    GLuint vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
    // The attribute layouts and the index buffer binding are recorded in this vertex array, so it
    // is bound before either is set.
    api.glGenVertexArrays(1, &vertexArray);
    api.glBindVertexArray(vertexArray);
    api.glGenBuffers(1, &vertexBuffer);
    api.glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    api.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexData.GetDataSize()), vertexData.GetData(), GL_STATIC_DRAW);
    api.glEnableVertexAttribArray(0);
    // With a buffer bound, the last argument is a byte offset: the start of the channel's stream
    // plus the channel's place within a vertex. All streams are uploaded as one block, so the
    // mesh's own offsets apply unchanged.
    api.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, GLsizei(positions.stride),
        reinterpret_cast<void*>(uintptr_t(positions.offset + position.offset)));
    api.glEnableVertexAttribArray(1);
    // Byte colours are normalized, so 255 reaches the shader as 1.0; otherwise the channel is read
    // as four floats.
    api.glVertexAttribPointer(1, 4, color.format == kVertexFormatUNorm8 ? GL_UNSIGNED_BYTE : GL_FLOAT,
        color.format == kVertexFormatUNorm8 ? GL_TRUE : GL_FALSE, GLsizei(colors.stride),
        reinterpret_cast<void*>(uintptr_t(colors.offset + color.offset)));
    api.glGenBuffers(1, &indexBuffer);
    api.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    api.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(geometry->indexBuffer.size()), geometry->indexBuffer.data(),
        GL_STATIC_DRAW);
    const GLsizei indexCount = GLsizei(geometry->GetIndexCount());
    geometry->Release();
    api.glUseProgram(g_Mesh.program->GetCurrentVariant().program);
    // The null pointer is offset 0 in the bound index buffer.
    auto draw = [&] { api.glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr); };
    // An untimed draw takes the first-use costs. The clear after it means that the pixels checked
    // at the end come from the timed draws.
    draw();
    api.glFinish();
    ClearMeshTarget(api);
    for (auto _ : state)
    {
        draw();
        // Waits until the frame is rendered; without it the loop would time little more than the
        // queuing of commands.
        api.glFinish();
    }
    CheckMeshDrawn(state, api);
    api.glDeleteBuffers(1, &vertexBuffer);
    api.glDeleteBuffers(1, &indexBuffer);
    api.glDeleteVertexArrays(1, &vertexArray);
    // The calls above changed bindings without the device's knowledge, so its record of the GL
    // state is dropped before the other benchmark draws through it.
    device.InvalidateState();
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_Baseline_RawGL_Mesh100000Vertices)->Unit(benchmark::kMillisecond);

static void BM_MeshRenderer_Mesh100000Vertices(benchmark::State& state)
{
    if (g_Mesh.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    GfxDeviceGLES& device = *g_Mesh.device;
    RenderNodeQueue queue;
    DrawMeshFrame(queue);  // the first frame uploads the mesh
    device.GetApi().glFinish();
    ClearMeshTarget(device.GetApi());
    // Read after the warm-up frame, so draws_per_frame counts the timed frames alone: one draw in
    // each gives 1.
    const uint64_t before = device.GetFrameStats().drawCalls;
    for (auto _ : state)
    {
        DrawMeshFrame(queue);
        EndBenchFrameGLES(device);
        device.GetApi().glFinish();
    }
    queue.Clear();
    CheckMeshDrawn(state, device.GetApi());
    // The lower bound of 1 avoids a division by zero when no iteration ran.
    state.counters["draws_per_frame"] = double(device.GetFrameStats().drawCalls - before) /
        double(std::max<int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_MeshRenderer_Mesh100000Vertices)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The final 0 keeps a value already set in the environment. It comes before the device is
    // made, because llvmpipe reads the variable when it starts up.
    setenv("LP_NUM_THREADS", "2", 0);
    StartObjectModelForBenchmarks();
    const bool ready = CreateMeshBenchScene();
    // The names pair the mesh path with its baseline and must match the registered functions.
    RunGLESBenchmarks(&argc, argv, ready,
        {{"BM_MeshRenderer_Mesh100000Vertices", "BM_Baseline_RawGL_Mesh100000Vertices"}});
    // The scene's objects and device go while the engine is still up; the general cleanups follow.
    DestroyMeshBenchScene();
    RunAllCleanups();
    GetMemoryManager().ThreadCleanup();
    return 0;
}

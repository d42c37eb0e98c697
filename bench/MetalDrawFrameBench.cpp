// The CPU cost of recording a frame of 1,000 draws of a small indexed mesh, with a blend-state and
// colour change every 10 draws: through the Metal device on its stand-in (render pass, pipeline and
// depth-stencil states from their caches, constant buffers, commit) against the OpenGL ES device's
// client side doing the same work on Mesa's EGL. Waiting for the GPU (glFinish, the stand-in's
// timeline) is left out of both measurements.
#include <benchmark/benchmark.h>

#include "bench/BenchGLES.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // With a change every 10 draws a frame makes 1000 / 10 = 100 state changes, 50 to each of the
    // two blend states.
    const int kFrameDraws = 1000;
    const int kDrawsPerStateChange = 10;

    // Both stages live in one source, separated by the VERTEX and FRAGMENT defines, which is why
    // CreateSceneGLES creates a single program and puts it in the vertex slot. The version
    // directive has to be the very first text, so the raw string starts with it directly.
    const char* const kFrameProgramGLES = R"(#version 300 es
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
    // The function names here must match the entry names that CreateSceneMetal passes to
    // MakeMetalProgram.
    const char* const kFrameVertexMetal =
        "struct Input { float2 position [[attribute(0)]]; };\n"
        "vertex float4 frameVertex(Input input [[stage_in]]) { return float4(input.position, 0, 1); }\n";
    // Globals is a single float4, 16 bytes at buffer index 0. The parameters built by hand in
    // CreateSceneMetal describe this layout and have to change along with it.
    const char* const kFrameFragmentMetal =
        "struct Globals { float4 _Tint; };\n"
        "fragment half4 frameFragment(constant Globals& globals [[buffer(0)]]) { return half4(globals._Tint); }\n";

    // Four corners as x, y pairs, running counter-clockwise from the lower left.
    const float kQuad[8] = {-0.1f, -0.1f, 0.1f, -0.1f, 0.1f, 0.1f, -0.1f, 0.1f};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

    // The buffers, blends, target and property sheets one device draws the frame with.
    struct FrameScene
    {
        GfxDevice* device = nullptr;
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        // The pointers DestroyScene frees; the parameters array above is the read-only view used
        // for drawing. The GLES scene fills one slot, the Metal scene both.
        GpuProgramParameters* ownedParameters[2] = {};
        GfxBuffer* vertices = nullptr;
        GfxBuffer* indices = nullptr;
        VertexDeclaration* declaration = nullptr;
        // Index 0 is opaque and 1 is alpha blended. RecordFrame picks the blend and the property
        // sheet with the same index.
        DeviceBlendState* blends[2] = {};
        RenderSurfaceHandle target;
        ShaderPropertySheet sheets[2];
        // A copy of the global capabilities taken while this scene's device was set up. Both
        // devices share that one global, so it is put back whenever the scene is used or
        // destroyed.
        GraphicsCaps caps;
    };
    // A null device means the scene was not created; the benchmarks and DestroyScene test for it.
    FrameScene g_GLES, g_Metal;
    // Held globally so that the captureless hooks can return them. The main function drops them
    // after both scenes are destroyed.
    mtl::Ref<mtl::Device> g_MetalDevice;
    mtl::Ref<mtl::CommandQueue> g_MetalQueue;

    // Expects scene.device to be set. The opaque blend comes from the caller because the two
    // devices obtain their default description differently.
    void CreateSceneResources(FrameScene& scene, const GfxBlendState& opaque)
    {
        GfxDevice& device = *scene.device;
        GfxBufferDesc vertexDesc;
        vertexDesc.size = sizeof(kQuad);
        // Two floats per vertex make 8 bytes, so the 32 bytes of kQuad hold 4 vertices.
        // RecordFrame passes the same stride again with each draw.
        vertexDesc.stride = 8;
        vertexDesc.target = kGfxBufferTargetVertex;
        scene.vertices = device.CreateBuffer(vertexDesc);
        device.UpdateBuffer(scene.vertices, kQuad, 0);
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(kQuadIndices);
        indexDesc.stride = 2;
        indexDesc.target = kGfxBufferTargetIndex;
        scene.indices = device.CreateBuffer(indexDesc);
        device.UpdateBuffer(scene.indices, kQuadIndices, 0);
        VertexChannelsInfo layout = {};
        layout.channels[0] = ChannelInfo{0, 0, 0, 2};
        scene.declaration = device.GetVertexDeclaration(layout);
        // Starts as a copy, so the two states differ in the colour factors of target 0 alone. Both
        // tints have alpha 1, which gives source * 1 + target * 0: the switch costs state work but
        // the quad still covers what is below it.
        GfxBlendState alpha = opaque;
        alpha.renderTarget[0].srcBlend = kBlendSrcAlpha;
        alpha.renderTarget[0].dstBlend = kBlendOneMinusSrcAlpha;
        scene.blends[0] = device.CreateBlendState(opaque);
        scene.blends[1] = device.CreateBlendState(alpha);
        // The 16 x 16 size matches the viewport in RecordFrame.
        scene.target = device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, -1, 2, 8, 0);
        const int32_t tint = PropertyIdFromName("_Tint");
        // The tints differ in red, 0.5 against 1.0, so changing sheets really changes the constant
        // data.
        scene.sheets[0].SetVector(tint, Vector4f(0.5f, 0.25f, 0.5f, 1.0f));
        scene.sheets[1].SetVector(tint, Vector4f(1.0f, 0.25f, 0.5f, 1.0f));
        // Taken last, when the device has been created and its resources made.
        scene.caps = GetGraphicsCaps();
    }

    bool CreateSceneGLES()
    {
        GfxDeviceGLES* device = CreateBenchDeviceGLES();
        if (device == nullptr)
            return false;
        g_GLES.device = device;
        GpuProgramCreateRecord record;
        dynamic_array<uint8_t> source(kMemTempAlloc);
        // Sized without the terminating zero; the copy below then fills every byte, so nothing
        // uninitialised is left.
        source.resize_uninitialized(std::strlen(kFrameProgramGLES));
        std::memcpy(source.data(), kFrameProgramGLES, source.size());
        g_GLES.programs[kShaderVertex] = device->CreateGpuProgram(GetGraphicsCaps().supportedShaderTypes[0], source,
            record);
        g_GLES.ownedParameters[0] = record.parameters;
        g_GLES.parameters[kShaderVertex] = record.parameters;
        // The scene now owns the parameters, so the record gives up its pointer.
        record.parameters = nullptr;
        if (g_GLES.programs[kShaderVertex] == nullptr || !g_GLES.programs[kShaderVertex]->IsSupported())
            return false;
        CreateSceneResources(g_GLES, MakeDefaultBlendDescriptionGLES());
        return true;
    }

    // Packs the entry name and source into the program data format, then copies the bytes into the
    // engine's array type, which is what CreateGpuProgramMetal accepts.
    GpuProgram* MakeMetalProgram(int type, const char* entry, const char* source)
    {
        const std::vector<uint8_t> bytes = WriteMetalProgramData(entry, source);
        dynamic_array<uint8_t> data(kMemTempAlloc);
        for (uint8_t byte : bytes)
            data.push_back(byte);
        return CreateGpuProgramMetal(type, data);
    }

    bool CreateSceneMetal()
    {
        g_MetalDevice = mtl::Make<mtl::Device>("Stand-in GPU");
        g_MetalQueue = g_MetalDevice->newCommandQueue();
        // The hooks are in place before CreateGfxDeviceMetal runs, so the device and queue can
        // already be asked for while the graphics device is being created.
        MetalShellHooks hooks;
        hooks.getDevice = [] { return g_MetalDevice; };
        hooks.getCommandQueue = [] { return g_MetalQueue; };
        SetMetalShellHooks(hooks);
        g_Metal.device = CreateGfxDeviceMetal();
        if (g_Metal.device == nullptr)
            return false;
        // CreateGpuProgramMetal takes no device argument, so the new device is made the current
        // one before any program is created.
        SetGfxDevice(g_Metal.device);
        SetRealGfxDevice(g_Metal.device);
        g_Metal.programs[kShaderVertex] = MakeMetalProgram(23, "frameVertex", kFrameVertexMetal);
        g_Metal.programs[kShaderFragment] = MakeMetalProgram(24, "frameFragment", kFrameFragmentMetal);
        // Mask 1 has just bit 0 set, for channel 0, and the next call ties that channel to
        // attribute 0, the one frameVertex reads.
        g_Metal.programs[kShaderVertex]->SetVertexInputChannelMask(1);
        g_Metal.programs[kShaderVertex]->SetAttributeIndex(0, 0);
        // Parameter tables are written by hand here, while the GLES scene receives its table from
        // program creation. The vertex table stays empty because frameVertex reads no constants.
        GpuProgramParameters* vertexParameters = LUDEX_NEW(GpuProgramParameters, kMemShader)();
        GpuProgramParameters* fragmentParameters = LUDEX_NEW(GpuProgramParameters, kMemShader)();
        // The returned index links _Tint to its buffer. Four floats at offset 0 take 4 * 4 = 16
        // bytes and fill Globals exactly.
        const int globals = fragmentParameters->AddConstantBuffer("Globals", 16, 0);
        fragmentParameters->AddValueParam("_Tint", 0, 0, kGpuValueFloat, 4, globals, -1, nullptr);
        // Called after the last parameter has been added, so that the sizes include it.
        vertexParameters->ComputeValuesSize();
        fragmentParameters->ComputeValuesSize();
        g_Metal.ownedParameters[0] = vertexParameters;
        g_Metal.ownedParameters[1] = fragmentParameters;
        g_Metal.parameters[kShaderVertex] = vertexParameters;
        g_Metal.parameters[kShaderFragment] = fragmentParameters;
        GfxBlendState opaque;
        // Zeroing the whole struct gives a known value to the fields that the loop below does not
        // set.
        std::memset(&opaque, 0, sizeof(opaque));
        // Factors one and zero with the add operation give source * 1 + target * 0, a plain
        // overwrite. All render targets get it, not just the one drawn to.
        for (GfxRenderTargetBlendState& target : opaque.renderTarget)
            target = {15, kBlendOne, kBlendZero, kBlendOne, kBlendZero, kBlendOpAdd, kBlendOpAdd};
        CreateSceneResources(g_Metal, opaque);
        return g_Metal.programs[kShaderFragment]->IsSupported();
    }

    // Does nothing for a scene without a device, and clears the pointer at the end, so a second
    // call is harmless.
    void DestroyScene(FrameScene& scene)
    {
        if (scene.device == nullptr)
            return;
        // The other scene may have been current until now, so this one's capabilities and device
        // are restored before its resources are released through it.
        GetGraphicsCaps() = scene.caps;
        SetGfxDevice(scene.device);
        SetRealGfxDevice(scene.device);
        scene.device->DestroyRenderSurface(scene.target);
        scene.device->DeleteBuffer(scene.vertices);
        scene.device->DeleteBuffer(scene.indices);
        // The GLES scene leaves slots empty, hence the null checks here and in the next loop.
        for (GpuProgram* program : scene.programs)
            if (program != nullptr)
                scene.device->DestroyGpuProgram(program);
        for (GpuProgramParameters* parameters : scene.ownedParameters)
            if (parameters != nullptr)
                scene.device->DestroyGpuProgramParameters(parameters);
        // The global pointers are cleared before the device is deleted, so they never refer to a
        // dead device.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        LUDEX_DELETE(scene.device, kMemGfxDevice);
        scene.device = nullptr;
    }

    // The scene's device becomes the current one, with its capabilities.
    void UseScene(FrameScene& scene)
    {
        // The benchmarks call this ahead of their timing loops, which keeps the switch out of the
        // measurement.
        GetGraphicsCaps() = scene.caps;
        SetGfxDevice(scene.device);
        SetRealGfxDevice(scene.device);
    }

    // One frame: the target, the programs, 1,000 draws with a state change every 10.
    void RecordFrame(FrameScene& scene)
    {
        GfxDevice& device = *scene.device;
        device.SetRenderTargets(MakeRenderPassSetup(scene.target.object, nullptr));
        device.SetViewport(RectInt(0, 0, 16, 16));
        // The cast is unchecked: the scene's device has to derive from GfxThreadableDevice.
        static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(scene.programs, scene.parameters, nullptr);
        // One range serves all draws; its 6 indices and 4 vertices are the sizes of kQuadIndices
        // and kQuad.
        DrawBuffersRange range = {};
        range.topology = kTopologyTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        const uint32_t strides[1] = {8};
        for (int draw = 0; draw < kFrameDraws; ++draw)
        {
            if (draw % kDrawsPerStateChange == 0)
            {
                // Alternates between 0 and 1: draws 0 to 9 use phase 0, 10 to 19 phase 1, and draw
                // 30 gives 30 / 10 = 3, whose low bit is 1. Draw 0 takes this branch too, so blend
                // and tint are set before anything is drawn.
                const int phase = (draw / kDrawsPerStateChange) & 1;
                device.SetBlendState(scene.blends[phase]);
                device.SetShaderPropertiesCopied(scene.sheets[phase]);
            }
            device.DrawBuffers(scene.indices, &scene.vertices, strides, 1, &range, 1, scene.declaration);
        }
    }
}

static void BM_Baseline_GLES_1000DrawFrame(benchmark::State& state)
{
    if (g_GLES.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    UseScene(g_GLES);
    GfxDeviceGLES& device = *static_cast<GfxDeviceGLES*>(g_GLES.device);
    for (auto _ : state)
    {
        RecordFrame(g_GLES);
        // The flush is timed because handing the commands over belongs to the client side's work;
        // the glFinish below waits for them to complete and so runs with the clock paused.
        device.GetApi().glFlush();
        state.PauseTiming();
        device.GetApi().glFinish();
        EndBenchFrameGLES(device);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFrameDraws);
}
BENCHMARK(BM_Baseline_GLES_1000DrawFrame)->Unit(benchmark::kMillisecond);

static void BM_Metal_1000DrawFrame(benchmark::State& state)
{
    if (g_Metal.device == nullptr)
    {
        state.SkipWithError("no Metal device");
        return;
    }
    UseScene(g_Metal);
    GfxDevice& device = *g_Metal.device;
    for (auto _ : state)
    {
        // Beginning, presenting and ending the frame are inside the timing, so the cost of
        // submitting counts along with the draws.
        device.BeginFrame();
        RecordFrame(g_Metal);
        device.PresentFrame();
        device.EndFrame();
        state.PauseTiming();
        mtl::WaitForIdleTimeline();
        // Emptied after each frame, so the log does not grow with the iteration count.
        mtl::ClearCommandLog();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFrameDraws);
}
BENCHMARK(BM_Metal_1000DrawFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The last argument 0 keeps a value already present in the environment. It is set before the
    // GLES device is created, so the driver finds it when it starts.
    setenv("LP_NUM_THREADS", "2", 0);
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    // The Metal scene is created second and leaves its device current, which is what the trial
    // frame below needs. Each scene has saved its own capabilities by then.
    const bool glesReady = CreateSceneGLES();
    bool metalReady = CreateSceneMetal();
    if (metalReady)
    {
        // The frame must really draw: every draw found its pipeline state.
        g_Metal.device->BeginFrame();
        // The counter has to start at zero for the comparison with exactly 1,000 draws to mean
        // anything.
        g_Metal.device->ResetFrameStats();
        RecordFrame(g_Metal);
        metalReady = g_Metal.device->GetFrameStats().drawCalls == uint64_t(kFrameDraws);
        g_Metal.device->PresentFrame();
        g_Metal.device->EndFrame();
        std::fprintf(stderr, "Metal frame: %llu draws recorded\n",
            static_cast<unsigned long long>(g_Metal.device->GetFrameStats().drawCalls));
    }
    // One scene failing is enough to pass false here, since the comparison needs both sides.
    RunGLESBenchmarks(&argc, argv, glesReady && metalReady, "BM_Metal_1000DrawFrame", "BM_Baseline_GLES_1000DrawFrame");
    // Scenes go first, while the hooks can still return the Metal device and queue. Then the hooks
    // are reset and the queue is released before the device that made it.
    DestroyScene(g_Metal);
    DestroyScene(g_GLES);
    SetMetalShellHooks(MetalShellHooks());
    g_MetalQueue = nullptr;
    g_MetalDevice = nullptr;
    RunAllCleanups();
    GetMemoryManager().ThreadCleanup();
    return 0;
}

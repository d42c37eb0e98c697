// 10,000 applications of an unchanged material pass through the OpenGL ES device, against the raw GL
// calls that set the same program and uniform, in the same run on Mesa's EGL (surfaceless,
// llvmpipe). No draws: only the cost of setting the pass is measured. Every GL entry point of the
// device's table is counted during the timed loops ("gl_calls_per_pass"); an unchanged pass should
// make none.
#include <benchmark/benchmark.h>

#include "bench/BenchGLES.h"
#include "bench/BenchObjectModel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    const int kApplyCount = 10000;

    const char* const kPassBenchProgram = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
layout(location = 0) out mediump vec4 SV_Target0;
void main() { SV_Target0 = _Color; }
#endif
)";

    struct PassBenchScene
    {
        GfxDeviceGLES* device = nullptr;
        Shader* shader = nullptr;
        Material* material = nullptr;
        ShaderPassContext context;
    };
    PassBenchScene g_PassScene;

    // Counts every call made through the device's GL entry-point table while installed.
    uint64_t g_GLCalls = 0;

    template<class Tag, class Function>
    struct CountedEntry;

    template<class Tag, class Result, class... Args>
    struct CountedEntry<Tag, Result(GL_APIENTRYP)(Args...)>
    {
        static inline Result(GL_APIENTRYP original)(Args...) = nullptr;
        static Result GL_APIENTRY Call(Args... args)
        {
            ++g_GLCalls;
            return original(args...);
        }
    };

#define LUDEX_BENCH_COUNT_ENTRY(name, type) \
    struct CountTag_##name \
    { \
    }; \
    void CountEntry_##name(ApiGLES& api, bool install) \
    { \
        using Counted = CountedEntry<CountTag_##name, type>; \
        if (install && api.name != nullptr && api.name != &Counted::Call) \
        { \
            Counted::original = api.name; \
            api.name = &Counted::Call; \
        } \
        else if (!install && api.name == &Counted::Call) \
            api.name = Counted::original; \
    }
#define LUDEX_BENCH_COUNT_END()
    LUDEX_GLES_ENTRY_POINTS(LUDEX_BENCH_COUNT_ENTRY, LUDEX_BENCH_COUNT_END)
#undef LUDEX_BENCH_COUNT_ENTRY
#undef LUDEX_BENCH_COUNT_END

    void CountGLCalls(ApiGLES& api, bool install)
    {
#define LUDEX_BENCH_SWAP_ENTRY(name, type) CountEntry_##name(api, install);
#define LUDEX_BENCH_SWAP_END()
        LUDEX_GLES_ENTRY_POINTS(LUDEX_BENCH_SWAP_ENTRY, LUDEX_BENCH_SWAP_END)
#undef LUDEX_BENCH_SWAP_ENTRY
#undef LUDEX_BENCH_SWAP_END
    }

    // Times the body, then runs it once more outside the timing with the GL calls counted and reports
    // them per pass (counting adds a call of its own to every GL call, so it stays out of the timing).
    template<class Body>
    void RunCountingGLCalls(benchmark::State& state, Body body)
    {
        for (auto _ : state)
        {
            body();
            benchmark::ClobberMemory();
        }
        ApiGLES& api = g_PassScene.device->GetApi();
        CountGLCalls(api, true);
        g_GLCalls = 0;
        body();
        CountGLCalls(api, false);
        state.counters["gl_calls_per_pass"] = double(g_GLCalls) / double(kApplyCount);
        state.SetItemsProcessed(state.iterations() * kApplyCount);
    }

    bool CreatePassScene()
    {
        g_PassScene.device = CreateBenchDeviceGLES();
        if (g_PassScene.device == nullptr)
            return false;
        ShaderFixtureWriter writer("Bench/Pass", GetGraphicsCaps().supportedShaderTypes[0]);
        writer.ColorProperty("_Color", 1.0f, 0.5f, 0.25f, 1.0f);
        SerializedPass& pass = writer.Pass(writer.SubShader(), "P");
        writer.Variant(pass, kPassBenchProgram);
        g_PassScene.shader = writer.CreateShader();
        if (!g_PassScene.shader->IsSupported())
            return false;
        g_PassScene.material = Material::CreateMaterial(g_PassScene.shader, 0);
        return g_PassScene.material->SetPassWithShader(0, g_PassScene.context, 0) >= 0;
    }
}

static void BM_Baseline_RawGL_10000ProgramAndUniform(benchmark::State& state)
{
    if (g_PassScene.material == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    ApiGLES& api = g_PassScene.device->GetApi();
    ProgramVariant* variants[6] = {};
    const ShaderPass& pass = *g_PassScene.shader->GetShaderLabShader()->GetSubShader(0).GetPass(0);
    g_PassScene.material->ApplyPass(pass, g_PassScene.context, g_PassScene.shader, 0, variants);
    GlslGpuProgramGLES* program = static_cast<GlslGpuProgramGLES*>(variants[1]->GetDeviceProgram());
    const GLuint name = program->GetCurrentVariant().program;
    const GLint location = program->GetCurrentVariant().uniformLocations[0];
    const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    RunCountingGLCalls(state, [&] {
        for (int i = 0; i < kApplyCount; ++i)
        {
            api.glUseProgram(name);
            api.glUniform4fv(location, 1, color);
        }
    });
    g_PassScene.device->InvalidateState();
}
BENCHMARK(BM_Baseline_RawGL_10000ProgramAndUniform)->Unit(benchmark::kMicrosecond);

static void BM_Material_10000UnchangedPasses(benchmark::State& state)
{
    if (g_PassScene.material == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    RunCountingGLCalls(state, [] {
        for (int i = 0; i < kApplyCount; ++i)
            g_PassScene.material->SetPassWithShader(0, g_PassScene.context, 0);
    });
}
BENCHMARK(BM_Material_10000UnchangedPasses)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    StartObjectModelForBenchmarks();
    const bool ready = CreatePassScene();
    RunGLESBenchmarks(&argc, argv, ready, "BM_Material_10000UnchangedPasses",
        "BM_Baseline_RawGL_10000ProgramAndUniform");
    return 0;
}

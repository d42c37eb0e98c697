// 10,000 applications of an unchanged material pass through the OpenGL ES device, against the raw GL
// calls that set the same program and uniform, in the same run on Mesa's EGL (surfaceless,
// llvmpipe). No draws: only the cost of setting the pass is measured.
#include <benchmark/benchmark.h>

#include "bench/BenchGLES.h"
#include "bench/BenchObjectModel.h"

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
    for (auto _ : state)
    {
        for (int i = 0; i < kApplyCount; ++i)
        {
            api.glUseProgram(name);
            api.glUniform4fv(location, 1, color);
        }
        benchmark::ClobberMemory();
    }
    g_PassScene.device->InvalidateState();
    state.SetItemsProcessed(state.iterations() * kApplyCount);
}
BENCHMARK(BM_Baseline_RawGL_10000ProgramAndUniform)->Unit(benchmark::kMicrosecond);

static void BM_Material_10000UnchangedPasses(benchmark::State& state)
{
    if (g_PassScene.material == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kApplyCount; ++i)
            g_PassScene.material->SetPassWithShader(0, g_PassScene.context, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kApplyCount);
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

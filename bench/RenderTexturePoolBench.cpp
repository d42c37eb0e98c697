// 1,000 get/release pairs of one temporary render texture descriptor through the pool, against
// creating (and deleting) one GL framebuffer with its 256x256 colour texture, in the same run on
// Mesa's EGL (surfaceless, llvmpipe). After warm-up the pool creates no render texture.
#include <benchmark/benchmark.h>

#include "bench/BenchGLES.h"
#include "bench/BenchObjectModel.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/Graphics/RenderBufferManager.h"

namespace
{
    // The time shown for the pool is for a whole batch of this many pairs, while the raw baseline
    // times one create and delete.
    const int kPairCount = 1000;
    // Set once in main before the benchmarks run. Both benchmarks turn a null device into a skip
    // with an error.
    GfxDeviceGLES* g_PoolDevice = nullptr;
}

static void BM_Baseline_RawGL_CreateFramebufferOnce(benchmark::State& state)
{
    if (g_PoolDevice == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    ApiGLES& api = g_PoolDevice->GetApi();
    for (auto _ : state)
    {
        GLuint texture = 0, framebuffer = 0;
        api.glGenTextures(1, &texture);
        api.glBindTexture(GL_TEXTURE_2D, texture);
        api.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 256, 256);
        api.glGenFramebuffers(1, &framebuffer);
        api.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        api.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        // Asking for the status makes the driver examine the attachment, so the baseline covers
        // more than making names. The result is kept from being optimized away but is not
        // compared.
        benchmark::DoNotOptimize(api.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        api.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        api.glDeleteFramebuffers(1, &framebuffer);
        api.glDeleteTextures(1, &texture);
    }
    // The loop changed bindings through the raw API, behind the device's back, so state the device
    // remembers may no longer match GL. It is invalidated before anything else draws on the
    // device.
    g_PoolDevice->InvalidateState();
}
BENCHMARK(BM_Baseline_RawGL_CreateFramebufferOnce)->Unit(benchmark::kMicrosecond);

static void BM_Pool_1000GetReleasePairs(benchmark::State& state)
{
    if (g_PoolDevice == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    RenderBufferManager& pool = GetRenderBufferManager();
    // One pair ahead of the loop puts the first creation outside both the timing and the count
    // taken on the next line.
    pool.ReleaseTempBuffer(pool.GetTempBuffer(256, 256, 0, 8, 0));
    const int createdBefore = pool.GetCreatedCount();
    for (auto _ : state)
    {
        for (int i = 0; i < kPairCount; ++i)
        {
            RenderTexture* rt = pool.GetTempBuffer(256, 256, 0, 8, 0);
            benchmark::DoNotOptimize(rt);
            // Each texture goes back before the next request, so this loop holds one at a time and
            // a single pooled texture can serve all the pairs.
            pool.ReleaseTempBuffer(rt);
        }
        benchmark::ClobberMemory();
    }
    // Reads 0 while requests are met by reuse. Creating a texture on each request would show 1,000
    // times the iteration count.
    state.counters["created_after_warmup"] = double(pool.GetCreatedCount() - createdBefore);
    state.SetItemsProcessed(state.iterations() * kPairCount);
}
BENCHMARK(BM_Pool_1000GetReleasePairs)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The final 0 keeps a value already set in the environment. This comes before the device is
    // created, since llvmpipe takes its thread count when it starts.
    setenv("LP_NUM_THREADS", "2", 0);
    StartObjectModelForBenchmarks();
    g_PoolDevice = CreateBenchDeviceGLES();
    RunGLESBenchmarks(&argc, argv, g_PoolDevice != nullptr, "BM_Pool_1000GetReleasePairs",
        "BM_Baseline_RawGL_CreateFramebufferOnce");
    DestroyRenderBufferManager();
    return 0;
}

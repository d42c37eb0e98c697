// The floor under a headless frame of the game: on the OpenGL ES device's context (Mesa's surfaceless
// EGL, llvmpipe), a colour target of the player's size (750x1334; the game asks for no depth or
// stencil) cleared and finished each frame, as a frame with nothing drawn costs the rasteriser; and
// the same with the frame read back every 10th frame, as ./run writes them. Compare a frame of bench/game-attempt
// (its --api gles3 figure) with these rows on the same cores and LP_NUM_THREADS.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/BenchGLES.h"
#include "bench/BenchObjectModel.h"

namespace
{
    constexpr int kWidth = 750;
    constexpr int kHeight = 1334;

    struct FloorTarget
    {
        GfxDeviceGLES* device = nullptr;
        GLuint framebuffer = 0;
        GLuint colour = 0;
    };
    FloorTarget g_Target;

    bool CreateFloorTarget()
    {
        g_Target.device = CreateBenchDeviceGLES();
        if (g_Target.device == nullptr)
            return false;
        ApiGLES& api = g_Target.device->GetApi();
        api.glGenRenderbuffers(1, &g_Target.colour);
        api.glBindRenderbuffer(GL_RENDERBUFFER, g_Target.colour);
        api.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        api.glGenFramebuffers(1, &g_Target.framebuffer);
        api.glBindFramebuffer(GL_FRAMEBUFFER, g_Target.framebuffer);
        api.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g_Target.colour);
        api.glViewport(0, 0, kWidth, kHeight);
        return api.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    void ClearAndFinish(benchmark::State& state, int readEvery)
    {
        if (g_Target.device == nullptr)
        {
            state.SkipWithError("no OpenGL ES device");
            return;
        }
        ApiGLES& api = g_Target.device->GetApi();
        api.glBindFramebuffer(GL_FRAMEBUFFER, g_Target.framebuffer);
        // Plain state: every channel written, no scissor, reads into client memory.
        api.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        api.glDisable(GL_SCISSOR_TEST);
        api.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        api.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        int frame = 0;
        bool read = false;
        for (auto _ : state)
        {
            api.glClearColor(0.4f, 0.6f, 0.9f, 1.0f);
            api.glClear(GL_COLOR_BUFFER_BIT);
            if (readEvery > 0 && ++frame % readEvery == 0)
            {
                api.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                read = true;
            }
            api.glFinish();
        }
        if (read && (pixels[0] < 101 || pixels[0] > 103 || pixels[3] != 255))
            state.SkipWithError("the frame was not cleared");
    }

    void BM_Floor_ClearAndFinish(benchmark::State& state)
    {
        ClearAndFinish(state, 0);
    }
    void BM_Floor_ClearFinishReadEvery10th(benchmark::State& state)
    {
        ClearAndFinish(state, 10);
    }
}

BENCHMARK(BM_Floor_ClearAndFinish)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_ClearFinishReadEvery10th)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // As ./run: the rasteriser with four threads unless asked otherwise.
    setenv("LP_NUM_THREADS", "4", 0);
    StartObjectModelForBenchmarks();
    const bool ready = CreateFloorTarget();
    RunGLESBenchmarks(&argc, argv, ready, {});
    RunAllCleanups();
    GetMemoryManager().ThreadCleanup();
    return 0;
}

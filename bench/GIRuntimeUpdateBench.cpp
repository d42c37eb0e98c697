// The "PostLateUpdate/EnlightenRuntimeUpdate" step without GI data, against one empty call through a
// function pointer and one frame of the default loop with no content, in the same run: with no
// scene loaded (no kit yet), and after a scene without GI data loaded and suspended the runtime, as
// every launch of the game leaves it (lightmap settings present, realtime lightmaps supported). The
// last case is the runtime after its suspension ended, still without data: one solve request a frame
// to a kit with nothing to solve.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "bench/BenchObjectModel.h"
#include "bench/BenchPlayerLoop.h"

#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
    void EmptyStep()
    {
        benchmark::ClobberMemory();
    }
    PlayerLoopCallback s_Empty = &EmptyStep;

    void AnswerRealtimeSupported(int32_t, bool* answer, ScriptingExceptionPtr*)
    {
        *answer = true;
    }

    // A scene without GI data: lightmap settings with an empty mapping, the kit made by the scene's load.
    void LoadSceneWithoutData(bool suspended)
    {
        static LightmapSettings* settings = nullptr;
        if (settings == nullptr)
        {
            settings = static_cast<LightmapSettings*>(Object::Produce(TypeOf<LightmapSettings>(),
                TypeOf<LightmapSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
            settings->Reset();
            SetManagerInContext(kLightmapSettings, settings);
            SetLightmapBakeTypeQuery(&AnswerRealtimeSupported);
        }
        EnlightenRuntimeManager* gi = GetEnlightenRuntimeManager();
        gi->Suspend();
        gi->OnSceneLoaded(1, settings, settings->GetEnlightenSceneMapping());
        if (!suspended)
            gi->LoadSceneGIData(1, core::string(), settings->GetEnlightenSceneMapping());
    }

    void BM_Plain_EmptyStepCall(benchmark::State& state)
    {
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(s_Empty);
            s_Empty();
        }
    }

    void BM_Engine_DefaultLoopFrameNoContent(benchmark::State& state)
    {
        BenchPlayerLoop::StartLoop();
        for (auto _ : state)
            BenchPlayerLoop::Frame();
    }

    void BM_Engine_EnlightenRuntimeUpdateNoScene(benchmark::State& state)
    {
        if (GetEnlightenRuntimeManager() == nullptr || GetEnlightenRuntimeManager()->PeekUpdateManager() != nullptr)
        {
            state.SkipWithError("the runtime is not in its start-up state");
            return;
        }
        PlayerLoopCallback step =
            GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPostLateUpdateEnlightenRuntimeUpdate];
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(step);
            step();
        }
    }

    void BM_Engine_EnlightenRuntimeUpdateSceneWithoutData(benchmark::State& state)
    {
        LoadSceneWithoutData(true);
        PlayerLoopCallback step =
            GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPostLateUpdateEnlightenRuntimeUpdate];
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(step);
            step();
        }
        state.counters["solves"] = double(GetEnlightenRuntimeManager()->GetUpdateCount());
    }

    void BM_Engine_EnlightenRuntimeUpdateIdleKit(benchmark::State& state)
    {
        LoadSceneWithoutData(false);
        PlayerLoopCallback step =
            GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPostLateUpdateEnlightenRuntimeUpdate];
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(step);
            step();
        }
    }
}

BENCHMARK(BM_Plain_EmptyStepCall);
BENCHMARK(BM_Engine_DefaultLoopFrameNoContent);
BENCHMARK(BM_Engine_EnlightenRuntimeUpdateNoScene);
BENCHMARK(BM_Engine_EnlightenRuntimeUpdateSceneWithoutData);
BENCHMARK(BM_Engine_EnlightenRuntimeUpdateIdleKit);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    // In their order: the runtime goes from no scene to a suspended scene to an idle kit, and back
    // to none only through a restart.
    RunWarmBenchmarks(&argc, argv,
        {{"BM_Engine_EnlightenRuntimeUpdateNoScene", "BM_Plain_EmptyStepCall"},
            {"BM_Engine_EnlightenRuntimeUpdateSceneWithoutData", "BM_Plain_EmptyStepCall"},
            {"BM_Engine_EnlightenRuntimeUpdateSceneWithoutData", "BM_Engine_DefaultLoopFrameNoContent"},
            {"BM_Engine_EnlightenRuntimeUpdateIdleKit", "BM_Plain_EmptyStepCall"}},
        kBenchRatioRepetitions, BenchOrder::Registered);
    GetMemoryManager().ThreadCleanup();
    return 0;
}

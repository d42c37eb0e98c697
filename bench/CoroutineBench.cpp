// 10,000 script coroutines that each yield null, resumed for one frame by the delayed-call pass
// (the pass, the record's step through SetupCoroutine.InvokeMoveNext, reading Current and
// rescheduling) against 10,000 direct calls of the same iterators' step function: both sides in one
// benchmark, in alternating slices of forty frames timed with the thread's CPU clock (a slice of
// direct steps is about 2 ms, so the caches the other side filled are a small part of it).
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <vector>

#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/Scripting.h"
#include "bench/BenchObjectModel.h"
#include "bench/BenchPairedSlices.h"
#include "bench/BenchScripting.h"

namespace BenchCoroutineScripts
{
    int64_t g_CoroutineSteps = 0;

    struct Looper : LudexEngine::MonoBehaviour
    {
        ostrel::Coroutine Loop()
        {
            for (;;)
            {
                ++g_CoroutineSteps;
                co_yield nullptr;
            }
        }
    };
}

OSTREL_NAMESPACE(BenchCoroutineScripts, "BenchCoroutineScripts.dll")

OSTREL_CLASS(BenchCoroutineScripts::Looper, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Loop)
}

using namespace BenchCoroutineScripts;

namespace
{
    constexpr int kCoroutineBehaviours = 100;
    constexpr int kCoroutinesEach = 100;
    constexpr int kCoroutines = kCoroutineBehaviours * kCoroutinesEach;
    constexpr int kFramesPerSlice = 40;
    constexpr int kPairs = 4;

    TimeManager* s_BenchTime = nullptr;
    int32_t s_BenchFrame = 0;
    std::vector<ScriptingObjectPtr> s_Enumerators;

    void StartCoroutines()
    {
        static bool started = false;
        if (started)
            return;
        started = true;
        MonoScript* script = CreateMonoScriptForClass(
            Scripting::FindClass("BenchCoroutineScripts.dll", "BenchCoroutineScripts", "Looper"));
        for (int i = 0; i < kCoroutineBehaviours; ++i)
        {
            GameObject& go = CreateGameObject("looper", nullptr);
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
            behaviour->SetScript(script);
            for (int j = 0; j < kCoroutinesEach; ++j)
                behaviour->StartCoroutineManaged("Loop", nullptr);
        }
    }

    // Iterators of the same step function, whose MoveNext the baseline calls directly: a new set for
    // every repetition (the former ones stay held), so that each repetition meets a layout of its own
    // in memory rather than every repetition of a run the one its process happened to get.
    void MakeEnumerators()
    {
        s_Enumerators.clear();
        ScriptingClassPtr klass = Scripting::FindClass("BenchCoroutineScripts.dll", "BenchCoroutineScripts", "Looper");
        ScriptingObjectPtr looper = ScriptingApi::NewObject(klass);
        for (int i = 0; i < kCoroutines; ++i)
        {
            ostrel::Coroutine made = reinterpret_cast<Looper*>(looper)->Loop();
            ScriptingObjectPtr enumerator = reinterpret_cast<ScriptingObjectPtr>(made.Get());
            // Held strongly: the vector lives on the native heap, which the collector does not scan.
            ScriptingGCHandle handle;
            handle.AcquireStrong(enumerator);
            s_Enumerators.push_back(enumerator);
        }
    }

    // Both sides in alternating slices of kFramesPerSlice frames each: the scheduled coroutines
    // resumed by the delayed-call pass, and the direct calls of the other iterators' steps.
    void Coroutines_OneFrameOfScheduledSteps(benchmark::State& state)
    {
        StartCoroutines();
        MakeEnumerators();
        DelayedCallManager& calls = GetDelayedCallManager();
        auto scheduled = [&] {
            for (int i = 0; i < kFramesPerSlice; ++i)
            {
                ++s_BenchFrame;
                s_BenchTime->SetFrameCount(s_BenchFrame);
                s_BenchTime->SetFrameTime(s_BenchFrame * 0.02);
                calls.Update(DelayedCallManager::kRunDynamicFrameRate);
            }
        };
        auto direct = [] {
            for (int i = 0; i < kFramesPerSlice; ++i)
                for (ScriptingObjectPtr enumerator : s_Enumerators)
                    benchmark::DoNotOptimize(reinterpret_cast<ostrel::CoroutineIterator*>(enumerator)->MoveNext());
        };
        const int64_t stepsBefore = g_CoroutineSteps;
        RunPairedBenchmark(state, kPairs,
            {"scheduled_ns", "direct_ns", kFramesPerSlice * kCoroutines, 1e9, "scheduled frames / direct steps, cpu"},
            scheduled, direct);
        // Every slice of either side steps every coroutine once a frame.
        if (g_CoroutineSteps - stepsBefore != int64_t(state.iterations()) * kPairs * 2 * kFramesPerSlice * kCoroutines)
            state.SkipWithError("the two sides made different numbers of steps");
    }
}

BENCHMARK(Coroutines_OneFrameOfScheduledSteps)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (StartScriptingForBenchmarks({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "BenchCoroutineScripts.dll"},
            false) == nullptr)
        return 1;
    s_BenchTime = static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(kTimeManager, s_BenchTime);
    SetManagerInContext(kDelayedCallManager,
        Object::Produce(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemBaseObject,
            kCreateObjectDefault));

    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    return 0;
}

// One Update pass over 10,000 script behaviours (the behaviour manager's walk, the resolved call
// kept in each update node and the managed invocation) against 10,000 direct C++ virtual calls of
// the same work, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchWarmUp.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "bench/BenchObjectModel.h"
#include "bench/BenchRatioReporter.h"
#include "bench/BenchScripting.h"

namespace BenchScripts
{
    int64_t g_ScriptUpdates = 0;
    int64_t g_NativeUpdates = 0;

    struct Spinner : LudexEngine::MonoBehaviour
    {
        int32_t turns;
        __attribute__((noinline, noipa)) void Update()
        {
            ++turns;
            ++g_ScriptUpdates;
        }
    };

    // The same work behind a C++ virtual call.
    class NativeSpinner
    {
    public:
        virtual ~NativeSpinner() = default;
        virtual void Update();
        int32_t turns = 0;
    };
    __attribute__((noinline, noipa)) void NativeSpinner::Update()
    {
        ++turns;
        ++g_NativeUpdates;
    }
}

OSTREL_NAMESPACE(BenchScripts, "BenchScripts.dll")

OSTREL_CLASS(BenchScripts::Spinner, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(turns)
    OSTREL_METHODS(Update)
}

using namespace BenchScripts;

namespace
{
    constexpr int kBehaviours = 10000;

    std::vector<MonoBehaviour*> g_BenchBehaviours;

    void ScriptBehaviours()
    {
        if (!g_BenchBehaviours.empty())
            return;
        MonoScript* script =
            CreateMonoScriptForClass(Scripting::FindClass("BenchScripts.dll", "BenchScripts", "Spinner"));
        for (int i = 0; i < kBehaviours; ++i)
        {
            GameObject& go = CreateGameObject("spinner", nullptr);
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
            behaviour->SetScript(script);
            g_BenchBehaviours.push_back(behaviour);
        }
        GetBehaviourManager().Update();  // runs every deferred start once
    }

    std::vector<NativeSpinner*>& NativeBehaviours()
    {
        static std::vector<NativeSpinner*> spinners;
        if (spinners.empty())
            for (int i = 0; i < kBehaviours; ++i)
                spinners.push_back(new NativeSpinner);
        return spinners;
    }

    void Update_NativeVirtualCalls(benchmark::State& state)
    {
        std::vector<NativeSpinner*>& spinners = NativeBehaviours();
        for (auto _ : state)
            for (NativeSpinner* s : spinners)
            {
                benchmark::DoNotOptimize(s);
                s->Update();
            }
        state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
    }

    void Update_ScriptBehaviours(benchmark::State& state)
    {
        ScriptBehaviours();
        for (auto _ : state)
            GetBehaviourManager().Update();
        state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
    }

    // Breakdown: the behaviours' own Update, with all its checks (a pass makes those only on a
    // behaviour's first call), without the manager's walk.
    void Update_ScriptBehavioursWithoutManager(benchmark::State& state)
    {
        ScriptBehaviours();
        for (auto _ : state)
            for (MonoBehaviour* behaviour : g_BenchBehaviours)
                behaviour->Update();
        state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
    }

    // Breakdown: the managed invocation alone.
    void Update_ScriptInvokeOnly(benchmark::State& state)
    {
        ScriptBehaviours();
        ScriptingMethodPtr method = ScriptingApi::ClassFindMethod(
            Scripting::FindClass("BenchScripts.dll", "BenchScripts", "Spinner"), "Update", 0);
        std::vector<ScriptingObjectPtr> instances;
        for (MonoBehaviour* behaviour : g_BenchBehaviours)
            instances.push_back(behaviour->GetInstance());
        for (auto _ : state)
            for (ScriptingObjectPtr instance : instances)
            {
                ScriptingExceptionPtr exception = nullptr;
                ScriptingApi::InvokeMethodWithoutArguments(method, instance, &exception);
            }
        state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
    }

    // Breakdown: the invocation as a pass makes it, resolved once per behaviour.
    void Update_ScriptPreparedInvokeOnly(benchmark::State& state)
    {
        ScriptBehaviours();
        ScriptingMethodPtr method = ScriptingApi::ClassFindMethod(
            Scripting::FindClass("BenchScripts.dll", "BenchScripts", "Spinner"), "Update", 0);
        std::vector<ScriptingPreparedCall> calls(g_BenchBehaviours.size());
        for (size_t i = 0; i < calls.size(); ++i)
            if (!ScriptingApi::PrepareMethodWithoutArguments(method, g_BenchBehaviours[i]->GetInstance(), &calls[i]))
            {
                state.SkipWithError("the call could not be resolved");
                return;
            }
        for (auto _ : state)
            for (const ScriptingPreparedCall& call : calls)
            {
                ScriptingExceptionPtr exception = nullptr;
                ScriptingApi::InvokePrepared(call, &exception);
            }
        state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
    }
}

BENCHMARK(Update_NativeVirtualCalls)->Repetitions(5);
BENCHMARK(Update_ScriptBehaviours)->Repetitions(5);
BENCHMARK(Update_ScriptBehavioursWithoutManager)->Repetitions(5);
BENCHMARK(Update_ScriptInvokeOnly)->Repetitions(5);
BENCHMARK(Update_ScriptPreparedInvokeOnly)->Repetitions(5);

int main(int argc, char** argv)
{
    if (StartScriptingForBenchmarks({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "BenchScripts.dll"}, false) ==
        nullptr)
        return 1;

    InitializeBenchmarks(&argc, argv);
    BenchRatioReporter reporter({{"Update_ScriptBehaviours", "Update_NativeVirtualCalls"},
        {"Update_ScriptBehavioursWithoutManager", "Update_NativeVirtualCalls"},
        {"Update_ScriptInvokeOnly", "Update_NativeVirtualCalls"},
        {"Update_ScriptPreparedInvokeOnly", "Update_NativeVirtualCalls"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

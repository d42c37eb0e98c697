// One Update pass over 10,000 and 100,000 script behaviours (the behaviour manager's walk, the
// resolved call kept in each manager entry and the managed invocation) against as many direct C++
// virtual calls of the same work, measured in the same run; the per-behaviour cost at 100,000 is
// compared with the one at 10,000.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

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
#include "bench/BenchScripting.h"

namespace BenchScripts
{
    // Each Update raises its own object's count and one global count. The native and the script
    // side do the same two increments, so the difference in time lies in how the call is made.
    int64_t g_ScriptUpdates = 0;
    int64_t g_NativeUpdates = 0;

    struct Spinner : LudexEngine::MonoBehaviour
    {
        int32_t turns;
        // The attributes keep this a real call: the compiler may neither inline it nor use what it
        // knows about the body in its callers. The native twin carries the same ones, which keeps
        // the comparison even.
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

// The namespace and assembly names registered here, with the class name below, are the ones the
// FindClass calls in this program ask for, and BenchScripts.dll is also in main's assembly list. A
// rename has to be made in all these places.
OSTREL_NAMESPACE(BenchScripts, "BenchScripts.dll")

OSTREL_CLASS(BenchScripts::Spinner, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(turns)
    OSTREL_METHODS(Update)
}

using namespace BenchScripts;

namespace
{
    // Only ever grows. Benchmarks index its first count entries and must not take its size as
    // their count, since an earlier benchmark may have made more.
    std::vector<MonoBehaviour*> g_BenchBehaviours;

    // The first `count` behaviours; the manager updates every one made so far, so each benchmark
    // runs its smaller count first.
    void ScriptBehaviours(int count)
    {
        // With enough behaviours present nothing is made. After a run with 10,000, asking for
        // 100,000 adds the missing 90,000.
        if (int(g_BenchBehaviours.size()) >= count)
            return;
        MonoScript* script = CreateMonoScriptForClass(
            Scripting::FindClass("BenchScripts.dll", "BenchScripts", "Spinner"));
        for (int i = int(g_BenchBehaviours.size()); i < count; ++i)
        {
            // Each behaviour gets a game object of its own, and no parent or other component is
            // added here.
            GameObject& go = CreateGameObject("spinner", nullptr);
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
            behaviour->SetScript(script);
            g_BenchBehaviours.push_back(behaviour);
        }
        // It also takes the checks of each new behaviour's first call out of the timed passes that
        // follow.
        GetBehaviourManager().Update();  // runs every deferred start once
    }

    // Makes missing spinners one by one on the heap and keeps them until the process ends. The
    // vector returned may be longer than count, so the caller has to bound its loop by count.
    std::vector<NativeSpinner*>& NativeBehaviours(int count)
    {
        static std::vector<NativeSpinner*> spinners;
        while (int(spinners.size()) < count)
            spinners.push_back(new NativeSpinner);
        return spinners;
    }

    void Update_NativeVirtualCalls(benchmark::State& state)
    {
        const int count = int(state.range(0));
        std::vector<NativeSpinner*>& spinners = NativeBehaviours(count);
        for (auto _ : state)
            for (int i = 0; i < count; ++i)
            {
                NativeSpinner* s = spinners[size_t(i)];
                // Hides from the compiler which object this is, so that it can't work out the
                // concrete type and replace the virtual call by a direct one.
                benchmark::DoNotOptimize(s);
                s->Update();
            }
        state.SetItemsProcessed(int64_t(state.iterations()) * count);
    }

    void Update_ScriptBehaviours(benchmark::State& state)
    {
        const int count = int(state.range(0));
        ScriptBehaviours(count);
        // One iteration is one full pass, and the manager takes no count. The figure is right only
        // while exactly count behaviours exist, because the items reported below are computed from
        // count.
        for (auto _ : state)
            GetBehaviourManager().Update();
        state.SetItemsProcessed(int64_t(state.iterations()) * count);
    }

    // Breakdown: the behaviours' own Update, with all its checks (a pass makes those only on a
    // behaviour's first call), without the manager's walk.
    void Update_ScriptBehavioursWithoutManager(benchmark::State& state)
    {
        const int count = int(state.range(0));
        ScriptBehaviours(count);
        for (auto _ : state)
            for (int i = 0; i < count; ++i)
                g_BenchBehaviours[size_t(i)]->Update();
        state.SetItemsProcessed(int64_t(state.iterations()) * count);
    }

    // Breakdown: the managed invocation alone.
    void Update_ScriptInvokeOnly(benchmark::State& state)
    {
        const int count = int(state.range(0));
        ScriptBehaviours(count);
        // The lookup by name is done once, outside the loop, which leaves only the invocation to
        // be timed. The 0 asks for the overload without parameters.
        ScriptingMethodPtr method = ScriptingApi::ClassFindMethod(
            Scripting::FindClass("BenchScripts.dll", "BenchScripts", "Spinner"), "Update", 0);
        // Instances are collected beforehand to keep GetInstance out of the measured loop.
        std::vector<ScriptingObjectPtr> instances;
        for (int i = 0; i < count; ++i)
            instances.push_back(g_BenchBehaviours[size_t(i)]->GetInstance());
        for (auto _ : state)
            for (ScriptingObjectPtr instance : instances)
            {
                // Starts at null for each call, so that an exception from one call is not carried
                // into the next.
                ScriptingExceptionPtr exception = nullptr;
                ScriptingApi::InvokeMethodWithoutArguments(method, instance, &exception);
            }
        state.SetItemsProcessed(int64_t(state.iterations()) * count);
    }

    // Breakdown: the invocation as a pass makes it, resolved once per behaviour.
    void Update_ScriptPreparedInvokeOnly(benchmark::State& state)
    {
        const int count = int(state.range(0));
        ScriptBehaviours(count);
        ScriptingMethodPtr method = ScriptingApi::ClassFindMethod(
            Scripting::FindClass("BenchScripts.dll", "BenchScripts", "Spinner"), "Update", 0);
        // A prepared call is made from a method and one instance, so each behaviour needs its own;
        // they can't share one although the method is the same.
        std::vector<ScriptingPreparedCall> calls(static_cast<size_t>(count));
        for (size_t i = 0; i < calls.size(); ++i)
            if (!ScriptingApi::PrepareMethodWithoutArguments(method, g_BenchBehaviours[i]->GetInstance(), &calls[i]))
            {
                state.SkipWithError("the call could not be resolved");
                // Leaves before the timed loop, so a call that could not be resolved is never
                // invoked.
                return;
            }
        for (auto _ : state)
            for (const ScriptingPreparedCall& call : calls)
            {
                ScriptingExceptionPtr exception = nullptr;
                ScriptingApi::InvokePrepared(call, &exception);
            }
        state.SetItemsProcessed(int64_t(state.iterations()) * count);
    }
}

BENCHMARK(Update_NativeVirtualCalls)->Arg(10000)->Arg(100000);
// The order of registration matters. This has to stay ahead of the other script benchmarks: if
// their 100,000 behaviours already existed, the pass meant for 10,000 would update all 100,000 and
// still report 10,000 items. For the same reason 10,000 comes before 100,000.
BENCHMARK(Update_ScriptBehaviours)->Arg(10000)->Arg(100000);
BENCHMARK(Update_ScriptBehavioursWithoutManager)->Arg(10000)->Arg(100000);
BENCHMARK(Update_ScriptInvokeOnly)->Arg(10000)->Arg(100000);
BENCHMARK(Update_ScriptPreparedInvokeOnly)->Arg(10000)->Arg(100000);

int main(int argc, char** argv)
{
    // The script class is found in BenchScripts.dll, so that assembly must be in the list. A null
    // result ends the program with 1 before any benchmark runs.
    if (StartScriptingForBenchmarks({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "BenchScripts.dll"}, false) ==
        nullptr)
        return 1;

    // Per-object scaling: the 100,000 pass over ten 10,000 passes.
    RunWarmBenchmarks(&argc, argv,
        {{"Update_ScriptBehaviours/10000", "Update_NativeVirtualCalls/10000"},
            {"Update_ScriptBehaviours/100000", "Update_NativeVirtualCalls/100000"},
            {"Update_ScriptBehavioursWithoutManager/10000", "Update_NativeVirtualCalls/10000"},
            {"Update_ScriptInvokeOnly/10000", "Update_NativeVirtualCalls/10000"},
            {"Update_ScriptPreparedInvokeOnly/10000", "Update_NativeVirtualCalls/10000"},
            {"Update_ScriptBehaviours/100000", "Update_ScriptBehaviours/10000"},
            {"Update_ScriptBehavioursWithoutManager/100000", "Update_ScriptBehavioursWithoutManager/10000"},
            {"Update_ScriptPreparedInvokeOnly/100000", "Update_ScriptPreparedInvokeOnly/10000"},
            {"Update_NativeVirtualCalls/100000", "Update_NativeVirtualCalls/10000"}});
    return 0;
}

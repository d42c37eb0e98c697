// A script's engine-object null test and its GetComponent<T>, each against its native counterpart
// in the same run: the truth test (reads m_CachedPtr) vs a raw pointer test, and the generic getter
// through the fast-path cell and the engine's binding vs GameObject::QueryComponent.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <cstdio>
#include <map>
#include <string>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/Transform/Transform.h"
#include "bench/BenchObjectModel.h"
#include "bench/BenchScripting.h"

namespace
{
    constexpr int kWrappers = 64;
    // The benchmarks read these globals without checking them; main fills them before
    // RunWarmBenchmarks.
    GameObject* s_GameObject = nullptr;
    LudexEngine::GameObject* s_Managed = nullptr;
    LudexEngine::Object* s_Wrappers[kWrappers];  // every second one destroyed (m_CachedPtr zero)

    // Returns 64 for the array main builds, since a wrapper with a zero m_CachedPtr is still a
    // non-null pointer. Kept out of line, like CountTruthTest, so both sides are timed as one call
    // over the whole array.
    __attribute__((noinline)) int CountRawNonNull(LudexEngine::Object* const* objects)
    {
        int alive = 0;
        for (int i = 0; i < kWrappers; ++i)
            alive += objects[i] != nullptr ? 1 : 0;
        return alive;
    }
    // Returns 32 for the same array: op_Implicit also rejects the wrappers whose m_CachedPtr is
    // zero. One benchmark iteration covers 64 tests.
    __attribute__((noinline)) int CountTruthTest(LudexEngine::Object* const* objects)
    {
        int alive = 0;
        for (int i = 0; i < kWrappers; ++i)
            alive += LudexEngine::Object::op_Implicit(objects[i]) ? 1 : 0;
        return alive;
    }

    void NullTest_RawPointer(benchmark::State& state)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize(CountRawNonNull(s_Wrappers));
    }
    void NullTest_EngineObject(benchmark::State& state)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize(CountTruthTest(s_Wrappers));
    }

    // noipa stops the compiler from learning anything about the body across the call. With
    // noinline alone it could still work out that the result does not change and move the call out
    // of the timed loop.
    __attribute__((noinline, noipa)) Transform* NativeQuery(GameObject* go)
    {
        return go->QueryComponent<Transform>();
    }
    __attribute__((noinline, noipa)) LudexEngine::Transform* ManagedGetComponent(LudexEngine::GameObject* go)
    {
        return go->GetComponent<LudexEngine::Transform>();
    }

    void GetComponent_NativeQuery(benchmark::State& state)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize(NativeQuery(s_GameObject));
    }
    // Searches through the managed wrapper of the same GameObject that the native query uses, so
    // both sides look for the same Transform.
    void GetComponent_ManagedFastPath(benchmark::State& state)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize(ManagedGetComponent(s_Managed));
    }
}

BENCHMARK(NullTest_RawPointer);
BENCHMARK(NullTest_EngineObject);
BENCHMARK(GetComponent_NativeQuery);
BENCHMARK(GetComponent_ManagedFastPath);

int main(int argc, char** argv)
{
    // A null result ends the program before any object is made, since the wrappers below need the
    // managed runtime.
    if (StartScriptingForBenchmarks({"LudexEngine.dll", "LudexEngine.CoreModule.dll"}, true) == nullptr)
        return 1;

    s_GameObject = static_cast<GameObject*>(
        Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    s_GameObject->Reset();
    Transform* transform = static_cast<Transform*>(
        Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    transform->Reset();
    // The Transform is attached before the object is activated, and before the managed wrapper is
    // requested; it is the component both getters look for.
    s_GameObject->AppendComponentNoAwake(transform);
    s_GameObject->Activate();
    s_Managed = static_cast<LudexEngine::GameObject*>(ToOstrel(Scripting::GetManagedWrapper(s_GameObject)));
    // The wrappers live in scanned memory of their own; the array here is only read.
    for (int i = 0; i < kWrappers; ++i)
    {
        // Allocated as a Component but stored through the base type, which is all the null tests
        // need.
        s_Wrappers[i] = static_cast<LudexEngine::Object*>(
            ostrel_api_new_object(ostrel::ClassOf<LudexEngine::Component>()));
        // This handle keeps the wrapper from being collected, as the static array does not. Its
        // value is not stored because the wrappers are needed until the process ends.
        ostrel_api_gchandle_new(s_Wrappers[i], false);
        // Even indices point at the one shared Transform and odd ones hold null, so live and
        // destroyed wrappers alternate: 32 of each.
        s_Wrappers[i]->m_CachedPtr.value = i % 2 == 0 ? transform : nullptr;
    }

    // The measured side comes first in each pair and its native counterpart second; the strings
    // must match the registered function names.
    RunWarmBenchmarks(&argc, argv,
        {{"NullTest_EngineObject", "NullTest_RawPointer"},
            {"GetComponent_ManagedFastPath", "GetComponent_NativeQuery"}});
    return 0;
}

// A component found by managed type on a game object with 8 components (the match is the last
// one), called as compiled scripts call it, against a linear scan of a plain array of the same 8
// class IDs, each request paired with the scan in one benchmark (alternating slices of 100,000 calls,
// timed with the thread's CPU clock):
//   - GameObject.GetComponentFastPath: the engine-type fast path (class range test, existing wrapper);
//   - GameObject.GetComponent: the general single-component request.
#include <benchmark/benchmark.h>

#include "bench/BenchWarmUp.h"

#include <cstdint>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/Transform/Transform.h"
#include "bench/BenchMain.h"
#include "bench/BenchObjectModel.h"
#include "bench/BenchPairedSlices.h"
#include "bench/BenchScripting.h"

namespace BenchGetComponent
{
    class BenchFiller : public Component
    {
        LUDEX_DECLARE_OBJECT(BenchFiller, Component)
    public:
        BenchFiller(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    };

    class BenchTarget : public Component
    {
        LUDEX_DECLARE_OBJECT(BenchTarget, Component)
    public:
        BenchTarget(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    };

    struct ManagedBenchTarget : LudexEngine::Component
    {
    };

    LUDEX_IMPLEMENT_CLASS(BenchFiller, Component, 935101, "")
    LUDEX_IMPLEMENT_CLASS(BenchTarget, Component, 935102, "")
}

OSTREL_NAMESPACE(BenchGetComponent, "BenchGetComponent.dll")

OSTREL_CLASS(BenchGetComponent::ManagedBenchTarget, "LudexEngine.CoreModule.dll", "LudexEngine", "BenchTarget",
    LudexEngine::Component, ostrel::TA_Public)
OSTREL_END_CLASS()

using namespace BenchGetComponent;

namespace
{
    constexpr int kComponents = 8;
    constexpr int kCallsPerSlice = 100000;
    constexpr int kPairs = 4;

    typedef void (*FastPathCall)(ScriptingObjectPtr, ScriptingObjectPtr, void*);
    typedef ScriptingObjectPtr (*GetComponentCall)(ScriptingObjectPtr, ScriptingObjectPtr);

    GameObject* s_GameObject = nullptr;
    ScriptingObjectPtr s_Self = nullptr;
    ScriptingObjectPtr s_Type = nullptr;
    int32_t s_ClassIDs[kComponents];
    Component* s_Components[kComponents];

    template<typename T>
    T* NewBenchObject()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    __attribute__((noinline, noipa)) Component* ScanClassIDs(const int32_t* ids, Component* const* components,
        int count, int32_t wanted)
    {
        for (int i = 0; i < count; ++i)
            if (ids[i] == wanted)
                return components[i];
        return nullptr;
    }

    // The baseline's slice: kCallsPerSlice scans.
    void ScanSlice()
    {
        const int32_t wanted = TypeOf<BenchTarget>()->persistentTypeID;
        for (int i = 0; i < kCallsPerSlice; ++i)
        {
            Component* found = ScanClassIDs(s_ClassIDs, s_Components, kComponents, wanted);
            benchmark::DoNotOptimize(found);
        }
    }

    // Both sides in alternating slices of kCallsPerSlice calls each.
    void GetComponent_FastPath(benchmark::State& state)
    {
        auto call = reinterpret_cast<FastPathCall>(
            const_cast<void*>(ostrel_aot_resolve_icall("LudexEngine.GameObject::GetComponentFastPath")));
        ScriptingObjectPtr slots[2] = {nullptr, nullptr};
        auto fastPath = [&] {
            for (int i = 0; i < kCallsPerSlice; ++i)
            {
                call(s_Self, s_Type, &slots[1]);
                benchmark::DoNotOptimize(slots[0]);
            }
        };
        RunPairedBenchmark(state, kPairs,
            {"fast_path_ns", "scan_ns", kCallsPerSlice, 1e9, "fast path / class ID scan, cpu"}, fastPath, ScanSlice);
        if (slots[0] != Scripting::GetManagedWrapper(s_Components[kComponents - 1]))
            state.SkipWithError("the fast path found the wrong component");
    }

    void GetComponent_Request(benchmark::State& state)
    {
        auto call = reinterpret_cast<GetComponentCall>(
            const_cast<void*>(ostrel_aot_resolve_icall("LudexEngine.GameObject::GetComponent")));
        ScriptingObjectPtr found = nullptr;
        auto request = [&] {
            for (int i = 0; i < kCallsPerSlice; ++i)
            {
                found = call(s_Self, s_Type);
                benchmark::DoNotOptimize(found);
            }
        };
        RunPairedBenchmark(state, kPairs,
            {"request_ns", "scan_ns", kCallsPerSlice, 1e9, "request / class ID scan, cpu"}, request, ScanSlice);
        if (found != Scripting::GetManagedWrapper(s_Components[kComponents - 1]))
            state.SkipWithError("the request found the wrong component");
    }

    void BuildGameObject()
    {
        s_GameObject = NewBenchObject<GameObject>();
        s_GameObject->Reset();
        Transform* transform = NewBenchObject<Transform>();
        transform->Reset();
        s_Components[0] = transform;
        for (int i = 1; i < kComponents - 1; ++i)
            s_Components[i] = NewBenchObject<BenchFiller>();
        s_Components[kComponents - 1] = NewBenchObject<BenchTarget>();
        for (int i = 0; i < kComponents; ++i)
        {
            s_GameObject->AppendComponentNoAwake(s_Components[i]);
            s_ClassIDs[i] = s_Components[i]->GetTypeFromIndex()->persistentTypeID;
        }
        s_GameObject->Activate();
        s_Self = Scripting::GetManagedWrapper(s_GameObject);
        // Made once: the benchmarks measure the search, not the first wrapper.
        Scripting::GetManagedWrapper(s_Components[kComponents - 1]);
        s_Type = ScriptingApi::ClassToTypeObject(
            Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine", "BenchTarget"));
    }
}

BENCHMARK(GetComponent_FastPath);
BENCHMARK(GetComponent_Request);

int main(int argc, char** argv)
{
    if (StartScriptingForBenchmarks({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "BenchGetComponent.dll"}, true) ==
        nullptr)
        return 1;
    BuildGameObject();
    if (s_Type == nullptr || ScriptingClassGetUserData(ScriptingApi::ClassFromTypeObject(s_Type)) == nullptr)
        return 1;

    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    return 0;
}

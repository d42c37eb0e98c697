// The hottest binding against its native operation: a compiled-script read of Transform.position (a
// call site resolved once, then the binding frame's receiver check and the by-address result) vs
// Transform::GetPosition called natively, both in one benchmark, in alternating slices of 100,000
// reads timed with the thread's CPU clock.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <cstdio>
#include <map>
#include <string>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/Transform/Transform.h"
#include "bench/BenchObjectModel.h"
#include "bench/BenchPairedSlices.h"
#include "bench/BenchScripting.h"

namespace BenchBindings
{
    LUDEX_ICALL_STUB(s_GetPosition, LudexEngine_Transform, get_position_Injected)

    // What a script's read of transform.position.x compiles to (the managed Vector3 is not declared
    // yet, so the method hands back one component).
    struct PositionReader : System::Object
    {
        __attribute__((noinline, noipa)) static float ReadX(LudexEngine::Transform* transform)
        {
            Vector3f result;
            s_GetPosition(transform, &result);
            return result.x;
        }
    };
}

OSTREL_NAMESPACE(BenchBindings, "BenchBindings.dll")

OSTREL_CLASS(BenchBindings::PositionReader, System::Object)
{
    OSTREL_METHODS(ReadX)
}

namespace
{
    constexpr int kReadsPerSlice = 100000;
    constexpr int kPairs = 4;
    Transform* s_Transform = nullptr;

    __attribute__((noinline, noipa)) float NativeReadX(Transform* transform)
    {
        return transform->GetPosition().x;
    }

    // Both sides in alternating slices of kReadsPerSlice reads each.
    void Position_ManagedBinding(benchmark::State& state)
    {
        auto* managed = static_cast<LudexEngine::Transform*>(ToOstrel(Scripting::GetManagedWrapper(s_Transform)));
        auto binding = [managed] {
            for (int i = 0; i < kReadsPerSlice; ++i)
            {
                float p = BenchBindings::PositionReader::ReadX(managed);
                benchmark::DoNotOptimize(p);
            }
        };
        auto native = [] {
            for (int i = 0; i < kReadsPerSlice; ++i)
            {
                float p = NativeReadX(s_Transform);
                benchmark::DoNotOptimize(p);
            }
        };
        RunPairedBenchmark(state, kPairs,
            {"binding_ns", "native_ns", kReadsPerSlice, 1e9, "managed binding / native read, cpu"}, binding, native);
        // Once more outside the time: DoNotOptimize may leave a float it was given changed.
        if (BenchBindings::PositionReader::ReadX(managed) != NativeReadX(s_Transform))
            state.SkipWithError("the binding and the native read differ");
    }
}

BENCHMARK(Position_ManagedBinding);

int main(int argc, char** argv)
{
    if (StartScriptingForBenchmarks({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "BenchBindings.dll"}, true) ==
        nullptr)
        return 1;

    GameObject* go = static_cast<GameObject*>(
        Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    go->Reset();
    s_Transform = static_cast<Transform*>(
        Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    s_Transform->Reset();
    go->AppendComponentNoAwake(s_Transform);
    go->Activate();
    s_Transform->SetPosition(Vector3f(1, 2, 3));

    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    return 0;
}

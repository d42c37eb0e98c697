// Scripting bridge costs against native baselines measured in the same run:
//   - the managed wrapper of a native object that already has one (Scripting::GetManagedWrapper)
//     vs reading a pointer field of the same objects;
//   - a managed method with two arguments called through a ScriptingInvocation vs a direct C++
//     call of the same function (a method without a result, and one whose int result is boxed).
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Managed/Corlib/Corlib.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "bench/BenchObjectModel.h"
#include "bench/BenchScripting.h"

namespace BenchBridge
{
    // A native object with one plain pointer field. Reading that field is the cheapest way to get
    // a pointer out of the object, and so the baseline for fetching its wrapper.
    class BenchWrapped : public Object
    {
        LUDEX_DECLARE_OBJECT(BenchWrapped, Object)
    public:
        BenchWrapped(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        void* userPointer = nullptr;
    };

    // The managed class whose methods are called in two ways. Accumulate changes total and returns
    // nothing; Add only reads total and returns a sum, which brings in the cost of handing back a
    // result.
    struct Counter : System::Object
    {
        int32_t total;
        // Without these attributes the direct call could be inlined to a plain addition, and the
        // baseline would no longer contain a call.
        __attribute__((noinline, noipa)) void Accumulate(int32_t a, int32_t b) { total += a + b; }
        __attribute__((noinline, noipa)) int32_t Add(int32_t a, int32_t b) { return a + b + total; }
    };

    LUDEX_IMPLEMENT_CLASS(BenchWrapped, Object, 933201, "")
}

// CounterClass looks the class up by exactly these names, and main lists the same assembly.
OSTREL_NAMESPACE(BenchBridge, "BenchBridge.dll")

OSTREL_CLASS(BenchBridge::Counter, System::Object)
{
    // Both methods must be named in the registration that starts here, as the invocation
    // benchmarks look them up by name.
    OSTREL_FIELDS(total)
    OSTREL_METHODS(Accumulate, Add)
}

using namespace BenchBridge;

namespace
{
    constexpr int kObjects = 64;

    // Makes the 64 objects on first use and keeps them for the whole run, so both wrapper
    // benchmarks walk the same objects in the same order.
    std::vector<BenchWrapped*>& Objects()
    {
        static std::vector<BenchWrapped*> objects;
        if (objects.empty())
            for (int i = 0; i < kObjects; ++i)
            {
                // Created through the type system and not with new, so each one is an object of a
                // registered type like any other engine object.
                BenchWrapped* o = static_cast<BenchWrapped*>(Object::Produce(TypeOf<BenchWrapped>(),
                    TypeOf<BenchWrapped>(), 0, kMemBaseObject, kCreateObjectDefault));
                // Points at the object itself, which gives each field a different value that is
                // not null.
                o->userPointer = o;
                Scripting::GetManagedWrapper(o);  // made once: the benchmark measures the cached path
                objects.push_back(o);
            }
        return objects;
    }

    void Wrapper_PointerField(benchmark::State& state)
    {
        std::vector<BenchWrapped*>& objects = Objects();
        for (auto _ : state)
        {
            uintptr_t sum = 0;
            for (BenchWrapped* o : objects)
            {
                // Makes the pointer opaque to the compiler, so the field is loaded anew in each
                // round and not kept from an earlier one.
                benchmark::DoNotOptimize(o);
                // The sum has no meaning of its own; it gives each loaded pointer a use. It is
                // unsigned, so wrapping around is well defined.
                sum += reinterpret_cast<uintptr_t>(o->userPointer);
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kObjects);
    }

    // The loop is the same as in the baseline down to the sum; only the expression that yields the
    // pointer differs, so the gap between the two is the cost of the wrapper lookup.
    void Wrapper_GetManagedWrapper(benchmark::State& state)
    {
        std::vector<BenchWrapped*>& objects = Objects();
        for (auto _ : state)
        {
            uintptr_t sum = 0;
            for (BenchWrapped* o : objects)
            {
                benchmark::DoNotOptimize(o);
                sum += reinterpret_cast<uintptr_t>(Scripting::GetManagedWrapper(o));
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kObjects);
    }

    // Finds the class by strings. The benchmarks call it only before their loops, so this search
    // is not part of any timing.
    ScriptingClassPtr CounterClass()
    {
        return Scripting::FindClassInAssembly("BenchBridge.dll", "BenchBridge", "Counter");
    }

    void Invoke_DirectCall(benchmark::State& state)
    {
        // The cast down to Counter holds because the object was just created from that very class.
        Counter* counter = static_cast<Counter*>(ToOstrel(ScriptingApi::NewObject(CounterClass())));
        int32_t a = 1, b = 2;
        for (auto _ : state)
        {
            // The counter is treated as possibly changed in each round, so the compiler can't
            // merge several calls into one.
            benchmark::DoNotOptimize(counter);
            counter->Accumulate(a, b);
        }
        benchmark::DoNotOptimize(counter->total);
    }

    // Measures the whole path a caller takes for one call: building the invocation, adding two
    // arguments and invoking. Only the object and the method lookup are prepared outside the loop.
    void Invoke_ScriptingInvocation(benchmark::State& state)
    {
        ScriptingObjectPtr counter = ScriptingApi::NewObject(CounterClass());
        ScriptingMethodPtr method = Scripting::FindMethodByName(CounterClass(), "Accumulate");
        ScriptingExceptionPtr exception = nullptr;
        for (auto _ : state)
        {
            ScriptingInvocation invocation(counter, method);
            // Arguments are matched by position, so 1 goes to a and 2 to b, the same values the
            // direct call passes.
            invocation.AddInt(1);
            invocation.AddInt(2);
            invocation.Invoke(&exception);
        }
        benchmark::DoNotOptimize(static_cast<Counter*>(ToOstrel(counter))->total);
    }

    // The baseline for a call with a result. The result is marked as used in each round, as the
    // one on the invocation side is.
    void InvokeInt_DirectCall(benchmark::State& state)
    {
        Counter* counter = static_cast<Counter*>(ToOstrel(ScriptingApi::NewObject(CounterClass())));
        int32_t a = 1, b = 2;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(counter);
            int32_t r = counter->Add(a, b);
            benchmark::DoNotOptimize(r);
        }
    }

    void InvokeInt_ScriptingInvocation(benchmark::State& state)
    {
        ScriptingObjectPtr counter = ScriptingApi::NewObject(CounterClass());
        ScriptingMethodPtr method = Scripting::FindMethodByName(CounterClass(), "Add");
        ScriptingExceptionPtr exception = nullptr;
        for (auto _ : state)
        {
            ScriptingInvocation invocation(counter, method);
            invocation.AddInt(1);
            invocation.AddInt(2);
            // InvokeInt hands back a plain int32_t, so the time includes turning the boxed result
            // into a number.
            int32_t r = invocation.InvokeInt(&exception);
            benchmark::DoNotOptimize(r);
        }
    }
}

BENCHMARK(Wrapper_PointerField);
BENCHMARK(Wrapper_GetManagedWrapper);
// The four invoke benchmarks make one call per iteration and report no items, so their time per
// iteration is the time per call. The two above do 64 objects per iteration.
BENCHMARK(Invoke_DirectCall);
BENCHMARK(Invoke_ScriptingInvocation);
BENCHMARK(InvokeInt_DirectCall);
BENCHMARK(InvokeInt_ScriptingInvocation);

int main(int argc, char** argv)
{
    if (StartScriptingForBenchmarks({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "BenchBridge.dll"}, false) ==
        nullptr)
        return 1;

    // Each pair names the bridge benchmark first and its native baseline second. The names are the
    // registered function names, so a renamed benchmark must be renamed here too.
    RunWarmBenchmarks(&argc, argv,
        {{"Wrapper_GetManagedWrapper", "Wrapper_PointerField"}, {"Invoke_ScriptingInvocation", "Invoke_DirectCall"},
            {"InvokeInt_ScriptingInvocation", "InvokeInt_DirectCall"}});
    return 0;
}

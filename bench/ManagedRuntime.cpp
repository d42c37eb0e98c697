// Managed runtime costs against native baselines measured in the same run:
//   - an instance method with two arguments invoked through ScriptingApi::InvokeMethod vs a
//     direct C++ call of the same function;
//   - a virtual managed call through a base pointer (the runtime's virtual table) vs a C++
//     virtual call through a base pointer, each to one of two overrides;
//   - one million small managed objects allocated vs one million malloc/free blocks.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Managed/Corlib/Corlib.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/ScriptingBackend/ScriptingArguments.h"

namespace BenchManaged
{
    // Add reads bias, so the call depends on the object as well as its arguments. noinline keeps
    // the direct call a real call, which is what the invoke is compared with.
    struct Adder : System::Object
    {
        int32_t bias;
        __attribute__((noinline)) int32_t Add(int32_t a, int32_t b) { return a + b + bias; }
    };

    // A small managed object: header plus 16 bytes.
    struct Small : System::Object
    {
        int32_t a;
        int32_t b;
        ostrel::Ref<Small> next;
    };

    // A virtual method and two overrides, managed and C++.
    struct Shape : System::Object
    {
        int32_t size;
        // Callers use Area(), which OSTREL_DISPATCH provides; the bodies live in AreaImpl(), which
        // Square and Triangle define again. A call to AreaImpl() through a Shape pointer would not
        // be the dispatch being measured.
        OSTREL_DISPATCH(Area) __attribute__((noinline)) int32_t AreaImpl() { return size; }
    };
    struct Square : Shape
    {
        __attribute__((noinline)) int32_t AreaImpl() { return size * size; }
    };
    // Integer division drops the remainder: size 5 gives 25 / 2 = 12, where Square gives 25.
    struct Triangle : Shape
    {
        __attribute__((noinline)) int32_t AreaImpl() { return size * size / 2; }
    };

    struct NativeShape
    {
        int32_t size = 0;
        // Virtual_CppCall deletes the shapes through NativeShape pointers, which requires a
        // virtual destructor.
        virtual ~NativeShape() = default;
        virtual int32_t Area() { return size; }
    };
    // Has the same arithmetic as the managed Square, as NativeTriangle has that of Triangle, so
    // the two benchmarks differ in how the call is dispatched and not in the work done.
    struct NativeSquare : NativeShape
    {
        __attribute__((noinline)) int32_t Area() override { return size * size; }
    };
    struct NativeTriangle : NativeShape
    {
        __attribute__((noinline)) int32_t Area() override { return size * size / 2; }
    };
}

// FindBenchClass looks classes up by these same two strings, "Bench.dll" and "Bench"; they have to
// stay in step.
OSTREL_NAMESPACE(BenchManaged, "Bench.dll", "Bench")

OSTREL_CLASS(BenchManaged::Adder, System::Object)
{
    // Listing Add here is what lets Invoke_ScriptingApi find it by name and argument count.
    OSTREL_FIELDS(bias)
    OSTREL_METHODS(Add)
}

OSTREL_CLASS(BenchManaged::Small, System::Object)
{
    OSTREL_FIELDS(a, b, next)
}

OSTREL_CLASS(BenchManaged::Shape, System::Object)
{
    // Area is declared virtual on the base, and the OSTREL_OVERRIDE(Area) entries of the two
    // derived classes refer to this declaration.
    OSTREL_FIELDS(size)
    OSTREL_VIRTUAL(Area)
}

OSTREL_CLASS(BenchManaged::Square, BenchManaged::Shape, Sealed)
{
    OSTREL_OVERRIDE(Area)
}

OSTREL_CLASS(BenchManaged::Triangle, BenchManaged::Shape, Sealed)
{
    OSTREL_OVERRIDE(Area)
}

using namespace BenchManaged;

namespace
{
    constexpr int kObjects = 1000000;

    // Goes from assembly to image to class by name. The benchmarks call it before their timed
    // loops, so the search is not measured.
    ScriptingClassPtr FindBenchClass(const char* name)
    {
        return ScriptingApi::FindClassInImage(
            FromOstrel(ostrel_api_assembly_image(ostrel_api_find_assembly("Bench.dll"))), "Bench", name);
    }

    void Invoke_DirectCall(benchmark::State& state)
    {
        Adder* adder = static_cast<Adder*>(ToOstrel(ScriptingApi::NewObject(FindBenchClass("Adder"))));
        int32_t a = 1, b = 2;
        for (auto _ : state)
        {
            // Makes the compiler assume the pointer may have changed, so it cannot compute the
            // call once and reuse the result.
            benchmark::DoNotOptimize(adder);
            int32_t r = adder->Add(a, b);
            benchmark::DoNotOptimize(r);
        }
    }

    void Invoke_ScriptingApi(benchmark::State& state)
    {
        ScriptingClassPtr klass = FindBenchClass("Adder");
        ScriptingObjectPtr adder = ScriptingApi::NewObject(klass);
        // The 2 is the parameter count. The method is looked up once; the loop then times packing
        // the arguments, the invoke and the handling of its result.
        ScriptingMethodPtr add = ScriptingApi::ClassFindMethod(klass, "Add", 2);
        ScriptingExceptionPtr exception = nullptr;
        for (auto _ : state)
        {
            // Built anew for each call, because a caller with fresh values would pay for this too.
            ScriptingArguments args;
            args.AddInt(1);
            args.AddInt(2);
            ScriptingObjectPtr r = ScriptingApi::InvokeMethod(add, adder, args, &exception);
            benchmark::DoNotOptimize(r);
        }
    }

    constexpr int kShapes = 64;

    void Virtual_CppCall(benchmark::State& state)
    {
        std::vector<NativeShape*> shapes;
        for (int i = 0; i < kShapes; ++i)
        {
            // Multiples of 3 become triangles: 22 of the 64 shapes, with 42 squares. The cast
            // gives both branches a common type, which the two unrelated derived pointers lack.
            // Virtual_ManagedCall uses the same mix.
            NativeShape* shape = i % 3 == 0 ? static_cast<NativeShape*>(new NativeTriangle()) : new NativeSquare();
            shape->size = i;
            shapes.push_back(shape);
        }
        for (auto _ : state)
        {
            int32_t sum = 0;
            for (NativeShape* shape : shapes)
            {
                // Hides the object's real type from the compiler, which could otherwise replace
                // the virtual call with a direct one.
                benchmark::DoNotOptimize(shape);
                sum += shape->Area();
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kShapes);
        for (NativeShape* shape : shapes)
            delete shape;
    }

    void Virtual_ManagedCall(benchmark::State& state)
    {
        // The native heap is not scanned: strong handles keep the objects.
        std::vector<Shape*> shapes;
        std::vector<uint32_t> handles;
        for (int i = 0; i < kShapes; ++i)
        {
            Shape* shape = i % 3 == 0 ? static_cast<Shape*>(ostrel::New<Triangle>()) : ostrel::New<Square>();
            shape->size = i;
            shapes.push_back(shape);
            // Taken right after creation and kept beside the pointer, so the shape stays alive for
            // the whole timed loop.
            handles.push_back(ostrel_api_gchandle_new(shape, false));
        }
        for (auto _ : state)
        {
            int32_t sum = 0;
            for (Shape* shape : shapes)
            {
                benchmark::DoNotOptimize(shape);
                sum += shape->Area();
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kShapes);
        // Freed after the timed loop; from then on the collector may reclaim the shapes, and the
        // raw pointers must not be used.
        for (uint32_t handle : handles)
            ostrel_api_gchandle_free(handle);
    }

    // All one million blocks are live together before the first is freed, and both the allocation
    // and the release are timed. The block size is sizeof(Small), to match the managed side.
    void Alloc_Malloc(benchmark::State& state)
    {
        std::vector<void*> blocks(kObjects);
        for (auto _ : state)
        {
            for (int i = 0; i < kObjects; ++i)
            {
                blocks[i] = std::malloc(sizeof(Small));
                benchmark::DoNotOptimize(blocks[i]);
            }
            for (int i = 0; i < kObjects; ++i)
                std::free(blocks[i]);
        }
        state.SetItemsProcessed(state.iterations() * kObjects);
    }

    // Keeps no reference to the objects, so they become garbage at once. There is no matching
    // free: any collection the allocations set off falls inside the timed loop and counts as the
    // managed cost of release.
    void Alloc_Managed(benchmark::State& state)
    {
        ScriptingClassPtr klass = FindBenchClass("Small");
        for (auto _ : state)
        {
            for (int i = 0; i < kObjects; ++i)
            {
                ScriptingObjectPtr object = ScriptingApi::NewObject(klass);
                benchmark::DoNotOptimize(object);
            }
        }
        state.SetItemsProcessed(state.iterations() * kObjects);
    }
}

BENCHMARK(Invoke_DirectCall);
BENCHMARK(Invoke_ScriptingApi);
BENCHMARK(Virtual_CppCall);
BENCHMARK(Virtual_ManagedCall);
// One iteration covers a million objects, so milliseconds suit these two better than the default
// nanoseconds.
BENCHMARK(Alloc_Malloc)->Unit(benchmark::kMillisecond);
BENCHMARK(Alloc_Managed)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The runtime must be up before RunWarmBenchmarks, because the benchmarks look up classes and
    // create managed objects.
    ostrel_api_init("OSTREL Root Domain");
    RunWarmBenchmarks(&argc, argv,
        {{"Invoke_ScriptingApi", "Invoke_DirectCall"}, {"Virtual_ManagedCall", "Virtual_CppCall"},
            {"Alloc_Managed", "Alloc_Malloc"}});
    return 0;
}

// One million Vector3 operations (add, scale, dot, normalize; a quarter each) through the scripting
// API's value type LudexEngine.Vector3 against the engine's native Vector3f: both sides in one
// benchmark, in alternating slices of a million operations timed with the thread's CPU clock.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "bench/BenchPairedSlices.h"

#include <vector>

#include "Managed/LudexEngine.CoreModule/Vector.h"
#include "Runtime/Math/Vector3.h"

namespace
{
    constexpr int kOperations = 1000000;
    constexpr int kInputs = 1024;  // stays in the first-level cache
    constexpr int kPairs = 4;

    template<typename V>
    std::vector<V> MakeVectorInputs()
    {
        std::vector<V> inputs;
        for (int i = 0; i < kInputs; ++i)
            inputs.push_back(V{float(i % 17) - 8.0f, float(i % 5) + 0.25f, float(i % 11) * 0.5f - 2.0f});
        return inputs;
    }

    // One slice: kOperations operations on either side; returns the sum of the dot products.
    float ManagedOperations(const std::vector<LudexEngine::Vector3>& inputs)
    {
        using LudexEngine::Vector3;
        Vector3 sum{0.0f, 0.0f, 0.0f};
        float dots = 0.0f;
        for (int i = 0; i < kOperations / 4; ++i)
        {
            const Vector3 a = inputs[i & (kInputs - 1)];
            const Vector3 b = inputs[(i + 1) & (kInputs - 1)];
            sum = sum + a;
            const Vector3 scaled = b * 0.5f;
            dots += Vector3::Dot(scaled, a);
            const Vector3 unit = Vector3::Normalize(sum);
            benchmark::DoNotOptimize(unit);
        }
        const float result = dots;  // DoNotOptimize may leave a float it was given changed
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(dots);
        return result;
    }

    float NativeOperations(const std::vector<Vector3f>& inputs)
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        float dots = 0.0f;
        for (int i = 0; i < kOperations / 4; ++i)
        {
            const Vector3f a = inputs[i & (kInputs - 1)];
            const Vector3f b = inputs[(i + 1) & (kInputs - 1)];
            sum = sum + a;
            const Vector3f scaled = b * 0.5f;
            dots += Dot(scaled, a);
            const Vector3f unit = NormalizeSafe(sum);
            benchmark::DoNotOptimize(unit);
        }
        const float result = dots;  // DoNotOptimize may leave a float it was given changed
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(dots);
        return result;
    }

    // Both sides in alternating slices of a million operations each.
    void Vector3_Managed(benchmark::State& state)
    {
        const std::vector<LudexEngine::Vector3> managedInputs = MakeVectorInputs<LudexEngine::Vector3>();
        const std::vector<Vector3f> nativeInputs = MakeVectorInputs<Vector3f>();
        float managedDots = 0.0f, nativeDots = 0.0f;
        RunPairedBenchmark(
            state, kPairs, {"managed_ms", "native_ms", 1, 1e3, "LudexEngine.Vector3 / Vector3f, cpu"},
            [&] { managedDots = ManagedOperations(managedInputs); },
            [&] { nativeDots = NativeOperations(nativeInputs); });
        if (managedDots != nativeDots)
            state.SkipWithError("the managed and native operations DIFFER");
    }
    BENCHMARK(Vector3_Managed)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    ostrel_api_init("OSTREL Root Domain");
    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    return 0;
}

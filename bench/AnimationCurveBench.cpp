// Curve evaluation through its segment cache (hit, neighbour miss, far miss, no cache) and the
// polynomial form against the curve, with a plain Horner loop over one segment as the baseline.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/PolynomialCurve.h"
#include "Runtime/Animation/PolynomialCurveEvaluate4.h"
#include "Runtime/Math/Random/rand.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // Must stay a multiple of 4: the polynomial benchmark steps through a batch in fours and reads
    // four ages at each step.
    const int kBatch = 1024;

    // Spaces the keys evenly, so 8 keys over length 7 land at 0, 1, ... 7 and segment n covers
    // times n to n + 1. Needs at least two keys, since the spacing divides by keyCount - 1.
    AnimationCurve MakeCurve(int keyCount, float length)
    {
        std::vector<Keyframe> keys;
        // The fixed seed gives every benchmark with the same arguments the same curve, so their
        // timings can be compared.
        Rand r(7);
        for (int i = 0; i < keyCount; ++i)
        {
            Keyframe k(length * i / (keyCount - 1), RangedRandom(r, -1.0f, 1.0f));
            k.inSlope = RangedRandom(r, -2.0f, 2.0f);
            k.outSlope = RangedRandom(r, -2.0f, 2.0f);
            keys.push_back(k);
        }
        AnimationCurve curve;
        curve.SetKeys(keys.data(), keyCount);
        return curve;
    }

    // Times cycling through the given segments of an 8-key curve on [0, 7].
    std::vector<float> Times(std::initializer_list<int> segments)
    {
        // The list must not be empty, because its size is the divisor that picks the segment. {3,
        // 4} gives a time in 3.05 to 3.95, then one in 4.05 to 4.95, and so on; the margins keep
        // times off the keys.
        std::vector<float> times;
        Rand r(3);
        std::vector<int> s(segments);
        for (int i = 0; i < kBatch; ++i)
            times.push_back(s[i % s.size()] + RangedRandom(r, 0.05f, 0.95f));
        return times;
    }

    void EvaluateTimes(benchmark::State& state, AnimationCurve& curve, const std::vector<float>& times)
    {
        for (auto _ : state)
        {
            float sum = 0.0f;
            for (float t : times)
                sum += curve.Evaluate(t);
            // Using the sum keeps the compiler from dropping the evaluations as dead code.
            benchmark::DoNotOptimize(sum);
        }
        // Counts single evaluations, 1024 per iteration, so the rates compare across benchmarks.
        state.SetItemsProcessed(state.iterations() * times.size());
    }

    void BM_CurveEvaluateCacheHit(benchmark::State& state)
    {
        AnimationCurve curve = MakeCurve(8, 7.0f);
        EvaluateTimes(state, curve, Times({3}));
    }

    void BM_CurveEvaluateCacheMissNeighbour(benchmark::State& state)
    {
        AnimationCurve curve = MakeCurve(8, 7.0f);
        // Each evaluation lands one segment away from the one before.
        EvaluateTimes(state, curve, Times({3, 4}));
    }

    void BM_CurveEvaluateCacheMissFar(benchmark::State& state)
    {
        AnimationCurve curve = MakeCurve(8, 7.0f);
        // Alternates between the first and last of the seven segments, the longest jump this curve
        // allows.
        EvaluateTimes(state, curve, Times({0, 6}));
    }

    void BM_CurveEvaluateWithoutCache(benchmark::State& state)
    {
        AnimationCurve curve = MakeCurve(8, 7.0f);
        // The same times as in the cache hit benchmark, so the two differ only in the evaluation
        // call.
        const std::vector<float> times = Times({3});
        for (auto _ : state)
        {
            float sum = 0.0f;
            for (float t : times)
                sum += curve.EvaluateWithoutCache(t);
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * times.size());
    }

    // A particle-style curve: three keys on [0, 1], evaluated at scattered ages.
    std::vector<float> Ages()
    {
        std::vector<float> t;
        Rand r(11);
        for (int i = 0; i < kBatch; ++i)
            t.push_back(r.GetFloat());
        return t;
    }

    void BM_ParticleCurveEvaluate(benchmark::State& state)
    {
        AnimationCurve curve = MakeCurve(3, 1.0f);
        EvaluateTimes(state, curve, Ages());
    }

    void BM_ParticlePolynomialEvaluate4(benchmark::State& state)
    {
        AnimationCurve curve = MakeCurve(3, 1.0f);
        PolynomialCurve poly;
        // Converted once outside the timed loop, so only evaluation is measured.
        poly.BuildFromAnimationCurve(curve, 1.0f);
        const std::vector<float> ages = Ages();
        for (auto _ : state)
        {
            float sum = 0.0f;
            float out[4];
            for (size_t i = 0; i < ages.size(); i += 4)
            {
                EvaluatePolynomialCurve4(poly, &ages[i], out);
                sum += out[0] + out[1] + out[2] + out[3];
            }
            benchmark::DoNotOptimize(sum);
        }
        // Counts ages, not calls of four, to match the scalar benchmarks.
        state.SetItemsProcessed(state.iterations() * ages.size());
    }

    // Baseline: one cubic by Horner's rule, no segment choice.
    void BM_BaselineHorner(benchmark::State& state)
    {
        const std::vector<float> ages = Ages();
        // Highest power first: t = 0.5 goes through -1.0 and 0.25 to 0.225.
        const float c[4] = {0.5f, -1.25f, 0.75f, 0.1f};
        benchmark::DoNotOptimize(c);
        for (auto _ : state)
        {
            float sum = 0.0f;
            for (float t : ages)
                sum += ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * ages.size());
    }
}

BENCHMARK(BM_BaselineHorner);
BENCHMARK(BM_CurveEvaluateCacheHit);
BENCHMARK(BM_CurveEvaluateCacheMissNeighbour);
BENCHMARK(BM_CurveEvaluateCacheMissFar);
BENCHMARK(BM_CurveEvaluateWithoutCache);
BENCHMARK(BM_ParticleCurveEvaluate);
BENCHMARK(BM_ParticlePolynomialEvaluate4);

int main(int argc, char** argv)
{
    return RunMainThreadBenchmarks(argc, argv);
}

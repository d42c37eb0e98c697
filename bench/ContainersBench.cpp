// dynamic_array against std::vector, and the engine hash set against std::unordered_set, in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/hash_set.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // The array is built and destroyed inside the timed loop and nothing is reserved, so the
    // result includes every reallocation on the way to n elements and the final release.
    template<typename Array>
    void PushBack(benchmark::State& state)
    {
        const int n = static_cast<int>(state.range(0));
        for (auto _ : state)
        {
            Array a;
            for (int i = 0; i < n; ++i)
                a.push_back(i);
            // Nothing else reads the array, so without this the compiler could discard the pushes.
            benchmark::DoNotOptimize(a.data());
        }
        state.SetItemsProcessed(state.iterations() * n);
    }
    void BM_StdVectorPushBack(benchmark::State& s)
    {
        PushBack<std::vector<int>>(s);
    }
    void BM_DynamicArrayPushBack(benchmark::State& s)
    {
        PushBack<dynamic_array<int>>(s);
    }

    template<typename Array>
    void Iterate(benchmark::State& state)
    {
        const int n = static_cast<int>(state.range(0));
        // Filled before the timed loop, so that only the traversal is measured.
        Array a;
        for (int i = 0; i < n; ++i)
            a.push_back(i);
        for (auto _ : state)
        {
            // 64 bits are needed: for n = 100000 the sum 0 + 1 + ... + 99999 is 4,999,950,000,
            // beyond a 32-bit int.
            int64_t sum = 0;
            for (int v : a)
                sum += v;
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * n);
    }
    void BM_StdVectorIterate(benchmark::State& s)
    {
        Iterate<std::vector<int>>(s);
    }
    void BM_DynamicArrayIterate(benchmark::State& s)
    {
        Iterate<dynamic_array<int>>(s);
    }

    // The sequence depends only on the seed, so both set types are given identical keys in
    // identical order.
    std::vector<uint32_t> Keys(int n, uint32_t seed)
    {
        std::vector<uint32_t> keys;
        uint32_t x = seed;
        for (int i = 0; i < n; ++i)
        {
            // Unsigned arithmetic wraps modulo 2^32, which is well defined. Seed 1 gives 1664525 +
            // 1013904223 = 1015568748 as its first key. This multiplier and odd increment visit
            // every 32-bit value before repeating, so one list holds no duplicates.
            x = x * 1664525u + 1013904223u;
            keys.push_back(x);
        }
        return keys;
    }

    template<typename Set>
    void Lookup(benchmark::State& state)
    {
        const int n = static_cast<int>(state.range(0));
        const std::vector<uint32_t> present = Keys(n, 1);
        const std::vector<uint32_t> absent = Keys(n, 2);
        Set set;
        for (uint32_t k : present)
            set.insert(k);
        for (auto _ : state)
        {
            int found = 0;
            for (int i = 0; i < n; ++i)
            {
                // Each comparison adds 0 or 1, and the total keeps both lookups from being
                // optimized away.
                found += set.find(present[i]) != set.end();
                found += set.find(absent[i]) != set.end();
            }
            benchmark::DoNotOptimize(found);
        }
        // Two lookups per index: n = 1000 counts 2000 items an iteration.
        state.SetItemsProcessed(state.iterations() * n * 2);
    }
    void BM_StdUnorderedSetLookup(benchmark::State& s)
    {
        Lookup<std::unordered_set<uint32_t>>(s);
    }
    void BM_HashSetLookup(benchmark::State& s)
    {
        Lookup<core::hash_set<uint32_t>>(s);
    }
}

// Both containers of a pair must keep the same sizes for their rates to be comparable.
BENCHMARK(BM_StdVectorPushBack)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DynamicArrayPushBack)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdVectorIterate)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DynamicArrayIterate)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdUnorderedSetLookup)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashSetLookup)->Arg(1000)->Arg(100000);

int main(int argc, char** argv)
{
    return RunMainThreadBenchmarks(argc, argv);
}

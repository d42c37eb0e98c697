// Labelled allocation against the C library heap, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <cstdlib>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // Blocks held at once: each iteration takes 64 before it frees the first, so an allocator
    // can't serve the run by handing one block back and forth.
    constexpr int kBatch = 64;

    void BM_GlibcMallocFree(benchmark::State& state)
    {
        const size_t size = static_cast<size_t>(state.range(0));
        void* blocks[kBatch];
        for (auto _ : state)
        {
            for (int i = 0; i < kBatch; ++i)
                blocks[i] = std::malloc(size);
            // The pointers count as used here, which keeps the compiler from removing the malloc
            // and free pairs altogether.
            benchmark::DoNotOptimize(blocks);
            for (int i = 0; i < kBatch; ++i)
                std::free(blocks[i]);
        }
        // One item is an allocation together with its free, 64 per iteration.
        state.SetItemsProcessed(state.iterations() * kBatch);
    }

    void BM_MallocInternalFreeWithLabel(benchmark::State& state)
    {
        const size_t size = static_cast<size_t>(state.range(0));
        void* blocks[kBatch];
        for (auto _ : state)
        {
            // The free below names the same label as this allocation, kMemDefault.
            for (int i = 0; i < kBatch; ++i)
                blocks[i] = MallocInternal(size, 16, kMemDefault, 0, __FILE__, __LINE__);
            benchmark::DoNotOptimize(blocks);
            for (int i = 0; i < kBatch; ++i)
                FreeWithLabel(blocks[i], kMemDefault);
        }
        state.SetItemsProcessed(state.iterations() * kBatch);
    }
}

BENCHMARK(BM_GlibcMallocFree)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_MallocInternalFreeWithLabel)->Arg(16)->Arg(64)->Arg(256);
// Four threads allocating and freeing at once.
BENCHMARK(BM_GlibcMallocFree)->Arg(16)->Arg(64)->Arg(256)->Threads(4)->UseRealTime();
// With several threads the rate is taken from wall time. The block array is local to the benchmark
// function, so each thread frees only what it allocated.
BENCHMARK(BM_MallocInternalFreeWithLabel)->Arg(16)->Arg(64)->Arg(256)->Threads(4)->UseRealTime();

int main(int argc, char** argv)
{
    return RunMainThreadBenchmarks(argc, argv);
}

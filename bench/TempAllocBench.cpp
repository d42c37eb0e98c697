// Scratch allocation on the calling thread's temporary stack (label TempAlloc) against the C library
// heap, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <cstdlib>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // Number of blocks held at once by the nested benchmarks, and the factor that turns their
    // iterations into items.
    constexpr int kBatch = 64;

    // One block allocated and freed at once.
    void BM_GlibcMallocFreePair(benchmark::State& state)
    {
        const size_t size = static_cast<size_t>(state.range(0));
        for (auto _ : state)
        {
            void* p = std::malloc(size);
            // Makes the pointer escape; otherwise the compiler may remove a malloc and free pair
            // whose block is unused.
            benchmark::DoNotOptimize(p);
            std::free(p);
        }
        state.SetItemsProcessed(state.iterations());
    }

    // Has the same loop shape as the malloc pair, so the two differ only in the allocator calls.
    void BM_TempAllocPair(benchmark::State& state)
    {
        const size_t size = static_cast<size_t>(state.range(0));
        for (auto _ : state)
        {
            void* p = MallocInternal(size, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
            benchmark::DoNotOptimize(p);
            // The label must be the one the block was allocated with.
            FreeWithLabel(p, kMemTempAlloc);
        }
        state.SetItemsProcessed(state.iterations());
    }

    // Job scratch memory: one atomic add on the shared current block, from one or more threads.
    void BM_JobTempAllocPair(benchmark::State& state)
    {
        const size_t size = static_cast<size_t>(state.range(0));
        for (auto _ : state)
        {
            void* p = MallocInternal(size, 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
            benchmark::DoNotOptimize(p);
            FreeWithLabel(p, kMemTempJobAlloc);
        }
        // Each thread reports its own iterations and the library adds them up, so the rate covers
        // all threads of the run.
        state.SetItemsProcessed(state.iterations());
    }

    // 64 blocks live at once, freed in reverse order.
    void BM_GlibcMallocFreeNested(benchmark::State& state)
    {
        const size_t size = static_cast<size_t>(state.range(0));
        void* blocks[kBatch];
        for (auto _ : state)
        {
            for (int i = 0; i < kBatch; ++i)
                blocks[i] = std::malloc(size);
            benchmark::DoNotOptimize(blocks);
            // Counts down from block 63 to block 0, so each free releases the newest block still
            // live.
            for (int i = kBatch - 1; i >= 0; --i)
                std::free(blocks[i]);
        }
        // One iteration handles 64 blocks: 1,000 iterations count as 64,000 items, which keeps the
        // rate comparable with the pair benchmarks.
        state.SetItemsProcessed(state.iterations() * kBatch);
    }

    void BM_TempAllocNested(benchmark::State& state)
    {
        const size_t size = static_cast<size_t>(state.range(0));
        void* blocks[kBatch];
        for (auto _ : state)
        {
            for (int i = 0; i < kBatch; ++i)
                blocks[i] = MallocInternal(size, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
            benchmark::DoNotOptimize(blocks);
            // Last in, first out is the order in which a stack can give back its top block each
            // time; the malloc version frees in the same order to stay comparable.
            for (int i = kBatch - 1; i >= 0; --i)
                FreeWithLabel(blocks[i], kMemTempAlloc);
        }
        state.SetItemsProcessed(state.iterations() * kBatch);
    }
}

// The arguments are block sizes in bytes, read back through state.range(0).
BENCHMARK(BM_GlibcMallocFreePair)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_TempAllocPair)->Arg(16)->Arg(256)->Arg(4096);
// The multi-threaded counterpart of the job allocator runs below. The single-threaded 256-byte
// case is already registered above, so only two and four threads are added.
BENCHMARK(BM_GlibcMallocFreePair)->Arg(256)->Threads(2)->Threads(4);
BENCHMARK(BM_JobTempAllocPair)->Arg(256)->Threads(1)->Threads(2)->Threads(4);
BENCHMARK(BM_GlibcMallocFreeNested)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_TempAllocNested)->Arg(16)->Arg(256)->Arg(4096);

int main(int argc, char** argv)
{
    return RunMainThreadBenchmarks(argc, argv);
}

// The growing single-writer single-reader ring: handing 256k instance IDs over, from a fresh ring
// (so it grows through several blocks), on one thread and between two threads, against filling and
// reading a fresh std::vector of the same IDs.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_ringbuffer.h"

namespace
{
    constexpr int32_t kCount = 256 * 1024;

    void BM_VectorBaseline(benchmark::State& state)
    {
        for (auto _ : state)
        {
            // No reserve, so the vector pays for its growth on each iteration as the fresh ring
            // does.
            std::vector<int32_t> ids;
            for (int32_t i = 0; i < kCount; ++i)
                ids.push_back(i);
            // The IDs add up to 34,359,607,296, which does not fit in 32 bits.
            int64_t sum = 0;
            for (int32_t id : ids)
                sum += id;
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kCount);
    }

    void BM_RingbufferOneThread(benchmark::State& state)
    {
        for (auto _ : state)
        {
            dynamic_ringbuffer<int32_t> ring(kMemSerialization);
            for (int32_t i = 0; i < kCount; ++i)
                ring.PushBack(i);
            int64_t sum = 0;
            int32_t id;
            // All the writes are finished before the first read, so an empty ring here means that
            // every ID was taken.
            while (ring.PopFront(id))
                sum += id;
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kCount);
    }

    void BM_RingbufferTwoThreads(benchmark::State& state)
    {
        for (auto _ : state)
        {
            dynamic_ringbuffer<int32_t> ring(kMemSerialization);
            // The writer holds the ring by reference, so it must be joined before the ring goes
            // out of scope at the end of the iteration.
            std::thread writer([&] {
                for (int32_t i = 0; i < kCount; ++i)
                    ring.PushBack(i);
            });
            int64_t sum = 0;
            int32_t read = 0;
            // Counts IDs instead of stopping at an empty ring, because empty may only mean that
            // the writer is behind.
            while (read < kCount)
            {
                size_t granted;
                // 256 is an upper limit, so handing over all the IDs takes at least 1,024 reads.
                // With a grant of 0 nothing is summed and the loop tries again without sleeping.
                const int32_t* run = ring.BeginRead(256, granted);
                for (size_t i = 0; i < granted; ++i)
                    sum += run[i];
                // Called only after the run has been summed, since it gives up the granted
                // elements.
                ring.EndRead(granted);
                read += int32_t(granted);
            }
            writer.join();
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(state.iterations() * kCount);
    }
}

BENCHMARK(BM_VectorBaseline);
BENCHMARK(BM_RingbufferOneThread);
// Wall-clock time, because the CPU time of the benchmark's own thread would leave out the writer's
// work.
BENCHMARK(BM_RingbufferTwoThreads)->UseRealTime();

int main(int argc, char** argv)
{
    return RunMainThreadBenchmarks(argc, argv);
}

// The job system: scheduling and completing many empty jobs in batches (against calling the same
// functions directly), and a parallel loop over 10 million floats (against the same loop run
// serially), measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    constexpr int kEmptyJobs = 100000;
    constexpr int kFloats = 10000000;

    // Passing the argument to DoNotOptimize leaves the body with something the compiler must keep,
    // at almost no cost.
    void EmptyJob(void* userData)
    {
        benchmark::DoNotOptimize(userData);
    }
    void EmptyForEach(void* userData, unsigned index)
    {
        benchmark::DoNotOptimize(userData);
        benchmark::DoNotOptimize(index);
    }

    // Baseline: the same 100,000 calls made directly on this thread.
    void BM_EmptyJobsDirectCalls(benchmark::State& state)
    {
        // The pointer is volatile, so it is read again for each call and the compiler cannot
        // inline EmptyJob or fold the loop away.
        void (*volatile function)(void*) = EmptyJob;
        for (auto _ : state)
        {
            for (int i = 0; i < kEmptyJobs; ++i)
                function(nullptr);
        }
        state.SetItemsProcessed(state.iterations() * kEmptyJobs);
    }

    // 100,000 one-job groups through a batch published every `batch size` jobs.
    void BM_EmptyJobsBatched(benchmark::State& state)
    {
        const int batchSize = static_cast<int>(state.range(0));
        // One fence per job, allocated outside the timed loop and used again in the next iteration
        // once it has been synced.
        std::vector<JobFence> fences(kEmptyJobs);
        for (auto _ : state)
        {
            JobBatch batch(0, batchSize);
            for (int i = 0; i < kEmptyJobs; ++i)
                batch.ScheduleJob(fences[i], EmptyJob, nullptr);
            // Publishes what the last full batch left over. With a batch size of 64, 1,562 batches
            // cover 99,968 jobs and 32 remain; they have to be published before the fences are
            // waited on.
            batch.KickJobs();
            for (JobFence& fence : fences)
                SyncFence(fence);
        }
        state.SetItemsProcessed(state.iterations() * kEmptyJobs);
        state.counters["workers"] = GetJobQueueWorkerThreadCount();
    }

    // 100,000 indices of one for-each group in a batch.
    void BM_EmptyJobsForEachBatched(benchmark::State& state)
    {
        for (auto _ : state)
        {
            // Publishing is left to the explicit KickJobs below, which therefore has to come
            // before SyncFence.
            JobBatch batch(0, JobBatch::kKickOnRequest);
            JobFence fence;
            // A single fence stands for all 100,000 indices, so this measures the cost per index,
            // where the batched benchmark above also pays for a group and a fence per job.
            batch.ScheduleJobForEach(fence, EmptyForEach, nullptr, kEmptyJobs);
            batch.KickJobs();
            SyncFence(fence);
        }
        state.SetItemsProcessed(state.iterations() * kEmptyJobs);
    }

    // Shared input of the loop jobs. It owns neither buffer, and it must stay alive and unchanged
    // until the fence of the jobs using it has been synced.
    struct LoopData
    {
        const float* input;
        float* output;
        JobRange ranges[kMaxJobRanges];
    };

    // Real arithmetic per element, bound by computation rather than memory bandwidth.
    inline float Work(float x)
    {
        // Each pass feeds the next, so the four passes run one after another. For x = 0 the first
        // gives 0 * 0.75 + 1 * 0.25 = 0.25, and the second about 0.465.
        float y = x;
        for (int k = 0; k < 4; ++k)
            y = std::sin(y) * 0.75f + std::sqrt(std::fabs(y) + 1.0f) * 0.25f;
        return y;
    }

    // Handles indices from start up to but not including start + count; a zero or negative count
    // does nothing. The serial, plain-thread and job versions all call it, so they differ just in
    // how the range is divided.
    void RunRange(const float* input, float* output, int64_t start, int64_t count)
    {
        for (int64_t i = start; i < start + count; ++i)
            output[i] = Work(input[i]);
    }

    // Running totals for the whole process: nothing resets them, so the onWorkers and onMain
    // counters also include earlier runs of the loop. They are atomic because jobs on several
    // threads add to them.
    std::atomic<int> g_WorkerJobs{0}, g_MainJobs{0};
    // The job index picks one entry of data->ranges. Jobs write separate parts of the output, so
    // they need no lock between them.
    void LoopJob(void* userData, unsigned index)
    {
        (CurrentThreadIsJobWorker() ? g_WorkerJobs : g_MainJobs).fetch_add(1);
        LoopData* data = static_cast<LoopData*>(userData);
        RunRange(data->input, data->output, data->ranges[index].start, data->ranges[index].count);
    }

    // The input repeats every 1,000 elements with values from 0 to 0.999; element 1234 holds
    // 0.234. Filling both vectors here also touches their memory before any loop is timed.
    struct Floats
    {
        std::vector<float> input;
        std::vector<float> output;
        Floats() : input(kFloats), output(kFloats)
        {
            for (int i = 0; i < kFloats; ++i)
                input[i] = static_cast<float>(i % 1000) * 0.001f;
        }
    };
    // Built on the first call, which the float benchmarks make before their timed loop, and then
    // shared, so all of them work on the same two buffers.
    Floats& GetFloats()
    {
        static Floats floats;
        return floats;
    }

    void BM_FloatLoopSerial(benchmark::State& state)
    {
        Floats& f = GetFloats();
        for (auto _ : state)
        {
            RunRange(f.input.data(), f.output.data(), 0, kFloats);
            // Makes the compiler treat the output as read by someone, so the stores cannot be
            // removed.
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kFloats);
    }

    // Reference for what the machine gives right now: the loop cut into one slice per thread of as
    // many plain threads as the job system has (workers + the calling thread).
    void BM_FloatLoopPlainThreads(benchmark::State& state)
    {
        Floats& f = GetFloats();
        // The calling thread counts as one, because it works on a slice too.
        const int threads = GetJobQueueWorkerThreadCount() + 1;
        for (auto _ : state)
        {
            // Threads are started and joined inside the timed loop, so that cost is part of this
            // result.
            std::vector<std::thread> pool;
            // Rounded up so that the slices cover every element; the min below shortens the tail.
            // With 3 threads, per is 3,333,334 and the last slice has 3,333,332 elements.
            const int64_t per = (kFloats + threads - 1) / threads;
            for (int t = 1; t < threads; ++t)
                pool.emplace_back([&f, t, per] {
                    RunRange(f.input.data(), f.output.data(), t * per, std::min<int64_t>(per, kFloats - t * per));
                });
            // Slice 0 runs here while the pool, which starts at t = 1, does the others.
            RunRange(f.input.data(), f.output.data(), 0, per);
            for (std::thread& thread : pool)
                thread.join();
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kFloats);
        state.counters["threads"] = threads;
    }

    void BM_FloatLoopJobs(benchmark::State& state)
    {
        Floats& f = GetFloats();
        LoopData data;
        data.input = f.input.data();
        data.output = f.output.data();
        for (auto _ : state)
        {
            // The split is repeated in each iteration, so its cost is timed. The returned count
            // goes straight on as the number of job indices, one for each range.
            const int count = SplitIntoJobRanges(data.ranges, kFloats, 4096);
            JobFence fence;
            ScheduleJobForEach(fence, LoopJob, &data, count);
            // Must finish before the next iteration rewrites data.ranges, and before data, a local
            // variable, goes out of scope.
            SyncFence(fence);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kFloats);
        state.counters["workers"] = GetJobQueueWorkerThreadCount();
        // Recomputed from the same length and 4096 as the split above; change both together or the
        // counter will no longer describe the run.
        state.counters["jobs"] = CalculateJobCount(kFloats, 4096);
        state.counters["onWorkers"] = g_WorkerJobs.load();
        state.counters["onMain"] = g_MainJobs.load();
    }
}

BENCHMARK(BM_EmptyJobsDirectCalls)->Unit(benchmark::kMillisecond);
// UseRealTime makes the library go by wall-clock time; by default it goes by the CPU time of the
// benchmark thread, which would miss work done on the job workers.
BENCHMARK(BM_EmptyJobsBatched)
    ->Arg(64)
    ->Arg(1024)
    ->Arg(JobBatch::kKickOnRequest)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EmptyJobsForEachBatched)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloatLoopSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloatLoopPlainThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloatLoopJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    // Needed by the plain-thread benchmark as well, which asks for the worker count. Shutdown runs
    // the other way: the job system is stopped and destroyed before the static cleanups and the
    // memory manager's thread cleanup.
    InitializeJobSystem();
    RunWarmBenchmarks(&argc, argv);
    StopJobSystem();
    DestroyJobSystem();
    RunAllCleanups();
    GetMemoryManager().ThreadCleanup();
    return 0;
}

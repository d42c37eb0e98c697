// The noise pass over 100,000 particles (three-dimensional curl noise, one and two octaves): in jobs
// of at most 500 particles on 8 workers against the same pass run inline on one thread (no job
// queue), and on 1 worker, measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "bench/BenchWarmUp.h"

#include "Modules/ParticleSystem/Modules/NoiseModule.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    constexpr size_t kParticles = 100000;

    struct NoiseBenchSystem
    {
        explicit NoiseBenchSystem(int octaves) : ps(kMemParticles), settings(kMemParticles), noise(kMemParticles)
        {
            ParticleBufferContext context;
            context.maxNumParticles = int32_t(kParticles);
            size_t first = 0, added = 0;
            const size_t a = AddParticles(context, ps, kParticles, first, added);
            // The fill runs to the end of the last group of four, so the spare lanes hold defined
            // values too. 100,000 is already a multiple of four, but another count might not be.
            for (size_t i = a; i < RoundUpToFour(a + added); ++i)
            {
                for (int c = 0; c < 3; ++c)
                {
                    // Strides of 3, 4 and 5 spread the axes differently over 0 to 20.01. For i =
                    // 10000, x is 30000 % 20011 = 9989, giving 9.989, and y is 19989, giving
                    // 19.989.
                    ps.position[c].data()[i] = 0.001f * float((i * (c + 3)) % 20011);
                    ps.animatedVelocity[c].data()[i] = 0.0f;
                }
                ps.agePercent.data()[i] = float(i % 101);
                // Multiplying by an odd constant modulo 2^32 gives each index a different seed,
                // and the same seeds on every run.
                ps.randomSeed.data()[i] = uint32_t(i) * 2654435761u;
            }
            CommitAddedParticles(context, ps, a, first, added);
            settings.randomSeed = 1234u;
            noise.enabled = true;
            noise.octaves = octaves;
            noise.rotationAmount.Reset(kMMCScalar, 1.0f);
            noise.scrollSpeed.Reset(kMMCScalar, 0.5f);
        }

        void Update()
        {
            const float dt[4] = {0.016f, 0.016f, 0.016f, 0.016f};
            noise.Update(settings, ps, 0, ps.array_size(), dt, true, 0.0f);
        }

        ParticleSystemParticles ps;
        ParticleSystemReadOnlyState settings;
        NoiseModule noise;
    };

    // range(0): octaves; range(1): workers (0: no job queue, the jobs run inline on this thread).
    void BM_Noise(benchmark::State& state)
    {
        const int workers = int(state.range(1));
        // The queue has to exist before the first Update; with 0 workers none is created, which is
        // what selects the inline case.
        if (workers > 0)
            CreateJobQueue("Job", "Worker", workers);
        NoiseBenchSystem system(int(state.range(0)));
        for (auto _ : state)
        {
            system.Update();
            benchmark::DoNotOptimize(system.ps.animatedVelocity[0].data());
        }
        state.SetItemsProcessed(state.iterations() * int64_t(kParticles));
        // Removed again so the next argument row starts without a queue and can create one with
        // its own worker count.
        if (workers > 0)
            DestroyJobQueue();
    }
}

// Timed by the wall clock, because the main thread's CPU time would leave out the work done on the
// workers.
BENCHMARK(BM_Noise)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({2, 0})
    ->Args({2, 8})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    // The thread identity, the memory manager and the static initializers are set up before any
    // benchmark allocates particles, and the last two are undone in reverse order afterwards.
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    RunWarmBenchmarks(&argc, argv,
        {{"BM_Noise/1/0", "BM_Noise/1/8"}, {"BM_Noise/1/1", "BM_Noise/1/8"}, {"BM_Noise/2/0", "BM_Noise/2/8"}});
    RunAllCleanups();
    GetMemoryManager().ThreadCleanup();
    return 0;
}

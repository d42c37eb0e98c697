// Colour and size over lifetime for 100,000 particles: the four-wide loops against the plain
// per-particle reference (one particle at a time through the single evaluations), and 16 systems
// of the same total stepped as jobs against the same 16 stepped on one thread, in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <memory>
#include <vector>

#include "Modules/ParticleSystem/Modules/ColorModule.h"
#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/Modules/SizeModule.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    constexpr size_t kParticles = 100000;
    constexpr int kSystems = 16;

    // One system's particles with colour (a three-key gradient) and size (a two-key curve) over lifetime.
    struct BenchSystem
    {
        // The four extra colours leave room for rounding up to a whole group. A system of 6,250
        // particles is copied as 6,252 colours, which fits in 6,254.
        explicit BenchSystem(size_t n) : ps(kMemParticles), color(kMemParticles), size(kMemParticles), colors(n + 4)
        {
            // Both update paths write ps.size, so the separate size arrays are enabled before any
            // particle is added.
            ps.EnableSize();
            ParticleBufferContext context;
            context.maxNumParticles = int32_t(n);
            size_t first = 0, added = 0;
            const size_t a = AddParticles(context, ps, n, first, added);
            // Covers the padding lanes as well: with 6,250 particles starting at 0, entries 6250
            // and 6251 are filled too, because the four-wide loops read whole groups.
            for (size_t i = a; i < RoundUpToFour(a + added); ++i)
            {
                // The remainder of 101 gives every whole percentage from 0 to 100, so both ends of
                // the gradient and the curve are evaluated.
                ps.agePercent.data()[i] = float(i % 101);
                ps.randomSeed.data()[i] = uint32_t(i) * 2654435761u;
                ps.startSize[0].data()[i] = 1.0f + float(i % 7);
                ps.color.data()[i] = 0xFFC08040u;
            }
            CommitAddedParticles(context, ps, a, first, added);

            color.enabled = true;
            Gradient& g = color.gradient.GetOrCreateMaxGradient();
            GradientColorKey keys[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f},
                {ColorRGBAf(0, 0, 1, 1), 1.0f}};
            g.SetColorKeys(keys, 3);
            size.enabled = true;
            size.curve.Reset(kMMCCurve, 2.0f);
        }

        void UpdateFourWide()
        {
            // The colour module works on the colours already in the buffer, so they are reloaded
            // from the particles on each update. Otherwise the gradient would be applied again to
            // the previous result.
            std::memcpy(static_cast<void*>(colors.data()), ps.color.data(), RoundUpToFour(ps.array_size()) * 4);
            color.Update(ps, colors.data());
            size.Update(ps, 0, ps.array_size());
        }

        // One particle at a time: the single-particle colour and size evaluations.
        void UpdateScalarReference()
        {
            const size_t n = ps.array_size();
            for (size_t i = 0; i < n; ++i)
            {
                // Age is stored as a percentage while the gradient and curve take 0 to 1; an age
                // of 50 becomes 0.5, right on the middle green key.
                const float t = ps.agePercent[i] * 0.01f;
                const uint32_t seed = ps.randomSeed[i];
                // Colour and size use the same particle seed with different offsets, so each
                // property gets its own random number.
                const ColorRGBA32 s = color.gradient.Evaluate(t,
                    SeededRandom01(seed, ParticleRandomOffset::kColorOverLifetime));
                colors[i] = MultiplyColorSingle(UnpackParticleColor32(ps.color[i]), s);
                const float m = size.curve.Evaluate(t, SeededRandom01(seed, ParticleRandomOffset::kSizeOverLifetime));
                // A negative curve value gives size 0, not a negative size. The result starts from
                // startSize, so repeated updates do not compound.
                ps.size[0].data()[i] = ps.startSize[0][i] * std::max(m, 0.0f);
            }
        }

        ParticleSystemParticles ps;
        ColorModule color;
        SizeModule size;
        std::vector<ColorRGBA32> colors;
    };

    void BM_ColorSizeScalarReference(benchmark::State& state)
    {
        BenchSystem system(kParticles);
        for (auto _ : state)
        {
            system.UpdateScalarReference();
            benchmark::DoNotOptimize(system.colors.data());
        }
        state.SetItemsProcessed(state.iterations() * int64_t(kParticles));
    }

    void BM_ColorSizeFourWide(benchmark::State& state)
    {
        BenchSystem system(kParticles);
        for (auto _ : state)
        {
            system.UpdateFourWide();
            benchmark::DoNotOptimize(system.colors.data());
        }
        state.SetItemsProcessed(state.iterations() * int64_t(kParticles));
    }

    // 100,000 divides evenly into 16 systems of 6,250, so both benchmarks can report kParticles
    // items per iteration without a remainder.
    std::vector<std::unique_ptr<BenchSystem>> MakeSystems()
    {
        std::vector<std::unique_ptr<BenchSystem>> systems;
        for (int i = 0; i < kSystems; ++i)
            systems.push_back(std::make_unique<BenchSystem>(kParticles / kSystems));
        return systems;
    }

    // Job callback: userData is the vector of systems and index picks one. Each index has its own
    // particles and colour buffer, so the jobs share no written data, provided the vector stays
    // unchanged while they run.
    void UpdateOne(void* userData, unsigned index)
    {
        (*static_cast<std::vector<std::unique_ptr<BenchSystem>>*>(userData))[index]->UpdateFourWide();
    }

    // Baseline: the 16 systems one after another on this thread.
    void BM_SixteenSystemsOneThread(benchmark::State& state)
    {
        std::vector<std::unique_ptr<BenchSystem>> systems = MakeSystems();
        // Goes through the same UpdateOne as the jobs, so the two benchmarks differ in scheduling
        // and not in the work per system.
        for (auto _ : state)
            for (int i = 0; i < kSystems; ++i)
                UpdateOne(&systems, unsigned(i));
        state.SetItemsProcessed(state.iterations() * int64_t(kParticles));
    }

    // One job per system on the job system's workers (and the waiting main thread).
    void BM_SixteenSystemsJobs(benchmark::State& state)
    {
        std::vector<std::unique_ptr<BenchSystem>> systems = MakeSystems();
        for (auto _ : state)
        {
            JobFence fence;
            ScheduleJobForEach(fence, &UpdateOne, &systems, kSystems);
            // Waiting inside the iteration puts the whole update in the timing. It also keeps the
            // next iteration from scheduling jobs on systems still being written, and the local
            // vector from being destroyed under them.
            SyncFence(fence);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(kParticles));
        // Recorded with the result because the speed-up depends on how many workers the machine
        // was given.
        state.counters["workers"] = GetJobQueueWorkerThreadCount();
    }
}

BENCHMARK(BM_ColorSizeScalarReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColorSizeFourWide)->Unit(benchmark::kMicrosecond);
// Wall-clock time for both sixteen-system benchmarks, so that the one using workers can be
// compared with the one that doesn't.
BENCHMARK(BM_SixteenSystemsOneThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SixteenSystemsJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    // The job system starts after the static initializers, and is stopped and destroyed before
    // their cleanups run.
    InitializeJobSystem();
    RunWarmBenchmarks(&argc, argv);
    StopJobSystem();
    DestroyJobSystem();
    RunAllCleanups();
    GetMemoryManager().ThreadCleanup();
    return 0;
}

// Adding box colliders to one game object through the engine's add (its checks for conflicts, requirements and
// repeats, the component's message to the object's receivers, the supported messages, its awake), 5,000 at a time
// at two counts: to an object that holds its Transform alone (adds 1 to 5,000) and to one that holds 45,000
// colliders already (adds 45,001 to 50,000). Both sides do the same work in alternating slices of 500 adds, each
// timed with the thread's CPU clock; a repetition's ratio divides the 50,000 side's time by the 5,000 side's, so
// 1.00 is an add that costs the same at any count. The objects are inactive, so the colliders make no shapes in the
// physics kit and the figure is the engine's own (the kit's tree of shapes is Bullet's, in which colliders at one
// spot form one chain: docs/performance.md). The colliders a run added go again, untimed, the last first.
#include <benchmark/benchmark.h>

#include "bench/BenchObjectModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "Modules/Physics/Collider.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

namespace
{
    constexpr int kBatch = 5000;
    constexpr int kSlice = 500;
    constexpr int kHeld = 45000;

    double ThreadSeconds()
    {
        timespec now;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    struct Side
    {
        GameObject* node = nullptr;
        int held = 0;
        std::vector<Component*> added;
        double seconds = 0.0;
        bool refused = false;
    };

    GameObject* MakeNode(int colliders)
    {
        GameObject& go = CreateGameObjectWithHideFlags("Many", false, 0, "Transform", nullptr);
        for (int i = 0; i < colliders; ++i)
            AddComponent(go, TypeOf<BoxCollider>());
        return &go;
    }

    void AddSlice(Side& side)
    {
        const double start = ThreadSeconds();
        for (int i = 0; i < kSlice; ++i)
        {
            Component* collider = AddComponent(*side.node, TypeOf<BoxCollider>());
            side.refused = side.refused || collider == nullptr;
            side.added.push_back(collider);
        }
        side.seconds += ThreadSeconds() - start;
    }

    void RemoveAdded(Side& side)
    {
        for (size_t i = side.added.size(); i-- > 0;)
            DestroyObjectHighLevelUnchecked(side.added[i]);
        side.added.clear();
    }

    // Made once and kept for every repetition: filling the long side takes longer than a run.
    Side g_Few, g_Many;

    void BM_AddBoxCollidersAt5000And50000(benchmark::State& state)
    {
        if (g_Few.node == nullptr)
        {
            g_Few.node = MakeNode(0);
            g_Many.node = MakeNode(kHeld);
            g_Many.held = kHeld;
        }
        g_Few.seconds = g_Many.seconds = 0.0;
        for (auto _ : state)
        {
            for (int slice = 0; slice * kSlice < kBatch; ++slice)
            {
                Side& first = slice % 2 == 0 ? g_Few : g_Many;
                AddSlice(first);
                AddSlice(&first == &g_Few ? g_Many : g_Few);
            }
            state.PauseTiming();
            RemoveAdded(g_Few);
            RemoveAdded(g_Many);
            state.ResumeTiming();
        }
        if (g_Few.refused || g_Many.refused || g_Many.node->GetComponentCount() != kHeld + 1 ||
            g_Few.node->GetComponentCount() != 1)
            state.SkipWithError("a side refused a collider or kept one");
        const double adds = double(state.iterations()) * kBatch;
        state.counters["at5000_us"] = 1e6 * g_Few.seconds / adds;
        state.counters["at50000_us"] = 1e6 * g_Many.seconds / adds;
        state.counters["ratio"] = g_Few.seconds > 0.0 ? g_Many.seconds / g_Few.seconds : 0.0;
    }

    // The table, then the median of the repetitions' ratios and their range.
    class PairedRatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs)
            {
                auto ratio = run.counters.find("ratio");
                if (run.run_type == Run::RT_Iteration && ratio != run.counters.end() && !run.error_occurred)
                    m_Ratios.push_back(ratio->second.value);
            }
            ConsoleReporter::ReportRuns(runs);
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            if (m_Ratios.empty())
                return;
            std::sort(m_Ratios.begin(), m_Ratios.end());
            const size_t n = m_Ratios.size();
            const double median = n % 2 ? m_Ratios[n / 2] : 0.5 * (m_Ratios[n / 2 - 1] + m_Ratios[n / 2]);
            std::printf("ratio add at 50,000 / add at 5,000 = %.3f (cpu, median of %zu, %.3f-%.3f)\n", median, n,
                m_Ratios.front(), m_Ratios.back());
        }

    private:
        std::vector<double> m_Ratios;
    };
}

BENCHMARK(BM_AddBoxCollidersAt5000And50000)->Iterations(2)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    InitializeBenchmarks(&argc, argv);
    PairedRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    DestroyObjectHighLevel(g_Few.node);
    DestroyObjectHighLevel(g_Many.node);
    GetMemoryManager().ThreadCleanup();
    return 0;
}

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
#include "bench/BenchPairedSlices.h"

#include <vector>

#include "Modules/Physics/Collider.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

namespace
{
    constexpr int kBatch = 5000;
    constexpr int kSlice = 500;
    constexpr int kHeld = 45000;

    struct Side
    {
        GameObject* node = nullptr;
        int held = 0;
        std::vector<Component*> added;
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
        for (int i = 0; i < kSlice; ++i)
        {
            Component* collider = AddComponent(*side.node, TypeOf<BoxCollider>());
            side.refused = side.refused || collider == nullptr;
            side.added.push_back(collider);
        }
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
        BenchPairedTimes times;
        for (auto _ : state)
        {
            RunPairedSlices(times, kBatch / kSlice, [](bool many, int) { AddSlice(many ? g_Many : g_Few); });
            state.PauseTiming();
            RemoveAdded(g_Few);
            RemoveAdded(g_Many);
            state.ResumeTiming();
        }
        if (g_Few.refused || g_Many.refused || g_Many.node->GetComponentCount() != kHeld + 1 ||
            g_Few.node->GetComponentCount() != 1)
            state.SkipWithError("a side refused a collider or kept one");
        const double adds = double(state.iterations()) * kBatch;
        SetPairedCounters(state, times, "at50000_us", "at5000_us", adds, 1e6, "add at 50,000 / add at 5,000, cpu");
    }
}

BENCHMARK(BM_AddBoxCollidersAt5000And50000)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    DestroyObjectHighLevel(g_Few.node);
    DestroyObjectHighLevel(g_Many.node);
    GetMemoryManager().ThreadCleanup();
    return 0;
}

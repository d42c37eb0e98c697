// 3D physics: N boxes made on one spot (every pair of them overlapping), each a game object that
// gets its box collider and then its body, as a loaded scene makes them, at 1,000 and 4,000 boxes.
// The time per body should not grow with N; the program prints the factor between the two sizes
// (the medians of interleaved repetitions), and the same for boxes spread apart as the reference.
#include <benchmark/benchmark.h>

#include "bench/BenchObjectModel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    std::map<std::pair<bool, int64_t>, std::vector<double>> g_MillisecondsPerBody;

    void Bodies(benchmark::State& state, bool piled)
    {
        const int64_t count = state.range(0);
        double seconds = 0.0;
        for (auto _ : state)
        {
            std::vector<GameObject*> made;
            made.reserve(size_t(count));
            const auto start = std::chrono::steady_clock::now();
            for (int64_t i = 0; i < count; ++i)
            {
                GameObject& go = CreateGameObject("box", "Transform", nullptr);
                const int64_t column = i % 64, row = i / 64;
                const float x = piled ? 0.0f : float(column) * 2.0f, z = piled ? 0.0f : float(row) * 2.0f;
                go.QueryTransform()->SetPosition(Vector3f(x, 1.0f, z));
                AddComponent(go, TypeOf<BoxCollider>());
                AddComponent(go, TypeOf<Rigidbody>());
                made.push_back(&go);
            }
            PhysicsManager::SyncTransforms();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.PauseTiming();
            for (GameObject* go : made)
                DestroyObjectHighLevel(go);
            state.ResumeTiming();
        }
        const double perBody = 1e3 * seconds / double(state.iterations()) / double(count);
        state.counters["ms_per_body"] = perBody;
        g_MillisecondsPerBody[{piled, count}].push_back(perBody);
    }

    void BM_PiledBodies(benchmark::State& state)
    {
        Bodies(state, true);
    }
    void BM_SpreadBodies(benchmark::State& state)
    {
        Bodies(state, false);
    }
}

BENCHMARK(BM_PiledBodies)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SpreadBodies)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    RunWarmBenchmarks(&argc, argv, {}, kBenchRatioRepetitions);
    for (const bool piled : {true, false})
    {
        auto small = g_MillisecondsPerBody.find({piled, 1000}), large = g_MillisecondsPerBody.find({piled, 4000});
        if (small == g_MillisecondsPerBody.end() || large == g_MillisecondsPerBody.end())
            continue;
        const double smallMedian = BenchMedian(small->second), largeMedian = BenchMedian(large->second);
        if (smallMedian > 0.0)
            std::printf("per body %s: 4,000 / 1,000 = %.2f (medians of %zu)\n", piled ? "piled" : "spread",
                largeMedian / smallMedian, std::min(small->second.size(), large->second.size()));
    }
    GetMemoryManager().ThreadCleanup();
    return 0;
}

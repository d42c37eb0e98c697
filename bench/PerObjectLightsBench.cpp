// Per-object light lists for 10,000 renderers and 64 visible lights: the engine's jobs on 8 threads
// (7 workers and the waiting main thread) and on one thread, against a plain loop that tests and
// scores every node-light pair the same way and sorts each node's lights, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Runtime/Camera/Tests/PerObjectLightTestSupport.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "bench/BenchMain.h"

namespace
{
    constexpr int kRenderers = 10000;
    constexpr int kLights = 64;

    struct LightsBenchScene
    {
        std::vector<RenderNode> nodes;
        PerObjectLightTests::LightList lights;
        LightsBenchScene() { PerObjectLightTests::MakeScene(kRenderers, kLights, 40.0f, nodes, lights); }
    };

    // Built on the first call and then shared, so every benchmark works on the same nodes and
    // lights. Callers fetch it before their timed loop, which keeps the construction out of the
    // measurement.
    LightsBenchScene& Scene()
    {
        static LightsBenchScene scene;
        return scene;
    }

    void RunEngine(benchmark::State& state, int workers)
    {
        LightsBenchScene& scene = Scene();
        // A queue left over from elsewhere would give the one-thread case workers, so any existing
        // one is removed before the requested count is applied.
        if (JobQueueExists())
            DestroyJobQueue();
        if (workers > 0)
            CreateJobQueue("Job", "Worker", workers);
        PerObjectLights out;
        for (auto _ : state)
        {
            CullPerObjectLights(1, scene.nodes.data(), kRenderers, scene.lights.active, out);
            // The pairs may be read, and out passed to the next call, only after the jobs behind
            // its fence have finished.
            SyncFence(out.fence);
            benchmark::DoNotOptimize(out.pairs.data());
        }
        state.counters["pairs"] = double(out.pairs.size());
        if (JobQueueExists())
            DestroyJobQueue();
        state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
    }

    // The same tests without the engine's list layout, jobs or spot frustum: every light is taken as a
    // sphere, scored by distance, and each node's list sorted.
    void BM_Plain_SphereTestAndSortLoop(benchmark::State& state)
    {
        LightsBenchScene& scene = Scene();
        const ActiveLights& lights = scene.lights.active;
        std::vector<PerObjectLightPair> pairs;
        // Node n owns the pairs from offsets[n] up to, but not including, offsets[n + 1]; the
        // extra entry closes the last node's range.
        std::vector<uint32_t> offsets(kRenderers + 1);
        for (auto _ : state)
        {
            // Clearing keeps the vector's capacity, so later iterations mostly measure the tests
            // and sorting, not allocation.
            pairs.clear();
            for (int n = 0; n < kRenderers; ++n)
            {
                const RenderNode& node = scene.nodes[size_t(n)];
                offsets[size_t(n)] = uint32_t(pairs.size());
                const size_t first = pairs.size();
                for (size_t l = 0; l < lights.lights.size(); ++l)
                {
                    const ActiveLight& light = lights.lights[l];
                    // The mask has one bit per layer: a node on layer 3 is tested against 1 << 3 =
                    // 8.
                    if ((light.cullingMask & (1u << node.layer)) == 0)
                        continue;
                    float score = light.importance;
                    // A directional light has no position to test against, so it passes for any
                    // box and keeps its plain importance as score.
                    if (light.type != kLightDirectional)
                    {
                        if (!IntersectAABBSphere(node.worldAABB, Sphere(light.position, light.range)))
                            continue;
                        const Vector3f d = node.worldAABB.GetCenter() - light.position;
                        // The score falls with the squared distance from the box's centre,
                        // relative to the range. At distance 0 it is the full importance, at half
                        // the range it is divided by 1 + 25 * 0.25 = 7.25, and at the full range
                        // by 26.
                        score /= 1.0f + 25.0f * Dot(d, d) / (light.range * light.range);
                    }
                    pairs.push_back(PerObjectLightPair{int32_t(l), score});
                }
                // Sorts only the pairs this node has just added, highest score first. They were
                // added in light order and the sort is stable, so equal scores stay in that order.
                std::stable_sort(pairs.begin() + first, pairs.end(),
                    [](const PerObjectLightPair& a, const PerObjectLightPair& b) { return a.score > b.score; });
            }
            // An empty list needs no special case: a node without lights simply has two equal
            // neighbouring offsets.
            offsets[kRenderers] = uint32_t(pairs.size());
            benchmark::DoNotOptimize(pairs.data());
            benchmark::ClobberMemory();
        }
        // The engine benchmarks report the same counter, so a difference in how many node-light
        // pairs were kept shows up beside the times.
        state.counters["pairs"] = double(pairs.size());
        state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
    }

    void BM_Engine_PerObjectLights_OneThread(benchmark::State& state)
    {
        RunEngine(state, 0);
    }
    void BM_Engine_PerObjectLights_EightThreads(benchmark::State& state)
    {
        RunEngine(state, 7);
    }
}

BENCHMARK(BM_Plain_SphereTestAndSortLoop);
BENCHMARK(BM_Engine_PerObjectLights_OneThread);
BENCHMARK(BM_Engine_PerObjectLights_EightThreads)->UseRealTime();

int main(int argc, char** argv)
{
    RunWarmBenchmarks(&argc, argv,
        {{"BM_Engine_PerObjectLights_EightThreads", "BM_Engine_PerObjectLights_OneThread"},
            {"BM_Engine_PerObjectLights_OneThread", "BM_Plain_SphereTestAndSortLoop"}});
    return 0;
}

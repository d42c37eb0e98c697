// Culling 100,000 renderers against one camera: scene culling on 8 threads (7 workers and the
// waiting main thread) and on one thread, against a plain loop of AABB-frustum tests over the same
// boxes, in the same run.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "bench/BenchMain.h"

namespace
{
    constexpr int kRenderers = 100000;

    // The members point into each other: parameters points at list, and list points at the storage
    // of bounds and nodes. The object must therefore stay where it was built, and neither vector
    // may grow after the constructor, or CullScene would read through stale pointers.
    struct CullBenchScene
    {
        IntermediateRenderer renderer{0, 0, AABB()};
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        SceneCullingParameters parameters;
        RendererCullData list{};

        CullBenchScene()
        {
            // The fixed seed gives the same sequence of boxes in each run, so timings of different
            // builds cover the same work.
            std::mt19937 random(11);
            std::uniform_real_distribution<float> position(-100.0f, 100.0f);
            for (int i = 0; i < kRenderers; ++i)
            {
                SceneNode node{};
                // The nodes share one renderer object; they differ only in layer, which cycles
                // from 0 to 7, so node 10 gets layer 2.
                node.renderer = &renderer;
                node.layer = i % 8;
                node.shadowCastingMode = 1;
                nodes.push_back(node);
                bounds.push_back(
                    AABB(Vector3f(position(random), position(random), position(random)), Vector3f(1, 1, 1)));
            }
            // A perspective-like frustum looking down +z; about a quarter of the boxes are inside.
            const Plane planes[6] = {Plane(0.7f, 0, 0.7f, 0), Plane(-0.7f, 0, 0.7f, 0), Plane(0, 0.7f, 0.7f, 0),
                Plane(0, -0.7f, 0.7f, 0), Plane(0, 0, 1, -0.3f), Plane(0, 0, -1, 100)};
            // The side planes keep points with |x| <= z and |y| <= z, and the last two keep z
            // between 0.3 and 100. The point (0, 0, 50) gives 35 on each side plane, 49.7 on the
            // near one and 50 on the far one, so it is inside.
            SetupCullingParameters(parameters, planes, 6, 0xFFFFFFFFu, uint64_t(1) << 63);
            // The data pointers are taken only after the loop, since each push_back may move the
            // vectors' storage.
            list = RendererCullData{bounds.data(), nodes.data(), nodes.size()};
            parameters.renderers = &list;
            parameters.rendererListCount = 1;
        }
    };

    CullBenchScene& Scene()
    {
        // Built on the first call, before that benchmark's timed loop starts, and then shared, so
        // the three benchmarks cull the same boxes.
        static CullBenchScene scene;
        return scene;
    }

    // Drops any queue left from before and makes one with exactly the wanted number of workers.
    // With workers at 0 no job queue exists while the loop runs.
    void RunSceneCulling(benchmark::State& state, int workers)
    {
        CullBenchScene& scene = Scene();
        if (JobQueueExists())
            DestroyJobQueue();
        if (workers > 0)
            CreateJobQueue("Job", "Worker", workers);
        CullingOutput output;
        // The index lists are allocated once and reused by each iteration, which keeps their
        // allocation out of the timing.
        AllocateIndexLists(&scene.list, 1, output);
        for (auto _ : state)
        {
            JobFence fence;
            CullScene(fence, JobFence(), scene.parameters, output);
            // The wait belongs inside the timed loop: without it the loop would measure only the
            // scheduling, and the size read below could be taken before the culling has finished.
            SyncFence(fence);
            benchmark::DoNotOptimize(output.visible[0].size);
        }
        state.counters["visible"] = double(output.visible[0].size);
        FreeIndexLists(output);
        if (JobQueueExists())
            DestroyJobQueue();
        // Items are the boxes tested, not the boxes found visible, which makes the rate comparable
        // with the plain loop's.
        state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
    }

    void BM_Plain_AABBFrustumLoop(benchmark::State& state)
    {
        CullBenchScene& scene = Scene();
        // Sized for the case that each box is visible, so count can't run past the end of the
        // list.
        std::vector<int32_t> visible(kRenderers);
        for (auto _ : state)
        {
            int32_t count = 0;
            for (int i = 0; i < kRenderers; ++i)
                if (IsAABBVisibleToPlanes(scene.bounds[size_t(i)], scene.parameters.cullingPlanes, 6))
                    visible[size_t(count++)] = i;
            benchmark::DoNotOptimize(count);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
    }

    void BM_Engine_CullScene_OneThread(benchmark::State& state)
    {
        RunSceneCulling(state, 0);
    }
    void BM_Engine_CullScene_EightThreads(benchmark::State& state)
    {
        RunSceneCulling(state, 7);
    }
}

BENCHMARK(BM_Plain_AABBFrustumLoop);
BENCHMARK(BM_Engine_CullScene_OneThread);
// Wall-clock time is used because the main thread's CPU time would leave out the work done on the
// seven workers.
BENCHMARK(BM_Engine_CullScene_EightThreads)->UseRealTime();

int main(int argc, char** argv)
{
    // Eight threads against one (goal: at most 1/5), one thread against the plain loop (goal: at most 1.5).
    RunWarmBenchmarks(&argc, argv,
        {{"BM_Engine_CullScene_EightThreads", "BM_Engine_CullScene_OneThread"},
            {"BM_Engine_CullScene_OneThread", "BM_Plain_AABBFrustumLoop"}});
    return 0;
}

// Shadow-caster culling of a directional light over 10,000 renderers: the light culling pass with
// its caster culling jobs, then the split of the casters among four cascades, on 8 threads (7
// workers and the waiting main thread) against one thread without a job system (the serial
// baseline: every pass runs inline on the calling thread), in the same run. The split reads the
// casters' boxes, collected once before the timed loop (the casters are the same every
// iteration). The ratios printed are the speed-ups (one thread's time / eight threads'); a run
// whose casters or last cascade differ from the serial run's fails. The raw-thread rows are this
// machine's ceiling for the same work, without the job system.
#include <benchmark/benchmark.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Quaternion.h"
#include "bench/BenchCpus.h"
#include "bench/BenchMain.h"
#include "bench/BenchWarmUp.h"

namespace
{
    constexpr int kCasters = 10000;
    constexpr int kCascades = 4;

    struct CasterBenchScene
    {
        IntermediateRenderer renderer{0, 0, AABB()};
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        RendererCullData list{};
        SharedLightData* sun = SharedLightData::Create(kMemRenderer);
        ShadowCascadeInfo cascades[kCascades];

        CasterBenchScene()
        {
            std::mt19937 random(5);
            std::uniform_real_distribution<float> position(-12.0f, 12.0f);
            for (int i = 0; i < kCasters; ++i)
            {
                SceneNode node{};
                node.renderer = &renderer;
                node.layer = i % 8;
                node.shadowCastingMode = 1;
                node.staticIndex = -1;
                nodes.push_back(node);
                bounds.push_back(
                    AABB(Vector3f(position(random), position(random), position(random)), Vector3f(0.3f, 0.3f, 0.3f)));
            }
            list = RendererCullData{bounds.data(), nodes.data(), nodes.size()};
            sun->m_Type = kLightDirectional;
            sun->m_Shadows.m_Type = 1;
            sun->localToWorld.SetTRS(Vector3f(0, 0, 0), Quaternionf(0.2f, 0.1f, 0, 0.97f), Vector3f(1, 1, 1));
            sun->Precalc();
            GetLightManager().AddLight(sun, ~uint64_t(0));
            // Stable-fit spheres along the view, each twice the one before.
            float start = 0.0f;
            for (int k = 0; k < kCascades; ++k)
            {
                const float radius = 1.5f * float(1 << k);
                cascades[k] = ShadowCascadeInfo{true, Vector3f(0, 0, -10.0f + start + radius), radius, start,
                    start + 2.0f * radius};
                start += 2.0f * radius;
            }
        }
    };

    CasterBenchScene& Scene()
    {
        static CasterBenchScene scene;
        return scene;
    }

    // The box view of the light culling tests: x, y, z in [-10, 10], seen along +z.
    void SetupBoxView(CullResults& results)
    {
        const Plane planes[6] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10), Plane(0, -1, 0, 10),
            Plane(0, 0, 1, 10), Plane(0, 0, -1, 10)};
        SetupCullingParameters(results.sceneCullParameters, planes, 6, ~0u, uint64_t(1) << 63);
        ShadowCullData& data = results.GetOrCreateShadowCullData();
        std::copy(planes, planes + 6, data.frustumPlanesA);
        std::copy(planes, planes + 6, data.frustumPlanesB);
        data.cameraPosition = Vector3f(0, 0, -10);
        data.nearClipPlane = data.projectionNear = 0.3f;
        data.farClipPlane = data.projectionFar = 20.0f;
        data.shadowDistance = data.shadowFar = 20.0f;
        data.cameraFlag = true;
        data.orthographic = true;
        data.shadowRangeClipToWorld.SetScale(Vector3f(10, 10, 10));
        data.sceneCullParameters = &results.sceneCullParameters;
    }

    // Culls the casters of one renderer list; returns their count and, when asked, their boxes in
    // caster order (as the shadow map's preparation collects them from its render nodes).
    int32_t CullCasters(RendererCullData& list, std::vector<AABB>* boxes)
    {
        CullResults results;
        SetupBoxView(results);
        SceneCullingParameters& parameters = results.sceneCullParameters;
        parameters.renderers = &list;
        parameters.rendererListCount = 1;
        parameters.setupShadows = true;
        parameters.computeCasterBounds = true;
        parameters.renderingPath = 1;
        ScheduleLightCulling(results);
        results.SyncAllFences();
        if (results.shadowedLights.empty())
            return 0;
        const IndexList& casters = results.shadowedLights[0].casterIndexLists->visible[0];
        if (boxes != nullptr)
        {
            boxes->resize(size_t(casters.size));
            for (int32_t i = 0; i < casters.size; ++i)
                (*boxes)[size_t(i)] = list.bounds[casters.indices[i]];
        }
        return casters.size;
    }

    // Splits the casters among the cascades; returns the casters of the last cascade.
    int32_t SplitCascades(CasterBenchScene& scene, std::vector<uint8_t>& masks, const std::vector<AABB>& boxes,
        ShadowCullData& view)
    {
        masks.resize(boxes.size());
        CullDirectionalCascades(masks.data(), boxes.data(), int32_t(boxes.size()), scene.cascades, kCascades,
            scene.sun->localToWorld, view, 1);
        int32_t last = 0;
        for (uint8_t mask : masks)
            last += (mask >> (kCascades - 1)) & 1;
        return last;
    }

    void RunCasterCulling(benchmark::State& state, int workers, bool split)
    {
        CasterBenchScene& scene = Scene();
        if (JobQueueExists())
            DestroyJobQueue();
        if (workers > 0)
            CreateJobQueue("Job", "Worker", workers);
        // The same casters every iteration (checked): their boxes are collected once, before the
        // timed loop, so the loop times the engine's two passes and not the program's copy.
        std::vector<AABB> boxes;
        const int32_t casters = CullCasters(scene.list, &boxes);
        CullResults splitView;
        SetupBoxView(splitView);
        std::vector<uint8_t> masks;
        int32_t last = casters;
        for (auto _ : state)
        {
            if (CullCasters(scene.list, nullptr) != casters)
            {
                state.SkipWithError("the casters differ from one iteration to the next");
                break;
            }
            if (split)
                last = SplitCascades(scene, masks, boxes, *splitView.shadowCullData);
            benchmark::DoNotOptimize(last);
        }
        state.counters["casters"] = double(casters);
        state.counters["lastCascade"] = double(split ? last : 0);
        // Both thread counts cull the same casters into the same cascades.
        static int32_t s_First[2][2] = {{-1, -1}, {-1, -1}};
        int32_t* first = s_First[split ? 1 : 0];
        if (first[0] < 0)
        {
            first[0] = casters;
            first[1] = last;
        }
        else if (first[0] != casters || first[1] != last)
            state.SkipWithError("the casters differ from the first run's");
        if (JobQueueExists())
            DestroyJobQueue();
        state.SetItemsProcessed(int64_t(state.iterations()) * kCasters);
    }

    // The ceiling of this machine for the same work: N threads (N - 1 spinning threads and the
    // timing thread), started before the timed loop, each culling and splitting its own slice of the
    // casters serially (no job system), released by one counter and joined by another. Nothing
    // sleeps or queues: what it loses against linear is the machine's, not the job system's.
    void RunRawThreadsCeiling(benchmark::State& state, int threads)
    {
        CasterBenchScene& scene = Scene();
        if (JobQueueExists())
            DestroyJobQueue();
        struct Slice
        {
            RendererCullData list;
            std::vector<AABB> boxes;
            std::vector<uint8_t> masks;
            CullResults splitView;
            int32_t casters = 0;
            int32_t last = 0;
        };
        std::vector<Slice> slices{size_t(threads)};
        const size_t per = (scene.list.count + size_t(threads) - 1) / size_t(threads);
        for (int t = 0; t < threads; ++t)
        {
            Slice& slice = slices[size_t(t)];
            const size_t begin = std::min(scene.list.count, per * size_t(t));
            const size_t end = std::min(scene.list.count, begin + per);
            slice.list = RendererCullData{scene.list.bounds + begin, scene.list.nodes + begin, end - begin};
            CullCasters(slice.list, &slice.boxes);
            SetupBoxView(slice.splitView);
        }
        auto work = [&scene](Slice& slice) {
            slice.casters = CullCasters(slice.list, nullptr);
            slice.last = SplitCascades(scene, slice.masks, slice.boxes, *slice.splitView.shadowCullData);
        };
        std::atomic<int64_t> generation{0};
        std::atomic<int> done{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> spinners;
        for (int t = 1; t < threads; ++t)
            spinners.emplace_back([&, t] {
                int64_t seen = 0;
                for (;;)
                {
                    int64_t now = generation.load(std::memory_order_acquire);
                    if (stop.load(std::memory_order_relaxed))
                        return;
                    if (now == seen)
                        continue;
                    seen = now;
                    work(slices[size_t(t)]);
                    done.fetch_add(1, std::memory_order_acq_rel);
                }
            });
        int32_t casters = 0;
        int32_t last = 0;
        for (auto _ : state)
        {
            done.store(0, std::memory_order_relaxed);
            generation.fetch_add(1, std::memory_order_acq_rel);
            work(slices[0]);
            while (done.load(std::memory_order_acquire) != threads - 1)
            {
            }
            casters = 0;
            last = 0;
            for (const Slice& slice : slices)
            {
                casters += slice.casters;
                last += slice.last;
            }
            benchmark::DoNotOptimize(last);
        }
        stop.store(true, std::memory_order_relaxed);
        generation.fetch_add(1, std::memory_order_acq_rel);
        for (std::thread& spinner : spinners)
            spinner.join();
        // The slices together cull the casters of the whole list into the same cascades.
        std::vector<AABB> wholeBoxes;
        std::vector<uint8_t> wholeMasks;
        CullResults wholeView;
        SetupBoxView(wholeView);
        const int32_t wholeCasters = CullCasters(scene.list, &wholeBoxes);
        if (casters != wholeCasters || last != SplitCascades(scene, wholeMasks, wholeBoxes, *wholeView.shadowCullData))
            state.SkipWithError("the slices' casters differ from the whole list's");
        state.counters["casters"] = double(casters);
        state.counters["lastCascade"] = double(last);
        state.counters["threads"] = threads;
        state.SetItemsProcessed(int64_t(state.iterations()) * kCasters);
    }

    void BM_Engine_ShadowCasterCulling_OneThread(benchmark::State& state)
    {
        RunCasterCulling(state, 0, true);
    }
    void BM_Engine_ShadowCasterCulling_EightThreads(benchmark::State& state)
    {
        RunCasterCulling(state, 7, true);
    }
    // N threads (N - 1 workers and the waiting main thread), for the scaling from 2 to 5.
    void BM_Engine_ShadowCasterCulling_Threads(benchmark::State& state)
    {
        RunCasterCulling(state, int(state.range(0)) - 1, true);
    }
    void BM_RawThreads_ShadowCasterCulling_Ceiling(benchmark::State& state)
    {
        RunRawThreadsCeiling(state, BenchCeilingThreads(int(state.range(0))));
    }
    // The caster culling jobs alone, without the cascade split.
    void BM_Engine_CasterJobsOnly_OneThread(benchmark::State& state)
    {
        RunCasterCulling(state, 0, false);
    }
    void BM_Engine_CasterJobsOnly_EightThreads(benchmark::State& state)
    {
        RunCasterCulling(state, 7, false);
    }
}

BENCHMARK(BM_Engine_ShadowCasterCulling_OneThread);
BENCHMARK(BM_Engine_ShadowCasterCulling_EightThreads)->UseRealTime();
BENCHMARK(BM_Engine_ShadowCasterCulling_Threads)->DenseRange(2, 5)->UseRealTime();
BENCHMARK(BM_RawThreads_ShadowCasterCulling_Ceiling)->DenseRange(2, 5)->Arg(8)->UseRealTime();
BENCHMARK(BM_Engine_CasterJobsOnly_OneThread);
BENCHMARK(BM_Engine_CasterJobsOnly_EightThreads)->UseRealTime();

int main(int argc, char** argv)
{
    // The speed-up of eight threads over the serial run (goal: at least 4).
    RunWarmBenchmarks(&argc, argv,
        {{"BM_Engine_ShadowCasterCulling_OneThread", "BM_Engine_ShadowCasterCulling_EightThreads"},
            {"BM_Engine_ShadowCasterCulling_OneThread", "BM_Engine_ShadowCasterCulling_Threads/2"},
            {"BM_Engine_ShadowCasterCulling_OneThread", "BM_Engine_ShadowCasterCulling_Threads/3"},
            {"BM_Engine_ShadowCasterCulling_OneThread", "BM_Engine_ShadowCasterCulling_Threads/4"},
            {"BM_Engine_ShadowCasterCulling_OneThread", "BM_Engine_ShadowCasterCulling_Threads/5"},
            {"BM_Engine_ShadowCasterCulling_OneThread", "BM_RawThreads_ShadowCasterCulling_Ceiling/2"},
            {"BM_Engine_ShadowCasterCulling_OneThread", "BM_RawThreads_ShadowCasterCulling_Ceiling/3"},
            {"BM_Engine_ShadowCasterCulling_OneThread", "BM_RawThreads_ShadowCasterCulling_Ceiling/4"},
            {"BM_Engine_ShadowCasterCulling_OneThread", "BM_RawThreads_ShadowCasterCulling_Ceiling/5"},
            {"BM_Engine_ShadowCasterCulling_OneThread", "BM_RawThreads_ShadowCasterCulling_Ceiling/8"},
            {"BM_Engine_CasterJobsOnly_OneThread", "BM_Engine_CasterJobsOnly_EightThreads"}});
    return 0;
}

// 1,000 crowd agents crossing a 16 x 16-tile navigation mesh with holes, one crowd step per
// iteration (paths, neighbours, steering, avoidance, separation, moves), on 1 job worker and on 8.
// Both sides start from the same crowd and run the same 300 steps, so they do the same work (the
// crowd's results do not depend on the worker count); the ratio printed is the speed-up of 8
// workers over 1, in real time. The first paths are searched before the measurement; new
// destinations of arrived agents wait for the default budget of 100 iterations a step.
#include <benchmark/benchmark.h>

#include <vector>

#include "Modules/AI/Tests/CrowdTestFixture.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"
#include "bench/BenchRatioReporter.h"
#include "bench/BenchWarmUp.h"

namespace
{
    constexpr int kCrowdBenchAgents = 1000;
    constexpr int kCrowdBenchTiles = 16;
    constexpr int kCrowdBenchSteps = 300;

    struct CrowdBench
    {
        crowd_fixture::CrowdWorld world{kCrowdBenchTiles};
        std::vector<CrowdHandle> handles;
        uint32_t seed = 185;
        int64_t arrivals = 0;

        float Next()
        {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        }
        Vector3f RandomPoint()
        {
            const float size = kCrowdBenchTiles * nav_fixture::kTileSize;
            return Vector3f(Next() * size, 0, Next() * size);
        }

        CrowdBench()
        {
            CrowdManager& crowd = world.crowd;
            while (int(handles.size()) < kCrowdBenchAgents)
            {
                CrowdAgentParams params;
                params.radius = 0.3f + 0.2f * Next();
                params.maxSpeed = 2.0f + 2.0f * Next();
                const CrowdHandle h = crowd.AddAgent(RandomPoint(), params, 0xFFFFFFFFu, 0);
                if (h)
                    handles.push_back(h);
            }
            for (CrowdHandle h : handles)
                crowd.RequestMoveTarget(h, RandomPoint());
            // The first paths are found before the measurement; later ones within the default budget.
            crowd.SetPathfindingIterationsPerFrame(1 << 30);
            crowd.UpdatePathRequests();
            crowd.SetPathfindingIterationsPerFrame(100);
        }

        void Step()
        {
            CrowdManager& crowd = world.crowd;
            for (CrowdHandle h : handles)
            {
                const CrowdAgent& agent = *crowd.GetAgent(h);
                if (agent.targetState == kCrowdTargetNone && agent.remainingDistance >= 0.0f &&
                    agent.remainingDistance < 0.2f)
                {
                    ++arrivals;
                    crowd.RequestMoveTarget(h, RandomPoint());
                }
            }
            crowd.Update(1.0f / 30.0f);
        }
    };

    void BM_CrowdUpdate(benchmark::State& state)
    {
        const int workers = int(state.range(0));
        CreateJobQueue("Job", "Worker", workers);
        CreateBackgroundJobQueue();
        CreateBatchedJobs();
        {
            CrowdBench bench;
            for (auto _ : state)
                bench.Step();
            state.SetItemsProcessed(state.iterations() * kCrowdBenchAgents);
            state.counters["workers"] = GetJobQueueWorkerThreadCount();
            state.counters["rows"] = bench.world.crowd.GetLastRowCount();
            state.counters["arrivals"] = double(bench.arrivals);
            state.counters["stateHash"] = double(
                crowd_fixture::HashCrowdState(bench.world.crowd, bench.handles.data(), int(bench.handles.size())) >>
                12);
        }
        StopJobSystem();
        DestroyJobSystem();
    }
}

BENCHMARK(BM_CrowdUpdate)->Arg(1)->Arg(8)->Iterations(kCrowdBenchSteps)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    InitializeBenchmarks(&argc, argv);
    BenchRatioReporter reporter({{"BM_CrowdUpdate/1", "BM_CrowdUpdate/8"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    GetMemoryManager().ThreadCleanup();
    return 0;
}

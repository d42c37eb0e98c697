// 1,000 crowd agents crossing a 16 x 16-tile navigation mesh with holes, one crowd step per
// iteration (paths, neighbours, steering, avoidance, separation, moves), serially without a job
// system (one thread: the baseline), on 1 job worker (the worker and the waiting main thread), 4 and 8.
// Every side starts from the same crowd and runs the same 300 steps, so they do the same work (the
// crowd's results do not depend on the worker count: a run whose end state differs from the
// serial run's fails); the first ratios printed are the speed-ups of 8 and of 4 workers (five
// threads) and of the raw-thread ceiling below over the serial run (serial time / threaded time),
// then 8 workers against 1, in real time. The first paths are searched before the measurement;
// new destinations of arrived agents wait for the default budget of 100 iterations a step.
// The second argument picks how the job threads wait for work: 0 the former policy (200 us worker
// polls, 50 us main-thread polls, no yielding, a wake whenever the jobs outnumber the polling
// workers), 1 the job queue's default. BM_CrowdWaitPolicies compares
// the two within one run on 8 workers, switching every 10 steps, so the machine's changing load
// falls on both alike (medians of the 10-step blocks, in ms a step). "idleCpu" is the processor
// time the process used in 20 ms of idling after the steps, as a share of one processor: the
// workers are asleep. BM_RawThreads_CrowdUpdate_Ceiling/5 and /9 are this machine's ceiling for the
// same steps on five and nine threads: the same phases and rows on pre-started threads that spin, no
// job system.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "Modules/AI/Tests/CrowdTestFixture.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"
#include "bench/BenchCpus.h"
#include "bench/BenchMain.h"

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

    constexpr JobQueue::WaitPolicy kFormerWaitPolicy = {200, 50, false, false};

    JobQueue::WaitPolicy BenchWaitPolicy(int64_t choice)
    {
        return choice == 0 ? kFormerWaitPolicy : JobQueue::kDefaultWaitPolicy;
    }

    double ProcessSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

    // The processor time the process uses while idle, as a share of one processor.
    double IdleProcessorShare(const JobQueue::WaitPolicy& policy)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(2 * policy.workerSpinMicroseconds + 1000));
        const double before = ProcessSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return (ProcessSeconds() - before) / wall;
    }

    // N threads (N - 1 spinning threads and the stepping thread), started before the steps: each
    // phase is released by one counter and joined by another, thread t running rows t, t + N, ...
    // (the rows take chunks of agents as on the job system). Nothing sleeps or queues.
    class RawCrowdThreads
    {
    public:
        explicit RawCrowdThreads(int threads) : m_Threads(threads)
        {
            for (int t = 1; t < threads; ++t)
                m_Spinners.emplace_back([this, t] { Spin(t); });
        }
        ~RawCrowdThreads()
        {
            m_Stop.store(true, std::memory_order_relaxed);
            m_Generation.fetch_add(1, std::memory_order_acq_rel);
            for (std::thread& spinner : m_Spinners)
                spinner.join();
        }
        static void RunPhase(void* context, void (*job)(void*, unsigned), void* jobData, int rowCount)
        {
            RawCrowdThreads& self = *static_cast<RawCrowdThreads*>(context);
            self.m_Job = job;
            self.m_JobData = jobData;
            self.m_RowCount = rowCount;
            self.m_Done.store(0, std::memory_order_relaxed);
            self.m_Generation.fetch_add(1, std::memory_order_acq_rel);
            self.RunRows(0);
            while (self.m_Done.load(std::memory_order_acquire) != self.m_Threads - 1)
            {
            }
        }

        int Threads() const { return m_Threads; }

    private:
        void RunRows(int thread)
        {
            for (int row = thread; row < m_RowCount; row += m_Threads)
                m_Job(m_JobData, unsigned(row));
        }
        void Spin(int thread)
        {
            int64_t seen = 0;
            for (;;)
            {
                const int64_t now = m_Generation.load(std::memory_order_acquire);
                if (m_Stop.load(std::memory_order_relaxed))
                    return;
                if (now == seen)
                    continue;
                seen = now;
                RunRows(thread);
                m_Done.fetch_add(1, std::memory_order_acq_rel);
            }
        }

        const int m_Threads;
        void (*m_Job)(void*, unsigned) = nullptr;
        void* m_JobData = nullptr;
        int m_RowCount = 0;
        std::atomic<int64_t> m_Generation{0};
        std::atomic<int> m_Done{0};
        std::atomic<bool> m_Stop{false};
        std::vector<std::thread> m_Spinners;
    };

    // Runs the steps and reports the crowd's end state; every run takes the same steps, so a state
    // other than the first run's means the sides did different work.
    // With raw threads the phases run on them, the rows cut as for one worker fewer.
    void RunCrowdSteps(benchmark::State& state, const JobQueue::WaitPolicy* policy, RawCrowdThreads* raw = nullptr)
    {
        static uint64_t s_FirstHash = 0;
        CrowdBench bench;
        if (raw)
            bench.world.crowd.SetPhaseRunner(&RawCrowdThreads::RunPhase, raw, raw->Threads() - 1);
        for (auto _ : state)
            bench.Step();
        state.SetItemsProcessed(state.iterations() * kCrowdBenchAgents);
        state.counters["workers"] = GetJobQueueWorkerThreadCount();
        state.counters["rows"] = bench.world.crowd.GetLastRowCount();
        state.counters["arrivals"] = double(bench.arrivals);
        const uint64_t hash = crowd_fixture::HashCrowdState(bench.world.crowd, bench.handles.data(),
            int(bench.handles.size()));
        state.counters["stateHash"] = double(hash >> 12);
        if (policy)
            state.counters["idleCpu"] = IdleProcessorShare(*policy);
        if (s_FirstHash == 0)
            s_FirstHash = hash;
        else if (hash != s_FirstHash)
            state.SkipWithError("the crowd's end state differs from the first run's");
    }

    // The baseline: the same steps on the calling thread alone, no job system.
    void BM_CrowdUpdateSerial(benchmark::State& state)
    {
        RunCrowdSteps(state, nullptr);
    }

    void BM_RawThreads_CrowdUpdate_Ceiling(benchmark::State& state)
    {
        RawCrowdThreads raw(BenchCeilingThreads(int(state.range(0))));
        RunCrowdSteps(state, nullptr, &raw);
        state.counters["threads"] = raw.Threads();
    }

    void BM_CrowdUpdate(benchmark::State& state)
    {
        const int workers = int(state.range(0));
        const JobQueue::WaitPolicy policy = BenchWaitPolicy(state.range(1));
        CreateJobQueue("Job", "Worker", workers);
        GetJobQueue()->SetWaitPolicy(policy);
        CreateBackgroundJobQueue();
        CreateBatchedJobs();
        RunCrowdSteps(state, &policy);
        StopJobSystem();
        DestroyJobSystem();
    }

    double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
    }

    void BM_CrowdWaitPolicies(benchmark::State& state)
    {
        constexpr int kBlockSteps = 10;
        const JobQueue::WaitPolicy policies[2] = {BenchWaitPolicy(0), BenchWaitPolicy(1)};
        CreateJobQueue("Job", "Worker", 8);
        CreateBackgroundJobQueue();
        CreateBatchedJobs();
        {
            CrowdBench bench;
            std::vector<double> blocks[2];
            int64_t iteration = 0;
            for (auto _ : state)
            {
                for (int k = 0; k < 2; ++k)
                {
                    const int side = int((iteration + k) & 1);
                    GetJobQueue()->SetWaitPolicy(policies[side]);
                    const auto start = std::chrono::steady_clock::now();
                    for (int i = 0; i < kBlockSteps; ++i)
                        bench.Step();
                    const std::chrono::duration<double, std::milli> block = std::chrono::steady_clock::now() - start;
                    blocks[side].push_back(block.count() / kBlockSteps);
                }
                ++iteration;
            }
            const double former = Median(blocks[0]), current = Median(blocks[1]);
            state.counters["formerMs"] = former;
            state.counters["defaultMs"] = current;
            state.counters["gain"] = current > 0.0 ? former / current : 0.0;
        }
        StopJobSystem();
        DestroyJobSystem();
    }
}

BENCHMARK(BM_CrowdUpdateSerial)->Iterations(kCrowdBenchSteps)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdWaitPolicies)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrowdUpdate)
    ->ArgsProduct({{1, 4, 8}, {0, 1}})
    ->Iterations(kCrowdBenchSteps)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawThreads_CrowdUpdate_Ceiling)
    ->Arg(5)
    ->Arg(9)
    ->Iterations(kCrowdBenchSteps)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunMainThreadBenchmarks(argc, argv,
        {{"BM_CrowdUpdateSerial", "BM_CrowdUpdate/8/1"}, {"BM_CrowdUpdateSerial", "BM_CrowdUpdate/4/1"},
            {"BM_CrowdUpdateSerial", "BM_RawThreads_CrowdUpdate_Ceiling/5"},
            {"BM_CrowdUpdateSerial", "BM_RawThreads_CrowdUpdate_Ceiling/9"},
            {"BM_CrowdUpdateSerial", "BM_CrowdUpdate/8/0"}, {"BM_CrowdUpdate/1/0", "BM_CrowdUpdate/8/0"},
            {"BM_CrowdUpdate/1/1", "BM_CrowdUpdate/8/1"}, {"BM_CrowdUpdate/8/0", "BM_CrowdUpdate/8/1"}});
}

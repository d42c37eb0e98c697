// 100 humanoid avatars evaluated per frame, one job per avatar: the human pose applied to the
// skeleton, foot goals and look-at solved, the limb twists distributed and the avatar pose written,
// on 1 job worker and on 8. Both sides evaluate the same avatars with the same poses; the ratio
// printed is the speed-up of 8 workers over 1, in real time.
#include <benchmark/benchmark.h>

#include <vector>

#include "Modules/Animation/kinetra/AvatarStep.h"
#include "Modules/Animation/kinetra/memory/Allocators.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/HumanoidBuilder/HumanoidBuilder.h"
#include "bench/BenchMain.h"

namespace
{
    using namespace kinetra;
    using namespace kinetra::animation;

    constexpr int kAvatars = 100;

    struct Crowd
    {
        kinetra::memory::HeapAllocator heap{kMemAnimation};
        AvatarConstant* constant = nullptr;
        std::vector<humanoid_builder::HumanoidInstance> avatars;

        Crowd()
        {
            constant = humanoid_builder::BuildHumanoidAvatar({true}, heap);
            for (int i = 0; i < kAvatars; ++i)
                avatars.push_back(humanoid_builder::CreateHumanoidInstance(*constant, heap));
        }
        ~Crowd()
        {
            for (humanoid_builder::HumanoidInstance& a : avatars)
                humanoid_builder::DestroyHumanoidInstance(a, heap);
            DestroyAvatarConstant(constant, heap);
        }
    };

    void AvatarJob(void* userData, unsigned index)
    {
        Crowd& crowd = *static_cast<Crowd*>(userData);
        humanoid_builder::StepHumanoid(*crowd.constant, crowd.avatars[index], int32_t(index));
    }

    void BM_HumanoidAvatars(benchmark::State& state)
    {
        const int workers = int(state.range(0));
        CreateJobQueue("Job", "Worker", workers);
        CreateBackgroundJobQueue();
        CreateBatchedJobs();
        {
            Crowd crowd;
            for (auto _ : state)
            {
                JobFence fence;
                ScheduleJobForEach(fence, AvatarJob, &crowd, kAvatars);
                SyncFence(fence);
                benchmark::ClobberMemory();
            }
            state.SetItemsProcessed(state.iterations() * kAvatars);
            state.counters["workers"] = GetJobQueueWorkerThreadCount();
            state.counters["hipsY"] = crowd.avatars[0].workspace->m_SkeletonPose->m_NodeX[1].t.y;
        }
        StopJobSystem();
        DestroyJobSystem();
    }
}

BENCHMARK(BM_HumanoidAvatars)->Arg(1)->Arg(8)->Iterations(600)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunMainThreadBenchmarks(argc, argv, {{"BM_HumanoidAvatars/1", "BM_HumanoidAvatars/8"}});
}

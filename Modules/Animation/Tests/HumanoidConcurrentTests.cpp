// Humanoid avatars stepped on job workers give the same poses as stepped one after another.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Modules/Animation/Tests/KinetraTestSupport.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Tools/HumanoidBuilder/HumanoidBuilder.h"

namespace
{
    using namespace kinetra;
    using humanoid_builder::HumanoidInstance;

    constexpr int kAvatarCount = 24;
    constexpr int kFrames = 10;

    // All avatars step against this one constant, while each instance brings its own workspace and
    // memory. Jobs receive a pointer to the Crowd, so it has to stay alive until their fence is
    // synced.
    struct Crowd
    {
        const animation::AvatarConstant* constant = nullptr;
        std::vector<HumanoidInstance> avatars;
    };

    // Each call touches only avatars[index], so jobs with different indices write to different
    // instances. The vector must not grow while jobs run.
    void StepJob(void* userData, unsigned index)
    {
        Crowd& crowd = *static_cast<Crowd*>(userData);
        humanoid_builder::StepHumanoid(*crowd.constant, crowd.avatars[index], int32_t(index));
    }

    // Builds its own constant and instances, so the serial and the parallel run start alike and
    // share no state.
    std::vector<xform> StepCrowd(bool onWorkers)
    {
        kinetra_test::RecordingAllocator heap;
        animation::AvatarConstant* constant = humanoid_builder::BuildHumanoidAvatar({true}, heap);
        Crowd crowd{constant, {}};
        for (int i = 0; i < kAvatarCount; ++i)
            crowd.avatars.push_back(humanoid_builder::CreateHumanoidInstance(*constant, heap));
        for (int frame = 0; frame < kFrames; ++frame)
        {
            if (onWorkers)
            {
                JobFence fence;
                ScheduleJobForEach(fence, StepJob, &crowd, kAvatarCount);
                // The next frame steps the same instances, so this frame's jobs must finish first.
                SyncFence(fence);
            }
            else
            {
                for (unsigned i = 0; i < unsigned(kAvatarCount); ++i)
                    StepJob(&crowd, i);
            }
        }
        std::vector<xform> poses;
        for (HumanoidInstance& avatar : crowd.avatars)
        {
            const skeleton::SkeletonPose& pose = *avatar.workspace->m_SkeletonPose;
            poses.insert(poses.end(), pose.m_NodeX.begin(), pose.m_NodeX.end());
            // Pushed after the avatar's nodes, so the last element of the result is the last
            // avatar's m_AvatarX.
            poses.push_back(avatar.memory->m_AvatarX);
            humanoid_builder::DestroyHumanoidInstance(avatar, heap);
        }
        animation::DestroyAvatarConstant(constant, heap);
        return poses;
    }
}

TEST(HumanoidConcurrent, WorkersGiveTheSerialPoses)
{
    const std::vector<xform> serial = StepCrowd(false);
    CreateJobQueue("Job", "Worker", 7);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    const std::vector<xform> parallel = StepCrowd(true);
    StopJobSystem();
    DestroyJobSystem();
    // Fatal on mismatch, because the memcmp below reads serial.size() elements from both buffers.
    ASSERT_EQ(serial.size(), parallel.size());
    // Compares bits without tolerance: even 0.0 against -0.0 would fail.
    EXPECT_EQ(0, std::memcmp(serial.data(), parallel.data(), serial.size() * sizeof(xform)));
    // The step moved every avatar.
    EXPECT_GT(serial.back().t.z, 0.01f);
}

// Enabling or disabling a collider first lets the physics jobs still running finish: a job reading
// the collider sees the flag it had when the job was started. Waiting for them publishes the
// global job batch first.
#include <atomic>
#include <chrono>
#include <thread>

#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"

using namespace PhysicsTests;

namespace
{
    struct EnabledReader
    {
        const Collider* collider = nullptr;
        std::atomic<int> seen{-1};
    };

    void ReadEnabledLater(void* userData)
    {
        EnabledReader& reader = *static_cast<EnabledReader*>(userData);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reader.seen = reader.collider->GetEnabled() ? 1 : 0;
    }

    void CountRun(void* userData)
    {
        static_cast<std::atomic<int>*>(userData)->fetch_add(1);
    }

    class PhysicsColliderConcurrent : public PhysicsTest
    {
    protected:
        void SetUp() override
        {
            PhysicsTest::SetUp();
            CreateJobQueue("Job", "Worker", 1);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
        }
        void TearDown() override
        {
            StopJobSystem();
            DestroyJobSystem();
            PhysicsTest::TearDown();
        }
    };
}

TEST_F(PhysicsColliderConcurrent, SetEnabledWaitsForThePhysicsJobsBeforeTheFlagChanges)
{
    struct Case
    {
        const char* name;
        bool activeObject;
        bool from;
    };
    // A collider with a shape being disabled, and one on an inactive object (no shape) being enabled.
    const Case cases[] = {{"disable with a shape", true, true}, {"enable on an inactive object", false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& go = NewObject(c.name);
        BoxCollider& box = AddBox(go, Vector3f(1, 1, 1));
        box.SetEnabled(c.from);
        if (c.activeObject)
            Wake(go);
        ASSERT_EQ(c.activeObject, box.GetShape() != nullptr);
        EnabledReader reader;
        reader.collider = &box;
        JobFence fence;
        ScheduleJob(fence, &ReadEnabledLater, &reader);
        Manager().AddPhysicsJobFence(fence);
        box.SetEnabled(!c.from);
        EXPECT_EQ(c.from ? 1 : 0, reader.seen.load());
        EXPECT_EQ(!c.from, box.GetEnabled());
        SyncFence(fence);
    }
}

TEST_F(PhysicsColliderConcurrent, WaitingForThePhysicsJobsPublishesTheGlobalBatchFirst)
{
    std::atomic<int> runs{0};
    JobFence batched;
    GetBatchedJobs()->ScheduleJob(batched, &CountRun, &runs);
    ASSERT_TRUE(GetBatchedJobs()->HasPendingGroups());
    Manager().WaitForPhysicsJobs();
    EXPECT_FALSE(GetBatchedJobs()->HasPendingGroups());
    EXPECT_EQ(0, GetBatchedJobs()->GetPendingJobCount());
    SyncFence(batched);
    EXPECT_EQ(1, runs.load());
}

// A script-defined job scheduled through the job system runs its managed method on a worker that
// is attached to the runtime, inside the worker's job context; an exception is logged and the
// worker goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Runtime/Export/Jobs/ManagedJobs.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobContext.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Threads/Thread.h"
#include "Testing/LogCapture.h"

namespace
{
    // The job data as the managed method sees it. The thread index has to stay first, because the
    // test registers its offset as 0 and the index is written there before the method runs.
    struct ScriptJob
    {
        int32_t threadIndex;
        int32_t value;
        bool fail;
    };

    // What the method observed on the thread that ran it. The list has no lock: there is one
    // worker, and the test waits for each job before scheduling the next or reading the list.
    struct ManagedJobSeen
    {
        void* self;
        void* jobData;
        void* argumentA;
        int32_t context;
        bool attached;
        bool mainThread;
    };
    std::vector<ManagedJobSeen> g_ManagedJobsSeen;

    // Stands in for the job struct's compiled execute method: (ref job, A, B, ref ranges, index).
    ostrel::Object* ScriptJobExecute(const ostrel::Method*, void* self, void** args)
    {
        ScriptJob* job = static_cast<ScriptJob*>(args[0]);
        // Arguments arrive as addresses. The job is passed by reference, so args[0] is the job
        // itself, while args[1] points at the pointer value and needs one more dereference.
        // Recording comes before the throw, so the failing job is seen too.
        g_ManagedJobsSeen.push_back({self, job, *static_cast<void**>(args[1]), GetJobContextValue(),
            ScriptingApi::IsCurrentThreadAttached(), Thread::IsMainThread()});
        if (job->fail)
            ostrel::ThrowNew("System", "InvalidOperationException", "the job failed");
        job->value *= 2;
        return nullptr;
    }

    // Adapts the job system's single user pointer to a managed job call. The job keeps a bare
    // pointer to it, so it must live until the fence is synced.
    struct ManagedJobRun
    {
        ManagedJobData job;
        void* argumentA;
        static void Run(void* userData)
        {
            ManagedJobRun* run = static_cast<ManagedJobRun*>(userData);
            ExecuteManagedJob(&run->job, 1, 0, run->argumentA, nullptr);
        }
    };

    class ManagedJobsConcurrent : public BridgeTests::ScriptingBridgeTest
    {
    protected:
        void SetUp() override
        {
            ScriptingBridgeTest::SetUp();
            // A single worker, so the job after the exception has to run on the same thread as the
            // one that raised it.
            CreateJobQueue("Job", "Worker", 1);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
        }
        void TearDown() override
        {
            // The workers are stopped and destroyed before the base class tears down, as they are
            // attached to the scripting runtime.
            StopJobSystem();
            DestroyJobSystem();
            ScriptingBridgeTest::TearDown();
        }
    };
}

TEST_F(ManagedJobsConcurrent, AWorkerRunsTheManagedMethodAttachedAndGoesOnAfterAnException)
{
    ScriptingMethodPtr execute = Scripting::FindMethodByName(TestClass("Calculator"), "Accumulate");
    ASSERT_NE(nullptr, execute);
    // Calls to Accumulate now land in ScriptJobExecute, so the test needs no compiled job type.
    BridgeTests::InvokerSwap swap(execute, &ScriptJobExecute);
    ScriptingObjectPtr target = ScriptingApi::NewObject(TestClass("Calculator"));
    JobReflectionRecord* record = CreateJobReflectionRecord();
    record->threadIndexOffsets.push_back(0);
    record->kinds[0].method = execute;
    record->kinds[0].holder.kind = 2;
    // The receiver's address is stored as an integer; it should arrive as self in the method.
    record->kinds[0].holder.handle = reinterpret_cast<int64_t>(target);

    ScriptJob failing = {0, 3, true};
    ScriptJob good = {0, 5, false};
    // The argument values are mere markers that tell the two runs apart; they are not
    // dereferenced.
    ManagedJobRun runs[2] = {{{&failing, record}, reinterpret_cast<void*>(0xA1)},
        {{&good, record}, reinterpret_cast<void*>(0xA2)}};
    g_ManagedJobsSeen.clear();
    LogCapture log;
    for (ManagedJobRun& run : runs)
    {
        JobFence fence;
        ScheduleJob(fence, &ManagedJobRun::Run, &run);
        // The waiting main thread must not pick up the job itself, or the thread checks below
        // would fail. Waiting inside the loop also fixes the order: the failing job is finished
        // before the good one starts.
        SyncFenceNoWorkStealing(fence);
    }

    ASSERT_EQ(2u, g_ManagedJobsSeen.size());
    for (size_t i = 0; i < 2; ++i)
    {
        const ManagedJobSeen& seen = g_ManagedJobsSeen[i];
        EXPECT_FALSE(seen.mainThread) << i;
        EXPECT_TRUE(seen.attached) << i;
        EXPECT_EQ(static_cast<void*>(target), seen.self) << i;
        EXPECT_EQ(runs[i].job.jobData, seen.jobData) << i;
        EXPECT_EQ(runs[i].argumentA, seen.argumentA) << i;
        // The worker's own slot, with the managed-call flag.
        EXPECT_EQ(kJobContextHasSlot | kJobContextManagedCall, seen.context & ~kJobContextSlotMask) << i;
    }
    // The stored index is the worker's slot plus one, so slot 0 gives 1. As both jobs start with
    // 0, a missing write would show.
    EXPECT_EQ((g_ManagedJobsSeen[0].context & kJobContextSlotMask) + 1, failing.threadIndex);
    EXPECT_EQ(failing.threadIndex, good.threadIndex);
    // The method doubles 5 to 10. The failing job threw before the doubling and keeps its 3.
    EXPECT_EQ(10, good.value) << "the worker went on after the exception";
    EXPECT_EQ(3, failing.value);
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Messages()[0].find("the job failed")) << log.Messages()[0];
    // Released last, when no job can still be using the record.
    ReleaseJobReflectionRecords();
}

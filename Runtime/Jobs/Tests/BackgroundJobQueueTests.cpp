/*
 * Tests the background queue's jobs and main-thread callbacks, then the start and stop of the
 * whole job system. Callbacks are queued from the test thread or from jobs but run only inside
 * ExecuteMainThreadJobs, so the tests control when they happen. Counters that jobs touch are
 * atomic.
 */
#include <atomic>
#include <chrono>
#include <vector>

#include "Runtime/Jobs/Tests/JobTestSupport.h"

using namespace JobTests;

namespace
{
    // The order vector is a plain one because only callbacks write it, and they run on the thread
    // that calls ExecuteMainThreadJobs.
    struct Callbacks
    {
        BackgroundJobQueue* queue;
        std::vector<int> order;
    };

    void Second(void* userData)
    {
        static_cast<Callbacks*>(userData)->order.push_back(2);
    }
    void First(void* userData)
    {
        Callbacks* c = static_cast<Callbacks*>(userData);
        c->order.push_back(1);
        c->queue->ScheduleMainThreadJob(Second, c);  // runs in the same call
    }
    void Third(void* userData)
    {
        static_cast<Callbacks*>(userData)->order.push_back(3);
    }
    void CountJob(void* userData)
    {
        static_cast<std::atomic<int>*>(userData)->fetch_add(1);
    }
}

TEST(BackgroundJobQueueConcurrent, MainThreadCallbacksRunInOrderIncludingQueuedDuringTheCall)
{
    BackgroundJobQueue queue;
    Callbacks callbacks{&queue, {}};
    queue.ExecuteMainThreadJobs();  // nothing queued: returns at once
    queue.ScheduleMainThreadJob(First, &callbacks);
    queue.ScheduleMainThreadJob(Third, &callbacks);
    queue.ExecuteMainThreadJobs();
    // Second is queued while First runs, by which time Third is already waiting, so it comes last,
    // yet still within the same call.
    EXPECT_EQ((std::vector<int>{1, 3, 2}), callbacks.order);
}

TEST(BackgroundJobQueueConcurrent, JobsQueueCallbacksForTheMainThread)
{
    BackgroundJobQueue queue;
    struct Shared
    {
        BackgroundJobQueue* queue;
        std::atomic<int> callbacks{0};
    } shared{&queue};
    std::vector<JobFence> fences;
    for (int i = 0; i < 32; ++i)
    {
        fences.push_back(queue.ScheduleJob(
            [](void* p) {
                Shared* s = static_cast<Shared*>(p);
                s->queue->ScheduleMainThreadJob([](void* q) { static_cast<Shared*>(q)->callbacks.fetch_add(1); }, s);
            },
            &shared));
    }
    // Each job queues its callback before it finishes, so once all fences are done the 32
    // callbacks are in place and a single call runs them.
    for (const JobFence& f : fences)
        queue.WaitForFence(f);
    for (const JobFence& f : fences)
        EXPECT_TRUE(queue.IsFenceDone(f));
    queue.ExecuteMainThreadJobs();
    EXPECT_EQ(32, shared.callbacks.load());
}

// A waiting main thread wakes for each callback a job queues; with none queued it waits out its time.
TEST(BackgroundJobQueueConcurrent, WaitForMainThreadJobsWakesOnEachQueuedCallback)
{
    BackgroundJobQueue queue;
    // With no callback queued the wait reports false after its 2 milliseconds.
    EXPECT_FALSE(queue.WaitForMainThreadJobs(std::chrono::milliseconds(2)));
    struct Shared
    {
        BackgroundJobQueue* queue;
        std::atomic<int> callbacks{0};
    } shared{&queue};
    for (int round = 1; round <= 200; ++round)
    {
        queue.ScheduleJob(
            [](void* p) {
                Shared* s = static_cast<Shared*>(p);
                s->queue->ScheduleMainThreadJob([](void* q) { static_cast<Shared*>(q)->callbacks.fetch_add(1); }, s);
            },
            &shared);
        // The counter rises only when the callback runs on this thread, so a wait that returns
        // true without it just goes round again.
        while (shared.callbacks.load() < round)
        {
            // Far longer than a wake-up: a lost one fails the round.
            if (!queue.WaitForMainThreadJobs(std::chrono::seconds(5)))
                break;
            queue.ExecuteMainThreadJobs();
        }
        ASSERT_EQ(round, shared.callbacks.load());
    }
    // All 200 callbacks have run, so no leftover wake-up may end this wait early.
    EXPECT_FALSE(queue.WaitForMainThreadJobs(std::chrono::microseconds(100)));
}

TEST(BackgroundJobQueueConcurrent, DestructionRunsQueuedJobsAndDiscardsCallbacks)
{
    // Declared outside the queue's scope because its destructor still runs jobs that write to
    // them.
    std::atomic<int> jobs{0};
    std::atomic<int> callbacks{0};
    {
        BackgroundJobQueue queue;
        EXPECT_EQ(16, queue.GetJobQueue()->GetWorkerCount());
        JobFence previous;
        for (int i = 0; i < 50; ++i)
            previous = queue.ScheduleJob(CountJob, &jobs, previous);  // a chain: still queued at destruction
        queue.ScheduleMainThreadJob(CountJob, &callbacks);
    }
    EXPECT_EQ(50, jobs.load());
    // Callbacks run only when the main thread asks for them, and the queue was destroyed without
    // that.
    EXPECT_EQ(0, callbacks.load());
}

TEST(JobSystemConcurrent, StartAndStopInOrder)
{
    InitializeJobSystem();
    ASSERT_NE(nullptr, GetJobQueue());
    ASSERT_NE(nullptr, GetBackgroundJobQueue());
    ASSERT_NE(nullptr, GetBatchedJobs());
    EXPECT_GE(GetJobQueueWorkerThreadCount(), 1);
    EXPECT_LE(GetJobQueueWorkerThreadCount(), 128);

    // Work left in the global batch and the background queue is done by the stop.
    std::atomic<int> batched{0};
    std::atomic<int> background{0};
    JobFence fence;
    GetBatchedJobs()->ScheduleJob(fence, CountJob, &batched);
    for (int i = 0; i < 20; ++i)
        GetBackgroundJobQueue()->ScheduleJob(CountJob, &background);
    // StopJobSystem ends the main queue with kQuitNow, so the batched job is waited for first. The
    // background queue ends with kQuitWhenEmpty, so its 20 jobs need no wait.
    WaitForFence(fence);
    StopJobSystem();
    EXPECT_EQ(1, batched.load());
    EXPECT_EQ(20, background.load());
    // Destruction follows the stop, and each accessor must then return null.
    DestroyJobSystem();
    EXPECT_EQ(nullptr, GetJobQueue());
    EXPECT_EQ(nullptr, GetBackgroundJobQueue());
    EXPECT_EQ(nullptr, GetBatchedJobs());
}

/*
 * Tests the job queue from worker start-up through scheduling, dependencies, waits, manual fences,
 * allocation and shutdown, along with the semaphore and the context slots. Jobs receive raw
 * pointers to data on the test's stack, so that data must outlive their last run, and syncing the
 * fences before a scope ends sees to that. Where an order has to be forced, Gate jobs occupy the
 * workers until the test opens the gate, which keeps other work queued long enough to look at.
 * Syncing clears a fence, so tests that need its group and version afterwards copy it first.
 */
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/CappedSemaphore.h"
#include "Runtime/Jobs/JobContext.h"
#include "Runtime/Jobs/Tests/JobTestSupport.h"
#include "Testing/LogCapture.h"
#include "Testing/ThreadState.h"

using namespace JobTests;

TEST(JobQueueWorkerCount, ClampedFromProcessorCount)
{
    struct Case
    {
        int requested;
        int processors;
        int expected;
    };
    // A request of -1 takes one less than the processor count, and every result is held between 1
    // and 128: 8 processors give 7, 200 give 128, and 1 gives 1 rather than 0. A request of 0 is
    // not automatic; it is raised to 1. An explicit 5 is kept, while 500 is cut to 128.
    const Case cases[] = {
        {-1, 1, 1},
        {-1, 2, 1},
        {-1, 8, 7},
        {-1, 129, 128},
        {-1, 200, 128},
        {-1, 0, 1},
        {0, 8, 1},
        {5, 8, 5},
        {500, 8, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CalculateJobWorkerCount(c.requested, c.processors))
            << c.requested << " on " << c.processors;
}

TEST(CappedSemaphore, ReleaseNeverStoresMoreThanTheMaximum)
{
    CappedSemaphore semaphore(3);
    // Release returns how much it really added. From 0 it adds 2; from 2, a request for 5 has room
    // for only 1 below the maximum of 3.
    EXPECT_EQ(2, semaphore.Release(2));
    EXPECT_EQ(1, semaphore.Release(5));
    EXPECT_EQ(0, semaphore.Release(1));  // at the maximum with no sleeper: nothing added, nothing signalled
    EXPECT_EQ(3, semaphore.GetCount());
    // The count is above zero, so this takes one signal without sleeping.
    semaphore.WaitForSignal();
    EXPECT_EQ(2, semaphore.GetCount());
}

TEST(CappedSemaphoreConcurrent, ReleaseWakesSleepers)
{
    CappedSemaphore semaphore(2);
    std::atomic<int> woken{0};
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 2; ++i)
        sleepers.emplace_back([&] {
            semaphore.WaitForSignal();
            woken.fetch_add(1);
        });
    // A negative count is the number of sleepers. Waiting for -2 makes sure both threads are
    // registered, otherwise the release could store signals for threads that have not arrived and
    // no sleeper would be woken.
    while (semaphore.GetCount() > -2)
        Thread::Sleep(0.0005);
    EXPECT_EQ(2, semaphore.Release(2));  // -2 -> 0: two sleepers woken
    for (std::thread& t : sleepers)
        t.join();
    EXPECT_EQ(2, woken.load());
    EXPECT_EQ(0, semaphore.GetCount());
}

namespace
{
    // Shared by all jobs of one for-each and its combine step, hence the atomics. A
    // ranBeforeCombine of -1 means that the combine step has not run.
    struct ForEachData
    {
        std::atomic<int> sum{0};
        std::atomic<int> ran{0};
        std::atomic<int> combines{0};
        std::atomic<int> ranBeforeCombine{-1};
        std::atomic<bool> combineOnJobThread{false};
        std::vector<std::atomic<pthread_t>> threadOfJob;
        explicit ForEachData(int n) : threadOfJob(static_cast<size_t>(n)) {}
    };

    // Stays -1 until this thread runs a ForEachJob, which lets the combine step tell whether its
    // thread has run one.
    thread_local int t_LastJobIndex = -1;

    void ForEachJob(void* userData, unsigned index)
    {
        ForEachData* data = static_cast<ForEachData*>(userData);
        data->sum.fetch_add(static_cast<int>(index));
        t_LastJobIndex = static_cast<int>(index);
        // Raised last, so when the combine step reads a count of n, those n jobs have already made
        // their other writes.
        data->ran.fetch_add(1);
    }

    void ForEachCombine(void* userData)
    {
        ForEachData* data = static_cast<ForEachData*>(userData);
        // Keeps the number of jobs finished at this moment; the test compares it with n to show
        // that none was still to come.
        data->ranBeforeCombine.store(data->ran.load());
        data->combineOnJobThread.store(t_LastJobIndex >= 0);
        data->combines.fetch_add(1);
    }

    void CountQueuedJob(void* userData)
    {
        static_cast<std::atomic<int>*>(userData)->fetch_add(1);
    }
}

class JobQueueConcurrent : public JobSystemTest
{
};

TEST_F(JobQueueConcurrent, WorkersAreNamedAndHoldContextSlots)
{
    ASSERT_EQ(2, Queue().GetWorkerCount());
    EXPECT_STREQ("Job.Worker 0", Queue().GetWorkerThread(0).GetName());
    EXPECT_STREQ("Job.Worker 1", Queue().GetWorkerThread(1).GetName());
    JobQueue* background = GetBackgroundJobQueue()->GetJobQueue();
    // Must hold before worker 15 is looked up below.
    ASSERT_EQ(16, background->GetWorkerCount());
    EXPECT_STREQ("Background Job.Worker 15", background->GetWorkerThread(15).GetName());

    // What the system sees: names cut to 15 characters, and a context slot on every worker.
    struct Seen
    {
        char name[32];
        int threadIndex;
        bool worker;
    } seen{};
    // The lambda captures nothing, so that it converts to the plain function pointer the queue
    // takes; its result goes out through the user data.
    JobFence fence = GetBackgroundJobQueue()->ScheduleJob(
        [](void* p) {
            Seen* s = static_cast<Seen*>(p);
            pthread_getname_np(pthread_self(), s->name, sizeof(s->name));
            s->threadIndex = GetJobThreadIndex();
            s->worker = CurrentThreadIsJobWorker();
        },
        &seen);
    GetBackgroundJobQueue()->WaitForFence(fence);
    // The full name starts with "Background Job.Worker", and its fifteenth character is the dot.
    EXPECT_STREQ("Background Job.", seen.name);
    // Index 0 stands for no slot, so a worker must report a higher one.
    EXPECT_GT(seen.threadIndex, 0);
    EXPECT_TRUE(seen.worker);
    EXPECT_EQ(0, GetJobThreadIndex());  // the main thread holds no slot
    EXPECT_FALSE(CurrentThreadIsJobWorker());
}

TEST_F(JobQueueConcurrent, ForEachJobsCompleteAndCombineOnce)
{
    for (int n : {1, 2, 7, 1000})
    {
        ForEachData data(n);
        // This thread may run jobs while it syncs. Without the reset, a mark from the previous
        // round would pass for one made in this round.
        t_LastJobIndex = -1;
        JobFence fence;
        ScheduleJobForEach(fence, ForEachJob, &data, n, ForEachCombine);
        SyncFence(fence);
        EXPECT_FALSE(fence.HasGroup());
        // The sum of the indexes 0 to n-1 catches an index that was skipped or run twice: 21 for 7
        // jobs, 499500 for 1000.
        EXPECT_EQ(n * (n - 1) / 2, data.sum.load());
        EXPECT_EQ(1, data.combines.load());
        EXPECT_EQ(n, data.ranBeforeCombine.load()) << "the combine step runs after every job";
        EXPECT_TRUE(data.combineOnJobThread.load()) << "on the thread that finished the last job";
    }
    // Count 0: neither jobs nor the combine step, and the fence held before is synced.
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, CountQueuedJob, &counter);
    ForEachData none(0);
    ScheduleJobForEach(fence, ForEachJob, &none, 0, ForEachCombine);
    // The test has not synced the fence itself, so a count of 1 shows that the empty schedule call
    // waited for the job the fence held before.
    EXPECT_EQ(1, counter.load());
    EXPECT_FALSE(fence.HasGroup());
    EXPECT_EQ(0, none.combines.load());
}

TEST_F(JobQueueConcurrent, ForEachBeyondTheLargestJobIndexIsRefused)
{
    LogCapture capture;
    ForEachData data(0);
    JobFence fence;
    // Indexes start at 0, so a count of kMaxJobIndex + 2 would need index kMaxJobIndex + 1, one
    // past the largest. The call logs an error and leaves the fence empty, and the zero-sized data
    // is enough because no job runs.
    ScheduleJobForEach(fence, ForEachJob, &data, static_cast<int>(JobInfo::kMaxJobIndex) + 2, ForEachCombine);
    EXPECT_FALSE(fence.HasGroup());
    EXPECT_EQ(1u, capture.CountOfType(LogType_Error));
    JobBatch batch(0, JobBatch::kKickOnRequest);
    // The batch refuses the same count in the same way. The capture was not cleared, so its error
    // is the second.
    batch.ScheduleJobForEach(fence, ForEachJob, &data, static_cast<int>(JobInfo::kMaxJobIndex) + 2);
    EXPECT_FALSE(batch.HasPendingGroups());
    EXPECT_EQ(2u, capture.CountOfType(LogType_Error));
    // One less is the largest valid count. It is only checked here, not scheduled.
    EXPECT_TRUE(IsValidForEachCount(static_cast<int>(JobInfo::kMaxJobIndex) + 1));
}

TEST_F(JobQueueConcurrent, ScheduleDifferentJobsRunsEachOnce)
{
    std::atomic<int> a{0}, b{0};
    // The second and third entries share a counter, so running each entry once leaves 1 in a and 2
    // in b.
    JobFunctionAndUserData jobs[] = {{CountQueuedJob, &a}, {CountQueuedJob, &b}, {CountQueuedJob, &b}};
    JobFence fence;
    ScheduleDifferentJobs(fence, jobs, 3);
    SyncFence(fence);
    EXPECT_EQ(1, a.load());
    EXPECT_EQ(2, b.load());

    // A count of 0 leaves the fence alone.
    JobFence held = ScheduleJobWithoutFence(CountQueuedJob, &a);
    // The call below gets the fence by reference, so a copy is needed to see that it was not
    // changed.
    JobFence copy = held;
    ScheduleDifferentJobs(held, jobs, 0);
    EXPECT_TRUE(held == copy);
    SyncFence(held);
    EXPECT_EQ(2, a.load());
}

namespace
{
    // Records events in the order they happen, whichever thread they come from. The mutex is
    // needed because jobs of one group can add at the same time; IndexOf gives -1 for an event
    // that is not there.
    struct OrderLog
    {
        std::mutex mutex;
        std::vector<std::string> events;
        void Add(const std::string& e)
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(e);
        }
        int IndexOf(const std::string& e)
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = std::find(events.begin(), events.end(), e);
            return it == events.end() ? -1 : static_cast<int>(it - events.begin());
        }
    };
    // One name per group becomes the event text: "A0" to "A2" for the for-each jobs, "A-combine"
    // for its combine step and "B" for a single job.
    struct StageData
    {
        OrderLog* log;
        const char* name;
    };
    void StageForEach(void* userData, unsigned index)
    {
        StageData* d = static_cast<StageData*>(userData);
        d->log->Add(std::string(d->name) + std::to_string(index));
    }
    void StageCombine(void* userData)
    {
        StageData* d = static_cast<StageData*>(userData);
        d->log->Add(std::string(d->name) + "-combine");
    }
    void StageJob(void* userData)
    {
        StageData* d = static_cast<StageData*>(userData);
        d->log->Add(d->name);
    }
}

TEST_F(JobQueueConcurrent, DependenciesChainBehindQueuedGroups)
{
    for (int round = 0; round < 20; ++round)
    {
        // Both workers held: A stays queued while B and C are scheduled behind it.
        Gate gate;
        JobFence g1 = ScheduleJobWithoutFence(Gate::Hold, &gate, kJobFlagImmediate);
        JobFence g2 = ScheduleJobWithoutFence(Gate::Hold, &gate, kJobFlagImmediate);
        // Both gate jobs must be running before A is scheduled, or a free worker could finish A
        // before anything is chained behind it.
        gate.WaitEntered(2);

        OrderLog log;
        StageData a{&log, "A"}, b{&log, "B"}, c{&log, "C"};
        JobFence fa, fb, fc;
        ScheduleJobForEach(fa, StageForEach, &a, 3, StageCombine);  // queued
        // Odd rounds schedule B as immediate and even rounds do not, so both ways are tried behind
        // a group that is still queued.
        ScheduleJobDepends(fb, StageJob, &b, fa, (round & 1) ? kJobFlagImmediate : kJobFlagNone);
        ScheduleJobDepends(fc, StageJob, &c, fb, kJobFlagImmediate);
        EXPECT_FALSE(IsFenceDone(fa));
        // C is flagged immediate, yet must not get ahead of the groups it depends on.
        EXPECT_FALSE(IsFenceDone(fc));
        gate.open.store(true);
        // Only the end of the chain is synced. That A and B read done afterwards follows from the
        // dependencies alone.
        SyncFence(fc);
        EXPECT_TRUE(IsFenceDone(fa));
        EXPECT_TRUE(IsFenceDone(fb));
        const int combine = log.IndexOf("A-combine");
        ASSERT_GE(combine, 0);
        for (const char* job : {"A0", "A1", "A2"})
            EXPECT_LT(log.IndexOf(job), combine);
        EXPECT_LT(combine, log.IndexOf("B"));
        EXPECT_LT(log.IndexOf("B"), log.IndexOf("C"));
        // The gate jobs use the gate on this round's stack, so they have to finish before the
        // scope ends.
        SyncFence(g1);
        SyncFence(g2);
    }
}

TEST_F(JobQueueConcurrent, DependencyOnCompletedGroupRunsAtOnce)
{
    std::atomic<int> counter{0};
    JobFence first;
    ScheduleJob(first, CountQueuedJob, &counter);
    // SyncFence empties its argument, while this copy goes on naming the finished group. The next
    // job can therefore depend on a group that is already complete.
    const JobFence done = first;
    SyncFence(first);
    JobFence second;
    ScheduleJobDepends(second, CountQueuedJob, &counter, done);
    SyncFence(second);
    EXPECT_EQ(2, counter.load());
}

TEST_F(JobQueueConcurrent, RecycledGroupFenceReadsDone)
{
    std::atomic<int> counter{0};
    JobFence old;
    ScheduleJob(old, CountQueuedJob, &counter);
    const JobFence kept = old;
    SyncFence(old);
    // Take groups from the pool (holding them open) until the same record comes back in a new use. The
    // worker returns it to the pool after the fence reads done, so allow a loaded machine some time.
    std::vector<JobFence> others;
    // A manual fence takes a group from the pool without needing a job. Holding each one open
    // keeps its record out of the pool, so the next call has to return a different one until the
    // wanted record turns up.
    JobFence reused = CreateManualJobFence();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reused.group != kept.group && std::chrono::steady_clock::now() < giveUp)
    {
        others.push_back(reused);
        Thread::Sleep(0.0005);
        reused = CreateManualJobFence();
    }
    for (JobFence& f : others)
        EXPECT_TRUE(CompleteManualJobFence(f));
    ASSERT_EQ(kept.group, reused.group);
    // A fence is a group pointer with a version. The record is the same but its version has moved
    // on, which is why the old fence reads done while the new use of the record is still open.
    EXPECT_NE(kept.version, reused.version);
    EXPECT_TRUE(IsFenceDone(kept));
    EXPECT_FALSE(IsFenceDone(reused));
    WaitForFence(kept);  // returns at once
    EXPECT_TRUE(CompleteManualJobFence(reused));
    EXPECT_FALSE(reused.HasGroup());
}

TEST_F(JobQueueConcurrent, WaitingOnQueuedGroupRunsItsJobOnTheWaiter)
{
    Gate gate;
    JobFence g1 = ScheduleJobWithoutFence(Gate::Hold, &gate, kJobFlagImmediate);
    JobFence g2 = ScheduleJobWithoutFence(Gate::Hold, &gate, kJobFlagImmediate);
    // With both workers held, this thread is the only one left that can run the job scheduled
    // next.
    gate.WaitEntered(2);

    std::atomic<pthread_t> ranOn{};
    JobFence fence = ScheduleJobWithoutFence(
        [](void* p) { static_cast<std::atomic<pthread_t>*>(p)->store(pthread_self()); }, &ranOn);
    // Waits through the queue directly, not with SyncFence, so the fence keeps its group and can
    // still be checked below.
    Queue().WaitForJobGroup(fence.group, fence.version, JobQueue::kWaitRunJobs);
    EXPECT_TRUE(pthread_equal(ranOn.load(), pthread_self()));
    EXPECT_TRUE(IsFenceDone(fence));
    gate.open.store(true);
    SyncFence(g1);
    SyncFence(g2);
    // The worker that later dequeues the started group only drops it: nothing runs twice.
    while (ExecuteOneJobQueueJob())
    {
    }
}

TEST_F(JobQueueConcurrent, SyncFencesWaitsForAll)
{
    // A count of 0, even with a null array, and an array of empty fences both return without
    // waiting.
    SyncFences(nullptr, 0);
    JobFence empty[3];
    SyncFences(empty, 3);

    std::atomic<int> counter{0};
    JobFence fences[4];
    for (JobFence& f : fences)
        f = ScheduleJobWithoutFence(CountQueuedJob, &counter);
    // Keeps the real fence of the job whose place in the array is about to be emptied. SyncFences
    // doesn't know of that job, so the count may be 3 or 4 afterwards and is exactly 4 only once
    // this fence is synced.
    JobFence third = fences[2];
    fences[2] = JobFence();  // an empty fence among them
    SyncFences(fences, 4);
    EXPECT_TRUE(IsFenceDone(fences[0]) && IsFenceDone(fences[1]) && IsFenceDone(fences[3]));
    EXPECT_GE(counter.load(), 3);
    SyncFence(third);
    EXPECT_EQ(4, counter.load());
}

TEST_F(JobQueueConcurrent, ScheduleDependenciesRunsItsCombineAfterEveryFence)
{
    std::atomic<int> counter{0};
    Gate gate;
    JobFence blocker = ScheduleJobWithoutFence(Gate::Hold, &gate);
    JobFence quick = ScheduleJobWithoutFence(CountQueuedJob, &counter);
    struct Combine
    {
        std::atomic<int>* counter;
        std::atomic<int> seen{-1};
    } combine{&counter};
    // One fence is held by the gate and the other can finish early, so the combined fence has to
    // stay open for the slower one.
    const JobFence fences[2] = {blocker, quick};
    JobFence all = Queue().ScheduleDependencies(
        [](void* p) {
            Combine* c = static_cast<Combine*>(p);
            c->seen.store(c->counter->load());
        },
        &combine, fences, 2, kMemTempJobAlloc);
    gate.WaitEntered(1);
    EXPECT_FALSE(IsFenceDone(all));
    gate.open.store(true);
    // Also covers the gate job, as the combined fence depends on it, so the gate and the combine
    // data can go out of scope afterwards.
    SyncFence(all);
    // The combine step stored the counter when it ran; 1 means the quick job had finished by then,
    // while -1 would mean it never ran.
    EXPECT_EQ(1, combine.seen.load());
}

TEST_F(JobQueueConcurrent, ManualFenceErrorsAndCompletion)
{
    LogCapture capture;
    JobFence empty;
    // An empty fence is turned down quietly: the result is false but nothing is logged, unlike the
    // two misuses below.
    EXPECT_FALSE(CompleteManualJobFence(empty));
    EXPECT_EQ(0u, capture.Count());

    Gate gate;
    JobFence ordinary = ScheduleJobWithoutFence(Gate::Hold, &gate, kJobFlagImmediate);
    gate.WaitEntered(1);
    EXPECT_FALSE(CompleteManualJobFence(ordinary));
    gate.open.store(true);
    // The sync empties the original, so the copy is needed to present a finished group instead of
    // an empty fence, which would log nothing.
    JobFence done = ordinary;
    SyncFence(ordinary);
    EXPECT_FALSE(CompleteManualJobFence(done));
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    // One entry for the running ordinary job and one for the completed fence. The indexes used
    // below depend on this count.
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("JobQueue::CompleteManualJobFenceGroup was called on a non-manual JobFence", entries[0].message);
    // File, line and type of the log entries are expected exactly, as well as the text, so a
    // change to any of them fails here.
    EXPECT_EQ(1873, entries[0].line);
    EXPECT_EQ("JobQueue::CompleteManualJobFenceGroup was called on a fence that has already completed",
        entries[1].message);
    EXPECT_EQ(1867, entries[1].line);
    EXPECT_EQ("Runtime/Jobs/Internal/JobQueue", entries[1].file);
    EXPECT_EQ(LogType_Error, entries[1].type);

    // Work parked behind a manual fence runs once it is completed; a sleeping waiter wakes.
    capture.Clear();
    std::atomic<int> counter{0};
    JobFence manual = CreateManualJobFence();
    JobFence dependent;
    ScheduleJobDepends(dependent, CountQueuedJob, &counter, manual);
    std::atomic<bool> waiterDone{false};
    std::atomic<pid_t> waiterId{0};
    // Completing the manual fence empties it, so the waiting thread reads its group and version
    // from a copy.
    JobFence waitedOn = manual;
    std::thread waiter([&] {
        waiterId.store(test_threads::CurrentThreadId());
        GetJobQueue()->WaitForJobGroup(waitedOn.group, waitedOn.version, JobQueue::kWaitSleep);
        waiterDone.store(true);
    });
    // The id is 0 until the thread has started, and the sleep check needs a real one.
    while (waiterId.load() == 0)
        std::this_thread::yield();
    // Completion must come only once the system reports the thread asleep. Earlier, it might see
    // the finished group without ever needing to be woken.
    EXPECT_TRUE(test_threads::WaitUntilThreadSleeps(waiterId.load()));
    EXPECT_EQ(0, counter.load());
    EXPECT_FALSE(waiterDone.load());
    JobFence completed = manual;
    EXPECT_TRUE(CompleteManualJobFence(manual));
    // The thread writes to locals of this test, and a lost wake-up would hang here.
    waiter.join();
    SyncFence(dependent);
    EXPECT_EQ(1, counter.load());
    EXPECT_FALSE(CompleteManualJobFence(completed));
    EXPECT_TRUE(
        capture.Contains("JobQueue::CompleteManualJobFenceGroup was called on a fence that has already completed"));
}

TEST_F(JobQueueConcurrent, ManyThreadsScheduleChainsAndWait)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::atomic<int> total{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The loop variable t is captured by value because it changes while the threads run; the
        // shared total is captured by reference.
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
            {
                JobFence a, b, c;
                ScheduleJob(a, CountQueuedJob, &total, (r & 1) ? kJobFlagImmediate : kJobFlagNone);
                ScheduleJobDepends(b, CountQueuedJob, &total, a);
                // Lives for one round only, so c has to be waited for before the round ends. Its
                // jobs count here and not in total.
                ForEachData data(4);
                ScheduleJobForEachDepends(c, ForEachJob, &data, 4, b, ForEachCombine, (r + t) & 1);
                // Every third round uses the wait without work stealing, so both kinds of wait
                // meet the same chains.
                if (r % 3 == 0)
                    SyncFenceNoWorkStealing(c);
                else
                    SyncFence(c);
                EXPECT_EQ(1, data.combines.load());
                EXPECT_EQ(4, data.ran.load());
                // The chain behind c has already finished both groups, so these two calls only
                // empty the fences.
                SyncFence(a);
                SyncFence(b);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Only a and b add to the total: 4 threads x 200 rounds x 2 = 1600.
    EXPECT_EQ(kThreads * kRounds * 2, total.load());
}

TEST_F(JobQueueConcurrent, WorkersSleepOnceTheirJobsAreDone)
{
    // Every worker that ran a job polls only briefly afterwards, then sleeps.
    struct Ran
    {
        std::mutex mutex;
        std::set<pid_t> workers;
    } ran;
    for (int round = 0; round < 3; ++round)
    {
        JobFence fence;
        ScheduleJobForEach(
            fence,
            [](void* p, unsigned) {
                Ran& r = *static_cast<Ran*>(p);
                // Makes each job last long enough for the workers to get a share; with instant
                // jobs the syncing thread could take them all.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                // The syncing thread can run some of these jobs too. It must not be recorded,
                // because the check below waits for each recorded thread to sleep.
                if (CurrentThreadIsJobWorker())
                {
                    std::lock_guard<std::mutex> lock(r.mutex);
                    r.workers.insert(test_threads::CurrentThreadId());
                }
            },
            &ran, 32);
        SyncFence(fence);
        std::lock_guard<std::mutex> lock(ran.mutex);
        for (pid_t worker : ran.workers)
            EXPECT_TRUE(test_threads::WaitUntilThreadSleeps(worker, 5.0)) << "round " << round;
    }
    // With no worker recorded, the sleep checks above would have passed without checking anything.
    EXPECT_FALSE(ran.workers.empty());
}

TEST_F(JobQueueConcurrent, JobsScheduledWhileWorkersPollAllRun)
{
    // Jobs scheduled while the workers poll, or just as they stop polling, wake no one when the
    // polling workers will take them. Here the first job holds the worker that takes it: the
    // second must still run, on the other worker. Nothing here wakes workers but scheduling.
    const JobQueue::WaitPolicy policies[] = {{200, 50, false, false}, JobQueue::kDefaultWaitPolicy};
    for (const JobQueue::WaitPolicy& policy : policies)
    {
        Queue().SetWaitPolicy(policy);
        std::atomic<int> counter{0};
        for (int i = 0; i < 100; ++i)
        {
            JobFence warm;
            ScheduleJobForEach(
                warm, [](void* p, unsigned) { static_cast<std::atomic<int>*>(p)->fetch_add(1); }, &counter, 2);
            // Polls instead of syncing, so this thread runs none of the jobs itself and the
            // workers are left to finish them and start polling.
            while (!IsFenceDone(warm))
                std::this_thread::yield();
            // The group is known to be done, so the fence can be emptied without a wait.
            ClearFenceWithoutSync(warm);
            // From just after the jobs to past the end of the workers' polling.
            std::this_thread::sleep_for(std::chrono::microseconds((i % 20) * policy.workerSpinMicroseconds / 10));
            Gate gate;
            JobFence held, second;
            // Bit 0 of i chooses the flag of the held job and bit 1 that of the second, so four
            // rounds in a row cover all four pairs.
            ScheduleJob(held, Gate::Hold, &gate, i & 1 ? kJobFlagImmediate : kJobFlagNone);
            ScheduleJob(second, CountQueuedJob, &counter, i & 2 ? kJobFlagImmediate : kJobFlagNone);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!IsFenceDone(second) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            // Read before the gate opens. Afterwards the released worker could run the second job
            // and hide that the other worker never took it.
            const bool ran = IsFenceDone(second);
            gate.open.store(true);
            SyncFence(held);
            ClearFenceWithoutSync(second);
            // A failed ASSERT leaves the test at once, so it comes after the gate is open and the
            // held job, which uses it, is synced.
            ASSERT_TRUE(ran) << "round " << i << ", yield " << policy.yieldWhilePolling;
        }
        // Each of the 100 rounds adds 2 from the warm-up and 1 from the second job.
        EXPECT_EQ(300, counter.load());
    }
}

TEST_F(JobQueueConcurrent, SteadyStateSchedulingAllocatesNothing)
{
    // A round allocates, when its pools are empty, its 10 groups (a group and its queue node each),
    // 75 job nodes and a waiter node for each of its 11 fence waits.
    constexpr int64_t kRoundBlocks = 10 * 2 + 75 + 11;
    auto round = [this] {
        std::atomic<int> counter{0};
        JobFence a, b, c;
        ForEachData data(64);
        ScheduleJobForEach(a, ForEachJob, &data, 64, ForEachCombine);
        ScheduleJobDepends(b, CountQueuedJob, &counter, a, kJobFlagImmediate);
        ScheduleJob(c, CountQueuedJob, &counter);
        // Waiting for b covers a as well, because b depends on it; the wait for a further down
        // adds the kind without work stealing.
        SyncFence(b);
        SyncFence(c);
        JobFence batched[8];
        for (JobFence& f : batched)
            GetBatchedJobs()->ScheduleJob(f, CountQueuedJob, &counter);
        KickBatchedJobs();
        for (JobFence& f : batched)
            SyncFence(f);
        // Takes a group and gives it back without any job, so that manual fences are measured too.
        JobFence manual = CreateManualJobFence();
        CompleteManualJobFence(manual);
        GetBackgroundJobQueue()->ScheduleMainThreadJob(CountQueuedJob, &counter);
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        SyncFenceNoWorkStealing(a);
        // The groups the main thread ran stay referenced by the group queue until a thread dequeues
        // them: while the workers get no processor, every round leaves its groups there. Dropping
        // them here keeps the nodes in flight to one round's.
        while (Queue().ExecuteGroupFromQueue())
        {
        }
    };
    // Every worker runs a job before the measurement: a worker's start-up allocates its thread state.
    std::atomic<int> started{0};
    JobFence everyWorker;
    ScheduleJobForEach(
        everyWorker,
        [](void* p, unsigned) {
            std::atomic<int>& n = *static_cast<std::atomic<int>*>(p);
            n.fetch_add(1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Each of the two jobs stays until the other has started, so one worker can't take
            // both. The deadline ends the wait if no second worker comes.
            while (n.load() < 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        },
        &started, 2);
    // This wait must leave both jobs to the workers. If the waiting thread ran one, a worker could
    // reach the measurement without its thread state.
    SyncFenceNoWorkStealing(everyWorker);
    ASSERT_EQ(2, started.load());
    for (int i = 0; i < 50; ++i)
        round();  // warms the pools

    MemoryManager& mm = GetMemoryManager();
    // Sums the live blocks of every allocator, so growth anywhere in the process shows, not just
    // in the job pools.
    auto liveAllocations = [&] {
        int64_t n = 0;
        for (int i = 0; i < mm.GetAllocatorCount(); ++i)
            n += mm.GetAllocatorAtIndex(i)->GetAllocationCount();
        return n;
    };
    // The pools grow only to the most nodes ever in flight: one round's, and what a worker
    // descheduled between rounds still holds (a group, its queue node, a job and a waiter). A node
    // lost in a round would grow them by at least one block a round.
    const int64_t poolStart = GetJobPoolAllocationCount();
    // Nothing but the pools allocates once every thread has started (the background queue's
    // threads may start late on a busy machine): some window allocates nothing else.
    bool quietOutsidePools = false;
    for (int window = 0; window < 20; ++window)
    {
        const int64_t poolBefore = GetJobPoolAllocationCount();
        const int64_t liveBefore = liveAllocations();
        for (int i = 0; i < 50; ++i)
            round();
        // A window is quiet if all live growth is pool growth. One such window is enough, since a
        // late thread start can spoil others.
        quietOutsidePools = quietOutsidePools ||
            liveAllocations() - liveBefore == GetJobPoolAllocationCount() - poolBefore;
    }
    // With two workers the limit is 106 + 8 = 114 blocks. The 20 windows make 1000 rounds, so
    // losing a single node per round would go far beyond it.
    EXPECT_LE(GetJobPoolAllocationCount() - poolStart, kRoundBlocks + 4 * Queue().GetWorkerCount());
    EXPECT_TRUE(quietOutsidePools);
}

TEST(JobQueueShutdownConcurrent, DrainingShutdownRunsQueuedWorkAndSecondCallDoesNothing)
{
    CreateJobQueue("Job", "Worker", 2);
    {
        JobQueue queue(2, 65536, -1, "Test", "Worker");
        std::atomic<int> counter{0};
        for (int i = 0; i < 200; ++i)
            queue.ScheduleJob(CountQueuedJob, &counter, nullptr, 0, i & 1);
        queue.Shutdown(JobQueue::kQuitWhenEmpty);
        // No fence is synced before this: returning from the draining shutdown must itself mean
        // that all 200 jobs have run.
        EXPECT_EQ(200, counter.load());
        EXPECT_EQ(JobQueue::kQuitWhenEmpty, queue.GetQuitState());
        queue.Shutdown(JobQueue::kQuitNow);  // no effect
        EXPECT_EQ(JobQueue::kQuitWhenEmpty, queue.GetQuitState());
    }
    {
        // Quit now: the workers leave after the job they run; the rest is never run.
        JobQueue queue(1, 65536, -1, "Test", "Worker");
        Gate gate;
        std::atomic<int> counter{0};
        JobFence held = queue.ScheduleJob(Gate::Hold, &gate, nullptr, 0, JobQueue::kScheduleImmediate);
        // The only worker is now inside the gate job, so nothing scheduled from here on can be
        // taken by it.
        gate.WaitEntered(1);
        // Run here while the worker is held: the group stays in the queue with the queue's reference.
        JobFence ranHere = queue.ScheduleJob(CountQueuedJob, &counter, nullptr, 0, JobQueue::kScheduleQueued);
        queue.WaitForJobGroup(ranHere.group, ranHere.version, JobQueue::kWaitRunJobs);
        ASSERT_EQ(1, counter.load());
        // Stays queued behind the held worker and is the job that the shutdown must leave unrun.
        JobFence left = queue.ScheduleJob(CountQueuedJob, &counter, nullptr, 0, JobQueue::kScheduleQueued);
        // The held job ends only once the shutdown has asked the worker to quit.
        std::thread opener([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (queue.GetQuitState() != JobQueue::kQuitNow && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            gate.open.store(true);
        });
        queue.Shutdown(JobQueue::kQuitNow);
        opener.join();
        EXPECT_TRUE(queue.IsFenceDone(held.group, held.version));
        EXPECT_EQ(1, counter.load());
        // A dropped job does not complete its group: the fence still reads as not done after the
        // shutdown.
        EXPECT_FALSE(queue.IsFenceDone(left.group, left.version));

        // Both groups the queue still held are back in the pool.
        std::set<JobGroup*> missing = {ranHere.group, left.group};
        std::vector<JobFence> taken;
        for (int i = 0; i < 8 && !missing.empty(); ++i)
        {
            // Taken fences stay open, so each call returns another group. If both groups were
            // given back, they turn up within these few calls; a group still referenced somewhere
            // never would.
            taken.push_back(CreateManualJobFence());
            missing.erase(taken.back().group);
        }
        EXPECT_TRUE(missing.empty());
        for (JobFence& f : taken)
            EXPECT_TRUE(CompleteManualJobFence(f));
    }
    DestroyJobQueue();
}

TEST(JobContextConcurrent, LargestMachineLeavesSlotsFree)
{
    // 128 main workers and 16 background workers: every one holds a slot, and slots remain for
    // other threads.
    const int freeBefore = GetFreeJobContextSlotCount();
    CreateJobQueue("Job", "Worker", 1000);
    CreateBackgroundJobQueue();
    // The request for 1000 workers is cut to 128, and the lookup of worker 127 below relies on
    // that.
    ASSERT_EQ(128, GetJobQueueWorkerThreadCount());
    EXPECT_STREQ("Job.Worker 127", GetJobQueue()->GetWorkerThread(127).GetName());

    std::atomic<int> withoutSlot{0};
    JobFence fence;
    ScheduleJobForEach(
        fence,
        [](void* p, unsigned) {
            // Counts workers without a slot. The thread that syncs may run jobs too and is left
            // out by the first condition.
            if (CurrentThreadIsJobWorker() && GetJobThreadIndex() == 0)
                static_cast<std::atomic<int>*>(p)->fetch_add(1);
            // The short sleep spreads the 512 jobs over many workers instead of letting a few take
            // them all.
            Thread::Sleep(0.0002);
        },
        &withoutSlot, 512);
    SyncFence(fence);
    EXPECT_EQ(0, withoutSlot.load());
    // Measured while all 144 workers are alive, so these slots are what other threads can still
    // get.
    EXPECT_GE(GetFreeJobContextSlotCount(), 16);

    // A thread outside any queue gets a slot and gives it back.
    std::thread other([] {
        const int32_t value = AcquireJobContextSlot(0);
        // The slot flag in the returned value and an index above 0 both show that the slot was
        // granted.
        EXPECT_NE(0, value & kJobContextHasSlot);
        EXPECT_GT(GetJobThreadIndex(), 0);
        ReleaseJobContextSlot();
        EXPECT_EQ(0, GetJobContextValue());
    });
    // The thread has to be finished before the final count, or the slot it holds could be missing
    // from it.
    other.join();

    DestroyBackgroundJobQueue();
    DestroyJobQueue();
    // Every worker and the extra thread must have given its slot back; one slot not returned
    // leaves this count lower.
    EXPECT_EQ(freeBefore, GetFreeJobContextSlotCount());
}

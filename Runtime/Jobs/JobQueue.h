// The job queue: a fixed pool of worker threads running job groups from a lock-free ready stack
// and a queue of groups not yet started, with dependencies, fences and waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "Runtime/Jobs/CappedSemaphore.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

class JobQueue
{
public:
    enum QuitState
    {
        kQuitRunning = 0,
        kQuitNow = 1,
        kQuitWhenEmpty = 2
    };
    enum ScheduleMode
    {
        kScheduleQueued = 0,
        kScheduleImmediate = 1
    };
    enum WaitMode
    {
        kWaitRunJobs = 0,
        kWaitSleep = 1
    };
    static constexpr int kMaxWorkerCount = 128;

    // How threads wait for work. A frame's job phases follow each other closely and a sleeper takes
    // several microseconds to wake, so a worker that has run out of jobs, and the main thread
    // waiting on a fence that other threads are completing, poll a while before they sleep.
    struct WaitPolicy
    {
        int32_t workerSpinMicroseconds;
        int32_t mainThreadSpinMicroseconds;
        // Scheduling wakes sleepers only for the jobs the polling workers leave over; otherwise
        // it wakes some whenever the jobs outnumber the polling workers.
        bool wakeForUnclaimedJobsOnly;
        // Polling threads give up their time slice between polls, to threads with work that wait
        // for a processor.
        bool yieldWhilePolling;
    };
    static constexpr WaitPolicy kDefaultWaitPolicy = {200, 150, true, true};
    static constexpr size_t kMainQueueTempAllocatorSize = 262144;

    struct WorkerRecord
    {
        Thread thread;
        JobQueue* queue;
        int32_t index;
    };

    JobQueue(int workerCount, size_t tempAllocatorSize, int firstProcessor, const char* namePrefix,
        const char* nameSuffix);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    int GetWorkerCount() const { return m_WorkerCount; }
    void SetWaitPolicy(const WaitPolicy& policy);
    WaitPolicy GetWaitPolicy() const;
    const Thread& GetWorkerThread(int i) const { return m_Workers[i]->thread; }
    JobFence GetRootFence() const { return m_RootFence; }
    int32_t GetPendingJobCount() const { return m_PendingJobs.load(std::memory_order_acquire); }
    int GetQuitState() const { return m_QuitState.load(std::memory_order_acquire); }

    bool ExecuteOneJob();
    void SetThreadPriority(int32_t priority);
    void Shutdown(int mode);

    // Groups and scheduling.
    JobGroup* AllocateJobGroup(int jobCount, JobGroup* dependencyGroup, uint32_t dependencyVersion);
    JobFence ScheduleGroup(JobGroup* group, int mode);
    JobFence ScheduleJob(JobFunc function, void* userData, JobGroup* dependencyGroup, uint32_t dependencyVersion,
        int mode);
    JobFence ScheduleJobMultiple(JobForEachFunc function, void* userData, int count, JobFunc combine,
        JobGroup* dependencyGroup, uint32_t dependencyVersion, int mode);
    JobFence ScheduleDependencies(JobFunc combine, void* combineUserData, const JobFence* fences, int fenceCount,
        MemLabelId label);
    void WaitForJobGroup(JobGroup* group, uint32_t version, int mode);
    bool IsFenceDone(JobGroup* group, uint32_t version) const;
    bool CompleteManualJobFenceGroup(JobFence fence);
    // A started group with one placeholder node: its fence completes only through
    // CompleteManualJobFenceGroup.
    JobFence CreateManualJobFence();

    // Batches: a group carrying the chain reference, not yet published.
    JobGroup* CreateBatchedJob(JobFunc function, void* userData, JobFence dependency);
    JobGroup* CreateBatchedJobForEach(JobForEachFunc function, void* userData, int count, JobFunc combine,
        JobFence dependency);
    void ScheduleGroupChain(JobGroup* first, JobGroup* last);

    // Worker-loop steps.
    bool ExecuteJobFromStack();
    bool ExecuteGroupFromQueue();

    // Wakes sleeping workers for `jobs` new jobs, at most a few at once (see PassOnWake).
    void ReleaseWakeUnits(uint32_t jobs);

private:
    // Called by a worker that has just woken: wakes more while pending jobs outnumber awake workers.
    void PassOnWake();
    bool IsRealDependency(JobGroup* group) const { return group != nullptr && group != m_RootFence.group; }
    bool ExecuteJob(JobInfo* job, uint64_t completionTag, uint32_t decrement);
    int StartGroupJobs(JobGroup* group, JobInfo* head, uint64_t tag, uint32_t decrement, bool runOne);
    void DropReference(JobGroup* group, uint32_t decrement);
    void ScheduleDependentJobs(JobFence dependency, JobInfo* first, JobInfo* last);
    void ReleaseDependents(AtomicNode* list);
    bool AddWaiter(JobGroup* group, uint32_t version, struct JobWaitRecord* record);
    void ReleaseGroup(JobGroup* group);
    void PushReady(JobInfo* first, JobInfo* last);

    void AddActive(int32_t delta);
    int32_t GetActiveCount() const;
    int32_t GetActiveLimit() const;
    void SetActiveLimit(int32_t limit);
    static void* WorkerEntry(void* userData);
    void WorkerLoop();
    // Polls for work until the worker's spin time is up; true when work appeared.
    bool SpinForWork();
    bool MainThreadSpinExpired(std::chrono::steady_clock::time_point& deadline, int& spins) const;

    AtomicStack* m_ReadyStack;
    AtomicQueue* m_GroupQueue;
    JobFence m_RootFence;
    dynamic_array<WorkerRecord*> m_Workers;
    int m_WorkerCount;
    CappedSemaphore m_WakeSemaphore;
    CappedSemaphore m_ParkSemaphore;
    std::atomic<int32_t> m_PendingJobs;
    // Workers in SpinForWork.
    std::atomic<int32_t> m_SpinningWorkers{0};
    std::atomic<int32_t> m_WorkerSpinMicroseconds{kDefaultWaitPolicy.workerSpinMicroseconds};
    std::atomic<int32_t> m_MainThreadSpinMicroseconds{kDefaultWaitPolicy.mainThreadSpinMicroseconds};
    std::atomic<bool> m_WakeForUnclaimedJobsOnly{kDefaultWaitPolicy.wakeForUnclaimedJobsOnly};
    std::atomic<bool> m_YieldWhilePolling{kDefaultWaitPolicy.yieldWhilePolling};
    // Low half: awake workers; high half: the active-worker limit.
    std::atomic<uint64_t> m_Active;
    std::atomic<int32_t> m_QuitState;
    [[maybe_unused]] const char* m_NamePrefix;
    [[maybe_unused]] const char* m_NameSuffix;
};

// Process-wide pools and the main queue.
void CreateJobQueue(const char* namePrefix, const char* nameSuffix, int workerCount);
void DestroyJobQueue();
JobQueue* GetJobQueue();
inline bool JobQueueExists()
{
    return GetJobQueue() != nullptr;
}
// The worker count CreateJobQueue uses for a request: -1 means processors - 1; clamped to 1..128.
int CalculateJobWorkerCount(int requested, int processorCount);
// Runs one job on the main queue; false without a main queue or without work.
bool ExecuteOneJobQueueJob();
int GetJobQueueWorkerThreadCount();
// Job indices must fit the job flags (0..536,870,911); a larger for-each logs an error.
bool IsValidForEachCount(int count);
bool CurrentThreadIsJobWorker();

// Statistics of the process-wide pools: blocks allocated for groups, job nodes and wait records
// since start-up. Stays constant once the pools are warm.
int64_t GetJobPoolAllocationCount();

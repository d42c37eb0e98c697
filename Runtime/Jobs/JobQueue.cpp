#include "Runtime/Jobs/JobQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobContext.h"
#include "Runtime/Jobs/JobQueueInternal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
    AtomicStack* g_FreeGroupPool = nullptr;
    AtomicStack* g_FreeJobNodePool = nullptr;
    // Group-queue nodes no group holds (a destroyed queue's last dummy): a worker of another queue
    // may still read a stale node it saw as its own queue's head, so queue nodes go back to the
    // pools and are freed only with them, never while a queue may run.
    AtomicStack* g_SpareGroupNodePool = nullptr;
    JobQueue* g_MainJobQueue = nullptr;
    std::atomic<int64_t> g_PoolAllocations{0};

    thread_local int t_IsJobWorker = 0;

    // Frees the thread's wait record when the thread ends.
    struct WaitRecordHolder
    {
        JobWaitRecord* record = nullptr;
        ~WaitRecordHolder() { Free(); }
        void Free()
        {
            if (record == nullptr)
                return;
            record->~JobWaitRecord();
            LUDEX_FREE(kMemThread, record);
            record = nullptr;
        }
    };
    thread_local WaitRecordHolder t_WaitRecord;

    // Engine clean-up drops the calling thread's job-system thread values.
    void CleanupJobThreadValues(void*)
    {
        t_WaitRecord.Free();
        t_IsJobWorker = 0;
    }
    RegisterRuntimeInitializeAndCleanup s_JobThreadValues(nullptr, CleanupJobThreadValues, -1000000);

    ProfilerMarker s_CombineJobResultsMarker(24, "CombineJobResults");

    // Sleepers one wake-up rouses at the most. A woken worker that still sees more pending jobs than
    // awake workers wakes the next ones, so the scheduling thread pays for few wake calls (each an
    // expensive system call) and the wake-ups spread over the workers as a tree.
    constexpr uint32_t kWakeFanOut = 2;

    // The pools are shared by every queue; a private queue made before the main one creates them.
    void CreateJobPools()
    {
        if (g_FreeGroupPool == nullptr)
            g_FreeGroupPool = CreateAtomicStack();
        if (g_SpareGroupNodePool == nullptr)
            g_SpareGroupNodePool = CreateAtomicStack();
        if (g_FreeJobNodePool == nullptr)
            g_FreeJobNodePool = CreateAtomicStack();
    }
}

JobWaitRecord* GetWaitRecord()
{
    if (t_WaitRecord.record == nullptr)
    {
        void* memory = LUDEX_MALLOC_ALIGNED(kMemThread, sizeof(JobWaitRecord), 16);
        g_PoolAllocations.fetch_add(1, std::memory_order_relaxed);
        t_WaitRecord.record = new (memory) JobWaitRecord();
    }
    return t_WaitRecord.record;
}

JobInfo* AllocateJobNode()
{
    if (AtomicNode* node = g_FreeJobNodePool->Pop())
        return static_cast<JobInfo*>(node);
    void* memory = LUDEX_MALLOC_ALIGNED(kMemThread, sizeof(JobInfo), 16);
    g_PoolAllocations.fetch_add(1, std::memory_order_relaxed);
    JobInfo* job = static_cast<JobInfo*>(memory);
    std::memset(static_cast<void*>(job), 0, sizeof(JobInfo));
    return job;
}

void FreeJobNode(JobInfo* job)
{
    g_FreeJobNodePool->Push(job);
}

// ---------------------------------------------------------------- construction and workers

JobQueue::JobQueue(int workerCount, size_t tempAllocatorSize, int firstProcessor, const char* namePrefix,
    const char* nameSuffix)
    : m_ReadyStack(nullptr)
    , m_GroupQueue(nullptr)
    , m_Workers(kMemDynamicArray)
    , m_WorkerCount(workerCount)
    , m_WakeSemaphore(workerCount)
    , m_ParkSemaphore(workerCount)
    , m_PendingJobs(0)
    , m_Active(0)
    , m_QuitState(kQuitRunning)
    , m_NamePrefix(namePrefix)
    , m_NameSuffix(nameSuffix)
{
    CreateJobPools();
    m_ReadyStack = CreateAtomicStack();
    m_GroupQueue = CreateAtomicQueue(kMemThread);
    JobGroup* root = AllocateJobGroup(0, nullptr, 0);
    m_RootFence.group = root;
    m_RootFence.version = static_cast<uint32_t>(root->list.Tag() + 2);

    m_Workers.resize_initialized(static_cast<size_t>(workerCount), nullptr);
    SetActiveLimit(workerCount);
    for (int i = 0; i < workerCount; ++i)
    {
        WorkerRecord* record = LUDEX_NEW(WorkerRecord, kMemThread)();
        record->queue = this;
        record->index = i;
        m_Workers[i] = record;
        record->thread.SetName(core::Format("{0}.{1} {2}", namePrefix, nameSuffix, i).c_str());
        record->thread.SetTempAllocatorSize(tempAllocatorSize);
        const int32_t mask = firstProcessor < 0 ? -1 : static_cast<int32_t>(1u << ((firstProcessor + i) % 32));
        record->thread.Run(&JobQueue::WorkerEntry, record, 0, mask);
    }
}

JobQueue::~JobQueue()
{
    Shutdown(kQuitNow);
}

void JobQueue::AddActive(int32_t delta)
{
    uint64_t old = m_Active.load(std::memory_order_relaxed);
    for (;;)
    {
        const uint32_t low = static_cast<uint32_t>(old) + static_cast<uint32_t>(delta);
        const uint64_t updated = (old & 0xFFFFFFFF00000000ull) | low;
        if (m_Active.compare_exchange_weak(old, updated, std::memory_order_seq_cst, std::memory_order_relaxed))
            return;
    }
}

int32_t JobQueue::GetActiveCount() const
{
    return static_cast<int32_t>(static_cast<uint32_t>(m_Active.load(std::memory_order_seq_cst)));
}
int32_t JobQueue::GetActiveLimit() const
{
    return static_cast<int32_t>(m_Active.load(std::memory_order_seq_cst) >> 32);
}

void JobQueue::SetActiveLimit(int32_t limit)
{
    uint64_t old = m_Active.load(std::memory_order_relaxed);
    for (;;)
    {
        const uint64_t updated = (static_cast<uint64_t>(static_cast<uint32_t>(limit)) << 32) | (old & 0xFFFFFFFFull);
        if (m_Active.compare_exchange_weak(old, updated, std::memory_order_seq_cst, std::memory_order_relaxed))
            return;
    }
}

void* JobQueue::WorkerEntry(void* userData)
{
    WorkerRecord* record = static_cast<WorkerRecord*>(userData);
    AcquireJobContextSlot(0);
    t_IsJobWorker = 1;
    record->queue->WorkerLoop();
    ReleaseJobContextSlot();
    return nullptr;
}

void JobQueue::WorkerLoop()
{
    static const BootConfigParameter<int32_t> s_IdleLimit("max-num-loops-no-job-before-going-idle", 10);
    const int32_t idleLimit = s_IdleLimit.Get();
    AddActive(1);
    int32_t emptyPolls = 0;
    bool pollBeforeSleep = false;
    if (GetQuitState() != kQuitNow)
    {
        for (;;)
        {
            if (GetActiveCount() > GetActiveLimit())
            {
                AddActive(-1);
                m_ParkSemaphore.WaitForSignal();
                AddActive(1);
            }
            if (ExecuteJobFromStack() || ExecuteGroupFromQueue())
            {
                emptyPolls = 0;
                pollBeforeSleep = true;
            }
            else
            {
                if (GetQuitState() == kQuitWhenEmpty)
                    break;
                // A worker polls after it ran jobs or woke. One woken late finds the jobs it was
                // woken for taken, but a frame's next job phase follows within microseconds, and a
                // sleeper takes tens of them to wake again. One that saw work and lost it to another
                // worker polls again: the jobs of a group follow its first within a microsecond,
                // and the pause below is a timed sleep of 50 µs or more.
                if (pollBeforeSleep)
                {
                    if (SpinForWork())
                        continue;
                    pollBeforeSleep = false;
                }
                const uint32_t pending = static_cast<uint32_t>(m_PendingJobs.load(std::memory_order_seq_cst));
                const uint32_t active = static_cast<uint32_t>(GetActiveCount());
                if (emptyPolls == idleLimit || pending < active)
                {
                    AddActive(-1);
                    m_WakeSemaphore.WaitForSignal();
                    AddActive(1);
                    PassOnWake();
                    emptyPolls = 0;
                    pollBeforeSleep = true;
                }
                else
                {
                    Thread::Sleep(0);
                    ++emptyPolls;
                }
            }
            if (GetQuitState() == kQuitNow)
                break;
        }
    }
    AddActive(-1);
}

bool JobQueue::SpinForWork()
{
    m_SpinningWorkers.fetch_add(1, std::memory_order_seq_cst);
    const bool yield = m_YieldWhilePolling.load(std::memory_order_relaxed);
    const SpinClock::time_point deadline = SpinClock::now() +
        std::chrono::microseconds(m_WorkerSpinMicroseconds.load(std::memory_order_relaxed));
    for (;;)
    {
        for (int i = 0; i < 32; ++i)
        {
            if (!m_ReadyStack->IsEmpty() || !m_GroupQueue->IsEmpty())
            {
                m_SpinningWorkers.fetch_sub(1, std::memory_order_seq_cst);
                return true;
            }
            if (GetQuitState() != kQuitRunning)
            {
                m_SpinningWorkers.fetch_sub(1, std::memory_order_seq_cst);
                return false;
            }
            Thread::YieldProcessor();
        }
        if (SpinClock::now() >= deadline)
            break;
        if (yield)
            Thread::Yield();
    }
    // A scheduler that counted this worker did not wake anyone for its job: look once more after
    // leaving the count. Leaving reads the scheduler's own update of the count (see
    // ReleaseWakeUnits), so its job is visible here.
    m_SpinningWorkers.fetch_sub(1, std::memory_order_seq_cst);
    return !m_ReadyStack->IsEmpty() || !m_GroupQueue->IsEmpty();
}

void JobQueue::ReleaseWakeUnits(uint32_t jobs)
{
    if (jobs == 0)
        return;
    // Workers polling for work take the new jobs without a wake-up (a system call here and a
    // sleeper roused for nothing) when there are as many of them as jobs waiting. The count is read
    // with a read-modify-write: a worker that leaves the count later reads this update, and with it
    // the jobs pushed before, when it looks at the queues once more.
    // The pending count is read first. A worker leaves the polling count before it takes a job and
    // lowers the pending count, so no poller counted here has taken any of the pending jobs read.
    // Read the other way round, a poller that took a job in between (one that may hold it) would
    // count twice, as a poller and through its job, and a job left over would wake no one.
    const int32_t pending = m_PendingJobs.load(std::memory_order_seq_cst);
    const int32_t spinning = m_SpinningWorkers.fetch_add(0, std::memory_order_seq_cst);
    uint32_t wake = std::min({jobs, static_cast<uint32_t>(m_WorkerCount), kWakeFanOut});
    if (m_WakeForUnclaimedJobsOnly.load(std::memory_order_relaxed))
    {
        // Each polling worker takes one of the jobs not yet started, the new ones or older ones it
        // is already on its way to; wake for the rest only.
        const int32_t unclaimed = pending - spinning;
        if (unclaimed <= 0)
            return;
        wake = std::min(wake, static_cast<uint32_t>(unclaimed));
    }
    else if (spinning > 0 && spinning >= pending)
    {
        return;
    }
    m_WakeSemaphore.Release(static_cast<int32_t>(wake));
}

void JobQueue::SetWaitPolicy(const WaitPolicy& policy)
{
    m_WorkerSpinMicroseconds.store(std::max(0, policy.workerSpinMicroseconds), std::memory_order_relaxed);
    m_MainThreadSpinMicroseconds.store(std::max(0, policy.mainThreadSpinMicroseconds), std::memory_order_relaxed);
    m_WakeForUnclaimedJobsOnly.store(policy.wakeForUnclaimedJobsOnly, std::memory_order_relaxed);
    m_YieldWhilePolling.store(policy.yieldWhilePolling, std::memory_order_relaxed);
}

JobQueue::WaitPolicy JobQueue::GetWaitPolicy() const
{
    return WaitPolicy{m_WorkerSpinMicroseconds.load(std::memory_order_relaxed),
        m_MainThreadSpinMicroseconds.load(std::memory_order_relaxed),
        m_WakeForUnclaimedJobsOnly.load(std::memory_order_relaxed),
        m_YieldWhilePolling.load(std::memory_order_relaxed)};
}

void JobQueue::PassOnWake()
{
    const int32_t pending = m_PendingJobs.load(std::memory_order_seq_cst);
    const int32_t unwoken = pending - GetActiveCount();
    if (unwoken > 0)
        ReleaseWakeUnits(static_cast<uint32_t>(unwoken));
}

bool JobQueue::ExecuteOneJob()
{
    return ExecuteJobFromStack() || ExecuteGroupFromQueue();
}

void JobQueue::SetThreadPriority(int32_t priority)
{
    for (WorkerRecord* record : m_Workers)
        record->thread.SetPriority(priority);
}

void JobQueue::Shutdown(int mode)
{
    int expected = kQuitRunning;
    if (!m_QuitState.compare_exchange_strong(expected, mode, std::memory_order_seq_cst))
        return;
    SetActiveLimit(m_WorkerCount);
    m_ParkSemaphore.Release(m_WorkerCount);
    m_WakeSemaphore.Release(m_WorkerCount);
    for (WorkerRecord* record : m_Workers)
    {
        record->thread.WaitForExit(true);
        LUDEX_DELETE(record, kMemThread);
    }
    m_Workers.clear_dealloc();

    // Groups left in the queue: one whose jobs all ran elsewhere holds only the queue's reference,
    // dropped as a worker would; one never started (quit now) goes back to the pool with its jobs
    // unrun and its fence never done.
    while (AtomicNode* node = m_GroupQueue->Dequeue())
    {
        JobGroup* group = static_cast<JobGroup*>(node->data[0]);
        group->node = node;
        uint64_t tag;
        AtomicNode* head = group->list.Load(tag);
        if (head == nullptr || (tag & 1) != 0)
        {
            DropReference(group, JobGroup::kQueueReference);
            continue;
        }
        group->list.Reset(nullptr, tag);
        for (JobInfo* job = static_cast<JobInfo*>(head); job != nullptr;)
        {
            JobInfo* next = job == group->lastJob ? nullptr : job->NextJob();
            FreeJobNode(job);
            job = next;
        }
        group->count.store(0, std::memory_order_relaxed);
        ReleaseGroup(group);
    }
    ReleaseGroup(m_RootFence.group);
    AtomicNode* dummy = m_GroupQueue->TakeDummyNode();
    if (g_SpareGroupNodePool != nullptr)
        g_SpareGroupNodePool->Push(dummy);
    else
        LUDEX_FREE(kMemThread, dummy);
    DestroyAtomicQueue(m_GroupQueue, kMemThread);
    m_GroupQueue = nullptr;
    DestroyAtomicStack(m_ReadyStack);
    m_ReadyStack = nullptr;
}

// ---------------------------------------------------------------- groups

JobGroup* JobQueue::AllocateJobGroup(int jobCount, JobGroup* dependencyGroup, uint32_t dependencyVersion)
{
    JobGroup* group;
    AtomicNode* node = g_FreeGroupPool->Pop();
    if (node != nullptr)
    {
        group = static_cast<JobGroup*>(node->data[0]);
    }
    else
    {
        node = g_SpareGroupNodePool->Pop();
        if (node == nullptr)
        {
            node = static_cast<AtomicNode*>(LUDEX_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
            g_PoolAllocations.fetch_add(1, std::memory_order_relaxed);
        }
        void* memory = LUDEX_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), 16);
        g_PoolAllocations.fetch_add(1, std::memory_order_relaxed);
        std::memset(memory, 0, sizeof(JobGroup));
        group = new (memory) JobGroup();
        group->list.Init();
    }
    // Atomic stores on a fresh node too: a stale dequeue attempt may read the data of the memory it
    // took its link from (its compare then fails and the values are dropped).
    StoreNodeData(node, 0, group);
    StoreNodeData(node, 1, nullptr);
    StoreNodeData(node, 2, nullptr);
    StoreNodeNext(node, nullptr);
    group->node = node;

    if (jobCount > 0)
    {
        JobInfo* first = nullptr;
        JobInfo* last = nullptr;
        for (int i = 0; i < jobCount; ++i)
        {
            JobInfo* job = AllocateJobNode();
            job->SetGroup(group);
            job->flags = 0;
            StoreNodeNext(job, nullptr);
            if (last != nullptr)
                StoreNodeNext(last, job);
            else
                first = job;
            last = job;
        }
        group->lastJob = last;
        group->count.store(static_cast<uint32_t>(jobCount), std::memory_order_relaxed);
        group->list.Reset(first, group->list.Tag());
    }
    else
    {
        group->lastJob = nullptr;
        group->count.store(0, std::memory_order_relaxed);
    }
    group->combineFunction = nullptr;
    group->combineUserData = nullptr;
    // Read without ownership by threads that chain behind an older use (then discarded by the tag check).
    __atomic_store_n(&group->dependency.group, dependencyGroup, __ATOMIC_RELAXED);
    __atomic_store_n(&group->dependency.version, dependencyVersion, __ATOMIC_RELAXED);
    group->fenceArray = nullptr;
    group->fenceCount = 0;
    group->priority = 0;
    __atomic_store_n(&group->isManual, uint8_t(0), __ATOMIC_RELAXED);
    return group;
}

void JobQueue::ReleaseGroup(JobGroup* group)
{
    if (group->fenceArray != nullptr)
    {
        FreeWithLabel(group->fenceArray, MemLabelId::FromIdentifier(group->fenceArrayLabel));
        group->fenceArray = nullptr;
    }
    g_FreeGroupPool->Push(group->node);
}

void JobQueue::PushReady(JobInfo* first, JobInfo* last)
{
    m_ReadyStack->PushAll(first, last);
}

JobFence JobQueue::ScheduleGroup(JobGroup* group, int mode)
{
    uint64_t tag;
    AtomicNode* head = group->list.Load(tag);
    if (head == nullptr)
    {
        ReleaseGroup(group);
        return JobFence();
    }
    JobFence fence;
    fence.group = group;
    fence.version = Low32(tag + 2);
    const uint32_t jobs = group->JobCount();
    m_PendingJobs.fetch_add(static_cast<int32_t>(jobs), std::memory_order_seq_cst);
    group->priority = static_cast<uint8_t>(mode);
    if (mode == kScheduleImmediate)
    {
        group->list.Reset(nullptr, tag + 1);
        if (IsRealDependency(group->dependency.group))
            ScheduleDependentJobs(group->dependency, static_cast<JobInfo*>(head), group->lastJob);
        else
            PushReady(static_cast<JobInfo*>(head), group->lastJob);
    }
    else
    {
        group->count.fetch_or(JobGroup::kQueueReference, std::memory_order_seq_cst);
        m_GroupQueue->Enqueue(group->node);
    }
    ReleaseWakeUnits(jobs);
    return fence;
}

namespace
{
    // Job i of a for-each is called with index i; the combine step gets the same user data.
    void FillForEachGroup(JobGroup* group, JobForEachFunc function, void* userData, int count, JobFunc combine)
    {
        uint32_t index = 0;
        for (JobInfo* job = static_cast<JobInfo*>(group->list.Peek());
             job != nullptr && index < static_cast<uint32_t>(count); job = job->NextJob(), ++index)
        {
            job->SetFunction(reinterpret_cast<void*>(function));
            job->SetUserData(userData);
            job->flags = (index & JobInfo::kIndexMask) | JobInfo::kCallWithIndex;
        }
        if (combine != nullptr && count > 0)
        {
            group->combineFunction = combine;
            group->combineUserData = userData;
            group->count.fetch_add(1, std::memory_order_relaxed);
        }
    }

    void FillSingleJob(JobGroup* group, JobFunc function, void* userData)
    {
        JobInfo* job = static_cast<JobInfo*>(group->list.Peek());
        job->SetFunction(reinterpret_cast<void*>(function));
        job->SetUserData(userData);
        job->flags &= JobInfo::kIndexMask;
    }
}

JobFence JobQueue::ScheduleJobMultiple(JobForEachFunc function, void* userData, int count, JobFunc combine,
    JobGroup* dependencyGroup, uint32_t dependencyVersion, int mode)
{
    if (!IsValidForEachCount(count))
        return JobFence();
    JobGroup* group = AllocateJobGroup(count, dependencyGroup, dependencyVersion);
    FillForEachGroup(group, function, userData, count, combine);
    return ScheduleGroup(group, mode);
}

JobFence JobQueue::ScheduleJob(JobFunc function, void* userData, JobGroup* dependencyGroup, uint32_t dependencyVersion,
    int mode)
{
    JobGroup* group = AllocateJobGroup(1, dependencyGroup, dependencyVersion);
    FillSingleJob(group, function, userData);
    return ScheduleGroup(group, mode);
}

bool JobQueue::ExecuteJob(JobInfo* job, uint64_t completionTag, uint32_t decrement)
{
    m_PendingJobs.fetch_sub(1, std::memory_order_seq_cst);
    JobGroup* group = job->Group();
    const JobFunc combine = group->combineFunction;
    void* const combineUserData = group->combineUserData;
    if (job->flags & JobInfo::kCallWithIndex)
        reinterpret_cast<JobForEachFunc>(job->Function())(job->UserData(), job->flags & JobInfo::kIndexMask);
    else
        reinterpret_cast<JobFunc>(job->Function())(job->UserData());

    uint32_t c = group->count.fetch_sub(decrement, std::memory_order_seq_cst) - decrement;
    if (combine != nullptr && (c & JobGroup::kCountMask) == 1)
    {
        s_CombineJobResultsMarker.Begin();
        combine(combineUserData);
        s_CombineJobResultsMarker.End();
        c = group->count.fetch_sub(1, std::memory_order_seq_cst) - 1;
    }
    else if ((c & JobGroup::kCountMask) != 0)
    {
        FreeJobNode(job);
        return false;
    }
    AtomicNode* dependents = group->list.Exchange(completionTag);
    ReleaseDependents(dependents);
    if (c == 0)
        ReleaseGroup(group);
    FreeJobNode(job);
    return true;
}

void JobQueue::DropReference(JobGroup* group, uint32_t decrement)
{
    if ((decrement & JobGroup::kQueueReference) == 0)
        return;
    const uint32_t c = group->count.fetch_add(JobGroup::kQueueReference, std::memory_order_seq_cst) +
        JobGroup::kQueueReference;
    if (c != 0)
        return;
    // A completer may have dropped its count but not yet published the completion tag.
    while (group->list.Tag() & 1)
        Thread::YieldProcessor();
    ReleaseGroup(group);
}

int JobQueue::StartGroupJobs(JobGroup* group, JobInfo* head, uint64_t tag, uint32_t decrement, bool runOne)
{
    if (head != nullptr && group->list.Clear(head, tag) != nullptr)
    {
        if (IsRealDependency(group->dependency.group))
        {
            ScheduleDependentJobs(group->dependency, head, group->lastJob);
        }
        else if (!runOne)
        {
            PushReady(head, group->lastJob);
            return -1;
        }
        else
        {
            int result = 1;
            if (head != group->lastJob)
            {
                PushReady(head->NextJob(), group->lastJob);
                result = -1;
            }
            ExecuteJob(head, tag + 2, decrement);
            return result;
        }
    }
    DropReference(group, decrement);
    return 0;
}

bool JobQueue::ExecuteGroupFromQueue()
{
    AtomicNode* node = m_GroupQueue->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = static_cast<JobGroup*>(node->data[0]);
    group->node = node;
    uint64_t tag;
    AtomicNode* head = group->list.Load(tag);
    if (head != nullptr && (tag & 1) == 0)
        StartGroupJobs(group, static_cast<JobInfo*>(head), tag, JobGroup::kQueueReference + 1, true);
    else
        DropReference(group, JobGroup::kQueueReference);
    return true;
}

bool JobQueue::ExecuteJobFromStack()
{
    AtomicNode* node = m_ReadyStack->Pop();
    if (node == nullptr)
        return false;
    JobInfo* job = static_cast<JobInfo*>(node);
    ExecuteJob(job, job->Group()->list.Tag() + 1, 1);
    return true;
}

// ---------------------------------------------------------------- batches

JobGroup* JobQueue::CreateBatchedJob(JobFunc function, void* userData, JobFence dependency)
{
    JobGroup* group = AllocateJobGroup(1, dependency.group, dependency.version);
    FillSingleJob(group, function, userData);
    m_PendingJobs.fetch_add(1, std::memory_order_seq_cst);
    group->count.fetch_or(JobGroup::kQueueReference, std::memory_order_seq_cst);
    return group;
}

JobGroup* JobQueue::CreateBatchedJobForEach(JobForEachFunc function, void* userData, int count, JobFunc combine,
    JobFence dependency)
{
    JobGroup* group = AllocateJobGroup(count, dependency.group, dependency.version);
    FillForEachGroup(group, function, userData, count, combine);
    m_PendingJobs.fetch_add(count, std::memory_order_seq_cst);
    group->count.fetch_or(JobGroup::kQueueReference, std::memory_order_seq_cst);
    return group;
}

void JobQueue::ScheduleGroupChain(JobGroup* first, JobGroup* last)
{
    uint32_t jobs = 0;
    AtomicNode* lastNode = first->node;
    for (JobGroup* group = first;;)
    {
        jobs += group->JobCount();
        lastNode = group->node;
        if (group == last || group->node->Next() == nullptr)
            break;
        group = static_cast<JobGroup*>(group->node->Next()->data[0]);
    }
    m_GroupQueue->EnqueueAll(first->node, lastNode);
    ReleaseWakeUnits(jobs);
}

// ---------------------------------------------------------------- the main queue

bool IsValidForEachCount(int count)
{
    if (static_cast<int64_t>(count) <= static_cast<int64_t>(JobInfo::kMaxJobIndex) + 1)
        return true;
    LUDEX_LOG_ERROR("A job for-each of %d indices exceeds the largest job index %u; nothing was scheduled", count,
        JobInfo::kMaxJobIndex);
    return false;
}

int CalculateJobWorkerCount(int requested, int processorCount)
{
    int count = requested == -1 ? processorCount - 1 : requested;
    return std::clamp(count, 1, JobQueue::kMaxWorkerCount);
}

void CreateJobQueue(const char* namePrefix, const char* nameSuffix, int workerCount)
{
    CreateJobPools();
    const int count = CalculateJobWorkerCount(workerCount, SystemInfo::GetProcessorCount());
    g_MainJobQueue = new JobQueue(count, JobQueue::kMainQueueTempAllocatorSize, -1, namePrefix, nameSuffix);
}

void DestroyJobQueue()
{
    delete g_MainJobQueue;
    g_MainJobQueue = nullptr;
    if (g_FreeGroupPool != nullptr)
    {
        while (AtomicNode* node = g_FreeGroupPool->Pop())
        {
            JobGroup* group = static_cast<JobGroup*>(node->data[0]);
            if (group->fenceArray != nullptr)
                FreeWithLabel(group->fenceArray, MemLabelId::FromIdentifier(group->fenceArrayLabel));
            group->~JobGroup();
            LUDEX_FREE(kMemThread, group);
            LUDEX_FREE(kMemThread, node);
        }
        DestroyAtomicStack(g_FreeGroupPool);
        g_FreeGroupPool = nullptr;
    }
    if (g_SpareGroupNodePool != nullptr)
    {
        while (AtomicNode* node = g_SpareGroupNodePool->Pop())
            LUDEX_FREE(kMemThread, node);
        DestroyAtomicStack(g_SpareGroupNodePool);
        g_SpareGroupNodePool = nullptr;
    }
    if (g_FreeJobNodePool != nullptr)
    {
        while (AtomicNode* node = g_FreeJobNodePool->Pop())
            LUDEX_FREE(kMemThread, node);
        DestroyAtomicStack(g_FreeJobNodePool);
        g_FreeJobNodePool = nullptr;
    }
}

JobQueue* GetJobQueue()
{
    return g_MainJobQueue;
}

bool ExecuteOneJobQueueJob()
{
    return g_MainJobQueue != nullptr && g_MainJobQueue->ExecuteOneJob();
}

int GetJobQueueWorkerThreadCount()
{
    return g_MainJobQueue != nullptr ? g_MainJobQueue->GetWorkerCount() : 0;
}

bool CurrentThreadIsJobWorker()
{
    return t_IsJobWorker != 0;
}

int64_t GetJobPoolAllocationCount()
{
    return g_PoolAllocations.load(std::memory_order_relaxed);
}

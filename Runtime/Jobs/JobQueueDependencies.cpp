/*
 * Chains jobs to fences, releases them when a group completes, waits for groups and handles fences
 * completed by hand. All of it turns on the low half of a group's list tag. At version - 2 the
 * group has not started and the list holds its own jobs; at version - 1 it has started and the
 * list holds what waits for it; any other value means that use of the group is over.
 */
#include "Runtime/Jobs/JobQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "Runtime/Jobs/JobQueueInternal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // The address marks a list node as a sleeping thread: ReleaseDependents recognises it and
    // signals the semaphore instead of pushing the node.
    void SignalWaiterJob(void* userData)
    {
        static_cast<JobWaitRecord*>(userData)->semaphore.Signal();
    }

    void EmptyJobForEach(void*, unsigned) {}
}

// Makes the chain first..last run after the dependency. A dependency that has not started is
// started here: its jobs are swapped for ours and carried on to its own dependency in turn. With C
// after B after A, none started, C parks on B, B's jobs park on A and A's jobs are pushed.
void JobQueue::ScheduleDependentJobs(JobFence dependency, JobInfo* first, JobInfo* last)
{
    if (dependency.group == nullptr)
    {
        PushReady(first, last);
        return;
    }
    while (IsRealDependency(dependency.group))
    {
        JobGroup* d = dependency.group;
        JobFence next;
        // Read ahead of the tag and used only if Clear succeeds on that tag, because a group whose
        // tag has moved on may already serve other work.
        next.group = __atomic_load_n(&d->dependency.group, __ATOMIC_RELAXED);
        next.version = __atomic_load_n(&d->dependency.version, __ATOMIC_RELAXED);
        uint64_t tag;
        AtomicNode* head = d->list.Load(tag);
        if (Low32(tag) == dependency.version - 2u)
        {
            if (head != nullptr && d->list.Clear(head, tag) != nullptr)
            {
                // d's own jobs are ours now, so d cannot complete before they run: park behind it.
                d->list.Add(first, last, tag + 1);
                first = static_cast<JobInfo*>(head);
                last = d->lastJob;
                dependency = next;
                if (dependency.group == nullptr)
                {
                    PushReady(first, last);
                    return;
                }
                continue;
            }
            // Another thread may have started d since the load, and its dependents then sit under
            // tag + 1. If Add fails there too, there is nothing to park behind.
            if (!d->list.Add(first, last, tag + 1))
                PushReady(first, last);
            return;
        }
        if (Low32(tag) == dependency.version - 1u)
        {
            // Add fails when d completed after the load; its list has then been released, so the
            // jobs must go out from here.
            if (!d->list.Add(first, last, tag))
                PushReady(first, last);
            return;
        }
        PushReady(first, last);
        return;
    }
    PushReady(first, last);
}

// Signals sleepers at once and pushes the remaining jobs as one chain in list order. A list of job
// A, a waiter and job B pushes A and B and asks for 2 wake units; the waiter's node goes back to
// the pool last.
void JobQueue::ReleaseDependents(AtomicNode* list)
{
    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    JobInfo* waiters = nullptr;
    uint32_t count = 0;
    for (JobInfo* job = static_cast<JobInfo*>(list); job != nullptr;)
    {
        JobInfo* next = job->NextJob();
        if (job->Function() == reinterpret_cast<void*>(&SignalWaiterJob))
        {
            SignalWaiterJob(job->UserData());
            StoreNodeNext(job, waiters);
            waiters = job;
        }
        else
        {
            StoreNodeNext(job, nullptr);
            if (last != nullptr)
                StoreNodeNext(last, job);
            else
                first = job;
            last = job;
            ++count;
        }
        job = next;
    }
    if (first != nullptr)
    {
        PushReady(first, last);
        ReleaseWakeUnits(count);
    }
    while (waiters != nullptr)
    {
        JobInfo* next = waiters->NextJob();
        FreeJobNode(waiters);
        waiters = next;
    }
}

// Merges several fences into one. Each fence gets a node with an empty body parked behind it, so
// the group cannot complete before all of them have. A combine step adds one to count, which
// JobCount takes off again.
JobFence JobQueue::ScheduleDependencies(JobFunc combine, void* combineUserData, const JobFence* fences, int fenceCount,
    MemLabelId label)
{
    JobGroup* group = AllocateJobGroup(fenceCount, nullptr, 0);
    group->combineFunction = combine;
    group->combineUserData = combineUserData;
    group->fenceCount = fenceCount;
    group->fenceArray = static_cast<JobFence*>(
        MallocInternal(sizeof(JobFence) * static_cast<size_t>(fenceCount), 16, label, 0, __FILE__, __LINE__));
    group->fenceArrayLabel = static_cast<uint16_t>(label.identifier);
    if (combine != nullptr)
        group->count.fetch_add(1, std::memory_order_relaxed);

    uint64_t tag;
    AtomicNode* head = group->list.Load(tag);
    int index = 0;
    for (JobInfo* job = static_cast<JobInfo*>(head); job != nullptr; job = job->NextJob(), ++index)
    {
        job->SetFunction(reinterpret_cast<void*>(&EmptyJobForEach));
        job->SetUserData(group);
        job->flags = static_cast<uint32_t>(index) | JobInfo::kCallWithIndex;
        group->fenceArray[index] = fences[index];
    }
    JobFence fence;
    fence.group = group;
    // The Reset below marks the group started before any node is handed out, with the nodes
    // reachable only through head. Loaded at tag 10, the group is pending at 11 and done at 12.
    fence.version = Low32(tag + 2);
    m_PendingJobs.fetch_add(fenceCount, std::memory_order_seq_cst);
    group->list.Reset(nullptr, tag + 1);

    JobInfo* job = static_cast<JobInfo*>(head);
    for (int i = 0; i < fenceCount; ++i)
    {
        // Read before the node is handed over, since it may run and be recycled at once. The group
        // still needs this node, so it cannot complete before fenceArray[i] is read.
        JobInfo* next = job->NextJob();
        StoreNodeNext(job, nullptr);
        if (IsRealDependency(group->fenceArray[i].group))
            ScheduleDependentJobs(group->fenceArray[i], job, job);
        else
            PushReady(job, job);
        job = next;
    }
    ReleaseWakeUnits(static_cast<uint32_t>(fenceCount));
    return fence;
}

// A fence of version 12 is pending at tags 10 and 11 and done otherwise. The test is for equality
// in 32 bits, so it holds across a wrap of the tag.
bool JobQueue::IsFenceDone(JobGroup* group, uint32_t version) const
{
    if (group == nullptr)
        return true;
    return !IsFenceVersionPending(group->list.Tag(), version);
}

// Starts the group if nobody has, then hangs a node for the sleeping thread on its list. True
// promises a signal; after false none will come, so the caller must not sleep on the record.
bool JobQueue::AddWaiter(JobGroup* group, uint32_t version, JobWaitRecord* record)
{
    if (group == nullptr)
        return false;
    uint64_t tag;
    AtomicNode* head = group->list.Load(tag);
    if (Low32(tag) == version - 2u)
    {
        StartGroupJobs(group, static_cast<JobInfo*>(head), tag, 1, false);
        head = group->list.Load(tag);
    }
    if (Low32(tag) != version - 1u)
        return false;
    JobInfo* waiter = AllocateJobNode();
    waiter->SetFunction(reinterpret_cast<void*>(&SignalWaiterJob));
    waiter->SetUserData(record);
    waiter->SetGroup(nullptr);
    waiter->flags = 0;
    if (!group->list.Add(waiter, waiter, tag))
    {
        FreeJobNode(waiter);
        return false;
    }
    return true;
}

// Returns when the group's tag leaves version - 1. With kWaitRunJobs the thread meanwhile runs
// ready jobs of any group, not just this one.
void JobQueue::WaitForJobGroup(JobGroup* group, uint32_t version, int mode)
{
    if (group == nullptr)
        return;
    uint64_t tag;
    AtomicNode* head = group->list.Load(tag);
    if (Low32(tag) == version - 2u)
    {
        if (StartGroupJobs(group, static_cast<JobInfo*>(head), tag, 1, mode == kWaitRunJobs) > 0)
            return;
        tag = group->list.Tag();
    }
    if (Low32(tag) != version - 1u)
        return;
    const uint64_t remembered = tag;
    const bool mainThread = Thread::IsMainThread();
    bool blocked = false;
    const bool worker = CurrentThreadIsJobWorker();
    // The main thread polls a while before it sleeps on the group; other threads poll until done.
    SpinClock::time_point spinDeadline{};
    int spins = 0;
    do
    {
        bool ranJob = false;
        if (mode == kWaitSleep)
        {
            // This thread may be about to sleep, so others are woken for the pending jobs. A
            // worker switches to running jobs and never sleeps on the group.
            ReleaseWakeUnits(static_cast<uint32_t>(std::max(0, m_PendingJobs.load(std::memory_order_seq_cst))));
            if (worker)
                mode = kWaitRunJobs;
        }
        if (mode == kWaitRunJobs)
        {
            if (AtomicNode* node = m_ReadyStack->Pop())
            {
                JobInfo* job = static_cast<JobInfo*>(node);
                JobGroup* jobGroup = job->Group();
                // The group was read from the node beforehand, as the node may be recycled once
                // the job has run. True for our own group means this job completed it.
                if (ExecuteJob(job, jobGroup->list.Tag() + 1, 1) && jobGroup == group)
                    return;
                ranJob = true;
            }
        }
        if (!ranJob)
        {
            // With nothing to run, other threads keep polling and the main thread polls until its
            // time is up. After one sleep, blocked sends the main thread straight back to sleep if
            // the group is still pending.
            if (mode != kWaitSleep && !blocked && !mainThread)
            {
                Thread::YieldProcessor();
            }
            else if (mode != kWaitSleep && !blocked && !MainThreadSpinExpired(spinDeadline, spins))
            {
                Thread::YieldProcessor();
            }
            else if (worker)
            {
                Thread::YieldProcessor();
                blocked = false;
            }
            else
            {
                JobWaitRecord* record = GetWaitRecord();
                if (AddWaiter(group, version, record))
                    record->semaphore.WaitForSignal();
                blocked = true;
            }
        }
    } while (group->list.Tag() == remembered);
}

// The first call sets the deadline, and running jobs in between does not extend it. Only every
// 32nd call reads the clock or yields the time slice, so even a spin time of 0 gives 31 polls.
bool JobQueue::MainThreadSpinExpired(std::chrono::steady_clock::time_point& deadline, int& spins) const
{
    if (spins++ == 0)
    {
        deadline = SpinClock::now() +
            std::chrono::microseconds(m_MainThreadSpinMicroseconds.load(std::memory_order_relaxed));
        return false;
    }
    if ((spins & 31) != 0)
        return false;
    if (SpinClock::now() >= deadline)
        return true;
    if (m_YieldWhilePolling.load(std::memory_order_relaxed))
        Thread::Yield();
    return false;
}

// The group is marked started with a count of 0, so no waiter tries to start it and no job can
// finish it. The placeholder stays on the dependents list, which is therefore never empty while
// the fence is pending.
JobFence JobQueue::CreateManualJobFence()
{
    JobGroup* group = AllocateJobGroup(1, nullptr, 0);
    uint64_t tag;
    AtomicNode* head = group->list.Load(tag);
    JobInfo* placeholder = static_cast<JobInfo*>(head);
    placeholder->SetFunction(reinterpret_cast<void*>(&EmptyJobForEach));
    placeholder->SetUserData(group);
    placeholder->flags = JobInfo::kCallWithIndex;
    __atomic_store_n(&group->isManual, uint8_t(1), __ATOMIC_RELAXED);
    group->count.store(0, std::memory_order_relaxed);
    group->list.Reset(head, tag + 1);
    JobFence fence;
    fence.group = group;
    fence.version = Low32(tag + 2);
    return fence;
}

bool JobQueue::CompleteManualJobFenceGroup(JobFence fence)
{
    static const char* const kFile = "Runtime/Jobs/Internal/JobQueue";
    JobGroup* group = fence.group;
    if (group == nullptr)
        return false;
    uint64_t tag;
    group->list.Load(tag);
    // The flag belongs to the use of the group seen in tag only if the tag is the same before and
    // after reading it.
    const uint8_t isManual = __atomic_load_n(&group->isManual, __ATOMIC_ACQUIRE);
    const uint64_t tagAgain = group->list.Tag();
    if (tag != tagAgain)
    {
        constexpr int kTagChangedLogLine = 1860;
        LUDEX_LOG_AT(kLogModeError, kFile, kTagChangedLogLine,
            "JobQueue::CompleteManualJobFenceGroup tag changed on another thread");
        return false;
    }
    if (!IsFenceVersionPending(tag, fence.version))
    {
        constexpr int kAlreadyCompletedLogLine = 1867;
        LUDEX_LOG_AT(kLogModeError, kFile, kAlreadyCompletedLogLine,
            "JobQueue::CompleteManualJobFenceGroup was called on a fence that has already completed");
        return false;
    }
    if (isManual == 0)
    {
        constexpr int kNotManualLogLine = 1873;
        LUDEX_LOG_AT(kLogModeError, kFile, kNotManualLogLine,
            "JobQueue::CompleteManualJobFenceGroup was called on a non-manual JobFence");
        return false;
    }
    AtomicNode* list = nullptr;
    while (list == nullptr)
    {
        // Dependents may be added meanwhile, which makes Clear fail, so it is retried on a fresh
        // head. The placeholder keeps the list from being empty, so null can only mean a retry.
        AtomicNode* head = group->list.Load(tag);
        if (Low32(tag) != fence.version - 1u)
        {
            constexpr int kMemberCompletedLogLine = 1895;
            LUDEX_LOG_AT(kLogModeError, kFile, kMemberCompletedLogLine,
                "JobQueue::CompleteManualJobFenceGroup was called on a fence that has already completed.");
            return false;
        }
        list = group->list.Clear(head, tag);
    }
    // Unlink the placeholder node naming this group.
    JobInfo* previous = nullptr;
    // Nodes added later can surround the placeholder. Waiters have a null group and dependent jobs
    // name their own, so the match is unique.
    for (JobInfo* job = static_cast<JobInfo*>(list); job != nullptr; previous = job, job = job->NextJob())
    {
        if (job->Group() == group)
        {
            if (previous != nullptr)
                StoreNodeNext(previous, job->Next());
            else
                list = job->Next();
            FreeJobNode(job);
            break;
        }
    }
    ReleaseDependents(list);
    ReleaseGroup(group);
    return true;
}

/*
 * Puts fence-based scheduling and waiting on top of the main queue. The scheduling calls that take
 * a fence first wait for the work it already holds, then resolve the dependency, hand the job to
 * the queue and store the new fence. Waiting and querying tolerate a missing queue, while
 * scheduling and creating a manual fence need it to exist.
 */
#include "Runtime/Jobs/Jobs.h"

namespace
{
    // The dependency a scheduling call uses: the given fence when it holds a group, else the main
    // queue's root fence unless the caller asked for none.
    JobFence ResolveDependency(JobQueue& queue, const JobFence* dependency, int flags)
    {
        if (dependency != nullptr && dependency->HasGroup())
            return *dependency;
        if (flags & kJobFlagNoDefaultDependency)
            return JobFence();
        return queue.GetRootFence();
    }

    // The remaining bit has the value of JobQueue::kScheduleImmediate, so it serves as the mode
    // directly: flags of 3 give 1.
    int ModeOf(int flags)
    {
        return flags & ~kJobFlagNoDefaultDependency;
    }
}

void ClearFenceWithoutSync(JobFence& fence)
{
    fence.Clear();
}

// The fence is cleared even when there is no queue to wait on, so it is empty afterwards in every
// case.
void SyncFence(JobFence& fence, int mode)
{
    if (fence.HasGroup() && GetJobQueue() != nullptr)
        GetJobQueue()->WaitForJobGroup(fence.group, fence.version, mode);
    fence.Clear();
}

void SyncFenceNoWorkStealing(JobFence& fence)
{
    if (!fence.HasGroup())
        return;
    SyncFence(fence, JobQueue::kWaitSleep);
}

// Leaves the fence as it is, so it can still serve as a dependency or be waited on again.
void WaitForFence(const JobFence& fence)
{
    if (fence.HasGroup() && GetJobQueue() != nullptr)
        GetJobQueue()->WaitForJobGroup(fence.group, fence.version, JobQueue::kWaitRunJobs);
}

// Waits once on a combined fence rather than on each in turn. The caller's fences are not cleared;
// they simply test as done afterwards.
void SyncFences(JobFence* fences, int count)
{
    if (count <= 0 || GetJobQueue() == nullptr)
        return;
    JobQueue& queue = *GetJobQueue();
    JobFence combined = queue.ScheduleDependencies(nullptr, nullptr, fences, count, kMemTempJobAlloc);
    queue.WaitForJobGroup(combined.group, combined.version, JobQueue::kWaitRunJobs);
}

bool IsFenceDone(const JobFence& fence)
{
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr || !fence.HasGroup())
        return true;
    return queue->IsFenceDone(fence.group, fence.version);
}

void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int flags)
{
    // Overwriting a fence that still holds work would lose the only handle the caller has on it.
    SyncFence(fence);
    JobQueue& queue = *GetJobQueue();
    const JobFence dependency = ResolveDependency(queue, nullptr, flags);
    fence = queue.ScheduleJob(function, userData, dependency.group, dependency.version, ModeOf(flags));
}

JobFence ScheduleJobWithoutFence(JobFunc function, void* userData, int flags)
{
    JobQueue& queue = *GetJobQueue();
    const JobFence dependency = ResolveDependency(queue, nullptr, flags);
    return queue.ScheduleJob(function, userData, dependency.group, dependency.version, ModeOf(flags));
}

void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency, int flags)
{
    const JobFence dependsOn = dependency;  // the fence may be the dependency itself
    SyncFence(fence);
    JobQueue& queue = *GetJobQueue();
    // If both arguments were the same fence, the sync has already waited for it and the copy is a
    // finished dependency. An empty copy falls back to the root fence unless the flags forbid it.
    const JobFence resolved = ResolveDependency(queue, &dependsOn, flags);
    fence = queue.ScheduleJob(function, userData, resolved.group, resolved.version, ModeOf(flags));
}

void ScheduleDifferentJobsDepends(JobFence& fence, const JobFunctionAndUserData* jobs, int count,
    const JobFence& dependency, int flags)
{
    // Returns ahead of the sync, so with no jobs the fence keeps its earlier work.
    if (count <= 0)
        return;
    const JobFence dependsOn = dependency;
    SyncFence(fence);
    JobQueue& queue = *GetJobQueue();
    const JobFence resolved = ResolveDependency(queue, &dependsOn, flags);
    JobGroup* group = queue.AllocateJobGroup(count, resolved.group, resolved.version);
    int i = 0;
    for (JobInfo* job = static_cast<JobInfo*>(group->list.Peek()); job != nullptr && i < count;
         job = job->NextJob(), ++i)
    {
        // Function and pointer are copied into the node, so the jobs array may go away after the
        // call; what userData points to must last until the job has run.
        job->SetFunction(reinterpret_cast<void*>(jobs[i].function));
        job->SetUserData(jobs[i].userData);
        job->flags = 0;
    }
    fence = queue.ScheduleGroup(group, ModeOf(flags));
}

void ScheduleDifferentJobs(JobFence& fence, const JobFunctionAndUserData* jobs, int count, int flags)
{
    ScheduleDifferentJobsDepends(fence, jobs, count, JobFence(), flags);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, int count,
    const JobFence& dependency, JobFunc combine, int flags)
{
    const JobFence dependsOn = dependency;
    SyncFence(fence);
    JobQueue& queue = *GetJobQueue();
    const JobFence resolved = ResolveDependency(queue, &dependsOn, flags);
    fence = queue.ScheduleJobMultiple(function, userData, count, combine, resolved.group, resolved.version,
        ModeOf(flags));
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int count, JobFunc combine, int flags)
{
    ScheduleJobForEachDepends(fence, function, userData, count, JobFence(), combine, flags);
}

JobFence CreateManualJobFence()
{
    return GetJobQueue()->CreateManualJobFence();
}

// Clears the fence only on success; a failed call leaves it with the caller unchanged.
bool CompleteManualJobFence(JobFence& fence)
{
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr || !queue->CompleteManualJobFenceGroup(fence))
        return false;
    fence.Clear();
    return true;
}

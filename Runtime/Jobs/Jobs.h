// The engine-wide fence interface on the main job queue.
#pragma once

#include "Runtime/Jobs/JobQueue.h"

// Without kJobFlagNoDefaultDependency, a call given no dependency runs after the main queue's root
// fence. kJobFlagImmediate must keep the value of JobQueue::kScheduleImmediate, because it is
// passed on as the mode.
enum JobScheduleFlags
{
    kJobFlagNone = 0,
    kJobFlagImmediate = 1 << 0,
    kJobFlagNoDefaultDependency = 1 << 1,
};

struct JobFunctionAndUserData
{
    JobFunc function;
    void* userData;
};

// Forgets the work without waiting; it still runs, so its user data must stay valid.
void ClearFenceWithoutSync(JobFence& fence);
void SyncFence(JobFence& fence, int mode = JobQueue::kWaitRunJobs);
// Waits without running other jobs on this thread, except on a worker, which runs them anyway.
void SyncFenceNoWorkStealing(JobFence& fence);
void WaitForFence(const JobFence& fence);
void SyncFences(JobFence* fences, int count);
bool IsFenceDone(const JobFence& fence);

// Waits for the work already in the fence before scheduling, so reusing a busy fence blocks the
// caller.
void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int flags = kJobFlagNone);
JobFence ScheduleJobWithoutFence(JobFunc function, void* userData, int flags = kJobFlagNone);
void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency,
    int flags = kJobFlagNone);
void ScheduleDifferentJobs(JobFence& fence, const JobFunctionAndUserData* jobs, int count, int flags = kJobFlagNone);
void ScheduleDifferentJobsDepends(JobFence& fence, const JobFunctionAndUserData* jobs, int count,
    const JobFence& dependency, int flags = kJobFlagNone);
void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int count, JobFunc combine = nullptr,
    int flags = kJobFlagNone);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, int count,
    const JobFence& dependency, JobFunc combine = nullptr, int flags = kJobFlagNone);

// A fence that completes only through CompleteManualJobFence.
JobFence CreateManualJobFence();
bool CompleteManualJobFence(JobFence& fence);

// The two pose passes over a world's interpolation list, run as parallel-fors: the copy of the
// step-end poses into the interpolation sources (overlapping the Box2D step), and the interpolated
// or extrapolated poses between steps. Each range of entries is one job; every range lies inside
// the list.
#pragma once

#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/Jobs.h"

struct Physics2DPoseJobs
{
    Rigidbody2DMotionState* const* entries = nullptr;
    JobRange ranges[kMaxJobRanges];
    int rangeCount = 0;
    // Interpolation: seconds since the last step and its fraction of the step, in [0, 1].
    double elapsed = 0.0;
    float fraction = 0.0f;
    JobFence fence;

    // Splits count entries, at least minimumPerJob a job (the settings' poses per job); on the job
    // system's workers when it has any, else at once on this thread.
    void Run(JobForEachFunc job, Rigidbody2DMotionState* const* list, int count, int minimumPerJob);
    void Wait()
    {
        if (fence.HasGroup())
            SyncFence(fence);
    }
};

// From pose := to pose of each simulated entry with interpolation; the valid byte follows the mode.
void UpdateInterpolationSourcePosesJob(void* jobs, unsigned rangeIndex);
// The transform pose of each simulated, awake entry whose poses are valid, from its poses and body.
void InterpolatePosesJob(void* jobs, unsigned rangeIndex);

/*
 * Splits a list of motion states into ranges and hands each range index to a job function, on
 * workers when there are several ranges and a job queue, otherwise inline. The two jobs form a
 * pair: one saves the current pose as the previous pose and sets the valid byte, the other later
 * turns those poses into transformPose. Both read the shared Physics2DPoseJobs, so it and the list
 * must stay alive and unchanged until Wait returns.
 */
#include "Modules/Physics2D/Physics2DPoseJobs.h"

#include <cmath>

#include <box2d/b2_body.h>

#include "Runtime/Math/Quaternion.h"

namespace
{
    // One millionth of a degree per second, in radians; at or below it the rotation is copied
    // instead of turned.
    const float kMinExtrapolatedSpin = 1e-6f * 0.017453292f;

    bool HasInterpolation(const Rigidbody2D& rigidbody)
    {
        return rigidbody.GetInterpolation() != kInterpolateNone;
    }
}

void Physics2DPoseJobs::Run(JobForEachFunc job, Rigidbody2DMotionState* const* list, int count, int minimumPerJob)
{
    entries = list;
    rangeCount = 0;
    if (count <= 0)
        return;
    const int jobs = CalculateJobCountClamped(count, minimumPerJob < 1 ? 1 : minimumPerJob);
    rangeCount = ConfigureJobRanges(ranges, count, jobs);
    if (rangeCount > 1 && GetJobQueue())
    {
        ScheduleJobForEach(fence, job, this, rangeCount, nullptr, kJobFlagImmediate);
        return;
    }
    for (int i = 0; i < rangeCount; ++i)
        job(this, unsigned(i));
}

void UpdateInterpolationSourcePosesJob(void* data, unsigned rangeIndex)
{
    const Physics2DPoseJobs& jobs = *static_cast<const Physics2DPoseJobs*>(data);
    const JobRange& range = jobs.ranges[rangeIndex];
    for (int64_t i = range.start; i < range.start + range.count; ++i)
    {
        Rigidbody2DMotionState* state = jobs.entries[i];
        if (!state || !state->owner->GetSimulated())
            continue;
        const bool interpolates = HasInterpolation(*state->owner);
        if (interpolates)
            state->previousPose = state->currentPose;
        // Cleared when interpolation is off, so InterpolatePosesJob skips an entry whose
        // previousPose was not refreshed.
        state->hasPreviousPose = interpolates ? 1 : 0;
    }
}

void InterpolatePosesJob(void* data, unsigned rangeIndex)
{
    const Physics2DPoseJobs& jobs = *static_cast<const Physics2DPoseJobs*>(data);
    const JobRange& range = jobs.ranges[rangeIndex];
    const float fraction = jobs.fraction;
    const float elapsed = float(jobs.elapsed);
    for (int64_t i = range.start; i < range.start + range.count; ++i)
    {
        Rigidbody2DMotionState* state = jobs.entries[i];
        if (!state || !state->hasPreviousPose)
            continue;
        const Rigidbody2D& rigidbody = *state->owner;
        const b2Body* body = rigidbody.GetBody();
        // A skipped entry, such as a sleeping body, keeps the transformPose it already had.
        if (!rigidbody.GetSimulated() || !HasInterpolation(rigidbody) || !body || !body->IsAwake())
            continue;
        const Pose2D& from = state->previousPose;
        const Pose2D& to = state->currentPose;
        Pose2D& out = state->transformPose;
        if (rigidbody.GetInterpolation() == kInterpolate)
        {
            // With from 2, to 4 and fraction 0.25 this gives 4 * 0.25 + 2 * 0.75 = 2.5.
            out.position.x = to.position.x * fraction + from.position.x * (1.0f - fraction);
            out.position.y = to.position.y * fraction + from.position.y * (1.0f - fraction);
            out.position.z = from.position.z;
            out.rotation = Slerp(from.rotation, to.rotation, fraction);
            continue;
        }
        const b2Vec2& velocity = body->GetLinearVelocity();
        out.position.x = to.position.x + velocity.x * elapsed;
        out.position.y = to.position.y + velocity.y * elapsed;
        out.position.z = from.position.z;
        const float spin = body->GetAngularVelocity();
        if (std::fabs(spin) > kMinExtrapolatedSpin)
        {
            // A quaternion holds half the turning angle: a spin of 2 over 0.01 seconds turns by
            // 0.02, so half is 0.01.
            const float half = 0.5f * spin * elapsed;
            out.rotation = Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)) * to.rotation;
        }
        else
            out.rotation = to.rotation;
    }
}

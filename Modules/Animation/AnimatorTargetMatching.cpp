/*
 * Steers an animator's root so that a chosen body target reaches a given pose at a given
 * normalized time. MatchTarget validates and stores one request in m_Match;
 * CorrectRootTowardTarget then adjusts the root motion targets step by step until the target time
 * passes or the controller demands a stop.
 */
#include "Modules/Animation/AnimatorUpdateAccess.h"

#include "Runtime/Logging/LogAssert.h"

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t target,
    const Vector3f& positionWeight, float rotationWeight, float startNormalizedTime, float targetNormalizedTime)
{
    if (target < kTargetRoot || target > kTargetRightHand)
    {
        LUDEX_LOG_ERROR("MatchTarget: no avatar target %d.", target);
        return;
    }
    if (target != kTargetRoot && !IsHuman())
    {
        LUDEX_LOG_ERROR("MatchTarget: only the root can be matched on a generic rig.");
        return;
    }
    // Written as a negated comparison so that NaN times are rejected too; equal times are
    // accepted.
    if (!(startNormalizedTime <= targetNormalizedTime))
    {
        LUDEX_LOG_ERROR("MatchTarget: the start time %f is after the target time %f.", startNormalizedTime,
            targetNormalizedTime);
        return;
    }
    // Overwrites any match still in progress. Only the rotation weight is clamped; the position
    // weight is kept as given.
    m_Match.position = position;
    m_Match.rotation = AnimatorUpdateAccess::NormalizedOrIdentity(rotation);
    m_Match.positionWeight = positionWeight;
    m_Match.rotationWeight = std::clamp(rotationWeight, 0.0f, 1.0f);
    m_Match.start = startNormalizedTime;
    m_Match.target = targetNormalizedTime;
    m_Match.lastTime = -1.0f;
    m_Match.index = target;
    m_Match.active = true;
}

// The clip side put the target's pose at the target time, relative to the motion transform after this step,
// in the motion output. Each step inside the matched range takes its share of the remaining error: the
// rotation first (it moves the target around the root), then the position.
void AnimatorUpdateAccess::CorrectRootTowardTarget(Job& job, float humanScale)
{
    Animator& a = *job.animator;
    Animator::TargetMatch& match = a.m_Match;
    AnimatorControllerPlayable* controller = a.GetControllerPlayable();
    AnimatorStateInfo state;
    if (!match.active || controller == nullptr || !controller->GetAnimatorStateInfo(0, kStateInfoCurrent, state))
        return;
    if (controller->TargetMatchingMustStop())
    {
        match.active = false;
        return;
    }
    const float t = state.normalizedTime;
    // With -1 as the initial last time, a start of 0.2 yields 0.2 on the first step.
    const float from = std::max(match.lastTime, match.start);
    match.lastTime = t;
    if (t < match.start)
        return;
    // The share is of the remaining error. For a range of 0.2 to 0.8, a step to 0.5 takes 0.3 /
    // 0.6 = half, and the next to 0.65 takes 0.15 / 0.3 = half of the rest.
    const float share = t >= match.target || match.target - from <= 0.0f
        ? 1.0f
        : std::clamp((t - from) / (match.target - from), 0.0f, 1.0f);
    // Ends the match for later steps; this step still applies its full share below.
    if (t >= match.target)
        match.active = false;

    const kinetra::xform& relative = a.m_EvaluationOutput->motion.reserved;
    const Vector3f offset = Scaled(Vector3f(relative.t.x, relative.t.y, relative.t.z) * humanScale, job.rootScale);
    const Quaternionf targetInRoot(relative.q.x, relative.q.y, relative.q.z, relative.q.w);
    Animator::RootMotion& out = a.m_RootMotion;
    Quaternionf rootAfter = a.m_RootMotionTargetRotation;
    const Quaternionf reached = NormalizedOrIdentity(rootAfter * targetInRoot);
    const Quaternionf turn = Slerp(Quaternionf::identity, NormalizedOrIdentity(match.rotation * Inverse(reached)),
        match.rotationWeight * share);
    rootAfter = NormalizedOrIdentity(turn * rootAfter);
    // Uses the already turned root, so the position error includes the target's shift caused by
    // the turn.
    const Vector3f error = match.position - (a.m_RootMotionTargetPosition + RotateVectorByQuat(rootAfter, offset));
    const Vector3f move = Scaled(error, match.positionWeight) * share;

    a.m_RootMotionTargetPosition += move;
    a.m_RootMotionTargetRotation = rootAfter;
    // Deltas are rebuilt from the job's root so they agree with the corrected targets.
    out.deltaPosition = a.m_RootMotionTargetPosition - job.rootPosition;
    out.deltaRotation = NormalizedOrIdentity(Inverse(job.rootRotation) * rootAfter);
    // A zero delta would divide by zero, so the velocity keeps its earlier value.
    if (job.delta != 0.0f)
        out.velocity = out.deltaPosition / job.delta;
}

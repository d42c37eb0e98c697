// Look-at and goal IK on an avatar's local and global skeleton poses after a human pose has been
// applied: spine, neck, head and eyes turn towards a point; feet and hands reach their goals with
// limb stretch, a two-bone solve, a hint for the knee or elbow and the end bone's rotation.
#pragma once

#include "Modules/Animation/kinetra/HumanConstant.h"

namespace kinetra
{
    namespace human
    {
        // The two poses must agree on entry; the goal bones of the four limbs must exist with axes.
        void SolveHumanLookAtAndGoals(const HumanConstant& human, const HumanPose& pose,
            skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& globalPose, skeleton::SkeletonPose& scratchPose);
        void SolveHumanLookAt(const HumanConstant& human, const HumanPose& pose, skeleton::SkeletonPose& localPose,
            skeleton::SkeletonPose& globalPose);
        void SolveHumanGoals(const HumanConstant& human, const HumanPose& pose, skeleton::SkeletonPose& localPose,
            skeleton::SkeletonPose& globalPose, skeleton::SkeletonPose& scratchPose);

        // The rotation about the bone's position that turns the look along -axis of the eye frame towards
        // the target, its vector part scaled by the weight.
        float4 LookAtDelta(const xform& bone, const float3& eyePoint, const float4& eyeFrame, const float3& axis,
            const float3& target, float weight);

        void StretchLimb(const skeleton::Skeleton& skeleton, int32_t top, int32_t mid, int32_t end,
            const float3& target, float stretch, skeleton::SkeletonPose& localPose,
            const skeleton::SkeletonPose& globalPose);
        void SolveTwoBoneLimb(const skeleton::Skeleton& skeleton, int32_t top, int32_t mid, int32_t end,
            const HumanGoal& goal, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& globalPose, float weight);
        void ApplyLimbHint(const skeleton::Skeleton& skeleton, int32_t top, int32_t mid, int32_t end,
            const float3& hint, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& globalPose, float weight,
            float tolerance);
        void SetGoalBoneRotation(const HumanConstant& human, const float4& rotation, int32_t goal,
            skeleton::SkeletonPose& localPose, const skeleton::SkeletonPose& globalPose,
            skeleton::SkeletonPose& scratchPose);
        // Moves the end bone's twist onto the middle bone when it is at least the tolerance (degrees).
        void TransferEndTwist(const HumanConstant& human, skeleton::SkeletonPose& localPose,
            skeleton::SkeletonPose& scratchPose, int32_t middleBone, int32_t endBone, float tolerance);
    }
}

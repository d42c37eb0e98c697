// Applying a human pose to an avatar's skeleton: body and goals placed through the avatar transform,
// muscles to rotations, translation offsets, the hips relative to the centre of mass; and the
// distribution of limb twist between a segment and the next bone.
#pragma once

#include "Modules/Animation/kinetra/HumanConstant.h"

namespace kinetra
{
    namespace human
    {
        // musclePose, when given, supplies the goals and, after the hips are placed, the muscles, hands
        // and translation offsets. The global pose is not brought up to date after the hips are placed.
        void ApplyHumanPoseToSkeleton(const HumanConstant& human, const HumanPose& pose, const HumanPose* musclePose,
            const xform& x, HumanPose& workPose, skeleton::SkeletonPose& localPose, skeleton::SkeletonPose& globalPose);
        // Offsets each bone's reference translation along its nearest present ancestor's muscle frame.
        void ApplyTranslationDoF(const HumanConstant& human, const HumanPose& workPose,
            const skeleton::SkeletonPose& referencePose, skeleton::SkeletonPose& localPose,
            skeleton::SkeletonPose& globalPose);

        // The bones of the four limbs must exist and carry axes.
        void DistributeLimbTwists(const HumanConstant& human, skeleton::SkeletonPose& localPose,
            skeleton::SkeletonPose& scratchPose);
        // Keeps share of the bone's twist and hands the rest to nextBone, whose orientation stays.
        void DistributeSegmentTwist(const HumanConstant& human, skeleton::SkeletonPose& localPose,
            skeleton::SkeletonPose& scratchPose, int32_t bone, int32_t nextBone, float share);
    }
}

// The avatar operations of one animator step: the feet pivot correction of a humanoid's root motion,
// the accumulated avatar transform, the human pose written to skeleton poses with optional foot
// stabilisation, look-at and goal IK, the human skeleton written to the avatar's skeleton pose, and
// the root-motion chain of a generic rig written back into the values.
#pragma once

#include "Modules/Animation/kinetra/AvatarConstant.h"
#include "Modules/Animation/kinetra/ClipValues.h"

namespace kinetra
{
    namespace animation
    {
        // Step input flag bytes.
        constexpr int kStepFlagStabilizeFeet = 0;
        constexpr int kStepFlagInPlace = 1;
        constexpr int kStepFlagFootGoals = 3;

        constexpr int32_t kStabilizeLeftFoot = 1;
        constexpr int32_t kStabilizeRightFoot = 0;

        void UpdateAvatarPivot(const AvatarConstant& constant, const AvatarStepInput& input, AvatarMemory& memory,
            AvatarHumanWorkspace& human, AvatarEvaluationWorkspace& workspace);
        void AccumulateAvatarX(const AvatarConstant& constant, const AvatarStepInput& input,
            const AvatarEvaluationWorkspace& workspace, AvatarMemory& memory, const AvatarHumanWorkspace& human);
        void ApplyHumanPoseStep(const AvatarConstant& constant, const AvatarStepInput& input,
            AvatarEvaluationWorkspace& workspace, AvatarMemory& memory, AvatarHumanWorkspace& human, bool inPlace);
        // foot: kStabilizeLeftFoot (goal 0) or kStabilizeRightFoot (goal 1).
        void StabilizeFoot(int32_t foot, const AvatarConstant& constant, const AvatarStepInput& input,
            AvatarMemory& memory, const AvatarHumanWorkspace& human, AvatarEvaluationWorkspace& workspace);
        void SolveHumanIKStep(const AvatarConstant& constant, AvatarEvaluationWorkspace& workspace,
            AvatarMemory& memory, AvatarHumanWorkspace& human, bool hints);
        void HumanSkeletonToAvatarPose(const AvatarConstant& constant, AvatarEvaluationWorkspace& workspace,
            const AvatarMemory& memory, AvatarHumanWorkspace& human);

        // indices: one record per avatar node. chainPose and globalPose belong to the root-motion skeleton.
        void RootMotionChainToValues(const AvatarConstant& constant, const clip::TransformValueIndices* indices,
            const xform& root, ValueArray& values, SkeletonPose& chainPose, SkeletonPose& globalPose);
        void RootMotionChainFromValues(const AvatarConstant& constant, const clip::TransformValueIndices* indices,
            const ValueArray& values, SkeletonPose& chainPose, int32_t node);
        void RootMotionChainToValuesRecursive(const AvatarConstant& constant,
            const clip::TransformValueIndices* indices, const SkeletonPose& chainPose, ValueArray& values,
            int32_t node);
    }
}

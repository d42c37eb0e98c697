// Builds humanoid avatar constants for tests and benchmarks: a T-pose facing +z with its left at -x,
// a root node above the hips, every bone carrying muscle axes, set up by the engine's own human
// description code.
#pragma once

#include "Modules/Animation/kinetra/AvatarConstant.h"

namespace humanoid_builder
{
    struct HumanoidOptions
    {
        // Chest, upper chest, neck and eyes besides the fifteen required bones.
        bool upperBody = false;
    };

    // Node 0 is the root; the human and avatar skeletons have the same nodes.
    kinetra::animation::AvatarConstant* BuildHumanoidAvatar(const HumanoidOptions& options,
        RuntimeBaseAllocator& allocator);
    int32_t HumanoidNodeCount(const HumanoidOptions& options);

    // One animator's step records for an avatar constant.
    struct HumanoidInstance
    {
        kinetra::animation::AvatarStepInput* input = nullptr;
        kinetra::animation::AvatarMemory* memory = nullptr;
        kinetra::animation::AvatarHumanWorkspace* human = nullptr;
        kinetra::animation::AvatarEvaluationWorkspace* workspace = nullptr;
        int32_t frame = 0;
    };
    // Stabilised feet and foot goals on, 60 steps a second.
    HumanoidInstance CreateHumanoidInstance(const kinetra::animation::AvatarConstant& constant,
        RuntimeBaseAllocator& allocator);
    void DestroyHumanoidInstance(HumanoidInstance& instance, RuntimeBaseAllocator& allocator);
    // One avatar step with a walking-like pose that depends on the frame and the seed: pivot, root
    // motion, human pose, foot goals, look-at, twist and the avatar pose.
    void StepHumanoid(const kinetra::animation::AvatarConstant& constant, HumanoidInstance& instance, int32_t seed);
}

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
}

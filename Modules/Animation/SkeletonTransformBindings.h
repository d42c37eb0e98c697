// Transforms below an animated root found by the hash of their path, and the avatar skeleton nodes
// bound to them.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Animation/kinetra/AvatarConstant.h"

class Transform;
class Object;

struct TransformPathRecord
{
    uint32_t pathHash = 0;
    Transform* transform = nullptr;
    int32_t nodeIndex = -1;
};

// The running CRC-32 state of a child's path from its parent's; the root's state is 0xFFFFFFFF and
// a path's hash is the state inverted.
uint32_t AppendTransformPathState(uint32_t parentState, const char* name);

// Appends transform (whose path state is given) and all its descendants, depth-first in child order.
// Skeleton mode finds nodes in the avatar skeleton by hash, otherwise in its node ID list.
void CollectTransformPaths(Transform& transform, uint32_t state, std::vector<TransformPathRecord>& list,
    const kinetra::animation::AvatarConstant* avatar, bool skeletonMode);

struct ExposedTransform
{
    Transform* transform = nullptr;
    int32_t nodeIndex = -1;
    int32_t rendererRootNodeIndex = -1;
};

struct SkeletonTransformBindings
{
    uint32_t nodeCount = 0;
    // Null where no transform is bound.
    Transform** nodeTransforms = nullptr;
    int32_t rootGameObjectInstanceID = 0;
    uint32_t exposedCount = 0;
    ExposedTransform* exposed = nullptr;
    kinetra::skeleton::SkeletonPose* pose = nullptr;
};

// With a transform hierarchy: binds the human's avatar nodes (and the ancestors of its hips) to the
// transforms on their paths and reads their local poses. A generic rig binds no node. A transform
// destroyed later is cleared from the bindings.
SkeletonTransformBindings* CreateSkeletonTransformBindings(Transform& root,
    const kinetra::animation::AvatarConstant& avatar, RuntimeBaseAllocator& allocator);
// Without a transform hierarchy: the root's children whose path is an avatar node, or whose skinned
// renderer's mesh roots at one, are its exposed transforms; no node is bound. A transform destroyed later is cleared from the bindings.
SkeletonTransformBindings* CreateExposedTransformBindings(Transform& root,
    const kinetra::animation::AvatarConstant& avatar, RuntimeBaseAllocator& allocator);
// Null is allowed.
void DestroySkeletonTransformBindings(SkeletonTransformBindings* bindings, RuntimeBaseAllocator& allocator);

// An animator's clip values bound to the scene: transform curves to the transforms on their paths,
// generic curves to the component properties they drive, and the default value of every animated
// value.
#pragma once

#include <cstdint>

#include "Modules/Animation/SkeletonTransformBindings.h"
#include "Modules/Animation/kinetra/ClipValues.h"
#include "Runtime/Animation/AnimationBinding.h"

namespace animator
{
    enum TransformBindingKind : uint32_t
    {
        kBindPosition = 1,
        kBindRotation = 2,
        kBindScale = 3,
        kBindEulerRotation = 4,
    };

    struct TransformBinding
    {
        uint32_t pathHash = 0;
        uint32_t kind = 0;
    };

    // The bindings of a controller's clips as the animator reads them.
    struct ClipBindingSet
    {
        uint32_t floatBindingCount = 0;
        const GenericBinding* floatBindings = nullptr;
        uint32_t intBindingCount = 0;
        const GenericBinding* intBindings = nullptr;
        uint32_t objectReferenceBindingCount = 0;
        const GenericBinding* objectReferenceBindings = nullptr;
        // Transform bindings from this index on are constant.
        uint32_t firstConstantTransformBinding = 0;
        uint32_t transformBindingCount = 0;
        const TransformBinding* transformBindings = nullptr;
        // 3 per position, scale and Euler binding, 4 per rotation binding, in binding order.
        const float* constantTransformValues = nullptr;
        kinetra::clip::AnimationSetBindings* animationSet = nullptr;
    };

    struct AnimatorDefaultValues
    {
        kinetra::ValueArrayConstant* constant = nullptr;
        kinetra::ValueArray* values = nullptr;
        // One per avatar skeleton node, null without one.
        kinetra::clip::TransformValueIndices* nodeIndices = nullptr;
        uint32_t nodeCount = 0;
        kinetra::clip::AnimationSetBindings* animationSet = nullptr;
    };

    struct AnimatorBindings
    {
        // bindType holds the binding kind and targetObject the Transform.
        uint32_t transformCurveCount = 0;
        BoundCurve* transformCurves = nullptr;
        uint32_t floatCurveCount = 0;
        BoundCurve* floatCurves = nullptr;
        uint32_t intCurveCount = 0;
        BoundCurve* intCurves = nullptr;
        uint32_t objectReferenceCurveCount = 0;
        BoundCurve* objectReferenceCurves = nullptr;
        // One per exposed transform, optimized bindings only.
        uint8_t* exposedScaleFlags = nullptr;
        AnimatorDefaultValues* defaultValues = nullptr;
        // The value set was shortened by dropping trailing constant transform curves.
        bool trimmed = false;
        int32_t rootPositionIndex = -1;
        int32_t rootRotationIndex = -1;
        int32_t rootScaleIndex = -1;
    };

    // The number of leading transform bindings to keep: constant ones past the last whose value
    // differs from the transform's current one (by more than 1e-5) are dropped.
    uint32_t CountNeededTransformBindings(const ClipBindingSet& set, const int32_t* recordOfBinding,
        const std::vector<TransformPathRecord>& records);
    // The same against the avatar's skeleton pose (Euler rotations in radians).
    uint32_t CountNeededTransformBindings(const ClipBindingSet& set, const kinetra::animation::AvatarConstant& avatar);

    // With a transform hierarchy. Curves whose path or property cannot be bound stay empty; a bound
    // object destroyed later empties its curves.
    AnimatorBindings* CreateAnimatorBindings(const ClipBindingSet& set, Transform& root,
        const kinetra::animation::AvatarConstant& avatar, bool allowTrimming, RuntimeBaseAllocator& allocator);
    // Without a transform hierarchy: no transform curves (transforms are written through the skeleton
    // pose), generic curves on the transform of the avatar node on their path, defaults from the
    // avatar's pose, and a scale flag per exposed transform.
    AnimatorBindings* CreateOptimizedAnimatorBindings(const ClipBindingSet& set, Transform& root,
        const kinetra::animation::AvatarConstant& avatar, const SkeletonTransformBindings* exposed, bool allowTrimming,
        RuntimeBaseAllocator& allocator);
    // Null is allowed.
    void DestroyAnimatorBindings(AnimatorBindings* bindings, RuntimeBaseAllocator& allocator);

    // Generic values through their bound curves; empty curves are skipped. A component whose value
    // changed is told once per run of consecutive curves on it (AwakeFromLoad, mode 16).
    void WriteFloatValues(const AnimatorBindings& bindings, const kinetra::ValueArray& values);
    // Instance IDs from the int values after the int curves' values.
    void WriteObjectReferenceValues(const AnimatorBindings& bindings, const kinetra::ValueArray& values);
    void WriteIntValues(const AnimatorBindings& bindings, const kinetra::ValueArray& values);
    // Positions and rotations of the bound nodes from firstNode on; transforms are marked changed only
    // when a value differs.
    void WriteSkeletonPoseToTransforms(const SkeletonTransformBindings& bindings,
        const kinetra::skeleton::SkeletonPose& pose, uint32_t firstNode, uint64_t extraChangeBits);
    // The transform curves' values; curves on root (when given) are left to the root motion.
    void WriteTransformValues(const AnimatorBindings& bindings, const kinetra::ValueArray& values,
        const Transform* root, uint64_t extraChangeBits);
    // Whether any root value changed.
    bool WriteRootTransformValues(const AnimatorBindings& bindings, const kinetra::ValueArray& values, Transform& root,
        bool skipPositionAndRotation, uint64_t extraChangeBits);
    // An optimized rig's transforms: the avatar skeleton posed by the values (the avatar pose where a
    // node has none), a generic avatar's first node at the animator's global transform, made global
    // into `global`; then each exposed transform takes its node's pose relative to the animator
    // (position and rotation, scale where the bindings' scale flag is set). A transform is marked
    // changed only when a value differs; true when any did. humanPose (the avatar pose of a humanoid's
    // avatar step) gives the human bones' local poses and puts the first node at the animator.
    bool WriteExposedTransformValues(SkeletonTransformBindings& exposed, const AnimatorBindings& bindings,
        const kinetra::animation::AvatarConstant& avatar, const kinetra::ValueArray& values,
        const kinetra::xform& animatorGlobal, kinetra::skeleton::SkeletonPose& global, uint64_t extraChangeBits,
        const kinetra::skeleton::SkeletonPose* humanPose = nullptr);
}

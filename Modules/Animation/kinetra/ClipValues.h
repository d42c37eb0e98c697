// Moving a clip's samples into the animator's value arrays (with defaults and masks), the clip's
// start, stop and reference values, the generic root record of root motion, and value arrays back
// into skeleton poses.
#pragma once

#include <cstdint>

#include "Modules/Animation/kinetra/ClipMuscle.h"
#include "Modules/Animation/kinetra/MuscleClipMotion.h"
#include "Modules/Animation/kinetra/Skeleton.h"
#include "Modules/Animation/kinetra/ValueArray.h"

namespace kinetra
{
    namespace clip
    {
        // Per value of the value array: the first sample of its curve, or -1 when the clip does not
        // animate it.
        struct ClipValueBinding
        {
            int16_t* positionCurves = nullptr;
            int16_t* quaternionCurves = nullptr;
            // Euler angles in degrees, used when a rotation has no quaternion curve.
            int16_t* eulerCurves = nullptr;
            int16_t* rotationOrders = nullptr;
            int16_t* scaleCurves = nullptr;
            int16_t* floatCurves = nullptr;
            int16_t* intCurves = nullptr;
            // Non-zero: the integer is an index into the object table.
            int16_t* isObjectReference = nullptr;
            const int32_t* objectTable = nullptr;
            // Entries of the object table; an index at or past it reads 0.
            uint32_t objectCount = 0;
        };

        struct AnimationSetBindingEntry
        {
            const ClipMuscleConstant* clip = nullptr;
            void* userData = nullptr;
            ClipValueBinding binding;
            // The leading curves a sample needs; the ones past it are constant transform curves.
            int32_t totalUsedCurveCount = 0;
        };

        struct AnimationSetBindings
        {
            uint32_t clipCount = 0;
            AnimationSetBindingEntry* entries = nullptr;
            ValueArrayConstant* constant = nullptr;
            int32_t first = -1;
            int32_t second = -1;
            uint8_t flag = 0;
        };

        // One per skeleton node: its position, rotation and scale value, -1 for none.
        struct TransformValueIndices
        {
            int32_t position = -1;
            int32_t rotation = -1;
            int32_t scale = -1;
        };

        AnimationSetBindings* CreateAnimationSetBindings(uint32_t clipCount, RuntimeBaseAllocator& allocator);
        // Frees the bindings' index arrays (not the object tables), the entries and the constant.
        void DestroyAnimationSetBindings(AnimationSetBindings* bindings, RuntimeBaseAllocator& allocator);

        // Euler angles in degrees to a quaternion in rotation order 0-5.
        float4 EulerToQuaternion(const float3& degrees, int32_t order);

        void ValuesFromClip(const ValueArray& defaults, const float* samples, const ClipValueBinding& binding,
            uint32_t objectStride, ValueArray& values, ValueArrayMask& mask, bool defaultMask,
            const ValueArrayMask* readMask);
        void FloatValuesFromClip(const ValueArray& defaults, const float* samples, const ClipValueBinding& binding,
            ValueArray& values, ValueArrayMask& mask, bool defaultMask, const ValueArrayMask* readMask);
        void TransformValuesFromClip(int32_t position, int32_t rotation, int32_t scale, const ValueArray& defaults,
            const float* samples, const ClipValueBinding& binding, ValueArray& values, ValueArrayMask& mask,
            bool defaultMask);

        void ClipDeltaValues(const ClipMuscleConstant& constant, const ClipValueBinding& binding,
            const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference);
        void FloatClipDeltaValues(const ClipMuscleConstant& constant, const ClipValueBinding& binding,
            const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference);
        void TransformClipDeltaValues(int32_t position, int32_t rotation, int32_t scale,
            const ClipMuscleConstant& constant, const ClipValueBinding& binding, const ValueArrayMask& mask,
            xform& start, xform& stop, xform& reference);

        void GenericRootMotionFromClip(int32_t position, int32_t rotation, const ClipMuscleConstant& constant,
            const float* previous, const float* current, const ClipValueBinding& binding, GenericRootMotion& out);

        // Nodes from the first (or the second with skipRoot) on; nodes the human map drives are left.
        void SkeletonPoseFromValues(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
            const ValueArray& values, const TransformValueIndices* indices, skeleton::SkeletonPose& pose,
            const int32_t* humanNodeMap, bool skipRoot);
        void DefaultPoseToValues(uint32_t nodeCount, const skeleton::SkeletonPose& defaultPose,
            const TransformValueIndices* indices, ValueArray& values);

        // A clip with empty streamed, dense and constant parts.
        Clip* CreateClip(RuntimeBaseAllocator& allocator);
    }
}

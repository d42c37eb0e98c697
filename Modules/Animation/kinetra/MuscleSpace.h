// Muscle space: a humanoid node's local rotation as up to three muscle values (-1 the lower limit,
// +1 the upper, 0 the reference orientation), the trigonometric approximations the humanoid code
// shares, and the Euler sign patterns.
#pragma once

#include "Modules/Animation/kinetra/Skeleton.h"

namespace kinetra
{
    namespace human
    {
        // Signs A and B of each rotation order: q = A·U + B·V of the half-angle products.
        struct EulerSigns
        {
            float4 a;
            float4 b;
        };
        void InitEulerSignTables();
        const EulerSigns& GetEulerSigns(int32_t order);

        // Polynomial sine and cosine (the argument in radians).
        float ApproxCos(float radians);
        float ApproxSin(float radians);
        // Polynomial arctangent, and arc cosine of a value in [-1, 1] through it.
        float ApproxAtan(float x);
        float ApproxAcos(float c);

        // q / q.w, or q / 1e-6 when |q.w| is below 1e-6.
        float4 TangentPacking(const float4& q);

        // The axes' three muscle values of a muscle-space rotation q' = conj(pre)·q·post.
        float4 AxesRotationToMuscles(const skeleton::BoneAxes& axes, const float4& q);
        // The node-local rotation pre·q'·conj(post) of three muscle values.
        float4 AxesMusclesToRotation(const skeleton::BoneAxes& axes, const float4& muscles);

        // Without axes: the tangent packing of the rotation (four components).
        float4 NodeRotationToMuscles(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& localPose,
            int32_t node);
        void MusclesToNodeRotation(const skeleton::Skeleton& skeleton, skeleton::SkeletonPose& localPose,
            const float4& muscles, int32_t node);
    }
}

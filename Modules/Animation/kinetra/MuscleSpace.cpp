/*
 * Converts a node's local rotation to muscle values and back, using the bone axes' pre and post
 * rotations, signs and limits. Towards muscles, the rotation is brought into the axes' frame,
 * split into three angles and scaled by the limits; the way back scales, wraps and clamps the
 * angles, recombines their half-angle tangents and leaves the frame again. For axes kinds other
 * than 3 the two directions must mirror each other step by step, so change them together. Nodes
 * without axes use plain tangent packing.
 */
#include "Modules/Animation/kinetra/MuscleSpace.h"

#include <cmath>

#include "Modules/Animation/kinetra/XformMath.h"
#include "Runtime/Math/Quaternion.h"

namespace kinetra
{
    namespace human
    {
        using namespace math;
        using skeleton::BoneAxes;
        using skeleton::Skeleton;
        using skeleton::SkeletonPose;

        namespace
        {
            EulerSigns s_EulerSigns[6];

            // Fills the sign table during static initialization. Static constructors in other
            // source files may run earlier, so one that needs the signs has to call
            // InitEulerSignTables first.
            struct EulerSignsInit
            {
                EulerSignsInit() { InitEulerSignTables(); }
            } s_EulerSignsInit;

            constexpr float kPi = 3.14159274f;
            constexpr float kTwoPi = 6.28318548f;
            // Slightly below a quarter turn (1.57079637), so the cosine under the half-angle
            // tangent stays above zero.
            constexpr float kHalfAngleLimit = 1.57079542f;

            // Approximates sin(2πu) for u in turns from -0.25 to 0.25. Both callers fold their
            // argument into that range first; outside it the error grows quickly.
            float Polynomial(float u)
            {
                const float u2 = u * u;
                const float u4 = u2 * u2;
                return u *
                    (6.28318501f + -41.3416595f * u2 + u4 * (81.6018219f + -76.5686188f * u2) + 39.657032f * (u4 * u4));
            }

            // Distance from t to the nearest whole number, 0 to 0.5. Adding 2^23 leaves a float no
            // fraction bits, so the sum rounds to an integer and the subtraction recovers it: 0.75
            // gives nearest 1 and result 0.25. The offset takes t's sign because a negative t
            // would otherwise pull the sum below 2^23, where halves still exist. Compiler options
            // that reorder float arithmetic would cancel the two steps.
            float TurnFraction(float t)
            {
                const float big = std::copysign(8388608.0f, t);
                const float shifted = t + big;
                const float nearest = shifted - big;
                return std::fabs(t - nearest);
            }

            float Component(const float4& v, int i)
            {
                return i == 0 ? v.x : i == 1 ? v.y : v.z;
            }

            // Scales by the limit on the angle's own side: -0.4 with a lower limit of -0.8 gives
            // -0.5. Nothing is clamped, so an angle past its limit gives a magnitude above 1. A
            // zero limit locks that side to 0, and a limit of the wrong sign passes the angle
            // through unscaled.
            float NormalizeByLimits(float a, float lo, float hi)
            {
                if (a < 0.0f)
                    return lo < 0.0f ? -a / lo : lo > 0.0f ? a : 0.0f;
                return hi > 0.0f ? a / hi : hi < 0.0f ? a : 0.0f;
            }

            // Undoes NormalizeByLimits case by case: -0.5 with a lower limit of -0.8 gives -0.4
            // again. A side locked by a zero limit returns 0, so its original angle can't be
            // recovered.
            float AngleFromLimits(float m, float lo, float hi)
            {
                if (m < 0.0f)
                    return lo < 0.0f ? -lo * m : lo > 0.0f ? m : 0.0f;
                return hi > 0.0f ? hi * m : hi < 0.0f ? m : 0.0f;
            }

            // Brings an angle into -π to π by working on its magnitude and restoring the sign: 4
            // becomes 7.1416, then 0.8584 after one full turn is removed, then -2.2832.
            float WrapAngle(float a)
            {
                float w = std::fabs(a) + kPi;
                w = w - std::trunc(w / kTwoPi) * kTwoPi - kPi;
                return a < 0.0f ? -w : w;
            }

            // Looks at the sign bit alone, so -0.0 flips as well and the size of sign has no
            // effect.
            float SignFlipped(float t, float sign)
            {
                return std::signbit(sign) ? -t : t;
            }

            // Expects angles already halved. With only h.x set, the sine products vanish and the
            // result is (sin h.x, 0, 0, cos h.x).
            float4 EulerToQuaternion(const float4& h)
            {
                const float cx = ApproxCos(h.x), sx = ApproxSin(h.x);
                const float cy = ApproxCos(h.y), sy = ApproxSin(h.y);
                const float cz = ApproxCos(h.z), sz = ApproxSin(h.z);
                const EulerSigns& signs = s_EulerSigns[0];
                const float4 u = Float4(cz * sx * cy, sx * sz * cy, cx * sz * cy, cx * cz * cy);
                const float4 v = Float4(sy * cx * sz, sy * cx * cz, sy * cz * sx, sy * sx * sz);
                return Float4(signs.a.x * u.x + signs.b.x * v.x, signs.a.y * u.y + signs.b.y * v.y,
                    signs.a.z * u.z + signs.b.z * v.z, signs.a.w * u.w + signs.b.w * v.w);
            }
        }

        void InitEulerSignTables()
        {
            const float table[6][8] = {
                {1, 1, 1, 1, -1, 1, -1, 1},
                {1, 1, 1, 1, 1, 1, -1, -1},
                {1, -1, 1, 1, -1, 1, 1, 1},
                {1, 1, 1, 1, -1, 1, 1, -1},
                {1, -1, 1, 1, 1, 1, -1, 1},
                {1, -1, 1, 1, 1, 1, 1, -1},
            };
            for (int order = 0; order < 6; ++order)
            {
                // The first four numbers of a row sign the U products, the last four the V
                // products.
                const float* r = table[order];
                s_EulerSigns[order] = EulerSigns{Float4(r[0], r[1], r[2], r[3]), Float4(r[4], r[5], r[6], r[7])};
            }
        }

        // The order is used directly as a subscript and must be 0 to 5.
        const EulerSigns& GetEulerSigns(int32_t order)
        {
            return s_EulerSigns[order];
        }

        float ApproxCos(float radians)
        {
            // Radians to turns. Half a turn has fraction 0.5, so the polynomial gets -0.25 and
            // returns about -1.
            const float t = radians * 0.159154937f;
            return Polynomial(0.25f - TurnFraction(t));
        }

        float ApproxSin(float radians)
        {
            const float t = radians * 0.159154937f;
            // The quarter-turn shift turns the cosine folding into a sine: at π/2 the fraction is
            // 0 and the polynomial gets 0.25, about 1.
            return Polynomial(0.25f - TurnFraction(t - 0.25f));
        }

        float ApproxAtan(float x)
        {
            // The series only serves magnitudes up to 1; larger ones go through the reciprocal,
            // which recurses just once. For 2 this is 1.5708 - atan(0.5) = 1.1071.
            if (std::fabs(x) > 1.0f)
                return std::copysign(1.57079637f, x) - ApproxAtan(1.0f / x);
            const float x2 = x * x;
            return x *
                (0.999999464f +
                    x2 *
                        (-0.333264589f +
                            x2 *
                                (0.198815241f +
                                    x2 *
                                        (-0.13487266f +
                                            x2 * (0.0838713571f + x2 * (-0.0370131433f + x2 * 0.0078625083f))))));
        }

        float ApproxAcos(float c)
        {
            if (c == 0.0f)
                return 1.57079637f;
            // The fmax keeps a cosine that rounding pushed past 1 from giving the square root a
            // negative argument. For -0.5 the angle is first 1.0472, then mirrored to 2.0944.
            const float a = ApproxAtan(std::sqrt(std::fmax(0.0f, 1.0f - c * c)) / std::fabs(c));
            return c < 0.0f ? kPi - a : a;
        }

        float4 TangentPacking(const float4& q)
        {
            const float divisor = std::fabs(q.w) < 9.99999997e-07f ? 9.99999997e-07f : q.w;
            const float inv = 1.0f / divisor;
            return Float4(q.x * inv, q.y * inv, q.z * inv, q.w * inv);
        }

        float4 AxesRotationToMuscles(const BoneAxes& axes, const float4& q)
        {
            const float4 r = Normalize(QuatProduct(QuatProduct(Conjugate(axes.m_PreRotation), q), axes.m_PostRotation));
            float4 a;
            if (axes.m_AxesKind == 3)
            {
                const Vector3f e = QuaternionToEuler(Quaternionf(r.x, r.y, r.z, r.w), 0);
                a = Float4(e.x, e.y, e.z, 0.0f);
            }
            else
            {
                const float4 v = TangentPacking(r);
                float4 t = v;
                // At least 1, so the divisions below can't fail. They undo the products that
                // AxesMusclesToRotation forms: for kind 1, tangents (1, 0.5, 0) combine to (1,
                // 0.5, -0.5), and here y = (0.5 + 0.5) / 2 = 0.5 and z = (-0.5 + 0.5) / 2 = 0.
                const float d = 1.0f + v.x * v.x;
                if (axes.m_AxesKind == 1)
                    t = Float4(v.x, (v.y - v.x * v.z) / d, (v.z + v.x * v.y) / d, 0.0f);
                else if (axes.m_AxesKind == 2)
                    t = Float4(v.x, (v.y + v.x * v.z) / d, (v.z - v.x * v.y) / d, 0.0f);
                // The signs apply after the split, matching the way back, where they apply before
                // the tangents are combined.
                a = Float4(2.0f * std::atan(SignFlipped(t.x, axes.m_AxisSign.x)),
                    2.0f * std::atan(SignFlipped(t.y, axes.m_AxisSign.y)),
                    2.0f * std::atan(SignFlipped(t.z, axes.m_AxisSign.z)), 0.0f);
            }
            float m[3];
            for (int i = 0; i < 3; ++i)
                m[i] = NormalizeByLimits(Component(a, i), Component(axes.m_LimitMin, i), Component(axes.m_LimitMax, i));
            return Float4(m[0], m[1], m[2], 0.0f);
        }

        float4 AxesMusclesToRotation(const BoneAxes& axes, const float4& muscles)
        {
            float4 r;
            if (axes.m_AxesKind == 3)
                r = EulerToQuaternion(Float4(muscles.x * 0.5f, muscles.y * 0.5f, muscles.z * 0.5f, 0.0f));
            else
            {
                float t[3];
                const float4& sign = axes.m_AxisSign;
                for (int i = 0; i < 3; ++i)
                {
                    // Wrapping must precede the clamp: an angle of 4 halves to 2 and would be cut
                    // to a quarter turn, while the wrapped -2.2832 halves to -1.1416, whose
                    // tangent equals that of 2.
                    const float a = WrapAngle(AngleFromLimits(Component(muscles, i), Component(axes.m_LimitMin, i),
                        Component(axes.m_LimitMax, i)));
                    const float h = std::fmin(std::fmax(a * 0.5f, -kHalfAngleLimit), kHalfAngleLimit);
                    t[i] = SignFlipped(ApproxSin(h) / ApproxCos(h), Component(sign, i));
                }
                // Kinds 1 and 2 are the quaternion products of the X turn with the combined YZ
                // turn, in opposite orders, hence the swapped signs of the cross terms. Other
                // kinds use the three tangents directly.
                if (axes.m_AxesKind == 1)
                    r = Normalize(Float4(t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f));
                else if (axes.m_AxesKind == 2)
                    r = Normalize(Float4(t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1.0f));
                else
                    r = Normalize(Float4(t[0], t[1], t[2], 1.0f));
            }
            return Normalize(QuatProduct(QuatProduct(axes.m_PreRotation, r), Conjugate(axes.m_PostRotation)));
        }

        float4 NodeRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& localPose, int32_t node)
        {
            const float4& q = localPose.m_NodeX[size_t(node)].q;
            const int32_t axesIndex = skeleton.m_NodeArray[size_t(node)].axesIndex;
            if (axesIndex == -1)
                return TangentPacking(q);
            return AxesRotationToMuscles(skeleton.m_BoneAxesArray[size_t(axesIndex)], q);
        }

        void MusclesToNodeRotation(const Skeleton& skeleton, SkeletonPose& localPose, const float4& muscles,
            int32_t node)
        {
            const int32_t axesIndex = skeleton.m_NodeArray[size_t(node)].axesIndex;
            float4& q = localPose.m_NodeX[size_t(node)].q;
            // The packed w is not read; 1 takes its place. (0, 0.6, 0, -0.8) packs to (0, -0.75,
            // 0, 1) and returns as (0, -0.6, 0, 0.8), the same rotation with opposite sign.
            if (axesIndex == -1)
                q = Normalize(Float4(muscles.x, muscles.y, muscles.z, 1.0f));
            else
                q = AxesMusclesToRotation(skeleton.m_BoneAxesArray[size_t(axesIndex)], muscles);
        }
    }
}

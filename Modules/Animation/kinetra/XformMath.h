// Vector, quaternion and transform arithmetic of the kinetra evaluators. Quaternions are (x, y, z, w)
// with w the scalar part; a·b is the Hamilton product, b acting first.
#pragma once

#include <cmath>

#include "Modules/Animation/kinetra/Blob.h"

namespace kinetra
{
    namespace math
    {
        inline float3 operator+(const float3& a, const float3& b)
        {
            return Float3(a.x + b.x, a.y + b.y, a.z + b.z);
        }
        inline float3 operator-(const float3& a, const float3& b)
        {
            return Float3(a.x - b.x, a.y - b.y, a.z - b.z);
        }
        inline float3 operator-(const float3& a)
        {
            return Float3(-a.x, -a.y, -a.z);
        }
        inline float3 operator*(const float3& a, float k)
        {
            return Float3(a.x * k, a.y * k, a.z * k);
        }
        // Per component.
        inline float3 Mul(const float3& a, const float3& b)
        {
            return Float3(a.x * b.x, a.y * b.y, a.z * b.z);
        }
        inline float Dot(const float3& a, const float3& b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z;
        }
        inline float3 Cross(const float3& a, const float3& b)
        {
            return Float3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        }
        inline float Length(const float3& a)
        {
            return std::sqrt(Dot(a, a));
        }
        // 1/s per component, 0 where |s| is below 1e-9.
        inline float3 SafeReciprocal(const float3& s)
        {
            const auto r = [](float v) { return std::fabs(v) < 1e-9f ? 0.0f : 1.0f / v; };
            return Float3(r(s.x), r(s.y), r(s.z));
        }

        inline float4 QuatProduct(const float4& a, const float4& b)
        {
            return Float4(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
        }
        inline float4 Conjugate(const float4& q)
        {
            return Float4(-q.x, -q.y, -q.z, q.w);
        }
        inline float4 QuatIdentity()
        {
            return Float4(0, 0, 0, 1);
        }
        // Not guarded: a zero quaternion gives NaNs.
        inline float4 Normalize(const float4& q)
        {
            const float inv = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            return Float4(q.x * inv, q.y * inv, q.z * inv, q.w * inv);
        }
        // The identity when the squared length is not above 1e-30.
        inline float4 NormalizeGuarded(const float4& q)
        {
            const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
            if (!(lengthSquared > 1e-30f))
                return QuatIdentity();
            const float inv = 1.0f / std::sqrt(lengthSquared);
            return Float4(q.x * inv, q.y * inv, q.z * inv, q.w * inv);
        }
        inline float3 Rotate(const float4& q, const float3& v)
        {
            const float3 u = Float3(q.x, q.y, q.z);
            const float3 t = Cross(u, v) * 2.0f;
            return v + t * q.w + Cross(u, t);
        }

        // A∘B: B expressed in A's frame, taken out of it.
        inline xform Compose(const xform& a, const xform& b)
        {
            return xform{a.t + Rotate(a.q, Mul(a.s, b.t)), QuatProduct(a.q, b.q), Mul(a.s, b.s)};
        }
        // B in the frame of A; the scale reciprocal applies after the rotation.
        inline xform Relative(const xform& a, const xform& b)
        {
            const float3 inverseScale = SafeReciprocal(a.s);
            return xform{Mul(Rotate(Conjugate(a.q), b.t - a.t), inverseScale), QuatProduct(Conjugate(a.q), b.q),
                Mul(b.s, inverseScale)};
        }
    }
}

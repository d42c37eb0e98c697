#pragma once

#include "Runtime/Math/Simd/Float4.h"

namespace math
{
    // Euler angles (radians, lanes x, y, z) of a unit quaternion (x, y, z, w) for rotation order
    // 0..5; order 6 or more gives (0, 0, 0, 0). At gimbal lock the last-applied angle is 0.
    float4 QuaternionToEulerSIMD(const float4& q, int order);

    // Inverse of m, or its pseudo-inverse when m is singular (singular values below 1e-6 are
    // dropped). Never fails.
    float3x3 PseudoInverse3x3(const float3x3& m);
}

// The native halves of the internal calls of LudexEngine.Quaternion, Vector3, Matrix4x4, Mathf and
// Random: the computations they add to the engine's math and its global generator.
#pragma once

#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Rand;

namespace MathBindings
{
    // t below 0 gives 0; otherwise the smaller of t and 1.
    float ClampInterpolation(float t);
    // Normalised linear interpolation; b is negated first when the dot product is negative.
    Quaternionf QuaternionLerp(const Quaternionf& a, const Quaternionf& b, float t);
    // Rotation by angle degrees about axis; the identity for an axis not longer than 1e-6.
    Quaternionf AngleAxis(float angle, const Vector3f& axis);
    // The look rotation, or the turn of the z axis onto forward, or the identity with a log line.
    Quaternionf LookRotation(const Vector3f& forward, const Vector3f& upwards);
    // Euler angles in radians, rotation order 4; the quaternion is normalised first.
    Vector3f ToEulerRad(const Quaternionf& q);
    int32_t NextPowerOfTwo(int32_t value);
    float GammaToLinearSpace(float value);

    // Draws of the scripting generator (callers rely on the order of the draws).
    float RandomValue(Rand& rand);
    int32_t RandomRangeInt(Rand& rand, int32_t min, int32_t max);
    Vector3f RandomInsideUnitSphere(Rand& rand);
    Vector2f RandomInsideUnitCircle(Rand& rand);
}

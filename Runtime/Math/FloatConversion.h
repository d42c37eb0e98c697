#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Scalar helpers shared by the math and geometry code.

constexpr float kPI = 3.14159265358979323846f;
constexpr float kHalfPI = 1.57079632679489661923f;
constexpr float kTwoPI = 6.28318530717958647692f;
constexpr float kDeg2Rad = kPI / 180.0f;
constexpr float kRad2Deg = 180.0f / kPI;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kEpsilon = 0.000001f;

inline float Sqr(float v)
{
    return v * v;
}
inline float Abs(float v)
{
    return std::fabs(v);
}
inline float FloatMin(float a, float b)
{
    return a < b ? a : b;
}
inline float FloatMax(float a, float b)
{
    return a > b ? a : b;
}
inline float clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float clamp01(float v)
{
    return clamp(v, 0.0f, 1.0f);
}
inline float Lerp(float from, float to, float t)
{
    return from + (to - from) * t;
}
inline float Deg2Rad(float deg)
{
    return deg * kDeg2Rad;
}
inline float Rad2Deg(float rad)
{
    return rad * kRad2Deg;
}

inline bool CompareApproximately(float a, float b, float epsilon = kEpsilon)
{
    return std::fabs(a - b) <= epsilon;
}

inline bool IsFinite(float v)
{
    return std::isfinite(v);
}

// a * b + c rounded once. The product of two floats is exact in double, so only the final
// sum is rounded (then narrowed); the result does not depend on the compiler or the CPU.
inline float FusedMultiplyAdd(float a, float b, float c)
{
    return static_cast<float>(static_cast<double>(a) * static_cast<double>(b) + static_cast<double>(c));
}

/*
 * Provides three-component float arithmetic as a packed value type, with free functions for
 * products, lengths, interpolation and comparison. Dot is the base of the length functions:
 * SqrMagnitude, Magnitude and then Normalize and NormalizeSafe each call the one before or the one
 * they need. The short operations are inline here, and the three with numerical special cases are
 * only declared at the end.
 */
#pragma once

#include "Runtime/Math/FloatConversion.h"

struct Vector3f
{
    float x, y, z;

    constexpr Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    // Reads three consecutive floats, so v must point to at least that many. Being explicit, it
    // keeps a float pointer from turning into a vector unnoticed.
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    // Index 0 is x, 1 is y and 2 is z. There is no range check; NormalizeRobust relies on this
    // access to address components by a computed index.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    void Set(float inX, float inY, float inZ)
    {
        x = inX;
        y = inY;
        z = inZ;
    }

    Vector3f& operator+=(const Vector3f& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3f& operator-=(const Vector3f& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3f& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    Vector3f operator-() const { return Vector3f(-x, -y, -z); }

    // Exact comparison of each component; use CompareApproximately for values that went through
    // rounding.
    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
    static const Vector3f infinityVec;
};

inline constexpr Vector3f Vector3f::zero(0.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::one(1.0f, 1.0f, 1.0f);
inline constexpr Vector3f Vector3f::xAxis(1.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::yAxis(0.0f, 1.0f, 0.0f);
inline constexpr Vector3f Vector3f::zAxis(0.0f, 0.0f, 1.0f);
inline constexpr Vector3f Vector3f::infinityVec(kInfinity, kInfinity, kInfinity);

// Size 12 with alignment 4 means that an array of these is an unbroken run of floats, three to an
// element, which code working through GetPtr can depend on.
static_assert(sizeof(Vector3f) == 12 && alignof(Vector3f) == 4, "Vector3f is three packed floats");

inline Vector3f operator+(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Vector3f operator-(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Vector3f operator*(const Vector3f& a, float s)
{
    return Vector3f(a.x * s, a.y * s, a.z * s);
}
inline Vector3f operator*(float s, const Vector3f& a)
{
    return Vector3f(a.x * s, a.y * s, a.z * s);
}
inline Vector3f operator/(const Vector3f& a, float s)
{
    return Vector3f(a.x / s, a.y / s, a.z / s);
}

// Multiplies component by component: (1, 2, 3) and (2, 3, 4) give (2, 6, 12), where Dot would add
// these up to 20.
inline Vector3f Scale(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}
inline float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The order of the arguments matters: xAxis with yAxis gives zAxis, and swapping them negates the
// result. Parallel vectors give zero, so the result must not be normalized unchecked.
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// Squaring narrows the usable range: a component of 1e20 squares past the largest float and gives
// infinity, and Magnitude then returns infinity as well. NormalizeRobust avoids this by dividing
// first.
inline float SqrMagnitude(const Vector3f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector3f& v)
{
    return std::sqrt(SqrMagnitude(v));
}
// The length must not be zero, or the components become NaN. Where that can happen, NormalizeSafe
// supplies a fallback.
inline Vector3f Normalize(const Vector3f& v)
{
    return v / Magnitude(v);
}
// The fallback is used for lengths up to 1e-5 and is returned unchanged, so by default a very
// short vector gives zero and not a unit vector.
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback = Vector3f::zero)
{
    float mag = Magnitude(v);
    return mag > 1e-5f ? v / mag : fallback;
}
// Extrapolates for t outside 0 to 1. At t = 1 rounding can leave the result slightly off b.
inline Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}
inline Vector3f min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(FloatMin(a.x, b.x), FloatMin(a.y, b.y), FloatMin(a.z, b.z));
}
inline Vector3f max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(FloatMax(a.x, b.x), FloatMax(a.y, b.y), FloatMax(a.z, b.z));
}
inline Vector3f Abs(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}
// Tests the straight-line distance, not each component: differences of 0.8 epsilon in both x and y
// are rejected, since together they make about 1.13 epsilon.
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float epsilon = kEpsilon)
{
    return SqrMagnitude(a - b) <= epsilon * epsilon;
}
// One component that fails the scalar test is enough to reject the vector.
inline bool IsFinite(const Vector3f& v)
{
    return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z);
}

// Unit vector computed without overflow or underflow: divides by the dominant component first.
// Components of magnitude at most epsilon count as zero; an all-zero vector gives (0, 1, 0) and
// a reciprocal length of 0.
Vector3f NormalizeRobust(const Vector3f& v, float epsilon, float& outReciprocalLength);
// Does the same computation and discards the reciprocal length.
Vector3f NormalizeRobust(const Vector3f& v, float epsilon);

// A unit vector perpendicular to v.
Vector3f OrthoNormalVector(const Vector3f& v);

// Rotates the direction of `from` towards `to` and interpolates the length.
Vector3f SlerpVector(const Vector3f& from, const Vector3f& to, float t);

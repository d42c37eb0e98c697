/*
 * Provides two-component float arithmetic as a plain value type with free functions around it.
 * Compound operators change the object in place, while the free operators return new values. The
 * length functions build on one another: Normalize divides by Magnitude, which is the root of
 * SqrMagnitude, which is the Dot of a vector with itself.
 */
#pragma once

#include "Runtime/Math/FloatConversion.h"

struct Vector2f
{
    float x, y;

    constexpr Vector2f() : x(0.0f), y(0.0f) {}
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    /* Counts on from the address of x, so 0 is x and 1 is y. The index is not checked; callers
       must keep it to 0 or 1. */
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    void Set(float inX, float inY)
    {
        x = inX;
        y = inY;
    }

    Vector2f& operator+=(const Vector2f& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2f& operator-=(const Vector2f& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    Vector2f& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    Vector2f operator-() const { return Vector2f(-x, -y); }

    /* Compares exactly, with no tolerance: 0.0 equals -0.0, and a NaN component makes a vector
       unequal even to itself. */
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }

    static const Vector2f zero;
    static const Vector2f one;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
};

inline constexpr Vector2f Vector2f::zero(0.0f, 0.0f);
inline constexpr Vector2f Vector2f::one(1.0f, 1.0f);
inline constexpr Vector2f Vector2f::xAxis(1.0f, 0.0f);
inline constexpr Vector2f Vector2f::yAxis(0.0f, 1.0f);

/* Indexing and GetPtr treat the fields as an array, which needs them to lie side by side without
   padding. */
static_assert(sizeof(Vector2f) == 8, "Vector2f is two floats");

inline Vector2f operator+(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x + b.x, a.y + b.y);
}
inline Vector2f operator-(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}
inline Vector2f operator*(const Vector2f& a, float s)
{
    return Vector2f(a.x * s, a.y * s);
}
inline Vector2f operator*(float s, const Vector2f& a)
{
    return Vector2f(a.x * s, a.y * s);
}
inline Vector2f operator/(const Vector2f& a, float s)
{
    return Vector2f(a.x / s, a.y / s);
}

inline Vector2f Scale(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x * b.x, a.y * b.y);
}
inline float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}
inline float SqrMagnitude(const Vector2f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector2f& v)
{
    return std::sqrt(SqrMagnitude(v));
}
/* Needs a vector of nonzero length: for (0, 0) the division is 0 / 0 and both components become
   NaN. */
inline Vector2f Normalize(const Vector2f& v)
{
    return v / Magnitude(v);
}
/* Lengths up to 1e-5 give the fallback, which is returned as passed and not normalized. A NaN
   length fails the comparison too and takes the same way out. */
inline Vector2f NormalizeSafe(const Vector2f& v, const Vector2f& fallback = Vector2f::zero)
{
    float mag = Magnitude(v);
    return mag > 1e-5f ? v / mag : fallback;
}
/* t is not clamped: from (0, 0) to (10, 0), t = 1.5 gives (15, 0). */
inline Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t)
{
    return a + (b - a) * t;
}
inline Vector2f min(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(FloatMin(a.x, b.x), FloatMin(a.y, b.y));
}
inline Vector2f max(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(FloatMax(a.x, b.x), FloatMax(a.y, b.y));
}
inline Vector2f Abs(const Vector2f& v)
{
    return Vector2f(std::fabs(v.x), std::fabs(v.y));
}
/* Compares squared values to spare the square root. A distance of exactly epsilon still counts as
   equal. */
inline bool CompareApproximately(const Vector2f& a, const Vector2f& b, float epsilon = kEpsilon)
{
    return SqrMagnitude(a - b) <= epsilon * epsilon;
}

/*
 * Provides a four-component float value type that treats w like the other three components in its
 * arithmetic. It can be built from a Vector3f plus a w and reduced to one again through xyz.
 */
#pragma once

#include "Runtime/Math/Vector3.h"

struct Vector4f
{
    float x, y, z, w;

    constexpr Vector4f() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    /* The caller chooses w; no default is assumed for it. */
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}

    /* Index 3 is w. The index is not checked and must stay within 0 to 3. */
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    void Set(float inX, float inY, float inZ, float inW)
    {
        x = inX;
        y = inY;
        z = inZ;
        w = inW;
    }
    /* Drops w without dividing by it: (2, 4, 6, 2) gives (2, 4, 6). */
    Vector3f xyz() const { return Vector3f(x, y, z); }

    bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4f& v) const { return !(*this == v); }

    static const Vector4f zero;
    static const Vector4f one;
};

inline constexpr Vector4f Vector4f::zero(0.0f, 0.0f, 0.0f, 0.0f);
inline constexpr Vector4f Vector4f::one(1.0f, 1.0f, 1.0f, 1.0f);

/* Indexing past x needs the four floats to be adjacent, without padding. */
static_assert(sizeof(Vector4f) == 16, "Vector4f is four floats");

inline Vector4f operator+(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Vector4f operator-(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Vector4f operator*(const Vector4f& a, float s)
{
    return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s);
}
inline float Dot(const Vector4f& a, const Vector4f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
/* Blends w along with the rest and does not clamp t. */
inline Vector4f Lerp(const Vector4f& a, const Vector4f& b, float t)
{
    return a + (b - a) * t;
}

#pragma once

#include "Runtime/Math/Vector3.h"

// Plane with normal n and distance d: the signed distance of p is n . p + d, positive in front.
class Plane
{
public:
    Vector3f normal;
    float distance;

    constexpr Plane() : normal(), distance(0.0f) {}
    constexpr Plane(const Vector3f& n, float d) : normal(n), distance(d) {}
    constexpr Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    const Vector3f& GetNormal() const { return normal; }
    float GetDistance() const { return distance; }
    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }

    void SetABCD(float a, float b, float c, float d)
    {
        normal.Set(a, b, c);
        distance = d;
    }
    // Plane through p facing along the unit normal n.
    void SetNormalAndPosition(const Vector3f& n, const Vector3f& p)
    {
        normal = n;
        distance = -Dot(n, p);
    }
    // Plane through three points, facing along (b - a) x (c - a) normalised.
    void Set3Points(const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        normal = ::Normalize(Cross(b - a, c - a));
        distance = -Dot(normal, a);
    }
    // Scales n and d so that n has unit length.
    void Normalize()
    {
        float inv = 1.0f / Magnitude(normal);
        normal *= inv;
        distance *= inv;
    }
};

static_assert(sizeof(Plane) == 16, "Plane is four floats");

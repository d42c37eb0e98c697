/*
 * Pairs a start point with a direction and evaluates points along them, without normalising the
 * direction or rejecting a zero one.
 */
#pragma once

#include "Runtime/Math/Vector3.h"

// Origin and direction; the direction need not be unit length.
class Ray
{
public:
    Vector3f m_Origin;
    Vector3f m_Direction;

    constexpr Ray() : m_Origin(), m_Direction(0.0f, 0.0f, 1.0f) {}
    constexpr Ray(const Vector3f& origin, const Vector3f& direction) : m_Origin(origin), m_Direction(direction) {}

    const Vector3f& GetOrigin() const { return m_Origin; }
    const Vector3f& GetDirection() const { return m_Direction; }
    void SetOrigin(const Vector3f& origin) { m_Origin = origin; }
    void SetDirection(const Vector3f& direction) { m_Direction = direction; }
    // t counts direction lengths, not distance: from the origin along (0, 0, 2), t = 1.5 gives (0,
    // 0, 3).
    Vector3f GetPoint(float t) const { return m_Origin + m_Direction * t; }
};

static_assert(sizeof(Ray) == 24, "Ray is two packed vectors");

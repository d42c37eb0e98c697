/*
 * Holds a centre and a radius as plain data, storing both as given without checking the radius's
 * sign.
 */
#pragma once

#include "Runtime/Math/Vector3.h"

// Centre (x, y, z) then radius.
class Sphere
{
public:
    Vector3f m_Center;
    float m_Radius;

    constexpr Sphere() : m_Center(), m_Radius(0.0f) {}
    constexpr Sphere(const Vector3f& center, float radius) : m_Center(center), m_Radius(radius) {}

    const Vector3f& GetCenter() const { return m_Center; }
    float GetRadius() const { return m_Radius; }
    void Set(const Vector3f& center, float radius)
    {
        m_Center = center;
        m_Radius = radius;
    }
};

// Three centre floats plus the radius fill 16 bytes; another data member would break this.
static_assert(sizeof(Sphere) == 16, "Sphere is four floats");

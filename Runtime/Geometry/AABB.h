#pragma once

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
struct Quaternionf;

// Axis-aligned box as a centre and non-negative half-sizes.
class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() : m_Center(), m_Extent() {}
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    Vector3f GetSize() const { return m_Extent * 2.0f; }
    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent)
    {
        m_Center = center;
        m_Extent = extent;
    }
    void SetMinMax(const Vector3f& minPoint, const Vector3f& maxPoint)
    {
        m_Extent = (maxPoint - minPoint) * 0.5f;
        m_Center = minPoint + m_Extent;
    }
    // Grows the box to contain p.
    void Encapsulate(const Vector3f& p);

    bool operator==(const AABB& b) const { return m_Center == b.m_Center && m_Extent == b.m_Extent; }
    bool operator!=(const AABB& b) const { return !(*this == b); }

    // The empty box: zero centre and zero extents.
    static const AABB zero;
};

inline constexpr AABB AABB::zero{};

// Axis-aligned box as a minimum and a maximum corner.
class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    // Starts empty (minimum +infinity, maximum -infinity).
    constexpr MinMaxAABB() : m_Min(Vector3f::infinityVec), m_Max(-kInfinity, -kInfinity, -kInfinity) {}
    constexpr MinMaxAABB(const Vector3f& minPoint, const Vector3f& maxPoint) : m_Min(minPoint), m_Max(maxPoint) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init()
    {
        m_Min = Vector3f::infinityVec;
        m_Max = -Vector3f::infinityVec;
    }
    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
    Vector3f GetSize() const { return m_Max - m_Min; }
    // False for the empty box (any minimum above its maximum).
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }

    void Encapsulate(const Vector3f& p)
    {
        m_Min = min(m_Min, p);
        m_Max = max(m_Max, p);
    }
    void Encapsulate(const MinMaxAABB& b)
    {
        m_Min = min(m_Min, b.m_Min);
        m_Max = max(m_Max, b.m_Max);
    }

    AABB ToAABB() const
    {
        AABB box;
        box.SetMinMax(m_Min, m_Max);
        return box;
    }

    bool operator==(const MinMaxAABB& b) const { return m_Min == b.m_Min && m_Max == b.m_Max; }
    bool operator!=(const MinMaxAABB& b) const { return !(*this == b); }
};

static_assert(sizeof(AABB) == 24 && sizeof(MinMaxAABB) == 24, "boxes are six packed floats");

// Centre transformed as a point; extent k = sum over j of |M(k, j) * e_j|.
void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out);
// The box around the eight transformed corners.
void TransformAABBByCorners(const AABB& in, const Matrix4x4f& m, AABB& out);
// The box around the eight transformed corners; in and out may be the same object.
void TransformMinMaxAABB(const MinMaxAABB& in, const Matrix4x4f& m, MinMaxAABB& out);
// The box rotated by q, then moved by position.
void RotateAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// The box expressed in the frame given by position and rotation.
void InverseRotateAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out);

// Corner i takes +extent on x for bit 0 of i, on y for bit 1, on z for bit 2.
void GetAABBCorners(const AABB& box, Vector3f outCorners[8]);
// Bottom ring (z = min) then top ring (z = max), each counter-clockwise from (min, min).
void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f outCorners[8]);

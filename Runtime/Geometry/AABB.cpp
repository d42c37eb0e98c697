/*
 * Moves axis-aligned boxes between coordinate frames and lists their corners. A box is re-fitted
 * in one of two ways: by summing absolute matrix terms times the extents, which needs no corners,
 * or by transforming eight corners and taking their minimum and maximum. The transforming and
 * rotating functions build their result in locals and write the output last.
 */
#include "Runtime/Geometry/AABB.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

void AABB::Encapsulate(const Vector3f& p)
{
    // A default AABB is a point at the origin, so growing one keeps the origin inside; a default
    // MinMaxAABB starts empty instead.
    SetMinMax(min(GetMin(), p), max(GetMax(), p));
}

void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out)
{
    Vector3f center = m.MultiplyPoint3(in.m_Center);
    const Vector3f& e = in.m_Extent;
    Vector3f extent;
    // Absolute values pick the corner farthest along each output axis. Extents (1, 1, 0) turned 45
    // degrees about z give 0.707 + 0.707 = 1.414 on x and y.
    for (int k = 0; k < 3; ++k)
        extent[k] = std::fabs(m.Get(k, 0) * e.x) + std::fabs(m.Get(k, 1) * e.y) + std::fabs(m.Get(k, 2) * e.z);
    out.m_Center = center;
    out.m_Extent = extent;
}

void TransformAABBByCorners(const AABB& in, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    GetAABBCorners(in, corners);
    Vector3f lo = Vector3f::infinityVec;
    Vector3f hi = -Vector3f::infinityVec;
    for (const Vector3f& c : corners)
    {
        Vector3f p = m.MultiplyPoint3(c);
        lo = min(lo, p);
        hi = max(hi, p);
    }
    out.m_Center = (lo + hi) * 0.5f;
    out.m_Extent = (hi - lo) * 0.5f;
}

void TransformMinMaxAABB(const MinMaxAABB& in, const Matrix4x4f& m, MinMaxAABB& out)
{
    Vector3f corners[8];
    GetMinMaxAABBCorners(in, corners);
    MinMaxAABB result;
    for (const Vector3f& c : corners)
        result.Encapsulate(m.MultiplyPoint3(c));
    out = result;
}

namespace
{
    void RotateCenterAndExtents(const AABB& in, const Matrix3x3f& r, const Vector3f& center, AABB& out)
    {
        Vector3f extent;
        for (int k = 0; k < 3; ++k)
            extent[k] = std::fabs(r.Get(k, 0) * in.m_Extent.x) + std::fabs(r.Get(k, 1) * in.m_Extent.y) +
                std::fabs(r.Get(k, 2) * in.m_Extent.z);
        out.m_Center = center;
        out.m_Extent = extent;
    }
}

void RotateAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix(rotation, r);
    RotateCenterAndExtents(in, r, r.MultiplyVector3(in.m_Center) + position, out);
}

void InverseRotateAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    // For a unit quaternion the conjugate is the inverse. The position is subtracted before
    // rotating, undoing RotateAABB's steps in reverse order.
    QuaternionToMatrix(Conjugate(rotation), r);
    RotateCenterAndExtents(in, r, r.MultiplyVector3(in.m_Center - position), out);
}

void GetAABBCorners(const AABB& box, Vector3f outCorners[8])
{
    for (int i = 0; i < 8; ++i)
    {
        Vector3f sign((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
        outCorners[i] = box.m_Center + Scale(sign, box.m_Extent);
    }
}

void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f outCorners[8])
{
    // The numbering differs from GetAABBCorners: corner 2 is (max, max, min) here but (min, max,
    // min) there.
    const Vector3f& lo = box.m_Min;
    const Vector3f& hi = box.m_Max;
    outCorners[0] = Vector3f(lo.x, lo.y, lo.z);
    outCorners[1] = Vector3f(hi.x, lo.y, lo.z);
    outCorners[2] = Vector3f(hi.x, hi.y, lo.z);
    outCorners[3] = Vector3f(lo.x, hi.y, lo.z);
    outCorners[4] = Vector3f(lo.x, lo.y, hi.z);
    outCorners[5] = Vector3f(hi.x, lo.y, hi.z);
    outCorners[6] = Vector3f(hi.x, hi.y, hi.z);
    outCorners[7] = Vector3f(lo.x, hi.y, hi.z);
}

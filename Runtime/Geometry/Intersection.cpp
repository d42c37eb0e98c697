/*
 * Tests boxes, spheres, planes, rays, segments and triangles against each other and measures a few
 * distances and areas, keeping no state between calls. The tests against plane sets reject a shape
 * once it lies wholly behind one plane, so a pass means that no single plane separates it, not
 * that it surely overlaps the enclosed volume. Planes can be passed as they are or first packed by
 * TransposePlanesForSIMD, whose return value is the count the transposed tests take. The
 * transformed-box test either moves the sphere into box space and reuses IntersectAABBSphere, or
 * measures gaps along the box's face normals in world space.
 */
#include "Runtime/Geometry/Intersection.h"

#include "Runtime/Math/Matrix4x4.h"

bool IsPointInAABB(const AABB& box, const Vector3f& p)
{
    for (int k = 0; k < 3; ++k)
        if (!(p[k] >= box.m_Center[k] - box.m_Extent[k] && p[k] <= box.m_Center[k] + box.m_Extent[k]))
            return false;
    return true;
}

bool IsAABBInsideAABB(const AABB& inner, const AABB& outer)
{
    Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int k = 0; k < 3; ++k)
        if (!(innerMin[k] >= outerMin[k] && innerMax[k] <= outerMax[k]))
            return false;
    return true;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(b.m_Center[k] - a.m_Center[k]) < a.m_Extent[k] + b.m_Extent[k]))
            return false;
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(b.m_Center[k] - a.m_Center[k]) <= a.m_Extent[k] + b.m_Extent[k]))
            return false;
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int k = 0; k < 3; ++k)
        if (a.m_Min[k] > b.m_Max[k] || a.m_Max[k] < b.m_Min[k])
            return false;
    return true;
}

bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!IntersectMinMaxAABB(a, b))
        return false;
    out.m_Min = max(a.m_Min, b.m_Min);
    out.m_Max = min(a.m_Max, b.m_Max);
    return true;
}

float SqrDistancePointAABB(const Vector3f& p, const AABB& box)
{
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        // Zero while p is within the extent on this axis, otherwise the overshoot: with centre 0
        // and extent 1, p = 3 gives max(3, 1) - 1 = 2 and adds 4 to the sum.
        float outside = FloatMax(std::fabs(p[k] - box.m_Center[k]), box.m_Extent[k]) - box.m_Extent[k];
        sum += outside * outside;
    }
    return sum;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // A sphere of radius 0 does not intersect even when its centre is inside the box, since 0 > 0
    // fails.
    return sphere.m_Radius * sphere.m_Radius > SqrDistancePointAABB(sphere.m_Center, box);
}

namespace
{
    // Signed distance of the box's farthest point in front of the plane.
    inline float BoxPlaneDistance(const AABB& box, const Plane& plane)
    {
        // Weighting the extents by |n| reaches the corner farthest along n without trying all
        // eight. For n = (0, 1, 0), d = 0, centre y = -2 and extent y = 1 the result is -1, wholly
        // behind.
        const Vector3f& n = plane.normal;
        const Vector3f& e = box.m_Extent;
        return Dot(n, box.m_Center) + plane.distance + std::fabs(n.x) * e.x + std::fabs(n.y) * e.y +
            std::fabs(n.z) * e.z;
    }
}

bool AABBIntersectsPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (BoxPlaneDistance(box, planes[i]) < 0.0f)
            return false;
    return true;
}

bool AABBIntersectsFrustum(const AABB& box, const Plane planes[6])
{
    return AABBIntersectsPlanes(box, planes, 6);
}

bool AABBIntersectsPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    int i = 0;
    // Stops after the highest set bit, so later planes are not read; mask 5 tests planes 0 and 2.
    // The bit != 0 check ends the loop when bit 31 is shifted out, where 0 <= mask would hold
    // forever.
    for (uint32_t bit = 1; bit != 0 && bit <= mask; bit <<= 1, ++i)
        if ((mask & bit) && BoxPlaneDistance(box, planes[i]) < 0.0f)
            return false;
    return true;
}

int TransposePlanesForSIMD(const Plane* planes, int count, math::float4* outBlocks)
{
    if (count < 1)
        return 0;
    int blocks = (count + 3) / 4;
    for (int b = 0; b < blocks; ++b)
    {
        math::float4* block = outBlocks + b * 4;
        for (int lane = 0; lane < 4; ++lane)
        {
            int index = b * 4 + lane;
            // Six planes make two blocks, and lanes 6 and 7 repeat plane 5. Repeating a plane
            // cannot change a test's outcome, whereas unset lanes could reject at random.
            const Plane& p = planes[index < count ? index : count - 1];
            block[0][lane] = p.normal.x;
            block[1][lane] = p.normal.y;
            block[2][lane] = p.normal.z;
            block[3][lane] = p.distance;
        }
    }
    return blocks * 4;
}

bool AABBIntersectsTransposedPlanes(const AABB& box, const math::float4* blocks, int count4)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    // Expects the padded count: the division drops a remainder, so passing 6 instead of 8 would
    // skip the second block.
    for (int b = 0; b < count4 / 4; ++b)
    {
        const math::float4* block = blocks + b * 4;
        for (int lane = 0; lane < 4; ++lane)
        {
            float nx = block[0][lane], ny = block[1][lane], nz = block[2][lane], d = block[3][lane];
            float dist = nx * c.x + ny * c.y + nz * c.z + d + std::fabs(nx) * e.x + std::fabs(ny) * e.y +
                std::fabs(nz) * e.z;
            if (dist < 0.0f)
                return false;
        }
    }
    return true;
}

bool SphereIntersectsTransposedPlanes(const Sphere& sphere, const math::float4* blocks, int count4)
{
    const Vector3f& c = sphere.m_Center;
    for (int b = 0; b < count4 / 4; ++b)
    {
        const math::float4* block = blocks + b * 4;
        for (int lane = 0; lane < 4; ++lane)
        {
            float dist = block[0][lane] * c.x + block[1][lane] * c.y + block[2][lane] * c.z + block[3][lane];
            // Comparing with the radius needs unit normals. The box test does not, because both of
            // its terms scale with the normal.
            if (dist < -sphere.m_Radius)
                return false;
        }
    }
    return true;
}

bool IntersectRayPlaneFront(const Ray& ray, const Plane& plane, float* t)
{
    // Negative when the ray runs against the normal, towards the front side. From y = 5 along (0,
    // -1, 0) to the plane y = 0 it is -1 and t is 5. t counts lengths of the ray's direction, and
    // is left unwritten on the early return.
    float denominator = Dot(plane.normal, ray.m_Direction);
    if (denominator > 0.0f || std::fabs(denominator) <= 1e-6f)
        return false;
    *t = (-Dot(plane.normal, ray.m_Origin) - plane.distance) / denominator;
    return *t > 0.0f;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* t)
{
    float denominator = Dot(plane.normal, ray.m_Direction);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    *t = (-Dot(plane.normal, ray.m_Origin) - plane.distance) / denominator;
    return *t > 0.0f;
}

float IntersectRayPlanesNearest(const Ray& ray, const Plane* planes, int count, int* outIndex)
{
    float nearest = -1.0f;
    int index = -1;
    for (int i = 0; i < count; ++i)
    {
        float t;
        // The index check admits the first hit, which could not beat the starting value of -1. On
        // equal t the lower index stays.
        if (IntersectRayPlaneFront(ray, planes[i], &t) && (index < 0 || t < nearest))
        {
            nearest = t;
            index = i;
        }
    }
    if (outIndex)
        *outIndex = index;
    return nearest;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* outPoint)
{
    Vector3f ab = b - a;
    float denominator = Dot(plane.normal, ab);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    float t = (-Dot(plane.normal, a) - plane.distance) / denominator;
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    *outPoint = a + ab * t;
    return true;
}

float DistanceBehindPlanes(const Vector3f& p, const Plane* planes, int count)
{
    float closest = -kInfinity;
    bool behindAny = false;
    for (int i = 0; i < count; ++i)
    {
        float s = planes[i].GetDistanceToPoint(p);
        // Distances -3, -1 and 2 move closest to -3 and then to -1, giving a result of 1.
        if (s < 0.0f && s > closest)
        {
            closest = s;
            behindAny = true;
        }
    }
    return behindAny ? -closest : 0.0f;
}

float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return Magnitude(Cross(b - a, c - a)) * 0.5f;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT)
{
    Vector3f e1 = b - a;
    Vector3f e2 = c - a;
    Vector3f pv = Cross(ray.m_Direction, e2);
    // Near zero when the ray is parallel to the triangle or the triangle is degenerate. Its sign
    // depends on the side the ray comes from, and dividing by the signed value makes both sides
    // work.
    float det = Dot(e1, pv);
    if (std::fabs(det) < 1e-6f)
        return false;
    float invDet = 1.0f / det;
    Vector3f tv = ray.m_Origin - a;
    // u and v are the weights of b and c at the hit, so the point is inside while both are at
    // least 0 and their sum is at most 1.
    float u = Dot(tv, pv) * invDet;
    if (u < 0.0f || u > 1.0f)
        return false;
    Vector3f qv = Cross(tv, e1);
    float v = Dot(ray.m_Direction, qv) * invDet;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    float t = Dot(e2, qv) * invDet;
    if (t < 0.0f)
        return false;
    if (outT)
        *outT = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return IntersectRayTriangle(ray, a, b, c, nullptr);
}

Vector2f ClosestPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    Vector2f dir = b - a;
    float length = Magnitude(dir);
    // For a shorter segment dir stays unnormalised, and t is clamped to that tiny length, so the
    // result stays practically at a without a division by zero.
    if (length > 1e-5f)
        dir = dir / length;
    float t = clamp(Dot(p - a, dir), 0.0f, length);
    return a + dir * t;
}

bool IntersectSegmentLine2D(const Vector2f& p0, const Vector2f& p1, const Vector2f& q0, const Vector2f& q1,
    Vector2f* outPoint)
{
    Vector2f dp = p1 - p0;
    Vector2f dq = q1 - q0;
    float den = dq.y * dp.x - dq.x * dp.y;
    if (std::fabs(den) <= 1e-6f)
        return false;
    float t = ((q0.x - p0.x) * dq.y - dq.x * (q0.y - p0.y)) / den;
    // The tolerance keeps hits at the segment's ends from being lost to rounding, so the point may
    // lie slightly beyond p0 or p1.
    if (!(t >= -1e-5f && t <= 1.0f + 1e-5f))
        return false;
    *outPoint = p0 + dp * t;
    return true;
}

bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& m, int mode, const Sphere& worldSphere)
{
    const float r = worldSphere.m_Radius;
    if ((mode & 2) == 0)
    {
        float s = mode == 0 ? 1.0f : 1.0f / m.GetAxisXLength();
        Vector3f relative = worldSphere.m_Center - m.GetPosition();
        Vector3f local;
        // The dot product carries the scale once and the local coordinate needs it divided out
        // once more, hence s twice. At scale 2, a sphere 4 units along x gives 8 * 0.25 = 2.
        for (int k = 0; k < 3; ++k)
            local[k] = Dot(relative, m.GetAxis(k)) * s * s;
        return IntersectAABBSphere(localBox, Sphere(local, r * s));
    }

    Vector3f worldCenter = m.MultiplyPoint3(localBox.m_Center);
    Vector3f delta = worldSphere.m_Center - worldCenter;
    if (SqrMagnitude(delta) < r * r)
        return true;

    Vector3f axis[3], unit[3];
    float length[3];
    for (int k = 0; k < 3; ++k)
    {
        axis[k] = m.GetAxis(k);
        length[k] = Magnitude(axis[k]);
        unit[k] = length[k] > 0.0f ? axis[k] / length[k] : axis[k];
    }

    float skew = 0.0f;
    for (int k = 0; k < 3; ++k)
        skew = FloatMax(skew, std::fabs(Dot(unit[k], unit[(k + 1) % 3])));

    Vector3f n[3];
    float h[3];
    const bool skewed = skew > 1e-4f;
    // Under shear the face normals differ from the edge axes, so each half-thickness is the edge
    // projected on its normal. With x = (1, 0, 0) and y = (1, 1, 0), the x faces have the normal
    // (0.707, -0.707, 0), and extent 1 gives 0.707.
    if (skewed)
    {
        // Dual axes: the rows of the inverse of the unit-axis basis.
        Matrix4x4f basis, inverse;
        basis.SetBasis(unit[0], unit[1], unit[2]);
        InvertMatrix3x4(basis, inverse);
        for (int k = 0; k < 3; ++k)
        {
            Vector3f row(inverse.Get(k, 0), inverse.Get(k, 1), inverse.Get(k, 2));
            float len = Magnitude(row);
            // A zero normal makes both h and the gap below zero, so this axis cannot reject the
            // sphere.
            n[k] = len > 1e-5f ? row / len : Vector3f::zero;
            h[k] = std::fabs(localBox.m_Extent[k] * Dot(axis[k], n[k]));
        }
    }
    else
    {
        for (int k = 0; k < 3; ++k)
        {
            n[k] = unit[k];
            h[k] = localBox.m_Extent[k] * length[k];
        }
    }

    float g[3];
    for (int k = 0; k < 3; ++k)
        g[k] = FloatMax(std::fabs(Dot(delta, n[k])) - std::fabs(h[k]), 0.0f);

    // Skewed normals are not perpendicular, so their gaps cannot be summed as squares. The largest
    // gap never exceeds the true distance, so this may accept a near miss at an edge: gaps 3, 4, 0
    // with r = 4.5 pass here but fail below, as 25 > 20.25.
    if (skewed)
        return FloatMax(g[0], FloatMax(g[1], g[2])) < r;
    return g[0] * g[0] + g[1] * g[1] + g[2] * g[2] < r * r;
}

/*
 * Computes frustum and light volumes, clips polygons, and fits or tests bounding shapes.
 * Eight-corner arrays share one layout, the near ring in 0 to 3 and the far ring in 4 to 7, with i
 * and i + 4 on the same edge; slicing, sphere fitting and the face table all depend on it. The
 * shadow caster region clips the faces of a slice by the scene box, one plane at a time, then
 * extends the surviving vertices towards the light.
 */
#include "Runtime/Geometry/FrustumGeometry.h"

#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

namespace
{
    // Ring z = -1, then ring z = 1, both in the order that GetMinMaxAABBCorners uses. Reordering
    // these entries breaks the pairing of corner i with corner i + 4.
    const Vector3f kUnitCubeCorners[8] = {
        {-1, -1, -1},
        {1, -1, -1},
        {1, 1, -1},
        {-1, 1, -1},
        {-1, -1, 1},
        {1, -1, 1},
        {1, 1, 1},
        {-1, 1, 1},
    };
}

void GetFrustumCorners(const Matrix4x4f& m, Vector3f outCorners[8])
{
    for (int i = 0; i < 8; ++i)
    {
        Vector4f p = m.MultiplyVector4(Vector4f(kUnitCubeCorners[i], 1.0f));
        // A corner whose w is almost zero has no finite position, so it becomes the zero vector
        // rather than infinity or NaN.
        if (std::fabs(p.w) > 1e-7f)
            outCorners[i] = Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
        else
            outCorners[i] = Vector3f::zero;
    }
}

void GetFrustumSliceCorners(const Vector3f corners[8], Vector3f outSlice[8], float a, float b)
{
    for (int i = 0; i < 4; ++i)
    {
        // a and b are fractions of the way from near to far: with depths 0 and 10, a = 0.2 and b =
        // 0.5 give a slice from 2 to 5. Both corners are copied before anything is written, so
        // outSlice may be the same array as corners.
        Vector3f nearCorner = corners[i];
        Vector3f farCorner = corners[i + 4];
        outSlice[i] = nearCorner * (1.0f - a) + farCorner * a;
        outSlice[i + 4] = nearCorner * (1.0f - b) + farCorner * b;
    }
}

void CalculateSpotLightPyramid(const Matrix4x4f& m, Vector3f outPoints[5], float range, float k)
{
    // h is the half-width of the square base at distance range, so k acts as the cotangent of the
    // half-angle and must not be zero. Range 10 with k = 2 gives a base reaching 5 to each side.
    float h = range / k;
    outPoints[0] = m.GetPosition();
    outPoints[1] = m.MultiplyPoint3(Vector3f(-h, -h, range));
    outPoints[2] = m.MultiplyPoint3(Vector3f(h, -h, range));
    outPoints[3] = m.MultiplyPoint3(Vector3f(h, h, range));
    outPoints[4] = m.MultiplyPoint3(Vector3f(-h, h, range));
}

namespace
{
    // One clip pass of a homogeneous polygon against value(v) >= 0. A polygon of n vertices gives
    // at most 2n.
    template<typename ValueFn>
    int ClipHomogeneous(const Vector4f* in, int count, Vector4f* out, ValueFn value)
    {
        int outCount = 0;
        for (int i = 0; i < count; ++i)
        {
            const Vector4f& a = in[i];
            const Vector4f& b = in[(i + 1) % count];
            float sa = value(a);
            float sb = value(b);
            if (sa >= 0.0f)
                out[outCount++] = a;
            // The strict test means a vertex exactly on the boundary is emitted once, by the test
            // above, and adds no crossing. With sa = 3 and sb = -1 the crossing lies 3 / 4 of the
            // way from a to b.
            if (sa * sb < 0.0f)
                out[outCount++] = a + (b - a) * (sa / (sa - sb));
        }
        return outCount;
    }
}

void GetPolygonsNDCBounds(const Vector3f* vertices, const uint8_t* vertexCounts, int polygonCount, const Matrix4x4f& m,
    MinMaxAABB& outBounds)
{
    // Vertex counts are bytes, so one polygon has at most 255 vertices and each pass can at most
    // double them.
    Vector4f projected[255];
    Vector4f clippedW[510];
    Vector4f clippedZ[1020];

    Vector3f lo = Vector3f::infinityVec;
    Vector3f hi = -Vector3f::infinityVec;
    const Vector3f* polygon = vertices;
    for (int p = 0; p < polygonCount; ++p)
    {
        int count = vertexCounts[p];
        for (int i = 0; i < count; ++i)
            projected[i] = m.MultiplyVector4(Vector4f(polygon[i], 1.0f));
        polygon += count;

        // Clipping comes before the divide by w, because dividing a point with negative w would
        // mirror it to the wrong side. The second pass keeps z >= -w, the near side of the NDC
        // cube. An empty polygon passes through both as a count of zero.
        int countW = ClipHomogeneous(projected, count, clippedW, [](const Vector4f& v) { return v.w; });
        int countZ = ClipHomogeneous(clippedW, countW, clippedZ, [](const Vector4f& v) { return v.z + v.w; });
        for (int i = 0; i < countZ; ++i)
        {
            const Vector4f& v = clippedZ[i];
            Vector3f ndc(v.x / v.w, v.y / v.w, v.z / v.w);
            lo = min(lo, ndc);
            hi = max(hi, ndc);
        }
    }

    // Only w and near z were clipped, so the bounds can reach past the cube on the other sides. If
    // they miss it on one axis, for example with a lowest x of 1.2, the result is the empty box,
    // for which IsValid returns false.
    for (int k = 0; k < 3; ++k)
    {
        // Also catches the case where nothing remains (minimum +inf, maximum -inf), and NaN.
        if (!(lo[k] <= 1.0f && hi[k] >= -1.0f))
        {
            outBounds.Init();
            return;
        }
    }
    // Cuts the overhang off: x from -3 to 0.5 becomes -1 to 0.5.
    outBounds.m_Min = max(lo, -Vector3f::one);
    outBounds.m_Max = min(hi, Vector3f::one);
}

bool ClipPolygonByPlane(int vertexCount, const Vector3f* vertices, const Plane& plane, int& outCount,
    Vector3f* outVertices, int& capCount, Vector3f* capPoints)
{
    // outCount restarts for each polygon, but capCount does not: crossings are appended so that a
    // caller can gather them over many polygons, and it must set capCount to zero first.
    // outVertices must not overlap vertices, which are still being read while it is filled.
    outCount = 0;
    if (vertexCount < 3)
        return false;

    for (int i = 0; i < vertexCount; ++i)
    {
        const Vector3f& a = vertices[i];
        const Vector3f& b = vertices[(i + 1) % vertexCount];
        bool aInside = plane.GetDistanceToPoint(a) >= 0.0f;
        bool bInside = plane.GetDistanceToPoint(b) >= 0.0f;
        // The crossing is written before b, which keeps the outline in order. A square from -1 to
        // 1 clipped to x >= 0 yields two crossings and its two right-hand corners, so outCount is
        // 4 and capCount grows by 2.
        if (aInside != bInside)
        {
            Vector3f crossing;
            if (IntersectSegmentPlane(a, b, plane, &crossing))
            {
                outVertices[outCount++] = crossing;
                capPoints[capCount++] = crossing;
            }
        }
        if (bInside)
            outVertices[outCount++] = b;
    }
    return outCount > 0;
}

void CalculateFrustumSliceBoundingSphere(const Vector3f c[8], Vector3f& outCenter, float& outRadius)
{
    // p5 and p7 are opposite corners of the far ring; p0 and p3 share an edge of the near ring. In
    // a slice symmetric about its axis, a centre on that axis is equally far from all corners of a
    // ring, so these four stand for all eight.
    const Vector3f& p0 = c[0];
    const Vector3f& p3 = c[3];
    const Vector3f& p5 = c[5];
    const Vector3f& p7 = c[7];

    // First candidate: the sphere with the far diagonal as its diameter. With far half-sizes 3 and
    // 4 the radius is 5; near half-sizes 1.5 and 2 at a depth 4 away give a squared distance of
    // 22.25, below 25, so it is accepted.
    Vector3f center = (p5 + p7) * 0.5f;
    float sqrRadius = SqrMagnitude(p7 - center);
    if (SqrMagnitude(p0 - center) <= sqrRadius && SqrMagnitude(p3 - center) <= sqrRadius)
    {
        outCenter = center;
        outRadius = std::sqrt(sqrRadius);
        return;
    }

    center = (p0 + p3) * 0.5f;
    sqrRadius = SqrMagnitude(p3 - center);
    if (SqrMagnitude(p5 - center) <= sqrRadius && SqrMagnitude(p7 - center) <= sqrRadius)
    {
        outCenter = center;
        outRadius = std::sqrt(sqrRadius);
        return;
    }

    // Otherwise the sphere passes through all four points, which must not lie in one plane.
    const Vector3f points[4] = {p0, p3, p5, p7};
    CalculateCircumsphere(points, outCenter, outRadius);
}

void CalculateCircumsphere(const Vector3f p[4], Vector3f& outCenter, float& outRadius)
{
    // Cramer's rule for the sphere equation, linear in the centre and one constant: dx, dy and dz
    // are rows with one column replaced by the squared length. Doubles limit the digits lost when
    // large, nearly equal products cancel.
    double rows[4][4], dx[4][4], dy[4][4], dz[4][4], e[4][4];
    for (int i = 0; i < 4; ++i)
    {
        double x = p[i].x, y = p[i].y, z = p[i].z;
        double r2 = x * x + y * y + z * z;
        double base[4] = {x, y, z, 1.0};
        for (int c = 0; c < 4; ++c)
        {
            rows[i][c] = base[c];
            dx[i][c] = c == 0 ? r2 : base[c];
            dy[i][c] = c == 1 ? r2 : base[c];
            dz[i][c] = c == 2 ? r2 : base[c];
        }
        e[i][0] = r2;
        e[i][1] = x;
        e[i][2] = y;
        e[i][3] = z;
    }
    double a = Determinant4x4(rows);
    // a is zero when the four points are coplanar, and then no finite centre exists, so callers
    // must pass points that span a volume.
    double scale = 0.5 / a;
    Vector3f center(static_cast<float>(Determinant4x4(dx) * scale), static_cast<float>(Determinant4x4(dy) * scale),
        static_cast<float>(Determinant4x4(dz) * scale));
    outCenter = center;
    // The term is subtracted because e has the squared lengths in its first column instead of its
    // last, which flips the determinant's sign. For the origin and the points at 2 on each axis,
    // the centre is (1, 1, 1), e gives 0 and the radius is the square root of 3.
    outRadius = std::sqrt(static_cast<float>(SqrMagnitude(center) - Determinant4x4(e) / a));
}

bool IsCapsuleInsideSphere(const Vector3f& end0, const Vector3f& end1, float capsuleRadius, const Sphere& sphere)
{
    // Each end's sphere lies inside when |end - centre| + r < R. (Comparing R^2 with
    // r^2 + |end - centre|^2 instead would accept capsules that poke out of the sphere.)
    float room = sphere.m_Radius - capsuleRadius;
    // Must come before squaring, which would turn a negative room into a positive limit. The
    // negated form also rejects NaN.
    if (!(room > 0.0f))
        return false;
    float roomSqr = room * room;
    if (!(roomSqr > SqrMagnitude(end0 - sphere.m_Center)))
        return false;
    // Testing the two ends is enough, since a sphere is convex and so holds everything between
    // them. With radii 10 and 3 the room is 7, so an end 8 from the centre fails.
    return roomSqr > SqrMagnitude(end1 - sphere.m_Center);
}

void GetMinMaxAABBInwardPlanes(const MinMaxAABB& box, Plane outPlanes[6])
{
    // Normals point into the box, so distances are positive inside: a minimum y of 2 gives a point
    // at y = 5 the distance 3.
    outPlanes[0] = Plane(0, 1, 0, -box.m_Min.y);
    outPlanes[1] = Plane(0, -1, 0, box.m_Max.y);
    outPlanes[2] = Plane(1, 0, 0, -box.m_Min.x);
    outPlanes[3] = Plane(-1, 0, 0, box.m_Max.x);
    outPlanes[4] = Plane(0, 0, 1, -box.m_Min.z);
    outPlanes[5] = Plane(0, 0, -1, box.m_Max.z);
}

namespace
{
    // Working limits of the caster region: six quadrilaterals clipped by six planes stay far below.
    constexpr int kMaxRegionPolygons = 128;
    constexpr int kMaxRegionVertices = 256;
    // A cap's point count is stored in a uint8_t, so this cannot be raised above 255 without
    // widening PolygonSet::counts.
    constexpr int kMaxCapPoints = 255;

    // Polygons packed back to back: counts holds the size of each, and a polygon's start is found
    // by adding up the counts before it. The arrays are uninitialised beyond the two totals.
    struct PolygonSet
    {
        int polygonCount = 0;
        int vertexCount = 0;
        uint8_t counts[kMaxRegionPolygons];
        Vector3f vertices[kMaxRegionVertices];
    };

    // Box faces of a frustum slice, as corner indices.
    const int kSliceFaces[6][4] = {
        {0, 1, 2, 3},
        {7, 6, 5, 4},
        {0, 3, 7, 4},
        {1, 5, 6, 2},
        {4, 5, 1, 0},
        {6, 7, 3, 2},
    };

    // Follows p - t * direction (t >= 0) through the slabs of the box in the order z, y, x and
    // returns the exit point; false when the ray misses the box.
    bool ExitPointTowardsLight(const Vector3f& p, const Vector3f& direction, const MinMaxAABB& box, Vector3f& outPoint)
    {
        float t0 = 0.0f;
        float t1 = 1e30f;
        for (int axis = 2; axis >= 0; --axis)
        {
            float d = direction[axis];
            if (std::fabs(d) <= 1e-10f)
            {
                // The ray does not move along this axis, so it either stays within the slab or
                // never enters it; dividing by d would be meaningless.
                if (p[axis] < box.m_Min[axis] || p[axis] > box.m_Max[axis])
                    return false;
                continue;
            }
            // p[axis] - t * d stays within [min, max].
            float ta = (p[axis] - box.m_Min[axis]) / d;
            float tb = (p[axis] - box.m_Max[axis]) / d;
            // The sign of d decides which side is met first, so the pair is sorted. With p = 5, a
            // slab from 0 to 10 and d = 1, ta = 5 and tb = -5 are swapped, and the exit at t = 5
            // is at 0, against the light's direction.
            if (ta > tb)
            {
                float t = ta;
                ta = tb;
                tb = t;
            }
            t0 = FloatMax(t0, ta);
            t1 = FloatMin(t1, tb);
            if (t0 > t1)
                return false;
        }
        if (!(t1 >= 0.0f))
            return false;
        outPoint = p - direction * t1;
        return true;
    }
}

void CalculateShadowCasterRegion(const Vector3f sliceCorners[8], const Vector3f& lightDirection,
    const MinMaxAABB& sceneBounds, dynamic_array<Vector3f>& outPoints)
{
    // Cleared first, so the early return for a slice that misses the scene box leaves an empty
    // list.
    outPoints.clear();

    PolygonSet sets[2];
    PolygonSet* current = &sets[0];
    PolygonSet* next = &sets[1];
    for (const auto& face : kSliceFaces)
    {
        for (int k = 0; k < 4; ++k)
            current->vertices[current->vertexCount++] = sliceCorners[face[k]];
        current->counts[current->polygonCount++] = 4;
    }

    Plane planes[6];
    GetMinMaxAABBInwardPlanes(sceneBounds, planes);

    int producedVertices = 0;
    Vector3f caps[kMaxCapPoints];
    for (int planeIndex = 0; planeIndex < 6; ++planeIndex)
    {
        next->polygonCount = 0;
        next->vertexCount = 0;
        int capCount = 0;
        const Vector3f* polygon = current->vertices;
        for (int p = 0; p < current->polygonCount; ++p)
        {
            int count = current->counts[p];
            const Vector3f* source = polygon;
            // Advanced before the capacity check, so skipping a polygon still leaves the pointer
            // at the start of the next one.
            polygon += count;
            // Never overrun the working buffers (a clipped polygon of n vertices has at most 2n).
            if (next->vertexCount + 2 * count > kMaxRegionVertices || capCount + count > kMaxCapPoints ||
                next->polygonCount + 2 > kMaxRegionPolygons)
                continue;
            int outCount;
            if (ClipPolygonByPlane(count, source, planes[planeIndex], outCount, next->vertices + next->vertexCount,
                    capCount, caps))
            {
                next->counts[next->polygonCount++] = static_cast<uint8_t>(outCount);
                next->vertexCount += outCount;
                producedVertices += outCount;
            }
        }
        if (next->polygonCount == 0)
            return;

        // Cutting opens a hole in the surface, and the crossings are added as a polygon so that
        // later planes can clip that side too. They are in the order found, not sorted round the
        // outline, and an edge shared by two faces contributes its point twice. The last plane
        // needs no cap: its crossings are already among the clipped vertices.
        if (planeIndex < 5 && capCount > 0 && next->vertexCount + capCount <= kMaxRegionVertices)
        {
            for (int i = 0; i < capCount; ++i)
                next->vertices[next->vertexCount + i] = caps[i];
            next->counts[next->polygonCount++] = static_cast<uint8_t>(capCount);
            next->vertexCount += capCount;
            producedVertices += capCount;
        }

        PolygonSet* t = current;
        current = next;
        next = t;
    }

    // producedVertices sums all passes, so it is at least the final vertex count, and each final
    // vertex adds at most two points.
    outPoints.reserve(2 * producedVertices);
    for (int i = 0; i < current->vertexCount; ++i)
    {
        const Vector3f& v = current->vertices[i];
        outPoints.push_back(v);
        Vector3f exit;
        // The exit point carries the region up to the box side facing the light, taking in casters
        // between the slice and the light.
        if (ExitPointTowardsLight(v, lightDirection, sceneBounds, exit))
            outPoints.push_back(exit);
    }
}

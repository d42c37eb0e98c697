/*
 * Redoes in engine code the steps by which Box2D turns points into a polygon: welding close
 * points, wrapping a hull around the rest and summing its area. MakeValidPolygon2D removes bad
 * corners first and then passes its result through Box2DPolygonHull, so both share Weld, GiftWrap
 * and CentroidArea. ComputeShapeMass2D makes the same area sum on a finished polygon before it
 * calls ComputeMass. Failures are reported as false, a zero count or zero mass.
 */
#include "Modules/Physics2D/Physics2DShapes.h"

#include <cmath>

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_common.h>
#include <box2d/b2_polygon_shape.h>

namespace
{
    const float kBox2DWeldDistanceSquared = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    const float kCollinearArea = 0.00001f;
    // 2^-46 and 2^-23.
    const float kMinEdgeLengthSquared = 1.4210855e-14f;
    const float kMinArea = 1.1920929e-7f;

    // Box2D's welding: keeps the first of points closer than its weld distance.
    int Weld(const b2Vec2* points, int count, b2Vec2* out)
    {
        int kept = 0;
        for (int i = 0; i < count; ++i)
        {
            // A point is compared with the kept points, not with dropped ones, so the input order
            // matters. With a weld distance of 0.0025, points at x = 0, 0.002 and 0.004 keep the
            // first and the third.
            const b2Vec2 v = points[i];
            bool unique = true;
            for (int j = 0; j < kept; ++j)
            {
                if (b2DistanceSquared(v, out[j]) < kBox2DWeldDistanceSquared)
                {
                    unique = false;
                    break;
                }
            }
            if (unique)
                out[kept++] = v;
        }
        return kept;
    }

    // Box2D's gift wrapping from the rightmost point (lowest y on ties), in the same operations;
    // 0 when the wrap does not close within the vertex limit.
    int GiftWrap(const b2Vec2* ps, int n, int* hull)
    {
        int i0 = 0;
        float x0 = ps[0].x;
        for (int i = 1; i < n; ++i)
        {
            const float x = ps[i].x;
            // The start must be a true corner of the hull, because the wrap ends when it comes
            // back to it. Of (1, 1) and (1, 0) the second is taken.
            if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
            {
                i0 = i;
                x0 = x;
            }
        }
        int m = 0;
        int ih = i0;
        for (;;)
        {
            // Rounding can keep the wrap from returning to i0; this limit ends the loop and keeps
            // hull within its array.
            if (m >= b2_maxPolygonVertices)
                return 0;
            hull[m] = ih;
            int ie = 0;
            for (int j = 1; j < n; ++j)
            {
                // The candidate may be the current corner itself, which would make r a zero vector
                // and each cross product zero.
                if (ie == ih)
                {
                    ie = j;
                    continue;
                }
                const b2Vec2 r = ps[ie] - ps[hull[m]];
                const b2Vec2 v = ps[j] - ps[hull[m]];
                const float c = b2Cross(r, v);
                // A negative cross product puts j to the right of the candidate edge, so taking it
                // leaves the points on the left and the hull counterclockwise. From (1, 0) with
                // candidate (0, 0), the point (1, 1) gives -1 and replaces it.
                if (c < 0.0f)
                    ie = j;
                // On a straight line the farther point wins, which skips the points between.
                if (c == 0.0f && v.LengthSquared() > r.LengthSquared())
                    ie = j;
            }
            ++m;
            ih = ie;
            if (ie == i0)
                break;
        }
        return m;
    }

    // Box2D's centroid area, summed from the first vertex.
    float CentroidArea(const b2Vec2* vs, int count)
    {
        // Working relative to the first vertex keeps the products small for a polygon far from the
        // origin. The unit square sums 0 + 0.5 + 0.5 + 0 = 1; the first and last triangles are
        // flat.
        const b2Vec2 s = vs[0];
        float area = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const b2Vec2 p1 = vs[0] - s;
            const b2Vec2 p2 = vs[i] - s;
            const b2Vec2 p3 = i + 1 < count ? vs[i + 1] - s : vs[0] - s;
            const b2Vec2 e1 = p2 - p1;
            const b2Vec2 e2 = p3 - p1;
            const float d = b2Cross(e1, e2);
            area += 0.5f * d;
        }
        return area;
    }

    bool IsFinite(const b2Vec2& v)
    {
        return std::isfinite(v.x) && std::isfinite(v.y);
    }
}

int Box2DPolygonHull(const b2Vec2* points, int count, b2Vec2* vertices)
{
    if (count < 3 || count > b2_maxPolygonVertices)
        return 0;
    b2Vec2 ps[b2_maxPolygonVertices];
    const int n = Weld(points, count, ps);
    if (n < 3)
        return 0;
    int hull[b2_maxPolygonVertices];
    const int m = GiftWrap(ps, n, hull);
    if (m < 3)
        return 0;
    for (int i = 0; i < m; ++i)
        vertices[i] = ps[hull[i]];
    for (int i = 0; i < m; ++i)
    {
        const b2Vec2 edge = vertices[i + 1 < m ? i + 1 : 0] - vertices[i];
        // Written as a negated comparison so that a NaN length fails too.
        if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon))
            return 0;
    }
    return CentroidArea(vertices, m) > b2_epsilon ? m : 0;
}

bool MakeValidPolygon2D(const b2Vec2* points, int count, b2Vec2* out, int& outCount)
{
    outCount = 0;
    if (count < 3 || count > b2_maxPolygonVertices)
        return false;
    // This must come before welding: a distance to a NaN point compares false, so Weld would keep
    // the point.
    for (int i = 0; i < count; ++i)
        if (!IsFinite(points[i]))
            return false;
    b2Vec2 ps[b2_maxPolygonVertices];
    const int n = Weld(points, count, ps);
    if (n < 3)
        return false;
    int hull[b2_maxPolygonVertices];
    int m = GiftWrap(ps, n, hull);
    if (m < 3)
        return false;
    b2Vec2 hp[b2_maxPolygonVertices];
    for (int i = 0; i < m; ++i)
        hp[i] = ps[hull[i]];

    // Drop collinear points, one at a time, until every corner has area.
    for (bool dropped = true; dropped && m >= 3;)
    {
        dropped = false;
        for (int i = 0; i < m; ++i)
        {
            const b2Vec2 previous = hp[i == 0 ? m - 1 : i - 1];
            const b2Vec2 next = hp[i + 1 < m ? i + 1 : 0];
            // The triangle of a corner and its two neighbours measures how far it sticks out.
            // Corner (1, 0) between (0, 0) and (2, 0) has area 0 and goes.
            if (0.5f * b2Cross(hp[i] - previous, next - previous) < kCollinearArea)
            {
                for (int k = i; k + 1 < m; ++k)
                    hp[k] = hp[k + 1];
                --m;
                dropped = true;
                // Removing a corner changes its neighbours' triangles, so the scan starts over. It
                // ends because m falls each time.
                break;
            }
        }
    }
    if (m < 3)
        return false;
    for (int i = 0; i < m; ++i)
        if ((hp[i + 1 < m ? i + 1 : 0] - hp[i]).LengthSquared() <= kMinEdgeLengthSquared)
            return false;
    const float area = CentroidArea(hp, m);
    if (!std::isfinite(area) || !(area > kMinArea))
        return false;
    // Box2D welds and wraps the points again, and may drop a nearly collinear one: hand it the
    // polygon it will make, checked as it checks it.
    b2Vec2 vertices[b2_maxPolygonVertices];
    const int made = Box2DPolygonHull(hp, m, vertices);
    // The polygon must keep its vertex count when it is wrapped once more. hp is no longer needed
    // here and serves as scratch space.
    if (made < 3 || Box2DPolygonHull(vertices, made, hp) != made)
        return false;
    // out is written after the last check, so a failed call leaves it untouched with outCount at
    // 0.
    for (int i = 0; i < made; ++i)
        out[i] = vertices[i];
    outCount = made;
    return true;
}

void ComputeShapeMass2D(const b2Shape& shape, float density, b2MassData& out)
{
    // Zeroed first, so that the early returns below report no mass.
    out.mass = 0.0f;
    out.center.SetZero();
    out.I = 0.0f;
    if (shape.GetType() == b2Shape::e_circle)
    {
        shape.ComputeMass(&out, density);
        return;
    }
    if (shape.GetType() != b2Shape::e_polygon)
        return;
    // Box2D asserts on a polygon whose area it finds too small: its area sum, done first.
    const b2PolygonShape& polygon = static_cast<const b2PolygonShape&>(shape);
    const int count = polygon.m_count;
    if (count < 3)
        return;
    const b2Vec2 s = polygon.m_vertices[0];
    float area = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const b2Vec2 e1 = polygon.m_vertices[i] - s;
        const b2Vec2 e2 = (i + 1 < count ? polygon.m_vertices[i + 1] : polygon.m_vertices[0]) - s;
        area += 0.5f * b2Cross(e1, e2);
    }
    if (!(area > b2_epsilon))
        return;
    polygon.ComputeMass(&out, density);
}

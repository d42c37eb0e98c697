/*
 * Computes distances, nearest points, triangle heights and clip ranges, most of them on x-z alone
 * with y left out or interpolated. The functions keep no state and do not call one another, so
 * they need no order of calls. Further results come back through reference parameters, and after a
 * false return these may be untouched or only partly narrowed. The polygon clip expects a convex
 * outline wound so that its inner side gives a non-negative numerator.
 */
#include "Modules/AI/NavMesh/NavMeshGeometry.h"

#include <cmath>

float DistancePtSegSqr2D(const Vector3f& p, const Vector3f& a, const Vector3f& b, float& t)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float d = dx * dx + dz * dz;
    t = d > 0.0f ? (dx * (p.x - a.x) + dz * (p.z - a.z)) / d : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float ex = a.x + t * dx - p.x;
    const float ez = a.z + t * dz - p.z;
    return ex * ex + ez * ez;
}

float DistancePtSegSqr3D(const Vector3f& p, const Vector3f& a, const Vector3f& b, float& t)
{
    const Vector3f d = b - a;
    const float len = Dot(d, d);
    t = len > 0.0f ? Dot(p - a, d) / len : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return SqrMagnitude(a + d * t - p);
}

// Solves p - a = u * (c - a) + v * (b - a) in x-z, so u weighs c and v weighs b. With a = (0, 0,
// 0), b = (0, 2, 1), c = (1, 4, 0) and p at x = z = 0.25, both are 0.25 and height is 1.5. The
// epsilon is a share of the triangle, not a distance, and lets points on a shared edge pass
// despite rounding.
bool ClosestHeightPointTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c,
    float& height)
{
    const float ex = c.x - a.x, ez = c.z - a.z;
    const float fx = b.x - a.x, fz = b.z - a.z;
    const float gx = p.x - a.x, gz = p.z - a.z;
    const float ee = ex * ex + ez * ez;
    const float ef = ex * fx + ez * fz;
    const float ff = fx * fx + fz * fz;
    const float eg = ex * gx + ez * gz;
    const float fg = fx * gx + fz * gz;
    const float denominator = ee * ff - ef * ef;
    if (denominator == 0.0f)
        return false;
    const float inv = 1.0f / denominator;
    const float u = (ff * eg - ef * fg) * inv;
    const float v = (ee * fg - ef * eg) * inv;
    const float epsilon = 1e-4f;
    if (v >= -epsilon && u >= -epsilon && u + v <= 1.0f + epsilon)
    {
        height = a.y + u * (c.y - a.y) + v * (b.y - a.y);
        return true;
    }
    return false;
}

Vector3f ClosestPtPointTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f ab = b - a, ac = c - a, ap = p - a;
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const Vector3f bp = p - b;
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    // d1 - d3 equals the squared length of ab, so the quotient is p's projection as a fraction of
    // that edge.
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / (d1 - d3));
    const Vector3f cp = p - c;
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float sum = va + vb + vc;
    if (!(sum != 0.0f))
        return a;
    const float denom = 1.0f / sum;
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Clips the range 0..1 against each edge line, where edge j runs from verts[j] to the next vertex.
// For the unit square (0,0), (0,1), (1,1), (1,0) and a segment from (-1, 0.5) to (3, 0.5), edge 0
// raises tmin to 0.25 and edge 2 lowers tmax to 0.5.
bool IntersectSegmentPoly2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int count, float& tmin,
    float& tmax, int& enteringEdge, int& leavingEdge)
{
    tmin = 0.0f;
    tmax = 1.0f;
    enteringEdge = -1;
    leavingEdge = -1;
    const float dx = p1.x - p0.x, dz = p1.z - p0.z;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float ex = verts[i].x - verts[j].x, ez = verts[i].z - verts[j].z;
        const float denominator = dz * ex - dx * ez;
        const float numerator = (p0.x - verts[j].x) * ez - ex * (p0.z - verts[j].z);
        if (std::fabs(denominator) < 1e-8f)
        {
            // A segment parallel to the edge is wholly on one side of it, so it either misses the
            // polygon or is not limited by this edge.
            if (numerator < 0.0f)
                return false;
            continue;
        }
        const float s = numerator / denominator;
        if (denominator < 0.0f)
        {
            if (s > tmin)
            {
                tmin = s;
                enteringEdge = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else if (s < tmax)
        {
            tmax = s;
            leavingEdge = j;
            if (tmax < tmin)
                return false;
        }
    }
    return true;
}

int NavMeshFloorToInt(float value)
{
    const float f = std::floor(value);
    // The negated test also catches NaN. Both bounds lie 128 inside the int range, the float
    // spacing just below 2^31, so the final cast cannot overflow; -0.5 gives -1, not 0.
    if (!(f > -2147483520.0f))
        return f != f ? 0 : INT32_MIN;
    if (f >= 2147483520.0f)
        return INT32_MAX;
    return int(f);
}

// Geometry helpers of the navigation mesh; 2D forms work on (x, z), y is up.
#pragma once

#include "Runtime/Math/Vector3.h"

// Squared distance from p to the segment a-b and the segment parameter t in [0, 1].
float DistancePtSegSqr2D(const Vector3f& p, const Vector3f& a, const Vector3f& b, float& t);
float DistancePtSegSqr3D(const Vector3f& p, const Vector3f& a, const Vector3f& b, float& t);

// Whether p lies over the triangle in x-z, and the triangle's height there.
bool ClosestHeightPointTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c,
    float& height);

// The point of triangle a-b-c nearest to p in 3D.
Vector3f ClosestPtPointTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Segment p0-p1 against a convex polygon in x-z: the parameter range inside and the entering and
// leaving edges (-1 when none).
bool IntersectSegmentPoly2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int count, float& tmin,
    float& tmax, int& enteringEdge, int& leavingEdge);

// Twice the signed area of a-b-c in x-z, in the corner funnel's sign.
inline float TriArea2D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z);
}

// floor(value) as an int, clamped into the int range (NaN gives 0).
int NavMeshFloorToInt(float value);

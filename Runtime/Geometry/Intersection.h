#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/Sphere.h"
#include "Runtime/Math/Simd/Float4.h"
#include "Runtime/Math/Vector2.h"

class Matrix4x4f;

// Boxes
bool IsPointInAABB(const AABB& box, const Vector3f& p);              // inclusive
bool IsAABBInsideAABB(const AABB& inner, const AABB& outer);         // inclusive
bool IntersectAABBAABB(const AABB& a, const AABB& b);                // touching boxes do not intersect
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);       // touching boxes intersect
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);  // touching boxes intersect
// When the boxes intersect, writes their intersection and returns true; otherwise out is untouched.
bool IntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);
float SqrDistancePointAABB(const Vector3f& p, const AABB& box);   // 0 inside
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);  // strict

// Planes
// False as soon as the box lies wholly behind one plane; true for count <= 0.
bool AABBIntersectsPlanes(const AABB& box, const Plane* planes, int count);
bool AABBIntersectsFrustum(const AABB& box, const Plane planes[6]);
// Tests plane i only when bit i of the mask is set; mask 0 gives true.
bool AABBIntersectsPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask);
// Packs planes in blocks of four, one float4 per component (a, b, c, d); lanes past the last
// plane repeat it. Writes ceil(count / 4) blocks (4 float4 each) and returns the padded plane
// count (0 for count < 1).
int TransposePlanesForSIMD(const Plane* planes, int count, math::float4* outBlocks);
bool AABBIntersectsTransposedPlanes(const AABB& box, const math::float4* blocks, int count4);
bool SphereIntersectsTransposedPlanes(const Sphere& sphere, const math::float4* blocks, int count4);
// Hit when the ray meets the front side of the plane at t > 0; t is stored whenever it is computed.
bool IntersectRayPlaneFront(const Ray& ray, const Plane& plane, float* t);
// Two-sided.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* t);
// Nearest front-side hit over the planes: its t and index, or -1 and index -1.
float IntersectRayPlanesNearest(const Ray& ray, const Plane* planes, int count, int* outIndex);
// Hit when the segment a -> b crosses the plane (0 <= t <= 1).
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* outPoint);
// How far p lies behind the nearest plane it is behind (the largest negative distance, made
// positive); 0 when it is behind none.
float DistanceBehindPlanes(const Vector3f& p, const Plane* planes, int count);

// Triangles, segments and rays
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c);
// Two-sided ray-triangle test.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
Vector2f ClosestPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b);
// Segment p0 -> p1 against the infinite line through q0 and q1.
bool IntersectSegmentLine2D(const Vector2f& p0, const Vector2f& p1, const Vector2f& q0, const Vector2f& q1,
    Vector2f* outPoint);

// Whether a box given in local space, placed by localToWorld, meets a world-space sphere.
// mode 0: rotation and translation only; 1: uniform scale; bit 1 set: any matrix.
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& localToWorld, int mode,
    const Sphere& worldSphere);

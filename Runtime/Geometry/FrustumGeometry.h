#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Sphere.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Matrix4x4f;

// Frustum corners are unit-cube positions taken through a matrix, in this order:
// 0 (-1,-1,-1) 1 (1,-1,-1) 2 (1,1,-1) 3 (-1,1,-1) 4 (-1,-1,1) 5 (1,-1,1) 6 (1,1,1) 7 (-1,1,1).
// Corners 0-3 form the near face, 4-7 the far face; corner i + 4 lies behind corner i.

// Each unit-cube corner multiplied by the matrix and divided by w; (0, 0, 0) when |w| <= 1e-7.
void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f outCorners[8]);

// The slice between fractions a (near) and b (far) along each near-to-far edge.
void GetFrustumSliceCorners(const Vector3f corners[8], Vector3f outSlice[8], float nearFraction, float farFraction);

// Apex (the matrix's translation) and the four base corners at distance `range`, half-width
// range / k.
void CalculateSpotLightPyramid(const Matrix4x4f& lightMatrix, Vector3f outPoints[5], float range, float k);

// The normalised-device-coordinate box covered by the polygons after projection (clipped
// against w >= 0 and z + w >= 0); the empty box (min +inf, max -inf) when nothing is visible.
void GetPolygonsNDCBounds(const Vector3f* vertices, const uint8_t* vertexCounts, int polygonCount, const Matrix4x4f& m,
    MinMaxAABB& outBounds);

// Clips a convex polygon by a plane, keeping n . p + d >= 0, and appends every crossing point it
// creates to the cap list. outVertices must hold 2 * vertexCount points and the cap list
// vertexCount more. Returns whether any vertex remains; fewer than 3 vertices yield nothing.
bool ClipPolygonByPlane(int vertexCount, const Vector3f* vertices, const Plane& plane, int& outCount,
    Vector3f* outVertices, int& capCount, Vector3f* capPoints);

// Sphere around a frustum slice, from its corners 0, 3, 5 and 7.
void CalculateFrustumSliceBoundingSphere(const Vector3f sliceCorners[8], Vector3f& outCenter, float& outRadius);

// The sphere through four points; non-finite for coplanar points.
void CalculateCircumsphere(const Vector3f points[4], Vector3f& outCenter, float& outRadius);

// Whether a capsule lies wholly inside a sphere (strict: touching from inside is outside).
bool IsCapsuleInsideSphere(const Vector3f& end0, const Vector3f& end1, float capsuleRadius, const Sphere& sphere);

// Planes facing into a box, in the order y >= min, y <= max, x >= min, x <= max, z >= min, z <= max.
void GetMinMaxAABBInwardPlanes(const MinMaxAABB& box, Plane outPlanes[6]);

// Points whose convex hull bounds the possible shadow casters of a frustum slice: the slice
// clipped by the scene bounds, and each of its vertices followed by its exit point from the
// bounds towards the light (against lightDirection). Empty when the slice misses the bounds.
void CalculateShadowCasterRegion(const Vector3f sliceCorners[8], const Vector3f& lightDirection,
    const MinMaxAABB& sceneBounds, dynamic_array<Vector3f>& outPoints);

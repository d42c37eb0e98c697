#include <gtest/gtest.h>

#include "Runtime/Geometry/FrustumGeometry.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // World-space corners of a camera at `position` looking down -z.
    void CameraFrustumCorners(float fov, float aspect, float zNear, float zFar, const Vector3f& position,
        Vector3f corners[8])
    {
        Matrix4x4f projection, view, viewProjection, inverse;
        projection.SetPerspective(fov, aspect, zNear, zFar);
        view.SetTranslate(-position);
        MultiplyMatrices4x4(projection, view, viewProjection);
        ASSERT_TRUE(InvertMatrix4x4Full(viewProjection, inverse));
        GetFrustumCorners(inverse, corners);
    }
}

TEST(FrustumGeometry, CornersAndSlices)
{
    Vector3f corners[8];
    CameraFrustumCorners(90.0f, 1.0f, 1.0f, 10.0f, Vector3f(0, 0, 5), corners);
    const Vector3f expected[8] = {
        {-1, -1, 4},
        {1, -1, 4},
        {1, 1, 4},
        {-1, 1, 4},
        {-10, -10, -5},
        {10, -10, -5},
        {10, 10, -5},
        {-10, 10, -5},
    };
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(CompareApproximately(corners[i], expected[i], 1e-3f)) << i;

    // A corner mapped to w = 0 comes out as the origin; the others stay finite.
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(3, 0) = 1.0f;
    m.Get(3, 1) = 1.0f;
    m.Get(3, 2) = 1.0f;
    m.Get(3, 3) = 3.0f;  // w = x + y + z + 3: zero at (-1, -1, -1) only
    Vector3f odd[8];
    GetFrustumCorners(m, odd);
    EXPECT_EQ(odd[0], Vector3f::zero);
    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(IsFinite(odd[i])) << i;
    EXPECT_TRUE(CompareApproximately(odd[6], Vector3f(1, 1, 1) / 6.0f, 1e-6f));

    Vector3f slice[8];
    GetFrustumSliceCorners(corners, slice, 0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(slice[i], corners[i]);
    GetFrustumSliceCorners(corners, slice, 0.25f, 0.5f);
    EXPECT_TRUE(CompareApproximately(slice[0], Vector3f(-3.25f, -3.25f, 1.75f), 1e-3f));
    EXPECT_TRUE(CompareApproximately(slice[6], Vector3f(5.5f, 5.5f, -0.5f), 1e-3f));
}

TEST(FrustumGeometry, SpotLightPyramid)
{
    Matrix4x4f light;
    light.SetTR(Vector3f(1, 2, 3), AxisAngleToQuaternion(Vector3f::yAxis, kHalfPI));
    Vector3f points[5];
    CalculateSpotLightPyramid(light, points, 10.0f, 2.0f);  // half-width 5 at the base
    EXPECT_EQ(points[0], Vector3f(1, 2, 3));
    // The light's z axis points along world +x.
    EXPECT_TRUE(CompareApproximately(points[1], Vector3f(11, -3, 8), 1e-5f));
    EXPECT_TRUE(CompareApproximately(points[3], Vector3f(11, 7, -2), 1e-5f));
}

TEST(FrustumGeometry, PolygonsNDCBounds)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);

    struct Case
    {
        const char* name;
        std::vector<Vector3f> vertices;
        std::vector<uint8_t> counts;
        bool empty;
        Vector3f lo, hi;
    };
    float zAt10 = (101.0f * 10.0f - 200.0f) / (99.0f * 10.0f);  // NDC depth of z = -10
    const Case cases[] = {
        {"visible quad", {{-1, -1, -10}, {1, -1, -10}, {1, 2, -10}, {-1, 2, -10}}, {4}, false, {-0.1f, -0.1f, zAt10},
            {0.1f, 0.2f, zAt10}},
        {"larger than the screen", {{-100, -100, -10}, {100, -100, -10}, {100, 100, -10}, {-100, 100, -10}}, {4}, false,
            {-1, -1, zAt10}, {1, 1, zAt10}},
        {"behind the viewer", {{-1, -1, 5}, {1, -1, 5}, {0, 1, 5}}, {3}, true, {}, {}},
        {"off to the side", {{50, 0, -10}, {60, 0, -10}, {55, 1, -10}}, {3}, true, {}, {}},
        {"beyond far", {{0, 0, -200}, {1, 0, -200}, {0, 1, -200}}, {3}, true, {}, {}},
        {"no polygons", {}, {}, true, {}, {}},
        {"two polygons", {{-1, -1, -10}, {0, -1, -10}, {0, 0, -10}, {2, 2, -10}, {3, 2, -10}, {3, 3, -10}}, {3, 3},
            false, {-0.1f, -0.1f, zAt10}, {0.3f, 0.3f, zAt10}},
    };
    for (const Case& c : cases)
    {
        MinMaxAABB bounds(Vector3f(7, 7, 7), Vector3f(8, 8, 8));
        GetPolygonsNDCBounds(c.vertices.data(), c.counts.data(), int(c.counts.size()), projection, bounds);
        if (c.empty)
        {
            EXPECT_EQ(bounds.m_Min, Vector3f::infinityVec) << c.name;
            EXPECT_EQ(bounds.m_Max, -Vector3f::infinityVec) << c.name;
            continue;
        }
        EXPECT_TRUE(CompareApproximately(bounds.m_Min, c.lo, 1e-5f)) << c.name;
        EXPECT_TRUE(CompareApproximately(bounds.m_Max, c.hi, 1e-5f)) << c.name;
    }

    // A polygon crossing the near plane is cut at depth -1.
    const Vector3f crossing[3] = {{0, 0, -0.5f}, {0, 0, -10}, {0.5f, 0, -10}};
    const uint8_t count = 3;
    MinMaxAABB bounds;
    GetPolygonsNDCBounds(crossing, &count, 1, projection, bounds);
    EXPECT_NEAR(bounds.m_Min.z, -1.0f, 1e-5f);
}

TEST(FrustumGeometry, ClipPolygonByPlane)
{
    const Vector3f square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    Vector3f out[8], caps[8];
    int outCount = -1, capCount = 0;

    // Keep x <= 1: two crossings, both also in the cap list.
    ASSERT_TRUE(ClipPolygonByPlane(4, square, Plane(-1, 0, 0, 1), outCount, out, capCount, caps));
    ASSERT_EQ(outCount, 4);
    EXPECT_EQ(capCount, 2);
    EXPECT_EQ(out[0], Vector3f(1, 0, 0));
    EXPECT_EQ(out[1], Vector3f(1, 2, 0));
    EXPECT_EQ(out[2], Vector3f(0, 2, 0));
    EXPECT_EQ(out[3], Vector3f(0, 0, 0));
    EXPECT_EQ(caps[0], Vector3f(1, 0, 0));

    // Vertices exactly on the plane are kept; nothing is cut.
    capCount = 0;
    ASSERT_TRUE(ClipPolygonByPlane(4, square, Plane(-1, 0, 0, 2), outCount, out, capCount, caps));
    EXPECT_EQ(outCount, 4);
    EXPECT_EQ(capCount, 0);

    // Entirely outside, and degenerate polygons.
    EXPECT_FALSE(ClipPolygonByPlane(4, square, Plane(1, 0, 0, -5), outCount, out, capCount, caps));
    EXPECT_EQ(outCount, 0);
    EXPECT_FALSE(ClipPolygonByPlane(2, square, Plane(1, 0, 0, 5), outCount, out, capCount, caps));
    EXPECT_EQ(outCount, 0);
}

TEST(FrustumGeometry, ShadowCasterRegion)
{
    Vector3f slice[8];
    const Vector3f unitCube[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1},
        {1, 1, 1}, {-1, 1, 1}};
    for (int i = 0; i < 8; ++i)
        slice[i] = unitCube[i];
    const Vector3f lightDirection = Normalize(Vector3f(0.2f, -1.0f, 0.1f));
    dynamic_array<Vector3f> points(kMemDefault);

    // Wholly outside the scene: empty.
    points.push_back(Vector3f::one);
    CalculateShadowCasterRegion(slice, lightDirection, MinMaxAABB(Vector3f(10, 10, 10), Vector3f(20, 20, 20)), points);
    EXPECT_TRUE(points.empty());

    // Wholly inside: the 24 face vertices, each followed by its exit point towards the light.
    MinMaxAABB scene(Vector3f(-10, -10, -10), Vector3f(10, 10, 10));
    CalculateShadowCasterRegion(slice, lightDirection, scene, points);
    ASSERT_EQ(points.size(), 48u);
    for (size_t i = 0; i < points.size(); i += 2)
    {
        const Vector3f& v = points[i];
        const Vector3f& exit = points[i + 1];
        // The exit lies on the box boundary, up-light from the vertex.
        Vector3f toExit = exit - v;
        EXPECT_GT(Dot(toExit, -lightDirection), 0.0f);
        EXPECT_NEAR(Magnitude(Cross(toExit, lightDirection)), 0.0f, 1e-3f);
        EXPECT_NEAR(exit.y, 10.0f, 1e-4f);  // the light comes from above: leaves through the top
    }
    int seen[8] = {};
    for (size_t i = 0; i < points.size(); i += 2)
        for (int c = 0; c < 8; ++c)
            seen[c] += points[i] == slice[c];
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(seen[c], 3) << c;  // each corner once per face

    // Partly inside: every point lies in the scene bounds, and the clipped slice is covered.
    MinMaxAABB half(Vector3f(-5, -5, 0), Vector3f(5, 5, 5));
    CalculateShadowCasterRegion(slice, lightDirection, half, points);
    ASSERT_FALSE(points.empty());
    MinMaxAABB hull;
    for (const Vector3f& p : points)
    {
        EXPECT_TRUE(IsPointInAABB(AABB(half.GetCenter(), half.GetExtent() + Vector3f(1e-4f, 1e-4f, 1e-4f)), p));
        hull.Encapsulate(p);
    }
    EXPECT_LE(hull.m_Min.z, 1e-5f);
    EXPECT_GE(hull.m_Max.y, 5.0f - 1e-4f);
    EXPECT_LE(hull.m_Min.x, -1.0f);

    // Light along -y exactly: vertices outside the x or z slab add no exit point.
    MinMaxAABB narrow(Vector3f(-0.5f, -10, -10), Vector3f(2, 10, 10));
    CalculateShadowCasterRegion(slice, Vector3f(0, -1, 0), narrow, points);
    ASSERT_FALSE(points.empty());
    for (const Vector3f& p : points)
        EXPECT_GE(p.x, -0.5f - 1e-5f);
}

TEST(FrustumGeometry, SpheresAndCapsules)
{
    // A deep slice of a narrow symmetric frustum: the circumsphere passes through all eight
    // corners.
    Vector3f corners[8], slice[8];
    CameraFrustumCorners(10.0f, 1.0f, 0.5f, 50.0f, Vector3f(0, 0, 0), corners);
    GetFrustumSliceCorners(corners, slice, 0.2f, 0.4f);
    Vector3f center;
    float radius;
    CalculateFrustumSliceBoundingSphere(slice, center, radius);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(Magnitude(slice[i] - center), radius, radius * 1e-4f) << i;

    // A slice of a wide frustum whose far face dominates: the far diagonal is the diameter, and
    // it holds all corners.
    CameraFrustumCorners(60.0f, 1.5f, 0.5f, 50.0f, Vector3f(0, 0, 0), corners);
    GetFrustumSliceCorners(corners, slice, 0.0f, 0.3f);
    CalculateFrustumSliceBoundingSphere(slice, center, radius);
    EXPECT_TRUE(CompareApproximately(center, (slice[5] + slice[7]) * 0.5f, 1e-4f));
    for (int i = 0; i < 8; ++i)
        EXPECT_LE(Magnitude(slice[i] - center), radius * 1.0001f) << i;

    // A long thin slice: the far diagonal corners 5-7 span it.
    const Vector3f wide[8] = {{-0.1f, -0.1f, 0}, {0.1f, -0.1f, 0}, {0.1f, 0.1f, 0}, {-0.1f, 0.1f, 0}, {-10, -10, -1},
        {10, -10, -1}, {10, 10, -1}, {-10, 10, -1}};
    CalculateFrustumSliceBoundingSphere(wide, center, radius);
    EXPECT_TRUE(CompareApproximately(center, Vector3f(0, 0, -1), 1e-5f));
    EXPECT_NEAR(radius, std::sqrt(200.0f), 1e-4f);

    const Vector3f onSphere[4] = {{3, 2, 1}, {1, 4, 1}, {1, 2, 3}, {-1, 2, 1}};  // centre (1, 2, 1), radius 2
    CalculateCircumsphere(onSphere, center, radius);
    EXPECT_TRUE(CompareApproximately(center, Vector3f(1, 2, 1), 1e-5f));
    EXPECT_NEAR(radius, 2.0f, 1e-5f);
    const Vector3f coplanar[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    CalculateCircumsphere(coplanar, center, radius);
    EXPECT_FALSE(IsFinite(center) && IsFinite(radius));

    Sphere sphere(Vector3f(0, 0, 0), 5.0f);
    EXPECT_TRUE(IsCapsuleInsideSphere(Vector3f(0, -1, 0), Vector3f(0, 1, 0), 1.0f, sphere));
    EXPECT_FALSE(IsCapsuleInsideSphere(Vector3f(0, -1, 0), Vector3f(0, 4.8f, 0), 1.0f, sphere));
    EXPECT_TRUE(IsCapsuleInsideSphere(Vector3f(0, -1, 0), Vector3f(0, 3.9f, 0), 1.0f, sphere));
    // Touching from inside fails the strict test, whichever end touches.
    EXPECT_FALSE(IsCapsuleInsideSphere(Vector3f(0, 0, 0), Vector3f(4, 0, 0), 1.0f, sphere));
    EXPECT_FALSE(IsCapsuleInsideSphere(Vector3f(4, 0, 0), Vector3f(0, 0, 0), 1.0f, sphere));
    // A capsule as wide as the sphere never fits.
    EXPECT_FALSE(IsCapsuleInsideSphere(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 5.0f, sphere));
}

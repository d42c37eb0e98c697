/*
 * Checks box, plane, ray, triangle and sphere queries against small cases whose answers can be
 * worked out by hand. Most inputs are built around the cube from -1 to 1, given either as kUnitBox
 * or as the six planes of UnitCubePlanes, so a distance can be read straight off the coordinates.
 * Where several routines answer the same question, one table drives them all and they must agree.
 * Many cases sit exactly on a boundary, because whether touching counts as a hit differs between
 * routines and callers can depend on it.
 */
#include <gtest/gtest.h>

#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // The second argument is the half-size, so this box spans -1 to 1 on each axis.
    const AABB kUnitBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

    // Six inward planes of the box [-1, 1]^3.
    void UnitCubePlanes(Plane planes[6])
    {
        // A point is inside when a*x + b*y + c*z + d >= 0; this plane keeps x >= -1. The planes
        // come in x, y, z pairs, and the mask tests below rely on that order.
        planes[0] = Plane(1, 0, 0, 1);
        planes[1] = Plane(-1, 0, 0, 1);
        planes[2] = Plane(0, 1, 0, 1);
        planes[3] = Plane(0, -1, 0, 1);
        planes[4] = Plane(0, 0, 1, 1);
        planes[5] = Plane(0, 0, -1, 1);
    }
}

TEST(BoxTransforms, TransformRotateAndCorners)
{
    AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 0.5f));
    Quaternionf q = AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI);
    Matrix4x4f m;
    // Scale applies first, then rotation, then translation: the centre (1, 2, 3) becomes (2, 4,
    // 6), the quarter turn about z gives (-4, 2, 6), and the offset gives (6, 2, 6). The extents
    // double to (2, 4, 1) and swap x and y to (4, 2, 1).
    m.SetTRS(Vector3f(10, 0, 0), q, Vector3f(2, 2, 2));

    AABB out;
    TransformAABB(box, m, out);
    EXPECT_TRUE(CompareApproximately(out.m_Center, Vector3f(6, 2, 6), 1e-5f));
    EXPECT_TRUE(CompareApproximately(out.m_Extent, Vector3f(4, 2, 1), 1e-5f));
    AABB byCorners;
    TransformAABBByCorners(box, m, byCorners);
    EXPECT_TRUE(CompareApproximately(byCorners.m_Center, out.m_Center, 1e-5f));
    EXPECT_TRUE(CompareApproximately(byCorners.m_Extent, out.m_Extent, 1e-5f));

    MinMaxAABB mm(box);
    // Source and destination are the same object, so the function must finish reading the input
    // before it overwrites it.
    TransformMinMaxAABB(mm, m, mm);  // in place
    EXPECT_TRUE(CompareApproximately(mm.m_Min, Vector3f(2, 0, 5), 1e-5f));
    EXPECT_TRUE(CompareApproximately(mm.m_Max, Vector3f(10, 4, 7), 1e-5f));

    // A 45 degree turn grows the box; the inverse brings the centre back.
    Quaternionf q45 = AxisAngleToQuaternion(Vector3f::yAxis, kPI / 4);
    AABB rotated, back;
    RotateAABB(box, Vector3f(0, 5, 0), q45, rotated);
    EXPECT_TRUE(
        CompareApproximately(rotated.m_Center, RotateVectorByQuat(q45, box.m_Center) + Vector3f(0, 5, 0), 1e-5f));
    // The turn mixes the x and z half-sizes: (1 + 0.5) * 0.7071 is about 1.06, while y, the
    // turning axis, keeps its 2.
    EXPECT_NEAR(rotated.m_Extent.x, 1.5f * 0.70710677f * 1.0f + 0.0f, 1e-5f);
    EXPECT_NEAR(rotated.m_Extent.y, 2.0f, 1e-6f);
    // Only the centre is compared, since each rotation encloses the box again: the x half-size
    // comes back as 1.5, not 1.
    InverseRotateAABB(rotated, Vector3f(0, 5, 0), q45, back);
    EXPECT_TRUE(CompareApproximately(back.m_Center, box.m_Center, 1e-5f));

    Vector3f corners[8];
    GetAABBCorners(kUnitBox, corners);
    // In this order the index bits choose the sides: bit 0 is x, bit 1 is y, bit 2 is z. Index 6
    // is binary 110, so it has low x, high y and high z.
    EXPECT_EQ(corners[0], Vector3f(-1, -1, -1));
    EXPECT_EQ(corners[3], Vector3f(1, 1, -1));
    EXPECT_EQ(corners[6], Vector3f(-1, 1, 1));
    // This routine numbers corners differently, walking around each z face, so indices 2 and 3
    // have their x values swapped compared with GetAABBCorners.
    GetMinMaxAABBCorners(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)), corners);
    EXPECT_EQ(corners[2], Vector3f(1, 2, 0));
    EXPECT_EQ(corners[3], Vector3f(0, 2, 0));
    EXPECT_EQ(corners[7], Vector3f(0, 2, 3));

    EXPECT_FALSE(MinMaxAABB().IsValid());
    EXPECT_EQ(AABB::zero.m_Extent, Vector3f::zero);
}

TEST(BoxTests, TableOfCases)
{
    struct Case
    {
        const char* name;
        AABB b;
        // strict needs real overlap, inclusive also accepts touching, and inside asks whether b
        // lies within kUnitBox with shared faces allowed. For the face-sharing box the centres are
        // 2 apart and the half-sizes add up to 2, so only inclusive holds.
        bool strict, inclusive, inside;
    };
    const Case cases[] = {
        {"overlapping", AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1)), true, true, false},
        {"sharing a face", AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), false, true, false},
        {"apart", AABB(Vector3f(2.5f, 0, 0), Vector3f(1, 1, 1)), false, false, false},
        {"inside", AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1, 0.2f)), true, true, true},
        {"same box", kUnitBox, true, true, true},
        {"flat inside", AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), true, true, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IntersectAABBAABB(kUnitBox, c.b), c.strict) << c.name;
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(IntersectAABBAABB(c.b, kUnitBox), c.strict) << c.name;
        EXPECT_EQ(IntersectAABBAABBInclusive(kUnitBox, c.b), c.inclusive) << c.name;
        EXPECT_EQ(IsAABBInsideAABB(c.b, kUnitBox), c.inside) << c.name;
        EXPECT_EQ(IntersectMinMaxAABB(MinMaxAABB(kUnitBox), MinMaxAABB(c.b)), c.inclusive) << c.name;
    }

    // Sharing a face: the intersection is a flat box; disjoint boxes leave out untouched.
    MinMaxAABB out;
    // The x ranges -1 to 1 and 1 to 3 meet only at x = 1, which still counts as an intersection; y
    // and z are cut to 0 to 1.
    ASSERT_TRUE(IntersectionMinMaxAABB(MinMaxAABB(kUnitBox), MinMaxAABB(Vector3f(1, 0, 0), Vector3f(3, 5, 5)), out));
    EXPECT_EQ(out.m_Min, Vector3f(1, 0, 0));
    EXPECT_EQ(out.m_Max, Vector3f(1, 1, 1));
    MinMaxAABB untouched(Vector3f(7, 7, 7), Vector3f(8, 8, 8));
    EXPECT_FALSE(
        IntersectionMinMaxAABB(MinMaxAABB(kUnitBox), MinMaxAABB(Vector3f(2, 0, 0), Vector3f(3, 1, 1)), untouched));
    EXPECT_EQ(untouched.m_Min, Vector3f(7, 7, 7));

    EXPECT_TRUE(IsPointInAABB(kUnitBox, Vector3f(1, -1, 0.5f)));
    EXPECT_FALSE(IsPointInAABB(kUnitBox, Vector3f(1.0001f, 0, 0)));

    EXPECT_EQ(SqrDistancePointAABB(Vector3f(0.5f, 0.5f, 0.5f), kUnitBox), 0.0f);
    // The point is 2 outside in x and 2 outside in y, so the squared distance is 4 + 4 = 8.
    EXPECT_FLOAT_EQ(SqrDistancePointAABB(Vector3f(3, -3, 0), kUnitBox), 8.0f);
    // The gap from the sphere's centre to the box is 1, so radius 1.01 overlaps.
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(2, 0, 0), 1.01f)));
    EXPECT_FALSE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(2, 0, 0), 1.0f)));  // touching: strict
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(0, 0, 0), 0.1f)));
}

TEST(PlaneTests, BoxAgainstPlanes)
{
    Plane planes[6];
    UnitCubePlanes(planes);
    struct Case
    {
        const char* name;
        AABB box;
        bool expected;
    };
    // A box is rejected only when it lies wholly behind some plane. Against the plane keeping x <=
    // 1, a centre at x = 2 has distance -1 and a reach of 1, which adds up to 0 and is kept; at
    // 2.01 the sum is -0.01 and the box is out.
    const Case cases[] = {
        {"inside", AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), true},
        {"straddling", AABB(Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), true},
        {"touching from behind", AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), true},
        {"outside", AABB(Vector3f(2.01f, 0, 0), Vector3f(1, 1, 1)), false},
        {"outside in z", AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1)), false},
    };
    math::float4 transposed[8];
    // Six planes fill two blocks of four lanes, and each block takes four float4 values, hence 8.
    ASSERT_EQ(TransposePlanesForSIMD(planes, 6, transposed), 8);
    for (const Case& c : cases)
    {
        EXPECT_EQ(AABBIntersectsPlanes(c.box, planes, 6), c.expected) << c.name;
        EXPECT_EQ(AABBIntersectsFrustum(c.box, planes), c.expected) << c.name;
        EXPECT_EQ(AABBIntersectsTransposedPlanes(c.box, transposed, 8), c.expected) << c.name;
        EXPECT_EQ(AABBIntersectsPlanesMasked(c.box, planes, 0x3F), c.expected) << c.name;
    }
    AABB outsideZ(Vector3f(0, 0, -5), Vector3f(1, 1, 1));
    // This box fails against the full set, so a true result here shows that a zero or negative
    // count tests no planes.
    EXPECT_TRUE(AABBIntersectsPlanes(outsideZ, planes, 0));
    EXPECT_TRUE(AABBIntersectsPlanes(outsideZ, planes, -3));
    EXPECT_TRUE(AABBIntersectsPlanesMasked(outsideZ, planes, 0));
    EXPECT_TRUE(AABBIntersectsPlanesMasked(outsideZ, planes, 0x0F));  // only the x and y planes
    // Bit 4 selects the plane keeping z >= -1. The centre's distance is -4 and the reach is 1, so
    // the box is behind it.
    EXPECT_FALSE(AABBIntersectsPlanesMasked(outsideZ, planes, 0x10));
    EXPECT_TRUE(AABBIntersectsTransposedPlanes(outsideZ, transposed, 0));
}

TEST(PlaneTests, TransposePlanesForSIMD)
{
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(float(i), float(10 + i), float(20 + i), float(30 + i));
    math::float4 out[8];
    EXPECT_EQ(TransposePlanesForSIMD(planes, 6, out), 8);
    EXPECT_EQ(out[0].x, 0.0f);
    EXPECT_EQ(out[1].w, 13.0f);  // block 0, component b, lane 3
    EXPECT_EQ(out[7].y, 35.0f);  // block 1, component d, lane 1 = plane 5
    // Repeating the last plane fills the spare lanes without changing a test's outcome, as the
    // same plane is merely checked again.
    EXPECT_EQ(out[4].z, 5.0f);   // block 1 lanes 2 and 3 repeat plane 5
    EXPECT_EQ(out[6].w, 25.0f);

    math::float4 untouched[4] = {math::float4(9.0f), math::float4(9.0f), math::float4(9.0f), math::float4(9.0f)};
    // With no planes the output is left alone, which the preset 9s show.
    EXPECT_EQ(TransposePlanesForSIMD(planes, 0, untouched), 0);
    EXPECT_EQ(untouched[0].x, 9.0f);
    EXPECT_EQ(TransposePlanesForSIMD(planes, 4, out), 4);

    Sphere s(Vector3f(2.5f, 0, 0), 1.0f);
    Plane cube[6];
    UnitCubePlanes(cube);
    TransposePlanesForSIMD(cube, 6, out);
    // The centre is 1.5 behind the plane keeping x <= 1, so radius 1 cannot reach it.
    EXPECT_FALSE(SphereIntersectsTransposedPlanes(s, out, 8));
    s.m_Radius = 1.5f;  // exactly touching counts
    EXPECT_TRUE(SphereIntersectsTransposedPlanes(s, out, 8));
}

TEST(PlaneTests, RaysSegmentsAndDistances)
{
    Plane floor(0, 1, 0, 0);  // y = 0, facing up
    float t = -7.0f;
    // The direction has length 2, so covering the 5 units down to the floor takes t = 2.5.
    Ray down(Vector3f(0, 5, 0), Vector3f(0, -2, 0));
    EXPECT_TRUE(IntersectRayPlaneFront(down, floor, &t));
    EXPECT_FLOAT_EQ(t, 2.5f);
    Ray up(Vector3f(0, -5, 0), Vector3f(0, 1, 0));
    EXPECT_FALSE(IntersectRayPlaneFront(up, floor, &t));  // normal along the ray
    EXPECT_TRUE(IntersectRayPlane(up, floor, &t));
    EXPECT_FLOAT_EQ(t, 5.0f);
    Ray away(Vector3f(0, 5, 0), Vector3f(0, 1, 0));
    // A plane behind the origin is reported as a miss, yet t is still written, so callers must
    // check the return value and not t alone.
    EXPECT_FALSE(IntersectRayPlane(away, floor, &t));  // behind the origin
    EXPECT_FLOAT_EQ(t, -5.0f);
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 5, 0), Vector3f(1, 0, 0)), floor, &t));  // parallel

    // Nearest of several planes; equal distances keep the first.
    Plane planes[4] = {Plane(0, 1, 0, 1), Plane(0, 1, 0, -1), Plane(0.0f, 1.0f, 0.0f, -1.0f), Plane(0, -1, 0, 0)};
    int index = 7;
    // From y = 5 at speed 2, the plane y = -1 is reached at t = 3 and the two planes at y = 1 at t
    // = 2, so the first of those two wins.
    EXPECT_FLOAT_EQ(IntersectRayPlanesNearest(down, planes, 4, &index), 2.0f);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(IntersectRayPlanesNearest(down, planes, 0, &index), -1.0f);
    EXPECT_EQ(index, -1);
    // These three planes lie ahead of the ray, but their normals point along it, so none counts.
    // The fourth faces the other way and is left out by the count of 3.
    EXPECT_EQ(IntersectRayPlanesNearest(up, planes, 3, &index), -1.0f);
    EXPECT_EQ(index, -1);

    Vector3f p;
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 2, 0), Vector3f(0, 0, 0), floor, &p));  // ends on the plane
    EXPECT_EQ(p, Vector3f(0, 0, 0));
    // The segment rises from y = -1 to y = 3 and crosses the floor a quarter of the way along.
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(1, -1, 0), Vector3f(1, 3, 0), floor, &p));
    EXPECT_EQ(p, Vector3f(1, 0, 0));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(5, 1, 0), floor, &p));     // parallel
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(0, 0.5f, 0), floor, &p));  // short

    Plane cube[6];
    UnitCubePlanes(cube);
    EXPECT_EQ(DistanceBehindPlanes(Vector3f(0, 0, 0), cube, 6), 0.0f);
    EXPECT_FLOAT_EQ(DistanceBehindPlanes(Vector3f(3, 0, 0), cube, 6), 2.0f);
    // The point is 2 behind the x plane and 0.5 behind the y plane, and the smaller value is
    // returned; this is not the distance to the cube.
    EXPECT_FLOAT_EQ(DistanceBehindPlanes(Vector3f(3, 1.5f, 0), cube, 6), 0.5f);  // the plane closest to zero
}

TEST(TriangleTests, RayTriangleAndSegments)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    EXPECT_FLOAT_EQ(TriangleArea3D(a, b, c), 0.5f);

    struct Case
    {
        const char* name;
        Ray ray;
        bool hit;
        float t;
    };
    // Both faces of the triangle can be hit, and points on an edge count. t is in direction
    // lengths: in the back face case 2 units at speed 4 give 0.5.
    const Case cases[] = {
        {"front face", Ray(Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, -1)), true, 1.0f},
        {"back face", Ray(Vector3f(0.25f, 0.25f, -2), Vector3f(0, 0, 4)), true, 0.5f},
        {"on an edge", Ray(Vector3f(0.5f, 0.5f, 1), Vector3f(0, 0, -1)), true, 1.0f},
        {"outside", Ray(Vector3f(0.75f, 0.75f, 1), Vector3f(0, 0, -1)), false, 0.0f},
        {"behind the origin", Ray(Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, 1)), false, 0.0f},
        {"in the plane", Ray(Vector3f(-1, 0.25f, 0), Vector3f(1, 0, 0)), false, 0.0f},
    };
    for (const Case& cs : cases)
    {
        float t = -1.0f;
        EXPECT_EQ(IntersectRayTriangle(cs.ray, a, b, c, &t), cs.hit) << cs.name;
        // The hit distance is optional; leaving it out must not change the answer.
        EXPECT_EQ(IntersectRayTriangle(cs.ray, a, b, c), cs.hit) << cs.name;
        if (cs.hit)
        {
            EXPECT_FLOAT_EQ(t, cs.t) << cs.name;
        }
    }

    // The point is projected onto the segment and then clamped to its ends: x = 5 stays, -5
    // becomes 0 and 50 becomes 10.
    EXPECT_EQ(ClosestPointOnSegment2D(Vector2f(5, 3), Vector2f(0, 0), Vector2f(10, 0)), Vector2f(5, 0));
    EXPECT_EQ(ClosestPointOnSegment2D(Vector2f(-5, 3), Vector2f(0, 0), Vector2f(10, 0)), Vector2f(0, 0));
    EXPECT_EQ(ClosestPointOnSegment2D(Vector2f(50, 3), Vector2f(0, 0), Vector2f(10, 0)), Vector2f(10, 0));
    // Shorter than 1e-5: the direction stays unnormalised and t is clamped to the length.
    Vector2f r = ClosestPointOnSegment2D(Vector2f(1, 0), Vector2f(0, 0), Vector2f(1e-6f, 0));
    // t is 1e-6 and it scales a direction that is also 1e-6 long, which gives 1e-12.
    EXPECT_FLOAT_EQ(r.x, 1e-12f);

    Vector2f p;
    EXPECT_TRUE(
        IntersectSegmentLine2D(Vector2f(0, -1), Vector2f(0, 1), Vector2f(5, 0), Vector2f(6, 0), &p));  // beyond q0, q1
    EXPECT_EQ(p, Vector2f(0, 0));
    // The line passes just beyond the segment's end at y = 1 and is still accepted, so the end has
    // a small tolerance; at y = 1.1 it is a miss.
    EXPECT_TRUE(
        IntersectSegmentLine2D(Vector2f(0, -1), Vector2f(0, 1), Vector2f(0, 1.00001f), Vector2f(1, 1.00001f), &p));
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, -1), Vector2f(0, 1), Vector2f(0, 1.1f), Vector2f(1, 1.1f), &p));
    EXPECT_FALSE(
        IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1), &p));  // parallel
}

TEST(TriangleTests, TransformedBoxAgainstSphere)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 2, 0.5f));
    // Normalised so that the rotation adds no scale of its own; otherwise the rigid matrix would
    // not fit mode 0.
    Quaternionf q = Normalize(Quaternionf(0.2f, 0.5f, -0.1f, 0.8f));

    Matrix4x4f rigid, uniform, nonUniform, skewed;
    rigid.SetTR(Vector3f(3, -1, 2), q);
    uniform.SetTRS(Vector3f(3, -1, 2), q, Vector3f(2, 2, 2));
    nonUniform.SetTRS(Vector3f(3, -1, 2), q, Vector3f(1, 3, 0.5f));
    skewed.SetIdentity();
    skewed.Get(0, 1) = 0.8f;  // x += 0.8 y

    // Spheres placed off a face centre along the face's outward normal: one that stays beyond
    // the face plane misses, one that reaches through it hits.
    struct Case
    {
        const Matrix4x4f* m;
        // Tells the function what kind of matrix it gets: here 0 goes with rotation and
        // translation, 1 with uniform scale, and 2 with non-uniform scale or skew.
        int mode;
        Vector3f localAxis;
    };
    const Case cases[] = {
        {&rigid, 0, {1, 0, 0}},
        {&rigid, 0, {0, -1, 0}},
        {&uniform, 1, {0, 0, 1}},
        {&uniform, 1, {-1, 0, 0}},
        {&nonUniform, 2, {0, 1, 0}},
        {&nonUniform, 2, {1, 0, 0}},
        {&skewed, 2, {1, 0, 0}},
        {&skewed, 2, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        // The box is centred on the local origin, so the axis times the half-sizes is a face
        // centre; for (0, -1, 0) that is (0, -2, 0).
        Vector3f surface = c.m->MultiplyPoint3(Scale(c.localAxis, box.m_Extent));
        Matrix3x3f normalMatrix(*c.m);
        // Normals need the inverse transpose, because scale and skew tilt faces differently from
        // the axes. With x += 0.8 y, the face x = 1 becomes x - 0.8 y = 1, whose normal points
        // along (1, -0.8, 0) and not along x.
        ASSERT_TRUE(normalMatrix.InvertTranspose());
        Vector3f outward = Normalize(normalMatrix.MultiplyVector3(c.localAxis));
        // A centre 3 out with radius 2.9 stops 0.1 short of the face plane, while 0.5 out with
        // radius 0.6 passes it by 0.1.
        EXPECT_FALSE(IntersectTransformedAABBSphere(box, *c.m, c.mode, Sphere(surface + outward * 3.0f, 2.9f)))
            << c.mode << " " << c.localAxis.x << " " << c.localAxis.y << " " << c.localAxis.z;
        EXPECT_TRUE(IntersectTransformedAABBSphere(box, *c.m, c.mode, Sphere(surface + outward * 0.5f, 0.6f)))
            << c.mode << " " << c.localAxis.x << " " << c.localAxis.y << " " << c.localAxis.z;
        // The sphere around the box centre always hits.
        EXPECT_TRUE(IntersectTransformedAABBSphere(box, *c.m, c.mode, Sphere(c.m->GetPosition(), 0.01f)));
    }
}

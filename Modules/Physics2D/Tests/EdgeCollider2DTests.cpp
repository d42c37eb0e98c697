// Edge colliders: welded points, too few points, stored value checks, the rounding radius, stored
// round trips, and two-sided segments on stock Box2D (one fixture per segment, one contact pair).
#include "Modules/Physics2D/Tests/ContactMessages2DTestSupport.h"

#include <cmath>
#include <cstring>

#include <box2d/b2_body.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>

#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Transform/Transform.h"

using namespace Physics2DTests;

namespace
{
    // Adds edge-specific helpers to the contact message fixture. Each test builds its colliders
    // through the real components and then reads the resulting Box2D fixtures, so both the stored
    // points and the built shapes are covered.
    class EdgeCollider2DTest : public ContactMessagesTest
    {
    protected:
        // The object is woken before the points are set, so SetPoints has to rebuild the shapes of
        // a live collider. The probe goes on before Wake too. At least two points are needed,
        // otherwise SetPoints returns false and the expectation here fails.
        EdgeCollider2D& NewEdge(std::initializer_list<Vector2f> points, Vector3f position = Vector3f(0, 0, 0))
        {
            GameObject& go = NewObject("edge", nullptr, position);
            EdgeCollider2D& edge = Add<EdgeCollider2D>(go);
            AddProbe(go);
            Wake(go);
            std::vector<Vector2f> list(points);
            EXPECT_TRUE(edge.SetPoints(list.data(), int(list.size())));
            return edge;
        }

        // Reads a segment end straight from the Box2D shape, in the coordinates of its body. The
        // cast is unchecked, so the fixture index must be in range and the shape must be an edge.
        static b2Vec2 Vertex(const EdgeCollider2D& edge, size_t fixture, int end)
        {
            const b2EdgeShape& shape = *static_cast<const b2EdgeShape*>(edge.GetFixtures()[fixture]->GetShape());
            return end == 0 ? shape.m_vertex1 : shape.m_vertex2;
        }
    };
}

TEST_F(EdgeCollider2DTest, PointsWithinTheWeldDistanceAreDroppedAndTooFewBuildNothing)
{
    // The second point lies 0.001 from the first and is dropped, leaving one segment from (0, 0)
    // to (1, 0). With the object at (2, 1), its shape runs from (2, 1) to (3, 1).
    EdgeCollider2D& edge = NewEdge({Vector2f(0, 0), Vector2f(0.001f, 0), Vector2f(1, 0)}, Vector3f(2, 1, 0));
    ASSERT_EQ(1u, edge.GetFixtures().size());
    EXPECT_EQ(b2Vec2(2, 1), Vertex(edge, 0, 0));
    EXPECT_EQ(b2Vec2(3, 1), Vertex(edge, 0, 1));
    EXPECT_FALSE(edge.HasNoShapes());

    // Two points are accepted even though they weld into one and leave no segment. A true result
    // therefore doesn't promise any shapes.
    const Vector2f close[] = {Vector2f(0, 0), Vector2f(0.005f, 0)};
    EXPECT_TRUE(edge.SetPoints(close, 2));
    EXPECT_TRUE(edge.GetFixtures().empty());
    EXPECT_TRUE(edge.HasNoShapes());

    // One point, or none, is refused and the points stay.
    EXPECT_FALSE(edge.SetPoints(close, 1));
    // A null array is refused even with a large enough count.
    EXPECT_FALSE(edge.SetPoints(nullptr, 4));
    EXPECT_EQ(2u, edge.GetPoints().size());

    const Vector2f far[] = {Vector2f(2000000, 0), Vector2f(0, 0)};
    EXPECT_TRUE(edge.SetPoints(far, 2));
    EXPECT_TRUE(edge.HasNoShapes()) << "a point outside the engine's range";

    // A point with one non-finite coordinate becomes (0, 0) as a whole, losing its finite half
    // too. The list turns into (0, 0), (0, 0), (1, 1), which welds down to one segment.
    const Vector2f bad[] = {Vector2f(std::nanf(""), 1), Vector2f(4, INFINITY), Vector2f(1, 1)};
    EXPECT_TRUE(edge.SetPoints(bad, 3));
    EXPECT_EQ(Vector2f(0, 0), edge.GetPoints()[0]);
    EXPECT_EQ(Vector2f(0, 0), edge.GetPoints()[1]);
    EXPECT_EQ(1u, edge.GetFixtures().size()) << "the second point welds to the first";
}

TEST_F(EdgeCollider2DTest, StoredValuesAreCheckedAndSurviveARoundTrip)
{
    GameObject& go = NewObject("edge");
    EdgeCollider2D& edge = Add<EdgeCollider2D>(go);
    edge.Reset();
    ASSERT_EQ(2u, edge.GetPoints().size());
    EXPECT_EQ(Vector2f(-0.5f, 0), edge.GetPoints()[0]);
    EXPECT_EQ(Vector2f(0.5f, 0), edge.GetPoints()[1]);
    const Vector2f points[] = {Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 7)};
    edge.SetPoints(points, 3);

    struct Case
    {
        // Out-of-range values clamp to 0 or 1000000, but infinity goes to 0 like NaN, not to the
        // upper limit.
        float stored, checked;
    } cases[] = {{-1.0f, 0.0f}, {2000000.0f, 1000000.0f}, {std::nanf(""), 0.0f}, {INFINITY, 0.0f}, {0.25f, 0.25f}};
    for (const Case& c : cases)
    {
        GameObject& copyObject = NewObject("copy");
        EdgeCollider2D& copy = Add<EdgeCollider2D>(copyObject);
        copy.SetPoints(points, 3);
        // Reset after writing leaves two default points, so the three points found later must have
        // come from the bytes.
        dynamic_array<uint8_t> bytes = WriteObject(copy);
        copy.Reset();
        ASSERT_EQ(2u, copy.GetPoints().size());
        // The radius comes before the point count and the three points, at the end of the data.
        const size_t radiusAt = bytes.size() - 4 - 4 - 3 * 8;
        // With three points the radius starts 32 bytes before the end: 4 for itself, 4 for the
        // count and 24 for the points. Changing the number of points, or what is stored after the
        // radius, moves this offset.
        std::memcpy(&bytes[radiusAt], &c.stored, 4);
        ReadObject(copy, bytes);
        copy.CheckConsistency();
        EXPECT_EQ(c.checked, copy.GetEdgeRadius()) << c.stored;
        ASSERT_EQ(3u, copy.GetPoints().size());
        EXPECT_EQ(Vector2f(5, 7), copy.GetPoints()[2]);
        if (c.stored == 0.25f)
        {
            // The shapes' radius is the edge radius plus the default contact offset.
            Wake(copyObject);
            ASSERT_EQ(2u, copy.GetFixtures().size());
            EXPECT_NEAR(0.25f + Settings().GetDefaultContactOffset(), copy.GetFixtures()[0]->GetShape()->m_radius,
                1e-6f);
        }
    }
}

TEST_F(EdgeCollider2DTest, SegmentsAreTwoSidedWithTheRadiusPlusTheContactOffset)
{
    // The offset is set before the edge is built because the shapes' radius includes it.
    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) { s.defaultContactOffset = 0.01f; });
    Settings().AwakeFromLoad(0);
    EdgeCollider2D& edge = NewEdge({Vector2f(-5, 0), Vector2f(0, 0), Vector2f(5, 0)});
    ASSERT_EQ(2u, edge.GetFixtures().size()) << "one fixture a segment";
    EXPECT_NEAR(0.01f, edge.GetFixtures()[0]->GetShape()->m_radius, 1e-6f);

    // From above: a box across the middle vertex rests on both segments, one pair, two contacts.
    GameObject& above = NewObject("above", nullptr, Vector3f(0, 1, 0));
    Add<Rigidbody2D>(above);
    AddBox(above, Vector2f(1, 1));
    AddProbe(above);
    Wake(above);
    StepFor(60);
    EXPECT_NEAR(0.5f, above.QueryTransform()->GetPosition().y, 0.05f);
    ASSERT_EQ(1u, Contacts().GetPairs().size());
    // Both segments belong to one collider, so their two contacts share a single pair. The two
    // messages counted below are one for each probe, on the edge and on the box.
    EXPECT_EQ(2, Contacts().GetPairs()[0]->liveContactCount);
    EXPECT_EQ(2u, Count("OnCollisionEnter2D")) << "one enter a side, whatever the segment count";

    // From below, moving up: stopped by the same segments.
    GameObject& below = NewObject("below", nullptr, Vector3f(3, -1, 0));
    Rigidbody2D& body = Add<Rigidbody2D>(below);
    AddBox(below, Vector2f(1, 1));
    Wake(below);
    body.SetGravityScale(-1.0f);
    StepFor(60);
    EXPECT_NEAR(-0.5f, below.QueryTransform()->GetPosition().y, 0.05f);

    Polygon2D polygon;
    polygon.SetPathCount(1);
    Polygon2D::TPath path(kMemTempAlloc);
    path.push_back(Vector2f(-2, 0));
    path.push_back(Vector2f(0, 1));
    path.push_back(Vector2f(2, 0));
    polygon.SetPath(0, path);
    // The path is taken as an open line: three points give two segments, with none closing (2, 0)
    // back to (-2, 0).
    edge.OnSetPolygon2D(polygon);
    EXPECT_EQ(3u, edge.GetPoints().size());
    EXPECT_EQ(2u, edge.GetFixtures().size());
    Polygon2D empty;
    edge.OnSetPolygon2D(empty);
    EXPECT_EQ(3u, edge.GetPoints().size()) << "a polygon without paths changes nothing";
}

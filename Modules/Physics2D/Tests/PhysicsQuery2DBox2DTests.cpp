// Every query form against Box2D's own answer for the same world: lines, rays and the array forms
// against b2World::RayCast reports sorted by fraction, point and circle overlaps against
// b2World::QueryAABB with Box2D's point and shape-overlap tests, ordered by depth.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

#include "Modules/Physics2D/PhysicsQuery2D.h"

using namespace Physics2DTests;

namespace
{
    // Every fixture Box2D reports along the line, nearest first.
    struct RawRayReports : b2RayCastCallback
    {
        std::vector<RaycastHit2D> hits;
        b2Vec2 start;

        // Box2D calls this in the order it walks its tree, not by distance, so the hits stay
        // unsorted until RawLine sorts them.
        float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
        {
            RaycastHit2D hit;
            hit.point = hit.centroid = Vector2f(point.x, point.y);
            hit.normal = Vector2f(normal.x, normal.y);
            hit.fraction = fraction;
            // A hit at fraction 0 gets the distance 0 exactly instead of a rounded length.
            hit.distance = fraction > 0.0f ? (point - start).Length() : 0.0f;
            hit.collider = GetCollider2DOfFixture(fixture)->GetInstanceID();
            hits.push_back(hit);
            // Returning 1 keeps the ray at its full length, so the remaining fixtures are still
            // reported. Returning the fraction would clip the ray at this hit and lose whatever
            // lies behind it.
            return 1.0f;
        }
    };

    // Every fixture whose box Box2D finds, kept when Box2D's own test says it is touched.
    struct RawOverlapReports : b2QueryCallback
    {
        std::vector<int32_t> colliders;
        b2Vec2 center;
        // Zero selects the point test in ReportFixture, any other value a circle of that radius.
        float radius = 0.0f;

        bool ReportFixture(b2Fixture* fixture) override
        {
            // The world query compares bounding boxes, so a fixture reported here may still miss.
            // The point (6.9, -0.5) is within the turned box's bounds, which reach down to about y
            // = -0.63, but in the box's own frame it lies at about y = -1.14, beyond the half
            // height of 0.5, and TestPoint drops it.
            bool touched = false;
            if (radius == 0.0f)
                touched = fixture->TestPoint(center);
            else
            {
                b2CircleShape circle;
                circle.m_radius = radius;
                b2Transform at;
                at.Set(center, 0.0f);
                // b2TestOverlap takes one child of each shape, so the children are tried in turn
                // until one touches. It counts the shapes' radii, which is what gives the circle
                // its size.
                for (int32 child = 0; child < fixture->GetShape()->GetChildCount() && !touched; ++child)
                    touched = b2TestOverlap(&circle, 0, fixture->GetShape(), child, at,
                        fixture->GetBody()->GetTransform());
            }
            if (touched)
                colliders.push_back(GetCollider2DOfFixture(fixture)->GetInstanceID());
            // True lets the query go on; false would end it at the first fixture.
            return true;
        }
    };

    struct LineCase
    {
        const char* name;
        Vector2f start, end;
    };
    struct OverlapCase
    {
        const char* name;
        Vector2f center;
        float radius;  // 0: a point
    };

    class PhysicsQuery2DBox2DTest : public Physics2DTest
    {
    protected:
        void SetUp() override
        {
            Physics2DTest::SetUp();
            Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) {
                s.gravity = Vector2f(0, 0);
                // A Box2D ray does not report a shape it starts inside, so the queries must leave
                // such colliders out as well or the two sides would differ.
                s.queriesStartInColliders = false;
            });
            Settings().AwakeFromLoad(0);
            // Boxes, a turned box, circles, a dynamic body and two colliders that overlap; each at its own depth.
            AddCollider("box", Vector3f(3, 0, 1), 0, [&](GameObject& go) { AddBox(go, Vector2f(1, 1)); });
            AddCollider("turned", Vector3f(6, 0.3f, 2), 30, [&](GameObject& go) { AddBox(go, Vector2f(2, 1)); });
            AddCollider("circle", Vector3f(9, -0.2f, 3), 0, [&](GameObject& go) { AddCircle(go, 0.75f); });
            AddCollider("shelf", Vector3f(3, 3, 4), 0, [&](GameObject& go) { AddBox(go, Vector2f(4, 0.5f)); });
            AddCollider("ball", Vector3f(0, 3, 5), 0, [&](GameObject& go) {
                Add<Rigidbody2D>(go);
                AddCircle(go, 0.5f);
            });
            AddCollider("post", Vector3f(-4, -2, 6), -10, [&](GameObject& go) { AddBox(go, Vector2f(1, 3)); });
            AddCollider("overlap", Vector3f(9.3f, 0, 7), 0, [&](GameObject& go) { AddBox(go, Vector2f(1, 1)); });
            // RawLine and RawOverlap ask the b2World directly and sync nothing themselves, so the
            // sync is requested here, before the first of them runs.
            Manager().AutoSyncTransforms();
        }

        // Makes an object, lets the callback add its components, wakes it and records its depth.
        // The look-up goes by the base type, so boxes and circles are treated alike; the callback
        // must add exactly one collider, since one is looked up.
        template<class MakeShape>
        void AddCollider(const char* name, Vector3f position, float zDegrees, MakeShape make)
        {
            GameObject& go = NewObject(name, nullptr, position, zDegrees);
            make(go);
            Wake(go);
            Collider2D* collider = static_cast<Collider2D*>(go.QueryComponentByType(TypeOf<Collider2D>()));
            // The depths run from 1 to 7 without a repeat, which leaves a single correct order for
            // every overlap result.
            m_Depth[collider->GetInstanceID()] = position.z;
        }

        // The expected hits of a line, nearest first. Duplicates are not removed, so the
        // comparison holds only while each collider has one fixture.
        std::vector<RaycastHit2D> RawLine(Vector2f start, Vector2f end)
        {
            RawRayReports raw;
            raw.start.Set(start.x, start.y);
            const b2Vec2 to(end.x, end.y);
            // Box2D asserts that a ray has a length, so a line this short is not cast and yields
            // an empty list.
            if ((to - raw.start).LengthSquared() > 1.4210855e-14f)
                Scene().GetWorld()->RayCast(&raw, raw.start, to);
            // A stable sort keeps hits of equal fraction in the order Box2D reported them.
            std::stable_sort(raw.hits.begin(), raw.hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) {
                return a.fraction < b.fraction;
            });
            return raw.hits;
        }
        // The expected colliders under a point or circle, shallowest first. With radius 0 the box
        // shrinks to the point itself, which still finds the fixtures whose bounds contain it.
        std::vector<int32_t> RawOverlap(Vector2f center, float radius)
        {
            RawOverlapReports raw;
            raw.center.Set(center.x, center.y);
            raw.radius = radius;
            b2AABB box;
            box.lowerBound = raw.center - b2Vec2(radius, radius);
            box.upperBound = raw.center + b2Vec2(radius, radius);
            Scene().GetWorld()->QueryAABB(&raw, box);
            // The world is flat and knows no depth, so the order comes from the depths AddCollider
            // recorded.
            std::sort(raw.colliders.begin(), raw.colliders.end(), [&](int32_t a, int32_t b) {
                return m_Depth[a] < m_Depth[b];
            });
            return raw.colliders;
        }

        // Compares hit by hit, order included. The scale is for infinite rays, where the query
        // gives distances as fractions: a face 2.5 units away has the raw fraction 0.000025 on a
        // line of 100000, and 0.000025 * 100000 = 2.5.
        static void ExpectSameHits(const std::vector<RaycastHit2D>& expected, const RaycastHit2D* actual, int count,
            float fractionScale = 1.0f)
        {
            // A wrong count leaves this helper before the loop can index past the expected hits;
            // the calling test goes on.
            ASSERT_EQ(int(expected.size()), count);
            for (int i = 0; i < count; ++i)
            {
                SCOPED_TRACE(i);
                EXPECT_EQ(expected[i].collider, actual[i].collider);
                EXPECT_NEAR(expected[i].point.x, actual[i].point.x, 1e-5f);
                EXPECT_NEAR(expected[i].point.y, actual[i].point.y, 1e-5f);
                // A line has no width, so the centroid must equal the hit point exactly, without a
                // tolerance.
                EXPECT_EQ(actual[i].point.x, actual[i].centroid.x);
                EXPECT_EQ(actual[i].point.y, actual[i].centroid.y);
                EXPECT_NEAR(expected[i].normal.x, actual[i].normal.x, 1e-5f);
                EXPECT_NEAR(expected[i].normal.y, actual[i].normal.y, 1e-5f);
                EXPECT_NEAR(expected[i].fraction * fractionScale, actual[i].fraction, 1e-4f * fractionScale);
                EXPECT_NEAR(expected[i].distance, actual[i].distance, 1e-4f);
            }
        }

        // The z position by collider instance ID, filled by AddCollider and read when RawOverlap
        // sorts.
        std::map<int32_t, float> m_Depth;
    };

    ContactFilter2D AllColliders()
    {
        // The raw reports are unfiltered, so the filter must not drop anything either.
        ContactFilter2D filter;
        filter.useTriggers = true;
        return filter;
    }

    // Two cases test the start of a line: (3, 0) lies inside the first box, which must then be
    // missing from the hits, and the line without length must find nothing at all.
    const LineCase kLines[] = {
        {"along the row", Vector2f(0, 0), Vector2f(12, 0)},
        {"slanted through the row", Vector2f(0, 0), Vector2f(12, 0.5f)},
        {"up through box and shelf", Vector2f(3, -5), Vector2f(3, 5)},
        {"across ball and shelf", Vector2f(-6, 3), Vector2f(8, 3)},
        {"diagonal", Vector2f(10, 10), Vector2f(-10, -10)},
        {"from inside the box", Vector2f(3, 0), Vector2f(12, 0)},
        {"backwards along the row", Vector2f(12, 0), Vector2f(-6, 0)},
        {"steep past the post", Vector2f(-4.2f, -6), Vector2f(-3.6f, 6)},
        {"misses everything", Vector2f(20, 20), Vector2f(21, 25)},
        {"zero length", Vector2f(3, 0), Vector2f(3, 0)},
    };
}

TEST_F(PhysicsQuery2DBox2DTest, LinesAndRaysReturnWhatBox2DReports)
{
    dynamic_array<RaycastHit2D> all(kMemTempAlloc);
    // Eight places are more than the seven colliders of the scene, so this array never cuts a
    // result short.
    RaycastHit2D array[8];
    size_t rawHits = 0;
    for (const LineCase& c : kLines)
    {
        SCOPED_TRACE(c.name);
        const std::vector<RaycastHit2D> raw = RawLine(c.start, c.end);
        rawHits += raw.size();
        const int count = PhysicsQuery2D::LinecastAll(&Scene(), c.start, c.end, AllColliders(), nullptr, false, all);
        ExpectSameHits(raw, all.data(), count);
        ExpectSameHits(raw, array, PhysicsQuery2D::Linecast(0, c.start, c.end, AllColliders(), array, 8));
        const RaycastHit2D first = PhysicsQuery2D::Linecast(0, c.start, c.end, AllColliders());
        // The single form has no count to return, so a collider ID of 0 stands for no hit.
        EXPECT_EQ(raw.empty() ? 0 : raw[0].collider, first.collider);
        if (raw.size() > 1)
        {
            // With room for one hit, the array form must keep the nearest, and its count is then
            // the number written, not the number met.
            const std::vector<RaycastHit2D> nearest(raw.begin(), raw.begin() + 1);
            ExpectSameHits(nearest, array, PhysicsQuery2D::Linecast(0, c.start, c.end, AllColliders(), array, 1));
        }

        // The same line as a ray of its own length; and of infinite length, its fractions then distances.
        const Vector2f delta = c.end - c.start;
        const float length = Magnitude(delta);
        // A line without length has no direction; the division below would give NaN.
        if (length == 0.0f)
            continue;
        const Vector2f direction = delta / length;
        ExpectSameHits(raw, array, PhysicsQuery2D::Raycast(0, c.start, direction, length, AllColliders(), array, 8));
        // The far line is cast anew because it can meet colliders beyond the end of the case's
        // line. Box2D needs a finite end, so 100000 units take the place of infinity, and the same
        // number scales the fractions.
        const std::vector<RaycastHit2D> far = RawLine(c.start, c.start + direction * 100000.0f);
        ExpectSameHits(far, array,
            PhysicsQuery2D::Raycast(0, c.start, direction, std::numeric_limits<float>::infinity(), AllColliders(),
                array, 8),
            100000.0f);
    }
    // Two empty lists also compare equal, so this makes sure the cases really met colliders.
    EXPECT_GE(rawHits, 14u) << "the lines cross the scene";
}

TEST_F(PhysicsQuery2DBox2DTest, PointAndCircleOverlapsReturnWhatBox2DFinds)
{
    const OverlapCase cases[] = {
        {"point in the box", Vector2f(3, 0), 0},
        {"point where two overlap", Vector2f(9.2f, 0), 0},
        {"point in the turned box's corner", Vector2f(6.8f, 1.0f), 0},
        {"point outside the turned box's bounds test", Vector2f(6.9f, -0.5f), 0},
        {"point on nothing", Vector2f(100, 100), 0},
        {"point on the moving ball", Vector2f(0.2f, 3.2f), 0},
        {"circle over box and shelf", Vector2f(3, 1.5f), 1.3f},
        {"circle over the overlap", Vector2f(9, 0), 0.3f},
        {"circle touching the ball only", Vector2f(0, 3.9f), 0.5f},
        {"circle in a gap", Vector2f(4.6f, -1.5f), 0.4f},
        {"large circle", Vector2f(4, 0), 6.0f},
    };
    // The list is reused and compared whole in every case, so a query has to replace the earlier
    // content, not add to it.
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    size_t rawFound = 0;
    for (const OverlapCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<int32_t> raw = RawOverlap(c.center, c.radius);
        rawFound += raw.size();
        if (c.radius == 0.0f)
            PhysicsQuery2D::OverlapPointAll(0, c.center, AllColliders(), found);
        else
            PhysicsQuery2D::OverlapCircleAll(0, c.center, c.radius, AllColliders(), found);
        std::vector<int32_t> ids;
        for (Collider2D* collider : found)
            ids.push_back(collider->GetInstanceID());
        // Comparing the vectors checks the depth order along with the members. At (9.2, 0) the
        // circle at depth 3 must come before the box at depth 7.
        EXPECT_EQ(raw, ids);
        if (c.radius == 0.0f)
        {
            // The single form must give the shallowest collider, which is the first of the sorted
            // raw list, or null when nothing is there.
            Collider2D* first = PhysicsQuery2D::OverlapPoint(0, c.center, AllColliders());
            EXPECT_EQ(raw.empty() ? 0 : raw[0], first ? first->GetInstanceID() : 0);
        }
    }
    EXPECT_GE(rawFound, 14u) << "the overlaps touch the scene";
}

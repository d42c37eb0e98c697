// Queries on headless worlds: rays and lines starting inside colliders, one result per collider,
// the trigger, layer, depth and normal-angle filters, the array forms' capacity, 3D rays through
// the depth layers, point and circle overlaps in depth order, and inputs Box2D must never see.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include <box2d/b2_fixture.h>

#include "Modules/Physics2D/Physics2DShapes.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Transform/Transform.h"

using namespace Physics2DTests;

namespace Physics2DTests
{
    // A collider of two unit boxes, one each side of its centre (2 units apart).
    class TwinBoxCollider2D : public Collider2D
    {
        LUDEX_DECLARE_OBJECT(TwinBoxCollider2D, Collider2D)
    public:
        TwinBoxCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode) {}
        int CompositeCapable() const override { return 0; }
        // Adds one polygon per box in body space. Around the collider's centre the boxes span x
        // from -1.5 to -0.5 and from 0.5 to 1.5, which leaves a gap one unit wide in the middle.
        bool GenerateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) override
        {
            for (float side : {-1.0f, 1.0f})
            {
                b2Vec2 points[4];
                const Vector3f corners[4] = {Vector3f(side - 0.5f, -0.5f, 0), Vector3f(side + 0.5f, -0.5f, 0),
                    Vector3f(side + 0.5f, 0.5f, 0), Vector3f(side - 0.5f, 0.5f, 0)};
                for (int i = 0; i < 4; ++i)
                {
                    // The corners are moved into the body's space first, so the validity check
                    // sees the polygon in the form Box2D will get.
                    const Vector3f p = colliderToBody.MultiplyPoint3(corners[i]);
                    points[i].Set(p.x, p.y);
                }
                b2Vec2 valid[b2_maxPolygonVertices];
                int count = 0;
                // A box that yields no valid polygon fails the whole collider. This comes before
                // emplace_back, so no half-filled shape is added for it.
                if (!MakeValidPolygon2D(points, 4, valid, count))
                    return false;
                Collider2DShape& shape = shapes.emplace_back();
                shape.type = b2Shape::e_polygon;
                // The count comes from MakeValidPolygon2D and not from the four corners, since
                // only that many entries of valid are filled.
                shape.polygon.Set(valid, count);
            }
            return true;
        }
    };
    LUDEX_IMPLEMENT_CLASS(TwinBoxCollider2D, Collider2D, 955012, "")
}

namespace
{
    const float kQueryInf = std::numeric_limits<float>::infinity();
    const float kQueryNaN = std::numeric_limits<float>::quiet_NaN();

    ContactFilter2D Everything()
    {
        ContactFilter2D filter;
        // A filter as constructed leaves triggers out, as the trigger case further down shows, so
        // this has to be switched on.
        filter.useTriggers = true;
        return filter;
    }

    // Starts each test without gravity and with queries ignoring the colliders they start in;
    // tests that need the other behaviour switch it on themselves.
    class PhysicsQuery2DTest : public Physics2DTest
    {
    protected:
        void SetUp() override
        {
            Physics2DTest::SetUp();
            Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) {
                s.gravity = Vector2f(0, 0);
                s.queriesStartInColliders = false;
            });
            Settings().AwakeFromLoad(0);
        }

        // A static box collider (on the ground body) at (x, y, z).
        BoxCollider2D& StaticBox(float x, float y, float z = 0.0f, Vector2f size = Vector2f(1, 1), uint32_t layer = 0)
        {
            GameObject& go = NewObject("box", nullptr, Vector3f(x, y, z));
            go.SetLayer(layer);
            BoxCollider2D& box = AddBox(go, size);
            Wake(go);
            return box;
        }

        // Both overloads keep the order of the results, so comparing their lists also checks the
        // sorting.
        static std::vector<int32_t> Colliders(const dynamic_array<RaycastHit2D>& hits)
        {
            std::vector<int32_t> ids;
            for (const RaycastHit2D& hit : hits)
                ids.push_back(hit.collider);
            return ids;
        }
        static std::vector<int32_t> Colliders(const dynamic_array<Collider2D*>& colliders)
        {
            std::vector<int32_t> ids;
            for (const Collider2D* c : colliders)
                ids.push_back(c->GetInstanceID());
            return ids;
        }

        // Casts in the default scene, fills the list and returns the count. Passing true for
        // startInColliders forces the start pass on; false leaves the choice to the settings and
        // does not switch it off.
        int RaycastAll(Vector2f origin, Vector2f direction, float distance, const ContactFilter2D& filter,
            dynamic_array<RaycastHit2D>& hits, bool startInColliders = false)
        {
            return PhysicsQuery2D::RaycastAll(&Scene(), origin, direction, distance, filter, nullptr, startInColliders,
                hits);
        }
    };
}

TEST_F(PhysicsQuery2DTest, RayStartingInsideAColliderReportsItFirstAndOnce)
{
    // This box spans -1 to 1 and holds the ray's start. The one ahead begins at x = 4.5.
    BoxCollider2D& inside = StaticBox(0, 0, 0, Vector2f(2, 2));
    BoxCollider2D& ahead = StaticBox(5, 0);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);

    // Off: Box2D does not see the box the ray starts in.
    ASSERT_EQ(1, RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 10.0f, Everything(), hits));
    EXPECT_EQ(ahead.GetInstanceID(), hits[0].collider);

    // Forced on: the box comes first, at the start, with the normal pointing back along the ray.
    ASSERT_EQ(2, RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 10.0f, Everything(), hits, true));
    EXPECT_EQ(inside.GetInstanceID(), hits[0].collider);
    EXPECT_EQ(0.0f, hits[0].fraction);
    EXPECT_EQ(0.0f, hits[0].distance);
    EXPECT_EQ(Vector2f(0, 0), hits[0].point);
    EXPECT_EQ(Vector2f(-1, 0), hits[0].normal);
    EXPECT_EQ(ahead.GetInstanceID(), hits[1].collider);
    EXPECT_NEAR(4.5f, hits[1].distance, 1e-4f) << "rays meet the box's face, not its contact skin";
    // On a ray of finite length the fraction is the share of that length: 4.5 / 10 = 0.45.
    EXPECT_NEAR(hits[1].distance / 10.0f, hits[1].fraction, 1e-6f);

    // The settings' option does the same.
    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) {
        s.queriesStartInColliders = true;
    });
    RaycastHit2D results[4];
    // This form takes no argument that forces the start pass, so the second hit can only come from
    // the setting.
    EXPECT_EQ(2, PhysicsQuery2D::Raycast(0, Vector2f(0, 0), Vector2f(1, 0), 10.0f, Everything(), results, 4));

    // A zero-length line only finds what contains its start; with the option off, nothing.
    EXPECT_EQ(1,
        PhysicsQuery2D::LinecastAll(&Scene(), Vector2f(0, 0), Vector2f(0, 0), Everything(), nullptr, false, hits));
    EXPECT_EQ(inside.GetInstanceID(), hits[0].collider);
    EXPECT_EQ(Vector2f(0, 0), hits[0].normal) << "no direction to point back along";
    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) {
        s.queriesStartInColliders = false;
    });
    // With neither the argument nor the setting on, the start pass is skipped, and a line without
    // length has nothing else to find.
    EXPECT_EQ(0,
        PhysicsQuery2D::LinecastAll(&Scene(), Vector2f(0, 0), Vector2f(0, 0), Everything(), nullptr, false, hits));
}

TEST_F(PhysicsQuery2DTest, AColliderOfManyShapesIsReportedOnceAtItsNearestHit)
{
    GameObject& go = NewObject("twin", nullptr, Vector3f(5, 0, 0));
    TwinBoxCollider2D& twin = Add<TwinBoxCollider2D>(go);
    Wake(go);
    // Two fixtures are the precondition of this test; with one there would be no duplicates to
    // merge.
    ASSERT_EQ(2u, twin.GetFixtures().size());
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // Leftwards from the right: the right box is met first whichever fixture Box2D reports first.
    ASSERT_EQ(1, RaycastAll(Vector2f(10, 0), Vector2f(-1, 0), 20.0f, Everything(), hits));
    // Centred on x = 5, the boxes span 3.5 to 4.5 and 5.5 to 6.5. The leftward ray must report 6.5
    // and the rightward one 3.5, so keeping whichever fixture came first would fail one of the
    // two.
    EXPECT_NEAR(6.5f + 0.0f, hits[0].point.x, 0.02f);
    ASSERT_EQ(1, RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 20.0f, Everything(), hits));
    EXPECT_NEAR(3.5f, hits[0].point.x, 0.02f);

    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // The circle covers both boxes and still counts one collider, so overlaps merge fixtures just
    // as rays do.
    EXPECT_EQ(1, PhysicsQuery2D::OverlapCircleAll(0, Vector2f(5, 0), 3.0f, Everything(), colliders));
    EXPECT_EQ(1, PhysicsQuery2D::OverlapPointAll(0, Vector2f(4, 0), Everything(), colliders));
    // The point is half a unit from either box. Only a test against the collider's overall bounds
    // would find it.
    EXPECT_EQ(0, PhysicsQuery2D::OverlapPointAll(0, Vector2f(5, 0), Everything(), colliders)) << "between the boxes";
}

TEST_F(PhysicsQuery2DTest, TriggerLayerAndDepthFiltersKeepWhatTheyShould)
{
    // The boxes stand at x = 2, 4, 6 and 8, so a ray to the right meets them in the order back,
    // middle, front, trigger, and the expected lists follow that order.
    BoxCollider2D& back = StaticBox(2, 0, -3);
    BoxCollider2D& middle = StaticBox(4, 0, 0, Vector2f(1, 1), 8);
    BoxCollider2D& front = StaticBox(6, 0, 3);
    BoxCollider2D& trigger = StaticBox(8, 0, 0);
    trigger.SetIsTrigger(true);
    const int32_t b = back.GetInstanceID(), m = middle.GetInstanceID(), f = front.GetInstanceID(),
                  t = trigger.GetInstanceID();

    struct Case
    {
        const char* name;
        ContactFilter2D filter;
        // A trigger is reported only when both this setting and the filter's useTriggers are on;
        // two of the cases switch off one each.
        bool settingsHitTriggers;
        std::vector<int32_t> expected;
    };
    ContactFilter2D noTriggers;
    ContactFilter2D depth = Everything();
    // The limits are given the wrong way round and must be put in order. The range [-1, 1] keeps
    // the two boxes at depth 0, and its outside form keeps those at -3 and 3.
    depth.useDepth = true;
    depth.minDepth = 1.0f;
    depth.maxDepth = -1.0f;  // swapped into [-1, 1]
    ContactFilter2D outside = depth;
    outside.useOutsideDepth = true;
    ContactFilter2D infinite = Everything();
    infinite.useDepth = true;
    infinite.minDepth = -kQueryInf;
    // A limit that is NaN counts as no limit, like the infinite one, so all four boxes pass.
    infinite.maxDepth = kQueryNaN;
    ContactFilter2D layer = Everything();
    layer.useLayerMask = true;
    layer.layerMask = 1 << 8;
    ContactFilter2D notLayer = layer;
    // The other three boxes are on layer 0, so the inverted mask keeps exactly those.
    notLayer.layerMask = ~(1 << 8);
    const Case cases[] = {
        {"everything", Everything(), true, {b, m, f, t}},
        {"triggers off in the filter", noTriggers, true, {b, m, f}},
        {"triggers off in the settings", Everything(), false, {b, m, f}},
        {"depth [1, -1]", depth, true, {m, t}},
        {"outside depth", outside, true, {b, f}},
        {"infinite depths", infinite, true, {b, m, f, t}},
        {"layer 8", layer, true, {m}},
        {"not layer 8", notLayer, true, {b, f, t}},
    };
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    for (const Case& c : cases)
    {
        // Copied to a local so that the lambda can capture the plain value.
        const bool hitTriggers = c.settingsHitTriggers;
        Configure<StoredPhysics2DSettings>(Settings(), [hitTriggers](StoredPhysics2DSettings& s) {
            s.queriesHitTriggers = hitTriggers;
        });
        RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 20.0f, c.filter, hits);
        EXPECT_EQ(c.expected, Colliders(hits)) << c.name;
    }
}

TEST_F(PhysicsQuery2DTest, NormalAngleFilterWrapsClampsAndCanKeepTheOutside)
{
    // A ray from the left hits a face whose normal points left (180 degrees), from below one
    // pointing down (270 degrees).
    BoxCollider2D& box = StaticBox(5, 5, 0, Vector2f(2, 2));
    struct Case
    {
        float minAngle, maxAngle;
        bool outside;
        bool fromLeft, fromBelow;
    };
    // Limits outside the circle are clamped, not wrapped. Wrapped, -10 would be 350 and the third
    // case would become 185 to 350, which holds 270 but not 180. In the fourth, 400 would become
    // 40, and 40 to 260 would hold 180 but not 270. Both results would be reversed.
    const Case cases[] = {
        {170, 190, false, true, false},
        {190, 170, false, true, false},  // ordered
        {-10, 185, false, true, false},  // -10 is 0
        {260, 400, false, false, true},  // 400 is 359.9999
        {170, 190, true, false, true},
        {kQueryNaN, kQueryNaN, false, true, true},
    };
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    for (const Case& c : cases)
    {
        ContactFilter2D filter = Everything();
        filter.useNormalAngle = true;
        filter.useOutsideNormalAngle = c.outside;
        filter.minNormalAngle = c.minAngle;
        filter.maxNormalAngle = c.maxAngle;
        // The two rays run against the same filter, so a case that passes everything or nothing
        // cannot go unnoticed.
        EXPECT_EQ(c.fromLeft ? 1 : 0, RaycastAll(Vector2f(0, 5), Vector2f(1, 0), 10.0f, filter, hits))
            << c.minAngle << " " << c.maxAngle;
        EXPECT_EQ(c.fromBelow ? 1 : 0, RaycastAll(Vector2f(5, 0), Vector2f(0, 1), 10.0f, filter, hits))
            << c.minAngle << " " << c.maxAngle;
    }
    // The list still holds the last query's result: the ray from below in the NaN case, which
    // limits nothing.
    EXPECT_EQ(box.GetInstanceID(), hits[0].collider);

    // The values are given by position and so depend on the order of the struct's fields. The
    // angles are clamped first, 400 to 359.9999 and -10 to 0, and then swapped, which puts 0 in
    // the minimum.
    const ContactFilter2D normal = NormalizeContactFilter2D(
        ContactFilter2D{false, false, false, false, true, false, 0, 5.0f, -5.0f, 400.0f, -10.0f});
    EXPECT_EQ(-5.0f, normal.minDepth);
    EXPECT_EQ(5.0f, normal.maxDepth);
    EXPECT_EQ(0.0f, normal.minNormalAngle);
    EXPECT_EQ(359.9999f, normal.maxNormalAngle);
}

TEST_F(PhysicsQuery2DTest, ArrayFormsCopyTheNearestHitsUpToTheirCapacity)
{
    std::vector<int32_t> ids;
    // The boxes are made from the farthest to the nearest, while inserting at the front keeps ids
    // nearest first. Results in order of creation would therefore fail.
    for (int i = 5; i >= 1; --i)
        ids.insert(ids.begin(), StaticBox(2.0f * i, 0).GetInstanceID());
    // Zeroed so that an entry the query did not write can be recognised by its collider 0.
    RaycastHit2D results[5] = {};
    // The direction is three units long on purpose; its length must not matter to an infinite ray.
    EXPECT_EQ(2, PhysicsQuery2D::Raycast(0, Vector2f(0, 0), Vector2f(3, 0), kQueryInf, Everything(), results, 2));
    EXPECT_EQ(ids[0], results[0].collider);
    EXPECT_EQ(ids[1], results[1].collider);
    EXPECT_EQ(0, results[2].collider) << "nothing beyond the capacity is written";
    // An infinite ray reports its fractions as distances.
    EXPECT_FLOAT_EQ(results[0].distance, results[0].fraction);
    EXPECT_FLOAT_EQ(results[1].distance, results[1].fraction);
    EXPECT_EQ(5, PhysicsQuery2D::Raycast(0, Vector2f(0, 0), Vector2f(1, 0), kQueryInf, Everything(), results, 5));
    // A capacity of zero is valid and gives a count of zero, although five boxes lie on the ray.
    EXPECT_EQ(0, PhysicsQuery2D::Raycast(0, Vector2f(0, 0), Vector2f(1, 0), kQueryInf, Everything(), results, 0));
    // The line ends at 2.5, past the first box's near face at 1.5 and short of the second box's at
    // 3.5.
    EXPECT_EQ(1, PhysicsQuery2D::Linecast(0, Vector2f(0, 0), Vector2f(2.5f, 0), Everything(), results, 5));

    // The single forms: the nearest hit, or an all-zero record.
    EXPECT_EQ(ids[0], PhysicsQuery2D::Raycast(0, Vector2f(0, 0), Vector2f(1, 0), kQueryInf, Everything()).collider);
    // The ray points away from all the boxes.
    const RaycastHit2D none = PhysicsQuery2D::Raycast(0, Vector2f(0, 0), Vector2f(-1, 0), kQueryInf, Everything());
    EXPECT_EQ(0, none.collider);
    EXPECT_EQ(Vector2f(0, 0), none.point);
    EXPECT_EQ(0.0f, none.fraction);
}

TEST_F(PhysicsQuery2DTest, RayIntersectionGoesThroughTheDepthLayersInRayOrder)
{
    BoxCollider2D& near = StaticBox(0, 0, 2, Vector2f(4, 4));
    BoxCollider2D& far = StaticBox(0, 0, 8, Vector2f(4, 4));
    // Off to the side, so the straight rays along z must miss it although its depth lies between
    // the other two.
    BoxCollider2D& aside = StaticBox(10, 0, 5);
    StaticBox(0, 0, -3, Vector2f(4, 4));  // behind the origin
    RaycastHit2D results[4] = {};
    // Down +z through the origin: the near layer, then the far one, at their depths.
    ASSERT_EQ(2, Manager().GetRayIntersection(0, Vector3f(0, 0, 0), Vector3f(0, 0, 1), kQueryInf, -1, results, 4));
    EXPECT_EQ(near.GetInstanceID(), results[0].collider);
    EXPECT_EQ(far.GetInstanceID(), results[1].collider);
    // The ray runs straight along z, so the distances equal the depths of the layers.
    EXPECT_FLOAT_EQ(2.0f, results[0].distance);
    EXPECT_FLOAT_EQ(8.0f, results[1].distance);
    EXPECT_FLOAT_EQ(2.0f, results[0].fraction) << "an infinite ray's fraction is its distance";

    // From the far side going back the order turns round; the ray's length bounds the depths.
    ASSERT_EQ(2, Manager().GetRayIntersection(0, Vector3f(0, 0, 10), Vector3f(0, 0, -1), 9.5f, -1, results, 4));
    EXPECT_EQ(far.GetInstanceID(), results[0].collider);
    EXPECT_EQ(near.GetInstanceID(), results[1].collider);
    // Starting at z = 10, the far layer at 8 is 2 units away and the near one at 2 is 8 units
    // away, both within 9.5. The next ray, 5 units long, ends at z = 5 and meets just the far
    // layer.
    EXPECT_FLOAT_EQ(2.0f / 9.5f, results[0].fraction);
    EXPECT_EQ(1, Manager().GetRayIntersection(0, Vector3f(0, 0, 10), Vector3f(0, 0, -1), 5.0f, -1, results, 4));
    // A slanted ray meets the layer whose shape holds the crossing point.
    ASSERT_EQ(1, Manager().GetRayIntersection(0, Vector3f(0, 0, 0), Vector3f(2, 0, 1), kQueryInf, -1, results, 4));
    // The ray moves 2 in x for every 1 in z. At depth 2 it is at x = 4, outside the near box's
    // half width of 2; at depth 5 it is at x = 10, in the centre of this box; at depth 8 it is at
    // x = 16, far outside the last.
    EXPECT_EQ(aside.GetInstanceID(), results[0].collider);
    EXPECT_NEAR(10.0f, results[0].point.x, 1e-4f);
    // No travel in depth, no intersection; a capacity of one keeps the nearest.
    EXPECT_EQ(0, Manager().GetRayIntersection(0, Vector3f(0, 0, 0), Vector3f(1, 0, 0), kQueryInf, -1, results, 4));
    EXPECT_EQ(1, Manager().GetRayIntersection(0, Vector3f(0, 0, 0), Vector3f(0, 0, 1), kQueryInf, -1, results, 1));
    EXPECT_EQ(near.GetInstanceID(), results[0].collider);
}

TEST_F(PhysicsQuery2DTest, OverlapsAreOrderedByDepthAndFiltered)
{
    // Made in an order that is neither by depth nor by its reverse, so the sorted result cannot
    // come about by chance.
    BoxCollider2D& deep = StaticBox(0, 0, 5);
    BoxCollider2D& shallow = StaticBox(0.5f, 0, -5);
    BoxCollider2D& level = StaticBox(-0.5f, 0, 0);
    StaticBox(4, 0, 0);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    const std::vector<int32_t> ordered = {shallow.GetInstanceID(), level.GetInstanceID(), deep.GetInstanceID()};
    // The origin lies exactly on the left side of one box and the right side of another. Box2D's
    // point test counts a point on the edge as inside, so all three are found.
    EXPECT_EQ(3, PhysicsQuery2D::OverlapPointAll(0, Vector2f(0, 0), Everything(), colliders));
    EXPECT_EQ(ordered, Colliders(colliders));
    EXPECT_EQ(&shallow, PhysicsQuery2D::OverlapPoint(0, Vector2f(0, 0), Everything()));
    // The boxes' tops are at y = 0.5, which is 1.5 below the centre. A radius of 1.6 reaches them
    // and 1.4 does not.
    EXPECT_EQ(3, PhysicsQuery2D::OverlapCircleAll(0, Vector2f(0, 2), 1.6f, Everything(), colliders));
    EXPECT_EQ(ordered, Colliders(colliders));
    EXPECT_EQ(0, PhysicsQuery2D::OverlapCircleAll(0, Vector2f(0, 2), 1.4f, Everything(), colliders));
    // Below the minimum radius a circle is a point.
    EXPECT_EQ(3, PhysicsQuery2D::OverlapCircleAll(0, Vector2f(0, 0), 1e-6f, Everything(), colliders));
    // The start-in-colliders pass of a line is the same point overlap, so a zero-length line lists
    // what contains its start in depth order too.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    EXPECT_EQ(3,
        PhysicsQuery2D::LinecastAll(&Scene(), Vector2f(0, 0), Vector2f(0, 0), Everything(), nullptr, true, hits));
    EXPECT_EQ(ordered, Colliders(hits));
    ContactFilter2D depth = Everything();
    depth.useDepth = true;
    depth.minDepth = -1.0f;
    depth.maxDepth = 10.0f;
    // The range from -1 to 10 drops the box at depth -5 and keeps those at 0 and 5.
    EXPECT_EQ(2, PhysicsQuery2D::OverlapPointAll(0, Vector2f(0, 0), depth, colliders));
}

TEST_F(PhysicsQuery2DTest, NonFiniteInputsAndEmptyWorldsAnswerNothing)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    RaycastHit2D results[2];
    EXPECT_EQ(0, PhysicsQuery2D::Raycast(0, Vector2f(0, 0), Vector2f(1, 0), kQueryInf, Everything(), results, 2))
        << "an empty world";
    StaticBox(0, 0, 0, Vector2f(4, 4));
    // An unknown handle gives no result rather than falling back to the default scene, whose box
    // lies on this ray.
    EXPECT_EQ(0, PhysicsQuery2D::Raycast(12345, Vector2f(-5, 0), Vector2f(1, 0), kQueryInf, Everything(), results, 2))
        << "an unknown scene";
    struct Case
    {
        Vector2f origin, direction;
        float distance;
    };
    // These inputs just have to be survived, so their results are not compared. The last one is
    // finite throughout, yet the square of its length overflows a float.
    const Case rays[] = {
        {Vector2f(kQueryNaN, 0), Vector2f(1, 0), 10.0f},
        {Vector2f(-5, 0), Vector2f(kQueryInf, 0), 10.0f},
        {Vector2f(-5, 0), Vector2f(1, 0), kQueryNaN},
        {Vector2f(-5, 0), Vector2f(1, 0), -kQueryInf},
        {Vector2f(-FLT_MAX, 0), Vector2f(1, 0), FLT_MAX},
    };
    // The start pass is forced on so that the point overlap at the origin receives these values as
    // well.
    for (const Case& c : rays)
        RaycastAll(c.origin, c.direction, c.distance, Everything(), hits, true);
    EXPECT_EQ(1, RaycastAll(Vector2f(-5, 0), Vector2f(1, 0), kQueryNaN, Everything(), hits))
        << "a distance that is not a length casts the infinite ray";
    // The line starts inside the box with the start pass forced on, and still an end that is not
    // finite must suppress every result.
    EXPECT_EQ(0,
        PhysicsQuery2D::LinecastAll(&Scene(), Vector2f(0, 0), Vector2f(kQueryInf, 0), Everything(), nullptr, true,
            hits));
    // An infinite circle would cover everything, but a radius that is not finite is answered with
    // nothing.
    EXPECT_EQ(0, PhysicsQuery2D::OverlapCircleAll(0, Vector2f(0, 0), kQueryInf, Everything(), colliders));
    EXPECT_EQ(0, PhysicsQuery2D::OverlapCircleAll(0, Vector2f(kQueryNaN, 0), 1.0f, Everything(), colliders));
    EXPECT_EQ(0, PhysicsQuery2D::OverlapPointAll(0, Vector2f(0, -kQueryInf), Everything(), colliders));
    EXPECT_EQ(0,
        Manager().GetRayIntersection(0, Vector3f(0, 0, kQueryNaN), Vector3f(0, 0, 1), kQueryInf, -1, results, 2));
    // A zero direction gives no ray, even though the box lies straight ahead in depth.
    EXPECT_EQ(0, Manager().GetRayIntersection(0, Vector3f(0, 0, -5), Vector3f(0, 0, 0), kQueryInf, -1, results, 2));
}

TEST_F(PhysicsQuery2DTest, EveryQuerySyncsMovedTransformsFirstEvenWhenItAnswersNothing)
{
    // Without this the queries would not be expected to pick up moved transforms by themselves.
    Manager().SetAutoSyncTransforms(true);
    BoxCollider2D& box = StaticBox(0, 0);
    const int32_t emptyScene = Manager().CreatePhysicsScene();
    RaycastHit2D results[2];
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    struct Case
    {
        const char* name;
        std::function<void()> query;
    };
    // Each query has a reason to return early: no scene, an empty one, no direction, no travel in
    // depth or an invalid origin. The sync must come before those exits, because callers may rely
    // on it whatever the answer is.
    const Case cases[] = {
        {"3D ray in an unknown scene",
            [&] { Manager().GetRayIntersection(12345, Vector3f(0, 0, -5), Vector3f(0, 0, 1), 10, -1, results, 2); }},
        {"3D ray in an empty scene",
            [&] {
                Manager().GetRayIntersection(emptyScene, Vector3f(0, 0, -5), Vector3f(0, 0, 1), 10, -1, results, 2);
            }},
        {"3D ray without a direction",
            [&] { Manager().GetRayIntersection(0, Vector3f(0, 0, -5), Vector3f(0, 0, 0), 10, -1, results, 2); }},
        {"3D ray along the plane",
            [&] { Manager().GetRayIntersection(0, Vector3f(-5, 0, 0), Vector3f(1, 0, 0), 10, -1, results, 2); }},
        {"2D ray from nowhere", [&] { RaycastAll(Vector2f(kQueryNaN, 0), Vector2f(1, 0), 10, Everything(), hits); }},
        {"2D ray in an empty scene",
            [&] { PhysicsQuery2D::Raycast(emptyScene, Vector2f(0, 0), Vector2f(1, 0), 10, Everything(), results, 2); }},
    };
    float x = 0.0f;
    for (const Case& c : cases)
    {
        // Three units a time is more than the box's width of one, so a box left at its previous
        // place cannot contain the point tested below.
        x += 3.0f;
        // This moves the Transform alone; the fixture stays behind until a sync carries the move
        // into the physics world.
        box.GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(x, 0, 0));
        c.query();
        // The fixtures are read again after each query instead of being kept, as a sync may
        // replace them, and the list must not be empty before its first entry is used.
        ASSERT_FALSE(box.GetFixtures().empty()) << c.name;
        EXPECT_TRUE(box.GetFixtures()[0]->TestPoint(b2Vec2(x, 0))) << c.name << ": the box was not moved";
    }
    Manager().DestroyPhysicsScene(emptyScene);
}

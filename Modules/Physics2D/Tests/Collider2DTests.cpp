// Colliders: shapes in body space, when fixtures are rebuilt and when not, the material chain, the
// circle and box limits, and the polygon check that keeps Box2D's own checks from failing.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <cmath>
#include <limits>
#include <random>

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Physics2DShapes.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/MessageParameterTypes.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Testing/LogCapture.h"

using namespace Physics2DTests;

namespace
{
    // Circle and Polygon cast the first fixture's shape unchecked, so the collider must have a
    // fixture of that kind. The reference belongs to the fixture: fetch it again after anything
    // that rebuilds the collider.
    class Collider2DTest : public Physics2DTest
    {
    protected:
        static const b2CircleShape& Circle(const Collider2D& c)
        {
            return *static_cast<const b2CircleShape*>(c.GetFixtures()[0]->GetShape());
        }
        static const b2PolygonShape& Polygon(const Collider2D& c)
        {
            return *static_cast<const b2PolygonShape*>(c.GetFixtures()[0]->GetShape());
        }
        // Rewrites a material's values in place, as a reload would, without telling anyone.
        static void Rewrite(PhysicsMaterial2D& material, float friction)
        {
            StoredMaterial2D* stored = Produce<StoredMaterial2D>();
            stored->friction = friction;
            // Existing fixtures keep the friction they were made with, so a later friction check
            // tells a rebuilt fixture from an old one.
            ReadStreamed(*stored, material);
            Object::DestroyObject(stored);
        }
    };

    const float kNaN = std::numeric_limits<float>::quiet_NaN();
}

// Checks the getter and the fixture together, so an ignored change must reach neither: 0.000005 is
// dropped, while 0.001 is stored and moves the circle's centre.
TEST_F(Collider2DTest, SmallOffsetChangesAreIgnoredAndLargerOnesRebuild)
{
    GameObject& go = NewObject("body");
    Add<Rigidbody2D>(go);
    CircleCollider2D& circle = AddCircle(go, 0.5f);
    Wake(go);
    circle.SetOffset(Vector2f(0.000005f, 0.0f));
    EXPECT_EQ(Vector2f(0, 0), circle.GetOffset());
    EXPECT_EQ(0.0f, Circle(circle).m_p.x);
    circle.SetOffset(Vector2f(0.001f, 0.0f));
    EXPECT_EQ(Vector2f(0.001f, 0.0f), circle.GetOffset());
    EXPECT_EQ(0.001f, Circle(circle).m_p.x);
}

// Each case takes away the source that won the case before, so the next one in the chain has to
// supply both values. The last case is left with the built-in 0.4 and 0.
TEST_F(Collider2DTest, MaterialComesFromTheColliderItsBodyTheSettingsOrTheBuiltInValues)
{
    PhysicsMaterial2D* own = MakeMaterial(0.1f, 0.11f);
    PhysicsMaterial2D* ofBody = MakeMaterial(0.2f, 0.22f);
    PhysicsMaterial2D* byDefault = MakeMaterial(0.3f, 0.33f);
    struct Case
    {
        bool collider, body, settings;
        float friction, bounciness;
    };
    const Case cases[] = {
        {true, true, true, 0.1f, 0.11f},
        {false, true, true, 0.2f, 0.22f},
        {false, false, true, 0.3f, 0.33f},
        {false, false, false, 0.4f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // The settings must be in place before Wake, because the fixtures take their friction and
        // bounciness when they are made.
        Configure<StoredPhysics2DSettings>(Settings(), [&](StoredPhysics2DSettings& s) {
            s.defaultMaterial = c.settings ? byDefault : nullptr;
        });
        GameObject& go = NewObject("body");
        Rigidbody2D& body = Add<Rigidbody2D>(go);
        Configure<StoredRigidbody2D>(body, [&](StoredRigidbody2D& r) { r.material = c.body ? ofBody : nullptr; });
        BoxCollider2D& box = AddBox(go, Vector2f(1, 1));
        Configure<StoredCollider2D>(box, [&](StoredCollider2D& s) { s.material = c.collider ? own : nullptr; });
        Wake(go);
        EXPECT_EQ(c.friction, box.GetFixtures()[0]->GetFriction());
        EXPECT_EQ(c.bounciness, box.GetFixtures()[0]->GetRestitution());
        // Removes the body so that the next case starts without its fixtures.
        Destroy(go);
    }
}

TEST_F(Collider2DTest, TransformChangesRebuildOnlyWhenTheShapeInBodySpaceChanged)
{
    // Fixtures take the material's values when they are made: a rewritten material shows which
    // colliders were made again.
    PhysicsMaterial2D* material = MakeMaterial(0.3f, 0.0f);
    GameObject& ground = NewObject("static", nullptr, Vector3f(0, -5, 0));
    BoxCollider2D& staticBox = AddBox(ground, Vector2f(4, 1));
    Configure<StoredCollider2D>(staticBox, [&](StoredCollider2D& s) { s.material = material; });
    GameObject& mover = NewObject("mover", nullptr, Vector3f(0, 5, 0));
    Add<Rigidbody2D>(mover);
    BoxCollider2D& ownBox = AddBox(mover, Vector2f(1, 1));
    Configure<StoredCollider2D>(ownBox, [&](StoredCollider2D& s) { s.material = material; });
    GameObject& child = NewObject("child", &mover, Vector3f(2, 0, 0));
    CircleCollider2D& childCircle = AddCircle(child, 0.5f);
    Configure<StoredCollider2D>(childCircle, [&](StoredCollider2D& s) { s.material = material; });
    Wake(ground);
    Wake(mover);
    // The fixtures were made at 0.3. From here on, a collider reading 0.8 has been made again
    // since this call.
    Rewrite(*material, 0.8f);

    ground.QueryTransform()->SetPosition(Vector3f(1, -5, 0));
    mover.QueryTransform()->SetPosition(Vector3f(3, 5, 0));
    mover.QueryTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.5f));
    Manager().SyncTransforms();
    EXPECT_EQ(0.8f, staticBox.GetFixtures()[0]->GetFriction()) << "a static collider moves by being made again";
    // A collider without a rigidbody has its shape in world space, so the polygon itself carries
    // the new position (1, -5).
    EXPECT_EQ(b2Vec2(1, -5), Polygon(staticBox).m_centroid);
    EXPECT_EQ(0.3f, ownBox.GetFixtures()[0]->GetFriction()) << "the body moves; its colliders stay as they are";
    EXPECT_EQ(0.3f, childCircle.GetFixtures()[0]->GetFriction());

    // Moves the child relative to the body, unlike the moves above, which carried it along. Its
    // place in body space changes from (2, 0) to (2, 1), so the fixture no longer fits.
    child.QueryTransform()->SetLocalPosition(Vector3f(2, 1, 0));
    Manager().SyncTransforms();
    EXPECT_EQ(0.8f, childCircle.GetFixtures()[0]->GetFriction()) << "the child moved against its body";
    EXPECT_NEAR(2.0f, Circle(childCircle).m_p.x, 1e-5f);
    EXPECT_NEAR(1.0f, Circle(childCircle).m_p.y, 1e-5f);

    // Scaling the body's transform changes the body scale: its colliders are made again.
    mover.QueryTransform()->SetLocalScale(Vector3f(2, 2, 1));
    Manager().SyncTransforms();
    // This box still read 0.3 after the moves, so 0.8 here comes from the change of scale.
    EXPECT_EQ(0.8f, ownBox.GetFixtures()[0]->GetFriction());
    EXPECT_EQ(Vector3f(2, 2, 1), ownBox.GetBodyScale());
}

// The parent's own position and turn must not show up in the child's shape; they belong to the
// body's transform. The loose circle has no body and takes its full world transform instead.
TEST_F(Collider2DTest, ShapesAreInTheSpaceOfTheBodyTheyAttachTo)
{
    GameObject& parent = NewObject("parent", nullptr, Vector3f(1, 1, 0), 90.0f);
    Add<Rigidbody2D>(parent);
    GameObject& child = NewObject("child", &parent, Vector3f(2, 0, 0), 90.0f, Vector3f(2, 1, 1));
    BoxCollider2D& box = AddBox(child, Vector2f(1, 1), Vector2f(0.5f, 0));
    GameObject& loose = NewObject("loose", nullptr, Vector3f(-3, 4, 0), 0.0f, Vector3f(2, 3, 1));
    CircleCollider2D& circle = AddCircle(loose, 0.5f, Vector2f(1, 0));
    Wake(parent);
    Wake(loose);

    // The child box, 2 wide and 1 high in its own frame, turned a quarter in the body's frame.
    const b2PolygonShape& p = Polygon(box);
    ASSERT_EQ(4, p.m_count);
    // The offset of 0.5 is scaled by 2 to 1 along the child's x axis, which the quarter turn
    // points along the body's y. Added to the child's place (2, 0), this gives (2, 1).
    EXPECT_NEAR(2.0f, p.m_centroid.x, 1e-5f);
    EXPECT_NEAR(1.0f, p.m_centroid.y, 1e-5f);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < p.m_count; ++i)
    {
        minX = std::min(minX, p.m_vertices[i].x);
        maxX = std::max(maxX, p.m_vertices[i].x);
        minY = std::min(minY, p.m_vertices[i].y);
        maxY = std::max(maxY, p.m_vertices[i].y);
    }
    // The quarter turn swaps the sides: the 2 wide box is 1 wide and 2 high in the body's frame.
    EXPECT_NEAR(1.0f, maxX - minX, 1e-5f);
    EXPECT_NEAR(2.0f, maxY - minY, 1e-5f);
    // Box2D's own polygon skin, which is there even with an edge radius of 0.
    EXPECT_FLOAT_EQ(0.01f, p.m_radius);

    // Without a body the circle is in world space on the ground body; scaled (2, 3), radius 1.5.
    EXPECT_EQ(Scene().GetGroundBody(), circle.GetBody());
    // The offset of 1 is scaled by the x scale of 2, so the centre is at -3 + 2 = -1.
    EXPECT_NEAR(-1.0f, Circle(circle).m_p.x, 1e-5f);
    EXPECT_NEAR(4.0f, Circle(circle).m_p.y, 1e-5f);
    EXPECT_FLOAT_EQ(1.5f, Circle(circle).m_radius);
    loose.QueryTransform()->SetLocalScale(Vector3f(-4, 1, 1));
    Manager().SyncTransforms();
    // The larger scale counts by its size, not its sign: 0.5 * |-4| = 2.
    EXPECT_FLOAT_EQ(2.0f, Circle(circle).m_radius);
}

// The setters and the loading path treat bad values differently, so both are covered: the setters
// first, the loaded table after.
TEST_F(Collider2DTest, CircleAndBoxKeepTheirLimits)
{
    GameObject& go = NewObject("body");
    CircleCollider2D& circle = Add<CircleCollider2D>(go);
    BoxCollider2D& box = Add<BoxCollider2D>(go);
    Wake(go);
    circle.SetRadius(0.0f);
    EXPECT_EQ(0.0001f, circle.GetRadius());
    circle.SetRadius(2000000.0f);
    EXPECT_EQ(1000000.0f, circle.GetRadius());
    // Floats near a million are 0.0625 apart, so this sum is exactly the limit.
    circle.SetRadius(1000000.0f + 0.0000005f);
    EXPECT_EQ(1000000.0f, circle.GetRadius());
    circle.SetRadius(1.0f);
    // A change of about 5e-7 counts as none, so neither the stored radius nor the fixture moves.
    circle.SetRadius(1.0000005f);
    EXPECT_EQ(1.0f, circle.GetRadius());
    EXPECT_EQ(1.0f, Circle(circle).m_radius);

    // Each axis is clamped on its own: x drops to the limit while y keeps -2.
    box.SetOffset(Vector2f(5e7f, -2.0f));
    EXPECT_EQ(Vector2f(1000000.0f, -2.0f), box.GetOffset());
    box.SetOffset(Vector2f(0, 0));
    box.SetSize(Vector2f(0, 5));
    EXPECT_EQ(Vector2f(0.0001f, 5), box.GetSize());
    // In the setter a NaN ends up at the lower limit, just as -1 does.
    box.SetSize(Vector2f(kNaN, -1));
    EXPECT_EQ(Vector2f(0.0001f, 0.0001f), box.GetSize());
    // Every corner of so small a box welds into one: no fixtures, and nothing logged.
    EXPECT_TRUE(box.GetFixtures().empty());
    EXPECT_TRUE(box.HasNoShapes());

    // Loading a size with a NaN in it resets both axes to 1, so the valid 2 is lost too. A
    // negative axis is raised alone: (3, -2) becomes (3, 0.0001). A NaN edge radius becomes 0.
    const struct
    {
        Vector2f size;
        float edgeRadius;
        Vector2f wantSize;
        float wantEdgeRadius;
    } loaded[] = {
        {Vector2f(kNaN, 2), 0.1f, Vector2f(1, 1), 0.1f},
        {Vector2f(3, -2), -1.0f, Vector2f(3, 0.0001f), 0.0f},
        {Vector2f(3, 2), kNaN, Vector2f(3, 2), 0.0f},
        {Vector2f(3, 2), 5e7f, Vector2f(3, 2), 1000000.0f},
        // So large a box made Box2D's time of impact fail its own checks.
        {Vector2f(1, 3.4e38f), 0.0f, Vector2f(1, 1000000.0f), 0.0f},
    };
    for (const auto& c : loaded)
    {
        GameObject& other = NewObject("loaded");
        BoxCollider2D& b = Add<BoxCollider2D>(other);
        Configure<StoredCollider2D>(b, [&](StoredCollider2D& s) {
            s.size = c.size;
            s.edgeRadius = c.edgeRadius;
        });
        EXPECT_EQ(c.wantSize, b.GetSize());
        EXPECT_EQ(c.wantEdgeRadius, b.GetEdgeRadius());
        Destroy(other);
    }
    GameObject& rounded = NewObject("rounded");
    BoxCollider2D& edged = Add<BoxCollider2D>(rounded);
    Configure<StoredCollider2D>(edged, [](StoredCollider2D& s) { s.edgeRadius = 0.1f; });
    Wake(rounded);
    // The edge radius of 0.1 comes on top of Box2D's polygon skin of 0.01.
    EXPECT_FLOAT_EQ(0.11f, Polygon(edged).m_radius);
}

// The values are checked on the colliders before Wake, and the mass afterwards shows that the
// corrected ones are what the body was built with.
TEST_F(Collider2DTest, LoadedColliderValuesAreResetBeforeTheyReachBox2D)
{
    GameObject& go = NewObject("body");
    Rigidbody2D& body = Add<Rigidbody2D>(go);
    Configure<StoredRigidbody2D>(body, [](StoredRigidbody2D& r) { r.useAutoMass = true; });
    CircleCollider2D& circle = Add<CircleCollider2D>(go);
    Configure<StoredCollider2D>(circle, [](StoredCollider2D& s) {
        // One NaN resets the whole offset, so the valid y of 1 goes as well.
        s.offset = Vector2f(kNaN, 1);
        s.radius = -4.0f;
        s.density = -2.0f;
        s.usedByComposite = true;
    });
    BoxCollider2D& box = Add<BoxCollider2D>(go);
    Configure<StoredCollider2D>(box, [](StoredCollider2D& s) {
        s.density = 5e9f;
        s.usedByComposite = true;
    });
    EXPECT_EQ(Vector2f(0, 0), circle.GetOffset());
    EXPECT_EQ(0.0001f, circle.GetRadius());
    EXPECT_EQ(0.0f, circle.GetDensity());
    EXPECT_FALSE(circle.GetUsedByComposite()) << "a circle cannot be used by a composite";
    EXPECT_EQ(1000000.0f, box.GetDensity());
    EXPECT_TRUE(box.GetUsedByComposite());
    Wake(go);
    // The circle's density was raised to 0, so it adds no mass and the box alone accounts for the
    // result.
    EXPECT_FLOAT_EQ(1000000.0f, body.GetMass()) << "a box of area 1 at the largest density";
}

// Takes the fixtures away in each way a collider can lose them here: disabling it, deactivating
// its game object and destroying it. The body's own fixture list is checked too, so no fixture may
// stay behind on it.
TEST_F(Collider2DTest, DisabledOrInactiveCollidersHaveNoFixtures)
{
    GameObject& go = NewObject("body");
    Rigidbody2D& body = Add<Rigidbody2D>(go);
    Configure<StoredRigidbody2D>(body, [](StoredRigidbody2D& r) { r.useAutoMass = true; });
    BoxCollider2D& box = AddBox(go, Vector2f(2, 1));
    Wake(go);
    // The area of 2 by 1 at a density of 1.
    EXPECT_FLOAT_EQ(2.0f, body.GetMass());
    box.SetEnabled(false);
    EXPECT_TRUE(box.GetFixtures().empty());
    EXPECT_EQ(nullptr, body.GetBody()->GetFixtureList());
    box.SetEnabled(true);
    EXPECT_EQ(1u, box.GetFixtures().size());
    box.SetIsTrigger(true);
    // The trigger keeps its fixture as a sensor, which detects contacts but does not collide. It
    // no longer counts towards the computed mass.
    EXPECT_TRUE(box.GetFixtures()[0]->IsSensor());
    EXPECT_FLOAT_EQ(1.0f, body.GetMass()) << "with only a trigger left the computed mass is 1";
    EXPECT_FLOAT_EQ(1.0f, body.GetBody()->GetMass());
    go.SetActive(false);
    EXPECT_TRUE(box.GetFixtures().empty());
    go.SetActive(true);
    EXPECT_EQ(1u, box.GetFixtures().size());
    // Destroys the collider alone; the body stays and must be left without fixtures.
    DestroyObjectHighLevel(&box);
    EXPECT_EQ(nullptr, body.GetBody()->GetFixtureList());
}

// The box takes the bounds of all paths together, so the second path has a single point that
// reaches lower than the first.
TEST_F(Collider2DTest, PolygonMessageSizesTheBoxAndOverlapPointTestsTheFixtures)
{
    GameObject& go = NewObject("body", nullptr, Vector3f(10, 0, 0));
    BoxCollider2D& box = AddBox(go, Vector2f(1, 1));
    Wake(go);
    Polygon2D polygon(kMemTempAlloc);
    polygon.SetPathCount(2);
    polygon.SetPath(0, Polygon2D::TPath{Vector2f(-1, 0), Vector2f(2, 1)});
    polygon.SetPath(1, Polygon2D::TPath{Vector2f(0, -3)});
    MessageArgument argument(static_cast<const Polygon2D*>(&polygon), TypeOf<Polygon2D>());
    go.SendMessageAny(kOnSetPolygon2D, argument);
    // The points span x from -1 to 2 and y from -3 to 1, which gives the centre (0.5, -1) and the
    // size (3, 4).
    EXPECT_EQ(Vector2f(0.5f, -1.0f), box.GetOffset());
    EXPECT_EQ(Vector2f(3, 4), box.GetSize());
    // With the object at x = 10 the box ends at 10 + 0.5 + 1.5 = 12 on the right and at y = 1 on
    // top, so the two points lie just inside and just outside.
    EXPECT_TRUE(box.OverlapPoint(Vector2f(11.9f, 0.9f)));
    EXPECT_FALSE(box.OverlapPoint(Vector2f(12.1f, 0.0f)));

    Polygon2D empty(kMemTempAlloc);
    MessageArgument none(static_cast<const Polygon2D*>(&empty), TypeOf<Polygon2D>());
    go.SendMessageAny(kOnSetPolygon2D, none);
    // An empty polygon has no bounds to take, so the box keeps its size.
    EXPECT_EQ(Vector2f(3, 4), box.GetSize());
}

TEST_F(Collider2DTest, CollidersAddedFromCodeFitTheRenderer)
{
    Sprite* sprite = Produce<Sprite>();
    // At 100 pixels per unit the sprite is 2 by 1 units. Its pivot lies a quarter of the way
    // along, 0.5 units left of the middle, hence the offset of (0.5, 0) below.
    sprite->Initialize(Rectf(0, 0, 200, 100), Vector2f(0.25f, 0.5f), 100.0f);
    GameObject& go = NewObject("sprite");
    SpriteRenderer& renderer = Add<SpriteRenderer>(go);
    renderer.SetSprite(sprite);
    // The object is awake before the colliders are added, as it is when a script adds them at run
    // time.
    Wake(go);
    BoxCollider2D& box = Add<BoxCollider2D>(go);
    EXPECT_EQ(Vector2f(2, 1), box.GetSize());
    EXPECT_EQ(Vector2f(0.5f, 0), box.GetOffset());
    EXPECT_NEAR(0.5f, Polygon(box).m_centroid.x, 1e-5f);
    CircleCollider2D& circle = Add<CircleCollider2D>(go);
    // Half of the sprite's longer side, so the circle spans its full width of 2.
    EXPECT_EQ(1.0f, circle.GetRadius());
    EXPECT_EQ(Vector2f(0.5f, 0), circle.GetOffset());
    EXPECT_EQ(1.0f, Circle(circle).m_radius);

    GameObject& bare = NewObject("bare");
    Wake(bare);
    EXPECT_EQ(0.5f, Add<CircleCollider2D>(bare).GetRadius()) << "without a renderer the defaults stay";

    GameObject& unset = NewObject("no sprite");
    Add<SpriteRenderer>(unset);
    Wake(unset);
    // A renderer without a sprite still sizes the box, to zero, unlike the object without a
    // renderer above. No fixture can be made from it.
    BoxCollider2D& empty = Add<BoxCollider2D>(unset);
    EXPECT_EQ(Vector2f(0, 0), empty.GetSize()) << "the empty sprite's own size, not raised";
    EXPECT_TRUE(empty.GetFixtures().empty());
    Object::DestroyObject(sprite);
}

TEST_F(Collider2DTest, TilingPropertyIsStoredAndRebuildsOnlyWithAutomaticTiling)
{
    GameObject& go = NewObject("tiled");
    BoxCollider2D& box = AddBox(go, Vector2f(2, 2));
    PhysicsMaterial2D* material = MakeMaterial(0.3f, 0.0f);
    Configure<StoredCollider2D>(box, [&](StoredCollider2D& s) { s.material = material; });
    Wake(go);
    // From here on, friction tells whether the box was rebuilt: 0.3 means the old fixtures, 0.9
    // new ones.
    Rewrite(*material, 0.9f);
    SpriteTilingProperty property;
    property.drawMode = 1;
    property.oldSize = Vector2f(2, 2);
    property.newSize = Vector2f(4, 2);
    // The argument refers to the local property, so the edits below are seen when the same
    // argument is sent again.
    MessageArgument argument(static_cast<const SpriteTilingProperty*>(&property), TypeOf<SpriteTilingProperty>());
    go.SendMessageAny(kOnSpriteTilingPropertyChange, argument);
    EXPECT_EQ(property, box.GetSpriteTilingProperty());
    EXPECT_FALSE(box.IsTilingActive());
    EXPECT_EQ(0.3f, box.GetFixtures()[0]->GetFriction()) << "stored silently";

    Configure<StoredCollider2D>(box, [](StoredCollider2D& s) { s.autoTiling = true; });
    EXPECT_TRUE(box.IsTilingActive());
    property.adaptiveTilingThreshold = 0.0000005f;
    go.SendMessageAny(kOnSpriteTilingPropertyChange, argument);
    // Also shows that switching automatic tiling on through Configure did not rebuild the fixtures
    // by itself.
    EXPECT_EQ(0.3f, box.GetFixtures()[0]->GetFriction()) << "thresholds within 1e-6 are equal";
    property.pivot = Vector2f(0.5f, 0.5f);
    go.SendMessageAny(kOnSpriteTilingPropertyChange, argument);
    ASSERT_EQ(1u, box.GetFixtures().size());
    EXPECT_EQ(0.9f, box.GetFixtures()[0]->GetFriction()) << "a new property rebuilds the tiled box";
}

// A wanted count of 0 stands for a rejected polygon; any other is the number of corners left after
// welding and dropping points on a line. Each accepted polygon is then handed to Box2D, which must
// keep the same count.
TEST(Physics2DShapes, PolygonCheckRejectsWhatBox2DWouldRefuse)
{
    const float n = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        // Corners closer than about 0.0025 are welded. The tiny square collapses entirely, while
        // the polygon with two corners 0.001 apart is left as a triangle.
        std::vector<b2Vec2> points;
        int wantCount;
    } cases[] = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 4},
        {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 4},
        {"two points", {{0, 0}, {1, 0}}, 0},
        {"nine points", {{0, 0}, {1, 0}, {2, 1}, {2, 2}, {1, 3}, {0, 3}, {-1, 2}, {-1, 1}, {-0.5f, 0.2f}}, 0},
        {"welded corners", {{0, 0}, {0.001f, 0}, {0.001f, 0.001f}, {0, 0.001f}}, 0},
        {"one corner welded", {{0, 0}, {1, 0}, {1, 1}, {1.001f, 1}}, 3},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0},
        {"nearly collinear middle point", {{0, 0}, {1, 0.000001f}, {2, 0}, {1, 1}}, 3},
        {"thin sliver", {{0, 0}, {100, 0}, {100, 0.0000001f}, {0, 0.0000001f}}, 0},
        {"not finite", {{0, 0}, {1, 0}, {n, 1}, {0, 1}}, 0},
        {"infinite", {{0, 0}, {INFINITY, 0}, {1, 1}, {0, 1}}, 0},
        {"huge", {{-3e38f, -3e38f}, {3e38f, -3e38f}, {3e38f, 3e38f}, {-3e38f, 3e38f}}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Eight is the most vertices a Box2D polygon holds, which is why nine points are refused.
        b2Vec2 out[8];
        // Starts at a value no case expects, so a rejection that forgets to write the count fails
        // as well.
        int count = -1;
        const bool valid = MakeValidPolygon2D(c.points.data(), int(c.points.size()), out, count);
        EXPECT_EQ(c.wantCount > 0, valid);
        EXPECT_EQ(c.wantCount, count);
        if (valid)
        {
            b2PolygonShape shape;
            shape.Set(out, count);
            EXPECT_EQ(c.wantCount, shape.m_count);
        }
    }
}

TEST(Physics2DShapes, EveryPolygonTheCheckPassesIsAcceptedByBox2D)
{
    // Box2D's checks abort the process: a polygon the check lets through that Box2D refuses ends
    // the test run here. Near-degenerate quads and polygons at many scales.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float scales[] = {1e-4f, 0.003f, 0.01f, 1.0f, 300.0f, 1e5f, 1e12f, 1e18f};
    int accepted = 0;
    for (int round = 0; round < 40000; ++round)
    {
        // Cycles through the eight scales, 5000 rounds each, from polygons far below the welding
        // distance to ones of 1e18.
        const float scale = scales[round % 8];
        // Gives 3 to 8 points, which is the range Box2D takes.
        const int count = 3 + int(random() % 6);
        b2Vec2 points[8];
        for (int i = 0; i < count; ++i)
        {
            points[i].Set(unit(random) * scale, unit(random) * scale);
            // Pull some points onto lines and onto each other.
            if (random() % 3 == 0 && i > 0)
                points[i] = points[i - 1] + b2Vec2(unit(random) * 0.002f, 0.0f);
            // The midpoint of the two previous points lies on their line, which tests the handling
            // of collinear corners.
            if (random() % 5 == 0 && i > 1)
                points[i] = 0.5f * (points[i - 1] + points[i - 2]);
        }
        b2Vec2 out[8];
        int outCount = 0;
        if (!MakeValidPolygon2D(points, count, out, outCount))
            continue;
        b2PolygonShape shape;
        shape.Set(out, outCount);
        // The check predicts Box2D's polygon exactly.
        ASSERT_EQ(outCount, shape.m_count);
        // The vertices are compared exactly and in order, so the check has to choose the same
        // starting corner and winding as Box2D.
        for (int i = 0; i < outCount; ++i)
            ASSERT_EQ(out[i], shape.m_vertices[i]);
        b2MassData mass;
        ComputeShapeMass2D(shape, 1.0f, mass);
        ASSERT_GT(mass.mass, 0.0f);
        ++accepted;
    }
    // Rejected polygons are skipped above, so a check that refused nearly everything would pass
    // without this floor of a quarter of the rounds.
    EXPECT_GT(accepted, 10000);
}

// No SyncTransforms is called: changing the parent has to move the fixtures at once.
TEST_F(Collider2DTest, ReparentedColliderMovesToTheBodyOfItsNewHierarchy)
{
    GameObject& holder = NewObject("holder", nullptr, Vector3f(5, 0, 0));
    Rigidbody2D& body = Add<Rigidbody2D>(holder);
    GameObject& loose = NewObject("loose", nullptr, Vector3f(7, 1, 0));
    CircleCollider2D& circle = AddCircle(loose, 0.5f);
    Wake(holder);
    Wake(loose);
    EXPECT_EQ(Scene().GetGroundBody(), circle.GetBody());
    // The world position is kept, so the circle at (7, 1) becomes (2, 1) in the space of the body
    // at (5, 0).
    loose.QueryTransform()->SetParent(holder.QueryTransform(), true);
    EXPECT_EQ(body.GetBody(), circle.GetBody());
    EXPECT_NEAR(2.0f, Circle(circle).m_p.x, 1e-5f);
    EXPECT_NEAR(1.0f, Circle(circle).m_p.y, 1e-5f);
    loose.QueryTransform()->SetParent(nullptr, true);
    EXPECT_EQ(Scene().GetGroundBody(), circle.GetBody());
    // Back on the ground body, the shape is in world space again, at x = 7.
    EXPECT_NEAR(7.0f, Circle(circle).m_p.x, 1e-5f);
}

// The collider has one fixture whether or not it was rebuilt, so the count cannot tell. The body
// is put to sleep before each call instead, and its waking shows that the fixture was made again.
TEST_F(Collider2DTest, AwakeModesWithoutLoadOrActivationBitsLeaveTheFixturesAlone)
{
    GameObject& go = NewObject("body");
    Rigidbody2D& body = Add<Rigidbody2D>(go);
    CircleCollider2D& circle = AddCircle(go, 0.5f);
    Wake(go);
    const struct
    {
        int32_t mode;
        bool rebuilds;
    } cases[] = {{0x20, false}, {0x40, false}, {0x10, true}, {0, true}};
    for (const auto& c : cases)
    {
        body.GetBody()->SetAwake(false);
        circle.AwakeFromLoad(c.mode);
        EXPECT_EQ(c.rebuilds, body.GetBody()->IsAwake()) << "mode " << c.mode;
        EXPECT_EQ(1u, circle.GetFixtures().size()) << "mode " << c.mode;
    }
}

// A world takes collider shapes up to its bound (past it Box2D's broad phase would overflow its pair
// buffer): a collider that would pass it is left out whole, with one error until shapes are removed, and
// takes its place when switched on again with room.
TEST_F(Collider2DTest, CollidersPastTheWorldsShapeBoundAreLeftOutWithOneError)
{
    const int bound = PhysicsScene2D::kMaxColliderShapes;
    // An edge of bound - 1 segments leaves room for one shape.
    std::vector<Vector2f> points;
    for (int i = 0; i < bound; ++i)
        points.push_back(Vector2f(0.1f * float(i), 0.0f));
    // The floor fills the world to 9999 shapes before the log is captured, so its own setup does
    // not count among the entries.
    GameObject& floor = NewObject("floor");
    EdgeCollider2D& edge = Add<EdgeCollider2D>(floor);
    ASSERT_TRUE(edge.SetPoints(points.data(), int(points.size())));
    Wake(floor);
    ASSERT_EQ(size_t(bound - 1), edge.GetFixtures().size());

    LogCapture log;
    auto circle = [&](const char* name, float x) -> CircleCollider2D& {
        GameObject& go = NewObject(name, nullptr, Vector3f(x, 2, 0));
        Add<Rigidbody2D>(go);
        CircleCollider2D& made = AddCircle(go, 0.5f);
        Wake(go);
        return made;
    };
    // The order matters: the first circle takes the last place, at 10000, and the next two are
    // refused. Both refusals together may log one error, which names the first of them.
    CircleCollider2D& last = circle("last", 1);
    CircleCollider2D& over = circle("over", 2);
    CircleCollider2D& further = circle("further", 3);
    EXPECT_EQ(1u, last.GetFixtures().size());
    EXPECT_TRUE(over.GetFixtures().empty());
    EXPECT_TRUE(further.GetFixtures().empty());
    EXPECT_EQ(bound, Scene().GetColliderShapeCount());
    // Each of these shapes has one proxy in the broad phase, so Box2D's own count has to agree
    // with the scene's.
    EXPECT_EQ(bound, Scene().GetWorld()->GetProxyCount());
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(LogType_Error, log.Entries()[0].type);
    EXPECT_EQ(over.GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(
        "CircleCollider2D on 'over' is not added: its 2D physics world holds 10000 collider shapes and takes "
        "at most 10000, and the collider has 1. Colliders past the bound are left out; this is reported once "
        "until shapes are removed.",
        log.Entries()[0].message);
    // The full world must still step.
    EXPECT_TRUE(Step());

    // Room for one shape: a collider of two is left out whole, and reported again.
    last.SetEnabled(false);
    GameObject& ramp = NewObject("ramp", nullptr, Vector3f(0, -3, 0));
    EdgeCollider2D& twoSegments = Add<EdgeCollider2D>(ramp);
    // Three points make two segments, and 9999 + 2 would pass the bound by one.
    const Vector2f rampPoints[] = {Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 1)};
    ASSERT_TRUE(twoSegments.SetPoints(rampPoints, 3));
    Wake(ramp);
    EXPECT_TRUE(twoSegments.GetFixtures().empty());
    EXPECT_EQ(bound - 1, Scene().GetColliderShapeCount());
    // Disabling the circle removed a shape, which allows the error to be reported anew.
    ASSERT_EQ(2u, log.Count());
    EXPECT_NE(std::string::npos, log.Entries()[1].message.find("EdgeCollider2D on 'ramp' is not added"));

    // Switched on again, a collider left out takes the room.
    over.SetEnabled(false);
    over.SetEnabled(true);
    EXPECT_EQ(1u, over.GetFixtures().size());
    EXPECT_EQ(bound, Scene().GetColliderShapeCount());

    // Shapes leave the count with their colliders.
    Destroy(floor);
    // The floor takes its 9999 shapes with it, which leaves the circle that was switched on again.
    EXPECT_EQ(1, Scene().GetColliderShapeCount());
    EXPECT_EQ(1, Scene().GetWorld()->GetProxyCount());
}

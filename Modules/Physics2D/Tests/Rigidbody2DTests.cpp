// Rigidbody2D: its simulation body's lifetime, the engine's mass rule, the settings setters and the
// colliders moving between bodies as bodies come and go.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Testing/LogCapture.h"

using namespace Physics2DTests;

namespace
{
    // Fixture for tests that compare the component's state with the Box2D body behind it. The body
    // exists from waking until deactivation or destruction, so tests edit stored values before
    // Wake and use setters after it.
    class Rigidbody2DTest : public Physics2DTest
    {
    protected:
        // Box2D reports inertia about the body's origin, which includes mass times the squared
        // distance to the centre of mass. Taking that off leaves the inertia about the centre:
        // mass 10 centred at (2, 0) with a reported 45 gives 45 - 40 = 5.
        static float CentralInertia(const b2Body& body)
        {
            const b2Vec2 c = body.GetLocalCenter();
            return body.GetInertia() - body.GetMass() * b2Dot(c, c);
        }
    };

    const float kBodyNaN = std::numeric_limits<float>::quiet_NaN();
}

TEST_F(Rigidbody2DTest, AutoMassWeighsTheSolidCollidersOfTheBody)
{
    // The box is 1.5 by 2, an area of 3, so density 2 weighs 6. Without auto mass, or on a
    // kinematic body, the stated mass of 1 holds and the fixture gets density 1 whatever the
    // collider says.
    struct Case
    {
        const char* what;
        bool autoMass;
        int32_t bodyType;
        float density;
        float wantMass;
        float wantFixtureDensity;
    };
    const Case cases[] = {
        {"auto mass, density 2, area 3", true, kRigidbodyType2DDynamic, 2.0f, 6.0f, 2.0f},
        {"auto mass, density 1, area 3", true, kRigidbodyType2DDynamic, 1.0f, 3.0f, 1.0f},
        {"stated mass", false, kRigidbodyType2DDynamic, 2.0f, 1.0f, 1.0f},
        {"kinematic", true, kRigidbodyType2DKinematic, 2.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject& go = NewObject("body");
        Rigidbody2D& body = Add<Rigidbody2D>(go);
        Configure<StoredRigidbody2D>(body, [&](StoredRigidbody2D& r) {
            r.useAutoMass = c.autoMass;
            r.bodyType = c.bodyType;
        });
        BoxCollider2D& box = AddBox(go, Vector2f(1.5f, 2.0f));
        Configure<StoredCollider2D>(box, [&](StoredCollider2D& s) { s.density = c.density; });
        // A trigger adds no mass.
        CircleCollider2D& trigger = AddCircle(go, 3.0f);
        // A radius of 3 at density 50 would weigh about 1414, so a trigger counted by mistake
        // could not go unnoticed.
        Configure<StoredCollider2D>(trigger, [](StoredCollider2D& s) {
            s.isTrigger = true;
            s.density = 50.0f;
        });
        Wake(go);
        EXPECT_FLOAT_EQ(c.wantMass, body.GetMass());
        EXPECT_EQ(c.wantFixtureDensity, box.GetFixtureDensity());
        EXPECT_TRUE(trigger.GetFixtures()[0]->IsSensor());
        // Box2D keeps a mass of zero for bodies that are not dynamic, so the kinematic case can be
        // checked only through the component.
        if (c.bodyType == kRigidbodyType2DDynamic)
        {
            EXPECT_FLOAT_EQ(c.wantMass, body.GetBody()->GetMass());
        }
        Destroy(go);
    }
}

TEST_F(Rigidbody2DTest, SettingMassIsRefusedUnderAutoMass)
{
    GameObject& go = NewObject("body");
    Rigidbody2D& body = Add<Rigidbody2D>(go);
    Configure<StoredRigidbody2D>(body, [](StoredRigidbody2D& r) { r.useAutoMass = true; });
    AddBox(go, Vector2f(1, 1));
    Wake(go);
    LogCapture log;
    // The refused call must leave the computed mass, area 1 at density 1, and log one warning that
    // names this body.
    body.SetMass(5.0f);
    EXPECT_FLOAT_EQ(1.0f, body.GetMass());
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Mass cannot be set on the rigid-body when it is using auto-mass.", entries[0].message);
    EXPECT_EQ(LogType_Warning, entries[0].type);
    EXPECT_EQ(body.GetInstanceID(), entries[0].instanceID);

    GameObject& other = NewObject("other");
    Rigidbody2D& stated = Add<Rigidbody2D>(other);
    AddBox(other, Vector2f(1, 1));
    Wake(other);
    stated.SetMass(5.0f);
    EXPECT_FLOAT_EQ(5.0f, stated.GetBody()->GetMass());
    // Masses are raised to a minimum of 0.0001, so a negative value gives the smallest mass rather
    // than an error.
    stated.SetMass(-3.0f);
    EXPECT_FLOAT_EQ(0.0001f, stated.GetMass());
    // The mass before this call is the minimum set by the -3, and a NaN must leave it there.
    stated.SetMass(kBodyNaN);
    EXPECT_FLOAT_EQ(0.0001f, stated.GetMass()) << "a NaN is ignored";
}

TEST_F(Rigidbody2DTest, InertiaIsScaledToTheStatedMassOrOverriddenOrRemovedByFrozenRotation)
{
    // A circle of radius 1 at (2, 0): computed mass pi, central inertia pi / 2.
    GameObject& go = NewObject("body");
    Rigidbody2D& body = Add<Rigidbody2D>(go);
    // If this value were remembered, the central inertia after waking would be 7 instead of the 5
    // expected below.
    body.SetInertia(7.0f);  // no body yet: no lasting effect
    AddCircle(go, 1.0f, Vector2f(2, 0));
    Configure<StoredRigidbody2D>(body, [](StoredRigidbody2D& r) { r.mass = 10.0f; });
    Wake(go);
    const b2Body& b = *body.GetBody();
    EXPECT_FLOAT_EQ(10.0f, b.GetMass());
    EXPECT_NEAR(2.0f, b.GetLocalCenter().x, 1e-5f);
    EXPECT_NEAR(0.5f * 10.0f, CentralInertia(b), 1e-3f) << "pi / 2 scaled by 10 / pi";

    // The value given is the inertia about the centre of mass. Box2D itself then reports 3 + 10 *
    // 4 = 43, as the centre lies 2 units from the origin.
    body.SetInertia(3.0f);
    EXPECT_NEAR(3.0f, CentralInertia(b), 1e-3f);
    // Freezing the rotation takes the inertia to zero but must not forget the override: lifting
    // the freeze brings back 3, not the computed 5.
    body.SetConstraints(kFreezeRotation);
    EXPECT_NEAR(0.0f, CentralInertia(b), 1e-3f);
    EXPECT_TRUE(b.IsFixedRotation());
    body.SetConstraints(0);
    EXPECT_NEAR(3.0f, CentralInertia(b), 1e-3f);

    // Without any solid collider the body weighs its stated mass with inertia 1.
    GameObject& empty = NewObject("empty");
    // With no shape to compute from, mass and inertia both fall back to 1, so the body can still
    // be pushed and turned.
    Rigidbody2D& bare = Add<Rigidbody2D>(empty);
    Wake(empty);
    EXPECT_FLOAT_EQ(1.0f, bare.GetBody()->GetMass());
    EXPECT_NEAR(1.0f, CentralInertia(*bare.GetBody()), 1e-6f);
}

TEST_F(Rigidbody2DTest, TinyColliderFarFromTheBodyOriginKeepsAPositiveInertia)
{
    // Box2D checks the inertia it moves back to the centre; rounding against m * d^2 must not
    // make that check fail.
    GameObject& go = NewObject("body");
    Rigidbody2D& body = Add<Rigidbody2D>(go);
    Configure<StoredRigidbody2D>(body, [](StoredRigidbody2D& r) {
        r.useAutoMass = true;
        r.mass = 1.0f;
    });
    // At density 1 this circle has a mass of about 3.1e-8 and an inertia of about 1.6e-16 of its
    // own, while m * d^2 is about 314. Floats of that size are some 3e-5 apart, so adding the
    // offset and taking it off again loses the small term entirely.
    AddCircle(go, 0.0001f, Vector2f(100000.0f, 0.0f));
    Wake(go);
    // CentralInertia does the same subtraction in floats, so the result is positive only if the
    // inertia given to the body is large enough to survive the rounding.
    EXPECT_GT(CentralInertia(*body.GetBody()), 0.0f);
    StepFor(3);
    EXPECT_TRUE(std::isfinite(body.GetBody()->GetPosition().y));
}

TEST_F(Rigidbody2DTest, OutOfRangeStoredValuesAreResetBeforeTheBodyIsMade)
{
    // Each case damages the stored values with edit and then inspects the awakened body with
    // check. Both are plain function pointers, so the lambdas cannot capture anything; the NaN
    // they use is a constant at namespace scope.
    struct Case
    {
        const char* what;
        void (*edit)(StoredRigidbody2D&);
        void (*check)(const Rigidbody2D&);
    };
    const Case cases[] = {
        {"body type 3 simulates as static", [](StoredRigidbody2D& r) { r.bodyType = 3; },
            [](const Rigidbody2D& b) {
                // Type 3 is the one odd value that is kept as stored and only simulated as static.
                // Types 4 and -1 are reset to 0, dynamic.
                EXPECT_EQ(3, b.GetBodyType());
                EXPECT_EQ(b2_staticBody, b.GetBody()->GetType());
            }},
        {"body type 4", [](StoredRigidbody2D& r) { r.bodyType = 4; },
            [](const Rigidbody2D& b) {
                EXPECT_EQ(0, b.GetBodyType());
                EXPECT_EQ(b2_dynamicBody, b.GetBody()->GetType());
            }},
        {"body type -1", [](StoredRigidbody2D& r) { r.bodyType = -1; },
            [](const Rigidbody2D& b) { EXPECT_EQ(0, b.GetBodyType()); }},
        {"enums above",
            [](StoredRigidbody2D& r) {
                // Each value lies just above its valid range. Interpolation and collision
                // detection go back to 0, but the sleep mode goes to 1, because 0 there would mean
                // that the body never sleeps.
                r.interpolate = 3;
                r.sleepingMode = 3;
                r.collisionDetection = 2;
            },
            [](const Rigidbody2D& b) {
                EXPECT_EQ(0, b.GetInterpolation());
                EXPECT_EQ(1, b.GetSleepMode());
                EXPECT_EQ(0, b.GetCollisionDetection());
            }},
        {"negative enums",
            [](StoredRigidbody2D& r) {
                r.interpolate = -1;
                r.sleepingMode = -7;
                r.collisionDetection = INT32_MIN;
            },
            [](const Rigidbody2D& b) {
                EXPECT_EQ(0, b.GetInterpolation());
                EXPECT_EQ(1, b.GetSleepMode());
                EXPECT_EQ(0, b.GetCollisionDetection());
            }},
        {"clamped values",
            [](StoredRigidbody2D& r) {
                // Numbers out of range move to the nearest limit: mass to at least 0.0001, the
                // drags to 0 through 1000000, the gravity scale to 1000000 either way. So a drag
                // of 3e7 becomes 1e6 and a scale of -5e6 becomes -1e6.
                r.mass = 0.0f;
                r.linearDrag = -1.0f;
                r.angularDrag = 3e7f;
                r.gravityScale = -5e6f;
            },
            [](const Rigidbody2D& b) {
                EXPECT_FLOAT_EQ(0.0001f, b.GetMass());
                EXPECT_EQ(0.0f, b.GetBody()->GetLinearDamping());
                EXPECT_EQ(1000000.0f, b.GetBody()->GetAngularDamping());
                EXPECT_EQ(-1000000.0f, b.GetBody()->GetGravityScale());
            }},
        {"NaN values",
            [](StoredRigidbody2D& r) {
                // A NaN has no nearest limit, so each field goes to a default of its own: 1, 0,
                // 0.05 and 1. This differs from SetMass on a live body, where a NaN keeps the mass
                // it had.
                r.mass = kBodyNaN;
                r.linearDrag = kBodyNaN;
                r.angularDrag = kBodyNaN;
                r.gravityScale = kBodyNaN;
            },
            [](const Rigidbody2D& b) {
                EXPECT_EQ(1.0f, b.GetMass());
                EXPECT_EQ(0.0f, b.GetBody()->GetLinearDamping());
                EXPECT_FLOAT_EQ(0.05f, b.GetBody()->GetAngularDamping());
                EXPECT_EQ(1.0f, b.GetBody()->GetGravityScale());
            }},
        {"continuous and start asleep",
            [](StoredRigidbody2D& r) {
                // Collision detection 1 makes the Box2D body a bullet, and sleep mode 2 has it
                // begin asleep.
                r.collisionDetection = 1;
                r.sleepingMode = 2;
                r.constraints = kFreezeRotation;
            },
            [](const Rigidbody2D& b) {
                EXPECT_TRUE(b.GetBody()->IsBullet());
                EXPECT_FALSE(b.GetBody()->IsAwake());
                EXPECT_TRUE(b.IsStartAsleep());
                EXPECT_TRUE(b.GetBody()->IsFixedRotation());
            }},
        {"never sleep, not simulated",
            [](StoredRigidbody2D& r) {
                r.sleepingMode = 0;
                r.simulated = false;
            },
            [](const Rigidbody2D& b) {
                EXPECT_FALSE(b.GetBody()->IsSleepingAllowed());
                EXPECT_FALSE(b.GetBody()->IsEnabled());
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject& go = NewObject("body", nullptr, Vector3f(0, 2, 0));
        Rigidbody2D& body = Add<Rigidbody2D>(go);
        AddBox(go, Vector2f(1, 1));
        // Edited before Wake, since the values are put right on the way to making the body.
        Configure<StoredRigidbody2D>(body, c.edit);
        Wake(go);
        ASSERT_NE(nullptr, body.GetBody());
        c.check(body);
        // One step lets a bad number that slipped through spread into the position, where the
        // finite check catches it.
        Step();
        EXPECT_TRUE(std::isfinite(body.GetBody()->GetPosition().y));
        Destroy(go);
    }
}

TEST_F(Rigidbody2DTest, CollidersAttachToTheNearestActiveBodyAsBodiesComeAndGo)
{
    GameObject& grand = NewObject("grand");
    Rigidbody2D& grandBody = Add<Rigidbody2D>(grand);
    // The offsets add up: mid is 2 above grand and leaf 1 to the right of mid, so leaf is at (1,
    // 2) seen from grand.
    GameObject& mid = NewObject("mid", &grand, Vector3f(0, 2, 0));
    Rigidbody2D& midBody = Add<Rigidbody2D>(mid);
    GameObject& leaf = NewObject("leaf", &mid, Vector3f(1, 0, 0));
    CircleCollider2D& circle = AddCircle(leaf, 0.5f);
    GameObject& separate = NewObject("separate", nullptr, Vector3f(10, 0, 0));
    CircleCollider2D& loose = AddCircle(separate, 0.5f);
    // The leaf wakes before the bodies above it and moves onto the nearest one when it comes.
    Wake(grand);
    Wake(separate);
    ASSERT_NE(nullptr, midBody.GetBody());
    EXPECT_EQ(midBody.GetBody(), circle.GetBody());
    EXPECT_EQ(&midBody, circle.GetAttachedRigidbody(false));
    // A fixture's shape is stored in the space of the body that owns it. Relative to mid the
    // circle is at (1, 0), and each change of body below must recompute this centre.
    EXPECT_EQ(b2Vec2(1, 0), static_cast<const b2CircleShape*>(circle.GetFixtures()[0]->GetShape())->m_p);
    // A collider with no body above it goes onto the scene's shared ground body, where its shape
    // is stored at its world position.
    EXPECT_EQ(Scene().GetGroundBody(), loose.GetBody());
    EXPECT_EQ(b2Vec2(10, 0), static_cast<const b2CircleShape*>(loose.GetFixtures()[0]->GetShape())->m_p);

    // Removing the middle body moves the collider to the grandparent's, then to the ground.
    DestroyObjectHighLevel(&midBody);
    EXPECT_EQ(grandBody.GetBody(), circle.GetBody());
    EXPECT_EQ(b2Vec2(1, 2), static_cast<const b2CircleShape*>(circle.GetFixtures()[0]->GetShape())->m_p);
    EXPECT_EQ(2, Scene().GetWorld()->GetBodyCount()) << "the ground body and the grandparent's";

    // Deactivating the tree takes the body and the fixtures out; activating brings them back.
    grand.SetActive(false);
    // Deactivating is not the same as losing the body: the circle's fixtures are removed instead
    // of moving to the ground body, the only body left in the world.
    EXPECT_EQ(nullptr, grandBody.GetBody());
    EXPECT_TRUE(circle.GetFixtures().empty());
    EXPECT_EQ(1, Scene().GetWorld()->GetBodyCount());
    // Moved while there is no simulation body, so the new position can reach Box2D only by being
    // read from the transform when the body is made again.
    grand.QueryTransform()->SetPosition(Vector3f(5, 0, 0));
    grand.SetActive(true);
    ASSERT_NE(nullptr, grandBody.GetBody());
    EXPECT_EQ(b2Vec2(5, 0), grandBody.GetBody()->GetPosition());
    EXPECT_EQ(grandBody.GetBody(), circle.GetBody());

    DestroyObjectHighLevel(&grandBody);
    EXPECT_EQ(Scene().GetGroundBody(), circle.GetBody());
    // Back on the ground body the centre is in world space: (5, 0) + (0, 2) + (1, 0) = (6, 2).
    EXPECT_EQ(b2Vec2(6, 2), static_cast<const b2CircleShape*>(circle.GetFixtures()[0]->GetShape())->m_p);
    EXPECT_EQ(1, Scene().GetWorld()->GetBodyCount());
}

TEST_F(Rigidbody2DTest, SettersReachTheLiveBody)
{
    GameObject& ground = MakeGround();
    (void)ground;
    GameObject& go = NewObject("body", nullptr, Vector3f(0, 3, 0));
    Rigidbody2D& body = Add<Rigidbody2D>(go);
    BoxCollider2D& box = AddBox(go, Vector2f(1, 1));
    Wake(go);
    // This reference is used to the end of the test, so none of the setters may replace the Box2D
    // body, not even a change of body type.
    b2Body& b = *body.GetBody();

    body.SetSleeping(true);
    body.SetGravityScale(2.0f);
    EXPECT_TRUE(b.IsAwake()) << "a non-zero gravity scale wakes the body";
    EXPECT_EQ(2.0f, b.GetGravityScale());
    body.SetSleeping(true);
    // This is a different float from 2, so staying asleep shows that the setter compares with a
    // tolerance and not for equality.
    body.SetGravityScale(2.0000005f);
    EXPECT_FALSE(b.IsAwake()) << "a change within 1e-6 is ignored";
    body.SetGravityScale(0.0f);
    EXPECT_FALSE(b.IsAwake()) << "a zero gravity scale wakes nothing";

    // Never sleeping has to wake the body as well, or one already asleep would stay so.
    body.SetSleepMode(kNeverSleep);
    EXPECT_TRUE(b.IsAwake());
    EXPECT_FALSE(b.IsSleepingAllowed());
    body.SetSleepMode(kStartAsleep);
    EXPECT_TRUE(b.IsSleepingAllowed());
    EXPECT_TRUE(body.IsStartAsleep());
    EXPECT_FALSE(b.IsAwake()) << "a body at rest goes to sleep at once";

    body.SetGravityScale(1.0f);
    b.SetAngularVelocity(3.0f);
    // Freezing has to clear the existing spin of 3 too, so that no angular velocity is left on a
    // body that cannot turn.
    body.SetConstraints(kFreezeRotation);
    EXPECT_EQ(0.0f, b.GetAngularVelocity());

    body.SetSimulated(false);
    EXPECT_FALSE(b.IsEnabled());
    body.SetSimulated(true);

    PhysicsMaterial2D* material = MakeMaterial(0.25f, 0.5f);
    body.SetMaterial(material);
    // The box's fixtures are fetched again for each check, as they may have been made anew and an
    // earlier pointer would dangle.
    EXPECT_EQ(0.25f, box.GetFixtures()[0]->GetFriction());
    EXPECT_EQ(0.5f, box.GetFixtures()[0]->GetRestitution());

    body.SetBodyType(kRigidbodyType2DKinematic);
    EXPECT_EQ(b2_kinematicBody, b.GetType());
    // The change of type makes new fixtures but keeps the Box2D body, so the box must still report
    // the same one.
    EXPECT_EQ(body.GetBody(), box.GetBody()) << "the colliders are made again on the same body";
    body.SetBodyType(kRigidbodyType2DStatic);
    EXPECT_EQ(b2_staticBody, b.GetType());
    EXPECT_FALSE(b.IsAwake());
    EXPECT_EQ(nullptr, body.GetParentBody());
}

TEST_F(Rigidbody2DTest, FrozenAxesHoldThroughTheStep)
{
    GameObject& go = NewObject("body", nullptr, Vector3f(2, 5, 0));
    Rigidbody2D& body = Add<Rigidbody2D>(go);
    AddBox(go, Vector2f(1, 1));
    Wake(go);
    body.GetBody()->SetLinearVelocity(b2Vec2(4, 0));
    body.SetConstraints(kFreezePositionX);
    EXPECT_EQ(0.0f, body.GetBody()->GetLinearVelocity().x);
    // Written straight to the Box2D body, past the component, so that the step itself has to hold
    // the frozen axis.
    body.GetBody()->SetLinearVelocity(b2Vec2(4, 0));
    StepFor(10);
    // Compared exactly, because a frozen axis must not drift even by rounding.
    EXPECT_EQ(2.0f, go.QueryTransform()->GetPosition().x);
    // With gravity 9.81 and steps of 0.02 s, ten steps fall about 0.22, to a height near 4.78.
    EXPECT_LT(go.QueryTransform()->GetPosition().y, 4.9f) << "the free axis still falls";
    EXPECT_EQ(0.0f, body.GetBody()->GetLinearVelocity().x);

    // The new mask replaces the old one, so x is free again. The body is falling at this point,
    // and that speed must not move it in the steps that follow.
    body.SetConstraints(kFreezePositionY);
    const float y = go.QueryTransform()->GetPosition().y;
    StepFor(5);
    EXPECT_EQ(y, go.QueryTransform()->GetPosition().y);
}

// The same colliders made in two allocation layouts (blocks allocated between them) come back in the same order,
// by instance ID, and a body type change recreates their fixtures in that order.
TEST_F(Rigidbody2DTest, AttachedCollidersFollowTheirInstanceIDsWhateverTheAllocationLayout)
{
    constexpr int kCount = 8;
    // One list per layout, holding each collider's place in the order of creation. Pointers and
    // instance IDs differ between the two bodies, but these places can be compared.
    std::vector<std::vector<int>> orders;
    for (int layout = 0; layout < 2; ++layout)
    {
        // The second body is 4 units above the first, which stays alive, so the two rows of
        // half-unit boxes never touch.
        GameObject& go = NewObject("body", nullptr, Vector3f(0, float(4 * layout), 0));
        Rigidbody2D& body = Add<Rigidbody2D>(go);
        std::vector<Collider2D*> made;
        // The second layout frees blocks of a collider's size first, so that the colliders reuse them (an
        // allocator reusing the latest freed block first gives them falling addresses), with others between.
        std::vector<void*> blocks, holes;
        for (int i = 0; layout == 1 && i < kCount; ++i)
            holes.push_back(LUDEX_MALLOC(kMemBaseObject, sizeof(BoxCollider2D)));
        for (void* hole : holes)
            LUDEX_FREE(kMemBaseObject, hole);
        for (int i = 0; i < kCount; ++i)
        {
            // Puts one to three blocks of changing size before each collider: for i = 4 there are
            // two, of 64 and 120 bytes. In the first layout the condition skips the loop.
            for (int p = 0; layout == 1 && p < 1 + i % 3; ++p)
                blocks.push_back(LUDEX_MALLOC(kMemBaseObject, size_t(32 + 56 * p + 8 * i)));
            made.push_back(&AddBox(go, Vector2f(0.5f, 0.5f), Vector2f(float(i), 0)));
        }
        Wake(go);
        // The body woke as dynamic, so this is a real change and makes the fixtures again.
        body.SetBodyType(kRigidbodyType2DKinematic);
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        ASSERT_EQ(kCount, body.GetAttachedColliders(found));
        std::vector<int> order;
        for (size_t i = 0; i < found.size(); ++i)
        {
            order.push_back(int(std::find(made.begin(), made.end(), found[i]) - made.begin()));
            if (i > 0)
            {
                // Strictly rising IDs also rule out a collider listed twice.
                EXPECT_LT(found[i - 1]->GetInstanceID(), found[i]->GetInstanceID());
            }
        }
        // Box2D puts the newest fixture first: the list runs against the recreation order.
        std::vector<int> fixtures;
        // Inserting at the front turns Box2D's newest-first list back into the order of creation.
        // Each box has one fixture, so the result lines up with the collider list.
        for (const b2Fixture* fixture = body.GetBody()->GetFixtureList(); fixture; fixture = fixture->GetNext())
            fixtures.insert(fixtures.begin(),
                int(std::find(made.begin(), made.end(), GetCollider2DOfFixture(fixture)) - made.begin()));
        EXPECT_EQ(order, fixtures);
        orders.push_back(order);
        for (void* block : blocks)
            LUDEX_FREE(kMemBaseObject, block);
    }
    EXPECT_EQ(orders[0], orders[1]);
}

// A body going away moves its colliders onto the ground body; with auto simulation their new
// contacts are found at once, not at the next step.
TEST_F(Rigidbody2DTest, DestroyingABodyFindsTheNewContactsOfItsMovedColliders)
{
    for (const bool autoSimulation : {true, false})
    {
        Configure<StoredPhysics2DSettings>(Settings(), [autoSimulation](StoredPhysics2DSettings& s) {
            s.autoSimulation = autoSimulation;
        });
        // Two circles of radius 0.5 with centres 0.6 apart overlap by 0.4, so they touch both
        // before and after the first one changes body.
        GameObject& holder = NewObject("holder");
        Rigidbody2D& holderBody = Add<Rigidbody2D>(holder);
        GameObject& leaf = NewObject("leaf", &holder);
        AddCircle(leaf, 0.5f);
        GameObject& other = NewObject("other", nullptr, Vector3f(0.6f, 0, 0));
        Add<Rigidbody2D>(other);
        AddCircle(other, 0.5f);
        Wake(holder);
        Wake(other);
        // An explicit step finds the first contact in both passes, whatever the auto simulation
        // setting.
        Step();
        ASSERT_EQ(1, Scene().GetWorld()->GetContactCount()) << autoSimulation;

        // The old contact goes with the old fixture, so a count of 1 afterwards is a new contact,
        // between the fixture on the ground body and the other circle. Without auto simulation it
        // stays 0 until something steps the world.
        DestroyObjectHighLevel(&holderBody);
        EXPECT_EQ(autoSimulation ? 1 : 0, Scene().GetWorld()->GetContactCount()) << autoSimulation;
        // Clears the scene, so that leftover circles cannot add contacts to the next pass.
        DestroyRoots();
    }
}

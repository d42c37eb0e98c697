// Moving bodies from scripts: MovePosition and MoveRotation within one step and the velocities
// they hand back, teleports within the engine's range, forces and impulses, the static-body
// warnings, touching layers and root motion.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <cmath>

#include <box2d/b2_body.h>

#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Testing/LogCapture.h"

using namespace Physics2DTests;

namespace
{
    // Fixture that turns gravity off, so a velocity read after a step shows what the calls under
    // test did. Its bodies get non-zero drags of 0.5 and 0.25, which lets a test see the damping
    // drop to zero during a move and come back afterwards.
    class Rigidbody2DMotionTest : public Physics2DTest
    {
    protected:
        // The zero gravity goes into both the stored settings and the manager. Tests that need
        // gravity set it again after this has run.
        void SetUp() override
        {
            Physics2DTest::SetUp();
            Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) {
                s.gravity = Vector2f(0, 0);
            });
            Settings().AwakeFromLoad(0);
            Manager().SetGravity(Vector2f(0, 0));
        }

        // A unit box with a body of the given type at (x, y).
        Rigidbody2D& NewBody(int32_t type, float x = 0.0f, float y = 0.0f)
        {
            // The body component comes before the box and its stored values are written before
            // Wake, so the simulation body is built with the requested type and drags.
            GameObject& go = NewObject("body", nullptr, Vector3f(x, y, 0));
            Rigidbody2D& body = Add<Rigidbody2D>(go);
            Configure<StoredRigidbody2D>(body, [type](StoredRigidbody2D& r) {
                r.bodyType = type;
                r.linearDrag = 0.5f;
                r.angularDrag = 0.25f;
            });
            AddBox(go, Vector2f(1, 1));
            Wake(go);
            return body;
        }
    };
}

TEST_F(Rigidbody2DMotionTest, MovePositionReachesTheTargetInOneStepThenResumesTheFormerVelocity)
{
    // While a move is pending there are two velocities. Box2D's carries the body to the target, (3
    // - 2) / 0.02 = 50 along x, and the component's own is kept aside to be resumed after the
    // step.
    Rigidbody2D& body = NewBody(kRigidbodyType2DKinematic, 2, 3);
    body.SetVelocity(Vector2f(0, 1));
    body.MovePosition(Vector2f(3, 3));
    b2Body& b = *body.GetBody();
    EXPECT_NEAR(50.0f, b.GetLinearVelocity().x, 1e-3f) << "1 unit in a 0.02 s step";
    EXPECT_NEAR(0.0f, b.GetLinearVelocity().y, 1e-5f);
    // The damping has to be zero during the move. Box2D scales a dynamic body's velocity by 1 / (1
    // + 0.02 * 0.5), about 0.99, which would leave a move of 1 unit short by 0.01.
    EXPECT_EQ(0.0f, b.GetLinearDamping());
    EXPECT_EQ(Vector2f(0, 1), body.GetVelocity()) << "reads the velocity from before the move";

    // A later call in the same step keeps the saved velocity; setting one changes what resumes.
    body.MovePosition(Vector2f(3, 3));
    // With a move pending the setter changes only the saved velocity, so Box2D's x velocity must
    // still be 50 on the next line.
    body.SetVelocity(Vector2f(0, 2));
    EXPECT_NEAR(50.0f, b.GetLinearVelocity().x, 1e-3f);
    ASSERT_TRUE(Step());
    EXPECT_NEAR(3.0f, body.GetPosition().x, 1e-4f);
    // The height stays at 3, not 3.02 or 3.04: neither the old nor the new saved velocity adds to
    // the movement in the step that performs the move.
    EXPECT_NEAR(3.0f, body.GetPosition().y, 1e-4f);
    EXPECT_EQ(Vector2f(0, 2), body.GetVelocity());
    // The end of the step hands the saved velocity and the stored drag back to Box2D and clears
    // the pending flag.
    EXPECT_EQ(b2Vec2(0, 2), b.GetLinearVelocity());
    EXPECT_EQ(0.5f, b.GetLinearDamping());
    EXPECT_FALSE(body.GetMotionState().movePositionPending);
}

TEST_F(Rigidbody2DMotionTest, MoveRotationTakesTheShortestWayRound)
{
    // Going from 350 to 10 is a difference of -340, which wraps to +20 and so needs 1000 degrees
    // per second over 0.02 s. Box2D works in radians, hence the factor 57.29578.
    Rigidbody2D& body = NewBody(kRigidbodyType2DKinematic);
    body.SetRotation(350.0f);
    EXPECT_NEAR(350.0f, body.GetRotation(), 1e-3f);
    body.SetAngularVelocity(-30.0f);
    body.MoveRotation(10.0f);
    b2Body& b = *body.GetBody();
    EXPECT_NEAR(20.0f / 0.02f, b.GetAngularVelocity() * 57.29578f, 0.05f) << "+20 degrees, not -340";
    EXPECT_EQ(0.0f, b.GetAngularDamping());
    EXPECT_NEAR(-30.0f, body.GetAngularVelocity(), 1e-4f);
    body.SetAngularVelocity(90.0f);
    ASSERT_TRUE(Step());
    // Rotation is not wrapped into one turn: 350 + 20 reads back as 370, not 10.
    EXPECT_NEAR(370.0f, body.GetRotation(), 1e-2f);
    EXPECT_NEAR(90.0f, body.GetAngularVelocity(), 1e-4f) << "resumes at the speed set during the move";
    EXPECT_EQ(0.25f, b.GetAngularDamping());

    // Within half a turn either way.
    body.MoveRotation(370.0f - 170.0f);
    // From 370 to 200 is -170, already within half a turn, so it is used unwrapped and the body
    // turns backwards.
    EXPECT_NEAR(-170.0f / 0.02f, b.GetAngularVelocity() * 57.29578f, 0.05f);
}

TEST_F(Rigidbody2DMotionTest, TeleportsStayWithinTheEngineRangeAndEndPendingMoves)
{
    Rigidbody2D& body = NewBody(kRigidbodyType2DDynamic);
    // Leaves a move pending so that the teleport after it has something to cancel. If the move
    // survived, the next step would drag the body away from where it was put.
    body.MovePosition(Vector2f(1, 0));
    body.SetPosition(Vector2f(2000000, 0));
    // Each coordinate is limited to 1000000 either way, so 2000000 lands on the limit instead of
    // being refused.
    EXPECT_EQ(Vector2f(1000000, 0), body.GetPosition());
    EXPECT_FALSE(body.GetMotionState().movePositionPending);
    body.SetRotation(-2000000.0f);
    // The angle is limited in degrees before the conversion: -2000000 becomes -1000000, which is
    // -17453.293 radians.
    EXPECT_FLOAT_EQ(-17453.293f, body.GetBody()->GetAngle());
    // Coordinates are judged one by one. The NaN leaves x at 1000000 from the earlier teleport
    // while y still takes its new value.
    body.SetPosition(Vector2f(std::nanf(""), 5));
    EXPECT_EQ(Vector2f(1000000, 5), body.GetPosition()) << "a NaN keeps the coordinate";
}

TEST_F(Rigidbody2DMotionTest, StaticBodiesWarnOnWritesAndStayQuietOnReads)
{
    Rigidbody2D& body = NewBody(kRigidbodyType2DStatic);
    Rigidbody2D& kinematic = NewBody(kRigidbodyType2DKinematic, 5, 0);
    // Capturing starts once both bodies exist, so the counts below cover just the calls made on
    // them.
    LogCapture log;
    EXPECT_EQ(Vector2f(0, 0), body.GetVelocity());
    EXPECT_EQ(0.0f, body.GetAngularVelocity());
    body.AddForce(Vector2f(10, 0), 1);
    kinematic.AddForce(Vector2f(10, 0), 1);
    kinematic.AddForceAtPosition(Vector2f(10, 0), Vector2f(5, 1), 0);
    EXPECT_EQ(0u, log.Count()) << "reads and ignored forces log nothing";
    EXPECT_EQ(Vector2f(0, 0), kinematic.GetVelocity());

    // Each of these four setters must log one warning on a static body, and the expected texts
    // below are listed in the order of these calls.
    body.MovePosition(Vector2f(1, 1));
    body.MoveRotation(45.0f);
    body.SetVelocity(Vector2f(1, 0));
    body.SetAngularVelocity(10.0f);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    const char* const expected[] = {"Cannot use 'MovePosition' on a static body.",
        "Cannot use 'MoveRotation' on a static body.", "Cannot use 'velocity' on a static body.",
        "Cannot use 'angularVelocity' on a static body."};
    // Fatal on a mismatch, because the loop below indexes four entries.
    ASSERT_EQ(4u, entries.size());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i], entries[i].message);
        EXPECT_EQ(LogType_Warning, entries[i].type);
        EXPECT_EQ(body.GetInstanceID(), entries[i].instanceID);
        EXPECT_EQ("Modules/Physics2D/Public/Rigidbody2D", entries[i].file);
    }
    EXPECT_EQ(b2Vec2(0, 0), body.GetBody()->GetPosition());
}

TEST_F(Rigidbody2DMotionTest, ForcesAndImpulsesActOnDynamicBodies)
{
    Rigidbody2D& body = NewBody(kRigidbodyType2DDynamic);
    Configure<StoredRigidbody2D>(body, [](StoredRigidbody2D& r) { r.mass = 2.0f; });
    // The body is already awake, so the setter is what brings the new mass to the live Box2D body.
    body.SetMass(2.0f);
    b2Body& b = *body.GetBody();
    // Without damping the expected velocities are exact quotients. The stored drag of 0.5 would
    // turn the final 1.0 into about 0.99, well outside the tolerance.
    b.SetLinearDamping(0.0f);
    b.SetAngularDamping(0.0f);
    // Put to sleep first, to show that AddForce wakes the body; Box2D does not move a sleeping
    // one.
    b.SetAwake(false);
    body.AddForce(Vector2f(4, 0), 1);
    EXPECT_TRUE(b.IsAwake());
    EXPECT_NEAR(2.0f, b.GetLinearVelocity().x, 1e-5f) << "impulse / mass";

    // Box2D gives the inertia about the body's origin. The box is centred there, so it equals the
    // inertia about the centre of mass that the spin depends on: 2 * (1 + 1) / 12 = 1/3.
    const float inertia = b.GetInertia();
    // Mode 1 is an impulse and changes the velocity at once. The lever of 0.5 times the impulse of
    // 2 is an angular impulse of 1, which over 1/3 gives a spin of about 3 radians per second.
    body.AddForceAtPosition(Vector2f(0, 2), Vector2f(0.5f, 0), 1);
    EXPECT_NEAR(2.0f, b.GetLinearVelocity().x, 1e-5f);
    EXPECT_NEAR(1.0f, b.GetLinearVelocity().y, 1e-5f);
    EXPECT_NEAR(0.5f * 2.0f / inertia, b.GetAngularVelocity(), 1e-4f) << "r x f over the inertia";

    body.SetVelocity(Vector2f(0, 0));
    body.SetAngularVelocity(0.0f);
    // Mode 0 is a force that takes effect in the next step: 100 / 2 * 0.02 adds 1 unit per second.
    body.AddForce(Vector2f(100, 0), 0);
    ASSERT_TRUE(Step());
    EXPECT_NEAR(100.0f / 2.0f * 0.02f, body.GetVelocity().x, 1e-4f) << "a force acts over the step";
}

TEST_F(Rigidbody2DMotionTest, TouchingLayersFollowsTheContactsOfTheAttachedColliders)
{
    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) { s.gravity = Vector2f(0, -9.81f); });
    Settings().AwakeFromLoad(0);
    GameObject& ground = MakeGround();
    ground.SetLayer(5);
    // The unit box is centred at 0.5, so its underside is at height 0. Contacts are found during a
    // step, which is why the query before it answers false.
    Rigidbody2D& body = NewBody(kRigidbodyType2DDynamic, 0, 0.5f);
    EXPECT_FALSE(body.IsTouchingLayers(-1)) << "no contact before a step";
    StepFor(2);
    // The argument is a bit mask with one bit per layer: 1 << 5 selects the ground's layer, -1 has
    // each bit set, and 1 << 4 selects a layer with nothing to touch.
    EXPECT_TRUE(body.IsTouchingLayers(1 << 5));
    EXPECT_TRUE(body.IsTouchingLayers(-1));
    EXPECT_FALSE(body.IsTouchingLayers(1 << 4));
}

TEST_F(Rigidbody2DMotionTest, RootMotionKeepsTheGravityWeightShareOfTheOwnVerticalVelocity)
{
    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) { s.gravity = Vector2f(0, -10); });
    Settings().AwakeFromLoad(0);
    Manager().SetGravity(Vector2f(0, -10));
    UseTimeManager();
    const float inverseStep = GetTimeManager().GetInvDeltaTime();
    // The two ends of the weight's range. At 1 the body keeps its own vertical velocity of -3; at
    // 0 it takes the animation's, 0.2 times the inverse step. The horizontal velocity comes from
    // the animation in both cases.
    for (float weight : {1.0f, 0.0f})
    {
        Rigidbody2D& body = NewBody(kRigidbodyType2DDynamic);
        b2Body& b = *body.GetBody();
        b.SetLinearDamping(0.0f);
        body.SetVelocity(Vector2f(0, -3));
        RootMotionData data;
        data.deltaPosition = Vector3f(0.1f, 0.2f, 0);
        data.targetRotation = Quaternionf::identity;
        data.gravityWeight = weight;
        MessageArgument argument(&data, kOnAnimatorMoveBuiltin.parameterType);
        // Sent through the game object instead of calling the body, so this also covers the body's
        // handling of the message. The argument points at the local data, which is how didApply
        // comes back set.
        body.GetGameObjectPtr()->SendMessageAny(kOnAnimatorMoveBuiltin, argument);
        EXPECT_TRUE(data.didApply);
        EXPECT_NEAR(0.1f * inverseStep, b.GetLinearVelocity().x, 1e-3f);
        const float vertical = weight == 1.0f ? -3.0f : 0.2f * inverseStep;
        EXPECT_NEAR(vertical, b.GetLinearVelocity().y, 1e-3f) << weight;
        ASSERT_TRUE(Step());
        // Full weight: gravity acts on its own; none: the counter force cancels it.
        const float after = weight == 1.0f ? -3.0f - 10.0f * 0.02f : vertical;
        EXPECT_NEAR(after, b.GetLinearVelocity().y, 1e-3f) << weight;
        // The flag marks the motion as consumed, so a direct call must leave the velocity of (7,
        // 7) alone.
        data.didApply = true;
        body.SetVelocity(Vector2f(7, 7));
        body.ApplyRootMotion(data);
        EXPECT_EQ(Vector2f(7, 7), body.GetVelocity()) << "an applied motion is not applied twice";
        // Removes the body so that the next weight starts with a new one, with nothing else at the
        // origin.
        Destroy(*body.GetGameObjectPtr());
    }
}

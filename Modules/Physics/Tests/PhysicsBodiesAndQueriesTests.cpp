/*
 * Drives rigid bodies and primitive colliders through their setters, transform syncs and steps,
 * and checks the outcome on the component, the transform and the PhysX actor or shape behind it. A
 * typical test builds an object, calls Wake to give it its actor and shapes, changes something,
 * steps, and compares with a number worked out by hand. Values set before Wake are kept by the
 * component and handed to the actor later, while a moved transform leaves a static actor where it
 * was until a sync or a rebuild. Warnings about box sizes collect in a queue on the shared
 * manager.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/Tests/PhysicsBodyTestSupport.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/IRaycast.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Testing/LogCapture.h"

using namespace PhysicsTests;

namespace
{

    // One row of the force table: what is set on a fresh body and the velocity expected after a
    // single step. The name appears in the failure text.
    struct ForceCase
    {
        const char* name;
        int mode;
        Vector3f force;
        bool kinematic;
        // A bit mask with one bit per axis: 14 is 2 + 4 + 8, the three position axes, and 112 is
        // 16 + 32 + 64, the three rotation axes.
        int constraints;
        Vector3f expected;
    };
}

// With mass 2 and a step of 0.02, a force of 10 gives 10 / 2 * 0.02 = 0.1, an impulse 10 / 2 = 5,
// and an acceleration 10 * 0.02 = 0.2; a velocity change is added as it is. A mode outside the
// known ones falls back to force and must give 0.1 again.
TEST_F(PhysicsBodyTest, ForceModesKinematicBodiesAndConstraintsGiveTheVelocityAfterOneStep)
{
    // A 2 kg body, one step of 0.02 s, no gravity.
    const ForceCase cases[] = {
        {"force", 0, Vector3f(10, 0, 0), false, 0, Vector3f(0.1f, 0, 0)},
        {"impulse", 1, Vector3f(10, 0, 0), false, 0, Vector3f(5, 0, 0)},
        {"velocity change", 2, Vector3f(3, 0, 0), false, 0, Vector3f(3, 0, 0)},
        {"acceleration", 5, Vector3f(10, 0, 0), false, 0, Vector3f(0.2f, 0, 0)},
        {"unknown mode acts as force", 7, Vector3f(10, 0, 0), false, 0, Vector3f(0.1f, 0, 0)},
        {"kinematic ignores forces", 1, Vector3f(10, 0, 0), true, 0, Vector3f(0, 0, 0)},
        {"frozen x", 1, Vector3f(10, 10, 0), false, Rigidbody::kFreezePositionX, Vector3f(0, 5, 0)},
        {"all position frozen", 2, Vector3f(1, 2, 3), false, 14, Vector3f(0, 0, 0)},
        {"rotation frozen leaves position free", 2, Vector3f(1, 2, 3), false, 112, Vector3f(1, 2, 3)},
    };
    for (const ForceCase& c : cases)
    {
        Rigidbody& body = Ball();
        body.SetIsKinematic(c.kinematic);
        body.SetConstraints(c.constraints);
        body.AddForce(c.force, c.mode);
        Step(0.02f);
        EXPECT_TRUE(Near(body.GetVelocity(), c.expected)) << c.name << ": " << Text(body.GetVelocity());
        // The next row's ball starts at the same place, so this one has to go first or the two
        // would overlap and push each other.
        DestroyRoots();
    }
}

TEST_F(PhysicsBodyTest, SetVelocityDropsFrozenAxesAndAZeroForceLeavesASleepingBodyAsleep)
{
    // The freeze comes before the velocity, so the setter itself has to filter the frozen axis.
    // SetConstraints replaces the whole mask: the second call below frees y again.
    Rigidbody& body = Ball();
    body.SetConstraints(Rigidbody::kFreezePositionY);
    body.SetVelocity(Vector3f(1, 2, 3));
    EXPECT_TRUE(Near(body.GetVelocity(), Vector3f(1, 0, 3)));
    body.SetConstraints(Rigidbody::kFreezeRotationZ);
    body.SetAngularVelocity(Vector3f(1, 2, 3));
    EXPECT_TRUE(Near(body.GetAngularVelocity(), Vector3f(1, 2, 0)));

    body.SetVelocity(Vector3f(0, 0, 0));
    body.SetAngularVelocity(Vector3f(0, 0, 0));
    // Put to sleep through PhysX after the velocities are zeroed, so nothing is left to keep the
    // body awake but the calls under test.
    body.GetActor()->putToSleep();
    // The addForce of PhysX wakes a sleeping actor by default, so a zero force must not be passed
    // on like any other, whatever the mode.
    for (int mode : {0, 1, 2, 5})
        body.AddForce(Vector3f(0, 0, 0), mode);
    EXPECT_TRUE(body.IsSleeping());
}

TEST_F(PhysicsBodyTest, FreezingAPositionAxisStopsTheMotionAlongItAndHoldsTheBodyThere)
{
    Rigidbody& body = Ball(Vector3f(0, 1, 0));
    body.SetVelocity(Vector3f(1, 5, 0));
    // One step lifts the ball from 1 to 1 + 5 * 0.02 = 1.1. The freeze then has to hold it at this
    // height, not send it back to where it started.
    Step(0.02f);
    const float y = body.GetPosition().y;
    ASSERT_GT(y, 1.05f);

    // Setting the constraint also takes the velocity along y away at once, without waiting for a
    // step; the x part stays.
    body.SetConstraints(Rigidbody::kFreezePositionY);
    EXPECT_TRUE(Near(body.GetVelocity(), Vector3f(1, 0, 0))) << Text(body.GetVelocity());
    for (int i = 0; i < 5; ++i)
        Step(0.02f);
    EXPECT_NEAR(y, body.GetPosition().y, 1e-4f);
    EXPECT_NEAR(y, body.GetGameObject().QueryTransform()->GetPosition().y, 1e-4f);
    // Six steps of 0.02 at speed 1 make 0.12, so motion along the free axis went on throughout.
    EXPECT_GT(body.GetPosition().x, 0.1f);
}

TEST_F(PhysicsBodyTest, FrozenRotationAxesAreTheBodysOwnAndZeroItsInertiaUntilFreedAgain)
{
    // A box turned a quarter about y: its own x axis lies along world -z.
    GameObject& go = NewObject("box");
    go.QueryTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f));
    AddBox(go, Vector3f(1, 2, 3));
    Rigidbody& body = Add<Rigidbody>(go);
    Wake(go);
    // The three sides differ, so the three inertia values do too, and a mix-up of axes would show.
    const Vector3f free = body.GetInertiaTensor();
    ASSERT_GT(free.x, 0.0f);
    // The 5 about world z is the spin about the box's own x, the part that has to vanish.
    // Filtering in world axes would wrongly leave (0, 2, 5).
    body.SetAngularVelocity(Vector3f(1, 2, 5));

    // PhysX takes a zero inertia component to mean infinite inertia about that axis, so contacts
    // and torques cannot turn the body about it.
    body.SetConstraints(Rigidbody::kFreezeRotationX);
    const Vector3f frozen = body.GetInertiaTensor();
    EXPECT_EQ(0.0f, frozen.x);
    EXPECT_NEAR(free.y, frozen.y, 1e-4f);
    EXPECT_NEAR(free.z, frozen.z, 1e-4f);
    // The spin about its own x (world z) stops; those about its own z and y (world x and y) go on,
    // damped, and put none back onto the frozen axis.
    EXPECT_TRUE(Near(body.GetAngularVelocity(), Vector3f(1, 2, 0))) << Text(body.GetAngularVelocity());
    for (int i = 0; i < 5; ++i)
        Step(0.02f);
    EXPECT_TRUE(Near(body.GetAngularVelocity(), Vector3f(1, 2, 0), 0.02f)) << Text(body.GetAngularVelocity());

    // Zeroing the component loses its real value on the actor, so freeing the axis has to bring
    // back the one the collider gives.
    body.SetConstraints(0);
    EXPECT_NEAR(free.x, body.GetInertiaTensor().x, 1e-4f);
}

TEST_F(PhysicsBodyTest, ATransformSetToTheBodysOwnPoseLeavesItAsleep)
{
    Rigidbody& body = Ball(Vector3f(1, 2, 3));
    Transform& transform = *body.GetGameObject().QueryTransform();
    body.GetActor()->putToSleep();
    // Position and rotation both written, within 1e-5 of the pose the body already has.
    transform.SetPositionAndRotation(Vector3f(1, 2, 3.000002f), Quaternionf(0, 0, 4e-6f, 1));
    // Moving an actor to a new pose would wake it. The sync has to compare with the body's pose
    // first: 2e-6 in z and 4e-6 in the rotation are small enough to count as no move.
    Manager().SyncTransforms();
    EXPECT_TRUE(body.IsSleeping());
    // A real move still reaches the body.
    transform.SetPositionAndRotation(Vector3f(1, 5, 3), Quaternionf::identity);
    Manager().SyncTransforms();
    EXPECT_FALSE(body.IsSleeping());
    EXPECT_TRUE(Near(body.GetPosition(), Vector3f(1, 5, 3)));
}

// The kit's detection flags per mode, as set on a new actor, by a mode change and by a kinematic
// switch both ways; a body made kinematic while it has no actor says nothing until it has one.
TEST_F(PhysicsBodyTest, ContinuousModesSweepDynamicBodiesAndDetectKinematicOnesSpeculatively)
{
    using physx::PxRigidBodyFlag::eENABLE_CCD;
    using physx::PxRigidBodyFlag::eENABLE_SPECULATIVE_CCD;
    // Masks out the actor's other flags, such as the kinematic one, so the comparisons see the two
    // detection kinds alone.
    const physx::PxU32 kinds = eENABLE_CCD | eENABLE_SPECULATIVE_CCD;
    // Both tables are indexed by the detection mode. They differ at modes 1 and 2: PhysX does not
    // sweep kinematic actors, so those fall back to speculative detection.
    const physx::PxU32 dynamicFlags[] = {0, eENABLE_CCD, eENABLE_CCD, eENABLE_SPECULATIVE_CCD};
    const physx::PxU32 kinematicFlags[] = {0, eENABLE_SPECULATIVE_CCD, eENABLE_SPECULATIVE_CCD,
        eENABLE_SPECULATIVE_CCD};
    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE(mode);
        Rigidbody& changed = Ball();
        changed.SetCollisionDetectionMode(mode);
        EXPECT_EQ(dynamicFlags[mode], changed.GetActor()->getRigidBodyFlags() & kinds);
        LogCapture log;
        changed.SetIsKinematic(true);
        EXPECT_EQ(kinematicFlags[mode], changed.GetActor()->getRigidBodyFlags() & kinds);
        // Modes 1 and 2 are the ones a kinematic body cannot honour, so the switch warns there and
        // stays quiet for 0 and 3.
        EXPECT_EQ(mode == 1 || mode == 2 ? 1u : 0u, log.CountOfType(LogType_Warning));
        // The mode itself is left alone by the kinematic switch, which is why going back to
        // dynamic restores the sweeping flag.
        changed.SetIsKinematic(false);
        EXPECT_EQ(dynamicFlags[mode], changed.GetActor()->getRigidBodyFlags() & kinds);

        GameObject& go = NewObject("made", nullptr, Vector3f(0, 10, 0));
        AddSphere(go, 0.5f);
        Rigidbody& made = Add<Rigidbody>(go);
        // Set while the body has no actor: both settings have to be remembered and turned into
        // flags when Wake makes one.
        made.SetCollisionDetectionMode(mode);
        log.Clear();
        made.SetIsKinematic(true);
        EXPECT_EQ(0u, log.CountOfType(LogType_Warning));
        Wake(go);
        EXPECT_EQ(kinematicFlags[mode], made.GetActor()->getRigidBodyFlags() & kinds);
        EXPECT_EQ(mode, made.GetCollisionDetectionMode());
    }
}

// A kinematic body in mode 1 driven two units a step pushes a small ball three units ahead of it
// instead of jumping past it.
TEST_F(PhysicsBodyTest, AFastKinematicBodyInContinuousModePushesWhatLiesAhead)
{
    // On the second step the box goes from x = 2 to x = 4, its sides from 1.5..2.5 to 3.5..4.5.
    // The ball at 2.9..3.1 overlaps neither pose, so detection at end poses alone would miss it.
    GameObject& go = NewObject("pusher", nullptr, Vector3f(0, 0, 0));
    AddBox(go, Vector3f(1, 1, 1));
    Rigidbody& pusher = Add<Rigidbody>(go);
    pusher.SetIsKinematic(true);
    pusher.SetCollisionDetectionMode(1);
    Wake(go);
    GameObject& small = NewObject("small", nullptr, Vector3f(3, 0, 0));
    AddSphere(small, 0.1f);
    Rigidbody& ball = Add<Rigidbody>(small);
    Wake(small);
    for (int i = 1; i <= 5; ++i)
    {
        pusher.MovePosition(Vector3f(2.0f * float(i), 0, 0));
        Step(0.02f);
    }
    // The pusher ends at x = 10 with its front face at 10.5; a ball that was passed by would still
    // lie near 3.
    EXPECT_GT(ball.GetPosition().x, pusher.GetPosition().x + 0.5f) << Text(ball.GetPosition());
}

TEST_F(PhysicsBodyTest, KinematicBodiesFollowMovesAndRefuseContinuousDetection)
{
    GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -50, 0));
    AddBox(ground, Vector3f(1, 1, 1));
    Wake(ground);
    Rigidbody& body = Ball();
    // Set while still dynamic, where mode 1 is allowed, so that the switch below has something to
    // warn about.
    body.SetCollisionDetectionMode(1);
    LogCapture log;
    body.SetIsKinematic(true);
    EXPECT_EQ(1u, log.CountOfType(LogType_Warning));
    EXPECT_TRUE(log.Contains("Kinematic body only supports Speculative Continuous collision detection"));
    EXPECT_EQ(1, body.GetCollisionDetectionMode());
    // Two different rules: a continuous mode chosen earlier survives the switch and still reads 1,
    // but choosing mode 2 while kinematic is turned into 3.
    body.SetCollisionDetectionMode(2);
    EXPECT_EQ(3, body.GetCollisionDetectionMode());

    Step(0.02f);
    body.MovePosition(Vector3f(0.5f, 0, 0));
    body.SetIsKinematic(true);  // no change: the body still goes where it was moved
    Step(0.02f);
    EXPECT_TRUE(Near(body.GetGameObject().QueryTransform()->GetPosition(), Vector3f(0.5f, 0, 0)));
    // A kinematic body that follows its transform again takes the transform's pose.
    body.GetGameObject().QueryTransform()->SetPosition(Vector3f(0, 1, 0));
    // Hands the transform's new pose to the body before the step. The earlier MovePosition target
    // must not win and pull the body back to x = 0.5.
    PhysicsManager::SyncTransforms();
    Step(0.02f);
    EXPECT_TRUE(Near(body.GetPosition(), Vector3f(0, 1, 0)));

    // Back to dynamic, the body must start without a leftover speed from its kinematic moves: one
    // velocity change of 4 gives exactly that.
    body.SetIsKinematic(false);
    body.AddForce(Vector3f(0, 0, 4), 2);
    Step(0.02f);
    EXPECT_TRUE(Near(body.GetVelocity(), Vector3f(0, 0, 4)));
}

// PhysX takes a kinematic target as one whole pose, so a setter for one half must fill in the
// other from the target already waiting. Taking it from the current pose would throw away a move
// made earlier in the same step.
TEST_F(PhysicsBodyTest, SettingAKinematicPoseKeepsTheRestOfItsTarget)
{
    Rigidbody& body = Ball();
    body.SetIsKinematic(true);
    Step(0.02f);
    // Setting the position keeps the rotation the body was moved to in the same step, and back.
    const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f);
    body.MoveRotation(turned);
    body.SetPosition(Vector3f(2, 1, 0));
    Step(0.02f);
    EXPECT_TRUE(Near(body.GetPosition(), Vector3f(2, 1, 0)));
    // A quaternion and its negative are the same rotation, so the size of the dot product is
    // compared with 1, not the components.
    EXPECT_NEAR(1.0f, std::fabs(Dot(body.GetRotation(), turned)), 1e-5f);
    body.MovePosition(Vector3f(3, 1, 0));
    body.SetRotation(Quaternionf::identity);
    Step(0.02f);
    EXPECT_TRUE(Near(body.GetPosition(), Vector3f(3, 1, 0)));
    EXPECT_NEAR(1.0f, std::fabs(body.GetRotation().w), 1e-5f);
}

TEST_F(PhysicsBodyTest, ABodyDeactivatedAndActivatedAgainKeepsItsMotionAndSettings)
{
    Rigidbody& body = Ball();
    body.SetVelocity(Vector3f(1, 0, 0));
    body.SetAngularVelocity(Vector3f(0, 2, 0));
    body.SetSolverVelocityIterations(7);
    body.SetCenterOfMass(Vector3f(0.1f, 0, 0));
    GameObject& go = body.GetGameObject();
    // Deactivating takes the actor away, so the motion and settings have to be saved on the
    // component before it goes.
    go.Deactivate(0);
    // While inactive the kept motion answers, and takes what is set.
    EXPECT_TRUE(Near(body.GetVelocity(), Vector3f(1, 0, 0))) << Text(body.GetVelocity());
    // Replaces the saved linear velocity; the angular one is not touched while inactive and has to
    // return as it was.
    body.SetVelocity(Vector3f(3, 0, 0));
    go.Activate();
    ASSERT_NE(nullptr, body.GetActor());
    EXPECT_TRUE(Near(body.GetVelocity(), Vector3f(3, 0, 0))) << Text(body.GetVelocity());
    EXPECT_TRUE(Near(body.GetAngularVelocity(), Vector3f(0, 2, 0))) << Text(body.GetAngularVelocity());
    EXPECT_EQ(7, body.GetSolverVelocityIterations());
    EXPECT_TRUE(Near(body.GetCenterOfMass(), Vector3f(0.1f, 0, 0))) << Text(body.GetCenterOfMass());
}

TEST_F(PhysicsBodyTest, SolverCountsSetByAScriptOutliveKinematicSwitchesAndAwakes)
{
    Rigidbody& body = Ball();
    body.SetSolverIterations(12);
    body.SetSolverVelocityIterations(9);
    body.SetIsKinematic(true);
    body.SetIsKinematic(false);
    // An awake on a body that already has its actor sets it up again; it must use the scripted
    // counts, not the project defaults.
    body.AwakeFromLoad(0);
    // Read from the PhysX actor, since the component's getters might answer from a stored copy.
    physx::PxU32 position = 0, velocity = 0;
    body.GetActor()->getSolverIterationCounts(position, velocity);
    EXPECT_EQ(12u, position);
    EXPECT_EQ(9u, velocity);
}

TEST_F(PhysicsBodyTest, ABodyNotYetActiveKeepsWhatScriptsSetForItsFirstActor)
{
    GameObject& go = NewObject("inactive");
    AddSphere(go, 0.5f);
    // The object has not been woken, so the component exists without an actor, and the setters
    // below have only the component to write to.
    Rigidbody& body = Add<Rigidbody>(go);
    ASSERT_EQ(nullptr, body.GetActor());
    EXPECT_EQ(Manager().GetDefaultSolverVelocityIterations(), body.GetSolverVelocityIterations());
    body.SetConstraints(Rigidbody::kFreezePositionY);
    // The stored velocity passes through the freeze as a live one does: (1, 2, 3) is kept as (1,
    // 0, 3).
    body.SetVelocity(Vector3f(1, 2, 3));
    body.SetSolverVelocityIterations(9);
    body.SetCenterOfMass(Vector3f(0, 0.25f, 0));
    body.SetInertiaTensor(Vector3f(2, 3, 4));
    EXPECT_TRUE(Near(body.GetVelocity(), Vector3f(1, 0, 3))) << Text(body.GetVelocity());
    EXPECT_TRUE(Near(body.GetCenterOfMass(), Vector3f(0, 0.25f, 0))) << Text(body.GetCenterOfMass());
    EXPECT_TRUE(Near(body.GetInertiaTensor(), Vector3f(2, 3, 4))) << Text(body.GetInertiaTensor());

    Wake(go);
    ASSERT_NE(nullptr, body.GetActor());
    EXPECT_TRUE(Near(body.GetVelocity(), Vector3f(1, 0, 3))) << Text(body.GetVelocity());
    EXPECT_EQ(9, body.GetSolverVelocityIterations());
    EXPECT_TRUE(Near(body.GetCenterOfMass(), Vector3f(0, 0.25f, 0))) << Text(body.GetCenterOfMass());
    // Making the actor computes a tensor from the sphere; the one set by hand has to be put back
    // over it.
    EXPECT_TRUE(Near(body.GetInertiaTensor(), Vector3f(2, 3, 4))) << Text(body.GetInertiaTensor());
}

TEST_F(PhysicsBodyTest, ChildBodiesFindTheirParentBodyWhenTheTreeWakesAndLoseItWhenItGoes)
{
    // A body, a child without one, and a body below that; all woken in one activation (children first).
    GameObject& root = NewObject("root");
    AddBox(root, Vector3f(1, 1, 1));
    Rigidbody& parent = Add<Rigidbody>(root);
    // Positions are relative to the parent, so the leaf ends up at y = 2 + 4 = 6.
    GameObject& middle = NewObject("middle", &root, Vector3f(0, 2, 0));
    GameObject& leaf = NewObject("leaf", &middle, Vector3f(0, 4, 0));
    AddBox(leaf, Vector3f(1, 1, 1));
    Rigidbody& child = Add<Rigidbody>(leaf);
    // As children wake first, the leaf's body is there before the root's. The link has to be made
    // once both exist, and it passes over the middle object, which has no body.
    Wake(root);
    EXPECT_EQ(&parent, child.GetParentBody());
    EXPECT_EQ(nullptr, parent.GetParentBody());

    // The child holds a pointer to its parent body, which would dangle if the parent did not clear
    // it on its way out.
    DestroyObjectHighLevel(&parent);
    EXPECT_EQ(nullptr, child.GetParentBody());
    // The child steps on its own once the parent is gone.
    child.SetVelocity(Vector3f(0, -1, 0));
    Step(0.02f);
    EXPECT_NEAR(6.0f - 0.02f, leaf.QueryTransform()->GetPosition().y, 1e-4f);
}

TEST_F(PhysicsBodyTest, TheInertiaRotationTurnsTheInertiaFrameAndLeavesThePose)
{
    Rigidbody& body = Ball(Vector3f(1, 2, 3));
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f);
    // PhysX keeps the inertia frame in the centre of mass pose, apart from the actor's own pose,
    // so the body must not turn or move.
    body.SetInertiaTensorRotation(turn);
    const Quaternionf got = body.GetInertiaTensorRotation();
    EXPECT_NEAR(1.0f, std::fabs(got.x * turn.x + got.y * turn.y + got.z * turn.z + got.w * turn.w), 1e-5f);
    EXPECT_TRUE(Near(body.GetPosition(), Vector3f(1, 2, 3)));

    LogCapture log;
    // Of length 2, so it is refused, and the earlier quarter turn stays in force.
    body.SetInertiaTensorRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_TRUE(log.Contains("Rotation quaternions must be unit length."));
    const Quaternionf kept = body.GetInertiaTensorRotation();
    EXPECT_NEAR(1.0f, std::fabs(kept.x * turn.x + kept.y * turn.y + kept.z * turn.z + kept.w * turn.w), 1e-5f);
}

TEST_F(PhysicsBodyTest, RotationsWithinTheUnitCheckReachTheKitUnitLength)
{
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f);
    // A length off by 0.005 passes the component's unit check without a message, yet has to be
    // normalised before it reaches PhysX. Both kinds are tried because a kinematic move goes by
    // way of a target.
    for (const bool kinematic : {false, true})
        for (const float length : {1.005f, 0.995f})
        {
            SCOPED_TRACE(length);
            Rigidbody& body = Ball();
            body.SetIsKinematic(kinematic);
            const Quaternionf scaled(turn.x * length, turn.y * length, turn.z * length, turn.w * length);
            LogCapture log;
            body.MoveRotation(scaled);
            // A kinematic body turns when the step carries it to its target, while a dynamic one
            // has the new rotation at once.
            if (kinematic)
                Step(0.02f);
            const Quaternionf moved = body.GetRotation();
            // The same angle and the same wrong length, but about x instead of y, so a SetRotation
            // that did nothing could not pass the check after it.
            body.SetRotation(Quaternionf(scaled.y, 0, 0, scaled.w));
            EXPECT_EQ(0u, log.Count()) << kinematic;
            EXPECT_NEAR(1.0f, std::fabs(moved.x * turn.x + moved.y * turn.y + moved.z * turn.z + moved.w * turn.w),
                1e-5f)
                << kinematic;
            const Quaternionf set = body.GetRotation();
            EXPECT_NEAR(1.0f, std::fabs(set.x * turn.y + set.w * turn.w), 1e-5f) << kinematic;
            DestroyRoots();
        }
}

TEST_F(PhysicsBodyTest, RootMotionMovesKinematicBodiesAndSetsTheVelocityOfOthers)
{
    Manager().SetGravity(Vector3f(0, -10, 0));
    const float inverseStep = Time().GetInvDeltaTime();
    struct Case
    {
        bool kinematic;
        float weight;
        float expectedY;  // velocity after the motion (dynamic) or position (kinematic)
    };
    // With full weight the body keeps its own fall speed of -3; with none it takes the animation's
    // 0.2 per step as a speed; a kinematic body is simply moved by 0.2.
    const Case cases[] = {{false, 1.0f, -3.0f}, {false, 0.0f, 0.2f * inverseStep}, {true, 0.5f, 0.2f}};
    for (const Case& c : cases)
    {
        Rigidbody& body = Ball();
        body.SetIsKinematic(c.kinematic);
        if (!c.kinematic)
            body.SetVelocity(Vector3f(0, -3, 0));
        RootMotionData data;
        data.deltaPosition = Vector3f(0.1f, 0.2f, 0);
        data.targetRotation = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f);
        data.gravityWeight = c.weight;
        MessageArgument argument(&data, kOnAnimatorMoveBuiltin.parameterType);
        // Sent as a message on the object, the way an animator's motion reaches its components,
        // and not by a direct call.
        body.GetGameObject().SendMessageAny(kOnAnimatorMoveBuiltin, argument);
        EXPECT_TRUE(data.didApply);
        if (c.kinematic)
        {
            EXPECT_TRUE(Near(body.GetPosition(), Vector3f(0.1f, 0.2f, 0)));
            continue;
        }
        EXPECT_NEAR(0.1f * inverseStep, body.GetVelocity().x, 1e-3f);
        EXPECT_NEAR(c.expectedY, body.GetVelocity().y, 1e-3f) << c.weight;
        // Without weight the counter force cancels gravity over the step.
        Step(0.02f);
        // With full weight gravity acts as usual: -3 - 10 * 0.02 = -3.2. With none the speed from
        // the animation has to survive the step unchanged.
        EXPECT_NEAR(c.weight == 1.0f ? -3.2f : c.expectedY, body.GetVelocity().y, 1e-2f) << c.weight;
        // Applied once: a record already applied changes nothing.
        const Vector3f before = body.GetVelocity();
        // The record's didApply mark is already set, and that is what stops the second message
        // from adding the motion again.
        body.GetGameObject().SendMessageAny(kOnAnimatorMoveBuiltin, argument);
        EXPECT_TRUE(Near(body.GetVelocity(), before));
        DestroyRoots();
    }
}

TEST_F(PhysicsBodyTest, BadNumbersAreRefusedWithWarningsAndTheSceneStaysSound)
{
    Rigidbody& body = Ball(Vector3f(0, 0, 0));
    // A second, healthy ball shows whether a bad number got into the scene: it has to go on moving
    // as if nothing had happened.
    Rigidbody& other = Ball(Vector3f(5, 0, 0));
    other.SetVelocity(Vector3f(1, 0, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    LogCapture log;
    body.SetVelocity(Vector3f(nan, 0, 0));
    body.SetAngularVelocity(Vector3f(0, inf, 0));
    body.AddForce(Vector3f(0, 0, inf), 1);
    body.SetPosition(Vector3f(inf, 0, 0));
    body.MovePosition(Vector3f(0, nan, 0));
    body.SetRotation(Quaternionf(0, 0, 0, 2));
    body.MoveRotation(Quaternionf(nan, 0, 0, 1));
    body.SetInertiaTensor(Vector3f(0, 1, 1));
    // Eight bad calls, so at least one error apiece; a call may log more than one.
    EXPECT_GE(log.CountOfType(LogType_Error), 8u);
    EXPECT_TRUE(log.Contains("Rotation quaternions must be unit length."));
    EXPECT_TRUE(log.Contains("Inertia tensor must be larger then zero in all coordinates."));

    // The mass is held between 1e-7 and 1e9. These calls change the value without refusing it,
    // unlike the setters above.
    body.SetMass(-3.0f);
    EXPECT_FLOAT_EQ(1e-7f, body.GetMass());
    // Each ordered comparison with NaN is false, so a plain clamp could let it through; here it
    // has to end at the lower bound.
    body.SetMass(nan);
    EXPECT_FLOAT_EQ(1e-7f, body.GetMass());
    body.SetMass(2e9f);
    EXPECT_FLOAT_EQ(1e9f, body.GetMass());

    // An object at a NaN position and a box with a NaN centre get no shape.
    log.Clear();
    GameObject& lost = NewObject("lost", nullptr, Vector3f(nan, 0, 0));
    BoxCollider& lostBox = AddBox(lost, Vector3f(1, 1, 1));
    Add<Rigidbody>(lost);
    Wake(lost);
    EXPECT_EQ(nullptr, lostBox.GetShape());
    EXPECT_TRUE(
        log.Contains("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?"));
    GameObject& skewed = NewObject("skewed", nullptr, Vector3f(0, 10, 0));
    BoxCollider& skewedBox = Add<BoxCollider>(skewed);
    skewedBox.SetCenter(Vector3f(0, inf, 0));
    Wake(skewed);
    EXPECT_EQ(nullptr, skewedBox.GetShape());
    EXPECT_TRUE(log.Contains(
        "Infinity or NaN floating point numbers appear when calculating the transform matrix "
        "for a Collider. Scene hierarchy path \"skewed\""));

    for (int i = 0; i < 5; ++i)
        Step(0.02f);
    EXPECT_TRUE(Near(body.GetPosition(), Vector3f(0, 0, 0)));
    EXPECT_TRUE(Near(body.GetVelocity(), Vector3f(0, 0, 0)));
    // Five steps of 0.02 at speed 1 carry the ball from 5 to 5.1.
    EXPECT_TRUE(Near(other.GetPosition(), Vector3f(5.1f, 0, 0), 1e-3f));
    EXPECT_TRUE(Near(other.GetGameObject().QueryTransform()->GetPosition(), Vector3f(5.1f, 0, 0), 1e-3f));
}

// A collider on a body whose shape-to-body pose cannot be computed says so and keeps its shape, at the
// body's origin; without a body it gets none (the static actor would stand at a non-finite place).
TEST_F(PhysicsBodyTest, AColliderOnABodyWithAnInfiniteCentreKeepsItsShapeAtTheBodysOrigin)
{
    const float inf = std::numeric_limits<float>::infinity();
    LogCapture log;
    GameObject& held = NewObject("held", nullptr, Vector3f(0, -10, 0));
    BoxCollider& box = Add<BoxCollider>(held);
    Rigidbody& body = Add<Rigidbody>(held);
    // Set before Wake, so the shape's very first pose is the one that cannot be computed.
    box.SetCenter(Vector3f(0, inf, 0));
    Wake(held);
    ASSERT_NE(nullptr, box.GetShape());
    EXPECT_EQ(&body, box.GetAttachedRigidbody());
    const physx::PxTransform local = box.GetShape()->getLocalPose();
    // PhysX must be given a finite pose with a unit rotation, so the offset falls back to the
    // body's origin.
    EXPECT_TRUE(local.isValid());
    EXPECT_TRUE(Near(Vector3f(local.p.x, local.p.y, local.p.z), Vector3f(0, 0, 0)));
    EXPECT_TRUE(log.Contains(
        "Infinity or NaN floating point numbers appear when calculating the transform matrix "
        "for a Collider. Scene hierarchy path \"held\""));

    // A finite centre set later moves the kept shape there.
    box.SetCenter(Vector3f(0, 1, 0));
    // The local pose is relative to the body, hence 1, although the object stands at y = -10.
    EXPECT_FLOAT_EQ(1.0f, box.GetShape()->getLocalPose().p.y);
}

// The negative size warning comes from computing the box's dimensions, never from refreshing its pose:
// a shape made on a mirrored transform (its size computed before it existed) warns only once resized.
TEST_F(PhysicsBodyTest, ABoxWarnsOfANegativeSizeOnlyWhereItsDimensionsAreComputed)
{
    GameObject& mirrored = NewObject("mirrored");
    mirrored.QueryTransform()->SetLocalScale(Vector3f(2, -3, 1));
    BoxCollider& box = AddBox(mirrored, Vector3f(1, 1, 1));
    Wake(mirrored);
    ASSERT_NE(nullptr, box.GetShape());
    // The warnings wait in a queue on the manager, and its length is what these tests count.
    EXPECT_EQ(0u, Manager().GetDeferredMeshMessages().size());
    box.SetCenter(Vector3f(0, 1, 0));
    EXPECT_EQ(0u, Manager().GetDeferredMeshMessages().size());

    // The same size as before, yet it warns: the setter computes the dimensions again even when
    // the value does not change.
    box.SetSize(Vector3f(1, 1, 1));
    EXPECT_EQ(1u, Manager().GetDeferredMeshMessages().size());
}

TEST_F(PhysicsBodyTest, PrimitiveSizesFollowScaleWithFloorsAndTheNegativeBoxWarning)
{
    GameObject& boxObject = NewObject("box");
    BoxCollider& box = AddBox(boxObject, Vector3f(1, 1, 1));
    Wake(boxObject);
    Transform& boxTransform = *boxObject.QueryTransform();
    boxTransform.SetLocalScale(Vector3f(2, -3, 1));
    // The scale was changed without a sync, so setting the size again is what makes the shape take
    // it up: halves of 2 / 2 = 1, |-3| / 2 = 1.5 and 1 / 2 = 0.5.
    box.SetSize(Vector3f(1, 1, 1));
    const physx::PxVec3 half = box.GetShape()->getGeometry().halfExtents;
    EXPECT_FLOAT_EQ(1.0f, half.x);
    EXPECT_FLOAT_EQ(1.5f, half.y);
    EXPECT_FLOAT_EQ(0.5f, half.z);
    EXPECT_EQ(1u, Manager().GetDeferredMeshMessages().size());
    // A repeated warning replaces the one already queued, so there is one message per collider.
    box.SetSize(Vector3f(1, 1, 1));
    EXPECT_EQ(1u, Manager().GetDeferredMeshMessages().size());
    // Releasing the shape drops the warning; a new shape queues none until its size is set again.
    box.SetEnabled(false);
    box.SetEnabled(true);
    EXPECT_EQ(0u, Manager().GetDeferredMeshMessages().size());
    box.SetSize(Vector3f(1, 1, 1));
    EXPECT_EQ(1u, Manager().GetDeferredMeshMessages().size());
    // With the scale positive again, computing the size has to withdraw the old warning as well as
    // add none.
    boxTransform.SetLocalScale(Vector3f(2, 3, 1));
    box.SetSize(Vector3f(1, 1, 1));
    EXPECT_EQ(0u, Manager().GetDeferredMeshMessages().size());
    box.SetSize(Vector3f(0, 0, 0));
    ASSERT_NE(nullptr, box.GetShape());
    // PhysX needs half extents above zero, so a zero size is raised to the float epsilon and the
    // box keeps its shape.
    EXPECT_FLOAT_EQ(1.1920929e-7f, box.GetShape()->getGeometry().halfExtents.x);

    GameObject& sphereObject = NewObject("sphere");
    SphereCollider& sphere = AddSphere(sphereObject, 0.5f);
    sphereObject.QueryTransform()->SetLocalScale(Vector3f(1, 4, 2));
    Wake(sphereObject);
    // A sphere cannot be stretched, so the largest scale counts: 0.5 * 4 = 2.
    EXPECT_FLOAT_EQ(2.0f, sphere.GetShape()->getGeometry().radius);
    sphere.SetRadius(0.0f);
    EXPECT_FLOAT_EQ(1e-5f, sphere.GetShape()->getGeometry().radius);

    GameObject& capsuleObject = NewObject("capsule");
    CapsuleCollider& capsule = Add<CapsuleCollider>(capsuleObject);
    Wake(capsuleObject);
    EXPECT_FLOAT_EQ(0.5f, capsule.GetShape()->getGeometry().radius);
    // The cylinder's half height is half the height less the radius. The default capsule is a
    // sphere, 1 / 2 - 0.5 = 0, and is raised to a tiny value because PhysX wants more than zero.
    EXPECT_FLOAT_EQ(1e-5f / 2, capsule.GetShape()->getGeometry().halfHeight);
    capsule.SetHeight(3.0f);
    EXPECT_FLOAT_EQ(1.0f, capsule.GetShape()->getGeometry().halfHeight);
    // A negative radius gives the smallest radius, and the cylinder grows by it.
    capsule.SetRadius(-1.0f);
    EXPECT_FLOAT_EQ(1e-5f, capsule.GetShape()->getGeometry().radius);
    // The radius given is used here before its floor: 3 / 2 - (-1) = 2.5.
    EXPECT_FLOAT_EQ(2.5f, capsule.GetShape()->getGeometry().halfHeight);
    capsule.SetRadius(0.5f);
    // PhysX capsules lie along x, so one along y needs a quarter turn about z. The sign does not
    // matter to a symmetric shape.
    const physx::PxQuat alongY = capsule.GetShape()->getLocalPose().q;
    EXPECT_FLOAT_EQ(-0.70710677f, alongY.z);
    // An unknown direction gets no turn at all and leaves the capsule along x.
    capsule.SetDirection(7);
    EXPECT_FLOAT_EQ(1.0f, capsule.GetShape()->getLocalPose().q.w);

    // A direction change keeps the geometry; the height setter then replaces only the half height.
    GameObject& stretchedObject = NewObject("stretched capsule");
    stretchedObject.QueryTransform()->SetLocalScale(Vector3f(1, 4, 2));
    CapsuleCollider& stretched = Add<CapsuleCollider>(stretchedObject);
    Wake(stretchedObject);
    // Along y, the radius takes the larger scale of the other two axes, x = 1 and z = 2: 0.5 * 2 =
    // 1.
    EXPECT_FLOAT_EQ(1.0f, stretched.GetShape()->getGeometry().radius);
    stretched.SetDirection(2);
    stretched.SetHeight(10.0f);
    EXPECT_FLOAT_EQ(1.0f, stretched.GetShape()->getGeometry().radius);
    // Along z the scaled height is 10 * 2 = 20 and the radius counted is 0.5 * 4 = 2, so 20 / 2 -
    // 2 = 8. The shape itself still shows the old radius of 1 until the radius is set.
    EXPECT_FLOAT_EQ(8.0f, stretched.GetShape()->getGeometry().halfHeight);
    stretched.SetRadius(0.5f);
    EXPECT_FLOAT_EQ(2.0f, stretched.GetShape()->getGeometry().radius);
    EXPECT_FLOAT_EQ(8.0f, stretched.GetShape()->getGeometry().halfHeight);
}

TEST_F(PhysicsBodyTest, ABodysMassPropertiesFollowItsCollidersSizeAndCentre)
{
    GameObject& go = NewObject("body");
    BoxCollider& box = AddBox(go, Vector3f(1, 1, 1));
    Rigidbody& body = Add<Rigidbody>(go);
    Wake(go);
    // A box of mass m and sides a, b: m (a² + b²) / 12 about the third axis.
    EXPECT_TRUE(Near(body.GetInertiaTensor(), Vector3f(1, 1, 1) / 6.0f, 1e-5f));
    // With mass 1 and sides of 2 each value is (4 + 4) / 12, up from (1 + 1) / 12 for the unit
    // box. The resize alone has to bring this about.
    box.SetSize(Vector3f(2, 2, 2));
    EXPECT_TRUE(Near(body.GetInertiaTensor(), Vector3f(1, 1, 1) * (8.0f / 12.0f), 1e-5f));
    body.SetMass(3.0f);
    // The tensor scales with the mass: 3 * 8 / 12 = 2.
    EXPECT_TRUE(Near(body.GetInertiaTensor(), Vector3f(1, 1, 1) * 2.0f, 1e-5f));
    box.SetCenter(Vector3f(0, 1, 0));
    EXPECT_TRUE(Near(body.GetCenterOfMass(), Vector3f(0, 1, 0), 1e-5f));

    // Two equal boxes: the centre halfway, the offsets adding m d² about the axes across them.
    GameObject& pair = NewObject("pair");
    AddBox(pair, Vector3f(2, 2, 2)).SetCenter(Vector3f(0, 1, 0));
    Rigidbody& pairBody = Add<Rigidbody>(pair);
    GameObject& lower = NewObject("lower", &pair, Vector3f(0, -3, 0));
    AddBox(lower, Vector3f(2, 2, 2));
    Wake(pair);
    EXPECT_TRUE(Near(pairBody.GetCenterOfMass(), Vector3f(0, -1, 0), 1e-4f));
    // The boxes sit at y = 1 and y = -3, each 2 away from the shared centre at -1. With a total
    // mass of 1, that adds 1 * 2² = 4 about x and z and nothing about y.
    const float across = 8.0f / 12.0f + 4.0f;
    EXPECT_TRUE(Near(pairBody.GetInertiaTensor(), Vector3f(across, 8.0f / 12.0f, across), 1e-4f));

    // A centre set by hand stays; the tensor still follows the colliders, about that centre.
    box.SetCenter(Vector3f(0, 0, 0));
    body.SetCenterOfMass(Vector3f(1, 0, 0));
    box.SetSize(Vector3f(4, 4, 4));
    EXPECT_TRUE(Near(body.GetCenterOfMass(), Vector3f(1, 0, 0), 1e-5f));
    // Mass 3 and sides of 4 give 3 * 32 / 12 = 8 about the box's own centre. The centre of mass
    // set 1 away along x adds 3 * 1² = 3 about y and z, which makes 11.
    EXPECT_TRUE(Near(body.GetInertiaTensor(), Vector3f(8, 11, 11), 1e-4f));
    // Only a trigger left: a unit tensor.
    box.SetIsTrigger(true);
    EXPECT_TRUE(Near(body.GetInertiaTensor(), Vector3f(1, 1, 1), 1e-5f));
}

// Colliders without a body are static actors at their object's place, which the kit's broad phase pairs all with
// each other: one object has shapes for a bounded number of them, and one past the bound is left out with one error
// until such a collider goes. On a body they are all one compound, with no bound.
TEST_F(PhysicsBodyTest, CollidersWithoutABodyPastTheObjectsBoundAreLeftOutWithOneError)
{
    // The error text checked below spells the bound out as 10000, so changing the constant means
    // changing that text too.
    const int bound = PhysicsScene::kMaxStaticCollidersPerObject;
    GameObject& wall = NewObject("wall");
    std::vector<BoxCollider*> boxes;
    // Two more than allowed, to show that the second one left out adds no second error.
    for (int i = 0; i < bound + 2; ++i)
    {
        // Apart, so the broad phase files them quickly.
        BoxCollider& box = AddBox(wall, Vector3f(1, 1, 1));
        // Rows of 100 with centres 2 apart leave a gap of 1 between unit boxes, so none of them
        // touch.
        const int row = i / 100;
        box.SetCenter(Vector3f(2.0f * float(i % 100), 2.0f * float(row), 0));
        boxes.push_back(&box);
    }
    GameObject& other = NewObject("other", nullptr, Vector3f(0, -10, 0));
    BoxCollider& otherBox = AddBox(other, Vector3f(1, 1, 1));
    LogCapture log;
    Wake(wall);
    Wake(other);
    // Counts in the PhysX scene itself, where a collider without a body shows as one static actor.
    auto statics = [&] { return int(Scene().GetKitScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_STATIC)); };
    // The wall's full allowance plus the other object's box, which the wall's bound does not
    // affect.
    EXPECT_EQ(bound + 1, statics());
    EXPECT_NE(nullptr, boxes[bound - 1]->GetShape());
    EXPECT_EQ(nullptr, boxes[bound]->GetShape());
    EXPECT_EQ(nullptr, boxes[bound + 1]->GetShape());
    EXPECT_NE(nullptr, otherBox.GetShape());
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(LogType_Error, log.Entries()[0].type);
    // The error names the first collider left out, not the last one tried.
    EXPECT_EQ(boxes[bound]->GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(
        "BoxCollider on 'wall' gets no shape: the game object has 10000 colliders without a body and takes at most "
        "10000, each a static actor of its own at the object's place. Colliders past the bound are left out; this is "
        "reported once until such a collider is removed.",
        log.Entries()[0].message);

    // One switched off makes room for one switched on again; the next is reported again.
    boxes[0]->SetEnabled(false);
    // This box is enabled but has no shape; switching it off and on makes it ask for one again,
    // and box 0 has just freed a place.
    boxes[bound]->SetEnabled(false);
    boxes[bound]->SetEnabled(true);
    EXPECT_NE(nullptr, boxes[bound]->GetShape());
    boxes[bound + 1]->SetEnabled(false);
    boxes[bound + 1]->SetEnabled(true);
    EXPECT_EQ(nullptr, boxes[bound + 1]->GetShape());
    // Taking box 0 away allowed a new report, so the next refusal logs once more, now for the
    // other box.
    ASSERT_EQ(2u, log.Count());
    EXPECT_EQ(boxes[bound + 1]->GetInstanceID(), log.Entries()[1].instanceID);

    // A body takes them all onto its actor, and they fall with it.
    Rigidbody& body = Add<Rigidbody>(wall);
    ASSERT_NE(nullptr, body.GetActor());
    // Of the bound + 2 boxes just box 0 is switched off, so the actor carries bound + 1 shapes,
    // among them the one refused a moment ago.
    EXPECT_EQ(physx::PxU32(bound + 1), body.GetActor()->getNbShapes());
    EXPECT_EQ(body.GetActor(), boxes[bound + 1]->GetActor());
    // The static actors of the wall have to go when its body takes the colliders over; the other
    // object's stays.
    EXPECT_EQ(1, statics());
    body.SetVelocity(Vector3f(0, -1, 0));
    const float y = body.GetActor()->getGlobalPose().p.y;
    Step(0.02f);
    EXPECT_NEAR(y - 0.02f, wall.QueryTransform()->GetPosition().y, 1e-4f);
    EXPECT_EQ(2u, log.Count());
}

TEST_F(PhysicsBodyTest, CentresMoveTheShapeAndTriggerFlagsChangeInPlace)
{
    GameObject& go = NewObject("body");
    BoxCollider& box = AddBox(go, Vector3f(1, 1, 1));
    Add<Rigidbody>(go);
    GameObject& child = NewObject("child", &go, Vector3f(0, 2, 0));
    SphereCollider& sphere = AddSphere(child, 0.5f);
    Wake(go);
    ASSERT_NE(nullptr, sphere.GetAttachedRigidbody());
    // The child has no body of its own, so its shape sits on the parent's actor and the child's
    // offset of 2 becomes part of the local pose.
    EXPECT_FLOAT_EQ(2.0f, sphere.GetShape()->getLocalPose().p.y);
    sphere.SetCenter(Vector3f(1, 0, 0));
    EXPECT_FLOAT_EQ(1.0f, sphere.GetShape()->getLocalPose().p.x);
    box.SetCenter(Vector3f(0, 0, -1));
    EXPECT_FLOAT_EQ(-1.0f, box.GetShape()->getLocalPose().p.z);

    // Kept to show that the trigger switch works on the same shape. PhysX forbids the simulation
    // and trigger flags together, so one has to be cleared before the other is set.
    physx::PxShape* shape = box.GetShape();
    box.SetIsTrigger(true);
    EXPECT_EQ(shape, box.GetShape());
    EXPECT_EQ(physx::PxU32(physx::PxShapeFlag::eSCENE_QUERY_SHAPE | physx::PxShapeFlag::eTRIGGER_SHAPE |
                  physx::PxShapeFlag::eVISUALIZATION),
        shape->getFlags());
    box.SetIsTrigger(false);
    // The solid shape's flags: simulation (1), scene query (2) and visualization (8).
    EXPECT_EQ(0x0Bu, shape->getFlags());

    Vector3f center, extents;
    sphere.GetWorldBounds(center, extents);
    // The child's place (0, 2, 0) plus the sphere's centre (1, 0, 0).
    EXPECT_TRUE(Near(center, Vector3f(1, 2, 0)));
    EXPECT_TRUE(Near(extents, Vector3f(0.5f, 0.5f, 0.5f)));
    box.GetWorldBounds(center, extents);
    EXPECT_TRUE(Near(center, Vector3f(0, 0, -1)));
    EXPECT_TRUE(Near(extents, Vector3f(0.5f, 0.5f, 0.5f)));
    // Without a shape there is nothing to measure, so the bounds shrink to a point at the object's
    // position, without the collider's centre.
    sphere.SetEnabled(false);
    sphere.GetWorldBounds(center, extents);
    EXPECT_TRUE(Near(center, Vector3f(0, 2, 0)));
    EXPECT_TRUE(Near(extents, Vector3f(0, 0, 0)));

    Rigidbody& body = *go.QueryComponent<Rigidbody>();
    // At least one velocity iteration is kept, and changing the position count below must leave it
    // alone.
    body.SetSolverVelocityIterations(0);
    EXPECT_EQ(1, body.GetSolverVelocityIterations());
    body.SetSolverIterations(1000);
    EXPECT_EQ(1, body.GetSolverVelocityIterations());
    body.SetCenterOfMass(Vector3f(0, 0.25f, 0));
    EXPECT_TRUE(Near(body.GetCenterOfMass(), Vector3f(0, 0.25f, 0)));
    body.SetDetectCollisions(false);
    // The collider's kind and the body's detection state share one word of the filter data, as
    // bits that are switched separately. This must hold for the shape that is already attached.
    EXPECT_EQ(Collider::kKindDynamic | Collider::kKindDetectionOff, shape->getSimulationFilterData().word2);
    body.SetDetectCollisions(true);
    body.SetCollisionDetectionMode(2);
    // The detection mode goes into the same word: mode 2 sets 0xC and mode 1 sets 0x4, so the step
    // back to 1 has to clear the extra bit. The detection-off bit is gone as well.
    EXPECT_EQ(Collider::kKindDynamic | 0xCu, shape->getSimulationFilterData().word2);
    body.SetCollisionDetectionMode(1);
    EXPECT_EQ(Collider::kKindDynamic | 0x4u, box.GetShape()->getSimulationFilterData().word2);
}

// Stored settings read into a live collider (as a copy of serialized data does) reach its shape at its
// awake: the trigger switch changes the shape's flags, and a collider read as disabled loses its shape.
TEST_F(PhysicsBodyTest, SettingsReadIntoALiveColliderReachItsShapeAtItsAwake)
{
    GameObject& go = NewObject("box");
    BoxCollider& box = AddBox(go, Vector3f(1, 1, 1));
    Wake(go);
    // Two stored states of the same box: one enabled and a trigger, the other disabled and solid.
    dynamic_array<uint8_t> trigger(kMemTempAlloc), disabled(kMemTempAlloc);
    box.SetIsTrigger(true);
    WriteObjectToVector(box, trigger);
    box.SetIsTrigger(false);
    box.SetEnabled(false);
    WriteObjectToVector(box, disabled);
    box.SetEnabled(true);
    // Fetched after the box is enabled again, since disabling it dropped the earlier shape.
    physx::PxShape* shape = box.GetShape();
    ASSERT_NE(nullptr, shape);

    // Reading writes the fields without going through the setters, so the shape is out of date
    // until the awake brings it in line.
    ReadObjectFromVector(&box, trigger);
    box.AwakeFromLoad(0);
    EXPECT_EQ(shape, box.GetShape());
    EXPECT_EQ(physx::PxU32(physx::PxShapeFlag::eSCENE_QUERY_SHAPE | physx::PxShapeFlag::eTRIGGER_SHAPE |
                  physx::PxShapeFlag::eVISUALIZATION),
        shape->getFlags());
    ReadObjectFromVector(&box, disabled);
    box.AwakeFromLoad(0);
    EXPECT_EQ(nullptr, box.GetShape());

    // Dimensions and centres read in reach the live shapes of the three primitives.
    GameObject& shapes = NewObject("shapes");
    BoxCollider& sized = AddBox(shapes, Vector3f(1, 1, 1));
    SphereCollider& sphere = AddSphere(shapes, 0.5f);
    CapsuleCollider& capsule = Add<CapsuleCollider>(shapes);
    Wake(shapes);
    dynamic_array<uint8_t> boxBytes(kMemTempAlloc), sphereBytes(kMemTempAlloc), capsuleBytes(kMemTempAlloc);
    sized.SetSize(Vector3f(2, 4, 6));
    sized.SetCenter(Vector3f(0, 1, 0));
    sphere.SetRadius(3.0f);
    capsule.SetRadius(1.0f);
    capsule.SetHeight(6.0f);
    capsule.SetDirection(2);
    WriteObjectToVector(sized, boxBytes);
    WriteObjectToVector(sphere, sphereBytes);
    WriteObjectToVector(capsule, capsuleBytes);
    // Puts the live shapes back to other values first, so that what is found after the awakes can
    // come from the stored bytes alone.
    sized.SetSize(Vector3f(1, 1, 1));
    sized.SetCenter(Vector3f(0, 0, 0));
    sphere.SetRadius(0.5f);
    capsule.SetRadius(0.5f);
    capsule.SetHeight(1.0f);
    capsule.SetDirection(1);
    ReadObjectFromVector(&sized, boxBytes);
    ReadObjectFromVector(&sphere, sphereBytes);
    ReadObjectFromVector(&capsule, capsuleBytes);
    sized.AwakeFromLoad(0);
    sphere.AwakeFromLoad(0);
    capsule.AwakeFromLoad(0);
    const physx::PxVec3 half = sized.GetShape()->getGeometry().halfExtents;
    EXPECT_EQ(Vector3f(1, 2, 3), Vector3f(half.x, half.y, half.z));
    EXPECT_EQ(1.0f, sized.GetShape()->getLocalPose().p.y);
    EXPECT_EQ(3.0f, sphere.GetShape()->getGeometry().radius);
    EXPECT_EQ(1.0f, capsule.GetShape()->getGeometry().radius);
    // Height 6 and radius 1 give 6 / 2 - 1 = 2. It is right only if both values are in place when
    // the geometry is computed.
    EXPECT_EQ(2.0f, capsule.GetShape()->getGeometry().halfHeight);
    // A quarter turn about y, which lays the capsule's x axis along z: sin 45° is about 0.7071.
    EXPECT_NEAR(0.70710677f, capsule.GetShape()->getLocalPose().q.y, 1e-6f);
}

// A collider without a body moved and scaled before one sync follows both: its static actor
// goes to the new place and the shape takes the new size.
TEST_F(PhysicsBodyTest, AStaticColliderMovedAndScaledTogetherFollowsBoth)
{
    GameObject& go = NewObject("static box");
    BoxCollider& box = AddBox(go, Vector3f(1, 1, 1));
    Wake(go);
    Transform& transform = *go.QueryTransform();
    // Move and scale both wait for a single sync; handling one of the two must not hide the other.
    transform.SetPosition(Vector3f(5, 0, 0));
    transform.SetLocalScale(Vector3f(2, 2, 2));
    Manager().SyncTransforms();
    ASSERT_NE(nullptr, box.GetActor());
    EXPECT_FLOAT_EQ(5.0f, box.GetActor()->getGlobalPose().p.x);
    // Half of the unit side scaled by 2.
    EXPECT_FLOAT_EQ(1.0f, box.GetShape()->getGeometry().halfExtents.x);
    Vector3f center, extents;
    box.GetWorldBounds(center, extents);
    EXPECT_TRUE(Near(center, Vector3f(5, 0, 0))) << Text(center);
}

// Reset takes back only the trigger switch; "ForceRecreateCollider" rebuilds an active, enabled
// collider's shape (here at the place its object moved to) and leaves a disabled one without a shape.
TEST_F(PhysicsBodyTest, ResetKeepsEnabledAndMaterialAndForceRecreateRebuildsOnlyEnabledColliders)
{
    GameObject& go = NewObject("static box");
    BoxCollider& box = AddBox(go, Vector3f(1, 1, 1));
    BoxCollider& off = AddBox(go, Vector3f(1, 1, 1));
    Wake(go);
    off.SetEnabled(false);
    // Moved without a sync, so the actor still stands at 0. That gives the rebuild a visible
    // effect: the new actor is made at 5.
    go.QueryTransform()->SetPosition(Vector3f(5, 0, 0));
    ASSERT_NE(nullptr, box.GetActor());
    ASSERT_FLOAT_EQ(0.0f, box.GetActor()->getGlobalPose().p.x);
    MessageArgument argument;
    // The message reaches both boxes on the object; the disabled one has to ignore it.
    go.SendMessageAny(kForceRecreateCollider, argument);
    ASSERT_NE(nullptr, box.GetActor());
    EXPECT_FLOAT_EQ(5.0f, box.GetActor()->getGlobalPose().p.x);
    EXPECT_EQ(nullptr, off.GetShape());

    // All three settings are moved away from their defaults, so that Reset shows which of them it
    // takes back.
    box.SetIsTrigger(true);
    box.SetEnabled(false);
    box.SetMaterial(1234);
    box.Reset();
    EXPECT_FALSE(box.GetIsTrigger());
    EXPECT_FALSE(box.GetEnabled());
    EXPECT_EQ(1234, box.GetMaterial());
}

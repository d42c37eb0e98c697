// The scene step on headless worlds: bodies fall and rest on static ground, poses reach the
// transforms parents first, sleeping roots stay untouched and broken poses are repaired.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Testing/LogCapture.h"

using namespace Physics2DTests;

namespace
{
    // Supplies the two helpers the tests share. Each test adds its components first and then calls
    // Wake; the Box2D body is read only after that.
    class PhysicsSceneStepTest : public Physics2DTest
    {
    protected:
        // A dynamic body with a unit box, not yet awake.
        Rigidbody2D& NewBody(GameObject& go)
        {
            Rigidbody2D& body = Add<Rigidbody2D>(go);
            AddBox(go, Vector2f(1, 1));
            return body;
        }
        // Reads the pose straight from the Box2D body, so a test can compare it with the transform
        // the step wrote. GetBody() is dereferenced unchecked, so the object must be awake and its
        // world alive.
        static Vector2f BodyPosition(const Rigidbody2D& body)
        {
            return Vector2f(body.GetBody()->GetPosition().x, body.GetBody()->GetPosition().y);
        }
    };

    // NaN compares false with every number, so a range check such as t < 0 lets it through; code
    // that must reject it needs a test for finiteness.
    const float kStepNaN = std::numeric_limits<float>::quiet_NaN();
}

// The resting height is the half height of the unit box, 0.5, plus 0.02 for the two skins, which
// gives the expected 0.52.
TEST_F(PhysicsSceneStepTest, BoxFallsOntoStaticGroundAndRests)
{
    GameObject& ground = MakeGround();
    EXPECT_FALSE(Scene().IsEmpty()) << "static colliders alone make the scene worth stepping";
    EXPECT_EQ(Scene().GetGroundBody(), ground.QueryComponent<BoxCollider2D>()->GetBody());

    GameObject& box = NewObject("box", nullptr, Vector3f(0, 3, 5), 30.0f);
    Rigidbody2D& body = NewBody(box);
    Wake(box);
    ASSERT_NE(nullptr, body.GetBody());
    // The transform takes degrees and Box2D keeps radians: 30 * 0.017453292 is about 0.5236.
    EXPECT_FLOAT_EQ(30.0f * 0.017453292f, body.GetBody()->GetAngle());

    // At 0.02 per step this is 6 seconds. The drop of about 2.5 units takes roughly 0.7 of them,
    // and the rest lets the tilted box tip flat, settle and fall asleep.
    StepFor(300);
    const Vector3f p = box.QueryTransform()->GetPosition();
    // Flat on the ground's top at y = 0, the two contact skins between.
    EXPECT_NEAR(0.52f, p.y, 0.02f);
    EXPECT_EQ(5.0f, p.z) << "the step keeps the transform's z";
    // The box may come to rest on any of its four sides, so the angle is taken modulo 90. A tilt
    // just short of a quarter turn, such as 89.9, counts as flat too, hence the two-sided check
    // below.
    const float angle = std::fmod(std::fabs(ZDegrees(*box.QueryTransform())), 90.0f);
    EXPECT_TRUE(angle < 1.0f || angle > 89.0f) << angle;
    EXPECT_TRUE(body.IsSleeping());
}

TEST_F(PhysicsSceneStepTest, ParentsWriteTheirTransformsBeforeTheirChildren)
{
    // Without gravity the distance a body covers is simply its velocity times the step time, so
    // the expected positions can be worked out exactly.
    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) { s.gravity = Vector2f(0, 0); });
    Settings().AwakeFromLoad(0);
    GameObject& parent = NewObject("parent");
    Rigidbody2D& parentBody = NewBody(parent);
    GameObject& child = NewObject("child", &parent, Vector3f(3, 0, 0));
    Rigidbody2D& childBody = NewBody(child);
    // The child wakes, and joins the scene, before its parent.
    Wake(parent);
    ASSERT_TRUE(parentBody.GetBody() && childBody.GetBody());
    // One step of 0.02 moves the parent 10 * 0.02 = 0.2 along x and the child's body 5 * 0.02 =
    // 0.1 along y. The directions differ so that motion inherited from the parent shows up
    // separately in the child's x.
    parentBody.GetBody()->SetLinearVelocity(b2Vec2(10, 0));
    childBody.GetBody()->SetLinearVelocity(b2Vec2(0, 5));

    ASSERT_TRUE(Step());
    EXPECT_NEAR(0.2f, parent.QueryTransform()->GetPosition().x, 1e-5f);
    // Written after its parent, the child ends where its own body is.
    const Vector3f childPosition = child.QueryTransform()->GetPosition();
    EXPECT_FLOAT_EQ(BodyPosition(childBody).x, childPosition.x);
    EXPECT_FLOAT_EQ(BodyPosition(childBody).y, childPosition.y);
    // Writing the parent moves its child's transform as well. Were the child written first, the
    // parent's write would then drag it 0.2 further, to x = 3.2, away from its own body.
    EXPECT_NEAR(3.0f, childPosition.x, 1e-5f);
    EXPECT_NEAR(0.1f, childPosition.y, 1e-5f);
    EXPECT_EQ(parentBody.GetInstanceID(), childBody.GetParentBody()->GetInstanceID());
}

TEST_F(PhysicsSceneStepTest, KinematicChildFollowsAnAwakeParentAndWritesItselfOtherwise)
{
    GameObject& parent = NewObject("parent");
    Rigidbody2D& parentBody = NewBody(parent);
    GameObject& child = NewObject("child", &parent, Vector3f(2, 0, 0));
    Rigidbody2D& childBody = NewBody(child);
    childBody.SetBodyType(kRigidbodyType2DKinematic);
    // Waking the parent wakes the child below it too, so both Box2D bodies exist from here on.
    Wake(parent);

    // The parent falls; the kinematic child is carried along by its transform.
    StepFor(10);
    const Vector3f parentPosition = parent.QueryTransform()->GetPosition();
    // Ten steps of 0.02 under gravity give about -0.22, so the bound leaves room and still proves
    // a real fall.
    EXPECT_LT(parentPosition.y, -0.1f);
    // Gravity does not act on a kinematic body and this one has no velocity yet, so its new y can
    // only have come through the transform. The last step alone moves the parent about 0.04, so a
    // body lagging one step behind would fail the tolerance.
    EXPECT_NEAR(parentPosition.y, BodyPosition(childBody).y, 1e-5f);
    EXPECT_NEAR(2.0f, BodyPosition(childBody).x, 1e-5f);

    // With the parent asleep, the child's own velocity moves it and it writes its transform.
    parentBody.SetSleeping(true);
    // The velocity is set once the parent sleeps, so the child's motion is its own: 2.0 + 5 * 0.02
    // = 2.1, in the body and in the transform alike.
    childBody.GetBody()->SetLinearVelocity(b2Vec2(5, 0));
    ASSERT_TRUE(Step());
    EXPECT_NEAR(2.1f, BodyPosition(childBody).x, 1e-5f);
    EXPECT_NEAR(2.1f, child.QueryTransform()->GetPosition().x, 1e-5f);
    EXPECT_NEAR(parentPosition.y, parent.QueryTransform()->GetPosition().y, 1e-5f);
}

// Three bodies are given poses that disagree with their transforms, and one step then shows which
// of them it writes back. The nested body's parent, holder, has no body of its own.
TEST_F(PhysicsSceneStepTest, SleepingRootIsNotWrittenAndNestedStaticBodyIsRewrittenEveryStep)
{
    GameObject& sleeper = NewObject("sleeper", nullptr, Vector3f(0, 5, 0));
    Rigidbody2D& sleeperBody = NewBody(sleeper);
    GameObject& holder = NewObject("holder");
    GameObject& nested = NewObject("nested", &holder, Vector3f(4, 0, 0));
    Rigidbody2D& nestedBody = NewBody(nested);
    nestedBody.SetBodyType(kRigidbodyType2DStatic);
    GameObject& rootStatic = NewObject("rootStatic", nullptr, Vector3f(-4, 0, 0));
    Rigidbody2D& rootStaticBody = NewBody(rootStatic);
    rootStaticBody.SetBodyType(kRigidbodyType2DStatic);
    Wake(sleeper);
    Wake(holder);
    Wake(rootStatic);
    sleeperBody.SetSleeping(true);

    // Bodies moved behind the transforms' backs (no wake, no transform change).
    sleeperBody.GetBody()->SetTransform(b2Vec2(1, 1), 0.0f);
    // Keeps the body asleep after the shift; an awake one would be written like any moving body,
    // and the check on the sleeping root would mean nothing.
    sleeperBody.GetBody()->SetAwake(false);
    nestedBody.GetBody()->SetTransform(b2Vec2(7, 1), 0.0f);
    rootStaticBody.GetBody()->SetTransform(b2Vec2(-7, 1), 0.0f);
    ASSERT_TRUE(Step());
    EXPECT_EQ(Vector3f(0, 5, 0), sleeper.QueryTransform()->GetPosition()) << "a sleeping root is left alone";
    EXPECT_EQ(Vector3f(7, 1, 0), nested.QueryTransform()->GetPosition()) << "a nested static body writes every step";
    EXPECT_EQ(Vector3f(-4, 0, 0), rootStatic.QueryTransform()->GetPosition()) << "a static root is never written";
}

// Enough bodies for the pass that loads its links ahead: every awake body's pose reaches its
// transform, sleeping ones are left alone, as bodies come and go between steps.
TEST_F(PhysicsSceneStepTest, ManyBodiesReachTheirTransformsAsBodiesComeAndGo)
{
    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) { s.gravity = Vector2f(0, 0); });
    Settings().AwakeFromLoad(0);
    std::vector<GameObject*> objects;
    // Lays the boxes out ten to a row, 4 units apart, with speeds that vary by index so that a
    // pose written to the wrong transform is noticed. For i = 23 the box starts at (12, 8), moves
    // at (1, 1) and turns at 0.3. The z of 1 lets the checks see that it is kept.
    auto addBody = [&](int i) {
        const int row = i / 10;
        GameObject& go = NewObject("box", nullptr, Vector3f(float(i % 10) * 4.0f, float(row) * 4.0f, 1));
        Rigidbody2D& body = NewBody(go);
        Wake(go);
        body.GetBody()->SetLinearVelocity(b2Vec2(1.0f, 0.5f * float(i % 3)));
        body.GetBody()->SetAngularVelocity(0.1f * float(i % 5));
        objects.push_back(&go);
    };
    for (int i = 0; i < 90; ++i)
        addBody(i);
    // A body under another, and sleepers moved behind their transforms' backs.
    GameObject& child = NewObject("child", objects[40], Vector3f(1, 0, 0));
    Rigidbody2D& childBody = NewBody(child);
    Wake(child);
    // Picks 5, 22, 39, 56 and 73. Number 40, the parent of the nested body, is not among them and
    // stays awake.
    for (int i = 5; i < 90; i += 17)
    {
        Rigidbody2D& body = *objects[size_t(i)]->QueryComponent<Rigidbody2D>();
        body.SetSleeping(true);
        // The grid has no box near x = -50, so finding that value in a transform proves that a
        // sleeper was written.
        body.GetBody()->SetTransform(b2Vec2(-50, -50), 0.0f);
        body.GetBody()->SetAwake(false);
    }
    // Checks every object still in the list against its body as it is now, so it can be called
    // after any batch of steps. The nested child is compared with a tolerance, because its world
    // position is computed through its parent.
    auto expectWritten = [&](const char* when) {
        for (GameObject* go : objects)
        {
            const Rigidbody2D& body = *go->QueryComponent<Rigidbody2D>();
            const Vector3f p = go->QueryTransform()->GetPosition();
            if (!body.GetBody()->IsAwake())
            {
                EXPECT_NE(-50.0f, p.x) << when << ": a sleeping root is left alone";
                continue;
            }
            EXPECT_EQ(Vector3f(BodyPosition(body).x, BodyPosition(body).y, 1.0f), p) << when;
            // Converts radians back to degrees. The fastest box turns at 0.4 for at most seven
            // steps, about 3 degrees, so the angle does not wrap.
            EXPECT_NEAR(body.GetBody()->GetAngle() / 0.017453292f, ZDegrees(*go->QueryTransform()), 1e-3f) << when;
        }
        const Vector3f c = child.QueryTransform()->GetPosition();
        EXPECT_NEAR(BodyPosition(childBody).x, c.x, 1e-4f) << when;
        EXPECT_NEAR(BodyPosition(childBody).y, c.y, 1e-4f) << when;
    };
    StepFor(3);
    expectWritten("first steps");

    // These ten join after steps have already run, so whatever the step prepared for the first
    // bodies has to be brought up to date.
    for (int i = 90; i < 100; ++i)
        addBody(i);
    StepFor(2);
    expectWritten("after bodies came");

    GameObject* parent = objects[40];
    // Removes every fourth object, among them the sleeper 56, so gaps open up throughout the
    // order. Number 40 would be hit too, but is spared because expectWritten still reads the child
    // below it.
    for (size_t i = 0; i < objects.size(); i += 4)
        if (objects[i] != parent)
        {
            Destroy(*objects[i]);
            objects[i] = nullptr;
        }
    // The destroyed entries were set to null above and must leave the list before expectWritten
    // dereferences each one.
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
    StepFor(2);
    expectWritten("after bodies went");
}

TEST_F(PhysicsSceneStepTest, NonFinitePoseIsResetToTheOriginAndTheTransformFollows)
{
    GameObject& box = NewObject("box", nullptr, Vector3f(3, 4, 2), 45.0f);
    Rigidbody2D& body = NewBody(box);
    Wake(box);
    // Only x is broken here; y = 1 and the angle 0.7 are finite. The checks below expect zeros for
    // them too, so the pose is reset as a whole and not coordinate by coordinate.
    body.GetBody()->SetTransform(b2Vec2(kStepNaN, 1), 0.7f);
    body.GetBody()->SetLinearVelocity(b2Vec2(kStepNaN, kStepNaN));
    ASSERT_TRUE(Step());
    const b2Body& b = *body.GetBody();
    EXPECT_EQ(b2Vec2(0, 0), b.GetPosition());
    EXPECT_EQ(0.0f, b.GetAngle());
    // Gravity would leave about -0.2 in y after one step, so an exact zero shows that the velocity
    // is cleared after the solver has run, not before.
    EXPECT_EQ(b2Vec2(0, 0), b.GetLinearVelocity());
    EXPECT_EQ(Vector3f(0, 0, 2), box.QueryTransform()->GetPosition());
    EXPECT_NEAR(0.0f, ZDegrees(*box.QueryTransform()), 1e-4f);
    // The next steps simulate normally again.
    StepFor(5);
    EXPECT_LT(box.QueryTransform()->GetPosition().y, 0.0f);
}

TEST_F(PhysicsSceneStepTest, TiltsAboutXAndYSurviveTheWriteBack)
{
    GameObject& box = NewObject("box");
    Rigidbody2D& body = NewBody(box);
    const Quaternionf tilt = AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.5f);
    // Set before Wake, so the body starts from a transform that is already tilted. A turn about x
    // has no z part, and the body's angle starts at zero.
    box.QueryTransform()->SetLocalRotation(tilt);
    Wake(box);
    body.GetBody()->SetAngularVelocity(1.0f);
    ASSERT_TRUE(Step());
    const Quaternionf rotation = box.QueryTransform()->GetRotation();
    // Undoing the new rotation about z gives back the tilt.
    const float z = ZAngleOfRotation(rotation);
    EXPECT_NEAR(body.GetBody()->GetAngle(), z, 1e-5f);
    // The write composes the rotation as z turn * tilt, so multiplying by the opposite z turn on
    // the left cancels it and leaves the tilt.
    const Quaternionf untilted = AxisAngleToQuaternion(Vector3f(0, 0, 1), -z) * rotation;
    // A quaternion and its negation describe the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::fabs(Dot(untilted, tilt)), 1.0f, 1e-5f);
}

// A moving root body is written every step; a z or a tilt given to its transform between steps is
// kept by the writes after it.
TEST_F(PhysicsSceneStepTest, AnOutsideZAndTiltBetweenWritesAreKeptByTheNextOnes)
{
    GameObject& box = NewObject("box");
    Rigidbody2D& body = NewBody(box);
    Wake(box);
    body.GetBody()->SetAngularVelocity(1.0f);
    Transform& transform = *box.QueryTransform();
    // Several writes go first, so the step has written this transform before the outside change
    // arrives; a z or tilt remembered from those writes would show up below.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Step());
    ASSERT_EQ(0.0f, transform.GetPosition().z);

    const Vector3f at = transform.GetPosition();
    // x and y are handed back unchanged, so z is the only thing that differs from what the step
    // last wrote.
    transform.SetPosition(Vector3f(at.x, at.y, 3.0f));
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(Step());
        EXPECT_EQ(3.0f, transform.GetPosition().z) << "step " << i;
        EXPECT_EQ(BodyPosition(body).y, transform.GetPosition().y) << "step " << i;
    }

    const Quaternionf tilt = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.4f);
    transform.SetRotation(tilt * transform.GetRotation());
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(Step());
        const Quaternionf rotation = transform.GetRotation();
        const float z = ZAngleOfRotation(rotation);
        EXPECT_NEAR(body.GetBody()->GetAngle(), z, 1e-5f) << "step " << i;
        // A turn of 0.4 about y gives a quaternion y of about sin(0.2) = 0.199, and the small z
        // turn barely alters it. Had the write dropped the tilt, y would be 0.
        EXPECT_GT(std::fabs(rotation.y), 0.1f) << "the tilt stays, step " << i;
        EXPECT_EQ(3.0f, transform.GetPosition().z) << "step " << i;
    }
}

TEST_F(PhysicsSceneStepTest, SimulateRefusesNegativeAndNonFiniteTimesAndSkipsEmptyScenes)
{
    LogCapture log;
    EXPECT_TRUE(Step(-0.01f)) << "an empty scene is skipped before the time is looked at";
    EXPECT_EQ(0u, log.Count());

    MakeGround();
    // The step counter serves as the baseline: the refused calls must leave it unchanged, and the
    // accepted one must raise it by exactly one.
    const uint32_t steps = Scene().GetContacts()->GetStepCount();
    EXPECT_FALSE(Step(-0.01f));
    EXPECT_FALSE(Step(kStepNaN));
    EXPECT_FALSE(Step(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(steps, Scene().GetContacts()->GetStepCount());
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(3u, entries.size());
    // The text is compared exactly, including the two spaces after the first sentence.
    EXPECT_EQ(
        "2D Physics Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.",
        entries[0].message);
    EXPECT_EQ("Modules/Physics2D/PhysicsManager2D", entries[0].file);
    EXPECT_EQ(LogType_Warning, entries[0].type);
    EXPECT_EQ(LogType_Warning, entries[1].type);

    // Zero is the lowest accepted time, and it still counts as a step even though nothing can
    // move.
    EXPECT_TRUE(Step(0.0f));
    EXPECT_EQ(steps + 1, Scene().GetContacts()->GetStepCount());
}

TEST_F(PhysicsSceneStepTest, FixedUpdateStepsTheDefaultSceneByTheFixedClockUnlessAutoSimulationIsOff)
{
    GameObject& box = NewObject("box", nullptr, Vector3f(0, 10, 0));
    Rigidbody2D& body = NewBody(box);
    Wake(box);
    Manager().SetFixedStepClock([] { return 0.05f; });
    Manager().FixedUpdate();
    EXPECT_FLOAT_EQ(0.05f, Scene().GetStepTime());
    // One step of 0.05 gives -0.4905. A second step, or the default 0.02, would miss this value,
    // so it checks the number of steps and the clock together.
    EXPECT_NEAR(-9.81f * 0.05f, body.GetBody()->GetLinearVelocity().y, 1e-4f);

    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) { s.autoSimulation = false; });
    const float y = box.QueryTransform()->GetPosition().y;
    Manager().FixedUpdate();
    // The body is already falling at about 0.49 per second, so even a single step would change y.
    EXPECT_EQ(y, box.QueryTransform()->GetPosition().y);
    // A null clock makes the manager fall back to its own fixed step, 0.02.
    Manager().SetFixedStepClock(nullptr);
    EXPECT_FLOAT_EQ(0.02f, Manager().GetFixedDeltaTime());
}

TEST_F(PhysicsSceneStepTest, MovedTransformsTeleportTheirBodiesBeforeTheStep)
{
    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) { s.gravity = Vector2f(0, 0); });
    Settings().AwakeFromLoad(0);
    GameObject& box = NewObject("box");
    Rigidbody2D& body = NewBody(box);
    Configure<StoredRigidbody2D>(body, [](StoredRigidbody2D& r) { r.interpolate = 1; });
    Wake(box);
    // The body was created at the origin when the box woke, so these changes reach it only if the
    // step reads moved transforms before it simulates.
    box.QueryTransform()->SetPosition(Vector3f(4, -2, 0));
    box.QueryTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.0f));
    ASSERT_TRUE(Step());
    EXPECT_EQ(Vector2f(4, -2), BodyPosition(body));
    EXPECT_FLOAT_EQ(1.0f, body.GetBody()->GetAngle());
    EXPECT_EQ(Vector3f(4, -2, 0), body.GetMotionState().currentPose.position);

    // Writes of the step itself are not read back as moves (a move restarts interpolation).
    body.GetBody()->SetLinearVelocity(b2Vec2(1, 0));
    StepFor(2);
    ASSERT_EQ(1, body.GetMotionState().hasPreviousPose);
    Manager().SyncTransforms();
    EXPECT_EQ(1, body.GetMotionState().hasPreviousPose);
    // Two steps of 0.02 at speed 1 add 0.04 to the teleported x of 4.
    EXPECT_NEAR(4.04f, BodyPosition(body).x, 1e-5f);
    box.QueryTransform()->SetPosition(Vector3f(0, 0, 0));
    Manager().SyncTransforms();
    // An outside move drops the previous pose, as interpolating from it would sweep the object
    // across the jump.
    EXPECT_EQ(0, body.GetMotionState().hasPreviousPose);
    EXPECT_EQ(Vector2f(0, 0), BodyPosition(body));
}

// The step's writes reach the other systems watching the transforms (the body's and its child's)
// and leave no change of the 2D systems behind.
TEST_F(PhysicsSceneStepTest, StepWritesReachOtherSystemsAndLeaveNoneOfTheirOwn)
{
    GameObject& box = NewObject("box", nullptr, Vector3f(0, 3, 0));
    GameObject& child = NewObject("child", &box, Vector3f(1, 3, 0));
    NewBody(box);
    Wake(box);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t watcher = dispatch.RegisterSystem("watcher", (1 << kInterestTranslation) | (1 << kInterestRotation));
    // The child has no body; its transform changes only because its parent's is written, and the
    // watcher must hear of that as well.
    for (GameObject* go : {&box, &child})
    {
        const TransformAccess a = go->QueryTransform()->GetTransformAccess();
        dispatch.SetSystemInterested(*a.hierarchy, a.index, watcher, true);
    }
    dynamic_array<TransformAccess> out(kMemTempAlloc);
    // Takes out the changes left over from the setup, so the two counted after the step are the
    // step's own.
    dispatch.GetChangedTransforms(watcher, out);

    ASSERT_TRUE(Step());
    EXPECT_LT(box.QueryTransform()->GetPosition().y, 3.0f);
    EXPECT_EQ(2u, dispatch.GetChangedTransforms(watcher, out));
    EXPECT_EQ(0u, dispatch.GetSystemsWithChanges() & Manager().GetWatchedSystems());
    // Guards the check above: with an empty mask the intersection would be zero whatever the step
    // left behind.
    EXPECT_NE(0u, Manager().GetWatchedSystems());
    dispatch.UnregisterSystem(watcher);
}

TEST_F(PhysicsSceneStepTest, InterpolatingBodiesJoinTheListOnTheNextStepAndGetAPreviousPoseAfterIt)
{
    GameObject& box = NewObject("box", nullptr, Vector3f(0, 10, 0));
    Rigidbody2D& body = NewBody(box);
    Configure<StoredRigidbody2D>(body, [](StoredRigidbody2D& r) { r.interpolate = 1; });
    GameObject& plain = NewObject("plain", nullptr, Vector3f(5, 10, 0));
    NewBody(plain);
    Wake(box);
    Wake(plain);
    EXPECT_TRUE(Scene().IsOrderingDirty());
    // An index of -1 means the body is not in the interpolation list. Waking only marks the
    // ordering dirty; the next step builds the list and assigns the index.
    EXPECT_EQ(-1, body.GetMotionState().interpolationIndex);

    ASSERT_TRUE(Step());
    ASSERT_EQ(1u, Scene().GetInterpolationList().size());
    EXPECT_EQ(&body.GetMotionState(), Scene().GetInterpolationList()[0]);
    EXPECT_EQ(0, body.GetMotionState().interpolationIndex);
    // After its first step the body has just one recorded pose, so there is nothing to interpolate
    // from yet. The second step turns that pose into the previous one.
    EXPECT_EQ(0, body.GetMotionState().hasPreviousPose);
    EXPECT_FALSE(Scene().IsOrderingDirty());

    const Vector3f before = body.GetMotionState().currentPose.position;
    ASSERT_TRUE(Step());
    EXPECT_EQ(1, body.GetMotionState().hasPreviousPose);
    EXPECT_EQ(before, body.GetMotionState().previousPose.position);

    // A destroyed body leaves an empty entry until the list is rebuilt.
    Destroy(box);
    ASSERT_EQ(1u, Scene().GetInterpolationList().size());
    // The slot is nulled rather than erased, so code that walks the list between a destruction and
    // the next step has to skip null entries.
    EXPECT_EQ(nullptr, Scene().GetInterpolationList()[0]);
    ASSERT_TRUE(Step());
    EXPECT_TRUE(Scene().GetInterpolationList().empty());
}

// The step records the clock as it reads when the step runs: the fixed clock in the fixed update,
// the frame's clock for a step a script runs from the frame's update; and its own step time.
TEST_F(PhysicsSceneStepTest, TheStepRecordsTheCurrentTimeAndItsStepTime)
{
    GameObject& box = NewObject("box");
    NewBody(box);
    Wake(box);
    TimeManager& time = UseTimeManager();
    // The two clocks hold different values, so the recorded time tells which one was read. Both
    // 1.0 and 1.5 are exact in binary, which allows the plain equality checks.
    time.SetFixedTime(1.0);
    time.SetFrameTime(1.5);
    time.SetTimeActive(true);
    ASSERT_TRUE(Step(0.02f));
    EXPECT_EQ(1.0, Scene().GetSimulationTime());
    EXPECT_EQ(0.02f, Scene().GetStepTime());
    time.SetTimeActive(false);
    ASSERT_TRUE(Step(0.05f));
    EXPECT_EQ(1.5, Scene().GetSimulationTime());
    EXPECT_EQ(0.05f, Scene().GetStepTime());
}

TEST_F(PhysicsSceneStepTest, ReparentingMovesABodyBetweenDepthLists)
{
    GameObject& a = NewObject("a");
    NewBody(a);
    GameObject& b = NewObject("b", nullptr, Vector3f(3, 0, 0));
    Rigidbody2D& bBody = NewBody(b);
    Wake(a);
    Wake(b);
    // The depth list is circular and its head is a sentinel. A next pointer to the head means b is
    // the last entry, after a, which woke first.
    EXPECT_EQ(&Scene().GetDepthList(0), bBody.GetDepthNode().next);
    b.QueryTransform()->SetParent(a.QueryTransform(), true);
    Rigidbody2DDepthNode& depth1 = Scene().GetDepthList(1);
    EXPECT_EQ(&bBody.GetDepthNode(), depth1.next);
    EXPECT_EQ(a.QueryComponent<Rigidbody2D>()->GetInstanceID(), bBody.GetParentBody()->GetInstanceID());
    EXPECT_TRUE(Scene().IsOrderingDirty());
    b.QueryTransform()->SetParent(nullptr, true);
    EXPECT_EQ(nullptr, bBody.GetParentBody());
    EXPECT_EQ(&depth1, depth1.next) << "the list is empty again";
}

TEST_F(PhysicsSceneStepTest, SceneWithAWorldOfItsOwnSimulatesApartAndLetsGoOfItsBodiesWhenReleased)
{
    GameObject& inDefault = NewObject("inDefault", nullptr, Vector3f(0, 5, 0));
    Rigidbody2D& defaultBody = NewBody(inDefault);
    Wake(inDefault);
    GameObject& apart = NewObject("apart", nullptr, Vector3f(0, 5, 0));
    Rigidbody2D& apartBody = NewBody(apart);
    BoxCollider2D& apartBox = *apart.QueryComponent<BoxCollider2D>();
    {
        // The inner block bounds the life of this manager: at its end the scene and its physics
        // world go, while the objects outside live on.
        RuntimeSceneManager local;
        LudexScene* scene = local.CreateScene(kMemSceneManager, core::string(), core::string(), nullptr, -1,
            kLocalPhysics2D);
        // The object has to be in the scene before it wakes, because its body is created in the
        // world of the scene it belongs to at that moment.
        LudexScene::AddRoot(*scene, *apart.QueryTransform());
        Wake(apart);
        PhysicsScene2D* own = Manager().GetPhysicsScene(scene->GetPhysicsScene2DHandle());
        ASSERT_NE(nullptr, own);
        ASSERT_NE(&Scene(), own);
        EXPECT_EQ(own, apartBody.GetScene());
        EXPECT_EQ(own->GetWorld(), apartBody.GetBody()->GetWorld());
        EXPECT_EQ(own->GetWorld(), apartBox.GetBody()->GetWorld());

        // Each world steps on its own.
        ASSERT_TRUE(Manager().Simulate(own, 0.02f));
        // Both boxes start at the same spot, (0, 5). In a shared world they would overlap and push
        // each other apart; here one falls while the other stays exactly at 5.
        EXPECT_LT(apart.QueryTransform()->GetPosition().y, 5.0f);
        EXPECT_EQ(5.0f, inDefault.QueryTransform()->GetPosition().y);
        ASSERT_TRUE(Step());
        EXPECT_LT(inDefault.QueryTransform()->GetPosition().y, 5.0f);
        EXPECT_EQ(&Scene(), defaultBody.GetScene());
    }
    // The released world took its Box2D objects along; the components hold none of them.
    EXPECT_EQ(nullptr, apartBody.GetBody());
    EXPECT_EQ(nullptr, apartBody.GetScene());
    EXPECT_TRUE(apartBox.GetFixtures().empty());
    // Destroys the object after its world is gone. This relies on the pointers being cleared
    // above, since a body or fixture still held would point into freed memory.
    Destroy(apart);
}

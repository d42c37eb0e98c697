// Joints on headless worlds: a hinged figure stepped and interpolated, creation refusals, breaking
// with "OnJointBreak2D", the hinge's motor and limits, anchors, re-creation and stored data.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <cmath>
#include <limits>

#include <box2d/b2_body.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_world.h>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Testing/LogCapture.h"

using namespace Physics2DTests;

namespace Physics2DTests
{
    // Records "OnJointBreak2D" and can run a test's code from inside the message.
    class JointBreakProbe2D : public Component
    {
        LUDEX_DECLARE_OBJECT(JointBreakProbe2D, Component)
    public:
        JointBreakProbe2D(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

        // Shared by the probes of every test, so the fixture's SetUp has to empty it.
        static std::vector<int32_t> s_Broken;
        static uint32_t s_Restrictions;
        // A plain function pointer, so a hook can only be a lambda without captures. Tests hand it
        // their data through function-level statics.
        static void (*s_OnBreak)(Joint2D&);

        static void OnJointBreak(void*, int32_t, MessageArgument& argument)
        {
            Joint2D* joint = argument.GetData<Joint2D*>();
            // The ID is kept, not the pointer, because the joint is destroyed once the message has
            // been handled.
            s_Broken.push_back(joint->GetInstanceID());
            // Read inside the message: the restriction is lifted again by the time the step
            // returns, so a test could not see it afterwards.
            s_Restrictions = GetExecutionRestrictions();
            // The hook runs last. It may destroy objects or start a nested simulation, and by then
            // the break has been recorded.
            if (s_OnBreak)
                s_OnBreak(*joint);
        }
        // Passed to the class registration below. It ties the message to this type, with Joint2D
        // as the type of the argument that the handler unpacks.
        static void InitializeClass()
        {
            GetMessageHandler().RegisterMessageCallback(TypeOf<JointBreakProbe2D>(), kOnJointBreak2D, &OnJointBreak,
                TypeOf<Joint2D>());
        }
    };
    std::vector<int32_t> JointBreakProbe2D::s_Broken;
    uint32_t JointBreakProbe2D::s_Restrictions = 0;
    void (*JointBreakProbe2D::s_OnBreak)(Joint2D&) = nullptr;

    LUDEX_IMPLEMENT_CLASS_FULL(JointBreakProbe2D, Component, 955011, "", &ProduceObjectOfType<JointBreakProbe2D>, false,
        false, &JointBreakProbe2D::InitializeClass, nullptr, nullptr)
}

namespace
{
    const float kInf = std::numeric_limits<float>::infinity();
    const float kJointNaN = std::numeric_limits<float>::quiet_NaN();

    class Joint2DTest : public Physics2DTest
    {
    protected:
        void SetUp() override
        {
            Physics2DTest::SetUp();
            JointBreakProbe2D::s_Broken.clear();
            // A hook left by an earlier test would otherwise run on the next break and act on that
            // test's stale IDs.
            JointBreakProbe2D::s_OnBreak = nullptr;
        }

        // A dynamic unit box at (x, y).
        Rigidbody2D& NewBody(const char* name, float x, float y)
        {
            GameObject& go = NewObject(name, nullptr, Vector3f(x, y, 0));
            Rigidbody2D& body = Add<Rigidbody2D>(go);
            AddBox(go, Vector2f(1, 1));
            return body;
        }

        // A box hanging from the world by a hinge at (0, 5), its centre `arm` units to the side.
        HingeJoint2D& Pendulum(float arm)
        {
            // The anchor undoes the offset of the body. With an arm of 1 the centre is at (1, 5),
            // the local anchor is (-1, 0) and the hinge sits at (0, 5). The object is not woken
            // here, so thresholds and limits can be set before the joint exists.
            Rigidbody2D& body = NewBody("bob", arm, 5.0f);
            GameObject& go = *body.GetGameObjectPtr();
            HingeJoint2D& hinge = Add<HingeJoint2D>(go);
            hinge.SetAnchor(Vector2f(-arm, 0));
            // The probe shares the game object with the hinge, which is where the break message
            // arrives.
            Add<JointBreakProbe2D>(go);
            return hinge;
        }

        // Compares position and rotation about z for each limb. The caller needs bodies that exist
        // in the world, because GetBody() is used unchecked.
        static void ExpectTransformsMatchBodies(const Ragdoll& ragdoll)
        {
            for (const Rigidbody2D* body : ragdoll.bodies)
            {
                const Transform& t = *body->GetGameObjectPtr()->QueryTransform();
                const b2Vec2& p = body->GetBody()->GetPosition();
                // A root that fell asleep within a step keeps that step's last small move off its
                // transform: sleeping roots are not written.
                const float tolerance = body->GetBody()->IsAwake() ? 1e-4f : 1e-3f;
                EXPECT_NEAR(p.x, t.GetPosition().x, tolerance) << body->GetGameObjectPtr()->GetName();
                EXPECT_NEAR(p.y, t.GetPosition().y, tolerance) << body->GetGameObjectPtr()->GetName();
                const float angle = ZAngleOfRotation(t.GetRotation());
                // Box2D angles keep counting past a full turn while the transform's angle does
                // not. The remainder folds the difference: 6.30 against 0.0168 differs by about
                // 6.2832, which comes out near 0.
                EXPECT_NEAR(0.0f, std::remainder(body->GetBody()->GetAngle() - angle, 6.2831853f), tolerance)
                    << body->GetGameObjectPtr()->GetName();
            }
        }
    };

    // The world points of a hinge's two anchors.
    void AnchorPoints(const HingeJoint2D& hinge, b2Vec2& a, b2Vec2& b)
    {
        // Needs a live joint. Both points are in world space, so their distance shows how far the
        // hinge has been pulled apart.
        a = hinge.GetJoint()->GetAnchorA();
        b = hinge.GetJoint()->GetAnchorB();
    }
}

TEST_F(Joint2DTest, RagdollWritesItsTransformsParentsFirstAndHoldsItsHingesWithinTheirLimits)
{
    MakeGround();
    Ragdoll ragdoll = MakeRagdoll(0.0f, 3.0f);
    // Waking the root is enough for the nested limbs: the counts below find 11 bodies and 10
    // joints, one hinge fewer than bodies because the limbs form a tree.
    Wake(*ragdoll.root);
    ASSERT_EQ(11u, ragdoll.bodies.size());
    ASSERT_EQ(10, Scene().GetWorld()->GetJointCount());
    for (const HingeJoint2D* hinge : ragdoll.hinges)
        ASSERT_NE(nullptr, hinge->GetJoint());

    // A push sets the figure tumbling; every limb is nested below another one.
    ragdoll.bodies[1]->GetBody()->ApplyLinearImpulseToCenter(b2Vec2(3.0f, 2.0f), true);
    for (int step = 0; step < 250; ++step)
    {
        ASSERT_TRUE(Step());
        // Written in depth order, each limb's transform ends at its own body's pose.
        if (step % 25 == 0)
            ExpectTransformsMatchBodies(ragdoll);
    }
    // The last check inside the loop falls on step 225, so this one covers the pose after the
    // final step, 249.
    ExpectTransformsMatchBodies(ragdoll);
    for (const HingeJoint2D* hinge : ragdoll.hinges)
    {
        b2Vec2 a, b;
        AnchorPoints(*hinge, a, b);
        // The solver lets anchors drift a little under load, so the hinge may open by less than
        // 0.05 units rather than not at all.
        EXPECT_LT((a - b).Length(), 0.05f) << hinge->GetGameObjectPtr()->GetName();
        const JointAngleLimits2D& limits = hinge->GetLimits();
        // Limits are stored in the order they were given, so the lower field may hold the larger
        // angle. Sorting them here gives a usable range.
        const float lower = std::min(limits.m_LowerAngle, limits.m_UpperAngle);
        const float upper = std::max(limits.m_LowerAngle, limits.m_UpperAngle);
        // Three degrees of slack, since the solver enforces limits softly while the figure
        // tumbles.
        EXPECT_GE(hinge->GetJointAngle(), lower - 3.0f) << hinge->GetGameObjectPtr()->GetName();
        EXPECT_LE(hinge->GetJointAngle(), upper + 3.0f) << hinge->GetGameObjectPtr()->GetName();
    }
    // It came to rest on the ground, not through it.
    for (const Rigidbody2D* body : ragdoll.bodies)
        EXPECT_GT(body->GetBody()->GetPosition().y, 0.0f) << body->GetGameObjectPtr()->GetName();
}

TEST_F(Joint2DTest, RagdollInterpolatesBetweenStepsAndEndsAtTheStepPoseAfterEachStep)
{
    TimeManager& time = UseTimeManager();
    MakeGround();
    Ragdoll ragdoll = MakeRagdoll(0.0f, 3.0f, kInterpolate);
    Wake(*ragdoll.root);
    // Keeps the limbs moving, so that the previous and current poses differ when they are blended
    // below.
    ragdoll.bodies[0]->GetBody()->SetLinearVelocity(b2Vec2(2.0f, 1.0f));
    double fixedTime = 0.0;
    // The steps run in the fixed update, on the fixed clock.
    time.SetTimeActive(true);
    for (int step = 1; step <= 20; ++step)
    {
        // The fixed clock advances by one step before the step runs, so after the loop fixedTime
        // is the time of the newest pose.
        fixedTime += 0.02;
        time.SetFixedTime(fixedTime);
        ASSERT_TRUE(Step());
    }
    ExpectTransformsMatchBodies(ragdoll);

    // A quarter of a step later each awake limb is a quarter of the way from its last pose to its
    // new one; the next step writes the step poses again.
    time.SetTimeActive(false);
    // 0.005 of a 0.02 step is a blend factor of 0.25.
    time.SetFrameTime(fixedTime + 0.005);
    Manager().Update();
    for (const Rigidbody2D* body : ragdoll.bodies)
    {
        const Rigidbody2DMotionState& state = const_cast<Rigidbody2D*>(body)->GetMotionState();
        ASSERT_EQ(1, state.hasPreviousPose);
        // A limb that went from x 1.00 to x 1.04 is expected at 1.01.
        const Vector3f expected = state.currentPose.position * 0.25f + state.previousPose.position * 0.75f;
        const Vector3f p = body->GetGameObjectPtr()->QueryTransform()->GetPosition();
        EXPECT_NEAR(expected.x, p.x, 1e-4f);
        EXPECT_NEAR(expected.y, p.y, 1e-4f);
        // Without real movement the two poses would coincide and a wrong blend factor would pass
        // unnoticed.
        EXPECT_GT(Magnitude(state.currentPose.position - state.previousPose.position), 1e-3f) << "the limbs move";
    }
    // The interpolated transforms are not read back as moves (a move would re-create the joints
    // and place their connected anchors anew).
    std::vector<Vector2f> anchors;
    for (const HingeJoint2D* hinge : ragdoll.hinges)
        anchors.push_back(hinge->GetConnectedAnchor());
    fixedTime += 0.02;
    time.SetTimeActive(true);
    time.SetFixedTime(fixedTime);
    ASSERT_TRUE(Step());
    // Compared exactly: a re-creation would compute the anchors again from moved bodies, and even
    // a small change has to show.
    for (size_t i = 0; i < anchors.size(); ++i)
        EXPECT_EQ(anchors[i], ragdoll.hinges[i]->GetConnectedAnchor());
    ExpectTransformsMatchBodies(ragdoll);
}

TEST_F(Joint2DTest, CreationIsRefusedWithAWarningForTheCasesTheBodiesCannotMeet)
{
    LogCapture log;
    // No Rigidbody2D on the joint's game object.
    GameObject& lone = NewObject("lone");
    // Past the add checks, which would add the body the joint requires.
    HingeJoint2D& loneHinge = *static_cast<HingeJoint2D*>(
        CreateAndAttachComponentForClass(lone, TypeOf<HingeJoint2D>(), nullptr, nullptr));
    // The joint tries to create itself on waking. This comes before the second object is woken,
    // which fixes the order of the two warnings checked below.
    Wake(lone);
    EXPECT_EQ(nullptr, loneHinge.GetJoint());

    // Connected to its own body.
    Rigidbody2D& self = NewBody("self", 3, 0);
    HingeJoint2D& selfHinge = Add<HingeJoint2D>(*self.GetGameObjectPtr());
    // The ID refers to the body on the same game object. The refusal shows up as a creation
    // warning and a joint that stays null.
    selfHinge.SetConnectedBody(self.GetInstanceID());
    Wake(*self.GetGameObjectPtr());
    EXPECT_EQ(nullptr, selfHinge.GetJoint());

    const std::vector<CapturedLogEntry> entries = log.Entries();
    // Two entries for two joints, so neither one repeats its warning. Asserted because both are
    // indexed below.
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("Cannot create 2D joint on 'lone' because somehow the Joint2D is on a GameObject with no Rigidbody2D.\n",
        entries[0].message);
    EXPECT_EQ("Cannot create the 2D joint on 'self' because it connects to itself.\n", entries[1].message);
    for (const CapturedLogEntry& e : entries)
    {
        EXPECT_EQ(LogType_Warning, e.type);
        EXPECT_EQ("Modules/Physics2D/Joint2D", e.file);
    }
    EXPECT_EQ(loneHinge.GetInstanceID(), entries[0].instanceID);
    EXPECT_EQ(0, Scene().GetWorld()->GetJointCount());
    // With no joint behind them, the getters return zero instead of reading through a null
    // pointer.
    EXPECT_EQ(0.0f, selfHinge.GetJointAngle());
    EXPECT_EQ(Vector2f(0, 0), selfHinge.GetReactionForce(0.02f));
}

TEST_F(Joint2DTest, ConnectedBodyInAnotherPhysicsSceneIsRefusedAtTheSetterAndAtCreation)
{
    Rigidbody2D& here = NewBody("here", 0, 0);
    HingeJoint2D& hinge = Add<HingeJoint2D>(*here.GetGameObjectPtr());
    // Woken with no connected body, so the hinge is attached to the world before the refused call.
    Wake(*here.GetGameObjectPtr());
    Rigidbody2D& there = NewBody("there", 2, 0);
    RuntimeSceneManager local;
    LudexScene* scene = local.CreateScene(kMemSceneManager, core::string(), core::string(), nullptr, -1,
        kLocalPhysics2D);
    // Moved to the scene with its own physics before waking, so that its Box2D body is made in
    // that scene's world and not in the default one.
    LudexScene::AddRoot(*scene, *there.GetGameObjectPtr()->QueryTransform());
    Wake(*there.GetGameObjectPtr());

    LogCapture log;
    // The capture began just before this line, so the single entry counted below comes from this
    // call.
    hinge.SetConnectedBody(there.GetInstanceID());
    EXPECT_EQ(0, hinge.GetConnectedRigidbodyID()) << "the field is unchanged";
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(
        "Cannot set the connected rigidbody for the 'HingeJoint2D' type because it connects to a rigidbody in a different physics scene.\n",
        log.Entries()[0].message);
    EXPECT_NE(nullptr, hinge.GetJoint()) << "still hinged to the ground";
    // Destroyed while its scene still exists, since the local scene manager goes away at the end
    // of the test.
    Destroy(*there.GetGameObjectPtr());
}

TEST_F(Joint2DTest, BreakForceSendsOnJointBreak2DThenTheJointIsGone)
{
    // The box hangs from its centre: the hinge carries its weight, 9.81 N.
    HingeJoint2D& hinge = Pendulum(0.0f);
    GameObject& go = *hinge.GetGameObjectPtr();
    // Set before waking, with 12 above the load of 9.81, so the hinge is breakable from the start
    // yet holds.
    hinge.SetBreakForce(12.0f);
    Wake(go);
    // Saved now because the component is destroyed by the break, after which the hinge reference
    // must not be used. The game object survives and is held separately.
    const int32_t id = hinge.GetInstanceID();
    StepFor(10);
    EXPECT_TRUE(JointBreakProbe2D::s_Broken.empty()) << "a load below the threshold holds";
    EXPECT_NEAR(9.81f, Magnitude(hinge.GetReactionForce(0.02f)), 0.05f);

    // Now below the 9.81 the hinge carries, so the check of the next step breaks it.
    hinge.SetBreakForce(9.0f);
    ASSERT_TRUE(Step());
    ASSERT_EQ(1u, JointBreakProbe2D::s_Broken.size());
    EXPECT_EQ(id, JointBreakProbe2D::s_Broken[0]);
    EXPECT_EQ(1u, JointBreakProbe2D::s_Restrictions & 1u) << "immediate destruction is restricted meanwhile";
    // The restriction covers the message only and is gone once the step has returned.
    EXPECT_EQ(0u, GetExecutionRestrictions() & 1u);
    EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(id, false)) << "the component is destroyed";
    EXPECT_EQ(nullptr, go.QueryComponent<HingeJoint2D>());
    EXPECT_EQ(0, Scene().GetWorld()->GetJointCount());
    EXPECT_TRUE(Scene().GetBreakableJoints().IsEmptyList());
    // More steps send no second message for a joint that is already gone.
    StepFor(5);
    EXPECT_EQ(1u, JointBreakProbe2D::s_Broken.size());
}

TEST_F(Joint2DTest, AReactionForceEqualToTheBreakForceHoldsAndOneAboveItBreaks)
{
    HingeJoint2D& hinge = Pendulum(0.0f);
    hinge.SetBreakForce(100.0f);
    Wake(*hinge.GetGameObjectPtr());
    StepFor(5);
    // Measured with the same 0.02 that CheckJointBreaks gets below, and no step runs in between.
    // The reaction therefore stays bit for bit the same, which the test for equality depends on.
    const float reaction = Magnitude(hinge.GetReactionForce(0.02f));
    ASSERT_GT(reaction, 9.0f);
    hinge.SetBreakForce(reaction);
    Scene().CheckJointBreaks(0.02f);
    EXPECT_TRUE(JointBreakProbe2D::s_Broken.empty()) << "not greater than the threshold";
    // The next float towards zero is the largest threshold still below the reaction, so this is
    // the tightest case that breaks.
    hinge.SetBreakForce(std::nextafter(reaction, 0.0f));
    const int32_t id = hinge.GetInstanceID();
    Scene().CheckJointBreaks(0.02f);
    ASSERT_EQ(1u, JointBreakProbe2D::s_Broken.size());
    EXPECT_EQ(id, JointBreakProbe2D::s_Broken[0]);
    EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(id, false));
}

TEST_F(Joint2DTest, BreakTorqueBreaksByItsSizeWhicheverWayTheJointTwists)
{
    // Two locked hinges hold a box out to each side: the reaction torques have opposite signs.
    HingeJoint2D& left = Pendulum(-1.0f);
    HingeJoint2D& right = Pendulum(1.0f);
    for (HingeJoint2D* hinge : {&left, &right})
    {
        JointAngleLimits2D locked;
        // Equal limits leave no room to turn, so the hinge has to hold the box out by torque.
        locked.m_LowerAngle = locked.m_UpperAngle = 0.0f;
        hinge->SetLimits(locked);
        // The infinite break force leaves torque as the only possible cause of a break. The
        // threshold of 1000 is far above the load, so both hold for now.
        Configure<StoredHingeJoint2D>(*hinge, [](StoredHingeJoint2D& j) {
            j.breakForce = kInf;
            j.breakTorque = 1000.0f;
        });
        Wake(*hinge->GetGameObjectPtr());
    }
    StepFor(5);
    ASSERT_TRUE(JointBreakProbe2D::s_Broken.empty());
    const float leftTorque = left.GetReactionTorque(0.02f);
    const float rightTorque = right.GetReactionTorque(0.02f);
    // A weight of 9.81 at an arm of 1 gives a torque of 9.81.
    EXPECT_NEAR(9.81f, std::fabs(leftTorque), 0.2f);
    EXPECT_LT(leftTorque * rightTorque, 0.0f) << "opposite twists";

    // Both hinges are destroyed by the coming step, so their IDs are taken first.
    const int32_t leftID = left.GetInstanceID(), rightID = right.GetInstanceID();
    for (HingeJoint2D* hinge : {&left, &right})
        Configure<StoredHingeJoint2D>(*hinge, [](StoredHingeJoint2D& j) {
            j.breakForce = kInf;
            // Lies between 0 and 9.81. A comparison without the absolute value would spare the
            // hinge whose torque is negative; both have to break.
            j.breakTorque = 5.0f;
        });
    ASSERT_TRUE(Step());
    ASSERT_EQ(2u, JointBreakProbe2D::s_Broken.size());
    EXPECT_EQ(leftID, JointBreakProbe2D::s_Broken[0]) << "oldest link first";
    EXPECT_EQ(rightID, JointBreakProbe2D::s_Broken[1]);
}

TEST_F(Joint2DTest, ThresholdsBelowZeroAreZeroAndShortStepsNeverBreak)
{
    HingeJoint2D& hinge = Pendulum(0.0f);
    hinge.SetBreakForce(-5.0f);
    EXPECT_EQ(0.0f, hinge.GetBreakForce());
    Wake(*hinge.GetGameObjectPtr());
    // Reaction values over a step below 1e-4 s are zero.
    ASSERT_TRUE(Step(0.00005f));
    EXPECT_TRUE(JointBreakProbe2D::s_Broken.empty());
    EXPECT_EQ(Vector2f(0, 0), hinge.GetReactionForce(0.00005f));
    ASSERT_TRUE(Step());
    EXPECT_EQ(1u, JointBreakProbe2D::s_Broken.size()) << "any load breaks a zero threshold";

    // An unbreakable joint is in no list.
    HingeJoint2D& other = Pendulum(0.0f);
    // Nothing set a threshold here, so the joint keeps its unbreakable default and stays out of
    // the list that each step checks.
    Wake(*other.GetGameObjectPtr());
    EXPECT_TRUE(Scene().GetBreakableJoints().IsEmptyList());
    // NaN turns into infinity, which means unbreakable. A negative value, as above, turns into 0
    // and breaks at the first load.
    other.SetBreakForce(kJointNaN);
    EXPECT_EQ(kInf, other.GetBreakForce());
    EXPECT_TRUE(Scene().GetBreakableJoints().IsEmptyList());
}

TEST_F(Joint2DTest, SimulateFromInsideAJointBreakIsRefused)
{
    HingeJoint2D& hinge = Pendulum(0.0f);
    hinge.SetBreakForce(0.0f);
    Wake(*hinge.GetGameObjectPtr());
    static bool s_Result;
    // Starts as true, so the false expected below can only come from the refused call inside the
    // hook.
    s_Result = true;
    JointBreakProbe2D::s_OnBreak = [](Joint2D&) {
        s_Result = GetPhysicsManager2D()->Simulate(GetPhysicsManager2D()->GetDefaultScene(), 0.02f);
    };
    LogCapture log;
    // The outer step still succeeds; only the nested call is turned down.
    ASSERT_TRUE(Step());
    ASSERT_EQ(1u, JointBreakProbe2D::s_Broken.size());
    EXPECT_FALSE(s_Result);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(
        "2D Physics Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run.",
        log.Entries()[0].message);
    EXPECT_EQ(LogType_Warning, log.Entries()[0].type);
    // The refused nested call must not leave the scene marked as simulating, and the outer step
    // has to clear its own mark.
    EXPECT_FALSE(Scene().IsSimulating());
}

TEST_F(Joint2DTest, AHandlerThatDestroysTheNextBreakingJointLeavesNothingDangling)
{
    HingeJoint2D& first = Pendulum(0.0f);
    HingeJoint2D& second = Pendulum(0.0f);
    for (HingeJoint2D* hinge : {&first, &second})
    {
        hinge->SetBreakForce(0.0f);
        Wake(*hinge->GetGameObjectPtr());
    }
    static int32_t s_Victim;
    // An ID rather than a pointer, so the hook can look the joint up and do nothing if it no
    // longer exists.
    s_Victim = second.GetInstanceID();
    JointBreakProbe2D::s_OnBreak = [](Joint2D&) {
        // The destroy rules refuse an immediate destroy inside a physics callback; engine code goes past them.
        if (Object* victim = Object::FindInstanceIDInMemory(s_Victim, false))
            DestroyObjectHighLevelUnchecked(victim);
    };
    // Both joints are due to break in this step. The first one's handler removes the second from
    // the list while the list is being walked, so the walk must not hold on to a link taken before
    // the message.
    ASSERT_TRUE(Step());
    EXPECT_EQ(1u, JointBreakProbe2D::s_Broken.size()) << "the destroyed joint is not told";
    EXPECT_TRUE(Scene().GetBreakableJoints().IsEmptyList());
    // One joint went by breaking and the other through the handler, so the world is empty.
    EXPECT_EQ(0, Scene().GetWorld()->GetJointCount());
}

TEST_F(Joint2DTest, EachJointIsCheckedAfterTheHandlersOfTheJointsBeforeIt)
{
    HingeJoint2D& first = Pendulum(0.0f);
    HingeJoint2D& second = Pendulum(0.0f);
    for (HingeJoint2D* hinge : {&first, &second})
    {
        hinge->SetBreakForce(0.0f);
        Wake(*hinge->GetGameObjectPtr());
    }
    static int32_t s_Spared;
    // Looked up by ID inside the hook, which raises this joint's threshold to infinity before its
    // turn comes.
    s_Spared = second.GetInstanceID();
    JointBreakProbe2D::s_OnBreak = [](Joint2D&) {
        if (Joint2D* spared = dynamic_ludex_cast<Joint2D>(Object::FindInstanceIDInMemory(s_Spared, false)))
            spared->SetBreakForce(std::numeric_limits<float>::infinity());
    };
    // Both thresholds are zero when the step begins. Had the breaking joints been gathered up
    // front, the second would break despite the change.
    ASSERT_TRUE(Step());
    JointBreakProbe2D::s_OnBreak = nullptr;
    ASSERT_EQ(1u, JointBreakProbe2D::s_Broken.size()) << "the first handler raised the second joint's limit";
    EXPECT_NE(s_Spared, JointBreakProbe2D::s_Broken[0]);
    EXPECT_NE(nullptr, Object::FindInstanceIDInMemory(s_Spared, false));
    // One joint broke, the spared one remains.
    EXPECT_EQ(1, Scene().GetWorld()->GetJointCount());
}

TEST_F(Joint2DTest, HingeMotorAndLimitsAreClampedStoredAndFollowedByTheLiveJoint)
{
    HingeJoint2D& hinge = Pendulum(0.0f);
    JointAngleLimits2D limits;
    limits.m_LowerAngle = 30.0f;
    limits.m_UpperAngle = -45.0f;
    EXPECT_FALSE(hinge.GetUseLimits());
    // Setting limits also switches them on, as the flag before and after shows.
    hinge.SetLimits(limits);
    EXPECT_TRUE(hinge.GetUseLimits());
    EXPECT_EQ(30.0f, hinge.GetLimits().m_LowerAngle) << "stored in the given order";
    EXPECT_EQ(-45.0f, hinge.GetLimits().m_UpperAngle);
    Wake(*hinge.GetGameObjectPtr());
    const b2RevoluteJoint* joint = static_cast<const b2RevoluteJoint*>(hinge.GetJoint());
    ASSERT_NE(nullptr, joint);
    EXPECT_TRUE(joint->IsLimitEnabled());
    // Box2D needs lower <= upper, so the pair 30 and -45 is handed over sorted and in radians:
    // about -0.785 and 0.524.
    EXPECT_FLOAT_EQ(-45.0f * 0.017453292f, joint->GetLowerLimit());
    EXPECT_FLOAT_EQ(30.0f * 0.017453292f, joint->GetUpperLimit());

    struct Case
    {
        float speed, force, storedSpeed, storedForce;
    };
    // A negative force becomes 0, values over the ceiling become 1e6, and a NaN speed becomes 0
    // while its valid force of 10 is kept.
    const Case cases[] = {{90.0f, -5.0f, 90.0f, 0.0f}, {2e6f, 2e6f, 1e6f, 1e6f}, {kJointNaN, 10.0f, 0.0f, 10.0f}};
    for (const Case& c : cases)
    {
        JointMotor2D motor;
        motor.m_MotorSpeed = c.speed;
        motor.m_MaximumMotorForce = c.force;
        hinge.SetMotor(motor);
        EXPECT_EQ(c.storedSpeed, hinge.GetMotor().m_MotorSpeed);
        EXPECT_EQ(c.storedForce, hinge.GetMotor().m_MaximumMotorForce);
        // The same pointer as before shows that the motor was changed in place. A rebuilt joint
        // would also leave this local pointer stale for the checks below.
        ASSERT_EQ(joint, hinge.GetJoint()) << "the live joint follows without a re-creation";
        EXPECT_TRUE(joint->IsMotorEnabled());
        EXPECT_FLOAT_EQ(c.storedSpeed * 0.017453292f, joint->GetMotorSpeed());
        EXPECT_FLOAT_EQ(c.storedForce, joint->GetMaxMotorTorque());
    }

    // A re-creation rebuilds the joint from the stored values.
    hinge.ReCreate(true);
    // Fetched again, because the earlier pointer belongs to the joint that was just destroyed.
    const b2RevoluteJoint* rebuilt = static_cast<const b2RevoluteJoint*>(hinge.GetJoint());
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_TRUE(rebuilt->IsLimitEnabled());
    EXPECT_TRUE(rebuilt->IsMotorEnabled());
    EXPECT_FLOAT_EQ(-45.0f * 0.017453292f, rebuilt->GetLowerLimit());
}

TEST_F(Joint2DTest, JointAngleContinuesFromTheSameReferenceAfterAMoveWhilePlaying)
{
    // No gravity, so the arm turns only through the spin given below.
    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) { s.gravity = Vector2f(0, 0); });
    Settings().AwakeFromLoad(0);
    Rigidbody2D& base = NewBody("base", 0, 0);
    Rigidbody2D& arm = NewBody("arm", 1, 0);
    HingeJoint2D& hinge = Add<HingeJoint2D>(*arm.GetGameObjectPtr());
    // The arm is at x 1, so the hinge sits at (0.5, 0), halfway between the two bodies.
    hinge.SetAnchor(Vector2f(-0.5f, 0));
    hinge.SetConnectedBody(base.GetInstanceID());
    Wake(*base.GetGameObjectPtr());
    Wake(*arm.GetGameObjectPtr());
    arm.GetBody()->SetAngularVelocity(2.0f);
    StepFor(10);
    const float angle = hinge.GetJointAngle();
    // The angle has to be clearly off zero, or a reference taken anew after the move would look
    // the same as a kept one.
    EXPECT_GT(std::fabs(angle), 5.0f);

    // Moving the base re-creates the joint (the connected anchor is placed anew); the kept
    // reference angle carries the angle over.
    const Vector2f before = hinge.GetConnectedAnchor();
    base.GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(0, 0.5f, 0));
    // Brings the moved transform into the physics world without running a step, so nothing else
    // changes the angle.
    Manager().SyncTransforms();
    // The base moved up by 0.5 while the arm stayed, so in the base's frame the anchor shifts by
    // about that much. This proves that the joint really was placed anew.
    EXPECT_GT(Magnitude(before - hinge.GetConnectedAnchor()), 0.4f);
    EXPECT_NEAR(angle, hinge.GetJointAngle(), 0.01f);
    // A destroy that discards state leaves the kept reference as it was.
    hinge.ReCreate(true);
    EXPECT_NEAR(angle, hinge.GetJointAngle(), 0.01f);
}

TEST_F(Joint2DTest, AutoConfiguredConnectedAnchorSitsUnderTheOwnAnchor)
{
    // Without a connected body the connected anchor becomes the own anchor's world point.
    GameObject& go = NewObject("scaled", nullptr, Vector3f(2, 3, 0), 90.0f, Vector3f(2, 2, 1));
    Add<Rigidbody2D>(go);
    AddBox(go, Vector2f(1, 1));
    HingeJoint2D& hinge = Add<HingeJoint2D>(go);
    // Worked through: (0.5, 0) times the scale of 2 is (1, 0), turned by 90 degrees it is (0, 1),
    // and added to the position (2, 3) it gives (2, 4).
    hinge.SetAnchor(Vector2f(0.5f, 0));
    Wake(go);
    EXPECT_NEAR(2.0f, hinge.GetConnectedAnchor().x, 1e-5f);
    EXPECT_NEAR(4.0f, hinge.GetConnectedAnchor().y, 1e-5f) << "anchor scaled by 2 and turned by 90 degrees";

    // With a connected body: in that body's frame, divided by its scale.
    GameObject& other = NewObject("other", nullptr, Vector3f(0, 3, 0), 0.0f, Vector3f(4, 1, 1));
    Rigidbody2D& otherBody = Add<Rigidbody2D>(other);
    AddBox(other, Vector2f(1, 1));
    Wake(other);
    hinge.SetConnectedBody(otherBody.GetInstanceID());
    // The world point (2, 4) less the body's position (0, 3) is (2, 1); divided by the scale (4,
    // 1) that is (0.5, 1).
    EXPECT_NEAR(0.5f, hinge.GetConnectedAnchor().x, 1e-5f);
    EXPECT_NEAR(1.0f, hinge.GetConnectedAnchor().y, 1e-5f);
    b2Vec2 a, b;
    AnchorPoints(hinge, a, b);
    // Both anchors name the same world point, so the new joint starts without a correction.
    EXPECT_LT((a - b).Length(), 1e-5f);
}

TEST_F(Joint2DTest, ConsistencyResetsEachNonFiniteAnchorAlone)
{
    GameObject& go = NewObject("j");
    Add<Rigidbody2D>(go);
    HingeJoint2D& hinge = Add<HingeJoint2D>(go);
    // Covers the repairs in one go: a half-broken anchor, a sound one, a negative and a NaN
    // threshold, a NaN angle and an angle beyond the range.
    Configure<StoredHingeJoint2D>(hinge, [](StoredHingeJoint2D& j) {
        j.anchor = Vector2f(kJointNaN, 1.0f);
        j.connectedAnchor = Vector2f(2.0f, 3.0f);
        j.breakForce = -1.0f;
        j.breakTorque = kJointNaN;
        j.lowerAngle = kJointNaN;
        j.upperAngle = -3e6f;
    });
    // One bad component resets the whole vector, so the valid y of 1 is lost too. The other anchor
    // is finite and stays.
    EXPECT_EQ(Vector2f(0, 0), hinge.GetAnchor());
    EXPECT_EQ(Vector2f(2, 3), hinge.GetConnectedAnchor());
    EXPECT_EQ(0.0f, hinge.GetBreakForce());
    EXPECT_EQ(kInf, hinge.GetBreakTorque());
    EXPECT_EQ(0.0f, hinge.GetLimits().m_LowerAngle);
    // Held at the floor of -1e6, while the NaN angle above falls back to 0.
    EXPECT_EQ(-1e6f, hinge.GetLimits().m_UpperAngle);
    EXPECT_FALSE(hinge.GetUseLimits()) << "the check leaves the use flags alone";
}

TEST_F(Joint2DTest, NonFiniteAnchorsFromSettersNeverReachTheBodies)
{
    HingeJoint2D& hinge = Pendulum(1.0f);
    Configure<StoredHingeJoint2D>(hinge, [](StoredHingeJoint2D& j) {
        // Turned off so that the connected anchor is the stored one and is not replaced by a
        // computed point.
        j.autoConfigureConnectedAnchor = false;
        // The hinge point in world space, which matches the box at (1, 5) with its anchor at (-1,
        // 0).
        j.connectedAnchor = Vector2f(0.0f, 5.0f);
    });
    Wake(*hinge.GetGameObjectPtr());
    ASSERT_NE(nullptr, hinge.GetJoint());
    hinge.SetAnchor(Vector2f(kJointNaN, 1.0f));
    EXPECT_EQ(Vector2f(0, 0), hinge.GetAnchor());
    // The finite 2 goes as well: an infinite y resets both components to 0.
    hinge.SetConnectedAnchor(Vector2f(2.0f, kInf));
    EXPECT_EQ(Vector2f(0, 0), hinge.GetConnectedAnchor());
    ASSERT_NE(nullptr, hinge.GetJoint());
    // A NaN that had got into the joint would spread to the body's position as soon as the solver
    // runs.
    StepFor(3);
    const b2Vec2 position = hinge.GetJoint()->GetBodyA()->GetPosition();
    EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y));
}

TEST_F(Joint2DTest, OldDataReadsTheFormerCollisionNameAndTurnsAutoConfigurationOff)
{
    GameObject& go = NewObject("j");
    Add<Rigidbody2D>(go);
    HingeJoint2D& hinge = Add<HingeJoint2D>(go);
    StoredHingeJoint2D* stored = Produce<StoredHingeJoint2D>();
    // Version 3 takes the conversion path; the second half of the test reads version 4 for
    // comparison.
    stored->version = 3;
    stored->enableCollision = true;
    stored->autoConfigureConnectedAnchor = true;
    stored->connectedAnchor = Vector2f(1, 2);
    stored->useLimits = true;
    stored->lowerAngle = -10.0f;
    ReadConverting(*stored, hinge);
    EXPECT_TRUE(hinge.GetEnableCollision()) << "\"m_CollideConnected\" is read as \"m_EnableCollision\"";
    // Stored as true but read as off, so the anchor (1, 2) from the data is kept and not computed
    // again.
    EXPECT_FALSE(hinge.GetAutoConfigureConnectedAnchor());
    EXPECT_EQ(Vector2f(1, 2), hinge.GetConnectedAnchor());
    EXPECT_TRUE(hinge.GetUseLimits());
    EXPECT_EQ(-10.0f, hinge.GetLimits().m_LowerAngle);

    stored->version = 4;
    stored->enableCollision = false;
    ReadConverting(*stored, hinge);
    EXPECT_FALSE(hinge.GetEnableCollision());
    // The same stored flag is taken at its word from version 4 on.
    EXPECT_TRUE(hinge.GetAutoConfigureConnectedAnchor());
    // The stored object was produced by hand and belongs to no game object, so the test has to
    // destroy it itself.
    Object::DestroyObject(stored);
}

TEST_F(Joint2DTest, ABodyThatGoesAwayTakesItsJointsWithItAndTheJointComesBackWithIt)
{
    Rigidbody2D& base = NewBody("base", 0, 0);
    Rigidbody2D& arm = NewBody("arm", 1, 0);
    HingeJoint2D& hinge = Add<HingeJoint2D>(*arm.GetGameObjectPtr());
    hinge.SetConnectedBody(base.GetInstanceID());
    Wake(*base.GetGameObjectPtr());
    Wake(*arm.GetGameObjectPtr());
    ASSERT_NE(nullptr, hinge.GetJoint());

    // Box2D destroys a body's joints along with the body. The hinge lives on the other object and
    // has to drop its pointer, or the steps below would use freed memory.
    base.GetGameObjectPtr()->Deactivate(0);
    EXPECT_EQ(nullptr, hinge.GetJoint());
    EXPECT_EQ(0, Scene().GetWorld()->GetJointCount());
    StepFor(2);
    // Re-created by the next change that asks for it.
    base.GetGameObjectPtr()->Activate();
    // The call comes after the base is active again, since the joint needs both bodies to exist.
    hinge.ReCreate(false);
    EXPECT_NE(nullptr, hinge.GetJoint());
    // The hinge component belongs to the arm and outlives the base, so it can still be asked for
    // its joint.
    Destroy(*base.GetGameObjectPtr());
    EXPECT_EQ(nullptr, hinge.GetJoint());
    StepFor(2);
}

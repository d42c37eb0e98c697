// Contact and trigger reports turned into messages, against the scripted kit: the reports are
// queued by the test, so each case shows exactly what the scene does with what the kit says.
#include "Modules/Physics/Tests/PhysicsTestSupport.h"

#include <algorithm>

#include "Testing/LogCapture.h"

using namespace PhysicsTests;

namespace
{
    // Tests build one pair with MakePair, queue reports on it and call Step, then compare the
    // messages the probes logged. The box of size 2 reaches up to y = 1 and the sphere at y = 5
    // down to 4.5, so the touches come from the queued reports and not from geometry. MakePair
    // must run before QueueTrigger, which reads the shapes through the members it sets.
    class PhysicsEventsTest : public ScriptedPhysicsTest
    {
    protected:
        // A static probed box "zone", a trigger when asked, and a probed body "ball" with a sphere.
        void MakePair(bool trigger, bool probeZone = true, bool probeBall = true)
        {
            GameObject& zone = NewObject("zone", nullptr, Vector3f(0, 0, 0));
            m_Zone = &AddBox(zone, Vector3f(2, 2, 2));
            // Set before Wake, which is what makes the shape, so the shape starts out as a trigger
            // or as a solid.
            m_Zone->SetIsTrigger(trigger);
            if (probeZone)
                Probe(zone);
            Wake(zone);
            GameObject& ball = NewObject("ball", nullptr, Vector3f(0, 5, 0));
            m_Ball = &AddSphere(ball, 0.5f);
            m_Body = &Add<Rigidbody>(ball);
            if (probeBall)
                Probe(ball);
            Wake(ball);
            ASSERT_NE(nullptr, m_Zone->GetShape());
            ASSERT_NE(nullptr, m_Ball->GetShape());
        }
        void QueueTrigger(physx::PxPairFlag::Enum status, physx::PxU8 flags = 0)
        {
            // The zone goes in as the trigger and the ball as the other shape, which is the side a
            // flag such as eREMOVED_SHAPE_OTHER then speaks of. Nothing is sent until the next
            // Step.
            m_Script.QueueTrigger(*m_Zone->GetShape(), *m_Ball->GetShape(), status, flags);
        }
        std::vector<std::string> Sorted() const
        {
            std::vector<std::string> out = Messages();
            std::sort(out.begin(), out.end());
            return out;
        }

        Collider* m_Zone = nullptr;
        Collider* m_Ball = nullptr;
        Rigidbody* m_Body = nullptr;
    };

    const physx::PxPairFlag::Enum kFound = physx::PxPairFlag::eNOTIFY_TOUCH_FOUND;
    const physx::PxPairFlag::Enum kLost = physx::PxPairFlag::eNOTIFY_TOUCH_LOST;
    const physx::PxPairFlag::Enum kPersists = physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
}

TEST_F(PhysicsEventsTest, StepsRunOnTheDispatcherAndMessagesFollowTheScriptedPoses)
{
    MakePair(false);
    std::vector<physx::PxContactPairPoint> points(1);
    points[0].normal = physx::PxVec3(0, 1, 0);
    points[0].impulse = physx::PxVec3(0, 3, 0);
    // Moves the ball from y = 5 to 1.5 during the step, so that the height seen by its message
    // tells whether the pose was written before or after sending.
    m_Script.QueuePose(*m_Body->GetActor(), physx::PxTransform(physx::PxVec3(0, 1.5f, 0)));
    m_Script.QueueContact(*m_Zone->GetShape(), *m_Ball->GetShape(), kFound, points,
        physx::PxContactPairFlag::eINTERNAL_HAS_IMPULSES);
    Step();
    EXPECT_EQ(1, m_Script.simulateCount);
    EXPECT_EQ(1, m_Script.fetchCount);
    EXPECT_FLOAT_EQ(0.02f, m_Script.lastStep);
    EXPECT_EQ(1.5f, m_Body->GetGameObject().QueryTransform()->GetPosition().y);
    ASSERT_EQ(2u, Log().size());
    EXPECT_EQ("zone OnCollisionEnter ball", Messages()[0]);
    EXPECT_EQ("ball OnCollisionEnter zone", Messages()[1]);
    // The ball's own message already sees 1.5: poses reach the transforms before messages go out.
    EXPECT_EQ(1.5f, Log()[1].receiverY);
    EXPECT_EQ(1, Log()[0].contacts);
}

TEST_F(PhysicsEventsTest, AContactFoundAndLostInOneReportEntersThenExits)
{
    MakePair(false);
    // Three flags in one report give three rounds in a fixed order, enter, exit and stay, whatever
    // the order they are joined in here. In each round the first shape's object hears before the
    // second's.
    m_Script.QueueContact(*m_Zone->GetShape(), *m_Ball->GetShape(), kFound | kLost | kPersists);
    Step();
    EXPECT_EQ(
        (std::vector<std::string>{"zone OnCollisionEnter ball", "ball OnCollisionEnter zone",
            "zone OnCollisionExit ball", "ball OnCollisionExit zone", "zone OnCollisionStay ball",
            "ball OnCollisionStay zone"}),
        Messages());
}

TEST_F(PhysicsEventsTest, ReportsOfRemovedShapesOrActorsSendNothing)
{
    MakePair(false);
    // Both objects are still alive, so the silence comes from the flags: the first report marks
    // the second shape as removed, the other marks the first actor in its header. Either one keeps
    // the exit from being sent.
    m_Script.QueueContact(*m_Zone->GetShape(), *m_Ball->GetShape(), kLost, {},
        physx::PxContactPairFlag::eREMOVED_SHAPE_1);
    m_Script.QueueContact(*m_Zone->GetShape(), *m_Ball->GetShape(), kLost, {}, 0,
        physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_0);
    Step();
    EXPECT_TRUE(Log().empty());
}

TEST_F(PhysicsEventsTest, ATriggerFoundAndLostInOneStepEntersAndExitsWithoutStay)
{
    MakePair(true);
    QueueTrigger(kFound);
    // The loss is handled before stays are sent, so the pair has left both tables by then. A lone
    // found would already give a stay in the same step.
    QueueTrigger(kLost);
    Step();
    EXPECT_EQ((std::vector<std::string>{"zone OnTriggerEnter ball", "ball OnTriggerEnter zone",
                  "zone OnTriggerExit ball", "ball OnTriggerExit zone"}),
        Messages());
    EXPECT_TRUE(Scene().GetStayTable().empty());
    EXPECT_TRUE(Scene().GetPlainTable().empty());
}

// A pair found while nobody listened for stays: a listener added afterwards to either side hears it
// stay from the next step on.
TEST_F(PhysicsEventsTest, AStayListenerAddedToAnOverlappingPairHearsItStay)
{
    for (bool onBody : {true, false})
    {
        SCOPED_TRACE(onBody ? "body" : "trigger");
        MakePair(true, false, false);
        QueueTrigger(kFound);
        Step();
        EXPECT_TRUE(Scene().GetStayTable().empty());
        // Added to an object that is already awake, with the pair already overlapping. No report
        // is queued for the next step, so the stay has to come from the remembered pair.
        Probe(onBody ? m_Body->GetGameObject() : m_Zone->GetGameObject());
        Step();
        EXPECT_EQ(std::vector<std::string>{onBody ? "ball OnTriggerStay zone" : "zone OnTriggerStay ball"}, Messages());
        ClearLog();
        DestroyRoots();
    }
}

TEST_F(PhysicsEventsTest, AnOverlappingTriggerStaysEveryStepUntilLost)
{
    MakePair(true);
    QueueTrigger(kFound);
    Step();
    // Drops the enters together with the first stays, which are sent in the step of the enter.
    ClearLog();
    Step();
    Step();
    EXPECT_EQ((std::vector<std::string>{"zone OnTriggerStay ball", "ball OnTriggerStay zone", "zone OnTriggerStay ball",
                  "ball OnTriggerStay zone"}),
        Messages());
    ClearLog();
    QueueTrigger(kLost);
    Step();
    Step();
    EXPECT_EQ((std::vector<std::string>{"zone OnTriggerExit ball", "ball OnTriggerExit zone"}), Messages());
    // A loss the tables no longer hold still exits while both colliders have shapes.
    ClearLog();
    QueueTrigger(kLost);
    Step();
    EXPECT_EQ(2u, Log().size());
}

TEST_F(PhysicsEventsTest, WithNoStayReceiverThePairWaitsInThePlainTable)
{
    MakePair(true, false, false);
    QueueTrigger(kFound);
    Step();
    EXPECT_TRUE(Scene().GetStayTable().empty());
    EXPECT_EQ(1u, Scene().GetPlainTable().size());
    // A removed shape's loss takes the pair out through the key alone.
    QueueTrigger(kLost, physx::PxTriggerPairFlag::eREMOVED_SHAPE_OTHER);
    Step();
    EXPECT_TRUE(Scene().GetPlainTable().empty());
}

TEST_F(PhysicsEventsTest, ATriggerOnABodysChildTellsTheChildAndTheBody)
{
    GameObject& ground = NewObject("ground");
    Collider& box = AddBox(ground, Vector3f(4, 1, 4));
    Probe(ground);
    Wake(ground);
    // The root has a body but no collider, and the sensor a collider but no body, so the sensor's
    // shape is put on the root's actor.
    GameObject& root = NewObject("root", nullptr, Vector3f(0, 3, 0));
    Add<Rigidbody>(root);
    Probe(root);
    GameObject& child = NewObject("sensor", &root, Vector3f(0, 1, 0));
    SphereCollider& sensor = AddSphere(child, 0.5f);
    sensor.SetIsTrigger(true);
    Probe(child);
    Wake(root);
    ASSERT_NE(nullptr, sensor.GetShape());
    EXPECT_EQ(root.QueryComponent<Rigidbody>()->GetActor(), sensor.GetShape()->getActor());
    // Here the sensor is the trigger. The object of its body is told as a third receiver, after
    // the two colliders' objects; the ground has no body and so adds no fourth.
    m_Script.QueueTrigger(*sensor.GetShape(), *box.GetShape(), kFound);
    Step();
    // The stay table is walked in the same step, right after the enter.
    EXPECT_EQ(
        (std::vector<std::string>{"sensor OnTriggerEnter ground", "ground OnTriggerEnter sensor",
            "root OnTriggerEnter ground", "sensor OnTriggerStay ground", "ground OnTriggerStay sensor",
            "root OnTriggerStay ground"}),
        Messages());
}

TEST_F(PhysicsEventsTest, SimulateFromAMessageHandlerIsRefused)
{
    MakePair(false);
    PhysicsManager* manager = m_Manager;
    static PhysicsManager* s_Manager;
    s_Manager = manager;
    PhysicsProbe::s_OnMessage = [] { s_Manager->Simulate(0, 0.02f); };
    m_Script.QueueContact(*m_Zone->GetShape(), *m_Ball->GetShape(), kFound);
    LogCapture log;
    Step();
    // The hook is static and outlives the test; left set, it would call into this manager from
    // later tests' messages.
    PhysicsProbe::s_OnMessage = nullptr;
    // One run for Step itself. The contact sends two enters, the Simulate call made from each is
    // refused, and so two messages are logged.
    EXPECT_EQ(1, m_Script.simulateCount);
    ASSERT_EQ(2u, log.Count());
    EXPECT_EQ("Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many "
              "side effects therefore the simulation was not run.",
        log.Messages()[0]);
}

TEST_F(PhysicsEventsTest, LayersSetNotToCollideAreSuppressedAndTwoMeshesNeverCollide)
{
    MakePair(false);
    m_Zone->GetGameObject().SetLayer(3);
    m_Ball->GetGameObject().SetLayer(5);
    m_Zone->RefreshFilterData();
    m_Ball->RefreshFilterData();
    physx::PxScene& kit = *Scene().GetKitScene();
    physx::PxPairFlags flags = 0;
    EXPECT_EQ(physx::PxPairFlags(physx::PxFilterFlag::eDEFAULT),
        physx::PxKitScript::RunFilterShader(kit, *m_Zone->GetShape(), *m_Ball->GetShape(), flags));
    // A collision probe on both objects asks for found, persists, lost and the points; a contact pair
    // also for the velocities from before the solve.
    EXPECT_EQ(0x401u | 0x21Cu | 0x1000u, flags);
    dynamic_array<uint32_t> matrix(kMemTempAlloc);
    matrix.resize_initialized(32, 0xFFFFFFFFu);
    // Row 3 becomes 0xFFFFFFDF while row 5 keeps its bit 3. The row of the shape passed first
    // decides, so zone before ball is suppressed.
    matrix[3] &= ~(1u << 5);
    const_cast<dynamic_array<uint32_t>&>(Manager().GetLayerCollisionMatrix()) = matrix;
    EXPECT_EQ(physx::PxPairFlags(physx::PxFilterFlag::eSUPPRESS),
        physx::PxKitScript::RunFilterShader(kit, *m_Zone->GetShape(), *m_Ball->GetShape(), flags));
    // Asked the other way round, row 5 still lets them collide.
    EXPECT_EQ(physx::PxPairFlags(physx::PxFilterFlag::eDEFAULT),
        physx::PxKitScript::RunFilterShader(kit, *m_Ball->GetShape(), *m_Zone->GetShape(), flags));
    // The two share bit 0x20 and nothing else; that is enough to suppress them, although one
    // object is static and the other moving.
    physx::PxFilterData a(0, 0, 0x20 | 0x1, 0);
    physx::PxFilterData b(0, 0, 0x20 | 0x2, 0);
    EXPECT_EQ(physx::PxPairFlags(physx::PxFilterFlag::eSUPPRESS), PhysicsFilterShader(0, a, 1, b, flags, nullptr, 0));
    // A shape asking for continuous collision against static shapes meets a static one.
    physx::PxFilterData fast(0, 0, 0x2 | 0x4, 0);
    physx::PxFilterData still(0, 0, 0x1, 0);
    EXPECT_EQ(physx::PxPairFlags(physx::PxFilterFlag::eDEFAULT),
        PhysicsFilterShader(1, fast, 0, still, flags, nullptr, 0));
    // 0x1C01 is the 0x401 and 0x1000 of before with 0x800 added for continuous detection. The
    // 0x21C that the probes asked for is absent.
    EXPECT_EQ(0x1C01u, flags);
    EXPECT_EQ(physx::PxPairFlags(physx::PxFilterFlag::eDEFAULT),
        PhysicsFilterShader(0x20, still, 1, fast, flags, nullptr, 0));
    // With the static side marked as a trigger by the attribute 0x20, found (0x4) and lost (0x10)
    // are asked for but persists (0x8) is not: stays come from the tables instead.
    EXPECT_EQ(0xC15u, flags);
}

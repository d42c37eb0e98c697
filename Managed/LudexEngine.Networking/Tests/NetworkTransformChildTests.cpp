// A child transform's synchronisation: finding the root and the component's slot, the settings'
// clamps, when the server marks it dirty and what it writes, and the server's handling of an
// owner's child state (who may move it, the slot, the validator, at once or eased by a host).
#include <cmath>

#include "Managed/LudexEngine.Networking/NetworkTransformChild.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkFakeHierarchy.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"

using namespace LudexEngine;
using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    namespace
    {
        // Allocates, attaches, then runs the constructor. The order of the calls matters to
        // callers: a child component's slot follows from the order in which the components were
        // added.
        template<typename T>
        T* AddBehaviour(GameObject* gameObject)
        {
            auto* component = static_cast<T*>(ostrel_api_new_object(ostrel::DeclaredClassOf<T>()));
            Engine().Attach(gameObject, component);
            component->_ctor();
            return component;
        }

        // A networked root with a NetworkTransform and two child components: the first moves the
        // barrel (a child), the second the sight (the barrel's child).
        struct Turret
        {
            ServerObject object;
            // Added first, so it holds slot 0.
            NetworkTransformChild* barrel;
            // Added second, so it holds slot 1.
            NetworkTransformChild* sight;
            GameObject* barrelObject;
            GameObject* sightObject;
        };

        // A validator lets a move pass by returning true: x = 10 still passes, x = 11 is refused.
        bool Refuse(Vector3& position, Vector3&, Quaternion&)
        {
            return position.x <= 10;
        }
    }

    // Adds a fake hierarchy to the server fixture, so that child objects have parents, local
    // positions and rotations. The hierarchy's natives are registered once for the suite, in a
    // process whose runtime this suite starts; elsewhere the tests skip.
    class NetworkTransformChildTest : public NetworkServerTest
    {
    protected:
        static void SetUpTestSuite()
        {
            // Has to come before the base set-up, since the runtime is running once that is done
            // and the answer would no longer tell the two cases apart.
            FakeHierarchy::s_SharedProcess = ostrel_api_is_initialized();
            NetworkServerTest::SetUpTestSuite();
            if (!FakeHierarchy::s_SharedProcess)
                FakeHierarchy::RegisterNatives();
        }
        void SetUp() override
        {
            if (FakeHierarchy::s_SharedProcess)
                GTEST_SKIP() << "needs a process of its own (run it through CTest or with --gtest_filter)";
            NetworkServerTest::SetUp();
            FakeHierarchy::s_Current = &m_Hierarchy;
        }
        void TearDown() override
        {
            // Also reached after a skipped SetUp, when the base was not set up and must not be
            // torn down.
            if (FakeHierarchy::s_SharedProcess)
                return;
            NetworkServerTest::TearDown();
            // m_Hierarchy dies with the fixture, so the pointer to it must not outlast the test.
            FakeHierarchy::s_Current = nullptr;
        }

        // Builds the turret without spawning it. The steps depend on each other: components first,
        // then parents, then targets, since setting a target validates it against both.
        Turret MakeTurret(bool localPlayerAuthority = true)
        {
            Turret turret{MakeObject(), nullptr, nullptr, CoreModuleTests::NewBound<GameObject>(),
                CoreModuleTests::NewBound<GameObject>()};
            turret.object.identity->set_LocalPlayerAuthority(localPlayerAuthority);
            // Does not take up a slot although it is added first: slots count the child components
            // alone, so the barrel still gets 0.
            AddBehaviour<NetworkTransform>(turret.object.gameObject);
            turret.barrel = AddBehaviour<NetworkTransformChild>(turret.object.gameObject);
            turret.sight = AddBehaviour<NetworkTransformChild>(turret.object.gameObject);
            m_Hierarchy.SetParent(turret.barrelObject, turret.object.gameObject);
            // The sight hangs two levels below the root, so its validation has to climb past the
            // barrel to find the NetworkTransform.
            m_Hierarchy.SetParent(turret.sightObject, turret.barrelObject);
            turret.barrel->set_ChildTarget(m_Hierarchy.TransformOf(turret.barrelObject));
            turret.sight->set_ChildTarget(m_Hierarchy.TransformOf(turret.sightObject));
            // No engine loop runs here, so Awake, and FixedUpdate in the tests, are called by
            // hand.
            turret.barrel->Awake();
            turret.sight->Awake();
            return turret;
        }

        // A turret owned by connection 2.
        Turret OwnedTurret(bool localPlayerAuthority = true)
        {
            // Connection 2 is the owner; connection 1 is there to play the sender who owns
            // nothing.
            Connect({1, 2});
            Receive(2, NetworkMessageType::Ready, {});
            Turret turret = MakeTurret(localPlayerAuthority);
            // Without the authority flag the turret is spawned with no owner at all, so connection
            // 2 has no claim to it either.
            if (localPlayerAuthority)
                EXPECT_TRUE(NetworkServer::SpawnOwnedBy(turret.object.gameObject, ConnectionOf(2)));
            else
                NetworkServer::SpawnOnNetwork(turret.object.gameObject);
            return turret;
        }

        // Message 16: object, slot, position and (no compression) three Euler angles.
        static Bytes ChildState(const Turret& turret, uint32_t slot, Vector3 position, Vector3 euler)
        {
            // The angles go out as three full floats, so the body fits a component left without
            // compression and with all three axes synchronised. The slot is a parameter of its own
            // so that a test can name one the turret does not have.
            NetworkWriter* writer = NewWriter();
            writer->WritePackedUInt32(turret.object.identity->get_ObjectId().m_Value);
            writer->WritePackedUInt32(slot);
            writer->WriteVector3(position);
            writer->WriteVector3(euler);
            return Written(writer);
        }

        FakeHierarchy::Node& NodeOf(GameObject* gameObject) { return m_Hierarchy.NodeOf(gameObject); }

        FakeHierarchy m_Hierarchy;
    };

    TEST_F(NetworkTransformChildTest, ValidationFindsTheRootAndTheSlotOrClearsTheTarget)
    {
        Turret turret = MakeTurret();
        EXPECT_EQ(0u, turret.barrel->get_ChildSlot());
        EXPECT_EQ(1u, turret.sight->get_ChildSlot());
        EXPECT_EQ(turret.object.gameObject->GetComponent<NetworkTransform>(), turret.sight->get_RootTransformSync());
        // Two valid targets were set without a complaint, so the lines counted below come from the
        // faulty set-ups.
        EXPECT_TRUE(Lines().empty());

        // A target without a parent: cleared before the clamps.
        NetworkTransformChild* lonely = AddBehaviour<NetworkTransformChild>(CoreModuleTests::NewBound<GameObject>());
        // The setter stores -1 unchecked. Validation, run by set_ChildTarget, is what clamps it,
        // so the value left over tells how far the validation got.
        lonely->set_SendInterval(-1);
        lonely->set_ChildTarget(m_Hierarchy.TransformOf(CoreModuleTests::NewBound<GameObject>()));
        EXPECT_EQ(nullptr, lonely->get_ChildTarget());
        EXPECT_EQ(-1.0f, lonely->get_SendInterval());
        EXPECT_EQ(1u, LinesContaining("cannot be the root"));

        // A root without a NetworkTransform.
        GameObject* bareRoot = CoreModuleTests::NewBound<GameObject>();
        GameObject* arm = CoreModuleTests::NewBound<GameObject>();
        m_Hierarchy.SetParent(arm, bareRoot);
        // The component sits on the root itself and the arm has a parent, so the missing
        // NetworkTransform is the one thing left to fail.
        NetworkTransformChild* unrooted = AddBehaviour<NetworkTransformChild>(bareRoot);
        unrooted->set_ChildTarget(m_Hierarchy.TransformOf(arm));
        EXPECT_EQ(nullptr, unrooted->get_ChildTarget());
        EXPECT_EQ(1u, LinesContaining("must have a NetworkTransform"));

        // Placed below the root it never finds itself in the root's list; the clamps still run.
        NetworkTransformChild* misplaced = AddBehaviour<NetworkTransformChild>(turret.barrelObject);
        misplaced->set_SendInterval(-1);
        misplaced->set_ChildTarget(m_Hierarchy.TransformOf(turret.sightObject));
        EXPECT_EQ(nullptr, misplaced->get_ChildTarget());
        EXPECT_EQ(NetworkTransformChild::kNoSlot, misplaced->get_ChildSlot());
        // Clamped from -1 to 0, unlike the lonely component's interval, which kept its -1.
        EXPECT_EQ(0.0f, misplaced->get_SendInterval());
        EXPECT_EQ(1u, LinesContaining("must be on the root"));
    }

    TEST_F(NetworkTransformChildTest, SettingsAreClampedOnValidation)
    {
        Turret turret = MakeTurret();
        NetworkTransformChild* child = turret.barrel;
        // A smoothing above 1 becomes 1 and a negative one 0.01, while 0 is within range and
        // stays: -2 gives 0.01, but 0 gives 0. The first two rows swap the bad values so that both
        // fields meet both bounds. Axes outside the known range, 8 and -1, fall back to None.
        const struct
        {
            float rotationSmoothing, movementSmoothing;
            int32_t axes;
            float rotationAfter, movementAfter;
            int32_t axesAfter;
        } cases[] = {
            {3, -2, 8, 1, 0.01f, RotationAxes::None},
            {-2, 5, -1, 0.01f, 1, RotationAxes::None},
            {0.25f, 0, RotationAxes::XZ, 0.25f, 0, RotationAxes::XZ},
        };
        for (const auto& c : cases)
        {
            child->set_RotationSmoothing(c.rotationSmoothing);
            child->set_MovementSmoothing(c.movementSmoothing);
            child->set_SyncedAxes(c.axes);
            child->set_MoveThreshold(-1);
            // The setters used above do not clamp, so validation is run by hand, as the editor
            // would.
            child->OnValidate();
            EXPECT_EQ(c.rotationAfter, child->get_RotationSmoothing()) << c.rotationSmoothing;
            EXPECT_EQ(c.movementAfter, child->get_MovementSmoothing()) << c.movementSmoothing;
            EXPECT_EQ(c.axesAfter, child->get_SyncedAxes()) << c.axes;
            EXPECT_EQ(0.0f, child->get_MoveThreshold());
        }
        // Validating again and again leaves the slot where it was.
        EXPECT_EQ(0u, child->get_ChildSlot());
    }

    TEST_F(NetworkTransformChildTest, TheServerMarksItDirtyPastTheThresholdAndWritesTheLocalState)
    {
        Turret turret = OwnedTurret();
        NetworkTransformChild* barrel = turret.barrel;
        barrel->set_Compression(AngleCompression::Level1);
        // 0.03 moved: the squared distance 0.0009 stays below 0.001.
        NodeOf(turret.barrelObject).localPosition = Vector3{0.03f, 0, 0};
        barrel->FixedUpdate();
        EXPECT_EQ(0u, barrel->get_DirtyBits());
        // The position stays where it was, so the turn alone has to carry the state past the
        // threshold.
        NodeOf(turret.barrelObject).localRotation = Quaternion::Euler(0, 30.6f, 0);
        barrel->FixedUpdate();
        EXPECT_EQ(1u, barrel->get_DirtyBits());

        NetworkWriter* writer = NewWriter();
        // The false asks for an update, not a first state: an update starts with the dirty bits, a
        // first state does not.
        EXPECT_TRUE(barrel->SerializeState(writer, false));
        const Bytes update = Written(writer);
        // One byte of dirty bits, 12 of position and three angles of two bytes: 1 + 12 + 6 = 19.
        ASSERT_EQ(19u, update.size());
        EXPECT_EQ(1, update[0]);
        NetworkReader* reader = ReaderOver(update);
        // Steps over the dirty bits, so that the position is read from its own first byte.
        reader->ReadPackedUInt32();
        EXPECT_EQ(0.03f, reader->ReadVector3().x);
        const Vector3 euler = NetworkTransform::ReadSpin3D(reader, RotationAxes::XYZ, AngleCompression::Level1);
        // 30.6 is truncated, not rounded, which would have given 31.
        EXPECT_EQ(30.0f, euler.y);

        // Written state is the new reference: still, nothing is marked.
        barrel->ClearDirty();
        // Barrel and reference now agree, so this step finds no movement. Without the new
        // reference the old turn would be marked and sent again.
        barrel->FixedUpdate();
        EXPECT_EQ(0u, barrel->get_DirtyBits());
        NetworkWriter* clean = NewWriter();
        // With nothing dirty it returns false but still writes the zero bits, so a reader finds
        // the one byte it expects.
        EXPECT_FALSE(barrel->SerializeState(clean, false));
        EXPECT_EQ(Bytes{0}, Written(clean));
    }

    TEST_F(NetworkTransformChildTest, AClearedTargetStillWritesAWholeBodyAndMovesNothing)
    {
        Turret turret = OwnedTurret();
        NetworkTransformChild* barrel = turret.barrel;
        // Sets the field directly, since the setter would run the validation.
        barrel->m_ChildTarget = nullptr;
        // Both steps have to pass without a target to read or move.
        barrel->FixedUpdate();
        barrel->Update();
        NetworkWriter* writer = NewWriter();
        EXPECT_TRUE(barrel->SerializeState(writer, true));
        // A first state without compression: 12 bytes of position and three 4-byte angles, with no
        // dirty bits ahead. The length does not depend on the target, so a reader stays in step
        // with whatever follows.
        EXPECT_EQ(24u, Written(writer).size());
        Receive(2, NetworkMessageType::LocalChildTransform, ChildState(turret, 0, {1, 2, 3}, {0, 0, 0}));
        // The state is still taken in as the target; there is just no transform to put it on.
        EXPECT_EQ(3.0f, barrel->get_TargetPosition().z);
        EXPECT_EQ(0.0f, NodeOf(turret.barrelObject).localPosition.z);
    }

    TEST_F(NetworkTransformChildTest, TheServerTakesOnlyTheOwnersStateForAnExistingSlot)
    {
        Turret turret = OwnedTurret();
        // Moves the clock on, so that an accepted state's time can be told from the initial 0.
        Advance(1);
        Receive(1, NetworkMessageType::LocalChildTransform, ChildState(turret, 1, {1, 2, 3}, {0, 90, 0}));
        EXPECT_EQ(1u, LinesContaining("owns no objects"));
        // The turret has slots 0 and 1, so 2 is the first one past the end.
        Receive(2, NetworkMessageType::LocalChildTransform, ChildState(turret, 2, {1, 2, 3}, {0, 90, 0}));
        EXPECT_EQ(1u, LinesContaining("slot 2"));
        // 99 is no spawned object's id; the 0 after it is the slot.
        Receive(2, NetworkMessageType::LocalChildTransform, Packed({99, 0}));
        EXPECT_EQ(1u, LinesContaining("for no object"));
        // Owner, object and slot are right here, so the handler gets as far as the body and finds
        // its last angle one byte short. Neither the position, which was complete, nor the time
        // may be taken.
        Bytes cut = ChildState(turret, 1, {4, 4, 4}, {0, 0, 0});
        cut.pop_back();
        Receive(2, NetworkMessageType::LocalChildTransform, cut);
        EXPECT_EQ(0.0f, NodeOf(turret.sightObject).localPosition.x);
        EXPECT_EQ(0.0f, turret.sight->get_LastClientUpdateTime());

        // A dedicated server puts the child where the owner says at once.
        Receive(2, NetworkMessageType::LocalChildTransform, ChildState(turret, 1, {1, 2, 3}, {0, 90, 0}));
        EXPECT_EQ(3.0f, NodeOf(turret.sightObject).localPosition.z);
        EXPECT_NEAR(90.0f, NodeOf(turret.sightObject).localRotation.get_eulerAngles().y, 0.01f);
        // The time is taken from the server's clock; the message carries none.
        EXPECT_EQ(s_Now, turret.sight->get_LastClientUpdateTime());
        // The slot picked the sight, so the barrel must not have moved.
        EXPECT_EQ(0.0f, NodeOf(turret.barrelObject).localPosition.z);

        // The validator refuses; the time is still taken.
        turret.sight->set_MoveValidator3D(ostrel::NewDelegate<ClientMoveValidator3D, &Refuse>());
        // Moves the clock again, so that the time of the refused state differs from that of the
        // accepted one.
        Advance(1);
        Receive(2, NetworkMessageType::LocalChildTransform, ChildState(turret, 1, {11, 0, 0}, {0, 0, 0}));
        // Still the x of the accepted state, not the refused 11.
        EXPECT_EQ(1.0f, NodeOf(turret.sightObject).localPosition.x);
        EXPECT_EQ(s_Now, turret.sight->get_LastClientUpdateTime());
    }

    TEST_F(NetworkTransformChildTest, AServerDrivenObjectTakesNoChildState)
    {
        // Spawned without an owner and with the authority flag off; the log line below shows that
        // the flag is what turned the state away.
        Turret turret = OwnedTurret(false);
        Receive(2, NetworkMessageType::LocalChildTransform, ChildState(turret, 0, {1, 2, 3}, {0, 0, 0}));
        EXPECT_EQ(0.0f, NodeOf(turret.barrelObject).localPosition.x);
        EXPECT_EQ(1u, LinesContaining("local player authority"));
    }

    TEST_F(NetworkTransformChildTest, AHostEasesTheChildByTheFractionEachFixedStep)
    {
        Turret turret = OwnedTurret();
        // A server that is also a client keeps the state as a target to ease towards instead of
        // applying it on arrival.
        turret.object.identity->m_IsClient = true;
        Advance(1);
        Receive(2, NetworkMessageType::LocalChildTransform, ChildState(turret, 0, {8, 0, 0}, {0, 0, 0}));
        // Receiving moved nothing yet; the fixed steps do that.
        EXPECT_EQ(0.0f, NodeOf(turret.barrelObject).localPosition.x);
        turret.barrel->FixedUpdate();
        // The fraction is taken of the gap that remains, and the component starts with one half: 0
        // + (8 - 0) / 2 = 4, then 4 + (8 - 4) / 2 = 6.
        EXPECT_FLOAT_EQ(4.0f, NodeOf(turret.barrelObject).localPosition.x);
        turret.barrel->FixedUpdate();
        EXPECT_FLOAT_EQ(6.0f, NodeOf(turret.barrelObject).localPosition.x);
        // A fraction of 1 closes the whole remaining gap, from 6 to 8, in one step.
        turret.barrel->set_MovementSmoothing(1);
        turret.barrel->FixedUpdate();
        EXPECT_FLOAT_EQ(8.0f, NodeOf(turret.barrelObject).localPosition.x);
    }

    TEST_F(NetworkTransformChildTest, WithoutSyncedAxesTheChildKeepsAUnitRotation)
    {
        Turret turret = OwnedTurret();
        turret.barrel->set_SyncedAxes(int32_t(RotationAxes::None));
        const Quaternion start = turret.barrel->get_TargetRotation3D();
        // The target starts as the identity rotation. Since no angles will arrive to replace it,
        // an all-zero quaternion here would end up on the child.
        EXPECT_EQ(1.0f, start.w);
        Advance(1);
        // Written by hand because ChildState adds three angles; with no axes synchronised the body
        // ends after the position.
        NetworkWriter* writer = NewWriter();
        writer->WritePackedUInt32(turret.object.identity->get_ObjectId().m_Value);
        writer->WritePackedUInt32(0);
        writer->WriteVector3({5, 0, 0});
        Receive(2, NetworkMessageType::LocalChildTransform, Written(writer));
        const Quaternion q = NodeOf(turret.barrelObject).localRotation;
        EXPECT_EQ(5.0f, NodeOf(turret.barrelObject).localPosition.x);
        // The squared length of a rotation has to be 1; an all-zero quaternion would give 0.
        EXPECT_FLOAT_EQ(1.0f, q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    }
}

// The transform state's encodings and the server's handling of an owner's state: who may move an
// object, what a validator may change, and bodies cut short by a peer.
#include <cmath>
#include <set>
#include <string>

#include "Managed/LudexEngine.Networking/NetworkTransform.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkFakeHierarchy.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"
#include "Platform/Ostrel/OstrelApi.h"

using namespace LudexEngine;
using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    namespace
    {
        // Reads the writer's own buffer, which may be longer than what was written, so the
        // position and not the array's length marks the end.
        Bytes WrittenBytes(NetworkWriter* writer)
        {
            ByteArray* bytes = writer->AsArray();
            return Bytes(bytes->Data(), bytes->Data() + writer->get_Position());
        }

        // An angle, the bytes it is written as and the value those bytes read back to, which
        // differs from the angle where the compression loses something.
        struct AngleCase
        {
            float angle;
            int32_t compression;
            Bytes bytes;
            float readBack;
        };
    }

    TEST_F(NetworkTest, AnglesAreFloatsOrWholeDegreesInSixteenBits)
    {
        // Compressed angles are truncated towards zero and stored low byte first: 359.7 gives 359
        // = 0x0167, so 67 01, and -90.9 gives -90 = 0xFFA6, so A6 FF. They read back as signed:
        // 40000 = 0x9C40 becomes 40000 - 65536 = -25536. 1e20 is first held at the largest 32-bit
        // integer, whose low 16 bits are all ones, hence -1. NaN is written as 0.
        const AngleCase cases[] = {
            {359.7f, AngleCompression::None, {0x9A, 0xD9, 0xB3, 0x43}, 359.7f},
            {359.7f, AngleCompression::Level1, {0x67, 0x01}, 359.0f},
            {-90.9f, AngleCompression::Level2, {0xA6, 0xFF}, -90.0f},
            // Outside the 16-bit range the value wraps; past the 32-bit range it saturates first.
            {40000.0f, AngleCompression::Level1, {0x40, 0x9C}, -25536.0f},
            {1e20f, AngleCompression::Level1, {0xFF, 0xFF}, -1.0f},
            {NAN, AngleCompression::Level1, {0x00, 0x00}, 0.0f},
            // An unknown compression writes and reads nothing.
            {12.0f, 7, {}, 0.0f},
        };
        for (const AngleCase& c : cases)
        {
            NetworkWriter* writer = NewWriter();
            NetworkTransform::WriteAngleValue(writer, c.angle, c.compression);
            EXPECT_EQ(c.bytes, WrittenBytes(writer)) << c.angle << " compression " << c.compression;
            // Reads the expected bytes, not the written ones, so that a mistake in writing cannot
            // hide one in reading.
            EXPECT_EQ(c.readBack, NetworkTransform::ReadAngleValue(ReaderOver(c.bytes), c.compression));
        }
    }

    TEST_F(NetworkTest, SpinsSendOnlyTheSelectedAxesInOrder)
    {
        // The three values differ, so a swapped axis would show, and each fits a float exactly, so
        // plain equality will do.
        const Vector3 spin{1.5f, -2.5f, 300.25f};
        const struct
        {
            int32_t axes;
            Vector3 readBack;
        } cases[] = {
            {RotationAxes::None, {0, 0, 0}},
            {RotationAxes::Y, {0, -2.5f, 0}},
            {RotationAxes::XZ, {1.5f, 0, 300.25f}},
            {RotationAxes::XYZ, spin},
        };
        for (const auto& c : cases)
        {
            NetworkWriter* writer = NewWriter();
            NetworkTransform::WriteSpin3D(writer, spin, c.axes, AngleCompression::None);
            NetworkReader* reader = ReaderOver(WrittenBytes(writer));
            const Vector3 read = NetworkTransform::ReadSpin3D(reader, c.axes, AngleCompression::None);
            EXPECT_EQ(c.readBack.x, read.x);
            EXPECT_EQ(c.readBack.y, read.y);
            EXPECT_EQ(c.readBack.z, read.z);
            // The reader has to use up exactly what was written, 0, 4, 8 and 12 bytes for these
            // rows; otherwise the fields that follow in a message would be read from the wrong
            // place.
            EXPECT_EQ(reader->get_Position(), writer->get_Position()) << "axes " << c.axes;
        }
    }

    TEST_F(NetworkTest, StateBodiesHaveTheLengthTheirLayoutGives)
    {
        // A position takes 12 bytes, and a Level1 angle 2: Transform with three axes is 12 + 3 * 2
        // = 18. Rigidbody3D adds a velocity and a spin: 12 + 12 + 2 + 2 = 28. The two Rigidbody2D
        // rows differ by the 4 bytes of an uncompressed angle. A CharacterController reads no spin
        // although the flag is set: 12 + 2 * 4 = 20. Kind None and the unknown kind 9 read
        // nothing.
        const struct
        {
            TransformStateLayout layout;
            uint32_t length;
        } cases[] = {
            {{TransformSyncKind::None, RotationAxes::XYZ, AngleCompression::None, true}, 0},
            {{TransformSyncKind::Transform, RotationAxes::None, AngleCompression::None, false}, 12},
            {{TransformSyncKind::Transform, RotationAxes::XYZ, AngleCompression::Level1, false}, 18},
            {{TransformSyncKind::Rigidbody3D, RotationAxes::Y, AngleCompression::Level1, true}, 28},
            {{TransformSyncKind::Rigidbody2D, RotationAxes::Z, AngleCompression::None, true}, 24},
            {{TransformSyncKind::Rigidbody2D, RotationAxes::None, AngleCompression::None, true}, 20},
            {{TransformSyncKind::CharacterController, RotationAxes::XY, AngleCompression::None, true}, 20},
            {{9, RotationAxes::XYZ, AngleCompression::None, true}, 0},
        };
        // Longer than the longest layout, 28 bytes, so the position afterwards shows what the
        // layout asked for and not where the data ended.
        const Bytes body(40, 0x01);
        for (const auto& c : cases)
        {
            NetworkReader* reader = ReaderOver(body);
            NetworkTransform::ReadStateValues(reader, c.layout);
            EXPECT_EQ(c.length, reader->get_Position()) << "kind " << c.layout.kind << " axes " << c.layout.axes;
            // One byte short raises instead of reading past the body.
            if (c.length != 0)
            {
                // Empty layouts are left out: they have no byte to lose, and the unsigned length
                // less one would wrap to a huge size.
                const std::string raised = Raised([&] {
                    NetworkTransform::ReadStateValues(ReaderOver(Bytes(c.length - 1, 0x01)), c.layout);
                });
                EXPECT_NE(std::string::npos, raised.find("IndexOutOfRangeException")) << raised;
            }
        }
    }

    TEST_F(NetworkTest, AStateBodyReadsBackWhatWasWritten)
    {
        NetworkWriter* writer = NewWriter();
        // Nothing in the body marks its fields, so they must be written in the order in which they
        // are read: position, velocity, angles, spin.
        writer->WriteVector3(Vector3{1, 2, 3});
        NetworkTransform::WriteVelocity3D(writer, Vector3{-4, 5, -6});
        // Whole degrees survive the compression unchanged, so the values can be compared exactly.
        // The z of 30 is not among the axes and is not sent.
        NetworkTransform::WriteSpin3D(writer, Vector3{10, 20, 30}, RotationAxes::XY, AngleCompression::Level2);
        NetworkTransform::WriteSpin3D(writer, Vector3{7, 8, 9}, RotationAxes::XY, AngleCompression::Level2);
        const TransformStateValues values = NetworkTransform::ReadStateValues(ReaderOver(WrittenBytes(writer)),
            TransformStateLayout{TransformSyncKind::Rigidbody3D, RotationAxes::XY, AngleCompression::Level2, true});
        EXPECT_EQ(3.0f, values.position.z);
        EXPECT_EQ(-6.0f, values.velocity.z);
        EXPECT_EQ(20.0f, values.eulerDegrees.y);
        // An axis that was not sent reads as 0.
        EXPECT_EQ(0.0f, values.eulerDegrees.z);
        EXPECT_EQ(8.0f, values.spin3D.y);
    }

    // Gives the tests one object owned by connection 2, a builder for its state message and a
    // validator that counts its calls.
    class NetworkTransformServerTest : public NetworkServerTest
    {
    protected:
        void SetUp() override
        {
            NetworkServerTest::SetUp();
            // The counter is static, because Validate is, so it would otherwise carry over from
            // one test to the next.
            s_Validated = 0;
        }

        // An object owned by connection 2 with a transform component (kind None while it spawns:
        // the fake engine has no transforms to read).
        NetworkTransform* OwnedObject(bool localPlayerAuthority = true)
        {
            // Connection 1 owns nothing and serves as the stranger.
            Connect({1, 2});
            Receive(2, NetworkMessageType::Ready, {});
            m_Object = MakeObject();
            m_Object.identity->set_LocalPlayerAuthority(localPlayerAuthority);
            auto* component = static_cast<NetworkTransform*>(
                ostrel_api_new_object(ostrel::DeclaredClassOf<NetworkTransform>()));
            Engine().Attach(m_Object.gameObject, component);
            component->_ctor();
            // With the authority flag off, the object is spawned without an owner.
            if (localPlayerAuthority)
                EXPECT_TRUE(NetworkServer::SpawnOwnedBy(m_Object.gameObject, ConnectionOf(2)));
            else
                NetworkServer::SpawnOnNetwork(m_Object.gameObject);
            // A kind whose targets are kept without a body to move.
            component->set_SyncKind(TransformSyncKind::Rigidbody3D);
            // With no axes the body ends after the velocity, which is the layout State writes, and
            // no rotation has to be built, for which this suite has no natives.
            component->set_SyncedAxes(RotationAxes::None);
            return component;
        }

        // Message 6: the object id and a position and velocity.
        Bytes State(float x, float velocityX) const
        {
            NetworkWriter* writer = NewWriter();
            // The id comes first, since the server needs it to find the component whose settings
            // give the layout of the rest.
            writer->WritePackedUInt32(m_Object.identity->get_ObjectId().m_Value);
            writer->WriteVector3(Vector3{x, 0, 0});
            writer->WriteVector3(Vector3{velocityX, 0, 0});
            return WrittenBytes(writer);
        }

        // Accepts moves up to x = 10, pulling the velocity down to 1.
        static bool Validate(Vector3& position, Vector3& velocity, Quaternion&)
        {
            // Refused moves count too, so a test can tell that the validator was asked.
            ++s_Validated;
            // Changes the caller's value through the reference, so an accepted move goes on with
            // the lowered velocity: 5 becomes 1, 0 stays 0.
            velocity.x = std::fmin(velocity.x, 1.0f);
            return position.x <= 10;
        }

        ServerObject m_Object{};
        static inline int s_Validated = 0;
    };

    TEST_F(NetworkTransformServerTest, OnlyTheOwnerMovesItsObject)
    {
        NetworkTransform* component = OwnedObject();
        // Moves the clock on, so that the time taken below can be told from the initial 0.
        Advance(2);
        Receive(1, NetworkMessageType::LocalPlayerTransform, State(3, 0));
        EXPECT_EQ(0.0f, component->get_TargetPosition().x);
        // A state from a stranger must not count as an update either.
        EXPECT_EQ(0.0f, component->get_LastClientUpdateTime());
        EXPECT_EQ(1u, LinesContaining("owns no objects"));

        Receive(2, NetworkMessageType::LocalPlayerTransform, State(4, 2));
        EXPECT_EQ(4.0f, component->get_TargetPosition().x);
        EXPECT_EQ(2.0f, component->get_TargetVelocity().x);
        EXPECT_EQ(s_Now, component->get_LastClientUpdateTime());

        // Unknown objects and cut-off bodies change nothing and leave the server running.
        Receive(2, NetworkMessageType::LocalPlayerTransform, Packed({99}));
        // The position, with x = 5, is complete in this body and only the last velocity byte is
        // gone. The target still has to stay at 4: a state is read whole before any of it is
        // stored.
        Bytes cut = State(5, 0);
        cut.resize(cut.size() - 1);
        Receive(2, NetworkMessageType::LocalPlayerTransform, cut);
        EXPECT_EQ(4.0f, component->get_TargetPosition().x);
        // A sound state after the faulty ones shows that the server still handles this
        // connection's messages.
        Receive(2, NetworkMessageType::LocalPlayerTransform, State(6, 0));
        EXPECT_EQ(6.0f, component->get_TargetPosition().x);
    }

    TEST_F(NetworkTransformServerTest, AServerDrivenObjectTakesNoClientState)
    {
        // The object has no owner here, and its flag is off.
        NetworkTransform* component = OwnedObject(false);
        Receive(2, NetworkMessageType::LocalPlayerTransform, State(3, 0));
        EXPECT_EQ(0.0f, component->get_TargetPosition().x);
        EXPECT_EQ(1u, LinesContaining("local player authority"));
    }

    TEST_F(NetworkTransformServerTest, TheValidatorChangesOrRefusesAMove)
    {
        NetworkTransform* component = OwnedObject();
        component->set_MoveValidator3D(ostrel::NewDelegate<ClientMoveValidator3D, &Validate>());
        // x = 8 is within the limit, so the move passes, with its velocity of 5 pulled down to 1.
        Receive(2, NetworkMessageType::LocalPlayerTransform, State(8, 5));
        EXPECT_EQ(8.0f, component->get_TargetPosition().x);
        EXPECT_EQ(1.0f, component->get_TargetVelocity().x);
        // x = 11 is past the limit, so the target keeps the 8 from before.
        Receive(2, NetworkMessageType::LocalPlayerTransform, State(11, 0));
        EXPECT_EQ(8.0f, component->get_TargetPosition().x);
        EXPECT_EQ(2, s_Validated);
    }

    // Rotations turn into quaternions through the engine's natives (and the fixed step is given),
    // registered in a process of the suite's own.
    class NetworkTransformRotationTest : public NetworkTransformServerTest
    {
    protected:
        static void SetUpTestSuite()
        {
            // Asked before the base set-up: afterwards the runtime is running whichever suite
            // started it.
            FakeHierarchy::s_SharedProcess = ostrel_api_is_initialized();
            NetworkTransformServerTest::SetUpTestSuite();
            if (!FakeHierarchy::s_SharedProcess)
            {
                FakeHierarchy::RegisterNatives();
                ostrel_api_add_internal_call("LudexEngine.Time::get_fixedDeltaTime()", (const void*)&FixedStep);
            }
        }
        // A fixed step of 0.02 seconds, in place of the engine's setting.
        static float FixedStep() { return 0.02f; }
        void SetUp() override
        {
            if (FakeHierarchy::s_SharedProcess)
                GTEST_SKIP() << "needs a process of its own (run it through CTest or with --gtest_filter)";
            NetworkTransformServerTest::SetUp();
        }
        void TearDown() override
        {
            // Runs after a skipped SetUp as well, and then there is nothing to take down.
            if (!FakeHierarchy::s_SharedProcess)
                NetworkTransformServerTest::TearDown();
        }
    };

    // A sent spin is read only once the validator accepted the rest, so a refused state may end
    // before it and is still taken in.
    TEST_F(NetworkTransformRotationTest, TheValidatorRunsBeforeTheSpinIsRead)
    {
        NetworkTransform* component = OwnedObject();
        component->set_MoveValidator3D(ostrel::NewDelegate<ClientMoveValidator3D, &Validate>());
        // Set after OwnedObject, which leaves the component with no axes. From here on a body
        // carries a 2-byte angle and a 2-byte spin after the velocity.
        component->set_SyncedAxes(RotationAxes::Y);
        component->set_Compression(AngleCompression::Level1);
        component->set_SendSpin(true);
        Bytes accepted = State(9, 0);
        // Low byte first: 0x005A is an angle of 90 degrees about y and 0x0007 a spin of 7.
        accepted.insert(accepted.end(), {0x5A, 0x00, 0x07, 0x00});
        Receive(2, NetworkMessageType::LocalPlayerTransform, accepted);
        EXPECT_EQ(9.0f, component->get_TargetPosition().x);
        EXPECT_EQ(7.0f, component->m_TargetSpin3D.y);
        Advance(1);
        Bytes refused = State(12, 0);
        // Only the angle is added, so the body ends where the spin should start. The validator
        // refuses x = 12 before that point is reached; reading the spin first would raise instead.
        refused.insert(refused.end(), {0x5A, 0x00});
        Receive(2, NetworkMessageType::LocalPlayerTransform, refused);
        EXPECT_EQ(2, s_Validated);
        EXPECT_EQ(9.0f, component->get_TargetPosition().x);
        // The refused state leaves the target alone but still counts as the owner's latest sign of
        // life.
        EXPECT_EQ(s_Now, component->get_LastClientUpdateTime());
    }

    // A state applied at once leaves no step to ease by, rather than a step divided by no interval.
    TEST_F(NetworkTransformRotationTest, AControllerStateWithoutAnIntervalLeavesNoStep)
    {
        // Awake reads the object's transform: the fake engine has one only with a hierarchy.
        FakeHierarchy hierarchy;
        FakeHierarchy::s_Current = &hierarchy;
        // Clears the pointer however the test ends, also when an ASSERT returns early. Declared
        // after the hierarchy, it is destroyed first, so the pointer does not outlive what it
        // points at.
        struct Unset
        {
            ~Unset() { FakeHierarchy::s_Current = nullptr; }
        } unset;
        NetworkTransform* component = OwnedObject();
        auto* controller = static_cast<PhysicsModule::CharacterController*>(
            ostrel_api_new_object(ostrel::DeclaredClassOf<PhysicsModule::CharacterController>()));
        // Must be attached before Awake, which is where the component looks for its controller.
        Engine().Attach(m_Object.gameObject, controller);
        component->Awake();
        // An ASSERT, since without a controller the rest would not test what it is meant to.
        ASSERT_TRUE(Object::op_Implicit(component->get_Controller()));
        // Replaces the Rigidbody3D kind that OwnedObject chose.
        component->set_SyncKind(TransformSyncKind::CharacterController);
        // With an interval of 0 there is no time to spread the movement over.
        component->set_SendInterval(0);
        // A controller's body with no axes is the position alone, so State, which adds a velocity,
        // does not fit.
        NetworkWriter* writer = NewWriter();
        writer->WritePackedUInt32(m_Object.identity->get_ObjectId().m_Value);
        writer->WriteVector3(Vector3{4, 0, 0});
        Receive(2, NetworkMessageType::LocalPlayerTransform, WrittenBytes(writer));
        EXPECT_EQ(4.0f, component->get_TargetPosition().x);
        const Vector3 step = component->get_ControllerStep();
        // Exactly zero, so neither an infinity nor a NaN from a division by the interval came
        // through.
        EXPECT_EQ(0.0f, step.x);
        EXPECT_EQ(0.0f, step.y);
        EXPECT_EQ(0.0f, step.z);
    }

    TEST_F(NetworkTransformServerTest, SettingsAreClampedOnValidation)
    {
        NetworkTransform* component = OwnedObject();
        // The setters take these values as they are; OnValidate below corrects them.
        component->set_SyncKind(-1);
        component->set_SyncedAxes(8);
        component->set_SendInterval(-1);
        component->set_SnapDistance(-1);
        component->set_MovementSmoothing(NAN);
        component->OnValidate();
        EXPECT_EQ(TransformSyncKind::Transform, component->get_SyncKind());
        EXPECT_EQ(RotationAxes::None, component->get_SyncedAxes());
        EXPECT_EQ(0.0f, component->get_SendInterval());
        // A negative distance becomes 0.01, not 0 as the interval does.
        EXPECT_EQ(0.01f, component->get_SnapDistance());
        // NaN compares false against both bounds, so the clamp passes it through. It equals
        // nothing, itself included, so isnan has to test for it.
        EXPECT_TRUE(std::isnan(component->get_MovementSmoothing()));
    }

    // Scripts reach the settings, the received state and the shared encodings through the class's
    // metadata.
    TEST_F(NetworkTest, TransformSettingsTargetsAndEncodingsAreReachableByScripts)
    {
        // A set, so overloads of one name count once and the check below can expect exactly 1.
        std::set<std::string> names;
        void* iterator = nullptr;
        // The iterator starts as null and is moved on by the call, which returns null after the
        // last method.
        while (OstrelMethod* method = ostrel_api_class_next_method(ostrel::ClassOf<NetworkTransform>(), &iterator))
            names.insert(ostrel_api_method_name(method));
        // The class may have more methods than these; a listed one that is renamed or left out of
        // the metadata fails below under its own name.
        const char* const expected[] = {"get_SyncKind", "set_SyncKind", "get_SendInterval", "set_SendInterval",
            "get_SyncedAxes", "set_SyncedAxes", "get_Compression", "set_Compression", "get_SendSpin", "set_SendSpin",
            "get_MoveThreshold", "set_MoveThreshold", "get_SpeedChangeThreshold", "set_SpeedChangeThreshold",
            "get_SnapDistance", "set_SnapDistance", "get_RotationSmoothing", "set_RotationSmoothing",
            "get_MovementSmoothing", "set_MovementSmoothing", "get_MoveValidator3D", "set_MoveValidator3D",
            "get_MoveValidator2D", "set_MoveValidator2D", "get_OnGround", "set_OnGround", "get_Body2D", "get_Body3D",
            "get_Controller", "get_TargetPosition", "get_TargetVelocity", "get_TargetRotation3D",
            "get_TargetRotation2D", "get_LastClientUpdateTime", "WriteRotation2D", "ReadRotation2D", "WriteSpin2D",
            "ReadSpin2D"};
        for (const char* name : expected)
            EXPECT_EQ(1u, names.count(name)) << name;
    }
}

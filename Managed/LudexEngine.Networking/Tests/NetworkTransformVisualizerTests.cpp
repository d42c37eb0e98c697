// The transform visualiser: its marker following the received target, the lines it draws after
// rendering, the peers that drop the marker, and the shared line material; and the transform
// component's 3-D body on a dedicated server (the owner's state applied and relayed) and on a client
// (eased toward the received state).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Managed/LudexEngine.Networking/NetworkTransformVisualizer.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkFakeHierarchy.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

using namespace LudexEngine;
using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    namespace
    {
        // The fakes are plain functions called by the runtime with no user data, so they reach the
        // running test through statics. This one points at the fixture's m_Drawn from SetUp until
        // TearDown.
        std::vector<std::string>* s_Drawn = nullptr;
        LudexEngine::Shader* s_FoundShader = nullptr;

        // All drawing and material fakes append to one list, so a test can compare the order
        // between different kinds of call. A call that arrives while no test is set up is dropped.
        void Drawn(const std::string& call)
        {
            if (s_Drawn != nullptr)
                s_Drawn->push_back(call);
        }
        // Joins the values with single spaces at two decimals, so {1, 2, 0} becomes "1.00 2.00
        // 0.00". Rounding to text lets the tests compare computed floats as exact strings:
        // 0.70710678 reads "0.71".
        std::string Numbers(std::initializer_list<float> values)
        {
            std::string text;
            for (float value : values)
            {
                char number[32];
                // Adding 0.0f turns a negative zero into a positive one; without it a rotated
                // vector could print "-0.00" and miss an expected "0.00". The separator is left
                // out while the text is still empty.
                std::snprintf(number, sizeof(number), "%s%.2f", text.empty() ? "" : " ", value + 0.0f);
                text += number;
            }
            return text;
        }
        void VisualizerGLBegin(int32_t mode)
        {
            Drawn("begin " + std::to_string(mode));
        }
        void VisualizerGLVertex(float x, float y, float z)
        {
            Drawn("vertex " + Numbers({x, y, z}));
        }
        void VisualizerGLColor(float r, float g, float b, float a)
        {
            Drawn("color " + Numbers({r, g, b, a}));
        }
        void VisualizerGLEnd()
        {
            Drawn("end");
        }
        // Reports the pass as set, so the caller goes on to draw. The entry carries the pass
        // number but not the material.
        uint8_t VisualizerSetPass(Material*, int32_t pass)
        {
            Drawn("pass " + std::to_string(pass));
            return 1;
        }
        // Finds only the shaders the player's bundle carries, as the engine's look-up does.
        LudexEngine::Shader* VisualizerShaderFind(System::String* name)
        {
            // The name is checked against the built-in shader table before the test's shader is
            // handed out, so asking for a name outside the table gives null even while
            // s_FoundShader is set. A test sets s_FoundShader to null to act as if the shader were
            // missing.
            const std::string wanted = NetTextOf(name);
            for (int kind = 0; kind < kBuiltinShaderKindCount; ++kind)
                if (wanted == GetBuiltinShaderInfo(static_cast<BuiltinShaderKind>(kind)).shaderName)
                    return s_FoundShader;
            return nullptr;
        }
        // Stands in for the native constructor by binding the material in the fake engine. It logs
        // nothing, so the first entry of a newly made material comes from its hide flags.
        void VisualizerCreateWithShader(Material* material, LudexEngine::Shader*)
        {
            Engine().Bind(material);
        }
        // Each property name gets the same id, so an entry such as "float 7 0.00" shows that a
        // property was set to zero, not which one.
        int32_t VisualizerPropertyToID(System::String*)
        {
            return 7;
        }
        void VisualizerSetFloat(Material*, int32_t id, float value)
        {
            Drawn("float " + std::to_string(id) + " " + Numbers({value}));
        }
        void VisualizerSetHideFlags(Object*, int32_t flags)
        {
            Drawn("hide " + std::to_string(flags));
        }
        // The transform comes from the hierarchy of the running test, so s_Current has to be set
        // before a script asks for a transform.
        Transform* VisualizerGameObjectTransform(GameObject* self)
        {
            return FakeHierarchy::s_Current->TransformOf(self);
        }

        // The 3-D bodies' state and the calls that moved them.
        struct FakeBody3D
        {
            Vector3 position{}, velocity{}, spin{};
            Quaternion rotation{0, 0, 0, 1};
            // Position, move, velocity and turn calls leave an entry here. BodySetSpin and
            // BodySetRotation change the state silently, so an expectation on this list says
            // nothing about them.
            std::vector<std::string> moves;
        };
        std::map<PhysicsModule::Rigidbody*, FakeBody3D>* s_Bodies = nullptr;
        // The map's operator[] makes an entry on first use, so a body that no test has described
        // starts at the origin, at rest and unrotated. The snap test measures its first distance
        // from that origin.
        FakeBody3D& BodyOf(PhysicsModule::Rigidbody* body)
        {
            return (*s_Bodies)[body];
        }
        // The _Injected internal calls pass structs by address in both directions, so the getters
        // write through out instead of returning a value.
        void BodyGetPosition(PhysicsModule::Rigidbody* b, Vector3* out)
        {
            *out = BodyOf(b).position;
        }
        // Setting the position and moving to it end in the same state here. The first word of the
        // entry is what tells a body placed at once ("position") from one moved through the
        // physics call ("move").
        void BodySetPosition(PhysicsModule::Rigidbody* b, Vector3* value)
        {
            BodyOf(b).position = *value;
            BodyOf(b).moves.push_back("position " + Numbers({value->x, value->y, value->z}));
        }
        void BodyMovePosition(PhysicsModule::Rigidbody* b, Vector3* value)
        {
            BodyOf(b).position = *value;
            BodyOf(b).moves.push_back("move " + Numbers({value->x, value->y, value->z}));
        }
        void BodyGetVelocity(PhysicsModule::Rigidbody* b, Vector3* out)
        {
            *out = BodyOf(b).velocity;
        }
        void BodySetVelocity(PhysicsModule::Rigidbody* b, Vector3* value)
        {
            BodyOf(b).velocity = *value;
            BodyOf(b).moves.push_back("velocity " + Numbers({value->x, value->y, value->z}));
        }
        void BodyGetSpin(PhysicsModule::Rigidbody* b, Vector3* out)
        {
            *out = BodyOf(b).spin;
        }
        void BodySetSpin(PhysicsModule::Rigidbody* b, Vector3* value)
        {
            BodyOf(b).spin = *value;
        }
        void BodyGetRotation(PhysicsModule::Rigidbody* b, Quaternion* out)
        {
            *out = BodyOf(b).rotation;
        }
        void BodySetRotation(PhysicsModule::Rigidbody* b, Quaternion* value)
        {
            BodyOf(b).rotation = *value;
        }
        // The entry lists x, y, z and w, so 90 degrees about Y reads "turn 0.00 0.71 0.00 0.71".
        void BodyMoveRotation(PhysicsModule::Rigidbody* b, Quaternion* value)
        {
            BodyOf(b).rotation = *value;
            BodyOf(b).moves.push_back("turn " + Numbers({value->x, value->y, value->z, value->w}));
        }
        float FixedStep()
        {
            return 0.02f;
        }

        // The runtime's table takes untyped pointers, so nothing checks a fake's parameters
        // against the managed signature in its name. Whoever changes one has to change the other.
        template<typename F>
        void RegisterVisualizerFake(const char* name, F function)
        {
            ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(function));
        }
    }

    // Holds one watched object that carries a NetworkTransform and its visualiser, with the fake
    // hierarchy, body map and call log that the native fakes write to. The tests set the transform
    // component's state, call the script callbacks by hand and then compare the log or the
    // marker's node.
    class NetworkTransformVisualizerTest : public NetworkServerTest
    {
    protected:
        static void SetUpTestSuite()
        {
            // Asked before the base set-up: a runtime that is already up at this point was started
            // by an earlier suite in the same process.
            FakeHierarchy::s_SharedProcess = ostrel_api_is_initialized();
            NetworkServerTest::SetUpTestSuite();
            // In a shared process none of the fakes below are registered, and SetUp skips each
            // test of the suite for the same reason.
            if (FakeHierarchy::s_SharedProcess)
                return;
            FakeHierarchy::RegisterNatives();
            RegisterVisualizerFake("LudexEngine.GameObject::get_transform()", &VisualizerGameObjectTransform);
            RegisterVisualizerFake("LudexEngine.GL::Begin(System.Int32)", &VisualizerGLBegin);
            RegisterVisualizerFake("LudexEngine.GL::Vertex3(System.Single,System.Single,System.Single)",
                &VisualizerGLVertex);
            RegisterVisualizerFake(
                "LudexEngine.GL::ImmediateColor(System.Single,System.Single,System.Single,System.Single)",
                &VisualizerGLColor);
            RegisterVisualizerFake("LudexEngine.GL::End()", &VisualizerGLEnd);
            RegisterVisualizerFake("LudexEngine.Material::SetPass(System.Int32)", &VisualizerSetPass);
            RegisterVisualizerFake("LudexEngine.Shader::Find(System.String)", &VisualizerShaderFind);
            RegisterVisualizerFake("LudexEngine.Material::CreateWithShader(LudexEngine.Material,LudexEngine.Shader)",
                &VisualizerCreateWithShader);
            RegisterVisualizerFake("LudexEngine.Shader::PropertyToID(System.String)", &VisualizerPropertyToID);
            RegisterVisualizerFake("LudexEngine.Material::SetFloatImpl(System.Int32,System.Single)",
                &VisualizerSetFloat);
            RegisterVisualizerFake("LudexEngine.Object::set_hideFlags(LudexEngine.HideFlags)", &VisualizerSetHideFlags);
            // Functions of different types fit into one table only after the cast to an untyped
            // pointer. An instance call receives its object first, which is why the body fakes
            // begin with the Rigidbody although the names don't list it.
            const std::pair<const char*, const void*> bodyCalls[] = {
                {"LudexEngine.Rigidbody::get_position_Injected(LudexEngine.Vector3&)", (const void*)&BodyGetPosition},
                {"LudexEngine.Rigidbody::set_position_Injected(LudexEngine.Vector3&)", (const void*)&BodySetPosition},
                {"LudexEngine.Rigidbody::MovePosition_Injected(LudexEngine.Vector3&)", (const void*)&BodyMovePosition},
                {"LudexEngine.Rigidbody::get_velocity_Injected(LudexEngine.Vector3&)", (const void*)&BodyGetVelocity},
                {"LudexEngine.Rigidbody::set_velocity_Injected(LudexEngine.Vector3&)", (const void*)&BodySetVelocity},
                {"LudexEngine.Rigidbody::get_angularVelocity_Injected(LudexEngine.Vector3&)",
                    (const void*)&BodyGetSpin},
                {"LudexEngine.Rigidbody::set_angularVelocity_Injected(LudexEngine.Vector3&)",
                    (const void*)&BodySetSpin},
                {"LudexEngine.Rigidbody::get_rotation_Injected(LudexEngine.Quaternion&)",
                    (const void*)&BodyGetRotation},
                {"LudexEngine.Rigidbody::set_rotation_Injected(LudexEngine.Quaternion&)",
                    (const void*)&BodySetRotation},
                {"LudexEngine.Rigidbody::MoveRotation_Injected(LudexEngine.Quaternion&)",
                    (const void*)&BodyMoveRotation},
                {"LudexEngine.Time::get_fixedDeltaTime()", (const void*)&FixedStep},
            };
            for (const auto& call : bodyCalls)
                ostrel_api_add_internal_call(call.first, call.second);
        }
        void SetUp() override
        {
            // The skip returns before the base SetUp has run. GoogleTest still calls TearDown
            // afterwards, so TearDown tests the same flag and leaves early too.
            if (FakeHierarchy::s_SharedProcess)
                GTEST_SKIP() << "needs a process of its own (run it through CTest or with --gtest_filter)";
            NetworkServerTest::SetUp();
            // The statics are set before any object is made, so a native call during construction
            // already finds this test's state.
            FakeHierarchy::s_Current = &m_Hierarchy;
            s_Drawn = &m_Drawn;
            s_Bodies = &m_Bodies;
            s_FoundShader = CoreModuleTests::NewBound<LudexEngine::Shader>();
            // The material is static and would outlive the test that made it. Starting from null
            // lets each test see the creation calls, or the failed shader look-up, for itself.
            NetworkTransformVisualizer::s_SharedLineMaterial = nullptr;
            m_Object = MakeObject();
            m_Sync = Add<NetworkTransform>();
            m_Visualizer = Add<NetworkTransformVisualizer>();
            m_Marker = CoreModuleTests::NewBound<GameObject>();
            // Cloning the prefab hands back this object, so a test knows the marker's address in
            // advance and can look up its node.
            Engine().cloneResult = m_Marker;
            m_Visualizer->set_MarkerPrefab(CoreModuleTests::NewBound<GameObject>());
            // This is the starting point "1.00 2.00 0.00" of every line the tests expect.
            m_Hierarchy.NodeOf(m_Object.gameObject).localPosition = Vector3{1, 2, 0};
        }
        void TearDown() override
        {
            if (FakeHierarchy::s_SharedProcess)
                return;
            NetworkTransformVisualizer::s_SharedLineMaterial = nullptr;
            Engine().cloneResult = nullptr;
            // The base tear-down runs while the fakes still have their state. The statics are
            // cleared after it, because they point at members that die with the fixture.
            NetworkServerTest::TearDown();
            FakeHierarchy::s_Current = nullptr;
            s_Drawn = nullptr;
            s_Bodies = nullptr;
            s_FoundShader = nullptr;
        }

        // Allocation and construction are separate steps in the runtime. That leaves room to
        // attach the component to the game object before its constructor runs.
        template<typename T>
        T* Add()
        {
            auto* component = static_cast<T*>(ostrel_api_new_object(ostrel::DeclaredClassOf<T>()));
            Engine().Attach(m_Object.gameObject, component);
            component->_ctor();
            return component;
        }
        // A client's copy that has received a state: target (4, 6) turned 90 degrees.
        void ReceivedOnClient(bool withBody2D)
        {
            m_Object.identity->m_IsClient = true;
            NetworkClient::Active = true;
            m_Visualizer->OnBeforeClientStart();
            m_Visualizer->OnClientStart();
            // The received state is written straight into the fields, with no message
            // deserialised. The angle is set even without a 2-D body, which later shows that the
            // angle has no effect until such a body exists.
            m_Sync->m_TargetPosition = Vector3{4, 6, 0};
            m_Sync->m_TargetRotation2D = 90;
            m_Sync->m_LastClientUpdateTime = 1;
            if (withBody2D)
                m_Sync->m_Body2D = CoreModuleTests::NewBound<Physics2DModule::Rigidbody2D>();
        }
        // The calls for one line: mode 1, one colour, two vertices and the end. Setting the
        // material pass is not among them, since it comes once ahead of all the lines.
        static std::vector<std::string> Line(const std::string& color, const std::string& from, const std::string& to)
        {
            return {"begin 1", "color " + color, "vertex " + from, "vertex " + to, "end"};
        }

        // The watched object gets a 3-D body synchronised with its Y rotation.
        PhysicsModule::Rigidbody* WithBody3D()
        {
            auto* body = CoreModuleTests::NewBound<PhysicsModule::Rigidbody>();
            m_Sync->m_Body3D = body;
            m_Sync->set_SyncKind(TransformSyncKind::Rigidbody3D);
            // With Y as the one synchronised axis the rotation travels as a single float, which is
            // the layout BodyState writes.
            m_Sync->set_SyncedAxes(RotationAxes::Y);
            return body;
        }
        // The bytes of a body's state without a leading dirty mask: position, velocity, yaw in
        // degrees. A test that needs the object id or the mask puts it in front.
        static Bytes BodyState(Vector3 position, Vector3 velocity, float yawDegrees)
        {
            NetworkWriter* writer = NewWriter();
            writer->WriteVector3(position);
            writer->WriteVector3(velocity);
            writer->WriteSingle(yawDegrees);
            return Written(writer);
        }

        FakeHierarchy m_Hierarchy;
        std::map<PhysicsModule::Rigidbody*, FakeBody3D> m_Bodies;
        std::vector<std::string> m_Drawn;
        ServerObject m_Object{};
        NetworkTransform* m_Sync = nullptr;
        NetworkTransformVisualizer* m_Visualizer = nullptr;
        GameObject* m_Marker = nullptr;
    };

    TEST_F(NetworkTransformVisualizerTest, APlainTransformGetsThePositionLineOnly)
    {
        ReceivedOnClient(false);
        EXPECT_EQ(m_Marker, m_Visualizer->get_MarkerInstance());
        EXPECT_EQ(m_Sync, m_Visualizer->get_WatchedTransformSync());
        // The material was made once, hidden, its depth property off.
        EXPECT_EQ((std::vector<std::string>{"hide 61", "float 7 0.00"}), m_Drawn);
        // Drops the creation entries so that the next comparison starts at the render call.
        m_Drawn.clear();
        m_Visualizer->FixedUpdate();
        const FakeHierarchy::Node& marker = m_Hierarchy.NodeOf(m_Marker);
        EXPECT_EQ(4.0f, marker.localPosition.x);
        EXPECT_EQ(1.0f, marker.localRotation.w) << "no body: the identity rotation";
        m_Visualizer->OnRenderObject();
        std::vector<std::string> expected{"pass 0"};
        for (const std::string& call : Line("1.00 1.00 1.00 1.00", "1.00 2.00 0.00", "4.00 6.00 0.00"))
            expected.push_back(call);
        EXPECT_EQ(expected, m_Drawn);
    }

    TEST_F(NetworkTransformVisualizerTest, ATwoDimensionalBodyTurnsTheMarkerAndDrawsBothDirections)
    {
        ReceivedOnClient(true);
        m_Visualizer->FixedUpdate();
        const Quaternion turned = m_Hierarchy.NodeOf(m_Marker).localRotation;
        // A turn of 90 degrees about Z has the half angle 45, and sin 45 = cos 45 = 0.7071 in z
        // and w.
        EXPECT_NEAR(0.7071f, turned.z, 1e-3f);
        EXPECT_NEAR(0.7071f, turned.w, 1e-3f);
        m_Drawn.clear();
        m_Visualizer->OnRenderObject();
        // All three lines start at the object's (1, 2, 0). White runs to the target. Yellow is one
        // unit along the object's own X axis, to (2, 2, 0). Green is the same axis turned by the
        // target's 90 degrees, (0, 1, 0), which ends at (1, 3, 0).
        std::vector<std::string> expected{"pass 0"};
        for (const auto& line : {Line("1.00 1.00 1.00 1.00", "1.00 2.00 0.00", "4.00 6.00 0.00"),
                 Line("1.00 0.92 0.02 1.00", "1.00 2.00 0.00", "2.00 2.00 0.00"),
                 Line("0.00 1.00 0.00 1.00", "1.00 2.00 0.00", "1.00 3.00 0.00")})
            expected.insert(expected.end(), line.begin(), line.end());
        EXPECT_EQ(expected, m_Drawn);

        // A turn within the tolerance of none draws no direction lines.
        m_Sync->m_TargetRotation2D = 0.01f;
        m_Drawn.clear();
        m_Visualizer->OnRenderObject();
        // One pass and the five calls of the position line make 6; with the direction lines it
        // would be 16.
        EXPECT_EQ(6u, m_Drawn.size());
    }

    TEST_F(NetworkTransformVisualizerTest, TheServerAndTheOwnerDropTheMarker)
    {
        const struct
        {
            bool server;
            bool ownerDriven;
            bool dropped;
        } cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
        for (const auto& c : cases)
        {
            // Cleared in each round, so a "Destroy(" found below belongs to this round's marker.
            Engine().calls.clear();
            m_Object.identity->m_IsServer = c.server;
            m_Object.identity->m_LocalPlayerAuthority = c.ownerDriven;
            // The marker is made anew because the round before may have dropped it. DropOwnMarker
            // then decides from the identity's flags, and a plain client keeps its marker.
            m_Visualizer->CreateMarker();
            m_Visualizer->DropOwnMarker();
            EXPECT_EQ(c.dropped, Engine().Joined().find("Destroy(") != std::string::npos)
                << "server " << c.server << " owner-driven " << c.ownerDriven;
        }
        // Nothing received yet: no lines.
        m_Object.identity->m_IsServer = false;
        m_Object.identity->m_LocalPlayerAuthority = false;
        m_Drawn.clear();
        m_Visualizer->OnRenderObject();
        EXPECT_TRUE(m_Drawn.empty());
        // Going away takes the marker along.
        Engine().calls.clear();
        m_Visualizer->OnDestroy();
        EXPECT_NE(std::string::npos, Engine().Joined().find("Destroy("));
    }

    TEST_F(NetworkTransformVisualizerTest, WithoutTheShaderTheMarkerStillMovesAndLaterCallsTryAgain)
    {
        // Has to come before the client start, which is where the material is first tried.
        s_FoundShader = nullptr;
        Lines().clear();
        ReceivedOnClient(false);
        ASSERT_EQ(1u, Lines().size());
        EXPECT_EQ(0u, Lines()[0].rfind("warning:", 0));
        m_Visualizer->FixedUpdate();
        EXPECT_EQ(4.0f, m_Hierarchy.NodeOf(m_Marker).localPosition.x);
        m_Visualizer->OnRenderObject();
        EXPECT_TRUE(m_Drawn.empty());
        s_FoundShader = CoreModuleTests::NewBound<LudexEngine::Shader>();
        // The failed look-up was not remembered: once the shader can be found, the same call makes
        // the material.
        NetworkTransformVisualizer::EnsureLineMaterial();
        EXPECT_NE(nullptr, NetworkTransformVisualizer::get_SharedLineMaterial());
    }
}

namespace NetworkTests
{
    TEST_F(NetworkTransformVisualizerTest, AThreeDimensionalBodyTurnsTheMarkerUnlessATwoDimensionalOneIsThere)
    {
        ReceivedOnClient(false);
        WithBody3D();
        // 90 degrees about Y, so y and w hold 0.7071.
        m_Sync->m_TargetRotation3D = Quaternion{0, 0.70710678f, 0, 0.70710678f};
        m_Visualizer->FixedUpdate();
        EXPECT_NEAR(0.7071f, m_Hierarchy.NodeOf(m_Marker).localRotation.y, 1e-3f);
        m_Drawn.clear();
        m_Visualizer->OnRenderObject();
        // White and yellow match the 2-D case. Green differs: the X axis turned 90 degrees about Y
        // points to (0, 0, -1), so from (1, 2, 0) the line ends at (1, 2, -1).
        std::vector<std::string> expected{"pass 0"};
        for (const auto& line : {Line("1.00 1.00 1.00 1.00", "1.00 2.00 0.00", "4.00 6.00 0.00"),
                 Line("1.00 0.92 0.02 1.00", "1.00 2.00 0.00", "2.00 2.00 0.00"),
                 Line("0.00 1.00 0.00 1.00", "1.00 2.00 0.00", "1.00 2.00 -1.00")})
            expected.insert(expected.end(), line.begin(), line.end());
        EXPECT_EQ(expected, m_Drawn);

        // The 3-D body and its target stay in place. The 2-D angle of 90 left by ReceivedOnClient
        // now wins, so the turn moves from y to z.
        m_Sync->m_Body2D = CoreModuleTests::NewBound<Physics2DModule::Rigidbody2D>();
        m_Visualizer->FixedUpdate();
        EXPECT_NEAR(0.7071f, m_Hierarchy.NodeOf(m_Marker).localRotation.z, 1e-3f) << "the 2-D angle decides";
        EXPECT_NEAR(0.0f, m_Hierarchy.NodeOf(m_Marker).localRotation.y, 1e-3f);
    }

    TEST_F(NetworkTransformVisualizerTest, ADedicatedServerMovesTheOwnersBodyAtOnceAndRelaysItsState)
    {
        Connect({2});
        Receive(2, NetworkMessageType::Ready, {});
        m_Object.identity->set_LocalPlayerAuthority(true);
        ASSERT_TRUE(NetworkServer::SpawnOwnedBy(m_Object.gameObject, ConnectionOf(2)));
        PhysicsModule::Rigidbody* body = WithBody3D();
        Advance(2);
        // The owner's message is the packed object id followed by the state.
        Bytes message = Packed({m_Object.identity->get_ObjectId().m_Value});
        const Bytes state = BodyState(Vector3{3, 0, 1}, Vector3{2, 0, 0}, 90);
        message.insert(message.end(), state.begin(), state.end());
        Receive(2, NetworkMessageType::LocalPlayerTransform, message);
        // The entries appear during Receive, with no FixedUpdate in between. They are moves and
        // turns, so the body goes through the physics calls and is not placed with "position".
        EXPECT_EQ(
            (std::vector<std::string>{"move 3.00 0.00 1.00", "turn 0.00 0.71 0.00 0.71", "velocity 2.00 0.00 0.00"}),
            m_Bodies[body].moves);

        // The update relays the owner's state, not a reading of the body.
        m_Bodies[body].position = Vector3{9, 9, 9};
        // Gives the update something to send. The body was put at (9, 9, 9) first, so a state read
        // from the body would differ from the owner's bytes.
        m_Sync->MarkDirty(1);
        NetworkWriter* writer = NewWriter();
        EXPECT_TRUE(m_Sync->SerializeState(writer, false));
        // An update that is not the initial state begins with the dirty mask, here the single byte
        // 1.
        Bytes expected{1};
        expected.insert(expected.end(), state.begin(), state.end());
        EXPECT_EQ(Hex(expected), Hex(Written(writer)));
    }

    TEST_F(NetworkTransformVisualizerTest, AClientsBodySnapsWhenFarAndIsEasedTowardTheStateOtherwise)
    {
        ReceivedOnClient(false);
        PhysicsModule::Rigidbody* body = WithBody3D();
        // Without a rotation axis the state is just position and velocity, which is what this test
        // writes.
        m_Sync->set_SyncedAxes(RotationAxes::None);
        // The numbers keep the result easy to work out: distances above 5 snap, and a smoothing of
        // 1 leaves the easing speed unscaled.
        m_Sync->set_SendInterval(0.1f);
        m_Sync->set_SnapDistance(5);
        m_Sync->set_MovementSmoothing(1);
        m_Sync->set_RotationSmoothing(0);
        Advance(2);
        NetworkWriter* writer = NewWriter();
        writer->WriteVector3(Vector3{20, 0, 0});
        writer->WriteVector3(Vector3{1, 0, 0});
        // The initial state carries no dirty mask. The body starts at the origin, so 20 is beyond
        // the snap distance of 5.
        m_Sync->DeserializeState(ReaderOver(Written(writer)), true);
        EXPECT_EQ((std::vector<std::string>{"position 20.00 0.00 0.00", "velocity 1.00 0.00 0.00"}),
            m_Bodies[body].moves)
            << "farther than the snap distance: placed at once";

        m_Bodies[body].moves.clear();
        writer = NewWriter();
        // A later update starts with the mask. Its position 21 is 1 away from the body at 20, well
        // inside the snap distance.
        writer->WritePackedUInt32(1);
        writer->WriteVector3(Vector3{21, 0, 0});
        writer->WriteVector3(Vector3{0, 0, 0});
        m_Sync->DeserializeState(ReaderOver(Written(writer)), false);
        EXPECT_TRUE(m_Bodies[body].moves.empty()) << "near: left to the fixed step";
        m_Sync->FixedUpdate();
        // 1 unit over the send interval of 0.1 gives a speed of 10 along X. The zero velocity in
        // the message is not what the body receives.
        EXPECT_EQ((std::vector<std::string>{"velocity 10.00 0.00 0.00"}), m_Bodies[body].moves)
            << "the distance over one send interval";
    }
}

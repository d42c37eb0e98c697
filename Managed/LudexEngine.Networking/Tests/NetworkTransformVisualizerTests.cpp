// The transform visualiser: its marker following the received target, the lines it draws after
// rendering, the peers that drop the marker, and the shared line material.
#include <cstdio>
#include <string>
#include <vector>

#include "Managed/LudexEngine.Networking/NetworkTransformVisualizer.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkFakeHierarchy.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"

using namespace LudexEngine;
using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    namespace
    {
        std::vector<std::string>* s_Drawn = nullptr;
        Shader* s_FoundShader = nullptr;

        void Drawn(const std::string& call)
        {
            if (s_Drawn != nullptr)
                s_Drawn->push_back(call);
        }
        std::string Numbers(std::initializer_list<float> values)
        {
            std::string text;
            for (float value : values)
            {
                char number[32];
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
        uint8_t VisualizerSetPass(Material*, int32_t pass)
        {
            Drawn("pass " + std::to_string(pass));
            return 1;
        }
        Shader* VisualizerShaderFind(System::String*)
        {
            return s_FoundShader;
        }
        void VisualizerCreateWithShader(Material* material, Shader*)
        {
            Engine().Bind(material);
        }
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
        Transform* VisualizerGameObjectTransform(GameObject* self)
        {
            return FakeHierarchy::s_Current->TransformOf(self);
        }

        template<typename F>
        void RegisterVisualizerFake(const char* name, F function)
        {
            ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(function));
        }
    }

    class NetworkTransformVisualizerTest : public NetworkServerTest
    {
    protected:
        static void SetUpTestSuite()
        {
            FakeHierarchy::s_SharedProcess = ostrel_api_is_initialized();
            NetworkServerTest::SetUpTestSuite();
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
        }
        void SetUp() override
        {
            if (FakeHierarchy::s_SharedProcess)
                GTEST_SKIP() << "needs a process of its own (run it through CTest or with --gtest_filter)";
            NetworkServerTest::SetUp();
            FakeHierarchy::s_Current = &m_Hierarchy;
            s_Drawn = &m_Drawn;
            s_FoundShader = CoreModuleTests::NewBound<Shader>();
            NetworkTransformVisualizer::s_SharedLineMaterial = nullptr;
            m_Object = MakeObject();
            m_Sync = Add<NetworkTransform>();
            m_Visualizer = Add<NetworkTransformVisualizer>();
            m_Marker = CoreModuleTests::NewBound<GameObject>();
            Engine().cloneResult = m_Marker;
            m_Visualizer->set_MarkerPrefab(CoreModuleTests::NewBound<GameObject>());
            m_Hierarchy.NodeOf(m_Object.gameObject).localPosition = Vector3{1, 2, 0};
        }
        void TearDown() override
        {
            if (FakeHierarchy::s_SharedProcess)
                return;
            NetworkTransformVisualizer::s_SharedLineMaterial = nullptr;
            Engine().cloneResult = nullptr;
            NetworkServerTest::TearDown();
            FakeHierarchy::s_Current = nullptr;
            s_Drawn = nullptr;
            s_FoundShader = nullptr;
        }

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
            m_Sync->m_TargetPosition = Vector3{4, 6, 0};
            m_Sync->m_TargetRotation2D = 90;
            m_Sync->m_LastClientUpdateTime = 1;
            if (withBody2D)
                m_Sync->m_Body2D = CoreModuleTests::NewBound<Physics2DModule::Rigidbody2D>();
        }
        static std::vector<std::string> Line(const std::string& color, const std::string& from, const std::string& to)
        {
            return {"begin 1", "color " + color, "vertex " + from, "vertex " + to, "end"};
        }

        FakeHierarchy m_Hierarchy;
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
        EXPECT_NEAR(0.7071f, turned.z, 1e-3f);
        EXPECT_NEAR(0.7071f, turned.w, 1e-3f);
        m_Drawn.clear();
        m_Visualizer->OnRenderObject();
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
            Engine().calls.clear();
            m_Object.identity->m_IsServer = c.server;
            m_Object.identity->m_LocalPlayerAuthority = c.ownerDriven;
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
        s_FoundShader = nullptr;
        Lines().clear();
        ReceivedOnClient(false);
        ASSERT_EQ(1u, Lines().size());
        EXPECT_EQ(0u, Lines()[0].rfind("warning:", 0));
        m_Visualizer->FixedUpdate();
        EXPECT_EQ(4.0f, m_Hierarchy.NodeOf(m_Marker).localPosition.x);
        m_Visualizer->OnRenderObject();
        EXPECT_TRUE(m_Drawn.empty());
        s_FoundShader = CoreModuleTests::NewBound<Shader>();
        NetworkTransformVisualizer::EnsureLineMaterial();
        EXPECT_NE(nullptr, NetworkTransformVisualizer::get_SharedLineMaterial());
    }
}

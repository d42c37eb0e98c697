// A server and a client manager in one process over the real transport on 127.0.0.1, the client's
// through a seeded lossy proxy: the server turns and moves a turret's barrel, and the client's copy of
// the barrel follows within what the whole-degree angle compression loses.
#include <cmath>
#include <memory>

#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/NetworkCrc.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkTransformChild.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkFakeHierarchy.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"
#include "Testing/LossyUdpProxy.h"

using namespace LudexEngine;
using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    namespace
    {
        // Stands in for the engine's setter, registered below. The value is ignored.
        void ChildLoopbackRunInBackground(uint8_t) {}

        // Runs its test only in a process where the runtime was not yet started. Elsewhere SetUp
        // skips, and neither the hierarchy nor the loopback run is touched.
        class NetworkTransformChildLoopbackConcurrent : public NetworkTest
        {
        protected:
            static void SetUpTestSuite()
            {
                // Asked before the base set-up, which makes a managed object and so needs the
                // runtime running. Asked afterwards, the answer would be true and the test would
                // be skipped everywhere.
                FakeHierarchy::s_SharedProcess = ostrel_api_is_initialized();
                NetworkTest::SetUpTestSuite();
                if (FakeHierarchy::s_SharedProcess)
                    return;
                FakeHierarchy::RegisterNatives();
                ostrel_api_add_internal_call("LudexEngine.Application::set_runInBackground(System.Boolean)",
                    reinterpret_cast<const void*>(&ChildLoopbackRunInBackground));
            }

            void SetUp() override
            {
                if (FakeHierarchy::s_SharedProcess)
                    GTEST_SKIP() << "needs a process of its own (run it through CTest or with --gtest_filter)";
                NetworkTest::SetUp();
                // Points at a member of this fixture, so TearDown has to clear it before the
                // fixture dies.
                FakeHierarchy::s_Current = &m_Hierarchy;
                BeginManagerLoopbackRun();
            }

            void TearDown() override
            {
                // GoogleTest calls TearDown after a skipped SetUp too, so what SetUp did not set
                // up must be left alone here.
                if (FakeHierarchy::s_SharedProcess)
                    return;
                // The pointer is null when the test stopped before it started the proxy.
                EndManagerLoopbackRun(m_Proxy.get());
                FakeHierarchy::s_Current = nullptr;
                NetworkTest::TearDown();
            }

            static NetworkManager* NewManager(bool persist)
            {
                NetworkManager* manager = NewLoopbackManager(persist);
                // The test spawns its own turret, so the client is not to add a player by itself.
                manager->set_AutoAddPlayer(false);
                return manager;
            }

            template<typename T>
            static T* Add(GameObject* gameObject)
            {
                // This allocation does not run the constructor, so it is called by hand, after the
                // component has been attached.
                auto* component = static_cast<T*>(ostrel_api_new_object(ostrel::DeclaredClassOf<T>()));
                Engine().Attach(gameObject, component);
                component->_ctor();
                return component;
            }

            // A turret (asset 9) whose barrel, a child object, is synchronised with whole-degree angles.
            NetworkTransformChild* MakeTurret(GameObject*& barrel)
            {
                // The server's and the client's turret share the asset id, which is how a spawn of
                // the one finds the other as its prefab.
                ServerObject turret = MakeServerObject({}, 0, 9);
                Add<NetworkTransform>(turret.gameObject);
                NetworkTransformChild* child = Add<NetworkTransformChild>(turret.gameObject);
                child->set_SendInterval(0.02f);
                child->set_Compression(AngleCompression::Level1);
                barrel = CoreModuleTests::NewBound<GameObject>();
                // The parent and the root's NetworkTransform must be in place before the target is
                // set: setting it validates it, and a target lacking either is cleared.
                m_Hierarchy.SetParent(barrel, turret.gameObject);
                child->set_ChildTarget(m_Hierarchy.TransformOf(barrel));
                child->Awake();
                return child;
            }

            template<typename Condition>
            static bool RunFramesUntil(const std::vector<NetworkTransformChild*>& components, Condition condition)
            {
                return RunNetworkFramesUntil(components, condition);
            }

            FakeHierarchy m_Hierarchy;
            std::unique_ptr<LossyUdpProxy> m_Proxy;
        };
    }

    TEST_F(NetworkTransformChildLoopbackConcurrent, AChildsLocalPlacementFollowsTheServerWithinTheCompression)
    {
        NetworkManager* server = NewLoopbackServerManager();
        ASSERT_TRUE(server->LaunchServer());
        m_Proxy = StartProxyToServer(53);
        ASSERT_TRUE(m_Proxy->IsOpen());

        NetworkManager* client = NewManager(false);
        client->set_ServerAddress(ostrel::NewString("127.0.0.1"));
        // The port is the proxy's, not the server's, so the client's traffic passes through the
        // loss.
        client->set_ServerPort(m_Proxy->GetPort());
        ASSERT_NE(nullptr, client->LaunchClient());
        ASSERT_TRUE(RunFramesUntil({}, [] { return ClientScene::get_isClientReady(); }));

        GameObject* serverBarrel = nullptr;
        GameObject* clientBarrel = nullptr;
        NetworkTransformChild* serverChild = MakeTurret(serverBarrel);
        NetworkTransformChild* clientChild = MakeTurret(clientBarrel);
        ClientScene::AddPrefab(clientChild->get_gameObject());
        // The fake engine clones nothing: it hands back this object. The client's prefab thus
        // becomes the spawned turret, and clientChild can be watched directly. Both this and
        // AddPrefab must come before the spawn reaches the client.
        Engine().cloneResult = clientChild->get_gameObject();
        NetworkServer::SpawnOnNetwork(serverChild->get_gameObject());
        // A time other than 0 shows that the client's copy has taken in a first state.
        ASSERT_TRUE(RunFramesUntil({}, [&] { return clientChild->get_LastClientUpdateTime() != 0; }));

        // The server sweeps the barrel to its end placement while the client eases after it.
        const Vector3 endPosition{1.5f, -0.25f, 2.0f};
        // Truncation to whole degrees costs these angles 0.4, 0.6 and 0.2, so rounding instead
        // would show in y, as 38.
        const Vector3 endAngles{10.4f, 37.6f, 355.2f};
        FakeHierarchy::Node& served = m_Hierarchy.NodeOf(serverBarrel);
        FakeHierarchy::Node& followed = m_Hierarchy.NodeOf(clientBarrel);
        float t = 0;
        // Holds off until the sweep is over, so that a chance agreement on the way does not end
        // the run. The position is sent as floats and must match closely; an angle may be off by
        // the fraction that truncation drops, which is below one degree.
        const auto follows = [&] {
            const Vector3 gap = followed.localPosition - served.localPosition;
            const Vector3 angles = followed.localRotation.get_eulerAngles();
            const Vector3 target = served.localRotation.get_eulerAngles();
            return t >= 1 && gap.get_magnitude() < 0.001f && std::fabs(angles.x - target.x) < 1.0f &&
                std::fabs(angles.y - target.y) < 1.0f && std::fabs(angles.z - target.z) < 1.0f;
        };
        // The child's channel is unreliable and the server sends only what moved, so the proxy can drop
        // the end placement's one update: once the sweep is over the server marks it again now and then.
        int32_t settledFrames = 0;
        ASSERT_TRUE(RunFramesUntil({serverChild, clientChild}, [&] {
            // Steps of 0.005 bring the sweep to its end in about 200 frames; fmin keeps t from
            // passing 1.
            t = std::fmin(t + 0.005f, 1.0f);
            served.localPosition = endPosition * t;
            served.localRotation = Quaternion::Euler(endAngles * t);
            // The counter advances only once t has reached 1, so the first repeat comes on the
            // 50th settled frame and the next on the 100th.
            if (t >= 1 && ++settledFrames % 50 == 0)
                serverChild->MarkDirty(1);
            return follows();
        }));
        // The lost 0.4, 0.6 and 0.2 degrees combine to a turn of about 0.75, which leaves room for
        // the easing's remainder.
        EXPECT_LT(Quaternion::Angle(served.localRotation, followed.localRotation), 1.8f);
        // The angles arrive truncated to whole degrees; the client eases towards those.
        const Vector3 received = clientChild->get_TargetRotation3D().get_eulerAngles();
        // The small tolerance covers the way through a quaternion and back.
        EXPECT_NEAR(10.0f, received.x, 0.01f);
        EXPECT_NEAR(37.0f, received.y, 0.01f);
        EXPECT_NEAR(355.0f, received.z, 0.01f);
    }
}

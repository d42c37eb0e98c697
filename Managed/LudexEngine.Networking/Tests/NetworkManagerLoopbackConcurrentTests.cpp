// Two network managers in one process over the real transport on 127.0.0.1, the client's through a
// seeded lossy proxy: the client connects, becomes ready and gets its player at the server's start
// position; the position it moves its player to reaches the server's copy, an object the server
// moves reaches the client's copy, and the client stops itself when the server goes. A match's
// server and client meet through a fake relay. A client given a tunnel end point connects to it.
#include <map>
#include <memory>

#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/NetworkCrc.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkTransform.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"
#include "Managed/LudexEngine.Networking/TunnelEndPoints.h"
#include "Modules/Oknet/Tests/OknetTestRelay.h"
#include "Testing/LossyUdpProxy.h"

using namespace LudexEngine;
using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    namespace
    {
        // Transforms of the fake engine: one per component's game object, holding a position.
        struct ManagerFakeTransforms
        {
            std::map<GameObject*, Transform*> byObject;
            std::map<Transform*, Vector3> positions;
        };
        ManagerFakeTransforms* s_ManagerTransforms = nullptr;

        Transform* ManagerTransformOf(GameObject* gameObject)
        {
            Transform*& transform = s_ManagerTransforms->byObject[gameObject];
            if (transform == nullptr)
            {
                transform = CoreModuleTests::NewBound<Transform>();
                s_ManagerTransforms->positions[transform] = Vector3{0, 0, 0};
            }
            return transform;
        }
        Transform* ManagerFakeComponentTransform(Component* self)
        {
            return ManagerTransformOf(CoreModuleTests::FakeEngine::NativeOf(self).gameObject);
        }
        void ManagerFakeGetPosition(Transform* self, Vector3* out)
        {
            *out = s_ManagerTransforms->positions[self];
        }
        void ManagerFakeSetPosition(Transform* self, Vector3* value)
        {
            s_ManagerTransforms->positions[self] = *value;
        }
        void ManagerFakeGetRotation(Transform*, Quaternion* out)
        {
            *out = Quaternion{0, 0, 0, 1};
        }
        void ManagerFakeRunInBackground(uint8_t) {}
        System::String* ManagerFakeDeviceIdentifier()
        {
            return ostrel::NewString("loopback-device");
        }
        template<typename F>
        void RegisterManagerFake(const char* name, F function)
        {
            ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(function));
        }

        Vector3 ManagerPositionOf(GameObject* gameObject)
        {
            return s_ManagerTransforms->positions[ManagerTransformOf(gameObject)];
        }
        void ManagerMoveTo(GameObject* gameObject, Vector3 position)
        {
            s_ManagerTransforms->positions[ManagerTransformOf(gameObject)] = position;
        }

        // An object with an identity and a transform component syncing positions only.
        ServerObject MakeManagerMovingObject(uint8_t assetByte, bool ownerDriven)
        {
            ServerObject object = MakeServerObject({}, 0, assetByte);
            object.identity->set_LocalPlayerAuthority(ownerDriven);
            auto* component = static_cast<NetworkTransform*>(
                ostrel_api_new_object(ostrel::DeclaredClassOf<NetworkTransform>()));
            Engine().Attach(object.gameObject, component);
            component->_ctor();
            component->set_SyncKind(TransformSyncKind::Transform);
            component->set_SyncedAxes(RotationAxes::None);
            component->set_SendInterval(0.02f);
            component->Awake();
            return object;
        }
        NetworkTransform* ManagerComponentOf(const ServerObject& object)
        {
            return object.gameObject->GetComponent<NetworkTransform>();
        }

        class NetworkManagerLoopbackConcurrent : public NetworkTest
        {
        protected:
            static void SetUpTestSuite()
            {
                NetworkTest::SetUpTestSuite();
                RegisterManagerFake("LudexEngine.Component::get_transform()", &ManagerFakeComponentTransform);
                RegisterManagerFake("LudexEngine.Transform::get_position_Injected(LudexEngine.Vector3&)",
                    &ManagerFakeGetPosition);
                RegisterManagerFake("LudexEngine.Transform::set_position_Injected(LudexEngine.Vector3&)",
                    &ManagerFakeSetPosition);
                RegisterManagerFake("LudexEngine.Transform::get_rotation_Injected(LudexEngine.Quaternion&)",
                    &ManagerFakeGetRotation);
                RegisterManagerFake("LudexEngine.Application::set_runInBackground(System.Boolean)",
                    &ManagerFakeRunInBackground);
                RegisterManagerFake("LudexEngine.SystemInfo::GetDeviceUniqueIdentifier()",
                    &ManagerFakeDeviceIdentifier);
            }

            void SetUp() override
            {
                NetworkTest::SetUp();
                s_ManagerTransforms = new ManagerFakeTransforms();
                BeginManagerLoopbackRun();
            }

            void TearDown() override
            {
                EndManagerLoopbackRun(m_Proxy.get());
                delete s_ManagerTransforms;
                s_ManagerTransforms = nullptr;
                NetworkTest::TearDown();
            }

            static NetworkManager* NewManager(bool persist) { return NewLoopbackManager(persist); }

            template<typename Condition>
            static bool RunFramesUntil(const std::vector<NetworkTransform*>& components, Condition condition)
            {
                return RunNetworkFramesUntil(components, condition);
            }

            std::unique_ptr<LossyUdpProxy> m_Proxy;
        };
    }

    TEST_F(NetworkManagerLoopbackConcurrent, PlayersSpawnAtTheStartAndPositionsFollowTheOwnerAndTheServer)
    {
        NetworkManager* server = NewLoopbackServerManager();
        ServerObject playerTemplate = MakeManagerMovingObject(7, true);
        server->set_PlayerTemplate(playerTemplate.gameObject);
        server->set_SpawnPositionRule(SpawnPositionRule::RoundRobin);
        Transform* start = CoreModuleTests::NewBound<Transform>();
        s_ManagerTransforms->positions[start] = Vector3{5, 0, 0};
        NetworkManager::AddStartPosition(start);
        ASSERT_TRUE(server->LaunchServer());
        m_Proxy = StartProxyToServer(47);
        ASSERT_TRUE(m_Proxy->IsOpen());

        // The server's copy of the player is made first, the client's when the spawn arrives.
        ServerObject serverPlayer = MakeManagerMovingObject(7, true);
        ServerObject clientPlayer = MakeManagerMovingObject(7, true);
        Engine().cloneResult = serverPlayer.gameObject;
        NetworkManager* client = NewManager(false);
        client->set_ServerAddress(ostrel::NewString("127.0.0.1"));
        client->set_ServerPort(m_Proxy->GetPort());
        client->set_PlayerTemplate(playerTemplate.gameObject);
        ASSERT_NE(nullptr, client->LaunchClient());
        ASSERT_TRUE(RunFramesUntil({}, [&] { return NetworkManager::CountPlayers() == 1; }));
        EXPECT_NE(std::string::npos, Engine().Joined().find("(5,0,0),(0,0,0,1))"));
        Engine().cloneResult = clientPlayer.gameObject;
        ASSERT_TRUE(RunFramesUntil({}, [&] { return clientPlayer.identity->get_HasAuthority(); }));
        EXPECT_TRUE(ClientScene::get_isClientReady());

        // The owner moves its player step by step and sends its state (its own update never sends
        // while a server runs in the process); the server's copy follows, some states lost.
        const std::vector<NetworkTransform*> players{ManagerComponentOf(serverPlayer),
            ManagerComponentOf(clientPlayer)};
        float x = 5;
        ASSERT_TRUE(RunFramesUntil(players, [&] {
            x = std::fmin(x + 0.01f, 9.0f);
            ManagerMoveTo(clientPlayer.gameObject, Vector3{x, 2, 0});
            ManagerComponentOf(clientPlayer)->SendClientState();
            return ManagerPositionOf(serverPlayer.gameObject).x >= 8.5f;
        }));
        EXPECT_EQ(2.0f, ManagerPositionOf(serverPlayer.gameObject).y);
        // The owner ignores its own state coming back.
        EXPECT_EQ(2.0f, ManagerPositionOf(clientPlayer.gameObject).y);

        // An object the server drives reaches the client's copy.
        ServerObject serverCrate = MakeManagerMovingObject(8, false);
        ServerObject clientCrate = MakeManagerMovingObject(8, false);
        ClientScene::AddPrefab(clientCrate.gameObject);
        Engine().cloneResult = clientCrate.gameObject;
        NetworkServer::SpawnOnNetwork(serverCrate.gameObject);
        const std::vector<NetworkTransform*> crates{ManagerComponentOf(serverCrate), ManagerComponentOf(clientCrate)};
        float y = 0;
        ASSERT_TRUE(RunFramesUntil(crates, [&] {
            y = std::fmin(y + 0.01f, 4.0f);
            ManagerMoveTo(serverCrate.gameObject, Vector3{0, y, 1});
            return ManagerPositionOf(clientCrate.gameObject).y >= 3.5f;
        }));
        EXPECT_EQ(1.0f, ManagerPositionOf(clientCrate.gameObject).z);

        // The server stops; the client notices the lost connection and stops itself, from inside its
        // own update.
        server->HaltServer();
        EXPECT_FALSE(NetworkServer::get_IsActive());
        ASSERT_TRUE(RunFramesUntil({}, [&] { return client->get_Client() == nullptr; }));
        EXPECT_FALSE(client->get_NetworkActive());
        EXPECT_EQ(0, NetworkClient::get_AllClients()->get_Count());
    }

    // The client's server address names nothing that resolves: the tunnel end point is what it uses.
    TEST_F(NetworkManagerLoopbackConcurrent, ATunnelEndPointIsWhereTheClientConnects)
    {
        NetworkManager* server = NewLoopbackServerManager();
        ServerObject playerTemplate = MakeManagerMovingObject(7, true);
        server->set_PlayerTemplate(playerTemplate.gameObject);
        ASSERT_TRUE(server->LaunchServer());
        m_Proxy = StartProxyToServer(5);
        ASSERT_TRUE(m_Proxy->IsOpen());

        ServerObject serverPlayer = MakeManagerMovingObject(7, true);
        Engine().cloneResult = serverPlayer.gameObject;
        NetworkManager* client = NewManager(false);
        client->set_ServerAddress(ostrel::NewString("game.invalid"));
        client->set_ServerPort(1);
        client->set_PlayerTemplate(playerTemplate.gameObject);
        auto* tunnel = ostrel::New<SocketTunnelEndPoint>(ostrel::NewString("127.0.0.1"), int32_t(m_Proxy->GetPort()),
            0);
        client->set_TunnelEndPoint(tunnel);
        NetworkClient* launched = client->LaunchClient();
        ASSERT_NE(nullptr, launched);
        EXPECT_EQ(tunnel, launched->get_RemoteEndPoint());
        EXPECT_EQ(ClientConnectState::Connecting, launched->get_ConnectState());
        ASSERT_TRUE(
            RunFramesUntil({}, [&] { return client->HasConnectedClient() && NetworkManager::CountPlayers() == 1; }));
        client->HaltClient();
        server->HaltServer();
    }

    // The match the service hands out: the relay on this machine, the network and the host's node.
    Match::MatchInfo* RelayMatch(uint16_t relayPort)
    {
        auto* response = ostrel::New<Match::CreateMatchResponse>();
        response->success = true;
        response->address = ostrel::NewString("127.0.0.1");
        response->port = relayPort;
        response->networkId = 0xBEEF;
        response->nodeId = 5;
        response->usingRelay = true;
        return ostrel::New<Match::MatchInfo>(response);
    }

    // A match's server joins the relay as the network's host; a client that joined the match
    // connects through the relay (which drops some datagrams), becomes ready and gets its player;
    // when the client stops, the server sees the connection go.
    TEST_F(NetworkManagerLoopbackConcurrent, AMatchClientMeetsTheMatchServerThroughTheRelay)
    {
        GlobalConfig* global = ostrel::New<GlobalConfig>();
        global->set_ThreadAwakeTimeout(2);
        NetworkManager::get_TransportLayer()->InitWithConfig(global);
        OknetTesting::OknetTestRelay relay(23, 0.05);
        ASSERT_NE(0, relay.Port());

        NetworkManager* server = NewManager(true);
        server->set_ServerPort(0);
        ServerObject playerTemplate = MakeManagerMovingObject(7, true);
        server->set_PlayerTemplate(playerTemplate.gameObject);
        Match::MatchInfo* created = RelayMatch(relay.Port());
        ASSERT_TRUE(server->LaunchServer(created));
        ASSERT_TRUE(RunFramesUntil({}, [&] {
            relay.Pump();
            return relay.hostRequests > 0 && relay.pings > 0;
        }));

        ServerObject serverPlayer = MakeManagerMovingObject(7, true);
        ServerObject clientPlayer = MakeManagerMovingObject(7, true);
        Engine().cloneResult = serverPlayer.gameObject;
        NetworkManager* client = NewManager(false);
        client->set_ServerAddress(ostrel::NewString(""));
        client->set_PlayerTemplate(playerTemplate.gameObject);
        client->MatchJoinCallback()->Invoke(true, ostrel::NewString(""), RelayMatch(relay.Port()));
        ASSERT_NE(nullptr, client->get_Client());
        ASSERT_TRUE(RunFramesUntil({}, [&] {
            relay.Pump();
            return client->HasConnectedClient() && NetworkManager::CountPlayers() == 1;
        }));
        Engine().cloneResult = clientPlayer.gameObject;
        ASSERT_TRUE(RunFramesUntil({}, [&] {
            relay.Pump();
            return clientPlayer.identity->get_HasAuthority();
        }));
        EXPECT_TRUE(ClientScene::get_isClientReady());
        EXPECT_EQ(1u, relay.peerRequests);
        EXPECT_GT(relay.forwarded, 0u);

        client->HaltClient();
        EXPECT_EQ(nullptr, client->get_CurrentMatch());
        ASSERT_TRUE(RunFramesUntil({}, [&] {
            relay.Pump();
            return NetworkManager::CountPlayers() == 0;
        }));
        server->HaltServer();
        EXPECT_EQ(nullptr, server->get_CurrentMatch());
        EXPECT_FALSE(NetworkServer::get_IsActive());
    }
}

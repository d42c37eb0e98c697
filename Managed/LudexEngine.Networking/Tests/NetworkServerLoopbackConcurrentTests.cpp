// The server of networked objects and two clients in one process over the real transport on
// 127.0.0.1, each client through its own seeded lossy proxy: spawns reach the ready client, dirty
// state and remote calls reach both, commands run for the owner only, and authority is given and
// taken back; synchronised list changes reach a client's copy in order.
#include <chrono>
#include <memory>
#include <thread>

#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/NetworkCrc.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkLoopbackLayer.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"
#include "Modules/Oknet/OknetManager.h"
#include "Testing/LossyUdpProxy.h"

using namespace LudexEngine::Networking;

namespace NetworkTests
{
    // What each client received, by client and message type.
    struct ServerLoopbackRecords : System::Object
    {
        static inline std::vector<std::pair<int32_t, RecordedMessage>> s_Records;

        static void Record(int32_t client, NetworkMessage* message)
        {
            RecordedMessage record{message->MessageType, message->ChannelId, {}};
            NetworkReader* reader = message->Reader;
            while (reader != nullptr && reader->get_Position() < uint32_t(reader->get_Length()))
                record.body.push_back(reader->ReadByte());
            s_Records.emplace_back(client, record);
        }
        static void OnFirst(NetworkMessage* message) { Record(1, message); }
        // The server's answer to an add-player request: this object becomes the player.
        static inline LudexEngine::GameObject* s_NextPlayer = nullptr;
        static void OnAddPlayer(NetworkMessage* message)
        {
            AddPlayerMessage* request = ostrel::New<AddPlayerMessage>();
            message->ReadMessage(request);
            NetworkServer::AddPlayer(message->Connection, s_NextPlayer, request->PlayerControllerId);
        }
        static void OnSecond(NetworkMessage* message) { Record(2, message); }
        // The receiving client checks the script table; the check is counted per client.
        static inline int32_t s_TableChecks[2];
        static void CheckTable(NetworkMessage* message)
        {
            ClientList* clients = NetworkClient::get_AllClients();
            for (int32_t i = 0; i < clients->get_Count() && i < 2; ++i)
                if (clients->get_Item(i)->get_Connection() == message->Connection.Get())
                {
                    clients->get_Item(i)->OnCrc(message);
                    ++s_TableChecks[i];
                }
        }
        static size_t Count(int32_t client, int16_t type)
        {
            size_t count = 0;
            for (const auto& [who, record] : s_Records)
                count += who == client && record.type == type ? 1 : 0;
            return count;
        }
        static std::vector<int16_t> Types(int32_t client)
        {
            std::vector<int16_t> types;
            for (const auto& [who, record] : s_Records)
                if (who == client)
                    types.push_back(record.type);
            return types;
        }
    };

    namespace
    {
        float LoopbackSeconds()
        {
            using namespace std::chrono;
            static const steady_clock::time_point start = steady_clock::now();
            return duration<float>(steady_clock::now() - start).count();
        }

        const int32_t kLoopbackCommandHash = 0x4321;

        class NetworkServerLoopbackConcurrent : public NetworkTest
        {
        protected:
            void SetUp() override
            {
                NetworkTest::SetUp();
                ServerLoopbackRecords::s_Records.clear();
                ServerLoopbackRecords::s_TableChecks[0] = ServerLoopbackRecords::s_TableChecks[1] = 0;
                NetworkCrc::s_Instance = nullptr;
                ResetClientScene();
                StateBehaviour::s_Calls.clear();
                NetworkEnvironment::s_RealtimeSource = &LoopbackSeconds;
                NetworkEnvironment::s_GameTimeSource = &LoopbackSeconds;
                NetworkEnvironment::s_PlatformSource = [] { return int32_t(0); };
                NetworkManager::s_TransportLayer = NetworkLoopback::NewLoopbackTransportLayer();
                NetworkClient::AllClients = nullptr;
                NetworkClient::Active = false;
                NetworkIdentity::s_NextObjectId = 1;
                GlobalConfig* global = ostrel::New<GlobalConfig>();
                global->set_ThreadAwakeTimeout(2);
                NetworkManager::get_TransportLayer()->InitWithConfig(global);
                ASSERT_TRUE(NetworkServer::OpenHost(ostrel::NewString("127.0.0.1"), 0));
                const uint16_t port =
                    OknetManager::Get()
                        .GetHostTable()
                        .slots[NetworkServer::get_TransportHostId()]
                        .host->GetHost()
                        .GetLocalPort();
                for (int32_t i = 0; i < 2; ++i)
                {
                    LossyUdpProxySettings settings;
                    settings.seed = uint32_t(31 + i);
                    settings.dropRate = 0.05;
                    settings.duplicateRate = 0.05;
                    settings.reorderRate = 0.05;
                    settings.maxDelayMs = 3;
                    m_Proxies[i] = std::make_unique<LossyUdpProxy>(port, settings);
                    ASSERT_TRUE(m_Proxies[i]->IsOpen());
                    m_Proxies[i]->Start();
                    m_Clients[i] = ostrel::New<NetworkClient>();
                    NetworkMessageHandler* handler = i == 0
                        ? ostrel::NewDelegate<NetworkMessageHandler, &ServerLoopbackRecords::OnFirst>()
                        : ostrel::NewDelegate<NetworkMessageHandler, &ServerLoopbackRecords::OnSecond>();
                    // In place of the client scene's handlers of the package's ids.
                    for (int16_t type : {1, 2, 3, 4, 8, 10, 12, 13, 15})
                        m_Clients[i]->RegisterHandlerIfAbsent(type, handler);
                    m_Clients[i]->Connect(ostrel::NewString("127.0.0.1"), m_Proxies[i]->GetPort());
                }
            }

            void TearDown() override
            {
                NetworkClient::ShutdownAll();
                NetworkServer::StopServer();
                NetworkCrc::s_Instance = nullptr;
                ResetClientScene();
                NetworkScene::ClearSpawnRegistry();
                CoreModuleTests::Engine().cloneResult = nullptr;
                for (auto& proxy : m_Proxies)
                    if (proxy)
                        proxy->Stop();
                m_Clients[0] = m_Clients[1] = nullptr;
                NetworkBehaviour::s_Invokers = nullptr;
                NetworkIdentity::s_UpdateWriter = nullptr;
                NetworkTransport::Shutdown();
                NetworkManager::s_TransportLayer = nullptr;
                NetworkEnvironment::s_RealtimeSource = nullptr;
                NetworkEnvironment::s_GameTimeSource = nullptr;
                NetworkEnvironment::s_PlatformSource = nullptr;
                NetworkTest::TearDown();
            }

            // Runs frames (the server's tick, the clients' updates) until the condition holds.
            template<typename Condition>
            static bool RunFramesUntil(Condition condition, double seconds = 15)
            {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
                for (int32_t frame = 0; frame < 200000; ++frame)
                {
                    NetworkServer::Tick();
                    NetworkClient::UpdateClients();
                    if (condition())
                        return true;
                    if (std::chrono::steady_clock::now() > deadline)
                        return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return false;
            }

            static size_t LinesContaining(const char* text)
            {
                size_t count = 0;
                for (const std::string& line : Lines())
                    count += line.find(text) != std::string::npos ? 1 : 0;
                return count;
            }

            // The n-th of the server's connections with the given readiness, counted from 1.
            static NetworkConnection* ServerConnection(int32_t n, bool ready)
            {
                ConnectionSlotView* slots = NetworkServer::get_ConnectionSlots();
                for (int32_t i = 0, seen = 0; i < slots->get_Count(); ++i)
                    if (slots->get_Item(i) != nullptr && slots->get_Item(i)->IsReady == ready && ++seen == n)
                        return slots->get_Item(i);
                return nullptr;
            }

            static void SendCommand(NetworkClient* client, uint32_t objectId, uint32_t argument)
            {
                NetworkWriter* writer = ostrel::New<NetworkWriter>();
                writer->BeginMessage(NetworkMessageType::Command);
                writer->WritePackedUInt32(uint32_t(kLoopbackCommandHash));
                writer->WritePackedUInt32(objectId);
                writer->WritePackedUInt32(argument);
                writer->EndMessage();
                client->SendWriter(writer, 0);
            }

            std::unique_ptr<LossyUdpProxy> m_Proxies[2];
            ostrel::Ref<NetworkClient> m_Clients[2];
        };
    }

    TEST_F(NetworkServerLoopbackConcurrent, ObjectsCallsAndAuthorityReachTheirClients)
    {
        ASSERT_TRUE(RunFramesUntil([&] {
            return m_Clients[0]->get_IsConnected() && m_Clients[1]->get_IsConnected() &&
                ServerConnection(2, false) != nullptr;
        }));
        NetworkBehaviour::RegisterCommandInvoker(ostrel::TypeObjectOf<StateBehaviour>(), kLoopbackCommandHash,
            ostrel::NewDelegate<InvokerFunction, &StateBehaviour::RunCommand>());
        ServerObject object = MakeServerObject({0});
        NetworkServer::SpawnOnNetwork(object.gameObject);

        // Only the ready client is sent the object, between the two markers.
        ASSERT_TRUE(m_Clients[0]->Send(int16_t(NetworkMessageType::Ready), ostrel::New<ReadyMessage>()));
        ASSERT_TRUE(RunFramesUntil([&] { return ServerLoopbackRecords::Count(1, 12) == 2; }));
        EXPECT_EQ((std::vector<int16_t>{12, 3, 12}), ServerLoopbackRecords::Types(1));
        EXPECT_TRUE(ServerLoopbackRecords::Types(2).empty());
        // The clients' connections on the server, told apart by their readiness.
        ostrel::Ref<NetworkConnection> first = ServerConnection(1, true);
        ostrel::Ref<NetworkConnection> second = ServerConnection(1, false);
        ASSERT_TRUE(m_Clients[1]->Send(int16_t(NetworkMessageType::Ready), ostrel::New<ReadyMessage>()));
        ASSERT_TRUE(RunFramesUntil([&] { return ServerLoopbackRecords::Count(2, 12) == 2; }));

        // A dirty behaviour and a remote call reach both.
        auto* behaviour = static_cast<StateBehaviour*>((*object.identity->get_Behaviours())[0].Get());
        behaviour->m_Value = 77;
        behaviour->MarkDirty(1);
        NetworkWriter* rpc = ostrel::New<NetworkWriter>();
        rpc->BeginMessage(NetworkMessageType::Rpc);
        rpc->WritePackedUInt32(5);
        behaviour->SendRpc(rpc, 0);
        ASSERT_TRUE(RunFramesUntil([&] {
            return ServerLoopbackRecords::Count(1, 8) == 1 && ServerLoopbackRecords::Count(2, 8) == 1 &&
                ServerLoopbackRecords::Count(1, 2) == 1 && ServerLoopbackRecords::Count(2, 2) == 1;
        }));

        // The first client's player takes its commands; the second client's are dropped.
        ServerObject player = MakeServerObject({0});
        ASSERT_TRUE(NetworkServer::AddPlayer(first, player.gameObject, 0));
        const uint32_t playerId = player.identity->get_ObjectId().m_Value;
        ASSERT_TRUE(RunFramesUntil([&] { return ServerLoopbackRecords::Count(1, 4) == 1; }));
        SendCommand(m_Clients[1], playerId, 2);
        SendCommand(m_Clients[0], playerId, 1);
        ASSERT_TRUE(RunFramesUntil([&] { return StateBehaviour::s_Calls.size() == 5; }));
        EXPECT_EQ("command 10 1", StateBehaviour::s_Calls.back());

        // Authority over another object goes to the second client and comes back.
        ServerObject owned = MakeServerObject({0});
        owned.identity->set_LocalPlayerAuthority(true);
        ASSERT_TRUE(NetworkServer::SpawnOwnedBy(owned.gameObject, second));
        ASSERT_TRUE(owned.identity->RevokeClientAuthority(second));
        ASSERT_TRUE(RunFramesUntil([&] { return ServerLoopbackRecords::Count(2, 15) == 2; }));
        EXPECT_EQ(0u, ServerLoopbackRecords::Count(1, 15));
        NetworkServer::DestroyOnNetwork(owned.gameObject);
        ASSERT_TRUE(RunFramesUntil([&] {
            return ServerLoopbackRecords::Count(1, 1) == 1 && ServerLoopbackRecords::Count(2, 1) == 1;
        }));
    }

    TEST_F(NetworkServerLoopbackConcurrent, AClientSceneMakesItsPlayerFromAPrefabAndFollowsIt)
    {
        ASSERT_TRUE(RunFramesUntil([&] { return m_Clients[0]->get_IsConnected(); }));
        // The first client runs the client scene's own handlers.
        for (int16_t type : {1, 2, 3, 4, 8, 10, 12, 13, 15})
            m_Clients[0]->UnregisterHandler(type);
        ClientScene::RegisterClientHandlers(m_Clients[0], false);
        NetworkServer::AddHandler(NetworkMessageType::AddPlayer,
            ostrel::NewDelegate<NetworkMessageHandler, &ServerLoopbackRecords::OnAddPlayer>());
        ServerObject prefab = MakeServerObject({0}, 0, 4);
        ClientScene::AddPrefab(prefab.gameObject);
        ServerObject serverPlayer = MakeServerObject({0}, 0, 4);
        ServerObject clientPlayer = MakeServerObject({0});
        ServerLoopbackRecords::s_NextPlayer = serverPlayer.gameObject;
        CoreModuleTests::Engine().cloneResult = clientPlayer.gameObject;

        // The first request makes the client ready on its connection; the server's answer spawns the
        // player after the series and names it the client's own.
        ASSERT_TRUE(ClientScene::RequestAddPlayer(m_Clients[0]->get_Connection(), 0));
        ASSERT_TRUE(RunFramesUntil([&] { return clientPlayer.identity->get_IsLocalPlayer(); }));
        const NetworkObjectId id = serverPlayer.identity->get_ObjectId();
        EXPECT_EQ(id.m_Value, clientPlayer.identity->get_ObjectId().m_Value);
        EXPECT_TRUE(clientPlayer.identity->get_IsClient());
        EXPECT_EQ(clientPlayer.gameObject, ClientScene::FindClientObject(id));
        PlayerController* local = nullptr;
        EXPECT_TRUE(ClientScene::TryGetLocalPlayer(0, local));

        // Its state follows the server's; destroyed there, it is gone here.
        auto* behaviour = static_cast<StateBehaviour*>((*serverPlayer.identity->get_Behaviours())[0].Get());
        auto* mirror = static_cast<StateBehaviour*>((*clientPlayer.identity->get_Behaviours())[0].Get());
        behaviour->m_Value = 55;
        behaviour->MarkDirty(1);
        ASSERT_TRUE(RunFramesUntil([&] { return mirror->m_Value == 55; }));
        NetworkServer::DestroyOnNetwork(serverPlayer.gameObject);
        ASSERT_TRUE(RunFramesUntil([&] { return ClientScene::FindClientObject(id) == nullptr; }));
    }

    TEST_F(NetworkServerLoopbackConcurrent, SyncListChangesReachTheClientsCopyInOrder)
    {
        ASSERT_TRUE(RunFramesUntil([&] { return m_Clients[0]->get_IsConnected(); }));
        for (int16_t type : {1, 2, 3, 4, 8, 10, 12, 13, 15})
            m_Clients[0]->UnregisterHandler(type);
        ClientScene::RegisterClientHandlers(m_Clients[0], false);
        ListBehaviour::RegisterInvokers();
        ListBehaviour::s_Changes.clear();
        ServerObject prefab = MakeServerObject({}, 0, 6);
        ClientScene::AddPrefab(prefab.gameObject);
        ServerObject server = MakeServerObject({}, 0, 6);
        ListBehaviour* lists = AddListBehaviour(server.gameObject);
        ServerObject client = MakeServerObject({});
        ListBehaviour* mirror = AddListBehaviour(client.gameObject);
        CoreModuleTests::Engine().cloneResult = client.gameObject;
        ASSERT_TRUE(ClientScene::BecomeReady(m_Clients[0]->get_Connection()));
        NetworkServer::SpawnOnNetwork(server.gameObject);
        const NetworkObjectId id = server.identity->get_ObjectId();
        ASSERT_TRUE(RunFramesUntil([&] { return ClientScene::FindClientObject(id) == client.gameObject; }));

        // A run of every change; the client's copy ends as the server's, called back once for each.
        SyncListInt* scores = lists->m_Scores;
        for (int32_t i = 0; i < 20; ++i)
            scores->Add(i * 3 - 10);
        scores->Insert(4, 1000);
        scores->set_Item(0, -99);
        EXPECT_TRUE(scores->Remove(2));
        scores->RemoveAt(10);
        scores->Dirty(3);
        lists->m_Names->Add(ostrel::NewString("first"));
        lists->m_Names->Insert(0, nullptr);
        const size_t changes = 20 + 5 + 2;
        ASSERT_TRUE(RunFramesUntil([&] { return ListBehaviour::s_Changes.size() == changes; }));
        std::vector<int32_t> expected, got;
        for (int32_t i = 0; i < scores->get_Count(); ++i)
            expected.push_back(scores->get_Item(i));
        for (int32_t i = 0; i < mirror->m_Scores->get_Count(); ++i)
            got.push_back(mirror->m_Scores->get_Item(i));
        EXPECT_EQ(expected, got);
        ASSERT_EQ(2, mirror->m_Names->get_Count());
        EXPECT_EQ("", Utf8(mirror->m_Names->get_Item(0)));
        EXPECT_EQ("first", Utf8(mirror->m_Names->get_Item(1)));
        EXPECT_EQ("6 3", ListBehaviour::s_Changes[24]);

        // A clear empties the copy too.
        scores->Clear();
        ASSERT_TRUE(RunFramesUntil([&] { return mirror->m_Scores->get_Count() == 0; }));
        EXPECT_EQ("1 0", ListBehaviour::s_Changes.back());
    }

    TEST_F(NetworkServerLoopbackConcurrent, EachClientChecksTheServersScriptTableAndReportsADifference)
    {
        // The clients' connect requests are on their way: the table goes out as each is accepted.
        NetworkCrc::RegisterBehaviour(ostrel::NewString("Mover"), 1);
        NetworkCrc::RegisterBehaviour(ostrel::NewString("Gun"), 0);
        NetworkCrc::set_ScriptCheckEnabled(true);
        for (auto& client : m_Clients)
        {
            client->UnregisterHandler(NetworkMessageType::Crc);
            client->RegisterHandlerIfAbsent(NetworkMessageType::Crc,
                ostrel::NewDelegate<NetworkMessageHandler, &ServerLoopbackRecords::CheckTable>());
        }
        ASSERT_TRUE(RunFramesUntil([&] {
            return ServerLoopbackRecords::s_TableChecks[0] == 1 && ServerLoopbackRecords::s_TableChecks[1] == 1;
        }));
        EXPECT_EQ(0u, LinesContaining("mismatch"));

        // The table changes here after the server sent it again to one client: only that one reports it,
        // and both stay connected.
        ostrel::Ref<NetworkConnection> first = ServerConnection(1, false);
        ASSERT_TRUE(NetworkServer::SendScriptCrcTable(first));
        NetworkCrc::RegisterBehaviour(ostrel::NewString("Mover"), 0);
        ASSERT_TRUE(RunFramesUntil([&] {
            return ServerLoopbackRecords::s_TableChecks[0] + ServerLoopbackRecords::s_TableChecks[1] == 3;
        }));
        EXPECT_EQ(1u,
            LinesContaining("error:Network configuration mismatch: script Mover sends on channel 0 here "
                            "and on channel 1 on the server"));
        EXPECT_EQ(2u, LinesContaining("log:Server script:"));
        EXPECT_TRUE(m_Clients[0]->get_IsConnected() && m_Clients[1]->get_IsConnected());
    }
}

OSTREL_CLASS(NetworkTests::ServerLoopbackRecords, System::Object)
{
    OSTREL_METHODS(OnFirst, OnSecond, OnAddPlayer, CheckTable)
}

// Host migration over the scriptable transport: the peer lists the server sends, the choice of the
// new host, the peers' authority records, a client that loses its host parking the players, the
// reconnect requests on the new host, and a client taking over as host with its own player back.
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LocalClient.h"
#include "Managed/LudexEngine.Networking/NetworkMigrationManager.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"

using namespace LudexEngine;
using namespace LudexEngine::Networking;

namespace NetworkTests
{
    // Records its hooks; the reconnect hooks only record unless restoring is asked for.
    struct RecordingMigration : NetworkMigrationManager
    {
        static inline std::vector<std::string> s_Hooks;
        bool m_Restore;
        int32_t m_SceneChoice;

        void _ctor() { NetworkMigrationManager::_ctor(); }
        void OnHostLostImpl(NetworkConnection*, int32_t& choice)
        {
            s_Hooks.push_back("host lost");
            choice = m_SceneChoice;
        }
        void OnPlayerReconnectingImpl(NetworkConnection* connection, GameObject* parked, int32_t oldId, int16_t player)
        {
            s_Hooks.push_back("player " + std::to_string(oldId) + " " + std::to_string(player));
            if (m_Restore)
                RestorePlayerForConnection(connection, parked, oldId, player);
        }
        void OnPlayerReconnectingWithDataImpl(NetworkConnection*, GameObject*, int32_t oldId, int16_t player,
            NetworkReader* extra)
        {
            s_Hooks.push_back("player with data " + std::to_string(oldId) + " " + std::to_string(player) + " " +
                std::to_string(extra->ReadPackedUInt32()));
        }
        void OnObjectReconnectingImpl(NetworkConnection*, GameObject*, int32_t oldId)
        {
            s_Hooks.push_back("object " + std::to_string(oldId));
        }
        void OnPeerAuthorityUpdatedImpl(GameObject*, int32_t connectionId, bool granted)
        {
            s_Hooks.push_back("authority " + std::to_string(connectionId) + (granted ? " granted" : " taken"));
        }
    };

    namespace
    {
        struct PeerSpec
        {
            int32_t id;
            bool host;
            std::string address;
            std::vector<std::pair<uint32_t, int16_t>> players;
        };

        PeerListMessage* PeerList(int32_t receiver, const std::vector<PeerSpec>& specs)
        {
            PeerListMessage* list = ostrel::New<PeerListMessage>();
            list->OldServerConnectionId = receiver;
            list->PeerEntries = PeerInfoArray::New(int64_t(specs.size()));
            for (size_t i = 0; i < specs.size(); ++i)
            {
                PeerInfoMessage* peer = ostrel::New<PeerInfoMessage>();
                peer->ConnectionId = specs[i].id;
                peer->IsHost = specs[i].host;
                peer->PeerAddress = ostrel::NewString(specs[i].address.c_str());
                peer->Port = 7777;
                if (!specs[i].players.empty())
                {
                    peer->Players = ostrel::Array<PeerInfoPlayer>::New(int64_t(specs[i].players.size()));
                    for (size_t p = 0; p < specs[i].players.size(); ++p)
                        (*peer->Players)[p] = PeerInfoPlayer{NetworkObjectId{specs[i].players[p].first},
                            specs[i].players[p].second};
                }
                (*list->PeerEntries)[i] = peer;
            }
            return list;
        }

        std::string PlayersOf(PeerInfoMessage* peer)
        {
            if (peer->Players.Get() == nullptr)
                return "none";
            std::string text;
            for (int64_t i = 0; i < peer->Players->Length(); ++i)
                text += (text.empty() ? "" : " ") + std::to_string((*peer->Players)[i].ObjectId.m_Value) + ":" +
                    std::to_string((*peer->Players)[i].PlayerControllerId);
            return text;
        }
    }

    class NetworkMigrationTest : public NetworkServerTest
    {
    protected:
        void SetUp() override
        {
            NetworkServerTest::SetUp();
            RecordingMigration::s_Hooks.clear();
            m_Migration = NewMigration();
        }
        void TearDown() override
        {
            m_Migration = nullptr;
            NetworkServerTest::TearDown();
        }
        static RecordingMigration* NewMigration()
        {
            GameObject* holder = CoreModuleTests::NewBound<GameObject>();
            auto* migration = static_cast<RecordingMigration*>(
                ostrel_api_new_object(ostrel::DeclaredClassOf<RecordingMigration>()));
            CoreModuleTests::Engine().Attach(holder, migration);
            migration->_ctor();
            return migration;
        }
        static NetworkMessage* Record(int16_t type, MessageBase* body, NetworkConnection* connection = nullptr)
        {
            NetworkWriter* writer = NewWriter();
            body->Serialize(writer);
            NetworkMessage* record = ostrel::New<NetworkMessage>();
            record->MessageType = type;
            record->Connection = connection;
            record->Reader = ReaderOver(Written(writer));
            return record;
        }
        void ReceivePeers(int32_t receiver, const std::vector<PeerSpec>& specs)
        {
            m_Migration->HandlePeerList(Record(NetworkMessageType::NetworkInfo, PeerList(receiver, specs)));
        }
        void ReceiveAuthority(int32_t connectionId, uint32_t objectId, bool granted)
        {
            PeerAuthorityMessage* change = ostrel::New<PeerAuthorityMessage>();
            change->ConnectionId = connectionId;
            change->ObjectId = NetworkObjectId{objectId};
            change->AuthorityState = granted;
            m_Migration->HandlePeerAuthority(Record(NetworkMessageType::PeerClientAuthority, change));
        }
        // A client object under the id, as a remote client holds it.
        static GameObject* ClientObject(uint32_t id)
        {
            ServerObject object = MakeObject();
            object.identity->SetObjectId(NetworkObjectId{id});
            ClientScene::SetClientObject(NetworkObjectId{id}, object.gameObject);
            return object.gameObject;
        }

        ostrel::Ref<RecordingMigration> m_Migration;
    };

    TEST_F(NetworkMigrationTest, TheNewHostIsTheRemainingPeerWithTheLowestConnectionId)
    {
        struct Case
        {
            const char* name;
            int32_t receiver;
            std::vector<PeerSpec> peers;
            bool found;
            std::string address;
            bool thisPeer;
        };
        const std::vector<Case> cases{
            {"lowest id, another peer", 3,
                {{0, true, "h", {}}, {3, false, "c", {}}, {2, false, "b", {}}, {5, false, "e", {}}}, true, "b", false},
            {"lowest id, this peer", 2,
                {{0, true, "h", {}}, {3, false, "c", {}}, {2, false, "b", {}}, {5, false, "e", {}}}, true, "b", true},
            {"equal ids: the first listed", 4, {{0, true, "h", {}}, {4, false, "first", {}}, {4, false, "second", {}}},
                true, "first", true},
            {"a host flag on another id", 6, {{0, true, "h", {}}, {1, true, "old", {}}, {6, false, "f", {}}}, true, "f",
                true},
            {"only the host", 0, {{0, true, "h", {}}}, false, "", false},
            {"ids from 50000 are never chosen", 1, {{0, true, "h", {}}, {50000, false, "x", {}}}, false, "", false},
        };
        for (const Case& c : cases)
        {
            ReceivePeers(c.receiver, c.peers);
            EXPECT_EQ(c.receiver, m_Migration->get_PreviousConnectionId()) << c.name;
            ostrel::Ref<PeerInfoMessage> chosen;
            bool thisPeer = true;
            EXPECT_EQ(c.found, m_Migration->ChooseNewHost(chosen, thisPeer)) << c.name;
            EXPECT_EQ(c.thisPeer, thisPeer) << c.name;
            if (c.found)
            {
                EXPECT_EQ(c.address, NetTextOf(chosen->PeerAddress)) << c.name;
            }
        }
        // Without any peer list there is nothing to choose from.
        ostrel::Ref<RecordingMigration> fresh = NewMigration();
        ostrel::Ref<PeerInfoMessage> chosen = ostrel::New<PeerInfoMessage>();
        bool thisPeer = true;
        EXPECT_FALSE(fresh->ChooseNewHost(chosen, thisPeer));
        EXPECT_EQ(nullptr, chosen.Get());
        EXPECT_FALSE(thisPeer);
    }

    TEST_F(NetworkMigrationTest, PeerAuthorityChangesUpdateThatPeersObjects)
    {
        ReceiveAuthority(1, 5, true);  // no peer list yet: nothing, no hook
        EXPECT_TRUE(RecordingMigration::s_Hooks.empty());

        ReceivePeers(2, {{0, true, "h", {}}, {1, false, "a", {{5, 0}}}, {2, false, "b", {}}});
        ReceiveAuthority(1, 5, true);  // listed already: the handler ends without the hook
        ReceiveAuthority(1, 7, true);
        ReceiveAuthority(2, 8, true);  // a peer without players gets its first
        ReceiveAuthority(1, 5, false);
        ReceiveAuthority(1, 9, false);  // not listed: nothing removed, the hook still runs
        EXPECT_EQ((std::vector<std::string>{"authority 1 granted", "authority 2 granted", "authority 1 taken",
                      "authority 1 taken"}),
            RecordingMigration::s_Hooks);
        EXPECT_EQ("7:-1", PlayersOf((*m_Migration->get_KnownPeers())[1]));
        EXPECT_EQ("8:-1", PlayersOf((*m_Migration->get_KnownPeers())[2]));
        EXPECT_EQ("none", PlayersOf((*m_Migration->get_KnownPeers())[0]));
    }

    TEST_F(NetworkMigrationTest, TheServerSendsEachConnectionThePeersWithItsOwnId)
    {
        LocalClient* local = ostrel::New<LocalClient>();
        local->ConnectToLocalServer(false);
        Connect({1, 2});
        NetworkServer::MarkReady(ConnectionOf(1));
        NetworkServer::MarkReady(ConnectionOf(2));
        ServerObject player = MakeObject();
        ASSERT_TRUE(NetworkServer::AddPlayer(ConnectionOf(1), player.gameObject, 0));
        ServerObject owned = MakeObject();
        owned.identity->set_LocalPlayerAuthority(true);
        ASSERT_TRUE(NetworkServer::SpawnOwnedBy(owned.gameObject, ConnectionOf(2)));
        TakeFrames(1);
        TakeFrames(2);

        m_Migration->BroadcastPeerList();
        for (int32_t id : {1, 2})
        {
            std::vector<SentFrame> frames = TakeFrames(id);
            ASSERT_EQ(std::vector<int16_t>{int16_t(NetworkMessageType::NetworkInfo)}, Types(frames)) << id;
            PeerListMessage* list = Read<PeerListMessage>(frames[0]);
            EXPECT_EQ(id, list->OldServerConnectionId);
            ASSERT_EQ(3, list->PeerEntries->Length());
            PeerInfoMessage* host = (*list->PeerEntries)[0];
            EXPECT_EQ(0, host->ConnectionId);
            EXPECT_TRUE(host->IsHost);
            EXPECT_EQ(NetworkServer::get_BoundPort(), host->Port);
            EXPECT_EQ("none", PlayersOf(host));
            EXPECT_FALSE((*list->PeerEntries)[1]->IsHost);
            EXPECT_EQ("127.0.0.1", NetTextOf((*list->PeerEntries)[1]->PeerAddress));
            EXPECT_EQ(std::to_string(player.identity->get_ObjectId().m_Value) + ":0",
                PlayersOf((*list->PeerEntries)[1]));
            EXPECT_EQ(std::to_string(owned.identity->get_ObjectId().m_Value) + ":-1",
                PlayersOf((*list->PeerEntries)[2]));
        }

        m_Migration->set_MigrationEnabled(false);
        m_Migration->BroadcastPeerList();
        EXPECT_TRUE(TakeFrames(1).empty());
    }

    TEST_F(NetworkMigrationTest, LosingTheHostParksEveryPeersPlayers)
    {
        NetworkConnection* connection = NewConnection(Topology({0}), ostrel::New<MessageHandlerTable>());
        ostrel::Ref<NetworkClient> client = ostrel::New<NetworkClient>(connection);

        // Refusals leave the ordinary disconnect handling to the manager.
        EXPECT_FALSE(m_Migration->HandleHostLostOnClient(connection));
        m_Migration->AttachClient(client, nullptr);
        m_Migration->set_MigrationEnabled(false);
        EXPECT_FALSE(m_Migration->HandleHostLostOnClient(connection));
        m_Migration->set_MigrationEnabled(true);
        EXPECT_EQ(2u, LinesContaining("error:"));
        EXPECT_FALSE(m_Migration->get_LostHost());

        // Before any peer list: nothing to park, the link closed, and no scene kept.
        FakeTransport().calls.clear();
        EXPECT_FALSE(m_Migration->HandleHostLostOnClient(connection));
        EXPECT_TRUE(m_Migration->get_LostHost());
        EXPECT_EQ(0, m_Migration->get_OrphanedPlayers()->get_Count());
        // The client made over a connection has no host of its own.
        EXPECT_EQ(std::vector<std::string>{"Disconnect(-1,7)"}, FakeTransport().calls);
        EXPECT_TRUE(RecordingMigration::s_Hooks.empty());

        GameObject* hostPlayer = ClientObject(1);
        GameObject* ownPlayer = ClientObject(2);
        GameObject* ownedObject = ClientObject(3);
        ReceivePeers(4, {{0, true, "h", {{1, 0}}}, {4, false, "a", {{2, 0}, {3, -1}, {9, 1}}}});
        EXPECT_TRUE(m_Migration->HandleHostLostOnClient(connection));
        EXPECT_EQ(std::vector<std::string>{"host lost"}, RecordingMigration::s_Hooks);
        for (GameObject* parked : {hostPlayer, ownPlayer, ownedObject})
            EXPECT_FALSE(parked->get_activeSelf());
        EXPECT_EQ(hostPlayer, m_Migration->FindOrphanedPlayer(0, NetworkObjectId{1}, 0));
        EXPECT_EQ(ownPlayer, m_Migration->FindOrphanedPlayer(4, NetworkObjectId{2}, 0));
        EXPECT_EQ(ownedObject, m_Migration->FindOrphanedPlayer(4, NetworkObjectId{3}, -1));
        EXPECT_EQ(nullptr, m_Migration->FindOrphanedPlayer(4, NetworkObjectId{3}, 0));
        EXPECT_EQ(nullptr, m_Migration->FindOrphanedPlayer(4, NetworkObjectId{9}, 1));  // never found: a warning
        EXPECT_EQ(1u, LinesContaining("no object 9 of connection 4"));

        // A subclass that leaves the scene hands the disconnect back to the manager.
        m_Migration->m_SceneChoice = HostLossSceneChoice::LeaveScene;
        EXPECT_FALSE(m_Migration->HandleHostLostOnClient(connection));
    }

    TEST_F(NetworkMigrationTest, AHaltedHostOffersMigrationOnlyWithOtherPeers)
    {
        m_Migration->HandleHostShutdownOnHost();
        EXPECT_FALSE(m_Migration->get_HostShutDown());
        EXPECT_EQ(1u, LinesContaining("error:"));
        ReceivePeers(0, {{0, true, "h", {}}});
        m_Migration->HandleHostShutdownOnHost();
        EXPECT_FALSE(m_Migration->get_HostShutDown());
        ReceivePeers(0, {{0, true, "h", {}}, {1, false, "a", {}}});
        m_Migration->HandleHostShutdownOnHost();
        EXPECT_TRUE(m_Migration->get_HostShutDown());
        m_Migration->ResetMigration(-1);
        EXPECT_FALSE(m_Migration->get_HostShutDown());
        EXPECT_EQ(-1, m_Migration->get_PreviousConnectionId());
    }

    TEST_F(NetworkMigrationTest, APanelChoiceSetsTheRoleOfThisPeerAndKeepsEveryOutcome)
    {
        // No candidate: the placeholder is kept as the choice and no role is taken.
        ReceivePeers(3, {{0, true, "h", {}}});
        m_Migration->ChooseFromPanel(false);
        EXPECT_EQ(NetworkMigrationManager::kNoCandidateId, m_Migration->get_ChosenHostInfo()->ConnectionId);
        EXPECT_FALSE(m_Migration->get_AwaitingHostRole());
        EXPECT_FALSE(m_Migration->get_AwaitingReconnect());
        // Another peer is chosen: this client waits to reconnect to it.
        ReceivePeers(3, {{0, true, "h", {}}, {3, false, "c", {}}, {2, false, "b", {}}});
        m_Migration->ChooseFromPanel(false);
        EXPECT_EQ("b", NetTextOf(m_Migration->get_ChosenHostAddress()));
        EXPECT_TRUE(m_Migration->get_AwaitingReconnect());
        EXPECT_FALSE(m_Migration->get_AwaitingHostRole());
        // This client is chosen: it waits to take over.
        m_Migration->set_AwaitingReconnect(false);
        ReceivePeers(2, {{0, true, "h", {}}, {3, false, "c", {}}, {2, false, "b", {}}});
        m_Migration->ChooseFromPanel(false);
        EXPECT_TRUE(m_Migration->get_AwaitingHostRole());
        EXPECT_FALSE(m_Migration->get_AwaitingReconnect());
        // On the old host a choice naming itself only warns.
        m_Migration->set_AwaitingHostRole(false);
        Lines().clear();
        m_Migration->ChooseFromPanel(true);
        EXPECT_EQ(1u, LinesContaining("warning:"));
        EXPECT_FALSE(m_Migration->get_AwaitingHostRole());
        EXPECT_FALSE(m_Migration->get_AwaitingReconnect());
    }

    TEST_F(NetworkMigrationTest, ReconnectRequestsReachTheHookOfTheirKind)
    {
        Connect({1});
        NetworkServer::MarkReady(ConnectionOf(1));
        ServerObject parked = MakeObject();
        parked.gameObject->SetActive(false);
        m_Migration->AddOrphanedPlayer(parked.gameObject, 3, NetworkObjectId{12}, 0);
        m_Migration->AddOrphanedPlayer(parked.gameObject, 3, NetworkObjectId{12}, 1);
        m_Migration->AddOrphanedPlayer(parked.gameObject, 3, NetworkObjectId{13}, -1);
        auto request = [&](int32_t oldId, uint32_t objectId, int16_t player, const Bytes& extra) {
            ReconnectMessage* message = ostrel::New<ReconnectMessage>();
            message->OldConnectionId = oldId;
            message->ObjectId = NetworkObjectId{objectId};
            message->PlayerControllerId = player;
            message->MessageData = ArrayOf(extra);
            message->MessageSize = int32_t(extra.size());
            m_Migration->HandleReconnectPlayer(Record(NetworkMessageType::ReconnectPlayer, message, ConnectionOf(1)));
        };
        request(3, 12, 0, {});
        request(3, 12, 1, {42});
        request(3, 13, -1, {});
        request(3, 14, 0, {});  // not parked
        request(5, 12, 0, {});  // another connection's
        EXPECT_EQ((std::vector<std::string>{"player 3 0", "player with data 3 1 42", "object 3"}),
            RecordingMigration::s_Hooks);
        EXPECT_EQ(2u, LinesContaining("no parked object"));
        parked.gameObject->SetActive(true);
        request(3, 12, 0, {});
        EXPECT_EQ(1u, LinesContaining("is active already"));
        EXPECT_EQ(3u, RecordingMigration::s_Hooks.size());
    }

    TEST_F(NetworkMigrationTest, RestoringGivesTheNewConnectionItsParkedObjects)
    {
        Connect({1});
        NetworkConnection* connection = ConnectionOf(1);
        NetworkServer::MarkReady(connection);
        ServerObject player = MakeObject();
        player.identity->SetObjectId(NetworkObjectId{40});
        player.gameObject->SetActive(false);
        ServerObject owned = MakeObject();
        owned.identity->SetObjectId(NetworkObjectId{41});
        owned.identity->set_LocalPlayerAuthority(true);
        owned.gameObject->SetActive(false);
        TakeFrames(1);

        EXPECT_FALSE(m_Migration->RestorePlayerForConnection(connection, player.gameObject, 3, 0));
        EXPECT_FALSE(m_Migration->RestoreObjectForConnection(connection, owned.gameObject, 3));
        EXPECT_EQ(2u, LinesContaining("no parked"));
        m_Migration->AddOrphanedPlayer(player.gameObject, 3, NetworkObjectId{40}, 0);
        m_Migration->AddOrphanedPlayer(owned.gameObject, 3, NetworkObjectId{41}, -1);

        ASSERT_TRUE(m_Migration->RestorePlayerForConnection(connection, player.gameObject, 3, 0));
        EXPECT_TRUE(player.gameObject->get_activeSelf());
        PlayerController* controller = nullptr;
        ASSERT_TRUE(connection->GetPlayerController(0, controller));
        EXPECT_EQ(player.gameObject, controller->GameObject.Get());
        EXPECT_EQ((std::vector<int16_t>{int16_t(NetworkMessageType::ObjectSpawn), int16_t(NetworkMessageType::Owner)}),
            Types(TakeFrames(1)));

        // An owned object spawns anew, under a new id, owned by the new connection.
        ASSERT_TRUE(m_Migration->RestoreObjectForConnection(connection, owned.gameObject, 3));
        EXPECT_TRUE(owned.gameObject->get_activeSelf());
        EXPECT_NE(41u, owned.identity->get_ObjectId().m_Value);
        EXPECT_EQ(connection, owned.identity->get_ClientAuthorityOwner());
        // The records stay.
        EXPECT_EQ(player.gameObject, m_Migration->FindOrphanedPlayer(3, NetworkObjectId{40}, 0));

        NetworkServer::StopServer();
        EXPECT_FALSE(m_Migration->RestorePlayerForConnection(connection, player.gameObject, 3, 0));
    }

    TEST_F(NetworkMigrationTest, PromotionNeedsAnInactiveServerAnActiveClientAndAPort)
    {
        NetworkConnection* connection = NewConnection(Topology({0}), ostrel::New<MessageHandlerTable>());
        ostrel::Ref<NetworkClient> client = ostrel::New<NetworkClient>(connection);
        EXPECT_EQ(nullptr, NetworkServer::PromoteToHost(client, 0, nullptr, 1, nullptr));  // still a server
        NetworkServer::StopServer();
        NetworkClient::SetActive(false);
        EXPECT_EQ(nullptr, NetworkServer::PromoteToHost(client, 0, nullptr, 1, nullptr));
        NetworkClient::SetActive(true);
        FakeTransport().refuseHosts = true;
        EXPECT_EQ(nullptr, NetworkServer::PromoteToHost(client, 0, nullptr, 1, nullptr));
        FakeTransport().refuseHosts = false;
        EXPECT_FALSE(NetworkServer::get_IsActive());
        EXPECT_EQ(3u, LinesContaining("PromoteToHost"));
    }

    // A client lost its host (connection 2 on it), was chosen, and takes over: the copies become the
    // server's objects under their ids, its own player comes back as the host's local player, and the
    // other peers' players wait parked for their owners.
    TEST_F(NetworkMigrationTest, AChosenClientTakesOverWithItsOwnPlayerBack)
    {
        NetworkServer::StopServer();
        NetworkConnection* connection = NewConnection(Topology({0}), ostrel::New<MessageHandlerTable>());
        ostrel::Ref<NetworkClient> client = ostrel::New<NetworkClient>(connection);
        // The peers speak the client's channels, which the new host must open with.
        ConnectionConfig* channels = ostrel::New<ConnectionConfig>();
        for (int32_t kind : {5, 5, 1})
            channels->AddChannel(kind);
        client->Configure(channels, 1);
        m_Migration->AttachClient(client, nullptr);
        m_Migration->m_Restore = true;
        GameObject* oldHostPlayer = ClientObject(1);
        GameObject* ownPlayer = ClientObject(2);
        GameObject* otherPlayer = ClientObject(5);
        ReceivePeers(2, {{0, true, "h", {{1, 0}}}, {2, false, "a", {{2, 0}}}, {3, false, "b", {{5, 0}}}});
        ASSERT_TRUE(m_Migration->HandleHostLostOnClient(connection));
        ostrel::Ref<PeerInfoMessage> chosen;
        bool thisPeer = false;
        ASSERT_TRUE(m_Migration->ChooseNewHost(chosen, thisPeer));
        ASSERT_TRUE(thisPeer);

        ASSERT_TRUE(m_Migration->TakeOverAsHost(0));
        EXPECT_TRUE(NetworkServer::get_IsActive());
        EXPECT_EQ(3, NetworkServer::get_Topology()->get_DefaultConfig()->get_ChannelCount());
        EXPECT_EQ(8, NetworkServer::get_Topology()->get_MaxDefaultConnections());
        EXPECT_TRUE(ownPlayer->get_activeSelf());
        PlayerController* local = nullptr;
        ASSERT_TRUE(ClientScene::TryGetLocalPlayer(0, local));
        EXPECT_EQ(ownPlayer, local->GameObject.Get());
        EXPECT_EQ((std::vector<std::string>{"host lost", "player 2 0"}), RecordingMigration::s_Hooks);
        for (uint32_t id : {1u, 2u, 5u})
            EXPECT_NE(nullptr, NetworkServer::FindServerObject(NetworkObjectId{id})) << id;
        EXPECT_GT(NetworkIdentity::NextObjectId().m_Value, 5u);
        EXPECT_FALSE(oldHostPlayer->get_activeSelf());
        EXPECT_FALSE(otherPlayer->get_activeSelf());
        // Its own records are gone, the others' wait; the migration state is back to normal.
        EXPECT_EQ(nullptr, m_Migration->FindOrphanedPlayer(2, NetworkObjectId{2}, 0));
        EXPECT_EQ(otherPlayer, m_Migration->FindOrphanedPlayer(3, NetworkObjectId{5}, 0));
        EXPECT_FALSE(m_Migration->get_LostHost());
        EXPECT_EQ(-1, m_Migration->get_PreviousConnectionId());
        EXPECT_FALSE(ClientScene::IsReconnectPending());
        EXPECT_EQ(1u, LinesContaining("no NetworkManager to run the new host"));
    }

    // The reconnect of a client that lost its host starts from no local players and no readiness.
    TEST_F(NetworkMigrationTest, AReconnectToTheNewHostForgetsTheLocalPlayers)
    {
        NetworkConnection* connection = NewConnection(Topology({0}), ostrel::New<MessageHandlerTable>());
        ostrel::Ref<NetworkClient> client = ostrel::New<NetworkClient>(connection);
        ServerObject player = MakeObject();
        ClientScene::BecomeReady(connection);
        ClientScene::AttachLocalPlayer(player.identity, 0);
        ASSERT_EQ(1, ClientScene::get_localPlayerSlots()->get_Count());

        ASSERT_TRUE(client->ReconnectToNewHost(ostrel::NewString("127.0.0.1"), 7000));
        EXPECT_EQ(0, ClientScene::get_localPlayerSlots()->get_Count());
        EXPECT_FALSE(ClientScene::get_isClientReady());
        EXPECT_EQ(nullptr, client->get_Connection());
        EXPECT_EQ(7000, client->get_ServerPort());
    }
}

// clang-format off
OSTREL_CLASS(NetworkTests::RecordingMigration, LudexEngine::Networking::NetworkMigrationManager)
{
    OSTREL_FIELD(m_Restore, Private)
    OSTREL_FIELD(m_SceneChoice, Private)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(OnHostLost, OnPlayerReconnecting, OnPlayerReconnectingWithData, OnObjectReconnecting,
        OnPeerAuthorityUpdated)
}
// clang-format on

// The lobby over the scriptable transport: its validated settings, the slot table and its refusals,
// the readiness check, a whole round from ready reports through the game scene (deferred and direct
// conversions) and back to the lobby, removals, and the lobby player's state record.
#include <string>
#include <vector>

#include "Managed/LudexEngine.Networking/NetworkLobbyManager.h"
#include "Managed/LudexEngine.Networking/NetworkMessages.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"

using namespace LudexEngine;
using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    // Lobby and game players made in code (the fake engine copies no components), and a switch to
    // refuse game players.
    struct TestLobby : NetworkLobbyManager
    {
        // Static, so a value set by one test would last into the next; SetUp puts it back to
        // false.
        static inline bool s_RefuseGamePlayers = false;
        // Hook calls in the order they came, as short texts such as "removed 0". Tests compare the
        // whole vector, so an unexpected extra call fails them too.
        static inline std::vector<std::string> s_Hooks;

        GameObject* CreateLobbyPlayerObjectImpl(NetworkConnection*, int16_t);
        // Makes a new object on each call, so a test can tell a converted player from its lobby
        // player by comparing pointers.
        GameObject* CreateGamePlayerObjectImpl(NetworkConnection*, int16_t) { return MakeServerObject().gameObject; }
        bool AcceptGamePlayerImpl(GameObject*, GameObject*) { return !s_RefuseGamePlayers; }
        // Notes the call and then passes it on, so the base class still reacts to it. The two
        // hooks below only take notes.
        void OnAllPlayersReadyImpl()
        {
            s_Hooks.push_back("all ready");
            NetworkLobbyManager::OnAllPlayersReadyImpl();
        }
        void OnLobbyPlayerRemovedImpl(NetworkConnection*, int16_t id)
        {
            s_Hooks.push_back("removed " + std::to_string(id));
        }
        void OnLobbyServerClientDisconnectedImpl(NetworkConnection* connection)
        {
            s_Hooks.push_back("disconnected " + std::to_string(connection->ConnectionId));
        }
    };

    // Builds the player by hand: a server object first, then the component, which is attached to
    // its game object before its constructor runs. Both arguments are ignored, so callers may pass
    // a null connection.
    GameObject* TestLobby::CreateLobbyPlayerObjectImpl(NetworkConnection*, int16_t)
    {
        ServerObject object = MakeServerObject();
        auto* player = static_cast<NetworkLobbyPlayer*>(
            ostrel_api_new_object(ostrel::DeclaredClassOf<NetworkLobbyPlayer>()));
        Engine().Attach(object.gameObject, player);
        player->_ctor();
        return object.gameObject;
    }

    namespace
    {
        // The scene name that the lobby sees as loaded. Nothing in the fake loader changes it; a
        // test writes it to act out a finished scene switch.
        std::string s_LoadedScene;
        // Names of the scenes the lobby asked to load, in order. SetUp empties it, and tests clear
        // it between steps to count only the new requests.
        std::vector<std::string> s_SceneLoads;

        System::String* LobbyLoadedScene()
        {
            return ostrel::NewString(s_LoadedScene.c_str());
        }
        // Records the request and returns null in place of an operation, so no load ever completes
        // by itself.
        AsyncOperation* LobbyLoadSceneAsync(System::String* name)
        {
            s_SceneLoads.push_back(NetTextOf(name));
            return nullptr;
        }
        // Does nothing; it is there so that the engine call registered in SetUp has a target.
        void LobbyRunInBackground(uint8_t) {}
        // Scene 1 is the lobby's, any other the game's.
        System::String* SceneNameOf(int32_t handle)
        {
            return ostrel::NewString(handle == 1 ? "Lobby" : "Game");
        }
    }

    class NetworkLobbyTest : public NetworkServerTest
    {
    protected:
        void SetUp() override
        {
            NetworkServerTest::SetUp();
            ostrel_api_add_internal_call("LudexEngine.Application::set_runInBackground(System.Boolean)",
                reinterpret_cast<const void*>(&LobbyRunInBackground));
            // Equal to the lobby scene name set below, so each test begins inside the lobby scene.
            s_LoadedScene = "Lobby";
            s_SceneLoads.clear();
            TestLobby::s_RefuseGamePlayers = false;
            TestLobby::s_Hooks.clear();
            NetworkEnvironment::s_LoadedSceneSource = &LobbyLoadedScene;
            NetworkEnvironment::s_SceneLoader = &LobbyLoadSceneAsync;
            // The manager is made in the same three steps as the lobby player: allocate, attach to
            // a game object, construct. Its scene names are set only afterwards, on the
            // constructed object.
            m_Lobby = static_cast<TestLobby*>(ostrel_api_new_object(ostrel::DeclaredClassOf<TestLobby>()));
            Engine().Attach(CoreModuleTests::NewBound<GameObject>(), m_Lobby);
            m_Lobby->_ctor();
            m_Lobby->set_LobbySceneName(Str("Lobby"));
            m_Lobby->set_GameSceneName(Str("Game"));
            // Set directly, so code that looks up the manager through the static instance finds
            // this lobby. TearDown clears it again.
            NetworkManager::s_Instance = m_Lobby;
        }
        // Resets the manager's and the environment's statics before the base fixture goes down, so
        // the next test meets neither this lobby nor a scene load left pending by it.
        void TearDown() override
        {
            NetworkManager::s_Instance = nullptr;
            NetworkManager::s_CurrentNetworkScene = nullptr;
            NetworkManager::s_PendingSceneLoad = nullptr;
            NetworkEnvironment::s_LoadedSceneSource = nullptr;
            NetworkEnvironment::s_SceneLoader = nullptr;
            NetworkServerTest::TearDown();
        }

        // Ready connections with ids from 1, the lobby's server handlers registered.
        void StartLobby(const std::vector<int32_t>& connectionIds)
        {
            // Has to come first: the Ready messages sent below are meant for the handlers this
            // call registers.
            m_Lobby->OnServerStarted();
            Connect(connectionIds);
            for (int32_t id : connectionIds)
                Receive(id, NetworkMessageType::Ready, {});
        }
        // Asks the manager directly instead of sending an add-player message. The result of
        // PlayerOf is used without a null check, so this is only for requests that succeed; tests
        // of refusals call OnServerPlayerRequested themselves.
        NetworkLobbyPlayer* RequestPlayer(int32_t connectionId, int16_t playerControllerId = 0)
        {
            m_Lobby->OnServerPlayerRequested(ConnectionOf(connectionId), playerControllerId);
            return PlayerOf(connectionId, playerControllerId)->GetComponent<NetworkLobbyPlayer>();
        }
        // Gives the object the connection currently plays with under that id, or null if there is
        // none. During a game this is the game player, in the lobby it is the lobby player, which
        // is how the tests see a conversion.
        static GameObject* PlayerOf(int32_t connectionId, int16_t playerControllerId = 0)
        {
            PlayerController* player = nullptr;
            return ConnectionOf(connectionId)->GetPlayerController(playerControllerId, player)
                ? player->GameObject.Get()
                : nullptr;
        }
        // Body of two bytes: the player id within the connection, then 1 or 0. For example, player
        // 1 reporting ready sends {1, 1}. The server's own broadcast of the same type carries a
        // slot index in the first byte instead.
        static void ReportReady(int32_t connectionId, uint8_t playerControllerId, bool ready)
        {
            Receive(connectionId, NetworkMessageType::LobbyReadyToBegin, {playerControllerId, uint8_t(ready ? 1 : 0)});
        }
        // The type ids a connection was sent since the last look, without the spawn traffic.
        static std::vector<int16_t> LobbyTypes(int32_t connectionId)
        {
            // Taking the frames also removes them, so a call whose result is dropped serves to
            // clear earlier traffic before the step under test.
            std::vector<int16_t> types;
            for (const SentFrame& frame : TakeFrames(connectionId))
                if (frame.type >= NetworkMessageType::LobbyReadyToBegin || frame.type == NetworkMessageType::Scene)
                    types.push_back(frame.type);
            return types;
        }

        TestLobby* m_Lobby = nullptr;
    };

    TEST_F(NetworkLobbyTest, ValidationClampsTheLimits)
    {
        // The limit is raised to at least 1, and the other two are held between their own minimum
        // and the limit. With a limit of 4, the values 9 and 9 both become 4; with 0, 0 and -3 the
        // results are 1, 1 and 0. A limit of 300 is left as it is.
        const struct
        {
            int32_t limit, perConnection, minimum;
            int32_t wantLimit, wantPerConnection, wantMinimum;
        } cases[] = {{0, 0, -3, 1, 1, 0}, {4, 9, 9, 4, 4, 4}, {300, 2, 1, 300, 2, 1}};
        for (const auto& c : cases)
        {
            m_Lobby->set_PlayerLimit(c.limit);
            m_Lobby->set_PlayersPerConnectionLimit(c.perConnection);
            m_Lobby->set_MinimumReadyPlayers(c.minimum);
            m_Lobby->OnValidate();
            EXPECT_EQ(c.wantLimit, m_Lobby->get_PlayerLimit());
            EXPECT_EQ(c.wantPerConnection, m_Lobby->get_PlayersPerConnectionLimit());
            EXPECT_EQ(c.wantMinimum, m_Lobby->get_MinimumReadyPlayers());
        }
        // No test step sets this name; it follows the lobby scene name given in SetUp.
        EXPECT_EQ("Lobby", Utf8(m_Lobby->get_StoppedSceneName()));
        // A game player template without identity is cleared.
        m_Lobby->set_GamePlayerTemplate(CoreModuleTests::NewBound<GameObject>());
        m_Lobby->OnValidate();
        EXPECT_EQ(nullptr, m_Lobby->get_GamePlayerTemplate());
    }

    TEST_F(NetworkLobbyTest, SlotsAndLimitsRefuseWithMessage45)
    {
        StartLobby({1, 2, 3, 4, 5});
        // The table has one entry for each player the default limit allows.
        ASSERT_EQ(4, m_Lobby->get_SlotTable()->Length());
        // The lowest free slot is handed out first, so connections 1 to 4 get slots 0 to 3. The
        // steps below count on this mapping.
        for (int32_t id = 1; id <= 4; ++id)
            EXPECT_EQ(uint8_t(id - 1), RequestPlayer(id)->get_SlotIndex());
        // Clears what the joins caused, so the exact comparisons below see the refusals alone.
        for (int32_t id = 1; id <= 5; ++id)
            LobbyTypes(id);
        // A fifth connection: four players are not more than the limit, but no slot is free.
        m_Lobby->OnServerClientConnected(ConnectionOf(5));
        m_Lobby->OnServerPlayerRequested(ConnectionOf(5), 0);
        EXPECT_EQ(nullptr, PlayerOf(5));
        EXPECT_EQ(std::vector<int16_t>{int16_t(NetworkMessageType::LobbyAddPlayerFailed)}, LobbyTypes(5));
        // A second local player over the per-connection limit.
        m_Lobby->OnServerPlayerRequested(ConnectionOf(1), 1);
        EXPECT_EQ(std::vector<int16_t>{int16_t(NetworkMessageType::LobbyAddPlayerFailed)}, LobbyTypes(1));
        // A slot whose object the engine destroyed is free again.
        CoreModuleTests::FakeEngine::DestroyNative(PlayerOf(3)->GetComponent<NetworkLobbyPlayer>());
        // Connection 3 held slot 2. The table entry itself was not cleared; the search takes an
        // entry whose engine object is gone as free.
        EXPECT_EQ(2, m_Lobby->FindFreeSlot());
        // Outside the lobby scene connections are turned away and nothing is created.
        s_LoadedScene = "Game";
        m_Lobby->OnServerClientConnected(ConnectionOf(5));
        EXPECT_EQ(1u, LinesContaining("a game is in progress"));
        m_Lobby->OnServerPlayerRequested(ConnectionOf(5), 0);
        EXPECT_EQ(nullptr, PlayerOf(5));
    }

    TEST_F(NetworkLobbyTest, TheGameStartsWhenEveryConnectionHasAReadyPlayer)
    {
        // Lets connection 1 hold players 0 and 1 together, so ready players and ready connections
        // can differ in number.
        m_Lobby->set_PlayersPerConnectionLimit(2);
        StartLobby({1, 2});
        RequestPlayer(1, 0);
        RequestPlayer(1, 1);
        RequestPlayer(2, 0);
        ReportReady(1, 0, true);
        EXPECT_TRUE(s_SceneLoads.empty()) << "one ready player, two connections";
        ReportReady(1, 1, true);
        // Two ready players for two connections, though connection 2 has none.
        EXPECT_EQ(std::vector<std::string>{"Game"}, s_SceneLoads);

        // With a minimum of three, two ready connections are not enough.
        s_SceneLoads.clear();
        m_Lobby->set_MinimumReadyPlayers(3);
        // Taking back one report leaves one ready player. The next report makes two, which is
        // below the minimum of three, and the last one makes three. The exact comparison below
        // shows that only one load came out of the three reports.
        ReportReady(1, 1, false);
        ReportReady(2, 0, true);
        ReportReady(1, 1, true);
        // Two ready players on connection 1 and one on connection 2.
        EXPECT_EQ(3,
            NetworkLobbyManager::CountReadyPlayers(ConnectionOf(1)) +
                NetworkLobbyManager::CountReadyPlayers(ConnectionOf(2)));
        EXPECT_EQ(std::vector<std::string>{"Game"}, s_SceneLoads) << "three ready players meet the minimum";
        s_SceneLoads.clear();
        // An unknown player id is logged and dropped. The other three are still ready at this
        // point, so the empty list also shows that the bad report does not start the game again.
        ReportReady(1, 9, true);
        EXPECT_EQ(1u, LinesContaining("no player 9"));
        EXPECT_TRUE(s_SceneLoads.empty());
    }

    TEST_F(NetworkLobbyTest, ReadyPlayersCarryIntoTheGameSceneAndComeBackNotReady)
    {
        StartLobby({1, 2});
        NetworkLobbyPlayer* first = RequestPlayer(1);
        NetworkLobbyPlayer* second = RequestPlayer(2);
        LobbyTypes(1);
        ReportReady(1, 0, true);
        // The server's broadcast names the slot, not the player id.
        const std::vector<SentFrame> frames = TakeFrames(2);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(int16_t(NetworkMessageType::LobbyReadyToBegin), frames.back().type);
        // Connection 1's player sits in slot 0, and the 1 means ready.
        EXPECT_EQ((Bytes{0, 1}), frames.back().body);
        // Completes the set: one call of the hook and one scene request, with no second call for
        // the earlier report.
        ReportReady(2, 0, true);
        EXPECT_EQ(std::vector<std::string>{"all ready"}, TestLobby::s_Hooks);
        EXPECT_EQ(std::vector<std::string>{"Game"}, s_SceneLoads);

        // Connection 1's report arrives while the server still shows the lobby: it waits for the switch.
        Receive(1, NetworkMessageType::LobbySceneLoaded, Packed({0}));
        // The loaded scene is still "Lobby", so the connection keeps its lobby player.
        EXPECT_EQ(first->get_gameObject().Get(), PlayerOf(1));
        // The fake loader finishes nothing, so the test changes the name itself and then announces
        // the switch. That call converts connection 1, whose report was waiting. Connection 2
        // reports only afterwards and is converted on the spot.
        s_LoadedScene = "Game";
        m_Lobby->OnServerSceneSwitched(Str("Game"));
        EXPECT_NE(first->get_gameObject().Get(), PlayerOf(1));
        Receive(2, NetworkMessageType::LobbySceneLoaded, Packed({0}));
        // Kept for the last check, since PlayerOf(2) gives the lobby player again after the
        // return.
        GameObject* secondGamePlayer = PlayerOf(2);
        EXPECT_NE(second->get_gameObject().Get(), secondGamePlayer);
        // The lobby players stay, in their slots and still ready.
        EXPECT_TRUE(first->get_ReadyToPlay());
        EXPECT_TRUE(second->get_ReadyToPlay());
        EXPECT_EQ(second, m_Lobby->SlotPlayer(1));

        // Back to the lobby: the game players go, the lobby players return, not ready.
        Receive(2, NetworkMessageType::LobbyReturnToLobby, {});
        // The request of one client is enough to bring everybody back.
        EXPECT_EQ("Lobby", s_SceneLoads.back());
        EXPECT_EQ(first->get_gameObject().Get(), PlayerOf(1));
        EXPECT_EQ(second->get_gameObject().Get(), PlayerOf(2));
        EXPECT_FALSE(first->get_ReadyToPlay());
        EXPECT_FALSE(second->get_ReadyToPlay());
        // The game player's object id is no longer known to the server, so the object was removed
        // from it and not just swapped out.
        EXPECT_FALSE(
            NetworkServer::FindServerObject(secondGamePlayer->GetComponent<NetworkIdentity>()->get_ObjectId()));
    }

    TEST_F(NetworkLobbyTest, RefusedGamePlayersAndRemovals)
    {
        StartLobby({1, 2});
        NetworkLobbyPlayer* first = RequestPlayer(1);
        NetworkLobbyPlayer* second = RequestPlayer(2);
        // In the game scene the conversion runs at once; under the lobby scene's name it would be
        // put off, and the refusal would not be reached.
        s_LoadedScene = "Game";
        TestLobby::s_RefuseGamePlayers = true;
        m_Lobby->ConvertToGamePlayer(ConnectionOf(1), first->get_gameObject());
        EXPECT_EQ(first->get_gameObject().Get(), PlayerOf(1)) << "a refused game player replaces nothing";

        // Removing a player frees its slot and makes every other one not ready, slot by slot.
        s_LoadedScene = "Lobby";
        // Set on the object without a report, so the removal has a ready state to take back. The
        // call after it clears connection 2's frames, which leaves the removal's broadcast to be
        // read below.
        second->set_ReadyToPlay(true);
        LobbyTypes(2);
        PlayerController* removed = nullptr;
        ASSERT_TRUE(ConnectionOf(1)->GetPlayerController(0, removed));
        // The handler wants the controller and not its id, hence the lookup before it.
        m_Lobby->OnServerPlayerRemoving(ConnectionOf(1), removed);
        EXPECT_EQ(nullptr, m_Lobby->SlotPlayer(0));
        EXPECT_FALSE(second->get_ReadyToPlay());
        const std::vector<SentFrame> frames = TakeFrames(2);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(int16_t(NetworkMessageType::LobbyReadyToBegin), frames.back().type);
        // Slot 1, not ready. The second player keeps its slot although slot 0 is now empty.
        EXPECT_EQ((Bytes{1, 0}), frames.back().body);
        EXPECT_EQ(std::vector<std::string>{"removed 0"}, TestLobby::s_Hooks);
        EXPECT_FALSE(m_Lobby->RequestReturnToLobby()) << "no connected client";

        // A peer's remove request for an id it has no player under, through the manager's handler, removes nobody.
        m_Lobby->RegisterServerHandlers();
        // A removal makes the remaining players not ready, as shown above. With the flag set
        // again, a wrongly accepted request would show in the flag as well as in the slot.
        second->set_ReadyToPlay(true);
        TestLobby::s_Hooks.clear();
        // The body is the id 7 in two bytes, low byte first; connection 2 only has player 0.
        Receive(2, NetworkMessageType::RemovePlayer, {7, 0});
        EXPECT_EQ(second, m_Lobby->SlotPlayer(1));
        EXPECT_TRUE(second->get_ReadyToPlay());
        EXPECT_TRUE(TestLobby::s_Hooks.empty());
    }

    TEST_F(NetworkLobbyTest, ADisconnectionFreesOnlyItsOwnSlots)
    {
        StartLobby({1, 2});
        RequestPlayer(1);
        NetworkLobbyPlayer* second = RequestPlayer(2);
        // Slots 2 and 3 hold nobody.
        m_Lobby->OnServerClientDisconnected(ConnectionOf(1));
        // Only the leaving connection's entry is emptied. The others do not move up: connection
        // 2's player stays in slot 1.
        EXPECT_EQ(nullptr, m_Lobby->SlotPlayer(0));
        EXPECT_EQ(second, m_Lobby->SlotPlayer(1));
        EXPECT_EQ(std::vector<std::string>{"disconnected 1"}, TestLobby::s_Hooks);
    }

    TEST_F(NetworkLobbyTest, LobbyPlayerStateAndClientBroadcastsStayInTheTable)
    {
        NetworkLobbyPlayer* player =
            m_Lobby->CreateLobbyPlayerObject(nullptr, int16_t(0))->GetComponent<NetworkLobbyPlayer>();
        player->set_SlotIndex(3);
        player->set_ReadyToPlay(true);
        NetworkWriter* writer = NewWriter();
        EXPECT_TRUE(player->SerializeState(writer, false));
        // Three bytes: the change mask 1, the slot 3 and the ready flag 1.
        EXPECT_EQ((Bytes{1, 3, 1}), Written(writer));
        player->DeserializeState(ReaderOver({0}), false);
        EXPECT_EQ(3, player->get_SlotIndex()) << "mask 0 changes nothing";
        // Mask 1 announces both values: slot 2 and a flag byte of 7. The flag was true before, so
        // the false below comes from reading the 7.
        player->DeserializeState(ReaderOver({1, 2, 7}), true);
        EXPECT_EQ(2, player->get_SlotIndex());
        EXPECT_FALSE(player->get_ReadyToPlay()) << "only a byte 1 reads as true";

        // The client's table takes the player at its slot; slots past the table raise or are refused.
        m_Lobby->OnClientStarted(ostrel::New<NetworkClient>());
        player->OnClientStart();
        EXPECT_EQ(player, m_Lobby->SlotPlayer(2));
        // The table has four entries. Unlike the broadcast handler below, which logs a bad slot
        // and goes on, the player's own start lets the exception out.
        player->set_SlotIndex(200);
        EXPECT_NE(std::string::npos, Raised([&] { player->OnClientStart(); }).find("IndexOutOfRange"));
        // Each body is a slot and a ready flag. Slot 9 lies past the table and slot 1 holds
        // nobody, so both are logged; slot 2 holds the player, so the last broadcast sets its flag
        // and has no line to look for.
        const struct
        {
            Bytes body;
            const char* line;
        } broadcasts[] = {{{9, 1}, "outside the table"}, {{1, 1}, "empty slot 1"}, {{2, 1}, nullptr}};
        for (const auto& b : broadcasts)
        {
            NetworkMessage* message = ostrel::New<NetworkMessage>();
            message->MessageType = NetworkMessageType::LobbyReadyToBegin;
            message->Reader = ReaderOver(b.body);
            m_Lobby->HandleReadyStateBroadcast(message);
            if (b.line != nullptr)
            {
                EXPECT_EQ(1u, LinesContaining(b.line));
            }
        }
        EXPECT_TRUE(player->get_ReadyToPlay());
    }

    // The local player's reports go out through the lobby's client: ready and not ready under the low
    // byte of its player id, scene loaded for every scene but the lobby's. A remote player reports no
    // scene, and a ready local player does not leave.
    TEST_F(NetworkLobbyTest, TheLocalLobbyPlayerReportsThroughTheLobbysClient)
    {
        // Gives the scene handles used below their names: handle 1 is the lobby scene, handle 2
        // the game's.
        ostrel_api_add_internal_call("LudexEngine.SceneManagement.Scene::GetNameInternal(System.Int32)",
            reinterpret_cast<const void*>(&SceneNameOf));
        NetworkClient* client = ostrel::New<NetworkClient>();
        client->Connection = NewConnection(Topology({5, 0}), ostrel::New<MessageHandlerTable>());
        // No holding back of small messages, so the flush in the lambda below does not have to
        // wait for time to pass.
        client->Connection->SetMaxDelay(0);
        client->ConnectState = ClientConnectState::Connected;
        m_Lobby->m_Client = client;
        NetworkLobbyPlayer* player =
            m_Lobby->CreateLobbyPlayerObject(nullptr, int16_t(0))->GetComponent<NetworkLobbyPlayer>();
        NetworkIdentity* identity = player->get_Identity();
        // Set by hand, because this player was never spawned by a server.
        identity->m_IsLocalPlayer = true;
        // Both bytes differ from zero on purpose: ready reports carry only the low byte, 2, while
        // the scene report carries the whole id, 258.
        identity->m_PlayerControllerId = 0x0102;
        // Messages may still sit in the channel buffers, so they are flushed before the frames are
        // taken. Each call returns only what was sent since the one before.
        auto sent = [&] {
            client->Connection->FlushChannels();
            return TakeFrames(7);
        };

        player->AnnounceReady();
        player->AnnounceNotReady();
        std::vector<SentFrame> frames = sent();
        ASSERT_EQ(2u, frames.size());
        EXPECT_EQ(int16_t(NetworkMessageType::LobbyReadyToBegin), frames[0].type);
        EXPECT_EQ((Bytes{2, 1}), frames[0].body);
        EXPECT_EQ((Bytes{2, 0}), frames[1].body);
        EXPECT_FALSE(player->get_ReadyToPlay()) << "only the server's broadcast sets it";

        using SceneManagement::LoadSceneMode;
        using SceneManagement::Scene;
        player->OnEngineSceneLoaded(Scene{1}, LoadSceneMode::Single);
        EXPECT_TRUE(sent().empty()) << "the lobby scene";
        player->OnEngineSceneLoaded(Scene{2}, LoadSceneMode::Single);
        frames = sent();
        ASSERT_EQ(1u, frames.size());
        EXPECT_EQ(int16_t(NetworkMessageType::LobbySceneLoaded), frames[0].type);
        EXPECT_EQ(0x0102, Read<IntegerMessage>(frames[0])->Value);

        player->set_ReadyToPlay(true);
        player->LeaveLobby();
        EXPECT_TRUE(sent().empty()) << "a ready player stays";
        identity->m_IsLocalPlayer = false;
        player->OnEngineSceneLoaded(Scene{2}, LoadSceneMode::Single);
        EXPECT_TRUE(sent().empty()) << "a remote player";
        // The hand-made client is taken off the lobby before TearDown starts.
        m_Lobby->m_Client = nullptr;
    }
}

// clang-format off
OSTREL_CLASS(NetworkTests::TestLobby, LudexEngine::Networking::NetworkLobbyManager)
{
    // Names are listed without the Impl ending that the methods in TestLobby carry. A hook added
    // there needs its entry here too.
    OSTREL_OVERRIDES(CreateLobbyPlayerObject, CreateGamePlayerObject, AcceptGamePlayer, OnAllPlayersReady,
        OnLobbyPlayerRemoved, OnLobbyServerClientDisconnected)
}
// clang-format on

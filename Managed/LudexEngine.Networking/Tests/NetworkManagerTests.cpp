// The network manager over the scriptable transport and the fake engine: its one instance, the
// repaired settings, a server that switches scene for every client, start positions, player
// spawning and a host whose own client becomes ready and gets its player.
#include <string>
#include <vector>

#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/NetworkCrc.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkMigrationManager.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"

using namespace LudexEngine;
using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    // Counts the in-process connection's connect hook.
    struct CountingManager : NetworkManager
    {
        // Static, so the count is shared by all managers and outlives them; SetUp zeroes it before
        // each test.
        static inline int s_ServerConnects = 0;
        // Counts and does nothing else: the base hook is not called from here.
        void OnServerClientConnectedImpl(NetworkConnection*) { ++s_ServerConnects; }
    };

    // Takes the match results itself: nothing starts.
    struct MatchResultManager : NetworkManager
    {
        // Results in the order they arrived, as text, so that one comparison checks the kind of
        // result, its success and their order.
        static inline std::vector<std::string> s_Results;
        // Runs in place of the base handler, which would start a host on success. The match is
        // ignored; true with the text "made" is stored as "create ok made".
        void OnMatchCreateResultImpl(bool success, System::String* info, Match::MatchInfo*)
        {
            s_Results.push_back(std::string("create ") + (success ? "ok " : "failed ") + NetTextOf(info));
        }
        // The text that comes with the result is left out, so a failed drop is stored as "drop
        // failed" whatever the service said.
        void OnConnectionDropResultImpl(bool success, System::String*)
        {
            s_Results.push_back(std::string("drop ") + (success ? "ok" : "failed"));
        }
    };

    namespace
    {
        // What the fakes below report and record. They are plain functions without an object of
        // their own, so they reach this state through s_Scenes.
        struct FakeScenes
        {
            // What FakeLoadedScene answers. A load asked for through FakeLoadSceneAsync does not
            // change it, so a test sees "Menu" as the loaded scene even after a switch.
            std::string loadedName = "Menu";
            // Names of the scenes asked for, in order; nothing is loaded.
            std::vector<std::string> loads;
            int keptObjects = 0;
        };
        // Set only between SetUp and TearDown. The fakes use it without a null check, so they must
        // not be called outside that span.
        FakeScenes* s_Scenes = nullptr;

        bool FakeIsPlaying()
        {
            return true;
        }
        void FakeRunInBackground(uint8_t) {}
        // Makes a new string on each call from the name stored at that moment.
        System::String* FakeLoadedScene()
        {
            return ostrel::NewString(s_Scenes->loadedName.c_str());
        }
        AsyncOperation* FakeLoadSceneAsync(System::String* name)
        {
            // No operation object: its finaliser would start the runtime's finaliser thread.
            s_Scenes->loads.push_back(NetTextOf(name));
            return nullptr;
        }
        // Returns the lower bound, so a random pick can be predicted: a range that starts at 0
        // gives index 0.
        int32_t FakeRandomRange(int32_t min, int32_t)
        {
            return min;
        }
        void FakeDontDestroyOnLoad(Object*)
        {
            ++s_Scenes->keptObjects;
        }
        // The same text on each call, so a value derived from it stays the same throughout a test.
        System::String* FakeDeviceIdentifier()
        {
            return ostrel::NewString("test-device");
        }
        // Gives one place for any transform. The three coordinates differ, so a swapped axis or a
        // lost sign would show in the printed text.
        void FakeStartPlace(Transform*, Vector3* out)
        {
            *out = Vector3{5, 0, -2};
        }

        // Binds a fake to an engine function by its full name, parameter types included. The cast
        // drops the function's type, so the compiler cannot tell whether a fake's parameters fit
        // the name: a mismatch shows up only when the call is made.
        template<typename F>
        void Register(const char* name, F function)
        {
            ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(function));
        }
    }

    // Builds on the server fixture but lets the manager under test open and close the server. Much
    // of the manager's state is static, so it is reset on both sides of a test; otherwise one
    // test's instance, scene or start positions would reach the next.
    class NetworkManagerTest : public NetworkServerTest
    {
    protected:
        static void SetUpTestSuite()
        {
            // This static function hides the base class's one of the same name, so the test
            // framework calls only this one; the base's registrations have to be asked for by
            // name.
            NetworkServerTest::SetUpTestSuite();
            Register("LudexEngine.Application::set_runInBackground(System.Boolean)", &FakeRunInBackground);
            Register("LudexEngine.Random::RandomRangeInt(System.Int32,System.Int32)", &FakeRandomRange);
            Register("LudexEngine.Object::DontDestroyOnLoad(LudexEngine.Object)", &FakeDontDestroyOnLoad);
            Register("LudexEngine.SystemInfo::GetDeviceUniqueIdentifier()", &FakeDeviceIdentifier);
        }

        void SetUp() override
        {
            NetworkServerTest::SetUp();
            // The manager opens the server itself.
            NetworkServer::StopServer();
            // Made before the hooks below are set, since two of the three fakes behind them read
            // it.
            s_Scenes = new FakeScenes();
            // These three sources are static pointers, set for each test and cleared in TearDown,
            // unlike the internal calls, which are registered once for the suite.
            NetworkEnvironment::s_PlayingSource = &FakeIsPlaying;
            NetworkEnvironment::s_LoadedSceneSource = &FakeLoadedScene;
            NetworkEnvironment::s_SceneLoader = &FakeLoadSceneAsync;
            ResetManagerStatics();
            CountingManager::s_ServerConnects = 0;
            MatchResultManager::s_Results.clear();
        }
        // The order matters: the manager's statics go first, then the hooks, then the base
        // fixture, and the scene state last, because fakes may still be called while the base is
        // torn down.
        void TearDown() override
        {
            ResetManagerStatics();
            // The script check is a static setting that a manager can change, so it is switched
            // off here rather than carried into the next test.
            NetworkCrc::set_ScriptCheckEnabled(false);
            NetworkEnvironment::s_PlayingSource = nullptr;
            NetworkEnvironment::s_LoadedSceneSource = nullptr;
            NetworkEnvironment::s_SceneLoader = nullptr;
            NetworkServerTest::TearDown();
            // From here on a call to a fake that uses s_Scenes would go through a null pointer.
            delete s_Scenes;
            s_Scenes = nullptr;
        }
        // Puts the manager's static state back to that of a fresh process. A new static in the
        // manager that a test can change belongs here too.
        static void ResetManagerStatics()
        {
            NetworkManager::s_Instance = nullptr;
            NetworkManager::s_LastServerAddress = nullptr;
            NetworkManager::s_CurrentNetworkScene = nullptr;
            NetworkManager::s_PendingSceneLoad = nullptr;
            NetworkManager::s_PendingReadyConnection = nullptr;
            NetworkManager::s_StartPositions = nullptr;
            // The cursor is reset together with the list: a cursor left at 2 would make the next
            // round-robin test start at its third position.
            NetworkManager::s_NextStartPositionIndex = 0;
            // At this level debug lines are not written, which the test of the start position
            // lines relies on for its first check.
            LogFilter::currentLogLevel = LogFilter::kInfo;
        }

        // Makes a manager of type T on a game object of its own. T must be declared to the runtime
        // with OSTREL_CLASS, as the two subclasses are at the end of the file. Awake is not
        // called: a test that needs the instance set or the address carried over calls it itself.
        template<typename T = NetworkManager>
        static T* NewManager()
        {
            GameObject* holder = CoreModuleTests::NewBound<GameObject>();
            // Allocation and construction are separate steps: the object is made from its declared
            // class, attached to its game object and only then constructed, so the constructor
            // already runs on an attached component.
            auto* manager = static_cast<T*>(ostrel_api_new_object(ostrel::DeclaredClassOf<T>()));
            Engine().Attach(holder, manager);
            manager->_ctor();
            // Tests that look at the port set their own afterwards, such as 7001.
            manager->set_ServerPort(0);
            // Frames leave at once, as the fixture's do.
            manager->set_MaxSendDelay(0);
            return manager;
        }
        // Adds to the manager's static list, so no manager is needed; the order of the calls is
        // the order in which round robin picks.
        static Transform* NewStart()
        {
            Transform* start = CoreModuleTests::NewBound<Transform>();
            NetworkManager::AddStartPosition(start);
            return start;
        }
        // A successful match reply turned into a match. Port 9000 and network 42 are fixed and
        // come back in the expected transport calls; the node is a parameter because the tests
        // tell host, client and invalid node apart by it, 0 being the invalid one.
        static Match::MatchInfo* NewMatch(const char* address, bool relay, uint16_t node = 3)
        {
            auto* response = ostrel::New<Match::CreateMatchResponse>();
            response->success = true;
            response->address = ostrel::NewString(address);
            response->port = 9000;
            response->networkId = 42;
            response->nodeId = node;
            response->usingRelay = relay;
            return ostrel::New<Match::MatchInfo>(response);
        }
        // Counts recorded transport calls whose text begins with the prefix. A prefix that runs to
        // the closing bracket, such as "AddHost(7001)", checks the arguments as well; one that
        // ends at the opening bracket counts the call with any arguments.
        static size_t CallsStarting(const std::string& prefix)
        {
            size_t count = 0;
            // rfind with position 0 can match only at the very start, so a prefix found later in
            // the text does not count.
            for (const std::string& call : FakeTransport().calls)
                count += call.rfind(prefix, 0) == 0 ? 1 : 0;
            return count;
        }
        // Asks the same source as the product code, so the expected call texts need no fixed
        // number.
        static std::string SourceId() { return std::to_string(Match::MatchAccessTokens::GetSourceId()); }
        // A player template: an identity on a prefab; each instantiation gives a new such object.
        static GameObject* UsePlayerTemplate(NetworkManager* manager)
        {
            // Sets the template only. What an instantiation returns is Engine().cloneResult, which
            // a test that expects a player must set as well, to an object other than the template.
            GameObject* prefab = MakeObject({}, 0, 7).gameObject;
            manager->set_PlayerTemplate(prefab);
            return prefab;
        }
    };

    TEST_F(NetworkManagerTest, TheFirstPersistingManagerKeepsTheInstanceAndAddressesCarryOver)
    {
        NetworkManager* first = NewManager();
        first->set_ServerAddress(ostrel::NewString("127.0.0.1"));
        first->set_LogFilterLevel(LogFilter::kError);
        // Checked before Awake: the setter alone changes the global level.
        EXPECT_EQ(int32_t(LogFilter::kError), LogFilter::currentLogLevel);
        first->Awake();
        EXPECT_EQ(first, NetworkManager::get_Instance());
        // Managers persist unless told otherwise, so Awake keeps this one's object across scenes.
        EXPECT_EQ(1, s_Scenes->keptObjects);

        NetworkManager* second = NewManager();
        second->set_ServerAddress(ostrel::NewString("10.0.0.9"));
        second->set_LogFilterLevel(-1);
        // Set after the setter, so the check below shows that Awake with a level of -1 leaves the
        // global level as it finds it.
        LogFilter::currentLogLevel = LogFilter::kWarning;
        second->Awake();
        EXPECT_EQ(first, NetworkManager::get_Instance());
        EXPECT_EQ("127.0.0.1", NetTextOf(NetworkManager::get_LastServerAddress()));
        EXPECT_EQ(int32_t(LogFilter::kWarning), LogFilter::currentLogLevel);
        // The surplus manager's whole game object is destroyed, not just the component.
        EXPECT_NE(std::string::npos, Engine().Joined().find("Destroy(GameObject"));

        // Without persistence the last manager wins, and an empty address takes the last one used.
        NetworkManager* third = NewManager();
        third->set_PersistAcrossScenes(false);
        third->set_ServerAddress(ostrel::NewString(""));
        third->Awake();
        // The first manager still exists; a manager that does not persist takes its place all the
        // same.
        EXPECT_EQ(third, NetworkManager::get_Instance());
        EXPECT_EQ("127.0.0.1", NetTextOf(third->get_ServerAddress()));
    }

    TEST_F(NetworkManagerTest, ValidationRepairsSettingsOutOfRange)
    {
        // Each row holds four settings and what validation leaves of them: one row below the
        // ranges, one above and one inside. The bounds they show are 1 to 500 for the delay, 1 to
        // 32000 for connections, 0 to 512 for pending packets and 0 to 99 for the loss.
        const struct
        {
            int32_t delay, connections, pending;
            float loss;
            int32_t delayAfter, connectionsAfter, pendingAfter;
            float lossAfter;
        } cases[] = {
            {0, 0, -3, -5, 1, 1, 0, 0},
            {900, 40000, 600, 150, 500, 32000, 512, 99},
            {20, 8, 16, 2.5f, 20, 8, 16, 2.5f},
        };
        // One manager serves all rows; each row sets all four values, so nothing is left over from
        // the row before.
        NetworkManager* manager = NewManager();
        for (const auto& c : cases)
        {
            manager->set_SimulatedDelayMs(c.delay);
            manager->set_ConnectionLimit(c.connections);
            manager->MaxPendingPackets = c.pending;
            manager->set_SimulatedLossPercent(c.loss);
            manager->ValidateSettings();
            EXPECT_EQ(c.delayAfter, manager->get_SimulatedDelayMs());
            EXPECT_EQ(c.connectionsAfter, manager->get_ConnectionLimit());
            EXPECT_EQ(c.pendingAfter, manager->MaxPendingPackets);
            // Compared exactly: the loss is either clamped to a whole number or left untouched, so
            // 2.5 must stay 2.5.
            EXPECT_EQ(c.lossAfter, manager->get_SimulatedLossPercent());
        }
        // Only the row with 600 pending packets is cut to 512, so just one line names that limit.
        EXPECT_EQ(1u, LinesContaining("512"));

        // A template without identity is dropped; timeouts of 0 become 1.
        manager->set_PlayerTemplate(CoreModuleTests::NewBound<GameObject>());
        // Written straight to the field, so the zero is there for validation to find.
        manager->get_ConnectionSettings()->m_MinUpdateTimeout = 0;
        manager->ValidateSettings();
        EXPECT_EQ(nullptr, manager->get_PlayerTemplate());
        EXPECT_EQ(1u, manager->get_ConnectionSettings()->get_MinUpdateTimeout());
    }

    TEST_F(NetworkManagerTest, TheServersSceneReachesEveryClientNowAndLater)
    {
        NetworkManager* manager = NewManager();
        // Differs from the stopped scene, which is not set, so launching the server loads it.
        manager->set_RunningSceneName(ostrel::NewString("Arena"));
        manager->set_CheckScriptCrc(false);
        NewStart();
        ASSERT_TRUE(manager->LaunchServer());
        EXPECT_TRUE(manager->get_NetworkActive());
        EXPECT_EQ((std::vector<std::string>{"Arena"}), s_Scenes->loads);
        // The name is set as soon as the load is asked for, although the fake never completes one.
        EXPECT_EQ("Arena", NetTextOf(NetworkManager::get_CurrentNetworkScene()));
        // The old scene's start positions are gone; the new scene's register themselves.
        EXPECT_EQ(0, NetworkManager::get_StartPositions()->get_Count());

        // A client that connects later is told the scene at once.
        Connect({1});
        // Asked for right after connecting: the scene message must come without the client sending
        // anything first.
        std::vector<SentFrame> frames = TakeFrames(1);
        ASSERT_EQ((std::vector<int16_t>{NetworkMessageType::Scene}), Types(frames));
        EXPECT_EQ("Arena", NetTextOf(Read<StringMessage>(frames[0])->Value));

        // A switch marks the client not ready and names the new scene.
        Receive(1, NetworkMessageType::Ready, {});
        // Takes away what the ready message caused, so the next frames are those of the switch
        // alone.
        TakeFrames(1);
        manager->SwitchServerScene(ostrel::NewString("Boss"));
        frames = TakeFrames(1);
        // The order is part of the check: the client must be marked not ready before it hears of
        // the new scene.
        EXPECT_EQ((std::vector<int16_t>{NetworkMessageType::NotReady, NetworkMessageType::Scene}), Types(frames));
        EXPECT_FALSE(ConnectionOf(1)->IsReady);
        EXPECT_EQ("Boss", NetTextOf(Read<StringMessage>(frames[1])->Value));

        // An empty name changes nothing.
        manager->SwitchServerScene(ostrel::NewString(""));
        // Still the two loads of Arena and Boss.
        EXPECT_EQ(2u, s_Scenes->loads.size());
        manager->HaltServer();
        EXPECT_FALSE(manager->get_NetworkActive());
        EXPECT_FALSE(NetworkServer::get_IsActive());
    }

    TEST_F(NetworkManagerTest, ARunningSceneEqualToTheStoppedSceneIsNotLoaded)
    {
        NetworkManager* manager = NewManager();
        manager->set_RunningSceneName(ostrel::NewString("Lobby"));
        manager->set_StoppedSceneName(ostrel::NewString("Lobby"));
        ASSERT_TRUE(manager->LaunchServer());
        // Launching would have gone to Lobby, but that is also the stopped scene, so no load is
        // asked for.
        EXPECT_TRUE(s_Scenes->loads.empty());
        // Stopping goes to the stopped scene.
        manager->HaltServer();
        EXPECT_EQ((std::vector<std::string>{"Lobby"}), s_Scenes->loads);
        // Halting a server that is not running calls nothing and changes nothing.
        manager->HaltServer();
        // The count stays at the one load from the first halt; a second one would mean that the
        // stopped scene was loaded again.
        EXPECT_EQ(1u, s_Scenes->loads.size());
    }

    TEST_F(NetworkManagerTest, StartPositionsArePickedInTurnAndLostOnesDropped)
    {
        NetworkManager* manager = NewManager();
        // The reset left no list at all, so this covers picking before any position was ever
        // added.
        EXPECT_EQ(nullptr, manager->PickStartPosition());
        // Braced initialisers run from left to right, so the array order is also the order of
        // registration.
        Transform* starts[3] = {NewStart(), NewStart(), NewStart()};
        manager->set_SpawnPositionRule(SpawnPositionRule::RoundRobin);
        std::vector<Transform*> picked;
        for (int i = 0; i < 5; ++i)
            picked.push_back(manager->PickStartPosition());
        // Five picks from three positions give indexes 0, 1, 2, 0, 1, which shows the wrap.
        EXPECT_EQ((std::vector<Transform*>{starts[0], starts[1], starts[2], starts[0], starts[1]}), picked);
        // The cursor stands at 2; with one position destroyed it wraps to 0 of the two left.
        CoreModuleTests::FakeEngine::DestroyNative(starts[1]);
        EXPECT_EQ(starts[0], manager->PickStartPosition());
        // Picking itself drops the destroyed position: the list shrinks from three to two with no
        // call to remove it.
        EXPECT_EQ(2, NetworkManager::get_StartPositions()->get_Count());
        NetworkManager::RemoveStartPosition(starts[0]);
        // The last pick moved the cursor to 1, but one position is left, so it wraps to 0 again.
        EXPECT_EQ(starts[2], manager->PickStartPosition());
        manager->set_SpawnPositionRule(SpawnPositionRule::RandomPick);
        // The fake random range returns its lower bound, here the one position left.
        EXPECT_EQ(starts[2], manager->PickStartPosition());
        manager->set_SpawnPositionRule(5);
        // A rule that is neither of the two picks nothing, even with a position in the list.
        EXPECT_EQ(nullptr, manager->PickStartPosition());
    }

    TEST_F(NetworkManagerTest, StartPositionDebugLinesNameTheObjectAndItsPlace)
    {
        // Registered here because the debug lines print the position; the suite's own setup has no
        // fake for it.
        Register("LudexEngine.Transform::get_position_Injected(LudexEngine.Vector3&)", &FakeStartPlace);
        GameObject* holder = CoreModuleTests::NewBound<GameObject>();
        auto* start = static_cast<Transform*>(ostrel_api_new_object(ostrel::DeclaredClassOf<Transform>()));
        // The start is attached to a game object because the line prints that object's name, which
        // the fake engine gives as "(fake)".
        Engine().Attach(holder, start);
        NetworkManager::AddStartPosition(start);
        EXPECT_EQ(0u, LinesContaining("Start position")) << "debug lines only";
        // Leaves the list empty, so the second round adds the same position afresh.
        NetworkManager::RemoveStartPosition(start);
        LogFilter::currentLogLevel = LogFilter::kDebug;
        NetworkManager::AddStartPosition(start);
        NetworkManager::RemoveStartPosition(start);
        // Each coordinate is printed with two decimals.
        EXPECT_EQ(1u, LinesContaining("Start position added: (fake) (5.00, 0.00, -2.00)"));
        EXPECT_EQ(1u, LinesContaining("Start position removed: (fake) (5.00, 0.00, -2.00)"));
        EXPECT_EQ(0, NetworkManager::get_StartPositions()->get_Count());
    }

    TEST_F(NetworkManagerTest, AnAddPlayerRequestSpawnsOnePlayerPerSlot)
    {
        NetworkManager* manager = NewManager();
        ASSERT_TRUE(manager->LaunchServer());
        Connect({1});
        Receive(1, NetworkMessageType::Ready, {});
        // Without a template nothing is made.
        Receive(1, NetworkMessageType::AddPlayer, {0x00, 0x00, 0x00, 0x00});
        EXPECT_EQ(0, NetworkManager::CountPlayers());
        // A missing template is reported in the log and the server goes on; the request can be
        // repeated once a template is set.
        EXPECT_EQ(1u, LinesContaining("No player template"));

        UsePlayerTemplate(manager);
        // The object the next instantiation returns; it is made like the template but is a
        // separate one.
        Engine().cloneResult = MakeObject({}, 0, 7).gameObject;
        Receive(1, NetworkMessageType::AddPlayer, {0x00, 0x00, 0x00, 0x00});
        EXPECT_EQ(1, NetworkManager::CountPlayers());
        // No start position: the origin and no rotation.
        EXPECT_NE(std::string::npos, Engine().Joined().find("(0,0,0),(0,0,0,1))"));
        // The slot is taken now.
        Receive(1, NetworkMessageType::AddPlayer, {0x00, 0x00, 0x00, 0x00});
        // The repeated request is refused with a log line, and the first player stays.
        EXPECT_EQ(1, NetworkManager::CountPlayers());
        EXPECT_EQ(1u, LinesContaining("already occupies"));
        // Removing the player frees the slot.
        Receive(1, NetworkMessageType::RemovePlayer, {0x00, 0x00});
        EXPECT_EQ(0, NetworkManager::CountPlayers());
    }

    TEST_F(NetworkManagerTest, AHostsOwnClientBecomesReadyAndGetsItsPlayer)
    {
        CountingManager* manager = NewManager<CountingManager>();
        UsePlayerTemplate(manager);
        Engine().cloneResult = MakeObject({}, 0, 7).gameObject;
        NetworkClient* client = manager->LaunchHost();
        ASSERT_NE(nullptr, client);
        EXPECT_EQ(client, manager->get_Client());
        // The host's client does its part in Update, not in LaunchHost: until this call its ready
        // state and player are not checked.
        client->Update();
        EXPECT_TRUE(ClientScene::get_isClientReady());
        // One player and not two: the host's own client and the server share the process, yet the
        // player is counted once.
        EXPECT_EQ(1, NetworkManager::CountPlayers());
        // The host's own connection reaches the hook through the server's connect handler.
        EXPECT_EQ(1, CountingManager::s_ServerConnects);
        manager->HaltHost();
        EXPECT_EQ(nullptr, manager->get_Client());
        EXPECT_FALSE(NetworkServer::get_IsActive());

        // The configured form tells the hook about the host's own connection, once.
        ConnectionConfig* config = ostrel::New<ConnectionConfig>();
        config->AddChannel(0);
        ASSERT_NE(nullptr, manager->LaunchHost(config, 2));
        // The count does not start again at 0: one from the first launch, then two from this one,
        // through the server's connect handler and from the configured form itself.
        EXPECT_EQ(3, CountingManager::s_ServerConnects);
        // Called while the host is running, so it has a live server and client to stop as well as
        // the instance to clear.
        NetworkManager::ShutdownManager();
        EXPECT_EQ(nullptr, NetworkManager::get_Instance());
    }

    TEST_F(NetworkManagerTest, AClientWithoutAnAddressIsLeftUnconnected)
    {
        NetworkManager* manager = NewManager();
        manager->set_ServerAddress(ostrel::NewString(""));
        // Null here means that no connection was started, not that there is no client: the client
        // exists and the network counts as active until HaltClient.
        EXPECT_EQ(nullptr, manager->LaunchClient());
        EXPECT_NE(nullptr, manager->get_Client());
        EXPECT_TRUE(manager->get_NetworkActive());
        EXPECT_EQ(1u, LinesContaining("no server address"));
        manager->HaltClient();
        EXPECT_FALSE(manager->get_NetworkActive());
    }

    // A relayed match: the host joins the relay as the network's host with this device's source id,
    // and listens on no port of its own; the match stays current until the host stops.
    TEST_F(NetworkManagerTest, AMatchHostJoinsTheRelayAndForgetsTheMatchWhenItStops)
    {
        CountingManager* manager = NewManager<CountingManager>();
        Match::MatchInfo* match = NewMatch("127.0.0.1", true);
        // Drops calls made while the fixture was set up, so that the counts below belong to the
        // launch.
        FakeTransport().calls.clear();
        NetworkClient* client = manager->LaunchHost(match);
        ASSERT_NE(nullptr, client);
        EXPECT_TRUE(NetworkServer::get_IsActive());
        EXPECT_EQ(match, manager->get_CurrentMatch());
        // Read after the launch, because the id exists only once the server has opened its host.
        const int32_t host = NetworkServer::get_TransportHostId();
        // The text holds the host id, the match's address and port, the network 42, the source id
        // and the default node 3.
        EXPECT_EQ(1u,
            CallsStarting("ConnectAsNetworkHost(" + std::to_string(host) + ",127.0.0.1:9000,42," + SourceId() + ",3)"));
        // The relay's own connect reaches the hook once, through the server's connect handler.
        EXPECT_EQ(1, CountingManager::s_ServerConnects);
        manager->HaltHost();
        EXPECT_EQ(nullptr, manager->get_CurrentMatch());
        EXPECT_FALSE(NetworkServer::get_IsActive());
    }

    // A match without a relay listens on the server port; a missing match opens nothing.
    TEST_F(NetworkManagerTest, ADirectMatchListensOnTheServerPortAndNoMatchOpensNothing)
    {
        NetworkManager* manager = NewManager();
        manager->set_ServerPort(7001);
        FakeTransport().calls.clear();
        EXPECT_TRUE(manager->LaunchServer(NewMatch("10.1.2.3", false)));
        // The port is the manager's 7001, not the 9000 that the match carries.
        EXPECT_EQ(1u, CallsStarting("AddHost(7001)"));
        EXPECT_EQ(0u, CallsStarting("ConnectAsNetworkHost("));
        // Halted first, so that the inactive server below can only be the result of the refused
        // call.
        manager->HaltServer();

        // Called on the server directly: a null match returns false and logs a line.
        EXPECT_FALSE(NetworkServer::OpenHostForMatch(nullptr, 7001));
        EXPECT_FALSE(NetworkServer::get_IsActive());
        EXPECT_EQ(1u, LinesContaining("needs a match"));
    }

    // The client takes the match's relay address as it is (no lookup), connects as a peer of the
    // match's network, and is connected on the transport's connect event; a refused peer connect
    // is logged.
    TEST_F(NetworkManagerTest, AMatchClientConnectsThroughTheRelay)
    {
        NetworkManager* manager = NewManager();
        // Names under ".invalid" never resolve, so a client that tried a lookup could not get as
        // far as the connect call.
        Match::MatchInfo* match = NewMatch("relay.invalid", true, 5);
        FakeTransport().calls.clear();
        NetworkClient* client = manager->LaunchClient(match);
        ASSERT_NE(nullptr, client);
        EXPECT_EQ(match, manager->get_CurrentMatch());
        const int32_t host = client->get_ClientHostId();
        // The address reaches the transport as the text the match gave, followed by network 42,
        // the source id and this client's node 5.
        EXPECT_EQ(1u,
            CallsStarting(
                "ConnectToNetworkPeer(" + std::to_string(host) + ",relay.invalid:9000,0,0,42," + SourceId() + ",5)"));
        // The peer connect has been asked for but not answered; the state changes only with the
        // event pushed below.
        EXPECT_EQ(ClientConnectState::Connecting, client->get_ConnectState());
        ASSERT_NE(nullptr, client->get_Connection());
        EXPECT_EQ("relay.invalid", NetTextOf(client->get_Connection()->Address));
        PushEvent(1, 1);
        client->Update();
        EXPECT_TRUE(client->get_IsConnected());
        manager->HaltClient();
        EXPECT_EQ(nullptr, manager->get_CurrentMatch());

        // The error the fake transport reports for the next peer connect; the same number must
        // appear in the log line.
        FakeTransport().peerConnectError = 4;
        // A client without a manager, so the test connects it and shuts it down itself.
        ostrel::Ref<NetworkClient> refused = ostrel::New<NetworkClient>();
        refused->Connect(match);
        EXPECT_EQ(1u, LinesContaining("ConnectWithRelay error: 4"));
        refused->Shutdown();
    }

    // The service address: loopback text and scheme prefixes taken off the host, the scheme chosen by
    // the secure flag; the defaults point at this machine.
    // A migration manager is handed the manager's clients, the server tells every connection the peers
    // on each change, a forced reload of the current scene completes at once, and a halted host with
    // other peers offers migration.
    TEST_F(NetworkManagerTest, AMigrationManagerHearsOfClientsPeersAndTheHostsHalt)
    {
        NetworkManager* manager = NewManager();
        // Sets the instance before the migration component starts; the test never hands the
        // component to the manager, Start does that.
        manager->Awake();
        auto* migration = static_cast<NetworkMigrationManager*>(
            ostrel_api_new_object(ostrel::DeclaredClassOf<NetworkMigrationManager>()));
        Engine().Attach(CoreModuleTests::NewBound<GameObject>(), migration);
        migration->_ctor();
        migration->Start();
        EXPECT_EQ(migration, manager->get_MigrationComponent());

        NetworkClient* client = manager->LaunchHost();
        ASSERT_NE(nullptr, client);
        EXPECT_EQ(client, migration->get_AttachedClient());
        Connect({1});
        // Connection 1 receives other messages too, so only the peer lists are kept, and there
        // must be exactly one.
        std::vector<SentFrame> peerLists;
        for (const SentFrame& frame : TakeFrames(1))
            if (frame.type == NetworkMessageType::NetworkInfo)
                peerLists.push_back(frame);
        ASSERT_EQ(1u, peerLists.size());
        PeerListMessage* list = Read<PeerListMessage>(peerLists[0]);
        // Each list names the receiver's own connection id, here 1.
        EXPECT_EQ(1, list->OldServerConnectionId);
        // The host's own client and connection 1.
        EXPECT_EQ(2, list->PeerEntries->Length());
        // The host's client learns of the peers in its update, like a remote one; its own id on
        // the server is 0.
        client->Update();
        ASSERT_NE(nullptr, migration->get_KnownPeers());
        EXPECT_EQ(2, migration->get_KnownPeers()->Length());
        EXPECT_EQ(0, migration->get_PreviousConnectionId());

        // Set directly, so that Arena is the current scene without a load having been asked for.
        NetworkManager::s_CurrentNetworkScene = ostrel::NewString("Arena");
        s_Scenes->loads.clear();
        manager->SwitchClientScene(ostrel::NewString("Arena"), true);
        EXPECT_TRUE(s_Scenes->loads.empty());
        manager->SetMigrationComponent(nullptr);
        // The same call as before with no migration component: now the forced reload really loads
        // the scene.
        manager->SwitchClientScene(ostrel::NewString("Arena"), true);
        EXPECT_EQ(std::vector<std::string>{"Arena"}, s_Scenes->loads);
        // Put back before the halt, since the component must be attached to hear of it.
        manager->SetMigrationComponent(migration);

        manager->HaltHost();
        EXPECT_TRUE(migration->get_HostShutDown());
    }

    TEST_F(NetworkManagerTest, TheMatchServiceAddressIsBuiltFromHostPortAndScheme)
    {
        NetworkManager* manager = NewManager();
        EXPECT_EQ(nullptr, manager->get_Matchmaker());
        manager->EnableMatchmaker();
        ASSERT_NE(nullptr, manager->get_Matchmaker());
        EXPECT_EQ("https://localhost:443", NetTextOf(manager->get_Matchmaker()->get_baseUri()));
        struct Case
        {
            const char* host;
            int32_t port;
            bool secure;
            const char* storedHost;
            const char* address;
        };
        const Case cases[] = {
            {"https://service.example", 1337, false, "service.example", "http://service.example:1337"},
            {"http://a.example", 443, true, "a.example", "https://a.example:443"},
            {"127.0.0.1", 8090, false, "localhost", "http://localhost:8090"},
            {"http://https://b", 80, false, "b", "http://b:80"},
        };
        Match::MatchmakingClient* matchmaker = manager->get_Matchmaker();
        for (const Case& c : cases)
        {
            manager->SetMatchService(ostrel::NewString(c.host), c.port, c.secure);
            // Changing the service keeps the same component and only changes its address.
            EXPECT_EQ(matchmaker, manager->get_Matchmaker()) << c.host;
            EXPECT_EQ(c.storedHost, NetTextOf(manager->get_MatchServiceHost())) << c.host;
            EXPECT_EQ(c.port, manager->get_MatchServicePort()) << c.host;
            EXPECT_EQ(c.address, NetTextOf(matchmaker->get_baseUri())) << c.host;
        }
        // Without a valid node id there is no connection to drop: the service is not asked.
        manager->set_CurrentMatch(NewMatch("127.0.0.1", true, 0));
        // Something to clear, so the null check further down means that disabling emptied the
        // list.
        manager->set_ListedMatches(ostrel::New<Match::MatchListingList>());
        manager->DisableMatchmaker();
        EXPECT_EQ(nullptr, manager->get_Matchmaker());
        EXPECT_EQ(nullptr, manager->get_CurrentMatch());
        EXPECT_EQ(nullptr, manager->get_ListedMatches());
        // No log line mentions the drop, so the request was not attempted with node 0.
        EXPECT_EQ(0u, LinesContaining("DropConnection"));
    }

    // A service component destroyed behind the manager's back counts as gone: enabling the service again
    // adds a new one, and a destroyed one is not asked to drop the match's connection.
    TEST_F(NetworkManagerTest, ADestroyedMatchServiceComponentIsReplacedAndNotAsked)
    {
        NetworkManager* manager = NewManager();
        manager->EnableMatchmaker();
        Match::MatchmakingClient* gone = manager->get_Matchmaker();
        // The pointer the manager holds stays non-null after this; only the engine's own test for
        // a live object tells that the component is gone. A plain null check in the manager would
        // keep using it.
        CoreModuleTests::FakeEngine::DestroyNative(gone);
        manager->EnableMatchmaker();
        Match::MatchmakingClient* added = manager->get_Matchmaker();
        ASSERT_TRUE(Object::op_Implicit(added));
        EXPECT_NE(gone, added);
        // The replacement gets the service address too, not just the component.
        EXPECT_EQ("https://localhost:443", NetTextOf(added->get_baseUri()));

        CoreModuleTests::FakeEngine::DestroyNative(added);
        // Node 3 is valid, unlike the 0 in the test before, so the destroyed component is the one
        // reason not to ask the service.
        manager->set_CurrentMatch(NewMatch("127.0.0.1", true));
        Engine().calls.clear();
        manager->DisableMatchmaker();
        EXPECT_EQ(nullptr, manager->get_Matchmaker());
        EXPECT_EQ(nullptr, manager->get_CurrentMatch());
        // No engine call of any kind: the component is not destroyed a second time either.
        EXPECT_EQ("", Engine().Joined());
    }

    // Results of matchmaking requests: a created match starts a host, a joined one a client, a
    // failure neither; a list is kept even when the request failed; a subclass's override gets
    // the result instead.
    TEST_F(NetworkManagerTest, MatchResultsStartAHostOrAClientOrKeepTheList)
    {
        NetworkManager* manager = NewManager();
        // A usable match comes with the failure, so it is the success flag that decides.
        manager->OnMatchCreateResult(false, ostrel::NewString("full"), NewMatch("127.0.0.1", true));
        EXPECT_FALSE(NetworkServer::get_IsActive());
        Match::MatchInfo* created = NewMatch("127.0.0.1", true);
        manager->ForwardMatchCreateResult(true, ostrel::NewString(""), created);
        EXPECT_TRUE(NetworkServer::get_IsActive());
        EXPECT_EQ(created, manager->get_CurrentMatch());
        // Also makes sure that the inactive server checked at the end says something about the
        // subclass.
        manager->HaltHost();

        manager->OnMatchJoinResult(false, ostrel::NewString("gone"), NewMatch("127.0.0.1", true));
        EXPECT_EQ(nullptr, manager->get_Client());
        // Invoked through the delegate, as a finished request would do it.
        manager->MatchJoinCallback()->Invoke(true, ostrel::NewString(""), NewMatch("127.0.0.1", true));
        ASSERT_NE(nullptr, manager->get_Client());
        EXPECT_EQ(ClientConnectState::Connecting, manager->get_Client()->get_ConnectState());
        manager->HaltClient();

        auto* listed = ostrel::New<Match::MatchListingList>();
        manager->MatchListCallback()->Invoke(false, ostrel::NewString("partial"), listed);
        // The very list passed in is kept, not a copy.
        EXPECT_EQ(listed, manager->get_ListedMatches());

        MatchResultManager* custom = NewManager<MatchResultManager>();
        custom->MatchCreateCallback()->Invoke(true, ostrel::NewString("made"), NewMatch("127.0.0.1", true));
        custom->ConnectionDropCallback()->Invoke(false, ostrel::NewString(""));
        // The base manager would have started a host for this successful result.
        EXPECT_FALSE(NetworkServer::get_IsActive());
        EXPECT_EQ((std::vector<std::string>{"create ok made", "drop failed"}), MatchResultManager::s_Results);
    }
}

// The declaration lets NewManager find the class by its type and tells the runtime that it derives
// from the manager.
OSTREL_CLASS(NetworkTests::MatchResultManager, LudexEngine::Networking::NetworkManager)
{
    // Listed without the Impl ending that the methods above carry. A method left out of this list
    // would not replace the base's, and the results would go to the base manager's handlers.
    OSTREL_OVERRIDES(OnMatchCreateResult, OnConnectionDropResult)
}

OSTREL_CLASS(NetworkTests::CountingManager, LudexEngine::Networking::NetworkManager)
{
    OSTREL_FIELD(s_ServerConnects, Private)
    OSTREL_OVERRIDES(OnServerClientConnected)
}

/*
 * Sets up, drives and clears away two kinds of networking test: a server on a fake transport fed
 * with events, and managers running over real sockets. The networking classes keep their state in
 * statics, so each begin or set-up step resets what the matching end or tear-down step also
 * clears. In the fixture, Connect and Receive push transport events and tick the server, and
 * TakeFrames then decodes what the server sent back. The object builders supply identities with
 * behaviours whose channels and values are known in advance, so tests can compare exact message
 * bodies.
 */
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"

#include <chrono>
#include <cstring>

#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkCrc.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkLoopbackLayer.h"
#include "Modules/Oknet/OknetManager.h"
#include "Testing/LossyUdpProxy.h"

using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    namespace
    {
        // The start point is taken inside the first call, so the first reading is close to zero.
        // The steady clock keeps later readings from going backwards when the system time is
        // changed.
        float ManagerLoopbackSeconds()
        {
            using namespace std::chrono;
            // Initialised once per process, so a second run in the same process carries on
            // counting instead of starting again at zero.
            static const steady_clock::time_point start = steady_clock::now();
            return duration<float>(steady_clock::now() - start).count();
        }
        System::String* ManagerLoopbackScene()
        {
            return ostrel::NewString("Arena");
        }
    }

    void BeginManagerLoopbackRun()
    {
        NetworkCrc::s_Instance = nullptr;
        ResetClientScene();
        NetworkEnvironment::s_RealtimeSource = &ManagerLoopbackSeconds;
        NetworkEnvironment::s_GameTimeSource = &ManagerLoopbackSeconds;
        NetworkEnvironment::s_PlatformSource = [] { return int32_t(0); };
        NetworkEnvironment::s_PlayingSource = [] { return false; };
        NetworkEnvironment::s_LoadedSceneSource = &ManagerLoopbackScene;
        NetworkManager::s_TransportLayer = NetworkLoopback::NewLoopbackTransportLayer();
        NetworkManager::s_Instance = nullptr;
        NetworkManager::s_StartPositions = nullptr;
        NetworkClient::AllClients = nullptr;
        NetworkClient::Active = false;
        // Ids are handed out from this static counter. Restarting it at 1 keeps the ids in a run
        // independent of the tests that ran before it.
        NetworkIdentity::s_NextObjectId = 1;
    }

    void EndManagerLoopbackRun(LossyUdpProxy* proxy)
    {
        // Clients go first, then the server, and the proxy only after both, so it still stands
        // between them while they close. The transport is shut down further below, before its
        // layer pointer and the clock sources are cleared.
        NetworkClient::ShutdownAll();
        NetworkServer::StopServer();
        if (proxy != nullptr)
            proxy->Stop();
        NetworkCrc::s_Instance = nullptr;
        ResetClientScene();
        NetworkScene::ClearSpawnRegistry();
        Engine().cloneResult = nullptr;
        NetworkIdentity::s_UpdateWriter = nullptr;
        NetworkManager::s_Instance = nullptr;
        NetworkManager::s_StartPositions = nullptr;
        NetworkManager::s_LastServerAddress = nullptr;
        NetworkTransport::Shutdown();
        NetworkManager::s_TransportLayer = nullptr;
        NetworkEnvironment::s_RealtimeSource = nullptr;
        NetworkEnvironment::s_GameTimeSource = nullptr;
        NetworkEnvironment::s_PlatformSource = nullptr;
        NetworkEnvironment::s_PlayingSource = nullptr;
        NetworkEnvironment::s_LoadedSceneSource = nullptr;
    }

    // Needs a server that is already listening, because the target port is read from its live
    // host. The caller gets the proxy even if its socket did not open, so IsOpen tells whether it
    // is running.
    std::unique_ptr<LossyUdpProxy> StartProxyToServer(uint32_t seed)
    {
        // The server's transport host id is the index into the transport's host table. Reading the
        // local port there matters because NewLoopbackServerManager asks for port 0, and the real
        // number exists only once the socket is bound.
        const uint16_t port =
            OknetManager::Get()
                .GetHostTable()
                .slots[NetworkServer::get_TransportHostId()]
                .host->GetHost()
                .GetLocalPort();
        LossyUdpProxySettings settings;
        settings.seed = seed;
        settings.dropRate = 0.05;
        settings.duplicateRate = 0.05;
        settings.reorderRate = 0.05;
        settings.maxDelayMs = 3;
        auto proxy = std::make_unique<LossyUdpProxy>(port, settings);
        if (proxy->IsOpen())
            proxy->Start();
        return proxy;
    }

    // The manager is allocated without its constructor, attached to its holder, and only then
    // constructed by hand. That order means the constructor and the setters after it run on a
    // component that already belongs to a game object.
    NetworkManager* NewLoopbackManager(bool persist)
    {
        LudexEngine::GameObject* holder = CoreModuleTests::NewBound<LudexEngine::GameObject>();
        auto* manager = static_cast<NetworkManager*>(ostrel_api_new_object(ostrel::DeclaredClassOf<NetworkManager>()));
        Engine().Attach(holder, manager);
        manager->_ctor();
        manager->set_PersistAcrossScenes(persist);
        manager->set_CheckScriptCrc(false);
        return manager;
    }

    // Call after BeginManagerLoopbackRun, which installs the transport layer used here. The layer
    // is initialised with its configuration before the manager is created.
    NetworkManager* NewLoopbackServerManager()
    {
        GlobalConfig* global = ostrel::New<GlobalConfig>();
        global->set_ThreadAwakeTimeout(2);
        NetworkManager::get_TransportLayer()->InitWithConfig(global);
        NetworkManager* server = NewLoopbackManager(true);
        server->set_BindToAddress(true);
        server->set_BindAddress(ostrel::NewString("127.0.0.1"));
        // Port 0 leaves the choice to the operating system, so runs side by side do not compete
        // for one fixed number.
        server->set_ServerPort(0);
        return server;
    }

    // The initial state is written even when updates are refused, so an object can still be
    // spawned with m_RefuseUpdates set. Returning false tells the caller that nothing was written.
    bool StateBehaviour::SerializeStateImpl(NetworkWriter* writer, bool initialState)
    {
        if (m_RefuseUpdates && !initialState)
            return false;
        writer->WritePackedUInt32(m_Value);
        return true;
    }

    void StateBehaviour::OnServerStartImpl()
    {
        // Recorded before the throw, so a start that raises still shows up in s_Calls.
        s_Calls.push_back("server start");
        if (m_RaiseOnStart)
            ostrel::ThrowNew("System", "InvalidOperationException", "start refused");
    }

    // The reader arrives positioned after the hash and the object id, so the next packed value is
    // the argument. A command body of hash, id and 5 sent to a behaviour valued 10 is recorded as
    // "command 10 5".
    void StateBehaviour::RunCommand(NetworkBehaviour* behaviour, NetworkReader* reader)
    {
        auto* state = static_cast<StateBehaviour*>(behaviour);
        s_Calls.push_back(
            "command " + std::to_string(state->m_Value) + " " + std::to_string(reader->ReadPackedUInt32()));
    }

    void NetworkServerTest::SetUp()
    {
        NetworkTransportTest::SetUp();
        // s_Taken is static and outlives a test. A count left over from an earlier one would make
        // TakeFrames skip the first packets of this one.
        std::memset(s_Taken, 0, sizeof(s_Taken));
        StateBehaviour::s_Calls.clear();
        // Stopping drops the current server object, so the flush delay and the host below are set
        // on a new one.
        NetworkServer::StopServer();
        ResetClientScene();
        NetworkIdentity::s_NextObjectId = 1;
        NetworkIdentity::s_AuthorityChanged = nullptr;
        // Frames leave at once, so each test sees what a call sent.
        NetworkServer::set_ChannelFlushDelay(0);
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against a server that did not open.
        ASSERT_TRUE(NetworkServer::OpenHost(0));
    }

    // Undoes the set-up in reverse: clients, server and statics are cleared while the base
    // fixture's transport is still in place, and the base tear-down comes last.
    void NetworkServerTest::TearDown()
    {
        NetworkClient::ShutdownAll();
        NetworkServer::StopServer();
        ResetClientScene();
        NetworkScene::ClearSpawnRegistry();
        NetworkIdentity::s_AuthorityChanged = nullptr;
        NetworkIdentity::s_UpdateWriter = nullptr;
        NetworkTransportTest::TearDown();
    }

    // The identity is attached first and the behaviours after it, so on the fake game object the
    // identity is component 0 and the first behaviour is component 1. One test relies on that
    // position.
    ServerObject MakeServerObject(const std::vector<int32_t>& channels, uint32_t sceneId, uint8_t assetByte)
    {
        LudexEngine::GameObject* gameObject = CoreModuleTests::NewBound<LudexEngine::GameObject>();
        auto* identity = static_cast<NetworkIdentity*>(
            ostrel_api_new_object(ostrel::DeclaredClassOf<NetworkIdentity>()));
        Engine().Attach(gameObject, identity);
        identity->_ctor();
        identity->SetSceneId(NetworkSceneObjectId{sceneId});
        NetworkAssetId assetId{};
        assetId.SetByte(0, assetByte);
        identity->AssignAssetId(assetId);
        for (size_t i = 0; i < channels.size(); ++i)
        {
            auto* behaviour = static_cast<StateBehaviour*>(
                ostrel_api_new_object(ostrel::DeclaredClassOf<StateBehaviour>()));
            Engine().Attach(gameObject, behaviour);
            behaviour->m_Channel = channels[i];
            // Values follow the position in the list, not the channel: channels {0, 1, 0} give
            // behaviours valued 10, 11 and 12.
            behaviour->m_Value = uint32_t(10 + i);
        }
        return ServerObject{gameObject, identity};
    }

    // The index counts behaviours only, without the identity. The identity must have collected its
    // behaviours already, so callers spawn the object first or call CollectBehaviours.
    StateBehaviour* NetworkServerTest::BehaviourOf(const ServerObject& object, int32_t index)
    {
        return static_cast<StateBehaviour*>((*object.identity->get_Behaviours())[index].Get());
    }

    // The connect events are queued together and handled by one tick. Ids should stay below 16,
    // the size of s_Taken, for TakeFrames to work on them.
    void NetworkServerTest::Connect(const std::vector<int32_t>& connectionIds)
    {
        for (int32_t id : connectionIds)
            PushEvent(NetworkEventType::ConnectEvent, id);
        NetworkServer::Tick();
    }

    void NetworkServerTest::Receive(int32_t connectionId, int16_t type, const Bytes& body)
    {
        PushEvent(NetworkEventType::DataEvent, connectionId, Frame(type, body));
        NetworkServer::Tick();
    }

    NetworkConnection* NetworkServerTest::ConnectionOf(int32_t connectionId)
    {
        return NetworkServer::get_ConnectionSlots()->get_Item(connectionId);
    }

    // The fake transport's list of sent packets is left untouched; s_Taken remembers how many
    // packets of this connection were already read. With three packets sent and a count of 2, only
    // the third is decoded.
    std::vector<SentFrame> NetworkServerTest::TakeFrames(int32_t connectionId)
    {
        std::vector<SentFrame> frames;
        const std::vector<FakeSent>& sent = FakeTransport().sent;
        size_t seen = 0;
        for (const FakeSent& packet : sent)
        {
            if (packet.connectionId != connectionId)
                continue;
            // seen goes up for skipped and fresh packets alike, so after the loop it is the
            // connection's total and can be stored as the new count.
            if (seen++ < s_Taken[connectionId])
                continue;
            size_t at = 0;
            // One packet can carry several frames. Each starts with a body size and a type, both
            // 16 bits with the low byte first, and the size leaves out these four bytes. A frame
            // 02 00 06 00 plus two body bytes has type 6 and moves the position from 0 to 6.
            while (at + 4 <= packet.bytes.size())
            {
                const size_t size = size_t(packet.bytes[at] | (packet.bytes[at + 1] << 8));
                const int16_t type = int16_t(packet.bytes[at + 2] | (packet.bytes[at + 3] << 8));
                const auto begin = packet.bytes.begin() + std::ptrdiff_t(at + 4);
                frames.push_back(SentFrame{type, packet.channelId, Bytes(begin, begin + std::ptrdiff_t(size))});
                at += 4 + size;
            }
        }
        s_Taken[connectionId] = seen;
        return frames;
    }

    std::vector<int16_t> NetworkServerTest::Types(const std::vector<SentFrame>& frames)
    {
        std::vector<int16_t> types;
        for (const SentFrame& frame : frames)
            types.push_back(frame.type);
        return types;
    }

    // The hashes must match those given to the lists in AddListBehaviour, since a received change
    // finds its list through them. Only the score and name lists are registered.
    void ListBehaviour::RegisterInvokers()
    {
        NetworkBehaviour::RegisterSyncListInvoker(ostrel::TypeObjectOf<ListBehaviour>(), kScoresHash,
            ostrel::NewDelegate<InvokerFunction, &ListBehaviour::InvokeScores>());
        NetworkBehaviour::RegisterSyncListInvoker(ostrel::TypeObjectOf<ListBehaviour>(), kNamesHash,
            ostrel::NewDelegate<InvokerFunction, &ListBehaviour::InvokeNames>());
    }

    ListBehaviour* AddListBehaviour(LudexEngine::GameObject* gameObject)
    {
        auto* behaviour = static_cast<ListBehaviour*>(ostrel_api_new_object(ostrel::DeclaredClassOf<ListBehaviour>()));
        Engine().Attach(gameObject, behaviour);
        behaviour->m_Scores = ostrel::New<SyncListInt>();
        behaviour->m_Scores->InitializeBehaviour(behaviour, ListBehaviour::kScoresHash);
        behaviour->m_Names = ostrel::New<SyncListString>();
        behaviour->m_Names->InitializeBehaviour(behaviour, ListBehaviour::kNamesHash);
        behaviour->m_Ratios = ostrel::New<SyncListFloat>();
        behaviour->m_Ratios->InitializeBehaviour(behaviour, ListBehaviour::kRatiosHash);
        // One delegate serves both lists, so an entry in s_Changes gives the operation and index
        // but not which list changed.
        auto* callback = ostrel::NewDelegate<SyncListCallback, &ListBehaviour::OnChange>();
        behaviour->m_Scores->set_Callback(callback);
        behaviour->m_Names->set_Callback(callback);
        return behaviour;
    }

    // Writes the values without a message header, so the result serves both as a body for Receive
    // and as the expected body of a sent frame.
    Bytes NetworkServerTest::Packed(const std::vector<uint32_t>& values)
    {
        NetworkWriter* writer = NewWriter();
        for (uint32_t value : values)
            writer->WritePackedUInt32(value);
        return Written(writer);
    }

    // Counts lines rather than occurrences: a line that holds the text twice adds one.
    size_t NetworkServerTest::LinesContaining(const char* text)
    {
        size_t count = 0;
        for (const std::string& line : Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
}

// Declares the class and its base to the managed runtime. The names under OSTREL_OVERRIDES are
// those of the Impl methods without the suffix, so the two must be kept in step.
OSTREL_CLASS(NetworkTests::StateBehaviour, LudexEngine::Networking::NetworkBehaviour)
{
    OSTREL_FIELD(m_Channel, Private)
    OSTREL_FIELD(m_Value, Private)
    OSTREL_FIELD(m_RefuseUpdates, Private)
    OSTREL_FIELD(m_RefuseObservers, Private)
    OSTREL_FIELD(m_RaiseOnStart, Private)
    OSTREL_OVERRIDES(GetSendChannel, SerializeState, DeserializeState, CheckObserver, OnServerStart, OnAuthorityGained,
        OnAuthorityLost)
}

// The base named here has to agree with the C++ inheritance. The listed methods are the targets of
// the delegates made in RegisterInvokers and AddListBehaviour.
OSTREL_CLASS(NetworkTests::ListBehaviour, NetworkTests::StateBehaviour)
{
    OSTREL_FIELD(m_Scores, Private)
    OSTREL_FIELD(m_Names, Private)
    OSTREL_FIELD(m_Ratios, Private)
    OSTREL_METHODS(InvokeScores, InvokeNames, OnChange)
}

// The server's tests: a server opened on the scriptable transport with clients connected as
// transport connections, networked objects made of an identity and test behaviours on a fake game
// object, and the frames each client was sent.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Managed/LudexEngine.Networking/NetworkBehaviour.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"
#include "Managed/LudexEngine.Networking/SyncList.h"
#include "Managed/LudexEngine.Networking/Tests/ClientSceneReset.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkTransportFake.h"

class LossyUdpProxy;

namespace LudexEngine::Networking
{
    struct NetworkManager;
}

namespace NetworkTests
{
    // A behaviour that sends (and reads) one packed value on its channel and records its callbacks.
    struct StateBehaviour : LudexEngine::Networking::NetworkBehaviour
    {
        static inline std::vector<std::string> s_Calls;

        int32_t m_Channel;
        uint32_t m_Value;
        bool m_RefuseUpdates;  // SerializeState writes nothing and answers false for an update
        bool m_RefuseObservers;
        bool m_RaiseOnStart;

        int32_t GetSendChannelImpl() { return m_Channel; }
        bool SerializeStateImpl(LudexEngine::Networking::NetworkWriter* writer, bool initialState);
        void DeserializeStateImpl(LudexEngine::Networking::NetworkReader* reader, bool)
        {
            m_Value = reader->ReadPackedUInt32();
        }
        bool CheckObserverImpl(LudexEngine::Networking::NetworkConnection*) { return !m_RefuseObservers; }
        void OnServerStartImpl();
        void OnAuthorityGainedImpl() { s_Calls.push_back("gained"); }
        void OnAuthorityLostImpl() { s_Calls.push_back("lost"); }
        // An invoker function: records the behaviour's value and the packed argument.
        static void RunCommand(LudexEngine::Networking::NetworkBehaviour* behaviour,
            LudexEngine::Networking::NetworkReader* reader);
    };

    // A behaviour with synchronised lists whose received changes reach them through their invokers;
    // the callbacks record "operation index".
    struct ListBehaviour : StateBehaviour
    {
        static constexpr int32_t kScoresHash = 0x31;
        static constexpr int32_t kNamesHash = 0x32;
        static constexpr int32_t kRatiosHash = 0x33;
        static inline std::vector<std::string> s_Changes;

        ostrel::Ref<LudexEngine::Networking::SyncListInt> m_Scores;
        ostrel::Ref<LudexEngine::Networking::SyncListString> m_Names;
        ostrel::Ref<LudexEngine::Networking::SyncListFloat> m_Ratios;

        static void InvokeScores(LudexEngine::Networking::NetworkBehaviour* behaviour,
            LudexEngine::Networking::NetworkReader* reader)
        {
            static_cast<ListBehaviour*>(behaviour)->m_Scores->HandleChange(reader);
        }
        static void InvokeNames(LudexEngine::Networking::NetworkBehaviour* behaviour,
            LudexEngine::Networking::NetworkReader* reader)
        {
            static_cast<ListBehaviour*>(behaviour)->m_Names->HandleChange(reader);
        }
        static void OnChange(int32_t operation, int32_t index)
        {
            s_Changes.push_back(std::to_string(operation) + " " + std::to_string(index));
        }
        // Registers the lists' invokers, once per test.
        static void RegisterInvokers();
    };

    // Adds a ListBehaviour, with bound lists, to the object.
    ListBehaviour* AddListBehaviour(LudexEngine::GameObject* gameObject);

    struct ServerObject
    {
        LudexEngine::GameObject* gameObject;
        LudexEngine::Networking::NetworkIdentity* identity;
    };

    // An object with an identity and one StateBehaviour per channel given, in that order, the
    // behaviours valued 10, 11, ...
    ServerObject MakeServerObject(const std::vector<int32_t>& channels = {}, uint32_t sceneId = 0,
        uint8_t assetByte = 0);

    // Runs frames (the components' fixed step and update, then the server's tick and the clients'
    // updates) until the condition holds; bounded in frames and in time.
    template<typename Component, typename Condition>
    bool RunNetworkFramesUntil(const std::vector<Component*>& components, Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (int32_t frame = 0; frame < 20000; ++frame)
        {
            for (Component* component : components)
            {
                component->FixedUpdate();
                component->Update();
            }
            LudexEngine::Networking::NetworkIdentity::RunNetworkUpdate();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The process-wide state a manager run over the real transport touches: the clock (seconds since
    // its first use), the engine's answers (not playing, scene "Arena", platform 0), the manager's,
    // the client scene's and the clients' statics. Begin after the fixture's set-up; end (which stops
    // the servers, the clients, the proxy if any and the transport) before its tear-down.
    void BeginManagerLoopbackRun();
    void EndManagerLoopbackRun(LossyUdpProxy* proxy);
    // A manager on a game object of its own, the script check off.
    LudexEngine::Networking::NetworkManager* NewLoopbackManager(bool persist);
    // A persisting manager to be the server, bound to 127.0.0.1 on a free port, over a transport started
    // with a quick I/O thread.
    LudexEngine::Networking::NetworkManager* NewLoopbackServerManager();
    // A started proxy in front of the running server's port, dropping, duplicating and reordering 5%
    // of the datagrams each and delaying them up to 3 ms from the seed; closed when it could not open.
    std::unique_ptr<LossyUdpProxy> StartProxyToServer(uint32_t seed);

    // One frame a client was sent, on its channel.
    struct SentFrame
    {
        int16_t type;
        int32_t channelId;
        Bytes body;
    };

    class NetworkServerTest : public NetworkTransportTest
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        static ServerObject MakeObject(const std::vector<int32_t>& channels = {}, uint32_t sceneId = 0,
            uint8_t assetByte = 0)
        {
            return MakeServerObject(channels, sceneId, assetByte);
        }
        static StateBehaviour* BehaviourOf(const ServerObject& object, int32_t index);
        // Connection ids from 1, connected through the transport's events.
        static void Connect(const std::vector<int32_t>& connectionIds);
        // The client sends one framed message; the server's tick handles it.
        static void Receive(int32_t connectionId, int16_t type, const Bytes& body);
        static LudexEngine::Networking::NetworkConnection* ConnectionOf(int32_t connectionId);
        // The frames sent to a connection since the last call (or the start).
        static std::vector<SentFrame> TakeFrames(int32_t connectionId);
        static std::vector<int16_t> Types(const std::vector<SentFrame>& frames);
        // The frame's body read into a new message of class T.
        template<typename T>
        static T* Read(const SentFrame& frame)
        {
            T* message = ostrel::New<T>();
            message->Deserialize(ReaderOver(frame.body));
            return message;
        }
        static Bytes Packed(const std::vector<uint32_t>& values);
        static size_t LinesContaining(const char* text);

        static inline size_t s_Taken[16];
    };
}

// A scriptable transport layer for the multiplayer tests: it records every send, answers sends with
// scripted error bytes and hands out scripted receive events; and the fixture that installs it with
// a test clock.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkTestSupport.h"

namespace NetworkTests
{
    struct FakeSent
    {
        int32_t hostId;
        int32_t connectionId;
        int32_t channelId;
        Bytes bytes;
    };

    struct FakeEvent
    {
        int32_t kind;
        int32_t connectionId;
        int32_t channelId;
        Bytes bytes;
        uint8_t error;
    };

    struct FakeTransportState
    {
        int32_t initCount = 0;
        bool started = false;
        int32_t nextHostId = 0;
        int32_t connectResult = 1;
        uint8_t peerConnectError = 0;
        std::vector<FakeSent> sent;
        // Error bytes of the next sends, in order; a send past them succeeds.
        std::deque<uint8_t> sendErrors;
        std::deque<FakeEvent> events;
        std::vector<std::string> calls;
        // Broadcasts: a broadcast event (kind 4) leaves its bytes as the last broadcast, sent from
        // "127.0.0.<its connection id>"; the message fetch copies what fits and reports
        // broadcastSize when it is not -1 (a peer's claim), else the bytes' own size.
        Bytes lastBroadcast;
        std::string broadcastSender;
        int32_t broadcastSize = -1;
        bool refuseHosts = false;
        bool refuseBroadcast = false;
    };

    FakeTransportState& FakeTransport();

    struct FakeTransportLayer : System::Object
    {
        void Init();
        void InitWithConfig(LudexEngine::Networking::GlobalConfig* config);
        bool IsStarted();
        void Shutdown();
        int32_t AddHost(LudexEngine::Networking::HostTopology* topology, int32_t port, System::String* ip);
        int32_t AddWebSocketHost(LudexEngine::Networking::HostTopology* topology, int32_t port, System::String* ip);
        int32_t ConnectWithSimulator(int32_t hostId, System::String* address, int32_t port,
            int32_t exceptionConnectionId, uint8_t& error, LudexEngine::Networking::ConnectionSimulatorConfig* config);
        int32_t Connect(int32_t hostId, System::String* address, int32_t port, int32_t exceptionConnectionId,
            uint8_t& error);
        void ConnectAsNetworkHost(int32_t hostId, System::String* address, int32_t port, uint64_t network,
            uint64_t source, uint16_t node, uint8_t& error);
        int32_t ConnectToNetworkPeer(int32_t hostId, System::String* address, int32_t port,
            int32_t exceptionConnectionId, int32_t relaySlotId, uint64_t network, uint64_t source, uint16_t node,
            uint8_t& error);
        int32_t ConnectEndPoint(int32_t hostId, System::Net::EndPoint* endPoint, int32_t exceptionConnectionId,
            uint8_t& error);
        bool UsesPlatformProtocols(System::Net::EndPoint* endPoint);
        int32_t AddHostWithSimulator(LudexEngine::Networking::HostTopology* topology, int32_t minTimeout,
            int32_t maxTimeout, int32_t port);
        bool RemoveHost(int32_t hostId);
        bool Send(int32_t hostId, int32_t connectionId, int32_t channelId, LudexEngine::Networking::ByteArray* buffer,
            int32_t size, uint8_t& error);
        int32_t Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId,
            LudexEngine::Networking::ByteArray* buffer, int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
        int32_t ReceiveFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId,
            LudexEngine::Networking::ByteArray* buffer, int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
        int32_t ReceiveRelayEventFromHost(int32_t hostId, uint8_t& error);
        int32_t GetCurrentRtt(int32_t hostId, int32_t connectionId, uint8_t& error);
        void GetConnectionInfo(int32_t hostId, int32_t connectionId, ostrel::Ref<System::String>& address,
            int32_t& port, uint64_t& network, uint16_t& dstNode, uint8_t& error);
        bool Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error);
        void SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t& error);
        bool StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
            int32_t subversion, LudexEngine::Networking::ByteArray* buffer, int32_t size, int32_t timeout,
            uint8_t& error);
        void GetBroadcastConnectionInfo(int32_t hostId, ostrel::Ref<System::String>& address, int32_t& port,
            uint8_t& error);
        void GetBroadcastConnectionMessage(int32_t hostId, LudexEngine::Networking::ByteArray* buffer,
            int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
        void StopBroadcastDiscovery();
        void SetPacketStat(int32_t direction, int32_t packetStatId, int32_t numMsgs, int32_t numBytes);
    };

    // Installs the fake transport and a test clock, and clears the package's process-wide state.
    class NetworkTransportTest : public NetworkTest
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        static inline float s_Now = 0;
        static void Advance(float seconds) { s_Now += seconds; }
        static LudexEngine::Networking::HostTopology* Topology(const std::vector<int32_t>& qualities,
            uint16_t packetSize = 1500, uint16_t fragmentSize = 500);
        // A connection initialised on the topology, host 1 and connection 7, with the table's handlers.
        static LudexEngine::Networking::NetworkConnection* NewConnection(
            LudexEngine::Networking::HostTopology* topology, LudexEngine::Networking::MessageHandlerTable* table);
        // One frame: size, type and body.
        static Bytes Frame(int16_t type, const Bytes& body);
        static void PushEvent(int32_t kind, int32_t connectionId, const Bytes& bytes = {}, uint8_t error = 0,
            int32_t channelId = 0);
    };

    // Handlers that record what they received, by message type, with the body's bytes.
    struct RecordedMessage
    {
        int16_t type;
        int32_t channelId;
        Bytes body;
    };
    std::vector<RecordedMessage>& Recorded();

    struct RecordingHandlers : System::Object
    {
        // Records the type, channel and the bytes of the body.
        static void Record(LudexEngine::Networking::NetworkMessage* message);
        // Reads past the end of any body.
        static void ReadTooFar(LudexEngine::Networking::NetworkMessage* message);
        static LudexEngine::Networking::NetworkMessageHandler* Recorder();
        static LudexEngine::Networking::NetworkMessageHandler* TooFarReader();
    };
}

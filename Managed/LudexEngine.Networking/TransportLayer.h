// The one interface every transport call of the package goes through, and the implementation
// installed by default, which forwards each call unchanged to the transport's entry points.
#pragma once

#include "Managed/LudexEngine.Networking/NetworkTransport.h"

namespace LudexEngine::Networking
{
    struct ITransportLayer : System::Object
    {
        OSTREL_DISPATCH(Init) void InitImpl();
        OSTREL_DISPATCH(InitWithConfig) void InitWithConfigImpl(GlobalConfig* config);
        OSTREL_DISPATCH(IsStarted) bool IsStartedImpl();
        OSTREL_DISPATCH(Shutdown) void ShutdownImpl();
        OSTREL_DISPATCH(AddHost) int32_t AddHostImpl(HostTopology* topology, int32_t port, System::String* ip);
        OSTREL_DISPATCH(AddWebSocketHost)
        int32_t AddWebSocketHostImpl(HostTopology* topology, int32_t port, System::String* ip);
        OSTREL_DISPATCH(ConnectWithSimulator)
        int32_t ConnectWithSimulatorImpl(int32_t hostId, System::String* address, int32_t port,
            int32_t exceptionConnectionId, uint8_t& error, ConnectionSimulatorConfig* config);
        OSTREL_DISPATCH(Connect)
        int32_t ConnectImpl(int32_t hostId, System::String* address, int32_t port, int32_t exceptionConnectionId,
            uint8_t& error);
        OSTREL_DISPATCH(ConnectAsNetworkHost)
        void ConnectAsNetworkHostImpl(int32_t hostId, System::String* address, int32_t port, uint64_t network,
            uint64_t source, uint16_t node, uint8_t& error);
        OSTREL_DISPATCH(ConnectToNetworkPeer)
        int32_t ConnectToNetworkPeerImpl(int32_t hostId, System::String* address, int32_t port,
            int32_t exceptionConnectionId, int32_t relaySlotId, uint64_t network, uint64_t source, uint16_t node,
            uint8_t& error);
        OSTREL_DISPATCH(ConnectEndPoint)
        int32_t ConnectEndPointImpl(int32_t hostId, System::Net::EndPoint* endPoint, int32_t exceptionConnectionId,
            uint8_t& error);
        OSTREL_DISPATCH(UsesPlatformProtocols) bool UsesPlatformProtocolsImpl(System::Net::EndPoint* endPoint);
        OSTREL_DISPATCH(AddHostWithSimulator)
        int32_t AddHostWithSimulatorImpl(HostTopology* topology, int32_t minTimeout, int32_t maxTimeout, int32_t port);
        OSTREL_DISPATCH(RemoveHost) bool RemoveHostImpl(int32_t hostId);
        OSTREL_DISPATCH(Send)
        bool SendImpl(int32_t hostId, int32_t connectionId, int32_t channelId, ByteArray* buffer, int32_t size,
            uint8_t& error);
        OSTREL_DISPATCH(Receive)
        int32_t ReceiveImpl(int32_t& hostId, int32_t& connectionId, int32_t& channelId, ByteArray* buffer,
            int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
        OSTREL_DISPATCH(ReceiveFromHost)
        int32_t ReceiveFromHostImpl(int32_t hostId, int32_t& connectionId, int32_t& channelId, ByteArray* buffer,
            int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
        OSTREL_DISPATCH(ReceiveRelayEventFromHost)
        int32_t ReceiveRelayEventFromHostImpl(int32_t hostId, uint8_t& error);
        OSTREL_DISPATCH(GetCurrentRtt) int32_t GetCurrentRttImpl(int32_t hostId, int32_t connectionId, uint8_t& error);
        OSTREL_DISPATCH(GetConnectionInfo)
        void GetConnectionInfoImpl(int32_t hostId, int32_t connectionId, ostrel::Ref<System::String>& address,
            int32_t& port, uint64_t& network, uint16_t& dstNode, uint8_t& error);
        OSTREL_DISPATCH(Disconnect) bool DisconnectImpl(int32_t hostId, int32_t connectionId, uint8_t& error);
        OSTREL_DISPATCH(SetBroadcastCredentials)
        void SetBroadcastCredentialsImpl(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
            uint8_t& error);
        OSTREL_DISPATCH(StartBroadcastDiscovery)
        bool StartBroadcastDiscoveryImpl(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
            int32_t subversion, ByteArray* buffer, int32_t size, int32_t timeout, uint8_t& error);
        OSTREL_DISPATCH(GetBroadcastConnectionInfo)
        void GetBroadcastConnectionInfoImpl(int32_t hostId, ostrel::Ref<System::String>& address, int32_t& port,
            uint8_t& error);
        OSTREL_DISPATCH(GetBroadcastConnectionMessage)
        void GetBroadcastConnectionMessageImpl(int32_t hostId, ByteArray* buffer, int32_t bufferSize,
            int32_t& receivedSize, uint8_t& error);
        OSTREL_DISPATCH(StopBroadcastDiscovery) void StopBroadcastDiscoveryImpl();
        OSTREL_DISPATCH(SetPacketStat)
        void SetPacketStatImpl(int32_t direction, int32_t packetStatId, int32_t numMsgs, int32_t numBytes);
    };

    // Holds no state; every result and error byte is the transport's own.
    struct DefaultTransportLayer : System::Object
    {
        void _ctor() {}
        void Init();
        void InitWithConfig(GlobalConfig* config);
        bool IsStarted();
        void Shutdown();
        int32_t AddHost(HostTopology* topology, int32_t port, System::String* ip);
        int32_t AddWebSocketHost(HostTopology* topology, int32_t port, System::String* ip);
        int32_t ConnectWithSimulator(int32_t hostId, System::String* address, int32_t port,
            int32_t exceptionConnectionId, uint8_t& error, ConnectionSimulatorConfig* config);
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
        int32_t AddHostWithSimulator(HostTopology* topology, int32_t minTimeout, int32_t maxTimeout, int32_t port);
        bool RemoveHost(int32_t hostId);
        bool Send(int32_t hostId, int32_t connectionId, int32_t channelId, ByteArray* buffer, int32_t size,
            uint8_t& error);
        int32_t Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId, ByteArray* buffer,
            int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
        int32_t ReceiveFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId, ByteArray* buffer,
            int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
        int32_t ReceiveRelayEventFromHost(int32_t hostId, uint8_t& error);
        int32_t GetCurrentRtt(int32_t hostId, int32_t connectionId, uint8_t& error);
        void GetConnectionInfo(int32_t hostId, int32_t connectionId, ostrel::Ref<System::String>& address,
            int32_t& port, uint64_t& network, uint16_t& dstNode, uint8_t& error);
        bool Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error);
        void SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t& error);
        bool StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
            int32_t subversion, ByteArray* buffer, int32_t size, int32_t timeout, uint8_t& error);
        void GetBroadcastConnectionInfo(int32_t hostId, ostrel::Ref<System::String>& address, int32_t& port,
            uint8_t& error);
        void GetBroadcastConnectionMessage(int32_t hostId, ByteArray* buffer, int32_t bufferSize, int32_t& receivedSize,
            uint8_t& error);
        void StopBroadcastDiscovery();
        void SetPacketStat(int32_t direction, int32_t packetStatId, int32_t numMsgs, int32_t numBytes);
    };
}

#include "Managed/LudexEngine.Networking/TransportLayer.h"

namespace LudexEngine::Networking
{
    void DefaultTransportLayer::Init()
    {
        NetworkTransport::Init();
    }

    void DefaultTransportLayer::InitWithConfig(GlobalConfig* config)
    {
        NetworkTransport::Init(config);
    }

    bool DefaultTransportLayer::IsStarted()
    {
        return NetworkTransport::IsStarted();
    }

    void DefaultTransportLayer::Shutdown()
    {
        NetworkTransport::Shutdown();
    }

    int32_t DefaultTransportLayer::AddHost(HostTopology* topology, int32_t port, System::String* ip)
    {
        return NetworkTransport::AddHost(topology, port, ip);
    }

    int32_t DefaultTransportLayer::AddWebSocketHost(HostTopology* topology, int32_t port, System::String* ip)
    {
        return NetworkTransport::AddWebsocketHost(topology, port, ip);
    }

    int32_t DefaultTransportLayer::ConnectWithSimulator(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, uint8_t& error, ConnectionSimulatorConfig* config)
    {
        return NetworkTransport::ConnectWithSimulator(hostId, address, port, exceptionConnectionId, error, config);
    }

    int32_t DefaultTransportLayer::Connect(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, uint8_t& error)
    {
        return NetworkTransport::Connect(hostId, address, port, exceptionConnectionId, error);
    }

    void DefaultTransportLayer::ConnectAsNetworkHost(int32_t hostId, System::String* address, int32_t port,
        uint64_t network, uint64_t source, uint16_t node, uint8_t& error)
    {
        NetworkTransport::ConnectAsNetworkHost(hostId, address, port, network, source, node, error);
    }

    int32_t DefaultTransportLayer::ConnectToNetworkPeer(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, int32_t relaySlotId, uint64_t network, uint64_t source, uint16_t node,
        uint8_t& error)
    {
        return NetworkTransport::ConnectToNetworkPeer(hostId, address, port, exceptionConnectionId, relaySlotId,
            network, source, node, error);
    }

    int32_t DefaultTransportLayer::ConnectEndPoint(int32_t hostId, System::Net::EndPoint* endPoint,
        int32_t exceptionConnectionId, uint8_t& error)
    {
        return NetworkTransport::ConnectEndPoint(hostId, endPoint, exceptionConnectionId, error);
    }

    bool DefaultTransportLayer::UsesPlatformProtocols(System::Net::EndPoint* endPoint)
    {
        return NetworkTransport::UsesPlatformProtocols(endPoint);
    }

    int32_t DefaultTransportLayer::AddHostWithSimulator(HostTopology* topology, int32_t minTimeout, int32_t maxTimeout,
        int32_t port)
    {
        return NetworkTransport::AddHostWithSimulator(topology, minTimeout, maxTimeout, port);
    }

    bool DefaultTransportLayer::RemoveHost(int32_t hostId)
    {
        return NetworkTransport::RemoveHost(hostId);
    }

    bool DefaultTransportLayer::Send(int32_t hostId, int32_t connectionId, int32_t channelId, ByteArray* buffer,
        int32_t size, uint8_t& error)
    {
        return NetworkTransport::SendWrapper(hostId, connectionId, channelId, buffer, size, error);
    }

    int32_t DefaultTransportLayer::Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId,
        ByteArray* buffer, int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
    {
        return NetworkTransport::Receive(hostId, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    }

    int32_t DefaultTransportLayer::ReceiveFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId,
        ByteArray* buffer, int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
    {
        return NetworkTransport::ReceiveFromHost(hostId, connectionId, channelId, buffer, bufferSize, receivedSize,
            error);
    }

    int32_t DefaultTransportLayer::ReceiveRelayEventFromHost(int32_t hostId, uint8_t& error)
    {
        return NetworkTransport::ReceiveRelayEventFromHost(hostId, error);
    }

    int32_t DefaultTransportLayer::GetCurrentRtt(int32_t hostId, int32_t connectionId, uint8_t& error)
    {
        return NetworkTransport::GetCurrentRTT(hostId, connectionId, error);
    }

    void DefaultTransportLayer::GetConnectionInfo(int32_t hostId, int32_t connectionId,
        ostrel::Ref<System::String>& address, int32_t& port, uint64_t& network, uint16_t& dstNode, uint8_t& error)
    {
        address = NetworkTransport::GetConnectionInfo(hostId, connectionId, port, network, dstNode, error);
    }

    bool DefaultTransportLayer::Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error)
    {
        return NetworkTransport::Disconnect(hostId, connectionId, error);
    }

    void DefaultTransportLayer::SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version,
        int32_t subversion, uint8_t& error)
    {
        NetworkTransport::SetBroadcastCredentials(hostId, key, version, subversion, error);
    }

    bool DefaultTransportLayer::StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key,
        int32_t version, int32_t subversion, ByteArray* buffer, int32_t size, int32_t timeout, uint8_t& error)
    {
        return NetworkTransport::StartBroadcastDiscoveryWithData(hostId, broadcastPort, key, version, subversion,
            buffer, size, timeout, error);
    }

    void DefaultTransportLayer::GetBroadcastConnectionInfo(int32_t hostId, ostrel::Ref<System::String>& address,
        int32_t& port, uint8_t& error)
    {
        address = NetworkTransport::GetBroadcastConnectionInfo(hostId, port, error);
    }

    void DefaultTransportLayer::GetBroadcastConnectionMessage(int32_t hostId, ByteArray* buffer, int32_t bufferSize,
        int32_t& receivedSize, uint8_t& error)
    {
        NetworkTransport::GetBroadcastConnectionMessage(hostId, buffer, bufferSize, receivedSize, error);
    }

    void DefaultTransportLayer::StopBroadcastDiscovery()
    {
        NetworkTransport::StopBroadcastDiscovery();
    }

    void DefaultTransportLayer::SetPacketStat(int32_t direction, int32_t packetStatId, int32_t numMsgs,
        int32_t numBytes)
    {
        NetworkTransport::SetPacketStat(direction, packetStatId, numMsgs, numBytes);
    }
}

using namespace LudexEngine::Networking;

OSTREL_INTERFACE(ITransportLayer)
{
    OSTREL_ABSTRACTS(Init, InitWithConfig, IsStarted, Shutdown, AddHost, AddWebSocketHost, ConnectWithSimulator,
        Connect, ConnectAsNetworkHost, ConnectToNetworkPeer, ConnectEndPoint, UsesPlatformProtocols,
        AddHostWithSimulator, RemoveHost, Send, Receive, ReceiveFromHost, ReceiveRelayEventFromHost, GetCurrentRtt,
        GetConnectionInfo, Disconnect, SetBroadcastCredentials, StartBroadcastDiscovery, GetBroadcastConnectionInfo,
        GetBroadcastConnectionMessage, StopBroadcastDiscovery, SetPacketStat)
}

OSTREL_CLASS(DefaultTransportLayer, System::Object)
{
    OSTREL_IMPLEMENTS(ITransportLayer)
    OSTREL_CTOR(void())
    OSTREL_METHODS(Init, InitWithConfig, IsStarted, Shutdown, AddHost, AddWebSocketHost, ConnectWithSimulator, Connect,
        ConnectAsNetworkHost, ConnectToNetworkPeer, ConnectEndPoint, UsesPlatformProtocols, AddHostWithSimulator,
        RemoveHost, Send, Receive, ReceiveFromHost, ReceiveRelayEventFromHost, GetCurrentRtt, GetConnectionInfo,
        Disconnect, SetBroadcastCredentials, StartBroadcastDiscovery, GetBroadcastConnectionInfo,
        GetBroadcastConnectionMessage, StopBroadcastDiscovery, SetPacketStat)
}

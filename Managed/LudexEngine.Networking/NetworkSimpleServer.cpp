// The simple server's host, its per-frame poll and its table of connections.
#include "Managed/LudexEngine.Networking/NetworkSimpleServer.h"

#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"

namespace LudexEngine::Networking
{
    void NetworkSimpleServer::_ctor()
    {
        Initialized = false;
        BoundPort = 0;
        TransportHostId = -1;
        RelaySlot = -1;
        WebSocketHost = false;
        ConnectionSlots = ostrel::New<ConnectionList>();
        ConnectionSlotsView = ostrel::New<ConnectionSlotView>(ConnectionSlots.Get());
        HandlerTable = ostrel::New<MessageHandlerTable>();
        ConnectionClass = ostrel::NewDelegate<NetworkConnectionFactory, &NetworkSimpleServer::NewConnection>();
    }

    void NetworkSimpleServer::EnsureInitializedImpl()
    {
        if (Initialized)
            return;
        Initialized = true;
        NetworkManager::get_TransportLayer()->Init();
        ReceiveBuffer = ByteArray::New(kReceiveBufferSize);
        ReceiveReader = ostrel::New<NetworkReader>(ReceiveBuffer.Get());
        if (Topology.Get() == nullptr)
        {
            ConnectionConfig* config = ostrel::New<ConnectionConfig>();
            config->AddChannel(5);
            config->AddChannel(0);
            Topology = ostrel::New<HostTopology>(config, 8);
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("NetServer Initialize");
    }

    void NetworkSimpleServer::ConnectFailedImpl(int32_t, int32_t error)
    {
        NetLogError("OnConnectError error:%d", error);
    }

    void NetworkSimpleServer::DataFailedImpl(NetworkConnection*, int32_t error)
    {
        NetLogError("OnDataError error:%d", error);
    }

    void NetworkSimpleServer::DisconnectFailedImpl(NetworkConnection*, int32_t error)
    {
        NetLogError("OnDisconnectError error:%d", error);
    }

    void NetworkSimpleServer::ConnectionOpenedImpl(NetworkConnection* connection)
    {
        connection->InvokeHandlerNoData(NetworkMessageType::Connect);
    }

    void NetworkSimpleServer::ConnectionClosedImpl(NetworkConnection* connection)
    {
        connection->InvokeHandlerNoData(NetworkMessageType::Disconnect);
    }

    void NetworkSimpleServer::DataArrivedImpl(NetworkConnection* connection, int32_t receivedSize, int32_t channelId)
    {
        connection->TransportReceive(ReceiveBuffer.Get(), receivedSize, channelId);
    }

    bool NetworkSimpleServer::SetTopology(ConnectionConfig* config, int32_t maxConnections)
    {
        Topology = ostrel::New<HostTopology>(config, maxConnections);
        return true;
    }

    bool NetworkSimpleServer::SetTopology(HostTopology* topology)
    {
        Topology = topology;
        return true;
    }

    bool NetworkSimpleServer::OpenHost(System::String* address, int32_t port)
    {
        EnsureInitialized();
        BoundPort = port;
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        TransportHostId = WebSocketHost
            ? layer->AddWebSocketHost(Topology.Get(), port, address)
            : layer->AddHost(Topology.Get(), port, address);
        if (TransportHostId == -1)
            return false;
        if (LogFilter::get_DebugOn())
            NetLogLine("NetServer listen: %s:%d", NetTextOf(address).c_str(), port);
        return true;
    }

    bool NetworkSimpleServer::OpenHost(int32_t port, HostTopology* topology)
    {
        Topology = topology;
        EnsureInitialized();
        BoundPort = port;
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        TransportHostId = WebSocketHost
            ? layer->AddWebSocketHost(Topology.Get(), port, nullptr)
            : layer->AddHost(Topology.Get(), port, nullptr);
        if (TransportHostId == -1)
            return false;
        if (LogFilter::get_DebugOn())
            NetLogLine("NetServer listen: %d", port);
        return true;
    }

    void NetworkSimpleServer::OpenRelayHost(System::String* relayAddress, int32_t relayPort, uint64_t networkId,
        uint64_t sourceId, uint16_t nodeId)
    {
        EnsureInitialized();
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        TransportHostId = layer->AddHost(Topology.Get(), BoundPort, nullptr);
        if (LogFilter::get_DebugOn())
            NetLogLine("Server Host Slot Id: %d", TransportHostId);
        Poll();
        uint8_t error = 0;
        layer->ConnectAsNetworkHost(TransportHostId, relayAddress, relayPort, networkId, sourceId, nodeId, error);
        RelaySlot = 0;
        if (LogFilter::get_DebugOn())
            NetLogLine("Relay Slot Id: %d", RelaySlot);
    }

    void NetworkSimpleServer::CloseHost()
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("Removing host %d", TransportHostId);
        NetworkManager::get_TransportLayer()->RemoveHost(TransportHostId);
        TransportHostId = -1;
    }

    void NetworkSimpleServer::AddHandlerIfAbsent(int16_t messageType, NetworkMessageHandler* handler)
    {
        HandlerTable->RegisterIfAbsent(messageType, handler);
    }

    void NetworkSimpleServer::AddHandler(int16_t messageType, NetworkMessageHandler* handler)
    {
        HandlerTable->Register(messageType, handler);
    }

    void NetworkSimpleServer::RemoveHandler(int16_t messageType)
    {
        HandlerTable->Unregister(messageType);
    }

    void NetworkSimpleServer::PollRelayEvent()
    {
        uint8_t error = 0;
        const int32_t kind = NetworkManager::get_TransportLayer()->ReceiveRelayEventFromHost(TransportHostId, error);
        if (kind == NetworkEventType::Nothing || !LogFilter::get_DebugOn())
            return;
        NetLogLine("Relay event:%d", kind);
        if (kind == NetworkEventType::ConnectEvent)
            NetLogLine("Relay: server connected");
        else if (kind == NetworkEventType::DisconnectEvent)
            NetLogLine("Relay: server disconnected");
    }

    void NetworkSimpleServer::Poll()
    {
        if (TransportHostId == -1)
            return;
        if (RelaySlot != -1)
            PollRelayEvent();
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        for (;;)
        {
            int32_t connectionId = 0;
            int32_t channelId = 0;
            int32_t receivedSize = 0;
            uint8_t error = 0;
            const int32_t kind = layer->ReceiveFromHost(TransportHostId, connectionId, channelId, ReceiveBuffer.Get(),
                kReceiveBufferSize, receivedSize, error);
            if (kind == NetworkEventType::Nothing)
            {
                FlushConnections();
                return;
            }
            if (LogFilter::get_DeveloperOn())
                NetLogLine("Server event: host=%d event=%d error=%d", TransportHostId, kind, error);
            switch (kind)
            {
                case NetworkEventType::DataEvent: OnTransportData(connectionId, channelId, receivedSize, error); break;
                case NetworkEventType::ConnectEvent: OnTransportConnect(connectionId, error); break;
                case NetworkEventType::DisconnectEvent: OnTransportDisconnect(connectionId, error); break;
                default:
                    if (LogFilter::get_ErrorOn())
                        NetLogError("Unknown network message type received: %d", kind);
                    break;
            }
        }
    }

    void NetworkSimpleServer::FlushConnections()
    {
        for (int32_t i = 0; i < ConnectionSlots->get_Count(); ++i)
        {
            NetworkConnection* connection = ConnectionSlots->get_Item(i);
            if (connection != nullptr)
                connection->FlushChannels();
        }
    }

    void NetworkSimpleServer::GrowSlotsFor(int32_t connectionId)
    {
        while (ConnectionSlots->get_Count() <= connectionId)
            ConnectionSlots->Add(nullptr);
    }

    void NetworkSimpleServer::OnTransportConnect(int32_t connectionId, int32_t error)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkSimpleServer accepted client:%d", connectionId);
        if (error != 0)
        {
            ConnectFailed(connectionId, error);
            return;
        }
        ostrel::Ref<System::String> address;
        int32_t port = 0;
        uint64_t networkId = 0;
        uint16_t nodeId = 0;
        uint8_t infoError = 0;
        NetworkManager::get_TransportLayer()->GetConnectionInfo(TransportHostId, connectionId, address, port, networkId,
            nodeId, infoError);
        NetworkConnection* connection = ConnectionClass->Invoke();
        if (connection == nullptr)
            ostrel::ThrowNew("System", "InvalidCastException", "The connection class made no NetworkConnection");
        connection->SetHandlers(HandlerTable.Get());
        connection->Initialize(address.Get(), TransportHostId, connectionId, Topology.Get());
        connection->set_LastError(infoError);
        GrowSlotsFor(connectionId);
        ConnectionSlots->set_Item(connectionId, connection);
        ConnectionOpened(connection);
    }

    void NetworkSimpleServer::OnTransportData(int32_t connectionId, int32_t channelId, int32_t receivedSize,
        int32_t error)
    {
        NetworkConnection* connection = ConnectionAt(connectionId);
        if (connection == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("HandleData Unknown connectionId:%d", connectionId);
            return;
        }
        connection->set_LastError(error);
        if (error != 0)
        {
            DataFailed(connection, error);
            return;
        }
        ReceiveReader->Rewind();
        DataArrived(connection, receivedSize, channelId);
    }

    void NetworkSimpleServer::OnTransportDisconnect(int32_t connectionId, int32_t error)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkSimpleServer disconnect client:%d", connectionId);
        NetworkConnection* connection = ConnectionAt(connectionId);
        if (connection == nullptr)
            return;
        connection->set_LastError(error);
        if (error != 0 && error != NetworkError::Timeout)
        {
            ConnectionSlots->set_Item(connectionId, nullptr);
            if (LogFilter::get_ErrorOn())
                NetLogError("Server client disconnect error, connectionId: %d error: %d", connectionId, error);
            DisconnectFailed(connection, error);
            return;
        }
        connection->Disconnect();
        ConnectionSlots->set_Item(connectionId, nullptr);
        if (LogFilter::get_DebugOn())
            NetLogLine("Server lost client:%d", connectionId);
        ConnectionClosed(connection);
    }

    NetworkConnection* NetworkSimpleServer::ConnectionAt(int32_t connectionId)
    {
        if (connectionId < 0 || connectionId >= ConnectionSlots->get_Count())
            return nullptr;
        return ConnectionSlots->get_Item(connectionId);
    }

    bool NetworkSimpleServer::PlaceConnection(NetworkConnection* connection)
    {
        const int32_t id = connection->ConnectionId;
        if (id < 0)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("PlaceConnection: connection id %d is negative", id);
            return false;
        }
        GrowSlotsFor(id);
        if (ConnectionSlots->get_Item(id) != nullptr)
            return false;
        ConnectionSlots->set_Item(id, connection);
        connection->SetHandlers(HandlerTable.Get());
        return true;
    }

    bool NetworkSimpleServer::ClearSlot(int32_t connectionId)
    {
        if (connectionId < 0 || connectionId >= ConnectionSlots->get_Count())
            return false;
        ConnectionSlots->set_Item(connectionId, nullptr);
        return true;
    }

    void NetworkSimpleServer::SendBytesToConnection(int32_t connectionId, ByteArray* bytes, int32_t count,
        int32_t channelId)
    {
        NetworkConnection* connection = ConnectionAt(connectionId);
        if (connection != nullptr)
            connection->SendBytes(bytes, count, channelId);
    }

    void NetworkSimpleServer::SendWriterToConnection(int32_t connectionId, NetworkWriter* writer, int32_t channelId)
    {
        NetworkConnection* connection = ConnectionAt(connectionId);
        if (connection != nullptr)
            connection->SendWriter(writer, channelId);
    }

    void NetworkSimpleServer::DropConnection(int32_t connectionId)
    {
        NetworkConnection* connection = ConnectionAt(connectionId);
        if (connection == nullptr)
            return;
        connection->Disconnect();
        ConnectionSlots->set_Item(connectionId, nullptr);
    }

    void NetworkSimpleServer::DropAllConnections()
    {
        for (int32_t i = 0; i < ConnectionSlots->get_Count(); ++i)
        {
            NetworkConnection* connection = ConnectionSlots->get_Item(i);
            if (connection == nullptr)
                continue;
            connection->Disconnect();
            connection->Dispose();
        }
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(NetworkConnectionFactory, System::MulticastDelegate, Sealed)
{
    OSTREL_METHODS(Invoke)
}

OSTREL_CLASS(NetworkSimpleServer, System::Object)
{
    OSTREL_FIELD(Initialized, Private)
    OSTREL_FIELD(BoundPort, Private)
    OSTREL_FIELD(TransportHostId, Private)
    OSTREL_FIELD(RelaySlot, Private)
    OSTREL_FIELD(WebSocketHost, Private)
    OSTREL_FIELD(ReceiveBuffer, Private)
    OSTREL_FIELD(ReceiveReader, Private)
    OSTREL_FIELD(ConnectionClass, Private)
    OSTREL_FIELD(Topology, Private)
    OSTREL_FIELD(ConnectionSlots, Private)
    OSTREL_FIELD(ConnectionSlotsView, Private)
    OSTREL_FIELD(HandlerTable, Private)
    OSTREL_CTOR(void())
    OSTREL_OVERLOAD(SetTopology, bool(ConnectionConfig*, int32_t))
    OSTREL_OVERLOAD(SetTopology, bool(HostTopology*))
    OSTREL_OVERLOAD(OpenHost, bool(System::String*, int32_t))
    OSTREL_OVERLOAD(OpenHost, bool(int32_t))
    OSTREL_OVERLOAD(OpenHost, bool(int32_t, HostTopology*))
    OSTREL_VIRTUALS(EnsureInitialized, ConnectFailed, DataFailed, DisconnectFailed, ConnectionOpened, ConnectionClosed,
        DataArrived)
    OSTREL_METHODS(get_BoundPort, set_BoundPort, get_TransportHostId, set_TransportHostId, get_Topology,
        get_WebSocketHost, set_WebSocketHost, get_ConnectionSlotsView, get_ReceiveBuffer, get_ReceiveReader,
        get_ConnectionClass, get_Handlers, OpenRelayHost, CloseHost, AddHandlerIfAbsent, AddHandler, RemoveHandler,
        RemoveAllHandlers, Poll, FlushConnections, ConnectionAt, PlaceConnection, ClearSlot, SendBytesToConnection,
        SendWriterToConnection, DropConnection, DropAllConnections)
}

// A server of connections on one transport host, knowing nothing of networked objects: it opens the
// host, polls its events every frame, keeps one connection per transport connection id, feeds them
// their data and reports every event through overridable operations.
#pragma once

#include "Managed/LudexEngine.Networking/NetworkConnection.h"

namespace LudexEngine::Networking
{
    // Makes the connection object of a new link (the class the server instantiates).
    struct NetworkConnectionFactory : System::MulticastDelegate
    {
        NetworkConnection* Invoke() { return ostrel::InvokeDelegate<NetworkConnection*>(this); }
        OSTREL_DELEGATE_ASYNC
    };

    struct NetworkSimpleServer : System::Object
    {
        // Fixed at compile time, so one value serves each server object and none can change it
        // while running.
        static constexpr int32_t kReceiveBufferSize = 65535;

        bool Initialized;
        int32_t BoundPort;
        int32_t TransportHostId;
        int32_t RelaySlot;
        bool WebSocketHost;
        ostrel::Ref<ByteArray> ReceiveBuffer;
        ostrel::Ref<NetworkReader> ReceiveReader;
        // SetConnectionClass replaces this delegate as a whole. Connections that already exist
        // keep the class they were made with, so a change can matter only for links made later.
        ostrel::Ref<NetworkConnectionFactory> ConnectionClass;
        ostrel::Ref<HostTopology> Topology;
        // No accessor here hands out this list; get_ConnectionSlotsView returns the view object
        // instead.
        ostrel::Ref<ConnectionList> ConnectionSlots;
        ostrel::Ref<ConnectionSlotView> ConnectionSlotsView;
        ostrel::Ref<MessageHandlerTable> HandlerTable;

        void _ctor();

        int32_t get_BoundPort() { return BoundPort; }
        void set_BoundPort(int32_t value) { BoundPort = value; }
        int32_t get_TransportHostId() { return TransportHostId; }
        void set_TransportHostId(int32_t value) { TransportHostId = value; }
        HostTopology* get_Topology() { return Topology; }
        bool get_WebSocketHost() { return WebSocketHost; }
        void set_WebSocketHost(bool value) { WebSocketHost = value; }
        // Slots change only through the server.
        ConnectionSlotView* get_ConnectionSlotsView() { return ConnectionSlotsView; }
        // Returns the server's own array, not a copy, so whoever writes through this pointer
        // changes the bytes the server itself holds.
        ByteArray* get_ReceiveBuffer() { return ReceiveBuffer; }
        NetworkReader* get_ReceiveReader() { return ReceiveReader; }
        NetworkConnectionFactory* get_ConnectionClass() { return ConnectionClass; }
        // Goes through HandlerTable without a null test, as RemoveAllHandlers does, so the table
        // must exist before either is called.
        MessageHandlerDictionary* get_Handlers() { return HandlerTable->Entries(); }
        // The connection class of new links: T derives from NetworkConnection.
        template<typename T>
        void SetConnectionClass()
        {
            // T is bound at compile time as the address of a static function, so the delegate
            // needs no target object and each later Invoke makes a new T.
            ConnectionClass = ostrel::NewDelegate<NetworkConnectionFactory, &NewConnectionOf<T>>();
        }

        OSTREL_DISPATCH(EnsureInitialized) void EnsureInitializedImpl();
        // The one failure operation that gets a bare id: an override has no connection object to
        // work with here, unlike in DataFailed and DisconnectFailed.
        OSTREL_DISPATCH(ConnectFailed) void ConnectFailedImpl(int32_t connectionId, int32_t error);
        OSTREL_DISPATCH(DataFailed) void DataFailedImpl(NetworkConnection* connection, int32_t error);
        OSTREL_DISPATCH(DisconnectFailed) void DisconnectFailedImpl(NetworkConnection* connection, int32_t error);
        OSTREL_DISPATCH(ConnectionOpened) void ConnectionOpenedImpl(NetworkConnection* connection);
        OSTREL_DISPATCH(ConnectionClosed) void ConnectionClosedImpl(NetworkConnection* connection);
        OSTREL_DISPATCH(DataArrived)
        void DataArrivedImpl(NetworkConnection* connection, int32_t receivedSize, int32_t channelId);

        bool SetTopology(ConnectionConfig* config, int32_t maxConnections);
        bool SetTopology(HostTopology* topology);
        bool OpenHost(System::String* address, int32_t port);
        // Passes on the stored Topology as it is at the moment of the call, so a topology meant
        // for this host has to be set first.
        bool OpenHost(int32_t port) { return OpenHost(port, Topology); }
        // The first argument tells the two-argument overloads apart: a string selects the address
        // and port form, a number selects this one.
        bool OpenHost(int32_t port, HostTopology* topology);
        void OpenRelayHost(System::String* relayAddress, int32_t relayPort, uint64_t networkId, uint64_t sourceId,
            uint16_t nodeId);
        void CloseHost();
        void AddHandlerIfAbsent(int16_t messageType, NetworkMessageHandler* handler);
        void AddHandler(int16_t messageType, NetworkMessageHandler* handler);
        void RemoveHandler(int16_t messageType);
        // Empties the table in place; the HandlerTable object itself stays, so handlers can be
        // added again afterwards.
        void RemoveAllHandlers() { HandlerTable->Clear(); }
        void Poll();
        void FlushConnections();
        NetworkConnection* ConnectionAt(int32_t connectionId);
        bool PlaceConnection(NetworkConnection* connection);
        bool ClearSlot(int32_t connectionId);
        void SendBytesToConnection(int32_t connectionId, ByteArray* bytes, int32_t count, int32_t channelId);
        void SendWriterToConnection(int32_t connectionId, NetworkWriter* writer, int32_t channelId);
        void DropConnection(int32_t connectionId);
        void DropAllConnections();

        static NetworkConnection* NewConnection() { return ostrel::New<NetworkConnection>(); }
        template<typename T>
        static NetworkConnection* NewConnectionOf()
        {
            // The implicit conversion to NetworkConnection* enforces the rule on T: a class that
            // does not derive from NetworkConnection fails to compile here.
            return ostrel::New<T>();
        }

    private:
        void OnTransportConnect(int32_t connectionId, int32_t error);
        // The channel comes before the size here, while DataArrived takes the size before the
        // channel. Both are int32_t, so swapped arguments would compile without a word; check the
        // order when passing them on.
        void OnTransportData(int32_t connectionId, int32_t channelId, int32_t receivedSize, int32_t error);
        void OnTransportDisconnect(int32_t connectionId, int32_t error);
        void PollRelayEvent();
        void GrowSlotsFor(int32_t connectionId);
    };
}

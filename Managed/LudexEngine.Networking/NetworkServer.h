// The server of networked objects: one per process, reached through the class-wide facade. It owns a
// simple server (the transport host, the connections and the handlers) and a scene of its objects;
// it runs every frame, handles its built-in messages, sends to all, to ready or to observing
// connections, spawns and destroys objects on clients, tracks readiness and players, and routes
// commands.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/NetworkIds.h"
#include "Managed/LudexEngine.Networking/NetworkScene.h"
#include "Managed/LudexEngine.Networking/NetworkSimpleServer.h"

namespace LudexEngine::Networking::Match
{
    struct MatchInfo;
}

namespace LudexEngine::Networking
{
    // The obsolete notice of the older entry points whose job the migration manager took over.
    inline constexpr char kMovedToMigrationManager[] = "moved to NetworkMigrationManager";

    struct NetworkServer;
    struct LocalClient;
    struct NetworkClient;
    typedef ostrel::Array<ostrel::Ref<PeerInfoMessage>> PeerInfoArray;

    // The simple server whose event operations call back into the server of objects.
    struct ForwardingSimpleServer : NetworkSimpleServer
    {
        ostrel::Ref<NetworkServer> m_Owner;

        void _ctor(NetworkServer* owner);
        void ConnectFailedImpl(int32_t connectionId, int32_t error);
        void DataFailedImpl(NetworkConnection* connection, int32_t error);
        void DisconnectFailedImpl(NetworkConnection* connection, int32_t error);
        void ConnectionOpenedImpl(NetworkConnection* connection);
        void ConnectionClosedImpl(NetworkConnection* connection);
        void DataArrivedImpl(NetworkConnection* connection, int32_t receivedSize, int32_t channelId);
    };

    typedef System::Collections::Generic::List<int32_t> ConnectionIdList;

    struct NetworkServer : System::Object
    {
        // Frames sent through a writer stay below this many bytes.
        static constexpr int32_t kMaxWriterBytes = 32768;
        static constexpr int16_t kMaxPlayerControllerId = 32;
        static constexpr int16_t kQuietPlayerControllerIds = 16;
        // Every this many ticks, entries of destroyed objects are dropped.
        static constexpr int32_t kPurgeInterval = 100;

        static inline bool s_Active = false;
        static inline bool s_ExternalOnly = false;
        static inline uint16_t s_HostPacketSize = 0;
        static inline ostrel::Ref<NetworkServer> s_Current;
        static inline ostrel::Ref<RemovePlayerMessage> s_SharedRemovePlayerMessage;

        bool m_LocalClientRunning;
        ostrel::Ref<ConnectionList> m_LocalConnections;
        // The in-process client's connection (a LocalConnectionToClient) while a host's client is attached.
        ostrel::Ref<NetworkConnection> m_LocalClientConnection;
        ostrel::Ref<NetworkScene> m_ServerScene;
        ostrel::Ref<ConnectionIdList> m_ExternalConnectionIds;
        ostrel::Ref<ForwardingSimpleServer> m_SimpleServer;
        float m_ChannelFlushDelay;
        ostrel::Ref<ObjectIdList> m_StaleObjectIds;
        int32_t m_UpdateCounter;

        // Private: the server object is made by get_Current.
        void _ctor();

        // The server object, made (and the transport layer started) on first use.
        static NetworkServer* get_Current();
        // None until something made it; never makes it.
        static NetworkServer* PeekCurrent() { return s_Current; }

        static bool get_IsActive() { return s_Active; }
        static bool get_ExternalOnly() { return s_ExternalOnly; }
        static void set_ExternalOnly(bool value) { s_ExternalOnly = value; }
        static uint16_t get_HostPacketSize() { return s_HostPacketSize; }
        static ConnectionList* get_LocalConnectionList() { return get_Current()->m_LocalConnections; }
        static int32_t get_BoundPort() { return get_Current()->m_SimpleServer->get_BoundPort(); }
        static int32_t get_TransportHostId() { return get_Current()->m_SimpleServer->get_TransportHostId(); }
        static ConnectionSlotView* get_ConnectionSlots()
        {
            return get_Current()->m_SimpleServer->get_ConnectionSlotsView();
        }
        static MessageHandlerDictionary* get_HandlerEntries() { return get_Current()->m_SimpleServer->get_Handlers(); }
        static HostTopology* get_Topology() { return get_Current()->m_SimpleServer->get_Topology(); }
        // Read it only: objects change through spawning and destruction.
        static SpawnedObjectTable* get_ServerObjects() { return get_Current()->m_ServerScene->get_objectsById(); }
        static NetworkScene* get_ServerScene() { return get_Current()->m_ServerScene; }
        static bool get_WebSocketHost() { return get_Current()->m_SimpleServer->get_WebSocketHost(); }
        static void set_WebSocketHost(bool value) { get_Current()->m_SimpleServer->set_WebSocketHost(value); }
        static bool get_LocalClientRunning() { return get_Current()->m_LocalClientRunning; }
        static int32_t get_ChannelCount();
        static float get_ChannelFlushDelay() { return get_Current()->m_ChannelFlushDelay; }
        // Applied to every connection now held, then to each new one.
        static void set_ChannelFlushDelay(float seconds);
        static NetworkConnectionFactory* get_ConnectionClass()
        {
            return get_Current()->m_SimpleServer->ConnectionClass;
        }
        // Deprecated: always false.
        // Kept for old scripts, which the obsolete notice sends to the migration manager.
        static bool get_PeerInfoEnabled() { return false; }
        static void set_PeerInfoEnabled(bool) {}

        static bool SetTopology(ConnectionConfig* config, int32_t maxConnections);
        static bool SetTopology(HostTopology* topology);
        static bool OpenHost(int32_t port) { return OpenHostCore(nullptr, port); }
        static bool OpenHost(System::String* address, int32_t port) { return OpenHostCore(address, port); }
        static void OpenRelayHost(System::String* relayAddress, int32_t relayPort, uint64_t networkId,
            uint64_t sourceId, uint16_t nodeId);
        // Joins the match's relay as its network host when the match uses one, else listens on the port.
        static bool OpenHostForMatch(Match::MatchInfo* match, int32_t port);
        // Forgets the server object after disconnecting everyone and closing the host.
        static void StopServer();
        // Restarts the transport layer and forgets the server object without closing anything.
        static void ResetTransport();
        static void DisconnectEveryone();
        // Once per frame: the transport's events, the flushes, and every object's dirty state.
        static void Tick();
        static void AddHandler(int16_t messageType, NetworkMessageHandler* handler);
        static void RemoveHandler(int16_t messageType);
        static void RemoveAllHandlers();
        static void ClearSpawnRegistry() { NetworkScene::ClearSpawnRegistry(); }
        static bool AdoptConnection(NetworkConnection* connection);
        // The slot is emptied; the id stays adopted and no disconnect handler runs.
        static bool ReleaseConnection(int32_t connectionId);

        static bool SendToAllConnections(int16_t messageType, MessageBase* message);
        static bool SendUnreliableToAllConnections(int16_t messageType, MessageBase* message);
        static bool SendOnChannelToAllConnections(int16_t messageType, MessageBase* message, int32_t channelId);
        // Without a context object: every ready connection.
        static bool SendToReadyObservers(GameObject* context, int16_t messageType, MessageBase* message);
        static bool SendUnreliableToReadyObservers(GameObject* context, int16_t messageType, MessageBase* message);
        static bool SendOnChannelToReadyObservers(GameObject* context, int16_t messageType, MessageBase* message,
            int32_t channelId);
        // Raises for a writer of 32768 bytes or more.
        static void SendWriterToReadyObservers(GameObject* context, NetworkWriter* writer, int32_t channelId);
        static void SendBytesToReadyObservers(GameObject* context, ByteArray* bytes, int32_t count, int32_t channelId);
        // Every observer, ready or not.
        static bool SendToAllObservers(GameObject* context, int16_t messageType, MessageBase* message);
        static void SendBytesToPlayerOwner(GameObject* player, ByteArray* bytes, int32_t count, int32_t channelId);
        static bool SendToPlayerOwner(GameObject* player, int16_t messageType, MessageBase* message);
        static void SendToConnectionId(int32_t connectionId, int16_t messageType, MessageBase* message);

        static void SumOutgoingStats(int32_t& messages, int32_t& bufferedMessages, int32_t& bytes,
            int32_t& lastBufferedPerSecond);
        static void SumIncomingStats(int32_t& messages, int32_t& bytes);
        // One record per message type over every connection, in the order first seen.
        static MessageTypeStatsList* CollectMessageStats();
        static void ResetAllStats();
        // In-process client: its connection gets id 0 and the connect handler runs at once; -1 when
        // one is attached already.
        static int32_t AttachLocalClient(LocalClient* client);
        static void DetachLocalClient(NetworkConnection* connection);
        // The server's objects are started on the in-process client, once.
        static void StartLocalClientObjects();
        // A client that lost its host becomes the new host: its copies become the server's objects,
        // and its in-process client asks back the players the old host listed for it. None when this
        // process is a server already, no client is active or the port cannot be opened.
        static NetworkClient* PromoteToHost(NetworkClient* oldClient, int32_t port, Match::MatchInfo* match,
            int32_t oldConnectionId, PeerInfoArray* peers);
        // A frame from the in-process client, handled at once on its server-side connection; false
        // without a handler.
        static bool DeliverLocalBytes(NetworkConnection* connection, ByteArray* bytes, int32_t count,
            int32_t channelId);
        static bool DeliverLocalMessage(NetworkConnection* connection, int16_t messageType, MessageBase* message,
            int32_t channelId);
        // The script channel table, when the check is on; false when nothing is sent.
        static bool SendScriptCrcTable(NetworkConnection* connection);
        // Deprecated: does nothing.
        static void AnnouncePeerInfo(NetworkConnection*) {}

        // The simple server's events.
        void HandleClientConnected(NetworkConnection* connection);
        void HandleClientDisconnected(NetworkConnection* connection);
        void HandleClientData(NetworkConnection* connection, int32_t receivedSize, int32_t channelId);
        void ReportConnectError(int32_t error);
        void ReportDataError(NetworkConnection* connection, int32_t error);
        void ReportDisconnectError(NetworkConnection* connection, int32_t error);
        void DeliverError(NetworkConnection* connection, int32_t error);

        // Objects.
        static void SpawnOnNetwork(GameObject* gameObject);
        static void SpawnOnNetwork(GameObject* gameObject, NetworkAssetId assetId);
        static bool SpawnOwnedBy(GameObject* gameObject, GameObject* player);
        static bool SpawnOwnedBy(GameObject* gameObject, NetworkConnection* connection);
        static bool SpawnOwnedBy(GameObject* gameObject, NetworkAssetId assetId, NetworkConnection* connection);
        static bool SpawnSceneObjects();
        static void DestroyOnNetwork(GameObject* gameObject);
        // As DestroyOnNetwork, but the game object itself stays.
        static void UnspawnFromNetwork(GameObject* gameObject);
        static void DestroyConnectionObjects(NetworkConnection* connection);
        static void ClearServerObjects();
        // The game object the server spawned under the id, or none.
        static GameObject* FindServerObject(NetworkObjectId id);
        static void RecordServerObject(NetworkObjectId id, GameObject* gameObject);
        static void MarkReady(NetworkConnection* connection);
        static void MarkNotReady(NetworkConnection* connection);
        static void MarkAllNotReady();
        // The spawn message, when the connection is ready.
        static void RevealTo(NetworkIdentity* identity, NetworkConnection* connection);
        static void ConcealFrom(NetworkIdentity* identity, NetworkConnection* connection);
        static bool AddPlayer(NetworkConnection* connection, GameObject* player, int16_t playerControllerId);
        static bool AddPlayer(NetworkConnection* connection, GameObject* player, int16_t playerControllerId,
            NetworkAssetId assetId);
        static bool ReplacePlayer(NetworkConnection* connection, GameObject* player, int16_t playerControllerId);
        static bool ReplacePlayer(NetworkConnection* connection, GameObject* player, int16_t playerControllerId,
            NetworkAssetId assetId);
        static bool FindIdentityComponent(GameObject* gameObject, NetworkIdentity*& identity);
        static void HandleReadyMessage(NetworkMessage* message);
        static void HandleRemovePlayerMessage(NetworkMessage* message);
        static void HandleCommandMessage(NetworkMessage* message);

    private:
        static void ForgetCurrent();
        static bool OpenHostCore(System::String* address, int32_t port);
        static void OpenRelayHostCore(System::String* relayAddress, int32_t relayPort, uint64_t networkId,
            uint64_t sourceId, uint16_t nodeId);
        static void RegisterBuiltInHandlers();
        static void StoreHostPacketSize();
        void TickServerObjects();
        void PurgeDeadObjects();
        void DisconnectAll();
        template<typename Send>
        static bool SendToEveryConnection(int16_t messageType, Send&& send);
        template<typename Send>
        static bool SendToReadyObserversWith(GameObject* context, int16_t messageType, Send&& send);

        static bool CanSpawn(GameObject*) { return true; }
        static void SpawnCore(GameObject* gameObject);
        static void SendSpawn(NetworkIdentity* identity, NetworkConnection* connection);
        static void DestroyNetworked(NetworkIdentity* identity, bool destroyGameObject);
        static bool AddPlayerCore(NetworkConnection* connection, GameObject* player, int16_t playerControllerId);
        static bool ReplacePlayerCore(NetworkConnection* connection, GameObject* player, int16_t playerControllerId);
        static bool CheckPlayerControllerId(int16_t playerControllerId);
        static bool SetUpInProcessPlayer(NetworkConnection* connection, NetworkIdentity* identity,
            PlayerController* controller);
        static void CompletePlayer(NetworkConnection* connection, NetworkIdentity* identity, GameObject* player);
        static bool IsSpawnableSceneObject(NetworkIdentity* identity);
        static void SendReadySpawns(NetworkConnection* connection);
        static void StartLocalObservers(NetworkConnection* connection);
    };
}

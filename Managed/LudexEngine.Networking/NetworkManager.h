// The network manager component: its settings, the one claimed instance, starting and stopping a
// server, a client or a host, its handlers of the system messages, network scene switches, player
// spawning at start positions, and the hooks a game's subclass overrides. Also the package-wide
// transport layer it holds, and the start position marker.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/Matchmaking.h"
#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkMessages.h"
#include "Managed/LudexEngine.Networking/PlayerController.h"
#include "Managed/LudexEngine.Networking/TransportLayer.h"

namespace LudexEngine::Networking
{
    // Only a forward declaration: this header just stores and passes references to the type, so a
    // source file that uses its members must include the full definition itself.
    struct NetworkMigrationManager;

    // Integer constants rather than an enum, because m_SpawnPositionRule is stored as a plain
    // int32_t. The compiler therefore accepts numbers outside these two, and set_SpawnPositionRule
    // stores them as given.
    struct SpawnPositionRule : System::Object
    {
        static constexpr int32_t RandomPick = 0;
        static constexpr int32_t RoundRobin = 1;
    };

    typedef System::Collections::Generic::List<Transform*> TransformList;
    typedef System::Collections::Generic::List<GameObject*> GameObjectList;
    typedef System::Collections::Generic::List<int32_t> ChannelKindList;

    // State is split in two. Settings and the running client or match belong to one manager
    // object, while the transport layer, the scene being switched, the start positions and the
    // claimed instance are static and shared by the whole process. The static part outlives a
    // manager object, so a later manager finds it as the earlier one left it unless it was
    // cleared. The public launch calls funnel into two private core methods, and a subclass
    // changes behaviour through the dispatched hooks near the end.
    struct NetworkManager : MonoBehaviour
    {
        // The address every default points at: this machine.
        static constexpr const char* kLocalHostName = "localhost";
        static constexpr int32_t kKeepPendingLimit = 512;
        // The HUD passes this port together with secure = true when it selects a match service.
        // Its one insecure choice carries a port of its own.
        static constexpr int32_t kSecureMatchServicePort = 443;

        int32_t m_ServerPort;
        bool m_BindToAddress;
        ostrel::Ref<System::String> m_BindAddress;
        ostrel::Ref<System::String> m_ServerAddress;
        bool m_PersistAcrossScenes;
        bool m_KeepRunningInBackground;
        bool m_CheckScriptCrc;
        float m_MaxSendDelay;
        int32_t m_LogFilterLevel;
        ostrel::Ref<GameObject> m_PlayerTemplate;
        bool m_AutoAddPlayer;
        int32_t m_SpawnPositionRule;
        ostrel::Ref<System::String> m_StoppedSceneName;
        ostrel::Ref<System::String> m_RunningSceneName;
        ostrel::Ref<GameObjectList> m_RegisteredPrefabs;
        bool m_UseCustomConfiguration;
        int32_t m_ConnectionLimit;
        // This object and m_TransportSettings have getters but no setters, so code that keeps to
        // the accessors adjusts the object it is given and does not swap it for another.
        ostrel::Ref<ConnectionConfig> m_ConnectionSettings;
        ostrel::Ref<GlobalConfig> m_TransportSettings;
        ostrel::Ref<ChannelKindList> m_ChannelKinds;
        bool m_WebSocketMode;
        bool m_SimulateNetwork;
        int32_t m_SimulatedDelayMs;
        float m_SimulatedLossPercent;
        int32_t MaxPendingPackets;
        bool FragmentLargeMessages;
        ostrel::Ref<System::String> m_MatchServiceHost;
        int32_t m_MatchServicePort;
        // The room fields have no accessors and are used directly. The HUD writes this one from
        // its text field on each pass of the match menu, and copies a listing's name into it
        // before asking to join.
        ostrel::Ref<System::String> RoomName;
        uint32_t RoomSize;

        bool m_ClientSceneLoaded;
        // Readable through get_NetworkActive but without a setter, unlike m_ClientSceneLoaded,
        // which outside code may set. Treat it as the manager's own record.
        bool m_NetworkActive;
        // Null while there is no client, so test it before use, as HasConnectedClient and the HUD
        // do. A non-null client may still be unconnected.
        ostrel::Ref<NetworkClient> m_Client;
        // Null means no current match. The HUD offers its create, find and join menu only in that
        // state.
        ostrel::Ref<Match::MatchInfo> m_CurrentMatch;
        ostrel::Ref<Match::MatchmakingClient> m_Matchmaker;
        // Null and empty mean different things to the HUD. Null shows the create and find menu,
        // while a list, even one with no entries, shows the join page with its button back.
        ostrel::Ref<Match::MatchListingList> m_ListedMatches;
        ostrel::Ref<NetworkMigrationManager> m_MigrationComponent;
        // When set, LaunchClient connects to it instead of the server address.
        ostrel::Ref<System::Net::EndPoint> m_TunnelEndPoint;

        // The inline keyword gives each of these statics one definition across all sources that
        // include this header, so every part of the program sees the same transport layer, scene
        // name and instance.
        static inline ostrel::Ref<ITransportLayer> s_TransportLayer;
        static inline ostrel::Ref<System::String> s_CurrentNetworkScene;
        static inline ostrel::Ref<TransformList> s_StartPositions;
        // Pairs with s_StartPositions: both are static, so the position in the sequence is not
        // tied to one manager object and carries over when another takes its place.
        static inline int32_t s_NextStartPositionIndex = 0;
        static inline ostrel::Ref<NetworkManager> s_Instance;
        static inline ostrel::Ref<AddPlayerMessage> s_AddPlayerMessage;
        static inline ostrel::Ref<RemovePlayerMessage> s_RemovePlayerMessage;
        static inline ostrel::Ref<ErrorMessage> s_ErrorMessage;
        // Static because PollSceneLoad is static too: it has no manager object of its own, so a
        // load in progress must be reachable without one.
        static inline ostrel::Ref<AsyncOperation> s_PendingSceneLoad;
        static inline ostrel::Ref<NetworkConnection> s_PendingReadyConnection;
        static inline ostrel::Ref<System::String> s_LastServerAddress;

        void _ctor();

        // A new DefaultTransportLayer until a game installs its own.
        static ITransportLayer* get_TransportLayer();
        // Refused (invalid operation) while the current layer has started; none is an argument error.
        static void set_TransportLayer(ITransportLayer* value);
        // Kept apart from the getter, so a default layer can be made without reading or replacing
        // the installed one.
        static ITransportLayer* CreateDefaultTransportLayer();

        // Settings.
        int32_t get_ServerPort() { return m_ServerPort; }
        // Like the other inline setters that store a value, this does nothing more: no range
        // check, and no word to a server or client that is already running. Set such values before
        // launching.
        void set_ServerPort(int32_t value) { m_ServerPort = value; }
        bool get_BindToAddress() { return m_BindToAddress; }
        void set_BindToAddress(bool value) { m_BindToAddress = value; }
        System::String* get_BindAddress() { return m_BindAddress; }
        void set_BindAddress(System::String* value) { m_BindAddress = value; }
        System::String* get_ServerAddress() { return m_ServerAddress; }
        void set_ServerAddress(System::String* value) { m_ServerAddress = value; }
        bool get_PersistAcrossScenes() { return m_PersistAcrossScenes; }
        void set_PersistAcrossScenes(bool value) { m_PersistAcrossScenes = value; }
        bool get_KeepRunningInBackground() { return m_KeepRunningInBackground; }
        void set_KeepRunningInBackground(bool value) { m_KeepRunningInBackground = value; }
        bool get_CheckScriptCrc() { return m_CheckScriptCrc; }
        void set_CheckScriptCrc(bool value) { m_CheckScriptCrc = value; }
        // Kept for old scripts: always false, and setting it does nothing.
        bool get_SendPeerInfo() { return false; }
        void set_SendPeerInfo(bool) {}
        float get_MaxSendDelay() { return m_MaxSendDelay; }
        void set_MaxSendDelay(float value) { m_MaxSendDelay = value; }
        int32_t get_LogFilterLevel() { return m_LogFilterLevel; }
        // Defined out of line, unlike the setters around it, so do not assume it is a plain store,
        // and do not write m_LogFilterLevel directly in its place.
        void set_LogFilterLevel(int32_t value);
        GameObject* get_PlayerTemplate() { return m_PlayerTemplate; }
        void set_PlayerTemplate(GameObject* value) { m_PlayerTemplate = value; }
        bool get_AutoAddPlayer() { return m_AutoAddPlayer; }
        void set_AutoAddPlayer(bool value) { m_AutoAddPlayer = value; }
        int32_t get_SpawnPositionRule() { return m_SpawnPositionRule; }
        void set_SpawnPositionRule(int32_t value) { m_SpawnPositionRule = value; }
        System::String* get_StoppedSceneName() { return m_StoppedSceneName; }
        void set_StoppedSceneName(System::String* value) { m_StoppedSceneName = value; }
        System::String* get_RunningSceneName() { return m_RunningSceneName; }
        void set_RunningSceneName(System::String* value) { m_RunningSceneName = value; }
        // Returns the manager's own list, not a copy: adding or removing entries through the
        // pointer changes what the manager holds. The same goes for get_ChannelKinds.
        GameObjectList* get_RegisteredPrefabs() { return m_RegisteredPrefabs; }
        bool get_UseCustomConfiguration() { return m_UseCustomConfiguration; }
        void set_UseCustomConfiguration(bool value) { m_UseCustomConfiguration = value; }
        int32_t get_ConnectionLimit() { return m_ConnectionLimit; }
        void set_ConnectionLimit(int32_t value) { m_ConnectionLimit = value; }
        // This getter and the next are not inline field reads. Go through them rather than through
        // the fields, which may not hold what the getter would return.
        ConnectionConfig* get_ConnectionSettings();
        GlobalConfig* get_TransportSettings();
        ChannelKindList* get_ChannelKinds() { return m_ChannelKinds; }
        bool get_WebSocketMode() { return m_WebSocketMode; }
        void set_WebSocketMode(bool value) { m_WebSocketMode = value; }
        bool get_SimulateNetwork() { return m_SimulateNetwork; }
        void set_SimulateNetwork(bool value) { m_SimulateNetwork = value; }
        int32_t get_SimulatedDelayMs() { return m_SimulatedDelayMs; }
        void set_SimulatedDelayMs(int32_t value) { m_SimulatedDelayMs = value; }
        float get_SimulatedLossPercent() { return m_SimulatedLossPercent; }
        void set_SimulatedLossPercent(float value) { m_SimulatedLossPercent = value; }
        System::String* get_MatchServiceHost() { return m_MatchServiceHost; }
        void set_MatchServiceHost(System::String* value) { m_MatchServiceHost = value; }
        int32_t get_MatchServicePort() { return m_MatchServicePort; }
        void set_MatchServicePort(int32_t value) { m_MatchServicePort = value; }

        // Run-time state.
        bool get_ClientSceneLoaded() { return m_ClientSceneLoaded; }
        void set_ClientSceneLoaded(bool value) { m_ClientSceneLoaded = value; }
        bool get_NetworkActive() { return m_NetworkActive; }
        NetworkClient* get_Client() { return m_Client; }
        Match::MatchInfo* get_CurrentMatch() { return m_CurrentMatch; }
        void set_CurrentMatch(Match::MatchInfo* value) { m_CurrentMatch = value; }
        Match::MatchmakingClient* get_Matchmaker() { return m_Matchmaker; }
        Match::MatchListingList* get_ListedMatches() { return m_ListedMatches; }
        void set_ListedMatches(Match::MatchListingList* value) { m_ListedMatches = value; }
        NetworkMigrationManager* get_MigrationComponent() { return m_MigrationComponent; }
        void SetMigrationComponent(NetworkMigrationManager* value) { m_MigrationComponent = value; }
        System::Net::EndPoint* get_TunnelEndPoint() { return m_TunnelEndPoint; }
        void set_TunnelEndPoint(System::Net::EndPoint* value) { m_TunnelEndPoint = value; }
        // The null test must come first, since the second half calls into the client. The result
        // is false both with no client and with one that has not connected yet. The HUD combines
        // it with the server's active flag to tell a host (both true) from a lone server or a lone
        // client.
        bool HasConnectedClient() { return m_Client.Get() != nullptr && m_Client->get_IsConnected(); }

        static System::String* get_CurrentNetworkScene();
        static TransformList* get_StartPositions();
        static int32_t get_NextStartPositionIndex() { return s_NextStartPositionIndex; }
        static NetworkManager* get_Instance() { return s_Instance; }
        static System::String* get_LastServerAddress() { return s_LastServerAddress; }

        // Engine messages.
        void Awake() { ClaimInstance(); }
        // Validation is tied to OnValidate alone: Awake only claims the instance. Code that
        // changes settings at run time must call ValidateSettings itself if it wants them checked.
        void OnValidate() { ValidateSettings(); }
        void OnDestroy();

        void ClaimInstance();
        void ValidateSettings();

        // The three overloads differ only in what they hand to LaunchServerCore, where nullptr
        // stands for an argument not given and -1 for no limit given. LaunchServer(settings, 8)
        // becomes LaunchServerCore(nullptr, settings, 8), while LaunchServer(match) becomes
        // LaunchServerCore(match, nullptr, -1).
        bool LaunchServer() { return LaunchServerCore(nullptr, nullptr, -1); }
        bool LaunchServer(Match::MatchInfo* match) { return LaunchServerCore(match, nullptr, -1); }
        bool LaunchServer(ConnectionConfig* configuration, int32_t connectionLimit)
        {
            return LaunchServerCore(nullptr, configuration, connectionLimit);
        }
        // All four overloads pass 0 as the host port, so a different port can only be given from
        // inside the class. A bare LaunchClient(nullptr) does not compile, because it fits both
        // the configuration and the match overload; use the form without arguments or a typed
        // pointer.
        NetworkClient* LaunchClient() { return LaunchClientCore(nullptr, nullptr, 0); }
        NetworkClient* LaunchClient(ConnectionConfig* configuration)
        {
            return LaunchClientCore(nullptr, configuration, 0);
        }
        NetworkClient* LaunchClient(Match::MatchInfo* match) { return LaunchClientCore(match, nullptr, 0); }
        NetworkClient* LaunchClient(Match::MatchInfo* match, ConnectionConfig* configuration)
        {
            return LaunchClientCore(match, configuration, 0);
        }
        // Each LaunchHost overload has a hook with the same parameters further down:
        // LaunchHostDefault, LaunchHostForMatch and LaunchHostConfigured. A subclass overrides the
        // hook, since these overloads are not dispatched themselves.
        NetworkClient* LaunchHost();
        NetworkClient* LaunchHost(Match::MatchInfo* match);
        NetworkClient* LaunchHost(ConnectionConfig* configuration, int32_t connectionLimit);
        NetworkClient* StartInProcessClient();
        void AttachExternalClient(NetworkClient* client);
        // Stopping is split by role. The HUD's stop key calls this when a server is active and a
        // client is connected, and HaltServer when only the server runs. Its cancel button calls
        // HaltClient.
        void HaltHost();
        void HaltServer();
        void HaltClient();
        static void ShutdownManager();
        static void MarkIdentitiesForReset();

        // Scenes, handlers and players.
        void SwitchClientScene(System::String* sceneName, bool forceReload);
        static void PollSceneLoad();
        void CompleteSceneSwitch();
        void RegisterServerHandlers();
        void RegisterClientHandlers(NetworkClient* client);
        // Static so that a start position can register without knowing a manager, even when it
        // wakes before one exists. Each registration needs a matching RemoveStartPosition with the
        // same transform, because the list is not tied to a scene or to a manager.
        static void AddStartPosition(Transform* start);
        static void RemoveStartPosition(Transform* start);
        // An instance method although the positions are static: the rule for choosing among them
        // is a setting of the manager.
        Transform* PickStartPosition();
        void SpawnPlayerForConnection(NetworkConnection* connection, int16_t playerControllerId);
        static int32_t CountPlayers();

        // The handlers take the raw message and are not dispatched, so a subclass cannot replace
        // one. Its override points are the hooks below, which receive the connection and the
        // values already taken apart.
        void HandleServerConnect(NetworkMessage* message);
        void HandleServerDisconnect(NetworkMessage* message);
        void HandleServerReady(NetworkMessage* message);
        // Two hooks exist for this request, OnServerPlayerRequestedWithData, which also receives a
        // reader for extra data, and OnServerPlayerRequested, which does not.
        void HandleServerAddPlayer(NetworkMessage* message);
        void HandleServerRemovePlayer(NetworkMessage* message);
        void HandleServerError(NetworkMessage* message);
        void HandleClientConnect(NetworkMessage* message);
        void HandleClientDisconnect(NetworkMessage* message);
        void HandleClientNotReady(NetworkMessage* message);
        void HandleClientError(NetworkMessage* message);
        void HandleClientScene(NetworkMessage* message);

        // Matchmaking: the service component lives on the manager's game object while enabled.
        void EnableMatchmaker();
        // After this call a matchmaker pointer fetched earlier must not be used again; fetch it
        // anew with get_Matchmaker and test it, as the HUD does.
        void DisableMatchmaker();
        // Host, port and the secure flag belong together. The HUD passes 1337 with secure = false
        // for its local choice and kSecureMatchServicePort with secure = true for the other two.
        void SetMatchService(System::String* host, int32_t port, bool secure);
        // Callables for the matchmaking requests; each forwards to the virtual result operation.
        Match::MatchInfoResponseCallback* MatchCreateCallback();
        // Meant to be passed straight to the request it belongs to: the HUD gives this one to
        // JoinMatch, MatchCreateCallback to CreateMatch and MatchListCallback to ListMatches.
        Match::MatchInfoResponseCallback* MatchJoinCallback();
        Match::MatchListResponseCallback* MatchListCallback();
        Match::BasicResponseCallback* MatchDestroyCallback();
        Match::BasicResponseCallback* ConnectionDropCallback();
        Match::BasicResponseCallback* MatchAttributesCallback();
        // These ordinary methods stand between the callables and the hooks. The hook is looked up
        // when the result arrives, so a subclass's override is reached without building callables
        // of its own.
        void ForwardMatchCreateResult(bool success, System::String* info, Match::MatchInfo* match);
        void ForwardMatchJoinResult(bool success, System::String* info, Match::MatchInfo* match);
        void ForwardMatchListResult(bool success, System::String* info, Match::MatchListingList* matches);
        void ForwardMatchDestroyResult(bool success, System::String* info);
        void ForwardConnectionDropResult(bool success, System::String* info);
        void ForwardMatchAttributesResult(bool success, System::String* info);

        // The hooks, in slot order (the overloaded forms dispatch under names of their own).
        OSTREL_DISPATCH(LaunchHostConfigured)
        NetworkClient* LaunchHostConfiguredImpl(ConnectionConfig* configuration, int32_t connectionLimit);
        OSTREL_DISPATCH(LaunchHostForMatch) NetworkClient* LaunchHostForMatchImpl(Match::MatchInfo* match);
        OSTREL_DISPATCH(LaunchHostDefault) NetworkClient* LaunchHostDefaultImpl();
        // The Impl method holds the base behaviour and the dispatch name is the one to call.
        // Calling an Impl directly skips a subclass's override, which is right only when an
        // override wants the base behaviour. Keep the sequence of these declarations, since it
        // follows the slots.
        OSTREL_DISPATCH(SwitchServerScene) void SwitchServerSceneImpl(System::String* sceneName);
        // Hooks with an empty body, like this one, do nothing by default, so an override loses
        // nothing by not calling the base.
        OSTREL_DISPATCH(OnServerClientConnected) void OnServerClientConnectedImpl(NetworkConnection*) {}
        // Hooks whose Impl has no body here are defined elsewhere and carry base behaviour. An
        // override replaces it, so it should call the Impl unless it means to do that work itself.
        OSTREL_DISPATCH(OnServerClientDisconnected) void OnServerClientDisconnectedImpl(NetworkConnection* connection);
        OSTREL_DISPATCH(OnServerClientReady) void OnServerClientReadyImpl(NetworkConnection* connection);
        OSTREL_DISPATCH(OnServerPlayerRequestedWithData)
        void OnServerPlayerRequestedWithDataImpl(NetworkConnection* connection, int16_t playerControllerId,
            NetworkReader* extraData);
        OSTREL_DISPATCH(OnServerPlayerRequested)
        void OnServerPlayerRequestedImpl(NetworkConnection* connection, int16_t playerControllerId);
        OSTREL_DISPATCH(OnServerPlayerRemoving)
        void OnServerPlayerRemovingImpl(NetworkConnection* connection, PlayerController* player);
        OSTREL_DISPATCH(OnServerConnectionError) void OnServerConnectionErrorImpl(NetworkConnection*, int32_t) {}
        OSTREL_DISPATCH(OnServerSceneSwitched) void OnServerSceneSwitchedImpl(System::String*) {}
        OSTREL_DISPATCH(OnClientConnectedToServer) void OnClientConnectedToServerImpl(NetworkConnection* connection);
        OSTREL_DISPATCH(OnClientDisconnectedFromServer)
        void OnClientDisconnectedFromServerImpl(NetworkConnection* connection);
        OSTREL_DISPATCH(OnClientConnectionError) void OnClientConnectionErrorImpl(NetworkConnection*, int32_t) {}
        OSTREL_DISPATCH(OnClientMadeNotReady) void OnClientMadeNotReadyImpl(NetworkConnection*) {}
        OSTREL_DISPATCH(OnClientSceneSwitched) void OnClientSceneSwitchedImpl(NetworkConnection* connection);
        // The six started and stopped hooks have empty bases and exist purely for subclasses. Only
        // OnClientStarted passes an object along, the client, so the others must get what they
        // need from the manager.
        OSTREL_DISPATCH(OnHostStarted) void OnHostStartedImpl() {}
        OSTREL_DISPATCH(OnServerStarted) void OnServerStartedImpl() {}
        OSTREL_DISPATCH(OnClientStarted) void OnClientStartedImpl(NetworkClient*) {}
        OSTREL_DISPATCH(OnServerStopped) void OnServerStoppedImpl() {}
        OSTREL_DISPATCH(OnClientStopped) void OnClientStoppedImpl() {}
        OSTREL_DISPATCH(OnHostStopped) void OnHostStoppedImpl() {}
        OSTREL_DISPATCH(OnMatchCreateResult)
        void OnMatchCreateResultImpl(bool success, System::String* info, Match::MatchInfo* match);
        OSTREL_DISPATCH(OnMatchListResult)
        void OnMatchListResultImpl(bool success, System::String* info, Match::MatchListingList* matches);
        OSTREL_DISPATCH(OnMatchJoinResult)
        void OnMatchJoinResultImpl(bool success, System::String* info, Match::MatchInfo* match);
        OSTREL_DISPATCH(OnMatchDestroyResult) void OnMatchDestroyResultImpl(bool success, System::String* info);
        OSTREL_DISPATCH(OnConnectionDropResult) void OnConnectionDropResultImpl(bool success, System::String* info);
        OSTREL_DISPATCH(OnMatchAttributesResult) void OnMatchAttributesResultImpl(bool success, System::String* info);

    private:
        // The one place the public server overloads lead to, so a change to server start-up made
        // here reaches all of them. It must cope with a null match, a null configuration and a
        // limit of -1, since the overloads pass these.
        bool LaunchServerCore(Match::MatchInfo* match, ConnectionConfig* configuration, int32_t connectionLimit);
        // The client counterpart of LaunchServerCore. Both the match and the configuration may be
        // null, and the plain LaunchClient() passes null for both.
        NetworkClient* LaunchClientCore(Match::MatchInfo* match, ConnectionConfig* configuration, int32_t hostPort);
        bool HasMatchConnection();
        // The migration manager when it still exists.
        NetworkMigrationManager* LiveMigrationComponent();
        void RebuildCustomChannels();
        static void CheckPlatformProtocols(ConnectionConfig* configuration);
        static System::String* LoadedSceneName();
        static bool IsEmpty(System::String* text);
        // Needed because == on two String pointers compares addresses, which would call two
        // separate strings with the same characters different.
        static bool SameText(System::String* a, System::String* b);
        void SetRunInBackground();
    };

    // Marks where players may appear: registered with the manager from wake-up until destruction.
    struct NetworkStartPosition : MonoBehaviour
    {
        void _ctor() {}
        // Registration happens in Awake, so a position counts from the moment its object wakes,
        // whether or not a manager is there yet.
        void Awake() { NetworkManager::AddStartPosition(get_transform()); }
        // Hands over the same transform that Awake registered, so the entry can be found. Without
        // this the static list would go on holding the transform after its object was destroyed.
        void OnDestroy() { NetworkManager::RemoveStartPosition(get_transform()); }
    };
}

// The network manager: settings, the claimed instance, and starting and stopping the server, the
// client and the host.
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkMigrationManager.h"

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LocalClient.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkCrc.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    // Sets the values a new component starts with. The log level is merely stored here; it reaches
    // LogFilter when the instance is claimed or the setter is called.
    void NetworkManager::_ctor()
    {
        m_ServerPort = 7777;
        m_BindAddress = ostrel::NewString("");
        m_ServerAddress = ostrel::NewString(kLocalHostName);
        m_PersistAcrossScenes = true;
        m_KeepRunningInBackground = true;
        m_CheckScriptCrc = true;
        m_MaxSendDelay = 0.01f;
        m_LogFilterLevel = LogFilter::kInfo;
        m_AutoAddPlayer = true;
        m_SpawnPositionRule = SpawnPositionRule::RandomPick;
        m_StoppedSceneName = ostrel::NewString("");
        m_RunningSceneName = ostrel::NewString("");
        m_RegisteredPrefabs = ostrel::New<GameObjectList>();
        m_ConnectionLimit = 4;
        m_ChannelKinds = ostrel::New<ChannelKindList>();
        m_SimulatedDelayMs = 1;
        m_MatchServiceHost = ostrel::NewString(kLocalHostName);
        m_MatchServicePort = kSecureMatchServicePort;
        RoomName = ostrel::NewString("default");
        RoomSize = 4;
        MaxPendingPackets = 16;
        FragmentLargeMessages = true;
    }

    // Creates the default layer on first use, so a caller that wants its own must set it before
    // the layer in use has been started.
    ITransportLayer* NetworkManager::get_TransportLayer()
    {
        if (s_TransportLayer.Get() == nullptr)
            s_TransportLayer = CreateDefaultTransportLayer();
        return s_TransportLayer;
    }

    // The started check comes first, so passing null while a layer is running raises the
    // invalid-operation error, not the null-argument one. The field is read directly because the
    // getter would create a default layer just to have it replaced.
    void NetworkManager::set_TransportLayer(ITransportLayer* value)
    {
        ITransportLayer* current = s_TransportLayer.Get();
        if (current != nullptr && current->IsStarted())
            ostrel::ThrowNew("System", "InvalidOperationException",
                "The transport layer cannot be replaced while it is started");
        if (value == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "Value cannot be null. Parameter name: value");
        s_TransportLayer = value;
    }

    ITransportLayer* NetworkManager::CreateDefaultTransportLayer()
    {
        return reinterpret_cast<ITransportLayer*>(ostrel::New<DefaultTransportLayer>());
    }

    // Writes both places: LogFilter takes the level at once, and the stored copy is applied again
    // when this manager claims the instance.
    void NetworkManager::set_LogFilterLevel(int32_t value)
    {
        m_LogFilterLevel = value;
        LogFilter::currentLogLevel = value;
    }

    // Calling this getter has a lasting effect. The launch and validation code tests the field
    // itself for null, so once the object has been created here, a launch with custom
    // configuration switched on will use it.
    ConnectionConfig* NetworkManager::get_ConnectionSettings()
    {
        if (m_ConnectionSettings.Get() == nullptr)
            m_ConnectionSettings = ostrel::New<ConnectionConfig>();
        return m_ConnectionSettings;
    }

    // As with the connection settings, the first call creates the object, and from then on server
    // and client launches pass it to the transport layer's InitWithConfig.
    GlobalConfig* NetworkManager::get_TransportSettings()
    {
        if (m_TransportSettings.Get() == nullptr)
            m_TransportSettings = ostrel::New<GlobalConfig>();
        return m_TransportSettings;
    }

    // Replaces null by an empty string on first use, so callers can compare or measure the result
    // without a null check.
    System::String* NetworkManager::get_CurrentNetworkScene()
    {
        if (s_CurrentNetworkScene.Get() == nullptr)
            s_CurrentNetworkScene = ostrel::NewString("");
        return s_CurrentNetworkScene;
    }

    TransformList* NetworkManager::get_StartPositions()
    {
        if (s_StartPositions.Get() == nullptr)
            s_StartPositions = ostrel::New<TransformList>();
        return s_StartPositions;
    }

    bool NetworkManager::IsEmpty(System::String* text)
    {
        return text == nullptr || text->length == 0;
    }

    // Compares the text and not the pointers, since two managed strings with the same characters
    // may be separate objects.
    bool NetworkManager::SameText(System::String* a, System::String* b)
    {
        return NetTextOf(a) == NetTextOf(b);
    }

    System::String* NetworkManager::LoadedSceneName()
    {
        return NetworkEnvironment::LoadedSceneName();
    }

    // Can switch background running on but never off: with the setting false, the application's
    // present value is left alone.
    void NetworkManager::SetRunInBackground()
    {
        if (m_KeepRunningInBackground)
            Application::set_runInBackground(true);
    }

    void NetworkManager::OnDestroy()
    {
        if (LogFilter::get_DeveloperOn())
            NetLogLine("NetworkManager destroyed");
    }

    // Decides which manager is the shared instance. A repeated call by the present holder returns
    // at once, which lets both launch paths call this without checking first. In persistent mode
    // the first manager wins and a later one is destroyed; otherwise the latest caller takes over.
    void NetworkManager::ClaimInstance()
    {
        if (Object::op_Implicit(s_Instance) && s_Instance.Get() == this)
            return;
        // A level of -1 means this manager leaves the current log level as it finds it.
        if (m_LogFilterLevel != -1)
            LogFilter::currentLogLevel = m_LogFilterLevel;
        if (m_PersistAcrossScenes)
        {
            if (Object::op_Implicit(s_Instance))
            {
                if (LogFilter::get_DeveloperOn())
                    NetLogLine("Another NetworkManager exists; destroying this one");
                // Destroys the whole game object, not just this component, and returns before the
                // address hand-over below, so the duplicate does not touch the remembered address.
                Object::Destroy(get_gameObject());
                return;
            }
            if (LogFilter::get_DeveloperOn())
                NetLogLine("NetworkManager claims the instance and survives scene loads");
            s_Instance = this;
            // Surviving scene loads is requested only while playing; the claim itself is made in
            // either case.
            if (NetworkEnvironment::IsPlaying())
                Object::DontDestroyOnLoad(get_gameObject());
        }
        else
        {
            if (LogFilter::get_DeveloperOn())
                NetLogLine("NetworkManager claims the instance");
            s_Instance = this;
        }
        // Carries the server address from one manager to the next. If an earlier manager left
        // "host-a" in the shared field and this one has an empty address, it takes over "host-a";
        // an address of its own replaces the remembered one.
        if (!IsEmpty(m_ServerAddress))
            s_LastServerAddress = m_ServerAddress;
        else if (!IsEmpty(s_LastServerAddress))
            m_ServerAddress = s_LastServerAddress;
    }

    // Brings edited settings back into range instead of rejecting them. A delay of 0 becomes 1 and
    // 900 becomes 500; a loss of -5 becomes 0 and 120 becomes 99; a connection limit of 0 becomes
    // 1 and 50000 becomes 32000.
    void NetworkManager::ValidateSettings()
    {
        m_SimulatedDelayMs = m_SimulatedDelayMs < 1 ? 1 : (m_SimulatedDelayMs > 500 ? 500 : m_SimulatedDelayMs);
        if (m_SimulatedLossPercent < 0)
            m_SimulatedLossPercent = 0;
        if (m_SimulatedLossPercent > 99)
            m_SimulatedLossPercent = 99;
        m_ConnectionLimit = m_ConnectionLimit < 1 ? 1 : (m_ConnectionLimit > 32000 ? 32000 : m_ConnectionLimit);
        if (MaxPendingPackets <= 0)
            MaxPendingPackets = 0;
        // Going over the upper limit is corrected and also reported, whereas a negative value is
        // silently raised to 0.
        if (MaxPendingPackets > kKeepPendingLimit)
        {
            MaxPendingPackets = kKeepPendingLimit;
            if (LogFilter::get_ErrorOn())
                NetLogError("MaxPendingPackets cannot be more than %d", kKeepPendingLimit);
        }
        // A player template must carry a NetworkIdentity on the object itself; one without it is
        // reported and dropped, leaving the setting empty.
        if (Object::op_Implicit(m_PlayerTemplate) &&
            !Object::op_Implicit(m_PlayerTemplate->GetComponent<NetworkIdentity>()))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("The player template has no NetworkIdentity");
            m_PlayerTemplate = nullptr;
        }
        // Tests the fields and not the getters, so that validating does not itself create settings
        // objects. A timeout of 0 is raised to 1 in both blocks.
        if (m_ConnectionSettings.Get() != nullptr && m_ConnectionSettings->get_MinUpdateTimeout() == 0)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("MinUpdateTimeout cannot be 0; set to 1");
            m_ConnectionSettings->set_MinUpdateTimeout(1);
        }
        if (m_TransportSettings.Get() != nullptr && m_TransportSettings->get_ThreadAwakeTimeout() == 0)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("ThreadAwakeTimeout cannot be 0; set to 1");
            m_TransportSettings->set_ThreadAwakeTimeout(1);
        }
    }

    // Clears before filling, so launching again does not append the same channels a second time.
    // Channels are added in list order. The connection settings must exist already; both callers
    // check this first.
    void NetworkManager::RebuildCustomChannels()
    {
        ChannelList* channels = m_ConnectionSettings->get_Channels();
        channels->Clear();
        for (int32_t i = 0; i < m_ChannelKinds->get_Count(); ++i)
            m_ConnectionSettings->AddChannel(m_ChannelKinds->get_Item(i));
    }

    // Throws when the configuration asks for platform-specific protocols and the platform value is
    // not 25; a configuration that does not ask for them passes on any platform.
    void NetworkManager::CheckPlatformProtocols(ConnectionConfig* configuration)
    {
        if (configuration->get_UsePlatformSpecificProtocols() && NetworkEnvironment::Platform() != 25)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException",
                "Platform-specific protocols are not available on this platform");
    }

    // Starts the server in a fixed order: claim the instance, run the start hook, apply the
    // settings, open the host, then register handlers and bring up the scene. The hook runs before
    // the settings are read, so an override can still change them. Returns false if the host
    // cannot be opened.
    bool NetworkManager::LaunchServerCore(Match::MatchInfo* match, ConnectionConfig* configuration,
        int32_t connectionLimit)
    {
        ClaimInstance();
        OnServerStarted();
        SetRunInBackground();
        NetworkCrc::set_ScriptCheckEnabled(m_CheckScriptCrc);
        NetworkServer::set_WebSocketHost(m_WebSocketMode);
        // The transport gets its global settings before the host is opened below.
        if (m_TransportSettings.Get() != nullptr)
            get_TransportLayer()->InitWithConfig(m_TransportSettings);
        // A configuration passed by the caller beats the custom one stored here. The limit
        // argument is read only together with such a configuration, which is why the host
        // launchers can pass -1 when they pass none.
        if (m_UseCustomConfiguration && m_ConnectionSettings.Get() != nullptr && configuration == nullptr)
        {
            RebuildCustomChannels();
            NetworkServer::SetTopology(m_ConnectionSettings, m_ConnectionLimit);
        }
        if (configuration != nullptr)
            NetworkServer::SetTopology(configuration, connectionLimit);
        // A match takes precedence over the bind address, and an empty bind address falls back to
        // listening by port alone, even with the bind flag set.
        const bool bind = match == nullptr && m_BindToAddress && !IsEmpty(m_BindAddress);
        const bool listening = match != nullptr ? NetworkServer::OpenHostForMatch(match, m_ServerPort)
            : bind
            ? NetworkServer::OpenHost(m_BindAddress, m_ServerPort)
            : NetworkServer::OpenHost(m_ServerPort);
        // Leaves before handlers are registered and before the network is marked active, so a
        // failed launch sets neither.
        if (!listening)
        {
            if (LogFilter::get_ErrorOn())
            {
                if (bind)
                    NetLogError("Cannot listen on %s port %d", NetTextOf(m_BindAddress).c_str(), m_ServerPort);
                else
                    NetLogError("Cannot listen on port %d", m_ServerPort);
            }
            return false;
        }
        RegisterServerHandlers();
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager server started on port %d", m_ServerPort);
        m_NetworkActive = true;
        System::String* loaded = LoadedSceneName();
        // Chooses between spawning in place and changing scene. With "Menu" loaded and "Arena" as
        // the running scene, the server switches to "Arena". With no running scene, or one that is
        // already loaded or equals the stopped scene, the objects of the loaded scene are spawned
        // right away.
        if (IsEmpty(m_RunningSceneName) || SameText(m_RunningSceneName, loaded) ||
            SameText(m_RunningSceneName, m_StoppedSceneName))
            NetworkServer::SpawnSceneObjects();
        else
            SwitchServerScene(m_RunningSceneName.Get());
        return true;
    }

    // Builds a client, configures it, registers its handlers and only then connects. The target is
    // picked in the order match, tunnel end point, server address; null is returned when none of
    // them is available.
    NetworkClient* NetworkManager::LaunchClientCore(Match::MatchInfo* match, ConnectionConfig* configuration,
        int32_t hostPort)
    {
        ClaimInstance();
        // Stored even when null, so a plain client launch forgets the match of an earlier session.
        m_CurrentMatch = match;
        SetRunInBackground();
        m_NetworkActive = true;
        if (m_TransportSettings.Get() != nullptr)
            get_TransportLayer()->InitWithConfig(m_TransportSettings);
        m_Client = ostrel::New<NetworkClient>();
        m_Client->set_HostPort(hostPort);
        // An explicit configuration is applied with a limit of one connection, while the stored
        // custom one uses the manager's own limit. If neither applies, Configure is not called.
        if (configuration != nullptr)
        {
            CheckPlatformProtocols(configuration);
            m_Client->Configure(configuration, 1);
        }
        else if (m_UseCustomConfiguration && m_ConnectionSettings.Get() != nullptr)
        {
            RebuildCustomChannels();
            CheckPlatformProtocols(m_ConnectionSettings);
            m_Client->Configure(m_ConnectionSettings, m_ConnectionLimit);
        }
        // Registered ahead of the Connect calls, so the handlers are in place when the first
        // connection event arrives.
        RegisterClientHandlers(m_Client);
        if (match != nullptr)
        {
            if (LogFilter::get_DebugOn())
                NetLogLine("NetworkManager client joins match %s", NetTextOf(match->ToString()).c_str());
            m_Client->Connect(match);
        }
        else if (m_TunnelEndPoint.Get() != nullptr)
        {
            if (LogFilter::get_DebugOn())
                NetLogLine("NetworkManager client connects to its tunnel end point");
            m_Client->Connect(m_TunnelEndPoint.Get());
        }
        else if (IsEmpty(m_ServerAddress))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkManager has no server address to connect to");
            return nullptr;
        }
        else
        {
            if (LogFilter::get_DebugOn())
                NetLogLine("NetworkManager client connects to %s port %d", NetTextOf(m_ServerAddress).c_str(),
                    m_ServerPort);
            // The simulator is used for connections by address only; the match and tunnel branches
            // above do not look at this setting.
            if (m_SimulateNetwork)
                m_Client->ConnectWithSimulator(m_ServerAddress, m_ServerPort, m_SimulatedDelayMs,
                    m_SimulatedLossPercent);
            else
                m_Client->Connect(m_ServerAddress, m_ServerPort);
        }
        // The migration component is handed the client and the match before the started hook runs,
        // so an override of that hook finds it attached.
        if (NetworkMigrationManager* migration = LiveMigrationComponent())
            migration->AttachClient(m_Client, m_CurrentMatch);
        OnClientStarted(m_Client.Get());
        s_LastServerAddress = m_ServerAddress;
        return m_Client;
    }

    // Runs the host hook first, then the server, and the in-process client only if the server is
    // listening. The local connection is announced to the server-side hook here, before the
    // client-started hook. Null means that the server did not start.
    NetworkClient* NetworkManager::LaunchHostConfiguredImpl(ConnectionConfig* configuration, int32_t connectionLimit)
    {
        OnHostStarted();
        if (!LaunchServerCore(nullptr, configuration, connectionLimit))
            return nullptr;
        NetworkClient* client = StartInProcessClient();
        OnServerClientConnected(client->get_Connection());
        OnClientStarted(client);
        return client;
    }

    NetworkClient* NetworkManager::LaunchHostForMatchImpl(Match::MatchInfo* match)
    {
        OnHostStarted();
        // Set before the launch because StartInProcessClient later passes the stored match to the
        // migration component.
        m_CurrentMatch = match;
        if (!LaunchServerCore(match, nullptr, -1))
            return nullptr;
        NetworkClient* client = StartInProcessClient();
        OnClientStarted(client);
        return client;
    }

    // Uses the manager's own settings throughout: with no match and no configuration, the -1 is
    // never read as a limit.
    NetworkClient* NetworkManager::LaunchHostDefaultImpl()
    {
        OnHostStarted();
        if (!LaunchServerCore(nullptr, nullptr, -1))
            return nullptr;
        NetworkClient* client = StartInProcessClient();
        OnClientStarted(client);
        return client;
    }

    // The LaunchHost overloads only forward to three separately named virtual methods, so a
    // derived manager changes host start by overriding those and not the overloads.
    NetworkClient* NetworkManager::LaunchHost()
    {
        return LaunchHostDefault();
    }

    NetworkClient* NetworkManager::LaunchHost(Match::MatchInfo* match)
    {
        return LaunchHostForMatch(match);
    }

    NetworkClient* NetworkManager::LaunchHost(ConnectionConfig* configuration, int32_t connectionLimit)
    {
        return LaunchHostConfigured(configuration, connectionLimit);
    }

    // Makes the host's own client; the server must already be running, and the three host
    // launchers see to that. It does not call the client-started hook, which is left to the
    // launcher.
    NetworkClient* NetworkManager::StartInProcessClient()
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager starts the host's client (port %d)", m_ServerPort);
        // Overwrites the configured address, so a later client launch from this manager would aim
        // at the local host unless the address is set again.
        m_ServerAddress = ostrel::NewString(kLocalHostName);
        m_Client = ClientScene::StartLocalClient();
        RegisterClientHandlers(m_Client);
        if (NetworkMigrationManager* migration = LiveMigrationComponent())
            migration->AttachClient(m_Client, m_CurrentMatch);
        return m_Client;
    }

    // Takes over a client made elsewhere, or lets go of the current one when given null. Attaching
    // registers the handlers and runs the started hook, but does not connect anything.
    void NetworkManager::AttachExternalClient(NetworkClient* client)
    {
        SetRunInBackground();
        if (client != nullptr)
        {
            m_Client = client;
            m_NetworkActive = true;
            RegisterClientHandlers(client);
            OnClientStarted(client);
        }
        else
        {
            // Detaching needs a client to detach, because its connection is read further down.
            if (m_Client.Get() == nullptr)
                ostrel::ThrowNew("System", "InvalidOperationException", "No client to detach");
            OnClientStopped();
            ClientScene::DestroyAllObjects();
            // The connection is passed on before the field is cleared; the other way round there
            // would be no client to take it from.
            ClientScene::OnConnectionLost(m_Client->get_Connection());
            m_Client = nullptr;
            if (!IsEmpty(m_StoppedSceneName))
                SwitchClientScene(m_StoppedSceneName, false);
        }
        s_LastServerAddress = m_ServerAddress;
    }

    void NetworkManager::HaltHost()
    {
        // Read before anything is stopped, since the migration component is told of the shutdown
        // only if a server was running at the start, and HaltServer ends that state.
        const bool serverWasActive = NetworkServer::get_IsActive();
        OnHostStopped();
        HaltServer();
        HaltClient();
        if (NetworkMigrationManager* migration = LiveMigrationComponent(); migration != nullptr && serverWasActive)
            migration->HandleHostShutdownOnHost();
    }

    // Turns a component that fails the engine's object test into a plain null, so callers can use
    // an ordinary pointer check.
    NetworkMigrationManager* NetworkManager::LiveMigrationComponent()
    {
        return Object::op_Implicit(m_MigrationComponent.Get()) ? m_MigrationComponent.Get() : nullptr;
    }

    // Does nothing without an active server, so HaltHost can call it on a manager that runs just a
    // client. The stop hook runs while the server is still up.
    void NetworkManager::HaltServer()
    {
        if (!NetworkServer::get_IsActive())
            return;
        OnServerStopped();
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager stops the server");
        m_NetworkActive = false;
        NetworkServer::StopServer();
        DisableMatchmaker();
        // Returns to the stopped scene only if one is named; otherwise the present scene stays
        // loaded. Identities are flagged for reset last, after the switch has been requested.
        if (!IsEmpty(m_StoppedSceneName))
            SwitchServerScene(m_StoppedSceneName.Get());
        MarkIdentitiesForReset();
    }

    // Has no early return: the stop hook, the matchmaker shutdown and the object cleanup happen
    // even when there is no client.
    void NetworkManager::HaltClient()
    {
        OnClientStopped();
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager stops the client");
        m_NetworkActive = false;
        if (m_Client.Get() != nullptr)
        {
            // The local reference keeps both calls on the same client, even if something run by
            // Disconnect changes the field.
            ostrel::Ref<NetworkClient> client = m_Client;
            client->Disconnect();
            client->Shutdown();
            m_Client = nullptr;
        }
        DisableMatchmaker();
        ClientScene::DestroyAllObjects();
        if (!IsEmpty(m_StoppedSceneName))
            SwitchClientScene(m_StoppedSceneName, false);
        MarkIdentitiesForReset();
    }

    // Clears the shared start positions, their index and the pending connection, then stops the
    // host. The instance is let go last, so the stop hooks can still reach the manager through it.
    // Without a live instance nothing is cleared.
    void NetworkManager::ShutdownManager()
    {
        if (!Object::op_Implicit(s_Instance))
            return;
        get_StartPositions()->Clear();
        s_NextStartPositionIndex = 0;
        s_PendingReadyConnection = nullptr;
        ostrel::Ref<NetworkManager> instance = s_Instance;
        instance->HaltHost();
        s_Instance = nullptr;
    }

    // Flags the network identities that the resource search returns, not just those this manager
    // spawned. Entries that do not cast to an identity are skipped.
    void NetworkManager::MarkIdentitiesForReset()
    {
        ostrel::Array<ostrel::Ref<Object>>* all = Resources::FindObjectsOfTypeAll(
            ostrel::TypeObjectOf<NetworkIdentity>());
        if (all == nullptr)
            return;
        for (int64_t i = 0; i < all->Length(); ++i)
            if (auto* identity = ostrel::As<NetworkIdentity>((*all)[i].Get()))
                identity->FlagForReset();
    }
}

OSTREL_CLASS(LudexEngine::Networking::SpawnPositionRule, System::Object, Sealed)
{}

// clang-format off
OSTREL_CLASS(LudexEngine::Networking::NetworkManager, LudexEngine::MonoBehaviour)
{
    // The private settings carry the SerializeField attribute, while MaxPendingPackets and the
    // other public ones are registered without it. Session state such as m_Client, and the shared
    // fields starting with s_, have no attribute, so they are not marked as saved settings. A new
    // private setting needs the attribute on its own line.
    OSTREL_FIELD(m_ServerPort, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_BindToAddress, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_BindAddress, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ServerAddress, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PersistAcrossScenes, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_KeepRunningInBackground, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CheckScriptCrc, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MaxSendDelay, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_LogFilterLevel, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PlayerTemplate, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_AutoAddPlayer, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SpawnPositionRule, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_StoppedSceneName, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_RunningSceneName, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_RegisteredPrefabs, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_UseCustomConfiguration, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ConnectionLimit, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ConnectionSettings, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_TransportSettings, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ChannelKinds, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_WebSocketMode, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SimulateNetwork, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SimulatedDelayMs, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SimulatedLossPercent, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(MaxPendingPackets, Public)
    OSTREL_FIELD(FragmentLargeMessages, Public)
    OSTREL_FIELD(m_MatchServiceHost, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MatchServicePort, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(RoomName, Public)
    OSTREL_FIELD(RoomSize, Public)
    OSTREL_FIELD(m_ClientSceneLoaded, Private)
    OSTREL_FIELD(m_NetworkActive, Private)
    OSTREL_FIELD(m_Client, Private)
    OSTREL_FIELD(m_CurrentMatch, Private)
    OSTREL_FIELD(m_Matchmaker, Private)
    OSTREL_FIELD(m_ListedMatches, Private)
    OSTREL_FIELD(m_MigrationComponent, Private)
    OSTREL_FIELD(m_TunnelEndPoint, Private)
    OSTREL_FIELD(s_TransportLayer, Private)
    OSTREL_FIELD(s_CurrentNetworkScene, Private)
    OSTREL_FIELD(s_StartPositions, Private)
    OSTREL_FIELD(s_NextStartPositionIndex, Private)
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_FIELD(s_AddPlayerMessage, Private)
    OSTREL_FIELD(s_RemovePlayerMessage, Private)
    OSTREL_FIELD(s_ErrorMessage, Private)
    OSTREL_FIELD(s_PendingSceneLoad, Private)
    OSTREL_FIELD(s_PendingReadyConnection, Private)
    OSTREL_FIELD(s_LastServerAddress, Private)
    OSTREL_CTOR()
    OSTREL_VIRTUALS(LaunchHostConfigured, LaunchHostForMatch, LaunchHostDefault, SwitchServerScene,
        OnServerClientConnected, OnServerClientDisconnected, OnServerClientReady, OnServerPlayerRequestedWithData,
        OnServerPlayerRequested, OnServerPlayerRemoving, OnServerConnectionError, OnServerSceneSwitched,
        OnClientConnectedToServer, OnClientDisconnectedFromServer, OnClientConnectionError, OnClientMadeNotReady,
        OnClientSceneSwitched, OnHostStarted, OnServerStarted, OnClientStarted, OnServerStopped, OnClientStopped,
        OnHostStopped, OnMatchCreateResult, OnMatchListResult, OnMatchJoinResult, OnMatchDestroyResult,
        OnConnectionDropResult, OnMatchAttributesResult)
    OSTREL_METHODS(get_TransportLayer, set_TransportLayer, CreateDefaultTransportLayer, Awake, OnValidate, OnDestroy,
        ClaimInstance, ValidateSettings, StartInProcessClient, AttachExternalClient, HaltHost, HaltServer, HaltClient,
        ShutdownManager, MarkIdentitiesForReset, HasConnectedClient, get_MigrationComponent,
        SetMigrationComponent, get_TunnelEndPoint, set_TunnelEndPoint)
    OSTREL_METHOD(get_SendPeerInfo)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute, attribute->_ctor(ostrel::NewString(LudexEngine::Networking::kMovedToMigrationManager)))
    OSTREL_METHOD(set_SendPeerInfo)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute, attribute->_ctor(ostrel::NewString(LudexEngine::Networking::kMovedToMigrationManager)))
    OSTREL_METHODS(SwitchClientScene, PollSceneLoad, CompleteSceneSwitch, RegisterServerHandlers,
        RegisterClientHandlers, AddStartPosition, RemoveStartPosition, PickStartPosition, SpawnPlayerForConnection,
        CountPlayers, HandleServerConnect, HandleServerDisconnect, HandleServerReady, HandleServerAddPlayer,
        HandleServerRemovePlayer, HandleServerError, HandleClientConnect, HandleClientDisconnect, HandleClientNotReady,
        HandleClientError, HandleClientScene)
    OSTREL_METHODS(EnableMatchmaker, DisableMatchmaker, SetMatchService, ForwardMatchCreateResult,
        ForwardMatchJoinResult, ForwardMatchListResult, ForwardMatchDestroyResult, ForwardConnectionDropResult,
        ForwardMatchAttributesResult, get_MatchServiceHost, set_MatchServiceHost, get_MatchServicePort,
        set_MatchServicePort, get_CurrentMatch, set_CurrentMatch, get_Matchmaker, get_ListedMatches, set_ListedMatches)
}
// clang-format on

OSTREL_CLASS(LudexEngine::Networking::NetworkStartPosition, LudexEngine::MonoBehaviour)
{
    // No fields are registered for this type, just its constructor and the Awake and OnDestroy
    // methods.
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, OnDestroy)
}

// The network manager's scene switches, its handlers of the system messages, the default hooks and
// player spawning at start positions.
#include <cstdint>
#include <string>

#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkMigrationManager.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    namespace
    {
        template<typename T>
        T* Shared(ostrel::Ref<T>& buffer)
        {
            if (buffer.Get() == nullptr)
                buffer = ostrel::New<T>();
            return buffer;
        }

        template<auto Handler>
        NetworkMessageHandler* HandlerOf(NetworkManager* manager)
        {
            return ostrel::NewDelegate<NetworkMessageHandler, Handler>(manager);
        }

        // "(name) (x, y, z)": the start's game object and world position.
        std::string StartPositionText(Transform* start)
        {
            ostrel::Ref<Transform> transform = start;
            ostrel::Ref<GameObject> owner = transform->get_gameObject();
            const std::string name = Object::op_Implicit(owner.Get()) ? NetTextOf(owner->get_name()) : "null";
            return "(" + name + ") " + NetTextOf(transform->get_position().ToString());
        }
    }

    void NetworkManager::SwitchServerSceneImpl(System::String* sceneName)
    {
        if (IsEmpty(sceneName))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("SwitchServerScene needs a scene name");
            return;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("SwitchServerScene %s", NetTextOf(sceneName).c_str());
        NetworkServer::MarkAllNotReady();
        s_CurrentNetworkScene = sceneName;
        s_PendingSceneLoad = NetworkEnvironment::LoadSceneAsync(sceneName);
        StringMessage* message = ostrel::New<StringMessage>(get_CurrentNetworkScene());
        NetworkServer::SendToAllConnections(NetworkMessageType::Scene, message);
        s_NextStartPositionIndex = 0;
        get_StartPositions()->Clear();
    }

    void NetworkManager::SwitchClientScene(System::String* sceneName, bool forceReload)
    {
        if (IsEmpty(sceneName))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("SwitchClientScene needs a scene name");
            return;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("SwitchClientScene %s (current %s)", NetTextOf(sceneName).c_str(),
                NetTextOf(get_CurrentNetworkScene()).c_str());
        if (SameText(sceneName, get_CurrentNetworkScene()) && (LiveMigrationComponent() != nullptr || !forceReload))
        {
            CompleteSceneSwitch();
            return;
        }
        s_PendingSceneLoad = NetworkEnvironment::LoadSceneAsync(sceneName);
        s_CurrentNetworkScene = sceneName;
    }

    void NetworkManager::PollSceneLoad()
    {
        if (!Object::op_Implicit(s_Instance) || s_PendingSceneLoad.Get() == nullptr ||
            !s_PendingSceneLoad->get_isDone())
            return;
        if (LogFilter::get_DebugOn())
            NetLogLine("Network scene loaded (waiting connection %d)",
                s_PendingReadyConnection.Get() == nullptr ? -1 : s_PendingReadyConnection->ConnectionId);
        ostrel::Ref<AsyncOperation> load = s_PendingSceneLoad;
        ostrel::Ref<NetworkManager> instance = s_Instance;
        instance->CompleteSceneSwitch();
        load->set_allowSceneActivation(true);
        // A switch that a hook started while this one completed keeps its own load; dropping it would
        // leave that switch never completed.
        if (s_PendingSceneLoad.Get() == load.Get())
            s_PendingSceneLoad = nullptr;
    }

    void NetworkManager::CompleteSceneSwitch()
    {
        if (m_Client.Get() != nullptr)
        {
            if (s_PendingReadyConnection.Get() != nullptr)
            {
                ostrel::Ref<NetworkConnection> connection = s_PendingReadyConnection;
                m_ClientSceneLoaded = true;
                OnClientConnectedToServer(connection.Get());
                s_PendingReadyConnection = nullptr;
            }
        }
        else if (LogFilter::get_DeveloperOn())
            NetLogLine("Network scene switched without a client");
        if (NetworkServer::get_IsActive())
        {
            NetworkServer::SpawnSceneObjects();
            OnServerSceneSwitched(get_CurrentNetworkScene());
        }
        if (m_Client.Get() != nullptr && m_Client->get_IsConnected())
        {
            RegisterClientHandlers(m_Client);
            OnClientSceneSwitched(m_Client->get_Connection());
        }
    }

    void NetworkManager::RegisterServerHandlers()
    {
        NetworkServer::AddHandler(NetworkMessageType::Connect, HandlerOf<&NetworkManager::HandleServerConnect>(this));
        NetworkServer::AddHandler(NetworkMessageType::Disconnect,
            HandlerOf<&NetworkManager::HandleServerDisconnect>(this));
        NetworkServer::AddHandler(NetworkMessageType::Ready, HandlerOf<&NetworkManager::HandleServerReady>(this));
        NetworkServer::AddHandler(NetworkMessageType::AddPlayer,
            HandlerOf<&NetworkManager::HandleServerAddPlayer>(this));
        NetworkServer::AddHandler(NetworkMessageType::RemovePlayer,
            HandlerOf<&NetworkManager::HandleServerRemovePlayer>(this));
        NetworkServer::AddHandler(NetworkMessageType::Error, HandlerOf<&NetworkManager::HandleServerError>(this));
    }

    void NetworkManager::RegisterClientHandlers(NetworkClient* client)
    {
        client->RegisterHandler(NetworkMessageType::Connect, HandlerOf<&NetworkManager::HandleClientConnect>(this));
        client->RegisterHandler(NetworkMessageType::Disconnect,
            HandlerOf<&NetworkManager::HandleClientDisconnect>(this));
        client->RegisterHandler(NetworkMessageType::NotReady, HandlerOf<&NetworkManager::HandleClientNotReady>(this));
        client->RegisterHandler(NetworkMessageType::Error, HandlerOf<&NetworkManager::HandleClientError>(this));
        client->RegisterHandler(NetworkMessageType::Scene, HandlerOf<&NetworkManager::HandleClientScene>(this));
        if (Object::op_Implicit(m_PlayerTemplate))
            ClientScene::AddPrefab(m_PlayerTemplate);
        for (int32_t i = 0; i < m_RegisteredPrefabs->get_Count(); ++i)
            if (GameObject* prefab = m_RegisteredPrefabs->get_Item(i); Object::op_Implicit(prefab))
                ClientScene::AddPrefab(prefab);
    }

    // ---- Server handlers ----

    void NetworkManager::HandleServerConnect(NetworkMessage* message)
    {
        NetworkConnection* connection = message->Connection;
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager server connect: connection %d", connection->ConnectionId);
        connection->SetMaxDelay(m_MaxSendDelay);
        const int32_t channels = NetworkServer::get_ChannelCount();
        if (MaxPendingPackets != kKeepPendingLimit)
            for (int32_t i = 0; i < channels; ++i)
                connection->SetChannelOption(i, 1, MaxPendingPackets);
        if (!FragmentLargeMessages)
            for (int32_t i = 0; i < channels; ++i)
                connection->SetChannelOption(i, 2, 0);
        System::String* scene = get_CurrentNetworkScene();
        if (!IsEmpty(scene) && !SameText(scene, m_StoppedSceneName))
            connection->Send(int16_t(NetworkMessageType::Scene), ostrel::New<StringMessage>(scene));
        if (NetworkMigrationManager* migration = LiveMigrationComponent())
            migration->BroadcastPeerList();
        OnServerClientConnected(connection);
    }

    void NetworkManager::HandleServerDisconnect(NetworkMessage* message)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager server disconnect: connection %d", message->Connection->ConnectionId);
        if (NetworkMigrationManager* migration = LiveMigrationComponent())
            migration->BroadcastPeerList();
        OnServerClientDisconnected(message->Connection.Get());
    }

    void NetworkManager::HandleServerReady(NetworkMessage* message)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager server ready: connection %d", message->Connection->ConnectionId);
        OnServerClientReady(message->Connection.Get());
    }

    void NetworkManager::HandleServerAddPlayer(NetworkMessage* message)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager server add player: connection %d", message->Connection->ConnectionId);
        AddPlayerMessage* request = Shared(s_AddPlayerMessage);
        message->ReadMessage(request);
        if (request->MessageSize != 0)
        {
            NetworkReader* extra = ostrel::New<NetworkReader>(request->MessageData.Get());
            OnServerPlayerRequestedWithData(message->Connection.Get(), request->PlayerControllerId, extra);
        }
        else
            OnServerPlayerRequested(message->Connection.Get(), request->PlayerControllerId);
        if (NetworkMigrationManager* migration = LiveMigrationComponent())
            migration->BroadcastPeerList();
    }

    void NetworkManager::HandleServerRemovePlayer(NetworkMessage* message)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager server remove player: connection %d", message->Connection->ConnectionId);
        RemovePlayerMessage* request = Shared(s_RemovePlayerMessage);
        message->ReadMessage(request);
        NetworkConnection* connection = message->Connection;
        PlayerController* player = nullptr;
        connection->GetPlayerController(request->PlayerControllerId, player);
        OnServerPlayerRemoving(connection, player);
        connection->RemovePlayerController(request->PlayerControllerId);
        if (NetworkMigrationManager* migration = LiveMigrationComponent())
            migration->BroadcastPeerList();
    }

    void NetworkManager::HandleServerError(NetworkMessage* message)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager server error: connection %d", message->Connection->ConnectionId);
        ErrorMessage* error = Shared(s_ErrorMessage);
        message->ReadMessage(error);
        OnServerConnectionError(message->Connection.Get(), int32_t(error->ErrorCode));
    }

    // ---- Client handlers ----

    void NetworkManager::HandleClientConnect(NetworkMessage* message)
    {
        NetworkConnection* connection = message->Connection;
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager client connect: connection %d", connection->ConnectionId);
        connection->SetMaxDelay(m_MaxSendDelay);
        System::String* loaded = LoadedSceneName();
        if (IsEmpty(m_RunningSceneName) || SameText(m_RunningSceneName, m_StoppedSceneName) ||
            SameText(m_RunningSceneName, loaded))
        {
            m_ClientSceneLoaded = false;
            OnClientConnectedToServer(connection);
        }
        else
            s_PendingReadyConnection = connection;
    }

    void NetworkManager::HandleClientDisconnect(NetworkMessage* message)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager client disconnect: connection %d", message->Connection->ConnectionId);
        if (NetworkMigrationManager* migration = LiveMigrationComponent();
            migration != nullptr && migration->HandleHostLostOnClient(message->Connection.Get()))
            return;
        if (!IsEmpty(m_StoppedSceneName))
            SwitchClientScene(m_StoppedSceneName, false);
        if (HasMatchConnection())
            m_Matchmaker->DropConnection(m_CurrentMatch->networkId, m_CurrentMatch->nodeId, m_CurrentMatch->domain,
                ConnectionDropCallback());
        OnClientDisconnectedFromServer(message->Connection.Get());
    }

    void NetworkManager::HandleClientNotReady(NetworkMessage* message)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager client made not ready");
        ClientScene::ClearReady();
        OnClientMadeNotReady(message->Connection.Get());
    }

    void NetworkManager::HandleClientError(NetworkMessage* message)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager client error");
        ErrorMessage* error = Shared(s_ErrorMessage);
        message->ReadMessage(error);
        OnClientConnectionError(message->Connection.Get(), int32_t(error->ErrorCode));
    }

    void NetworkManager::HandleClientScene(NetworkMessage* message)
    {
        System::String* sceneName = message->Reader->ReadString();
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager client told scene %s", NetTextOf(sceneName).c_str());
        if (m_Client.Get() != nullptr && m_Client->get_IsConnected() && !NetworkServer::get_IsActive())
            SwitchClientScene(sceneName, true);
    }

    // ---- Default hooks ----

    void NetworkManager::OnServerClientDisconnectedImpl(NetworkConnection* connection)
    {
        NetworkServer::DestroyConnectionObjects(connection);
        if (connection->get_LastError() != 0 && LogFilter::get_ErrorOn())
            NetLogError("Connection %d lost with error %d", connection->ConnectionId, connection->get_LastError());
    }

    void NetworkManager::OnServerClientReadyImpl(NetworkConnection* connection)
    {
        if (connection->get_PlayerControllers()->get_Count() == 0 && LogFilter::get_DebugOn())
            NetLogLine("Connection %d is ready without a player", connection->ConnectionId);
        NetworkServer::MarkReady(connection);
    }

    void NetworkManager::OnServerPlayerRequestedWithDataImpl(NetworkConnection* connection, int16_t playerControllerId,
        NetworkReader*)
    {
        SpawnPlayerForConnection(connection, playerControllerId);
    }

    void NetworkManager::OnServerPlayerRequestedImpl(NetworkConnection* connection, int16_t playerControllerId)
    {
        SpawnPlayerForConnection(connection, playerControllerId);
    }

    void NetworkManager::OnServerPlayerRemovingImpl(NetworkConnection*, PlayerController* player)
    {
        if (player != nullptr && Object::op_Implicit(player->GameObject))
            NetworkServer::DestroyOnNetwork(player->GameObject);
    }

    void NetworkManager::OnClientConnectedToServerImpl(NetworkConnection* connection)
    {
        if (m_ClientSceneLoaded)
            return;
        ClientScene::BecomeReady(connection);
        if (m_AutoAddPlayer)
            ClientScene::RequestAddPlayer(int16_t(0));
    }

    void NetworkManager::OnClientDisconnectedFromServerImpl(NetworkConnection* connection)
    {
        HaltClient();
        if (connection->get_LastError() != 0 && LogFilter::get_ErrorOn())
            NetLogError("Client lost its server with error %d", connection->get_LastError());
    }

    void NetworkManager::OnClientSceneSwitchedImpl(NetworkConnection* connection)
    {
        ClientScene::BecomeReady(connection);
        if (!m_AutoAddPlayer)
            return;
        PlayerControllerList* players = ClientScene::get_localPlayerSlots();
        for (int32_t i = 0; i < players->get_Count(); ++i)
        {
            PlayerController* player = players->get_Item(i);
            if (player != nullptr && Object::op_Implicit(player->GameObject))
                return;
        }
        ClientScene::RequestAddPlayer(int16_t(0));
    }

    // ---- Start positions and players ----

    void NetworkManager::AddStartPosition(Transform* start)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("Start position added: %s", StartPositionText(start).c_str());
        get_StartPositions()->Add(start);
    }

    void NetworkManager::RemoveStartPosition(Transform* start)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("Start position removed: %s", StartPositionText(start).c_str());
        RemoveItem(get_StartPositions(), start);
    }

    Transform* NetworkManager::PickStartPosition()
    {
        TransformList* starts = get_StartPositions();
        for (int32_t i = starts->get_Count() - 1; i >= 0; --i)
            if (!Object::op_Implicit(starts->get_Item(i)))
                starts->RemoveAt(i);
        const int32_t count = starts->get_Count();
        if (count == 0)
            return nullptr;
        if (m_SpawnPositionRule == SpawnPositionRule::RandomPick)
            return starts->get_Item(Random::RandomRangeInt(0, count));
        if (m_SpawnPositionRule == SpawnPositionRule::RoundRobin)
        {
            if (s_NextStartPositionIndex >= count)
                s_NextStartPositionIndex = 0;
            return starts->get_Item(s_NextStartPositionIndex++);
        }
        return nullptr;
    }

    void NetworkManager::SpawnPlayerForConnection(NetworkConnection* connection, int16_t playerControllerId)
    {
        if (!Object::op_Implicit(m_PlayerTemplate))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("No player template to spawn a player from");
            return;
        }
        if (!Object::op_Implicit(m_PlayerTemplate->GetComponent<NetworkIdentity>()))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("The player template has no NetworkIdentity");
            return;
        }
        PlayerControllerList* players = connection->get_PlayerControllers();
        if (playerControllerId < 0)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Player controller id %d is negative", int32_t(playerControllerId));
            return;
        }
        if (playerControllerId < players->get_Count())
        {
            PlayerController* existing = players->get_Item(playerControllerId);
            if (existing != nullptr && existing->get_IsValid() && Object::op_Implicit(existing->GameObject))
            {
                if (LogFilter::get_ErrorOn())
                    NetLogError("A player already occupies player controller id %d", int32_t(playerControllerId));
                return;
            }
        }
        Transform* start = PickStartPosition();
        const Vector3 position = start != nullptr ? start->get_position() : Vector3::get_zero();
        const Quaternion rotation = start != nullptr ? start->get_rotation() : Quaternion::get_identity();
        GameObject* player = Object::Instantiate<GameObject>(m_PlayerTemplate.Get(), position, rotation);
        NetworkServer::AddPlayer(connection, player, playerControllerId);
    }

    int32_t NetworkManager::CountPlayers()
    {
        int32_t count = 0;
        ConnectionSlotView* slots = NetworkServer::get_ConnectionSlots();
        for (int32_t i = 0; i < slots->get_Count(); ++i)
        {
            NetworkConnection* connection = slots->get_Item(i);
            if (connection == nullptr)
                continue;
            PlayerControllerList* players = connection->get_PlayerControllers();
            for (int32_t j = 0; j < players->get_Count(); ++j)
                if (players->get_Item(j) != nullptr && players->get_Item(j)->get_IsValid())
                    ++count;
        }
        return count;
    }
}

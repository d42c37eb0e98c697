/*
 * Runs a lobby on top of the base network manager, on both the server and the client side. On the
 * server, a join request gets a slot and a lobby player, ready reports are counted, and a full
 * count fires the hook that by default loads the game scene. Scene-loaded reports then swap lobby
 * players for game players, while the lobby players keep their slots for the way back. On the
 * client, broadcasts update the players in the same kind of slot table, and scene changes become
 * lobby-entered and lobby-left notices. The table must be allocated at start-up before slots are
 * handed out or looked up.
 */
#include "Managed/LudexEngine.Networking/NetworkLobbyManager.h"

#include <algorithm>

#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkMessages.h"
#include "Managed/LudexEngine.Networking/NetworkScene.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // Compares the text, not the string objects, so a scene name built at run time still
        // matches the stored one.
        bool LobbyTextEquals(System::String* a, System::String* b)
        {
            return NetTextOf(a) == NetTextOf(b);
        }

        // Null and the empty string both count as unset; the constructor stores empty strings for
        // the scene names.
        bool IsEmptyText(System::String* text)
        {
            return text == nullptr || text->get_Length() == 0;
        }

        // Folds two cases into one null answer: the object is gone, or it carries no
        // NetworkLobbyPlayer. Callers also use that answer to tell a lobby player from a game
        // player.
        NetworkLobbyPlayer* LobbyPlayerOf(GameObject* gameObject)
        {
            return Object::op_Implicit(gameObject) ? gameObject->GetComponent<NetworkLobbyPlayer>() : nullptr;
        }

        Rect LobbyRect(float x, float y, float width, float height)
        {
            Rect rect;
            rect._ctor(x, y, width, height);
            return rect;
        }
    }

    void NetworkLobbyManager::_ctor()
    {
        NetworkManager::_ctor();
        // These are the defaults of a new manager: four players in total and one for each
        // connection.
        m_LobbyGuiVisible = true;
        m_PlayerLimit = 4;
        m_PlayersPerConnectionLimit = 1;
        m_LobbySceneName = ostrel::NewString("");
        m_GameSceneName = ostrel::NewString("");
        // Length 0 marks a table that has not been allocated yet. The real size waits for
        // EnsureSlotTable, because m_PlayerLimit can still change between construction and start.
        m_SlotTable = LobbySlotArray::New(0);
        m_DeferredPlayers = ostrel::New<DeferredPlayerList>();
        // The message objects are static, so the first manager creates them and later ones reuse
        // them. The three are created together, which is why testing one of them is enough.
        if (s_IncomingReadyMessage.Get() == nullptr)
        {
            s_IncomingReadyMessage = ostrel::New<LobbyReadyToBeginMessage>();
            s_IncomingSceneLoadedMessage = ostrel::New<IntegerMessage>();
            s_SharedReadyMessage = ostrel::New<LobbyReadyToBeginMessage>();
        }
    }

    // Stores the name twice: here for the lobby checks, and in the base manager as the scene to go
    // to on stopping. Writing m_LobbySceneName directly would leave the base with the old name.
    void NetworkLobbyManager::set_LobbySceneName(System::String* value)
    {
        m_LobbySceneName = value;
        set_StoppedSceneName(value);
    }

    void NetworkLobbyManager::OnValidate()
    {
        NetworkManager::OnValidate();
        // The total limit is corrected first because the next two clamps use it as their upper
        // bound, and std::clamp needs a lower bound no greater than the upper. With a limit of 0,
        // a per-connection limit of 3 and a minimum of 9, the results are 1, 1 and 1.
        m_PlayerLimit = std::max(m_PlayerLimit, 1);
        m_PlayersPerConnectionLimit = std::clamp(m_PlayersPerConnectionLimit, 1, m_PlayerLimit);
        m_MinimumReadyPlayers = std::clamp(m_MinimumReadyPlayers, 0, m_PlayerLimit);
        // A template without a NetworkIdentity is dropped here, at edit time, rather than failing
        // when it is spawned. An unset template passes without a warning.
        if (Object::op_Implicit(m_LobbyPlayerTemplate) &&
            !Object::op_Implicit(m_LobbyPlayerTemplate->get_gameObject()->GetComponent<NetworkIdentity>()))
        {
            m_LobbyPlayerTemplate = nullptr;
            NetLogWarning("NetworkLobbyManager: the lobby player template has no NetworkIdentity");
        }
        if (Object::op_Implicit(m_GamePlayerTemplate) &&
            !Object::op_Implicit(m_GamePlayerTemplate->GetComponent<NetworkIdentity>()))
        {
            m_GamePlayerTemplate = nullptr;
            NetLogWarning("NetworkLobbyManager: the game player template has no NetworkIdentity");
        }
    }

    bool NetworkLobbyManager::InLobbyScene()
    {
        return LobbyTextEquals(NetworkEnvironment::LoadedSceneName(), m_LobbySceneName);
    }

    // Allocates once and keeps the table afterwards, so on a host the client start does not wipe
    // what the server start made. Raising m_PlayerLimit later does not lengthen it: a table made
    // for 4 stays at 4. A negative limit gives an empty table, which leaves the next call free to
    // try again.
    void NetworkLobbyManager::EnsureSlotTable()
    {
        if (m_SlotTable->Length() == 0)
            m_SlotTable = LobbySlotArray::New(std::max(m_PlayerLimit, 0));
    }

    // Takes a wide signed index so that loop counters and byte slot ids can both be range-checked
    // without conversion. A destroyed player still referenced by the table reads as null, so its
    // slot becomes free without being cleared.
    NetworkLobbyPlayer* NetworkLobbyManager::SlotPlayer(int64_t slot)
    {
        if (slot < 0 || slot >= m_SlotTable->Length())
            return nullptr;
        NetworkLobbyPlayer* player = (*m_SlotTable)[slot];
        return Object::op_Implicit(player) ? player : nullptr;
    }

    void NetworkLobbyManager::OnHostStartedImpl()
    {
        OnLobbyHostStarted();
    }

    void NetworkLobbyManager::OnHostStoppedImpl()
    {
        OnLobbyHostStopped();
    }

    // The default answer to a ready lobby. A game that overrides the hook, for a countdown for
    // example, has to start the scene switch itself.
    void NetworkLobbyManager::OnAllPlayersReadyImpl()
    {
        SwitchServerScene(m_GameSceneName);
    }

    // ---- Server ----

    void NetworkLobbyManager::OnServerStartedImpl()
    {
        if (IsEmptyText(m_LobbySceneName))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkLobbyManager: the lobby scene is not set");
            return;
        }
        if (IsEmptyText(m_GameSceneName))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkLobbyManager: the game scene is not set");
            return;
        }
        // The table comes before the handlers and the hook, so code reached from them finds slots
        // of the final size.
        EnsureSlotTable();
        NetworkServer::AddHandler(NetworkMessageType::LobbyReadyToBegin,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkLobbyManager::HandleReadyToBegin>(this));
        NetworkServer::AddHandler(NetworkMessageType::LobbySceneLoaded,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkLobbyManager::HandleSceneLoaded>(this));
        NetworkServer::AddHandler(NetworkMessageType::LobbyReturnToLobby,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkLobbyManager::HandleReturnToLobby>(this));
        OnLobbyServerStarted();
    }

    // Admits a connection only while the lobby scene is loaded, since slots are not given out
    // elsewhere. A refused connection is disconnected and OnLobbyServerClientConnected is not
    // called for it.
    void NetworkLobbyManager::OnServerClientConnectedImpl(NetworkConnection* connection)
    {
        if (NetworkManager::CountPlayers() > m_PlayerLimit)
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("NetworkLobbyManager: no room for %s", NetTextOf(connection->ToString()).c_str());
            connection->Disconnect();
            return;
        }
        if (!InLobbyScene())
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("NetworkLobbyManager: a game is in progress, refusing %s",
                    NetTextOf(connection->ToString()).c_str());
            connection->Disconnect();
            return;
        }
        for (int64_t i = 0; i < m_SlotTable->Length(); ++i)
            if (NetworkLobbyPlayer* player = SlotPlayer(i))
                player->MarkDirty(1);
        OnLobbyServerClientConnected(connection);
    }

    // The reason goes to the server's log alone. The client receives an empty LobbyAddPlayerFailed
    // message, which ends in its OnLobbyAddPlayerRefused hook.
    void NetworkLobbyManager::RefusePlayer(NetworkConnection* connection, const char* reason)
    {
        if (LogFilter::get_WarningOn())
            NetLogWarning("NetworkLobbyManager: no lobby player for %s: %s", NetTextOf(connection->ToString()).c_str(),
                reason);
        connection->Send(int16_t(NetworkMessageType::LobbyAddPlayerFailed), ostrel::New<EmptyMessage>());
    }

    // Seats a new player in stages: check the scene, the connection's quota and the slots, then
    // create the object, record it and hand it to the server. Outside the lobby scene the request
    // is dropped without a reply, unlike the two refusals below.
    void NetworkLobbyManager::OnServerPlayerRequestedImpl(NetworkConnection* connection, int16_t playerControllerId)
    {
        if (!InLobbyScene())
            return;
        PlayerControllerList* players = connection->get_PlayerControllers();
        // Removed players can leave null or invalid entries in the list, so its length is not the
        // number of players owned. A list of three with one invalid entry counts as 2.
        int32_t owned = 0;
        for (int32_t i = 0; i < players->get_Count(); ++i)
            if (players->get_Item(i) != nullptr && players->get_Item(i)->get_IsValid())
                ++owned;
        if (owned >= m_PlayersPerConnectionLimit)
            return RefusePlayer(connection, "the connection has all the players it may");
        const uint8_t slot = FindFreeSlot();
        if (slot == kNoFreeSlot)
            return RefusePlayer(connection, "no free slot");
        // The game's hook goes first and the template is the fallback, so a game can build its own
        // lobby player by returning one here.
        GameObject* created = CreateLobbyPlayerObject(connection, playerControllerId);
        if (!Object::op_Implicit(created) && Object::op_Implicit(m_LobbyPlayerTemplate))
            created = Object::Instantiate<GameObject>(m_LobbyPlayerTemplate->get_gameObject(), Vector3{0, 0, 0},
                Quaternion{0, 0, 0, 1});
        NetworkLobbyPlayer* lobbyPlayer = LobbyPlayerOf(created);
        // The table has not been written yet, so giving up at this point leaves the slot free for
        // the next request.
        if (lobbyPlayer == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkLobbyManager: no lobby player object (template or hook) for player %d",
                    int(playerControllerId));
            return;
        }
        // The slot index and the table entry are set before AddPlayer, so whatever runs during
        // that call already sees the player seated.
        lobbyPlayer->set_SlotIndex(slot);
        (*m_SlotTable)[slot] = lobbyPlayer;
        NetworkServer::AddPlayer(connection, created, playerControllerId);
    }

    // Bounded by the limit and by the table, which can differ if the limit changed after
    // allocation. The test against kNoFreeSlot also ends the loop: with a limit of 300 the counter
    // stops at 255, where without it the byte would wrap to 0 and never reach 300. With slots 0
    // and 2 taken the answer is 1.
    uint8_t NetworkLobbyManager::FindFreeSlot()
    {
        // The counter is a byte, as slot ids are: 255 stays the no-slot answer.
        for (uint8_t slot = 0; slot < m_PlayerLimit && slot < kNoFreeSlot; ++slot)
            if (slot < m_SlotTable->Length() && SlotPlayer(slot) == nullptr)
                return slot;
        return kNoFreeSlot;
    }

    // A player that has already become a game player has no NetworkLobbyPlayer and adds nothing to
    // the count.
    int32_t NetworkLobbyManager::CountReadyPlayers(NetworkConnection* connection)
    {
        int32_t ready = 0;
        PlayerControllerList* players = connection->get_PlayerControllers();
        for (int32_t i = 0; i < players->get_Count(); ++i)
        {
            PlayerController* player = players->get_Item(i);
            if (player == nullptr || !player->get_IsValid())
                continue;
            NetworkLobbyPlayer* lobbyPlayer = LobbyPlayerOf(player->GameObject);
            if (lobbyPlayer != nullptr && lobbyPlayer->get_ReadyToPlay())
                ++ready;
        }
        return ready;
    }

    // Weighs the sum of ready players against two thresholds: the configured minimum and the
    // number of live connections. With three connections, a minimum of 2 and two players ready,
    // the minimum is met but 2 < 3 still holds the game back. It runs after each accepted ready
    // report.
    void NetworkLobbyManager::StartGameIfAllReady()
    {
        if (!InLobbyScene())
            return;
        int32_t connections = 0;
        int32_t ready = 0;
        ConnectionSlotView* slots = NetworkServer::get_ConnectionSlots();
        for (int32_t i = 0; i < slots->get_Count(); ++i)
        {
            NetworkConnection* connection = slots->get_Item(i);
            // Empty connection slots are skipped, as counting them would raise the number of ready
            // players needed.
            if (connection == nullptr)
                continue;
            ++connections;
            ready += CountReadyPlayers(connection);
        }
        // A minimum of 0 switches this test off and leaves the comparison with the connections to
        // decide.
        if (m_MinimumReadyPlayers > 0 && ready < m_MinimumReadyPlayers)
            return;
        if (ready < connections)
            return;
        // Entries left from an earlier round are dropped before the switch begins, so the replay
        // in OnServerSceneSwitchedImpl sees just the reports of this round. Clearing after the
        // hook could lose a report that arrived meanwhile.
        m_DeferredPlayers->Clear();
        OnAllPlayersReady();
    }

    // Reached both from a client's scene-loaded report and from the replay of deferred ones. The
    // object must still be a lobby player, so a report for a player that was already swapped is
    // normally ignored. The lobby player is not removed from its slot, because PutLobbyPlayersBack
    // needs it later.
    void NetworkLobbyManager::ConvertToGamePlayer(NetworkConnection* connection, GameObject* lobbyPlayer)
    {
        if (LobbyPlayerOf(lobbyPlayer) == nullptr)
            return;
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkLobbyManager: game player for %s in scene %s", NetTextOf(connection->ToString()).c_str(),
                NetTextOf(NetworkEnvironment::LoadedSceneName()).c_str());
        // A client can finish loading before the server does. A game player created now would land
        // in the lobby scene, so the report waits for OnServerSceneSwitchedImpl.
        if (InLobbyScene())
        {
            m_DeferredPlayers->Add(DeferredPlayer{connection, lobbyPlayer});
            return;
        }
        NetworkIdentity* lobbyIdentity = lobbyPlayer->GetComponent<NetworkIdentity>();
        if (!Object::op_Implicit(lobbyIdentity))
            return;
        // The game player takes over the lobby player's controller id, which lets
        // PutLobbyPlayersBack find it again through the same id.
        const int16_t playerControllerId = lobbyIdentity->get_PlayerControllerId();
        GameObject* gamePlayer = CreateGamePlayerObject(connection, playerControllerId);
        if (!Object::op_Implicit(gamePlayer))
        {
            // Without a start position the player appears at the origin; Quaternion{0, 0, 0, 1} is
            // the identity, meaning no rotation.
            Transform* start = PickStartPosition();
            gamePlayer = Object::op_Implicit(start)
                ? Object::Instantiate<GameObject>(m_GamePlayerTemplate, start->get_position(), start->get_rotation())
                : Object::Instantiate<GameObject>(m_GamePlayerTemplate, Vector3{0, 0, 0}, Quaternion{0, 0, 0, 1});
        }
        // The game gets both objects here to carry choices such as a name or colour across.
        // Returning false skips the replacement, so the connection keeps its lobby player.
        if (!AcceptGamePlayer(lobbyPlayer, gamePlayer))
            return;
        NetworkServer::ReplacePlayer(connection, gamePlayer, playerControllerId);
    }

    void NetworkLobbyManager::OnServerSceneSwitchedImpl(System::String* sceneName)
    {
        if (!LobbyTextEquals(sceneName, m_LobbySceneName))
        {
            // The lobby scene must no longer be loaded at this point: ConvertToGamePlayer would
            // otherwise append to the list this loop is walking.
            for (int32_t i = 0; i < m_DeferredPlayers->get_Count(); ++i)
            {
                const DeferredPlayer deferred = m_DeferredPlayers->get_Item(i);
                ConvertToGamePlayer(deferred.Connection, deferred.LobbyPlayer);
            }
            m_DeferredPlayers->Clear();
        }
        // The game's hook comes after the replay, so players whose reports were early have already
        // been handled.
        OnLobbyServerSceneSwitched(sceneName);
    }

    // Walks the slots rather than the connections, since the table still holds the lobby players
    // while their owners play as something else. Slots that are free, lack an identity or have no
    // client connection are passed over.
    void NetworkLobbyManager::PutLobbyPlayersBack()
    {
        for (int64_t i = 0; i < m_SlotTable->Length(); ++i)
        {
            NetworkLobbyPlayer* lobbyPlayer = SlotPlayer(i);
            if (lobbyPlayer == nullptr)
                continue;
            NetworkIdentity* identity = lobbyPlayer->GetComponent<NetworkIdentity>();
            NetworkConnection* connection = Object::op_Implicit(identity)
                ? identity->get_ConnectionToClient()
                : nullptr;
            if (connection == nullptr)
                continue;
            const int16_t playerControllerId = identity->get_PlayerControllerId();
            // The slot's player is the game player only when it is not the lobby player itself.
            PlayerController* gamePlayer = nullptr;
            // The game player is destroyed before ReplacePlayer gives its controller id back to
            // the lobby player; afterwards the id would no longer lead to it.
            if (connection->GetPlayerController(playerControllerId, gamePlayer) &&
                gamePlayer->GameObject.Get() != lobbyPlayer->get_gameObject().Get())
                NetworkServer::DestroyOnNetwork(gamePlayer->GameObject);
            if (NetworkServer::get_IsActive())
            {
                // Ready is cleared on the way back, or the flags from the last round would count
                // towards starting the next one.
                lobbyPlayer->set_ReadyToPlay(false);
                NetworkServer::ReplacePlayer(connection, lobbyPlayer->get_gameObject(), playerControllerId);
            }
        }
    }

    void NetworkLobbyManager::SwitchServerSceneImpl(System::String* sceneName)
    {
        // Must come before the base call: the lobby players take over again before the switch
        // starts, while the game players can still be found through their connections.
        if (LobbyTextEquals(sceneName, m_LobbySceneName))
            PutLobbyPlayersBack();
        NetworkManager::SwitchServerSceneImpl(sceneName);
    }

    void NetworkLobbyManager::OnServerClientDisconnectedImpl(NetworkConnection* connection)
    {
        // The base handles the disconnect first, and the loop then clears what the table still
        // holds for that connection. It does not stop at the first match, because one connection
        // may own several slots.
        NetworkManager::OnServerClientDisconnectedImpl(connection);
        for (int64_t i = 0; i < m_SlotTable->Length(); ++i)
        {
            NetworkLobbyPlayer* lobbyPlayer = SlotPlayer(i);
            if (lobbyPlayer == nullptr)
                continue;
            NetworkIdentity* identity = lobbyPlayer->GetComponent<NetworkIdentity>();
            if (!Object::op_Implicit(identity) || identity->get_ConnectionToClient() != connection)
                continue;
            (*m_SlotTable)[i] = nullptr;
            NetworkServer::DestroyOnNetwork(lobbyPlayer->get_gameObject());
        }
        OnLobbyServerClientDisconnected(connection);
    }

    // Frees the player's slot, lets the base remove the player, then withdraws the ready state of
    // those who remain, so a changed line-up has to confirm again.
    void NetworkLobbyManager::OnServerPlayerRemovingImpl(NetworkConnection* connection, PlayerController* player)
    {
        // A peer's request for an id it has no player under removes nobody: no slot, no ready reset, no hook.
        if (player == nullptr)
            return NetworkManager::OnServerPlayerRemovingImpl(connection, player);
        // Copied before the base call, which removes the player, because the hook at the end still
        // needs the id.
        const int16_t playerControllerId = player->PlayerControllerId;
        // The slot is cleared while the object is still there to tell its index, and the loop
        // below then skips the leaving player. A game player has no lobby component and so leaves
        // the table alone.
        if (NetworkLobbyPlayer* lobbyPlayer = LobbyPlayerOf(player->GameObject);
            lobbyPlayer != nullptr && lobbyPlayer->get_SlotIndex() < m_SlotTable->Length())
            (*m_SlotTable)[lobbyPlayer->get_SlotIndex()] = nullptr;
        NetworkManager::OnServerPlayerRemovingImpl(connection, player);
        for (int64_t i = 0; i < m_SlotTable->Length(); ++i)
        {
            NetworkLobbyPlayer* lobbyPlayer = SlotPlayer(i);
            if (lobbyPlayer == nullptr)
                continue;
            lobbyPlayer->set_ReadyToPlay(false);
            // Clients find the player by this slot index in HandleReadyStateBroadcast, so it must
            // be the slot and not the controller id.
            s_SharedReadyMessage->SlotId = lobbyPlayer->get_SlotIndex();
            s_SharedReadyMessage->ReadyState = false;
            NetworkServer::SendToReadyObservers(nullptr, NetworkMessageType::LobbyReadyToBegin, s_SharedReadyMessage);
        }
        OnLobbyPlayerRemoved(connection, playerControllerId);
    }

    void NetworkLobbyManager::ReturnServerToLobby()
    {
        if (!NetworkServer::get_IsActive())
        {
            NetLogLine("NetworkLobbyManager: no server to return to the lobby");
            return;
        }
        SwitchServerScene(m_LobbySceneName);
    }

    // The SlotId field changes meaning between directions. From a client it holds the player's
    // controller id, local to that connection; in the broadcast it holds the lobby slot. A
    // connection's player 0 seated in slot 3 therefore sends 0, and the clients are told 3.
    void NetworkLobbyManager::HandleReadyToBegin(NetworkMessage* message)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkLobbyManager: ready report");
        message->ReadMessage(s_IncomingReadyMessage);
        PlayerController* player = nullptr;
        if (!message->Connection->GetPlayerController(int16_t(s_IncomingReadyMessage->SlotId), player))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkLobbyManager: no player %d for a ready report",
                    int(s_IncomingReadyMessage->SlotId));
            return;
        }
        NetworkLobbyPlayer* lobbyPlayer = LobbyPlayerOf(player->GameObject);
        if (lobbyPlayer == nullptr)
            return;
        // Copied out of the shared static message, so that the value used below does not depend on
        // what happens to that object.
        const bool ready = s_IncomingReadyMessage->ReadyState;
        lobbyPlayer->set_ReadyToPlay(ready);
        LobbyReadyToBeginMessage* broadcast = ostrel::New<LobbyReadyToBeginMessage>();
        broadcast->SlotId = lobbyPlayer->get_SlotIndex();
        broadcast->ReadyState = ready;
        NetworkServer::SendToReadyObservers(nullptr, NetworkMessageType::LobbyReadyToBegin, broadcast);
        // Last, because the count reads the flag that was just set.
        StartGameIfAllReady();
    }

    void NetworkLobbyManager::HandleSceneLoaded(NetworkMessage* message)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkLobbyManager: scene-loaded report");
        message->ReadMessage(s_IncomingSceneLoadedMessage);
        PlayerController* player = nullptr;
        // The message carries 32 bits but controller ids have 16, so the range is checked before
        // the cast. Without that, 65536 would turn into 0 and pick player 0. The order within the
        // condition matters for the same reason.
        const int32_t value = s_IncomingSceneLoadedMessage->Value;
        if (value < INT16_MIN || value > INT16_MAX || !message->Connection->GetPlayerController(int16_t(value), player))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkLobbyManager: no player %d for a scene-loaded report", value);
            return;
        }
        ConvertToGamePlayer(message->Connection, player->GameObject);
    }

    // The message has no content to read, and ReturnServerToLobby itself checks that a server is
    // running.
    void NetworkLobbyManager::HandleReturnToLobby(NetworkMessage*)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkLobbyManager: return to the lobby asked");
        ReturnServerToLobby();
    }

    // ---- Client ----

    void NetworkLobbyManager::OnClientStartedImpl(NetworkClient* client)
    {
        EnsureSlotTable();
        if (!Object::op_Implicit(m_LobbyPlayerTemplate) ||
            !Object::op_Implicit(m_LobbyPlayerTemplate->get_gameObject()))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkLobbyManager: no lobby player template");
        }
        else
        {
            // A client must know a prefab before it can create the objects the server spawns from
            // it.
            NetworkScene::AddPrefab(m_LobbyPlayerTemplate->get_gameObject());
        }
        if (!Object::op_Implicit(m_GamePlayerTemplate))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkLobbyManager: no game player template");
        }
        else
        {
            NetworkScene::AddPrefab(m_GamePlayerTemplate);
        }
        client->RegisterHandler(NetworkMessageType::LobbyReadyToBegin,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkLobbyManager::HandleReadyStateBroadcast>(this));
        client->RegisterHandler(NetworkMessageType::LobbyAddPlayerFailed,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkLobbyManager::HandleAddPlayerRefused>(this));
        OnLobbyClientStarted(client);
    }

    // The lobby hooks run before the base handles the connection, so the players already in the
    // table are reset first.
    void NetworkLobbyManager::OnClientConnectedToServerImpl(NetworkConnection* connection)
    {
        OnLobbyClientConnected(connection);
        NotifyLobbyEntered();
        NetworkManager::OnClientConnectedToServerImpl(connection);
    }

    void NetworkLobbyManager::OnClientDisconnectedFromServerImpl(NetworkConnection* connection)
    {
        OnLobbyClientDisconnected(connection);
        NetworkManager::OnClientDisconnectedFromServerImpl(connection);
    }

    void NetworkLobbyManager::OnClientStoppedImpl()
    {
        OnLobbyClientStopped();
        NotifyLobbyLeft();
    }

    // Turns a scene change into entering or leaving the lobby. Entering needs a connected client,
    // but leaving is announced without that test. The base call comes next, and the game's own
    // hook sees the finished result.
    void NetworkLobbyManager::OnClientSceneSwitchedImpl(NetworkConnection* connection)
    {
        if (InLobbyScene())
        {
            if (HasConnectedClient())
                NotifyLobbyEntered();
        }
        else
        {
            NotifyLobbyLeft();
        }
        NetworkManager::OnClientSceneSwitchedImpl(connection);
        OnLobbyClientSceneSwitched(connection);
    }

    void NetworkLobbyManager::NotifyLobbyEntered()
    {
        OnLobbyEntered();
        for (int64_t i = 0; i < m_SlotTable->Length(); ++i)
        {
            if (NetworkLobbyPlayer* lobbyPlayer = SlotPlayer(i))
            {
                // Reset before the callback, so OnEnteredLobby finds the player not ready.
                lobbyPlayer->set_ReadyToPlay(false);
                lobbyPlayer->OnEnteredLobby();
            }
        }
    }

    void NetworkLobbyManager::NotifyLobbyLeft()
    {
        OnLobbyLeft();
        for (int64_t i = 0; i < m_SlotTable->Length(); ++i)
            if (NetworkLobbyPlayer* lobbyPlayer = SlotPlayer(i))
                lobbyPlayer->OnLeftLobby();
    }

    // True means that the request was sent, not that the lobby is loaded; the server does the
    // switch when it handles the message.
    bool NetworkLobbyManager::RequestReturnToLobby()
    {
        if (!HasConnectedClient())
            return false;
        get_Client()->Send(NetworkMessageType::LobbyReturnToLobby, ostrel::New<EmptyMessage>());
        return true;
    }

    void NetworkLobbyManager::HandleReadyStateBroadcast(NetworkMessage* message)
    {
        message->ReadMessage(s_SharedReadyMessage);
        const uint8_t slot = s_SharedReadyMessage->SlotId;
        // SlotPlayer would return null for this case too; the separate test lets the log tell a
        // table that is too short from a slot that is merely empty.
        if (slot >= m_SlotTable->Length())
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkLobbyManager: ready state for slot %d outside the table", int(slot));
            return;
        }
        NetworkLobbyPlayer* lobbyPlayer = SlotPlayer(slot);
        if (lobbyPlayer == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkLobbyManager: ready state for the empty slot %d", int(slot));
            return;
        }
        // The flag is stored before the callback, so code in OnReadyStateChanged can read the new
        // value from the player.
        lobbyPlayer->set_ReadyToPlay(s_SharedReadyMessage->ReadyState);
        lobbyPlayer->OnReadyStateChanged(s_SharedReadyMessage->ReadyState);
    }

    void NetworkLobbyManager::HandleAddPlayerRefused(NetworkMessage*)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkLobbyManager: the server refused a lobby player");
        OnLobbyAddPlayerRefused();
    }

    // Picks a controller id for the first client and asks the server for a player. The test uses
    // the total limit, not the one per connection, so the server has the last word: with the
    // default limits of 4 and 1, a client that owns player 0 asks for id 1 and is refused.
    void NetworkLobbyManager::AddLocalPlayerIfRoom()
    {
        if (!NetworkClient::get_Active())
        {
            if (LogFilter::get_DebugOn())
                NetLogLine("NetworkLobbyManager: no client to add a player to");
            return;
        }
        ClientList* clients = NetworkClient::get_AllClients();
        NetworkClient* client = clients->get_Count() == 0 ? nullptr : clients->get_Item(0);
        if (client == nullptr || client->get_Connection() == nullptr)
            return;
        PlayerControllerList* players = client->get_Connection()->get_PlayerControllers();
        const int32_t count = players->get_Count();
        // Ids are indexes into the controller list, and -1 means none was found. With a limit of
        // 4, a list of 2 gives id 2, a list of 4 whose entry 1 is invalid gives 1, and a list of 4
        // valid entries leaves -1.
        int16_t id = -1;
        if (count < m_PlayerLimit)
        {
            id = int16_t(count);
        }
        else
        {
            for (int32_t i = 0; i < m_PlayerLimit && i < count; ++i)
            {
                PlayerController* player = players->get_Item(i);
                if (player == nullptr || !player->get_IsValid())
                {
                    id = int16_t(i);
                    break;
                }
            }
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkLobbyManager: local player %d, client ready %d", int(id),
                int(ClientScene::get_isClientReady()));
        if (id == -1)
        {
            if (LogFilter::get_DebugOn())
                NetLogLine("NetworkLobbyManager: no room for another local player");
            return;
        }
        // A client that is not ready yet passes its connection along with the request; a ready one
        // needs just the id.
        if (ClientScene::get_isClientReady())
            ClientScene::RequestAddPlayer(id);
        else
            ClientScene::RequestAddPlayer(client->get_Connection(), id);
    }

    // Drawn in immediate mode, so the button call both draws and reports the click. The box spans
    // x 90 to 590 and y 180 to 330, and the button at y 300 to 320 sits inside its lower left
    // corner; moving one means moving the other.
    void NetworkLobbyManager::OnGUI()
    {
        if (!m_LobbyGuiVisible || !InLobbyScene())
            return;
        using IMGUIModule::GUI;
        GUI::Box(LobbyRect(90, 180, 500, 150), ostrel::NewString("Players:"));
        if (NetworkClient::get_Active() && GUI::Button(LobbyRect(100, 300, 120, 20), ostrel::NewString("Add Player")))
            AddLocalPlayerIfRoom();
    }
}

// clang-format off
OSTREL_STRUCT(LudexEngine::Networking::DeferredPlayer)
{
    OSTREL_FIELDS(Connection, LobbyPlayer)
}

// Makes the class known to the runtime by name, so a member renamed in the header must be renamed
// here too. Overrides and virtuals are listed without the Impl suffix that their bodies carry.
OSTREL_CLASS(LudexEngine::Networking::NetworkLobbyManager, LudexEngine::Networking::NetworkManager)
{
    // The fields marked SerializeField are the settings saved with the component. The slot table,
    // the deferred list and the static messages carry no such mark, as they are working state
    // rebuilt at run time.
    OSTREL_FIELD(m_LobbyGuiVisible, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PlayerLimit, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PlayersPerConnectionLimit, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MinimumReadyPlayers, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_LobbyPlayerTemplate, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_GamePlayerTemplate, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_LobbySceneName, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_GameSceneName, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SlotTable, Private)
    OSTREL_FIELD(m_DeferredPlayers, Private)
    OSTREL_FIELD(s_IncomingReadyMessage, Private)
    OSTREL_FIELD(s_IncomingSceneLoadedMessage, Private)
    OSTREL_FIELD(s_SharedReadyMessage, Private)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(SwitchServerScene, OnServerClientConnected, OnServerClientDisconnected, OnServerPlayerRequested,
        OnServerPlayerRemoving, OnServerSceneSwitched, OnServerStarted, OnHostStarted, OnHostStopped, OnClientStarted,
        OnClientConnectedToServer, OnClientDisconnectedFromServer, OnClientStopped, OnClientSceneSwitched)
    OSTREL_VIRTUALS(OnLobbyHostStarted, OnLobbyHostStopped, OnLobbyServerStarted, OnLobbyServerClientConnected,
        OnLobbyServerClientDisconnected, OnLobbyServerSceneSwitched, CreateLobbyPlayerObject, CreateGamePlayerObject,
        OnLobbyPlayerRemoved, AcceptGamePlayer, OnAllPlayersReady, OnLobbyEntered, OnLobbyLeft, OnLobbyClientConnected,
        OnLobbyClientDisconnected, OnLobbyClientStarted, OnLobbyClientStopped, OnLobbyClientSceneSwitched,
        OnLobbyAddPlayerRefused)
    OSTREL_METHODS(get_LobbySceneName, set_LobbySceneName, OnValidate, OnGUI, FindFreeSlot, ConvertToGamePlayer,
        CountReadyPlayers, StartGameIfAllReady, ReturnServerToLobby, RequestReturnToLobby, NotifyLobbyEntered,
        NotifyLobbyLeft, AddLocalPlayerIfRoom, HandleReadyToBegin, HandleSceneLoaded, HandleReturnToLobby,
        HandleReadyStateBroadcast, HandleAddPlayerRefused)
}
// clang-format on

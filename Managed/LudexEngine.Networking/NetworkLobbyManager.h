// A network manager that gathers players in a lobby scene before play. Each joining player gets a
// lobby player in a fixed-size slot table; once enough of them are ready the server switches every
// peer to the game scene and replaces each client's lobby player by a game player as that client
// reports the scene loaded. A return to the lobby gives everybody their lobby player back, not ready.
#pragma once

#include "Managed/LudexEngine.Networking/NetworkLobbyPlayer.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"

namespace LudexEngine::Networking
{
    struct LobbyReadyToBeginMessage;
    struct IntegerMessage;

    // A game-scene report that reached the server while it was still in the lobby scene.
    struct DeferredPlayer
    {
        // Kept with the player because the replay hands both back to ConvertToGamePlayer, as if
        // the report had just arrived.
        ostrel::Ref<NetworkConnection> Connection;
        // May be destroyed while it waits; the replay then finds no lobby player on it and skips
        // the entry.
        ostrel::Ref<GameObject> LobbyPlayer;
    };

    // The index is the slot id that ready broadcasts carry, so entries must not be moved or
    // compacted.
    typedef ostrel::Array<ostrel::Ref<NetworkLobbyPlayer>> LobbySlotArray;
    typedef System::Collections::Generic::List<DeferredPlayer> DeferredPlayerList;

    // Server and client code share this one class and its slot table. Bodies end in Impl, and
    // callers use the name without it so that a game's override is reached: StartGameIfAllReady
    // calls OnAllPlayersReady, not OnAllPlayersReadyImpl.
    struct NetworkLobbyManager : NetworkManager
    {
        // Slot ids are bytes and this value is reserved, so usable slots run from 0 to 254 however
        // high the limit is set.
        static constexpr uint8_t kNoFreeSlot = 255;

        bool m_LobbyGuiVisible;
        // OnValidate raises it to at least 1. It fixes the table's length at the first start, and
        // later changes do not resize the table.
        int32_t m_PlayerLimit;
        // Kept between 1 and m_PlayerLimit by OnValidate, and enforced by the server when a player
        // is requested.
        int32_t m_PlayersPerConnectionLimit;
        // Zero means no minimum; the ready count must still reach the number of connections.
        int32_t m_MinimumReadyPlayers;
        // Used when CreateLobbyPlayerObject returns nothing. OnValidate clears it if its object
        // has no NetworkIdentity.
        ostrel::Ref<NetworkLobbyPlayer> m_LobbyPlayerTemplate;
        // Used when CreateGamePlayerObject returns nothing, with the same NetworkIdentity rule.
        ostrel::Ref<GameObject> m_GamePlayerTemplate;
        ostrel::Ref<System::String> m_LobbySceneName;
        ostrel::Ref<System::String> m_GameSceneName;
        // Has length 0 until the server or client starts. Lobby players stay in it during the
        // game, which is what makes the return to the lobby possible.
        ostrel::Ref<LobbySlotArray> m_SlotTable;
        // Filled while the server is still in the lobby scene, then replayed and emptied once
        // another scene has loaded.
        ostrel::Ref<DeferredPlayerList> m_DeferredPlayers;

        // Overwritten by each incoming report, so a handler must take what it needs before another
        // message is read.
        static inline ostrel::Ref<LobbyReadyToBeginMessage> s_IncomingReadyMessage;
        static inline ostrel::Ref<IntegerMessage> s_IncomingSceneLoadedMessage;
        // Serves two directions: the server fills it when a removal resets the ready flags, and
        // the client reads broadcasts into it.
        static inline ostrel::Ref<LobbyReadyToBeginMessage> s_SharedReadyMessage;

        void _ctor();

        bool get_LobbyGuiVisible() { return m_LobbyGuiVisible; }
        void set_LobbyGuiVisible(bool value) { m_LobbyGuiVisible = value; }
        int32_t get_PlayerLimit() { return m_PlayerLimit; }
        // Stores the value as given. The range rules are applied in OnValidate, so code that sets
        // limits at run time must respect them itself; the same goes for the two setters below.
        void set_PlayerLimit(int32_t value) { m_PlayerLimit = value; }
        int32_t get_PlayersPerConnectionLimit() { return m_PlayersPerConnectionLimit; }
        void set_PlayersPerConnectionLimit(int32_t value) { m_PlayersPerConnectionLimit = value; }
        int32_t get_MinimumReadyPlayers() { return m_MinimumReadyPlayers; }
        void set_MinimumReadyPlayers(int32_t value) { m_MinimumReadyPlayers = value; }
        NetworkLobbyPlayer* get_LobbyPlayerTemplate() { return m_LobbyPlayerTemplate; }
        void set_LobbyPlayerTemplate(NetworkLobbyPlayer* value) { m_LobbyPlayerTemplate = value; }
        GameObject* get_GamePlayerTemplate() { return m_GamePlayerTemplate; }
        void set_GamePlayerTemplate(GameObject* value) { m_GamePlayerTemplate = value; }
        System::String* get_LobbySceneName() { return m_LobbySceneName; }
        // Also the scene the manager returns to when it stops.
        void set_LobbySceneName(System::String* value);
        System::String* get_GameSceneName() { return m_GameSceneName; }
        void set_GameSceneName(System::String* value) { m_GameSceneName = value; }
        LobbySlotArray* get_SlotTable() { return m_SlotTable; }
        DeferredPlayerList* get_DeferredPlayers() { return m_DeferredPlayers; }

        void OnValidate();
        void OnGUI();

        // The manager's hooks the lobby overrides.
        void SwitchServerSceneImpl(System::String* sceneName);
        void OnServerClientConnectedImpl(NetworkConnection* connection);
        void OnServerClientDisconnectedImpl(NetworkConnection* connection);
        void OnServerPlayerRequestedImpl(NetworkConnection* connection, int16_t playerControllerId);
        void OnServerPlayerRemovingImpl(NetworkConnection* connection, PlayerController* player);
        void OnServerSceneSwitchedImpl(System::String* sceneName);
        void OnServerStartedImpl();
        void OnHostStartedImpl();
        void OnHostStoppedImpl();
        void OnClientStartedImpl(NetworkClient* client);
        void OnClientConnectedToServerImpl(NetworkConnection* connection);
        void OnClientDisconnectedFromServerImpl(NetworkConnection* connection);
        void OnClientStoppedImpl();
        void OnClientSceneSwitchedImpl(NetworkConnection* connection);

        // The hooks offered to games.
        OSTREL_DISPATCH(OnLobbyHostStarted) void OnLobbyHostStartedImpl() {}
        OSTREL_DISPATCH(OnLobbyHostStopped) void OnLobbyHostStoppedImpl() {}
        OSTREL_DISPATCH(OnLobbyServerStarted) void OnLobbyServerStartedImpl() {}
        OSTREL_DISPATCH(OnLobbyServerClientConnected) void OnLobbyServerClientConnectedImpl(NetworkConnection*) {}
        OSTREL_DISPATCH(OnLobbyServerClientDisconnected) void OnLobbyServerClientDisconnectedImpl(NetworkConnection*) {}
        OSTREL_DISPATCH(OnLobbyServerSceneSwitched) void OnLobbyServerSceneSwitchedImpl(System::String*) {}
        // Returning null means no object of the game's own, and the template is used. A returned
        // object must carry a NetworkLobbyPlayer, or no player is added.
        OSTREL_DISPATCH(CreateLobbyPlayerObject)
        GameObject* CreateLobbyPlayerObjectImpl(NetworkConnection*, int16_t) { return nullptr; }
        // Null again selects the template, placed at a start position if there is one.
        OSTREL_DISPATCH(CreateGamePlayerObject)
        GameObject* CreateGamePlayerObjectImpl(NetworkConnection*, int16_t) { return nullptr; }
        // Called after the removal, which is why it receives the controller id rather than the
        // player.
        OSTREL_DISPATCH(OnLobbyPlayerRemoved) void OnLobbyPlayerRemovedImpl(NetworkConnection*, int16_t) {}
        // Receives the lobby player, then the game player. False cancels the replacement.
        OSTREL_DISPATCH(AcceptGamePlayer) bool AcceptGamePlayerImpl(GameObject*, GameObject*) { return true; }
        OSTREL_DISPATCH(OnAllPlayersReady) void OnAllPlayersReadyImpl();
        OSTREL_DISPATCH(OnLobbyEntered) void OnLobbyEnteredImpl() {}
        OSTREL_DISPATCH(OnLobbyLeft) void OnLobbyLeftImpl() {}
        OSTREL_DISPATCH(OnLobbyClientConnected) void OnLobbyClientConnectedImpl(NetworkConnection*) {}
        OSTREL_DISPATCH(OnLobbyClientDisconnected) void OnLobbyClientDisconnectedImpl(NetworkConnection*) {}
        OSTREL_DISPATCH(OnLobbyClientStarted) void OnLobbyClientStartedImpl(NetworkClient*) {}
        OSTREL_DISPATCH(OnLobbyClientStopped) void OnLobbyClientStoppedImpl() {}
        OSTREL_DISPATCH(OnLobbyClientSceneSwitched) void OnLobbyClientSceneSwitchedImpl(NetworkConnection*) {}
        OSTREL_DISPATCH(OnLobbyAddPlayerRefused) void OnLobbyAddPlayerRefusedImpl() {}

        // The lowest free slot, or 255.
        uint8_t FindFreeSlot();
        // Defers the work if the lobby scene is still loaded, so a return does not mean that the
        // swap has happened.
        void ConvertToGamePlayer(NetworkConnection* connection, GameObject* lobbyPlayer);
        static int32_t CountReadyPlayers(NetworkConnection* connection);
        void StartGameIfAllReady();
        void ReturnServerToLobby();
        // False when no client is connected, in which case nothing is sent.
        bool RequestReturnToLobby();
        void NotifyLobbyEntered();
        void NotifyLobbyLeft();
        void AddLocalPlayerIfRoom();

        void HandleReadyToBegin(NetworkMessage* message);
        void HandleSceneLoaded(NetworkMessage* message);
        void HandleReturnToLobby(NetworkMessage* message);
        void HandleReadyStateBroadcast(NetworkMessage* message);
        void HandleAddPlayerRefused(NetworkMessage* message);

        // The slot's lobby player, or none when it is free (empty or destroyed).
        NetworkLobbyPlayer* SlotPlayer(int64_t slot);

    private:
        bool InLobbyScene();
        void EnsureSlotTable();
        void RefusePlayer(NetworkConnection* connection, const char* reason);
        void PutLobbyPlayersBack();
    };
}

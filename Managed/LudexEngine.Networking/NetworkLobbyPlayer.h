// The networked behaviour of every lobby player object: its slot in the lobby and its ready flag,
// synchronised from the server, the owner's ready and scene-loaded reports, and a small default panel.
// The object survives scene loads, so the same lobby player returns with the lobby.
#pragma once

#include "Managed/LudexEngine.CoreModule/Scenes.h"
#include "Managed/LudexEngine.Networking/NetworkBehaviour.h"

namespace LudexEngine::Networking
{
    struct NetworkLobbyManager;

    struct NetworkLobbyPlayer : NetworkBehaviour
    {
        bool m_LobbyGuiVisible;
        uint8_t m_SlotIndex;
        bool m_ReadyToPlay;
        ostrel::Ref<SceneManagement::SceneManager::SceneLoadedCallback> m_SceneLoadedHandler;

        void _ctor();

        bool get_LobbyGuiVisible() { return m_LobbyGuiVisible; }
        void set_LobbyGuiVisible(bool value) { m_LobbyGuiVisible = value; }
        uint8_t get_SlotIndex() { return m_SlotIndex; }
        void set_SlotIndex(uint8_t value) { m_SlotIndex = value; }
        bool get_ReadyToPlay() { return m_ReadyToPlay; }
        void set_ReadyToPlay(bool value) { m_ReadyToPlay = value; }

        // The claimed manager when it is a lobby manager, else none.
        static NetworkLobbyManager* get_CurrentLobbyManager();

        // The state record: mask 1, the slot, the ready flag; the fields are read only under a
        // mask other than 0.
        bool SerializeStateImpl(NetworkWriter* writer, bool initialState);
        void DeserializeStateImpl(NetworkReader* reader, bool initialState);
        // Enters this player in the client's slot table.
        void OnClientStartImpl();

        void Start();
        void OnEnable();
        void OnDisable();
        void OnGUI();

        void AnnounceReady() { AnnounceReadyState(true); }
        void AnnounceNotReady() { AnnounceReadyState(false); }
        void AnnounceSceneLoaded();
        void OnEngineSceneLoaded(SceneManagement::Scene scene, SceneManagement::LoadSceneMode mode);
        void LeaveLobby();

        OSTREL_DISPATCH(OnEnteredLobby) void OnEnteredLobbyImpl() {}
        OSTREL_DISPATCH(OnLeftLobby) void OnLeftLobbyImpl() {}
        OSTREL_DISPATCH(OnReadyStateChanged) void OnReadyStateChangedImpl(bool) {}

    private:
        void AnnounceReadyState(bool ready);
    };
}

/*
 * Keeps a lobby player's slot and ready flag in step with the server and draws a default panel
 * from them. The state record fills both fields on the receiving side, and the client start then
 * uses the slot to enter the player in the lobby manager's table. Reports travel the other way:
 * the panel's buttons and the scene-loaded event end in messages sent through the lobby manager's
 * client, and these are dropped when there is no such manager or client. Sending a ready report
 * leaves the local flag as it is.
 */
#include "Managed/LudexEngine.Networking/NetworkLobbyPlayer.h"

#include <string>

#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkLobbyManager.h"
#include "Managed/LudexEngine.Networking/NetworkMessages.h"

namespace LudexEngine::Networking
{
    void NetworkLobbyPlayer::_ctor()
    {
        m_LobbyGuiVisible = true;
    }

    // The manager is tested before the cast, so a missing manager and one of another type both
    // come out as null and callers need a single check.
    NetworkLobbyManager* NetworkLobbyPlayer::get_CurrentLobbyManager()
    {
        NetworkManager* manager = NetworkManager::get_Instance();
        return Object::op_Implicit(manager) ? ostrel::As<NetworkLobbyManager>(manager) : nullptr;
    }

    // Ignores the initial-state argument: the whole record goes out each time. Slot 2 and ready
    // gives 1, 2, true, in the order the reader expects.
    bool NetworkLobbyPlayer::SerializeStateImpl(NetworkWriter* writer, bool)
    {
        writer->WritePackedUInt32(1);
        writer->WriteByte(m_SlotIndex);
        writer->WriteBoolean(m_ReadyToPlay);
        return true;
    }

    void NetworkLobbyPlayer::DeserializeStateImpl(NetworkReader* reader, bool)
    {
        // A zero mask is the whole record, so reading on would consume bytes that belong to
        // whatever follows.
        if (reader->ReadPackedUInt32() == 0)
            return;
        // Read whole before anything is kept.
        const uint8_t slot = reader->ReadByte();
        const bool ready = reader->ReadBoolean();
        m_SlotIndex = slot;
        m_ReadyToPlay = ready;
    }

    void NetworkLobbyPlayer::OnClientStartImpl()
    {
        NetworkLobbyManager* lobby = get_CurrentLobbyManager();
        if (lobby == nullptr)
        {
            NetLogError("NetworkLobbyPlayer: no NetworkLobbyManager for this lobby player");
            return;
        }
        // The slot came from the server's state record: outside the table it raises an index error.
        (*lobby->get_SlotTable())[m_SlotIndex] = this;
        // Cleared before the hook runs, so the player starts as not ready here whatever the record
        // carried.
        m_ReadyToPlay = false;
        OnEnteredLobby();
    }

    void NetworkLobbyPlayer::Start()
    {
        Object::DontDestroyOnLoad(get_gameObject());
    }

    void NetworkLobbyPlayer::OnEnable()
    {
        // The delegate is made once and kept, so that OnDisable removes the same object that was
        // added here.
        if (m_SceneLoadedHandler.Get() == nullptr)
            m_SceneLoadedHandler = ostrel::NewDelegate<SceneManagement::SceneManager::SceneLoadedCallback,
                &NetworkLobbyPlayer::OnEngineSceneLoaded>(this);
        SceneManagement::SceneManager::add_sceneLoaded(m_SceneLoadedHandler);
    }

    void NetworkLobbyPlayer::OnDisable()
    {
        if (m_SceneLoadedHandler.Get() != nullptr)
            SceneManagement::SceneManager::remove_sceneLoaded(m_SceneLoadedHandler);
    }

    void NetworkLobbyPlayer::AnnounceReadyState(bool ready)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkLobbyPlayer: ready report");
        NetworkLobbyManager* lobby = get_CurrentLobbyManager();
        if (lobby == nullptr || lobby->get_Client() == nullptr)
            return;
        LobbyReadyToBeginMessage* message = ostrel::New<LobbyReadyToBeginMessage>();
        // The message has one byte for the slot, so only the low eight bits of the controller id
        // are sent: 2 stays 2, while -1 would become 255.
        message->SlotId = uint8_t(get_PlayerControllerId() & 0xFF);
        message->ReadyState = ready;
        lobby->get_Client()->Send(NetworkMessageType::LobbyReadyToBegin, message);
    }

    void NetworkLobbyPlayer::AnnounceSceneLoaded()
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkLobbyPlayer: scene-loaded report");
        NetworkLobbyManager* lobby = get_CurrentLobbyManager();
        if (lobby == nullptr || lobby->get_Client() == nullptr)
            return;
        lobby->get_Client()->Send(NetworkMessageType::LobbySceneLoaded,
            ostrel::New<IntegerMessage>(int32_t(get_PlayerControllerId())));
    }

    void NetworkLobbyPlayer::OnEngineSceneLoaded(SceneManagement::Scene scene, SceneManagement::LoadSceneMode)
    {
        // Loading the lobby scene itself is not reported. Without a lobby manager the name test is
        // skipped, but the report is then dropped in AnnounceSceneLoaded.
        NetworkLobbyManager* lobby = get_CurrentLobbyManager();
        if (lobby != nullptr && NetTextOf(scene.get_name()) == NetTextOf(lobby->get_LobbySceneName()))
            return;
        if (get_IsLocalPlayer())
            AnnounceSceneLoaded();
    }

    void NetworkLobbyPlayer::LeaveLobby()
    {
        // A ready player has to withdraw its ready state before it can leave.
        if (!get_IsLocalPlayer() || m_ReadyToPlay)
            return;
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkLobbyPlayer: leaving the lobby");
        ClientScene::RemoveLocalPlayer(get_Identity()->get_PlayerControllerId());
    }

    void NetworkLobbyPlayer::OnGUI()
    {
        if (!m_LobbyGuiVisible)
            return;
        if (NetworkLobbyManager* lobby = get_CurrentLobbyManager())
        {
            if (!lobby->get_LobbyGuiVisible() ||
                NetTextOf(NetworkEnvironment::LoadedSceneName()) != NetTextOf(lobby->get_LobbySceneName()))
                return;
        }
        using IMGUIModule::GUI;
        Rect rect;
        // Slots get columns 100 apart and 90 wide: slot 0 starts at x 100, slot 2 at x 300.
        rect._ctor(float(m_SlotIndex) * 100 + 100, 200, 90, 20);
        // Moves the shared rectangle down before returning a copy, so the rows fall at y 200, 225
        // and 250.
        auto next = [&rect] {
            rect.y += 25;
            return rect;
        };
        if (!get_IsLocalPlayer())
        {
            GUI::Label(rect, ostrel::NewString(("Player [" + std::to_string(get_ObjectId().m_Value) + "]").c_str()));
            GUI::Label(next(),
                ostrel::NewString((std::string("Ready [") + (m_ReadyToPlay ? "True" : "False") + "]").c_str()));
            return;
        }
        GUI::Label(rect, ostrel::NewString(m_ReadyToPlay ? "(Ready)" : "(Not Ready)"));
        if (m_ReadyToPlay)
        {
            if (GUI::Button(next(), ostrel::NewString("STOP")))
                AnnounceNotReady();
            return;
        }
        if (GUI::Button(next(), ostrel::NewString("START")))
            AnnounceReady();
        if (GUI::Button(next(), ostrel::NewString("Remove")))
            ClientScene::RemoveLocalPlayer(get_Identity()->get_PlayerControllerId());
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::Networking::NetworkLobbyPlayer, LudexEngine::Networking::NetworkBehaviour)
{
    // The visibility flag alone is marked for serialisation; slot and ready flag arrive by the
    // state record.
    OSTREL_FIELD(m_LobbyGuiVisible, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SlotIndex, Private)
    OSTREL_FIELD(m_ReadyToPlay, Private)
    OSTREL_FIELD(m_SceneLoadedHandler, Private)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(SerializeState, DeserializeState, OnClientStart)
    OSTREL_VIRTUALS(OnEnteredLobby, OnLeftLobby, OnReadyStateChanged)
    OSTREL_METHODS(get_SlotIndex, set_SlotIndex, get_ReadyToPlay, set_ReadyToPlay, get_CurrentLobbyManager, Start,
        OnEnable, OnDisable, OnGUI, AnnounceReady, AnnounceNotReady, AnnounceSceneLoaded, OnEngineSceneLoaded,
        LeaveLobby)
}
// clang-format on

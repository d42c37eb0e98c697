/*
 * Draws a small immediate-mode panel, and reads shortcut keys, for starting and stopping the
 * network manager on the same game object. Awake finds that manager; after that both entry points,
 * HandleShortcuts and DrawPanel, ask it and NetworkServer for the current state on each call
 * instead of keeping a copy. DrawPanel chooses between the start buttons, the status lines and the
 * matchmaking area, and hands a running y position through the drawing helpers, most of which
 * return the next free row. Buttons act at once, but flags read at the start of a pass keep their
 * values until the next one.
 */
#include "Managed/LudexEngine.Networking/NetworkManagerHUD.h"

#include <string>

#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/Matchmaking.h"
#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    namespace
    {
        using IMGUIModule::GUI;

        // The distance between rows. Controls are 20 high by default, which leaves a gap of 4.
        constexpr float kRow = 24;
        // The button captions name these four keys as (S), (H), (C) and (X), so changing a key
        // means changing its caption too.
        constexpr int32_t kKeyServer = 115;
        constexpr int32_t kKeyHost = 104;
        constexpr int32_t kKeyClient = 99;
        constexpr int32_t kKeyStop = 120;

        Rect At(float x, float y, float width, float height = 20)
        {
            Rect rect;
            rect._ctor(x, y, width, height);
            return rect;
        }

        System::String* Text(const std::string& text)
        {
            return ostrel::NewString(text.c_str());
        }

        bool KeyDown(int32_t key)
        {
            return InputLegacyModule::Input::GetKeyDown(KeyCode(key));
        }
    }

    void NetworkManagerHUD::_ctor()
    {
        m_PanelShown = true;
    }

    void NetworkManagerHUD::Awake()
    {
        // The HUD must sit on the manager's own game object: the lookup goes no further, and the
        // other methods rely on m_Manager having been found here.
        m_Manager = get_gameObject()->GetComponent<NetworkManager>();
    }

    bool NetworkManagerHUD::HasConnectionAttempt()
    {
        NetworkClient* client = m_Manager->get_Client();
        // A connection whose id is -1 does not count as an attempt. The two null tests come first
        // because the client, or its connection, may not exist yet.
        return client != nullptr && client->get_Connection() != nullptr && client->get_Connection()->ConnectionId != -1;
    }

    void NetworkManagerHUD::HandleShortcuts()
    {
        // Hiding the panel turns off the shortcuts as well as the drawing.
        if (!m_PanelShown)
            return;
        // Both flags are read before any key is handled, so a server started below is not stopped
        // by the stop key in the same call: serving is still false there.
        const bool connected = m_Manager->HasConnectedClient();
        const bool serving = NetworkServer::get_IsActive();
        if (!connected && !serving && !Object::op_Implicit(m_Manager->get_Matchmaker()))
        {
            // Only the server and host keys depend on the platform. The client key below works
            // everywhere, matching the buttons in DrawStartArea.
            if (NetworkEnvironment::Platform() != kUnavailablePlatform)
            {
                if (KeyDown(kKeyServer))
                    m_Manager->LaunchServer();
                if (KeyDown(kKeyHost))
                    m_Manager->LaunchHost();
            }
            if (KeyDown(kKeyClient))
                m_Manager->LaunchClient();
        }
        if (serving && KeyDown(kKeyStop))
        {
            // An active server together with a connected client is treated as a host, so both
            // sides are stopped; otherwise only the server is.
            if (connected)
                m_Manager->HaltHost();
            else
                m_Manager->HaltServer();
        }
    }

    void NetworkManagerHUD::DrawPanel()
    {
        if (!m_PanelShown)
            return;
        // With both panel offsets at 0 the first control lands at (10, 40).
        const float x = float(m_PanelOffsetX + 10);
        float y = float(m_PanelOffsetY + 40);
        const bool connected = m_Manager->HasConnectedClient();
        const bool serving = NetworkServer::get_IsActive();
        const bool attempt = HasConnectionAttempt();
        if (!connected && !serving && !Object::op_Implicit(m_Manager->get_Matchmaker()))
        {
            // While connecting, the label and the cancel button are the whole panel; the return
            // keeps everything below from being drawn.
            if (attempt)
            {
                const std::string label = "Connecting to " + NetTextOf(m_Manager->get_ServerAddress()) + ":" +
                    std::to_string(m_Manager->get_ServerPort()) + "..";
                GUI::Label(At(x, y, 200), Text(label));
                if (GUI::Button(At(x, y + kRow, 200), Text("Cancel Connection Attempt")))
                    m_Manager->HaltClient();
                return;
            }
            y = DrawStartArea(x, y);
        }
        else
        {
            y = DrawStatusArea(x, y);
        }
        if (connected && !ClientScene::get_isClientReady())
        {
            if (GUI::Button(At(x, y, 200), Text("Client Ready")))
            {
                ClientScene::BecomeReady(m_Manager->get_Client()->get_Connection());
                // Asks for player 0 only when no local player slot exists, so becoming ready again
                // does not request a second one.
                if (ClientScene::get_localPlayerSlots()->get_Count() == 0)
                    ClientScene::RequestAddPlayer(0);
            }
            y += kRow;
        }
        if (serving || connected)
        {
            if (GUI::Button(At(x, y, 200), Text("Stop (X)")))
                m_Manager->HaltHost();
            y += kRow;
        }
        // The attempt is tested again because the early return above is skipped while a matchmaker
        // is enabled. The matchmaking area thus appears only when nothing is running or
        // connecting.
        if (attempt || serving || connected)
            return;
        DrawMatchmakingArea(x, y + 10);
    }

    // Returns the first free y below the buttons. From y = 40 the rows are at 40, 64 and 88 and
    // the result is 112; on the unavailable platform the host row is missing and the result is 88.
    float NetworkManagerHUD::DrawStartArea(float x, float y)
    {
        const bool unavailable = NetworkEnvironment::Platform() == kUnavailablePlatform;
        if (!unavailable)
        {
            if (GUI::Button(At(x, y, 200), Text("LAN Host(H)")))
                m_Manager->LaunchHost();
            y += kRow;
        }
        if (GUI::Button(At(x, y, 105), Text("LAN Client(C)")))
            m_Manager->LaunchClient();
        // The field returns the edited text on each pass, so it must be stored back or typing
        // would be lost. The client button above runs first and therefore uses the address stored
        // by an earlier pass.
        m_Manager->set_ServerAddress(GUI::TextField(At(x + 100, y, 95), m_Manager->get_ServerAddress()));
        y += kRow;
        if (unavailable)
            GUI::Box(At(x, y, 200, 25), Text("(  No server or host on this platform )"));
        else if (GUI::Button(At(x, y, 200), Text("LAN Server Only(S)")))
            m_Manager->LaunchServer();
        return y + kRow;
    }

    // The two tests are independent: a host gets both lines and y grows by 48, while an enabled
    // matchmaker with nothing running gets neither and y comes back unchanged.
    float NetworkManagerHUD::DrawStatusArea(float x, float y)
    {
        if (NetworkServer::get_IsActive())
        {
            std::string label = "Server: port=" + std::to_string(m_Manager->get_ServerPort());
            if (m_Manager->get_WebSocketMode())
                label += " (Using WebSockets)";
            GUI::Label(At(x, y, 300), Text(label));
            y += kRow;
        }
        if (m_Manager->HasConnectedClient())
        {
            const std::string label = "Client: address=" + NetTextOf(m_Manager->get_ServerAddress()) +
                " port=" + std::to_string(m_Manager->get_ServerPort());
            GUI::Label(At(x, y, 300), Text(label));
            y += kRow;
        }
        return y;
    }

    void NetworkManagerHUD::DrawMatchmakingArea(float x, float y)
    {
        if (NetworkEnvironment::Platform() == kUnavailablePlatform)
        {
            GUI::Box(At(x - 5, y, 220, 25), Text("(Matchmaking is not available on this platform)"));
            return;
        }
        Match::MatchmakingClient* matchmaker = m_Manager->get_Matchmaker();
        if (!Object::op_Implicit(matchmaker))
        {
            if (GUI::Button(At(x, y, 200), Text("Enable Match Maker")))
                m_Manager->EnableMatchmaker();
            return;
        }
        // Once a match is set the menu disappears, and the service controls below move up to take
        // its place.
        if (m_Manager->get_CurrentMatch() == nullptr)
            y = DrawMatchMenu(x, y);
        if (GUI::Button(At(x, y, 200), Text("Change Match Service")))
            m_MatchServerChoicesShown = !m_MatchServerChoicesShown;
        if (m_MatchServerChoicesShown)
        {
            const struct
            {
                const char* label;
                const char* host;
                int32_t port;
                bool secure;
            } choices[] = {{"Local", kLocalServiceHost, 1337, false},
                {"Default", NetworkManager::kLocalHostName, NetworkManager::kSecureMatchServicePort, true},
                {"Second", kSecondServiceHost, NetworkManager::kSecureMatchServicePort, true}};
            for (const auto& choice : choices)
            {
                // Moving down before drawing leaves y on the last row drawn, so the single step
                // after the loop is right whether the choices are open or closed.
                y += kRow;
                if (GUI::Button(At(x, y, 100), Text(choice.label)))
                {
                    m_Manager->SetMatchService(Text(choice.host), choice.port, choice.secure);
                    // Picking a service closes the choices from the next pass on; the rest of the
                    // loop still draws its buttons in this one.
                    m_MatchServerChoicesShown = false;
                }
            }
        }
        y += kRow;
        // The service may have been disabled by a click above.
        matchmaker = m_Manager->get_Matchmaker();
        const std::string service = Object::op_Implicit(matchmaker) ? NetTextOf(matchmaker->get_baseUri()) : "";
        GUI::Label(At(x, y, 300), Text("MM Uri: " + service));
        y += kRow;
        if (GUI::Button(At(x, y, 200), Text("Disable Match Maker")))
            m_Manager->DisableMatchmaker();
    }

    // Shows one of two pages and returns the first free y below it. With three listed matches the
    // join buttons take 72, the back button follows and the result is y + 96. The create and find
    // page returns y + 82, including its extra gap of 10.
    float NetworkManagerHUD::DrawMatchMenu(float x, float y)
    {
        Match::MatchmakingClient* matchmaker = m_Manager->get_Matchmaker();
        Match::MatchListingList* listed = m_Manager->get_ListedMatches();
        if (listed != nullptr)
        {
            for (int32_t i = 0; i < listed->get_Count(); ++i)
            {
                Match::MatchListing* match = listed->get_Item(i);
                if (GUI::Button(At(x, y, 200), Text("Join Match:" + NetTextOf(match->name))))
                {
                    m_Manager->RoomName = match->name;
                    matchmaker->JoinMatch(match->networkId, Text(""), Text(""), Text(""), 0, 0,
                        m_Manager->MatchJoinCallback());
                }
                y += kRow;
            }
            // Clearing the list is what leads back: the next pass finds null and draws the create
            // and find page. The button is there even when the list is empty.
            if (GUI::Button(At(x, y, 200), Text("Back to Match Menu")))
                m_Manager->set_ListedMatches(nullptr);
            return y + kRow;
        }
        // Uses the room name stored by an earlier pass, because the text field that updates it is
        // drawn further down.
        if (GUI::Button(At(x, y, 200), Text("Create Internet Match")))
            matchmaker->CreateMatch(m_Manager->RoomName, m_Manager->RoomSize, true, Text(""), Text(""), Text(""), 0, 0,
                m_Manager->MatchCreateCallback());
        y += kRow;
        GUI::Label(At(x, y, 100), Text("Room Name:"));
        m_Manager->RoomName = GUI::TextField(At(x + 100, y, 100), m_Manager->RoomName);
        y += kRow + 10;
        if (GUI::Button(At(x, y, 200), Text("Find Internet Match")))
            matchmaker->ListMatches(0, 20, Text(""), false, 0, 0, m_Manager->MatchListCallback());
        return y + kRow;
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::Networking::NetworkManagerHUD, LudexEngine::MonoBehaviour)
{
    // Only the shown flag and the two offsets are marked SerializeField. The manager reference is
    // not, as Awake looks it up again, and neither is the open or closed state of the service
    // choices. A renamed member must be renamed in this table too.
    OSTREL_FIELD(m_Manager, Private)
    OSTREL_FIELD(m_PanelShown, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PanelOffsetX, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PanelOffsetY, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MatchServerChoicesShown, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Manager, get_PanelShown, set_PanelShown, get_PanelOffsetX, set_PanelOffsetX, get_PanelOffsetY,
        set_PanelOffsetY, get_MatchServerChoicesShown, set_MatchServerChoicesShown, Awake, Update, OnGUI,
        HandleShortcuts, DrawPanel)
}
// clang-format on

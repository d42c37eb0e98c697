// A ready-made immediate-mode panel for a NetworkManager on the same object: buttons that start a
// host, client or server, the address field, status lines, the client-ready and stop buttons, the
// matchmaking menu, and the S, H, C and X shortcuts. It keeps no network state of its own.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine::Networking
{
    struct NetworkManager;

    struct NetworkManagerHUD : MonoBehaviour
    {
        static constexpr int32_t kUnavailablePlatform = 17;
        // The matchmaking service choices; none leaves this machine.
        static constexpr const char* kLocalServiceHost = "localhost";
        static constexpr const char* kSecondServiceHost = "127.0.0.1";

        ostrel::Ref<NetworkManager> m_Manager;
        bool m_PanelShown;
        int32_t m_PanelOffsetX;
        int32_t m_PanelOffsetY;
        bool m_MatchServerChoicesShown;

        void _ctor();

        NetworkManager* get_Manager() { return m_Manager; }
        bool get_PanelShown() { return m_PanelShown; }
        void set_PanelShown(bool value) { m_PanelShown = value; }
        int32_t get_PanelOffsetX() { return m_PanelOffsetX; }
        void set_PanelOffsetX(int32_t value) { m_PanelOffsetX = value; }
        int32_t get_PanelOffsetY() { return m_PanelOffsetY; }
        void set_PanelOffsetY(int32_t value) { m_PanelOffsetY = value; }
        bool get_MatchServerChoicesShown() { return m_MatchServerChoicesShown; }
        void set_MatchServerChoicesShown(bool value) { m_MatchServerChoicesShown = value; }

        void Awake();
        void Update() { HandleShortcuts(); }
        void OnGUI() { DrawPanel(); }
        void HandleShortcuts();
        void DrawPanel();

    private:
        bool HasConnectionAttempt();
        // Each returns the next row's y.
        float DrawStartArea(float x, float y);
        float DrawStatusArea(float x, float y);
        void DrawMatchmakingArea(float x, float y);
        float DrawMatchMenu(float x, float y);
    };
}

// Finds peers on the local network without a server address: one side broadcasts a short UTF-16
// text at an interval on the discovery port, the other listens there and keeps the last broadcast
// of each sender. With AdvertiseManager the text names the manager's address and port, and the
// panel joins a discovered server.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/NetworkTransport.h"

namespace LudexEngine::Networking
{
    struct NetworkManager;

    struct BroadcastResult
    {
        ostrel::Ref<System::String> SenderAddress;
        ostrel::Ref<ByteArray> Payload;  // exactly the bytes received
    };

    typedef System::Collections::Generic::Dictionary<System::String*, BroadcastResult> BroadcastResultTable;

    // A manager advertisement split into its address and port; valid only when it had three fields,
    // the marker first, and a decimal port.
    struct AdvertisedServer
    {
        bool valid;
        ostrel::Ref<System::String> address;
        int32_t port;
    };

    struct NetworkDiscovery : MonoBehaviour
    {
        static constexpr int32_t kBufferSize = 1024;
        static constexpr int32_t kDefaultKey = 7341;
        static constexpr const char* kMarker = "NetworkManager";

        int32_t m_DiscoveryPort;
        int32_t m_DiscoveryKey;
        int32_t m_DiscoveryVersion;
        int32_t m_DiscoverySubVersion;
        int32_t m_BroadcastIntervalMs;
        bool m_AdvertiseManager;
        ostrel::Ref<System::String> m_BroadcastText;
        bool m_DiscoveryPanelShown;
        int32_t m_PanelOffsetX;
        int32_t m_PanelOffsetY;
        int32_t m_DiscoveryHostId;
        bool m_DiscoveryRunning;
        bool m_IsBroadcaster;
        bool m_IsListener;
        ostrel::Ref<ByteArray> m_OutgoingBytes;
        ostrel::Ref<ByteArray> m_IncomingBuffer;
        ostrel::Ref<HostTopology> m_DiscoveryTopology;
        ostrel::Ref<BroadcastResultTable> m_ReceivedBroadcasts;

        void _ctor();

        int32_t get_DiscoveryPort() { return m_DiscoveryPort; }
        void set_DiscoveryPort(int32_t value) { m_DiscoveryPort = value; }
        int32_t get_DiscoveryKey() { return m_DiscoveryKey; }
        void set_DiscoveryKey(int32_t value) { m_DiscoveryKey = value; }
        int32_t get_DiscoveryVersion() { return m_DiscoveryVersion; }
        void set_DiscoveryVersion(int32_t value) { m_DiscoveryVersion = value; }
        int32_t get_DiscoverySubVersion() { return m_DiscoverySubVersion; }
        void set_DiscoverySubVersion(int32_t value) { m_DiscoverySubVersion = value; }
        int32_t get_BroadcastIntervalMs() { return m_BroadcastIntervalMs; }
        void set_BroadcastIntervalMs(int32_t value) { m_BroadcastIntervalMs = value; }
        bool get_AdvertiseManager() { return m_AdvertiseManager; }
        void set_AdvertiseManager(bool value) { m_AdvertiseManager = value; }
        System::String* get_BroadcastText() { return m_BroadcastText; }
        // Also encodes the text; a warning when the manager's advertisement replaces it.
        void set_BroadcastText(System::String* value);
        bool get_DiscoveryPanelShown() { return m_DiscoveryPanelShown; }
        void set_DiscoveryPanelShown(bool value) { m_DiscoveryPanelShown = value; }
        int32_t get_PanelOffsetX() { return m_PanelOffsetX; }
        void set_PanelOffsetX(int32_t value) { m_PanelOffsetX = value; }
        int32_t get_PanelOffsetY() { return m_PanelOffsetY; }
        void set_PanelOffsetY(int32_t value) { m_PanelOffsetY = value; }
        int32_t get_DiscoveryHostId() { return m_DiscoveryHostId; }
        void set_DiscoveryHostId(int32_t value) { m_DiscoveryHostId = value; }
        bool get_DiscoveryRunning() { return m_DiscoveryRunning; }
        void set_DiscoveryRunning(bool value) { m_DiscoveryRunning = value; }
        bool get_IsBroadcaster() { return m_IsBroadcaster; }
        void set_IsBroadcaster(bool value) { m_IsBroadcaster = value; }
        bool get_IsListener() { return m_IsListener; }
        void set_IsListener(bool value) { m_IsListener = value; }
        ByteArray* get_OutgoingBytes() { return m_OutgoingBytes; }
        ByteArray* get_IncomingBuffer() { return m_IncomingBuffer; }
        BroadcastResultTable* get_ReceivedBroadcasts() { return m_ReceivedBroadcasts; }

        bool Setup();
        bool StartBroadcasting();
        bool StartListening();
        void StopDiscovery();
        // Drains the listener's broadcasts; a broadcaster ignores its events.
        void PollBroadcasts();
        void Release();
        void Update() { PollBroadcasts(); }
        void OnDestroy() { Release(); }
        void OnGUI() { DrawPanel(); }
        void DrawPanel();

        OSTREL_DISPATCH(OnBroadcastReceived)
        void OnBroadcastReceivedImpl(System::String*, System::String*) {}

        // Two bytes per UTF-16 unit, low byte first, nothing else; an odd last byte is dropped.
        static ByteArray* TextToBytes(System::String* text);
        static System::String* BytesToText(ByteArray* bytes);
        static System::String* AdvertisementText(NetworkManager* manager);
        static AdvertisedServer ParseAdvertisement(System::String* text);
        // The panel's click on a discovered sender: starts a client against an advertised server
        // when there is a manager without a client.
        bool JoinAdvertisedServer(const BroadcastResult& result);
    };
}

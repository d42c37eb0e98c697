// The scripts' side of the low-level transport as far as the package uses it: the connection
// configuration with its channels, the host topology, the simulator settings and the static
// entry points, each forwarding to the native transport.
#pragma once

#include <string>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    struct AsyncOperation;
}

namespace LudexEngine::Networking
{
    typedef ostrel::Array<uint8_t> ByteArray;

    // One channel's quality-of-service kind (0 unreliable to 10 reliable fragmented sequenced).
    struct ChannelQos : System::Object
    {
        int32_t m_Type;

        void _ctor() { m_Type = 0; }
        void _ctor(int32_t type) { m_Type = type; }
        int32_t get_QOS() { return m_Type; }
    };

    typedef System::Collections::Generic::List<ChannelQos*> ChannelList;

    struct ConnectionConfig : System::Object
    {
        static const int32_t kMaxChannels = 256;

        uint16_t m_PacketSize;
        uint16_t m_FragmentSize;
        uint32_t m_MinUpdateTimeout;
        bool m_UsePlatformSpecificProtocols;
        ostrel::Ref<ChannelList> m_Channels;

        void _ctor();
        // The new channel's index; past 256 channels an argument-out-of-range error.
        uint8_t AddChannel(int32_t type);
        int32_t get_ChannelCount() { return m_Channels->get_Count(); }
        ChannelList* get_Channels() { return m_Channels; }
        int32_t GetChannel(int32_t index) { return m_Channels->get_Item(index)->m_Type; }
        uint16_t get_PacketSize() { return m_PacketSize; }
        void set_PacketSize(uint16_t value) { m_PacketSize = value; }
        uint16_t get_FragmentSize() { return m_FragmentSize; }
        void set_FragmentSize(uint16_t value) { m_FragmentSize = value; }
        uint32_t get_MinUpdateTimeout() { return m_MinUpdateTimeout; }
        // 0 raises an argument-out-of-range error.
        void set_MinUpdateTimeout(uint32_t value);
        bool get_UsePlatformSpecificProtocols() { return m_UsePlatformSpecificProtocols; }
        // True on a platform other than 25 raises an argument-out-of-range error and keeps the flag.
        void set_UsePlatformSpecificProtocols(bool value);
    };

    struct HostTopology : System::Object
    {
        ostrel::Ref<ConnectionConfig> m_DefConfig;
        int32_t m_MaxDefConnections;

        // No configuration raises an argument-null error; a count not in 1..65534 an out-of-range one.
        void _ctor(ConnectionConfig* defaultConfig, int32_t maxDefaultConnections);
        ConnectionConfig* get_DefaultConfig() { return m_DefConfig; }
        int32_t get_MaxDefaultConnections() { return m_MaxDefConnections; }
    };

    // Transport-wide settings, read once when the transport starts.
    struct GlobalConfig : System::Object
    {
        uint32_t m_ThreadAwakeTimeout;
        int32_t m_ReactorModel;
        uint16_t m_ReactorMaximumReceivedMessages;
        uint16_t m_ReactorMaximumSentMessages;
        uint16_t m_MaxPacketSize;
        uint16_t m_MaxHosts;
        uint8_t m_ThreadPoolSize;
        uint32_t m_MinTimerTimeout;
        uint32_t m_MaxTimerTimeout;
        uint32_t m_MinNetSimulatorTimeout;
        uint32_t m_MaxNetSimulatorTimeout;

        void _ctor();
        uint32_t get_ThreadAwakeTimeout() { return m_ThreadAwakeTimeout; }
        // 0 raises an argument-out-of-range error.
        void set_ThreadAwakeTimeout(uint32_t value);
    };

    struct ConnectionSimulatorConfig : System::Object
    {
        int32_t m_OutMinDelay;
        int32_t m_OutAvgDelay;
        int32_t m_InMinDelay;
        int32_t m_InAvgDelay;
        float m_PacketLossPercentage;

        void _ctor(int32_t outMinDelay, int32_t outAvgDelay, int32_t inMinDelay, int32_t inAvgDelay,
            float packetLossPercentage);
    };

    // What the engine answers about the platform, the time and its scenes; tests put their own
    // sources in.
    struct NetworkEnvironment : System::Object
    {
        static inline float (*s_RealtimeSource)() = nullptr;
        static inline float (*s_GameTimeSource)() = nullptr;
        static inline int32_t (*s_PlatformSource)() = nullptr;
        static inline bool (*s_PlayingSource)() = nullptr;
        static inline System::String* (*s_LoadedSceneSource)() = nullptr;
        static inline AsyncOperation* (*s_SceneLoader)(System::String* sceneName) = nullptr;

        static float Realtime();
        static float GameTime();
        static int32_t Platform();
        static bool IsPlaying();
        // The name of the first of the engine's loaded scenes.
        static System::String* LoadedSceneName();
        static AsyncOperation* LoadSceneAsync(System::String* sceneName);
    };

    // The kinds of event a receive gives.
    struct NetworkEventType : System::Object
    {
        static constexpr int32_t DataEvent = 0;
        static constexpr int32_t ConnectEvent = 1;
        static constexpr int32_t DisconnectEvent = 2;
        static constexpr int32_t Nothing = 3;
        static constexpr int32_t BroadcastEvent = 4;
    };

    // Error bytes the package looks at.
    struct NetworkError : System::Object
    {
        static constexpr uint8_t Ok = 0;
        static constexpr uint8_t NoResources = 4;
        static constexpr uint8_t Timeout = 6;
        static constexpr uint8_t DnsFailure = 11;
    };

    // The transport's name of an error byte ("Ok", "WrongHost", ...); a number past the last name in decimal.
    std::string TransportErrorName(int32_t error);

    // Static entry points; transport failures come back in the error byte, never as exceptions.
    struct NetworkTransport : System::Object
    {
        static void Init();
        // A thread pool size of 0 or 255 raises an argument-out-of-range error; above 1 it warns; 1 is used.
        static void Init(GlobalConfig* config);
        static void Shutdown();
        static bool IsStarted();
        static int32_t AddHost(HostTopology* topology, int32_t port, System::String* ip);
        static int32_t AddHostWithSimulator(HostTopology* topology, int32_t minTimeout, int32_t maxTimeout,
            int32_t port);
        static int32_t AddWebsocketHost(HostTopology* topology, int32_t port, System::String* ip);
        static bool RemoveHost(int32_t hostId);
        static int32_t Connect(int32_t hostId, System::String* address, int32_t port, int32_t exceptionConnectionId,
            uint8_t& error);
        static int32_t ConnectWithSimulator(int32_t hostId, System::String* address, int32_t port,
            int32_t exceptionConnectionId, uint8_t& error, ConnectionSimulatorConfig* config);
        static void ConnectAsNetworkHost(int32_t hostId, System::String* address, int32_t port, uint64_t network,
            uint64_t source, uint16_t node, uint8_t& error);
        static int32_t ConnectToNetworkPeer(int32_t hostId, System::String* address, int32_t port,
            int32_t exceptionConnectionId, int32_t relaySlotId, uint64_t network, uint64_t source, uint16_t node,
            uint8_t& error);
        static bool Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error);
        // A size past the array's length is refused with WrongOperation (8).
        static bool Send(int32_t hostId, int32_t connectionId, int32_t channelId, ByteArray* buffer, int32_t size,
            uint8_t& error);
        static int32_t Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId, ByteArray* buffer,
            int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
        static int32_t ReceiveFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId, ByteArray* buffer,
            int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
        static int32_t ReceiveRelayEventFromHost(int32_t hostId, uint8_t& error);
        static int32_t GetCurrentRTT(int32_t hostId, int32_t connectionId, uint8_t& error);
        static System::String* GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t& port, uint64_t& network,
            uint16_t& dstNode, uint8_t& error);
        static void SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
            uint8_t& error);
        static bool StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
            int32_t subversion, ByteArray* buffer, int32_t size, int32_t timeout, uint8_t& error);
        static void StopBroadcastDiscovery();
        static System::String* GetBroadcastConnectionInfo(int32_t hostId, int32_t& port, uint8_t& error);
        static void GetBroadcastConnectionMessage(int32_t hostId, ByteArray* buffer, int32_t bufferSize,
            int32_t& receivedSize, uint8_t& error);
        static void SetPacketStat(int32_t direction, int32_t packetStatId, int32_t numMsgs, int32_t numBytes);
    };
}

// The scripts' side of the low-level transport as far as the package uses it: the connection
// configuration with its channels, the host topology, the simulator settings and the static
// entry points, each forwarding to the native transport.
#pragma once

#include <string>

#include "Managed/Corlib/CorlibCollections.h"
#include "Managed/Corlib/CorlibNet.h"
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
        // A copy of another channel's kind; a null source raises NullReferenceException.
        void _ctor(ChannelQos* source);
        int32_t get_QOS() { return m_Type; }
    };

    typedef System::Collections::Generic::List<ChannelQos*> ChannelList;
    // Channel ids that deliver in one order.
    typedef System::Collections::Generic::List<uint8_t> SharedOrderGroup;
    typedef System::Collections::Generic::List<SharedOrderGroup*> SharedOrderGroupList;
    typedef System::Collections::ObjectModel::ReadOnlyCollection<uint8_t> SharedOrderGroupView;

// The plain settings of a connection configuration: type, name, managed default. Written as they
// come; the native side checks them when a host is opened.
#define LUDEX_CONNECTION_SETTINGS(X) \
    X(uint16_t, FragmentSize, 500) \
    X(uint32_t, ResendTimeout, 1200) \
    X(uint32_t, DisconnectTimeout, 2000) \
    X(uint32_t, ConnectTimeout, 2000) \
    X(uint32_t, PingTimeout, 500) \
    X(uint32_t, ReducedPingTimeout, 100) \
    X(uint32_t, AllCostTimeout, 20) \
    X(uint8_t, NetworkDropThreshold, 5) \
    X(uint8_t, OverflowDropThreshold, 5) \
    X(uint8_t, MaxConnectionAttempt, 10) \
    X(uint32_t, AckDelay, 33) \
    X(uint32_t, SendDelay, 10) \
    X(uint16_t, MaxCombinedReliableMessageSize, 100) \
    X(uint16_t, MaxCombinedReliableMessageCount, 10) \
    X(uint16_t, MaxSentMessageQueueSize, 512) \
    X(int32_t, AcksType, 1) \
    X(uint32_t, InitialBandwidth, 0) \
    X(float, BandwidthPeakFactor, 2.0f) \
    X(uint16_t, WebSocketReceiveBufferMaxSize, 0) \
    X(uint32_t, UdpSocketReceiveBufferMaxSize, 0)

    struct ConnectionConfig : System::Object
    {
        static const int32_t kMaxChannels = 256;
        // The kinds that may share order.
        static const int32_t kQosUnreliable = 0;
        static const int32_t kQosReliable = 3;

        uint16_t m_PacketSize;
        uint32_t m_MinUpdateTimeout;
        bool m_UsePlatformSpecificProtocols;
        // clang-format off
#define LUDEX_CONNECTION_FIELD(type, name, value) type m_##name;
        LUDEX_CONNECTION_SETTINGS(LUDEX_CONNECTION_FIELD)
#undef LUDEX_CONNECTION_FIELD
        ostrel::Ref<System::String> m_SSLCertFilePath;
        ostrel::Ref<System::String> m_SSLPrivateKeyFilePath;
        ostrel::Ref<System::String> m_SSLCAFilePath;
        ostrel::Ref<ChannelList> m_Channels;
        ostrel::Ref<SharedOrderGroupList> m_SharedOrderChannels;

        void _ctor();
        // Every setting; the channels as new entries; the same shared-order groups (not copies); a
        // source bandwidth of 0 becomes PacketSize * 1000 / MinUpdateTimeout. No source raises a
        // null-reference error.
        void _ctor(ConnectionConfig* source);
        // The new channel's index; past 256 channels, or a kind above 10, an argument-out-of-range error.
        uint8_t AddChannel(int32_t type);
        int32_t get_ChannelCount() { return m_Channels->get_Count(); }
        ChannelList* get_Channels() { return m_Channels; }
        // An index past the channels raises an argument-out-of-range error.
        int32_t GetChannel(uint8_t index);
        // Makes the channels deliver in one order. No list raises an argument-null error; an empty
        // list, an id past the channels, a channel neither unreliable nor reliable, or one already in
        // a group (or named twice) an argument-out-of-range error, and no group is added.
        void MakeChannelsSharedOrder(SharedOrderGroup* channelIndices);
        int32_t get_SharedOrderChannelCount() { return m_SharedOrderChannels->get_Count(); }
        // A view of the group; an index past the groups raises an argument-out-of-range error.
        SharedOrderGroupView* GetSharedOrderChannels(uint8_t index);
        uint16_t get_PacketSize() { return m_PacketSize; }
        void set_PacketSize(uint16_t value) { m_PacketSize = value; }
        uint32_t get_MinUpdateTimeout() { return m_MinUpdateTimeout; }
        // 0 raises an argument-out-of-range error.
        void set_MinUpdateTimeout(uint32_t value);
        bool get_UsePlatformSpecificProtocols() { return m_UsePlatformSpecificProtocols; }
        // True on a platform other than 25 raises an argument-out-of-range error and keeps the flag.
        void set_UsePlatformSpecificProtocols(bool value);
#define LUDEX_CONNECTION_ACCESSORS(type, name, value) \
    type get_##name() { return m_##name; } \
    void set_##name(type v) { m_##name = v; }
        LUDEX_CONNECTION_SETTINGS(LUDEX_CONNECTION_ACCESSORS)
#undef LUDEX_CONNECTION_ACCESSORS
        System::String* get_SSLCertFilePath() { return m_SSLCertFilePath; }
        void set_SSLCertFilePath(System::String* value) { m_SSLCertFilePath = value; }
        System::String* get_SSLPrivateKeyFilePath() { return m_SSLPrivateKeyFilePath; }
        void set_SSLPrivateKeyFilePath(System::String* value) { m_SSLPrivateKeyFilePath = value; }
        System::String* get_SSLCAFilePath() { return m_SSLCAFilePath; }
        void set_SSLCAFilePath(System::String* value) { m_SSLCAFilePath = value; }

        // Below 128 bytes a packet, a fragment size not below the packet size - 128, or 256 channels
        // raise an argument-out-of-range error; no configuration a null-reference error.
        static void Validate(ConnectionConfig* config);
        // clang-format on

    private:
        bool InSharedOrderGroup(uint8_t channel);
    };

    typedef System::Collections::Generic::List<ConnectionConfig*> ConnectionConfigList;

    struct HostTopology : System::Object
    {
        ostrel::Ref<ConnectionConfig> m_DefConfig;
        int32_t m_MaxDefConnections;
        ostrel::Ref<ConnectionConfigList> m_SpecialConnections;
        uint16_t m_ReceivedMessagePoolSize;
        uint16_t m_SentMessagePoolSize;
        float m_MessagePoolSizeGrowthFactor;

        // No configuration raises an argument-null error; a count not in 1..65534 an out-of-range one;
        // the configuration is validated and kept as a private copy.
        void _ctor(ConnectionConfig* defaultConfig, int32_t maxDefaultConnections);
        ConnectionConfig* get_DefaultConfig() { return m_DefConfig; }
        int32_t get_MaxDefaultConnections() { return m_MaxDefConnections; }
        // The new count, which is the special configuration's id.
        uint16_t AddSpecialConnectionConfig(ConnectionConfig* config);
        int32_t get_SpecialConnectionConfigsCount() { return m_SpecialConnections->get_Count(); }
        ConnectionConfigList* get_SpecialConnectionConfigs() { return m_SpecialConnections; }
        // Counted from 1; 0 or past the count raises an argument error.
        ConnectionConfig* GetSpecialConnectionConfig(int32_t i);
        uint16_t get_ReceivedMessagePoolSize() { return m_ReceivedMessagePoolSize; }
        void set_ReceivedMessagePoolSize(uint16_t value) { m_ReceivedMessagePoolSize = value; }
        uint16_t get_SentMessagePoolSize() { return m_SentMessagePoolSize; }
        void set_SentMessagePoolSize(uint16_t value) { m_SentMessagePoolSize = value; }
        float get_MessagePoolSizeGrowthFactor() { return m_MessagePoolSizeGrowthFactor; }
        void set_MessagePoolSizeGrowthFactor(float value) { m_MessagePoolSizeGrowthFactor = value; }
    };

    // Called on the transport's I/O thread when a host has an event to receive.
    struct NetworkEventAvailableCallback : System::MulticastDelegate
    {
        void Invoke(int32_t hostId) { ostrel::InvokeDelegate<void>(this, hostId); }
        OSTREL_DELEGATE_ASYNC
    };

    // Called on the transport's I/O thread when a connection refused a send has room again.
    struct ConnectionReadyForSendCallback : System::MulticastDelegate
    {
        void Invoke(int32_t hostId, int32_t connectionId) { ostrel::InvokeDelegate<void>(this, hostId, connectionId); }
        OSTREL_DELEGATE_ASYNC
    };

    // Transport-wide settings, read once when the transport starts.
    struct GlobalConfig : System::Object
    {
        ostrel::Ref<ConnectionReadyForSendCallback> m_ConnectionReadyForSendCallback;
        ostrel::Ref<NetworkEventAvailableCallback> m_NetworkEventAvailableCallback;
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
        int32_t get_ReactorModel() { return m_ReactorModel; }
        uint16_t get_ReactorMaximumReceivedMessages() { return m_ReactorMaximumReceivedMessages; }
        uint16_t get_ReactorMaximumSentMessages() { return m_ReactorMaximumSentMessages; }
        uint16_t get_MaxPacketSize() { return m_MaxPacketSize; }
        uint16_t get_MaxHosts() { return m_MaxHosts; }
        uint8_t get_ThreadPoolSize() { return m_ThreadPoolSize; }
        uint32_t get_MinTimerTimeout() { return m_MinTimerTimeout; }
        uint32_t get_MaxTimerTimeout() { return m_MaxTimerTimeout; }
        uint32_t get_MinNetSimulatorTimeout() { return m_MinNetSimulatorTimeout; }
        uint32_t get_MaxNetSimulatorTimeout() { return m_MaxNetSimulatorTimeout; }
        ConnectionReadyForSendCallback* get_ConnectionReadyForSend() { return m_ConnectionReadyForSendCallback; }
        void set_ConnectionReadyForSend(ConnectionReadyForSendCallback* value)
        {
            m_ConnectionReadyForSendCallback = value;
        }
        NetworkEventAvailableCallback* get_NetworkEventAvailable() { return m_NetworkEventAvailableCallback; }
        void set_NetworkEventAvailable(NetworkEventAvailableCallback* value)
        {
            m_NetworkEventAvailableCallback = value;
        }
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

    // The native records the transport reads a configuration from. Each wrapper owns one record, made
    // when it is constructed from its managed configuration; releasing it (Dispose, or when it is
    // collected) destroys the record once. A constructor that raises leaves its record to that release.
    struct ConnectionConfigInternal : System::Object
    {
        System::IntPtr m_Ptr;

        // No configuration raises a null-reference error; a refused packet size or SSL path an
        // argument-out-of-range error.
        void _ctor(ConnectionConfig* config);
        void Release();
        void Dispose();
        void Finalize() { Release(); }
    };

    struct HostTopologyInternal : System::Object
    {
        System::IntPtr m_Ptr;

        // No topology raises a null-reference error.
        void _ctor(HostTopology* topology);
        void Release();
        void Dispose();
        void Finalize() { Release(); }
    };

    struct ConnectionSimulatorConfigInternal : System::Object
    {
        System::IntPtr m_Ptr;

        // No configuration raises a null-reference error.
        void _ctor(ConnectionSimulatorConfig* config);
        void Release();
        void Dispose();
        void Finalize() { Release(); }
    };

    struct GlobalConfigInternal : System::Object
    {
        System::IntPtr m_Ptr;

        // No configuration raises a null-reference error; a thread pool size of 0 or 255 an
        // argument-out-of-range one; above 1 it warns; the record always gets 1.
        void _ctor(GlobalConfig* config);
        void Release();
        void Dispose();
        void Finalize() { Release(); }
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
        // The config's callbacks are handed over first; then a thread pool size of 0 or 255 raises an
        // argument-out-of-range error (the callbacks stay), above 1 it warns; 1 is used.
        static void Init(GlobalConfig* config);
        static void Shutdown();
        static bool IsStarted();
        static int32_t AddHost(HostTopology* topology, int32_t port, System::String* ip);
        static int32_t AddHostWithSimulator(HostTopology* topology, int32_t minTimeout, int32_t maxTimeout,
            int32_t port);
        static int32_t AddHostWithSimulator(HostTopology* topology, int32_t minTimeout, int32_t maxTimeout,
            int32_t port, System::String* ip);
        // A port a TCP listener answers on within 500 ms raises an invalid-operation error.
        static int32_t AddWebsocketHost(HostTopology* topology, int32_t port, System::String* ip);
        // A default or special configuration whose packet size is above the transport's maximum raises an
        // argument-out-of-range error naming it.
        static void CheckTopology(HostTopology* topology);
        static int32_t GetMaxPacketSize();
        // Connects to a secure-tunnel end point's socket address. The error byte is Ok before the checks;
        // no end point raises a null-reference error, an end point of another type or a malformed socket
        // address an argument error, before anything reaches the transport.
        static int32_t ConnectEndPoint(int32_t hostId, System::Net::EndPoint* endPoint, int32_t exceptionConnectionId,
            uint8_t& error);
        // A socket tunnel end point with a virtual port; no end point raises a null-reference error.
        static bool UsesPlatformProtocols(System::Net::EndPoint* endPoint);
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
        static int32_t ConnectToNetworkPeer(int32_t hostId, System::String* address, int32_t port,
            int32_t exceptionConnectionId, int32_t relaySlotId, uint64_t network, uint64_t source, uint16_t node,
            int32_t bytesPerSec, float bucketSizeFactor, uint8_t& error);
        static bool Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error);
        // No buffer raises a null-reference error; a size past the array's length is refused with
        // WrongOperation (8).
        static bool Send(int32_t hostId, int32_t connectionId, int32_t channelId, ByteArray* buffer, int32_t size,
            uint8_t& error);
        // The native send alone: no buffer or a size past it is the transport's error, not an exception.
        static bool SendWrapper(int32_t hostId, int32_t connectionId, int32_t channelId, ByteArray* buffer,
            int32_t size, uint8_t& error);
        static int32_t Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId, ByteArray* buffer,
            int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
        static int32_t ReceiveFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId, ByteArray* buffer,
            int32_t bufferSize, int32_t& receivedSize, uint8_t& error);
        static int32_t ReceiveRelayEventFromHost(int32_t hostId, uint8_t& error);
        static int32_t GetCurrentRTT(int32_t hostId, int32_t connectionId, uint8_t& error);
        static System::String* GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t& port, uint64_t& network,
            uint16_t& dstNode, uint8_t& error);
        // The same with the peer's address as an out parameter.
        static void GetConnectionInfo(int32_t hostId, int32_t connectionId, ostrel::Ref<System::String>& address,
            int32_t& port, uint64_t& network, uint16_t& dstNode, uint8_t& error);
        static void SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
            uint8_t& error);
        // A payload size of 0 or past the buffer raises an argument-out-of-range error; no buffer: no payload.
        static bool StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
            int32_t subversion, ByteArray* buffer, int32_t size, int32_t timeout, uint8_t& error);
        // The native start with a payload, unchecked: the size is clamped to the buffer.
        static bool StartBroadcastDiscoveryWithData(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
            int32_t subversion, ByteArray* buffer, int32_t size, int32_t timeout, uint8_t& error);
        static void StopBroadcastDiscovery();
        static System::String* GetBroadcastConnectionInfo(int32_t hostId, int32_t& port, uint8_t& error);
        // The same with the sender's address as an out parameter.
        static void GetBroadcastConnectionInfo(int32_t hostId, ostrel::Ref<System::String>& address, int32_t& port,
            uint8_t& error);
        static void GetBroadcastConnectionMessage(int32_t hostId, ByteArray* buffer, int32_t bufferSize,
            int32_t& receivedSize, uint8_t& error);
        static void SetPacketStat(int32_t direction, int32_t packetStatId, int32_t numMsgs, int32_t numBytes);
        // Does nothing on this platform, started or not.
        static void SetMulticastLock(bool enabled);
    };
}

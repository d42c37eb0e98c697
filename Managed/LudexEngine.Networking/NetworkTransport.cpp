// The transport's managed configuration and entry points over the native transport.
#include "Managed/LudexEngine.Networking/NetworkTransport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Modules/Oknet/Public/OknetModule.h"

namespace LudexEngine::Networking
{
    namespace
    {
        void ThrowOutOfRange(const std::string& message)
        {
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", message.c_str());
        }

        using System::String;
        using ErrorByte = uint8_t&;

#define LUDEX_NET_CALL(variable, member, signature, Sig) \
    OSTREL_ICALL(variable, "LudexEngine.Networking." member signature, Sig)
        // Connection configuration records.
        LUDEX_NET_CALL(s_ConfigCreate, "ConnectionConfigInternal::InternalCreate", "()", System::IntPtr())
        LUDEX_NET_CALL(s_ConfigDestroy, "ConnectionConfigInternal::InternalDestroy", "(System.IntPtr)",
            void(System::IntPtr))
        LUDEX_NET_CALL(s_ConfigAddChannel, "ConnectionConfigInternal::AddChannel", "(System.Int32)",
            uint8_t(ConnectionConfigInternal*, int32_t))
        LUDEX_NET_CALL(s_ConfigSetPacketSize, "ConnectionConfigInternal::SetPacketSize", "(System.UInt16)",
            bool(ConnectionConfigInternal*, uint16_t))
        LUDEX_NET_CALL(s_ConfigMakeChannelsSharedOrder, "ConnectionConfigInternal::MakeChannelsSharedOrder",
            "(System.Byte[])", bool(ConnectionConfigInternal*, ByteArray*))
        LUDEX_NET_CALL(s_ConfigSetCert, "ConnectionConfigInternal::SetSSLCertFilePath", "(System.String)",
            int32_t(ConnectionConfigInternal*, String*))
        LUDEX_NET_CALL(s_ConfigSetKey, "ConnectionConfigInternal::SetSSLPrivateKeyFilePath", "(System.String)",
            int32_t(ConnectionConfigInternal*, String*))
        LUDEX_NET_CALL(s_ConfigSetCA, "ConnectionConfigInternal::SetSSLCAFilePath", "(System.String)",
            int32_t(ConnectionConfigInternal*, String*))
#define LUDEX_CONNECTION_SETTER_CALL(type, name, signature) \
    LUDEX_NET_CALL(s_ConfigSet##name, "ConnectionConfigInternal::set_" #name, "(" signature ")", \
        void(ConnectionConfigInternal*, type))
        LUDEX_CONNECTION_SETTER_CALL(uint16_t, FragmentSize, "System.UInt16")
        LUDEX_CONNECTION_SETTER_CALL(uint32_t, ResendTimeout, "System.UInt32")
        LUDEX_CONNECTION_SETTER_CALL(uint32_t, DisconnectTimeout, "System.UInt32")
        LUDEX_CONNECTION_SETTER_CALL(uint32_t, ConnectTimeout, "System.UInt32")
        LUDEX_CONNECTION_SETTER_CALL(uint32_t, MinUpdateTimeout, "System.UInt32")
        LUDEX_CONNECTION_SETTER_CALL(uint32_t, PingTimeout, "System.UInt32")
        LUDEX_CONNECTION_SETTER_CALL(uint32_t, ReducedPingTimeout, "System.UInt32")
        LUDEX_CONNECTION_SETTER_CALL(uint32_t, AllCostTimeout, "System.UInt32")
        LUDEX_CONNECTION_SETTER_CALL(uint8_t, NetworkDropThreshold, "System.Byte")
        LUDEX_CONNECTION_SETTER_CALL(uint8_t, OverflowDropThreshold, "System.Byte")
        LUDEX_CONNECTION_SETTER_CALL(uint8_t, MaxConnectionAttempt, "System.Byte")
        LUDEX_CONNECTION_SETTER_CALL(uint32_t, AckDelay, "System.UInt32")
        LUDEX_CONNECTION_SETTER_CALL(uint32_t, SendDelay, "System.UInt32")
        LUDEX_CONNECTION_SETTER_CALL(uint16_t, MaxCombinedReliableMessageSize, "System.UInt16")
        LUDEX_CONNECTION_SETTER_CALL(uint16_t, MaxCombinedReliableMessageCount, "System.UInt16")
        LUDEX_CONNECTION_SETTER_CALL(uint16_t, MaxSentMessageQueueSize, "System.UInt16")
        LUDEX_CONNECTION_SETTER_CALL(uint8_t, AcksType, "System.Byte")
        LUDEX_CONNECTION_SETTER_CALL(bool, UsePlatformSpecificProtocols, "System.Boolean")
        LUDEX_CONNECTION_SETTER_CALL(uint32_t, InitialBandwidth, "System.UInt32")
        LUDEX_CONNECTION_SETTER_CALL(float, BandwidthPeakFactor, "System.Single")
        LUDEX_CONNECTION_SETTER_CALL(uint16_t, WebSocketReceiveBufferMaxSize, "System.UInt16")
        LUDEX_CONNECTION_SETTER_CALL(uint32_t, UdpSocketReceiveBufferMaxSize, "System.UInt32")
#undef LUDEX_CONNECTION_SETTER_CALL

        // Host topology records.
        LUDEX_NET_CALL(s_TopologyCreate, "HostTopologyInternal::InternalCreate",
            "(LudexEngine.Networking.ConnectionConfigInternal,System.Int32)",
            System::IntPtr(ConnectionConfigInternal*, int32_t))
        LUDEX_NET_CALL(s_TopologyDestroy, "HostTopologyInternal::InternalDestroy", "(System.IntPtr)",
            void(System::IntPtr))
        LUDEX_NET_CALL(s_TopologyAddSpecial, "HostTopologyInternal::AddSpecialConnectionConfig",
            "(LudexEngine.Networking.ConnectionConfigInternal)",
            uint16_t(HostTopologyInternal*, ConnectionConfigInternal*))
        LUDEX_NET_CALL(s_TopologySetReceivedPool, "HostTopologyInternal::set_ReceivedMessagePoolSize",
            "(System.UInt16)", void(HostTopologyInternal*, uint16_t))
        LUDEX_NET_CALL(s_TopologySetSentPool, "HostTopologyInternal::set_SentMessagePoolSize", "(System.UInt16)",
            void(HostTopologyInternal*, uint16_t))
        LUDEX_NET_CALL(s_TopologySetGrowth, "HostTopologyInternal::set_MessagePoolSizeGrowthFactor", "(System.Single)",
            void(HostTopologyInternal*, float))

        // Simulator records.
        LUDEX_NET_CALL(s_SimulatorCreate, "ConnectionSimulatorConfigInternal::InternalCreate",
            "(System.Int32,System.Int32,System.Int32,System.Int32,System.Single)",
            System::IntPtr(int32_t, int32_t, int32_t, int32_t, float))
        LUDEX_NET_CALL(s_SimulatorDestroy, "ConnectionSimulatorConfigInternal::InternalDestroy", "(System.IntPtr)",
            void(System::IntPtr))

        // Global configuration records.
        LUDEX_NET_CALL(s_GlobalCreate, "GlobalConfigInternal::InternalCreate", "()", System::IntPtr())
        LUDEX_NET_CALL(s_GlobalDestroy, "GlobalConfigInternal::InternalDestroy", "(System.IntPtr)",
            void(System::IntPtr))
#define LUDEX_GLOBAL_SETTER_CALL(type, name, signature) \
    LUDEX_NET_CALL(s_GlobalSet##name, "GlobalConfigInternal::set_" #name, "(" signature ")", \
        void(GlobalConfigInternal*, type))
        LUDEX_GLOBAL_SETTER_CALL(uint32_t, ThreadAwakeTimeout, "System.UInt32")
        LUDEX_GLOBAL_SETTER_CALL(uint8_t, ReactorModel, "System.Byte")
        LUDEX_GLOBAL_SETTER_CALL(uint16_t, ReactorMaximumReceivedMessages, "System.UInt16")
        LUDEX_GLOBAL_SETTER_CALL(uint16_t, ReactorMaximumSentMessages, "System.UInt16")
        LUDEX_GLOBAL_SETTER_CALL(uint16_t, MaxPacketSize, "System.UInt16")
        LUDEX_GLOBAL_SETTER_CALL(uint16_t, MaxHosts, "System.UInt16")
        LUDEX_GLOBAL_SETTER_CALL(uint8_t, ThreadPoolSize, "System.Byte")
        LUDEX_GLOBAL_SETTER_CALL(uint32_t, MinTimerTimeout, "System.UInt32")
        LUDEX_GLOBAL_SETTER_CALL(uint32_t, MaxTimerTimeout, "System.UInt32")
        LUDEX_GLOBAL_SETTER_CALL(uint32_t, MinNetSimulatorTimeout, "System.UInt32")
        LUDEX_GLOBAL_SETTER_CALL(uint32_t, MaxNetSimulatorTimeout, "System.UInt32")
#undef LUDEX_GLOBAL_SETTER_CALL

        // The transport's entry points.
        LUDEX_NET_CALL(s_InitializeClass, "NetworkTransport::InitializeClass", "()", void())
        LUDEX_NET_CALL(s_InitializeClassWithConfig, "NetworkTransport::InitializeClassWithConfig",
            "(LudexEngine.Networking.GlobalConfigInternal)", void(GlobalConfigInternal*))
        LUDEX_NET_CALL(s_AddHostInternal, "NetworkTransport::AddHostInternal",
            "(LudexEngine.Networking.HostTopologyInternal,System.String,System.Int32,System.Int32,System.Int32)",
            int32_t(HostTopologyInternal*, String*, int32_t, int32_t, int32_t))
        LUDEX_NET_CALL(s_AddWsHostInternal, "NetworkTransport::AddWsHostInternal",
            "(LudexEngine.Networking.HostTopologyInternal,System.String,System.Int32)",
            int32_t(HostTopologyInternal*, String*, int32_t))
        LUDEX_NET_CALL(s_ConnectAsNetworkHostInternal, "NetworkTransport::ConnectAsNetworkHostInternal",
            "(System.Int32,System.String,System.Int32,System.UInt64,System.UInt64,System.UInt16,System.Byte&)",
            void(int32_t, String*, int32_t, uint64_t, uint64_t, uint16_t, ErrorByte))
        LUDEX_NET_CALL(s_ReceiveRelayEventFromHostInternal, "NetworkTransport::ReceiveRelayEventFromHostInternal",
            "(System.Int32,System.Byte&)", int32_t(int32_t, ErrorByte))
        LUDEX_NET_CALL(s_ConnectToNetworkPeerInternal, "NetworkTransport::ConnectToNetworkPeerInternal",
            "(System.Int32,System.String,System.Int32,System.Int32,System.Int32,System.UInt64,System.UInt64,"
            "System.UInt16,System.Int32,System.Single,System.Byte&)",
            int32_t(int32_t, String*, int32_t, int32_t, int32_t, uint64_t, uint64_t, uint16_t, int32_t, float,
                ErrorByte))
        LUDEX_NET_CALL(s_GetCurrentRTT, "NetworkTransport::GetCurrentRTT", "(System.Int32,System.Int32,System.Byte&)",
            int32_t(int32_t, int32_t, ErrorByte))
        LUDEX_NET_CALL(s_GetConnectionInfo, "NetworkTransport::GetConnectionInfo",
            "(System.Int32,System.Int32,System.Int32&,System.UInt64&,System.UInt16&,System.Byte&)",
            String*(int32_t, int32_t, int32_t&, uint64_t&, uint16_t&, ErrorByte))
        LUDEX_NET_CALL(s_GetMaxPacketSize, "NetworkTransport::GetMaxPacketSize", "()", int32_t())
        LUDEX_NET_CALL(s_RemoveHost, "NetworkTransport::RemoveHost", "(System.Int32)", bool(int32_t))
        LUDEX_NET_CALL(s_IsStartedInternal, "NetworkTransport::IsStartedInternal", "()", bool())
        LUDEX_NET_CALL(s_Connect, "NetworkTransport::Connect",
            "(System.Int32,System.String,System.Int32,System.Int32,System.Byte&)",
            int32_t(int32_t, String*, int32_t, int32_t, ErrorByte))
        LUDEX_NET_CALL(s_ConnectWithSimulatorInternal, "NetworkTransport::ConnectWithSimulatorInternal",
            "(System.Int32,System.String,System.Int32,System.Int32,System.Byte&,"
            "LudexEngine.Networking.ConnectionSimulatorConfigInternal)",
            int32_t(int32_t, String*, int32_t, int32_t, ErrorByte, ConnectionSimulatorConfigInternal*))
        LUDEX_NET_CALL(s_Disconnect, "NetworkTransport::Disconnect", "(System.Int32,System.Int32,System.Byte&)",
            bool(int32_t, int32_t, ErrorByte))
        LUDEX_NET_CALL(s_SendWrapper, "NetworkTransport::SendWrapper",
            "(System.Int32,System.Int32,System.Int32,System.Byte[],System.Int32,System.Byte&)",
            bool(int32_t, int32_t, int32_t, ByteArray*, int32_t, ErrorByte))
        LUDEX_NET_CALL(s_PopData, "NetworkTransport::PopData",
            "(System.Int32&,System.Int32&,System.Int32&,System.Byte[],System.Int32,System.Int32&,System.Byte&)",
            int32_t(int32_t&, int32_t&, int32_t&, ByteArray*, int32_t, int32_t&, ErrorByte))
        LUDEX_NET_CALL(s_PopDataFromHost, "NetworkTransport::PopDataFromHost",
            "(System.Int32,System.Int32&,System.Int32&,System.Byte[],System.Int32,System.Int32&,System.Byte&)",
            int32_t(int32_t, int32_t&, int32_t&, ByteArray*, int32_t, int32_t&, ErrorByte))
        LUDEX_NET_CALL(s_SetPacketStat, "NetworkTransport::SetPacketStat",
            "(System.Int32,System.Int32,System.Int32,System.Int32)", void(int32_t, int32_t, int32_t, int32_t))
        LUDEX_NET_CALL(s_SetNetworkEventAvailableCallback, "NetworkTransport::SetNetworkEventAvailableCallback",
            "(System.Action`1[System.Int32])", void(NetworkEventAvailableCallback*))
        LUDEX_NET_CALL(s_SetConnectionReadyForSendCallback, "NetworkTransport::SetConnectionReadyForSendCallback",
            "(System.Action`2[System.Int32,System.Int32])", void(ConnectionReadyForSendCallback*))
        LUDEX_NET_CALL(s_Cleanup, "NetworkTransport::Cleanup", "()", void())
        LUDEX_NET_CALL(s_StartBroadcastDiscoveryWithData, "NetworkTransport::StartBroadcastDiscoveryWithData",
            "(System.Int32,System.Int32,System.Int32,System.Int32,System.Int32,System.Byte[],System.Int32,"
            "System.Int32,System.Byte&)",
            bool(int32_t, int32_t, int32_t, int32_t, int32_t, ByteArray*, int32_t, int32_t, ErrorByte))
        LUDEX_NET_CALL(s_StartBroadcastDiscoveryWithoutData, "NetworkTransport::StartBroadcastDiscoveryWithoutData",
            "(System.Int32,System.Int32,System.Int32,System.Int32,System.Int32,System.Int32,System.Byte&)",
            bool(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, ErrorByte))
        LUDEX_NET_CALL(s_StopBroadcastDiscovery, "NetworkTransport::StopBroadcastDiscovery", "()", void())
        LUDEX_NET_CALL(s_SetBroadcastCredentials, "NetworkTransport::SetBroadcastCredentials",
            "(System.Int32,System.Int32,System.Int32,System.Int32,System.Byte&)",
            void(int32_t, int32_t, int32_t, int32_t, ErrorByte))
        LUDEX_NET_CALL(s_GetBroadcastConnectionInfo, "NetworkTransport::GetBroadcastConnectionInfo",
            "(System.Int32,System.Int32&,System.Byte&)", String*(int32_t, int32_t&, ErrorByte))
        LUDEX_NET_CALL(s_SetMulticastLock, "NetworkTransport::SetMulticastLock", "(System.Boolean)", void(bool))
        LUDEX_NET_CALL(s_GetBroadcastConnectionMessageInternal,
            "NetworkTransport::GetBroadcastConnectionMessageInternal",
            "(System.Int32,System.Byte[],System.Int32,System.Int32&,System.Byte&)",
            void(int32_t, ByteArray*, int32_t, int32_t&, ErrorByte))
#undef LUDEX_NET_CALL

        // Destroys a wrapper's record once and clears the reference.
        void ReleaseRecord(System::IntPtr& record, ostrel::ICall<void(System::IntPtr)>& destroy)
        {
            if (record.value == nullptr)
                return;
            destroy(record);
            record.value = nullptr;
        }

        // Disposes a wrapper when the call that needed it returns or raises.
        template<class Wrapper>
        struct Disposing
        {
            Wrapper* wrapper;
            explicit Disposing(Wrapper* held) : wrapper(held) {}
            ~Disposing() { wrapper->Dispose(); }
            Disposing(const Disposing&) = delete;
            Disposing& operator=(const Disposing&) = delete;
        };

        // A probe of a TCP port: true when something accepts within 500 ms.
        bool TcpPortAnswers(const char* address, int32_t port)
        {
            sockaddr_in target = {};
            target.sin_family = AF_INET;
            target.sin_port = htons(uint16_t(port));
            if (inet_pton(AF_INET, address, &target.sin_addr) != 1)
                return false;
            const int probe = socket(AF_INET, SOCK_STREAM, 0);
            if (probe < 0)
                return false;
            fcntl(probe, F_SETFL, fcntl(probe, F_GETFL, 0) | O_NONBLOCK);
            bool answered = connect(probe, reinterpret_cast<sockaddr*>(&target), sizeof(target)) == 0;
            if (!answered && errno == EINPROGRESS)
            {
                pollfd wait = {probe, POLLOUT, 0};
                int failure = 0;
                socklen_t length = sizeof(failure);
                answered = poll(&wait, 1, 500) == 1 &&
                    getsockopt(probe, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0;
            }
            close(probe);
            return answered;
        }

        bool BufferHolds(ByteArray* buffer, int32_t size)
        {
            return buffer != nullptr && size >= 0 && int64_t(size) <= buffer->Length();
        }
    }

    std::string TransportErrorName(int32_t error)
    {
        static const char* const kNames[] = {"Ok", "WrongHost", "WrongConnection", "WrongChannel", "NoResources",
            "BadMessage", "Timeout", "MessageTooLong", "WrongOperation", "VersionMismatch", "ChannelConfigMismatch",
            "DnsFailure", "UsageError"};
        if (error >= 0 && error < int32_t(sizeof(kNames) / sizeof(kNames[0])))
            return kNames[error];
        return std::to_string(error);
    }

    void ConnectionConfig::_ctor()
    {
        m_PacketSize = 1440;
        m_MinUpdateTimeout = 10;
        m_UsePlatformSpecificProtocols = false;
#define LUDEX_CONNECTION_DEFAULT(type, name, value) m_##name = value;
        LUDEX_CONNECTION_SETTINGS(LUDEX_CONNECTION_DEFAULT)
#undef LUDEX_CONNECTION_DEFAULT
        m_Channels = ostrel::New<ChannelList>();
        m_SharedOrderChannels = ostrel::New<SharedOrderGroupList>();
    }

    void ConnectionConfig::_ctor(ConnectionConfig* source)
    {
        if (source == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "connection configuration to copy is null");
        m_PacketSize = source->m_PacketSize;
        m_MinUpdateTimeout = source->m_MinUpdateTimeout;
        m_UsePlatformSpecificProtocols = source->m_UsePlatformSpecificProtocols;
#define LUDEX_CONNECTION_COPY(type, name, value) m_##name = source->m_##name;
        LUDEX_CONNECTION_SETTINGS(LUDEX_CONNECTION_COPY)
#undef LUDEX_CONNECTION_COPY
        if (m_InitialBandwidth == 0)
            m_InitialBandwidth = uint32_t(m_PacketSize) * 1000u / m_MinUpdateTimeout;
        m_SSLCertFilePath = source->m_SSLCertFilePath;
        m_SSLPrivateKeyFilePath = source->m_SSLPrivateKeyFilePath;
        m_SSLCAFilePath = source->m_SSLCAFilePath;
        m_Channels = ostrel::New<ChannelList>();
        for (int32_t i = 0; i < source->get_ChannelCount(); ++i)
            m_Channels->Add(ostrel::New<ChannelQos>(source->m_Channels->get_Item(i)->m_Type));
        m_SharedOrderChannels = ostrel::New<SharedOrderGroupList>();
        for (int32_t i = 0; i < source->get_SharedOrderChannelCount(); ++i)
            m_SharedOrderChannels->Add(source->m_SharedOrderChannels->get_Item(i));
    }

    uint8_t ConnectionConfig::AddChannel(int32_t type)
    {
        if (m_Channels->get_Count() >= kMaxChannels)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "Channels number should be less than 256");
        if (type < 0 || type > 10)
            ThrowOutOfRange("requested qos type doesn't exist: " + std::to_string(type));
        m_Channels->Add(ostrel::New<ChannelQos>(type));
        return uint8_t(m_Channels->get_Count() - 1);
    }

    int32_t ConnectionConfig::GetChannel(uint8_t index)
    {
        if (index >= m_Channels->get_Count())
            ThrowOutOfRange("requested index greater than maximum channels count");
        return m_Channels->get_Item(index)->m_Type;
    }

    bool ConnectionConfig::InSharedOrderGroup(uint8_t channel)
    {
        for (int32_t g = 0; g < get_SharedOrderChannelCount(); ++g)
        {
            SharedOrderGroup* group = m_SharedOrderChannels->get_Item(g);
            for (int32_t i = 0; i < group->get_Count(); ++i)
                if (group->get_Item(i) == channel)
                    return true;
        }
        return false;
    }

    void ConnectionConfig::MakeChannelsSharedOrder(SharedOrderGroup* channelIndices)
    {
        if (channelIndices == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("channelIndices"));
        const int32_t count = channelIndices->get_Count();
        if (count == 0)
            ThrowOutOfRange("no channels given to share order");
        SharedOrderGroup* group = ostrel::New<SharedOrderGroup>();
        for (int32_t i = 0; i < count; ++i)
        {
            const uint8_t channel = channelIndices->get_Item(i);
            if (channel >= get_ChannelCount())
                ThrowOutOfRange("channel " + std::to_string(channel) + " is not a channel of this configuration");
            const int32_t qos = m_Channels->get_Item(channel)->m_Type;
            if (qos != kQosUnreliable && qos != kQosReliable)
                ThrowOutOfRange("only unreliable and reliable channels share order; channel " +
                    std::to_string(channel) + " has qos " + std::to_string(qos));
            for (int32_t j = 0; j < group->get_Count(); ++j)
                if (group->get_Item(j) == channel)
                    ThrowOutOfRange("channel " + std::to_string(channel) + " is named twice");
            if (InSharedOrderGroup(channel))
                ThrowOutOfRange("channel " + std::to_string(channel) + " already shares order in a group");
            group->Add(channel);
        }
        m_SharedOrderChannels->Add(group);
    }

    SharedOrderGroupView* ConnectionConfig::GetSharedOrderChannels(uint8_t index)
    {
        if (index >= get_SharedOrderChannelCount())
            ThrowOutOfRange("requested index greater than maximum shared order channels count");
        return ostrel::New<SharedOrderGroupView>(m_SharedOrderChannels->get_Item(index));
    }

    void ConnectionConfig::Validate(ConnectionConfig* config)
    {
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "connection configuration is null");
        if (config->m_PacketSize < 128)
            ThrowOutOfRange("PacketSize should be > 128");
        if (int32_t(config->m_FragmentSize) >= int32_t(config->m_PacketSize) - 128)
            ThrowOutOfRange("FragmentSize should be < PacketSize - 128");
        if (config->get_ChannelCount() >= kMaxChannels)
            ThrowOutOfRange("Channels number should be less than 256");
    }

    void ConnectionConfig::set_MinUpdateTimeout(uint32_t value)
    {
        if (value == 0)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "Minimal update timeout should be > 0");
        m_MinUpdateTimeout = value;
    }

    void ConnectionConfig::set_UsePlatformSpecificProtocols(bool value)
    {
        if (value && NetworkEnvironment::Platform() != 25)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException",
                "Platform specific protocols are not supported on this platform");
        m_UsePlatformSpecificProtocols = value;
    }

    void HostTopology::_ctor(ConnectionConfig* defaultConfig, int32_t maxDefaultConnections)
    {
        if (defaultConfig == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "Value cannot be null. Parameter name: defaultConfig");
        if (maxDefaultConnections <= 0)
            ThrowOutOfRange("maxDefaultConnections should be > 0");
        if (maxDefaultConnections >= 65535)
            ThrowOutOfRange("maxDefaultConnections should be < 65535");
        ConnectionConfig::Validate(defaultConfig);
        m_DefConfig = ostrel::New<ConnectionConfig>(defaultConfig);
        m_MaxDefConnections = maxDefaultConnections;
        m_SpecialConnections = ostrel::New<ConnectionConfigList>();
        m_ReceivedMessagePoolSize = 1024;
        m_SentMessagePoolSize = 1024;
        m_MessagePoolSizeGrowthFactor = 0.75f;
    }

    uint16_t HostTopology::AddSpecialConnectionConfig(ConnectionConfig* config)
    {
        m_SpecialConnections->Add(ostrel::New<ConnectionConfig>(config));
        return uint16_t(m_SpecialConnections->get_Count());
    }

    ConnectionConfig* HostTopology::GetSpecialConnectionConfig(int32_t i)
    {
        if (i <= 0 || i > m_SpecialConnections->get_Count())
            ostrel::ThrowNew("System", "ArgumentException", "special configuration index is out of range");
        return m_SpecialConnections->get_Item(i - 1);
    }

    void GlobalConfig::_ctor()
    {
        m_ThreadAwakeTimeout = 1;
        m_ReactorModel = 0;
        m_ReactorMaximumReceivedMessages = 1024;
        m_ReactorMaximumSentMessages = 1024;
        m_MaxPacketSize = 2000;
        m_MaxHosts = 16;
        m_ThreadPoolSize = 1;
        m_MinTimerTimeout = 1;
        m_MaxTimerTimeout = 12000;
        m_MinNetSimulatorTimeout = 1;
        m_MaxNetSimulatorTimeout = 12000;
    }

    void GlobalConfig::set_ThreadAwakeTimeout(uint32_t value)
    {
        if (value == 0)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "Minimal thread awake timeout should be > 0");
        m_ThreadAwakeTimeout = value;
    }

    void ConnectionSimulatorConfig::_ctor(int32_t outMinDelay, int32_t outAvgDelay, int32_t inMinDelay,
        int32_t inAvgDelay, float packetLossPercentage)
    {
        m_OutMinDelay = outMinDelay;
        m_OutAvgDelay = outAvgDelay;
        m_InMinDelay = inMinDelay;
        m_InAvgDelay = inAvgDelay;
        m_PacketLossPercentage = packetLossPercentage;
    }

    float NetworkEnvironment::Realtime()
    {
        return s_RealtimeSource != nullptr ? s_RealtimeSource() : Time::get_realtimeSinceStartup();
    }

    float NetworkEnvironment::GameTime()
    {
        return s_GameTimeSource != nullptr ? s_GameTimeSource() : Time::get_time();
    }

    int32_t NetworkEnvironment::Platform()
    {
        return s_PlatformSource != nullptr ? s_PlatformSource() : Application::get_platform();
    }

    bool NetworkEnvironment::IsPlaying()
    {
        return s_PlayingSource != nullptr ? s_PlayingSource() : Application::get_isPlaying();
    }

    System::String* NetworkEnvironment::LoadedSceneName()
    {
        return s_LoadedSceneSource != nullptr
            ? s_LoadedSceneSource()
            : SceneManagement::SceneManager::GetSceneAt(0).get_name();
    }

    AsyncOperation* NetworkEnvironment::LoadSceneAsync(System::String* sceneName)
    {
        return s_SceneLoader != nullptr
            ? s_SceneLoader(sceneName)
            : SceneManagement::SceneManager::LoadSceneAsync(sceneName);
    }

    void ConnectionConfigInternal::_ctor(ConnectionConfig* config)
    {
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "connection configuration is null");
        m_Ptr = s_ConfigCreate();
        if (!s_ConfigSetPacketSize(this, config->m_PacketSize))
            ThrowOutOfRange("PacketSize is too small for the transport");
        s_ConfigSetFragmentSize(this, config->m_FragmentSize);
        s_ConfigSetResendTimeout(this, config->m_ResendTimeout);
        s_ConfigSetDisconnectTimeout(this, config->m_DisconnectTimeout);
        s_ConfigSetConnectTimeout(this, config->m_ConnectTimeout);
        s_ConfigSetMinUpdateTimeout(this, config->m_MinUpdateTimeout);
        s_ConfigSetPingTimeout(this, config->m_PingTimeout);
        s_ConfigSetReducedPingTimeout(this, config->m_ReducedPingTimeout);
        s_ConfigSetAllCostTimeout(this, config->m_AllCostTimeout);
        s_ConfigSetNetworkDropThreshold(this, config->m_NetworkDropThreshold);
        s_ConfigSetOverflowDropThreshold(this, config->m_OverflowDropThreshold);
        s_ConfigSetMaxConnectionAttempt(this, config->m_MaxConnectionAttempt);
        s_ConfigSetAckDelay(this, config->m_AckDelay);
        s_ConfigSetSendDelay(this, config->m_SendDelay);
        s_ConfigSetMaxCombinedReliableMessageSize(this, config->m_MaxCombinedReliableMessageSize);
        s_ConfigSetMaxCombinedReliableMessageCount(this, config->m_MaxCombinedReliableMessageCount);
        s_ConfigSetMaxSentMessageQueueSize(this, config->m_MaxSentMessageQueueSize);
        s_ConfigSetAcksType(this, uint8_t(config->m_AcksType));
        s_ConfigSetUsePlatformSpecificProtocols(this, config->m_UsePlatformSpecificProtocols);
        s_ConfigSetInitialBandwidth(this, config->m_InitialBandwidth);
        s_ConfigSetBandwidthPeakFactor(this, config->m_BandwidthPeakFactor);
        s_ConfigSetWebSocketReceiveBufferMaxSize(this, config->m_WebSocketReceiveBufferMaxSize);
        s_ConfigSetUdpSocketReceiveBufferMaxSize(this, config->m_UdpSocketReceiveBufferMaxSize);
        struct PathSetter
        {
            System::String* path;
            ostrel::ICall<int32_t(ConnectionConfigInternal*, String*)>& set;
            const char* name;
        };
        const PathSetter paths[] = {
            {config->m_SSLCertFilePath, s_ConfigSetCert, "certificate"},
            {config->m_SSLPrivateKeyFilePath, s_ConfigSetKey, "private key"},
            {config->m_SSLCAFilePath, s_ConfigSetCA, "CA"},
        };
        for (const PathSetter& path : paths)
        {
            if (path.path == nullptr)
                continue;
            const int32_t code = path.set(this, path.path);
            if (code != 0)
                ThrowOutOfRange(
                    std::string("The SSL ") + path.name + " file path was refused: " + std::to_string(code));
        }
        for (int32_t i = 0; i < config->get_ChannelCount(); ++i)
            s_ConfigAddChannel(this, int32_t(uint8_t(config->m_Channels->get_Item(i)->m_Type)));
        for (int32_t g = 0; g < config->get_SharedOrderChannelCount(); ++g)
        {
            SharedOrderGroup* group = config->m_SharedOrderChannels->get_Item(g);
            ByteArray* ids = ByteArray::New(group->get_Count());
            for (int32_t i = 0; i < group->get_Count(); ++i)
                (*ids)[i] = group->get_Item(i);
            s_ConfigMakeChannelsSharedOrder(this, ids);
        }
    }

    void ConnectionConfigInternal::Release()
    {
        ReleaseRecord(m_Ptr, s_ConfigDestroy);
    }

    void ConnectionConfigInternal::Dispose()
    {
        Release();
        System::GC::SuppressFinalize(this);
    }

    void HostTopologyInternal::_ctor(HostTopology* topology)
    {
        if (topology == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "topology is null");
        {
            ConnectionConfigInternal* config = ostrel::New<ConnectionConfigInternal>(topology->m_DefConfig.Get());
            Disposing<ConnectionConfigInternal> release(config);
            m_Ptr = s_TopologyCreate(config, topology->m_MaxDefConnections);
        }
        for (int32_t i = 1; i <= topology->get_SpecialConnectionConfigsCount(); ++i)
        {
            ConnectionConfigInternal* special = ostrel::New<ConnectionConfigInternal>(
                topology->GetSpecialConnectionConfig(i));
            Disposing<ConnectionConfigInternal> release(special);
            s_TopologyAddSpecial(this, special);
        }
        s_TopologySetReceivedPool(this, topology->m_ReceivedMessagePoolSize);
        s_TopologySetSentPool(this, topology->m_SentMessagePoolSize);
        s_TopologySetGrowth(this, topology->m_MessagePoolSizeGrowthFactor);
    }

    void HostTopologyInternal::Release()
    {
        ReleaseRecord(m_Ptr, s_TopologyDestroy);
    }

    void HostTopologyInternal::Dispose()
    {
        Release();
        System::GC::SuppressFinalize(this);
    }

    void ConnectionSimulatorConfigInternal::_ctor(ConnectionSimulatorConfig* config)
    {
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "simulator configuration is null");
        m_Ptr = s_SimulatorCreate(config->m_OutMinDelay, config->m_OutAvgDelay, config->m_InMinDelay,
            config->m_InAvgDelay, config->m_PacketLossPercentage);
    }

    void ConnectionSimulatorConfigInternal::Release()
    {
        ReleaseRecord(m_Ptr, s_SimulatorDestroy);
    }

    void ConnectionSimulatorConfigInternal::Dispose()
    {
        Release();
        System::GC::SuppressFinalize(this);
    }

    void GlobalConfigInternal::_ctor(GlobalConfig* config)
    {
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "global configuration is null");
        m_Ptr = s_GlobalCreate();
        s_GlobalSetThreadAwakeTimeout(this, config->m_ThreadAwakeTimeout);
        s_GlobalSetReactorModel(this, uint8_t(config->m_ReactorModel));
        s_GlobalSetReactorMaximumReceivedMessages(this, config->m_ReactorMaximumReceivedMessages);
        s_GlobalSetReactorMaximumSentMessages(this, config->m_ReactorMaximumSentMessages);
        s_GlobalSetMaxPacketSize(this, config->m_MaxPacketSize);
        s_GlobalSetMaxHosts(this, config->m_MaxHosts);
        if (config->m_ThreadPoolSize == 0 || config->m_ThreadPoolSize == 255)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException",
                "Worker thread pool size should be >= 1 && < 254");
        if (config->m_ThreadPoolSize > 1)
            NetLogWarning("Worker thread pool size can be > 1 only for server platforms: Win, OSX or Linux");
        s_GlobalSetThreadPoolSize(this, 1);
        s_GlobalSetMinTimerTimeout(this, config->m_MinTimerTimeout);
        s_GlobalSetMaxTimerTimeout(this, config->m_MaxTimerTimeout);
        s_GlobalSetMinNetSimulatorTimeout(this, config->m_MinNetSimulatorTimeout);
        s_GlobalSetMaxNetSimulatorTimeout(this, config->m_MaxNetSimulatorTimeout);
    }

    void GlobalConfigInternal::Release()
    {
        ReleaseRecord(m_Ptr, s_GlobalDestroy);
    }

    void GlobalConfigInternal::Dispose()
    {
        Release();
        System::GC::SuppressFinalize(this);
    }

    void NetworkTransport::Init()
    {
        s_InitializeClass();
    }

    void NetworkTransport::Init(GlobalConfig* config)
    {
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "global configuration is null");
        if (config->m_NetworkEventAvailableCallback != nullptr)
            s_SetNetworkEventAvailableCallback(config->m_NetworkEventAvailableCallback);
        if (config->m_ConnectionReadyForSendCallback != nullptr)
            s_SetConnectionReadyForSendCallback(config->m_ConnectionReadyForSendCallback);
        GlobalConfigInternal* native = ostrel::New<GlobalConfigInternal>(config);
        Disposing<GlobalConfigInternal> release(native);
        s_InitializeClassWithConfig(native);
    }

    void NetworkTransport::Shutdown()
    {
        s_Cleanup();
    }

    bool NetworkTransport::IsStarted()
    {
        return s_IsStartedInternal();
    }

    void NetworkTransport::CheckTopology(HostTopology* topology)
    {
        if (topology == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "topology is not set");
        const int32_t maximum = GetMaxPacketSize();
        if (topology->m_DefConfig->m_PacketSize > maximum)
            ThrowOutOfRange("Default config: packet size should be less than packet size in global config: " +
                std::to_string(maximum));
        for (int32_t i = 0; i < topology->get_SpecialConnectionConfigsCount(); ++i)
            if (topology->m_SpecialConnections->get_Item(i)->m_PacketSize > maximum)
                ThrowOutOfRange("Special config " + std::to_string(i) +
                    ": packet size should be less than packet size in global config: " + std::to_string(maximum));
    }

    int32_t NetworkTransport::GetMaxPacketSize()
    {
        return s_GetMaxPacketSize();
    }

    int32_t NetworkTransport::ConnectEndPoint(int32_t, System::Object* endPoint, int32_t, uint8_t& error)
    {
        error = uint8_t(TransportError::Ok);
        if (endPoint == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "Null EndPoint provided");
        ostrel::ThrowNew("System", "ArgumentException", "Endpoint of this type is not supported");
        return 0;
    }

    bool NetworkTransport::UsesPlatformProtocols(System::Object* endPoint)
    {
        if (endPoint == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "Null EndPoint provided");
        return false;
    }

    int32_t NetworkTransport::AddHost(HostTopology* topology, int32_t port, System::String* ip)
    {
        CheckTopology(topology);
        HostTopologyInternal* native = ostrel::New<HostTopologyInternal>(topology);
        Disposing<HostTopologyInternal> release(native);
        return s_AddHostInternal(native, ip, port, 0, 0);
    }

    int32_t NetworkTransport::AddHostWithSimulator(HostTopology* topology, int32_t minTimeout, int32_t maxTimeout,
        int32_t port)
    {
        CheckTopology(topology);
        HostTopologyInternal* native = ostrel::New<HostTopologyInternal>(topology);
        Disposing<HostTopologyInternal> release(native);
        return s_AddHostInternal(native, nullptr, port, minTimeout, maxTimeout);
    }

    int32_t NetworkTransport::AddWebsocketHost(HostTopology* topology, int32_t port, System::String* ip)
    {
        const std::string address = ip != nullptr ? NetTextOf(ip) : std::string("127.0.0.1");
        if (port != 0 && TcpPortAnswers(address.c_str(), port))
            ostrel::ThrowNew("System", "InvalidOperationException",
                ("Cannot open web socket on port " + std::to_string(port) + " It has been already occupied.").c_str());
        CheckTopology(topology);
        HostTopologyInternal* native = ostrel::New<HostTopologyInternal>(topology);
        Disposing<HostTopologyInternal> release(native);
        return s_AddWsHostInternal(native, ip, port);
    }

    bool NetworkTransport::RemoveHost(int32_t hostId)
    {
        return s_RemoveHost(hostId);
    }

    int32_t NetworkTransport::Connect(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, uint8_t& error)
    {
        return s_Connect(hostId, address, port, exceptionConnectionId, error);
    }

    int32_t NetworkTransport::ConnectWithSimulator(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, uint8_t& error, ConnectionSimulatorConfig* config)
    {
        ConnectionSimulatorConfigInternal* native = ostrel::New<ConnectionSimulatorConfigInternal>(config);
        Disposing<ConnectionSimulatorConfigInternal> release(native);
        return s_ConnectWithSimulatorInternal(hostId, address, port, exceptionConnectionId, error, native);
    }

    void NetworkTransport::ConnectAsNetworkHost(int32_t hostId, System::String* address, int32_t port, uint64_t network,
        uint64_t source, uint16_t node, uint8_t& error)
    {
        s_ConnectAsNetworkHostInternal(hostId, address, port, network, source, node, error);
    }

    int32_t NetworkTransport::ConnectToNetworkPeer(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, int32_t relaySlotId, uint64_t network, uint64_t source, uint16_t node,
        uint8_t& error)
    {
        // Without throttling: 0 bytes a second and a bucket factor of 0.
        return ConnectToNetworkPeer(hostId, address, port, exceptionConnectionId, relaySlotId, network, source, node, 0,
            0.0f, error);
    }

    int32_t NetworkTransport::ConnectToNetworkPeer(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, int32_t relaySlotId, uint64_t network, uint64_t source, uint16_t node,
        int32_t bytesPerSec, float bucketSizeFactor, uint8_t& error)
    {
        return s_ConnectToNetworkPeerInternal(hostId, address, port, exceptionConnectionId, relaySlotId, network,
            source, node, bytesPerSec, bucketSizeFactor, error);
    }

    bool NetworkTransport::Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error)
    {
        return s_Disconnect(hostId, connectionId, error);
    }

    bool NetworkTransport::Send(int32_t hostId, int32_t connectionId, int32_t channelId, ByteArray* buffer,
        int32_t size, uint8_t& error)
    {
        if (buffer == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "send buffer is not initialized");
        if (!BufferHolds(buffer, size))
        {
            error = uint8_t(TransportError::WrongOperation);
            return false;
        }
        return s_SendWrapper(hostId, connectionId, channelId, buffer, size, error);
    }

    int32_t NetworkTransport::Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId, ByteArray* buffer,
        int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
    {
        if (!BufferHolds(buffer, bufferSize))
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "buffer size is larger than the buffer");
        return s_PopData(hostId, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    }

    int32_t NetworkTransport::ReceiveFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId,
        ByteArray* buffer, int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
    {
        if (!BufferHolds(buffer, bufferSize))
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "buffer size is larger than the buffer");
        return s_PopDataFromHost(hostId, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    }

    int32_t NetworkTransport::ReceiveRelayEventFromHost(int32_t hostId, uint8_t& error)
    {
        return s_ReceiveRelayEventFromHostInternal(hostId, error);
    }

    int32_t NetworkTransport::GetCurrentRTT(int32_t hostId, int32_t connectionId, uint8_t& error)
    {
        return s_GetCurrentRTT(hostId, connectionId, error);
    }

    System::String* NetworkTransport::GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t& port,
        uint64_t& network, uint16_t& dstNode, uint8_t& error)
    {
        return s_GetConnectionInfo(hostId, connectionId, port, network, dstNode, error);
    }

    void NetworkTransport::SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
        uint8_t& error)
    {
        s_SetBroadcastCredentials(hostId, key, version, subversion, error);
    }

    bool NetworkTransport::StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
        int32_t subversion, ByteArray* buffer, int32_t size, int32_t timeout, uint8_t& error)
    {
        if (buffer == nullptr)
            return s_StartBroadcastDiscoveryWithoutData(hostId, broadcastPort, key, version, subversion, timeout,
                error);
        if (size < 0 || int64_t(size) > buffer->Length())
            ThrowOutOfRange("Size: " + std::to_string(size) +
                " is greater than buffer length: " + std::to_string(buffer->Length()));
        if (size == 0)
            ThrowOutOfRange("Cannot broadcast an empty payload");
        return s_StartBroadcastDiscoveryWithData(hostId, broadcastPort, key, version, subversion, buffer, size, timeout,
            error);
    }

    void NetworkTransport::StopBroadcastDiscovery()
    {
        s_StopBroadcastDiscovery();
    }

    System::String* NetworkTransport::GetBroadcastConnectionInfo(int32_t hostId, int32_t& port, uint8_t& error)
    {
        return s_GetBroadcastConnectionInfo(hostId, port, error);
    }

    void NetworkTransport::GetBroadcastConnectionMessage(int32_t hostId, ByteArray* buffer, int32_t bufferSize,
        int32_t& receivedSize, uint8_t& error)
    {
        if (!BufferHolds(buffer, bufferSize))
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "buffer size is larger than the buffer");
        s_GetBroadcastConnectionMessageInternal(hostId, buffer, bufferSize, receivedSize, error);
    }

    void NetworkTransport::SetPacketStat(int32_t direction, int32_t packetStatId, int32_t numMsgs, int32_t numBytes)
    {
        s_SetPacketStat(direction, packetStatId, numMsgs, numBytes);
    }

    void NetworkTransport::SetMulticastLock(bool enabled)
    {
        s_SetMulticastLock(enabled);
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(ChannelQos, System::Object)
{
    OSTREL_FIELD(m_Type, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(int32_t))
    OSTREL_METHODS(get_QOS)
}

OSTREL_CLASS(ConnectionConfig, System::Object)
{
    OSTREL_FIELD(m_PacketSize, Private)
    OSTREL_FIELD(m_MinUpdateTimeout, Private)
    OSTREL_FIELD(m_UsePlatformSpecificProtocols, Private)
#define LUDEX_CONNECTION_DECLARE(type, name, value) \
    OSTREL_FIELD(m_##name, Private) \
    OSTREL_METHOD(get_##name) \
    OSTREL_METHOD(set_##name)
    LUDEX_CONNECTION_SETTINGS(LUDEX_CONNECTION_DECLARE)
#undef LUDEX_CONNECTION_DECLARE
    OSTREL_FIELD(m_SSLCertFilePath, Private)
    OSTREL_FIELD(m_SSLPrivateKeyFilePath, Private)
    OSTREL_FIELD(m_SSLCAFilePath, Private)
    OSTREL_FIELD(m_Channels, Private)
    OSTREL_FIELD(m_SharedOrderChannels, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(ConnectionConfig*))
    OSTREL_METHODS(AddChannel, get_ChannelCount, get_Channels, GetChannel, MakeChannelsSharedOrder,
        get_SharedOrderChannelCount, GetSharedOrderChannels, get_PacketSize, set_PacketSize, get_MinUpdateTimeout,
        set_MinUpdateTimeout, get_UsePlatformSpecificProtocols, set_UsePlatformSpecificProtocols, get_SSLCertFilePath,
        set_SSLCertFilePath, get_SSLPrivateKeyFilePath, set_SSLPrivateKeyFilePath, get_SSLCAFilePath, set_SSLCAFilePath,
        Validate)
}

OSTREL_CLASS(HostTopology, System::Object)
{
    OSTREL_FIELD(m_DefConfig, Private)
    OSTREL_FIELD(m_MaxDefConnections, Private)
    OSTREL_FIELD(m_SpecialConnections, Private)
    OSTREL_FIELD(m_ReceivedMessagePoolSize, Private)
    OSTREL_FIELD(m_SentMessagePoolSize, Private)
    OSTREL_FIELD(m_MessagePoolSizeGrowthFactor, Private)
    OSTREL_CTOR(void(ConnectionConfig*, int32_t))
    OSTREL_METHODS(get_DefaultConfig, get_MaxDefaultConnections, AddSpecialConnectionConfig,
        get_SpecialConnectionConfigsCount, GetSpecialConnectionConfig, get_ReceivedMessagePoolSize,
        set_ReceivedMessagePoolSize, get_SentMessagePoolSize, set_SentMessagePoolSize, get_MessagePoolSizeGrowthFactor,
        set_MessagePoolSizeGrowthFactor)
}

OSTREL_CLASS(NetworkEventAvailableCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(ConnectionReadyForSendCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(GlobalConfig, System::Object)
{
    OSTREL_FIELD(m_ConnectionReadyForSendCallback, Private)
    OSTREL_FIELD(m_NetworkEventAvailableCallback, Private)
    OSTREL_FIELDS(m_ThreadAwakeTimeout, m_ReactorModel, m_ReactorMaximumReceivedMessages, m_ReactorMaximumSentMessages,
        m_MaxPacketSize, m_MaxHosts, m_ThreadPoolSize, m_MinTimerTimeout, m_MaxTimerTimeout, m_MinNetSimulatorTimeout,
        m_MaxNetSimulatorTimeout)
    OSTREL_CTOR(void())
    OSTREL_METHODS(get_ThreadAwakeTimeout, set_ThreadAwakeTimeout, get_ConnectionReadyForSend,
        set_ConnectionReadyForSend, get_NetworkEventAvailable, set_NetworkEventAvailable)
}

OSTREL_CLASS(ConnectionSimulatorConfig, System::Object)
{
    OSTREL_FIELDS(m_OutMinDelay, m_OutAvgDelay, m_InMinDelay, m_InAvgDelay, m_PacketLossPercentage)
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, int32_t, float))
}

OSTREL_CLASS(ConnectionConfigInternal, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR(void(ConnectionConfig*))
    OSTREL_METHOD(Dispose)
    OSTREL_METHOD(Release, Private)
    OSTREL_FINALIZER(Finalize)
}

OSTREL_CLASS(HostTopologyInternal, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR(void(HostTopology*))
    OSTREL_METHOD(Dispose)
    OSTREL_METHOD(Release, Private)
    OSTREL_FINALIZER(Finalize)
}

OSTREL_CLASS(ConnectionSimulatorConfigInternal, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR(void(ConnectionSimulatorConfig*))
    OSTREL_METHOD(Dispose)
    OSTREL_METHOD(Release, Private)
    OSTREL_FINALIZER(Finalize)
}

OSTREL_CLASS(GlobalConfigInternal, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR(void(GlobalConfig*))
    OSTREL_METHOD(Dispose)
    OSTREL_METHOD(Release, Private)
    OSTREL_FINALIZER(Finalize)
}

OSTREL_CLASS(NetworkEventType, System::Object, Sealed)
{}

OSTREL_CLASS(NetworkError, System::Object, Sealed)
{}

OSTREL_CLASS(NetworkEnvironment, System::Object, Sealed)
{}

OSTREL_CLASS(NetworkTransport, System::Object, Sealed)
{
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(
            ostrel::NewString("The Oknet transport will be removed in the future as soon a replacement is ready.")))
    OSTREL_STATIC_OVERLOAD(Init, void())
    OSTREL_STATIC_OVERLOAD(Init, void(GlobalConfig*))
    OSTREL_STATIC_OVERLOAD(ConnectToNetworkPeer,
        int32_t(int32_t, System::String*, int32_t, int32_t, int32_t, uint64_t, uint64_t, uint16_t, uint8_t&))
    OSTREL_STATIC_OVERLOAD(ConnectToNetworkPeer,
        int32_t(int32_t, System::String*, int32_t, int32_t, int32_t, uint64_t, uint64_t, uint16_t, int32_t, float,
            uint8_t&))
    OSTREL_METHODS(Shutdown, IsStarted, AddHost, AddHostWithSimulator, AddWebsocketHost, CheckTopology,
        GetMaxPacketSize, ConnectEndPoint, UsesPlatformProtocols, RemoveHost, Connect, ConnectWithSimulator,
        ConnectAsNetworkHost, Disconnect, Send, Receive, ReceiveFromHost, ReceiveRelayEventFromHost, GetCurrentRTT,
        GetConnectionInfo, SetBroadcastCredentials, StartBroadcastDiscovery, StopBroadcastDiscovery,
        GetBroadcastConnectionInfo, GetBroadcastConnectionMessage, SetPacketStat, SetMulticastLock)
}

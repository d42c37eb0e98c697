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
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Modules/Oknet/OknetManager.h"

namespace LudexEngine::Networking
{
    namespace
    {
        void ThrowOutOfRange(const std::string& message)
        {
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", message.c_str());
        }

        // A managed configuration copied into a native record, in the managed declaration order.
        void CopyConfig(ConnectionConfig* source, OknetConnectionConfig& config)
        {
            if (!OknetConfiguration::CheckPacketSize(config, source->m_PacketSize))
                ThrowOutOfRange("PacketSize is too small for the transport");
            OknetProtocolRequired& required = config.m_ProtocolRequired;
            OknetProtocolOptional& optional = config.m_ProtocolOptional;
            required.m_FragmentSize = source->m_FragmentSize;
            required.m_ResendTimeout = source->m_ResendTimeout;
            required.m_DisconnectTimeout = source->m_DisconnectTimeout;
            required.m_ConnectTimeout = source->m_ConnectTimeout;
            optional.m_MinUpdateTimeout = source->m_MinUpdateTimeout;
            required.m_PingTimeout = source->m_PingTimeout;
            required.m_ReducedPingTimeout = source->m_ReducedPingTimeout;
            required.m_AllCostTimeout = source->m_AllCostTimeout;
            optional.m_NetworkDropThreshold = source->m_NetworkDropThreshold;
            optional.m_OverflowDropThreshold = source->m_OverflowDropThreshold;
            optional.m_MaxConnectionAttempt = source->m_MaxConnectionAttempt;
            optional.m_AckDelay = source->m_AckDelay;
            optional.m_SendDelay = source->m_SendDelay;
            optional.m_MaxCombinedReliableMessageSize = source->m_MaxCombinedReliableMessageSize;
            optional.m_MaxCombinedReliableMessageAmount = source->m_MaxCombinedReliableMessageCount;
            optional.m_MaxSentMessageQueueSize = source->m_MaxSentMessageQueueSize;
            required.m_AcksType = uint8_t(source->m_AcksType);
            required.m_UsePlatformSpecificProtocols = source->m_UsePlatformSpecificProtocols ? 1 : 0;
            optional.m_InitialBandwidth = source->m_InitialBandwidth;
            optional.m_BandwidthPeakFactor = source->m_BandwidthPeakFactor;
            optional.m_WebSocketReceiveBufferMaxSize = source->m_WebSocketReceiveBufferMaxSize;
            optional.m_UdpSocketReceiveBufferMaxSize = source->m_UdpSocketReceiveBufferMaxSize;
            struct PathSetter
            {
                System::String* path;
                int32_t (*set)(OknetConnectionConfig&, const char*);
                const char* name;
            };
            const PathSetter paths[] = {
                {source->m_SSLCertFilePath, &OknetConfiguration::SetSSLCertFilePath, "certificate"},
                {source->m_SSLPrivateKeyFilePath, &OknetConfiguration::SetSSLPrivateKeyFilePath, "private key"},
                {source->m_SSLCAFilePath, &OknetConfiguration::SetSSLCAFilePath, "CA"},
            };
            for (const PathSetter& path : paths)
            {
                if (path.path == nullptr)
                    continue;
                const int32_t code = path.set(config, NetTextOf(path.path).c_str());
                if (code != 0)
                    ThrowOutOfRange(
                        std::string("The SSL ") + path.name + " file path was refused: " + std::to_string(code));
            }
            for (int32_t i = 0; i < source->get_ChannelCount(); ++i)
                OknetConfiguration::AddChannel(config, uint8_t(source->m_Channels->get_Item(i)->m_Type));
        }

        // The native record of a managed topology, for the duration of one host opening.
        struct NativeTopology
        {
            OknetConnectionConfig* config = nullptr;
            OknetHostTopology* topology = nullptr;

            explicit NativeTopology(HostTopology* managed)
            {
                if (managed == nullptr)
                    ostrel::ThrowNew("System", "NullReferenceException", "topology is null");
                config = OknetConfiguration::CreateConnectionConfig();
                CopyConfig(managed->m_DefConfig, *config);
                topology = OknetConfiguration::CreateHostTopology(*config, uint16_t(managed->m_MaxDefConnections));
                for (int32_t i = 1; i <= managed->get_SpecialConnectionConfigsCount(); ++i)
                {
                    OknetConnectionConfig* special = OknetConfiguration::CreateConnectionConfig();
                    struct Release
                    {
                        OknetConnectionConfig* held;
                        ~Release() { OknetConfiguration::DestroyConnectionConfig(held); }
                    } release{special};
                    CopyConfig(managed->GetSpecialConnectionConfig(i), *special);
                    OknetConfiguration::AddSpecialConnectionConfig(*topology, *special);
                }
                topology->m_ReceivedMessagePoolSize = managed->m_ReceivedMessagePoolSize;
                topology->m_SentMessagePoolSize = managed->m_SentMessagePoolSize;
                topology->m_MessagePoolSizeGrowthFactor = managed->m_MessagePoolSizeGrowthFactor;
            }
            ~NativeTopology()
            {
                OknetConfiguration::DestroyHostTopology(topology);
                OknetConfiguration::DestroyConnectionConfig(config);
            }
            NativeTopology(const NativeTopology&) = delete;
            NativeTopology& operator=(const NativeTopology&) = delete;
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

        std::string Utf8(System::String* text)
        {
            return NetTextOf(text);
        }

        // Null stays null (any address).
        struct AddressText
        {
            std::string text;
            bool present;
            explicit AddressText(System::String* value)
                : text(value != nullptr ? Utf8(value) : std::string()), present(value != nullptr)
            {
            }
            const char* Get() const { return present ? text.c_str() : nullptr; }
        };

        bool BufferHolds(ByteArray* buffer, int32_t size)
        {
            return buffer != nullptr && size >= 0 && int64_t(size) <= buffer->Length();
        }

        TransportError& ErrorOf(uint8_t& error)
        {
            return reinterpret_cast<TransportError&>(error);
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

    void NetworkTransport::Init()
    {
        OknetManager::InitializeClass();
    }

    void NetworkTransport::Init(GlobalConfig* config)
    {
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "global configuration is null");
        if (config->m_NetworkEventAvailableCallback != nullptr)
            OknetManager::SetNetworkEventAvailableCallback(
                reinterpret_cast<ScriptingObjectPtr>(config->m_NetworkEventAvailableCallback.Get()));
        if (config->m_ConnectionReadyForSendCallback != nullptr)
            OknetManager::SetConnectionReadyForSendCallback(
                reinterpret_cast<ScriptingObjectPtr>(config->m_ConnectionReadyForSendCallback.Get()));
        if (config->m_ThreadPoolSize == 0 || config->m_ThreadPoolSize == 255)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException",
                "Worker thread pool size should be >= 1 && < 254");
        if (config->m_ThreadPoolSize > 1)
            NetLogWarning("Worker thread pool size can be > 1 only for server platforms: Win, OSX or Linux");
        OknetGlobalConfig native;
        native.m_ThreadAwakeTimeout = config->m_ThreadAwakeTimeout;
        native.m_ReactorModel = uint8_t(config->m_ReactorModel);
        native.m_ReactorMaximumReceivedMessages = config->m_ReactorMaximumReceivedMessages;
        native.m_ReactorMaximumSentMessages = config->m_ReactorMaximumSentMessages;
        native.m_MaxPacketSize = config->m_MaxPacketSize;
        native.m_MaxHosts = config->m_MaxHosts;
        native.m_ThreadPoolSize = 1;
        native.m_MinTimerTimeout = config->m_MinTimerTimeout;
        native.m_MaxTimerTimeout = config->m_MaxTimerTimeout;
        native.m_MinNetSimulatorTimeout = config->m_MinNetSimulatorTimeout;
        native.m_MaxNetSimulatorTimeout = config->m_MaxNetSimulatorTimeout;
        OknetManager::InitializeClassWithConfig(&native);
    }

    void NetworkTransport::Shutdown()
    {
        OknetManager::Cleanup();
    }

    bool NetworkTransport::IsStarted()
    {
        return OknetManager::IsStarted();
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
        return OknetManager::Get().GetMaxPacketSize();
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
        NativeTopology native(topology);
        AddressText address(ip);
        return OknetManager::Get().AddHost(native.topology, address.Get(), port, 0, 0);
    }

    int32_t NetworkTransport::AddHostWithSimulator(HostTopology* topology, int32_t minTimeout, int32_t maxTimeout,
        int32_t port)
    {
        CheckTopology(topology);
        NativeTopology native(topology);
        return OknetManager::Get().AddHost(native.topology, nullptr, port, minTimeout, maxTimeout);
    }

    int32_t NetworkTransport::AddWebsocketHost(HostTopology* topology, int32_t port, System::String* ip)
    {
        AddressText address(ip);
        if (port != 0 && TcpPortAnswers(address.present ? address.text.c_str() : "127.0.0.1", port))
            ostrel::ThrowNew("System", "InvalidOperationException",
                ("Cannot open web socket on port " + std::to_string(port) + " It has been already occupied.").c_str());
        CheckTopology(topology);
        NativeTopology native(topology);
        return OknetManager::Get().AddWsHost(native.topology, address.Get(), port);
    }

    bool NetworkTransport::RemoveHost(int32_t hostId)
    {
        return OknetManager::Get().RemoveHost(hostId);
    }

    int32_t NetworkTransport::Connect(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, uint8_t& error)
    {
        const std::string text = Utf8(address);
        return OknetManager::Get().Connect(hostId, text.c_str(), port, exceptionConnectionId, ErrorOf(error));
    }

    int32_t NetworkTransport::ConnectWithSimulator(int32_t hostId, System::String* address, int32_t port,
        int32_t exceptionConnectionId, uint8_t& error, ConnectionSimulatorConfig* config)
    {
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "simulator configuration is null");
        OknetSimulatorConfig native{config->m_OutMinDelay, config->m_OutAvgDelay, config->m_InMinDelay,
            config->m_InAvgDelay, config->m_PacketLossPercentage};
        const std::string text = Utf8(address);
        return OknetManager::Get().ConnectWithSimulator(hostId, text.c_str(), port, exceptionConnectionId,
            ErrorOf(error), &native);
    }

    void NetworkTransport::ConnectAsNetworkHost(int32_t hostId, System::String* address, int32_t port, uint64_t network,
        uint64_t source, uint16_t node, uint8_t& error)
    {
        const std::string text = Utf8(address);
        OknetManager::Get().ConnectAsNetworkHost(hostId, text.c_str(), port, network, source, node, ErrorOf(error));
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
        const std::string text = Utf8(address);
        return OknetManager::Get().ConnectToNetworkPeer(hostId, text.c_str(), port, exceptionConnectionId, relaySlotId,
            network, source, node, bytesPerSec, bucketSizeFactor, ErrorOf(error));
    }

    bool NetworkTransport::Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error)
    {
        return OknetManager::Get().Disconnect(hostId, connectionId, ErrorOf(error));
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
        return OknetManager::Get().Send(hostId, connectionId, channelId, buffer->Data(), size, ErrorOf(error));
    }

    int32_t NetworkTransport::Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId, ByteArray* buffer,
        int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
    {
        if (!BufferHolds(buffer, bufferSize))
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "buffer size is larger than the buffer");
        return int32_t(OknetManager::Get().PopData(hostId, connectionId, channelId, buffer->Data(), bufferSize,
            receivedSize, ErrorOf(error)));
    }

    int32_t NetworkTransport::ReceiveFromHost(int32_t hostId, int32_t& connectionId, int32_t& channelId,
        ByteArray* buffer, int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
    {
        if (!BufferHolds(buffer, bufferSize))
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "buffer size is larger than the buffer");
        return int32_t(OknetManager::Get().PopDataFromHost(hostId, connectionId, channelId, buffer->Data(), bufferSize,
            receivedSize, ErrorOf(error)));
    }

    int32_t NetworkTransport::ReceiveRelayEventFromHost(int32_t hostId, uint8_t& error)
    {
        return int32_t(OknetManager::Get().PopRelayHostData(hostId, ErrorOf(error)));
    }

    int32_t NetworkTransport::GetCurrentRTT(int32_t hostId, int32_t connectionId, uint8_t& error)
    {
        return OknetManager::Get().GetCurrentRTT(hostId, connectionId, ErrorOf(error));
    }

    System::String* NetworkTransport::GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t& port,
        uint64_t& network, uint16_t& dstNode, uint8_t& error)
    {
        core::string address = OknetManager::Get().GetConnectionInfo(hostId, connectionId, port, network, dstNode,
            ErrorOf(error));
        return ostrel::NewString(address.c_str());
    }

    void NetworkTransport::SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
        uint8_t& error)
    {
        OknetManager::Get().SetBroadcastCredentials(hostId, key, version, subversion, ErrorOf(error));
    }

    bool NetworkTransport::StartBroadcastDiscovery(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
        int32_t subversion, ByteArray* buffer, int32_t size, int32_t timeout, uint8_t& error)
    {
        if (buffer != nullptr && (size < 0 || int64_t(size) > buffer->Length()))
            ThrowOutOfRange("Size: " + std::to_string(size) +
                " is greater than buffer length: " + std::to_string(buffer->Length()));
        if (buffer != nullptr && size == 0)
            ThrowOutOfRange("Cannot broadcast an empty payload");
        return OknetManager::Get().StartBroadcastDiscovery(hostId, broadcastPort, key, version, subversion,
            buffer != nullptr ? buffer->Data() : nullptr, buffer != nullptr ? size : 0, timeout, ErrorOf(error));
    }

    void NetworkTransport::StopBroadcastDiscovery()
    {
        OknetManager::Get().StopBroadcastDiscovery();
    }

    System::String* NetworkTransport::GetBroadcastConnectionInfo(int32_t hostId, int32_t& port, uint8_t& error)
    {
        core::string address = OknetManager::Get().GetBroadcastConnectionInfo(hostId, port, ErrorOf(error));
        return ostrel::NewString(address.c_str());
    }

    void NetworkTransport::GetBroadcastConnectionMessage(int32_t hostId, ByteArray* buffer, int32_t bufferSize,
        int32_t& receivedSize, uint8_t& error)
    {
        if (!BufferHolds(buffer, bufferSize))
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "buffer size is larger than the buffer");
        OknetManager::Get().GetBroadcastConnectionMessage(hostId, buffer->Data(), bufferSize, receivedSize,
            ErrorOf(error));
    }

    void NetworkTransport::SetPacketStat(int32_t direction, int32_t packetStatId, int32_t numMsgs, int32_t numBytes)
    {
        OknetManager::Get().SetPacketStat(direction, packetStatId, numMsgs, numBytes);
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
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(ConnectionConfig*))
    OSTREL_METHODS(AddChannel, get_ChannelCount, get_Channels, GetChannel, get_PacketSize, set_PacketSize,
        get_MinUpdateTimeout, set_MinUpdateTimeout, get_UsePlatformSpecificProtocols, set_UsePlatformSpecificProtocols,
        get_SSLCertFilePath, set_SSLCertFilePath, get_SSLPrivateKeyFilePath, set_SSLPrivateKeyFilePath,
        get_SSLCAFilePath, set_SSLCAFilePath, Validate)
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

OSTREL_CLASS(NetworkEventType, System::Object, Sealed)
{}

OSTREL_CLASS(NetworkError, System::Object, Sealed)
{}

OSTREL_CLASS(NetworkEnvironment, System::Object, Sealed)
{}

OSTREL_CLASS(NetworkTransport, System::Object, Sealed)
{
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
        GetBroadcastConnectionInfo, GetBroadcastConnectionMessage, SetPacketStat)
}

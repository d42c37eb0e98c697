// The transport's managed configuration and entry points over the native transport.
#include "Managed/LudexEngine.Networking/NetworkTransport.h"

#include <string>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Modules/Oknet/OknetManager.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // The native record of a managed topology, for the duration of one host opening.
        struct NativeTopology
        {
            OknetConnectionConfig* config = nullptr;
            OknetHostTopology* topology = nullptr;

            explicit NativeTopology(HostTopology* managed)
            {
                if (managed == nullptr)
                    ostrel::ThrowNew("System", "NullReferenceException", "topology is null");
                ConnectionConfig* source = managed->m_DefConfig;
                config = OknetConfiguration::CreateConnectionConfig();
                OknetConfiguration::CheckPacketSize(*config, source->m_PacketSize);
                config->m_ProtocolRequired.m_FragmentSize = source->m_FragmentSize;
                config->m_ProtocolRequired.m_UsePlatformSpecificProtocols = source->m_UsePlatformSpecificProtocols;
                config->m_ProtocolOptional.m_MinUpdateTimeout = source->m_MinUpdateTimeout;
                for (int32_t i = 0; i < source->get_ChannelCount(); ++i)
                    OknetConfiguration::AddChannel(*config, uint8_t(source->GetChannel(i)));
                topology = OknetConfiguration::CreateHostTopology(*config, uint16_t(managed->m_MaxDefConnections));
            }
            ~NativeTopology()
            {
                OknetConfiguration::DestroyHostTopology(topology);
                OknetConfiguration::DestroyConnectionConfig(config);
            }
            NativeTopology(const NativeTopology&) = delete;
            NativeTopology& operator=(const NativeTopology&) = delete;
        };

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
        m_FragmentSize = 500;
        m_MinUpdateTimeout = 10;
        m_UsePlatformSpecificProtocols = false;
        m_Channels = ostrel::New<ChannelList>();
    }

    uint8_t ConnectionConfig::AddChannel(int32_t type)
    {
        if (m_Channels->get_Count() >= kMaxChannels)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "Channels number should be less than 256");
        m_Channels->Add(ostrel::New<ChannelQos>(type));
        return uint8_t(m_Channels->get_Count() - 1);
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
        if (maxDefaultConnections <= 0 || maxDefaultConnections >= 65535)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException",
                "maxDefaultConnections should be > 0 and < 65535");
        m_DefConfig = defaultConfig;
        m_MaxDefConnections = maxDefaultConnections;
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

    void NetworkTransport::Init()
    {
        OknetManager::InitializeClass();
    }

    void NetworkTransport::Init(GlobalConfig* config)
    {
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "global configuration is null");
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

    int32_t NetworkTransport::AddHost(HostTopology* topology, int32_t port, System::String* ip)
    {
        NativeTopology native(topology);
        AddressText address(ip);
        return OknetManager::Get().AddHost(native.topology, address.Get(), port, 0, 0);
    }

    int32_t NetworkTransport::AddHostWithSimulator(HostTopology* topology, int32_t minTimeout, int32_t maxTimeout,
        int32_t port)
    {
        NativeTopology native(topology);
        return OknetManager::Get().AddHost(native.topology, nullptr, port, minTimeout, maxTimeout);
    }

    int32_t NetworkTransport::AddWebsocketHost(HostTopology* topology, int32_t port, System::String* ip)
    {
        NativeTopology native(topology);
        AddressText address(ip);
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
        const std::string text = Utf8(address);
        // Without throttling: 0 bytes a second and a bucket factor of 0.
        return OknetManager::Get().ConnectToNetworkPeer(hostId, text.c_str(), port, exceptionConnectionId, relaySlotId,
            network, source, node, 0, 0.0f, ErrorOf(error));
    }

    bool NetworkTransport::Disconnect(int32_t hostId, int32_t connectionId, uint8_t& error)
    {
        return OknetManager::Get().Disconnect(hostId, connectionId, ErrorOf(error));
    }

    bool NetworkTransport::Send(int32_t hostId, int32_t connectionId, int32_t channelId, ByteArray* buffer,
        int32_t size, uint8_t& error)
    {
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
        if (buffer != nullptr && !BufferHolds(buffer, size))
        {
            error = uint8_t(TransportError::WrongOperation);
            return false;
        }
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
    OSTREL_FIELD(m_FragmentSize, Private)
    OSTREL_FIELD(m_MinUpdateTimeout, Private)
    OSTREL_FIELD(m_UsePlatformSpecificProtocols, Private)
    OSTREL_FIELD(m_Channels, Private)
    OSTREL_CTOR(void())
    OSTREL_METHODS(AddChannel, get_ChannelCount, get_Channels, GetChannel, get_PacketSize, set_PacketSize,
        get_FragmentSize, set_FragmentSize, get_MinUpdateTimeout, set_MinUpdateTimeout,
        get_UsePlatformSpecificProtocols, set_UsePlatformSpecificProtocols)
}

OSTREL_CLASS(HostTopology, System::Object)
{
    OSTREL_FIELD(m_DefConfig, Private)
    OSTREL_FIELD(m_MaxDefConnections, Private)
    OSTREL_CTOR(void(ConnectionConfig*, int32_t))
    OSTREL_METHODS(get_DefaultConfig, get_MaxDefaultConnections)
}

OSTREL_CLASS(GlobalConfig, System::Object)
{
    OSTREL_FIELDS(m_ThreadAwakeTimeout, m_ReactorModel, m_ReactorMaximumReceivedMessages, m_ReactorMaximumSentMessages,
        m_MaxPacketSize, m_MaxHosts, m_ThreadPoolSize, m_MinTimerTimeout, m_MaxTimerTimeout, m_MinNetSimulatorTimeout,
        m_MaxNetSimulatorTimeout)
    OSTREL_CTOR(void())
    OSTREL_METHODS(get_ThreadAwakeTimeout, set_ThreadAwakeTimeout)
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
    OSTREL_METHODS(Shutdown, IsStarted, AddHost, AddHostWithSimulator, AddWebsocketHost, RemoveHost, Connect,
        ConnectWithSimulator, ConnectAsNetworkHost, ConnectToNetworkPeer, Disconnect, Send, Receive, ReceiveFromHost,
        ReceiveRelayEventFromHost, GetCurrentRTT, GetConnectionInfo, SetBroadcastCredentials, StartBroadcastDiscovery,
        StopBroadcastDiscovery, GetBroadcastConnectionInfo, GetBroadcastConnectionMessage, SetPacketStat)
}

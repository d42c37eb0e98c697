// The native record of a connection configuration, filled setting by setting.
#include "Managed/LudexEngine.Networking/NetworkTransportCalls.h"

namespace LudexEngine::Networking
{
    namespace
    {
        using System::String;
        using ErrorByte = uint8_t&;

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
    }

    void ConnectionConfigInternal::_ctor(ConnectionConfig* config)
    {
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "connection configuration is null");
        m_Ptr = s_ConfigCreate();
        if (!s_ConfigSetPacketSize(this, config->m_PacketSize))
            TransportDetail::ThrowOutOfRange("PacketSize is too small for the transport");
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
                TransportDetail::ThrowOutOfRange(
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
        TransportDetail::ReleaseRecord(m_Ptr, s_ConfigDestroy);
    }

    void ConnectionConfigInternal::Dispose()
    {
        Release();
        System::GC::SuppressFinalize(this);
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(ConnectionConfigInternal, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR(void(ConnectionConfig*))
    OSTREL_METHOD(Dispose)
    OSTREL_METHOD(Release, Private)
    OSTREL_FINALIZER(Finalize)
}

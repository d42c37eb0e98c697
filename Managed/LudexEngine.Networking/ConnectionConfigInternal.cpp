// The native record of a connection configuration, filled setting by setting.
#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.Networking/NetworkTransportCalls.h"

namespace LudexEngine::Networking
{
    namespace
    {
        using System::String;
        using ErrorByte = uint8_t&;

        // Connection configuration records.
        LUDEX_ICALL_STUB(s_ConfigCreate, LudexEngine_Networking_ConnectionConfigInternal, InternalCreate)
        LUDEX_ICALL_STUB(s_ConfigDestroy, LudexEngine_Networking_ConnectionConfigInternal, InternalDestroy)
        LUDEX_ICALL_STUB(s_ConfigAddChannel, LudexEngine_Networking_ConnectionConfigInternal, AddChannel)
        LUDEX_ICALL_STUB(s_ConfigSetPacketSize, LudexEngine_Networking_ConnectionConfigInternal, SetPacketSize)
        LUDEX_ICALL_STUB(s_ConfigMakeChannelsSharedOrder, LudexEngine_Networking_ConnectionConfigInternal,
            MakeChannelsSharedOrder)
        LUDEX_ICALL_STUB(s_ConfigSetCert, LudexEngine_Networking_ConnectionConfigInternal, SetSSLCertFilePath)
        LUDEX_ICALL_STUB(s_ConfigSetKey, LudexEngine_Networking_ConnectionConfigInternal, SetSSLPrivateKeyFilePath)
        LUDEX_ICALL_STUB(s_ConfigSetCA, LudexEngine_Networking_ConnectionConfigInternal, SetSSLCAFilePath)
#define LUDEX_CONNECTION_SETTER_CALL(name) \
    LUDEX_ICALL_STUB(s_ConfigSet##name, LudexEngine_Networking_ConnectionConfigInternal, set_##name)
        LUDEX_CONNECTION_SETTER_CALL(FragmentSize)
        LUDEX_CONNECTION_SETTER_CALL(ResendTimeout)
        LUDEX_CONNECTION_SETTER_CALL(DisconnectTimeout)
        LUDEX_CONNECTION_SETTER_CALL(ConnectTimeout)
        LUDEX_CONNECTION_SETTER_CALL(MinUpdateTimeout)
        LUDEX_CONNECTION_SETTER_CALL(PingTimeout)
        LUDEX_CONNECTION_SETTER_CALL(ReducedPingTimeout)
        LUDEX_CONNECTION_SETTER_CALL(AllCostTimeout)
        LUDEX_CONNECTION_SETTER_CALL(NetworkDropThreshold)
        LUDEX_CONNECTION_SETTER_CALL(OverflowDropThreshold)
        LUDEX_CONNECTION_SETTER_CALL(MaxConnectionAttempt)
        LUDEX_CONNECTION_SETTER_CALL(AckDelay)
        LUDEX_CONNECTION_SETTER_CALL(SendDelay)
        LUDEX_CONNECTION_SETTER_CALL(MaxCombinedReliableMessageSize)
        LUDEX_CONNECTION_SETTER_CALL(MaxCombinedReliableMessageCount)
        LUDEX_CONNECTION_SETTER_CALL(MaxSentMessageQueueSize)
        LUDEX_CONNECTION_SETTER_CALL(AcksType)
        LUDEX_CONNECTION_SETTER_CALL(UsePlatformSpecificProtocols)
        LUDEX_CONNECTION_SETTER_CALL(InitialBandwidth)
        LUDEX_CONNECTION_SETTER_CALL(BandwidthPeakFactor)
        LUDEX_CONNECTION_SETTER_CALL(WebSocketReceiveBufferMaxSize)
        LUDEX_CONNECTION_SETTER_CALL(UdpSocketReceiveBufferMaxSize)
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
            decltype(s_ConfigSetCert) set;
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

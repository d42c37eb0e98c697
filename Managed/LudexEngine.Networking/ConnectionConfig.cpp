// A connection configuration: its settings with their defaults, channels and shared-order groups.
#include "Managed/LudexEngine.Networking/NetworkTransportCalls.h"

#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

namespace LudexEngine::Networking
{
    void ChannelQos::_ctor(ChannelQos* source)
    {
        if (source == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "channel to copy is null");
        m_Type = source->m_Type;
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
        {
            // A stored configuration may hold a zero timeout the setter never saw: raise the
            // managed division error instead of dividing by zero.
            if (m_MinUpdateTimeout == 0)
                ostrel::ThrowNew("System", "DivideByZeroException", "Attempted to divide by zero.");
            m_InitialBandwidth = uint32_t(m_PacketSize) * 1000u / m_MinUpdateTimeout;
        }
        m_SSLCertFilePath = source->m_SSLCertFilePath;
        m_SSLPrivateKeyFilePath = source->m_SSLPrivateKeyFilePath;
        m_SSLCAFilePath = source->m_SSLCAFilePath;
        m_Channels = ostrel::New<ChannelList>();
        for (int32_t i = 0; i < source->get_ChannelCount(); ++i)
            m_Channels->Add(ostrel::New<ChannelQos>(source->m_Channels->get_Item(i)));
        m_SharedOrderChannels = ostrel::New<SharedOrderGroupList>();
        for (int32_t i = 0; i < source->get_SharedOrderChannelCount(); ++i)
            m_SharedOrderChannels->Add(source->m_SharedOrderChannels->get_Item(i));
    }

    uint8_t ConnectionConfig::AddChannel(int32_t type)
    {
        if (m_Channels->get_Count() >= kMaxChannels)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "Channels number should be less than 256");
        if (type < 0 || type > 10)
            TransportDetail::ThrowOutOfRange("requested qos type doesn't exist: " + std::to_string(type));
        m_Channels->Add(ostrel::New<ChannelQos>(type));
        return uint8_t(m_Channels->get_Count() - 1);
    }

    int32_t ConnectionConfig::GetChannel(uint8_t index)
    {
        if (index >= m_Channels->get_Count())
            TransportDetail::ThrowOutOfRange("requested index greater than maximum channels count");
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
            TransportDetail::ThrowOutOfRange("no channels given to share order");
        SharedOrderGroup* group = ostrel::New<SharedOrderGroup>();
        for (int32_t i = 0; i < count; ++i)
        {
            const uint8_t channel = channelIndices->get_Item(i);
            if (channel >= get_ChannelCount())
                TransportDetail::ThrowOutOfRange(
                    "channel " + std::to_string(channel) + " is not a channel of this configuration");
            const int32_t qos = m_Channels->get_Item(channel)->m_Type;
            if (qos != kQosUnreliable && qos != kQosReliable)
                TransportDetail::ThrowOutOfRange("only unreliable and reliable channels share order; channel " +
                    std::to_string(channel) + " has qos " + std::to_string(qos));
            for (int32_t j = 0; j < group->get_Count(); ++j)
                if (group->get_Item(j) == channel)
                    TransportDetail::ThrowOutOfRange("channel " + std::to_string(channel) + " is named twice");
            if (InSharedOrderGroup(channel))
                TransportDetail::ThrowOutOfRange(
                    "channel " + std::to_string(channel) + " already shares order in a group");
            group->Add(channel);
        }
        m_SharedOrderChannels->Add(group);
    }

    SharedOrderGroupView* ConnectionConfig::GetSharedOrderChannels(uint8_t index)
    {
        if (index >= get_SharedOrderChannelCount())
            TransportDetail::ThrowOutOfRange("requested index greater than maximum shared order channels count");
        return ostrel::New<SharedOrderGroupView>(m_SharedOrderChannels->get_Item(index));
    }

    void ConnectionConfig::Validate(ConnectionConfig* config)
    {
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "connection configuration is null");
        if (config->m_PacketSize < 128)
            TransportDetail::ThrowOutOfRange("PacketSize should be > 128");
        if (int32_t(config->m_FragmentSize) >= int32_t(config->m_PacketSize) - 128)
            TransportDetail::ThrowOutOfRange("FragmentSize should be < PacketSize - 128");
        if (config->get_ChannelCount() >= kMaxChannels)
            TransportDetail::ThrowOutOfRange("Channels number should be less than 256");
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
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(ChannelQos, System::Object, Serializable)
{
    OSTREL_FIELD(m_Type, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(int32_t))
    OSTREL_CTOR(void(ChannelQos*))
    OSTREL_METHODS(get_QOS)
}

OSTREL_CLASS(ConnectionConfig, System::Object, Serializable)
{
    OSTREL_FIELD(m_PacketSize, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MinUpdateTimeout, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_UsePlatformSpecificProtocols, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
#define LUDEX_CONNECTION_DECLARE(type, name, value) \
    OSTREL_FIELD(m_##name, Private) \
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField) \
    OSTREL_METHOD(get_##name) \
    OSTREL_METHOD(set_##name)
    LUDEX_CONNECTION_SETTINGS(LUDEX_CONNECTION_DECLARE)
#undef LUDEX_CONNECTION_DECLARE
    OSTREL_FIELD(m_SSLCertFilePath, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SSLPrivateKeyFilePath, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SSLCAFilePath, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Channels, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    // Groups of channels are a list of lists, which the script-field serializer does not store.
    OSTREL_FIELD(m_SharedOrderChannels, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(ConnectionConfig*))
    OSTREL_METHODS(AddChannel, get_ChannelCount, get_Channels, GetChannel, MakeChannelsSharedOrder,
        get_SharedOrderChannelCount, GetSharedOrderChannels, get_PacketSize, set_PacketSize, get_MinUpdateTimeout,
        set_MinUpdateTimeout, get_UsePlatformSpecificProtocols, set_UsePlatformSpecificProtocols, get_SSLCertFilePath,
        set_SSLCertFilePath, get_SSLPrivateKeyFilePath, set_SSLPrivateKeyFilePath, get_SSLCAFilePath, set_SSLCAFilePath,
        Validate)
}

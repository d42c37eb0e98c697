// A host topology: its default connection configuration, special configurations and pool sizes.
#include "Managed/LudexEngine.Networking/NetworkTransportCalls.h"

namespace LudexEngine::Networking
{
    // Describes a host by one default connection configuration, a connection limit, a list of
    // special configurations and message pool settings. Configurations are stored as new objects
    // built from the caller's, so the topology does not hold the caller's own instance. Special
    // configurations are numbered from 1, and HostTopologyInternal walks them by that number when
    // it builds the native record.
    void HostTopology::_ctor(ConnectionConfig* defaultConfig, int32_t maxDefaultConnections)
    {
        if (defaultConfig == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "Default connection configuration is not defined");
        if (maxDefaultConnections <= 0)
            TransportDetail::ThrowOutOfRange("maxDefaultConnections should be > 0");
        // Together with the check above, this allows 1 to 65534 default connections.
        if (maxDefaultConnections >= 65535)
            TransportDetail::ThrowOutOfRange("maxDefaultConnections should be < 65535");
        // Runs before the copy is made, so a configuration that fails validation is never stored.
        ConnectionConfig::Validate(defaultConfig);
        m_DefConfig = ostrel::New<ConnectionConfig>(defaultConfig);
        m_MaxDefConnections = maxDefaultConnections;
        m_SpecialConnections = ostrel::New<ConnectionConfigList>();
        m_ReceivedMessagePoolSize = 1024;
        m_SentMessagePoolSize = 1024;
        m_MessagePoolSizeGrowthFactor = 0.75f;
    }

    // Returns the count after the add, which is the new entry's 1-based number: the first
    // configuration gets 1, the second 2.
    uint16_t HostTopology::AddSpecialConnectionConfig(ConnectionConfig* config)
    {
        m_SpecialConnections->Add(ostrel::New<ConnectionConfig>(config));
        return uint16_t(m_SpecialConnections->get_Count());
    }

    ConnectionConfig* HostTopology::GetSpecialConnectionConfig(int32_t i)
    {
        // Index 0 is refused, since no special configuration has that number. With two entries, 1
        // and 2 pass while 0 and 3 throw.
        if (i <= 0 || i > m_SpecialConnections->get_Count())
            ostrel::ThrowNew("System", "ArgumentException", "special configuration index is out of range");
        // Shifts the 1-based number to the list's 0-based position, so number 1 reads item 0.
        return m_SpecialConnections->get_Item(i - 1);
    }
}

using namespace LudexEngine::Networking;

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
        get_SpecialConnectionConfigsCount, get_SpecialConnectionConfigs, GetSpecialConnectionConfig,
        get_ReceivedMessagePoolSize, set_ReceivedMessagePoolSize, get_SentMessagePoolSize, set_SentMessagePoolSize,
        get_MessagePoolSizeGrowthFactor, set_MessagePoolSizeGrowthFactor)
}

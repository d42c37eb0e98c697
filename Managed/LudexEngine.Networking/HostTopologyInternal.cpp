// The native record of a host topology and its special configurations.
#include "Managed/LudexEngine.Networking/NetworkTransportCalls.h"

namespace LudexEngine::Networking
{
    namespace
    {
        using System::String;
        using ErrorByte = uint8_t&;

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
    }

    void HostTopologyInternal::_ctor(HostTopology* topology)
    {
        if (topology == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "topology is null");
        {
            ConnectionConfigInternal* config = ostrel::New<ConnectionConfigInternal>(topology->m_DefConfig.Get());
            TransportDetail::Disposing<ConnectionConfigInternal> release(config);
            m_Ptr = s_TopologyCreate(config, topology->m_MaxDefConnections);
        }
        for (int32_t i = 1; i <= topology->get_SpecialConnectionConfigsCount(); ++i)
        {
            ConnectionConfigInternal* special = ostrel::New<ConnectionConfigInternal>(
                topology->GetSpecialConnectionConfig(i));
            TransportDetail::Disposing<ConnectionConfigInternal> release(special);
            s_TopologyAddSpecial(this, special);
        }
        s_TopologySetReceivedPool(this, topology->m_ReceivedMessagePoolSize);
        s_TopologySetSentPool(this, topology->m_SentMessagePoolSize);
        s_TopologySetGrowth(this, topology->m_MessagePoolSizeGrowthFactor);
    }

    void HostTopologyInternal::Release()
    {
        TransportDetail::ReleaseRecord(m_Ptr, s_TopologyDestroy);
    }

    void HostTopologyInternal::Dispose()
    {
        Release();
        System::GC::SuppressFinalize(this);
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(HostTopologyInternal, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR(void(HostTopology*))
    OSTREL_METHOD(Dispose)
    OSTREL_METHOD(Release, Private)
    OSTREL_FINALIZER(Finalize)
}

// The native record of a host topology and its special configurations.
#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.Networking/NetworkTransportCalls.h"

namespace LudexEngine::Networking
{
    namespace
    {
        using System::String;
        using ErrorByte = uint8_t&;

        // Host topology records.
        LUDEX_ICALL_STUB(s_TopologyCreate, LudexEngine_Networking_HostTopologyInternal, InternalCreate)
        LUDEX_ICALL_STUB(s_TopologyDestroy, LudexEngine_Networking_HostTopologyInternal, InternalDestroy)
        LUDEX_ICALL_STUB(s_TopologyAddSpecial, LudexEngine_Networking_HostTopologyInternal, AddSpecialConnectionConfig)
        LUDEX_ICALL_STUB(s_TopologySetReceivedPool, LudexEngine_Networking_HostTopologyInternal,
            set_ReceivedMessagePoolSize)
        LUDEX_ICALL_STUB(s_TopologySetSentPool, LudexEngine_Networking_HostTopologyInternal, set_SentMessagePoolSize)
        LUDEX_ICALL_STUB(s_TopologySetGrowth, LudexEngine_Networking_HostTopologyInternal,
            set_MessagePoolSizeGrowthFactor)
    }

    // Builds the native record of a host topology from the managed one. The default configuration
    // goes in with the create call, then the special configurations are added one by one, and the
    // pool settings come last. Each configuration gets a native record of its own that is needed
    // only for the call it is passed to. The create call must come first, as the later calls work
    // on this object's record.
    void HostTopologyInternal::_ctor(HostTopology* topology)
    {
        if (topology == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "topology is null");
        {
            ConnectionConfigInternal* config = ostrel::New<ConnectionConfigInternal>(topology->m_DefConfig.Get());
            // The inner block limits this guard to the create call, so the temporary configuration
            // record is not held while the special ones are added.
            TransportDetail::Disposing<ConnectionConfigInternal> release(config);
            m_Ptr = s_TopologyCreate(config, topology->m_MaxDefConnections);
        }
        // Counts from 1 to the count inclusive, because GetSpecialConnectionConfig takes 1-based
        // numbers. Adding in that order keeps the native sequence the same as the one
        // AddSpecialConnectionConfig numbered.
        for (int32_t i = 1; i <= topology->get_SpecialConnectionConfigsCount(); ++i)
        {
            ConnectionConfigInternal* special = ostrel::New<ConnectionConfigInternal>(
                topology->GetSpecialConnectionConfig(i));
            // Declared inside the loop body, so each temporary record is let go before the next
            // one is built, even if the add throws.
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

    // Frees the native topology at once instead of waiting for garbage collection, then takes the
    // object off the finalizer's list.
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

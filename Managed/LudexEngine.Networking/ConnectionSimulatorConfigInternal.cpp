// The native record of simulator settings.
#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.Networking/NetworkTransportCalls.h"

namespace LudexEngine::Networking
{
    namespace
    {
        using System::String;
        using ErrorByte = uint8_t&;

        // Simulator records.
        LUDEX_ICALL_STUB(s_SimulatorCreate, LudexEngine_Networking_ConnectionSimulatorConfigInternal, InternalCreate)
        LUDEX_ICALL_STUB(s_SimulatorDestroy, LudexEngine_Networking_ConnectionSimulatorConfigInternal, InternalDestroy)
    }

    // Turns a managed simulator configuration into a native record and holds the pointer to it.
    // The values are read once, during construction, so later changes to the configuration do not
    // reach the record. Dispose frees the record early; otherwise that is left to the registered
    // finalizer.
    void ConnectionSimulatorConfigInternal::_ctor(ConnectionSimulatorConfig* config)
    {
        // Checked before the native call, so a null configuration creates no record.
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "simulator configuration is null");
        m_Ptr = s_SimulatorCreate(config->m_OutMinDelay, config->m_OutAvgDelay, config->m_InMinDelay,
            config->m_InAvgDelay, config->m_PacketLossPercentage);
    }

    void ConnectionSimulatorConfigInternal::Release()
    {
        TransportDetail::ReleaseRecord(m_Ptr, s_SimulatorDestroy);
    }

    void ConnectionSimulatorConfigInternal::Dispose()
    {
        Release();
        // Comes after the release, so the finalizer stays armed if Release throws.
        System::GC::SuppressFinalize(this);
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(ConnectionSimulatorConfigInternal, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR(void(ConnectionSimulatorConfig*))
    OSTREL_METHOD(Dispose)
    OSTREL_METHOD(Release, Private)
    OSTREL_FINALIZER(Finalize)
}

// The native record of the transport-wide settings (one worker thread always).
#include "Managed/LudexEngine.Networking/NetworkTransportCalls.h"

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"

namespace LudexEngine::Networking
{
    namespace
    {
        using System::String;
        using ErrorByte = uint8_t&;

        // Global configuration records.
        LUDEX_ICALL_STUB(s_GlobalCreate, LudexEngine_Networking_GlobalConfigInternal, InternalCreate)
        LUDEX_ICALL_STUB(s_GlobalDestroy, LudexEngine_Networking_GlobalConfigInternal, InternalDestroy)
#define LUDEX_GLOBAL_SETTER_CALL(name) \
    LUDEX_ICALL_STUB(s_GlobalSet##name, LudexEngine_Networking_GlobalConfigInternal, set_##name)
        LUDEX_GLOBAL_SETTER_CALL(ThreadAwakeTimeout)
        LUDEX_GLOBAL_SETTER_CALL(ReactorModel)
        LUDEX_GLOBAL_SETTER_CALL(ReactorMaximumReceivedMessages)
        LUDEX_GLOBAL_SETTER_CALL(ReactorMaximumSentMessages)
        LUDEX_GLOBAL_SETTER_CALL(MaxPacketSize)
        LUDEX_GLOBAL_SETTER_CALL(MaxHosts)
        LUDEX_GLOBAL_SETTER_CALL(ThreadPoolSize)
        LUDEX_GLOBAL_SETTER_CALL(MinTimerTimeout)
        LUDEX_GLOBAL_SETTER_CALL(MaxTimerTimeout)
        LUDEX_GLOBAL_SETTER_CALL(MinNetSimulatorTimeout)
        LUDEX_GLOBAL_SETTER_CALL(MaxNetSimulatorTimeout)
#undef LUDEX_GLOBAL_SETTER_CALL
    }

    // Creates the native record of the transport-wide settings and copies the managed
    // configuration into it one setter at a time. The record has to exist before the first setter,
    // because the setters are passed this object rather than a pointer. The copy happens only
    // here, so later edits to the configuration have no effect on the record. Dispose or the
    // registered finalizer ends the record's life.
    void GlobalConfigInternal::_ctor(GlobalConfig* config)
    {
        // Comes before the create call, so a null configuration leaves no native record behind.
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "global configuration is null");
        m_Ptr = s_GlobalCreate();
        s_GlobalSetThreadAwakeTimeout(this, config->m_ThreadAwakeTimeout);
        // The native setter takes the reactor model as a single byte, hence the narrowing.
        s_GlobalSetReactorModel(this, uint8_t(config->m_ReactorModel));
        s_GlobalSetReactorMaximumReceivedMessages(this, config->m_ReactorMaximumReceivedMessages);
        s_GlobalSetReactorMaximumSentMessages(this, config->m_ReactorMaximumSentMessages);
        s_GlobalSetMaxPacketSize(this, config->m_MaxPacketSize);
        s_GlobalSetMaxHosts(this, config->m_MaxHosts);
        // A pool size of 0 or 255 throws here, after the earlier settings have been passed on and
        // before the timer settings are.
        if (config->m_ThreadPoolSize == 0 || config->m_ThreadPoolSize == 255)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException",
                "Worker thread pool size should be >= 1 && < 254");
        // A larger pool is not an error: with 4, for example, the warning is logged and
        // construction goes on.
        if (config->m_ThreadPoolSize > 1)
            NetLogWarning("Worker thread pool size can be > 1 only for server platforms: Win, OSX or Linux");
        // Passes the constant, not the configured size, so 1 and 4 both give one worker thread.
        s_GlobalSetThreadPoolSize(this, 1);
        s_GlobalSetMinTimerTimeout(this, config->m_MinTimerTimeout);
        s_GlobalSetMaxTimerTimeout(this, config->m_MaxTimerTimeout);
        s_GlobalSetMinNetSimulatorTimeout(this, config->m_MinNetSimulatorTimeout);
        s_GlobalSetMaxNetSimulatorTimeout(this, config->m_MaxNetSimulatorTimeout);
    }

    // Shared by Dispose and kept private in the registration; the helper gets both the pointer and
    // the destroy call that matches this kind of record.
    void GlobalConfigInternal::Release()
    {
        TransportDetail::ReleaseRecord(m_Ptr, s_GlobalDestroy);
    }

    void GlobalConfigInternal::Dispose()
    {
        Release();
        // With the record already released, the finalizer has nothing left to do for this object.
        System::GC::SuppressFinalize(this);
    }
}

using namespace LudexEngine::Networking;

OSTREL_CLASS(GlobalConfigInternal, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR(void(GlobalConfig*))
    OSTREL_METHOD(Dispose)
    OSTREL_METHOD(Release, Private)
    OSTREL_FINALIZER(Finalize)
}

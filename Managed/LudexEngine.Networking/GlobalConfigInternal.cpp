// The native record of the transport-wide settings (one worker thread always).
#include "Managed/LudexEngine.Networking/NetworkTransportCalls.h"

#include "Managed/LudexEngine.Networking/LogFilter.h"

namespace LudexEngine::Networking
{
    namespace
    {
        using System::String;
        using ErrorByte = uint8_t&;

        // Global configuration records.
        LUDEX_NET_CALL(s_GlobalCreate, "GlobalConfigInternal::InternalCreate", "()", System::IntPtr())
        LUDEX_NET_CALL(s_GlobalDestroy, "GlobalConfigInternal::InternalDestroy", "(System.IntPtr)",
            void(System::IntPtr))
#define LUDEX_GLOBAL_SETTER_CALL(type, name, signature) \
    LUDEX_NET_CALL(s_GlobalSet##name, "GlobalConfigInternal::set_" #name, "(" signature ")", \
        void(GlobalConfigInternal*, type))
        LUDEX_GLOBAL_SETTER_CALL(uint32_t, ThreadAwakeTimeout, "System.UInt32")
        LUDEX_GLOBAL_SETTER_CALL(uint8_t, ReactorModel, "System.Byte")
        LUDEX_GLOBAL_SETTER_CALL(uint16_t, ReactorMaximumReceivedMessages, "System.UInt16")
        LUDEX_GLOBAL_SETTER_CALL(uint16_t, ReactorMaximumSentMessages, "System.UInt16")
        LUDEX_GLOBAL_SETTER_CALL(uint16_t, MaxPacketSize, "System.UInt16")
        LUDEX_GLOBAL_SETTER_CALL(uint16_t, MaxHosts, "System.UInt16")
        LUDEX_GLOBAL_SETTER_CALL(uint8_t, ThreadPoolSize, "System.Byte")
        LUDEX_GLOBAL_SETTER_CALL(uint32_t, MinTimerTimeout, "System.UInt32")
        LUDEX_GLOBAL_SETTER_CALL(uint32_t, MaxTimerTimeout, "System.UInt32")
        LUDEX_GLOBAL_SETTER_CALL(uint32_t, MinNetSimulatorTimeout, "System.UInt32")
        LUDEX_GLOBAL_SETTER_CALL(uint32_t, MaxNetSimulatorTimeout, "System.UInt32")
#undef LUDEX_GLOBAL_SETTER_CALL
    }

    void GlobalConfigInternal::_ctor(GlobalConfig* config)
    {
        if (config == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "global configuration is null");
        m_Ptr = s_GlobalCreate();
        s_GlobalSetThreadAwakeTimeout(this, config->m_ThreadAwakeTimeout);
        s_GlobalSetReactorModel(this, uint8_t(config->m_ReactorModel));
        s_GlobalSetReactorMaximumReceivedMessages(this, config->m_ReactorMaximumReceivedMessages);
        s_GlobalSetReactorMaximumSentMessages(this, config->m_ReactorMaximumSentMessages);
        s_GlobalSetMaxPacketSize(this, config->m_MaxPacketSize);
        s_GlobalSetMaxHosts(this, config->m_MaxHosts);
        if (config->m_ThreadPoolSize == 0 || config->m_ThreadPoolSize == 255)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException",
                "Worker thread pool size should be >= 1 && < 254");
        if (config->m_ThreadPoolSize > 1)
            NetLogWarning("Worker thread pool size can be > 1 only for server platforms: Win, OSX or Linux");
        s_GlobalSetThreadPoolSize(this, 1);
        s_GlobalSetMinTimerTimeout(this, config->m_MinTimerTimeout);
        s_GlobalSetMaxTimerTimeout(this, config->m_MaxTimerTimeout);
        s_GlobalSetMinNetSimulatorTimeout(this, config->m_MinNetSimulatorTimeout);
        s_GlobalSetMaxNetSimulatorTimeout(this, config->m_MaxNetSimulatorTimeout);
    }

    void GlobalConfigInternal::Release()
    {
        TransportDetail::ReleaseRecord(m_Ptr, s_GlobalDestroy);
    }

    void GlobalConfigInternal::Dispose()
    {
        Release();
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

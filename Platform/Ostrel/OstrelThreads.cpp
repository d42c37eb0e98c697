// Threads: attaching to the runtime and registering with the collector.
#include "Platform/Ostrel/OstrelInternal.h"

using namespace ostrel;

// ---- threads -----------------------------------------------------------------------------------------

namespace
{
    // Unregisters a helper thread from the collector when it exits.
    struct ThreadRegistration
    {
        bool registered = false;
        uint32_t threadObject = 0xFFFFFFFFu;
        ~ThreadRegistration()
        {
            ostrel_api_gchandle_free(threadObject);
            if (!registered)
                return;
            const CollectorCall call;
            GC_unregister_my_thread();
        }
    };
    thread_local ThreadRegistration t_Thread;
}

OstrelThread* ostrel_api_thread_attach(OstrelDomain*)
{
    LetCollectorSignalsIn();
    if (t_Thread.threadObject != 0xFFFFFFFFu)
        return ostrel_api_gchandle_target(t_Thread.threadObject);
    {
        const CollectorCall call;
        if (!GC_thread_is_registered())
        {
            struct GC_stack_base base;
            if (GC_get_stack_base(&base) != GC_SUCCESS)
                return nullptr;
            GC_register_my_thread(&base);
            t_Thread.registered = true;
        }
    }
    Object* thread = ostrel_api_new_object(g_Corlib.thread);
    if (thread == nullptr)
        return nullptr;
    t_Thread.threadObject = ostrel_api_gchandle_new(thread, true);
    return thread;
}

OstrelThread* ostrel_api_current_thread()
{
    return t_Thread.threadObject != 0xFFFFFFFFu ? ostrel_api_gchandle_target(t_Thread.threadObject) : nullptr;
}

bool ostrel_api_thread_is_registered_with_collector()
{
    const CollectorCall call;
    return GC_thread_is_registered() != 0;
}

/*
 * Passes batches of engine-written change records to a culling group's managed callback, one call
 * per record in array order, and tells the engine when a group is finalised while it still holds a
 * native pointer.
 */
#include "Managed/LudexEngine.CoreModule/CullingGroup.h"
#include "Managed/InternalCall.h"

namespace LudexEngine
{
    namespace
    {
        LUDEX_ICALL_STUB(s_CullingGroupFinalizerFailure, LudexEngine_CullingGroup, FinalizerFailure)
    }

    void CullingGroup::Finalize()
    {
        if (m_Ptr.value != nullptr)
            s_CullingGroupFinalizerFailure(m_Ptr.value);
    }

    void CullingGroup::SendEvents(CullingGroup* group, System::IntPtr eventsPtr, int32_t count)
    {
        if (group == nullptr)
            ostrel_aot_throw_null_reference();
        // Returns before eventsPtr is read, so an empty batch never touches the address.
        if (group->m_OnStateChanged == nullptr || count <= 0)
            return;
        // The records are read in place with a stride of 8 bytes, so record 3 starts at byte 24.
        // The struct layout must match what the engine writes.
        const CullingGroupEvent* events = static_cast<const CullingGroupEvent*>(eventsPtr.value);
        for (int32_t i = 0; i < count; ++i)
        {
            // Read anew for every record: a handler may replace or clear it.
            StateChanged* handler = group->m_OnStateChanged;
            if (handler == nullptr)
                return;
            handler->Invoke(events[i]);
        }
    }
}

// clang-format off
OSTREL_STRUCT(LudexEngine::CullingGroupEvent)
{
    OSTREL_FIELDS(m_Index, m_PrevState, m_ThisState)
}

OSTREL_CLASS(LudexEngine::CullingGroup::StateChanged, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::CullingGroup, System::Object)
{
    OSTREL_FIELDS(m_Ptr, m_OnStateChanged)
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHOD(SendEvents, Private)
}
// clang-format on

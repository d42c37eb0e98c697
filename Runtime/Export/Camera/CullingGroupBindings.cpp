// The internal call of LudexEngine.CullingGroup (a group the script never disposed), and the
// delivery of state changes to the managed group's static SendEvents.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace CullingGroup_Bindings
{
    void FinalizerFailure(CullingGroup* group)
    {
        if (group == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        LUDEX_LOG_AT(kLogModeError, "Runtime/Export/Camera/CullingGroup.bindings", 70,
            "Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will "
            "likely result in a crash.");
        LUDEX_DELETE(group, kMemCulling);
    }

    // An exception of a handler is logged; culling goes on.
    void SendManagedEvents(CullingGroup& group, const CullingGroupEvent* events, int32_t count)
    {
        ScriptingObjectPtr managed = group.GetManagedObject();
        if (managed == nullptr)
            return;
        ScriptingInvocation invocation("LudexEngine.CoreModule.dll", "LudexEngine", "CullingGroup", "SendEvents");
        if (invocation.method == nullptr)
            return;
        invocation.AddObject(managed);
        invocation.AddIntPtr(const_cast<CullingGroupEvent*>(events));
        invocation.AddInt(count);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    const bool s_CullingGroupEventsInstalled = (CullingGroup::SetEventSender(&SendManagedEvents), true);
}

LUDEX_BINDING_REGISTRATION(LudexEngine_CullingGroup, FinalizerFailure, &CullingGroup_Bindings::FinalizerFailure)

// The reflection-probe events scripts see: a probe joining (0) or leaving (1) the manager, and a
// new default reflection, through the managed ReflectionProbe class's static callbacks.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // An exception of a handler is logged; the manager goes on.
    void CallReflectionProbeEvent(ReflectionProbe& probe, int32_t probeEvent)
    {
        ScriptingClassPtr klass = Scripting::FindManagedClassForNativeType(TypeOf<ReflectionProbe>());
        if (klass == nullptr)
            return;
        ScriptingInvocation invocation(klass, "CallReflectionProbeEvent");
        if (invocation.method == nullptr)
            return;
        invocation.AddObject(Scripting::GetManagedWrapper(&probe));
        invocation.AddInt(probeEvent);
        invocation.logContextInstanceID = probe.GetInstanceID();
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    void CallSetDefaultReflection(int32_t textureInstanceID)
    {
        ScriptingClassPtr klass = Scripting::FindManagedClassForNativeType(TypeOf<ReflectionProbe>());
        if (klass == nullptr)
            return;
        ScriptingInvocation invocation(klass, "CallSetDefaultReflection");
        if (invocation.method == nullptr)
            return;
        Object* texture = textureInstanceID != 0 ? Object::FindInstanceIDInMemory(textureInstanceID, false) : nullptr;
        invocation.AddObject(texture != nullptr ? Scripting::GetManagedWrapper(texture) : nullptr);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    const bool s_ProbeEventsInstalled = (SetReflectionProbeEventHook(&CallReflectionProbeEvent),
        SetDefaultReflectionSetHook(&CallSetDefaultReflection), true);
}

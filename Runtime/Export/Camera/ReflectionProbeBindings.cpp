// The reflection-probe events scripts see (a probe joining (0) or leaving (1) the manager, a new
// default reflection) through the managed ReflectionProbe class's static callbacks, and the runtime
// reflection system: the built-in one made before the first scene loads, the installed one ticked
// once a frame. Only while the scripting runtime exists; a managed exception is logged.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/ScriptableRuntimeReflectionSystem.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // An exception of a handler is logged; the manager goes on.
    void CallReflectionProbeEvent(ReflectionProbe& probe, int32_t probeEvent)
    {
        // The class and method are looked up on each call and not kept. If either is missing the
        // event is dropped quietly.
        ScriptingClassPtr klass = Scripting::FindManagedClassForNativeType(TypeOf<ReflectionProbe>());
        if (klass == nullptr)
            return;
        ScriptingInvocation invocation(klass, "CallReflectionProbeEvent");
        if (invocation.method == nullptr)
            return;
        // Arguments are added in the order of the managed method's parameters: the probe, then the
        // event number.
        invocation.AddObject(Scripting::GetManagedWrapper(&probe));
        invocation.AddInt(probeEvent);
        // Ties a logged exception to the probe that caused it.
        invocation.logContextInstanceID = probe.GetInstanceID();
        // Receives what the handler raises, so it does not travel into the manager's code. Nothing
        // later depends on the outcome, so it is not examined.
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
        // ID 0 stands for no texture and skips the search. A nonzero ID that finds no object also
        // ends as null, so the handler is called in both cases and must accept null.
        Object* texture = textureInstanceID != 0 ? Object::FindInstanceIDInMemory(textureInstanceID, false) : nullptr;
        invocation.AddObject(texture != nullptr ? Scripting::GetManagedWrapper(texture) : nullptr);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    const char* const kCoreModule = "LudexEngine.CoreModule.dll";
    const char* const kRenderingNamespace = "LudexEngine.Experimental.Rendering";

    // The reflection system's managed methods share one assembly and namespace, so callers give
    // only class and method. The result can be null, and each caller tests it before invoking.
    ScriptingMethodPtr FindRenderingMethod(const char* className, const char* method)
    {
        return Scripting::FindMethodInAssembly(kCoreModule, kRenderingNamespace, className, method);
    }

    // The installed system's wrapper, refreshed when scripts mark it dirty.
    ScriptingGCHandle& SystemInstance()
    {
        // A function-local static is built on first use, so it does not depend on the order in
        // which file-level statics are initialised.
        static ScriptingGCHandle s_Instance;
        return s_Instance;
    }

    void CreateBuiltinReflectionSystem()
    {
        if (!GetScriptingManager().IsRegistered())
            return;
        // Both methods are found before either is invoked, so no system is created that could not
        // then be installed.
        ScriptingMethodPtr make = FindRenderingMethod("BuiltinRuntimeReflectionSystem",
            "Internal_BuiltinRuntimeReflectionSystem_New");
        ScriptingMethodPtr install = FindRenderingMethod("ScriptableRuntimeReflectionSystemSettings",
            "set_Internal_ScriptableRuntimeReflectionSystemSettings_system");
        if (make == nullptr || install == nullptr)
            return;
        ScriptingExceptionPtr exception = nullptr;
        ScriptingInvocation create(make);
        ScriptingObjectPtr system = create.Invoke(&exception);
        // A constructor that raised or returned nothing leaves the managed settings as they were.
        if (exception != nullptr || system == nullptr)
            return;
        ScriptingInvocation set(install);
        // The new system goes to the setter as an argument. SystemInstance is not filled here;
        // that is left to UpdateReflectionSystemInstance.
        set.AddObject(system);
        set.Invoke(&exception);
    }

    void UpdateReflectionSystemInstance()
    {
        if (!GetScriptingManager().IsRegistered())
            return;
        // The old handle is released before the lookup. If the getter is missing, raises or
        // returns null, the handle stays empty and the tick returns false instead of running an
        // outdated system.
        SystemInstance().Release();
        ScriptingMethodPtr get = FindRenderingMethod("ScriptableRuntimeReflectionSystemSettings",
            "get_Internal_ScriptableRuntimeReflectionSystemSettings_instance");
        if (get == nullptr)
            return;
        ScriptingExceptionPtr exception = nullptr;
        ScriptingInvocation invocation(get);
        ScriptingObjectPtr instance = invocation.Invoke(&exception);
        // A strong handle keeps the managed object from being collected between frames while
        // native code holds on to it.
        if (exception == nullptr && instance != nullptr)
            SystemInstance().AcquireStrong(instance);
    }

    bool TickRealtimeReflectionProbes()
    {
        if (!GetScriptingManager().IsRegistered())
            return false;
        if (ScriptableRuntimeReflectionSystem::GetDirty() != 0)
        {
            // The flag is cleared before the refresh, which runs managed code. A mark set during
            // that code therefore survives and causes another refresh at the next tick.
            ScriptableRuntimeReflectionSystem::SetDirty(0);
            UpdateReflectionSystemInstance();
        }
        // Resolved after the refresh, so a system replaced since the last frame is already the one
        // ticked now.
        ScriptingObjectPtr instance = SystemInstance().Resolve();
        ScriptingMethodPtr tick = FindRenderingMethod("ScriptableRuntimeReflectionSystemWrapper",
            "Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes");
        if (instance == nullptr || tick == nullptr)
            return false;
        // The managed method writes its answer through this pointer. Starting at false gives a
        // defined answer if it returns without writing, and the result counts only when no
        // exception was raised.
        bool result = false;
        ScriptingInvocation invocation(instance, tick);
        invocation.AddPointer(&result);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        return exception == nullptr && result;
    }

    // The comma operator runs the hook setters while statics are initialised, and the constant
    // itself just ends up true. The hooks can thus be set before scripting exists, which is why
    // each of them checks IsRegistered first.
    const bool s_ReflectionSystemInstalled =
        (ScriptableRuntimeReflectionSystem::SetHooks(&CreateBuiltinReflectionSystem, &TickRealtimeReflectionProbes),
            ScriptableRuntimeReflectionSystem::SetUpdateInstanceHook(&UpdateReflectionSystemInstance), true);

    const bool s_ProbeEventsInstalled = (SetReflectionProbeEventHook(&CallReflectionProbeEvent),
        SetDefaultReflectionSetHook(&CallSetDefaultReflection), true);
}

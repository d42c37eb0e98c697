/*
 * Connects the player loop to managed code by installing callbacks: class lookup for loop types,
 * the managed update of a node, and the hooks for posted tasks, the before-render event and plugin
 * messages. InstallPlayerLoopScripting hands these functions over, and from then on the loop
 * drives them. The task and before-render hooks go through a CachedStaticMethod, and each first
 * makes a cheap native check that can spare the managed call.
 */
#include "Runtime/Scripting/ScriptingPlayerLoop.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/PluginMessageQueue.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    const char* const kCoreModule = "LudexEngine.CoreModule.dll";

    // "Phase" or "Phase/Step": the steps are nested in their phase types.
    ScriptingClassPtr FindPlayerLoopType(const char* path)
    {
        return Scripting::FindClass(kCoreModule, "LudexEngine.Experimental.PlayerLoop", path);
    }

    void InvokeManagedUpdate(ScriptingObjectPtr target, ScriptingMethodPtr method)
    {
        ScriptingInvocation invocation(target, method);
        ScriptingExceptionPtr exception = nullptr;
        // The exception slot goes out of scope unread, so a throwing update does not stop the loop
        // through this function.
        invocation.Invoke(&exception);
    }

    // A static core-module method looked up once per scripting manager; null when it is missing.
    struct CachedStaticMethod
    {
        const char* className;
        const char* methodName;
        const IScriptingManager* manager;
        ScriptingMethodPtr method;

        ScriptingMethodPtr Get()
        {
            const IScriptingManager* current = &GetScriptingManager();
            // The manager's address is the cache key: a new manager forces a new lookup, so a
            // method of the old one is not reused. A failed lookup is cached too, and null is
            // returned until the manager changes.
            if (current != manager)
            {
                manager = current;
                ScriptingClassPtr klass = Scripting::FindClassInAssembly(kCoreModule, "LudexEngine", className);
                method = klass ? Scripting::FindMethodByName(klass, methodName) : nullptr;
            }
            return method;
        }

        void Invoke()
        {
            if (ScriptingMethodPtr found = Get())
            {
                ScriptingInvocation invocation(found);
                ScriptingExceptionPtr exception = nullptr;
                invocation.Invoke(&exception);
            }
        }
    };

    // The null manager equals no real address, so the first Get does the lookup.
    CachedStaticMethod s_ExecuteTasks = {"LudexSynchronizationContext", "ExecuteTasks", nullptr, nullptr};
    CachedStaticMethod s_OnBeforeRender = {"Application", "InvokeOnBeforeRender", nullptr, nullptr};
    BeforeRenderCallbacksProbe s_BeforeRenderProbe = nullptr;

    void ExecuteScriptTasks()
    {
        if (PostedScriptTaskCount().load(std::memory_order_acquire) == 0)
            return;
        s_ExecuteTasks.Invoke();
    }

    void InvokeOnBeforeRender()
    {
        // With no probe installed the event is invoked; only a probe that answers false skips it.
        if (s_BeforeRenderProbe != nullptr && !s_BeforeRenderProbe())
            return;
        s_OnBeforeRender.Invoke();
    }
}

void SetBeforeRenderCallbacksProbe(BeforeRenderCallbacksProbe probe)
{
    s_BeforeRenderProbe = probe;
}

std::atomic<int64_t>& PostedScriptTaskCount()
{
    // A function-local static is built on first use, so callers need not care about initialisation
    // order between files.
    static std::atomic<int64_t> s_Count{0};
    return s_Count;
}

void InstallPlayerLoopScripting()
{
    SetPlayerLoopClassFinder(&FindPlayerLoopType);
    SetPlayerLoopTypesFiller([](PlayerLoopCallbacks& table) { table.SetManagedTypes(); });
    SetPlayerLoopManagedInvoker(&InvokeManagedUpdate);
    // The current hooks are read first and written back whole, so hooks set elsewhere for other
    // steps survive.
    PlayerCoreLoopHooks hooks = GetPlayerCoreLoopHooks();
    hooks.executeScriptTasks = &ExecuteScriptTasks;
    hooks.invokeOnBeforeRender = &InvokeOnBeforeRender;
    hooks.processPluginMessages = &ProcessPluginMessages;
    SetPlayerCoreLoopHooks(hooks);
}

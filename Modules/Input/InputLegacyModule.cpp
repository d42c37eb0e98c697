#include "Modules/Input/InputLegacyModule.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // SendMouseEvents.DoSendMouseEvents, looked up again only when the scripting manager changes.
    ScriptingMethodPtr SendMouseEventsMethod()
    {
        static int32_t s_SendMouseEventsManagerID = -1;
        static ScriptingMethodPtr s_SendMouseEventsMethod = nullptr;
        const IScriptingManager& manager = GetScriptingManager();
        const int32_t managerID = manager.GetManagerID();
        if (managerID != s_SendMouseEventsManagerID)
        {
            s_SendMouseEventsManagerID = managerID;
            s_SendMouseEventsMethod = manager.IsRegistered()
                ? Scripting::FindMethodInAssembly("LudexEngine.InputLegacyModule.dll", "LudexEngine", "SendMouseEvents",
                      "DoSendMouseEvents")
                : nullptr;
        }
        return s_SendMouseEventsMethod;
    }

    void ManagedSendMouseEvents(int32_t argument)
    {
        ScriptingMethodPtr method = SendMouseEventsMethod();
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.AddInt(argument);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    SendMouseEventsDispatch s_SendMouseEventsDispatch = &ManagedSendMouseEvents;
    bool s_InputLegacyInstalled = false;

    void InputLegacyModuleStatic() {}

    void InitializeInputLegacyModule()
    {
        if (s_InputLegacyInstalled)
            return;
        s_InputLegacyInstalled = true;
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateSendMouseEvents] =
            &SendMouseEventsPlayerLoopCallback;
    }

    // The slot keeps its step: the step checks its own conditions every frame.
    void CleanupInputLegacyModule()
    {
        s_InputLegacyInstalled = false;
    }

    void RegisterModule_InputLegacy(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&InputLegacyModuleStatic);
        registry.initializeCallbacks.Register(&InitializeInputLegacyModule);
        registry.cleanupCallbacks.Register(&CleanupInputLegacyModule);
    }
    StaticModuleRegistration s_InputLegacyModuleRegistration("InputLegacy", &RegisterModule_InputLegacy);
}

void SendMouseEventsPlayerLoopCallback()
{
    if (!IsWorldPlayingThisFrame())
        return;
    const BuildSettings* settings = GetBuildSettings();
    if (settings == nullptr || !settings->usesOnMouseEvents)
        return;
    s_SendMouseEventsDispatch(1);
}

void SetSendMouseEventsDispatch(SendMouseEventsDispatch dispatch)
{
    s_SendMouseEventsDispatch = dispatch != nullptr ? dispatch : &ManagedSendMouseEvents;
}

/*
 * Installs a player-loop step that forwards mouse-event dispatch to managed code. The module
 * registration runs at static construction and hands its callbacks to the registry, whose
 * initialize callback fills the loop slot. When the slot runs, the step tests the world and the
 * build settings, then calls through a replaceable function pointer.
 */
#include "Modules/Input/InputLegacyModule.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "artifacts/iOS/codegenerator/InputLegacyScriptingProxies.h"

namespace
{
    // SendMouseEvents.DoSendMouseEvents through the module's invoke wrapper, which logs an exception.
    void ManagedSendMouseEvents(int32_t argument)
    {
        // The proxy is called only while its assembly is loaded; otherwise the frame's dispatch is
        // silently skipped.
        if (GetScriptingManager().IsAssemblyLoaded("LudexEngine.InputLegacyModule.dll"))
            Scripting::LudexEngine::SendMouseEventsProxy::DoSendMouseEvents(argument);
    }

    // Never null, since the setter swaps null for the managed dispatch; the step can call it
    // without a test.
    SendMouseEventsDispatch s_SendMouseEventsDispatch = &ManagedSendMouseEvents;
    bool s_InputLegacyInstalled = false;

    void InputLegacyModuleStatic() {}

    void InitializeInputLegacyModule()
    {
        // Repeated initialization is a no-op until cleanup clears the flag; after that the same
        // slot value is simply stored again.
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
    // Settings can be null, which counts as a build without mouse events.
    const BuildSettings* settings = GetBuildSettings();
    if (settings == nullptr || !settings->usesOnMouseEvents)
        return;
    s_SendMouseEventsDispatch(1);
}

void SetSendMouseEventsDispatch(SendMouseEventsDispatch dispatch)
{
    s_SendMouseEventsDispatch = dispatch != nullptr ? dispatch : &ManagedSendMouseEvents;
}

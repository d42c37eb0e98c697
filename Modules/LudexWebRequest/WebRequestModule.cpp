// The web request module: its per-frame step joins the player loop when it initialises, and module
// clean-up aborts the requests still running. Also the older download interface's module.
#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
    bool s_WebRequestModuleStarted = false;

    void WebRequestModuleStatic() {}

    void RegisterLudexWebRequestModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&WebRequestModuleStatic);
        registry.initializeCallbacks.Register(&WebRequestModuleInitialize);
        registry.cleanupCallbacks.Register(&WebRequestModuleCleanup);
    }
    StaticModuleRegistration s_WebRequestModuleRegistration("LudexWebRequest", &RegisterLudexWebRequestModule);

    // The older download interface's module: its scripts ride on the web request, so it only joins
    // the initialise step.
    void WebRequestWWWModuleInitialize() {}
    void RegisterLudexWebRequestWWWModule(ModuleRegistry& registry)
    {
        registry.initializeCallbacks.Register(&WebRequestWWWModuleInitialize);
    }
    StaticModuleRegistration s_WebRequestWWWModuleRegistration("LudexWebRequestWWW", &RegisterLudexWebRequestWWWModule);
}

void WebRequestModuleInitialize()
{
    if (s_WebRequestModuleStarted)
        return;
    s_WebRequestModuleStarted = true;
    LudexWebRequestManager::Get().SetInitialized(true);
    InstallWebRequestClient(true);
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kEarlyUpdateLudexWebRequestUpdate] = &LudexWebRequestUpdate;
}

void WebRequestModuleCleanup()
{
    if (!s_WebRequestModuleStarted)
        return;
    s_WebRequestModuleStarted = false;
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kEarlyUpdateLudexWebRequestUpdate] = nullptr;
    InstallWebRequestClient(false);
    LudexWebRequestManager::Get().Shutdown();
}

// Nothing in the engine defers objects to the main thread through the module yet; the step stays so
// that the loop keeps its order.
void LudexWebRequestUpdate() {}

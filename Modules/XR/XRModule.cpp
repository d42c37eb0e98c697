/*
 * Registers the XR module with the engine and starts the XR services. The static registration
 * hands over RegisterModule_XR, which adds the class list and the callbacks; the initialise
 * callback then runs InitializeXRModule once until cleanup clears its flag.
 */
#include "Modules/XR/XRModule.h"

#include "Modules/XR/PreInit/XRPreInit.h"
#include "Modules/XR/ScriptBindings/XRSubsystemBindings.h"
#include "Modules/XR/Stats/XRStats.h"
#include "Modules/XR/Subsystems/XRBuiltinKinds.h"
#include "Modules/XR/Tracing/XRTrace.h"
#include "Modules/XR/XRCallbacks.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    bool s_XRModuleInitialized = false;
    bool s_XRDescriptorKindsRegistered = false;

    void XRModuleStatic() {}

    // The module's classes register through their own type registrations.
    const void* const kXRClassList[] = {nullptr};

    void XRModuleInitializeCallback()
    {
        if (s_XRModuleInitialized)
            return;
        // Set before the start-up runs, so a nested call returns at once and IsXRModuleInitialized
        // already answers true during it.
        s_XRModuleInitialized = true;
        InitializeXRModule();
    }

    void XRModuleCleanupCallback()
    {
        // Only this flag is reset; s_XRDescriptorKindsRegistered stays true, so on the next
        // initialisation the empty-kinds test decides whether the built-in kinds are registered
        // again.
        s_XRModuleInitialized = false;
    }

    void RegisterModule_XR(ModuleRegistry& registry)
    {
        registry.classLists.push_back(kXRClassList);
        registry.staticCallbacks.Register(&XRModuleStatic);
        registry.initializeCallbacks.Register(&XRModuleInitializeCallback);
        registry.cleanupCallbacks.Register(&XRModuleCleanupCallback);
    }
    StaticModuleRegistration s_XRModuleRegistration("XR", &RegisterModule_XR);
}

void InitializeXRModule()
{
    XRSubsystemManager& manager = GetXRSubsystemManager();
    XRSubsystemManager::RegisterGlobalCallbacks();
    InstallXRScriptingHooks();
    // A manager made again after a shutdown starts without kinds.
    if (!s_XRDescriptorKindsRegistered || manager.GetDescriptorKinds().empty())
    {
        RegisterBuiltinXRDescriptorKinds();
        s_XRDescriptorKindsRegistered = true;
    }
    GetXRPreInit();
    GetXRCallbacks().InstallSteps();
    XRTrace::Get();
    XRStats::Get();
}

bool IsXRModuleInitialized()
{
    return s_XRModuleInitialized;
}

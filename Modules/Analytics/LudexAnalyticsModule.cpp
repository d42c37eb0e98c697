/*
 * Ties the start and end of analytics to the engine's module registry. A file-scope registration
 * object passes the registry a function, which adds an empty class list and the static, initialize
 * and cleanup callbacks. Initialize and cleanup share one flag, so a repeated call of either does
 * nothing until the other has run. Cleanup takes the three parts down in the reverse of the order
 * in which initialize built them.
 */
#include "Modules/Analytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/Analytics/CoreStats/LudexAnalytics.h"
#include "Modules/Analytics/CoreStats/RemoteConfigTransfer.h"
#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    bool s_LudexAnalyticsModuleInitialized = false;

    void LudexAnalyticsModuleStatic() {}

    // The module has no classes of its own.
    const void* const kLudexAnalyticsClassList[] = {nullptr};

    void InitializeLudexAnalyticsModule()
    {
        if (s_LudexAnalyticsModuleInitialized)
            return;
        // Set before the creation calls, so a nested call returns at once.
        s_LudexAnalyticsModuleInitialized = true;
        RegisterAnalyticsConfigTransfer();
        CreateAnalyticsSessionService();
        CreateLudexAnalytics();
    }

    void CleanupLudexAnalyticsModule()
    {
        if (!s_LudexAnalyticsModuleInitialized)
            return;
        s_LudexAnalyticsModuleInitialized = false;
        DestroyLudexAnalytics();
        DestroyAnalyticsSessionService();
        UnregisterAnalyticsConfigTransfer();
    }

    void RegisterModule_LudexAnalytics(ModuleRegistry& registry)
    {
        registry.classLists.push_back(kLudexAnalyticsClassList);
        registry.staticCallbacks.Register(&LudexAnalyticsModuleStatic);
        registry.initializeCallbacks.Register(&InitializeLudexAnalyticsModule);
        registry.cleanupCallbacks.Register(&CleanupLudexAnalyticsModule);
    }
    StaticModuleRegistration s_LudexAnalyticsModuleRegistration("LudexAnalytics", &RegisterModule_LudexAnalytics);
}

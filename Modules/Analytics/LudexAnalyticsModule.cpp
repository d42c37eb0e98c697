#include "Modules/Analytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/Analytics/CoreStats/LudexAnalytics.h"
#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    bool s_LudexAnalyticsModuleInitialized = false;

    void LudexAnalyticsModuleStatic() {}

    void InitializeLudexAnalyticsModule()
    {
        if (s_LudexAnalyticsModuleInitialized)
            return;
        s_LudexAnalyticsModuleInitialized = true;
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
    }

    void RegisterModule_LudexAnalytics(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&LudexAnalyticsModuleStatic);
        registry.initializeCallbacks.Register(&InitializeLudexAnalyticsModule);
        registry.cleanupCallbacks.Register(&CleanupLudexAnalyticsModule);
    }
    StaticModuleRegistration s_LudexAnalyticsModuleRegistration("LudexAnalytics", &RegisterModule_LudexAnalytics);
}

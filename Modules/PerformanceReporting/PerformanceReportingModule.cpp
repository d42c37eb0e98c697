/*
 * Ties the performance reporting manager's lifetime to the module registry: a static registration
 * object adds this module's callbacks to the registry, whose initialize callback creates the
 * manager and whose cleanup callback destroys it.
 */
#include "Modules/PerformanceReporting/PerformanceReportingManager.h"
#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    bool s_PerformanceReportingModuleInitialized = false;

    void PerformanceReportingModuleStatic() {}

    void InitializePerformanceReportingModule()
    {
        if (s_PerformanceReportingModuleInitialized)
            return;
        s_PerformanceReportingModuleInitialized = true;
        CreatePerformanceReportingManager();
    }

    void CleanupPerformanceReportingModule()
    {
        if (!s_PerformanceReportingModuleInitialized)
            return;
        // Clearing the flag makes a second cleanup do nothing and lets a later initialize create
        // the manager again.
        s_PerformanceReportingModuleInitialized = false;
        DestroyPerformanceReportingManager();
    }

    void RegisterModule_PerformanceReporting(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&PerformanceReportingModuleStatic);
        registry.initializeCallbacks.Register(&InitializePerformanceReportingModule);
        registry.cleanupCallbacks.Register(&CleanupPerformanceReportingModule);
    }
    StaticModuleRegistration s_PerformanceReportingModuleRegistration("PerformanceReporting",
        &RegisterModule_PerformanceReporting);
}

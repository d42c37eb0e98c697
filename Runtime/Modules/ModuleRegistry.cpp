#include "Runtime/Modules/ModuleRegistry.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<ModuleRegistry> s_ModuleRegistry(kMemManager, 16, "Modules", "ModuleRegistry");
    StaticModuleRegistration* s_FirstModule = nullptr;
}

namespace
{
    // The module of what every scripting module shares: nothing of it is native.
    void RegisterSharedInternalsModule(ModuleRegistry&) {}
    StaticModuleRegistration s_SharedInternalsModuleRegistration("SharedInternals", &RegisterSharedInternalsModule);
}

ModuleRegistry::ModuleRegistry()
    : classLists(kMemDynamicArray), componentRequirementLists(kMemDynamicArray), initialized(false)
{
}

void ModuleRegistry::Initialize()
{
    if (initialized)
        return;
    RegisterStaticModules();
    RunAllInitializers();
    registeredCallbacks.Invoke(*this);
    initialized = true;
}

ModuleRegistry& GetModuleRegistry()
{
    return *s_ModuleRegistry.Get();
}

StaticModuleRegistration::StaticModuleRegistration(const char* name, RegisterFunction fn)
    : moduleName(name), function(fn), next(s_FirstModule)
{
    s_FirstModule = this;
}

StaticModuleRegistration::~StaticModuleRegistration()
{
    for (StaticModuleRegistration** link = &s_FirstModule; *link; link = &(*link)->next)
    {
        if (*link == this)
        {
            *link = next;
            break;
        }
    }
}

const StaticModuleRegistration* FindStaticModuleRegistration(const char* moduleName)
{
    for (const StaticModuleRegistration* m = s_FirstModule; m; m = m->next)
        if (std::strcmp(m->moduleName, moduleName) == 0)
            return m;
    return nullptr;
}

void RegisterStaticModules()
{
    dynamic_array<StaticModuleRegistration*> modules(kMemTempAlloc);
    for (StaticModuleRegistration* m = s_FirstModule; m; m = m->next)
        modules.push_back(m);
    std::sort(modules.begin(), modules.end(), [](const StaticModuleRegistration* a, const StaticModuleRegistration* b) {
        return strcmp(a->moduleName, b->moduleName) < 0;
    });
    ModuleRegistry& registry = GetModuleRegistry();
    for (StaticModuleRegistration* m : modules)
        m->function(registry);
}

void InitializeModules()
{
    ModuleRegistry& registry = GetModuleRegistry();
    registry.Initialize();
    registry.initializeCallbacks.Invoke();
}

void CleanupModules()
{
    GetModuleRegistry().cleanupCallbacks.Invoke();
}

/*
 * Collects modules through static objects that link themselves into one list, then registers them
 * with a shared registry in an order that does not depend on how the list was built. Start-up runs
 * each registration function first, then the start-up pass, then the callbacks those functions may
 * have added. A fixed module order has to be installed before registration, because the sort reads
 * it at that moment.
 */
#include "Runtime/Modules/ModuleRegistry.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<ModuleRegistry> s_ModuleRegistry(kMemManager, 16, "Modules", "ModuleRegistry");
    // Constant-initialised, so the list head is already null when the first static registration in
    // another source file links itself, whatever order the constructors run in.
    StaticModuleRegistration* s_FirstModule = nullptr;
    const char* const* s_ModuleOrder = nullptr;
    size_t s_ModuleOrderCount = 0;

    // A module's place in the fixed order; unnamed modules come after every named one.
    size_t ModuleRank(const char* name)
    {
        // With the order {"B", "A"}, "B" ranks 0, "A" ranks 1 and an unlisted "C" ranks 2, the
        // count. A name listed twice takes its first place.
        for (size_t i = 0; i < s_ModuleOrderCount; ++i)
            if (std::strcmp(s_ModuleOrder[i], name) == 0)
                return i;
        return s_ModuleOrderCount;
    }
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
    // Walks the links rather than the nodes, so removing the head needs no special case.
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

void SetStaticModuleOrder(const char* const* moduleNames, size_t count)
{
    s_ModuleOrder = moduleNames;
    // A null array forces the count to zero, which keeps ModuleRank from reading through it.
    s_ModuleOrderCount = moduleNames != nullptr ? count : 0;
}

dynamic_array<const StaticModuleRegistration*> GetStaticModulesInOrder()
{
    dynamic_array<const StaticModuleRegistration*> modules(kMemTempAlloc);
    for (const StaticModuleRegistration* m = s_FirstModule; m; m = m->next)
        modules.push_back(m);
    // Construction order across source files is unspecified, so the list is sorted. Equal ranks
    // fall back to the name, as between two unlisted modules.
    std::sort(modules.begin(), modules.end(), [](const StaticModuleRegistration* a, const StaticModuleRegistration* b) {
        const size_t rankA = ModuleRank(a->moduleName), rankB = ModuleRank(b->moduleName);
        return rankA != rankB ? rankA < rankB : std::strcmp(a->moduleName, b->moduleName) < 0;
    });
    return modules;
}

void RegisterStaticModules()
{
    ModuleRegistry& registry = GetModuleRegistry();
    for (const StaticModuleRegistration* m : GetStaticModulesInOrder())
        m->function(registry);
}

void InitializeModules()
{
    ModuleRegistry& registry = GetModuleRegistry();
    // Does nothing once the registry is initialised, but the callbacks below run on each call.
    registry.Initialize();
    registry.initializeCallbacks.Invoke();
}

// Modules that never started are registered first, so that each cleans up what it set up statically.
void CleanupModules()
{
    ModuleRegistry& registry = GetModuleRegistry();
    registry.Initialize();
    registry.cleanupCallbacks.Invoke();
}

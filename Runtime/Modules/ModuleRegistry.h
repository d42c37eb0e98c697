// The record through which each engine module announces its class list and its initialise and
// clean-up callbacks.
#pragma once

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Utilities/dynamic_array.h"

class ModuleRegistry
{
public:
    ModuleRegistry();

    CallbackArray initializeCallbacks;
    // Filled by every module; the engine invokes it nowhere.
    CallbackArray staticCallbacks;
    CallbackArray cleanupCallbacks;
    // Invoked once with the registry after all modules have registered.
    CallbackArray1<ModuleRegistry&> registeredCallbacks;
    // One pointer per module to that module's type list; the engine start registers the classes.
    dynamic_array<const void*> classLists;
    // One pointer per module to its component requirement list (a ComponentRequirementList).
    dynamic_array<const void*> componentRequirementLists;
    bool initialized;

    // Runs once: registers the application's modules, runs the start-up pass and tells the
    // registered callbacks.
    void Initialize();
};

// Constructed on first use; freed by the shutdown pass.
ModuleRegistry& GetModuleRegistry();

// One static per module: the application's module list is every such static.
class StaticModuleRegistration
{
public:
    typedef void (*RegisterFunction)(ModuleRegistry& registry);
    StaticModuleRegistration(const char* moduleName, RegisterFunction function);
    ~StaticModuleRegistration();
    StaticModuleRegistration(const StaticModuleRegistration&) = delete;
    StaticModuleRegistration& operator=(const StaticModuleRegistration&) = delete;

    const char* moduleName;
    RegisterFunction function;
    StaticModuleRegistration* next;
};

// The static registration of the module of that name, or null.
const StaticModuleRegistration* FindStaticModuleRegistration(const char* moduleName);

// The build's fixed module order (the registration lists install it); modules it does not name follow it
// in name order. The names must outlive the registry.
void SetStaticModuleOrder(const char* const* moduleNames, size_t count);
// The linked modules in the order they register.
dynamic_array<const StaticModuleRegistration*> GetStaticModulesInOrder();

// Calls every module's registration function exactly once per call, in that order.
void RegisterStaticModules();

// Engine start: initialises the registry once, then runs every module's initialise callbacks.
void InitializeModules();
// Engine end: runs every module's clean-up callbacks.
void CleanupModules();

// Which component classes require, conflict with, or may repeat beside other classes on one game
// object. Modules declare their requirements as pair lists; conflicts and the classes that may
// appear more than once are built in.
#pragma once

#include <cstddef>

#include "Runtime/BaseClasses/ClassDescriptor.h"
#include "Runtime/Utilities/dynamic_array.h"

// One module's declarations: pairs {class, required class}. Static data of the module.
struct ComponentRequirementList
{
    const ClassDescriptor* const (*pairs)[2];
    size_t count;
};

// A sorted array without duplicates.
typedef dynamic_array<const ClassDescriptor*> ComponentClassSet;

// The Core module's declarations, read before the registered modules' lists when the tables are built.
const ComponentRequirementList& GetCoreComponentRequirementList();
// Adds a module's list to the module registry's lists (read when the tables are built).
void RegisterComponentRequirementList(const ComponentRequirementList& list);

namespace ComponentRequirement
{
    // The class's required set (created empty when it has none).
    const ComponentClassSet& GetRequiredComponents(const ClassDescriptor* type);
    const ComponentClassSet& GetConflictingComponents(const ClassDescriptor* type);
    // The class itself is listed (a derived class is not).
    bool AllowsMultipleComponents(const ClassDescriptor* type);

    void Initialize();
    // Frees the tables; the next question builds them again.
    void Cleanup();
}

// The registration lists of the build, made from RegistrationTable.def: the internal calls that
// compiled scripts resolve by name, and the report of what the table lists that the build does
// not have yet (engine classes, linked modules and internal calls, against the full totals).
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

// Registers every internal call the table lists as built, in table order, each through
// ScriptingApi::RegisterInternalCall. Installed with ScriptingRuntime::SetInternalCallRegistration.
void RegisterAllInternalCalls();
// Whether the registration of a built call's table row ("<Class>_<Member>") is linked in.
bool IsInternalCallRegistrationLinked(const char* rowName);

struct RegistrationListReport
{
    struct Count
    {
        const char* name;  // a module, or a managed class for the internal calls
        int32_t expected;
        int32_t present;
    };

    int32_t pseudoTypesExpected = 0;
    int32_t pseudoTypesPresent = 0;
    int32_t classesExpected = 0;
    int32_t classesPresent = 0;
    int32_t modulesExpected = 0;
    int32_t modulesPresent = 0;
    int32_t callsExpected = 0;
    int32_t callsPresent = 0;
    int32_t callClassesExpected = 0;

    dynamic_array<const char*> missingClasses{kMemTempAlloc};
    dynamic_array<const char*> missingModules{kMemTempAlloc};
    // Calls per module and per managed class, in table order.
    dynamic_array<Count> callsByModule{kMemTempAlloc};
    dynamic_array<Count> callsByClass{kMemTempAlloc};
};

// Classes count as present when the type registry has the persistent ID under the same name;
// pseudo types by ID; modules when a static module registration carries the name.
void GetRegistrationListReport(RegistrationListReport& report);
// One line per total, then the modules whose calls are not all built ("Core: 71 of 484 calls").
core::string FormatRegistrationListReport(const RegistrationListReport& report);

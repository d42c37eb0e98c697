#pragma once

// Shared start-up for benchmarks that run managed code: the object model, the manager context,
// the managed runtime and a script manager holding the given assemblies.

#include <initializer_list>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "bench/BenchObjectModel.h"

// Answers null when the runtime does not start.
inline MonoManager* StartScriptingForBenchmarks(std::initializer_list<const char*> assemblies, bool withInternalCalls)
{
    StartObjectModelForBenchmarks();
    InitializeManagerContext();
    if (withInternalCalls)
        ScriptingRuntime::SetInternalCallRegistration(&RegisterAllInternalCalls);
    const char* arguments[] = {""};
    if (!ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, arguments))
        return nullptr;
    MonoManager* manager = static_cast<MonoManager*>(
        Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    dynamic_array<int32_t> types(kMemTempAlloc);
    for (const char* name : assemblies)
    {
        names.push_back(core::string(name));
        types.push_back(2);
    }
    manager->SetAssemblyList(names, types);
    manager->AwakeFromLoad(0);
    return manager;
}

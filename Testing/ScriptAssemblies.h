// Test support: a scripting manager over a list of assemblies, as tests and fuzz targets load them.
#pragma once

#include <initializer_list>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoManager.h"

namespace testing_support
{
    // A scripting manager, awake, over the assemblies: the first is the engine's, the others are
    // searched from it, in the order given.
    inline MonoManager* LoadAssembliesSearchedFromFirst(std::initializer_list<const char*> assemblies)
    {
        auto* manager = static_cast<MonoManager*>(
            Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        dynamic_array<core::string> names(kMemTempAlloc);
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* assembly : assemblies)
        {
            types.push_back(names.empty() ? 0 : MonoManager::kAssemblySearchedFromFirst);
            names.push_back(core::string(assembly));
        }
        manager->SetAssemblyList(names, types);
        manager->AwakeFromLoad(0);
        return manager;
    }
}

// Starting the JSON tests' managed classes, and the input run of the fuzz target that the
// mutation test shares.
#pragma once

#include <cstdint>
#include <string>

#include "Modules/JSONSerialize/JSONScriptingObject.h"
#include "Modules/JSONSerialize/JSONUtility.h"
#include "Modules/JSONSerialize/Tests/JsonTestClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"

namespace JsonTests
{
    constexpr const char* kAssembly = "JsonTests.dll";

    // A MonoManager over the engine assemblies and "JsonTests.dll", awake, with the JSON tables.
    inline MonoManager* NewJsonMonoManager()
    {
        RegisterJSONTransferBackends();
        MonoManager* manager = static_cast<MonoManager*>(
            Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        dynamic_array<core::string> names(kMemTempAlloc);
        names.push_back(core::string("LudexEngine.dll"));
        names.push_back(core::string("LudexEngine.CoreModule.dll"));
        names.push_back(core::string(kAssembly));
        dynamic_array<int32_t> types(kMemTempAlloc);
        types.push_back(0);
        types.push_back(2);
        types.push_back(0);
        manager->SetAssemblyList(names, types);
        manager->AwakeFromLoad(0);
        return manager;
    }

    inline ScriptingClassPtr TestClass(const char* name)
    {
        return ScriptingApi::FindClassInImage(ScriptingApi::FindAssemblyImage(GetScriptingDomain(), kAssembly),
            "JsonTests", name);
    }

    // One input: the text read into new objects of three classes and over an existing record.
    inline void RunJsonFuzzInput(const uint8_t* data, size_t size)
    {
        const core::string text(reinterpret_cast<const char*>(data), size);
        core::string error;
        for (const char* name : {"Record", "Graph", "Callbacks"})
            JsonSerialize::FromJsonNew(text, TestClass(name), error);
        ScriptingClassPtr record = TestClass("Record");
        JsonSerialize::FromJsonOverwrite(text, Scripting::NewObjectConstructedLogged(record), error);
    }
}

// Starting the runtime with the script-field test assembly, and streaming script fields to and
// from bytes, shared by the tests, the fuzz target and the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestClasses.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"

namespace ScriptFieldTests
{
    // Bytes from hex digits; spaces are ignored.
    inline std::vector<uint8_t> HexBytes(const std::string& text)
    {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < text.size();)
        {
            if (text[i] == ' ')
            {
                ++i;
                continue;
            }
            out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
            i += 2;
        }
        return out;
    }

    constexpr const char* kAssembly = "ScriptFieldTests.dll";

    // A MonoManager over the engine assemblies and "ScriptFieldTests.dll", awake.
    inline MonoManager* NewScriptFieldMonoManager()
    {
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
            "ScriptFieldTests", name);
    }

    // A Mixed12 with a distinct value in every field (a = 7 ... l = 42).
    inline Mixed12* NewFilledMixed12()
    {
        Mixed12* m = reinterpret_cast<Mixed12*>(ScriptingApi::NewObject(TestClass("Mixed12")));
        m->a = 7;
        m->b = 1.5f;
        m->c = true;
        m->d = -9;
        m->e = {1, 2, 3};
        m->f = -2;
        m->g = 2.5;
        m->h = {0.25f, 0.5f, 0.75f, 1};
        m->i = 0xFFFFFFF0u;
        m->j = 200;
        m->k = {0, 0, 0, 1};
        m->l = 42;
        return m;
    }

    inline std::vector<uint8_t> WriteScriptFields(ScriptingObjectPtr object, ScriptingClassPtr klass,
        uint32_t flags = 0)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        MemoryCacheWriter memory(data);
        StreamedWriteTransfer transfer(flags);
        transfer.GetCachedWriter().InitWrite(memory);
        TransferScriptFields(transfer, object, klass);
        const size_t written = transfer.GetCachedWriter().GetPosition();
        transfer.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(data.begin(), data.begin() + written);
    }

    // The read position at the end, and whether the data was out of bounds or corrupt.
    struct ReadResult
    {
        size_t end;
        bool outOfBounds;
    };

    inline ReadResult ReadScriptFields(ScriptingObjectPtr object, ScriptingClassPtr klass, const uint8_t* bytes,
        size_t size, uint32_t flags = 0)
    {
        StreamedReadTransfer transfer(flags);
        transfer.GetCachedReader().InitRead(bytes, 0, size);
        TransferScriptFields(transfer, object, klass);
        ReadResult result;
        result.outOfBounds = transfer.GetCachedReader().IsOutOfBounds();
        result.end = transfer.GetCachedReader().End();
        return result;
    }
}

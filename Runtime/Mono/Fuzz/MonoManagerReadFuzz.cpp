// The MonoManager record read from arbitrary bytes (streamed form), then the assemblies it names
// loaded and a class looked up through them.
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Testing/FuzzEngineStart.h"

namespace
{
    bool Start()
    {
        return fuzz_engine::StartScripting();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A function-local static, so the engine starts once on the first input and later inputs reuse
    // it.
    static bool started = Start();
    // After a failed start each input returns here without being tested.
    if (!started)
        return 0;
    MonoManager* manager = static_cast<MonoManager*>(
        Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<uint8_t> input(kMemTempAlloc);
    input.assign(data, data + size);
    // Reads from the input array, which must therefore stay alive until the cached reader has
    // ended.
    MemoryCacheReader source(input);
    StreamedReadTransfer read(0, manager->GetMemoryLabel());
    read.GetCachedReader().InitRead(source, 0, size);
    manager->VirtualTransfer(read);
    read.GetCachedReader().End();
    // Has to follow the transfer, which fills the fields that loading works from.
    manager->AwakeFromLoad(0);
    Scripting::FindClassInAssembly("LudexEngine.dll", "LudexEngine", "Transform");
    // Each input gets its own manager, so it is destroyed here to keep objects from piling up over
    // a long run.
    Object::DestroyObject(manager);
    return 0;
}

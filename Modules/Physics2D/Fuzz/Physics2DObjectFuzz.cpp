// Stored 2D physics objects from arbitrary bytes, woken in a small world and stepped.
#include <cstddef>
#include <cstdint>

#include "Modules/Physics2D/Fuzz/Physics2DFuzzDriver.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    bool Start()
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        RegisterMessageParameterTypes();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        GetMessageHandler().BeginRegistration(TypeOf<Object>());
        TypeManager::Get().CallStaticInitializers();
        GetMessageHandler().Initialize();
        InitializeModules();
        return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Start();
    (void)started;
    physics2d_fuzz::Run(data, size);
    return 0;
}

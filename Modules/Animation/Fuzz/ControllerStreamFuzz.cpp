// Streamed reads of animator controllers from arbitrary bytes, then state machine updates of what was accepted.
#include "Modules/Animation/Fuzz/ControllerFuzzDriver.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // The steps run in order: thread identity and memory come up before the initializers, and
    // classes are registered before the type table is built, which happens before any object is
    // produced.
    AnimatorController* StartControllerFuzz()
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        return static_cast<AnimatorController*>(Object::Produce(TypeOf<AnimatorController>(),
            TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    AnimatorController& FuzzController()
    {
        // A function-local static runs the start-up once, on first use; later inputs reuse the
        // same controller.
        static AnimatorController* controller = StartControllerFuzz();
        return *controller;
    }
}

LUDEX_FUZZ_SEEDS(controller_fuzz::Seeds(FuzzController()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The volatile store keeps the compiler from dropping the computed result.
    volatile float sink = controller_fuzz::Run(FuzzController(), data, size);
    (void)sink;
    return 0;
}

// Streamed reads of animator override controllers from arbitrary bytes; an accepted one must
// write back the same after a second read.
#include <cstdlib>

#include "Modules/Animation/Fuzz/OverrideControllerFuzzDriver.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Memory and the initializers are brought up first, then the classes are registered and the
    // type table is built, and only then is the controller produced.
    AnimatorOverrideController* StartOverrideControllerFuzz()
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        return static_cast<AnimatorOverrideController*>(Object::Produce(TypeOf<AnimatorOverrideController>(),
            TypeOf<AnimatorOverrideController>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    AnimatorOverrideController& FuzzOverrideController()
    {
        // Start-up runs once, whichever of the seeds or the first input asks first, and the one
        // controller is reused afterwards.
        static AnimatorOverrideController* controller = StartOverrideControllerFuzz();
        return *controller;
    }
}

LUDEX_FUZZ_SEEDS(override_controller_fuzz::Seeds(FuzzOverrideController()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A mismatch is turned into an abort because the fuzzer records crashes as findings, while a
    // plain return would pass unnoticed.
    if (!override_controller_fuzz::Run(FuzzOverrideController(), data, size))
        std::abort();
    return 0;
}

// Streamed reads of legacy animation components from arbitrary bytes; an accepted one is woken,
// builds its states and plays them, and must write back the same after a second read.
#include <cstdlib>

#include "Modules/Animation/Fuzz/AnimationComponentFuzzDriver.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    bool StartAnimationComponentFuzz()
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        return true;
    }

    void EnsureAnimationComponentFuzzStarted()
    {
        static const bool started = StartAnimationComponentFuzz();
        (void)started;
    }

    fuzz_support::Seeds AnimationComponentSeeds()
    {
        EnsureAnimationComponentFuzzStarted();
        return animation_component_fuzz::Seeds({2, 4, 6});
    }
}

LUDEX_FUZZ_SEEDS(AnimationComponentSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureAnimationComponentFuzzStarted();
    if (!animation_component_fuzz::Run(data, size))
        std::abort();
    return 0;
}

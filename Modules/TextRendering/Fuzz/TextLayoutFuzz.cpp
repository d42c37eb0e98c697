/*
 * Runs the text layout driver on each fuzzer input, turning a returned failure text into a message
 * and an abort. The engine start is shared by the seed hook and the input entry and runs once.
 */
#include <cstdio>
#include <cstdlib>

#include "Modules/TextRendering/Fuzz/TextLayoutFuzzDriver.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool StartTextLayoutFuzzEngine()
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        TypeManager::Get().CallStaticInitializers();
        return true;
    }
    // Started on first use: as a static initialiser it would run before the type manager exists.
    bool EnsureTextLayoutFuzzEngine()
    {
        static const bool started = StartTextLayoutFuzzEngine();
        return started;
    }
}

// The comma expression orders the two steps, so the engine is started before the seeds are built.
LUDEX_FUZZ_SEEDS((EnsureTextLayoutFuzzEngine(), text_layout_fuzz::Seeds()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureTextLayoutFuzzEngine();
    if (const char* failure = text_layout_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "text layout check failed: %s\n", failure);
        std::abort();
    }
    // A zero return tells the fuzzer that the input was processed normally.
    return 0;
}

/*
 * Feeds fuzzer bytes to the font stream driver and aborts with a message when a check fails. Both
 * the seed hook and the input entry start the engine first, and a function-local static makes that
 * happen once per process.
 */
#include <cstdio>
#include <cstdlib>

#include "Modules/TextRendering/Fuzz/FontStreamFuzzDriver.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool StartFontStreamFuzzEngine()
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
    bool EnsureFontStreamFuzzEngine()
    {
        static const bool started = StartFontStreamFuzzEngine();
        return started;
    }
}

LUDEX_FUZZ_SEEDS((EnsureFontStreamFuzzEngine(), font_stream_fuzz::Seeds()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureFontStreamFuzzEngine();
    if (const char* failure = font_stream_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "font stream check failed: %s\n", failure);
        // Aborting makes the fuzzer treat a failed check as a crash and keep the input.
        std::abort();
    }
    return 0;
}

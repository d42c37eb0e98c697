/*
 * Feeds fuzzer bytes to the scene class round trip and aborts when a check fails. Seeds and inputs
 * both go through EnsureStarted, so whichever comes first starts the engine.
 */
#include <cstdio>
#include <cstdlib>

#include "Runtime/Logging/LogAssert.h"
#include "Shell/Fuzz/SceneClassStreamFuzzDriver.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    int Quiet(int, const char*, va_list)
    {
        return 0;
    }

    void EnsureStarted()
    {
        // The static's initializer runs once, however often this is called.
        static bool started = [] {
            fuzz_engine::StartCore();
            fuzz_engine::RegisterTypes();
            fuzz_engine::StartMessageHandler();
            SetConsoleHook(&Quiet);
            return true;
        }();
        (void)started;
    }

    fuzz_support::Seeds SceneClassSeeds()
    {
        // Seeds are built from the class table, so the types must be registered before it is asked
        // for.
        EnsureStarted();
        return scene_class_stream_fuzz::Seeds();
    }
}

LUDEX_FUZZ_SEEDS(SceneClassSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureStarted();
    if (const char* failure = scene_class_stream_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "scene class stream check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}

#include <cstdio>
#include <cstdlib>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/Fuzz/ClassStreamFuzzDriver.h"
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
        static bool started = [] {
            fuzz_engine::StartCore();
            fuzz_engine::RegisterTypes();
            fuzz_engine::StartMessageHandler();
            SetConsoleHook(&Quiet);
            return true;
        }();
        (void)started;
    }

    fuzz_support::Seeds ClassSeeds()
    {
        EnsureStarted();
        return class_stream_fuzz::Seeds();
    }
}

LUDEX_FUZZ_SEEDS(ClassSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureStarted();
    if (const char* failure = class_stream_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "class stream check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}

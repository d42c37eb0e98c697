// Stored 2D physics objects from arbitrary bytes, woken in a small world and stepped.
#include <cstddef>
#include <cstdint>

#include "Modules/Physics2D/Fuzz/Physics2DFuzzDriver.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Testing/FuzzEngineStart.h"

namespace
{
    int Quiet(int, const char*, va_list)
    {
        return 0;
    }

    bool Start()
    {
        fuzz_engine::StartCore();
        fuzz_engine::RegisterTypes();
        fuzz_engine::StartMessageHandler();
        InitializeModules();
        // Damaged input logs on most runs; writing it out took more time than the run.
        SetConsoleHook(&Quiet);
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

// A particle system's stored settings from arbitrary bytes, checked, written back and used.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Fuzz/ParticleSystemFuzzDriver.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Testing/FuzzEngineStart.h"

namespace
{
    bool Start()
    {
        fuzz_engine::StartCore();
        fuzz_engine::RegisterTypes();
        fuzz_engine::StartMessageHandler();
        InitializeModules();
        return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = Start();
    (void)started;
    particle_fuzz::Run(data, size);
    return 0;
}

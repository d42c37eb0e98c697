// Stored 3D physics settings from arbitrary bytes, applied to a small scene and stepped.
#include <cstddef>
#include <cstdint>

#include "Modules/Physics/Fuzz/PhysicsFuzzDriver.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    int QuietPhysicsFuzz(int, const char*, va_list)
    {
        return 0;
    }

    // Runs the engine start once, for whichever of the seeds or the first input asks first.
    bool StartPhysicsFuzz()
    {
        static const bool started = [] {
            fuzz_engine::StartCore();
            fuzz_engine::RegisterTypes();
            fuzz_engine::StartMessageHandler();
            InitializeModules();
            // Damaged input logs on most runs.
            SetConsoleHook(&QuietPhysicsFuzz);
            return true;
        }();
        return started;
    }

    fuzz_support::Seeds PhysicsFuzzSeeds()
    {
        // SeedBytes produces a real manager object, which needs the registered types.
        StartPhysicsFuzz();
        const dynamic_array<uint8_t> bytes = physics_fuzz::SeedBytes();
        const std::vector<uint8_t> data(bytes.begin(), bytes.end());
        // Prefix 0 takes the direct reader and 1 the converting one, both with the box on layer 0.
        // 0x29 is 101001 in binary: bit 0 picks the converting reader, and 0x29 >> 3 puts the box
        // on layer 5.
        return {fuzz_support::Prefixed(0, data), fuzz_support::Prefixed(1, data), fuzz_support::Prefixed(0x29, data)};
    }
}

LUDEX_FUZZ_SEEDS(PhysicsFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = StartPhysicsFuzz();
    (void)started;
    physics_fuzz::Run(data, size);
    return 0;
}

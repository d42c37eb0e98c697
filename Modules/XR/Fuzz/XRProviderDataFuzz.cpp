// Camera frames and mesh allocations as providers hand them to the engine. The mutation test is
// XRProviderDataMutation.MutatedFramesAndMeshesNeverCrash.
#include <cstddef>
#include <cstdint>

#include "Modules/XR/Fuzz/XRProviderDataFuzzing.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool StartXRProviderDataFuzz()
    {
        fuzz_engine::EnsureObjectModelStarted();
        return true;
    }
}

LUDEX_FUZZ_SEEDS(fuzz_support::Seeds{XRProviderDataFuzzSeed(true), XRProviderDataFuzzSeed(false)})

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = StartXRProviderDataFuzz();
    if (started)
        RunXRProviderDataForFuzzing(data, size);
    return 0;
}

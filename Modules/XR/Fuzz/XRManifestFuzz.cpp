// Plug-in manifests read as discovery reads them: the header, the properties and every kind's
// section. The mutation test is XRManifestMutation.MutatedManifestsNeverCrash.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Modules/XR/Fuzz/XRManifestReading.h"
#include "Modules/XR/XRModule.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool StartXRManifestFuzz()
    {
        fuzz_engine::StartCore();
        SetConsoleHook(&fuzz_engine::QuietConsole);
        InitializeXRModule();
        return true;
    }

    fuzz_support::Seeds XRManifestFuzzSeeds()
    {
        const char* text = XRManifestFuzzSeedText();
        return fuzz_support::Seeds{std::vector<uint8_t>(text, text + std::strlen(text))};
    }
}

LUDEX_FUZZ_SEEDS(XRManifestFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = StartXRManifestFuzz();
    if (started)
        ReadXRManifestForFuzzing(data, size);
    return 0;
}

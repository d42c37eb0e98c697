// XR input devices as a provider describes and fills them: definition calls, the state layout,
// the state writers and readers, and the capabilities text. The mutation test is
// XRInputDeviceMutation.MutatedDevicesNeverCrash.
#include <cstddef>
#include <cstdint>

#include "Modules/XR/Fuzz/XRInputDeviceFuzzing.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool StartXRInputDeviceFuzz()
    {
        fuzz_engine::StartCore();
        SetConsoleHook(&fuzz_engine::QuietConsole);
        return true;
    }
}

LUDEX_FUZZ_SEEDS(fuzz_support::Seeds{XRInputDeviceFuzzSeed()})

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = StartXRInputDeviceFuzz();
    if (started)
        RunXRInputDeviceForFuzzing(data, size);
    return 0;
}

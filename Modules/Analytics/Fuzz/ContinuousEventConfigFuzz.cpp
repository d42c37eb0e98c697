// The texts of a continuous event's configuration: the type name, the histogram thresholds and the
// values read like them. The mutation test is ContinuousEventDataTest.MutatedConfigurationsNeverBreak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Modules/Analytics/Tests/ContinuousEventFuzzInput.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool ContinuousEventFuzzStarted()
    {
        static bool started = [] {
            fuzz_engine::StartCore();
            return true;
        }();
        return started;
    }

    fuzz_support::Seeds ContinuousEventFuzzSeeds()
    {
        return {
            fuzz_support::Bytes(
                "perf.framDeltaTimeMS.v1\x01"
                "8,11,16\x01"
                "8,20,0,1000"),
            fuzz_support::Bytes(
                "a..b.vv9\x01 10, 20 ,\t-1.5,,\x01"
                "5,15,25,-99999999999999999999"),
            fuzz_support::Bytes(
                "x\x01,\x01"
                "99999999999999999999999,-,+,.5")};
    }
}

LUDEX_FUZZ_SEEDS(ContinuousEventFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ContinuousEventFuzzStarted() && !ContinuousEventFuzz::RunContinuousEventFuzzInput(data, size))
        std::abort();
    return 0;
}

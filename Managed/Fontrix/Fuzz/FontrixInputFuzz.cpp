// Arbitrary text through the input conversions of a text component: escapes, surrogates, tags and
// styles, character arrays and formatted numbers. The mutation test is
// FontrixTextTest.MutatedInputNeverBreaksTheBuffer.
#include <cstddef>
#include <cstdint>

#include "Managed/Fontrix/Tests/FontrixInputFuzzInput.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool FontrixInputFuzzStarted()
    {
        static bool started = ostrel_api_init("FontrixInputFuzz");
        return started;
    }
}

LUDEX_FUZZ_SEEDS(FontrixFuzz::InputFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (FontrixInputFuzzStarted() && !FontrixFuzz::RunInputFuzz(data, size))
        __builtin_trap();
    return 0;
}

// Arbitrary tag buffers through the colour, number and number-list parsers of the text component and
// the in-place tag replacement. The mutation test is FontrixTextTest.MutatedTagValuesKeepToTheBuffer.
#include <cstddef>
#include <cstdint>

// The quiet text is declared to the runtime by the input target, in the same program.
#define FONTRIX_FUZZ_TEXT_DECLARED_ELSEWHERE
#include "Managed/Fontrix/Tests/FontrixTagValueFuzzInput.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool FontrixTagValueFuzzStarted()
    {
        static bool started = ostrel_api_init("FontrixTagValueFuzz");
        return started;
    }
}

LUDEX_FUZZ_SEEDS(FontrixFuzz::TagValueFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (FontrixTagValueFuzzStarted())
    {
        try
        {
            if (!FontrixFuzz::RunTagValueFuzz(data, size))
                __builtin_trap();
        }
        catch (const ostrel::ManagedException&)
        {
            __builtin_trap();  // the parsers keep to the buffer: no index or null errors
        }
    }
    return 0;
}

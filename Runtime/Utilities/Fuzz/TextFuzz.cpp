/*
 * Passes each fuzz input to text_fuzz::Run and aborts with the failed check's text on stderr. A
 * console hook that prints nothing is installed on the first call, before any check runs.
 */
#include <cstdio>
#include <cstdlib>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Fuzz/TextFuzzDriver.h"
#include "Testing/FuzzSupport.h"

namespace
{
    int Quiet(int, const char*, va_list)
    {
        return 0;
    }
}

LUDEX_FUZZ_SEEDS(text_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Version texts log every malformed input.
    static bool quiet = (SetConsoleHook(&Quiet), true);
    (void)quiet;
    if (const char* failure = text_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "text check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}

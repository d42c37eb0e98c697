/*
 * Feeds each fuzz input to the shared datagram checks with console output silenced, and turns a
 * reported failure into a crash.
 */
#include <cstdio>
#include <cstdlib>

#include "Modules/Oknet/Fuzz/OknetDatagramFuzzDriver.h"
#include "Runtime/Logging/LogAssert.h"
#include "Testing/FuzzSupport.h"

namespace
{
    int OknetFuzzQuiet(int, const char*, va_list)
    {
        return 0;
    }
}

LUDEX_FUZZ_SEEDS(oknet_datagram_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every rejection prints its console line.
    static bool quiet = (SetConsoleHook(&OknetFuzzQuiet), true);
    (void)quiet;
    if (const char* failure = oknet_datagram_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "transport datagram check failed: %s\n", failure);
        // The abort is what makes the fuzzer report the input as failing.
        std::abort();
    }
    return 0;
}

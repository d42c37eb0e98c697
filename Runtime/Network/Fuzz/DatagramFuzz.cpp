/*
 * Passes each fuzzer input to the datagram driver and aborts when a check fails, so that the
 * fuzzer records the input; a console hook that prints nothing is installed once, on the first
 * input.
 */
#include <cstdio>
#include <cstdlib>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Network/Fuzz/DatagramFuzzDriver.h"
#include "Testing/FuzzSupport.h"

namespace
{
    int Quiet(int, const char*, va_list)
    {
        return 0;
    }
}

LUDEX_FUZZ_SEEDS(datagram_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Address texts that do not resolve are reported on the console.
    static bool quiet = (SetConsoleHook(&Quiet), true);
    (void)quiet;
    if (const char* failure = datagram_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "datagram check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}

/*
 * Runs each fuzzer input through the shared driver and aborts when a check fails, since libFuzzer
 * reports crashes as findings.
 */
#include <cstdio>
#include <cstdlib>

#include "PlatformDependent/iPhonePlayer/WebRequest/Fuzz/URLSessionHeaderLineFuzzDriver.h"
#include "Testing/FuzzSupport.h"

LUDEX_FUZZ_SEEDS(url_session_header_line_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = url_session_header_line_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "header line check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}

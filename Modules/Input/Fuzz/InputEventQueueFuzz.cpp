/*
 * Hands each fuzzer input to the shared driver and aborts when a check fails, so that libFuzzer
 * reports the input as a crash.
 */
#include <cstdio>
#include <cstdlib>

#include "Modules/Input/Fuzz/InputEventQueueFuzzDriver.h"
#include "Testing/FuzzSupport.h"

LUDEX_FUZZ_SEEDS(input_event_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = input_event_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "input event check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}

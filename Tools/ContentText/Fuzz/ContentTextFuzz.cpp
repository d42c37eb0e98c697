/*
 * Runs each fuzzer input through the shared content text checks and aborts with the reason when
 * one fails.
 */
#include <cstdio>
#include <cstdlib>

#include "Tools/ContentText/Fuzz/ContentTextFuzzDriver.h"

LUDEX_FUZZ_SEEDS(content_text_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = content_text_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "content text check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}

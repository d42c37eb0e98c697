/*
 * Hands each libFuzzer input to image_decode_fuzz::Run and aborts on a reported failure, which
 * makes the fuzzer record that input.
 */
#include <cstdio>
#include <cstdlib>

#include "Modules/ImageConversion/Fuzz/ImageDecodeFuzzDriver.h"
#include "Testing/FuzzSupport.h"

LUDEX_FUZZ_SEEDS(image_decode_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = image_decode_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "image decode check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}

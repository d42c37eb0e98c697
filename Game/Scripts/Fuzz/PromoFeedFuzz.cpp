/*
 * Hands each input to the shared check; a returned message is printed and aborts, which libFuzzer
 * records as a crash.
 */
#include <cstdio>
#include <cstdlib>

#include "Game/Scripts/Fuzz/PromoFeedFuzzDriver.h"

LUDEX_FUZZ_SEEDS(promo_feed_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = promo_feed_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "promotion feed check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}

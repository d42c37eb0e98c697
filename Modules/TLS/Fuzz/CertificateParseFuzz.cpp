/*
 * Feeds each fuzz input to the reader checks and aborts with their message when one fails, so the
 * fuzzer sees a crash.
 */
#include <cstdio>
#include <cstdlib>

#include "Modules/TLS/Fuzz/CertificateParseFuzzDriver.h"
#include "Testing/FuzzSupport.h"

LUDEX_FUZZ_SEEDS(certificate_parse_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = certificate_parse_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "certificate parse check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}

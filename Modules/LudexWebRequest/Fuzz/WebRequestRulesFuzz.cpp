/*
 * Hands the fuzzer's bytes to the rules driver and turns a returned failure text into a stderr
 * line and an abort.
 */
#include <cstdio>
#include <cstdlib>

#include "Modules/LudexWebRequest/Fuzz/WebRequestRulesFuzzDriver.h"
#include "Testing/FuzzSupport.h"

LUDEX_FUZZ_SEEDS(web_request_rules_fuzz::Seeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = web_request_rules_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "web request rules check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}

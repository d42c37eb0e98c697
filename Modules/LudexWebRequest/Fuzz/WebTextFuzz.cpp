// Content types and bodies of responses through the character-set look-up, percent decoding, text
// decoding and URL encoding, and the bodies as URLs through the URI parser and the request's URL
// rules. The mutation test is WebTranscoderTest.MutatedTextsNeverCrash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Modules/LudexWebRequest/Tests/WebTextFuzzInput.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool WebTextFuzzStarted()
    {
        static bool started = ostrel_api_init("WebTextFuzz");
        return started;
    }

    fuzz_support::Seeds WebTextFuzzSeeds()
    {
        return {fuzz_support::Bytes("text/plain; charset='ISO-8859-1'; format=flowed\ncaf%E9+au+lait"),
            fuzz_support::Bytes("application/json\n%7B%22a%22%3A1%7D"), fuzz_support::Bytes("charset=\n%4%zz%"),
            fuzz_support::Bytes("text/plain\nHTTP://user@H.test:080/a/./b/../c%2?q=1 2#f#g"),
            fuzz_support::Bytes("\n//[::1]:8080/x"), fuzz_support::Bytes("\nfile:x/../../y"),
            fuzz_support::Bytes("\njar:file:/a.apk!/b")};
    }
}

LUDEX_FUZZ_SEEDS(WebTextFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (WebTextFuzzStarted() && !WebTextFuzz::RunWebTextFuzzInput(data, size))
        std::abort();
    return 0;
}

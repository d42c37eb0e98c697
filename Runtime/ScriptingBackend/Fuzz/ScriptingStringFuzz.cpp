#include <cstdlib>

#include "Runtime/ScriptingBackend/Fuzz/ScriptingStringFuzzDriver.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // ASCII, two- to four-byte sequences, and UTF-16 units with a surrogate pair and a lone one.
    fuzz_support::Seeds StringSeeds()
    {
        using fuzz_support::Bytes;
        return {
            Bytes("Player.Ragdoll"),
            Bytes("caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC"),
            {'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8, 'z', 0, 0xFF, 0xFE},
        };
    }
}

LUDEX_FUZZ_SEEDS(StringSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!scripting_string_fuzz::Run(data, size))
        std::abort();
    return 0;
}

// Arbitrary bytes through the 128-bit and 64-bit hashes and their wrappers, checked against the
// plain reference forms: every length, seed and float value must give the same result.
#include <cstdio>
#include <cstdlib>

#include "Runtime/Utilities/Fuzz/HashFuzzDriver.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // One message at each branch boundary of both hashes, with seeds on and off.
    fuzz_support::Seeds HashSeeds()
    {
        fuzz_support::Seeds seeds;
        const size_t lengths[] = {0, 3, 8, 16, 17, 32, 33, 64, 65, 191, 192, 288, 300};
        for (size_t i = 0; i < sizeof(lengths) / sizeof(lengths[0]); ++i)
        {
            std::vector<uint8_t> seed(lengths[i] + 1);
            for (size_t j = 0; j < seed.size(); ++j)
                seed[j] = uint8_t(j * 31 + i);
            seed[0] = uint8_t(i % 4);
            seeds.push_back(seed);
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(HashSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = hash_fuzz::Run(data, size))
    {
        std::fprintf(stderr, "hash check failed: %s\n", failure);
        std::abort();
    }
    return 0;
}

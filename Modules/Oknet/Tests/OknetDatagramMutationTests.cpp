#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Modules/Oknet/Fuzz/OknetDatagramFuzzDriver.h"
#include "Runtime/Utilities/Word.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

// Damaged datagrams of every kind are counted once, keep their messages inside the datagram, are
// rejected as duplicates when replayed after acceptance, and never crash the reader.
TEST(OknetDatagramMutationTests, DamagedDatagramsAreCountedAndNeverReadOutOfBounds)
{
    LogCapture quiet;
    std::mt19937 random(203);
    for (const std::vector<uint8_t>& seed : oknet_datagram_fuzz::Seeds())
    {
        ASSERT_EQ(nullptr, oknet_datagram_fuzz::Run(seed.data(), seed.size()));
        for (int round = 0; round < 300; ++round)
        {
            std::vector<uint8_t> bytes = seed;
            fuzz_support::Mutate(bytes, random);
            const char* failure = oknet_datagram_fuzz::Run(bytes.data(), bytes.size());
            ASSERT_EQ(nullptr, failure) << failure << " for " << BytesToHexString(bytes.data(), bytes.size()).c_str();
        }
    }
}

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Network/Fuzz/DatagramFuzzDriver.h"
#include "Runtime/Utilities/Word.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

// Damaged datagrams over loopback arrive whole or cut to the receive buffer, and their sender's
// address and the payload as an address text stay inside their buffers.
TEST(DatagramMutationTests, DamagedDatagramsReceiveIntoBuffersOfEverySize)
{
    LogCapture quiet;
    std::mt19937 random(77);
    for (const std::vector<uint8_t>& seed : datagram_fuzz::Seeds())
    {
        ASSERT_EQ(nullptr, datagram_fuzz::Run(seed.data(), seed.size()));
        for (int round = 0; round < 40; ++round)
        {
            std::vector<uint8_t> bytes = seed;
            fuzz_support::Mutate(bytes, random);
            const char* failure = datagram_fuzz::Run(bytes.data(), bytes.size());
            ASSERT_EQ(nullptr, failure) << failure << " for " << BytesToHexString(bytes.data(), bytes.size()).c_str();
        }
    }
}

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Utilities/Fuzz/HashFuzzDriver.h"
#include "Testing/FuzzSupport.h"

// Mutated messages of every length class, seeds on and off: the engine's hashes and wrappers
// agree with the reference forms on each.
TEST(HashMutationTests, MutatedMessagesMatchTheReferenceForms)
{
    std::mt19937 random(188);
    std::vector<uint8_t> message(1);
    for (int iteration = 0; iteration < 4000; ++iteration)
    {
        if (iteration % 200 == 0)
        {
            message.assign(1 + random() % 400, 0);
            for (uint8_t& b : message)
                b = uint8_t(random());
        }
        fuzz_support::Mutate(message, random);
        const char* failure = hash_fuzz::Run(message.data(), message.size());
        ASSERT_EQ(failure, nullptr) << failure << " at " << message.size() << " bytes";
    }
}

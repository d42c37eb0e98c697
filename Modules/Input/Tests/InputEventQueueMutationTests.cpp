#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Modules/Input/Fuzz/InputEventQueueFuzzDriver.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

// Mutated event streams through the queue on the main thread: every handed buffer walks cleanly.
TEST(InputEventQueueMutationTests, MutatedEventStreamsKeepTheBufferWalkable)
{
    LogCapture quiet;
    std::mt19937 random(4401);
    const std::vector<std::vector<uint8_t>> seeds = input_event_fuzz::Seeds();
    for (const std::vector<uint8_t>& seed : seeds)
        ASSERT_EQ(nullptr, input_event_fuzz::Run(seed.data(), seed.size()));
    for (int iteration = 0; iteration < 1500; ++iteration)
    {
        std::vector<uint8_t> bytes = seeds[iteration % seeds.size()];
        for (int m = 0; m < 1 + int(random() % 4); ++m)
            fuzz_support::Mutate(bytes, random);
        const char* failure = input_event_fuzz::Run(bytes.data(), bytes.size());
        ASSERT_EQ(nullptr, failure) << failure << " at iteration " << iteration;
    }
    // An event shorter than its header would overlap the next one.
    std::vector<uint8_t> shortEvent = seeds[1];
    shortEvent[5] = 10;
    shortEvent[6] = 0;
    EXPECT_EQ(nullptr, input_event_fuzz::Run(shortEvent.data(), shortEvent.size()));
}

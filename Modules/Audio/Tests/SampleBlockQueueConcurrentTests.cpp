// A producer thread hands sample blocks to a consumer through the queue under the lock its owner
// holds: every block arrives once, whole and in order.
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "Modules/Audio/SampleBlockQueue.h"

TEST(SampleBlockQueueConcurrent, BlocksCrossThreadsInOrder)
{
    audio::SampleBlockQueue queue(1);
    std::mutex lock;
    constexpr uint32_t kBlocks = 4000;
    std::thread producer([&] {
        for (uint32_t n = 0; n < kBlocks; ++n)
        {
            dynamic_array<float> block(kMemAudio);
            // Block n holds n % 7 + 1 samples, each n.
            block.resize_initialized(n % 7 + 1, float(n));
            std::lock_guard<std::mutex> guard(lock);
            queue.Push(block);
        }
    });
    uint32_t expected = 0;
    bool inOrder = true;
    while (expected < kBlocks && inOrder)
    {
        dynamic_array<float> block(kMemAudio);
        {
            std::lock_guard<std::mutex> guard(lock);
            block = queue.Pop();
        }
        if (block.empty())
        {
            std::this_thread::yield();
            continue;
        }
        inOrder = block.size() == expected % 7 + 1;
        for (float v : block)
            inOrder = inOrder && v == float(expected);
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(inOrder) << "block " << expected;
    EXPECT_EQ(expected, kBlocks);
    EXPECT_EQ(queue.GetTotalSamples(), 0u);
}

/*
 * Runs the same conversion and scale on four threads at once and checks each thread's bytes
 * against a run made after they have finished. The threads share the input, which they only read,
 * and a start counter; each writes to its own result slot.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Graphics/Image/BlitOperations.h"

namespace
{
    // A two-step conversion and a bilinear scale through working-format rows.
    std::vector<uint8_t> ConvertAndScale(const std::vector<uint8_t>& rgba)
    {
        std::vector<uint8_t> rgb565(32 * 16 * 2), scaled(19 * 7 * 3);
        // A private copy for each call, so no two threads hand the same pixel memory to a blit.
        std::vector<uint8_t> source = rgba;
        const ImageReference from(32, 16, 32 * 4, kTexFormatRGBA32, source.data());
        const ImageReference converted(32, 16, 32 * 2, kTexFormatRGB565, rgb565.data());
        BlitOperations::Blit(from, converted, BlitOperations::kScaleNone);
        BlitOperations::Blit(converted, ImageReference(19, 7, 19 * 3, kTexFormatBGR24, scaled.data()),
            BlitOperations::kScaleBilinear);
        rgb565.insert(rgb565.end(), scaled.begin(), scaled.end());
        return rgb565;
    }
}

TEST(BlitOperationsConcurrent, FirstUseFromSeveralThreadsGivesTheSameResults)
{
    std::vector<uint8_t> rgba(32 * 16 * 4);
    std::mt19937 random(9);
    for (uint8_t& b : rgba)
        b = uint8_t(random());

    const int kThreads = 4;
    std::atomic<int> ready{0};
    std::vector<std::vector<uint8_t>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread counts itself in and waits for the other three, so their blits start
            // close together.
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int round = 0; round < 20; ++round)
                results[size_t(t)] = ConvertAndScale(rgba);
        });
    for (std::thread& thread : threads)
        thread.join();

    // Made after the joins, because an earlier call here would take the first use away from the
    // threads.
    const std::vector<uint8_t> expected = ConvertAndScale(rgba);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(expected, results[size_t(t)]) << "thread " << t;
}

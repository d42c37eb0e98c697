#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Testing/RecordingGfxDevice.h"

// Threads reserve chunk space without locks, each in buffers of its own.
TEST(DynamicVBOConcurrent, EveryThreadCarvesChunksFromItsOwnBuffers)
{
    RecordingGfxDevice device;
    const int kThreads = 4;
    const int kChunks = 200;
    std::vector<GfxBuffer*> buffers(kThreads, nullptr);
    std::vector<int> ordered(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            uint64_t previous = 0;
            bool inOrder = true;
            for (int i = 0; i < kChunks; ++i)
            {
                const DynamicVBOChunkBuffer chunk = GetDynamicVBOChunkBuffer(device, kDynamicVBOVertex, 10, 24);
                const uint64_t offset = GetChunkOffset(chunk);
                inOrder = inOrder && chunk.buffer != nullptr && (i == 0 ? offset == 0 : offset == previous + 240);
                inOrder = inOrder && (buffers[t] == nullptr || buffers[t] == chunk.buffer);
                buffers[t] = chunk.buffer;
                previous = offset;
            }
            ordered[t] = inOrder ? 1 : 0;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<GfxBuffer*> distinct(buffers.begin(), buffers.end());
    EXPECT_EQ(size_t(kThreads), distinct.size());
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(1, ordered[t]) << t;
    // The device's destruction deletes the buffers of every thread.
}

// Two threads asking a new device for its dynamic buffer at once get the same one.
TEST(DynamicVBOConcurrent, TheFirstRequestsOfTwoThreadsMakeOneBuffer)
{
    for (int round = 0; round < 50; ++round)
    {
        RecordingGfxDevice device;
        std::atomic<int> ready{0};
        DynamicVBO* seen[2] = {nullptr, nullptr};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
        {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < 2)
                {
                }
                seen[t] = &device.GetDynamicVBO();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(seen[0], seen[1]) << round;
    }
}

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Runtime/GfxDevice/metal/MetalFrameCounters.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

// The fifth frame in flight waits on the render thread until the GPU timeline completes one.
TEST(MetalDeviceConcurrent, AFifthFrameInFlightWaitsForTheGPU)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    for (int i = 0; i < 4; ++i)
    {
        support.RecordWork();
        device.PresentFrame();
    }
    const int32_t frameBefore = GetMetalFrameIndex();
    std::atomic<bool> submitted{false};
    std::thread renderThread([&] {
        support.RecordWork();
        device.PresentFrame();
        submitted.store(true);
    });
    // The render thread must be asleep on the frame semaphore, not done.
    while (GetMetalFrameSemaphore().GetCount() >= 0)
        std::this_thread::yield();
    EXPECT_FALSE(submitted.load());
    EXPECT_EQ(frameBefore, GetMetalFrameIndex());
    EXPECT_EQ(1u, mtl::CompleteCommandBuffers(1));
    renderThread.join();
    EXPECT_TRUE(submitted.load());
    EXPECT_EQ(frameBefore + 1, GetMetalFrameIndex());
    EXPECT_EQ(4u, mtl::PendingCommandBufferCount());
}

// With the automatic timeline, completion handlers run on its thread while frames keep coming.
TEST(MetalDeviceConcurrent, TheTimelineThreadCompletesFramesInOrder)
{
    MetalDeviceTestSupport support;
    mtl::SetManualCompletion(false);
    GfxDeviceMetal& device = support.Device();
    const int32_t first = GetMetalFrameIndex();
    for (int i = 0; i < 200; ++i)
    {
        support.RecordWork();
        device.PresentFrame();
        EXPECT_LE(GetMetalLastCompletedFrame(), GetMetalFrameIndex());
    }
    mtl::WaitForIdleTimeline();
    EXPECT_EQ(first + 199, GetMetalLastCompletedFrame());
    EXPECT_EQ(4, GetMetalFrameSemaphore().GetCount());
    size_t completed = 0;
    uint64_t previous = 0;
    for (const mtl::LogEntry& entry : mtl::GetCommandLog())
    {
        if (entry.text.compare(0, 10, "completed ") != 0)
            continue;
        EXPECT_LT(previous, entry.commandBuffer);
        previous = entry.commandBuffer;
        ++completed;
    }
    EXPECT_EQ(200u, completed);
}

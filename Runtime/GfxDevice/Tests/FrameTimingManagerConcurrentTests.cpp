/*
 * Checks the frame timing managers: the base one that records nothing, and the buffered one, whose
 * completed frames are later copied into a captured set, newest first. A counting subclass fills
 * the records with values derived from the frame number, so a test can tell which frame it got.
 * The last test captures on one thread while another keeps completing frames.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/GfxDevice/FrameTimingManager.h"

namespace
{
    // Frame n gets present ticks n, CPU time n, complete ticks 10 n.
    class CountingFrameTimingManager : public FrameTimingManagerBuffered
    {
    public:
        uint64_t frames = 0;

    protected:
        void FillFrameTiming(FrameTimingRecord& record) override
        {
            // Counting first gives the first frame the number 1. The fixed ratios between the
            // fields let a reader notice a record put together from two frames.
            ++frames;
            record.presentCalledTicks = frames;
            record.cpuFrameTimeMs = static_cast<double>(frames);
            record.frameCompleteTicks = frames * 10;
            record.gpuFrameTimeMs = static_cast<double>(frames) / 2;
            record.syncInterval = 1;
        }
    };
}

TEST(FrameTimingManager, BaseManagerMeasuresNothing)
{
    FrameTimingManager manager;
    manager.CaptureFrameTimings();
    manager.CaptureFrameTimings(3);
    EXPECT_EQ(manager.GetCapturedCount(), 0u);
    EXPECT_EQ(manager.GetVSyncsPerSecond(), 0.0f);
    EXPECT_EQ(manager.GetCpuTimerFrequency(), 0u);
    EXPECT_EQ(manager.GetGpuTimerFrequency(), 0u);
    FrameTimingRecord out[3];
    EXPECT_EQ(manager.GetLatestTimings(3, out), 0u);
}

TEST(FrameTimingManager, CapturesTheNewestFramesFirst)
{
    CountingFrameTimingManager manager;
    // Capturing before a frame has completed is allowed and yields an empty set.
    manager.CaptureFrameTimings();
    EXPECT_EQ(manager.GetCapturedCount(), 0u);

    manager.FrameCompleted();
    manager.CaptureFrameTimings(3);
    ASSERT_EQ(manager.GetCapturedCount(), 1u);
    EXPECT_EQ(manager.GetCapturedFrame(0).presentCalledTicks, 1u);

    // Five frames have now completed; the default request captures three of them, numbers 5, 4 and
    // 3.
    for (int i = 0; i < 4; ++i)
        manager.FrameCompleted();
    manager.CaptureFrameTimings();
    EXPECT_EQ(manager.GetCapturedCount(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(manager.GetCapturedFrame(i).presentCalledTicks, 5u - i);

    manager.CaptureFrameTimings(2);
    EXPECT_EQ(manager.GetCapturedCount(), 2u);
    EXPECT_EQ(manager.GetCapturedFrame(2).presentCalledTicks, 3u);  // still copied
    // The request for three is cut to the two captured frames, 5 and 4, so out[1] is frame 4 with
    // 4 * 10 = 40 complete ticks.
    FrameTimingRecord out[3] = {};
    EXPECT_EQ(manager.GetLatestTimings(3, out), 2u);
    EXPECT_EQ(out[1].frameCompleteTicks, 40u);
}

TEST(FrameTimingManager, CaptureNeverSeesAHalfWrittenRecord)
{
    CountingFrameTimingManager manager;
    std::atomic<bool> done{false};
    std::thread presenter([&] {
        for (int i = 0; i < 20000; ++i)
            manager.FrameCompleted();
        done = true;
    });
    int checks = 0;
    // The second condition guarantees one pass even if the presenter finishes before this loop
    // begins.
    while (!done || checks == 0)
    {
        manager.CaptureFrameTimings();
        for (uint32_t i = 0; i < manager.GetCapturedCount(); ++i)
        {
            const FrameTimingRecord& record = manager.GetCapturedFrame(i);
            ASSERT_EQ(record.frameCompleteTicks, record.presentCalledTicks * 10);
            if (i > 0)
            {
                // Neighbours must be consecutive frames. A gap or a repeat would mean that the
                // presenter advanced while the set was being copied.
                ASSERT_EQ(record.presentCalledTicks + 1, manager.GetCapturedFrame(i - 1).presentCalledTicks);
            }
        }
        ++checks;
    }
    presenter.join();
}

// XR stats set from several threads while the main thread applies them frame by frame: every
// value arrives whole, none is applied before its frame, and the last of each thread is kept.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Modules/XR/Stats/XRStats.h"

TEST(XRStatsConcurrent, ValuesFromSeveralThreadsArriveWholeAndInFrameOrder)
{
    XRStats::Teardown();
    const LudexXRStatsInterface& stats = GetXRStatsInterface();
    int source = 0;
    ASSERT_EQ(stats.RegisterStatSource(&source), 0);
    const int kThreads = 3;
    const int kFrames = 200;
    uint32_t indices[kThreads];
    for (int t = 0; t < kThreads; ++t)
        indices[t] = stats.RegisterStatDefinition(&source, t == 0 ? "a" : t == 1 ? "b" : "c", 0);

    // Each writer sets frame f's value to f, advancing its own frame after each value; the main
    // thread processes one frame whenever every writer has passed it.
    std::atomic<int> progress[kThreads];
    for (auto& p : progress)
        p.store(0);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int f = 0; f < kFrames; ++f)
            {
                while (stats.SetStatFloat(indices[t], float(f)) == 1)
                    std::this_thread::yield();
                stats.IncrementStatFrame();
                progress[t].store(f + 1, std::memory_order_release);
            }
        });
    XRStats& store = XRStats::Get();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        for (int t = 0; t < kThreads; ++t)
            while (progress[t].load(std::memory_order_acquire) <= frame)
                std::this_thread::yield();
        store.ProcessFrame();
        for (int t = 0; t < kThreads; ++t)
        {
            float value = -1.0f;
            ASSERT_TRUE(store.GetStat(&source, t == 0 ? "a" : t == 1 ? "b" : "c", value));
            ASSERT_EQ(value, float(frame)) << "thread " << t;
        }
    }
    for (std::thread& writer : writers)
        writer.join();
    XRStats::Teardown();
}

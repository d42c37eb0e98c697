// Profiler marker spans ended on other threads while the main thread drains them into samples.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Modules/Analytics/ContinuousEvent/Manager.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Profiler/ProfilerManager.h"

using namespace LudexEngine::Analytics::ContinuousEvent;

namespace
{
    // Answers 0 to each type check and drops what it is given; the test reads its result from the
    // event data instead.
    class SilentSender : public IEventSender
    {
    public:
        int CheckContinuousEventType(const core::string&) override { return 0; }
        void RegisterContinuousEventType(const core::string&, bool) override {}
        void SendContinuousEvent(const char*, const core::string&, uint32_t, bool, JSONWrite&) override {}
    };
}

TEST(ContinuousEventConcurrentTest, EverySpanEndedOnAnyThreadBecomesOneSample)
{
    Physics2DTests::EnsureEngineStarted();
    ProfilerManager* profiler = GetProfilerManagerPtr();
    ASSERT_NE(nullptr, profiler);
    ProfilerMarker* marker = profiler->CreateMarker(0, "ContinuousEventConcurrentTest.Span");
    SilentSender sender;
    Manager manager(&sender);
    EventDataConfig config;
    // The event is configured under the marker's own name as well, since spans feed only the event
    // named like their marker.
    config.collector_name = marker->GetName();
    // Far out of reach, and the updates pass 0 seconds, so no period ends and resets the count
    // before it is checked.
    config.period = 1e9f;
    EventData* data = manager.ConfigureEvent(marker->GetName(), true, config);
    ASSERT_NE(nullptr, data);

    const int kThreads = 4;
    const int kSpans = 2000;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < kSpans; ++i)
            {
                marker->Begin();
                marker->End();
            }
            running.fetch_sub(1);
        });
    }
    // Drains while the threads are still ending spans, which is the overlap under test.
    while (running.load() != 0)
        manager.Update(0.0f);
    for (std::thread& thread : threads)
        thread.join();
    // Picks up spans that ended after the loop's last drain. With the threads joined none can
    // follow, so the count must be exactly 4 * 2000 = 8000.
    manager.Update(0.0f);
    EXPECT_EQ(kThreads * kSpans, data->GetCount());
    manager.Shutdown();
    EXPECT_EQ(nullptr, *marker->GetCallbackListHead());
}

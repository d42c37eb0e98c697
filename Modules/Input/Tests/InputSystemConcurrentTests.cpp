/*
 * Exercises the input backend from more than one thread: events queued in the background, a ring
 * that fills up, and the device polling thread. Background events wait in a ring of fixed size
 * until Update on the main thread hands them over after the main thread's own events. The polling
 * test replaces both the tick source and the sleep function, so its timing follows a counter and
 * not the machine's speed. Each thread is waited for or shut down before the data it uses goes
 * away.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Modules/Input/Tests/InputSystemTestSupport.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PlatformTime.h"

namespace
{
    // Event and device numbering starts afresh for each test, and the state is gone again
    // afterwards.
    class InputSystemConcurrent : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            InputSystem::DestroyState();
            InputSystem::CreateState();
        }
        void TearDown() override { InputSystem::DestroyState(); }
    };

    // Thread entry. The count belongs to the caller's stack, so the caller has to wait for the
    // thread before it returns. Each event carries its index, which lets the test check the order.
    void* InputQueueFromBackground(void* count)
    {
        for (int32_t i = 0; i < *static_cast<int32_t*>(count); ++i)
            EXPECT_TRUE(InputSystem::QueueValueEvent(InputFourCC('B', 'A', 'C', 'K'), 1, i, 0.0));
        return nullptr;
    }

    // A virtual clock: every poll takes 4 ms of it, and the polling thread's sleeps advance it.
    std::atomic<uint64_t> s_InputVirtualNanoseconds{0};
    // Tick source for the backend; one tick stands for one nanosecond here.
    uint64_t InputVirtualTicks()
    {
        return s_InputVirtualNanoseconds.load();
    }
    std::atomic<int32_t> s_InputSleeps{0};
    std::atomic<double> s_InputLastSleep{0.0};
    // The counter is raised last. A thread that sees the new count therefore also sees the sleep
    // length and the advanced clock. The yield gives the waiting test thread a chance to run.
    void InputVirtualSleep(double seconds)
    {
        s_InputLastSleep.store(seconds);
        s_InputVirtualNanoseconds.fetch_add(uint64_t(seconds * 1e9));
        s_InputSleeps.fetch_add(1);
        Thread::YieldProcessor();
    }

    // Answering true in WantsPolling is what makes the backend start its polling thread. The
    // fields are atomic because that thread writes them while the test thread may read.
    struct InputPolledTestDevice : InputDeviceCallbacks
    {
        std::atomic<int32_t> polls{0};
        std::atomic<uint64_t> lastStamp{0};
        bool WantsPolling(int32_t) override { return true; }
        void Poll(uint64_t stamp) override
        {
            lastStamp.store(stamp);
            s_InputVirtualNanoseconds.fetch_add(4000000);
            polls.fetch_add(1);
        }
    };
}

TEST_F(InputSystemConcurrent, BackgroundEventsFollowMainThreadEvents)
{
    InputFakeManagedSide managed;
    ASSERT_TRUE(Thread::IsMainThread());
    EXPECT_TRUE(InputSystem::QueueValueEvent(InputFourCC('M', 'A', 'I', 'N'), 1, 0, 0.0));
    int32_t count = 50;
    Thread background;
    ASSERT_TRUE(background.Run(&InputQueueFromBackground, &count));
    background.WaitForExit();
    // One main-thread event is already queued, yet the count is 50: only the background events go
    // through the ring.
    EXPECT_EQ(50, InputSystem::GetRingEventCount());
    EXPECT_TRUE(InputSystem::QueueValueEvent(InputFourCC('M', 'A', 'I', 'N'), 1, 1, 0.0));

    InputSystem::Update(kInputUpdateDynamic);
    ASSERT_EQ(52u, managed.events.size());
    // The second MAIN event was queued after all the background ones and still comes before them.
    // The order between threads is by source, not by time, while each source keeps its own order.
    EXPECT_EQ(InputFourCC('M', 'A', 'I', 'N'), managed.events[0].type);
    EXPECT_EQ(InputFourCC('M', 'A', 'I', 'N'), managed.events[1].type);
    for (int32_t i = 0; i < 50; ++i)
    {
        int32_t value;
        std::memcpy(&value, managed.events[2 + i].body.data(), 4);
        EXPECT_EQ(i, value);
        EXPECT_EQ(InputFourCC('B', 'A', 'C', 'K'), managed.events[2 + i].type);
    }
    EXPECT_EQ(0, InputSystem::GetRingEventCount());
}

TEST_F(InputSystemConcurrent, AFullRingLosesTheEventUntilTheNextUpdate)
{
    InputFakeManagedSide managed;
    // A value event takes 24 bytes, so 400 of them need 9600 bytes and cannot fit into 8192. At
    // most 341 would fit without any bookkeeping; the test asks only for more than 200, which
    // leaves room for some.
    struct Flood
    {
        int32_t accepted = 0;
        int32_t refused = 0;
        static void* Run(void* self)
        {
            Flood& f = *static_cast<Flood*>(self);
            // The conditional yields one of the two counters itself, so the addition goes to
            // whichever matches the result.
            for (int32_t i = 0; i < 400; ++i)
                (InputSystem::QueueValueEvent(1, 1, i, 0.0) ? f.accepted : f.refused) += 1;
            return nullptr;
        }
    } flood;
    Thread background;
    ASSERT_TRUE(background.Run(&Flood::Run, &flood));
    background.WaitForExit();
    EXPECT_GT(flood.refused, 0);
    EXPECT_GT(flood.accepted, 200) << "8192 ring bytes";
    EXPECT_EQ(flood.accepted, InputSystem::GetRingEventCount());
    InputSystem::Update(kInputUpdateDynamic);
    EXPECT_EQ(size_t(flood.accepted), managed.events.size());

    // The update emptied the ring: it takes events again.
    Flood more;
    // The same number fits the second time, so emptying the ring gave back all of its space.
    ASSERT_TRUE(background.Run(&Flood::Run, &more));
    background.WaitForExit();
    EXPECT_EQ(flood.accepted, more.accepted);
}

TEST_F(InputSystemConcurrent, PollingThreadRunsAtSixtyHertzOnTheVirtualClock)
{
    // The clock, tick source and sleep function must be in place before the first registration,
    // because that is what starts the polling thread.
    s_InputVirtualNanoseconds.store(1000000000);
    s_InputSleeps.store(0);
    SetTickSource(&InputVirtualTicks);
    InputSystem::SetPollingSleepFunction(&InputVirtualSleep);
    InputPolledTestDevice device;
    EXPECT_EQ(1, InputSystem::RegisterDevice("polled", &device));
    EXPECT_TRUE(InputSystem::IsPollingThreadRunning());
    EXPECT_EQ(2, InputSystem::RegisterDevice("polled too", &device)) << "the thread starts once";
    // Rounds made before the second device joined poll one device: count only the rounds after it.
    s_InputSleeps.store(0);
    // The wait is bounded, so a polling thread that makes no progress fails the check below and
    // does not hang the run.
    for (int i = 0; i < 2000000 && s_InputSleeps.load() < 10; ++i)
        Thread::YieldProcessor();
    // The thread is stopped before the real clock and sleep return and before the device, a local
    // object, is destroyed.
    InputSystem::Shutdown();
    EXPECT_FALSE(InputSystem::IsPollingThreadRunning());
    SetTickSource(nullptr);
    InputSystem::SetPollingSleepFunction(nullptr);

    // A round lasts 16.667 ms and two polls use 8 ms of it, so about 8.667 ms of sleep is
    // expected.
    ASSERT_GE(s_InputSleeps.load(), 10);
    // Both devices take 4 ms each per round: the rest of the 1/60 s round is slept.
    EXPECT_NEAR(1.0 / 60.0 - 0.008, s_InputLastSleep.load(), 1e-6);
    // Ten rounds with two devices make 20 polls, and polls from before the second registration
    // only add to that.
    EXPECT_GE(device.polls.load(), 20);
    EXPECT_GE(device.lastStamp.load(), uint64_t(1000000000));
}

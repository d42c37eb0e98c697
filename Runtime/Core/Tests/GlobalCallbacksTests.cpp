/*
 * Tests callback lists that change while they are in use. In the first test a worker logs messages
 * while the main thread registers and unregisters slots at random; atomic counters in each slot
 * let the worker tell whether a message reached it the right number of times. The second test has
 * a callback remove itself during an invocation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Testing/LogCapture.h"

namespace
{
    struct Slot
    {
        // Odd while the entry is registered for sure: set after Register returns, made even
        // before Unregister starts.
        std::atomic<uint32_t> generation{0};
        // False once Unregister has returned; a call then is a fault.
        std::atomic<bool> live{false};
        std::atomic<uint32_t> hits{0};
        std::atomic<uint32_t> callsWhileDead{0};
    };

    void CountingLogCallback(void* userData, const LogEntry&, LogType, bool isMainThread)
    {
        Slot* slot = static_cast<Slot*>(userData);
        if (!slot->live.load())
            slot->callsWhileDead.fetch_add(1);
        // Messages logged on the main thread don't count, so the worker's before and after
        // difference covers just its own.
        if (!isMainThread)
            slot->hits.fetch_add(1);
    }
}

// The log callbacks are invoked on a worker thread while the main thread keeps adding and removing
// entries, which shifts the ones behind them.
TEST(GlobalCallbacksConcurrent, LogCallbacksChangeWhileAnotherThreadLogs)
{
    LogCapture capture;
    ThreadSafeCallbackArray<const LogEntry&, LogType, bool>& list = GlobalCallbacks::Get().logMessage;
    const uint32_t countBefore = list.GetCount();
    constexpr int kSlots = 8;
    constexpr int kMessages = 1500;
    Slot slots[kSlots];

    auto registerSlot = [&](Slot& s) {
        // Set before Register, as the worker may call the entry as soon as it is on the list.
        s.live = true;
        list.Register(&CountingLogCallback, &s);
        s.generation.fetch_add(1);
    };
    auto unregisterSlot = [&](Slot& s) {
        s.generation.fetch_add(1);
        list.Unregister(&CountingLogCallback, &s);
        s.live = false;
    };
    for (Slot& s : slots)
        registerSlot(s);

    std::atomic<bool> done{false};
    std::atomic<int> missedOrDoubled{0};
    std::thread worker([&] {
        uint32_t generation[kSlots];
        uint32_t hits[kSlots];
        for (int m = 0; m < kMessages; ++m)
        {
            for (int i = 0; i < kSlots; ++i)
            {
                // The generation is read before the message and again after it. Odd and unchanged,
                // such as 3 and 3, means registered throughout, so one call is due; 3 and then 4
                // means the removal overlapped, so no call or one call is accepted.
                generation[i] = slots[i].generation.load();
                hits[i] = slots[i].hits.load();
            }
            LogMessageWithMode("concurrent", kLogModeLog, "Runtime/Misc/Tests/GlobalCallbacksTests", __LINE__);
            for (int i = 0; i < kSlots; ++i)
            {
                const uint32_t calls = slots[i].hits.load() - hits[i];
                const bool registeredThroughout = (generation[i] & 1) && slots[i].generation.load() == generation[i];
                if (registeredThroughout ? calls != 1 : calls > 1)
                    missedOrDoubled.fetch_add(1);
            }
        }
        done = true;
    });

    std::mt19937 random(12345);
    int toggles = 0;
    // The cap on toggles ends the loop even if the worker is slow.
    while (!done.load() && toggles < 200000)
    {
        Slot& s = slots[random() % kSlots];
        if (s.generation.load() & 1)
            unregisterSlot(s);
        else
            registerSlot(s);
        ++toggles;
    }
    // The worker uses the slots on this stack frame, so it has to end before they do.
    worker.join();
    for (Slot& s : slots)
        if (s.generation.load() & 1)
            unregisterSlot(s);

    EXPECT_EQ(missedOrDoubled.load(), 0);
    for (Slot& s : slots)
        EXPECT_EQ(s.callsWhileDead.load(), 0u);
    EXPECT_EQ(list.GetCount(), countBefore);
    EXPECT_EQ(capture.Count(), static_cast<size_t>(kMessages));
}

namespace
{
    ThreadSafeCallbackArray<int>* g_SelfRemovingList = nullptr;
    int g_SelfRemovingCalls = 0;
    void RemovesItself(int)
    {
        ++g_SelfRemovingCalls;
        // Removes the entry that is being invoked; the second Invoke then finds an empty list and
        // the count stays at 1.
        g_SelfRemovingList->Unregister(&RemovesItself);
    }
}

TEST(GlobalCallbacks, ThreadSafeListAllowsChangesFromItsOwnCallbacks)
{
    ThreadSafeCallbackArray<int> list;
    g_SelfRemovingList = &list;
    list.Register(&RemovesItself);
    list.Invoke(1);
    list.Invoke(2);
    EXPECT_EQ(g_SelfRemovingCalls, 1);
    EXPECT_EQ(list.GetCount(), 0u);
}

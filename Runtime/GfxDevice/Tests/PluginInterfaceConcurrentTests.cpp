/*
 * Checks what a callback registered for thread creation is told: first the threads running at that
 * moment, then each probe thread started while it stays registered. HearThread appends the group
 * and name to a HeardThreads record, which reaches it as the user data pointer. The test waits for
 * a probe thread to exit before it reads the record, so the entries are in place and in a fixed
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    struct HeardThreads
    {
        Mutex mutex;
        std::vector<std::string> entries;  // "group/name", in the order heard
    };

    void HearThread(const PluginProfilerThreadDesc* thread, void* userData)
    {
        HeardThreads& heard = *static_cast<HeardThreads*>(userData);
        // The callback may run on whichever thread does the announcing, so appends take the lock.
        // The test reads the entries without it, after WaitForExit.
        Mutex::AutoLock lock(heard.mutex);
        heard.entries.push_back(std::string(thread->groupName) + "/" + thread->threadName);
    }

    void* IdleThreadBody(void*)
    {
        return nullptr;
    }
}

TEST(PluginInterfaceConcurrent, ThreadCreatedCallbacksHearOfRunningThreadsAtOnceAndOfNewOnes)
{
    auto& table = *static_cast<PluginProfilerCallbacks*>(GetPluginInterfaceRegistry()->FindInterfaceByHalves(
        kPluginProfilerCallbacksV2GUID.high, kPluginProfilerCallbacksV2GUID.low));
    HeardThreads heard;
    ASSERT_EQ(0, table.AddThreadCreatedCallback(&HearThread, &heard));
    ASSERT_FALSE(heard.entries.empty());
    EXPECT_EQ("Main Thread/Main Thread", heard.entries.front());  // told at once, the main thread first

    // Drops the threads announced at registration, so the comparison below sees the two probes
    // alone.
    heard.entries.clear();
    Thread loader;
    loader.SetName("Loading.Probe");
    ASSERT_TRUE(loader.Run(&IdleThreadBody, nullptr));
    loader.WaitForExit();
    Thread plain;
    plain.SetName("Probe");
    ASSERT_TRUE(plain.Run(&IdleThreadBody, nullptr));
    plain.WaitForExit();
    // The group is the part of the name before the dot; a name without a dot serves as its own
    // group.
    EXPECT_EQ((std::vector<std::string>{"Loading/Loading.Probe", "Probe/Probe"}), heard.entries);

    // Removed, it hears of no thread; a thread that ended is not told to a new callback.
    EXPECT_EQ(0, table.RemoveThreadCreatedCallback(&HearThread, &heard));
    heard.entries.clear();
    ASSERT_TRUE(loader.Run(&IdleThreadBody, nullptr));
    loader.WaitForExit();
    EXPECT_TRUE(heard.entries.empty());
    HeardThreads later;
    ASSERT_EQ(0, table.AddThreadCreatedCallback(&HearThread, &later));
    EXPECT_EQ(later.entries.end(), std::find(later.entries.begin(), later.entries.end(), "Loading/Loading.Probe"));
    EXPECT_EQ(0, table.RemoveThreadCreatedCallback(&HearThread, &later));
}

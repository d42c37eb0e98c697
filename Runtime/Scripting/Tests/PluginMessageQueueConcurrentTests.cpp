// Plug-in messages posted from several threads while the main thread drains.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Scripting/PluginMessageQueue.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // Filled only from DispatchAll, which these tests call on the main thread alone, so it needs
    // no lock although the posts come from other threads.
    std::vector<std::string> g_ConcurrentPluginMethods;
    bool RecordConcurrentPluginMethod(GameObject&, const char* method, ScriptingObjectPtr)
    {
        // Stores a copy of the name, since the queue may release its text after delivery.
        g_ConcurrentPluginMethods.push_back(method);
        return true;
    }

    // Arguments become managed strings: the runtime is up.
    class PluginMessageQueueConcurrent : public BridgeTests::ScriptingBridgeTest
    {
    protected:
        void SetUp() override
        {
            ScriptingBridgeTest::SetUp();
            m_Scene.Add("Target");
            m_Scene.ActivateRoots();
            // The queue is shared by the process. Leftovers are drained before the recorder is
            // installed, so they cannot appear in this test's list.
            PluginMessageQueue::Get().DispatchAll();
            g_ConcurrentPluginMethods.clear();
            PluginMessageQueue::SetScriptMessageSender(&RecordConcurrentPluginMethod);
        }
        void TearDown() override
        {
            PluginMessageQueue::SetScriptMessageSender(nullptr);
            m_Scene.DestroyAll();
            ScriptingBridgeTest::TearDown();
        }

        SceneTests::SceneBuilder m_Scene;
    };
}

TEST_F(PluginMessageQueueConcurrent, PostsFromManyThreadsArriveOnceAndInEachThreadsOrder)
{
    LogCapture capture;

    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::atomic<int> finished{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([t, &finished] {
            // Thread 2's message 17 is named "2:17", so the name alone carries the sender and its
            // position.
            for (int i = 0; i < kPerThread; ++i)
            {
                const std::string method = std::to_string(t) + ":" + std::to_string(i);
                PostPluginMessage("Target", method.c_str(), nullptr);
            }
            // Comes after the thread's last post, so once the count reaches 4 every message is in
            // the queue.
            finished.fetch_add(1);
        });
    // The main thread drains while the posters run.
    while (finished.load() < kThreads)
        PluginMessageQueue::Get().DispatchAll();
    for (std::thread& poster : posters)
        poster.join();
    // Collects what was posted after the last drain in the loop.
    PluginMessageQueue::Get().DispatchAll();

    ASSERT_EQ(size_t(kThreads * kPerThread), g_ConcurrentPluginMethods.size());
    // next[t] is the index expected from thread t. Messages of different threads may interleave,
    // but a lost, repeated or reordered one breaks its own thread's sequence.
    std::vector<int> next(kThreads, 0);
    for (const std::string& method : g_ConcurrentPluginMethods)
    {
        const int thread = std::stoi(method.substr(0, method.find(':')));
        const int index = std::stoi(method.substr(method.find(':') + 1));
        EXPECT_EQ(next[thread], index) << "thread " << thread;
        next[thread] = index + 1;
    }
    EXPECT_EQ("", capture.ConsoleText());
}

TEST_F(PluginMessageQueueConcurrent, TwoThreadsBeforeAFrameAreDeliveredInPostingOrder)
{
    std::thread first([] { PostPluginMessage("Target", "First", "a"); });
    // Joining before the second thread starts fixes the order of the two posts.
    first.join();
    std::thread second([] { PostPluginMessage("Target", "Second", "b"); });
    second.join();
    PluginMessageQueue::Get().DispatchAll();
    EXPECT_EQ((std::vector<std::string>{"First", "Second"}), g_ConcurrentPluginMethods);
}

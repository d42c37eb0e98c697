#include <gtest/gtest.h>

#include <thread>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"

// The loading thread builds its queues while the main thread builds and sorts its own:
// both enter the same class groups at once.
TEST(AwakeFromLoadQueueConcurrent, QueuesOnTwoThreadsShareTheClassGroups)
{
    ObjectModelTests::EnsureObjectModelStarted();
    auto build = [] {
        for (int i = 0; i < 200; ++i)
        {
            AwakeFromLoadQueue queue(kMemTempAlloc);
            EXPECT_EQ(1, AwakeFromLoadQueue::GroupOfClass(TypeOf<GameObject>(), false));
        }
    };
    std::thread loading(build);
    build();
    loading.join();
}

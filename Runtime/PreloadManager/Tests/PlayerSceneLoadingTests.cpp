// The player's housekeeping after a single or first-scene load and the platform's input reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/PreloadManager/PlayerSceneLoading.h"

namespace
{
    std::vector<std::string> s_Calls;

    void OnSceneLoaded()
    {
        s_Calls.push_back("didLoadScene");
    }
    bool OnLoadCompleted(Object*, void*)
    {
        s_Calls.push_back("delayed call after loading");
        return true;
    }
    void ResetInput()
    {
        s_Calls.push_back("platform input reset");
    }
}

// After a load the scene-loaded callbacks run and then the delayed calls that wait for a completed
// load (and no others); the platform's input reset is whatever it installed, nothing without one.
TEST(PlayerSceneLoading, HousekeepingRunsTheLoadedCallbacksAndTheCallsWaitingForALoad)
{
    ObjectModelTests::EnsureObjectModelStarted();
    Object* saved = GetManagerFromContext(kDelayedCallManager);
    DelayedCallManager* calls = ObjectModelTests::NewTestObject<DelayedCallManager>();
    SetManagerInContext(kDelayedCallManager, calls);
    ObjectModelTests::TestShape* target = ObjectModelTests::NewTestObject<ObjectModelTests::TestShape>();
    calls->CallDelayed(&OnLoadCompleted, target->GetInstanceID(), nullptr, nullptr,
        DelayedCallManager::kAfterLoadingCompleted, 0.0f, 0.0f);
    calls->CallDelayed(&OnLoadCompleted, target->GetInstanceID(), nullptr, nullptr,
        DelayedCallManager::kRunDynamicFrameRate, 0.0f, 0.0f);
    GlobalCallbacks::Get().didLoadScene.Register(&OnSceneLoaded);
    s_Calls.clear();

    AfterSceneLoadHousekeeping();
    EXPECT_EQ((std::vector<std::string>{"didLoadScene", "delayed call after loading"}), s_Calls);

    s_Calls.clear();
    PlatformInputReset();
    SetPlatformInputResetFunction(&ResetInput);
    PlatformInputReset();
    SetPlatformInputResetFunction(nullptr);
    PlatformInputReset();
    EXPECT_EQ(std::vector<std::string>{"platform input reset"}, s_Calls);

    GlobalCallbacks::Get().didLoadScene.Unregister(&OnSceneLoaded);
    SetManagerInContext(kDelayedCallManager, saved);
    Object::DestroyObject(calls);
    Object::DestroyObject(target);
}

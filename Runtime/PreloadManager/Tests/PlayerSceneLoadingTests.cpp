// The player's housekeeping after a single or first-scene load and the platform's input reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/PreloadManager/PlayerSceneLoading.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // The hooks below share this list, so one comparison checks both which of them ran and in what
    // order.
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
    // The context slot is borrowed for the test. The previous manager is put back before the
    // test's own one is destroyed, so the slot does not point to a dead object.
    Object* saved = GetManagerFromContext(kDelayedCallManager);
    DelayedCallManager* calls = ObjectModelTests::NewTestObject<DelayedCallManager>();
    SetManagerInContext(kDelayedCallManager, calls);
    ObjectModelTests::TestShape* target = ObjectModelTests::NewTestObject<ObjectModelTests::TestShape>();
    // The two calls differ only in their mode. Both would add the same text, so a frame-rate call
    // run by mistake shows up as a second "delayed call after loading".
    calls->CallDelayed(&OnLoadCompleted, target->GetInstanceID(), nullptr, nullptr,
        DelayedCallManager::kAfterLoadingCompleted, 0.0f, 0.0f);
    calls->CallDelayed(&OnLoadCompleted, target->GetInstanceID(), nullptr, nullptr,
        DelayedCallManager::kRunDynamicFrameRate, 0.0f, 0.0f);
    GlobalCallbacks::Get().didLoadScene.Register(&OnSceneLoaded);
    s_Calls.clear();

    AfterSceneLoadHousekeeping();
    EXPECT_EQ((std::vector<std::string>{"didLoadScene", "delayed call after loading"}), s_Calls);

    s_Calls.clear();
    // Called three times: before a function is installed, with one, and after it was removed. Only
    // the middle call may leave an entry.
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

// After the callbacks: the free temporaries go (one still in use stays), the device forgets its
// cached state, a moved renderer is brought up to date and the current quality level is applied
// again.
TEST(PlayerSceneLoading, HousekeepingReleasesTemporariesAndBringsRenderersAndQualityUpToDate)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedRecordingGfxDevice device;
    RenderBufferManager& buffers = GetRenderBufferManager();
    // Stays in use throughout, so the housekeeping has to leave it alone. The buffer on the next
    // line is returned at once and becomes the one free entry.
    RenderTexture* held = buffers.GetTempBuffer(16, 16, 0, 8, 0);
    buffers.ReleaseTempBuffer(buffers.GetTempBuffer(32, 32, 0, 8, 0));
    ASSERT_EQ(1u, buffers.GetFreeCount());

    GameObject& go = CreateGameObject("moved", "Transform", "SpriteRenderer", nullptr);
    Renderer& renderer = *go.QueryComponent<SpriteRenderer>();
    // Brings the new renderer up to date first, so that the move on the next line is the reason it
    // is out of date before the housekeeping.
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    renderer.GetTransform().SetPosition(Vector3f(4, 0, 0));
    ASSERT_FALSE(GetRendererUpdateManager().IsRendererUpToDate(renderer));

    Object* savedQuality = GetManagerFromContext(kQualitySettings);
    QualitySettings* quality = ObjectModelTests::NewTestObject<QualitySettings>();
    quality->Reset();
    quality->SetCurrentIndex(2);
    // Level 2 gets a bias of 3.25 while the LOD manager is set to 1.0 below. Reading 3.25
    // afterwards shows that the housekeeping applied the current level again.
    quality->GetLevels()[2].lodBias = 3.25f;
    SetManagerInContext(kQualitySettings, quality);
    GetLODGroupManager().SetLODBias(1.0f);

    // Statics, because the callback is a plain function without user data and a local struct
    // cannot reach the test's automatic variables.
    static size_t s_FreeAtCallback;
    static size_t s_InvalidatesAtCallback;
    static RecordingGfxDevice* s_Device;
    s_Device = &device.Device();
    struct Probe
    {
        static void Loaded()
        {
            s_FreeAtCallback = GetRenderBufferManager().GetFreeCount();
            s_InvalidatesAtCallback = s_Device->CountOf("InvalidateState");
        }
    };
    // Drops the calls recorded during the setup, so the counts below start at zero.
    device->ClearCalls();
    GlobalCallbacks::Get().didLoadScene.Register(&Probe::Loaded);
    AfterSceneLoadHousekeeping();
    GlobalCallbacks::Get().didLoadScene.Unregister(&Probe::Loaded);

    // Seen from inside the callback, the free buffer is still there and the device state not yet
    // invalidated. Together with the checks after it this fixes the order: callbacks first,
    // clean-up second.
    EXPECT_EQ(1u, s_FreeAtCallback);
    EXPECT_EQ(0u, s_InvalidatesAtCallback);
    EXPECT_EQ(0u, buffers.GetFreeCount());
    EXPECT_EQ(1u, buffers.GetInUseCount());
    EXPECT_EQ(1u, device->CountOf("InvalidateState"));
    EXPECT_TRUE(GetRendererUpdateManager().IsRendererUpToDate(renderer));
    EXPECT_EQ(3.25f, GetLODGroupManager().GetLODBias());

    // Applying a quality level changes global graphics settings, so they are set back to fixed
    // values for the tests that follow.
    SetAnisotropicFilteringMode(1);
    Texture::SetMasterTextureLimit(0);
    GetLODGroupManager().SetLODBias(1.0f);
    GetLODGroupManager().SetMaximumLODLevel(0);
    SetManagerInContext(kQualitySettings, savedQuality);
    Object::DestroyObject(quality);
    DestroyObjectHighLevel(&go);
    // The held buffer is returned first, so that it is no longer in use when the remaining buffers
    // are cleaned up.
    buffers.ReleaseTempBuffer(held);
    buffers.CleanupAll();
}

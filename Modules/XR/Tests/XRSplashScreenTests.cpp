// The XR splash screen: its objects, the first scene's load held back for at least 4.5 seconds,
// the head follow, and the bridge entries that create and advance it.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Subsystems/Display/XRSplashScreen.h"
#include "Modules/XR/Tests/SplashLoadTestSupport.h"
#include "Modules/XR/Tests/XRDisplayTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingPlayerCoreServices.h"

namespace
{
    // Puts recording services in place of the player's, so that the first scene's load is the fake
    // operation `load`. Tests move its `state` by hand and read `allow` to see whether the splash
    // lets the scene activate.
    struct XRSplashTest : ::testing::Test
    {
        void SetUp() override
        {
            Physics2DTests::EnsureEngineStarted();
            saved = &GetPlayerCoreServices();
            load = LUDEX_NEW(XRSplashLoad, kMemVR)();
            services.firstSceneOperation = load;
            SetPlayerCoreServices(&services);
        }
        void TearDown() override
        {
            // The splash is destroyed while the services and the load are still in place, because
            // removing a showing splash sets `allow` on the load. Releasing the load first would
            // leave it writing to a freed object.
            XRSplashScreen::DestroyInstance();
            SetPlayerCoreServices(saved);
            load->Release();
        }

        // Dereferences without a check, so the object must have a Transform.
        static Transform& TransformOf(GameObject* object) { return *object->QueryComponent<Transform>(); }

        PlayerCoreServices* saved = nullptr;
        RecordingPlayerCoreServices services;
        XRSplashLoad* load = nullptr;
    };
}

TEST_F(XRSplashTest, ShowsAtLeastTheMinimumTimeThenWaitsForTheSceneBeforeActivatingIt)
{
    XRSplashScreen::Create(true);
    XRSplashScreen* splash = XRSplashScreen::GetInstance();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->FollowsHead());
    // A second Create while a splash exists keeps the first one, even though it passes a different
    // flag.
    XRSplashScreen::Create(false);
    EXPECT_EQ(XRSplashScreen::GetInstance(), splash);
    // Both pointers are fetched now because the splash drops its camera pointer when it finishes,
    // and the test still has to destroy the two objects at the end.
    GameObject* cameraObject = splash->GetCameraObject();
    GameObject* root = splash->GetRootObject();
    ASSERT_NE(cameraObject, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(cameraObject->GetName()), "camera");
    EXPECT_EQ(std::string(root->GetName()), "SplashRootObject");
    Camera& camera = *cameraObject->QueryComponent<Camera>();
    EXPECT_EQ(camera.GetClearFlags(), uint32_t(kCameraClearSolidColor));
    EXPECT_EQ(camera.GetBackgroundColor().a, 0.0f);
    EXPECT_FALSE(splash->IsStarted());

    // The first Update starts the clock at the time it is given, so the minimum runs from 10.0 to
    // 14.5 here and not from zero.
    EXPECT_TRUE(splash->Update(10.0));
    EXPECT_TRUE(splash->IsStarted());
    // Starting the splash also holds back the scene's activation.
    EXPECT_FALSE(load->allow);
    GameObject* quad = splash->GetQuadObject();
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(TransformOf(quad).GetParent(), &TransformOf(root));
    // The quad's position is relative to the root, which itself stands one unit in front of the
    // camera.
    EXPECT_EQ(TransformOf(quad).GetLocalPosition(), Vector3f(0.0f, 0.0f, 1.0f));
    // The root sits a quad's distance in front of the camera.
    EXPECT_NEAR(TransformOf(root).GetPosition().z, 1.0f, 1e-5f);

    // The scene is ready early, but the splash stays its 4.5 seconds.
    load->state = 1;
    // 14.4 - 10.0 = 4.4 seconds, just short of the minimum, so a loaded scene still has to wait.
    EXPECT_TRUE(splash->Update(14.4));
    EXPECT_TRUE(splash->IsLoading());
    EXPECT_TRUE(root->IsActive());
    // 14.5 - 10.0 is exactly 4.5, so the limit itself counts as reached. The same update hides the
    // root and allows the activation, yet it returns true because the load has not finished.
    EXPECT_TRUE(splash->Update(14.5));
    EXPECT_FALSE(splash->IsLoading());
    EXPECT_FALSE(root->IsActive());
    EXPECT_TRUE(load->allow);
    // The activation is allowed but the load is still in state 1, so the splash keeps asking for
    // updates.
    EXPECT_TRUE(splash->Update(14.6));
    load->state = 2;
    // State 2 ends the splash: Update returns false and the camera pointer is cleared.
    EXPECT_FALSE(splash->Update(14.7));
    EXPECT_EQ(splash->GetCameraObject(), nullptr);
    DestroyObjectHighLevel(cameraObject);
    DestroyObjectHighLevel(root);
}

TEST_F(XRSplashTest, AfterTheMinimumTimeItWaitsForTheLoadingThread)
{
    // Built directly on the stack, so it does not become the instance that GetInstance returns.
    XRSplashScreen splash(false);
    GameObject* cameraObject = splash.GetCameraObject();
    GameObject* root = splash.GetRootObject();
    EXPECT_TRUE(splash.Update(0.0));
    // Six seconds is past the minimum, but the load's state has not moved yet. Time alone
    // therefore does not end the loading phase.
    EXPECT_TRUE(splash.Update(6.0));
    EXPECT_TRUE(splash.IsLoading());
    EXPECT_FALSE(load->allow);
    load->state = 1;
    // With the minimum already over, the first update that sees state 1 ends the loading phase. No
    // second wait of 4.5 seconds begins.
    EXPECT_TRUE(splash.Update(7.0));
    EXPECT_FALSE(splash.IsLoading());
    load->state = 2;
    EXPECT_FALSE(splash.Update(7.1));
    DestroyObjectHighLevel(cameraObject);
    DestroyObjectHighLevel(root);
}

TEST_F(XRSplashTest, ASplashRemovedWhileShowingLetsTheSceneActivate)
{
    XRSplashScreen::Create(true);
    XRSplashScreen* splash = XRSplashScreen::GetInstance();
    ASSERT_NE(splash, nullptr);
    // Fetched before DestroyInstance, after which `splash` must not be used any more.
    GameObject* cameraObject = splash->GetCameraObject();
    GameObject* root = splash->GetRootObject();
    // This update is what holds the activation back. Without it the test would not show that
    // removal lifts the hold.
    EXPECT_TRUE(splash->Update(0.0));
    EXPECT_FALSE(load->allow);
    XRSplashScreen::DestroyInstance();
    EXPECT_TRUE(load->allow);
    DestroyObjectHighLevel(cameraObject);
    DestroyObjectHighLevel(root);
}

TEST_F(XRSplashTest, TheRootTurnsAfterTheHeadOnlyWhenItFollowsAndNeverRolls)
{
    // Both modes get the same head movement, so the difference in the root's yaw comes from the
    // flag alone.
    for (bool follow : {true, false})
    {
        XRSplashScreen splash(follow);
        GameObject* cameraObject = splash.GetCameraObject();
        GameObject* root = splash.GetRootObject();
        Transform& camera = TransformOf(cameraObject);
        EXPECT_TRUE(splash.Update(0.0));
        // The head turns 30 degrees to the right and rolls.
        const float kRadians = 3.14159265f / 180.0f;
        // The angles are in radians, and the order argument 4 has to match the one used to read
        // the root's angles back below.
        camera.SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 30.0f * kRadians, 20.0f * kRadians), 4));
        // 60 frames of 0.05 seconds end at 3.0, which is under the 4.5 second minimum, so the
        // splash is still showing and every update returns true.
        for (int frame = 1; frame <= 60; ++frame)
            EXPECT_TRUE(splash.Update(frame * 0.05));
        const Vector3f euler = QuaternionToEuler(TransformOf(root).GetRotation(), 4);
        // The head rolled by 20 degrees, but the root's roll has to stay at zero in both modes.
        EXPECT_NEAR(euler.z, 0.0f, 1e-4f) << follow;
        if (follow)
        {
            EXPECT_GT(splash.GetFollowBlend(), 0.0f);
            // The blend is checked as a range, above 0 and up to 0.05, and the yaw below by its
            // sign. The root may therefore still lag behind the head's 30 degrees.
            EXPECT_LE(splash.GetFollowBlend(), 0.05f);
            EXPECT_GT(euler.y, 0.0f);
        }
        else
        {
            EXPECT_EQ(splash.GetFollowBlend(), 0.0f);
            EXPECT_NEAR(euler.y, 0.0f, 1e-5f);
        }
        // Always a quad's distance along the root's forward axis from the camera.
        const Vector3f offset = TransformOf(root).GetPosition() - camera.GetPosition();
        // Only the length of the offset is checked, so this holds whether or not the root has
        // turned.
        EXPECT_NEAR(Magnitude(offset), 1.0f, 1e-4f);
        DestroyObjectHighLevel(cameraObject);
        DestroyObjectHighLevel(root);
    }
}

TEST_F(XRSplashTest, TheBridgeCreatesAdvancesAndDropsTheSplash)
{
    GetXRCallbacks().InstallSteps();
    XRScopedRecordingDevice device;
    XRPluginFolder plugins;
    const std::string manifest =
        "{\"name\":\"LudexTestProvider\",\"version\":\"1\",\"libraryName\":\"XRTestProvider\","
        "\"displays\":[{\"id\":\"TestDisplay\",\"splashScreenIsWorldLocked\":true}]}";
    plugins.Add("locked", manifest, "XRTestProvider");
    XRSubsystemManager::RegisterInterfacesAndDiscover();
    XRSubsystemManager& manager = GetXRSubsystemManager();
    XRSubsystemDescriptor* descriptor = manager.FindNativeDescriptor("TestDisplay");
    ASSERT_NE(descriptor, nullptr);
    XRSubsystem* display = manager.CreateSubsystem(descriptor);
    ASSERT_NE(display, nullptr);
    IVRDevice* vr = InstalledVRDevice();
    ASSERT_NE(vr, nullptr);
    // The device answers false here, yet the explicit CreateSplashScreen call below still creates
    // a splash.
    EXPECT_FALSE(vr->ShouldShowSplashScreen());
    vr->CreateSplashScreen();
    XRSplashScreen* splash = XRSplashScreen::GetInstance();
    ASSERT_NE(splash, nullptr);
    // The manifest's splashScreenIsWorldLocked is true, which reaches the splash as "does not
    // follow the head".
    EXPECT_FALSE(splash->FollowsHead());
    // Taken while the splash exists, since destroying the display removes it and leaves these two
    // objects for the test to destroy.
    GameObject* cameraObject = splash->GetCameraObject();
    GameObject* root = splash->GetRootObject();
    // The bridge passes its own time to the splash, so the test checks that the splash has started
    // and not how long it has run.
    vr->UpdateSplashScreen();
    EXPECT_TRUE(splash->IsStarted());
    EXPECT_EQ(XRSplashScreen::GetInstance(), splash);
    // Removing the display takes the splash with it.
    manager.DestroyAllInstances();
    EXPECT_EQ(XRSplashScreen::GetInstance(), nullptr);
    DestroyObjectHighLevel(cameraObject);
    DestroyObjectHighLevel(root);
}

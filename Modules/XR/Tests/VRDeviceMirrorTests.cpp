// The VR device's mirror settings, mirror rectangles and aspect fit, the eye capture's guard, and
// the VR splash screen: its image size, the built-in timing and the hand-over to the first scene.
#include <gtest/gtest.h>

#include "Modules/XR/Tests/SplashLoadTestSupport.h"
#include "Modules/XR/Tests/VRDeviceTestFixture.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/RecordingPlayerCoreServices.h"

namespace
{
    // Counts calls of the onSplashScreenFinished callback. It is a global because the lambda that
    // MirrorRects installs captures nothing, so the count has no other place to live; SetUp puts
    // it back to 0 for the next test.
    int g_SplashFinished = 0;
    double g_SplashNow = 0.0;
    // The clock that a test hands to VRSplashScreen::SetClock. Time stands still until the test
    // writes g_SplashNow, so durations are checked without waiting.
    double SplashNow()
    {
        return g_SplashNow;
    }

    // Fills the device block with two different rectangles, the whole image for the left eye and
    // the middle half in both directions for the right, so that a mix-up of the eyes shows in the
    // results. Blit mode 3 differs from the 1 reported while disconnected, which lets a test tell
    // the two apart.
    void MirrorRects(VRDeviceData* data)
    {
        data->mirrorRectsValid = 1;
        const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        const float centre[4] = {0.25f, 0.25f, 0.5f, 0.5f};
        memcpy(data->mirrorLeftRect, whole, sizeof(whole));
        memcpy(data->mirrorRightRect, centre, sizeof(centre));
        data->mirrorBlitMode = 3;
        data->onSplashScreenFinished = [] { ++g_SplashFinished; };
    }

    struct VRDeviceMirrorTest : VRDeviceTest
    {
        void SetUp() override
        {
            VRDeviceTest::SetUp();
            // Set after the base SetUp and before a test calls LoadFake, because the tests load
            // the device themselves and the block has to be configured by then.
            FakeVR().configure = &MirrorRects;
            g_SplashFinished = 0;
        }
        void TearDown() override
        {
            // The clock is shared by all splash screens, so it is taken out here or a later test
            // would run on the frozen g_SplashNow.
            VRSplashScreen::SetClock(nullptr);
            VRDeviceTest::TearDown();
        }
    };

    // Counts the recorded events that begin with "e14:". Searching backwards from position 0 can
    // match only at the very start, so the text further inside an event is not counted.
    size_t MirrorEvents()
    {
        size_t count = 0;
        for (const std::string& event : FakeVR().events)
            count += event.rfind("e14:", 0) == 0 ? 1 : 0;
        return count;
    }

    // Player services whose first scene is a splash load, for the length of a test.
    struct SplashFirstScene
    {
        SplashFirstScene()
        {
            services.firstSceneOperation = load;
            SetPlayerCoreServices(&services);
        }
        // Puts the previous services back before the load is released, so the installed services
        // never point at a load that is gone.
        ~SplashFirstScene()
        {
            SetPlayerCoreServices(saved);
            load->Release();
        }
        // Member initialisers run before the constructor's body, so this still reads the services
        // that were installed before the test's own.
        PlayerCoreServices* saved = &GetPlayerCoreServices();
        RecordingPlayerCoreServices services;
        XRSplashLoad* load = LUDEX_NEW(XRSplashLoad, kMemVR)();
    };

    // Makes a texture that the caller owns and must destroy with Object::DestroyObject.
    Texture2D* MakeTexture(int width, int height)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(width, height, kTexFormatRGBA32, 0);
        return texture;
    }
}

TEST_F(VRDeviceMirrorTest, MirrorModeChangesMarkTheBackBufferAndReportOnlyWhileActive)
{
    VRDevice* device = LoadFake(false);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetMirrorMode(), 1);
    // Mode 1 is already set, so this is no change and must leave the back buffer unmarked.
    device->SetMirrorMode(1);
    EXPECT_FALSE(device->IsClearBackBufferPending());
    device->SetMirrorMode(0);
    EXPECT_TRUE(device->IsClearBackBufferPending()) << "inactive, still marked";
    EXPECT_EQ(MirrorEvents(), 0u);
    EXPECT_TRUE(analytics.events.empty());

    device->SetEnabled(true);
    ASSERT_TRUE(device->IsActive());
    EXPECT_EQ(device->GetMirrorMode(), 1) << "starting turns the mirror view on";
    // Drops what the start reported, so that the count below is of the single mode change alone.
    FakeVR().events.clear();
    // 256 is 0x100, whose low byte is 0. Since the mode was 1, this counts as a change to 0 and is
    // reported.
    device->SetMirrorMode(256);
    EXPECT_EQ(device->GetMirrorMode(), 0) << "the low byte";
    EXPECT_EQ(MirrorEvents(), 1u);
    ASSERT_FALSE(analytics.events.empty());
    EXPECT_NE(analytics.events.back().find("vr_device_mirror_mode"), std::string::npos);
}

TEST_F(VRDeviceMirrorTest, AMirrorTargetMayBeUsedWhereTheProviderAllowsOne)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->GetEyeTextureCreationFlag());
    // Two conditions have to hold: the provider's flag, set here, and the device's own permission,
    // which is withdrawn below. Either one missing gives false.
    device->GetData().eyeTextureFlags |= kVREyeFlagMirrorTarget;
    EXPECT_TRUE(device->GetEyeTextureCreationFlag()) << "the device allows one from the start";
    device->SetMirrorTargetAllowed(false);
    EXPECT_FALSE(device->GetEyeTextureCreationFlag());
}

TEST_F(VRDeviceMirrorTest, BlitModeIsOneWhileDisconnectedAndRefusesBadOrLockedModes)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetMirrorBlitMode(), 3);
    // 5 is accepted and 6 is refused, so the upper limit lies between them; a refused mode leaves
    // the stored 5 alone.
    EXPECT_TRUE(device->SetMirrorBlitMode(5));
    EXPECT_FALSE(device->SetMirrorBlitMode(6));
    EXPECT_FALSE(device->SetMirrorBlitMode(-1));
    EXPECT_EQ(device->GetMirrorBlitMode(), 5);
    device->GetData().mirrorBlitModeLocked = 1;
    EXPECT_FALSE(device->SetMirrorBlitMode(2));
    device->GetData().mirrorBlitModeLocked = 0;
    FakeVR().connected = false;
    // The device learns of the lost connection in Update. From then on the getter answers 1,
    // although 5 was the last mode accepted, and the setter refuses even a mode that is in range.
    device->Update();
    EXPECT_EQ(device->GetMirrorBlitMode(), 1);
    EXPECT_FALSE(device->SetMirrorBlitMode(2));
}

TEST_F(VRDeviceMirrorTest, MirrorSourceRectsComeFromTheProvidersRectanglesInTheEyeViewport)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    // The provider's rectangles are scaled into the part of the eye that is rendered. At 0.5 the
    // left width 1 becomes 0.5, the right x 0.25 becomes 0.125 and the right width 0.5 becomes
    // 0.25.
    device->SetRenderViewportScale(0.5f);
    Rectf left, right;
    ASSERT_TRUE(device->ComputeMirrorSourceRects(left, right));
    EXPECT_FLOAT_EQ(left.width, 0.5f);
    EXPECT_FLOAT_EQ(left.height, 0.5f);
    EXPECT_FLOAT_EQ(right.x, 0.125f);
    EXPECT_FLOAT_EQ(right.width, 0.25f);
    device->GetData().mirrorRectsValid = 0;
    EXPECT_FALSE(device->ComputeMirrorSourceRects(left, right));
    EXPECT_EQ(device->CaptureEyeImage(), nullptr) << "no capture set up";
}

// In the first two cases 9/16 of a side is kept, so the rectangle reaches 9/32 to either side of
// 0.5, from 0.21875 to 0.78125. In the third, half the height is kept, from 0.25 to 0.75. The side
// that is not cut has to stay exactly 0 to 1.
TEST(VRMirrorAspectFit, FitsKeepingTheCentres)
{
    struct Case
    {
        Vector2f source, target;
        int32_t letterbox;
        Vector2f sourceMin, sourceMax, targetMin, targetMax;
    } cases[] = {
        // A square eye into 16:9, letterboxed: the target keeps 9/16 of its width about the centre.
        {{1, 1}, {16, 9}, 1, {0, 0}, {1, 1}, {0.5f - 9.0f / 32.0f, 0}, {0.5f + 9.0f / 32.0f, 1}},
        // Cropped instead: the source keeps 9/16 of its height.
        {{1, 1}, {16, 9}, 0, {0, 0.5f - 9.0f / 32.0f}, {1, 0.5f + 9.0f / 32.0f}, {0, 0}, {1, 1}},
        // A wide eye into a square target, letterboxed: the target loses height.
        {{2, 1}, {1, 1}, 1, {0, 0}, {1, 1}, {0, 0.25f}, {1, 0.75f}},
    };
    for (const Case& c : cases)
    {
        Vector2f sMin, sMax, tMin, tMax;
        ComputeAspectFitRects(c.source, Rectf(0, 0, 1, 1), c.target, Rectf(0, 0, 1, 1), c.letterbox, sMin, sMax, tMin,
            tMax);
        EXPECT_NEAR(sMin.x, c.sourceMin.x, 1e-6f);
        EXPECT_NEAR(sMin.y, c.sourceMin.y, 1e-6f);
        EXPECT_NEAR(sMax.x, c.sourceMax.x, 1e-6f);
        EXPECT_NEAR(sMax.y, c.sourceMax.y, 1e-6f);
        EXPECT_NEAR(tMin.x, c.targetMin.x, 1e-6f);
        EXPECT_NEAR(tMin.y, c.targetMin.y, 1e-6f);
        EXPECT_NEAR(tMax.x, c.targetMax.x, 1e-6f);
        EXPECT_NEAR(tMax.y, c.targetMax.y, 1e-6f);
    }
}

TEST_F(VRDeviceMirrorTest, SplashImageSizeFollowsTheTexturesAspect)
{
    struct Case
    {
        int width, height;
        // The longer side of the texture gets scale 1 and the other its share of it: 2 x 1 gives 1
        // by 0.5, and 1 x 2 gives 0.5 by 1.
        Vector3f scale;
    } cases[] = {{2, 1, {1.0f, 0.5f, 1.0f}}, {1, 2, {0.5f, 1.0f, 1.0f}}, {4, 4, {1.0f, 1.0f, 1.0f}}};
    for (const Case& c : cases)
    {
        Texture2D* texture = MakeTexture(c.width, c.height);
        VRSplashScreen splash{VRSplashScreenSettings()};
        splash.ShowImage(texture, 1.0f);
        GameObject* quad = splash.GetQuadObject();
        ASSERT_NE(quad, nullptr);
        Transform& transform = *quad->QueryComponent<Transform>();
        EXPECT_EQ(transform.GetLocalScale(), c.scale) << c.width << "x" << c.height;
        EXPECT_EQ(transform.GetLocalPosition(), Vector3f(0, 0, 1.0f));
        EXPECT_EQ(transform.GetParent(), splash.GetRootObject()->QueryComponent<Transform>());
        // The splash's objects go before the texture that its quad shows.
        DestroyObjectHighLevel(splash.GetCameraObject());
        DestroyObjectHighLevel(splash.GetRootObject());
        Object::DestroyObject(texture);
    }
}

TEST_F(VRDeviceMirrorTest, BuiltInSplashShowsForItsDurationThenWaitsForTheFirstScene)
{
    SplashFirstScene scene;
    XRSplashLoad* load = scene.load;
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->CreateSplashScreen();
    VRSplashScreen* splash = device->GetSplashScreen();
    ASSERT_NE(splash, nullptr);
    device->CreateSplashScreen();
    EXPECT_EQ(device->GetSplashScreen(), splash) << "one at a time";
    // The objects are remembered here because the device drops its splash screen before the test
    // ends, while the test still has to destroy them.
    GameObject* root = splash->GetRootObject();
    GameObject* cameraObject = splash->GetCameraObject();
    ASSERT_NE(root, nullptr);
    Camera& camera = *splash->GetCameraObject()->QueryComponent<Camera>();
    EXPECT_NEAR(camera.GetBackgroundColor().r, 77.0f / 255.0f, 1e-6f);

    // The clock has to be in place before the first update, since that update starts the splash
    // and so fixes the time from which the duration runs.
    VRSplashScreen::SetClock(&SplashNow);
    g_SplashNow = 100.0;
    device->UpdateSplashScreen();
    EXPECT_TRUE(splash->IsStarted());
    EXPECT_FALSE(load->allow) << "the first scene loads held back";
    // 4.4 seconds after the start the image must still be up; at 104.6 the duration has passed and
    // only the unfinished load keeps it showing.
    g_SplashNow = 104.4;
    device->UpdateSplashScreen();
    EXPECT_TRUE(root->IsActive());
    g_SplashNow = 104.6;
    device->UpdateSplashScreen();
    EXPECT_TRUE(splash->IsShowing()) << "the scene is still loading";
    // The hand-over takes one update per step: with state 1 the first hides the splash, the next
    // allows the scene to activate, and once the state is 2 a further one drops the splash and
    // calls the finish callback.
    load->state = 1;
    device->UpdateSplashScreen();
    EXPECT_FALSE(splash->IsShowing());
    EXPECT_FALSE(root->IsActive());
    device->UpdateSplashScreen();
    EXPECT_TRUE(load->allow);
    EXPECT_NE(device->GetSplashScreen(), nullptr) << "activating";
    load->state = 2;
    device->UpdateSplashScreen();
    EXPECT_EQ(device->GetSplashScreen(), nullptr);
    EXPECT_EQ(g_SplashFinished, 1);
    DestroyObjectHighLevel(cameraObject);
    DestroyObjectHighLevel(root);
}

TEST_F(VRDeviceMirrorTest, APauseRequestIsNotAnsweredWhileTheSplashScreenExists)
{
    // There is one configure function at a time, so this one replaces the fixture's and has to
    // call MirrorRects itself.
    FakeVR().configure = [](VRDeviceData* data) {
        MirrorRects(data);
        data->isPauseRequested = [] { return true; };
    };
    SplashFirstScene scene;
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    // Checked before the splash exists, to show that the 0 further down comes from the splash and
    // not from a request that was never seen.
    EXPECT_EQ(device->IsPauseRequested().first, 1);
    device->CreateSplashScreen();
    VRSplashScreen* splash = device->GetSplashScreen();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(device->IsPauseRequested().first, 0);
    GameObject* root = splash->GetRootObject();
    GameObject* cameraObject = splash->GetCameraObject();
    DestroyObjectHighLevel(cameraObject);
    DestroyObjectHighLevel(root);
}

// The screen manager base: resolution requests applied once, the full-screen switch, cursor
// visibility and lock rules, display rectangles, launch-time orientation and the lower-resolution
// blit texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // A fixed 640 by 480 screen that records what the base class sends to the platform hooks. The
    // vectors keep arguments and call order, so a test can prove that a call was skipped as well
    // as that it was made.
    class TestScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 640; }
        int32_t GetHeight() override { return 480; }
        bool SetResolutionImmediate(int32_t w, int32_t h, int32_t mode, int32_t refresh) override
        {
            applied.push_back({w, h, mode, refresh});
            return true;
        }
        bool GetShowCursor() override { return m_CursorVisible; }
        void SetShowCursor(bool show) override
        {
            shown.push_back(show);
            // Overwriting the setting here lets the cursor test notice if the base fails to keep
            // its own value across a hide.
            m_CursorVisible = show;  // a platform that writes the setting back
        }
        void ApplyCursorLock(int32_t mode) override { locks.push_back(mode); }
        int32_t RequestOrientation(int32_t orientation) override
        {
            orientations.push_back(orientation);
            // Forwards after recording, so the base behaviour still runs.
            return ScreenManager::RequestOrientation(orientation);
        }
        std::vector<std::vector<int32_t>> applied;
        std::vector<bool> shown;
        std::vector<int32_t> locks;
        std::vector<int32_t> orientations;
    };
}

TEST(ScreenManagerBase, TheGetterAnswersADoNothingManagerUntilOneIsInstalled)
{
    // The installed manager is global state, so it is kept here and put back at the end for later
    // tests. The checks in between are EXPECTs, which carry on after a failure, so the restore is
    // still reached.
    ScreenManager* saved = InstalledScreenManager();
    SetScreenManager(nullptr);
    ScreenManager& none = GetScreenManager();
    EXPECT_FALSE(none.IsRegistered());
    EXPECT_EQ(0, none.GetWidth());
    EXPECT_EQ(0, none.GetHeight());
    EXPECT_EQ(0, none.GetCurrentResolution().width);

    TestScreen screen;
    SetScreenManager(&screen);
    EXPECT_EQ(&screen, &GetScreenManager());
    EXPECT_TRUE(GetScreenManager().IsRegistered());
    SetScreenManager(nullptr);
    // Compares addresses: the fallback is one lasting object, not a new one for each call.
    EXPECT_EQ(&none, &GetScreenManager());
    SetScreenManager(saved);
}

TEST(ScreenManagerBase, ResolutionRequestsAndTheFullScreenSwitch)
{
    TestScreen screen;
    screen.RequestResolution(1024, 768, -1, -1);
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    ASSERT_EQ(1u, screen.applied.size());
    // The mode of -1 goes through as it is, but the refresh of -1 reaches the platform as 0.
    EXPECT_EQ((std::vector<int32_t>{1024, 768, -1, 0}), screen.applied[0]);
    // A successful apply uses up the request, so a second call has nothing to do.
    EXPECT_FALSE(screen.ApplyRequestedResolution());

    EXPECT_TRUE(screen.GetIsFullscreen());
    // The screen already counts as full screen, so this queues nothing and the requested mode
    // stays -1.
    screen.SetIsFullscreen(true);
    EXPECT_EQ(-1, screen.GetRequestedFullscreenMode());
    screen.SetIsFullscreen(false);
    EXPECT_EQ(3, screen.GetRequestedFullscreenMode());
    // Windowed (by the pending request): switching on takes the settings' mode, 1 when it is 3.
    screen.SetPlayerFullscreenMode(3);
    screen.SetIsFullscreen(true);
    EXPECT_EQ(1, screen.GetRequestedFullscreenMode());
    // Back to windowed first, because switching on while already full screen would leave the
    // pending mode alone.
    screen.SetIsFullscreen(false);
    screen.SetPlayerFullscreenMode(2);
    screen.SetIsFullscreen(true);
    EXPECT_EQ(2, screen.GetRequestedFullscreenMode());
    // The settings' mode is static and outlives this screen, so it is not left at 2 for later
    // tests.
    ScreenManager::SetPlayerFullscreenMode(1);

    // Takes the size from the getters and keeps the pending mode 2, hence {640, 480, 2, 0} below.
    screen.RequestCurrentResolution();
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_EQ((std::vector<int32_t>{640, 480, 2, 0}), screen.applied.back());
}

TEST(ScreenManagerBase, ClosedGateKeepsTheRequestUntilItOpens)
{
    struct GatedScreen : TestScreen
    {
        bool CanApplyResolution() override { return open; }
        bool open = false;
    } screen;
    screen.RequestResolution(800, 600, 1, 60);
    // Repeated tries show that a refused apply neither uses up the request nor reaches the
    // platform.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(screen.ApplyRequestedResolution());
    EXPECT_TRUE(screen.applied.empty());
    EXPECT_EQ(800, screen.GetRequestedWidth()) << "the request waits untouched";
    EXPECT_EQ(1, screen.GetRequestedFullscreenMode());
    screen.open = true;
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    ASSERT_EQ(1u, screen.applied.size());
    EXPECT_EQ((std::vector<int32_t>{800, 600, 1, 60}), screen.applied[0]);
    // Once applied, the requested width returns to -1, meaning nothing is pending.
    EXPECT_EQ(-1, screen.GetRequestedWidth());
}

TEST(ScreenManagerBase, CursorVisibilityAndLock)
{
    TestScreen screen;
    screen.SetCursorLockMode(1);
    EXPECT_EQ((std::vector<int32_t>{1}), screen.locks);
    // The point lies inside 640 by 480 and lock mode 1 is set, so the base hides the cursor
    // through SetShowCursor(false).
    screen.UpdateCursorInsideWindow(10, 10);
    EXPECT_TRUE(screen.GetIsCursorInsideWindow());
    ASSERT_EQ(1u, screen.shown.size());
    EXPECT_FALSE(screen.shown[0]);
    // The hide wrote false into m_CursorVisible, so true here means the base put the setting back,
    // and did so without a second SetShowCursor call.
    EXPECT_TRUE(screen.GetShowCursor());  // the setting itself is unchanged
    // The right edge is exclusive: x runs from 0 to 639, so 640 is already outside.
    screen.UpdateCursorInsideWindow(640, 10);
    EXPECT_FALSE(screen.GetIsCursorInsideWindow());

    // Only changes reach the platform. The first refusal sends 0, the repeat sends nothing, the
    // first permission sends the remembered mode 1 again, and its repeat sends nothing.
    screen.SetCursorLockAllowed(false, 4);
    screen.SetCursorLockAllowed(false, 4);
    screen.SetCursorLockAllowed(true, 4);
    screen.SetCursorLockAllowed(true, 4);
    EXPECT_EQ((std::vector<int32_t>{1, 0, 1}), screen.locks);
}

TEST(ScreenManagerBase, TheBaseShowsTheCursorWhateverTheSetting)
{
    // TestScreen overrides GetShowCursor, so reaching the base version takes a separate subclass.
    struct BaseCursorScreen : ScreenManager
    {
        int32_t GetWidth() override { return 640; }
        int32_t GetHeight() override { return 480; }
    } screen;
    screen.SetCursorVisible(false);
    EXPECT_TRUE(screen.GetShowCursor());
}

TEST(ScreenManagerBase, DisplayRectsAndLaunchOrientation)
{
    TestScreen screen;
    const Rectf main = screen.GetDisplayRect(0);
    EXPECT_EQ(640.0f, main.width);
    // A display index with no display behind it gives an empty rectangle.
    EXPECT_EQ(0.0f, screen.GetDisplayRect(1).width);

    screen.SetAllowedAutorotationsFromPlayerSettings(true, false, true, true);
    // Each argument owns one bit in order, 1, 2, 4 and 8. The second is false, so bit 2 is missing
    // and the mask is 13.
    EXPECT_EQ(1 | 4 | 8, screen.GetAllowedAutorotationMask());
    screen.RequestDefaultOrientation(3);
    screen.RequestDefaultOrientation(2);
    screen.RequestDefaultOrientation(4);
    // The request for 2 never got as far as RequestOrientation.
    EXPECT_EQ((std::vector<int32_t>{3, 4}), screen.orientations);
}

namespace
{
    // Hands out texture ids from a given value.
    // Hands out the ids the test picks. They are not the id allocator's, so they never go back to it:
    // freed there, they would be handed to other textures later in the run (1048576 among them).
    class BlitTextureIdDevice : public RecordingGfxDevice
    {
    public:
        // Returns the same id until the test changes nextID, so set nextID before the call that
        // creates a texture.
        TextureID CreateTextureID() override { return nextID; }
        void FreeTextureID(TextureID) override {}
        TextureID nextID = 1;
    };
}

TEST(ScreenManagerBase, TheLowerResBlitTextureIsMadeOnceHiddenAndItsSlotFreedWhenItGoes)
{
    ObjectModelTests::EnsureObjectModelStarted();
    BlitTextureIdDevice* device = LUDEX_NEW(BlitTextureIdDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    TestScreen screen;
    // The texture takes its id when it is first requested, so this has to come before
    // GetLowerResBlitTexture.
    device->nextID = 77;
    LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, screen.GetLowerResBlitTexture());
    EXPECT_EQ(61u, texture->GetHideFlags());
    EXPECT_EQ(2, texture->GetDimension());
    EXPECT_EQ(0, texture->GetDataWidth());
    int resourceMarker = 0;
    // Fills slot 77 with a non-null pointer so that its clearing can be seen. Only the marker's
    // address matters.
    GetTextureIdMap().SetResource(77, &resourceMarker);
    {
        LogCapture log;
        DestroyObjectHighLevel(texture);
        EXPECT_TRUE(log.Entries().empty());
    }
    EXPECT_EQ(nullptr, GetTextureIdMap().GetResource(77));
    // Gone: the next request makes another.
    device->nextID = 0x100000;
    // The manager must notice that its texture was destroyed, or it would hand back a dangling
    // pointer here.
    LowerResBlitTexture* another = screen.GetLowerResBlitTexture();
    ASSERT_NE(nullptr, another);
    {
        // An id past the map cannot be cleared there.
        LogCapture log;
        DestroyObjectHighLevel(another);
        EXPECT_EQ((std::vector<std::string>{"Resource ID out of range in SetResource: 1048576 (max is 1048575)"}),
            log.Messages());
    }
    // Comes last, after both textures are gone, since their ids came from this device.
    DestroyGfxDevice();
}

// The screen manager base: resolution requests applied once, the full-screen switch, cursor
// visibility and lock rules, display rectangles and launch-time orientation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/ScreenManager.h"

namespace
{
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
        void SetShowCursor(bool show) override
        {
            shown.push_back(show);
            m_CursorVisible = show;  // a platform that writes the setting back
        }
        void ApplyCursorLock(int32_t mode) override { locks.push_back(mode); }
        int32_t RequestOrientation(int32_t orientation) override
        {
            orientations.push_back(orientation);
            return ScreenManager::RequestOrientation(orientation);
        }
        std::vector<std::vector<int32_t>> applied;
        std::vector<bool> shown;
        std::vector<int32_t> locks;
        std::vector<int32_t> orientations;
    };
}

TEST(ScreenManagerBase, ResolutionRequestsAndTheFullScreenSwitch)
{
    TestScreen screen;
    screen.RequestResolution(1024, 768, -1, -1);
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    ASSERT_EQ(1u, screen.applied.size());
    EXPECT_EQ((std::vector<int32_t>{1024, 768, -1, 0}), screen.applied[0]);
    EXPECT_FALSE(screen.ApplyRequestedResolution());

    EXPECT_TRUE(screen.GetIsFullscreen());
    screen.SetIsFullscreen(true);
    EXPECT_EQ(-1, screen.GetRequestedFullscreenMode());
    screen.SetIsFullscreen(false);
    EXPECT_EQ(3, screen.GetRequestedFullscreenMode());
    // Windowed (by the pending request): switching on takes the settings' mode, 1 when it is 3.
    screen.SetPlayerFullscreenMode(3);
    screen.SetIsFullscreen(true);
    EXPECT_EQ(1, screen.GetRequestedFullscreenMode());
    screen.SetIsFullscreen(false);
    screen.SetPlayerFullscreenMode(2);
    screen.SetIsFullscreen(true);
    EXPECT_EQ(2, screen.GetRequestedFullscreenMode());

    screen.RequestCurrentResolution();
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_EQ((std::vector<int32_t>{640, 480, 2, 0}), screen.applied.back());
}

TEST(ScreenManagerBase, CursorVisibilityAndLock)
{
    TestScreen screen;
    screen.SetCursorLockMode(1);
    EXPECT_EQ((std::vector<int32_t>{1}), screen.locks);
    screen.UpdateCursorInsideWindow(10, 10);
    EXPECT_TRUE(screen.GetIsCursorInsideWindow());
    ASSERT_EQ(1u, screen.shown.size());
    EXPECT_FALSE(screen.shown[0]);
    EXPECT_TRUE(screen.GetShowCursor());  // the setting itself is unchanged
    screen.UpdateCursorInsideWindow(640, 10);
    EXPECT_FALSE(screen.GetIsCursorInsideWindow());

    screen.SetCursorLockAllowed(false, 4);
    screen.SetCursorLockAllowed(false, 4);
    screen.SetCursorLockAllowed(true, 4);
    screen.SetCursorLockAllowed(true, 4);
    EXPECT_EQ((std::vector<int32_t>{1, 0, 1}), screen.locks);
}

TEST(ScreenManagerBase, DisplayRectsAndLaunchOrientation)
{
    TestScreen screen;
    const Rectf main = screen.GetDisplayRect(0);
    EXPECT_EQ(640.0f, main.width);
    EXPECT_EQ(0.0f, screen.GetDisplayRect(1).width);

    screen.SetAllowedAutorotationsFromPlayerSettings(true, false, true, true);
    EXPECT_EQ(1 | 4 | 8, screen.GetAllowedAutorotationMask());
    screen.RequestDefaultOrientation(3);
    screen.RequestDefaultOrientation(2);
    screen.RequestDefaultOrientation(4);
    EXPECT_EQ((std::vector<int32_t>{3, 4}), screen.orientations);
}

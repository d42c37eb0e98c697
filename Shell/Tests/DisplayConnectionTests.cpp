// Display connections: the screens present at start, their modes, and external screens' windows.
#include <gtest/gtest.h>

#include "Platform/UIKit/View.h"
#include "Shell/DisplayManager.h"
#include "Shell/LudexView.h"

TEST(DisplayConnectionTest, ScreensConnectedAtStartJoinShowTheirPreferredModeAndGetWindowsOnThem)
{
    // Any earlier manager is dropped first, because this test is about a screen found when the
    // manager is created: the external one has to be connected before Instance() makes it.
    DestroyDisplayManager();
    plat::Screen external = {plat::Rect{0, 0, 1920, 1080}, 1.0, 1.0, 60};
    external.preferredMode = plat::ScreenMode{1280, 720};
    plat::Screen second = {plat::Rect{0, 0, 800, 600}, 1.0, 1.0, 60};
    plat::ConnectScreen(&external);

    DisplayManager& manager = DisplayManager::Instance();
    ASSERT_EQ(2u, manager.displayCount());
    EXPECT_EQ(manager.mainDisplay(), manager.display(&plat::MainScreen()));
    DisplayConnection* connection = manager.display(&external);
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(1280, external.currentMode.width);
    EXPECT_EQ(720, external.currentMode.height);
    EXPECT_EQ(2, external.overscanCompensation);
    EXPECT_EQ(1280, connection->screenWidth());
    EXPECT_EQ(750, plat::MainScreen().currentMode.width) << "no preferred mode: the bounds in pixels";

    // With false the window gets a plain view; the call with true further down gives a
    // LudexRenderingView.
    connection->createView(false);
    ASSERT_NE(nullptr, connection->window());
    EXPECT_EQ(nullptr, dynamic_cast<LudexRenderingView*>(connection->view()));
    EXPECT_EQ(&external, connection->window()->GetScreen());
    EXPECT_FALSE(connection->window()->IsHidden());
    // Hiding also takes the window off its screen, and showing has to put it back on the same one.
    connection->shouldShowWindow(false);
    EXPECT_TRUE(connection->window()->IsHidden());
    EXPECT_EQ(nullptr, connection->window()->GetScreen());
    connection->shouldShowWindow(true);
    EXPECT_EQ(&external, connection->window()->GetScreen());

    // One connected later, with a view for rendering.
    plat::ConnectScreen(&second);
    // The manager already exists by now, so the test reports the new screen to it.
    manager.screenDidConnect(&second);
    ASSERT_EQ(3u, manager.displayCount());
    manager.display(&second)->createView(true);
    EXPECT_NE(nullptr, dynamic_cast<LudexRenderingView*>(manager.display(&second)->view()));

    // The manager goes before its screens. Both screens are locals registered by address, so they
    // must be disconnected before the test returns; the main screen alone remains.
    DestroyDisplayManager();
    plat::DisconnectScreen(&external);
    plat::DisconnectScreen(&second);
    EXPECT_EQ(1u, plat::GetScreenCount());
}

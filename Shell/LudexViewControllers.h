// The root view controllers of the game view: the base answers the status bar, home indicator and
// system-gesture questions from the engine's settings and posts view-lifecycle notifications; the
// default controller autorotates among the allowed orientations, the four others are locked.
#pragma once

#include "Platform/UIKit/View.h"

class LudexViewControllerBase : public plat::ViewController
{
public:
    bool ShouldAutorotate() const override { return true; }
    bool prefersStatusBarHidden() const;
    bool PrefersStatusBarHidden() const override { return prefersStatusBarHidden(); }
    int preferredStatusBarStyle() const;
    unsigned preferredScreenEdgesDeferringSystemGestures() const;
    bool prefersHomeIndicatorAutoHidden() const;
    void ViewWillTransitionToSize(double width, double height, plat::TransitionCoordinator* coordinator) override;
    void ViewWillLayoutSubviews() override;
    void ViewDidLayoutSubviews() override;
    void ViewWillAppear(bool animated) override;
    void ViewDidAppear(bool animated) override;
    void ViewWillDisappear(bool animated) override;
    void ViewDidDisappear(bool animated) override;
};

class LudexDefaultViewController : public LudexViewControllerBase
{
public:
    unsigned GetSupportedInterfaceOrientations() const override;
};

// A controller locked to one interface orientation; appearing, it tells the application controller.
class LudexLockedViewController : public LudexViewControllerBase
{
public:
    explicit LudexLockedViewController(int orientation) : m_Orientation(orientation) {}
    unsigned GetSupportedInterfaceOrientations() const override { return 1u << unsigned(m_Orientation); }
    void ViewWillAppear(bool animated) override;
    int GetOrientation() const { return m_Orientation; }

private:
    int m_Orientation;
};

class LudexPortraitOnlyViewController : public LudexLockedViewController
{
public:
    LudexPortraitOnlyViewController() : LudexLockedViewController(1) {}
};
class LudexPortraitUpsideDownOnlyViewController : public LudexLockedViewController
{
public:
    LudexPortraitUpsideDownOnlyViewController() : LudexLockedViewController(2) {}
};
class LudexLandscapeLeftOnlyViewController : public LudexLockedViewController
{
public:
    LudexLandscapeLeftOnlyViewController() : LudexLockedViewController(4) {}
};
class LudexLandscapeRightOnlyViewController : public LudexLockedViewController
{
public:
    LudexLandscapeRightOnlyViewController() : LudexLockedViewController(3) {}
};

// Portrait (2), upside down (4), landscape right (8), landscape left (16) as the engine allows them.
unsigned AutorotationOrientationMask();
// The base reads the Info.plist's "UIStatusBarHidden" (absent counts as hidden) and
// "UIStatusBarStyle" once; after this (the shell's shutdown) it reads them again.
void ForgetStatusBarInfo();

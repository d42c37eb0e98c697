/*
 * Answers the system's questions about status bar, screen edges, home indicator and allowed
 * orientations, and carries a rotation through from start to end. A size change is turned into a
 * target orientation; if the controller supports it, the application controller and the keyboard
 * are told before the turn and again after it, with or without a transition coordinator. The
 * base's appearance and layout callbacks only post a notification with the controller as sender.
 * The status bar values are shared by the controllers and read when first asked for.
 */
#include "Shell/LudexViewControllers.h"

#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Keyboard.h"
#include "Platform/UIKit/Notifications.h"
#include "Platform/UIKit/Output.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "Shell/LudexAppController.h"
#include "Shell/LudexView.h"

int LudexGetDeferSystemGesturesTop();
int LudexGetDeferSystemGesturesLeft();
int LudexGetDeferSystemGesturesBottom();
int LudexGetDeferSystemGesturesRight();
int LudexGetHideHomeIndicator();
int LudexGetUseOSAutorotation();

namespace
{
    // Read from the Info.plist on first use and kept for the process.
    bool s_StatusBarInfoRead = false;
    bool s_StatusBarHidden = true;
    bool s_StatusBarLight = false;

    void ReadStatusBarInfo()
    {
        if (s_StatusBarInfoRead)
            return;
        s_StatusBarInfoRead = true;
        const core::string* hidden = plat::Bundle::GetInfoString("UIStatusBarHidden");
        // The match is exact and case-sensitive: "YES" hides the bar, while "yes" shows it.
        s_StatusBarHidden = hidden == nullptr || *hidden == "true" || *hidden == "YES" || *hidden == "1";
        const core::string* style = plat::Bundle::GetInfoString("UIStatusBarStyle");
        s_StatusBarLight = style != nullptr && *style == "UIStatusBarStyleLightContent";
    }

    void PostViewNotification(const char* name, plat::ViewController* controller)
    {
        plat::NotificationCenter::Default().Post(name, controller, nullptr);
    }
}

void ForgetStatusBarInfo()
{
    // Only the flag is cleared; the old values stay until the next status bar question, when both
    // are assigned anew.
    s_StatusBarInfoRead = false;
}

bool LudexViewControllerBase::prefersStatusBarHidden() const
{
    ReadStatusBarInfo();
    return s_StatusBarHidden;
}

int LudexViewControllerBase::preferredStatusBarStyle() const
{
    ReadStatusBarInfo();
    return s_StatusBarLight ? 1 : 0;
}

unsigned LudexViewControllerBase::preferredScreenEdgesDeferringSystemGestures() const
{
    // One bit per edge, as in UIRectEdge, so deferring at the top and the bottom gives 1 + 4 = 5.
    return (LudexGetDeferSystemGesturesTop() ? 1u : 0u) | (LudexGetDeferSystemGesturesLeft() ? 2u : 0u) |
        (LudexGetDeferSystemGesturesBottom() ? 4u : 0u) | (LudexGetDeferSystemGesturesRight() ? 8u : 0u);
}

bool LudexViewControllerBase::prefersHomeIndicatorAutoHidden() const
{
    return LudexGetHideHomeIndicator() != 0;
}

void LudexViewControllerBase::ViewWillTransitionToSize(double width, double height,
    plat::TransitionCoordinator* coordinator)
{
    const int cur = SanitizeOrientation(OrientationOfViewController(this));
    const plat::AffineTransform target = coordinator
        ? coordinator->GetTargetTransform()
        : plat::AffineTransform{0, 0, 0, 0, 0, 0};
    const int next = OrientationAfterTransform(cur, target);
    LudexAppController* app = GetAppController();
    // A target outside the mask starts no turn, but the size change still reaches the base class
    // at the end.
    if (app && (GetSupportedInterfaceOrientations() & (1u << unsigned(SanitizeOrientation(next)))) != 0)
    {
        // Animations stay off for the turn unless OS autorotation is on, so both branches below
        // must turn them on again and match the keyboard's start with its finish.
        plat::SetAnimationsEnabled(LudexGetUseOSAutorotation() != 0);
        plat::Keyboard::StartReorientation();
        app->interfaceWillChangeOrientationTo(next);
        if (coordinator)
        {
            plat::ViewController* self = this;
            // The block holds the orientation from before the turn by value, since the controller
            // may report the new one by then. The application controller is looked up afresh when
            // the block runs.
            coordinator->AnimateAlongsideTransition([self, cur]() {
                if (self->GetView())
                    self->GetView()->SetNeedsLayout();
                if (LudexAppController* controller = GetAppController())
                    controller->interfaceDidChangeOrientationFrom(cur);
                plat::Keyboard::FinishReorientation();
                plat::SetAnimationsEnabled(true);
            });
        }
        else
        {
            // No transition to wait for: the turn ends at once, so the view, the keyboard and the
            // animations are not left mid-turn.
            if (GetView())
                GetView()->SetNeedsLayout();
            app->interfaceDidChangeOrientationFrom(cur);
            plat::Keyboard::FinishReorientation();
            plat::SetAnimationsEnabled(true);
        }
    }
    plat::ViewController::ViewWillTransitionToSize(width, height, coordinator);
}

void LudexViewControllerBase::ViewWillLayoutSubviews()
{
    PostViewNotification("kLudexViewWillLayoutSubviews", this);
}

void LudexViewControllerBase::ViewDidLayoutSubviews()
{
    PostViewNotification("kLudexViewDidLayoutSubviews", this);
}

void LudexViewControllerBase::ViewWillAppear(bool)
{
    PostViewNotification("kLudexViewWillAppear", this);
}

void LudexViewControllerBase::ViewDidAppear(bool)
{
    PostViewNotification("kLudexViewDidAppear", this);
}

void LudexViewControllerBase::ViewWillDisappear(bool)
{
    PostViewNotification("kLudexViewWillDisappear", this);
}

void LudexViewControllerBase::ViewDidDisappear(bool)
{
    PostViewNotification("kLudexViewDidDisappear", this);
}

unsigned AutorotationOrientationMask()
{
    // Each bit is 1 shifted by the orientation number, the form the transition check tests: with
    // only 1 and 3 enabled the mask is 2 + 8 = 10.
    return (LudexIsOrientationEnabled(1) ? 2u : 0u) | (LudexIsOrientationEnabled(2) ? 4u : 0u) |
        (LudexIsOrientationEnabled(3) ? 8u : 0u) | (LudexIsOrientationEnabled(4) ? 16u : 0u);
}

unsigned LudexDefaultViewController::GetSupportedInterfaceOrientations() const
{
    // A wrong use is only logged; the mask is returned all the same.
    if (!LudexIsAutorotationRequested())
        plat::Log("LudexDefaultViewController should be used only if ludex is set to autorotate");
    return AutorotationOrientationMask();
}

void LudexLockedViewController::ViewWillAppear(bool animated)
{
    // The application controller learns the locked orientation first, so observers of the
    // notification posted by the base find it already updated.
    if (LudexAppController* app = GetAppController())
        app->updateAppOrientation(m_Orientation);
    LudexViewControllerBase::ViewWillAppear(animated);
}

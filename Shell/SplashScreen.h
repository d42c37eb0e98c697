// What the window shows between launch and the first engine frame: the launch storyboard when the
// bundle has one, otherwise a splash view with the launch nib or the best legacy launch image for
// the device, orientation and scale; and an optional activity indicator over it. Main thread only.
#pragma once

#include "Platform/UIKit/Bundle.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Shell/LudexViewControllers.h"

struct OrientationMask
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeLeft = false;   // read from "UIInterfaceOrientationLandscapeRight"
    bool landscapeRight = false;  // read from "UIInterfaceOrientationLandscapeLeft"

    // portrait 2, upside down 4, landscapeLeft 8, landscapeRight 16.
    unsigned PlatformMask() const;
    bool AnyPortrait() const { return portrait || portraitUpsideDown; }
    bool AnyLandscape() const { return landscapeLeft || landscapeRight; }
};

class SplashScreen : public plat::View
{
public:
    explicit SplashScreen(const plat::Rect& frame);
    ~SplashScreen() override;
    static SplashScreen* Instance();

    void updateOrientation(int orientation, const OrientationMask& supported);
    void LayoutSubviews() override;
    void FreeSubviews();
    plat::ImageView* imageView() const { return m_ImageView; }
    plat::View* xibView() const { return m_XibView; }

private:
    plat::ImageView* m_ImageView;
    plat::View* m_XibView;
};

class SplashScreenController : public LudexViewControllerBase
{
public:
    static SplashScreenController* Instance();
    void create(plat::Window* window);
    bool ShouldAutorotate() const override { return true; }
    unsigned GetSupportedInterfaceOrientations() const override;
    void ViewWillTransitionToSize(double width, double height, plat::TransitionCoordinator* coordinator) override;
    const OrientationMask& supportedOrientations() const { return _supportedOrientations; }

private:
    OrientationMask _supportedOrientations;
};

class ActivityIndicator : public plat::ActivityIndicatorView
{
public:
    explicit ActivityIndicator(int style) : plat::ActivityIndicatorView(style), _parent(nullptr) {}
    void show(plat::View* parent);
    void LayoutSubviews() override;

private:
    plat::View* _parent;
};

void ShowSplashScreen(plat::Window* window);
void HideSplashScreen();
void ShowActivityIndicator(plat::View* parent, int style);
void HideActivityIndicator();
// The shared indicator, or null.
ActivityIndicator* GetActivityIndicator();
// The root controller ShowSplashScreen set (the storyboard's or the splash controller), or null.
plat::ViewController* GetSplashViewController();

// Puts the legacy launch images ("LaunchImage*.png") of the bundle's folder into the bundle: each a
// resource of type "png" and a named image of its size in points (pixels over its "@2x" or "@3x" scale).
// Files that are not PNG images are passed over. Answers how many were added.
int AddBundleLaunchImages(const char* bundleFolder);

// Legacy launch image names in order of preference; idiom 1 is a pad, any other a phone.
dynamic_array<core::string> LaunchImageNames(int idiom, const OrientationMask& mask, double width, double height,
    int orientation, double scale);
const char* OrientationSuffix(const OrientationMask& mask, int orientation);

// The legacy splash's process-wide state, for tests.
bool SplashRotatesWithDevice();
bool SplashUsesLaunchNib();
int SplashFixedOrientation();

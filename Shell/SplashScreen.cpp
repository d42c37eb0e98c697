/*
 * Builds, turns and tears down what the window shows before the first engine frame.
 * ShowSplashScreen installs either the storyboard's controller or a SplashScreenController, whose
 * create works out the supported orientations, decides whether the splash rotates or stays fixed,
 * and has the splash view load its nib or launch image. The file's static pointers hold the one
 * splash, its controller and its window until HideSplashScreen detaches and deletes them; the
 * activity indicator has its own show and hide. Launch images from AddBundleLaunchImages have to
 * be added before the splash is shown to be found.
 */
#include "Shell/SplashScreen.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Platform/UIKit/Device.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Shell/LudexAppController.h"
#include "Shell/LudexView.h"

namespace
{
    // create sets these three afresh each time; HideSplashScreen leaves them as they are, so they
    // still describe the last splash after it is gone.
    bool s_SplashRotatesWithDevice = false;
    bool s_SplashUsesLaunchNib = false;
    int s_SplashFixedOrientation = 1;
    SplashScreen* s_Splash = nullptr;
    // Owns the root controller. s_SplashController points to the same object when the splash view
    // is used and stays null for a storyboard, so only this pointer is ever deleted.
    plat::ViewController* s_Controller = nullptr;
    SplashScreenController* s_SplashController = nullptr;
    plat::Window* s_SplashWindow = nullptr;
    ActivityIndicator* s_Indicator = nullptr;

    int DeviceIdiom()
    {
        // A negative idiom counts as 0, a phone.
        const int idiom = plat::Device::GetProfile().userInterfaceIdiom;
        return idiom < 0 ? 0 : idiom;
    }

    bool HasLaunchStoryboard()
    {
        return plat::Bundle::HasResource("LaunchScreen", "storyboardc");
    }

    bool SupportsEntry(const dynamic_array<core::string>* entries, const char* name)
    {
        // A null list means the bundle has no such key, which counts as supporting none of the
        // orientations.
        if (entries == nullptr)
            return false;
        for (const core::string& entry : *entries)
            if (entry == name)
                return true;
        return false;
    }

    void AppendFormatted(dynamic_array<core::string>& names, const char* format, const char* suffix)
    {
        // Names longer than 127 characters would be cut; the formats used here stay far below
        // that.
        char buffer[128];
        std::snprintf(buffer, sizeof(buffer), format, suffix);
        names.push_back(core::string(buffer));
    }

    void AppendPhoneNames(dynamic_array<core::string>& names, const OrientationMask& mask, double width, double height,
        int orientation, double scale)
    {
        const char* s = OrientationSuffix(mask, orientation);
        // Either side may match, so a phone held sideways finds the same names: 375 x 667 and 667
        // x 375 both take the 667 branch. At scale 2 that gives "LaunchImage-800-667h@2x",
        // "LaunchImage~667h", "LaunchImage@2x" and "LaunchImage", in that order.
        auto matches = [width, height](double points) { return width == points || height == points; };
        if (matches(568))
        {
            names.push_back(core::string("LaunchImage-700-568h@2x"));
            names.push_back(core::string("LaunchImage~568h"));
        }
        else if (matches(667))
        {
            // A screen of lower scale asks for its own image first and falls back to the denser
            // one.
            if (scale < 2)
                names.push_back(core::string("LaunchImage-800-667h"));
            names.push_back(core::string("LaunchImage-800-667h@2x"));
            names.push_back(core::string("LaunchImage~667h"));
        }
        else if (matches(736))
        {
            if (scale < 3)
                AppendFormatted(names, "LaunchImage-800%s-736h", s);
            AppendFormatted(names, "LaunchImage-800%s-736h@3x", s);
            names.push_back(core::string("LaunchImage~736h"));
        }
        else if (matches(812))
        {
            if (scale < 3)
                AppendFormatted(names, "LaunchImage-1100%s-2436h", s);
            AppendFormatted(names, "LaunchImage-1100%s-2436h@3x", s);
        }
        // The names without a size come last, so an image made for this screen size is preferred
        // to them.
        if (scale > 1)
            names.push_back(core::string("LaunchImage@2x"));
        names.push_back(core::string("LaunchImage"));
    }

    // Two passes: the named-image lookup alone, then each name by lookup or by its bundle file.
    const plat::Image* FindLaunchImage(const dynamic_array<core::string>& names)
    {
        // Because this pass covers the whole list first, a named image late in the list is chosen
        // over an earlier name that exists only as a file.
        for (const core::string& name : names)
            if (const plat::Image* image = plat::Bundle::ImageNamed(name.c_str()))
                return image;
        for (const core::string& name : names)
        {
            if (const plat::Image* image = plat::Bundle::ImageNamed(name.c_str()))
                return image;
            const core::string path = plat::Bundle::PathForResource(name.c_str(), "png");
            if (const plat::Image* image = plat::Bundle::ImageWithContentsOfFile(path.c_str()))
                return image;
        }
        return nullptr;
    }

    void ApplySplashRotation(SplashScreenController* controller, int orientation)
    {
        // A transition's animation can run after the splash was hidden, when there is no view left
        // to turn.
        if (s_Splash)
            ApplyRotationToView(controller, s_Splash, orientation);
    }
}

unsigned OrientationMask::PlatformMask() const
{
    // Each bit is 1 shifted left by the orientation's number, 1 to 4: portrait with landscapeLeft
    // gives 2 | 8 = 10.
    return (portrait ? 2u : 0u) | (portraitUpsideDown ? 4u : 0u) | (landscapeLeft ? 8u : 0u) |
        (landscapeRight ? 16u : 0u);
}

namespace
{
    // A PNG file's size from its header chunk; false for anything else.
    bool ReadPngSize(const std::string& path, uint32_t& width, uint32_t& height)
    {
        // Enough for the 8-byte signature, the first chunk's length and type (4 bytes each), and
        // the width and height (4 bytes each) that open IHDR. A shorter file fails the read.
        unsigned char header[24];
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return false;
        const bool read = std::fread(header, 1, sizeof(header), file) == sizeof(header);
        std::fclose(file);
        static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (!read || std::memcmp(header, kSignature, 8) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0)
            return false;
        // PNG stores numbers with the high byte first: 00 00 02 EE is 2 * 256 + 238 = 750. The
        // cast comes before the shift because a byte would otherwise be promoted to a signed int,
        // which a high byte of 0x80 or more overflows.
        width = uint32_t(header[16]) << 24 | uint32_t(header[17]) << 16 | uint32_t(header[18]) << 8 | header[19];
        height = uint32_t(header[20]) << 24 | uint32_t(header[21]) << 16 | uint32_t(header[22]) << 8 | header[23];
        return width > 0 && height > 0;
    }
}

int AddBundleLaunchImages(const char* bundleFolder)
{
    std::error_code error;
    // With the error code a folder that cannot be opened ends the loop at once and gives 0,
    // instead of throwing.
    std::filesystem::directory_iterator it(bundleFolder != nullptr ? bundleFolder : "", error);
    int added = 0;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
    {
        const std::string file = it->path().filename().string();
        // rfind from position 0 can match only at the start, which makes it a prefix test. The
        // comparison is case-sensitive, so "LaunchImage.PNG" is passed over.
        if (file.rfind("LaunchImage", 0) != 0 || file.size() < 4 || file.compare(file.size() - 4, 4, ".png") != 0)
            continue;
        uint32_t width = 0, height = 0;
        if (!ReadPngSize(it->path().string(), width, height))
            continue;
        const std::string name = file.substr(0, file.size() - 4);
        // Looked for anywhere in the name, since "~ipad" may follow the scale, as in
        // "LaunchImage-700-Portrait@2x~ipad". A 750 x 1334 pixel "@2x" file becomes a 375 x 667
        // point image.
        const double scale = name.find("@3x") != std::string::npos ? 3.0
            : name.find("@2x") != std::string::npos
            ? 2.0
            : 1.0;
        // The name keeps its scale suffix, because LaunchImageNames asks for it with the suffix
        // included. Both entries are needed: FindLaunchImage looks for named images and for
        // resources of type "png".
        plat::Bundle::AddResource(name.c_str(), "png");
        plat::Bundle::AddNamedImage(plat::Image{core::string(name.c_str()), width / scale, height / scale});
        ++added;
    }
    return added;
}

// Uses the side the device is held on when the mask allows it, otherwise portrait if any portrait
// is allowed, otherwise landscape. Orientation 3 with a portrait-only mask gives "-Portrait"; an
// empty mask gives "-Landscape".
const char* OrientationSuffix(const OrientationMask& mask, int orientation)
{
    if ((orientation == 1 || orientation == 2) && mask.AnyPortrait())
        return "-Portrait";
    if ((orientation == 3 || orientation == 4) && mask.AnyLandscape())
        return "-Landscape";
    return mask.AnyPortrait() ? "-Portrait" : "-Landscape";
}

dynamic_array<core::string> LaunchImageNames(int idiom, const OrientationMask& mask, double width, double height,
    int orientation, double scale)
{
    dynamic_array<core::string> names(kMemBootstrap);
    if (idiom == 1)
    {
        // A pad's name depends on orientation and scale but not on screen size: orientation 1 at
        // scale 2 with portrait allowed gives "LaunchImage-700-Portrait@2x~ipad", then the plain
        // "LaunchImage".
        char buffer[128];
        std::snprintf(buffer, sizeof(buffer), "LaunchImage%s%s%s~ipad", "-700", OrientationSuffix(mask, orientation),
            scale > 1 ? "@2x" : "");
        names.push_back(core::string(buffer));
        names.push_back(core::string("LaunchImage"));
        return names;
    }
    AppendPhoneNames(names, mask, width, height, orientation, scale);
    return names;
}

bool SplashRotatesWithDevice()
{
    return s_SplashRotatesWithDevice;
}
bool SplashUsesLaunchNib()
{
    return s_SplashUsesLaunchNib;
}
int SplashFixedOrientation()
{
    return s_SplashFixedOrientation;
}

SplashScreen::SplashScreen(const plat::Rect& frame) : plat::View(frame), m_ImageView(nullptr), m_XibView(nullptr) {}

SplashScreen::~SplashScreen()
{
    FreeSubviews();
}

SplashScreen* SplashScreen::Instance()
{
    return s_Splash;
}

// Fills the splash for an orientation with the nib view or an image. It is called again on
// rotation, so it reuses the subview it already has rather than adding another.
void SplashScreen::updateOrientation(int orientation, const OrientationMask& supported)
{
    const plat::Rect bounds = GetBounds();
    const double screenScale = ScreenScaleFactor(plat::MainScreen());
    // Reported in pixels, and ahead of the returns below, so the engine learns the size whichever
    // kind of launch screen is in use.
    LudexReportScreenSize(unsigned(bounds.width * screenScale), unsigned(bounds.height * screenScale), orientation);
    if (HasLaunchStoryboard())
        return;
    const int idiom = DeviceIdiom();
    const char* nib = idiom == 0 ? "LaunchScreen-iPhone" : idiom == 1 ? "LaunchScreen-iPad" : nullptr;
    if (s_SplashUsesLaunchNib && nib && plat::Bundle::HasResource(nib, "nib"))
    {
        // The nib is loaded once and kept through later rotations, since its name depends only on
        // the idiom. If loading gave null, the next call tries again.
        if (m_XibView == nullptr)
        {
            m_XibView = plat::Bundle::LoadNibFirstObject(nib);
            if (m_XibView)
                AddSubview(m_XibView);
        }
        return;
    }
    const plat::Screen& screen = plat::MainScreen();
    const dynamic_array<core::string> names = LaunchImageNames(idiom, supported, screen.bounds.width,
        screen.bounds.height, orientation, screen.scale);
    const plat::Image* image = FindLaunchImage(names);
    // With no match for the new orientation, an image already shown stays up.
    if (image == nullptr)
        return;
    if (m_ImageView)
    {
        m_ImageView->SetImage(image);
        return;
    }
    // The frame starts at the image's own size in points; LayoutSubviews stretches it over the
    // splash.
    m_ImageView = LUDEX_NEW(plat::ImageView, kMemBootstrap)(plat::Rect{0, 0, image->width, image->height}, image);
    AddSubview(m_ImageView);
}

void SplashScreen::LayoutSubviews()
{
    // The nib view is preferred; without either subview there is nothing to lay out.
    if (plat::View* view = m_XibView ? m_XibView : m_ImageView)
        view->SetFrame(GetBounds());
}

void SplashScreen::FreeSubviews()
{
    LUDEX_DELETE(m_ImageView, kMemBootstrap);
    LUDEX_DELETE(m_XibView, kMemBootstrap);
    // Cleared because HideSplashScreen calls this before deleting the splash, whose destructor
    // calls it again.
    m_ImageView = nullptr;
    m_XibView = nullptr;
}

SplashScreenController* SplashScreenController::Instance()
{
    return s_SplashController;
}

unsigned SplashScreenController::GetSupportedInterfaceOrientations() const
{
    // create may have narrowed this mask, and that is what holds a fixed splash to its
    // orientations.
    return _supportedOrientations.PlatformMask();
}

void SplashScreenController::create(plat::Window* window)
{
    const int idiom = DeviceIdiom();
    const dynamic_array<core::string>* entries = plat::Bundle::GetInfoArray("UISupportedInterfaceOrientations");
    _supportedOrientations.portrait = SupportsEntry(entries, "UIInterfaceOrientationPortrait");
    _supportedOrientations.portraitUpsideDown = SupportsEntry(entries, "UIInterfaceOrientationPortraitUpsideDown");
    _supportedOrientations.landscapeLeft = SupportsEntry(entries, "UIInterfaceOrientationLandscapeRight");
    _supportedOrientations.landscapeRight = SupportsEntry(entries, "UIInterfaceOrientationLandscapeLeft");
    // An application that lists only upside down has mask 4, which drops to 0 here and becomes 2,
    // portrait, so that at least one orientation is left.
    if (!LudexDeviceSupportsUpsideDown())
    {
        _supportedOrientations.portraitUpsideDown = false;
        if (_supportedOrientations.PlatformMask() == 0)
        {
            _supportedOrientations.portrait = true;
            std::printf("This device does not support UpsideDown orientation, so we switched to Portrait.\n");
        }
    }
    const plat::Screen& screen = plat::MainScreen();
    // Pads and 736-point phones rotate the splash on any system; other devices do so from iOS 11
    // on.
    s_SplashRotatesWithDevice = idiom == 1 || screen.bounds.width == 736 || screen.bounds.height == 736
        ? true
        : LudexIsIOS11OrNewer();
    s_SplashUsesLaunchNib = false;
    s_SplashFixedOrientation = 1;
    const char* launchScreen = LudexGetLaunchScreenName();
    // The nib is used only when the configured launch screen is the one for this idiom. Its fixed
    // orientation is 1, or 3 when no portrait is supported.
    if (launchScreen && std::strcmp(launchScreen, idiom == 1 ? "LaunchScreen-iPad" : "LaunchScreen-iPhone") == 0)
    {
        s_SplashUsesLaunchNib = true;
        if (!_supportedOrientations.AnyPortrait())
            s_SplashFixedOrientation = 3;
    }
    // Drops the view of an earlier create, so that there is one splash at a time.
    LUDEX_DELETE(s_Splash, kMemBootstrap);
    s_Splash = LUDEX_NEW(SplashScreen, kMemBootstrap)(screen.bounds);
    s_Splash->SetContentScaleFactor(screen.scale);
    if (s_SplashRotatesWithDevice)
    {
        s_Splash->SetAutoresizingMask(18);
        s_Splash->SetAutoresizesSubviews(true);
    }
    else if (_supportedOrientations.AnyPortrait())
    {
        // A splash that does not rotate and can be portrait gives up landscape altogether.
        _supportedOrientations.landscapeLeft = false;
        _supportedOrientations.landscapeRight = false;
    }
    // A fixed splash still has landscapeRight only when no portrait is supported. If both
    // landscapes are, landscapeLeft is kept with orientation 3 from above; if only landscapeRight
    // is, the fixed orientation becomes 4 to agree with the mask.
    if (!s_SplashRotatesWithDevice && s_SplashUsesLaunchNib && _supportedOrientations.landscapeRight)
    {
        if (_supportedOrientations.landscapeLeft)
            _supportedOrientations.landscapeRight = false;
        else
            s_SplashFixedOrientation = 4;
    }
    window->SetRootViewController(this);
    SetView(s_Splash);
    window->AddSubview(s_Splash);
    window->BringSubviewToFront(s_Splash);
    const int orientation = SanitizeOrientation(OrientationOfViewController(this));
    // The content is chosen for the actual orientation, even where the view is then turned to a
    // fixed one.
    s_Splash->updateOrientation(orientation, _supportedOrientations);
    int display = s_SplashRotatesWithDevice ? orientation : s_SplashFixedOrientation;
    const bool phoneSized = screen.bounds.width == 568 || screen.bounds.height == 568 || screen.bounds.width == 667 ||
        screen.bounds.height == 667;
    // The launch image names for 568 and 667 points carry no orientation, so the same image serves
    // both ways and is shown in orientation 1.
    if (idiom == 0 && s_SplashRotatesWithDevice && !s_SplashUsesLaunchNib && phoneSized)
        display = 1;
    ApplyRotationToView(this, s_Splash, display);
}

void SplashScreenController::ViewWillTransitionToSize(double width, double height,
    plat::TransitionCoordinator* coordinator)
{
    const int cur = SanitizeOrientation(OrientationOfViewController(this));
    const plat::AffineTransform target = coordinator
        ? coordinator->GetTargetTransform()
        : plat::AffineTransform{0, 0, 0, 0, 0, 0};
    const int next = OrientationAfterTransform(cur, target);
    // A rotating splash swaps its image before the transition animates. A fixed one keeps its
    // image and is turned back in the animation below.
    if (s_SplashRotatesWithDevice && s_Splash)
        s_Splash->updateOrientation(next, _supportedOrientations);
    if (coordinator)
    {
        SplashScreenController* self = this;
        coordinator->AnimateAlongsideTransition([self]() {
            // The controller may have been deleted by the time the animation runs. Comparing the
            // pointer with the current controller reads nothing through it, and a stale one does
            // no work.
            if (!s_SplashRotatesWithDevice && self == s_SplashController)
                ApplySplashRotation(self, s_SplashFixedOrientation);
        });
    }
    LudexViewControllerBase::ViewWillTransitionToSize(width, height, coordinator);
}

void ActivityIndicator::show(plat::View* parent)
{
    // Kept for centring only; the indicator does not own its parent. With a null parent it
    // animates without being added to a view, and layout leaves its centre alone.
    _parent = parent;
    if (parent)
        parent->AddSubview(this);
    StartAnimating();
}

void ActivityIndicator::LayoutSubviews()
{
    if (_parent == nullptr)
        return;
    const plat::Rect bounds = _parent->GetBounds();
    SetCenter(plat::Point{bounds.width / 2, bounds.height / 2});
}

void ShowSplashScreen(plat::Window* window)
{
    if (window == nullptr)
        return;
    // Remembered so that HideSplashScreen can take its controller off the same window.
    s_SplashWindow = window;
    if (HasLaunchStoryboard())
    {
        // s_Splash and s_SplashController are not set on this path, so both Instance methods give
        // null while a storyboard is up.
        s_Controller = plat::Bundle::InstantiateInitialViewController("LaunchScreen");
        window->SetRootViewController(s_Controller);
    }
    else
    {
        s_SplashController = LUDEX_NEW(SplashScreenController, kMemBootstrap)();
        s_Controller = s_SplashController;
        s_SplashController->create(window);
    }
    window->MakeKeyAndVisible();
}

// Detaches everything before deleting anything: the splash leaves its superview, the window lets
// go of the controller, and the controller lets go of its view. Deleting earlier would leave the
// window or the controller pointing at freed objects. A root controller that something else has
// installed since is left in place.
void HideSplashScreen()
{
    if (s_Splash)
    {
        s_Splash->RemoveFromSuperview();
        s_Splash->FreeSubviews();
    }
    // The window no longer holds the controller it is about to lose (the platform's reference
    // counting would keep it alive until the next root is set).
    if (s_SplashWindow && s_Controller && s_SplashWindow->GetRootViewController() == s_Controller)
        s_SplashWindow->SetRootViewController(nullptr);
    if (s_Controller)
        s_Controller->SetView(nullptr);
    LUDEX_DELETE(s_Splash, kMemBootstrap);
    // Also frees the splash controller, which is the same object under its other pointer.
    LUDEX_DELETE(s_Controller, kMemBootstrap);
    s_Splash = nullptr;
    s_Controller = nullptr;
    s_SplashController = nullptr;
    s_SplashWindow = nullptr;
}

void ShowActivityIndicator(plat::View* parent, int style)
{
    // Only one indicator exists at a time: a second call is ignored even with another parent or
    // style until HideActivityIndicator runs. A negative style means no indicator.
    if (s_Indicator || style < 0)
        return;
    s_Indicator = LUDEX_NEW(ActivityIndicator, kMemBootstrap)(style);
    s_Indicator->SetContentScaleFactor(plat::MainScreen().scale);
    s_Indicator->show(parent);
}

void HideActivityIndicator()
{
    if (s_Indicator == nullptr)
        return;
    s_Indicator->StopAnimating();
    s_Indicator->RemoveFromSuperview();
    LUDEX_DELETE(s_Indicator, kMemBootstrap);
    // Lets a later ShowActivityIndicator create a new one.
    s_Indicator = nullptr;
}

ActivityIndicator* GetActivityIndicator()
{
    return s_Indicator;
}

plat::ViewController* GetSplashViewController()
{
    return s_Controller;
}

// The launch splash: legacy launch image names, the orientations the splash controller allows,
// the launch storyboard, nib and image choices, and the activity indicator over the splash.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Modules/ImageConversion/ImageConversionCore.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Device.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Shell/LudexAppController.h"
#include "Shell/SplashScreen.h"

namespace
{
    // Copied to standard strings so that a list of names compares with a literal one, order
    // included.
    std::vector<std::string> Strings(const dynamic_array<core::string>& names)
    {
        std::vector<std::string> out;
        for (const core::string& name : names)
            out.push_back(name.c_str());
        return out;
    }

    // The flags come in the order of the fields, so Mask(true, false, true, false) allows portrait
    // and landscape left.
    OrientationMask Mask(bool portrait, bool upsideDown, bool landscapeLeft, bool landscapeRight)
    {
        OrientationMask mask;
        mask.portrait = portrait;
        mask.portraitUpsideDown = upsideDown;
        mask.landscapeLeft = landscapeLeft;
        mask.landscapeRight = landscapeRight;
        return mask;
    }

    // Sets the Info.plist list of orientations. The tests call it before ShowSplashScreen, which
    // takes the controller's orientations from it.
    void SetOrientations(const std::vector<const char*>& entries)
    {
        dynamic_array<core::string> values(kMemBootstrap);
        for (const char* entry : entries)
            values.push_back(core::string(entry));
        plat::Bundle::SetInfoArray("UISupportedInterfaceOrientations", values);
    }

    // The screen, the device profile and the bundle's contents are shared by the whole process.
    // The fixture saves the first two and restores them, and empties the bundle both before and
    // after a test.
    class SplashScreenTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Screen = plat::MainScreen();
            m_Profile = plat::Device::GetProfile();
            plat::Bundle::ResetContents();
            // A phone without upside down, answering as an iOS 13 device.
            plat::DeviceProfile profile = m_Profile;
            profile.model = "iPhone10,3";
            profile.systemVersion = "13.0";
            plat::Device::SetProfile(profile);
            // Released after the profile changes, so that answers cached for the earlier device
            // are not used for this one.
            ReleaseDeviceSettingsCaches();
            SetScreen(375, 667, 2);
            // The window takes its size from the main screen, so the screen has to be set first:
            // 375 by 667 points.
            m_Window = LUDEX_NEW(plat::Window, kMemBootstrap)(plat::MainScreen().bounds);
        }

        void TearDown() override
        {
            // Hides whatever a test left up, also when an ASSERT ended it early. Many tests have
            // hidden both already, so hiding has to work with nothing shown. The window goes last
            // because the splash sits in it.
            HideActivityIndicator();
            HideSplashScreen();
            LUDEX_DELETE(m_Window, kMemBootstrap);
            plat::Bundle::ResetContents();
            ReleaseDeviceSettingsCaches();
            plat::SetMainScreen(m_Screen);
            plat::Device::SetProfile(m_Profile);
        }

        // Sizes are in points: 375 by 667 at scale 2 is a screen of 750 by 1334 pixels. The
        // screen's other fields keep their values.
        static void SetScreen(double width, double height, double scale)
        {
            plat::Screen screen = plat::MainScreen();
            screen.bounds = plat::Rect{0, 0, width, height};
            screen.scale = scale;
            screen.nativeScale = scale;
            plat::SetMainScreen(screen);
        }

        static void SetIdiom(int idiom)
        {
            plat::DeviceProfile profile = plat::Device::GetProfile();
            profile.userInterfaceIdiom = idiom;
            plat::Device::SetProfile(profile);
        }

        // Made in SetUp and deleted in TearDown; the splash only borrows it.
        plat::Window* m_Window = nullptr;
        plat::Screen m_Screen{};
        plat::DeviceProfile m_Profile;
    };
}

TEST(SplashLaunchImageTest, NamesFollowTheDeviceSizeScaleAndOrientation)
{
    const OrientationMask portrait = Mask(true, false, false, false);
    const OrientationMask landscape = Mask(false, false, true, true);
    const OrientationMask both = Mask(true, false, true, false);
    // Idiom 0 is a phone and 1 a pad. Orientations 1 and 2 are portrait, 3 and 4 landscape.
    struct Case
    {
        int idiom;
        OrientationMask mask;
        double width, height;
        int orientation;
        double scale;
        std::vector<std::string> names;
    };
    // The names stand in the order they are tried, the most specific first. A phone's height is
    // its longer side, so 736 by 414 and 414 by 736 both give 736h. At scale 1 the 667h name is
    // tried bare, then with its own @2x, and the general LaunchImage@2x is left out. A size with
    // no name of its own, 400 by 900, leaves only LaunchImage. In the last row the device is in
    // landscape but only portrait is allowed, so the portrait name is used.
    const Case cases[] = {
        {0, portrait, 375, 667, 1, 2, {"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage"}},
        {0, portrait, 375, 667, 1, 1,
            {"LaunchImage-800-667h", "LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage"}},
        {0, portrait, 320, 568, 1, 2, {"LaunchImage-700-568h@2x", "LaunchImage~568h", "LaunchImage@2x", "LaunchImage"}},
        {0, both, 736, 414, 3, 3,
            {"LaunchImage-800-Landscape-736h@3x", "LaunchImage~736h", "LaunchImage@2x", "LaunchImage"}},
        {0, both, 414, 736, 3, 2,
            {"LaunchImage-800-Landscape-736h", "LaunchImage-800-Landscape-736h@3x", "LaunchImage~736h",
                "LaunchImage@2x", "LaunchImage"}},
        {0, portrait, 375, 812, 1, 3, {"LaunchImage-1100-Portrait-2436h@3x", "LaunchImage@2x", "LaunchImage"}},
        {0, portrait, 400, 900, 1, 1, {"LaunchImage"}},
        {1, landscape, 1024, 768, 3, 2, {"LaunchImage-700-Landscape@2x~ipad", "LaunchImage"}},
        {1, portrait, 768, 1024, 3, 1, {"LaunchImage-700-Portrait~ipad", "LaunchImage"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.names, Strings(LaunchImageNames(c.idiom, c.mask, c.width, c.height, c.orientation, c.scale)))
            << c.width << "x" << c.height << " at " << c.scale << ", orientation " << c.orientation;

    // The suffix: the orientation's own kind when allowed, else whichever kind is.
    EXPECT_STREQ("-Portrait", OrientationSuffix(both, 2));
    // Only the kind counts: the mask allows landscape left and not right, yet orientation 4 still
    // gives landscape.
    EXPECT_STREQ("-Landscape", OrientationSuffix(both, 4));
    EXPECT_STREQ("-Landscape", OrientationSuffix(landscape, 1));
    EXPECT_STREQ("-Portrait", OrientationSuffix(portrait, 3));
    // With no flag set the answer is landscape, even for a device held in portrait.
    EXPECT_STREQ("-Landscape", OrientationSuffix(Mask(false, false, false, false), 1));
}

TEST_F(SplashScreenTest, TheControllerAllowsTheInfoOrientationsTheDeviceSupports)
{
    // The expected masks below hold only for a device without upside down, so the test stops here
    // otherwise.
    ASSERT_FALSE(LudexDeviceSupportsUpsideDown());
    // A splash that does not rotate keeps only the portrait flags when one is set.
    const bool rotates = LudexIsIOS11OrNewer();
    struct Case
    {
        std::vector<const char*> entries;
        // Each orientation is the bit of its number: portrait 2, LandscapeRight 8, LandscapeLeft
        // 16.
        unsigned mask;
        bool message;
    };
    // Upside down alone turns into portrait, with a message. When portrait is listed as well it is
    // dropped without one. The last row loses its landscape bit, 16, on a splash that does not
    // rotate.
    const Case cases[] = {
        // Each landscape flag holds the entry of the opposite name and so its mask bit.
        {{"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"}, 8 | 16, false},
        {{"UIInterfaceOrientationLandscapeRight"}, 8, false},
        {{"UIInterfaceOrientationPortraitUpsideDown"}, 2, true},
        {{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown"}, 2, false},
        {{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"}, rotates ? 2u | 16u : 2u, false},
    };
    for (const Case& c : cases)
    {
        SetOrientations(c.entries);
        // Captured around the showing alone, so the message can only come from this case.
        testing::internal::CaptureStdout();
        ShowSplashScreen(m_Window);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(nullptr, SplashScreenController::Instance());
        EXPECT_EQ(c.mask, SplashScreenController::Instance()->GetSupportedInterfaceOrientations()) << c.entries[0];
        EXPECT_EQ(c.message,
            out.find("This device does not support UpsideDown orientation, so we switched to Portrait.\n") !=
                std::string::npos)
            << c.entries[0];
        EXPECT_EQ(rotates, SplashRotatesWithDevice());
        EXPECT_EQ(SplashScreenController::Instance(), m_Window->GetRootViewController());
        EXPECT_EQ(m_Window, SplashScreen::Instance()->GetSuperview());
        // Each case needs a controller made from its own entries, so the splash is taken down
        // before the next one.
        HideSplashScreen();
        EXPECT_EQ(nullptr, SplashScreen::Instance());
        EXPECT_EQ(nullptr, m_Window->GetRootViewController());
    }
}

TEST_F(SplashScreenTest, ALaunchStoryboardReplacesTheSplashAndLeavesTheIndicatorInNoView)
{
    // Made here and not in the loader, so that the test can look at the view and delete it itself.
    plat::View* storyboardView = LUDEX_NEW(plat::View, kMemBootstrap)(plat::MainScreen().bounds);
    plat::Bundle::AddResource("LaunchScreen", "storyboardc");
    plat::Bundle::SetStoryboardLoader("LaunchScreen", [storyboardView]() {
        plat::ViewController* controller = LUDEX_NEW(plat::ViewController, kMemBootstrap)();
        controller->SetView(storyboardView);
        return controller;
    });
    // An image the splash could show is there as well, so the checks below prove that the
    // storyboard comes first.
    plat::Bundle::AddNamedImage(plat::Image{core::string("LaunchImage"), 375, 667});
    ShowSplashScreen(m_Window);
    EXPECT_EQ(nullptr, SplashScreen::Instance());
    ASSERT_NE(nullptr, GetSplashViewController());
    EXPECT_EQ(GetSplashViewController(), m_Window->GetRootViewController());
    EXPECT_EQ(m_Window, storyboardView->GetSuperview());
    EXPECT_TRUE(m_Window->IsKeyWindow());

    // There is no splash view, so the instance passed is null. The indicator is still made and
    // spins, but has no superview.
    ShowActivityIndicator(SplashScreen::Instance(), 2);
    ASSERT_NE(nullptr, GetActivityIndicator());
    EXPECT_EQ(nullptr, GetActivityIndicator()->GetSuperview());
    EXPECT_TRUE(GetActivityIndicator()->IsAnimating());
    HideActivityIndicator();
    HideSplashScreen();
    EXPECT_EQ(nullptr, m_Window->GetRootViewController());
    // Deleted only after the splash is hidden and the window has let go of its controller.
    LUDEX_DELETE(storyboardView, kMemBootstrap);
}

TEST_F(SplashScreenTest, TheSplashShowsTheFirstLaunchImageFoundOrTheLaunchNib)
{
    SetOrientations({"UIInterfaceOrientationPortrait"});
    // No image at all: no image view.
    ShowSplashScreen(m_Window);
    // The splash itself exists; only its image view is missing.
    EXPECT_EQ(nullptr, SplashScreen::Instance()->imageView());
    HideSplashScreen();

    // Named images win in the first pass, in the candidates' order.
    plat::Bundle::AddNamedImage(plat::Image{core::string("LaunchImage"), 1, 1});
    // Added second but tried earlier: for this phone LaunchImage~667h is the second candidate and
    // the plain LaunchImage the last.
    plat::Bundle::AddNamedImage(plat::Image{core::string("LaunchImage~667h"), 375, 667});
    ShowSplashScreen(m_Window);
    ASSERT_NE(nullptr, SplashScreen::Instance()->imageView());
    EXPECT_EQ("LaunchImage~667h", SplashScreen::Instance()->imageView()->GetImage()->name);
    SplashScreen::Instance()->LayoutSubviews();
    EXPECT_EQ(375, SplashScreen::Instance()->imageView()->GetFrame().width);
    HideSplashScreen();

    // With no named image, a candidate's file in the bundle.
    plat::Bundle::ResetContents();
    // Set again because the reset above cleared the bundle's contents.
    SetOrientations({"UIInterfaceOrientationPortrait"});
    // Only the @2x file is listed as a resource. LaunchImage.png has a picture but no resource
    // entry, and the image names tell which of the two was loaded.
    plat::Bundle::AddResource("LaunchImage@2x", "png");
    plat::Bundle::AddImageFile("<bundle>/LaunchImage@2x.png", plat::Image{core::string("file"), 750, 1334});
    plat::Bundle::AddImageFile("<bundle>/LaunchImage.png", plat::Image{core::string("not in the bundle"), 1, 1});
    ShowSplashScreen(m_Window);
    ASSERT_NE(nullptr, SplashScreen::Instance()->imageView());
    EXPECT_EQ("file", SplashScreen::Instance()->imageView()->GetImage()->name);
    HideSplashScreen();

    // The phone's launch nib, named as the launch storyboard, replaces the images.
    plat::Bundle::SetInfoString("UILaunchStoryboardName", "LaunchScreen-iPhone");
    // The storyboard's name has just changed, so cached settings are dropped before the splash
    // asks for it.
    ReleaseDeviceSettingsCaches();
    plat::Bundle::AddResource("LaunchScreen-iPhone", "nib");
    plat::Bundle::AddNamedImage(plat::Image{core::string("LaunchImage"), 1, 1});
    int loads = 0;
    plat::Bundle::SetNibLoader("LaunchScreen-iPhone", [&loads]() {
        ++loads;
        // Much smaller than the screen, so the width of 375 checked below can only come from the
        // layout.
        return LUDEX_NEW(plat::View, kMemBootstrap)(plat::Rect{0, 0, 10, 10});
    });
    ShowSplashScreen(m_Window);
    EXPECT_TRUE(SplashUsesLaunchNib());
    EXPECT_EQ(1, SplashFixedOrientation()) << "a portrait flag is set";
    ASSERT_NE(nullptr, SplashScreen::Instance()->xibView());
    EXPECT_EQ(nullptr, SplashScreen::Instance()->imageView());
    // Updating to the same orientation again must keep the nib's view and not call the loader a
    // second time.
    SplashScreen::Instance()->updateOrientation(1, SplashScreenController::Instance()->supportedOrientations());
    EXPECT_EQ(1, loads) << "the nib is loaded once";
    SplashScreen::Instance()->LayoutSubviews();
    EXPECT_EQ(375, SplashScreen::Instance()->xibView()->GetFrame().width);
    HideSplashScreen();

    // A landscape-only application with the nib is fixed to landscape.
    SetOrientations({"UIInterfaceOrientationLandscapeRight"});
    ShowSplashScreen(m_Window);
    // The bundle was not reset, so the nib is still in use. 3 is the number of LandscapeRight, the
    // only entry.
    EXPECT_EQ(3, SplashFixedOrientation());
}

TEST_F(SplashScreenTest, TheBundleFoldersLaunchImagesAreShownAtTheirSizeInPoints)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
        ("ludex-launch-images-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Writes a plain RGB picture, 3 bytes a pixel, as a PNG. The lambda returns nothing because
    // the ASSERT macros leave it with a bare return.
    auto write = [&](const char* name, int width, int height) {
        std::vector<uint8_t> pixels(size_t(width) * height * 3, 200);
        dynamic_array<uint8_t> png(kMemTempAlloc);
        ASSERT_TRUE(ImageConversion::WritePng(pixels.data(), width, height, width * 3, 3, png));
        FILE* file = std::fopen((folder / name).c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fwrite(png.data(), 1, png.size(), file);
        std::fclose(file);
    };
    write("LaunchImage-800-667h@2x.png", 750, 1334);
    write("LaunchImage.png", 320, 480);
    write("Icon.png", 4, 4);
    // Has a launch image's name but no PNG inside, while Icon.png is a picture without such a
    // name. Neither may be added.
    FILE* notAnImage = std::fopen((folder / "LaunchImage~667h.png").c_str(), "wb");
    std::fputs("not a picture at all", notAnImage);
    std::fclose(notAnImage);

    // Two of the four files count. A folder that does not exist gives 0 and no error.
    EXPECT_EQ(2, AddBundleLaunchImages(folder.c_str()));
    EXPECT_TRUE(plat::Bundle::HasResource("LaunchImage-800-667h@2x", "png"));
    EXPECT_EQ(0, AddBundleLaunchImages((folder / "missing").c_str()));
    SetOrientations({"UIInterfaceOrientationPortrait"});
    ShowSplashScreen(m_Window);
    ASSERT_NE(nullptr, SplashScreen::Instance()->imageView());
    const plat::Image* image = SplashScreen::Instance()->imageView()->GetImage();
    EXPECT_EQ("LaunchImage-800-667h@2x", image->name);
    // The @2x in the name halves the file's 750 by 1334 pixels to 375 by 667 points.
    EXPECT_EQ(375, image->width);
    EXPECT_EQ(667, image->height);
    HideSplashScreen();
    std::filesystem::remove_all(folder);
}

TEST_F(SplashScreenTest, TheIndicatorSpinsCentredOverTheSplashUnlessItsStyleIsAbsent)
{
    ShowSplashScreen(m_Window);
    ShowActivityIndicator(SplashScreen::Instance(), -1);
    EXPECT_EQ(nullptr, GetActivityIndicator()) << "-1: the Info.plist key is absent";

    ShowActivityIndicator(SplashScreen::Instance(), 1);
    ActivityIndicator* indicator = GetActivityIndicator();
    ASSERT_NE(nullptr, indicator);
    // An indicator is already up, so this call changes nothing: the object stays the same and its
    // style stays 1, not 2.
    ShowActivityIndicator(SplashScreen::Instance(), 2);
    EXPECT_EQ(indicator, GetActivityIndicator()) << "one indicator at a time";
    EXPECT_EQ(1, indicator->GetStyle());
    // The scale of the screen set in SetUp.
    EXPECT_EQ(2, indicator->GetContentScaleFactor());
    EXPECT_EQ(SplashScreen::Instance(), indicator->GetSuperview());
    EXPECT_TRUE(indicator->IsAnimating());
    indicator->LayoutSubviews();
    const plat::Rect bounds = SplashScreen::Instance()->GetBounds();
    const plat::Rect frame = indicator->GetFrame();
    // The centres are compared, so the indicator's own size does not matter. For a splash 375 wide
    // the centre is at 187.5, and halves are exact in floating point, so no tolerance is needed.
    EXPECT_EQ(bounds.width / 2, frame.x + frame.width / 2);
    EXPECT_EQ(bounds.height / 2, frame.y + frame.height / 2);

    HideActivityIndicator();
    EXPECT_EQ(nullptr, GetActivityIndicator());
    // Hiding also takes the indicator out of the splash, which stays up.
    EXPECT_TRUE(SplashScreen::Instance()->GetSubviews().empty());
}

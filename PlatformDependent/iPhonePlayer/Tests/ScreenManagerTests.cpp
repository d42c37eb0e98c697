// The phone's screen manager and device information: reported sizes corrected to their aspect,
// resolution requests kept in the orientation's shape, safe area and cutouts scaled and turned,
// orientation requests and their fallbacks; language codes, system versions, graphics memory
// and install modes from provisioning profiles.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/Output.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformObjectModel.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Feeds screen reports, resolution and orientation requests, and device data to the phone
    // layer, then reads back the answers. Fixture tests work on their own ScreenManagerIPhone:
    // SetUp saves the device profile, clears cached device answers and hooks platform output into
    // m_Output, and TearDown undoes this. In those tests a report has to come first, since sizes
    // and orientation are read against the last reported screen. The plain rendering-size tests
    // use the shared manager from GetScreenManagerIPhone instead and destroy it themselves at the
    // end.
    bool CaptureScreenOutput(plat::OutputStream, const char* text, void* out)
    {
        // The pointer is the one handed to SetOutputHook, here the fixture's m_Output. Appending
        // keeps earlier writes, so a comparison with the whole string also catches extra messages.
        static_cast<std::string*>(out)->append(text);
        return true;
    }

    class ScreenManagerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Held by value, so UseModel can change one field of a copy and TearDown can put back
            // exactly what was found.
            m_Profile = plat::Device::GetProfile();
            ReleaseDeviceSettingsCaches();
            ForgetDeviceInfo();
            plat::SetOutputHook(&CaptureScreenOutput, &m_Output);
        }
        void TearDown() override
        {
            // The hook holds a pointer into this fixture, so it has to go before m_Output is
            // destroyed.
            plat::SetOutputHook(nullptr, nullptr);
            plat::Device::SetProfile(m_Profile);
            ReleaseDeviceSettingsCaches();
            ForgetDeviceInfo();
        }
        // Starts from the saved profile, so nothing but the model differs. The caches are released
        // after the new profile is set, so that later device questions are answered for the new
        // model.
        void UseModel(const char* model)
        {
            plat::DeviceProfile profile = m_Profile;
            profile.model = model;
            plat::Device::SetProfile(profile);
            ReleaseDeviceSettingsCaches();
        }

        plat::DeviceProfile m_Profile;
        std::string m_Output;
        // GoogleTest builds a new fixture for each test, so no report or request is carried over
        // from another test or from the shared manager.
        ScreenManagerIPhone m_Screen;
    };
}

TEST_F(ScreenManagerTest, ReportedOrientationsFollowTheReportedAspect)
{
    struct Case
    {
        unsigned width, height;
        int reported, expected;
    };
    // Codes 1 and 2 are upright, 3 and 4 are sideways, and the size wins over the code. The
    // corrections are not inverses: 1 on a wide screen becomes 3, but 3 on a tall screen becomes
    // 2. Code 0 passes through even with a wide size.
    const Case cases[] = {{2436, 1125, 1, 3}, {2436, 1125, 2, 4}, {1125, 2436, 3, 2}, {1125, 2436, 4, 1},
        {1125, 2436, 1, 1}, {2436, 1125, 3, 3}, {2436, 1125, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, m_Screen.ReportScreenSize(c.width, c.height, c.reported)) << c.width << " " << c.reported;
        EXPECT_EQ(c.expected, m_Screen.GetScreenOrientation());
    }
    // The last case reported 2436 x 1125, so that is the size these two checks read.
    EXPECT_EQ(2436, m_Screen.GetWidth()) << "without a request the rendering size is the system size";
    EXPECT_EQ(1125, m_Screen.GetHeight());
}

TEST_F(ScreenManagerTest, ARequestedResolutionKeepsTheShapeOfTheOrientation)
{
    m_Screen.ReportScreenSize(750, 1334, 1);
    // The request is wide while the reported screen is tall, so its two numbers must change places
    // to fit orientation 1.
    m_Screen.RequestResolution(1920, 1080, -1, -1);
    m_Screen.ReportScreenSize(750, 1334, 1);
    EXPECT_EQ(1080, m_Screen.GetWidth()) << "stored swapped in portrait";
    EXPECT_EQ(1920, m_Screen.GetHeight());
    // No new request is made here: the one from above survives the turn and goes from 1080 x 1920
    // back to 1920 x 1080.
    m_Screen.ReportScreenSize(1334, 750, 3);
    EXPECT_EQ(1920, m_Screen.GetWidth()) << "and swapped back in landscape";
    EXPECT_EQ(1080, m_Screen.GetHeight());
    EXPECT_TRUE(m_Screen.ApplyRequestedResolution());
    EXPECT_FALSE(m_Screen.ApplyRequestedResolution()) << "the base request is cleared once applied";
    // Clearing the request does not bring back the system width of 1334; the applied size remains.
    EXPECT_EQ(1920, m_Screen.GetWidth());
}

TEST_F(ScreenManagerTest, SafeAreaAndCutoutsAreScaledToTheRenderingSizeAndTurned)
{
    m_Screen.ReportScreenSize(1000, 2000, 1);
    // Rendering at 500 x 1000 on a 1000 x 2000 screen makes both scales 0.5, which puts the odd
    // numbers below exactly on halves.
    m_Screen.RequestResolution(500, 1000, -1, -1);
    m_Screen.ReportScreenSize(1000, 2000, 1);
    m_Screen.ReportSafeArea(0, 69, 1000, 1863);
    const Rectf safe = m_Screen.GetSafeArea();
    // The y of 69 becomes 34.5 and then 35, and the height of 1863 becomes 931.5 and then 932. The
    // gap at the far end is 68, which would give 34, so this also shows that y is not measured
    // from the opposite edge.
    EXPECT_EQ(Rectf(0, 35, 500, 932), safe) << "halves rounded away from zero";

    const float x = 250, y = 1900, w = 501, h = 91;
    // The four values go in as parallel arrays, here of one element, with the count last.
    m_Screen.ReportCutouts(&x, &y, &w, &h, 1);
    dynamic_array<Rectf> cutouts(kMemTempAlloc);
    m_Screen.GetCutouts(cutouts);
    ASSERT_EQ(1u, cutouts.size());
    // Cutouts round differently from the safe area: 501 halves to 250.5 and gives 250, and 91
    // halves to 45.5 and gives 45.
    EXPECT_EQ(Rectf(125, 950, 250, 45), cutouts[0]) << "truncated";

    struct Case
    {
        int orientation;
        Rectf expected;
    };
    // Orientation 2 mirrors both axes: 1000 - 250 - 501 = 249 and 2000 - 1900 - 91 = 9.
    // Orientations 3 and 4 also swap width with height: 3 puts the mirrored y (9) in x and keeps
    // 250 as y, while 4 keeps 1900 as x and mirrors 250 to 249.
    const Case turned[] = {{2, Rectf(249, 9, 501, 91)}, {3, Rectf(9, 250, 91, 501)}, {4, Rectf(1900, 249, 91, 501)}};
    for (const Case& c : turned)
    {
        // A new manager has no resolution request, so the scale is 1 and the numbers show the turn
        // alone.
        ScreenManagerIPhone screen;
        const bool landscape = c.orientation >= 3;
        // The size must match the orientation's shape, or the report would be corrected: 3 with a
        // tall screen would become 2 and test the wrong turn.
        screen.ReportScreenSize(landscape ? 2000 : 1000, landscape ? 1000 : 2000, c.orientation);
        screen.ReportCutouts(&x, &y, &w, &h, 1);
        // The array still holds the previous result, so a size of 1 shows that the contents are
        // replaced and not added to.
        screen.GetCutouts(cutouts);
        ASSERT_EQ(1u, cutouts.size());
        EXPECT_EQ(c.expected, cutouts[0]) << "orientation " << c.orientation;
    }
}

TEST_F(ScreenManagerTest, OrientationRequestsStayPendingAndFallBackWhereTheDeviceCannot)
{
    UseModel("iPhone10,3");  // no upside down
    m_Screen.ReportScreenSize(1125, 2436, 1);
    // Request 5 is accepted as it stands and reads as a request for autorotation, while the
    // reported orientation stays 1.
    EXPECT_EQ(5, m_Screen.RequestOrientation(5));
    EXPECT_TRUE(m_Screen.IsOrientationRequestPending());
    EXPECT_TRUE(m_Screen.IsAutoRotationRequested());
    EXPECT_EQ(1, m_Screen.GetScreenOrientation()) << "the current orientation, not the request";

    EXPECT_EQ(1, m_Screen.RequestOrientation(2));
    // Output has gathered since SetUp, so equality also shows that the request for 5 wrote
    // nothing.
    EXPECT_EQ("This device does not support UpsideDown orientation, so we use Portrait instead.\n", m_Output);
    EXPECT_EQ(1, m_Screen.GetEffectiveOrientation());
    EXPECT_FALSE(m_Screen.IsAutoRotationRequested());

    m_Screen.ClearOrientationRequest();
    EXPECT_EQ(3, m_Screen.RequestOrientation(3));
    // The last report was portrait, so the 3 comes from the pending request and not from the
    // screen.
    EXPECT_EQ(3, m_Screen.GetEffectiveOrientation());

    m_Screen.SetAllowedAutorotation(4, true);
    EXPECT_TRUE(m_Screen.AutorotationSettingsChanged());
    EXPECT_EQ(4, m_Screen.GetAllowedAutorotationMask());
    // Setting 2 directly falls back to 1 on this model, just as requesting it does.
    m_Screen.SetScreenOrientation(2);
    EXPECT_EQ(1, m_Screen.GetScreenOrientation());

    m_Screen.SetSleepTimeout(-1);
    EXPECT_EQ(-1, m_Screen.GetSleepTimeout());
    // The getter does not echo every value: -1 reads back unchanged, but 30 reads back as 15.
    m_Screen.SetSleepTimeout(30);
    EXPECT_EQ(15, m_Screen.GetSleepTimeout());
}

TEST_F(ScreenManagerTest, LanguagesVersionsAndMemoryMapAsTheSystemReportsThem)
{
    const struct
    {
        const char* tag;
        // The script or region after "zh" can change the answer: "zh-HK" matches "zh-Hant-TW",
        // while plain "zh" has a code of its own. "iw" is the older ISO code for Hebrew. Unknown,
        // one-letter, empty and null tags all give 42.
        int code;
    } languages[] = {{"zh-Hant-TW", 41}, {"zh-Hans-CN", 40}, {"zh-HK", 41}, {"zh", 6}, {"pt-BR", 28}, {"hr", 31},
        {"iw-IL", 17}, {"nb", 26}, {"qq-XX", 42}, {"e", 42}, {"", 42}, {nullptr, 42}};
    for (const auto& c : languages)
        EXPECT_EQ(c.code, SystemLanguageFromTag(c.tag)) << (c.tag ? c.tag : "(none)");

    const struct
    {
        const char* version;
        // Two decimal digits are kept for each part after the first: 13.1.2 is 13 * 10000 + 1 *
        // 100 + 2 = 130102. Missing parts count as zero, and text without a number or a null
        // pointer gives 0.
        int number;
    } versions[] = {{"12.4", 120400}, {"13.1.2", 130102}, {"9", 90000}, {"x", 0}, {nullptr, 0}};
    for (const auto& c : versions)
        EXPECT_EQ(c.number, OperatingSystemVersionNumber(c.version));

    // The result is not a fixed fraction of the input: 2048 gives a quarter, 512, while 3000 gives
    // 1024, which is more than a third.
    const int memory[][2] = {{1, 0}, {3000, 1024}, {2048, 512}, {5000, 2048}, {0, 0}};
    for (const auto& m : memory)
        EXPECT_EQ(m[1], GraphicsMemoryForPhysicalMemory(m[0])) << m[0];
}

TEST_F(ScreenManagerTest, InstallModesComeFromTheProvisioningProfile)
{
    // Texts are built by appending (GCC warns falsely on chained string additions in sanitizer builds).
    auto joined = [](std::initializer_list<std::string> parts) {
        std::string text;
        for (const std::string& part : parts)
            text.append(part);
        return text;
    };
    // The property list lies between bytes that are not XML, so the reader has to find it inside
    // the data.
    const std::string head = "\x30\x82garbage<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
    const std::string tail = "</dict></plist>\x01\x02 signature";
    const std::string devices = "<key>ProvisionedDevices</key><array><string>abc</string></array>";
    const struct
    {
        std::string body;
        // With a device list, get-task-allow decides between 2 and 3. ProvisionsAllDevices gives 4
        // even when devices are listed too. An empty list, in either XML spelling, counts like a
        // missing one and gives 1.
        int mode;
    } cases[] = {
        {joined({devices, "<key>Entitlements</key><dict><key>get-task-allow</key><true/></dict>"}), 2},
        {joined({devices, "<key>Entitlements</key><dict><key>get-task-allow</key><false/></dict>"}), 3},
        {joined({"<key>ProvisionsAllDevices</key><true/>", devices}), 4},
        {"<key>ProvisionedDevices</key><array/><key>Name</key><string>x</string>", 1},
        {"<key>ProvisionedDevices</key><array></array>", 1},
        {"<key>Name</key><string>store</string>", 1},
    };
    for (const auto& c : cases)
    {
        const std::string text = joined({head, c.body, tail});
        EXPECT_EQ(c.mode, InstallModeFromProvisioningProfile(text.data(), text.size())) << c.body;
    }
    // Malformed profiles read as store builds.
    const std::string broken[] = {"", "<plist", joined({head, "<key>ProvisionedDevices", tail}),
        joined({head, std::string(200, '<'), tail}), joined({head, "<key>a</key><dict>", std::string(5000, 'x')})};
    // The inputs stop inside a tag, leave a key unclosed, repeat an opening bracket 200 times, or
    // run on for 5000 characters in a dictionary that does not close. Each must return the store
    // answer.
    for (const std::string& text : broken)
        EXPECT_EQ(1, InstallModeFromProvisioningProfile(text.data(), text.size()));
    EXPECT_EQ(1, InstallModeFromProvisioningProfile(nullptr, 0));
}

// A new rendering size reshapes the cameras whose aspect follows the screen; a fixed aspect stays.
TEST(ScreenManagerRenderingSize, CamerasFollowingTheScreenTakeTheNewAspect)
{
    StartPlatformTestObjectModel();
    ScreenManagerIPhone& screen = GetScreenManagerIPhone();
    // A square size set before the cameras exist gives the following camera a known aspect of 1 to
    // change from.
    screen.SetRenderingSize(100, 100);
    GameObject& follows = CreateGameObject("Follows", "Transform", "Camera", nullptr);
    GameObject& fixed = CreateGameObject("Fixed", "Transform", "Camera", nullptr);
    Camera& following = *follows.QueryComponent<Camera>();
    Camera& fixedAspect = *fixed.QueryComponent<Camera>();
    // Setting an aspect by hand is what detaches this camera from the screen; 0.5 differs from
    // both screen aspects used here, 1 and 3.
    fixedAspect.SetAspect(0.5f);
    ASSERT_FLOAT_EQ(1.0f, following.GetAspect());
    screen.SetRenderingSize(300, 100);
    EXPECT_FLOAT_EQ(3.0f, following.GetAspect());
    EXPECT_FLOAT_EQ(0.5f, fixedAspect.GetAspect());
    DestroyObjectHighLevel(&follows);
    DestroyObjectHighLevel(&fixed);
    // The manager is shared, so it is destroyed to keep the 300 x 100 size out of later tests.
    DestroyScreenManagerIPhone();
}

// The shell sizes its surfaces by the scripts' request as soon as it is made, in the orientation's shape.
TEST(ScreenManagerRenderingSize, TheShellRendersAtARequestedResolutionBeforeTheNextScreenReport)
{
    ScreenManagerIPhone& screen = GetScreenManagerIPhone();
    screen.ReportScreenSize(750, 1334, 1);
    unsigned width = 0, height = 0;
    LudexGetRenderingResolution(&width, &height);
    EXPECT_EQ(750u, width);
    EXPECT_EQ(1334u, height);
    // No screen report follows this request, so the swapped 375 x 667 read below must come from
    // the request itself and the orientation already known.
    screen.RequestResolution(667, 375, -1, -1);
    LudexGetRenderingResolution(&width, &height);
    EXPECT_EQ(375u, width);
    EXPECT_EQ(667u, height);
    DestroyScreenManagerIPhone();
}

// A display going away takes its buffers from the cameras drawing into them; other cameras keep theirs.
TEST(DisplayReleaseFromCameras, CamerasOnTheDisplaysBuffersGoBackToTheDefaultTarget)
{
    StartPlatformTestObjectModel();
    ScopedRecordingGfxDevice device;
    // These surfaces live on the stack and the cameras keep pointers to them, so the cameras have
    // to be destroyed before the test returns.
    RenderSurfaceBase displayColor{}, displayDepth{}, otherColor{}, otherDepth{};
    displayColor.isColor = otherColor.isColor = 1;
    GameObject& onDisplay = CreateGameObject("OnDisplay", "Transform", "Camera", nullptr);
    GameObject& depthOnly = CreateGameObject("DepthOnly", "Transform", "Camera", nullptr);
    GameObject& elsewhere = CreateGameObject("Elsewhere", "Transform", "Camera", nullptr);
    Camera& a = *onDisplay.QueryComponent<Camera>();
    Camera& b = *depthOnly.QueryComponent<Camera>();
    Camera& c = *elsewhere.QueryComponent<Camera>();
    RenderSurfaceBase* display[1] = {&displayColor};
    RenderSurfaceBase* other[1] = {&otherColor};
    a.SetTargetBuffers(1, display, &displayDepth, nullptr);
    // This camera shares just the depth buffer with the display, which is enough for the release
    // to affect it.
    b.SetTargetBuffers(1, other, &displayDepth, nullptr);
    c.SetTargetBuffers(1, other, &otherDepth, nullptr);

    LudexReleaseDisplayFromCameras(&displayColor, &displayDepth);
    for (Camera* released : {&a, &b})
    {
        EXPECT_FALSE(released->GetUseTargetBuffers());
        // The second camera loses otherColor as well, although that surface is not the display's:
        // a camera's buffers are dropped together.
        EXPECT_EQ(nullptr, released->GetTargetColorBuffer(0));
        EXPECT_EQ(nullptr, released->GetTargetDepthBuffer());
    }
    EXPECT_TRUE(c.GetUseTargetBuffers());
    EXPECT_EQ(&otherColor, c.GetTargetColorBuffer(0));
    EXPECT_EQ(&otherDepth, c.GetTargetDepthBuffer());
    for (GameObject* go : {&onDisplay, &depthOnly, &elsewhere})
        DestroyObjectHighLevel(go);
}

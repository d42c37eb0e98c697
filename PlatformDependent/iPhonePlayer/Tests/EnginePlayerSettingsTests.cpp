// The engine's player services answer the platform layer's settings queries from the loaded player
// settings, and with the defaults while none are loaded; the VR splash screen's start; the first stage of
// the global managers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/View.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformObjectModel.h"
#include "Runtime/BaseClasses/Tests/ScopedTestManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/MetalContext.h"
#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    class EnginePlayerSettingsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            StartPlatformTestObjectModel();
            m_Previous = GetManagerFromContext(kPlayerSettings);
            SetManagerInContext(kPlayerSettings, nullptr);
            SetPlayerCoreServices(&m_Services);
        }
        void TearDown() override
        {
            SetPlayerCoreServices(nullptr);
            SetManagerInContext(kPlayerSettings, m_Previous);
        }

        EnginePlayerCoreServices m_Services;
        Object* m_Previous = nullptr;
    };
}

TEST_F(EnginePlayerSettingsTest, EachAnswerFollowsTheLoadedSettings)
{
    struct Case
    {
        const char* name;
        void (*set)(PlayerSettings&);
        bool (*answer)();
    };
    const Case cases[] = {
        {"useOSAutorotation", [](PlayerSettings& s) { s.useOSAutorotation = false; },
            [] { return LudexGetUseOSAutorotation() == 0; }},
        {"accelerometerFrequency", [](PlayerSettings& s) { s.accelerometerFrequency = 0; },
            [] { return LudexGetAccelerometerFrequency() == 0; }},
        {"deferSystemGesturesMode", [](PlayerSettings& s) { s.deferSystemGesturesMode = 1 | 8; },
            [] {
                return LudexGetDeferSystemGesturesTop() == 1 && LudexGetDeferSystemGesturesLeft() == 0 &&
                    LudexGetDeferSystemGesturesBottom() == 0 && LudexGetDeferSystemGesturesRight() == 1;
            }},
        {"hideHomeButton", [](PlayerSettings& s) { s.hideHomeButton = true; },
            [] { return LudexGetHideHomeIndicator() == 1; }},
        {"iosUseCustomAppBackgroundBehavior", [](PlayerSettings& s) { s.iosUseCustomAppBackgroundBehavior = true; },
            [] { return LudexGetCustomBackgroundBehavior(); }},
        {"runInBackground", [](PlayerSettings& s) { s.runInBackground = true; },
            [] { return GetPlayerCoreServices().GetPlayerSettings()->runInBackground; }},
        {"disableOldInputManagerSupport", [](PlayerSettings& s) { s.disableOldInputManagerSupport = true; },
            [] { return GetPlayerCoreServices().GetPlayerSettings()->disableOldInputManagerSupport; }},
        {"enableNativePlatformBackendsForNewInputSystem",
            [](PlayerSettings& s) { s.enableNativePlatformBackendsForNewInputSystem = true; },
            [] { return GetPlayerCoreServices().GetPlayerSettings()->enableNativePlatformBackendsForNewInputSystem; }},
    };
    // Without settings: the defaults (autorotation by the system, the accelerometer at 60 Hz).
    EXPECT_EQ(1, LudexGetUseOSAutorotation());
    EXPECT_EQ(60, LudexGetAccelerometerFrequency());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.answer()) << "the default answers otherwise";
        ScopedTestManager<PlayerSettings> settings(kPlayerSettings);
        settings->Reset();
        EXPECT_FALSE(c.answer()) << "the loaded defaults answer as the defaults";
        c.set(*settings.Get());
        EXPECT_TRUE(c.answer());
    }
    EXPECT_FALSE(LudexGetCustomBackgroundBehavior()) << "unloaded settings answer the defaults again";
}

namespace
{
    std::vector<std::string> g_DeepLinks;
    void RecordDeepLink(const core::string& url)
    {
        g_DeepLinks.push_back(url.c_str());
    }
}

// Making the device hands the loaded settings' frame timing switch to the Metal present and their
// kept-alpha switch to the Metal final blit; unloaded settings turn both off.
TEST_F(EnginePlayerSettingsTest, MakingTheDeviceAppliesTheFrameTimingAndAlphaSettings)
{
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    {
        ScopedTestManager<PlayerSettings> settings(kPlayerSettings);
        settings->Reset();
        settings->enableFrameTimingStats = true;
        settings->preserveFramebufferAlpha = true;
        ASSERT_TRUE(m_Services.CreateGfxDevice());
        EXPECT_TRUE(IsMetalFrameTimingStatsEnabled());
        EXPECT_TRUE(IsMetalPreserveFramebufferAlpha());
    }
    ASSERT_TRUE(m_Services.CreateGfxDevice());
    EXPECT_FALSE(IsMetalFrameTimingStatsEnabled());
    EXPECT_FALSE(IsMetalPreserveFramebufferAlpha());
    GetGraphicsCaps() = savedCaps;
}

// An opened URL becomes the loaded settings' absolute URL and a deep link while the scripting manager
// runs; no URL leaves both alone.
TEST_F(EnginePlayerSettingsTest, AnOpenedURLReachesTheSettingsAndTheScripts)
{
    LudexSetAbsoluteURL("ludex://before-load");
    ScopedTestManager<PlayerSettings> settings(kPlayerSettings);
    g_DeepLinks.clear();
    PlayerSettings::SetDeepLinkActivatedFunction(&RecordDeepLink);
    Object* savedMono = GetManagerFromContext(kMonoManager);
    SetManagerInContext(kMonoManager, settings.Get());  // any object stands for the manager
    LudexSetAbsoluteURL("ludex://level/7");
    LudexSetAbsoluteURL(nullptr);
    SetManagerInContext(kMonoManager, savedMono);
    PlayerSettings::SetDeepLinkActivatedFunction(nullptr);
    EXPECT_EQ(core::string("ludex://level/7"), settings->GetAbsoluteURL());
    EXPECT_EQ((std::vector<std::string>{"ludex://level/7"}), g_DeepLinks);
}

// The interfaces to try come from the build settings' list, in its order and cut to the list's room;
// without a list (or before the settings load) the platform layer tries OpenGL ES 2 alone.
TEST_F(EnginePlayerSettingsTest, TheInterfacesToTryAreTheBuildSettingsList)
{
    Object* previous = GetManagerFromContext(kBuildSettings);
    SetManagerInContext(kBuildSettings, nullptr);
    const struct
    {
        std::vector<int32_t> list;
        std::vector<int> codes;
    } cases[] = {
        {{16, 11, 8}, {4, 3, 2}},
        {{11}, {3}},
        {{8, 16}, {2, 4}},
        {{5, 11, 7}, {3}},
        {{}, {2}},
    };
    int codes[3] = {};
    EXPECT_EQ(0, m_Services.GetPlayerSettings()->graphicsAPICount) << "no build settings";
    ASSERT_EQ(1, LudexGetRenderingAPIs(3, codes));
    EXPECT_EQ(2, codes[0]);
    for (const auto& c : cases)
    {
        ScopedTestManager<BuildSettings> build(kBuildSettings);
        build->SetGraphicsAPIs(c.list);
        const int written = LudexGetRenderingAPIs(3, codes);
        EXPECT_EQ(c.codes, std::vector<int>(codes, codes + written)) << c.list.size();
    }
    {
        ScopedTestManager<BuildSettings> build(kBuildSettings);
        build->SetGraphicsAPIs(std::vector<int32_t>(12, 11));
        EXPECT_EQ(int(PlayerSettingsValues::kMaxGraphicsAPIs), m_Services.GetPlayerSettings()->graphicsAPICount);
    }
    SetManagerInContext(kBuildSettings, previous);
}

namespace
{
    // A VR device whose splash screen is shown when it has one.
    class SplashVRDevice : public IVRDevice
    {
    public:
        bool ShouldShowSplashScreen() override { return hasSplash; }
        void CreateSplashScreen() override { ++created; }
        bool hasSplash = false;
        int created = 0;
    };
}

// The first scene's start hands over to the VR device's splash screen only when it has one to show.
TEST_F(EnginePlayerSettingsTest, TheVRSplashScreenStartsWhenTheDeviceHasOneToShow)
{
    EXPECT_FALSE(m_Services.StartVRSplashScreen()) << "no device";
    SplashVRDevice device;
    SetVRDevice(&device);
    EXPECT_FALSE(m_Services.StartVRSplashScreen());
    EXPECT_EQ(0, device.created);
    device.hasSplash = true;
    EXPECT_TRUE(m_Services.StartVRSplashScreen());
    EXPECT_EQ(1, device.created);
    SetVRDevice(nullptr);
}

namespace
{
    class PacingVRDevice : public IVRDevice
    {
    public:
        bool HasNoCapability8() override { return allows; }
        float GetRefreshRate() override { return refreshRate; }
        bool allows = true;
        float refreshRate = 59.9f;
    };
}

// The scripts' rate wins; without one an active VR device that allows it gives its display's rate.
TEST_F(EnginePlayerSettingsTest, TheTargetFrameRateIsTheScriptsElseTheVRDisplaysElse30)
{
    const int saved = GetTargetFrameRate();
    PacingVRDevice device;
    struct Case
    {
        int scripts;
        bool installed;
        bool allows;
        float refreshRate;
        int expected;
    };
    const Case cases[] = {
        {45, true, true, 59.9f, 45},
        {-1, false, true, 59.9f, 30},
        {-1, true, true, 59.9f, 59},
        {0, true, true, 72.0f, 72},
        {-1, true, false, 59.9f, 30},
        {-1, true, true, 0.5f, 30},
    };
    for (const Case& c : cases)
    {
        SetTargetFrameRate(c.scripts);
        device.allows = c.allows;
        device.refreshRate = c.refreshRate;
        SetVRDevice(c.installed ? &device : nullptr);
        EXPECT_EQ(c.expected, LudexGetTargetFrameRate()) << c.scripts << " " << c.installed << " " << c.refreshRate;
    }
    SetVRDevice(nullptr);
    SetTargetFrameRate(saved);
}

// Fixed-DPI scaling (mode 1) gives a screen denser than the wanted DPI a lower scale; every other
// setting leaves it at its native scale (-1).
TEST_F(EnginePlayerSettingsTest, FixedDPIScalingLowersTheScaleOfDenserScreens)
{
    plat::Screen screen = plat::MainScreen();
    screen.nativeScale = 3.0;
    const float dpi = LudexGetScreenDPI();
    ASSERT_GT(dpi, 0.0f);
    EXPECT_EQ(-1.0f, LudexGetTargetScaleForScreen(&screen)) << "no settings";
    ScopedTestManager<PlayerSettings> settings(kPlayerSettings);
    settings->Reset();
    ScopedTestManager<QualitySettings> quality(kQualitySettings);
    quality->Reset();
    ASSERT_EQ(1.0f, quality->GetCurrent().resolutionScalingFixedDPIFactor);
    const struct
    {
        int32_t mode;
        float target;
        float scale;
    } cases[] = {
        {0, dpi / 2, -1.0f},
        {1, 0.0f, -1.0f},
        {1, dpi, -1.0f},
        {1, dpi * 2, -1.0f},
        {1, dpi / 2, 1.5f},
        {1, dpi / 4, 0.75f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", target " << c.target);
        settings->resolutionScalingMode = c.mode;
        settings->targetPixelDensity = int32_t(c.target);
        const float expected = c.scale > 0 ? float(3.0 * (float(int32_t(c.target)) / dpi)) : c.scale;
        EXPECT_FLOAT_EQ(expected, LudexGetTargetScaleForScreen(&screen));
    }
}

// A first-stage manager whose class is not compiled in fails the start like a missing one.
TEST_F(EnginePlayerSettingsTest, FirstStageFailsOnAManagerClassTheProgramLacks)
{
    ManagerContext& context = GetManagerContextRecord();
    const ClassDescriptor* previous = context.managerTypes[kPlayerSettings];
    context.managerTypes[kPlayerSettings] = nullptr;
    const std::string text = m_Services.LoadGlobalManagers("globalgamemanagers").c_str();
    context.managerTypes[kPlayerSettings] = previous;
    EXPECT_EQ(0u, text.find("Failed to load PlayerSettings (internal index #0).\r\n")) << text;
}

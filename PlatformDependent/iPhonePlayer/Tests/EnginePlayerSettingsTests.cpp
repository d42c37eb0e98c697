// The engine's player services answer the platform layer's settings queries from the loaded player
// settings, and with the defaults while none are loaded.
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformObjectModel.h"
#include "Runtime/BaseClasses/Tests/ScopedTestManager.h"
#include "Runtime/Settings/PlayerSettings.h"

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
    const PlayerSettingsValues* values = m_Services.GetPlayerSettings();
    ASSERT_EQ(3, values->graphicsAPICount);
    EXPECT_EQ(16, values->graphicsAPIs[0]);
}

// The device description through the analytics service: sent on a fresh install and when the
// device facts change, with "appUpdate" for a new application version; and the advertising
// identifier from the platform's stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "Modules/Analytics/Tests/AnalyticsSpineFixture.h"
#include "Platform/UIKit/Device.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/ApplicationPlatformIPhone.h"

namespace
{
    // Works on process-wide state: the device profile, the main bundle info, the application info
    // and the advertising identifier request. SetUp saves the first two and TearDown puts them
    // back, while the other two are reset on both sides of a test. Run() plays a whole
    // start-to-quit cycle inside the one process, so what passes from one Run() to the next is
    // what the service stored; calling it repeatedly shows a first start, an unchanged start and a
    // changed one.
    class AnalyticsDeviceTest : public AnalyticsSpineTest
    {
    protected:
        void SetUp() override
        {
            AnalyticsSpineTest::SetUp();
            // Both copies must be taken before SetApplicationVersion() replaces the bundle info,
            // or TearDown would restore the test's own values.
            m_SavedProfile = plat::Device::GetProfile();
            m_SavedBundle = plat::Bundle::GetMainBundleInfo();
            SetApplicationVersion("1.0");
            GetAdvertisingIdentifierRequest().Reset();
            SetApplicationPlatform(&m_Platform);
        }
        void TearDown() override
        {
            // The platform was registered by address and lives in the fixture, so it is
            // unregistered before the fixture object goes away.
            SetApplicationPlatform(nullptr);
            plat::Device::SetProfile(m_SavedProfile);
            plat::Bundle::SetMainBundleInfo(m_SavedBundle);
            GetPlatformApplicationInfo().Reset();
            GetAdvertisingIdentifierRequest().Reset();
            AnalyticsSpineTest::TearDown();
        }

        // Replaces the whole bundle info, not just the version. The application info is reset
        // after the bundle is set, so that the next Run() reports the new version.
        static void SetApplicationVersion(const char* version)
        {
            plat::BundleInfo info;
            info.identifier = "com.example.game";
            info.shortVersion = version;
            plat::Bundle::SetMainBundleInfo(info);
            GetPlatformApplicationInfo().Reset();
        }

        // One player run up to the quit: the records the service handed to the dispatcher.
        static std::vector<std::string> Run()
        {
            // The session service is created before the analytics object and destroyed after it.
            CreateAnalyticsSessionService();
            CreateLudexAnalytics();
            LoadFirstScene();
            RunMainThreadJobs();
            EXPECT_EQ(kAnalyticsStarted, GetLudexAnalyticsPtr()->GetState());
            std::vector<std::string> records;
            // The texts are copied because the dispatcher goes away with the analytics object
            // below. They are read before the quit callback, so anything queued by quitting is not
            // in the result.
            for (const DispatchEventData* record : GetLudexAnalyticsPtr()->GetDispatcher().GetQueuedEvents())
                records.emplace_back(record->json.c_str());
            GlobalCallbacks::Get().playerQuit.Invoke();
            DestroyLudexAnalytics();
            DestroyAnalyticsSessionService();
            return records;
        }

        static std::vector<std::string> Types(const std::vector<std::string>& records)
        {
            std::vector<std::string> types;
            // Anchored at the start of the record, so a "type" key deeper in the message cannot
            // match. A record that does not fit is returned whole, which shows its text in the
            // failed comparison.
            const std::regex type(R"re(^\{"type":"([^"]+)")re");
            for (const std::string& record : records)
            {
                std::smatch match;
                types.push_back(std::regex_search(record, match, type) ? match[1].str() : record);
            }
            return types;
        }

        ApplicationPlatformIPhone m_Platform;
        plat::DeviceProfile m_SavedProfile;
        plat::BundleInfo m_SavedBundle;
    };
}

TEST_F(AnalyticsDeviceTest, DescriptionGoesOnInstallAndOnChangeWithTheUpdateEvent)
{
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    const std::vector<std::string> first = Run();
    // Stops the test when the count differs, because first[2] is read next.
    ASSERT_EQ((std::vector<std::string>{"analytics.appStart.v1", "analytics.appInstall.v1", "analytics.deviceInfo.v1"}),
        Types(first));
    EXPECT_NE(std::string::npos, first[2].find("\"app_ver\":\"1.0\",\"rooted_jailbroken\":false")) << first[2];
    EXPECT_NE(std::string::npos, first[2].find("\"app_name\":\"com.example.game\"")) << first[2];

    // Same facts: the stored hash holds, nothing is described again.
    EXPECT_EQ((std::vector<std::string>{"analytics.appStart.v1"}), Types(Run()));

    // Only the version differs from the stored facts, which is enough for both the update event
    // and a new description. The run after it is silent again, so the new facts were stored as
    // well.
    SetApplicationVersion("1.1");
    const std::vector<std::string> updated = Run();
    ASSERT_EQ((std::vector<std::string>{"analytics.appStart.v1", "analytics.appUpdate.v1", "analytics.deviceInfo.v1"}),
        Types(updated));
    // The pattern leaves no room between app_ver and ts, so an extra field between them fails
    // here.
    EXPECT_TRUE(std::regex_search(updated[1], std::regex(R"("msg":\{"app_ver":"1\.1","ts":\d+)"))) << updated[1];
    EXPECT_EQ(std::string::npos, updated[1].find("ludex_ver")) << updated[1];
    EXPECT_EQ((std::vector<std::string>{"analytics.appStart.v1"}), Types(Run()));
}

TEST_F(AnalyticsDeviceTest, InstallWithUnchangedDeviceLeavesTheStoredVersionsToTheDeviceCheck)
{
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    // Needed only to make the service write its values file, which is then edited as text.
    Run();
    std::filesystem::path valuesFile;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder))
        if (entry.path().filename() == "values")
            valuesFile = entry.path();
    ASSERT_FALSE(valuesFile.empty());
    std::string text;
    {
        std::ifstream in(valuesFile, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Not installed, the device hash still the current one, other versions on record.
    const std::string stale = std::regex_replace(
        std::regex_replace(text, std::regex(R"re("app_installed":true)re"), "\"app_installed\":false"),
        std::regex(R"re("app_ver":"1\.0")re"), "\"app_ver\":\"0.9\"");
    // regex_replace returns its input unchanged when nothing matches, so these checks prove that
    // both edits took place.
    ASSERT_NE(std::string::npos, stale.find("\"app_installed\":false")) << text;
    ASSERT_NE(std::string::npos, stale.find("\"app_ver\":\"0.9\"")) << text;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next Run() reads it.
    std::ofstream(valuesFile, std::ios::binary | std::ios::trunc) << stale;

    // The version on record, 0.9, differs from the running 1.0, yet no update event appears: with
    // the device hash unchanged, the versions are not compared.
    EXPECT_EQ((std::vector<std::string>{"analytics.appStart.v1", "analytics.appInstall.v1"}), Types(Run()));
    std::ifstream in(valuesFile, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The install flag is written back, while 0.9 stays on record.
    EXPECT_NE(std::string::npos, saved.find("\"app_installed\":true")) << saved;
    EXPECT_NE(std::string::npos, saved.find("\"app_ver\":\"0.9\"")) << saved;
}

TEST_F(AnalyticsDeviceTest, AdvertisingIdentifierComesFromThePlatformWhenAdsAreOn)
{
    // Edits a copy of the current profile, so the remaining device facts stay as they were.
    plat::DeviceProfile profile = plat::Device::GetProfile();
    profile.advertisingIdentifier = "AD-42";
    profile.advertisingTrackingEnabled = true;
    plat::Device::SetProfile(profile);
    LoopbackConnectSettings settings("http://127.0.0.1:9/config", "http://127.0.0.1:9/events");
    // Ads off: the identifier is not asked for.
    const std::vector<std::string> off = Run();
    for (const std::string& record : off)
        EXPECT_EQ(std::string::npos, record.find("adsid")) << record;

    settings.manager->m_LudexAdsSettings.m_Enabled = true;
    const std::vector<std::string> on = Run();
    // The run with ads off already counted as the install, so only the description is added here.
    // It goes again because the advertising fields are now part of it.
    ASSERT_EQ((std::vector<std::string>{"analytics.appStart.v1", "analytics.deviceInfo.v1"}), Types(on));
    EXPECT_TRUE(std::regex_search(on[1],
        std::regex(R"("msg":\{"ts":\d+,"t_since_start":\d+,"adsid":"AD-42","ads_tracking":true\}\}$)")))
        << on[1];
}

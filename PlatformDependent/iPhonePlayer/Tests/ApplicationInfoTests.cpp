// The installed application's identity, filled once from the platform, and the advertising
// identifier as the device stand-in answers it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/Device.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"

namespace
{
    // The device profile, bundle, application info and identifier request are shared by the whole
    // process, so the fixture saves or resets them around each test.
    class ApplicationInfoTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedProfile = plat::Device::GetProfile();
            m_SavedBundle = plat::Bundle::GetMainBundleInfo();
            // Both objects keep their answers, so one left by an earlier test would hide the
            // values set here.
            GetPlatformApplicationInfo().Reset();
            GetAdvertisingIdentifierRequest().Reset();
            s_Now = 0.0;
            // The request reads its time from s_Now, so a test moves the clock by assignment and
            // does not wait.
            SetAdvertisingIdentifierClock(&Now);
        }
        void TearDown() override
        {
            SetAdvertisingIdentifierClock(nullptr);
            plat::Device::SetProfile(m_SavedProfile);
            plat::Bundle::SetMainBundleInfo(m_SavedBundle);
            GetPlatformApplicationInfo().Reset();
            GetAdvertisingIdentifierRequest().Reset();
        }

        static void SetBundle(const char* identifier, const char* shortVersion, const char* version)
        {
            plat::BundleInfo info;
            info.identifier = identifier;
            info.shortVersion = shortVersion;
            info.version = version;
            plat::Bundle::SetMainBundleInfo(info);
        }
        static void SetAdvertising(const char* identifier, bool tracking)
        {
            // Starts from the current profile so that only the two advertising fields change.
            plat::DeviceProfile profile = plat::Device::GetProfile();
            profile.advertisingIdentifier = identifier;
            profile.advertisingTrackingEnabled = tracking;
            plat::Device::SetProfile(profile);
        }
        static double Now() { return s_Now; }

        static double s_Now;
        plat::DeviceProfile m_SavedProfile;
        plat::BundleInfo m_SavedBundle;
    };
    double ApplicationInfoTest::s_Now = 0.0;

    // Writes each answer as one string into a vector it does not own. Two listeners can share that
    // vector, which then shows the order of their calls as well as the contents.
    struct RecordingAdvertisingListener : AdvertisingIdentifierRequest::Listener
    {
        explicit RecordingAdvertisingListener(std::vector<std::string>& calls, const char* name)
            : calls(calls), name(name)
        {
        }
        void OnAdvertisingIdentifier(const core::string& identifier, bool trackingEnabled,
            const core::string& error) override
        {
            // The form is name:identifier:on or off:error, so "first::off:" means an empty
            // identifier, tracking off and no error text.
            calls.push_back(name + ":" + identifier.c_str() + (trackingEnabled ? ":on:" : ":off:") + error.c_str());
        }
        std::vector<std::string>& calls;
        std::string name;
    };
}

TEST_F(ApplicationInfoTest, VersionFallsBackAndEveryAnswerIsKeptFromTheFirstAsk)
{
    struct Case
    {
        const char* shortVersion;
        const char* version;
        // The short version is preferred, then the version, and with both empty the answer is
        // empty.
        const char* expected;
    } cases[] = {{"1.4", "140", "1.4"}, {"", "140", "140"}, {"", "", ""}};
    for (const Case& c : cases)
    {
        // Without a reset in each round the first answer, 1.4, would also be returned for the
        // later cases.
        GetPlatformApplicationInfo().Reset();
        SetBundle("com.example.stunts", c.shortVersion, c.version);
        EXPECT_EQ(c.expected, std::string(GetPlatformApplicationInfo().GetVersion().c_str())) << c.version;
    }

    GetPlatformApplicationInfo().Reset();
    SetBundle("com.example.stunts", "1.0", "");
    PlatformApplicationInfo& info = GetPlatformApplicationInfo();
    EXPECT_EQ("com.example.stunts", std::string(info.GetBundleIdentifier().c_str()));
    EXPECT_EQ("1.0", std::string(info.GetVersion().c_str()));
    // The bundle changes with no reset in between, so the checks below must still see the first
    // identifier and version.
    SetBundle("com.example.other", "2.0", "");
    EXPECT_EQ("com.example.stunts", std::string(info.GetBundleIdentifier().c_str())) << "filled once";
    EXPECT_EQ("1.0", std::string(info.GetVersion().c_str()));
    // No provisioning profile in the bundle: a store install.
    EXPECT_EQ(1, info.GetInstallMode());
    EXPECT_EQ("Apple Store", std::string(info.GetInstallerName().c_str()));
}

TEST_F(ApplicationInfoTest, AdvertisingIdentifierFollowsTheDeviceAndIsKeptForTwoMinutes)
{
    std::vector<std::string> calls;
    RecordingAdvertisingListener first(calls, "first");
    RecordingAdvertisingListener second(calls, "second");
    AdvertisingIdentifierRequest& request = GetAdvertisingIdentifierRequest();

    // No advertising framework: the empty identifier.
    SetAdvertising("", false);
    // The recorded call is checked right after Request returns, so the listener has to be called
    // before that.
    EXPECT_TRUE(request.Request(&first));
    EXPECT_EQ((std::vector<std::string>{"first::off:"}), calls);

    request.Reset();
    calls.clear();
    SetAdvertising("6D92078A-8246-4BA4-AE5B-76104861E7DC", true);
    s_Now = 10.0;
    EXPECT_TRUE(request.Request(&first));
    // The device now answers differently; the second listener must still get the values obtained
    // at time 10.
    SetAdvertising("00000000-0000-0000-0000-000000000000", false);
    s_Now = 130.0;  // 120 s after the answer: still fresh
    EXPECT_TRUE(request.Request(&second));
    // 130.5 - 10 = 120.5 seconds, just past the two minutes, so the device is asked again and its
    // new values arrive. The step at exactly 120 shows that the limit itself still counts as
    // fresh.
    s_Now = 130.5;
    EXPECT_TRUE(request.Request(&first));
    EXPECT_EQ(
        (std::vector<std::string>{"first:6D92078A-8246-4BA4-AE5B-76104861E7DC:on:",
            "second:6D92078A-8246-4BA4-AE5B-76104861E7DC:on:", "first:00000000-0000-0000-0000-000000000000:off:"}),
        calls);
}

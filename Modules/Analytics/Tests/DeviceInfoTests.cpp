// The device facts and the device, XR and limit events: their members, order and conditions, the
// device hash and the state that decides whether the description is sent again.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <string>

#include "Modules/Analytics/CoreStats/DeviceInfo.h"
#include "Modules/Analytics/CoreStats/DeviceInfoEvent.h"
#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"

using namespace LudexEngine::Analytics;

namespace
{
    // Answers with fixed facts, so each expected text below can be written out. The fields os, app
    // and rooted can be changed between two events to give the second one other facts.
    class FactsPlatform : public ApplicationPlatform
    {
    public:
        core::string GetOperatingSystem() override { return os; }
        core::string GetApplicationVersion() override { return app; }
        core::string GetApplicationIdentifier() override { return core::string("com.example.game"); }
        int GetSystemLanguage() override { return 10; }
        const char* GetDeviceModel() override { return "iPhone10,1"; }
        // A null name must reach the event as an empty text, which is still written as
        // "device_name":"".
        const char* GetDeviceName() override { return nullptr; }
        int GetInstallMode() override { return 3; }
        core::string GetInstallerName() override { return core::string("store one"); }
        // Only queries 0 and 4 succeed. They give bits 0 and 7, and with the constant bits 1 and 2
        // the flags are 1 + 6 + 128 = 135.
        bool QuerySensor(int index) override { return index == 0 || index == 4; }
        bool IsSandboxBroken() override { return rooted; }

        core::string os = "iOS 13.0";
        core::string app = "2.1";
        bool rooted = false;
    };

    // Mixes zeros with a -1 on purpose: the XR event writes the zero aspect ratio and mirror mode
    // but leaves out the stereo mode of -1.
    class ActiveVRDevice : public IVRDevice
    {
    public:
        bool IsActive() override { return true; }
        core::string GetDeviceName() override { return core::string("visor"); }
        core::string GetDeviceModel() override { return core::string("v2"); }
        float GetRefreshRate() override { return 90.0f; }
        float GetAspectRatio() override { return 0.0f; }
        Vector3f GetPlayAreaDimensions() override { return Vector3f(2.0f, 0.0f, 3.0f); }
        void GetPlayAreaGeometry(dynamic_array<Vector3f>& points) override { points.push_back(Vector3f(1, 2, 3)); }
        int32_t GetMirrorMode() override { return 0; }
        int32_t GetStereoRenderingMode() override { return -1; }
    };

    // Installs a platform for one scope. The destructor installs null instead of the former
    // platform, so these scopes must not be nested. Declare it after its platform, so that it is
    // destroyed first and no pointer to a dead object stays installed.
    struct ScopedPlatform
    {
        explicit ScopedPlatform(ApplicationPlatform& platform) { SetApplicationPlatform(&platform); }
        ~ScopedPlatform() { SetApplicationPlatform(nullptr); }
    };

    // Unlike ScopedPlatform this one can be nested, because it puts back the device it found. The
    // member is initialized before the constructor body runs, so it holds the old device and not
    // the new one.
    struct ScopedVRDevice
    {
        explicit ScopedVRDevice(IVRDevice* device) : previous(InstalledVRDevice()) { SetVRDevice(device); }
        ~ScopedVRDevice() { SetVRDevice(previous); }
        IVRDevice* previous;
    };

    // Gives the compact form without spaces or line breaks, so tests can compare the whole text.
    std::string Written(const BaseAnalyticsEvent& event)
    {
        JSONWrite writer;
        event.Write(writer);
        core::string text;
        writer.OutputToString(text, false);
        return text.c_str();
    }
}

TEST(DeviceFactsTest, PureRules)
{
    struct VersionCase
    {
        const char* version;
        const char* driver;
        const char* expected;
    };
    // The driver text is cut only where a space precedes it, and that space goes with it: "ES 3
    // drv tail" becomes "ES 3 tail". At the very start, as in "Mesa 22 OpenGL", or inside a word,
    // as in "xMesa", it stays. An empty driver or one that does not occur changes nothing.
    const VersionCase versions[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6", "OpenGL ES 3.2"},
        {"Mesa 22 OpenGL", "Mesa 22", "Mesa 22 OpenGL"},
        {"xMesa", "Mesa", "xMesa"},
        {"ES 3 drv tail", "drv", "ES 3 tail"},
        {"ES 3", "", "ES 3"},
        {"ES 3", "none", "ES 3"},
    };
    for (const VersionCase& c : versions)
        EXPECT_EQ(c.expected, std::string(DeviceInfo::VersionWithoutDriver(c.version, c.driver).c_str())) << c.version;

    // The position in the list is the mode. Modes 0 and 6 lie just outside the named ones and must
    // give an empty text, not null, which EXPECT_STREQ would reject.
    const char* const modes[] = {"", "store", "dev_release", "adhoc", "enterprise", "editor", ""};
    for (int mode = 0; mode <= 6; ++mode)
        EXPECT_STREQ(modes[mode], DeviceInfo::InstallModeName(mode));
    EXPECT_STREQ("", DeviceInfo::InstallModeName(-1));

    // Valid indices run from 0 to 41. The checks take both ends, the first index past the end and
    // a negative one.
    EXPECT_STREQ("af", DeviceInfo::LanguageCodeForIndex(0));
    EXPECT_STREQ("en", DeviceInfo::LanguageCodeForIndex(10));
    EXPECT_STREQ("zh", DeviceInfo::LanguageCodeForIndex(41));
    EXPECT_STREQ("", DeviceInfo::LanguageCodeForIndex(42));
    EXPECT_STREQ("", DeviceInfo::LanguageCodeForIndex(-1));
}

TEST(DeviceFactsTest, GraphicsFormatBitsFollowTheirFormats)
{
    GraphicsCaps caps;
    // Caps with no format set already give texture bits 0 and 4 and render target bit 0, so later
    // masks are built on these.
    EXPECT_EQ(0x11u, DeviceInfo::TextureFlagsFromCaps(caps));
    EXPECT_EQ(0x1u, DeviceInfo::RenderTargetFlagsFromCaps(caps));
    // Format 113 can only be sampled, 142 only rendered to, and 49 both, so reading the wrong
    // usage bit for a format would show. The expected masks come to 0x215 for textures and 0x143
    // for render targets.
    caps.formatUsage[113] = 1u << kUsageSample;
    caps.formatUsage[49] = (1u << kUsageSample) | (1u << kUsageRender);
    caps.formatUsage[142] = 1u << kUsageRender;
    caps.hasMultisampledRenderToTexture = true;
    EXPECT_EQ(0x11u | (1u << 2) | (1u << 9), DeviceInfo::TextureFlagsFromCaps(caps));
    EXPECT_EQ(0x1u | (1u << 1) | (1u << 6) | (1u << 8), DeviceInfo::RenderTargetFlagsFromCaps(caps));
}

TEST(DeviceFactsTest, PlatformFactsInTheFormTheEventWrites)
{
    FactsPlatform platform;
    ScopedPlatform scoped(platform);
    // Installs no device, so that the XR facts below do not depend on what was installed before
    // this test.
    ScopedVRDevice noDevice(nullptr);
    EXPECT_EQ("en", std::string(DeviceInfo::GetLanguageCode().c_str()));
    EXPECT_EQ("adhoc", std::string(DeviceInfo::GetInstallMode().c_str()));
    EXPECT_EQ("", std::string(DeviceInfo::GetDeviceName().c_str()));
    // Bit 0 the first query, 1 and 2 always, 3 never, 4 to 7 the four others.
    EXPECT_EQ(0x1u | 0x6u | (1u << 7), DeviceInfo::GetSensorFlags());
    // Without a device the numbers are -1 and not 0, since 0 is a value that a device can give and
    // that the XR event writes.
    EXPECT_EQ(core::string(), DeviceInfo::GetVRDeviceName());
    EXPECT_EQ(-1.0f, DeviceInfo::GetXRAspectRatio());
    EXPECT_EQ(-1, DeviceInfo::GetXRMirrorMode());
}

TEST(DeviceInfoEventTest, HashIsOfTheQuickFactsInOrder)
{
    FactsPlatform platform;
    ScopedPlatform scoped(platform);
    ScopedVRDevice noDevice(nullptr);
    DeviceInfoEvent event;
    // The facts are joined without separators: "iOS 13.0" and "2.1" become "iOS 13.02.1", then
    // follow the engine version, the rooted digit and the debug digit.
    const std::string text = std::string("iOS 13.02.1") + event.engineVersion.c_str() + "0" +
        (event.debugBuild ? "1" : "0");
    // Order, digits and seed all enter the hash. Changing one of them gives unchanged facts a new
    // hash, so hashes stored earlier no longer match and the description is sent again.
    EXPECT_EQ(XXH32(text.data(), text.size(), 0x8F37154Bu), event.deviceInfoHash);
    platform.rooted = true;
    // The facts are read when an event is constructed, so a second event is needed to see the
    // changed platform; the first keeps its hash.
    DeviceInfoEvent rooted;
    EXPECT_NE(event.deviceInfoHash, rooted.deviceInfoHash);
    EXPECT_TRUE(rooted.rooted);
}

TEST(DeviceInfoEventTest, AdvertisingFormWritesTheIdentifierAlone)
{
    // This constructor computes no device hash, so the field stays 0 and Write puts out the
    // identifier and the tracking flag after the time.
    DeviceInfoEvent event(core::string("AD-1"), true);
    event.ts = 5;
    EXPECT_EQ(0u, event.deviceInfoHash);
    EXPECT_EQ(R"({"ts":5,"adsid":"AD-1","ads_tracking":true})", Written(event));
}

TEST(DeviceInfoEventTest, DescriptionKeepsItsOrderAndLeavesOutEmptyOptionals)
{
    FactsPlatform platform;
    ScopedPlatform scoped(platform);
    DeviceInfoEvent event;
    // The constructor takes only the quick facts. Without this call members such as the model
    // would still be empty.
    event.FillDetails();
    event.ts = 7;
    event.tSinceStart = 9;
    const std::string text = Written(event);
    // Values are spelled out where FactsPlatform or the test fixes them. The others depend on the
    // machine, so only their keys are checked. The opening quote keeps "flags" from matching
    // inside "gfx_flags".
    const char* const order[] = {"\"ts\":7", "\"t_since_start\":9", "\"os_ver\":\"iOS 13.0\"", "\"app_ver\":\"2.1\"",
        "\"rooted_jailbroken\":false", "\"debug_build\":", "\"device_info_hash\":", "\"model\":\"iPhone10,1\"",
        "\"device_name\":\"\"", "\"cpu\":", "\"cpu_count\":", "\"cpu_freq\":", "\"ram\":", "\"vram\":", "\"screen\":",
        "\"app_resolution\":", "\"dpi\":", "\"lang\":\"en\"", "\"sensors\":135",
        "\"flags\":", "\"app_name\":\"com.example.game\"", "\"app_install_mode\":\"adhoc\"",
        "\"app_install_store\":\"store one\"", "\"app_build_ver\":", "\"license_type\":", "\"gfx_device_id\":",
        "\"gfx_device_vendor_id\":", "\"gfx_name\":", "\"gfx_vendor\":", "\"gfx_ver\":", "\"gfx_driver\":",
        "\"gfx_shader\":", "\"gfx_api\":", "\"gfx_tex\":", "\"gfx_rt\":", "\"gfx_flags\":", "\"max_texture_size\":",
        "\"copy_texture_support\":", "\"max_cubemap_size\":", "\"render_target_count\":"};
    size_t at = 0;
    for (const char* member : order)
    {
        // Each search starts where the last member was found, so a member written too early is
        // reported as missing.
        const size_t found = text.find(member, at);
        ASSERT_NE(std::string::npos, found) << member << " in " << text;
        at = found;
    }
    // These names are searched without quotes, so a longer key containing one of them would fail
    // too.
    for (const char* absent :
        {"vr_device_name", "vr_devices", "build_tags", "ar_plugin_loaded", "ui_scale", "win8_ui_scaling", "adsid"})
        EXPECT_EQ(std::string::npos, text.find(absent)) << absent;
}

TEST(DeviceInfoEventTest, XREventWritesOnlyTheFactsTheDeviceGives)
{
    ScopedVRDevice noDevice(nullptr);
    XRDeviceInfoEvent none;
    none.ts = 1;
    EXPECT_EQ(R"({"ts":1})", Written(none));

    ActiveVRDevice device;
    // Replaces the null device for the rest of the test. Being declared after the device, it is
    // destroyed first and restores null while the device still exists.
    ScopedVRDevice scoped(&device);
    XRDeviceInfoEvent event;
    event.ts = 1;
    EXPECT_EQ(
        R"({"ts":1,"xr_device_name":"visor","xr_device_model":"v2","vr_refresh_rate":90.0,)"
        R"("vr_play_area_dimension":{"x":2.0,"y":0.0,"z":3.0},)"
        R"("vr_play_area_geometry":[{"x":1.0,"y":2.0,"z":3.0}],"vr_aspectratio":0.0,)"
        R"("vr_device_mirror_mode":0})",
        Written(event));
}

TEST(DeviceInfoEventTest, LimitNotifications)
{
    // The arguments give the reached time before the remaining time, while the JSON writes them
    // the other way round. The last argument picks the "custom" or the "event" form of the name.
    EventLimitReachedEvent reached(100, 1000, 3599000, core::string(), true);
    reached.ts = 3;
    EXPECT_EQ("customLimitReached", std::string(reached.name.c_str()));
    EXPECT_EQ(0, reached.priority);
    EXPECT_EQ(R"({"ts":3,"limit":100,"time_remaining_in_msec":3599000,"limit_reached_in_msec":1000})",
        Written(reached));
    // A name that is not empty is added as the last member; the empty one above leaves the member
    // out.
    EventLimitReachedEvent named(5, 1, 2, core::string("boss"), false);
    EXPECT_EQ("eventLimitReached", std::string(named.name.c_str()));
    EXPECT_NE(std::string::npos, Written(named).find(",\"name\":\"boss\"}"));

    EventLimitResumedEvent resumed(7, core::string("boss"), true);
    resumed.ts = 3;
    EXPECT_EQ("customLimitResumed", std::string(resumed.name.c_str()));
    EXPECT_EQ(R"({"ts":3,"dropped_events":7,"name":"boss"})", Written(resumed));
    EventLimitResumedEvent plain(1, core::string(), false);
    EXPECT_EQ("eventLimitResumed", std::string(plain.name.c_str()));
    EXPECT_EQ(std::string::npos, Written(plain).find("name"));
}

TEST(DeviceInfoStateTest, ChecksDecideByChangedFactsAndTheStoredHash)
{
    FactsPlatform platform;
    ScopedPlatform scoped(platform);
    DeviceInfoState state;
    DeviceInfoEvent first;
    // Check takes the stored hash and returns the one to store next. Whether the model was filled
    // tells if it found a change.
    const uint32_t hash = first.deviceInfoHash;
    // The first check of a run decides by the hash alone; details are filled for a change.
    EXPECT_EQ(hash, state.Check(first, 0, true));
    EXPECT_EQ("iPhone10,1", std::string(first.model.c_str()));

    // Unchanged facts: the stored hash, no details.
    DeviceInfoEvent second;
    // 1234 is not the hash of these facts, yet it comes back as it is: once the state knows the
    // facts, an unchanged set skips the hash comparison.
    EXPECT_EQ(1234u, state.Check(second, 1234, true));
    EXPECT_TRUE(second.model.empty());

    // A new application version is not a change unless versions are compared; the state takes it.
    platform.app = "2.2";
    DeviceInfoEvent uncompared;
    EXPECT_EQ(hash, state.Check(uncompared, hash, false));
    // Because the state has taken "2.2", the later check that does compare versions sees only the
    // new system version as changed.
    EXPECT_EQ("2.2", std::string(state.appVersion.c_str()));
    EXPECT_TRUE(uncompared.model.empty());

    // A changed fact whose hash equals the stored one sends nothing.
    platform.os = "iOS 14.0";
    DeviceInfoEvent same;
    EXPECT_EQ(same.deviceInfoHash, state.Check(same, same.deviceInfoHash, true));
    EXPECT_TRUE(same.model.empty());

    // A fresh state with the stored hash of the same facts: nothing filled, even on a first check.
    DeviceInfoState fresh;
    DeviceInfoEvent again;
    EXPECT_EQ(again.deviceInfoHash, fresh.Check(again, again.deviceInfoHash, true));
    EXPECT_TRUE(again.model.empty());
}

/*
 * Builds and writes the analytics events for the device, the XR hardware and the hourly limits,
 * and decides when a device description is worth sending again. A DeviceInfoEvent reads a few
 * quick facts at construction and hashes them. DeviceInfoState::Check compares those facts with
 * the ones last seen and the hash with the stored one, and has FillDetails read the remaining
 * facts only when both differ. Each Write puts the base members first and then its own, leaving
 * out optional values that hold their "nothing known" mark.
 */
#include "Modules/Analytics/CoreStats/DeviceInfoEvent.h"

#include <xxhash.h>

#include "Modules/Analytics/CoreStats/DeviceInfo.h"
#include "Runtime/Utilities/Word.h"

namespace LudexEngine::Analytics
{
    namespace
    {
        // A different seed gives other hashes for the same facts, so a hash stored by an earlier
        // run would no longer match and the description would count as changed.
        constexpr uint32_t kDeviceInfoHashSeed = 0x8F37154Bu;

        // An empty text leaves its key out, so a reader of the record must take a missing key as
        // "no value".
        void WriteIfNotEmpty(JSONWrite& writer, const core::string& value, const char* key)
        {
            if (!value.empty())
                writer.Transfer(value, key);
        }

        void WriteIfNotEmpty(JSONWrite& writer, const std::vector<core::string>& value, const char* key)
        {
            if (!value.empty())
                writer.Transfer(value, key);
        }

        // Negative zero compares equal to zero and is left out as well; a NaN compares unequal and
        // is written.
        void WriteIfNotZero(JSONWrite& writer, float value, const char* key)
        {
            if (value != 0.0f)
                writer.Transfer(value, key);
        }

        // One component other than zero is enough: (0, 0, 2.5) is written with all three numbers,
        // (0, 0, 0) is left out.
        void WriteIfNotZero(JSONWrite& writer, const Vector3f& value, const char* key)
        {
            if (value.x != 0.0f || value.y != 0.0f || value.z != 0.0f)
                writer.Transfer(value, key);
        }

        void WriteIfNotEmpty(JSONWrite& writer, const dynamic_array<Vector3f>& value, const char* key)
        {
            if (!value.empty())
                writer.Transfer(value, key);
        }
    }

    // Reads just the facts that Check compares or the hash covers, plus the AR flag; everything
    // else keeps its default until FillDetails.
    DeviceInfoEvent::DeviceInfoEvent()
        : BaseAnalyticsEvent("deviceInfo", 2)
        , osVersion(DeviceInfo::GetOperatingSystemVersion())
        , appVersion(DeviceInfo::GetApplicationVersion())
        , engineVersion(DeviceInfo::GetEngineVersion())
        , rooted(DeviceInfo::IsRootedOrJailbroken())
        , debugBuild(DeviceInfo::IsDebugBuild())
        , vrDeviceName(DeviceInfo::GetVRDeviceName())
        , vrDeviceModel(DeviceInfo::GetVRDeviceModel())
        , arPluginLoaded(DeviceInfo::IsARPluginLoaded())
    {
        // Has to follow the initialisers, since the hash reads seven of the members they set. The
        // AR flag is not among them, so a change of that flag alone gives the same hash.
        deviceInfoHash = ComputeHash();
    }

    // A non-empty identifier is what makes Write choose the short form, so callers must not pass
    // an empty one.
    DeviceInfoEvent::DeviceInfoEvent(const core::string& identifier, bool trackingEnabled)
        : BaseAnalyticsEvent("deviceInfo", 2), advertisingId(identifier), advertisingTracking(trackingEnabled)
    {
    }

    uint32_t DeviceInfoEvent::ComputeHash() const
    {
        // The parts are joined without separators, the two flags as 0 or 1. System "A",
        // application "1.2", engine "7.0", not rooted, a debug build and no VR device give
        // "A1.27.001". Changing the order or the format changes the hash of unchanged facts.
        const core::string text = FormatString("%s%s%s%d%d%s%s", osVersion.c_str(), appVersion.c_str(),
            engineVersion.c_str(), rooted ? 1 : 0, debugBuild ? 1 : 0, vrDeviceName.c_str(), vrDeviceModel.c_str());
        return XXH32(text.c_str(), text.size(), kDeviceInfoHashSeed);
    }

    // Touches none of the hashed members, so deviceInfoHash stays valid afterwards. The two UI
    // scaling members are not set here and keep what they had.
    void DeviceInfoEvent::FillDetails()
    {
        using namespace DeviceInfo;
        // AnalyticsCoreStats::CheckDevice looks at this list after the check to decide whether an
        // XR event follows.
        vrDevices = GetEnabledVRDevices();
        buildTags = GetBuildTags();
        model = GetDeviceModel();
        deviceName = GetDeviceName();
        cpu = GetProcessorType();
        cpuCount = GetProcessorCount();
        cpuFrequency = GetProcessorFrequencyMHz();
        ram = GetPhysicalMemoryMB();
        vram = GetGraphicsMemoryMB();
        screen = GetScreenSize();
        appResolution = GetApplicationResolution();
        dpi = GetScreenDPI();
        language = GetLanguageCode();
        sensors = GetSensorFlags();
        flags = GetBuildFlags();
        appName = GetApplicationIdentifier();
        appInstallMode = GetInstallMode();
        appInstallStore = GetInstallStore();
        appBuildVersion = GetBuildVersion();
        licenseType = GetLicenseType();
        gfxDeviceId = GetGraphicsDeviceId();
        gfxDeviceVendorId = GetGraphicsDeviceVendorId();
        gfxName = GetGraphicsName();
        gfxVendor = GetGraphicsVendor();
        gfxVersion = GetGraphicsVersion();
        gfxDriver = GetGraphicsDriver();
        gfxShader = GetGraphicsShaderLevel();
        gfxApi = GetGraphicsApi();
        gfxTex = GetGraphicsTextureFlags();
        gfxRt = GetGraphicsRenderTargetFlags();
        gfxFlags = GetGraphicsFlags();
        maxTextureSize = GetMaxTextureSize();
        copyTextureSupport = GetCopyTextureSupport();
        maxCubemapSize = GetMaxCubemapSize();
        renderTargetCount = GetRenderTargetCount();
    }

    void DeviceInfoEvent::Write(JSONWrite& writer) const
    {
        BaseAnalyticsEvent::Write(writer);
        // The identifier goes out without any description, so the early return below also keeps a
        // record of default values from being written.
        if (!advertisingId.empty())
        {
            writer.Transfer(advertisingId, "adsid");
            writer.Transfer(advertisingTracking, "ads_tracking");
            return;
        }
        writer.Transfer(osVersion, "os_ver");
        writer.Transfer(appVersion, "app_ver");
        writer.Transfer(rooted, "rooted_jailbroken");
        writer.Transfer(debugBuild, "debug_build");
        WriteIfNotEmpty(writer, vrDeviceName, "vr_device_name");
        WriteIfNotEmpty(writer, vrDeviceModel, "vr_device_model");
        WriteIfNotEmpty(writer, vrDevices, "vr_devices");
        WriteIfNotEmpty(writer, buildTags, "build_tags");
        // Written only when true; a missing key means no AR plugin.
        if (arPluginLoaded)
            writer.Transfer(true, "ar_plugin_loaded");
        // The same value CheckDevice keeps as the stored hash. The engine version gets no key in
        // this method and shows here only through the hash.
        writer.Transfer(deviceInfoHash, "device_info_hash");
        writer.Transfer(model, "model");
        writer.Transfer(deviceName, "device_name");
        writer.Transfer(cpu, "cpu");
        writer.Transfer(cpuCount, "cpu_count");
        writer.Transfer(cpuFrequency, "cpu_freq");
        writer.Transfer(ram, "ram");
        writer.Transfer(vram, "vram");
        writer.Transfer(screen, "screen");
        writer.Transfer(appResolution, "app_resolution");
        writer.Transfer(dpi, "dpi");
        writer.Transfer(language, "lang");
        writer.Transfer(sensors, "sensors");
        writer.Transfer(flags, "flags");
        writer.Transfer(appName, "app_name");
        writer.Transfer(appInstallMode, "app_install_mode");
        writer.Transfer(appInstallStore, "app_install_store");
        writer.Transfer(appBuildVersion, "app_build_ver");
        writer.Transfer(licenseType, "license_type");
        // Zero stands for an unknown scale and is left out.
        WriteIfNotZero(writer, uiScale, "ui_scale");
        if (win8UiScaling)
            writer.Transfer(true, "win8_ui_scaling");
        writer.Transfer(gfxDeviceId, "gfx_device_id");
        writer.Transfer(gfxDeviceVendorId, "gfx_device_vendor_id");
        writer.Transfer(gfxName, "gfx_name");
        writer.Transfer(gfxVendor, "gfx_vendor");
        writer.Transfer(gfxVersion, "gfx_ver");
        writer.Transfer(gfxDriver, "gfx_driver");
        writer.Transfer(gfxShader, "gfx_shader");
        writer.Transfer(gfxApi, "gfx_api");
        writer.Transfer(gfxTex, "gfx_tex");
        writer.Transfer(gfxRt, "gfx_rt");
        writer.Transfer(gfxFlags, "gfx_flags");
        writer.Transfer(maxTextureSize, "max_texture_size");
        writer.Transfer(copyTextureSupport, "copy_texture_support");
        writer.Transfer(maxCubemapSize, "max_cubemap_size");
        writer.Transfer(renderTargetCount, "render_target_count");
    }

    XRDeviceInfoEvent::XRDeviceInfoEvent()
        : BaseAnalyticsEvent("xrDeviceInfo", 2)
        , deviceName(DeviceInfo::GetXRDeviceName())
        , deviceModel(DeviceInfo::GetXRDeviceModel())
        , refreshRate(DeviceInfo::GetXRRefreshRate())
        , playAreaDimension(DeviceInfo::GetXRPlayAreaDimensions())
        , trackedAreaDimension(DeviceInfo::GetXRTrackedAreaDimensions())
        , renderScale(DeviceInfo::GetXRRenderScale())
        , aspectRatio(DeviceInfo::GetXRAspectRatio())
        , fieldOfView(DeviceInfo::GetXRFieldOfView())
        , userIpd(DeviceInfo::GetXRUserIPD())
        , mirrorMode(DeviceInfo::GetXRMirrorMode())
        , stereoRenderingMode(DeviceInfo::GetXRStereoRenderingMode())
    {
        // The outlines come back through an output parameter, so they are filled in the body and
        // not in the initialiser list.
        DeviceInfo::GetXRPlayAreaGeometry(playAreaGeometry);
        DeviceInfo::GetXRTrackedAreaGeometry(trackedAreaGeometry);
    }

    void XRDeviceInfoEvent::Write(JSONWrite& writer) const
    {
        BaseAnalyticsEvent::Write(writer);
        WriteIfNotEmpty(writer, deviceName, "xr_device_name");
        WriteIfNotEmpty(writer, deviceModel, "xr_device_model");
        WriteIfNotZero(writer, refreshRate, "vr_refresh_rate");
        WriteIfNotZero(writer, playAreaDimension, "vr_play_area_dimension");
        WriteIfNotZero(writer, trackedAreaDimension, "vr_tracked_area_dimension");
        WriteIfNotEmpty(writer, playAreaGeometry, "vr_play_area_geometry");
        WriteIfNotEmpty(writer, trackedAreaGeometry, "vr_tracked_area_geometry");
        WriteIfNotZero(writer, renderScale, "vr_render_scale");
        // Absent is -1 here, not 0, so a ratio of 0 is still written, unlike the other numbers of
        // this event.
        if (aspectRatio >= 0.0f)
            writer.Transfer(aspectRatio, "vr_aspectratio");
        WriteIfNotZero(writer, fieldOfView, "vr_field_of_view");
        WriteIfNotZero(writer, userIpd, "vr_user_device_ipd");
        // Mode 0 is a value of its own; only -1 means that there is no mode to report.
        if (mirrorMode != -1)
            writer.Transfer(mirrorMode, "vr_device_mirror_mode");
        if (stereoRenderingMode != -1)
            writer.Transfer(stereoRenderingMode, "stereo_rendering_mode");
    }

    // The time into the window comes before the time remaining, the reverse of the member order.
    // Both have the same type, so swapped arguments would compile unnoticed.
    EventLimitReachedEvent::EventLimitReachedEvent(uint32_t limitValue, uint64_t intoWindow, uint64_t remaining,
        const core::string& eventName, bool custom)
        : BaseAnalyticsEvent(custom ? "customLimitReached" : "eventLimitReached", 0)
        , limit(limitValue)
        , timeRemaining(remaining)
        , timeIntoWindow(intoWindow)
        , limitedName(eventName)
    {
    }

    void EventLimitReachedEvent::Write(JSONWrite& writer) const
    {
        BaseAnalyticsEvent::Write(writer);
        writer.Transfer(limit, "limit");
        writer.Transfer(timeRemaining, "time_remaining_in_msec");
        writer.Transfer(timeIntoWindow, "limit_reached_in_msec");
        // An empty name, as CheckCustomEvent passes for the shared custom limit, leaves the key
        // out.
        WriteIfNotEmpty(writer, limitedName, "name");
    }

    // The custom flag selects the event name, paired with the matching "limit reached" name above.
    EventLimitResumedEvent::EventLimitResumedEvent(uint32_t dropped, const core::string& eventName, bool custom)
        : BaseAnalyticsEvent(custom ? "customLimitResumed" : "eventLimitResumed", 0)
        , droppedEvents(dropped)
        , limitedName(eventName)
    {
    }

    void EventLimitResumedEvent::Write(JSONWrite& writer) const
    {
        BaseAnalyticsEvent::Write(writer);
        writer.Transfer(droppedEvents, "dropped_events");
        WriteIfNotEmpty(writer, limitedName, "name");
    }

    // Every fact is compared and then taken over before any return, so the state is current even
    // when the answer is the stored hash. A second check with the same facts in one run therefore
    // finds no change.
    uint32_t DeviceInfoState::Check(DeviceInfoEvent& event, uint32_t storedHash, bool compareAppVersion)
    {
        const bool osChanged = osVersion != event.osVersion;
        osVersion = event.osVersion;
        // With compareAppVersion false a new application version does not count as a change by
        // itself, but it is still recorded on the next line.
        const bool appChanged = compareAppVersion && appVersion != event.appVersion;
        appVersion = event.appVersion;
        const bool engineChanged = engineVersion != event.engineVersion;
        engineVersion = event.engineVersion;
        const bool flagsChanged = rooted != event.rooted || debugBuild != event.debugBuild;
        rooted = event.rooted;
        debugBuild = event.debugBuild;
        // On the first check of a run the state is still empty, so the facts usually differ and
        // the hash decides: stored 500 and computed 500 answer 500 without details, while computed
        // 620 goes on to fill the event and answers 620.
        if (!(osChanged || appChanged || engineChanged || flagsChanged) || event.deviceInfoHash == storedHash)
            return storedHash;
        event.FillDetails();
        return event.deviceInfoHash;
    }
}

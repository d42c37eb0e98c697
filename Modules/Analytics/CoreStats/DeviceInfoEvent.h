// The events that describe the device and the event limits: the device description (or the
// advertising identifier alone), the XR device, and the hourly limiter's two notifications; and
// the state that decides whether the device description changed.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Analytics/CoreStats/AnalyticsEvents.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace LudexEngine::Analytics
{
    class DeviceInfoEvent : public BaseAnalyticsEvent
    {
    public:
        // The quick facts and their hash; the rest stays empty until FillDetails.
        DeviceInfoEvent();
        // The advertising identifier alone: no description, hash 0.
        DeviceInfoEvent(const core::string& advertisingId, bool trackingEnabled);

        void FillDetails();
        void Write(JSONWrite& writer) const override;
        // The 32-bit hash of the quick facts.
        uint32_t ComputeHash() const;

        core::string osVersion;
        core::string appVersion;
        core::string engineVersion;
        bool rooted = false;
        bool debugBuild = false;
        core::string vrDeviceName;
        core::string vrDeviceModel;
        std::vector<core::string> vrDevices;
        std::vector<core::string> buildTags;
        bool arPluginLoaded = false;
        uint32_t deviceInfoHash = 0;
        core::string model;
        core::string deviceName;
        core::string cpu;
        uint32_t cpuCount = 0;
        uint32_t cpuFrequency = 0;
        uint32_t ram = 0;
        uint32_t vram = 0;
        core::string screen;
        core::string appResolution;
        uint32_t dpi = 0;
        core::string language;
        uint32_t sensors = 0;
        uint32_t flags = 0;
        core::string appName;
        core::string appInstallMode;
        core::string appInstallStore;
        core::string appBuildVersion;
        core::string licenseType;
        float uiScale = 0.0f;
        bool win8UiScaling = false;
        int32_t gfxDeviceId = 0;
        int32_t gfxDeviceVendorId = 0;
        core::string gfxName;
        core::string gfxVendor;
        core::string gfxVersion;
        core::string gfxDriver;
        uint32_t gfxShader = 0;
        uint32_t gfxApi = 0;
        uint32_t gfxTex = 0;
        uint32_t gfxRt = 0;
        uint32_t gfxFlags = 0;
        int32_t maxTextureSize = 0;
        uint32_t copyTextureSupport = 0;
        int32_t maxCubemapSize = 0;
        int32_t renderTargetCount = 0;
        core::string advertisingId;
        bool advertisingTracking = false;
    };

    class XRDeviceInfoEvent : public BaseAnalyticsEvent
    {
    public:
        // Takes every XR fact of the active device.
        XRDeviceInfoEvent();
        void Write(JSONWrite& writer) const override;

        core::string deviceName;
        core::string deviceModel;
        float refreshRate = 0.0f;
        Vector3f playAreaDimension = Vector3f::zero;
        Vector3f trackedAreaDimension = Vector3f::zero;
        dynamic_array<Vector3f> playAreaGeometry;
        dynamic_array<Vector3f> trackedAreaGeometry;
        float renderScale = 0.0f;
        float aspectRatio = -1.0f;
        float fieldOfView = 0.0f;
        float userIpd = 0.0f;
        int32_t mirrorMode = -1;
        int32_t stereoRenderingMode = -1;
    };

    class EventLimitReachedEvent : public BaseAnalyticsEvent
    {
    public:
        EventLimitReachedEvent(uint32_t limit, uint64_t timeIntoWindow, uint64_t timeRemaining,
            const core::string& eventName, bool custom);
        void Write(JSONWrite& writer) const override;

        uint32_t limit;
        uint64_t timeRemaining;
        uint64_t timeIntoWindow;
        core::string limitedName;
    };

    class EventLimitResumedEvent : public BaseAnalyticsEvent
    {
    public:
        EventLimitResumedEvent(uint32_t droppedEvents, const core::string& eventName, bool custom);
        void Write(JSONWrite& writer) const override;

        uint32_t droppedEvents;
        core::string limitedName;
    };

    // The quick facts last seen in this run.
    struct DeviceInfoState
    {
        core::string osVersion;
        core::string appVersion;
        core::string engineVersion;
        bool rooted = false;
        bool debugBuild = false;

        // Takes the event's facts. Answers the stored hash when nothing changed or the hashes are
        // equal; otherwise fills the event's details and answers its hash.
        uint32_t Check(DeviceInfoEvent& event, uint32_t storedHash, bool compareAppVersion);
    };
}

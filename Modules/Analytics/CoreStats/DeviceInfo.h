// The facts the device-information events, the session service and transactions describe the
// device, the build and the graphics hardware with. Each function reads its source on every call,
// in the form the events write; none caches.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

struct GraphicsCaps;

namespace LudexEngine::Analytics::DeviceInfo
{
    core::string GetOperatingSystemVersion();
    core::string GetApplicationVersion();
    // The engine version of the build settings; empty without them.
    core::string GetEngineVersion();
    bool IsRootedOrJailbroken();
    bool IsDebugBuild();
    core::string GetDeviceModel();
    core::string GetDeviceName();
    core::string GetProcessorType();
    uint32_t GetProcessorCount();
    uint32_t GetProcessorFrequencyMHz();
    uint32_t GetPhysicalMemoryMB();
    uint32_t GetGraphicsMemoryMB();
    // "%u x %u" of the current screen and of the application window; "0 x 0" without a screen.
    core::string GetScreenSize();
    core::string GetApplicationResolution();
    uint32_t GetScreenDPI();
    core::string GetLanguageCode();
    uint32_t GetSensorFlags();
    uint32_t GetBuildFlags();
    core::string GetApplicationIdentifier();
    core::string GetInstallMode();
    core::string GetInstallStore();
    core::string GetBuildVersion();
    core::string GetLicenseType();
    std::vector<core::string> GetEnabledVRDevices();
    std::vector<core::string> GetBuildTags();
    bool IsARPluginLoaded();
    core::string GetVRDeviceName();
    core::string GetVRDeviceModel();
    core::string GetGraphicsName();
    core::string GetGraphicsVendor();
    core::string GetGraphicsDriver();
    core::string GetGraphicsVersion();
    int32_t GetGraphicsDeviceId();
    int32_t GetGraphicsDeviceVendorId();
    uint32_t GetGraphicsShaderLevel();
    uint32_t GetGraphicsApi();
    uint32_t GetGraphicsTextureFlags();
    uint32_t GetGraphicsRenderTargetFlags();
    uint32_t GetGraphicsFlags();
    int32_t GetMaxTextureSize();
    uint32_t GetCopyTextureSupport();
    int32_t GetMaxCubemapSize();
    int32_t GetRenderTargetCount();

    // The XR facts of the active VR device; without one a text is empty, a number 0, the aspect
    // ratio -1 and an integer -1.
    core::string GetXRDeviceName();
    core::string GetXRDeviceModel();
    float GetXRRefreshRate();
    Vector3f GetXRPlayAreaDimensions();
    Vector3f GetXRTrackedAreaDimensions();
    void GetXRPlayAreaGeometry(dynamic_array<Vector3f>& points);
    void GetXRTrackedAreaGeometry(dynamic_array<Vector3f>& points);
    float GetXRRenderScale();
    float GetXRAspectRatio();
    float GetXRFieldOfView();
    float GetXRUserIPD();
    int32_t GetXRMirrorMode();
    int32_t GetXRStereoRenderingMode();

    // The pure rules behind the facts above.
    // The version text without the driver text: found at position 2 or later, it goes together with
    // the character before it.
    core::string VersionWithoutDriver(const core::string& version, const core::string& driver);
    // "store", "dev_release", "adhoc", "enterprise", "editor" for 1 to 5; empty otherwise.
    const char* InstallModeName(int mode);
    const char* LicenseTypeName(bool firstEdition, bool secondEdition);
    // "" beyond the 42 languages.
    const char* LanguageCodeForIndex(int language);
    uint32_t TextureFlagsFromCaps(const GraphicsCaps& caps);
    uint32_t RenderTargetFlagsFromCaps(const GraphicsCaps& caps);
}

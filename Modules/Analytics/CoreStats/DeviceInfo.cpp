#include "Modules/Analytics/CoreStats/DeviceInfo.h"

#include <cstdio>

#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsRules.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Runtime/VR/VRDevice.h"

namespace LudexEngine::Analytics::DeviceInfo
{
    namespace
    {
        core::string FromText(const char* text)
        {
            return core::string(text != nullptr ? text : "");
        }

        core::string SizeText(int32_t width, int32_t height)
        {
            char text[48];
            std::snprintf(text, sizeof(text), "%u x %u", uint32_t(width), uint32_t(height));
            return core::string(text);
        }

        // The active VR device, or null.
        IVRDevice* ActiveVRDevice()
        {
            IVRDevice& device = GetVRDevice();
            return device.IsActive() ? &device : nullptr;
        }
    }

    core::string VersionWithoutDriver(const core::string& version, const core::string& driver)
    {
        if (driver.empty())
            return version;
        const size_t at = version.find(driver.c_str());
        if (at == core::string::npos || at < 2)
            return version;
        core::string result = version;
        result.erase(at - 1, driver.size() + 1);
        return result;
    }

    const char* InstallModeName(int mode)
    {
        static const char* const kNames[] = {"store", "dev_release", "adhoc", "enterprise", "editor"};
        return mode >= 1 && mode <= 5 ? kNames[mode - 1] : "";
    }

    const char* LicenseTypeName(bool firstEdition, bool secondEdition)
    {
        if (firstEdition)
            return secondEdition ? "studio" : "professional";
        return secondEdition ? "team" : "standard";
    }

    const char* LanguageCodeForIndex(int language)
    {
        static const char* const kCodes[42] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et",
            "fo", "fi", "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro",
            "ru", "sh", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi", "zh", "zh"};
        return language >= 0 && language < 42 ? kCodes[language] : "";
    }

    uint32_t TextureFlagsFromCaps(const GraphicsCaps& caps)
    {
        static const GraphicsFormat kFormats[] = {101, 113, 118, 124, 136, 52, 48, 49};
        static const uint32_t kBits[] = {1, 2, 3, 5, 6, 7, 8, 9};
        uint32_t flags = (1u << 0) | (1u << 4);
        for (size_t i = 0; i < sizeof(kFormats) / sizeof(kFormats[0]); ++i)
        {
            if (caps.IsFormatSupported(kFormats[i], kUsageSample))
                flags |= 1u << kBits[i];
        }
        return flags;
    }

    uint32_t RenderTargetFlagsFromCaps(const GraphicsCaps& caps)
    {
        static const GraphicsFormat kFormats[] = {142, 143, 48, 52, 75, 49, 46};
        uint32_t flags = 1u;
        for (size_t i = 0; i < sizeof(kFormats) / sizeof(kFormats[0]); ++i)
        {
            if (caps.IsFormatSupported(kFormats[i], kUsageRender))
                flags |= 1u << (i + 1);
        }
        if (caps.hasMultisampledRenderToTexture)
            flags |= 1u << 8;
        return flags;
    }

    core::string GetOperatingSystemVersion()
    {
        return GetApplicationPlatform().GetOperatingSystem();
    }
    core::string GetApplicationVersion()
    {
        return GetApplicationPlatform().GetApplicationVersion();
    }

    core::string GetEngineVersion()
    {
        BuildSettings* build = GetBuildSettings();
        return build != nullptr ? build->GetVersion() : core::string();
    }

    bool IsRootedOrJailbroken()
    {
        return GetApplicationPlatform().IsSandboxBroken();
    }

    bool IsDebugBuild()
    {
        BuildSettings* build = GetBuildSettings();
        return build != nullptr && build->isDebugBuild;
    }

    core::string GetDeviceModel()
    {
        return FromText(GetApplicationPlatform().GetDeviceModel());
    }
    core::string GetDeviceName()
    {
        return FromText(GetApplicationPlatform().GetDeviceName());
    }
    core::string GetProcessorType()
    {
        return GetApplicationPlatform().GetProcessorType();
    }
    uint32_t GetProcessorCount()
    {
        return uint32_t(SystemInfo::GetProcessorCount());
    }
    uint32_t GetProcessorFrequencyMHz()
    {
        return uint32_t(GetApplicationPlatform().GetProcessorFrequencyMHz());
    }
    uint32_t GetPhysicalMemoryMB()
    {
        return uint32_t(SystemInfo::GetPhysicalMemoryMB());
    }
    uint32_t GetGraphicsMemoryMB()
    {
        return uint32_t(GetGraphicsCaps().videoMemoryMB);
    }

    core::string GetScreenSize()
    {
        ScreenManager& screen = GetScreenManager();
        if (!screen.IsRegistered())
            return SizeText(0, 0);
        const Resolution current = screen.GetCurrentResolution();
        return SizeText(current.width, current.height);
    }

    core::string GetApplicationResolution()
    {
        return SizeText(GetScreenManager().GetWidth(), GetScreenManager().GetHeight());
    }

    uint32_t GetScreenDPI()
    {
        return uint32_t(GetScreenManager().GetDPI());
    }

    core::string GetLanguageCode()
    {
        return core::string(LanguageCodeForIndex(GetApplicationPlatform().GetSystemLanguage()));
    }

    uint32_t GetSensorFlags()
    {
        ApplicationPlatform& platform = GetApplicationPlatform();
        uint32_t flags = (1u << 1) | (1u << 2);
        if (platform.QuerySensor(0))
            flags |= 1u;
        for (int i = 1; i <= 4; ++i)
        {
            if (platform.QuerySensor(i))
                flags |= 1u << (i + 3);
        }
        return flags;
    }

    // Bits 0 and 1 the edition flags, 2 and 3 instancing and shadows of the graphics capabilities,
    // 6, 11, 30 and 31 always set.
    uint32_t GetBuildFlags()
    {
        uint32_t flags = (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31);
        if (BuildSettings* build = GetBuildSettings())
        {
            flags |= build->HasFirstEditionFlag() ? 1u : 0u;
            flags |= build->HasSecondEditionFlag() ? 2u : 0u;
        }
        const GraphicsCaps& caps = GetGraphicsCaps();
        flags |= caps.hasInstancing ? 4u : 0u;
        flags |= caps.supportsShadows ? 8u : 0u;
        return flags;
    }

    core::string GetApplicationIdentifier()
    {
        return GetApplicationPlatform().GetApplicationIdentifier();
    }
    core::string GetInstallMode()
    {
        return core::string(InstallModeName(GetApplicationPlatform().GetInstallMode()));
    }
    core::string GetInstallStore()
    {
        return GetApplicationPlatform().GetInstallerName();
    }

    core::string GetBuildVersion()
    {
        BuildSettings* build = GetBuildSettings();
        return build != nullptr ? build->GetVersion() : core::string();
    }

    core::string GetLicenseType()
    {
        BuildSettings* build = GetBuildSettings();
        if (build == nullptr)
            return core::string(LicenseTypeName(false, false));
        return core::string(LicenseTypeName(build->HasFirstEditionFlag(), build->HasSecondEditionFlag()));
    }

    std::vector<core::string> GetEnabledVRDevices()
    {
        BuildSettings* build = GetBuildSettings();
        return build != nullptr ? build->GetEnabledVRDevices() : std::vector<core::string>();
    }

    std::vector<core::string> GetBuildTags()
    {
        BuildSettings* build = GetBuildSettings();
        return build != nullptr ? build->GetBuildTags() : std::vector<core::string>();
    }

    bool IsARPluginLoaded()
    {
        return GetApplicationPlatform().IsARPluginLoaded();
    }

    core::string GetVRDeviceName()
    {
        IVRDevice* device = ActiveVRDevice();
        return device != nullptr ? device->GetDeviceName() : core::string();
    }

    core::string GetVRDeviceModel()
    {
        IVRDevice* device = ActiveVRDevice();
        return device != nullptr ? device->GetDeviceModel() : core::string();
    }

    core::string GetGraphicsName()
    {
        return GetGraphicsCaps().rendererString;
    }
    core::string GetGraphicsVendor()
    {
        return GetGraphicsCaps().vendorString;
    }
    core::string GetGraphicsDriver()
    {
        return GetGraphicsCaps().driverVersionString;
    }

    core::string GetGraphicsVersion()
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        return VersionWithoutDriver(caps.versionString, caps.driverVersionString);
    }

    int32_t GetGraphicsDeviceId()
    {
        return GetGraphicsCaps().rendererID;
    }
    int32_t GetGraphicsDeviceVendorId()
    {
        return GetGraphicsCaps().vendorID;
    }
    uint32_t GetGraphicsShaderLevel()
    {
        return uint32_t(::GetGraphicsShaderLevel(GetGraphicsCaps().shaderCaps));
    }

    uint32_t GetGraphicsApi()
    {
        return IsNullRealGfxDevice() ? 0 : uint32_t(GetRealGfxDevice().GetRenderer());
    }

    uint32_t GetGraphicsTextureFlags()
    {
        return TextureFlagsFromCaps(GetGraphicsCaps());
    }
    uint32_t GetGraphicsRenderTargetFlags()
    {
        return RenderTargetFlagsFromCaps(GetGraphicsCaps());
    }

    // Bit by bit: sRGB textures, 3D textures, compute, instancing, shadows, depth textures, MSAA,
    // sparse textures, then the build's dynamic batching and soft shadows.
    uint32_t GetGraphicsFlags()
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        const bool bits[] = {caps.hasSRGBTextures, caps.has3DTextures, caps.hasComputeLevel, caps.hasInstancing,
            caps.supportsShadows, caps.hasDepthTextures, caps.hasMSAA, caps.hasSparseTextures};
        uint32_t flags = 0;
        for (size_t i = 0; i < sizeof(bits) / sizeof(bits[0]); ++i)
            flags |= bits[i] ? 1u << i : 0u;
        if (BuildSettings* build = GetBuildSettings())
        {
            flags |= build->enableDynamicBatching ? 1u << 8 : 0u;
            flags |= build->hasSoftShadows ? 1u << 9 : 0u;
        }
        return flags;
    }

    int32_t GetMaxTextureSize()
    {
        return GetGraphicsCaps().maxTextureSize;
    }
    uint32_t GetCopyTextureSupport()
    {
        return uint32_t(GetGraphicsCaps().copyTextureSupport);
    }
    int32_t GetMaxCubemapSize()
    {
        return GetGraphicsCaps().maxCubeMapSize;
    }
    int32_t GetRenderTargetCount()
    {
        return GetGraphicsCaps().maxMRTs;
    }

    core::string GetXRDeviceName()
    {
        return GetVRDeviceName();
    }
    core::string GetXRDeviceModel()
    {
        return GetVRDeviceModel();
    }

    float GetXRRefreshRate()
    {
        IVRDevice* device = ActiveVRDevice();
        return device != nullptr ? device->GetRefreshRate() : 0.0f;
    }

    Vector3f GetXRPlayAreaDimensions()
    {
        IVRDevice* device = ActiveVRDevice();
        return device != nullptr ? device->GetPlayAreaDimensions() : Vector3f::zero;
    }

    Vector3f GetXRTrackedAreaDimensions()
    {
        IVRDevice* device = ActiveVRDevice();
        return device != nullptr ? device->GetTrackedAreaDimensions() : Vector3f::zero;
    }

    void GetXRPlayAreaGeometry(dynamic_array<Vector3f>& points)
    {
        points.clear();
        if (IVRDevice* device = ActiveVRDevice())
            device->GetPlayAreaGeometry(points);
    }

    void GetXRTrackedAreaGeometry(dynamic_array<Vector3f>& points)
    {
        points.clear();
        if (IVRDevice* device = ActiveVRDevice())
            device->GetTrackedAreaGeometry(points);
    }

    float GetXRRenderScale()
    {
        IVRDevice* device = ActiveVRDevice();
        return device != nullptr ? device->GetRenderScale() : 0.0f;
    }

    float GetXRAspectRatio()
    {
        IVRDevice* device = ActiveVRDevice();
        return device != nullptr ? device->GetAspectRatio() : -1.0f;
    }

    float GetXRFieldOfView()
    {
        IVRDevice* device = ActiveVRDevice();
        return device != nullptr ? device->GetFieldOfView() : 0.0f;
    }

    float GetXRUserIPD()
    {
        IVRDevice* device = ActiveVRDevice();
        return device != nullptr ? device->GetUserIPD() : 0.0f;
    }

    int32_t GetXRMirrorMode()
    {
        IVRDevice* device = ActiveVRDevice();
        return device != nullptr ? device->GetMirrorMode() : -1;
    }

    int32_t GetXRStereoRenderingMode()
    {
        IVRDevice* device = ActiveVRDevice();
        return device != nullptr ? device->GetStereoRenderingMode() : -1;
    }
}

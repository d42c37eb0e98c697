// The internal calls of LudexEngine.SystemInfo: device answers from the platform layer, graphics
// answers from the capabilities the graphics device filled when it started.
#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsRules.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace SystemInfo_Bindings
{
    // Zero-terminated device text: null stays null.
    ScriptingStringPtr DeviceText(const char* text)
    {
        // The null test comes before NewString, so a platform that gives no name reaches scripts
        // as a null string, which they can tell apart from an empty one.
        return text != nullptr ? ScriptingApi::NewString(text) : nullptr;
    }
    // Passes the stored length along with the characters, so nothing depends on finding a
    // terminating zero. Unlike DeviceText it needs no null branch: a core::string holds text in
    // every state, if only of length 0.
    ScriptingStringPtr CapsText(const core::string& text)
    {
        return ScriptingApi::NewStringWithLength(text.c_str(), int32_t(text.size()));
    }

    ScriptingStringPtr GetOperatingSystem()
    {
        // If the platform returns its text by value, the temporary lives until the end of this
        // full expression, so the characters stay valid while CapsText builds the script string.
        return CapsText(GetApplicationPlatform().GetOperatingSystem());
    }
    int32_t GetOperatingSystemFamily()
    {
        // A fixed answer that never asks the platform, so it is the same with or without one
        // installed.
        return 0;
    }
    ScriptingStringPtr GetProcessorType()
    {
        return CapsText(GetApplicationPlatform().GetProcessorType());
    }
    int32_t GetProcessorFrequencyMHz()
    {
        return GetApplicationPlatform().GetProcessorFrequencyMHz();
    }
    int32_t GetProcessorCount()
    {
        // Comes from the runtime's own SystemInfo utility, as the memory size does, not from the
        // replaceable platform object. An installed platform therefore cannot change either
        // number.
        return SystemInfo::GetProcessorCount();
    }
    int32_t GetPhysicalMemoryMB()
    {
        return SystemInfo::GetPhysicalMemoryMB();
    }
    ScriptingStringPtr GetDeviceUniqueIdentifier()
    {
        return DeviceText(GetApplicationPlatform().GetDeviceUniqueIdentifier());
    }
    ScriptingStringPtr GetDeviceName()
    {
        return DeviceText(GetApplicationPlatform().GetDeviceName());
    }
    ScriptingStringPtr GetDeviceModel()
    {
        return DeviceText(GetApplicationPlatform().GetDeviceModel());
    }
    // Handheld.
    int32_t GetDeviceType()
    {
        return 1;
    }
    int32_t GetGraphicsMemorySize()
    {
        // The cast drops any fraction: 1024.5 megabytes would reach scripts as 1024.
        return int32_t(GetGraphicsCaps().videoMemoryMB);
    }
    ScriptingStringPtr GetGraphicsDeviceName()
    {
        return CapsText(GetGraphicsCaps().rendererString);
    }
    ScriptingStringPtr GetGraphicsDeviceVendor()
    {
        return CapsText(GetGraphicsCaps().vendorString);
    }
    int32_t GetGraphicsDeviceID()
    {
        return GetGraphicsCaps().rendererID;
    }
    int32_t GetGraphicsDeviceVendorID()
    {
        return GetGraphicsCaps().vendorID;
    }
    // The null renderer while no device runs.
    int32_t GetGraphicsDeviceType()
    {
        // The null test has to come first, because the other branch calls a method on the real
        // device.
        return IsNullRealGfxDevice() ? int32_t(kGfxRendererNull) : int32_t(GetRealGfxDevice().GetRenderer());
    }
    ScriptingStringPtr GetGraphicsDeviceVersion()
    {
        return CapsText(GetGraphicsCaps().versionString);
    }
    int32_t GetGraphicsShaderLevel()
    {
        // The leading :: is required. Without it the name would find this parameterless binding
        // instead of the global function that turns the shader capabilities into a level.
        return ::GetGraphicsShaderLevel(GetGraphicsCaps().shaderCaps);
    }
    int32_t GetCopyTextureSupport()
    {
        return GetGraphicsCaps().copyTextureSupport;
    }
    int32_t SupportedRenderTargetCount()
    {
        return GetGraphicsCaps().maxMRTs;
    }
    int32_t GetMaxTextureSize()
    {
        return GetGraphicsCaps().maxTextureSize;
    }

    // Sampling support; compressed and float formats count only exactly, others may fall back.
    uint8_t SupportsTextureFormatNative(int32_t textureFormat)
    {
        // The format table's linear entry: crunched formats sample as the format they decrunch to.
        const GraphicsFormat format = GetTextureGraphicsFormat(textureFormat, false);
        // A texture format without a graphics format ends here as unsupported, before the
        // descriptor lookup.
        if (format == kGraphicsFormatNone)
            return 0;
        const uint32_t flags = GetGraphicsFormatDesc(format).flags;
        // The mode is 1 only when both flags are clear. RGBA8 UNorm is neither compressed nor
        // float, so it asks with 1 and a fallback may count; an ETC format has the compressed
        // flag, so it asks with 0.
        const int mode = (flags & (kFormatPropertyCompressed | kFormatPropertyFloat)) == 0 ? 1 : 0;
        return GetGraphicsCaps().IsFormatSupported(format, 0, mode) ? 1 : 0;
    }

    uint8_t IsFormatSupported(int32_t format, int32_t usage)
    {
        // Keeps the format inside the table, from 1 to kGraphicsFormatCount - 1. The usage is
        // tested while still signed, since the cast below would turn -1 into 4294967295.
        if (format <= 0 || format >= int32_t(kGraphicsFormatCount) || usage < 0)
            return 0;
        return GetGraphicsCaps().IsFormatSupportedForScripts(GraphicsFormat(format), uint32_t(usage)) ? 1 : 0;
    }
    int32_t GetCompatibleFormat(int32_t format, int32_t usage)
    {
        // The same bounds as in IsFormatSupported; here the 0 is itself a format value, meaning
        // that no compatible format was found for such input.
        if (format <= 0 || format >= int32_t(kGraphicsFormatCount) || usage < 0)
            return 0;
        return int32_t(GetGraphicsCaps().GetCompatibleFormat(GraphicsFormat(format), uint32_t(usage)));
    }
    // The device's default format of the kind: 0 LDR colour, 1 HDR colour, 2 depth-stencil, 3 depth, 4 YUV.
    int32_t GetGraphicsFormat(int32_t defaultFormat)
    {
        return int32_t(GetGraphicsCaps().GetDefaultFormat(defaultFormat));
    }
}

// One argument supplies both the script-side member name and the C++ function, so a function in
// the namespace above must be spelled exactly like the managed member it serves. A new binding
// needs its own line below, or scripts cannot resolve it.
#define LUDEX_SYSTEMINFO_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_SystemInfo, member, &SystemInfo_Bindings::member)
LUDEX_SYSTEMINFO_BINDING(GetOperatingSystem)
LUDEX_SYSTEMINFO_BINDING(IsFormatSupported)
LUDEX_SYSTEMINFO_BINDING(GetCompatibleFormat)
LUDEX_SYSTEMINFO_BINDING(GetGraphicsFormat)
LUDEX_SYSTEMINFO_BINDING(GetOperatingSystemFamily)
LUDEX_SYSTEMINFO_BINDING(GetProcessorType)
LUDEX_SYSTEMINFO_BINDING(GetProcessorFrequencyMHz)
LUDEX_SYSTEMINFO_BINDING(GetProcessorCount)
LUDEX_SYSTEMINFO_BINDING(GetPhysicalMemoryMB)
LUDEX_SYSTEMINFO_BINDING(GetDeviceUniqueIdentifier)
LUDEX_SYSTEMINFO_BINDING(GetDeviceName)
LUDEX_SYSTEMINFO_BINDING(GetDeviceModel)
LUDEX_SYSTEMINFO_BINDING(GetDeviceType)
LUDEX_SYSTEMINFO_BINDING(GetGraphicsMemorySize)
LUDEX_SYSTEMINFO_BINDING(GetGraphicsDeviceName)
LUDEX_SYSTEMINFO_BINDING(GetGraphicsDeviceVendor)
LUDEX_SYSTEMINFO_BINDING(GetGraphicsDeviceID)
LUDEX_SYSTEMINFO_BINDING(GetGraphicsDeviceVendorID)
LUDEX_SYSTEMINFO_BINDING(GetGraphicsDeviceType)
LUDEX_SYSTEMINFO_BINDING(GetGraphicsDeviceVersion)
LUDEX_SYSTEMINFO_BINDING(GetGraphicsShaderLevel)
LUDEX_SYSTEMINFO_BINDING(GetCopyTextureSupport)
LUDEX_SYSTEMINFO_BINDING(SupportedRenderTargetCount)
LUDEX_SYSTEMINFO_BINDING(SupportsTextureFormatNative)
LUDEX_SYSTEMINFO_BINDING(GetMaxTextureSize)
#undef LUDEX_SYSTEMINFO_BINDING

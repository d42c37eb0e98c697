#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Utilities/RuntimeStatic.h"

GraphicsCaps::GraphicsCaps()
{
    std::fill(std::begin(formatUsage), std::end(formatUsage), 0x422u);
}

namespace
{
    // A usage past the mask's 32 bits is never supported (a script may ask for any number).
    bool HasUsage(uint32_t mask, uint32_t usage)
    {
        // The range test has to come first: shifting a 32-bit value by 32 or more is undefined in
        // C++.
        return usage < 32 && ((mask >> usage) & 1) != 0;
    }
}

namespace
{
    // Made on the first call even when that comes from another file's static initialiser; the cleanup
    // pass destroys it (and its texts) at shutdown.
    RuntimeStatic<GraphicsCaps, true>& GraphicsCapsStatic()
    {
        static RuntimeStatic<GraphicsCaps, true> s_Caps(kMemGfxDevice, 16, "Rendering", "GraphicsCaps");
        return s_Caps;
    }
    // Registers the record for the start-up and shutdown passes.
    RuntimeStatic<GraphicsCaps, true>& s_CapsRegistration = GraphicsCapsStatic();
}

GraphicsCaps& GetGraphicsCaps()
{
    return *GraphicsCapsStatic().Get();
}

bool GraphicsCaps::IsFormatSupported(GraphicsFormat format, uint32_t usage, int mode) const
{
    if (format == kGraphicsFormatNone || !IsValidGraphicsFormat(format))
        return false;
    if (HasUsage(formatUsage[format], usage))
        return true;
    // FindCompatibleFormat tests the starting format again, which has just failed, so a hit here
    // is a different format further down the chain.
    return mode == 1 && FindCompatibleFormat(format, usage) != kGraphicsFormatNone;
}

GraphicsFormat GraphicsCaps::FindCompatibleFormat(GraphicsFormat format, uint32_t usage) const
{
    // An invalid format becomes 0, which skips the loop and gives the "none" answer without
    // indexing the tables.
    GraphicsFormat current = IsValidGraphicsFormat(format) ? format : kGraphicsFormatNone;
    // A bounded walk: a chain that loops without returning to its start ends too.
    for (uint32_t step = 0; current != kGraphicsFormatNone && step < kGraphicsFormatCount; ++step)
    {
        if (HasUsage(formatUsage[current], usage))
            return current;
        const GraphicsFormat next = static_cast<GraphicsFormat>(GetGraphicsFormatDesc(current).fallbackFormat);
        // An entry that falls back to itself, or a chain that leads back to the requested format,
        // has nothing new to offer.
        if (next == current || next == format)
            return kGraphicsFormatNone;
        current = next;
    }
    return kGraphicsFormatNone;
}

namespace
{
    constexpr GraphicsFormat kSetPixels32Formats[] = {1, 3, 4, 5, 7, 8, 54, 56, 57, 58, 59, 87, 88};
    constexpr GraphicsFormat kSetPixelsFormats[] = {1, 2, 3, 4, 5, 6, 7, 8, 21, 54, 87, 88, 66, 69, 45, 46, 48, 49, 50,
        52, 89, 73};
    constexpr GraphicsFormat kReadPixelsFormats[] = {2, 3, 4, 6, 7, 8, 87, 88, 45, 21, 48, 52, 89};

    template<size_t N>
    bool InFormatList(const GraphicsFormat (&list)[N], GraphicsFormat format)
    {
        return std::find(list, list + N, format) != list + N;
    }

    // The number kinds a format's flags make up: UNorm, SNorm, UInt and SInt (a float format is none
    // of them, whatever its sign).
    uint32_t NumberKinds(uint32_t flags)
    {
        const bool normalized = (flags & kFormatPropertyNormalized) != 0;
        const bool integer = (flags & kFormatPropertyInteger) != 0;
        const bool isUnsigned = (flags & kFormatPropertyUnsigned) != 0;
        const bool isSigned = (flags & kFormatPropertySigned) != 0;
        // One bit per kind: normalized and unsigned gives 1, integer and signed gives 8. A signed
        // float sets neither the normalized nor the integer flag and gives 0, so SameLayout has to
        // compare the float flag separately.
        return (normalized && isUnsigned ? 1u : 0u) | (normalized && isSigned ? 2u : 0u) |
            (integer && isUnsigned ? 4u : 0u) | (integer && isSigned ? 8u : 0u);
    }

    // The properties a stand-in format must share with the requested one.
    bool SameLayout(const GraphicsFormatDesc& a, const GraphicsFormatDesc& b)
    {
        // sRGB is left out of the comparison on purpose of the caller's own check:
        // GetCompatibleFormat decides which way an sRGB mismatch is acceptable.
        constexpr uint32_t kCompared = kFormatPropertyDepth | kFormatPropertyStencil | kFormatPropertyFloat |
            kFormatPropertyLowPrecisionAlpha;
        return a.colorComponents == b.colorComponents && a.alphaComponents == b.alphaComponents &&
            a.blockSize == b.blockSize && (a.flags & kCompared) == (b.flags & kCompared) &&
            NumberKinds(a.flags) == NumberKinds(b.flags);
    }
}

bool IsSetPixels32Format(GraphicsFormat format)
{
    return InFormatList(kSetPixels32Formats, format);
}

bool IsSetPixelsFormat(GraphicsFormat format)
{
    return InFormatList(kSetPixelsFormats, format);
}

bool IsGetPixelsFormat(GraphicsFormat format)
{
    return IsSetPixelsFormat(format) || IsCompressedFormat(format);
}

bool IsReadPixelsFormat(GraphicsFormat format, bool readB5G6R5)
{
    return InFormatList(kReadPixelsFormats, format) || (readB5G6R5 && format == 69);
}

bool GraphicsCaps::IsFormatSupportedForScripts(GraphicsFormat format, uint32_t usage) const
{
    if (format == kGraphicsFormatNone || !IsValidGraphicsFormat(format))
        return false;
    const bool own = HasUsage(formatUsage[format], usage);
    // The extra conditions below cover only usages under 15; a higher one is answered by its mask
    // bit alone, and from 32 up that is false.
    if (usage >= 15)
        return own;
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    switch (usage)
    {
        case 4:
        case 5:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
            // The usage's own bit is not enough; the format must be renderable too. With the
            // starting mask 0x422, usage 5 has its bit set but bit 4 is clear, so
            // IsFormatSupported says yes while this says no.
            return own && ((formatUsage[format] >> kUsageRender) & 1) &&
                (d.renderTextureFormat != 29 || renderWithoutRenderTextureFormat);
        case 0:
        case 1:
        // These need the plain sampling bit as well as their own, so usage 1 is refused under a
        // mask of 0x422, where bit 0 is clear.
        case 2: return own && ((formatUsage[format] >> kUsageSample) & 1) && d.textureFormat != 0;
        default: return own;
    }
}

GraphicsFormat GraphicsCaps::GetCompatibleFormat(GraphicsFormat format, uint32_t usage) const
{
    if (IsFormatSupportedForScripts(format, usage))
        return format;
    const GraphicsFormatDesc& wanted = GetGraphicsFormatDesc(format);
    if (format != kGraphicsFormatNone && IsValidGraphicsFormat(format) && !IsCompressedFormat(format))
    {
        // The scan runs upwards, so the lowest-numbered match wins. Format 0 is never picked,
        // since the support test rejects it.
        for (GraphicsFormat g = 0; g < kGraphicsFormatCount; ++g)
        {
            if (!IsFormatSupportedForScripts(g, usage) || !SameLayout(wanted, GetGraphicsFormatDesc(g)))
                continue;
            if (IsSRGBFormat(g) && !IsSRGBFormat(format))
                continue;
            return g;
        }
    }
    const GraphicsFormat chained = FindCompatibleFormat(format, usage);
    // The chain walk looks at the usage bit alone, so its answer must still pass the stricter
    // script rules; 0 fails them and stays 0.
    return IsFormatSupportedForScripts(chained, usage) ? chained : kGraphicsFormatNone;
}

core::string GraphicsCaps::GetUnsupportedMessage(int rendererKind, bool linearColorSpace) const
{
    char text[512];
    const char* renderer = rendererString.c_str();
    if (!linearRenderingSupported && rendererKind != 4 && linearColorSpace)
    {
        std::snprintf(text, sizeof(text), "Your GPU (%s) or driver doesn't support linear rendering", renderer);
        return text;
    }
    // Packs the version for comparison, 3.1 becoming 31; this relies on a single-digit minor
    // version.
    const int v = driverVersionMajor * 10 + driverVersionMinor;
    // Stays null when the driver is new enough. For example, level 3 with a 3.0 driver compares 30
    // with 31 and asks for OpenGL ES 3.1, while a 3.2 driver gives 32 and no message.
    const char* required = nullptr;
    if (rendererKind == 8 || rendererKind == 11)
    {
        switch (requestedGLESLevel)
        {
            case 1: required = v < 20 ? "OpenGL ES 2.0" : nullptr; break;
            case 2:
                // A version of 0.0 gets its own text, since quoting it as the supported version
                // would tell the user nothing.
                if (v == 0)
                {
                    std::snprintf(text, sizeof(text), "Your GPU (%s) or driver doesn't support OpenGL ES 3", renderer);
                    return text;
                }
                required = v < 30 ? "OpenGL ES 3.0" : nullptr;
                break;
            case 3:
            case 4: required = v < 31 ? "OpenGL ES 3.1" : nullptr; break;
            case 5: required = v < 32 ? "OpenGL ES 3.2" : nullptr; break;
            default: break;
        }
        if (required)
        {
            std::snprintf(text, sizeof(text),
                "%s is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", required, renderer,
                driverVersionMajor, driverVersionMinor);
            return text;
        }
    }
    else if (rendererKind == 17 && v < 32)
    {
        std::snprintf(text, sizeof(text),
            "OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", renderer,
            driverVersionMajor, driverVersionMinor);
        return text;
    }
    return core::string();
}

void GraphicsCaps::ResetStrings()
{
    rendererString.clear();
    vendorString.clear();
    versionString.clear();
    fullVersionString.clear();
    driverVersionString.clear();
}

void GraphicsCaps::InitDefaultFormats(bool linearColorSpace, int hdrMode)
{
    auto renders = [this](GraphicsFormat format) { return (formatUsage[format] & (1u << kUsageRender)) != 0; };
    defaultFormats[0] = linearColorSpace ? 4 : 8;
    // HDR colour takes the first renderable candidate: 74 only in mode 2, then 48, then 52. The
    // last resort, 8, is taken without a test, as are the depth and YUV entries below.
    if (hdrMode == 2 && renders(74))
        defaultFormats[1] = 74;
    else if (renders(48))
        defaultFormats[1] = 48;
    else if (renders(52))
        defaultFormats[1] = 52;
    else
        defaultFormats[1] = 8;
    defaultFormats[2] = 92;
    defaultFormats[3] = 90;
    defaultFormats[4] = 141;
}

namespace
{
    int NoTierHDRMode(int)
    {
        return 0;
    }
    TierHDRModeFunc s_TierHDRMode = &NoTierHDRMode;
}

void SetTierHDRModeFunction(TierHDRModeFunc function)
{
    // Null restores the fallback, so the pointer is never null and GetTierHDRMode can call it
    // without checking.
    s_TierHDRMode = function != nullptr ? function : &NoTierHDRMode;
}

int GetTierHDRMode(int tier)
{
    return s_TierHDRMode(tier);
}

GraphicsFormat GraphicsCaps::GetDefaultFormat(int kind) const
{
    return kind >= 0 && kind < 5 ? defaultFormats[kind] : kGraphicsFormatNone;
}

CallbackArray& GetGraphicsCapsReadyCallbacks()
{
    // Built on first use, so callbacks can be registered from another file's static initialiser.
    static CallbackArray s_Callbacks;
    return s_Callbacks;
}

void GraphicsCaps::UpdateDeferredSupport(int rendererKind, int physicalMemoryMB)
{
    if ((shaderCaps & (1u << 7)) && deferredPrerequisite)
    {
        // A memory size of 0 passes; otherwise at least 450 MB is needed. With 450 MB, three
        // render targets give deferred lighting only, and four give deferred shading too.
        deferredLightingSupported = physicalMemoryMB == 0 || physicalMemoryMB > 449;
        deferredShadingSupported = deferredLightingSupported && maxMRTs > 3;
    }
    else
        deferredLightingSupported = deferredShadingSupported = false;
    if (rendererKind == 16)
        deferredShadingSupported = deferredShadingSupported && metalDeferredFlag;
    // Runs last so that callbacks see the final flags, and runs even when both are false.
    GetGraphicsCapsReadyCallbacks().Invoke();
}

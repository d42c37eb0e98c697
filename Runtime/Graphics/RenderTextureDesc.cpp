/*
 * Compares, repairs and checks the descriptor a render texture is built from, and picks the format
 * to ask of the device. Sanitizing quietly forces fields into range, while validation logs the
 * reason for a refusal and returns false, though it too may rewrite fields. When validation has a
 * texture, it runs the format selection and tests the answer against the device caps before it
 * applies the dimension, memoryless and depth rules. Callers must go on with the descriptor as
 * validation leaves it, not with a copy taken before.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>

#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTextureInternal.h"
#include "Runtime/Logging/LogAssert.h"

// Nothing is normalised first, so a 256x100 cube differs from the 256x256 one that sanitizing
// makes of it.
bool RenderTextureDesc::operator==(const RenderTextureDesc& o) const
{
    return width == o.width && height == o.height && antiAliasing == o.antiAliasing && volumeDepth == o.volumeDepth &&
        mipCount == o.mipCount && colorFormat == o.colorFormat && depthFormat == o.depthFormat &&
        dimension == o.dimension && shadowSamplingMode == o.shadowSamplingMode && vrUsage == o.vrUsage &&
        flags == o.flags && memoryless == o.memoryless;
}

void SanitizeRenderTextureDesc(RenderTextureDesc& desc)
{
    desc.width = std::max(desc.width, 1);
    desc.height = std::max(desc.height, 1);
    desc.volumeDepth = std::max(desc.volumeDepth, 1);
    // The count is bounded but not rounded: 0 becomes 1, 64 becomes 32, and 3 stays 3.
    desc.antiAliasing = std::clamp(desc.antiAliasing, 1, 32);
    if (IsDepthFormat(GraphicsFormat(desc.colorFormat)))
        desc.flags &= ~uint32_t(kRTFlagUseMipMap);
    // Runs after the width is raised to at least 1, so the copied value is already in range:
    // 256x100 becomes 256x256, and 0x64 becomes 1x1.
    if (desc.dimension == kTexDimCUBE)
        desc.height = desc.width;
}

// The two automatic formats are answered by device capability and not by IsDepthFormat, so the
// same value can count as depth-only on one device and not on another.
bool IsDepthOnlyRenderFormat(GraphicsFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (format == kFormatDepthAuto)
        return caps.hasDepthTextures;
    if (format == kFormatShadowAuto)
        return caps.hasShadowSamplers;
    return IsDepthFormat(format);
}

// Returns 0 when the device offers nothing compatible. With enableCompatible the device's
// substitute is returned, with a warning if it differs or if sRGB is asked for in gamma mode;
// without it the asked format comes back unchanged. The texture only supplies the instance ID for
// log messages and may be null.
GraphicsFormat SelectRenderTextureFormat(RenderTexture* rt, GraphicsFormat format, bool enableCompatible)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int id = rt ? rt->GetInstanceID() : 0;
    const GraphicsFormat compatible = caps.GetCompatibleFormat(format, kUsageRender);
    if (compatible == 0)
    {
        LUDEX_LOG_ERROR_OBJECT(id,
            "Failed to create RenderTexture with %s (%d) format. The platform doesn't support that format, and it "
            "doesn't have a compatible format.",
            GetFormatString(format).c_str(), int(format));
        return GraphicsFormat(0);
    }
    const bool gammaSRGB = GetActiveColorSpace() == kColorSpaceGamma && IsSRGBFormat(format);
    if (enableCompatible)
    {
        if (gammaSRGB)
            LUDEX_LOG_WARNING_OBJECT(id,
                "Requested RenderTexture with sRGB format. sRGB formats are not supported in "
                "gamma mode, fallback to a UNorm format.");
        else if (compatible != format)
            LUDEX_LOG_WARNING_OBJECT(id,
                "Requested RenderTexture format %s (%d) is not supported on this platform, using %s (%d) fallback "
                "format",
                GetFormatString(format).c_str(), int(format), GetFormatString(compatible).c_str(), int(compatible));
        return compatible;
    }
    if (gammaSRGB)
    {
        LUDEX_LOG_ERROR_OBJECT(id,
            "Failed to create RenderTexture with an sRGB format. sRGB formats are not supported in gamma mode.");
        return format;
    }
    if (!caps.IsFormatSupported(format, kUsageRender))
        LUDEX_LOG_ERROR_OBJECT(id,
            "Failed to create RenderTexture with %s (%d) format. That format isn't supported. You can use %s (%d) "
            "format instead.",
            GetFormatString(format).c_str(), int(format), GetFormatString(compatible).c_str(), int(compatible));
    // Returned even after the error above, so a non-zero result is no proof of support;
    // ValidateRenderTextureDesc tests the returned format itself.
    return format;
}

// Stops at the first broken rule. Earlier steps may already have changed desc by then, for example
// by shrinking the size before the format is refused.
bool ValidateRenderTextureDesc(RenderTextureDesc& desc, RenderTexture* rt)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int id = rt ? rt->GetInstanceID() : 0;
    if (desc.width <= 0 || desc.height <= 0)
    {
        LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    if (desc.dimension == kTexDimCUBE &&
        (!IsPowerOfTwoRT(desc.width) || desc.height != desc.width || !IsPowerOfTwoRT(desc.height)))
    {
        LUDEX_LOG_ERROR_OBJECT(id,
            "RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    const int maxSize = caps.maxRenderTextureSize;
    if (desc.width > maxSize || desc.height > maxSize)
    {
        if (!IsPowerOfTwoRT(desc.width) || !IsPowerOfTwoRT(desc.height))
        {
            LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        // The loop below never goes under 4, so with a smaller limit it would not end.
        if (maxSize < 4)
        {
            LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", maxSize);
            return false;
        }
        // Both sides are halved together, which keeps the proportions until one reaches the floor
        // of 4. With a limit of 4096, 16384x1024 goes to 8192x512 and then 4096x256, while 16384x8
        // ends as 4096x4.
        while (desc.width > maxSize || desc.height > maxSize)
        {
            desc.width = desc.width / 2 <= 4 ? 4 : desc.width / 2;
            desc.height = desc.height / 2 <= 4 ? 4 : desc.height / 2;
        }
    }
    const GraphicsFormat requested = GraphicsFormat(desc.colorFormat);
    // The choice is not written back to desc.colorFormat, so CreateSurfaces selects again. Without
    // a texture no substitute is sought, and the requested format must itself be supported.
    const GraphicsFormat format = rt
        ? SelectRenderTextureFormat(rt, requested, !(desc.flags & kRTFlagExactFormat))
        : requested;
    if (!caps.IsFormatSupported(format, kUsageRender))
    {
        LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: format unsupported - %s (%d).",
            GetFormatString(format).c_str(), desc.colorFormat);
        return false;
    }
    // The linear form of the format is tested, so an sRGB format passes if its linear counterpart
    // supports load and store.
    if ((desc.flags & kRTFlagEnableRandomWrite) && !caps.IsFormatSupported(GetLinearFormat(format), kUsageLoadStore))
    {
        LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: format unsupported for random writes - %s (%d).",
            GetFormatString(format).c_str(), desc.colorFormat);
        return false;
    }
    switch (desc.dimension)
    {
        case kTexDimCUBE:
            if (!caps.hasDepthCubemaps && IsDepthFormat(format))
            {
                LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: depth cubemap not supported.");
                return false;
            }
            break;
        case kTexDimCubeArray:
            if (!caps.HasCubeArrays())
            {
                LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: CubeArray textures are not supported.");
                return false;
            }
            break;
        case kTexDim2DArray:
            if (!caps.HasTextureArrays())
            {
                LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: 2DArray textures are not supported.");
                return false;
            }
            break;
        case kTexDim3D:
            if (!caps.has3DRenderTextures ||
                (!caps.has3DRenderTexturesWithoutRandomWrite && !(desc.flags & kRTFlagEnableRandomWrite)))
            {
                LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: volume texture not supported.");
                return false;
            }
            break;
        default: break;
    }
    // This conflict is settled rather than refused: the memoryless color bit is dropped and the
    // random write flag stays.
    if ((desc.flags & kRTFlagEnableRandomWrite) && (desc.memoryless & kRTMemorylessColor))
    {
        LUDEX_LOG_WARNING_OBJECT(id,
            "RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are "
            "not compatible, excluding RenderTextureMemoryles.Color.");
        desc.memoryless &= ~uint32_t(kRTMemorylessColor);
    }
    if ((desc.colorFormat == kFormatDepthAuto || desc.colorFormat == kFormatShadowAuto) &&
        IsDepthOnlyRenderFormat(GraphicsFormat(desc.colorFormat)))
    {
        if (desc.dimension == kTexDim3D)
        {
            LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: 3D textures with depth are not supported.");
            return false;
        }
        // These textures keep their contents in the depth surface, so they cannot do without a
        // depth format; 0 is raised to 1 and validation goes on.
        if (desc.depthFormat == 0)
        {
            LUDEX_LOG_WARNING_OBJECT(id,
                "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a "
                "depth buffer. Changing to a 16 bit depth buffer.");
            desc.depthFormat = 1;
        }
    }
    if (desc.dimension == kTexDim3D && desc.depthFormat != 0)
    {
        LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: 3D textures with depth are not supported.");
        return false;
    }
    if (desc.colorFormat == kFormatShadowAuto)
        desc.shadowSamplingMode = 0;
    return true;
}

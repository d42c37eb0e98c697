#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderFormatSelection.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ShaderPassContext.h"

LUDEX_IMPLEMENT_CLASS(RenderTexture, Texture, 84, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

bool RenderTextureDesc::operator==(const RenderTextureDesc& o) const
{
    return width == o.width && height == o.height && antiAliasing == o.antiAliasing && volumeDepth == o.volumeDepth &&
        mipCount == o.mipCount && colorFormat == o.colorFormat && depthFormat == o.depthFormat &&
        dimension == o.dimension && shadowSamplingMode == o.shadowSamplingMode && vrUsage == o.vrUsage &&
        flags == o.flags && memoryless == o.memoryless;
}

namespace
{
    RenderTexture* s_RTListHead = nullptr;
    int s_ActiveMipLevel = 0;
    int64_t s_RTSurfaceMemory = 0;

    std::unordered_map<RenderSurfaceBase*, RenderTexture*>& SurfaceMap()
    {
        static std::unordered_map<RenderSurfaceBase*, RenderTexture*> s_Map;
        return s_Map;
    }

    bool IsPowerOfTwoRT(int value)
    {
        return value > 0 && (value & (value - 1)) == 0;
    }

    GraphicsFormat DepthBufferGraphicsFormat(int depthFormat)
    {
        return GraphicsFormat(depthFormat == 1 ? 90 : 92);
    }

    int DepthBufferBytes(int depthFormat)
    {
        return depthFormat == 1 ? 2 : (depthFormat == 2 ? 4 : 0);
    }

    bool DeviceHasBottomLeftOrigin()
    {
        // The OpenGL-style texture origin; every device here renders through OpenGL ES or records.
        return true;
    }

    bool DeviceSupportsDynamicResolution()
    {
        return false;
    }

    // Warnings that are logged once per text.
    void WarnOnce(const char* text)
    {
        static std::set<std::string> s_Logged;
        if (s_Logged.insert(text).second)
            LUDEX_LOG_WARNING("%s", text);
    }

    void FullChainMipCount(int width, int height, int& mips)
    {
        mips = 1;
        int size = std::max(width, height);
        while (size > 1)
        {
            size >>= 1;
            ++mips;
        }
    }
}

namespace RenderTextureMap
{
    void Register(RenderSurfaceBase* surface, RenderTexture* rt)
    {
        if (surface != nullptr)
            SurfaceMap()[surface] = rt;
    }

    void Unregister(RenderSurfaceBase* surface)
    {
        SurfaceMap().erase(surface);
    }

    RenderTexture* Find(RenderSurfaceBase* surface)
    {
        auto it = SurfaceMap().find(surface);
        return it != SurfaceMap().end() ? it->second : nullptr;
    }
}

void SanitizeRenderTextureDesc(RenderTextureDesc& desc)
{
    desc.width = std::max(desc.width, 1);
    desc.height = std::max(desc.height, 1);
    desc.volumeDepth = std::max(desc.volumeDepth, 1);
    desc.antiAliasing = std::clamp(desc.antiAliasing, 1, 32);
    if (IsDepthFormat(GraphicsFormat(desc.colorFormat)))
        desc.flags &= ~uint32_t(kRTFlagUseMipMap);
    if (desc.dimension == kTexDimCUBE)
        desc.height = desc.width;
}

bool IsDepthOnlyRenderFormat(GraphicsFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (format == kFormatDepthAuto)
        return caps.hasDepthTextures;
    if (format == kFormatShadowAuto)
        return caps.hasShadowSamplers || caps.hasDepthTextures;
    return IsDepthFormat(format);
}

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
    return format;
}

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
        if (maxSize < 4)
        {
            LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", maxSize);
            return false;
        }
        while (desc.width > maxSize || desc.height > maxSize)
        {
            desc.width = desc.width / 2 <= 4 ? 4 : desc.width / 2;
            desc.height = desc.height / 2 <= 4 ? 4 : desc.height / 2;
        }
    }
    const GraphicsFormat requested = GraphicsFormat(desc.colorFormat);
    const GraphicsFormat format = rt
        ? SelectRenderTextureFormat(rt, requested, !(desc.flags & kRTFlagExactFormat))
        : requested;
    if (!caps.IsFormatSupported(format, kUsageRender))
    {
        LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: format unsupported - %s (%d).",
            GetFormatString(format).c_str(), desc.colorFormat);
        return false;
    }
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
            if (!(caps.shaderCaps & (1u << 13)))
            {
                LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: CubeArray textures are not supported.");
                return false;
            }
            break;
        case kTexDim2DArray:
            if (!(caps.shaderCaps & (1u << 10)))
            {
                LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: 2DArray textures are not supported.");
                return false;
            }
            break;
        case kTexDim3D:
            if (!caps.has3DRenderTextures)
            {
                LUDEX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: volume texture not supported.");
                return false;
            }
            break;
        default: break;
    }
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

RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode)
{
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
        m_SecondTexID = device->CreateTextureID();
    m_Upright = !DeviceHasBottomLeftOrigin();
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
}

RenderTexture::~RenderTexture()
{
    if (m_SecondTexID != 0)
        if (GfxDevice* device = GetRealGfxDeviceUnchecked())
            device->FreeTextureID(m_SecondTexID);
}

void RenderTexture::LinkIntoList()
{
    UnlinkFromList();
    m_Next = s_RTListHead;
    m_Prev = nullptr;
    if (s_RTListHead)
        s_RTListHead->m_Prev = this;
    s_RTListHead = this;
    m_InList = true;
}

void RenderTexture::UnlinkFromList()
{
    if (!m_InList)
        return;
    if (m_Prev)
        m_Prev->m_Next = m_Next;
    else
        s_RTListHead = m_Next;
    if (m_Next)
        m_Next->m_Prev = m_Prev;
    m_Prev = m_Next = nullptr;
    m_InList = false;
}

void RenderTexture::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    SanitizeRenderTextureDesc(m_Desc);
    LinkIntoList();
    UpdateTexelSizeAndMipCount(GetMipMap());
}

void RenderTexture::WillDestroy()
{
    Camera::OnRenderTextureDestroyed(*this);
    Release();
    if (GetRenderBufferManagerPtr())
        GetRenderBufferManagerPtr()->ForgetTexture(this);
    UnlinkFromList();
    ClearGlobalTextureReferences(m_SecondTexID);
    UnregisterTextureID(m_SecondTexID);
    Super::WillDestroy();
}

int RenderTexture::GetLayerCount() const
{
    switch (m_Desc.dimension)
    {
        case kTexDim3D:
        case kTexDim2DArray:
        case kTexDimCubeArray: return m_Desc.volumeDepth;
        case kTexDimCUBE: return 6;
        default: return 1;
    }
}

bool RenderTexture::IsMemoryless() const
{
    const uint32_t bit = IsDepthTexture() ? kRTMemorylessDepth : kRTMemorylessColor;
    return (m_Desc.memoryless & bit) != 0;
}

int64_t RenderTexture::GetRuntimeMemorySize() const
{
    if (!IsCreated())
        return 0;
    const int64_t bpp = GetBlockSize(GraphicsFormat(m_Desc.colorFormat));
    const int64_t pixels = int64_t(m_Desc.width) * m_Desc.height;
    int64_t size = (m_ColorSurface && (m_ColorSurface->flags & kRTSurfaceMemoryless)) ? 0 : pixels * bpp;
    if (m_Desc.dimension == kTexDim3D || m_Desc.dimension == kTexDim2DArray || m_Desc.dimension == kTexDimCubeArray)
        size *= m_Desc.volumeDepth;
    else if (m_Desc.dimension == kTexDimCUBE)
        size *= 6;
    if (GetMipMap())
        size += size / 3;
    if (m_DepthSurface && !(m_DepthSurface->flags & kRTSurfaceMemoryless))
        size += pixels * DepthBufferBytes(m_Desc.depthFormat);
    size *= m_Desc.antiAliasing;
    if (m_ResolvedSurface)
        size += pixels * bpp;
    return size;
}

int64_t RenderTexture::GetTotalSurfaceMemory()
{
    return s_RTSurfaceMemory;
}

// ---- setters

bool RenderTexture::RefuseIfCreated(const char* message)
{
    if (!IsCreated())
        return false;
    LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "%s", message);
    return true;
}

void RenderTexture::SetDescFlag(uint32_t flag, bool on)
{
    m_Desc.flags = on ? (m_Desc.flags | flag) : (m_Desc.flags & ~flag);
}

void RenderTexture::SetWidth(int width)
{
    if (RefuseIfCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Desc.width = width;
    UpdateTexelSizeAndMipCount(GetMipMap());
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseIfCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Desc.height = height;
    UpdateTexelSizeAndMipCount(GetMipMap());
}

void RenderTexture::SetColorFormat(int format)
{
    if (format < 0 || format > 150)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid format used to a RenderTexture object");
        return;
    }
    if (RefuseIfCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_Desc.colorFormat = format;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (format >= 3 || format < 0)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid DepthBufferFormat!");
        return;
    }
    if (m_Desc.depthFormat == format)
        return;
    if (RefuseIfCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_Desc.depthFormat = format;
}

void RenderTexture::SetMipMap(bool on)
{
    if (RefuseIfCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    SetDescFlag(kRTFlagUseMipMap, on);
    UpdateTexelSizeAndMipCount(on);
}

void RenderTexture::SetAutoGenerateMips(bool on)
{
    if (GetAutoGenerateMips() == on)
        return;
    if (RefuseIfCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    SetDescFlag(kRTFlagAutoGenerateMips, on);
}

void RenderTexture::SetMipCount(int count)
{
    if (RefuseIfCreated("Setting mipmap count of already created render texture is not supported!"))
        return;
    m_Desc.mipCount = count == 0 ? -1 : count;
    UpdateTexelSizeAndMipCount(GetMipMap());
}

void RenderTexture::SetSRGBReadWrite(bool on)
{
    if (((m_Desc.flags & kRTFlagSRGB) != 0) != on &&
        !RefuseIfCreated("Setting sRGB mode of already created render texture is not supported!"))
        SetDescFlag(kRTFlagSRGB, on);
    const GraphicsFormat format = GraphicsFormat(m_Desc.colorFormat);
    m_Desc.colorFormat = int32_t(on ? GetSRGBFormat(format) : GetLinearFormat(format));
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples <= 0)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid antiAliasing value (must be at least 1)");
        return;
    }
    if (m_Desc.antiAliasing == samples)
        return;
    if (RefuseIfCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_Desc.antiAliasing = samples;
}

void RenderTexture::SetBindTextureMS(bool on)
{
    if (on && m_Desc.dimension != kTexDim2D && m_Desc.dimension != kTexDim2DArray)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid operation for this texture type");
        return;
    }
    if (GetBindTextureMS() == on)
        return;
    if (RefuseIfCreated("Setting bind as Texture2DMS of already created render texture is not supported!"))
        return;
    SetDescFlag(kRTFlagBindTextureMS, on);
}

void RenderTexture::SetDimension(int dimension)
{
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)",
            dimension);
        return;
    }
    if (m_Desc.dimension == dimension)
        return;
    if (RefuseIfCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Desc.dimension = dimension;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (m_Desc.volumeDepth == depth)
        return;
    if (RefuseIfCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_Desc.volumeDepth = depth;
}

void RenderTexture::SetVRUsage(int usage)
{
    if (m_Desc.vrUsage == usage)
        return;
    if (RefuseIfCreated("Setting XR usage of already created render texture is not supported!"))
        return;
    m_Desc.vrUsage = usage;
}

void RenderTexture::SetEyeTexture(bool on)
{
    if (((m_Desc.flags & kRTFlagEyeTexture) != 0) == on)
        return;
    if (RefuseIfCreated("Setting eye texture of already created render texture is not supported!"))
        return;
    SetDescFlag(kRTFlagEyeTexture, on);
}

void RenderTexture::SetAllocateWithVRDevice(bool color, bool depth)
{
    if (m_AllocateColorWithVRDevice != color &&
        !RefuseIfCreated("Setting allocate color with VR device of already created render texture is not supported!"))
        m_AllocateColorWithVRDevice = color;
    if (m_AllocateDepthWithVRDevice != depth &&
        !RefuseIfCreated("Setting allocate depth with VR device of already created render texture is not supported!"))
        m_AllocateDepthWithVRDevice = depth;
}

void RenderTexture::SetUseDynamicScale(bool on)
{
    if (GetUseDynamicScale() == on)
        return;
    if (RefuseIfCreated("Setting dynamic scaling of already created render texture is not supported!"))
        return;
    SetDescFlag(kRTFlagUseDynamicScale, on);
}

void RenderTexture::SetShadowSamplingMode(int mode)
{
    if (m_Desc.shadowSamplingMode == mode || m_Desc.colorFormat != kFormatShadowAuto)
        return;
    m_Desc.shadowSamplingMode = mode;
    ApplySettings();
}

void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (RefuseIfCreated("Setting render texture desc of already created render texture is not supported!"))
        return;
    m_Desc = desc;
    SetWidth(desc.width);
    SetHeight(desc.height);
    SetColorFormat(desc.colorFormat);
    SetDepthFormat(desc.depthFormat);
    SetMipMap((desc.flags & kRTFlagUseMipMap) != 0);
    SetMipCount(desc.mipCount);
    SetSRGBReadWrite((desc.flags & kRTFlagSRGB) != 0);
    SetDescFlag(kRTFlagDepthTextureWithSamples, (desc.flags & kRTFlagDepthTextureWithSamples) != 0);
    SetUseDynamicScale((desc.flags & kRTFlagUseDynamicScale) != 0);
    SetAntiAliasing(desc.antiAliasing);
    SetBindTextureMS((desc.flags & kRTFlagBindTextureMS) != 0);
    if (desc.shadowSamplingMode != m_Desc.shadowSamplingMode && m_Desc.colorFormat == kFormatShadowAuto)
    {
        m_Desc.shadowSamplingMode = desc.shadowSamplingMode;
        ApplySettings();
    }
    SetDimension(desc.dimension);
}

void RenderTexture::SetRenderTextureDescFromScript(const RenderTextureDesc& desc)
{
    SetRenderTextureDesc(desc);
    SetDescFlag(kRTFlagCreatedFromScript, true);
}

bool RenderTexture::IsDynamicallyScaled() const
{
    return GetUseDynamicScale() && DeviceSupportsDynamicResolution();
}

int RenderTexture::GetScaledWidth() const
{
    if (!IsDynamicallyScaled())
        return m_Desc.width;
    return int(std::ceil(float(m_Desc.width) * DynamicResolutionScaler::Get().GetWidthScale()));
}

int RenderTexture::GetScaledHeight() const
{
    if (!IsDynamicallyScaled())
        return m_Desc.height;
    return int(std::ceil(float(m_Desc.height) * DynamicResolutionScaler::Get().GetHeightScale()));
}

bool RenderTexture::IsVerticallyFlipped() const
{
    return (m_Desc.flags & kRTFlagAllowVerticalFlip) && !DeviceHasBottomLeftOrigin();
}

void RenderTexture::SetTexelHeightSign(bool upright)
{
    if (DeviceHasBottomLeftOrigin())
        return;
    m_TexelSizeY = upright ? std::fabs(m_TexelSizeY) : -std::fabs(m_TexelSizeY);
}

void RenderTexture::UpdateTexelSizeAndMipCount(bool mipmapped)
{
    m_MipCount = 1;
    if (m_Desc.width == 0 || m_Desc.height == 0)
        return;
    m_TexelSizeX = 1.0f / float(m_Desc.width);
    m_TexelSizeY = 1.0f / float(m_Desc.height);
    if (mipmapped)
    {
        FullChainMipCount(m_Desc.width, m_Desc.height, m_MipCount);
        if (m_Desc.mipCount >= 0 && m_Desc.mipCount < m_MipCount)
            m_MipCount = m_Desc.mipCount;
    }
}

// ---- creation and release

bool RenderTexture::Create(bool skipValidation)
{
    return CreateSurfaces(nullptr, nullptr, skipValidation);
}

namespace
{
    // The most samples, up to the asked count, that both the color and the depth format support.
    int SelectSampleCount(const RenderTextureDesc& desc, GraphicsFormat format, const GraphicsCaps& caps)
    {
        int samples = std::min(desc.antiAliasing, 32);
        if (desc.depthFormat == 0)
            return samples < 2 ? 1 : samples;
        const bool possible = caps.hasMSAA &&
            (desc.dimension == kTexDim2D || (desc.dimension == kTexDim2DArray && caps.hasMultiviewMultisampled));
        if (!possible)
            return 1;
        for (; samples >= 2; samples /= 2)
        {
            const uint32_t usage = GetMSAAUsage(samples);
            if (caps.IsFormatSupported(DepthBufferGraphicsFormat(desc.depthFormat), usage) &&
                caps.IsFormatSupported(format, usage))
                return samples;
        }
        return 1;
    }

    // A depth-only texture still gets a small color format for its color surface.
    GraphicsFormat SelectColorDeviceFormat(GraphicsFormat format, bool depthOnly, const GraphicsCaps& caps)
    {
        if (!depthOnly)
            return format;
        return caps.IsFormatSupported(GraphicsFormat(66), kUsageRender) ? GraphicsFormat(66)
            : caps.IsFormatSupported(GraphicsFormat(67), kUsageRender)
            ? GraphicsFormat(67)
            : GraphicsFormat(8);
    }
}

void RenderTexture::AssignSurfaceTextureIDs(SurfacePlan& plan, bool hasDepthTextures)
{
    m_HasSecondTextureID = false;
    if (plan.depthOnly)
    {
        if (!plan.multisampled || plan.bindMS || (m_Desc.flags & kRTFlagDepthTextureWithSamples))
            plan.depthID = m_TexID;
        return;
    }
    if (plan.colorIsTexture || !plan.multisampled)
        plan.colorID = m_TexID;
    else
        plan.resolvedID = m_TexID;
    bool second = (m_Desc.flags & kRTFlagDepthReadable) != 0;
    if (m_Desc.depthFormat != 0 && hasDepthTextures)
    {
        if (m_Desc.dimension == kTexDim2D && !plan.multisampled)
            second = true;
        if (m_Desc.dimension == kTexDim2DArray && (!plan.multisampled || (plan.colorIsTexture && m_Desc.vrUsage != 0)))
            second = true;
    }
    if (second)
    {
        plan.depthID = m_SecondTexID;
        m_HasSecondTextureID = true;
    }
}

uint32_t RenderTexture::GetColorSurfaceFlags(const SurfacePlan& plan) const
{
    uint32_t flags = 0;
    if (plan.mipmapped)
        flags |= kRTSurfaceMipmap;
    if (GetAutoGenerateMips())
        flags |= kRTSurfaceAutoMips;
    if (plan.srgb)
        flags |= kRTSurfaceSRGB;
    if (GetEnableRandomWrite())
        flags |= kRTSurfaceRandomWrite;
    if (!(m_Desc.flags & kRTFlagAllowVerticalFlip))
        flags |= kRTSurfaceNoFlip;
    if (((m_Desc.memoryless & kRTMemorylessColor) && m_Desc.antiAliasing == 1) ||
        ((m_Desc.memoryless & kRTMemorylessMSAA) && m_Desc.antiAliasing >= 2))
        flags |= kRTSurfaceMemoryless;
    if (IsDynamicallyScaled())
        flags |= kRTSurfaceDynamicScale;
    if (plan.depthOnly || (plan.colorID == 0 && !plan.multisampled))
        flags |= kRTSurfaceNoTexture;
    if (m_AllocateColorWithVRDevice)
        flags |= kRTSurfaceVRDevice;
    if (m_Desc.vrUsage != 0)
        flags |= kRTSurfaceVR;
    if (plan.bindMS)
        flags |= kRTSurfaceBindMS;
    return flags;
}

// The depth surface's flags, less the multisampled binding.
uint32_t RenderTexture::GetDepthSurfaceFlags() const
{
    uint32_t flags = 0;
    if (m_Desc.colorFormat == kFormatShadowAuto)
        flags |= kRTSurfaceShadowMap;
    if (m_Desc.flags & kRTFlagKeepPooledState)
        flags |= kRTSurfaceKeepPooledState;
    if (!(m_Desc.flags & kRTFlagAllowVerticalFlip))
        flags |= kRTSurfaceNoFlip;
    if (m_Desc.memoryless & kRTMemorylessDepth)
        flags |= kRTSurfaceMemoryless;
    if (IsDynamicallyScaled())
        flags |= kRTSurfaceDynamicScale;
    if (m_Desc.vrUsage != 0)
    {
        flags |= kRTSurfaceVR;
        if (m_AllocateDepthWithVRDevice)
            flags |= kRTSurfaceVRDevice;
    }
    return flags;
}

void RenderTexture::CreateColorSurfaces(GfxDevice& device, const SurfacePlan& plan, RenderSurfaceBase* shareColor)
{
    const uint32_t flags = GetColorSurfaceFlags(plan);
    const uint32_t deviceFormat = uint32_t(SelectColorDeviceFormat(plan.format, plan.depthOnly, GetGraphicsCaps()));
    const int width = m_Desc.width, height = m_Desc.height;
    if (shareColor && !(shareColor->flags & kRTSurfaceNoTexture))
        m_ColorSurface = device.CloneRenderSurface(plan.colorID, shareColor);
    else
        m_ColorSurface =
            device
                .CreateRenderColorSurface(plan.colorID, width, height, plan.samples, plan.depth, m_Desc.mipCount,
                    m_Desc.dimension, deviceFormat, flags)
                .object;
    if (plan.multisampled && !plan.colorIsTexture && !plan.bindMS && !(m_Desc.flags & kRTFlagNoResolvedColorSurface))
        m_ResolvedSurface =
            device
                .CreateRenderColorSurface(plan.resolvedID, width, height, 1, plan.depth, m_Desc.mipCount,
                    m_Desc.dimension, deviceFormat, flags & ~kRTSurfaceMemoryless)
                .object;
    if (plan.multisampled && !DeviceHasBottomLeftOrigin())
        m_Upright = true;
}

void RenderTexture::CreateDepthSurface(GfxDevice& device, const SurfacePlan& plan, RenderSurfaceBase* shareDepth)
{
    uint32_t flags = GetDepthSurfaceFlags();
    if (m_Desc.depthFormat == 0)
    {
        flags |= kRTSurfaceNoDepth;
        if (plan.depthID == 0)
            flags |= kRTSurfaceNoTexture;
    }
    m_DepthBoundAsMultisampled = plan.bindMS || (plan.multisampled && (m_Desc.flags & kRTFlagDepthReadable));
    if (m_DepthBoundAsMultisampled)
        flags |= kRTSurfaceBindMS;
    if (shareDepth && !(shareDepth->flags & kRTSurfaceNoTexture))
        m_DepthSurface = device.CloneRenderSurface(plan.depthID, shareDepth);
    else
        m_DepthSurface =
            device
                .CreateRenderDepthSurface(plan.depthID, m_Desc.width, m_Desc.height, plan.samples, plan.depth,
                    m_Desc.dimension, uint32_t(m_Desc.depthFormat), flags)
                .object;
}

// Counts, registers and names the new surfaces; false, with the surfaces gone, when one is missing.
bool RenderTexture::FinishCreatedSurfaces(GfxDevice& device, const SurfacePlan& plan)
{
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "RenderTexture.Create failed");
        DestroySurfaces();
        return false;
    }
    m_CountedMemory = GetRuntimeMemorySize();
    s_RTSurfaceMemory += m_CountedMemory;
    RegisterTextureID(m_TexID);
    if (m_HasSecondTextureID)
        RegisterTextureID(m_SecondTexID);
    device.SetRenderSurfaceName(m_ColorSurface, GetName());
    device.SetRenderSurfaceName(m_DepthSurface, GetName());
    RenderTextureMap::Register(m_ColorSurface, this);
    RenderTextureMap::Register(m_DepthSurface, this);
    SetStoredColorSpace(plan.srgb ? 1 : 0);
    UpdateTexelSizeAndMipCount(plan.mipmapped);
    ApplySettings();
    return true;
}

bool RenderTexture::CreateSurfaces(RenderSurfaceBase* shareColor, RenderSurfaceBase* shareDepth, bool skipValidation)
{
    if (IsCreated())
        return true;
    DestroySurfaces();
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    SurfacePlan plan;
    plan.srgb = (m_Desc.flags & kRTFlagSRGB) && GetActiveColorSpace() == kColorSpaceLinear &&
        !IsFloatFormat(GraphicsFormat(m_Desc.colorFormat));
    if (!skipValidation && !ValidateRenderTextureDesc(m_Desc, this))
        return false;
    plan.format = SelectRenderTextureFormat(this, GraphicsFormat(m_Desc.colorFormat),
        !(m_Desc.flags & kRTFlagExactFormat));
    plan.depthOnly = IsDepthOnlyRenderFormat(plan.format);
    plan.samples = SelectSampleCount(m_Desc, plan.format, caps);
    plan.multisampled = plan.samples >= 2;
    plan.mipmapped = !plan.multisampled && GetMipMap() &&
        ((IsPowerOfTwoRT(m_Desc.width) && IsPowerOfTwoRT(m_Desc.height)) || caps.hasNPOT == 2);
    plan.bindMS = GetBindTextureMS();
    plan.colorIsTexture = plan.multisampled && (plan.bindMS || caps.hasMultisampledRenderToTexture);
    plan.depth = (m_Desc.dimension == kTexDim2D || m_Desc.dimension == kTexDimCUBE) ? 1 : m_Desc.volumeDepth;
    AssignSurfaceTextureIDs(plan, caps.hasDepthTextures);
    CreateColorSurfaces(*device, plan, shareColor);
    CreateDepthSurface(*device, plan, shareDepth);
    return FinishCreatedSurfaces(*device, plan);
}

void RenderTexture::DestroySurfaces()
{
    if (!m_ColorSurface && !m_ResolvedSurface && !m_DepthSurface)
        return;
    // Cameras drawing into these surfaces let go of them.
    Camera::OnRenderSurfaceReleased(m_ColorSurface, this);
    Camera::OnRenderSurfaceReleased(m_DepthSurface, this);
    RenderTextureMap::Unregister(m_ColorSurface);
    RenderTextureMap::Unregister(m_DepthSurface);
    s_RTSurfaceMemory -= m_CountedMemory;
    m_CountedMemory = 0;
    GfxDevice* device = GetGfxDeviceUnchecked();
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolvedSurface, &m_DepthSurface})
    {
        if (*surface && device)
        {
            RenderSurfaceHandle handle(*surface);
            device->DestroyRenderSurface(handle);
        }
        *surface = nullptr;
    }
}

void RenderTexture::Release()
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device && IsCreated())
    {
        bool reset = false;
        if (GetActiveFromDevice(0) == this)
        {
            LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
                "Releasing render texture that is set to be RenderTexture.active!");
            reset = true;
        }
        else
        {
            bool colorBound = false;
            for (int i = 0; i < kMaxSupportedRenderTargets && !colorBound; ++i)
            {
                RenderSurfaceBase* active = device->GetActiveRenderColorSurface(i).object;
                colorBound = active != nullptr &&
                    (active == m_ColorSurface || active == m_ResolvedSurface || active == m_DepthSurface);
            }
            if (colorBound)
            {
                LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
                    "Releasing render texture that has a target bound as an active color surface!");
                reset = true;
            }
            else if (m_DepthSurface && device->GetActiveRenderDepthSurface().object == m_DepthSurface)
            {
                LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
                    "Releasing render texture that has a target bound as an active depth surface!");
                reset = true;
            }
        }
        if (reset)
            SetActive(nullptr, 0, -1, 0, 0);
    }
    DestroySurfaces();
}

void RenderTexture::ReleaseAll()
{
    SetActive(nullptr, 0, -1, 0, 0);
    for (RenderTexture* rt = s_RTListHead; rt != nullptr; rt = rt->m_Next)
        rt->Release();
}

void RenderTexture::ApplySettings()
{
    if (!IsCreated())
        return;
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return;
    TextureSettings settings = m_TextureSettings;
    const GraphicsFormat format = SelectRenderTextureFormat(this, GraphicsFormat(m_Desc.colorFormat),
        !(m_Desc.flags & kRTFlagExactFormat));
    if (!GetGraphicsCaps().IsFormatSupported(format, kUsageLinear))
        settings.m_FilterMode = kTexFilterNearest;
    if (IsDepthFormat(format) || m_HasSecondTextureID)
    {
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        settings.m_Aniso = 0;
    }
    if (m_Desc.flags & kRTFlagEyeTexture)
        settings.m_Aniso = 0;
    const bool npot = !IsPowerOfTwoRT(m_Desc.width) || !IsPowerOfTwoRT(m_Desc.height);
    const int colorSpace = GetActiveColorSpace() == kColorSpaceLinear ? m_ColorSpace : 0;
    settings.Apply(*device, m_TexID, m_Desc.dimension, HasMipMap(), colorSpace, m_Desc.shadowSamplingMode, npot);
    if (m_HasSecondTextureID)
        settings.Apply(*device, m_SecondTexID, m_Desc.dimension, HasMipMap(), colorSpace, m_Desc.shadowSamplingMode,
            npot);
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr || !IsCreated())
        return;
    if (color)
    {
        RenderSurfaceHandle handle(m_ColorSurface);
        if (handle.IsValid())
            device->DiscardContents(handle);
        RenderSurfaceHandle resolved(m_ResolvedSurface);
        if (resolved.IsValid())
            device->DiscardContents(resolved);
    }
    if (depth && m_DepthSurface)
    {
        RenderSurfaceHandle handle(m_DepthSurface);
        device->DiscardContents(handle);
    }
}

void RenderTexture::GenerateMips()
{
    if (m_ColorSurface == nullptr)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "RenderTexture.GenerateMips failed: render texture is not rendered "
            "into yet, or does not have a color surface.");
        return;
    }
    if (!GetMipMap())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).");
        return;
    }
    if (GetAutoGenerateMips())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set "
            "autoGenerateMips to false to disable that behavior).");
        return;
    }
    GetGfxDevice().GenerateRenderTextureMips(m_ColorSurface);
}

void RenderTexture::ResolveAntiAliasedSurface(RenderTexture* destination)
{
    if (destination == nullptr || destination->m_ColorSurface == nullptr)
        return;
    if (m_ColorSurface)
        GetGfxDevice().ResolveColorSurface(RenderSurfaceHandle(m_ColorSurface),
            RenderSurfaceHandle(destination->m_ColorSurface));
    destination->m_Upright = m_Upright;
}

void RenderTexture::ClampRectToSize(int& x, int& y, int& width, int& height) const
{
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Desc.width);
    height = std::min(height, m_Desc.height);
}

void RenderTexture::SetAsTextureProperty(int32_t propertyID, ShaderPassContext& context)
{
    context.properties.SetTextureWithId(propertyID, m_TexID, m_Desc.dimension);
    context.properties.SetTextureScaleOffset(propertyID, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

void GrabPixelsIntoSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height)
{
    if (color && (color->flags & kRTSurfaceMemoryless))
    {
        LUDEX_LOG_ERROR(
            "Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture.");
        return;
    }
    GetGfxDevice().GrabIntoRenderTexture(RenderSurfaceHandle(color), RenderSurfaceHandle(depth), x, y, width, height);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!Create(false))
        return;
    RenderSurfaceBase* surface = m_Desc.antiAliasing > 1 ? m_ResolvedSurface : m_ColorSurface;
    if (surface == nullptr)
        return;
    ClampRectToSize(x, y, width, height);
    if (width <= 0 || height <= 0)
        return;
    GrabPixelsIntoSurface(surface, m_DepthSurface, x, y, width, height);
}

// ---- active render targets

void ApplyMemorylessLoadStore(GfxRenderTargetSetup& setup)
{
    for (uint32_t i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        const RenderSurfaceBase* surface = setup.colors[i];
        if (surface == nullptr || !(surface->flags & kRTSurfaceMemoryless))
            continue;
        if (setup.colorLoadActions[i] == kRenderBufferLoad)
        {
            setup.colorLoadActions[i] = kRenderBufferDontCare;
            WarnOnce("Ignoring color surface load action as it is memoryless");
        }
        if (setup.colorStoreActions[i] == kRenderBufferStore)
        {
            setup.colorStoreActions[i] = kRenderBufferStoreDontCare;
            WarnOnce("Ignoring color surface store action as it is memoryless");
        }
    }
    if (setup.depthSurface && (setup.depthSurface->flags & kRTSurfaceMemoryless))
    {
        if (setup.depthLoadAction == kRenderBufferLoad)
        {
            setup.depthLoadAction = kRenderBufferDontCare;
            WarnOnce("Ignoring depth surface load action as it is memoryless");
        }
        if (setup.depthStoreAction == kRenderBufferStore)
        {
            setup.depthStoreAction = kRenderBufferStoreDontCare;
            WarnOnce("Ignoring depth surface store action as it is memoryless");
        }
    }
}

namespace
{
    void TakeLoadStore(RenderSurfaceBase* surface, uint8_t& load, uint8_t& store)
    {
        load = surface->loadAction;
        store = surface->storeAction;
        if (!(surface->flags & kRTSurfaceMemoryless))
            surface->loadAction = surface->storeAction = 0;
    }
}

GfxRenderTargetSetup BuildRenderTargetSetup(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
    int mipLevel, int cubeFace, int depthSlice, int flags)
{
    GfxDevice& device = GetGfxDevice();
    GfxRenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    colorCount = std::clamp(colorCount, 1, int(kMaxSupportedRenderTargets));
    setup.colorCount = uint32_t(colorCount);
    for (int i = 0; i < colorCount; ++i)
    {
        RenderSurfaceBase* surface = colors && colors[i] ? colors[i] : device.GetBackBufferColorSurface().object;
        setup.colors[i] = surface;
        if (surface)
            TakeLoadStore(surface, setup.colorLoadActions[i], setup.colorStoreActions[i]);
        if (flags & kRTActivateDontCareColor)
            setup.colorLoadActions[i] = kRenderBufferDontCare;
    }
    setup.depthSurface = depth ? depth : device.GetBackBufferDepthSurface().object;
    if (setup.depthSurface)
        TakeLoadStore(setup.depthSurface, setup.depthLoadAction, setup.depthStoreAction);
    if (flags & kRTActivateDontCareDepth)
        setup.depthLoadAction = kRenderBufferDontCare;
    const RenderSurfaceBase* first = setup.colors[0];
    if (first == nullptr || first->isBackBuffer)
        mipLevel = 0;
    else
    {
        int mips = 1;
        FullChainMipCount(first->width, first->height, mips);
        mipLevel = std::clamp(mipLevel, 0, mips - 1);
    }
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    if (flags & kRTActivateDontCareColor)
        setup.flags |= 1;
    if (flags & kRTActivateDontCareDepth)
        setup.flags |= 2;
    if (flags & kRTActivateResolveBound)
        setup.flags |= 8;
    if (flags & kRTActivateFlag4)
        setup.flags |= 16;
    if (flags & kRTActivateNoResolve)
        setup.flags |= 32;
    ApplyMemorylessLoadStore(setup);
    return setup;
}

bool ApplyRenderTargetSetup(const GfxRenderTargetSetup& setup, RenderTexture* rt, int flags)
{
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceBase* first = setup.colors[0];
    const bool isBackBuffer = first == nullptr || first->isBackBuffer;
    if (!(setup.flags & 32))
    {
        const int activeCount = std::min(device.GetActiveRenderTargetCount(), int(kMaxSupportedRenderTargets));
        for (int i = 0; i < activeCount; ++i)
        {
            RenderSurfaceBase* active = device.GetActiveRenderColorSurface(i).object;
            if (active == nullptr)
                continue;
            bool stays = false;
            for (uint32_t j = 0; j < setup.colorCount; ++j)
                stays = stays || setup.colors[j] == active;
            if (stays && !(setup.flags & 8))
                continue;
            RenderTexture* owner = RenderTextureMap::Find(active);
            if (owner && owner->GetAntiAliasing() >= 2 &&
                !(owner->GetDesc().flags & (kRTFlagNoResolvedColorSurface | kRTFlagBindTextureMS)) &&
                owner->GetResolvedSurface() && owner->GetColorSurface() == active)
                device.ResolveColorSurface(RenderSurfaceHandle(active),
                    RenderSurfaceHandle(owner->GetResolvedSurface()));
        }
    }
    device.SetRenderTargets(setup);
    s_ActiveMipLevel = setup.mipLevel;
    int width = 1, height = 1;
    if (first)
    {
        width = std::max(first->width >> setup.mipLevel, 1);
        height = std::max(first->height >> setup.mipLevel, 1);
        if ((first->flags & kRTSurfaceDynamicScale) && !first->isBackBuffer)
        {
            width = int(std::ceil(float(width) * DynamicResolutionScaler::Get().GetWidthScale()));
            height = int(std::ceil(float(height) * DynamicResolutionScaler::Get().GetHeightScale()));
        }
    }
    if (!(flags & kRTActivateNoViewport))
    {
        const int stereoMode = GetRenderBufferManagerPtr() ? GetRenderBufferManagerPtr()->GetStereoMode() : 0;
        RectInt viewport(0, 0, width, height);
        if (isBackBuffer || stereoMode != 0)
        {
            if (stereoMode != 0 && rt)
                viewport = RectInt(0, 0, rt->GetWidth(), rt->GetHeight());
            else if (ScreenManager* screen = GetScreenManagerPtr())
                viewport = RectInt(0, 0, screen->GetWidth(), screen->GetHeight());
        }
        device.SetViewport(viewport);
    }
    const bool flipped = rt && !isBackBuffer && rt->IsVerticallyFlipped();
    device.SetInvertProjectionMatrix(flipped);
    if (rt)
        rt->SetTexelHeightSign(!flipped);
    return true;
}

int GetActiveRenderTargetMipLevel()
{
    return s_ActiveMipLevel;
}

bool RenderTexture::SetActive(RenderTexture* rt, int mipLevel, int cubeFace, int depthSlice, int flags)
{
    if (rt && !rt->Create(false))
        rt = nullptr;
    if (rt && !rt->IsCreated())
        rt = nullptr;
    if (rt == nullptr || !rt->HasMipMap() || mipLevel < 0)
        mipLevel = 0;
    else
        mipLevel = std::min(mipLevel, rt->GetMipmapCount() - 1);
    RenderSurfaceBase* color = rt ? rt->m_ColorSurface : nullptr;
    RenderSurfaceBase* depth = rt ? rt->m_DepthSurface : nullptr;
    const GfxRenderTargetSetup setup = BuildRenderTargetSetup(1, &color, depth, mipLevel, cubeFace, depthSlice, flags);
    return ApplyRenderTargetSetup(setup, rt, flags);
}

bool RenderTexture::SetActiveMRT(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
    RenderTexture* rt, int mipLevel, int cubeFace, int depthSlice, int flags)
{
    const GfxRenderTargetSetup setup = BuildRenderTargetSetup(colorCount, colors, depth, mipLevel, cubeFace, depthSlice,
        flags);
    return ApplyRenderTargetSetup(setup, rt, flags);
}

RenderTexture* RenderTexture::GetActiveFromDevice(int index)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (device == nullptr)
        return nullptr;
    RenderSurfaceBase* surface = device->GetActiveRenderColorSurface(index).object;
    if (surface == nullptr)
        surface = device->GetActiveRenderDepthSurface().object;
    return surface ? RenderTextureMap::Find(surface) : nullptr;
}

// ---- serialized form

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Desc.width, "m_Width");
    transfer.Transfer(m_Desc.height, "m_Height");
    transfer.Transfer(m_Desc.antiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_Desc.mipCount, "m_MipCount");
    transfer.Transfer(m_Desc.depthFormat, "m_DepthFormat");
    transfer.Transfer(m_Desc.colorFormat, "m_ColorFormat");
    bool mipMap = (m_Desc.flags & kRTFlagUseMipMap) != 0;
    bool generateMips = (m_Desc.flags & kRTFlagAutoGenerateMips) != 0;
    bool srgb = (m_Desc.flags & kRTFlagSRGB) != 0;
    bool dynamicScale = (m_Desc.flags & kRTFlagUseDynamicScale) != 0;
    bool bindMS = (m_Desc.flags & kRTFlagBindTextureMS) != 0;
    bool compatible = (m_Desc.flags & kRTFlagExactFormat) == 0;
    transfer.Transfer(mipMap, "m_MipMap");
    transfer.Transfer(generateMips, "m_GenerateMips");
    transfer.Transfer(srgb, "m_SRGB");
    transfer.Transfer(dynamicScale, "m_UseDynamicScale");
    transfer.Transfer(bindMS, "m_BindMS");
    transfer.Transfer(compatible, "m_EnableCompatibleFormat");
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_Desc.dimension, "m_Dimension");
    transfer.Transfer(m_Desc.volumeDepth, "m_VolumeDepth");
    if constexpr (TransferFunction::kIsReading)
    {
        SetDescFlag(kRTFlagUseMipMap, mipMap);
        SetDescFlag(kRTFlagAutoGenerateMips, generateMips);
        SetDescFlag(kRTFlagSRGB, srgb);
        SetDescFlag(kRTFlagUseDynamicScale, dynamicScale);
        SetDescFlag(kRTFlagBindTextureMS, bindMS);
        SetDescFlag(kRTFlagExactFormat, !compatible);
        constexpr bool kLooksUpFields = requires
        {
            transfer.DidReadLastProperty();
        };
        if constexpr (kLooksUpFields)
        {
            if (transfer.IsOldVersion(1))
                m_Desc.colorFormat = int32_t(GetGraphicsFormat(m_Desc.colorFormat, srgb));
        }
        const GraphicsFormat format = GraphicsFormat(m_Desc.colorFormat);
        if (GetActiveColorSpace() == kColorSpaceLinear && srgb)
        {
            m_Desc.colorFormat = int32_t(GetSRGBFormat(format));
            SetDescFlag(kRTFlagSRGB, true);
        }
        else
            m_Desc.colorFormat = int32_t(GetLinearFormat(format));
    }
}
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(RenderTexture)

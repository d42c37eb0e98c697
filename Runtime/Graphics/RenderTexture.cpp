/*
 * Holds a render texture's descriptor and guards changes to it: most setters refuse once a colour
 * or depth surface exists, so the descriptor goes on describing the surfaces made from it. Changes
 * to size or mips also refresh the texel size and mip count derived from them. AwakeFromLoad puts
 * a texture on a shared linked list and WillDestroy takes it off, which lets ReleaseAll reach the
 * live ones. Transfer reads and writes the descriptor, with its flag bits unpacked into separate
 * bools.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderFormatSelection.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTextureInternal.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ShaderPassContext.h"

LUDEX_IMPLEMENT_CLASS(RenderTexture, Texture, 84, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

namespace
{
    // Head of the doubly linked list threaded through m_Prev and m_Next. A texture is on it from
    // AwakeFromLoad to WillDestroy, whether or not its surfaces exist.
    RenderTexture* s_RTListHead = nullptr;

    int DepthBufferBytes(int depthFormat)
    {
        return depthFormat == 1 ? 2 : (depthFormat == 2 ? 4 : 0);
    }

    bool DeviceSupportsDynamicResolution()
    {
        return GetGraphicsCaps().supportsDynamicResolution;
    }
}

RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode)
{
    // With the null device no ID is made, so m_SecondTexID stays 0, which the destructor takes as
    // nothing to free.
    if (!IsNullRealGfxDevice())
        m_SecondTexID = GetRealGfxDevice().CreateTextureID();
    m_Upright = !DeviceHasBottomLeftOrigin();
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
}

RenderTexture::~RenderTexture()
{
    if (m_SecondTexID != 0)
        if (!IsNullRealGfxDevice())
            GetRealGfxDevice().FreeTextureID(m_SecondTexID);
}

void RenderTexture::LinkIntoList()
{
    // Unlinking first makes a second call harmless: a texture that wakes twice moves to the front
    // instead of being linked twice, which would corrupt the list.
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
    // Loaded values are sanitized before the texel size and mip count are worked out from them;
    // the other order would leave those two based on the raw values.
    SanitizeRenderTextureDesc(m_Desc);
    LinkIntoList();
    UpdateTexelSizeAndMipCount(GetMipMap());
}

// Takes the object out of the places that can still point to it: surfaces first, then cameras, the
// current camera stack, the buffer manager and the list. The second texture ID is unregistered
// here but stays allocated until the destructor frees it.
void RenderTexture::WillDestroy()
{
    Release();
    Camera::OnRenderTextureDestroyed(*this);
    // The cameras being drawn must not keep a destroyed target.
    if (CameraStackState* stack = GetRenderManager().GetCurrentStackState())
        if (stack->GetTargetTexture() == this)
            stack->SetTargetTexture(nullptr);
    if (GetRenderBufferManagerPtr())
        GetRenderBufferManagerPtr()->ForgetTexture(this);
    UnlinkFromList();
    ClearGlobalTextureReferences(m_SecondTexID);
    UnregisterTextureID(m_SecondTexID);
    Super::WillDestroy();
}

// A cube array's volumeDepth is taken as its number of layers, with no factor of 6, while a plain
// cube has 6 whatever its volumeDepth says.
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

// Works the bytes out from the descriptor. Example with nothing memoryless: 2D, 256 by 256 at 4
// bytes per pixel, no mips, depth format 2, 4 samples and a resolved surface. Colour 262144 plus
// depth 262144 is 524288, times 4 samples is 2097152, plus 262144 for the single-sample resolved
// surface gives 2359296.
int64_t RenderTexture::GetRuntimeMemorySize() const
{
    if (!IsCreated())
        return 0;
    const int64_t bpp = GetBlockSize(GraphicsFormat(m_Desc.colorFormat));
    const int64_t pixels = int64_t(m_Desc.width) * m_Desc.height;
    // Memoryless surfaces take no memory only where the device keeps them in tile memory.
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool colorMemoryless = m_ColorSurface && (m_ColorSurface->flags & kRTSurfaceMemoryless) &&
        (m_Desc.antiAliasing > 1 ? caps.hasMemorylessMSAARenderTargets : caps.hasMemorylessRenderTargets);
    int64_t size = colorMemoryless ? 0 : pixels * bpp;
    if (m_Desc.dimension == kTexDim3D || m_Desc.dimension == kTexDim2DArray || m_Desc.dimension == kTexDimCubeArray)
        size *= m_Desc.volumeDepth;
    else if (m_Desc.dimension == kTexDimCUBE)
        size *= 6;
    // Each mip level has a quarter of the pixels of the one before, so a full chain adds about a
    // third: 262144 becomes 349525. Depth is added later and gets no such share.
    if (GetMipMap())
        size += size / 3;
    if (m_DepthSurface && !((m_DepthSurface->flags & kRTSurfaceMemoryless) && caps.hasMemorylessRenderTargets))
        size += pixels * DepthBufferBytes(m_Desc.depthFormat);
    size *= m_Desc.antiAliasing;
    if (m_ResolvedSurface)
        size += pixels * bpp;
    return size;
}

// ---- setters

bool RenderTexture::RefuseIfCreated(const char* message)
{
    // True means refused, and the caller must then leave the field alone, because the descriptor
    // has to match the surfaces that exist.
    if (!IsCreated())
        return false;
    LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "%s", message);
    return true;
}

void RenderTexture::SetDescFlag(uint32_t flag, bool on)
{
    m_Desc.flags = on ? (m_Desc.flags | flag) : (m_Desc.flags & ~flag);
}

// Unlike the setters that compare first, this one logs an error on a created texture even when the
// width is the same.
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
    // -1 stands for the full chain. 0 is mapped to it because UpdateTexelSizeAndMipCount would
    // otherwise take 0 as a limit and leave no levels.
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
    // There is no creation check: the mode reaches a created texture through ApplySettings. With a
    // colour format other than kFormatShadowAuto the call changes nothing.
    if (m_Desc.shadowSamplingMode == mode || m_Desc.colorFormat != kFormatShadowAuto)
        return;
    m_Desc.shadowSamplingMode = mode;
    ApplySettings();
}

void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (RefuseIfCreated("Setting render texture desc of already created render texture is not supported!"))
        return;
    // The plain copy carries the fields that get no setter call below, such as vrUsage, memoryless
    // and volumeDepth. The setters then do the dependent work: texel size and mip count, a mip
    // count of 0 turned into -1, and a colour format matched to the sRGB flag.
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
    // Rounded up, so a partial pixel still gets a whole one: 101 at a scale of 0.5 is 50.5 and
    // gives 51.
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

void* RenderTexture::GetNativeDepthTexturePtr() const
{
    if (m_HasSecondTextureID)
        return GetRealGfxDevice().GetNativeTexturePointer(m_SecondTexID);
    return GetNativeTexturePtr();
}

void RenderTexture::SetTexelHeightSign(bool upright)
{
    if (DeviceHasBottomLeftOrigin())
        return;
    // Taking fabs first makes the result independent of the present sign, so repeated calls do not
    // toggle it. At a height of 256 the value is 0.00390625 upright and -0.00390625 flipped.
    m_TexelSizeY = upright ? std::fabs(m_TexelSizeY) : -std::fabs(m_TexelSizeY);
}

void RenderTexture::UpdateTexelSizeAndMipCount(bool mipmapped)
{
    m_MipCount = 1;
    // With a zero size the texel size keeps its former value, which avoids a division by zero, and
    // the mip count stays 1.
    if (m_Desc.width == 0 || m_Desc.height == 0)
        return;
    m_TexelSizeX = 1.0f / float(m_Desc.width);
    m_TexelSizeY = 1.0f / float(m_Desc.height);
    if (mipmapped)
    {
        FullChainMipCount(m_Desc.width, m_Desc.height, m_MipCount);
        // A negative count leaves the full chain. For 256 by 256 that is 9 levels; a count of 4
        // lowers it to 4, and a count of 12 leaves 9.
        if (m_Desc.mipCount >= 0 && m_Desc.mipCount < m_MipCount)
            m_MipCount = m_Desc.mipCount;
    }
}

void RenderTexture::ReleaseAll()
{
    // The back buffer becomes the target first, so that no texture loses its surfaces while it is
    // still bound. The loop reads m_Next after Release, so Release must leave the list links
    // alone.
    SetActive(nullptr, 0, -1, 0, 0);
    for (RenderTexture* rt = s_RTListHead; rt != nullptr; rt = rt->m_Next)
        rt->Release();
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
    // The flag bits go through bools, each under its own name in the stored data. The last one is
    // stored as the opposite of kRTFlagExactFormat, so it is inverted here and again on reading.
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
    // Six one-byte bools do not end on a 4-byte boundary, so padding follows them, on reading and
    // writing alike.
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
        // The version check is compiled only for transfer types that have DidReadLastProperty; for
        // the others the stored format is taken as it stands.
        constexpr bool kLooksUpFields = requires
        {
            transfer.DidReadLastProperty();
        };
        if constexpr (kLooksUpFields)
        {
            // Version 1 data numbers its colour formats differently. The conversion needs srgb,
            // read above, and must come before the value is used as a GraphicsFormat below.
            if (transfer.IsOldVersion(1))
                m_Desc.colorFormat = int32_t(GetGraphicsFormat(m_Desc.colorFormat, srgb));
        }
        const GraphicsFormat format = GraphicsFormat(m_Desc.colorFormat);
        // The sRGB format is chosen only in linear colour space and when the data asks for it.
        // Otherwise the format becomes the linear one while kRTFlagSRGB keeps the stored wish, so
        // GetSRGBReadWrite, which looks at the format, can be false with the flag set.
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

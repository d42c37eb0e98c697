/*
 * Builds, tracks and frees the device surfaces behind a render texture, and runs the work done on
 * them: settings, discards, mips, resolves and grabs. CreateSurfaces fills a SurfacePlan from the
 * descriptor, hands out the texture IDs, makes the color, resolved and depth surfaces, then counts
 * and registers them. DestroySurfaces undoes this and also cleans up after a failed creation,
 * while Release unbinds the texture first. A memory total and a map from surface to texture are
 * shared by all textures, so both must change in step with the surfaces.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>
#include <unordered_map>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTextureInternal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // Raised by m_CountedMemory in FinishCreatedSurfaces and lowered by the same amount in
    // DestroySurfaces.
    int64_t s_RTSurfaceMemory = 0;

    // The map is built on first use, so it is ready even for a call made during static
    // initialisation. It owns neither side, so a surface must be unregistered before it is
    // destroyed.
    std::unordered_map<RenderSurfaceBase*, RenderTexture*>& SurfaceMap()
    {
        static std::unordered_map<RenderSurfaceBase*, RenderTexture*> s_Map;
        return s_Map;
    }

    // Every value but 1 gives 92, even 0, so SelectSampleCount deals with a missing depth buffer
    // before it calls this.
    GraphicsFormat DepthBufferGraphicsFormat(int depthFormat)
    {
        return GraphicsFormat(depthFormat == 1 ? 90 : 92);
    }
}

namespace RenderTextureMap
{
    void Register(RenderSurfaceBase* surface, RenderTexture* rt)
    {
        if (surface != nullptr)
            SurfaceMap()[surface] = rt;
    }

    // Erasing an absent key does nothing, so DestroySurfaces can pass null or unregistered
    // pointers without checking them.
    void Unregister(RenderSurfaceBase* surface)
    {
        SurfaceMap().erase(surface);
    }

    // Gives null for an unknown surface. FinishCreatedSurfaces enters the color and depth surfaces
    // but not the resolved one.
    RenderTexture* Find(RenderSurfaceBase* surface)
    {
        auto it = SurfaceMap().find(surface);
        return it != SurfaceMap().end() ? it->second : nullptr;
    }
}

int64_t RenderTexture::GetTotalSurfaceMemory()
{
    return s_RTSurfaceMemory;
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
        // With a depth buffer, only 2D textures, and 2D arrays on devices with multiview
        // multisampling, can get more than one sample.
        const bool possible = caps.hasMSAA &&
            (desc.dimension == kTexDim2D || (desc.dimension == kTexDim2DArray && caps.hasMultiviewMultisampled));
        if (!possible)
            return 1;
        // If 8 samples are asked for and both formats share only 2, this tries 8, 4 and 2 and
        // returns 2.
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

// Decides which surface m_TexID stands for: depth for a depth-only texture, otherwise the color
// surface, or the resolved one when the multisampled color is not itself the texture. It must run
// before the surfaces are made, since GetColorSurfaceFlags reads colorID and the creation calls
// pass the IDs on.
void RenderTexture::AssignSurfaceTextureIDs(SurfacePlan& plan, bool hasDepthTextures)
{
    // Cleared first because the depth-only path returns early, and a value left from an earlier
    // creation would make FinishCreatedSurfaces register the second ID.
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
        // A multisampled array qualifies only when its color surface is itself the texture and
        // vrUsage is set.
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
    // Each bit covers one case: the color bit at antiAliasing 1, the MSAA bit at 2 or more. An
    // MSAA bit on a texture with antiAliasing 1 has no effect here.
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
    // A shared surface is cloned under this texture's ID. One flagged as having no texture is not
    // cloned, and a new surface is made instead.
    if (shareColor && !(shareColor->flags & kRTSurfaceNoTexture))
        m_ColorSurface = device.CloneRenderSurface(plan.colorID, shareColor);
    else
        m_ColorSurface =
            device
                .CreateRenderColorSurface(plan.colorID, width, height, plan.samples, plan.depth, m_Desc.mipCount,
                    m_Desc.dimension, deviceFormat, flags)
                .object;
    // The resolved surface keeps what the samples resolve to, so it is never memoryless, even when the
    // multisampled surface is: a memoryless resolve target would lose the texture's contents.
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
    // A surface is requested even without a depth buffer, because FinishCreatedSurfaces treats a
    // null m_DepthSurface as failure; the flags tell the device that it holds no depth.
    if (m_Desc.depthFormat == 0)
    {
        flags |= kRTSurfaceNoDepth;
        if (plan.depthID == 0)
            flags |= kRTSurfaceNoTexture;
    }
    // Readable depth of a multisampled texture is bound with its samples even when bindMS is off,
    // as no resolved depth surface is made.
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
        // Frees whichever surface was made. Nothing is registered yet, which the unregistering in
        // there tolerates.
        DestroySurfaces();
        return false;
    }
    // The amount is remembered so that DestroySurfaces takes off exactly what was added, even if
    // the size would be computed differently by then.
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

bool RenderTexture::ResolvesMultisamplingImplicitly() const
{
    // Implicit resolve into a single-sample texture: arrays need its multiview form.
    const GraphicsCaps& caps = GetGraphicsCaps();
    return m_Desc.dimension == kTexDim2DArray ? caps.hasMultiviewMultisampled : caps.hasMultisampledRenderToTexture;
}

// Returns true at once when the surfaces exist, and the share arguments are then ignored. Returns
// false when there is no device, validation fails or a color or depth surface is not made. Either
// shared surface may be null.
bool RenderTexture::CreateSurfaces(RenderSurfaceBase* shareColor, RenderSurfaceBase* shareDepth, bool skipValidation)
{
    if (IsCreated())
        return true;
    // Removes any surface still held although IsCreated() is false, since the pointers are about
    // to be overwritten.
    DestroySurfaces();
    if (IsNullGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    SurfacePlan plan;
    plan.srgb = (m_Desc.flags & kRTFlagSRGB) && GetActiveColorSpace() == kColorSpaceLinear &&
        !IsFloatFormat(GraphicsFormat(m_Desc.colorFormat));
    // Must come before sizes, samples and flags are worked out, because validation may shrink the
    // size, set the depth format or drop a memoryless bit in m_Desc.
    if (!skipValidation && !ValidateRenderTextureDesc(m_Desc, this))
        return false;
    plan.format = SelectRenderTextureFormat(this, GraphicsFormat(m_Desc.colorFormat),
        !(m_Desc.flags & kRTFlagExactFormat));
    plan.depthOnly = IsDepthOnlyRenderFormat(plan.format);
    plan.samples = SelectSampleCount(m_Desc, plan.format, caps);
    plan.multisampled = plan.samples >= 2;
    // Multisampled textures get no mip chain. A 300x200 texture gets one only if hasNPOT is 2,
    // while 256x128 does not depend on it.
    plan.mipmapped = !plan.multisampled && GetMipMap() &&
        ((IsPowerOfTwoRT(m_Desc.width) && IsPowerOfTwoRT(m_Desc.height)) || caps.hasNPOT == 2);
    plan.bindMS = GetBindTextureMS();
    plan.colorIsTexture = plan.multisampled && (plan.bindMS || ResolvesMultisamplingImplicitly());
    plan.depth = (m_Desc.dimension == kTexDim2D || m_Desc.dimension == kTexDimCUBE) ? 1 : m_Desc.volumeDepth;
    AssignSurfaceTextureIDs(plan, caps.hasDepthTextures);
    CreateColorSurfaces(device, plan, shareColor);
    CreateDepthSurface(device, plan, shareDepth);
    return FinishCreatedSurfaces(device, plan);
}

// May be called repeatedly: the pointers are nulled at the end, so a second call returns at the
// first test and the memory total is not lowered twice.
void RenderTexture::DestroySurfaces()
{
    if (!m_ColorSurface && !m_ResolvedSurface && !m_DepthSurface)
        return;
    // Cameras drawing into these surfaces let go of them.
    Camera::OnRenderSurfaceReleased(m_ColorSurface, this);
    Camera::OnRenderSurfaceReleased(m_DepthSurface, this);
    // Done before the surfaces are destroyed, since a new surface could get the same address and
    // be looked up as this texture's.
    RenderTextureMap::Unregister(m_ColorSurface);
    RenderTextureMap::Unregister(m_DepthSurface);
    s_RTSurfaceMemory -= m_CountedMemory;
    m_CountedMemory = 0;
    // Without a device the destroy calls are skipped, but the pointers are still cleared.
    const bool installed = !IsNullGfxDevice();
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolvedSurface, &m_DepthSurface})
    {
        if (*surface && installed)
        {
            RenderSurfaceHandle handle(*surface);
            GetGfxDevice().DestroyRenderSurface(handle);
        }
        *surface = nullptr;
    }
}

// Takes the texture off the device before freeing it, so that no destroyed surface stays bound.
// The active texture is checked first, then the color slots, then the depth slot, and the first
// hit gives the only warning.
void RenderTexture::Release()
{
    if (!IsNullGfxDevice() && IsCreated())
    {
        GfxDevice& device = GetGfxDevice();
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
                RenderSurfaceBase* active = device.GetActiveRenderColorSurface(i).object;
                // All three surfaces are compared, so a depth surface bound in a color slot is
                // found too.
                colorBound = active != nullptr &&
                    (active == m_ColorSurface || active == m_ResolvedSurface || active == m_DepthSurface);
            }
            if (colorBound)
            {
                LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
                    "Releasing render texture that has a target bound as an active color surface!");
                reset = true;
            }
            else if (m_DepthSurface && device.GetActiveRenderDepthSurface().object == m_DepthSurface)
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

void RenderTexture::ApplySettings()
{
    if (!IsCreated())
        return;
    if (IsNullGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // The overrides below go into a copy, so m_TextureSettings keeps what was asked for.
    TextureSettings settings = m_TextureSettings;
    const GraphicsFormat format = SelectRenderTextureFormat(this, GraphicsFormat(m_Desc.colorFormat),
        !(m_Desc.flags & kRTFlagExactFormat));
    if (!GetGraphicsCaps().IsFormatSupported(format, kUsageLinear))
        settings.m_FilterMode = kTexFilterNearest;
    // A second ID means that depth can be sampled beside color. Both IDs get the same settings, so
    // the clamping and the lack of anisotropy then apply to color as well.
    if (IsDepthFormat(format) || m_HasSecondTextureID)
    {
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        settings.m_Aniso = 0;
    }
    if (m_Desc.flags & kRTFlagEyeTexture)
        settings.m_Aniso = 0;
    const bool npot = !IsPowerOfTwoRT(m_Desc.width) || !IsPowerOfTwoRT(m_Desc.height);
    const int colorSpace = GetActiveColorSpace() == kColorSpaceLinear ? m_ColorSpace : 0;
    settings.Apply(device, m_TexID, m_Desc.dimension, HasMipMap(), colorSpace, m_Desc.shadowSamplingMode, npot);
    if (m_HasSecondTextureID)
        settings.Apply(device, m_SecondTexID, m_Desc.dimension, HasMipMap(), colorSpace, m_Desc.shadowSamplingMode,
            npot);
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    DiscardContents(this, color, depth);
}

// A texture without surfaces is left alone. Discarded contents are undefined afterwards, so call
// this only when nothing will read them before they are written again.
void RenderTexture::DiscardContents(RenderTexture* rt, bool color, bool depth)
{
    if (IsNullGfxDevice() || (rt != nullptr && !rt->IsCreated()))
        return;
    GfxDevice& device = GetGfxDevice();
    // Null is the back buffer, which has no resolved surface.
    RenderSurfaceHandle colorSurface = rt
        ? RenderSurfaceHandle(rt->m_ColorSurface)
        : device.GetBackBufferColorSurface();
    RenderSurfaceHandle resolvedSurface(rt ? rt->m_ResolvedSurface : nullptr);
    RenderSurfaceHandle depthSurface = rt
        ? RenderSurfaceHandle(rt->m_DepthSurface)
        : device.GetBackBufferDepthSurface();
    if (color)
    {
        if (colorSurface.IsValid())
            device.DiscardContents(colorSurface);
        if (resolvedSurface.IsValid())
            device.DiscardContents(resolvedSurface);
    }
    if (depth && depthSurface.IsValid())
        device.DiscardContents(depthSurface);
}

// Each failed check logs and returns, so the device is called only for a texture that has mips and
// leaves generating them to the caller.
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

namespace
{
    const ProfilerMarker s_ResolveAAMarker(kProfilerRender, "RenderTexture.ResolveAA");
    const ProfilerMarker s_GrabPixelsMarker(kProfilerRender, "RenderTexture.GrabPixels");
}

void ResolveColorSurfaceInMarker(GfxDevice& device, RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    s_ResolveAAMarker.Begin();
    device.BeginProfileEvent(&s_ResolveAAMarker);
    if (source != nullptr)
        device.ResolveColorSurface(RenderSurfaceHandle(source), RenderSurfaceHandle(destination));
    device.EndProfileEvent(&s_ResolveAAMarker);
    s_ResolveAAMarker.End();
}

// Does not create the destination: a null one, or one without a color surface, returns with no
// message and no marker.
void RenderTexture::ResolveAntiAliasedSurface(RenderTexture* destination)
{
    if (destination == nullptr || destination->m_ColorSurface == nullptr)
        return;
    // The marker is taken even when this texture has no color surface to resolve yet.
    ResolveColorSurfaceInMarker(GetGfxDevice(), m_ColorSurface, destination->m_ColorSurface);
    destination->m_Upright = m_Upright;
}

void RenderTexture::ClampRectToSize(int& x, int& y, int& width, int& height) const
{
    // The part outside the texture is cut from the width: x -10 with width 100 becomes x 0 with
    // width 90. An x of -50 with width 30 leaves width -20, which GrabPixels rejects before it
    // calls the device.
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

// Binds m_TexID, whichever surface AssignSurfaceTextureIDs gave it to, with scale 1 and offset 0
// so that texture coordinates are unchanged.
void RenderTexture::SetAsTextureProperty(int32_t propertyID, ShaderPassContext& context)
{
    context.properties.SetTextureWithId(propertyID, m_TexID, m_Desc.dimension);
    context.properties.SetTextureScaleOffset(propertyID, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

void GrabPixelsIntoSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height)
{
    // A memoryless surface has no lasting storage for the copied pixels, so the grab is refused
    // and not counted in the frame stats.
    if (color && (color->flags & kRTSurfaceMemoryless))
    {
        LUDEX_LOG_ERROR(
            "Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture.");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.GrabIntoRenderTexture(RenderSurfaceHandle(color), RenderSurfaceHandle(depth), x, y, width, height);
    ++device.GetFrameStats().grabs;
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    s_GrabPixelsMarker.Begin();
    // The first grab creates the surfaces; later ones get true at once. If creation fails nothing
    // is copied, but the marker is still closed.
    if (Create(false))
    {
        RenderSurfaceBase* surface = m_Desc.antiAliasing > 1 ? m_ResolvedSurface : m_ColorSurface;
        ClampRectToSize(x, y, width, height);
        // A rectangle clipped to nothing (or a negative size) is no copy for the device to make.
        if (surface != nullptr && width > 0 && height > 0)
            GrabPixelsIntoSurface(surface, m_DepthSurface, x, y, width, height);
    }
    s_GrabPixelsMarker.End();
}

/*
 * Creates the eye textures the cameras and the VR device share, picks the ones for each frame, and
 * copies or mirrors their contents. SetDescription and Configure supply the inputs,
 * CreateEyeTextures then builds a ring of device sets, and SelectSet must run before the eye
 * getters return anything. When the device's textures can't be drawn to directly, cameras use one
 * intermediate set instead, and CopyIntermediateToDevice carries each eye over to the current
 * device set. The layout decides whether the eyes have a texture each, halves of one texture or
 * slices of an array, and EyeSource turns that into a texture, slice and region.
 */
#include "Modules/XR/VR/VREyeTextureManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Modules/XR/VR/VRDeviceData.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderFormatSelection.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    const char* const kEyeTextureSource = "Modules/VR/VREyeTextureManager";
    constexpr uint32_t kEyeTextureHideFlags = 61;
    constexpr int32_t kArraySlices = 2;

    // Provider depth setting -> render texture depth format, sorted by key.
    const std::pair<int32_t, int32_t> kDepthFormats[] = {{0, 2}, {1, 2}, {2, 1}, {3, 0}};

    int32_t EyeTexRoundHalfUp(float value)
    {
        // Halves go upwards for negative values too: 2.5 gives 3 and -2.5 gives -2.
        return int32_t(std::floor(value + 0.5f));
    }

    bool EyeTexGraphicsReady()
    {
        return !IsNullGfxDevice();
    }

    const char* EyeTexEyeName(int eye)
    {
        return eye == 0 ? "Left" : "Right";
    }

    ProfilerMarker s_EyeTexBlitDepthMarker(22, "XR.BlitDepth", 0);

    ProfilerMarker& EyeTexBlitDepthMarker()
    {
        return s_EyeTexBlitDepthMarker;
    }

    RectInt EyeTexPixelRect(const Rectf& region, int width, int height)
    {
        // The edges are rounded and the size is their difference, so neighbouring regions share an
        // edge without a gap or overlap. At width 1001 the left half covers 0 to 501 and the right
        // half 501 to 1001, which makes them 501 and 500 pixels wide.
        const int x0 = EyeTexRoundHalfUp(region.x * float(width));
        const int y0 = EyeTexRoundHalfUp(region.y * float(height));
        const int x1 = EyeTexRoundHalfUp((region.x + region.width) * float(width));
        const int y1 = EyeTexRoundHalfUp((region.y + region.height) * float(height));
        return RectInt(x0, y0, x1 - x0, y1 - y0);
    }

    int32_t MirrorQuadIndexOf(const Texture* texture)
    {
        const bool array = texture != nullptr && texture->GetDimension() == kTexDim2DArray;
        const RenderTexture* renderTexture = dynamic_cast<const RenderTexture*>(texture);
        // Having several samples is not enough: the texture must also be bound as multisampled,
        // otherwise the shader reads it as an ordinary texture.
        const bool multisampled = renderTexture != nullptr && renderTexture->GetAntiAliasing() > 1 &&
            (renderTexture->GetBindTextureMS() || renderTexture->IsDepthBoundAsMultisampled());
        // Relies on each plain blit index lying directly before its MSAA counterpart, so
        // subtracting 1 selects the variant for a texture that is not read as multisampled.
        return (array ? kBlitMaterialArraySliceToDepthMSAA : kBlitMaterialToDepthMSAA) - (multisampled ? 0 : 1);
    }

    // The depth of the source's region (a slice of an array) into the destination's region (a slice),
    // drawn by the source's depth blit.
    void EyeTexBlitDepth(RenderTexture* source, int sourceSlice, const Rectf& sourceRegion, RenderTexture* destination,
        int destinationSlice, const Rectf& destinationRegion)
    {
        // The marker begins and ends outside the null check, so the pair stays balanced when there
        // is nothing to blit.
        EyeTexBlitDepthMarker().Begin();
        if (source != nullptr && destination != nullptr)
            ImageFilters::BlitRegion(source, Vector2f(sourceRegion.x, sourceRegion.y),
                Vector2f(sourceRegion.GetXMax(), sourceRegion.GetYMax()), destination,
                Vector2f(destinationRegion.x, destinationRegion.y),
                Vector2f(destinationRegion.GetXMax(), destinationRegion.GetYMax()), MirrorQuadIndexOf(source),
                sourceSlice, destinationSlice);
        EyeTexBlitDepthMarker().End();
    }

    void EyeTexOutputSize(RenderTexture* target, int& width, int& height)
    {
        // A null target stands for the screen.
        if (target != nullptr)
        {
            width = target->GetWidth();
            height = target->GetHeight();
            return;
        }
        ScreenManager& screen = GetScreenManager();
        width = screen.GetWidth();
        height = screen.GetHeight();
    }
}

int32_t MirrorQuadBlitIndex(const Texture* texture)
{
    return MirrorQuadIndexOf(texture);
}

void BlitMirrorQuad(Texture* texture, int32_t slice, const Rectf& source, RenderTexture* target, const Rectf& region)
{
    EyeTexBlitDepthMarker().Begin();
    // The size stays 0 without a texture or a graphics device, so the one check below covers those
    // cases and an empty target.
    int width = 0, height = 0;
    if (texture != nullptr && EyeTexGraphicsReady())
        EyeTexOutputSize(target, width, height);
    if (width > 0 && height > 0)
        ImageFilters::BlitRegion(texture, Vector2f(source.x, source.y), Vector2f(source.GetXMax(), source.GetYMax()),
            target, Vector2f(region.x, region.y), Vector2f(region.GetXMax(), region.GetYMax()),
            MirrorQuadIndexOf(texture), slice, 0);
    EyeTexBlitDepthMarker().End();
}

VREyeTextureManager::~VREyeTextureManager()
{
    ReleaseEyeTextures();
    m_Distortion.Release();
}

void VREyeTextureManager::SetDescription(const VRDeviceData& data)
{
    m_SupportedLayouts = data.supportedEyeTextureLayouts;
    m_EyeWidth = data.eyeTextureWidth;
    m_EyeHeight = data.eyeTextureHeight;
    // A negative count would turn into a huge size when CreateRing casts it for the resize.
    m_SetCount = std::max(data.eyeTextureSetCount, 0);
    m_ColorFormat = data.eyeTextureFormat;
    m_DepthFormatKey = data.eyeTextureDepthFormat;
    m_TextureFlags = uint32_t(data.eyeTextureFlags);
}

void VREyeTextureManager::Configure(int32_t layout, bool sRGB, int32_t msaaSamples)
{
    m_RequestedLayout = layout;
    m_SRGB = sRGB;
    // Values below 2, including 0 and negatives, all mean one sample.
    m_MsaaSamples = msaaSamples < 2 ? 1 : msaaSamples;
}

int32_t VREyeTextureManager::GetEffectiveLayout() const
{
    // Layouts are bit masks. No supported layout means the frame buffer; otherwise the requested
    // bits win if the device has them, then separate textures, then whatever it offers. A request
    // for an array on a device that supports only separate textures therefore gives separate.
    if (m_SupportedLayouts == 0)
        return kVREyeLayoutFrameBuffer;
    if ((m_SupportedLayouts & m_RequestedLayout) != 0)
        return m_SupportedLayouts & m_RequestedLayout;
    if ((m_SupportedLayouts & kVREyeLayoutSeparate) != 0)
        return kVREyeLayoutSeparate;
    return m_SupportedLayouts;
}

bool VREyeTextureManager::DirectRenderingAllowed() const
{
    // Cameras may draw straight into the device's textures only if the device supports the
    // requested layout exactly and does not forbid it. A device that insists on its native size
    // also rules it out at any render scale other than 1, because its textures would not have the
    // scaled size.
    return GetEffectiveLayout() == m_RequestedLayout && (m_TextureFlags & kVREyeFlagNeverDirect) == 0 &&
        (std::fabs(m_RenderScale - 1.0f) <= 0.000001f || (m_TextureFlags & kVREyeFlagNativeSize) == 0);
}

// An unknown key logs an error and falls back to 2, the same format as keys 0 and 1. Key 3 gives
// 0, the value CreateTexture uses for no depth.
int32_t VREyeTextureManager::DepthFormatOf(int32_t key) const
{
    for (const auto& entry : kDepthFormats)
        if (entry.first == key)
            return entry.second;
    ::LogFormattedWithMode(kLogModeError, kEyeTextureSource, __LINE__, 0,
        "The assigned VR depth buffer format is invalid.  Defaulting to a 24 bit depth buffer.");
    return 2;
}

int32_t VREyeTextureManager::ScaledWidth() const
{
    // A width of 1001 at scale 0.5 is 500.5 and becomes 501. CreateSet rounds the same way, so
    // descriptors match the textures made at the render scale.
    return EyeTexRoundHalfUp(m_RenderScale * float(m_EyeWidth));
}

int32_t VREyeTextureManager::ScaledHeight() const
{
    return EyeTexRoundHalfUp(m_RenderScale * float(m_EyeHeight));
}

bool VREyeTextureManager::FitsMaxTextureSize(float scale) const
{
    const int32_t maxSize = GetGraphicsCaps().maxTextureSize;
    // A limit of zero or less is treated as no limit.
    if (maxSize <= 0)
        return true;
    // Checks a single eye only; CreateTexture checks the doubled width of a double-wide texture.
    return scale * float(m_EyeWidth) <= float(maxSize) && scale * float(m_EyeHeight) <= float(maxSize);
}

bool VREyeTextureManager::CreateEyeTextures(float scale, bool mirrorCopyAllowed, bool providerAllocatesColor)
{
    (void)mirrorCopyAllowed;
    // The scale is clamped to 0.01 to 10 and stored first, since DirectRenderingAllowed and the
    // size calculations read it.
    m_RenderScale = scale < 0.01f ? 0.01f : std::min(scale, 10.0f);
    std::fill(&m_NativeSurfaces[0][0], &m_NativeSurfaces[0][0] + 4, nullptr);
    m_ProviderAllocatesColor = providerAllocatesColor;
    m_UseIntermediate = false;
    bool created = false;
    if (DirectRenderingAllowed())
        created = CreateRing(GetEffectiveLayout(), m_MsaaSamples);
    else
    {
        // Must be set before the ring is made, because CreateTexture reads it to decide on the
        // depth buffer. The ring then uses the device's layout with one sample, while the
        // intermediate set has the requested layout and sample count.
        m_UseIntermediate = true;
        created = CreateRing(GetEffectiveLayout(), 1) &&
            CreateSet(m_Intermediate, false, 0, m_RequestedLayout, m_MsaaSamples, m_SRGB);
    }
    // New surfaces have undefined contents. Clearing skips empty slots, so it also works after a
    // partly failed creation.
    ClearEyeTextures(kGfxClearAll);
    return created;
}

bool VREyeTextureManager::CreateRing(int32_t layout, int32_t samples)
{
    // The vector gets its full size up front: SelectSet keeps pointers to its elements, and a
    // later resize could leave them dangling.
    m_Sets.resize(size_t(m_SetCount));
    // A device that refuses sRGB gets linear textures in the ring, while the intermediate set
    // still follows the configured setting.
    const bool sRGB = m_SRGB && (m_TextureFlags & kVREyeFlagNeverSRGB) == 0;
    // Stops at the first failure. Sets already made stay in the ring until ReleaseEyeTextures
    // destroys them.
    for (int32_t i = 0; i < m_SetCount; ++i)
        if (!CreateSet(m_Sets[size_t(i)], true, i, layout, samples, sRGB))
            return false;
    return true;
}

void VREyeTextureManager::CreateTexture(RenderTexture*& slot, const char* name, int width, int height, int32_t layout,
    bool provider, int32_t samples, bool sRGB, int eye)
{
    // A slot that is still null on return is how CreateSet learns of a failure.
    slot = nullptr;
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return;
    texture->Reset();
    texture->AwakeFromLoad(4);
    texture->SetName(name);
    texture->SetHideFlags(kEyeTextureHideFlags);
    // The width passed in is for one eye, so 1000 becomes 2000 when both eyes lie side by side.
    texture->SetWidth(layout == kVREyeLayoutDoubleWide ? width * 2 : width);
    texture->SetHeight(height);
    if (layout == kVREyeLayoutTextureArray)
    {
        texture->SetDimension(kTexDim2DArray);
        texture->SetVolumeDepth(kArraySlices);
    }
    texture->SetColorFormat(int(GetGraphicsFormat(m_ColorFormat, sRGB)));
    texture->SetSRGBReadWrite(sRGB);
    // With an intermediate set, depth testing happens there, so a device texture goes without its
    // own depth buffer unless the provider does the allocating.
    const bool noDepth = provider && m_UseIntermediate && !m_ProviderAllocatesColor;
    texture->SetDepthFormat(noDepth ? 0 : GetDepthFormat());
    texture->SetAntiAliasing(samples);
    texture->SetVRUsage(layout == kVREyeLayoutSeparate ? 1 : 2);
    texture->SetEyeTexture(true);
    texture->SetAllocateWithVRDevice(provider && m_ProviderAllocatesColor, false);
    texture->SetMipMap(false);
    // The device refuses a texture past its largest size, a double-wide one included.
    const int32_t maxSize = GetGraphicsCaps().maxTextureSize;
    // With a limit of 4096, an eye 2100 wide fits on its own, but its double-wide texture of 4200
    // does not.
    const bool tooLarge = maxSize > 0 && (texture->GetWidth() > maxSize || height > maxSize);
    if (!FitsMaxTextureSize(m_RenderScale) || tooLarge)
    {
        DestroyObjectHighLevel(texture);
        return;
    }
    // In its set before its surfaces exist: the VR device is asked about it while they are made.
    slot = texture;
    // Without a graphics device the texture object stays in its slot without surfaces and counts
    // as created.
    if (!EyeTexGraphicsReady())
        return;
    bool made = false;
    if (provider)
        made = texture->CreateSurfaces(static_cast<RenderSurfaceBase*>(m_NativeSurfaces[eye][0]),
            static_cast<RenderSurfaceBase*>(m_NativeSurfaces[eye][1]), false);
    else
        made = texture->Create();
    if (!made)
    {
        // The slot is emptied before the texture is destroyed, so the set never refers to a dying
        // object and CreateSet sees the failure.
        slot = nullptr;
        DestroyObjectHighLevel(texture);
    }
}

bool VREyeTextureManager::CreateSet(VREyeTextureSet& set, bool provider, int32_t index, int32_t layout, int32_t samples,
    bool sRGB)
{
    const char* kind = provider ? "Device" : "Ludex";
    // The native-size flag applies to the device's textures only; the intermediate set keeps the
    // render scale. The copy between them works with fractions of each texture, so their sizes may
    // differ.
    const bool nativeSize = provider && (m_TextureFlags & kVREyeFlagNativeSize) != 0;
    const float w = nativeSize ? float(m_EyeWidth) : m_RenderScale * float(m_EyeWidth);
    const float h = nativeSize ? float(m_EyeHeight) : m_RenderScale * float(m_EyeHeight);
    const int width = int(std::floor(w + 0.5f));
    const int height = int(std::floor(h + 0.5f));
    char name[64];
    // This drops any old pointers without destroying their textures, so an earlier set has to be
    // released beforehand.
    set = VREyeTextureSet();
    // The order of these tests decides when the mask holds several bits: separate first, then
    // double-wide, then array. With none of them the set stays empty and that is a success, since
    // the frame buffer layout needs no textures.
    if ((layout & kVREyeLayoutSeparate) != 0)
    {
        set.layout = kVREyeLayoutSeparate;
        for (int eye = 0; eye < 2; ++eye)
        {
            std::snprintf(name, sizeof(name), "RT%sEyeTexture%s%d", kind, EyeTexEyeName(eye), index);
            CreateTexture(set.textures[eye], name, width, height, set.layout, provider, samples, sRGB, eye);
        }
    }
    else if ((layout & kVREyeLayoutDoubleWide) != 0)
    {
        set.layout = kVREyeLayoutDoubleWide;
        std::snprintf(name, sizeof(name), "RT%sEyeTextureDoubleWide%d", kind, index);
        CreateTexture(set.textures[0], name, width, height, set.layout, provider, samples, sRGB, 0);
    }
    else if ((layout & kVREyeLayoutTextureArray) != 0)
    {
        set.layout = kVREyeLayoutTextureArray;
        std::snprintf(name, sizeof(name), "RT%sEyeTextureArray%d", kind, index);
        CreateTexture(set.textures[0], name, width, height, set.layout, provider, samples, sRGB, 0);
    }
    else
        return true;
    // Shared layouts fill slot 0 only, so an empty slot 1 must not count as a failure for them.
    const int count = set.layout == kVREyeLayoutSeparate ? 2 : 1;
    for (int eye = 0; eye < count; ++eye)
    {
        RenderTexture* texture = set.textures[eye];
        if (texture == nullptr)
            return false;
        // Multisampled provider textures the device does not resolve itself stand for their own
        // surfaces: colour always, depth when the provider's depth setting gave them one.
        if (!provider || samples <= 1 || texture->ResolvesMultisamplingImplicitly())
            continue;
        // The slot may be filled already, because RegisterNativeTexture can be called while the
        // surfaces are being made. A registered pointer is kept.
        if (set.nativeColor[eye] == nullptr)
            set.nativeColor[eye] = texture->GetColorSurface();
        if (set.nativeDepth[eye] == nullptr && texture->GetDepthFormat() != 0)
            set.nativeDepth[eye] = texture->GetDepthSurface();
    }
    return true;
}

void VREyeTextureManager::SelectSet(int32_t frameIndex)
{
    if (m_SetCount == 0 || m_Sets.empty())
        return;
    const int32_t count = int32_t(m_Sets.size());
    // The second modulo keeps the index in range for negative frames. With 3 sets, frame 7 gives
    // 1, and frame -1 gives -1, then 2.
    const int32_t index = ((frameIndex % count) + count) % count;
    if (m_UseIntermediate)
    {
        // Cameras see the same intermediate set every frame; only the device set behind it moves
        // round the ring.
        m_Current = &m_Intermediate;
        m_CurrentDevice = &m_Sets[size_t(index)];
    }
    else
        m_Current = &m_Sets[size_t(index)];
}

RenderTexture* VREyeTextureManager::GetEyeTexture(int32_t eye) const
{
    if (m_Current == nullptr || eye < 0 || eye > 1)
        return nullptr;
    // Both eyes share slot 0 in these layouts, so the eye number makes no difference to the
    // result.
    if ((m_Current->layout & (kVREyeLayoutDoubleWide | kVREyeLayoutTextureArray)) != 0)
        return m_Current->textures[0];
    return m_Current->textures[eye];
}

RenderTexture* VREyeTextureManager::GetDeviceEyeTexture(int32_t eye) const
{
    // Unlike GetEyeTexture, this returns what the device is handed, which is a different texture
    // when an intermediate set is in use.
    const VREyeTextureSet* set = m_UseIntermediate ? m_CurrentDevice : m_Current;
    if (set == nullptr || eye < 0 || eye > 1)
        return nullptr;
    if ((GetEffectiveLayout() & (kVREyeLayoutDoubleWide | kVREyeLayoutTextureArray)) != 0)
        return set->textures[0];
    return set->textures[eye];
}

bool VREyeTextureManager::RegisterNativeTexture(int32_t textureId, void* native, bool isDepth,
    VREyeTextureLocation& location)
{
    for (size_t s = 0; s < m_Sets.size(); ++s)
        for (int eye = 0; eye < 2; ++eye)
        {
            RenderTexture* texture = m_Sets[s].textures[eye];
            // The ID may be either the object's instance ID or its graphics texture ID. A shared
            // texture sits in slot 0, so it is reported as eye 0. The location is written only on
            // a match.
            if (texture == nullptr ||
                (texture->GetInstanceID() != textureId && int32_t(texture->GetTextureID()) != textureId))
                continue;
            (isDepth ? m_Sets[s].nativeDepth : m_Sets[s].nativeColor)[eye] = native;
            location.eye = eye;
            location.set = int32_t(s);
            location.neverDirect = (m_TextureFlags & kVREyeFlagNeverDirect) != 0;
            return true;
        }
    return false;
}

bool VREyeTextureManager::FindNativeTexture(const void* native, VREyeTextureLocation& location) const
{
    // Unfilled native slots are null, so a null pointer would otherwise match the first of them.
    if (native == nullptr)
        return false;
    for (size_t s = 0; s < m_Sets.size(); ++s)
        for (int eye = 0; eye < 2; ++eye)
            if (m_Sets[s].nativeColor[eye] == native || m_Sets[s].nativeDepth[eye] == native)
            {
                location.eye = eye;
                location.set = int32_t(s);
                location.neverDirect = (m_TextureFlags & kVREyeFlagNeverDirect) != 0;
                return true;
            }
    return false;
}

void VREyeTextureManager::DestroySet(VREyeTextureSet& set, bool& any)
{
    // Iterates by reference so that the slot itself is cleared. The flag is only ever raised,
    // which lets the caller gather one answer over several sets.
    for (RenderTexture*& texture : set.textures)
    {
        if (texture != nullptr)
        {
            any = true;
            DestroyObjectHighLevel(texture);
        }
        texture = nullptr;
    }
    set = VREyeTextureSet();
}

bool VREyeTextureManager::ReleaseEyeTextures()
{
    // One of the eye textures may be the active target, so it is unbound before being destroyed.
    if (EyeTexGraphicsReady())
        RenderTexture::SetActive(nullptr);
    bool any = false;
    if (m_UseIntermediate)
        DestroySet(m_Intermediate, any);
    for (VREyeTextureSet& set : m_Sets)
        DestroySet(set, any);
    m_Sets.clear();
    // These point into the ring just emptied or at the intermediate set, so they must not survive
    // the release. The getters return null until SelectSet runs again.
    m_Current = nullptr;
    m_CurrentDevice = nullptr;
    return any;
}

void VREyeTextureManager::ClearEyeTextures(uint32_t clearFlags)
{
    if (!EyeTexGraphicsReady())
        return;
    // Clearing changes the active target, so the caller's is remembered and restored at the end.
    RenderTexture* previous = RenderTexture::GetActiveFromDevice();
    GfxDevice& device = GetGfxDevice();
    auto clearSet = [&](const VREyeTextureSet& set) {
        for (RenderTexture* texture : set.textures)
        {
            if (texture == nullptr)
                continue;
            const bool array = texture->GetDimension() == kTexDim2DArray;
            // Slice -1 binds the whole array, so a single clear reaches both eyes.
            RenderTexture::SetActive(texture, 0, -1, array ? -1 : 0);
            device.Clear(clearFlags, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        }
    };
    for (const VREyeTextureSet& set : m_Sets)
        clearSet(set);
    if (m_UseIntermediate)
        clearSet(m_Intermediate);
    RenderTexture::SetActive(previous);
}

RenderTexture* VREyeTextureManager::EyeSource(const VREyeTextureSet& set, int eye, int& slice, Rectf& region)
{
    // These defaults, slice 0 and the full area, suit separate textures. An array changes only the
    // slice and a double-wide texture only the region: its right eye starts at 0.5 and is 0.5
    // wide.
    slice = 0;
    region = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    switch (set.layout)
    {
        case kVREyeLayoutTextureArray: slice = eye; return set.textures[0];
        case kVREyeLayoutDoubleWide: region = Rectf(eye == 1 ? 0.5f : 0.0f, 0.0f, 0.5f, 1.0f); return set.textures[0];
        case kVREyeLayoutSeparate: return set.textures[eye];
        // A frame buffer set has no textures, and callers skip the eye on null.
        default: return nullptr;
    }
}

void VREyeTextureManager::CopyIntermediateToDevice(bool copyDepth)
{
    if (!m_UseIntermediate || m_CurrentDevice == nullptr || !EyeTexGraphicsReady())
        return;
    RenderTexture* previous = RenderTexture::GetActiveFromDevice();
    for (int eye = 0; eye < 2; ++eye)
    {
        int sourceSlice = 0, destinationSlice = 0;
        Rectf source, destination;
        // The two sets may have different layouts, so source and destination are worked out
        // separately. For example, slice 1 of an array can go to the right half of a double-wide
        // texture.
        RenderTexture* from = EyeSource(m_Intermediate, eye, sourceSlice, source);
        RenderTexture* to = EyeSource(*m_CurrentDevice, eye, destinationSlice, destination);
        if (from == nullptr || to == nullptr)
            continue;
        RenderTexture::SetActive(to, 0, -1, destinationSlice);
        // Confines the blit to this eye's part of the target, so it comes after the target is
        // bound. Without the keep-viewport flag below, the right eye could cover the left one in a
        // double-wide texture.
        GetGfxDevice().SetViewport(EyeTexPixelRect(destination, to->GetWidth(), to->GetHeight()));
        ImageFilters::Blit(GetGlobalPassContext(), from, to, sourceSlice, destinationSlice,
            Vector2f(source.width, source.height), Vector2f(source.x, source.y), kBlitFlagKeepViewport);
        if (copyDepth)
            EyeTexBlitDepth(from, sourceSlice, source, to, destinationSlice, destination);
    }
    RenderTexture::SetActive(previous);
}

void VREyeTextureManager::ResolveEyeTextures(RenderTexture* left, RenderTexture* right)
{
    // What the cameras drew into the given targets (a camera stack's multisampled intermediate) is
    // resolved into the eye textures the provider is handed.
    if (m_Current == nullptr || m_Current->textures[0] == nullptr || !EyeTexGraphicsReady())
        return;
    if (left != nullptr)
        left->ResolveAntiAliasedSurface(m_Current->textures[0]);
    // One target holding both eyes has been resolved by the call above and needs no second pass.
    if (right == nullptr || right == left)
        return;
    // In a shared layout the right target goes to slot 0 as well, because slot 1 is empty there.
    RenderTexture* second = m_Current->layout == kVREyeLayoutSeparate ? m_Current->textures[1] : m_Current->textures[0];
    if (second != nullptr)
        right->ResolveAntiAliasedSurface(second);
}

void VREyeTextureManager::BlitEyeTextures(RenderTexture* left, RenderTexture* right)
{
    if (m_Current == nullptr || left == nullptr || !EyeTexGraphicsReady())
        return;
    ShaderPassContext& context = GetGlobalPassContext();
    const Vector2f one(1.0f, 1.0f), zero(0.0f, 0.0f);
    if (left->GetDimension() == kTexDim2DArray)
    {
        ImageFilters::Blit(context, GetEyeTexture(0), left, 1, 1, one, zero, kBlitFlagSetRenderTarget);
        return;
    }
    ImageFilters::Blit(context, GetEyeTexture(0), left, 0, 0, one, zero, kBlitFlagSetRenderTarget);
    // If both eyes use the same target, a second blit would overwrite the left eye's image.
    if (right != nullptr && right != left)
        ImageFilters::Blit(context, GetEyeTexture(1), right, 0, 0, one, zero, kBlitFlagSetRenderTarget);
}

void VREyeTextureManager::DrawMirror(int32_t mode, RenderTexture* target, const Rectf* sources, bool clear)
{
    if (m_Current == nullptr || m_Current->layout == kVREyeLayoutFrameBuffer || !EyeTexGraphicsReady())
        return;
    GfxDevice& device = GetGfxDevice();
    // Mode 5 draws the distorted view. It clears the target whatever the clear argument says, and
    // ignores the source regions.
    if (mode == 5)
    {
        RenderTexture::SetActive(target);
        device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        // Without device data there is no distortion grid, so the target is left cleared.
        if (m_Data == nullptr)
            return;
        if (m_Current->layout == kVREyeLayoutSeparate)
        {
            m_Distortion.PrepareEyeMeshes(*m_Data);
            m_Distortion.DrawEyeMeshes(m_Current->textures[0], m_Current->textures[1], target);
        }
        else
        {
            // The combined draw takes no target and relies on the one made active above.
            m_Distortion.PrepareCombinedMesh(*m_Data);
            m_Distortion.DrawCombinedMesh(m_Current->textures[0]);
        }
        return;
    }
    if (clear)
    {
        RenderTexture::SetActive(target);
        device.Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    }
    auto drawEye = [&](int eye, const Rectf& region) {
        int slice = 0;
        Rectf source;
        RenderTexture* texture = EyeSource(*m_Current, eye, slice, source);
        // A caller's region replaces the one from the layout, but the texture and slice still come
        // from EyeSource.
        if (sources != nullptr)
            source = sources[eye];
        BlitMirrorQuad(texture, slice, source, target, region);
    };
    // Modes 3 and 4 show both eyes side by side. Of the rest, mode 1 fills the target with the
    // left eye and any other value with the right.
    if (mode == 3 || mode == 4)
    {
        drawEye(0, Rectf(0.0f, 0.0f, 0.5f, 1.0f));
        drawEye(1, Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    }
    else
        drawEye(mode == 1 ? 0 : 1, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
}

RenderTextureDesc VREyeTextureManager::GetEyeTextureDesc() const
{
    RenderTextureDesc desc;
    desc.width = ScaledWidth();
    desc.height = ScaledHeight();
    desc.colorFormat = int32_t(GetGraphicsFormat(m_ColorFormat, m_SRGB));
    desc.depthFormat = GetDepthFormat();
    // Follows the requested layout, not the effective one, because that is what cameras draw into:
    // direct rendering requires the two to be equal, and the intermediate set is made with the
    // requested layout.
    if ((m_RequestedLayout & kVREyeLayoutTextureArray) != 0)
    {
        desc.vrUsage = 2;
        desc.volumeDepth = kArraySlices;
        desc.dimension = kTexDim2DArray;
    }
    else if ((m_RequestedLayout & kVREyeLayoutDoubleWide) != 0)
    {
        desc.vrUsage = 2;
        desc.width *= 2;
    }
    else if ((m_RequestedLayout & kVREyeLayoutSeparate) != 0)
        desc.vrUsage = 1;
    // The values differ by fixed amounts: sRGB adds 4 and an active scriptable pipeline adds 128,
    // so 8 becomes 12, 136 or 140.
    if (IsScriptableRenderPipelineActive())
        desc.flags = m_SRGB ? 140 : 136;
    else
        desc.flags = m_SRGB ? 12 : 8;
    return desc;
}

RenderTextureDesc VREyeTextureManager::GetDoubleWideTextureDesc(int32_t width, int32_t height) const
{
    RenderTextureDesc desc;
    // A given width is taken as the full width of both eyes and is not doubled. Zero or less falls
    // back to twice the scaled eye width, and the height falls back on its own.
    desc.width = width > 0 ? width : 2 * ScaledWidth();
    desc.height = height > 0 ? height : ScaledHeight();
    desc.colorFormat = int32_t(GetGraphicsFormat(m_ColorFormat, m_SRGB));
    desc.depthFormat = GetDepthFormat();
    // For these two layouts the layout value itself is used as the VR usage. The tests compare for
    // equality, so a request with several bits set matches no branch.
    if (m_RequestedLayout == kVREyeLayoutSeparate || m_RequestedLayout == kVREyeLayoutDoubleWide)
        desc.vrUsage = m_RequestedLayout;
    else if (m_RequestedLayout == kVREyeLayoutTextureArray)
    {
        desc.vrUsage = 2;
        desc.volumeDepth = kArraySlices;
        desc.dimension = kTexDim2DArray;
    }
    desc.flags = m_SRGB ? 134 : 130;
    return desc;
}

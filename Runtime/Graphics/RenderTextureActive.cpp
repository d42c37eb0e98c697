/*
 * Binds colour and depth surfaces as the active render targets. SetActive and SetActiveMRT first
 * build a setup, which takes the pending load and store actions from the surfaces, and then apply
 * it: multisampled targets that are being left are resolved, the new ones are bound, and viewport
 * and projection flip follow from them. Taking the actions resets them on ordinary surfaces, so a
 * built setup should be applied once. SetRenderTargetsDirect does only the binding and the
 * memoryless correction.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTextureInternal.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    // ApplyRenderTargetSetup writes these three right after binding; SetRenderTargetsDirect leaves
    // them as they were.
    int s_ActiveMipLevel = 0;
    int s_ActiveCubeFace = -1;
    int s_ActiveDepthSlice = 0;

    // Warnings that are logged once per text.
    void WarnOnce(const char* text)
    {
        static std::set<std::string> s_Logged;
        // The second member is true only for a text not yet in the set, so a message repeated
        // every frame is logged once.
        if (s_Logged.insert(text).second)
            LUDEX_LOG_WARNING("%s", text);
    }
}

// ---- active render targets

void ApplyMemorylessLoadStore(GfxRenderTargetSetup& setup)
{
    // Memoryless surfaces have no backing memory that holds pixels between passes, so there is
    // nothing to load from or store to. Only the plain load and store actions are replaced; others
    // pass unchanged.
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
        // The actions serve one binding: once taken, they go back to 0 on the surface. A
        // memoryless surface keeps its actions for the next binding, where
        // ApplyMemorylessLoadStore corrects them again.
        if (!(surface->flags & kRTSurfaceMemoryless))
            surface->loadAction = surface->storeAction = 0;
    }

    // Side-by-side single pass: each eye's part of the new target, as the VR device places the
    // rendering camera's viewport (or the whole target without a camera) in it.
    void SetSideBySideEyeViewports(GfxDevice& device, const Camera* camera, int width, int height)
    {
        IVRDevice& vr = GetVRDevice();
        if (!vr.IsRegistered())
            return;
        const Rectf normalized = camera != nullptr ? camera->GetNormalizedViewportRect() : Rectf(0, 0, 1, 1);
        for (int eye = 0; eye < 2; ++eye)
        {
            Rectf rect;
            if (!vr.AdjustViewportForEye(eye, 1, normalized, &rect))
                continue;
            // Rounds to the nearest pixel, halves up: 0.5 of 1001 is 500.5 and gives 501.
            const auto pixels = [](float v, int size) { return int(std::floor(v * float(size) + 0.5f)); };
            device.SetStereoViewport(StereoscopicEye(eye),
                RectInt(pixels(rect.x, width), pixels(rect.y, height), pixels(rect.width, width),
                    pixels(rect.height, height)));
        }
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
        // A null entry means the back buffer; SetActive relies on this when it passes a null
        // colour surface for a null texture.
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
        // The limit is the chain that the surface's size allows. For 256 by 64 that is 9 levels,
        // so level 12 becomes 8 and level -1 becomes 0.
        FullChainMipCount(first->width, first->height, mips);
        mipLevel = std::clamp(mipLevel, 0, mips - 1);
    }
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    // The setup numbers its flag bits differently from the activation flags:
    // kRTActivateDontCareColor, 4, becomes 1, and kRTActivateResolveBound, 2, becomes 8.
    // kRTActivateNoViewport is not passed on, which is why ApplyRenderTargetSetup also takes the
    // activation flags.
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

void SetRenderTargetsDirect(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colors,
    RenderSurfaceBase* depth, int mipLevel, int cubeFace, int depthSlice, int setupFlags)
{
    GfxRenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    colorCount = std::clamp(colorCount, 0, int(kMaxSupportedRenderTargets));
    setup.colorCount = uint32_t(colorCount);
    for (int i = 0; i < colorCount; ++i)
    {
        // Here a null colour stays null and a count of 0 is allowed, where BuildRenderTargetSetup
        // would put in the back buffer.
        setup.colors[i] = colors ? colors[i] : nullptr;
        if (setup.colors[i])
            TakeLoadStore(setup.colors[i], setup.colorLoadActions[i], setup.colorStoreActions[i]);
    }
    setup.depthSurface = depth;
    if (depth)
        TakeLoadStore(depth, setup.depthLoadAction, setup.depthStoreAction);
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = setupFlags;
    ApplyMemorylessLoadStore(setup);
    device.SetRenderTargets(setup);
}

bool ApplyRenderTargetSetup(const GfxRenderTargetSetup& setup, RenderTexture* rt, int flags)
{
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceBase* first = setup.colors[0];
    const bool isBackBuffer = first == nullptr || first->isBackBuffer;
    if (!(setup.flags & 32))
    {
        // This has to run before the new setup is bound, as the device's active surfaces are still
        // the old ones here.
        const int activeCount = std::min(device.GetActiveRenderTargetCount(), int(kMaxSupportedRenderTargets));
        for (int i = 0; i < activeCount; ++i)
        {
            RenderSurfaceBase* active = device.GetActiveRenderColorSurface(i).object;
            if (active == nullptr)
                continue;
            bool stays = false;
            for (uint32_t j = 0; j < setup.colorCount; ++j)
                stays = stays || setup.colors[j] == active;
            // A surface that stays bound can still be drawn to, so its resolve waits until it is
            // left, unless setup bit 8 asks for it now.
            if (stays && !(setup.flags & 8))
                continue;
            RenderTexture* owner = RenderTextureMap::Find(active);
            // Resolving needs at least 2 samples and a separate resolved surface; textures flagged
            // to have none, or to be bound as multisampled, are left as they are. The last test
            // makes sure that the bound surface is the owner's main colour surface and not another
            // one of its surfaces.
            if (owner && owner->GetAntiAliasing() >= 2 &&
                !(owner->GetDesc().flags & (kRTFlagNoResolvedColorSurface | kRTFlagBindTextureMS)) &&
                owner->GetResolvedSurface() && owner->GetColorSurface() == active)
                ResolveColorSurfaceInMarker(device, active, owner->GetResolvedSurface());
        }
    }
    device.ValidateAndSetRenderTargets(setup);
    s_ActiveMipLevel = setup.mipLevel;
    s_ActiveCubeFace = setup.cubeFace;
    s_ActiveDepthSlice = setup.depthSlice;
    int width = 1, height = 1;
    if (first)
    {
        // Each level halves the size with a floor of 1: a width of 100 is 12 at level 3 and 1 at
        // level 7.
        width = std::max(first->width >> setup.mipLevel, 1);
        height = std::max(first->height >> setup.mipLevel, 1);
        if (first->flags & kRTSurfaceDynamicScale)
        {
            width = int(std::ceil(float(width) * DynamicResolutionScaler::Get().GetWidthScale()));
            height = int(std::ceil(float(height) * DynamicResolutionScaler::Get().GetHeightScale()));
        }
    }
    const int stereoMode = GetRenderBufferManagerPtr() ? GetRenderBufferManagerPtr()->GetStereoMode() : 0;
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (!(flags & kRTActivateNoViewport))
    {
        RectInt viewport(0, 0, width, height);
        const bool stereoTexture = rt != nullptr && stereoMode != 0;
        const bool cameraRendering = camera != nullptr && camera->IsRendering();
        // The order of the cases matters: a rendering camera's own rectangle wins over the
        // full-size cases, and a stereo texture is tested before the back buffer. When no case
        // fits, the viewport stays the whole mip level.
        if (cameraRendering && stereoTexture)
        {
            // The rendering camera's part of the stereo target.
            const Rectf& eye = camera->GetNormalizedViewportRect();
            viewport = RectfToRectInt(Rectf(eye.x * float(width), eye.y * float(height), eye.width * float(width),
                eye.height * float(height)));
        }
        else if (cameraRendering && isBackBuffer)
            viewport = camera->GetScreenViewportRectInt();
        else if (stereoTexture)
            viewport = RectInt(0, 0, rt->GetWidth(), rt->GetHeight());
        else if (isBackBuffer || stereoMode != 0)
        {
            if (ScreenManager& screen = GetScreenManager(); screen.IsRegistered())
                viewport = RectInt(0, 0, screen.GetWidth(), screen.GetHeight());
        }
        device.SetViewport(viewport);
    }
    else
        // New targets start with a full-surface viewport on some devices: the kept one is set again.
        device.SetViewport(device.GetViewport());
    if (device.GetSinglePassStereo() == 1)
        SetSideBySideEyeViewports(device, stereoMode != 0 ? camera : nullptr, width, height);
    const bool flipped = rt && !isBackBuffer && rt->IsVerticallyFlipped();
    // Projection, upright flag and texel height sign must agree, so all three follow from one
    // value. A null rt has no state to record, yet the device is still told, which ends a flip
    // left by the previous target.
    device.SetInvertProjectionMatrix(flipped);
    if (rt)
    {
        rt->SetUpright(!flipped);
        rt->SetTexelHeightSign(!flipped);
    }
    return true;
}

int GetActiveRenderTargetMipLevel()
{
    return s_ActiveMipLevel;
}

int GetActiveRenderTargetCubeFace()
{
    return s_ActiveCubeFace;
}

int GetActiveRenderTargetDepthSlice()
{
    return s_ActiveDepthSlice;
}

namespace
{
    const ProfilerMarker s_SetActiveMarker(kProfilerRender, "RenderTexture.SetActive");
}

bool RenderTexture::SetActive(RenderTexture* rt, int mipLevel, int cubeFace, int depthSlice, int flags)
{
    s_SetActiveMarker.Begin();
    // Missing surfaces are made here. When that fails, the back buffer is bound instead and the
    // call still returns true.
    if (rt && !rt->Create(false))
        rt = nullptr;
    if (rt && !rt->IsCreated())
        rt = nullptr;
    // Without mips or with a negative level the base level is used; otherwise level 9 on a texture
    // of 4 levels becomes 3.
    if (rt == nullptr || !rt->HasMipMap() || mipLevel < 0)
        mipLevel = 0;
    else
        mipLevel = std::min(mipLevel, rt->GetMipmapCount() - 1);
    RenderSurfaceBase* color = rt ? rt->m_ColorSurface : nullptr;
    RenderSurfaceBase* depth = rt ? rt->m_DepthSurface : nullptr;
    const GfxRenderTargetSetup setup = BuildRenderTargetSetup(1, &color, depth, mipLevel, cubeFace, depthSlice, flags);
    const bool applied = ApplyRenderTargetSetup(setup, rt, flags);
    s_SetActiveMarker.End();
    return applied;
}

// Creates nothing: the surfaces must exist already. rt may be null and serves only for the
// viewport and the flip state, not for choosing what is bound.
bool RenderTexture::SetActiveMRT(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
    RenderTexture* rt, int mipLevel, int cubeFace, int depthSlice, int flags)
{
    const GfxRenderTargetSetup setup = BuildRenderTargetSetup(colorCount, colors, depth, mipLevel, cubeFace, depthSlice,
        flags);
    return ApplyRenderTargetSetup(setup, rt, flags);
}

RenderTexture* RenderTexture::GetActiveFromDevice(int index)
{
    if (IsNullGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* surface = device.GetActiveRenderColorSurface(index).object;
    // With no colour surface bound at this index, the depth surface is used to find the owner.
    if (surface == nullptr)
        surface = device.GetActiveRenderDepthSurface().object;
    return surface ? RenderTextureMap::Find(surface) : nullptr;
}

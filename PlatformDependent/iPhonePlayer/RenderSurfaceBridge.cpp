/*
 * Carries the shell's display surfaces and native textures into the graphics device and answers
 * the shell's questions about how those surfaces should be set up. Stored surface settings are
 * merged with the player and quality settings on each question, and the answers follow from that
 * copy. Native textures are wrapped in engine surface records, made the render target or back
 * buffer, and, where the engine renders apart from the display, copied into it by a blit. Device
 * work mostly goes through LudexRunOnGfxThread, which returns only once the work has run, so its
 * lambdas may use the caller's locals. The renderer is tested on each call, and entry points for
 * the other one do nothing or hand back what they were given.
 */
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"

#include <algorithm>
#include <cstring>

#include "Platform/EGL/ContextEGL.h"
#include "Platform/EGL/ShellSurfaceEGL.h"
#include "Platform/Metal/Metal.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalContext.h"
#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalMemorylessDepthHooks.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/AutoMemorylessFramebufferDepth.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
    // The base values under the merge. GetRenderSurfaceSettings hands them out by reference, while
    // GetEffectiveRenderSurfaceSettings works on a copy, so merged values never flow back into
    // here.
    RenderSurfaceSettings s_SurfaceSettings;
    FrameCaptureHook s_CaptureHook = {nullptr, nullptr, nullptr};
    bool s_ShellHasSharedContext = false;
    // Made by the first OpenGL ES blit. Null means the next blit has to make one, which is why
    // initializing or destroying the shell's context resets it.
    BackBufferCopyContextGLES* s_BackBufferCopyContext = nullptr;
    // 0 means no identifier has been taken yet. The record under it names the GL texture of
    // whatever surface was blitted last.
    TextureID s_BackBufferTextureId = 0;

    // 2 and 3 are the OpenGL ES versions: the extension query and the framebuffer binding further
    // down treat 2 as the version without indexed extension strings and without separate read and
    // draw targets.
    bool SelectedAPIIsGLES()
    {
        const int api = GetShellServices()->SelectedRenderingAPI();
        return api == 2 || api == 3;
    }

    // Null both when another API is selected and when the OpenGL ES device does not exist yet, so
    // one test covers both for the callers.
    GfxDeviceGLES* BridgeDeviceGLES()
    {
        return SelectedAPIIsGLES() ? GetGfxDeviceGLES() : nullptr;
    }

    GfxDevice* BridgeDeviceMetal()
    {
        // The null test comes first because GetRealGfxDevice returns a reference and can only be
        // asked once there is a device.
        if (IsNullRealGfxDevice() || GetRealGfxDevice().GetRenderer() != kGfxRendererMetal)
            return nullptr;
        return &GetRealGfxDevice();
    }

    MetalNativeSurfaceDesc NativeDescription(const LudexRenderSurfaceDesc& desc)
    {
        MetalNativeSurfaceDesc native;
        native.width = desc.width;
        native.height = desc.height;
        // The count is passed on as given, while SizeOfDescription raises it to at least 1 for
        // OpenGL ES.
        native.depth = desc.count;
        native.samples = desc.samples;
        native.backBuffer = desc.backBuffer;
        return native;
    }

    // A borrowed MTLTexture as a reference of its own.
    mtl::Ref<mtl::Texture> BorrowedTexture(void* texture)
    {
        // The shell keeps its own reference. The retain adds one for the Ref to take over and
        // release when it goes away; without it the Ref would give up a reference the shell still
        // counts on. Null gives an empty Ref.
        mtl::Texture* typed = static_cast<mtl::Texture*>(texture);
        if (typed != nullptr)
            typed->retain();
        return mtl::Ref<mtl::Texture>::Adopt(typed);
    }

    // The surface around the texture: its id, and memoryless when the texture is.
    RenderSurfaceBase* WrapMetalTexture(GfxDevice& device, RenderSurfaceBase* surface, bool isColor,
        const mtl::Ref<mtl::Texture>& texture, const LudexRenderSurfaceDesc& desc)
    {
        // The texture of a memoryless surface has contents only while a render pass runs, so the
        // surface is flagged as one that is never kept. An empty reference is allowed here and is
        // tested before its storage mode is read.
        uint32_t flags = 0;
        if (texture && GetGraphicsCaps().hasMemorylessRenderTargets &&
            texture->storageMode() == mtl::kStorageModeMemoryless)
            flags |= kSurfaceCreateNeverKeep;
        // The identifier has to exist before the surface is described, since the description takes
        // it.
        const TextureID id = BindNativeTexture(device, surface, texture);
        return DescribeFromNativeTexture(device, surface, isColor, 2, id, flags, NativeDescription(desc));
    }

    // Missing counts become 1: a count of 0 with 0 samples gives 1 and 1, while 4 samples stay 4.
    RenderSurfaceSizeGLES SizeOfDescription(const LudexRenderSurfaceDesc& desc)
    {
        return RenderSurfaceSizeGLES{desc.width, desc.height, std::max(desc.count, 1), std::max(desc.samples, 1),
            desc.backBuffer};
    }

    // A mode outside these three makes ShellDeviceBridge use GetGfxDevice.
    bool RenderThreadModeBridge()
    {
        const GfxThreadingMode mode = GetGfxThreadingMode();
        return mode == kGfxThreadingModeThreaded || mode == kGfxThreadingModeLegacyJobs ||
            mode == kGfxThreadingModeNativeJobs;
    }

    // The device the shell's work talks to: with a render thread the shell's surfaces are the real
    // device's, so the real device wherever the work runs; else the one rendering code uses.
    GfxDevice& ShellDeviceBridge()
    {
        // The ownership test decides by the calling thread: work the render thread runs gets the
        // real device, and a caller that does not own it gets the one from GetGfxDevice.
        return !IsNullRealGfxDevice() && RenderThreadModeBridge() && IsRealGfxDeviceThreadOwner()
            ? GetRealGfxDevice()
            : GetGfxDevice();
    }

    // Binds the display's surfaces as given, with their pending load and store actions; a load action
    // other than "load" is made theirs first. Forced: the shell may have bound its own framebuffer
    // since, so the device must not skip targets it believes are bound already.
    void SetTargetsBridge(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint8_t loadAction)
    {
        // Passing "load" leaves the action each surface already has pending. Either surface may be
        // null and is then skipped.
        if (loadAction != kRenderBufferLoad)
            for (RenderSurfaceBase* surface : {color, depth})
                if (surface)
                    surface->loadAction = loadAction;
        // A null colour gives a colour count of 0, so a depth surface can be bound alone.
        SetRenderTargetsDirect(ShellDeviceBridge(), color ? 1 : 0, &color, depth, 0, -1, 0,
            kRenderTargetSetupForceApply);
    }

    // The OpenGL ES device's hooks.

    ShellContextEGL* MainDisplayContextBridge()
    {
        // The main display's own context is preferred, then the shell's general one. The result is
        // null when the shell has neither, and callers test for that.
        ShellContextEGL* context = GetShellServices()->GetMainDisplayContextGLES();
        return context ? context : GetShellServices()->GetContextGLES();
    }

    // The return value tells whether the shell had a shared context, not whether a context was
    // made current.
    bool InitializeContextBridge(int)
    {
        // Asked before InitMainDisplayRendering, so a shared context made during that call would
        // not count.
        s_ShellHasSharedContext = GetShellServices()->GetSharedContextGLES() != nullptr;
        GetShellServices()->InitMainDisplayRendering();
        if (ShellContextEGL* context = MainDisplayContextBridge())
            GetShellServices()->SetCurrentContextGLES(context);
        // No camera exists yet to recompute its aspect.
        s_BackBufferCopyContext = nullptr;
        return s_ShellHasSharedContext;
    }

    void PresentBridge()
    {
        LudexFrameStats stats;
        // Any counter not filled below reaches the shell as zero. The order of the five indices is
        // the agreement with the shell, so a new counter has to go after them.
        std::memset(&stats, 0, sizeof(stats));
        const FrameStats& frame = ShellDeviceBridge().GetFrameStats();
        stats.counters[0] = frame.drawCalls;
        stats.counters[1] = frame.batches;
        stats.counters[2] = frame.primitives;
        stats.counters[3] = frame.vertices;
        stats.counters[4] = frame.setPassCalls;
        // The pointer is to a local and is good only until Present returns.
        GetShellServices()->Present(&stats);
    }

    // With no context to acquire, the current one is left as it is and the result is false.
    bool AcquireContextBridge()
    {
        ShellContextEGL* context = MainDisplayContextBridge();
        if (context)
            GetShellServices()->SetCurrentContextGLES(context);
        return context != nullptr;
    }

    void ForgetBackBufferTextureBridge()
    {
        if (s_BackBufferTextureId == 0)
            return;
        if (TextureRecordGLES* record = TextureIdMapGLES::FindRecord(s_BackBufferTextureId))
        {
            // The identifier is detached before its record is deleted, so the map never points at
            // a deleted record. Afterwards the identifier is forgotten too, and the next blit
            // takes a new one.
            TextureIdMapGLES::SetRecord(s_BackBufferTextureId, nullptr);
            TextureIdMapGLES::DeleteRecord(record);
        }
        s_BackBufferTextureId = 0;
    }

    void DestroyContextBridge()
    {
        // Destroying the copy context needs the device. When the device is already gone, only the
        // pointer is dropped.
        if (GfxDeviceGLES* device = GetGfxDeviceGLES())
            DestroyBackBufferCopyContextGLES(*device, s_BackBufferCopyContext);
        s_BackBufferCopyContext = nullptr;
        ForgetBackBufferTextureBridge();
        // Last, so that the shell's context, if there is one, is current again when the teardown
        // returns.
        AcquireContextBridge();
    }
}

// A write through the reference changes later answers, but where player settings exist, the values
// they replace in the merge still win.
RenderSurfaceSettings& GetRenderSurfaceSettings()
{
    return s_SurfaceSettings;
}

RenderSurfaceSettings GetEffectiveRenderSurfaceSettings()
{
    RenderSurfaceSettings settings = s_SurfaceSettings;
    if (const PlayerSettings* player = GetPlayerSettingsPtr())
    {
        // These three switches are combined with "or": either source can turn one on, and neither
        // can turn off what the other asked for. The memoryless mode, colour space and gamut list
        // below are replaced outright.
        settings.disableDepthAndStencilBuffers |= player->disableDepthAndStencilBuffers;
        settings.metalFramebufferOnly |= player->metalFramebufferOnly;
        settings.preserveFramebufferAlpha |= player->preserveFramebufferAlpha;
        settings.metalMemorylessDepth = player->framebufferDepthMemorylessMode;
        settings.colorSpace = player->GetDesiredColorSpace();
        const std::vector<int32_t>& gamuts = player->m_ColorGamuts;
        // At most four gamuts are taken: with six in the player settings the count becomes 4 and
        // the last two are ignored. An empty list sets the count to 0 even if the base settings
        // had entries.
        settings.colorGamutCount = int32_t(std::min<size_t>(gamuts.size(), 4));
        for (int32_t i = 0; i < settings.colorGamutCount; ++i)
            settings.colorGamuts[i] = gamuts[size_t(i)];
    }
    // GetCurrent needs at least one quality level. Without one the base value stays, and a
    // negative value there makes LudexGetDesiredMSAASampleCount use the shell's default.
    if (const QualitySettings* quality = GetQualitySettingsPtr(); quality && quality->GetLevelCount() > 0)
        settings.qualityAntiAliasing = quality->GetCurrent().antiAliasing;
    return settings;
}

int LudexGetDisableDepthAndStencil()
{
    return GetEffectiveRenderSurfaceSettings().disableDepthAndStencilBuffers ? 1 : 0;
}

// Gives a count from 1 to 4. A quality value of 8 gives 4, 0 gives 1, and 3 stays 3; -1 with a
// default of 2 gives 2.
int LudexGetDesiredMSAASampleCount(int defaultSampleCount)
{
    const int quality = GetEffectiveRenderSurfaceSettings().qualityAntiAliasing;
    const int samples = quality >= 0 ? quality : defaultSampleCount;
    if (samples > 4)
        return 4;
    return samples < 2 ? 1 : samples;
}

int LudexGetSRGBRequested()
{
    return GetEffectiveRenderSurfaceSettings().colorSpace == 1 ? 1 : 0;
}

int LudexGetMetalFramebufferOnly()
{
    return GetEffectiveRenderSurfaceSettings().metalFramebufferOnly ? 1 : 0;
}

// Mode 1 asks for memoryless depth outright. Mode 2 leaves it to the automatic flag and counts as
// off when there is no flag object. Neither has an effect without a Metal device whose hardware
// supports memoryless targets.
int LudexGetMetalMemorylessDepth()
{
    if (BridgeDeviceMetal() == nullptr || !GetGraphicsCaps().hasMemorylessRenderTargets)
        return 0;
    const int mode = GetEffectiveRenderSurfaceSettings().metalMemorylessDepth;
    const AutoMemorylessFramebufferDepth* automatic = GetAutoMemorylessFramebufferDepth();
    return mode == 1 || (mode == 2 && automatic != nullptr && automatic->IsAllowed()) ? 1 : 0;
}

int LudexGetPreserveFramebufferAlpha()
{
    return GetEffectiveRenderSurfaceSettings().preserveFramebufferAlpha ? 1 : 0;
}

int LudexGetWideColorRequested()
{
    return IsDisplayP3Active() ? 1 : 0;
}

int LudexIsWideColorSupported()
{
    // Either the shell's own check or the stored setting is enough to count the screen as wide.
    const bool wideScreen = LudexIsWideColorScreen() || s_SurfaceSettings.wideColorScreen;
    // The device test stands first so that the Metal capabilities are read only when the renderer
    // is Metal.
    return BridgeDeviceMetal() != nullptr && GetCapsMetal(GetGraphicsCaps()).supportsExtendedRangeFormats && wideScreen
        ? 1
        : 0;
}

// Gamut 0 is accepted on any device, which makes it a sure fallback for SelectSupportedColorGamut.
// Gamut 3 depends on the device and screen, and other values are refused.
bool IsColorGamutSupported(int gamut)
{
    return gamut == 0 || (gamut == 3 && LudexIsWideColorSupported());
}

namespace
{
    // Hands out a pointer into the settings' own list, good only while that list is not changed.
    // On false the outputs are left untouched; an empty list still returns true, with a count of
    // 0.
    bool PlayerPreferredGamuts(const int*& gamuts, int& count)
    {
        PlayerSettings* settings = GetPlayerSettingsPtr();
        if (settings == nullptr)
            return false;
        gamuts = settings->m_ColorGamuts.data();
        count = int(settings->m_ColorGamuts.size());
        return true;
    }

    int PlayerFrameStamp()
    {
        return GetTimeSource().GetFrameStamp();
    }
}

const ColorGamutSource& GetPlayerColorGamutSource()
{
    // Static, so the returned reference stays valid for as long as a caller keeps it.
    static const ColorGamutSource s_Source = {&PlayerPreferredGamuts, &PlayerFrameStamp, &IsColorGamutSupported};
    return s_Source;
}

// The first supported gamut in the player's order wins. With the list 3, 0, a wide-colour device
// gives 3 and another gives 0; a list with no supported entry also gives 0.
int SelectSupportedColorGamut()
{
    const RenderSurfaceSettings settings = GetEffectiveRenderSurfaceSettings();
    // Without player settings the count comes straight from the stored base values, which callers
    // can write, so it is held to 0 to 4 before it indexes the array.
    const int count = std::min(std::max(settings.colorGamutCount, 0), 4);
    for (int i = 0; i < count; ++i)
    {
        if (IsColorGamutSupported(settings.colorGamuts[i]))
            return settings.colorGamuts[i];
    }
    return 0;
}

// The hook is copied, so the caller's structure may go away afterwards, but what userData points
// to must outlive the hook. Null removes the hook, after which no frame is requested or captured.
void SetFrameCaptureHook(const FrameCaptureHook* hook)
{
    s_CaptureHook = hook ? *hook : FrameCaptureHook{nullptr, nullptr, nullptr};
}

int LudexFrameCaptureRequested()
{
    return s_CaptureHook.wantsFrame && s_CaptureHook.wantsFrame(s_CaptureHook.userData) ? 1 : 0;
}

void LudexCaptureFrame(int width, int height)
{
    if (s_CaptureHook.capture)
        s_CaptureHook.capture(width, height, s_CaptureHook.userData);
}

RenderSurfaceBase* LudexWrapGLESRenderSurface(RenderSurfaceBase* surface, int isColor, uint32_t texture,
    uint32_t renderbuffer, uint32_t format, const LudexRenderSurfaceDesc& desc)
{
    GfxDeviceGLES* device = BridgeDeviceGLES();
    if (device == nullptr)
        return surface;
    RenderSurfaceGLES* wrapped = nullptr;
    // The locals are captured by reference, and wrapped is read right after the call. Both depend
    // on LudexRunOnGfxThread blocking until the work is done.
    LudexRunOnGfxThread([&] {
        wrapped = WrapPlatformSurfaceGLES(*device, static_cast<RenderSurfaceGLES*>(surface), isColor != 0, texture,
            renderbuffer, format, SizeOfDescription(desc));
    });
    return wrapped;
}

RenderSurfaceBase* LudexWrapMetalColorSurface(RenderSurfaceBase* surface, void* texture, void* resolveTexture,
    const LudexRenderSurfaceDesc& desc, void* owner)
{
    GfxDevice* device = BridgeDeviceMetal();
    if (device == nullptr)
        return surface;
    RenderSurfaceBase* wrapped = nullptr;
    LudexRunOnGfxThread([&] {
        // The references are taken when the work runs, so the caller's textures must stay alive
        // until this function returns.
        const mtl::Ref<mtl::Texture> main = BorrowedTexture(texture);
        const mtl::Ref<mtl::Texture> resolve = BorrowedTexture(resolveTexture);
        wrapped = WrapMetalTexture(*device, surface, true, main, desc);
        RenderSurfaceMetalColor* color = AsMetalColor(wrapped);
        if (color == nullptr)
            return;
        color->texture = main;
        color->resolvedTexture = resolve;
        // A plain pointer that is not retained. LudexRelinkMetalDisplaySurface can point the
        // record at another display surface.
        color->displaySurface = owner;
        color->colorFormat = main ? GetGraphicsFormatForMetal(main->pixelFormat()) : 0;
        // A surface with identifier 0 has no registered texture that the resolved one could be
        // attached to.
        if (resolve && color->textureID != 0)
            SetMetalResolvedTexture(color->textureID, resolve);
    });
    return wrapped;
}

RenderSurfaceBase* LudexWrapMetalDepthSurface(RenderSurfaceBase* surface, void* depthTexture, void* stencilTexture,
    const LudexRenderSurfaceDesc& desc)
{
    GfxDevice* device = BridgeDeviceMetal();
    if (device == nullptr)
        return surface;
    RenderSurfaceBase* wrapped = nullptr;
    LudexRunOnGfxThread([&] {
        const mtl::Ref<mtl::Texture> main = BorrowedTexture(depthTexture);
        wrapped = WrapMetalTexture(*device, surface, false, main, desc);
        RenderSurfaceMetalDepth* depth = AsMetalDepth(wrapped);
        if (depth == nullptr)
            return;
        depth->texture = main;
        // May be empty. The depth format set next is judged by the pixel format of the depth
        // texture, not by whether a stencil texture was given.
        depth->stencilTexture = BorrowedTexture(stencilTexture);
        // The engine's depth formats: 2 with stencil (24-bit), 1 without (16-bit).
        depth->depthFormat = main ? (HasMetalStencil(main->pixelFormat()) ? 2 : 1) : 0;
    });
    return wrapped;
}

// Makes a record that has a size but no texture behind it. The result is null when neither Metal
// nor OpenGL ES is in use.
RenderSurfaceBase* LudexCreateDummyRenderSurface(RenderSurfaceBase* surface, int isColor,
    const LudexRenderSurfaceDesc& desc)
{
    if (GfxDevice* device = BridgeDeviceMetal())
    {
        RenderSurfaceBase* described = nullptr;
        LudexRunOnGfxThread([&] {
            described = DescribeFromNativeTexture(*device, surface, isColor != 0, 2, 0, kSurfaceCreateFailed,
                NativeDescription(desc));
        });
        return described;
    }
    // Only the selected API is tested, not the device, so a placeholder can be made before the
    // OpenGL ES device exists.
    if (!SelectedAPIIsGLES())
        return nullptr;
    return PlaceholderPlatformSurfaceGLES(static_cast<RenderSurfaceGLES*>(surface), isColor != 0,
        SizeOfDescription(desc));
}

void LudexDestroyRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (GfxDevice* device = BridgeDeviceMetal())
        return LudexRunOnGfxThread([device, surface] {
            // The resource goes first, because the record is what names it and is gone after the
            // second call.
            device->DestroyRenderSurfaceResource(surface);
            device->DeallocRenderSurface(surface);
        });
    // Whatever is not Metal ends here and is cast to an OpenGL ES surface, so only surfaces made
    // for that API may arrive. The device is looked up when the work runs.
    LudexRunOnGfxThread([surface] {
        DestroyPlatformSurfaceGLES(GetGfxDeviceGLES(), static_cast<RenderSurfaceGLES*>(surface));
    });
}

// For OpenGL ES only. On Metal, LudexCreateMetalRenderSurface sets the target.
void LudexSetRenderSurfacesAsTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (BridgeDeviceGLES() == nullptr)
        return;
    LudexRunOnGfxThread([color, depth] { SetTargetsBridge(color, depth, kRenderBufferLoad); });
}

void LudexReleaseDisplayFromCameras(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // glFinish returns once the GL has completed the commands issued so far, so no earlier drawing
    // still uses the buffers when the caller goes on to release them.
    if (GfxDeviceGLES* device = BridgeDeviceGLES())
        LudexRunOnGfxThread([device] { device->GetApi().glFinish(); });
    // Null never matches. Otherwise a camera without a target buffer would match a null depth
    // argument and lose its target texture for nothing.
    const auto isDisplayBuffer = [&](const RenderSurfaceBase* buffer) {
        return buffer != nullptr && (buffer == color || buffer == depth);
    };
    // Cameras drawing into the display's buffers go back to the default target.
    for (Camera* camera : Camera::GetAllCameras())
    {
        bool drawsToDisplay = isDisplayBuffer(camera->GetTargetDepthBuffer());
        // Stops at the first match, and does not start when the depth buffer has already matched.
        for (int i = 0; i < camera->GetTargetColorBufferCount() && !drawsToDisplay; ++i)
            drawsToDisplay = isDisplayBuffer(camera->GetTargetColorBuffer(i));
        if (drawsToDisplay)
            camera->SetTargetTexture(0);
    }
}

namespace
{
    GfxDevice* BridgeDeviceMetal();

    // The Metal back-buffer copy: the texture it reads under an id of its own, and its draw.
    TextureID s_MetalBackBufferTextureId = 0;
    FinalBlitResources* s_MetalBackBufferBlit = nullptr;

    // Registering an empty reference lets go of the texture but keeps the identifier for the next
    // blit, unlike the OpenGL ES counterpart, which gives up its identifier as well.
    void ForgetMetalBackBufferCopy()
    {
        if (s_MetalBackBufferTextureId != 0)
            RegisterMetalTexture(s_MetalBackBufferTextureId, mtl::Ref<mtl::Texture>());
        LUDEX_DELETE(s_MetalBackBufferBlit, kMemGfxDevice);
        s_MetalBackBufferBlit = nullptr;
    }

    // The engine's colour (its resolved texture when it has one) drawn into the display's: the drawable,
    // taken now when the display's colour still waits for it.
    void BlitToBackbufferMetal(GfxDevice& device, RenderSurfaceBase* source, RenderSurfaceBase* systemColor)
    {
        GfxDeviceMetal* metal = GetMetalGfxDevice();
        RenderSurfaceMetalColor* from = AsMetalColor(source);
        RenderSurfaceMetalColor* into = AsMetalColor(systemColor);
        if (metal == nullptr || from == nullptr || into == nullptr)
            return;
        // With multisampling the finished image is in the resolved texture, so that is the one to
        // copy.
        const mtl::Ref<mtl::Texture>& texture = from->resolvedTexture ? from->resolvedTexture : from->texture;
        if (!texture)
            return;
        if (s_MetalBackBufferTextureId == 0)
            s_MetalBackBufferTextureId = device.CreateTextureID();
        // Repeated for every blit, since the source may be another surface or have a new texture.
        // Otherwise the draw would go on reading the earlier one.
        RegisterMetalTexture(s_MetalBackBufferTextureId, texture);
        // Has to come before the target is chosen: until the drawable is taken, the display's
        // colour may have no texture at all, and the blit would stop at the test below.
        TakePendingDrawable(*into);
        const mtl::Ref<mtl::Texture>& target = into->resolvedTexture ? into->resolvedTexture : into->texture;
        if (!target)
            return;
        if (s_MetalBackBufferBlit == nullptr)
            s_MetalBackBufferBlit = LUDEX_NEW(FinalBlitResources, kMemGfxDevice)();
        // Checked against the target on each blit. When no pipeline can be had, the draw is
        // skipped and the display's colour stays without the copy.
        if (EnsureFinalBlitPipeline(*s_MetalBackBufferBlit, target))
            FinalBlitTextureId(*s_MetalBackBufferBlit, *metal, s_MetalBackBufferTextureId, false);
    }
}

void LudexBlitToBackbuffer(RenderSurfaceBase* source, RenderSurfaceBase* systemColor, RenderSurfaceBase* systemDepth)
{
    // The Metal path takes no notice of systemDepth, as the copy only writes colour.
    if (GfxDevice* metal = BridgeDeviceMetal())
    {
        if (source != nullptr && systemColor != nullptr)
            LudexRunOnGfxThread([=] { BlitToBackbufferMetal(*metal, source, systemColor); });
        return;
    }
    GfxDeviceGLES* device = BridgeDeviceGLES();
    if (device == nullptr || source == nullptr || systemColor == nullptr)
        return;
    // Calls itself again on the device's thread. There this test fails, and the second pass
    // carries on with the GL work below.
    if (!LudexIsGfxDeviceThread())
        return LudexRunOnGfxThread([=] { LudexBlitToBackbuffer(source, systemColor, systemDepth); });
    // The back-buffer texture takes the source's pixels: its record names the source's GL texture.
    // An identifier out of range is reported by the map; without a texture nothing can be copied.
    const TextureRecordGLES* sourceRecord = static_cast<const TextureRecordGLES*>(
        GetTextureIdMap().GetResource(source->textureID));
    if (sourceRecord == nullptr || sourceRecord->texture == 0)
        return;
    if (s_BackBufferTextureId == 0)
        s_BackBufferTextureId = device->CreateTextureID();
    TextureRecordGLES* record = TextureIdMapGLES::FindRecord(s_BackBufferTextureId);
    // The record is made once for each identifier. Its texture and size are refreshed on every
    // blit, because the source may have changed.
    if (record == nullptr)
    {
        record = TextureIdMapGLES::NewRecord();
        record->target = GL_TEXTURE_2D;
        TextureIdMapGLES::SetRecord(s_BackBufferTextureId, record);
    }
    record->texture = sourceRecord->texture;
    record->width = source->width;
    record->height = source->height;

    // The copy is given the display's full size, so the old contents of its surfaces need not be
    // loaded. The target has to be bound and its pass prepared before the copy draws.
    SetTargetsBridge(systemColor, systemDepth, kRenderBufferDontCare);
    if (FrameBufferGLES* frameBuffer = device->GetFrameBuffer())
        frameBuffer->PrepareRenderPass(true);
    // The sRGB choice is read only when the copy context is made and holds until that context is
    // dropped.
    if (s_BackBufferCopyContext == nullptr)
        s_BackBufferCopyContext = CreateBackBufferCopyContextGLES(*device, LudexGetSRGBRequested() != 0);
    // A scissor rectangle left over from the frame's rendering would clip the copy.
    device->DisableScissor();
    // Source and display sizes are passed separately, so the two may differ: a 960 by 540 image
    // can go to a 1920 by 1080 display.
    CopyTextureToBackBufferGLES(*device, *s_BackBufferCopyContext, record->texture, record->width, record->height,
        systemColor->width, systemColor->height);
}

void LudexCreateGLESRenderSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    GfxDeviceGLES* device = BridgeDeviceGLES();
    if (device == nullptr)
        return;
    LudexRunOnGfxThread([=] {
        RegisterPlatformFramebufferGLES(*device, static_cast<RenderSurfaceGLES*>(color),
            static_cast<RenderSurfaceGLES*>(depth), framebuffer);
    });
}

void LudexCreateMetalRenderSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The colour surface is required because its size becomes the rendering size. The depth
    // surface is not tested.
    if (IsNullGfxDevice() || color == nullptr)
        return;
    if (LudexIsGfxDeviceThread())
    {
        GetGfxDevice().SetBackBufferColorDepthSurface(color, depth);
        GetScreenManagerIPhone().SetRenderingSize(color->width, color->height);
        SetTargetsBridge(color, depth, kRenderBufferLoad);
        return;
    }
    // The surfaces are the real device's: they become its back buffer on the render thread, the
    // client's back-buffer records are pointed at them again, and the target is set through them.
    LudexRunOnGfxThread([=] { GetRealGfxDevice().SetBackBufferColorDepthSurface(color, depth); });
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle backColor, backDepth;
    device.RecreateBackBuffer(nullptr, backColor, backDepth);
    GetScreenManagerIPhone().SetRenderingSize(color->width, color->height);
    // The targets are read back from the client device after RecreateBackBuffer, since color and
    // depth themselves belong to the real device.
    SetTargetsBridge(device.GetBackBufferColorSurface().object, device.GetBackBufferDepthSurface().object,
        kRenderBufferLoad);
}

namespace
{
    // Clears the flag that mode 2 of LudexGetMetalMemorylessDepth consults. Mode 1 does not look
    // at it.
    void DisallowAutomaticMemorylessDepth()
    {
        if (AutoMemorylessFramebufferDepth* flag = GetAutoMemorylessFramebufferDepth())
            flag->Set(false);
    }
}

// Does not change threads itself; the two wrapping functions below call it from inside work
// already on the device's thread. Both arguments must point to slots, though a slot may hold null.
// The slots are null afterwards, so a second call frees nothing twice.
void LudexReleaseMetalDisplaySurfaces(void* displaySurface, RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    GfxDevice* device = BridgeDeviceMetal();
    if (device == nullptr)
        return;
    // The device's back buffer is a copy: it must not ask this surface for drawables any more.
    if (GetMetalBackBufferColor().displaySurface == displaySurface)
        GetMetalBackBufferColor().displaySurface = nullptr;
    for (RenderSurfaceBase** record : {color, depth})
    {
        if (*record != nullptr)
            device->DeallocRenderSurface(*record);
        *record = nullptr;
    }
    // The copy's pipeline and texture reference go with the surfaces and are built again by the
    // next LudexBlitToBackbuffer.
    ForgetMetalBackBufferCopy();
}

namespace
{
    void SizeMetalRecord(RenderSurfaceBase& record, int width, int height)
    {
        // Sizes are stored in 16 bits, so width and height must be at most 65535. The scaled size
        // starts out equal to the full one.
        record.width = record.scaledWidth = static_cast<uint16_t>(width);
        record.height = record.scaledHeight = static_cast<uint16_t>(height);
        record.dimension = 2;
        record.isBackBuffer = 1;
    }

    // Multisampled or not, the colour renders into textures of the drawable's format made here.
    void CreateMetalColorTextures(GfxDevice& device, RenderSurfaceMetalColor& color, int sampleCount,
        uint32_t colorFormat)
    {
        const GraphicsFormat format = GetGraphicsFormatForMetal(colorFormat);
        // 0 and 1 both mean no multisampling and are stored as 1.
        color.samples = static_cast<uint8_t>(sampleCount > 1 ? sampleCount : 1);
        // Set before the resource is created, because the create call gets its settings from the
        // record.
        if (IsSRGBFormat(format))
            color.flags |= kSurfaceCreateSRGB;
        device.CreateColorSurfaceResource(&color, static_cast<uint32_t>(format));
    }
}

void LudexWrapMetalDisplaySurfaces(void* displaySurface, int width, int height, int sampleCount, uint32_t colorFormat,
    bool noDepthStencil, RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    GfxDevice* device = BridgeDeviceMetal();
    if (device == nullptr)
        return;
    // color and depth are the caller's slots, copied here as pointers and written by the work, so
    // they must stay valid until the call returns.
    LudexRunOnGfxThread([=] {
        // The old pair is released first. When a record cannot be allocated the work returns
        // early, and the slots are then null rather than pointing at released records.
        LudexReleaseMetalDisplaySurfaces(displaySurface, color, depth);
        RenderSurfaceMetalColor* colorRecord = AsMetalColor(device->AllocRenderSurface(true));
        RenderSurfaceMetalDepth* depthRecord = AsMetalDepth(device->AllocRenderSurface(false));
        if (colorRecord == nullptr || depthRecord == nullptr)
            return;
        SizeMetalRecord(*colorRecord, width, height);
        SizeMetalRecord(*depthRecord, width, height);
        colorRecord->displaySurface = displaySurface;
        // Without multisampling no colour texture is made: the record only knows its display
        // surface, and the drawable itself is rendered into.
        if (sampleCount > 1)
        {
            // Rendered into a multisampled texture of the drawable's format and resolved into the
            // drawable, which takes the place of the resolve texture made here once a frame takes it.
            CreateMetalColorTextures(*device, *colorRecord, sampleCount, colorFormat);
            // Metal requires the attachments of a render pass to have the same sample count. It
            // must be set before the depth texture is created.
            depthRecord->samples = colorRecord->samples;
        }
        // The depth record is handed out either way; with noDepthStencil it just has no storage.
        // Format 2 is the one with stencil.
        if (!noDepthStencil)
            device->CreateDepthSurfaceResource(depthRecord, 2);
        *color = colorRecord;
        *depth = depthRecord;
    });
}

// Makes two pairs: the engine renders into the first at the target size, and LudexBlitToBackbuffer
// brings it into the second at the display's size, for example from 1280 by 720 to 2560 by 1440.
void LudexWrapMetalTargetSurfaces(void* displaySurface, int targetWidth, int targetHeight, int systemWidth,
    int systemHeight, int sampleCount, uint32_t colorFormat, bool noDepthStencil, RenderSurfaceBase** color,
    RenderSurfaceBase** depth, RenderSurfaceBase** systemColor, RenderSurfaceBase** systemDepth)
{
    GfxDevice* device = BridgeDeviceMetal();
    if (device == nullptr)
        return;
    LudexRunOnGfxThread([=] {
        LudexReleaseMetalDisplaySurfaces(displaySurface, color, depth);
        LudexReleaseMetalDisplaySurfaces(displaySurface, systemColor, systemDepth);
        RenderSurfaceBase* records[4] = {device->AllocRenderSurface(true), device->AllocRenderSurface(false),
            device->AllocRenderSurface(true), device->AllocRenderSurface(false)};
        // All four records or none: if one is missing, those that were made are given back and the
        // four slots stay null from the release above.
        for (RenderSurfaceBase* record : records)
            if (record == nullptr)
            {
                for (RenderSurfaceBase* made : records)
                    if (made != nullptr)
                        device->DeallocRenderSurface(made);
                return;
            }
        RenderSurfaceMetalColor& engineColor = *AsMetalColor(records[0]);
        RenderSurfaceMetalDepth& engineDepth = *AsMetalDepth(records[1]);
        SizeMetalRecord(engineColor, targetWidth, targetHeight);
        SizeMetalRecord(engineDepth, targetWidth, targetHeight);
        // Called for any sample count, unlike in LudexWrapMetalDisplaySurfaces: this colour is not
        // the drawable, so it needs a texture of its own even with one sample.
        CreateMetalColorTextures(*device, engineColor, sampleCount, colorFormat);
        engineDepth.samples = engineColor.samples;
        if (!noDepthStencil)
            device->CreateDepthSurfaceResource(&engineDepth, 2);
        // The display's pair: its colour is the drawable, its depth has no storage.
        SizeMetalRecord(*records[2], systemWidth, systemHeight);
        SizeMetalRecord(*records[3], systemWidth, systemHeight);
        // Only the display's colour knows the display surface, so the engine's own pair never asks
        // for a drawable.
        AsMetalColor(records[2])->displaySurface = displaySurface;
        *color = records[0];
        *depth = records[1];
        *systemColor = records[2];
        *systemDepth = records[3];
    });
}

void LudexPresentMetalDrawable(void* drawable, double minimumDuration)
{
    mtl::Drawable* presented = static_cast<mtl::Drawable*>(drawable);
    if (presented != nullptr)
        presented->retain();
    // Holds a reference of its own while the present is recorded; the caller's is left alone.
    const mtl::Ref<mtl::Drawable> kept = mtl::Ref<mtl::Drawable>::Adopt(presented);
    // Presenting is only recorded on the current command buffer, so the drawable appears after
    // that buffer has been committed. A duration of 0 or less means no minimum.
    mtl::Ref<mtl::CommandBuffer> buffer = GetCurrentMetalCommandBuffer();
    if (minimumDuration > 0)
        buffer->presentDrawableAfterMinimumDuration(kept, minimumDuration);
    else
        buffer->presentDrawable(kept);
}

// Changes only the link. The record's textures and size stay, and a null or non-colour surface is
// ignored.
void LudexRelinkMetalDisplaySurface(void* displaySurface, RenderSurfaceBase* color)
{
    if (RenderSurfaceMetalColor* record = color != nullptr ? AsMetalColor(color) : nullptr)
        record->displaySurface = displaySurface;
}

bool LudexIsMetalCommandBufferOpen()
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    return device != nullptr && device->GetContext().GetCommandBuffer(false);
}

void LudexBindGLESFramebuffer(int index, uint32_t framebuffer)
{
    if (GfxDeviceGLES* device = BridgeDeviceGLES())
    {
        ApiGLES& api = device->GetApi();
        // OpenGL ES contexts do not share framebuffer objects, so the name is paired with the
        // context it belongs to.
        api.BindFramebuffer(index, FramebufferNameGLES{framebuffer, api.GetCurrentContext()});
    }
    else if (const ShellFunctionsEGL* gl = GetShellFunctionsEGL())
    {
        // Before the device exists the shell's own binding stands.
        const bool split = GetShellServices()->SelectedRenderingAPI() != 2;
        // OpenGL ES 2 has a single framebuffer target. Otherwise index 1 binds for reading and any
        // other index for drawing.
        gl->glBindFramebuffer(!split ? GL_FRAMEBUFFER
                : index == 1
                ? GL_READ_FRAMEBUFFER
                : GL_DRAW_FRAMEBUFFER,
            framebuffer);
    }
}

// The context set here is the one LudexBindGLESFramebuffer pairs with the names it binds
// afterwards.
void LudexSetGLESDefaultFramebuffer(uint64_t context)
{
    if (GfxDeviceGLES* device = BridgeDeviceGLES())
        device->GetApi().SetCurrentContext(context);
}

void LudexUnbindGLESTexture(uint32_t texture)
{
    if (GfxDeviceGLES* device = BridgeDeviceGLES())
        device->GetApi().UnbindTexture(texture);
}

int LudexIsGLESExtensionSupported(const char* name)
{
    GfxDeviceGLES* device = BridgeDeviceGLES();
    // The command-line argument makes every extension look absent, whatever the driver reports.
    if (HasCommandLineArgument("no-extensions") || device == nullptr || name == nullptr)
        return 0;
    ApiGLES& api = device->GetApi();
    if (GetShellServices()->SelectedRenderingAPI() == 2)
    {
        // OpenGL ES 2 gives the extensions as one string separated by spaces; later versions list
        // them by index, as below.
        const char* all = reinterpret_cast<const char*>(api.glGetString(GL_EXTENSIONS));
        const size_t length = std::strlen(name);
        for (const char* at = all ? std::strstr(all, name) : nullptr; at; at = std::strstr(at + 1, name))
        {
            // A hit counts only as a whole word. Looking for "GL_EXT_a" in "GL_EXT_ab GL_EXT_a",
            // the first hit is followed by "b" and refused, and the second ends the string and is
            // accepted.
            if ((at == all || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
                return 1;
        }
        return 0;
    }
    // Starts at 0, so if the query writes nothing, the loop does not run and the answer is 0.
    GLint count = 0;
    api.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(api.glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return 1;
    }
    return 0;
}

// Without a device any thread counts as the right one, so work asked for before the device exists
// runs in place.
bool LudexIsGfxDeviceThread()
{
    return IsNullGfxDevice() || IsRealGfxDeviceThreadOwner();
}

// Runs the work in one of three ways: in place, on the device bound to this thread for the moment,
// or through a marker on the render thread. In each case the work has finished on return, which
// callers rely on for their captured locals.
void LudexRunOnGfxThread(void (*work)(void* data), void* data)
{
    if (LudexIsGfxDeviceThread())
        return work(data);
    // Lives on this stack frame and is read by the render thread, so the function must not return
    // before the marker has run.
    struct Queued
    {
        void (*work)(void*);
        void* data;
    } queued = {work, data};
    GfxDevice& device = GetGfxDevice();
    // A marker would land in the display list being recorded and run after this frame is gone: the
    // caller takes the device over instead.
    if (device.IsRecordingDisplayList())
    {
        device.BindToCurrentThread();
        work(data);
        device.UnbindFromCurrentThread();
        return;
    }
    // The callback captures nothing, so it can be passed as a plain function pointer; the work and
    // its data travel in the record.
    device.InsertCustomMarkerCallback(
        [](int, void* record) {
            const Queued* q = static_cast<const Queued*>(record);
            q->work(q->data);
        },
        0, &queued, 0);
    // Waits until the render thread has run every command before it.
    device.AcquireThreadOwnership();
}

// Unlike LudexRunOnGfxThread this does not wait, unless the caller is already on the device's
// thread, where the callback runs at once. Its data is null both ways, so the integer is all it
// can be given.
void LudexQueueOnGfxThread(void (*callback)(int value, void* data), int value)
{
    if (LudexIsGfxDeviceThread())
        return callback(value, nullptr);
    GetGfxDevice().InsertCustomMarkerCallback(callback, value, nullptr, 0);
}

// Each call sets a whole group of hooks, replacing whatever was set before.
void InstallRenderSurfaceBridgeHooks()
{
    MasterContextHooksEGL hooks;
    hooks.initialize = &InitializeContextBridge;
    hooks.present = &PresentBridge;
    hooks.acquire = &AcquireContextBridge;
    hooks.destroy = &DestroyContextBridge;
    SetMasterContextHooksEGL(hooks);
    MetalMemorylessDepthHooks depth;
    depth.isForced = &IsFramebufferDepthMemorylessForced;
    depth.disallowAutomatic = &DisallowAutomaticMemorylessDepth;
    SetMetalMemorylessDepthHooks(depth);
}

void UninstallRenderSurfaceBridgeHooks()
{
    // Hooks made by default construction take the place of the installed ones, so the functions of
    // this bridge are no longer called. The copy context is only forgotten here; destroying it is
    // the work of DestroyContextBridge.
    SetMasterContextHooksEGL(MasterContextHooksEGL());
    SetMetalMemorylessDepthHooks(MetalMemorylessDepthHooks());
    s_BackBufferCopyContext = nullptr;
    ForgetBackBufferTextureBridge();
}

// The setting is read at the moment of the call, so a later change needs another call. Without
// player settings the statistics are off.
void ApplyFrameTimingStatsSetting()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    SetMetalFrameTimingStatsEnabled(settings != nullptr && settings->enableFrameTimingStats);
}

void ApplyFinalBlitAlphaSetting()
{
    // Uses the merged value, so the stored base setting can turn this on even when the player
    // settings do not.
    SetMetalPreserveFramebufferAlpha(LudexGetPreserveFramebufferAlpha() != 0);
}

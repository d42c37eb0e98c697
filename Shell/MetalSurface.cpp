#include "Shell/MetalSurface.h"

#include <algorithm>
#include <cstring>

#include "Platform/Metal/Metal.h"
#include "Platform/Metal/MetalShellHooks.h"
#include "Platform/UIKit/Output.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/Logging/LogAssert.h"
#include "Shell/DisplayManager.h"
#include "Shell/DisplaySurface.h"
#include "Shell/FrameDriver.h"
#include "Shell/LifeCycleListener.h"

namespace
{
    // Depth32Float_Stencil8.
    constexpr uint32_t kDepthStencilFormatMTL = 260;

    mtl::Device* s_ProbedMetalDevice = nullptr;  // retained
    size_t s_MetalLogPrinted = 0;
    int s_MetalLoggedFrame = 0;

    template<typename T>
    T* RetainedMTL(const mtl::Ref<T>& ref)
    {
        if (ref)
            ref.get()->retain();
        return ref.get();
    }

    void ReleaseMTL(void*& object)
    {
        if (object != nullptr)
            static_cast<mtl::Object*>(object)->release();
        object = nullptr;
    }

    LudexDisplaySurfaceMTL* MainSurfaceMTL()
    {
        DisplayManager* manager = DisplayManager::InstanceIfExists();
        DisplayConnection* main = manager ? manager->mainDisplay() : nullptr;
        LudexDisplaySurfaceBase* surface = main ? main->surface() : nullptr;
        return surface && surface->api == apiMetal ? static_cast<LudexDisplaySurfaceMTL*>(surface) : nullptr;
    }

    // A borrowed pointer as a reference of its own.
    template<typename T>
    mtl::Ref<T> BorrowMTL(void* object)
    {
        T* typed = static_cast<T*>(object);
        if (typed != nullptr)
            typed->retain();
        return mtl::Ref<T>::Adopt(typed);
    }

    mtl::Ref<mtl::Device> ShellDeviceMTL()
    {
        return BorrowMTL<mtl::Device>(s_ProbedMetalDevice);
    }

    mtl::Ref<mtl::CommandQueue> ShellCommandQueueMTL()
    {
        LudexDisplaySurfaceMTL* surface = MainSurfaceMTL();
        return BorrowMTL<mtl::CommandQueue>(surface ? surface->commandQueue : nullptr);
    }

    mtl::Ref<mtl::CommandQueue> ShellSecondCommandQueueMTL()
    {
        LudexDisplaySurfaceMTL* surface = MainSurfaceMTL();
        return BorrowMTL<mtl::CommandQueue>(surface ? surface->drawableCommandQueue : nullptr);
    }

    void ShellPresentMTL(const void* frameStats)
    {
        LudexFrameStats stats;
        std::memset(&stats, 0, sizeof(stats));
        if (const FrameStats* frame = static_cast<const FrameStats*>(frameStats))
        {
            stats.counters[0] = frame->drawCalls;
            stats.counters[1] = frame->batches;
            stats.counters[2] = frame->primitives;
            stats.counters[3] = frame->vertices;
            stats.counters[4] = frame->setPassCalls;
        }
        GetShellServices()->Present(&stats);
    }

    // The video memory a Metal device is said to have: a quarter of the physical memory rounded up to
    // a power of two.
    float ShellVideoMemoryMB()
    {
        const int physical = LudexGetPhysicalMemoryMB();
        uint64_t rounded = 1;
        while (physical > 0 && rounded < uint64_t(physical))
            rounded *= 2;
        return physical > 0 ? float(rounded) / 4.0f : 0.0f;
    }

    // The refresh rate of the engine's display record; none without a record or a rate.
    bool ShellDisplayRefreshRate(int display, int32_t* rate)
    {
        const DisplayRecord* record = GetDisplayByIndex(display);
        if (record == nullptr || record->refreshRate <= 0)
            return false;
        *rate = record->refreshRate;
        return true;
    }

    // The texture of the display surface's drawable of this frame.
    mtl::Ref<mtl::Texture> ShellDrawableTextureMTL(void* displaySurface)
    {
        LudexDisplaySurfaceMTL* surface = static_cast<LudexDisplaySurfaceMTL*>(displaySurface);
        return BorrowMTL<mtl::Texture>(AcquireDrawableMTL(surface));
    }

    // The frame log: the command buffers committed and completed since the last frame (or, at the
    // end, since the last frame and up to the last one committed).
    void PrintMetalFrameLog(bool atEnd)
    {
        size_t total = 0;
        const std::vector<mtl::LogEntry> log = mtl::GetCommandLogFrom(s_MetalLogPrinted, &total);
        std::string committed, completed;
        for (const mtl::LogEntry& entry : log)
        {
            const std::string& text = entry.text;
            if (text.compare(0, 7, "commit ") == 0)
                committed += " " + text.substr(7);
            else if (text.compare(0, 10, "completed ") == 0)
                completed += " " + text.substr(10);
        }
        s_MetalLogPrinted = total;
        const char* committedText = committed.empty() ? " none" : committed.c_str();
        const char* completedText = completed.empty() ? " none" : completed.c_str();
        if (atEnd)
            ConsolePrintf("Metal frames ended: committed%s; completed%s\n", committedText, completedText);
        else
            ConsolePrintf("Metal frame %d: committed%s; completed%s\n", ++s_MetalLoggedFrame, committedText,
                completedText);
    }
}

bool ProbeMetalStandIn()
{
    ResetMetalStandIn();
    s_ProbedMetalDevice = RetainedMTL(mtl::CreateSystemDefaultDevice());
    if (s_ProbedMetalDevice == nullptr)
        return false;
    MetalShellHooks hooks;
    hooks.getDevice = &ShellDeviceMTL;
    hooks.initMainDisplayRendering = &LudexInitMainDisplayRendering;
    hooks.installHeapDescriptorShim = &BackfillMetalDescriptorProperties;
    hooks.getCommandQueue = &ShellCommandQueueMTL;
    hooks.getSecondCommandQueue = &ShellSecondCommandQueueMTL;
    hooks.startFrameRendering = &LudexStartFrameRendering;
    hooks.endFrameRendering = &LudexEndFrameRendering;
    hooks.presentWithFrameStats = &ShellPresentMTL;
    hooks.getMainDisplayColorSurface = &LudexGetMainDisplayColorBuffer;
    hooks.getMainDisplayDepthSurface = &LudexGetMainDisplayDepthBuffer;
    hooks.acquireDrawableTexture = &ShellDrawableTextureMTL;
    hooks.getMetalBundle = &LudexGetMetalBundle;
    hooks.videoMemoryMB = &ShellVideoMemoryMB;
    hooks.isWideColorGamutDisplay = &LudexIsWideColorScreen;
    hooks.getDisplayRefreshRate = &ShellDisplayRefreshRate;
    SetMetalShellHooks(hooks);
    return true;
}

void ResetMetalStandIn()
{
    if (s_ProbedMetalDevice != nullptr)
        s_ProbedMetalDevice->release();
    s_ProbedMetalDevice = nullptr;
    SetMetalShellHooks(MetalShellHooks());
    s_MetalLogPrinted = 0;
    s_MetalLoggedFrame = 0;
}

void FinishMetalFrameLog()
{
    if (s_ProbedMetalDevice == nullptr)
        return;
    mtl::WaitForIdleTimeline();
    PrintMetalFrameLog(true);
}

void* GetProbedMetalDevice()
{
    return s_ProbedMetalDevice;
}

LudexDisplaySurfaceMTL* CreateSurfaceMTL()
{
    void* memory = LUDEX_MALLOC(kMemBootstrap, sizeof(LudexDisplaySurfaceMTL));
    std::memset(memory, 0, sizeof(LudexDisplaySurfaceMTL));
    LudexDisplaySurfaceMTL* surface = static_cast<LudexDisplaySurfaceMTL*>(memory);
    surface->api = apiMetal;
    mtl::Ref<mtl::Device> device = ShellDeviceMTL();
    mtl::Ref<mtl::MetalLayer> layer = mtl::Make<mtl::MetalLayer>();
    layer->setDevice(device);
    surface->device = RetainedMTL(device);
    surface->layer = RetainedMTL(layer);
    surface->commandQueue = RetainedMTL(device->newCommandQueue());
    surface->drawableCommandQueue = RetainedMTL(device->newCommandQueue());
    surface->colorFormat = uint32_t(layer->pixelFormat());
    return surface;
}

void ReleaseSurfaceObjectsMTL(LudexDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return;
    ReleaseEngineSurfacesMTL(surface);
    ReleaseMTL(surface->presentCommandBuffer);
    ReleaseMTL(surface->systemColorTexture);
    ReleaseMTL(surface->drawable);
    ReleaseMTL(surface->commandQueue);
    ReleaseMTL(surface->drawableCommandQueue);
    ReleaseMTL(surface->layer);
    ReleaseMTL(surface->device);
}

void BackfillMetalDescriptorProperties()
{
    const mtl::Class* heapDescriptor = mtl::classNamed("MTLHeapDescriptor");
    if (heapDescriptor == nullptr)
        return;
    // v24@0:8Q16: returns nothing, takes self, the selector and one unsigned 64-bit value.
    if (!mtl::classHasProperty(heapDescriptor, "storageMode"))
        mtl::classAddMethod(heapDescriptor, "setStorageMode:", "v24@0:8Q16");
    if (!mtl::classHasProperty(heapDescriptor, "size"))
        mtl::classAddMethod(heapDescriptor, "setSize:", "v24@0:8Q16");
}

uint32_t SelectColorFormatMTL(const LudexDisplaySurfaceMTL* surface)
{
    if (surface->wideColor && LudexIsWideColorSupported())
        return surface->srgb ? 555u : 554u;
    return surface->srgb ? 81u : 80u;
}

void BuildSystemBuffersMTL(LudexDisplaySurfaceMTL* surface)
{
    surface->colorFormat = SelectColorFormatMTL(surface);
    if (surface->layer)
    {
        const mtl::Ref<mtl::MetalLayer> layer = BorrowMTL<mtl::MetalLayer>(surface->layer);
        layer->setPresentsWithTransaction(false);
        layer->setDrawsAsynchronously(true);
        // A kept alpha shows what lies behind the view: transparent white behind a layer that is not opaque.
        if (LudexGetPreserveFramebufferAlpha())
        {
            layer->setOpaque(false);
            layer->setBackgroundColor(1.0f, 1.0f, 1.0f, 0.0f);
        }
        else
            layer->setOpaque(true);
        if (surface->device != nullptr)
            layer->setDevice(BorrowMTL<mtl::Device>(surface->device));
        layer->setPixelFormat(surface->colorFormat);
        layer->setFramebufferOnly(surface->framebufferOnly != 0);
    }
    SetLayerDrawableSizeMTL(surface, surface->systemWidth, surface->systemHeight);
}

void SetLayerDrawableSizeMTL(LudexDisplaySurfaceMTL* surface, uint64_t width, uint64_t height)
{
    if (surface && surface->layer)
        BorrowMTL<mtl::MetalLayer>(surface->layer)->setDrawableSize(width, height);
}

void GetLayerDrawableSizeMTL(const LudexDisplaySurfaceMTL* surface, uint64_t* width, uint64_t* height)
{
    const mtl::Ref<mtl::MetalLayer> layer = BorrowMTL<mtl::MetalLayer>(surface ? surface->layer : nullptr);
    *width = layer->drawableWidth();
    *height = layer->drawableHeight();
}

void ReleaseSystemBuffersMTL(LudexDisplaySurfaceMTL*) {}

// A readable target asks for a texture cache; without one (as on this platform) the target is a texture
// of the engine's own, as for a rendering size other than the screen's (WrapSurfaceBuffersMTL).
void BuildTargetBuffersMTL(LudexDisplaySurfaceMTL* surface)
{
    ReleaseTargetBuffersMTL(surface);
    if (surface->useCVCache)
        surface->cvCache = CreateCVTextureCache();
}

void ReleaseTargetBuffersMTL(LudexDisplaySurfaceMTL* surface)
{
    // No texture cache object is ever made on this platform; the references are cleared all the same.
    surface->cvCacheTexture = surface->cvPixelBuffer = surface->cvCache = nullptr;
}

// Depth and stencil in one texture at the rendering size: memoryless when the surface allows it,
// multisampled like the colour (the engine renders at most 4 samples, and 4 when the device does not
// render the count asked for).
void BuildDepthBufferMTL(LudexDisplaySurfaceMTL* surface)
{
    ReleaseDepthBufferMTL(surface);
    if (surface->noDepthStencil || surface->device == nullptr)
        return;
    const mtl::Ref<mtl::Device> device = BorrowMTL<mtl::Device>(surface->device);
    mtl::Ref<mtl::TextureDescriptor> descriptor = mtl::Make<mtl::TextureDescriptor>();
    descriptor->setTextureType(mtl::kTextureType2D);
    descriptor->setPixelFormat(kDepthStencilFormatMTL);
    descriptor->setWidth(surface->targetWidth);
    descriptor->setHeight(surface->targetHeight);
    descriptor->setUsage(mtl::kTextureUsageShaderRead | mtl::kTextureUsageRenderTarget);
    if (surface->memorylessDepth)
        descriptor->setResourceOptions(mtl::kResourceStorageModeMemoryless);
    if (surface->msaaSampleCount > 1)
    {
        const uint64_t samples = uint64_t(std::min(surface->msaaSampleCount, 4));
        descriptor->setTextureType(mtl::kTextureType2DMultisample);
        descriptor->setSampleCount(device->supportsTextureSampleCount(samples) ? samples : 4);
    }
    const mtl::Ref<mtl::Texture> texture = device->newTextureWithDescriptor(descriptor);
    surface->depthFormat = kDepthStencilFormatMTL;
    surface->depthTexture = RetainedMTL(texture);
    surface->stencilTexture = RetainedMTL(texture);
}

void ReleaseDepthBufferMTL(LudexDisplaySurfaceMTL* surface)
{
    ReleaseMTL(surface->depthTexture);
    ReleaseMTL(surface->stencilTexture);
}

// The engine's back-buffer records of the display, through the surface bridge: a rendering size other
// than the screen's, or a readable target, renders into the engine's own textures at that size, which
// the present copies into the drawable; else the engine renders into the drawable itself.
void WrapSurfaceBuffersMTL(LudexDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return;
    const int systemWidth = static_cast<int>(surface->systemWidth);
    const int systemHeight = static_cast<int>(surface->systemHeight);
    // The depth buffer the surface built stands in for one of the device's.
    const bool noDepthStencil = surface->noDepthStencil != 0 || surface->depthTexture != nullptr;
    const bool ownTarget = surface->targetWidth != surface->systemWidth ||
        surface->targetHeight != surface->systemHeight || surface->useCVCache != 0;
    if (!ownTarget)
    {
        LudexReleaseMetalDisplaySurfaces(surface, &surface->systemColorBuffer, &surface->systemDepthBuffer);
        LudexWrapMetalDisplaySurfaces(surface, systemWidth, systemHeight, surface->msaaSampleCount,
            surface->colorFormat, noDepthStencil, &surface->engineColorBuffer, &surface->engineDepthBuffer);
    }
    else
        LudexWrapMetalTargetSurfaces(surface, static_cast<int>(surface->targetWidth),
            static_cast<int>(surface->targetHeight), systemWidth, systemHeight, surface->msaaSampleCount,
            surface->colorFormat, noDepthStencil, &surface->engineColorBuffer, &surface->engineDepthBuffer,
            &surface->systemColorBuffer, &surface->systemDepthBuffer);
    if (surface->depthTexture == nullptr || surface->engineDepthBuffer == nullptr)
        return;
    const mtl::Ref<mtl::Texture> depth = BorrowMTL<mtl::Texture>(surface->depthTexture);
    const LudexRenderSurfaceDesc desc = {static_cast<int32_t>(surface->targetWidth),
        static_cast<int32_t>(surface->targetHeight), 1, static_cast<int32_t>(depth->sampleCount()), true};
    surface->engineDepthBuffer = LudexWrapMetalDepthSurface(surface->engineDepthBuffer, surface->depthTexture,
        surface->stencilTexture, desc);
}

void ReleaseEngineSurfacesMTL(LudexDisplaySurfaceMTL* surface)
{
    LudexReleaseMetalDisplaySurfaces(surface, &surface->engineColorBuffer, &surface->engineDepthBuffer);
    LudexReleaseMetalDisplaySurfaces(surface, &surface->systemColorBuffer, &surface->systemDepthBuffer);
}

void StartFrameRenderingMTL(LudexDisplaySurfaceMTL* surface)
{
    // The record that stands for the drawable asks for this frame's at its first use.
    ReleaseMTL(surface->drawable);
    LudexRelinkMetalDisplaySurface(surface,
        surface->systemColorBuffer != nullptr ? surface->systemColorBuffer : surface->engineColorBuffer);
}

void EndFrameRenderingMTL(LudexDisplaySurfaceMTL* surface)
{
    if (surface->presentCommandBuffer != nullptr)
    {
        // The display's drawable is shown after the frame that drew it: that frame's buffer goes first.
        if (LudexIsMetalCommandBufferOpen())
            plat::ReportAssertionFailure(__FILE__, __LINE__, "LudexCurrentMTLCommandBuffer() == nil");
        mtl::CommandBuffer* buffer = static_cast<mtl::CommandBuffer*>(surface->presentCommandBuffer);
        buffer->enqueue();
        buffer->commit();
        ReleaseMTL(surface->presentCommandBuffer);
    }
    ReleaseMTL(surface->systemColorTexture);
    ReleaseMTL(surface->drawable);
    if (surface == MainSurfaceMTL())
        PrintMetalFrameLog(false);
}

void PreparePresentMTL(LudexDisplaySurfaceMTL* surface)
{
    if (surface->systemColorBuffer != nullptr)
        LudexBlitToBackbuffer(surface->engineColorBuffer, surface->systemColorBuffer, surface->systemDepthBuffer);
    NotifyRenderDelegateFrameResolved();
}

void PresentMTL(LudexDisplaySurfaceMTL* surface)
{
    // A frame that never took a drawable rendered into nothing on screen: there is nothing to show.
    if (surface->drawable == nullptr)
        return;
    double minimumDuration = 0;
    if (mtl::IsOSVersionAtLeast(10, 3))
    {
        const int targetFPS = LudexGetTargetFrameRate();
        if (targetFPS > 0)
            minimumDuration = 1.0 / targetFPS;
        else
            plat::ReportAssertionFailure(__FILE__, __LINE__, "targetFPS > 0");
    }
    LudexPresentMetalDrawable(surface->drawable, minimumDuration);
    ReleaseMTL(surface->drawable);
}

void PresentNonMainDisplayMTL(LudexDisplaySurfaceMTL* surface)
{
    // A display of its own presents on a command buffer of its second queue, committed at the frame's end.
    if (surface == nullptr || surface->drawable == nullptr)
        return;
    ReleaseMTL(surface->presentCommandBuffer);
    mtl::Ref<mtl::CommandBuffer> buffer = BorrowMTL<mtl::CommandQueue>(surface->drawableCommandQueue)->commandBuffer();
    buffer->presentDrawable(BorrowMTL<mtl::Drawable>(surface->drawable));
    surface->presentCommandBuffer = RetainedMTL(buffer);
}

void* AcquireDrawableMTL(LudexDisplaySurfaceMTL* surface)
{
    if (surface == nullptr)
        return nullptr;
    if (surface->drawable == nullptr)
    {
        surface->drawable = RetainedMTL(BorrowMTL<mtl::MetalLayer>(surface->layer)->nextDrawable());
        if (surface->drawable == nullptr)
            return nullptr;
    }
    ReleaseMTL(surface->systemColorTexture);
    surface->systemColorTexture = RetainedMTL(BorrowMTL<mtl::Drawable>(surface->drawable)->texture());
    return surface->systemColorTexture;
}

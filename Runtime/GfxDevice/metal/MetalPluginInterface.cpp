/*
 * Publishes a table of plain functions through which native plug-ins reach the engine's Metal
 * objects. RegisterMetalPluginInterface, queued at start-up, fills two static tables and hands
 * their addresses to the registry. The functions keep no device pointer: they ask for the device,
 * or look into the surface they are given, at call time, and those that go through the graphics
 * device answer null without one. For a back buffer the colour getters first run
 * TakePendingDrawable, so that they return the texture the shell supplied.
 */
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // The registry is given the addresses of these tables, so they have static storage and must
    // stay in place for as long as plug-ins can look them up.
    PluginMetalInterface s_MetalInterface;
    PluginMetalInterface s_MetalInterfaceV2;
    // The last descriptor copy handed out, kept until the next one (there is no autorelease pool).
    mtl::Ref<mtl::RenderPassDescriptor> s_HandedOutPassDescriptor;

    void* PluginGetMetalBundle()
    {
        const MetalShellHooks& shell = GetMetalShellHooks();
        return shell.getMetalBundle ? shell.getMetalBundle() : nullptr;
    }

    void* PluginGetNativeMetalDevice()
    {
        return GetMetalGlobalDevice();
    }

    void* PluginGetCurrentCommandBuffer()
    {
        GfxDeviceMetal* device = GetMetalGfxDevice();
        return device != nullptr ? device->GetContext().GetCommandBuffer(true).get() : nullptr;
    }

    void* PluginGetCurrentRenderEncoder()
    {
        GfxDeviceMetal* device = GetMetalGfxDevice();
        return device != nullptr ? device->GetContext().GetRenderEncoder().get() : nullptr;
    }

    void PluginEndCurrentRenderEncoder()
    {
        if (GfxDeviceMetal* device = GetMetalGfxDevice())
            device->EndCurrentRenderPass(false);
    }

    void* PluginGetCurrentPassDescriptor()
    {
        GfxDeviceMetal* device = GetMetalGfxDevice();
        // The plug-in gets a copy, so editing it leaves the engine's own descriptor alone. The
        // static reference owns that copy: assigning it releases the one from the previous call,
        // also when there is no current pass and null is returned.
        const mtl::Ref<mtl::RenderPassDescriptor> current = device != nullptr
            ? device->GetContext().GetPassDescriptor()
            : mtl::Ref<mtl::RenderPassDescriptor>();
        s_HandedOutPassDescriptor = current ? current->copy() : mtl::Ref<mtl::RenderPassDescriptor>();
        return s_HandedOutPassDescriptor.get();
    }

    // Under threaded rendering a handle names the client's record; the plug-in gets the real one.
    RenderSurfaceBase* PluginGetRenderSurfaceForHandle(void* handle)
    {
        return ResolveRenderSurface(static_cast<RenderSurfaceBase*>(handle));
    }

    void* PluginGetRenderBufferTexture(RenderSurfaceBase* surface)
    {
        RenderSurfaceMetal* metal = static_cast<RenderSurfaceMetal*>(surface);
        if (metal == nullptr)
            return nullptr;
        // The drawable has to be taken before the texture is read, or a back buffer would still
        // give its old one. When the surface has a resolve texture the drawable replaces that
        // instead, and this getter goes on returning the multisampled texture.
        if (RenderSurfaceMetalColor* color = AsMetalColor(surface))
            TakePendingDrawable(*color);
        return metal->texture.get();
    }

    void* PluginGetRenderBufferResolveTexture(RenderSurfaceBase* surface)
    {
        RenderSurfaceMetalColor* color = AsMetalColor(surface);
        if (color == nullptr)
            return nullptr;
        TakePendingDrawable(*color);
        return color->resolvedTexture.get();
    }

    void* PluginGetRenderBufferStencilTexture(RenderSurfaceBase* surface)
    {
        RenderSurfaceMetalDepth* depth = AsMetalDepth(surface);
        return depth != nullptr ? depth->stencilTexture.get() : nullptr;
    }

    void FillMetalInterface(PluginMetalInterface& table)
    {
        table.GetMetalBundle = &PluginGetMetalBundle;
        table.GetNativeMetalDevice = &PluginGetNativeMetalDevice;
        table.GetCurrentCommandBuffer = &PluginGetCurrentCommandBuffer;
        table.GetCurrentRenderEncoder = &PluginGetCurrentRenderEncoder;
        table.EndCurrentRenderEncoder = &PluginEndCurrentRenderEncoder;
        table.GetCurrentPassDescriptor = &PluginGetCurrentPassDescriptor;
        table.GetRenderSurfaceForHandle = &PluginGetRenderSurfaceForHandle;
        table.GetRenderBufferTexture = &PluginGetRenderBufferTexture;
        table.GetRenderBufferResolveTexture = &PluginGetRenderBufferResolveTexture;
        table.GetRenderBufferStencilTexture = &PluginGetRenderBufferStencilTexture;
    }

    // Queued at static initialisation: the interface is registered whether or not a device is made.
    RegisterRuntimeInitializeAndCleanup s_MetalPluginInterfaceRegistration(&RegisterMetalPluginInterface, nullptr, 0);
}

void RegisterMetalPluginInterface(void*)
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    if (registry == nullptr)
        return;
    FillMetalInterface(s_MetalInterface);
    registry->AddInterface(kPluginMetalInterfaceGUID, &s_MetalInterface);
    FillMetalInterface(s_MetalInterfaceV2);
    registry->AddInterface(kPluginMetalInterfaceV2GUID, &s_MetalInterfaceV2);
}

void TakePendingDrawable(RenderSurfaceMetalColor& surface)
{
    const MetalShellHooks& shell = GetMetalShellHooks();
    // A non-null displaySurface marks the drawable as still pending. The mark is cleared only
    // after the shell has delivered a texture, so a failed attempt leaves it set and a later call
    // tries again, while calls after a success return here.
    if (surface.displaySurface == nullptr || shell.acquireDrawableTexture == nullptr)
        return;
    mtl::Ref<mtl::Texture> drawable = shell.acquireDrawableTexture(surface.displaySurface);
    if (!drawable)
        return;
    (surface.resolvedTexture ? surface.resolvedTexture : surface.texture) = drawable;
    surface.displaySurface = nullptr;
}

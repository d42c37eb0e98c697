// What the shell gives the Metal device: the display's device, queues and frame services. The shell
// installs them when it keeps a Metal device for its display; the device reads them.
#pragma once

#include <cstdint>

#include "Platform/Metal/Metal.h"

struct RenderSurfaceBase;

struct MetalShellHooks
{
    mtl::Ref<mtl::Device> (*getDevice)() = nullptr;
    void (*initMainDisplayRendering)() = nullptr;
    // Installs the shell's compatibility setters on the heap descriptor class, once the device is known.
    void (*installHeapDescriptorShim)() = nullptr;
    mtl::Ref<mtl::CommandQueue> (*getCommandQueue)() = nullptr;
    mtl::Ref<mtl::CommandQueue> (*getSecondCommandQueue)() = nullptr;
    void (*startFrameRendering)() = nullptr;
    void (*endFrameRendering)() = nullptr;
    // Presents the displays' drawables (on the frame's command buffer).
    void (*presentWithFrameStats)(const void* stats) = nullptr;
    float (*videoMemoryMB)() = nullptr;
    // The main display's colour and depth surfaces (the back buffer), and the texture of the
    // display surface's drawable for this frame (nil when there is none).
    RenderSurfaceBase* (*getMainDisplayColorSurface)() = nullptr;
    RenderSurfaceBase* (*getMainDisplayDepthSurface)() = nullptr;
    mtl::Ref<mtl::Texture> (*acquireDrawableTexture)(void* displaySurface) = nullptr;
    bool (*isWideColorGamutDisplay)() = nullptr;
    // The Metal framework's bundle the shell loaded (null when none).
    void* (*getMetalBundle)() = nullptr;
    // The refresh rate of a display; false when it has no record or its record no rate.
    bool (*getDisplayRefreshRate)(int display, int32_t* rate) = nullptr;
};
void SetMetalShellHooks(const MetalShellHooks& hooks);
const MetalShellHooks& GetMetalShellHooks();

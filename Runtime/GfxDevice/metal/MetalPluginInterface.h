// The Metal interface native plug-ins that render with Metal themselves find in the plug-in
// interface registry: the device, the command buffer and encoder being filled, the pass, and the
// textures behind render buffers. Registered at start-up under two GUIDs (the same functions);
// every function reaches the live device when it is called, on the thread that drives it.
// Returned objects are not retained for the caller.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/PluginInterface.h"

constexpr LudexInterfaceGUID kPluginMetalInterfaceGUID = {0x992C8EAEB95D4C8Dull, 0xA7C3F1D0C6B58E21ull};
constexpr LudexInterfaceGUID kPluginMetalInterfaceV2GUID = {0x6F1B3C52D4E84A07ull, 0xB25E9D8C7A6F4013ull};

struct RenderSurfaceBase;
struct RenderSurfaceMetalColor;

struct PluginMetalInterface
{
    void* (*GetMetalBundle)();
    void* (*GetNativeMetalDevice)();     // nil until a device was made
    void* (*GetCurrentCommandBuffer)();  // made when there is none
    void* (*GetCurrentRenderEncoder)();  // nil between passes
    // Ends the engine's pass, so the plug-in may encode its own.
    void (*EndCurrentRenderEncoder)();
    // A copy of the pass descriptor, nil when none; it lives until the next call.
    void* (*GetCurrentPassDescriptor)();
    RenderSurfaceBase* (*GetRenderSurfaceForHandle)(void* renderBufferHandle);
    void* (*GetRenderBufferTexture)(RenderSurfaceBase* surface);
    void* (*GetRenderBufferResolveTexture)(RenderSurfaceBase* surface);
    void* (*GetRenderBufferStencilTexture)(RenderSurfaceBase* surface);
};

// The start-up step: fills both tables and adds them to the registry.
void RegisterMetalPluginInterface(void* userData);
// A back-buffer colour surface that has not fetched its drawable yet takes it from the shell.
void TakePendingDrawable(RenderSurfaceMetalColor& surface);

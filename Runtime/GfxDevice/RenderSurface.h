// The first fields of every device's render surface record; a device's own record is longer.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum RenderSurfaceFlags : uint32_t
{
    kSurfaceCreateMipmap = 1u << 1,
    kSurfaceCreateFailed = 1u << 6,
    kSurfaceCreateDynamicScale = 1u << 8,
    kSurfaceCreateNoDynamicScale = 1u << 12,  // a depth surface that does not follow the scale
    kSurfaceCreateNeverKeep = 1u << 13,       // contents need not be kept
    kSurfaceCreateOriginTop = 1u << 15,
};

// Load actions: 0 load, 1 clear, 2 don't care. Store actions: 0 store, 1 resolve, 2 store and
// resolve, 3 don't care.
enum RenderBufferLoadAction : uint8_t
{
    kRenderBufferLoad = 0,
    kRenderBufferClear = 1,
    kRenderBufferDontCare = 2,
};

enum RenderBufferStoreAction : uint8_t
{
    kRenderBufferStore = 0,
    kRenderBufferResolve = 1,
    kRenderBufferStoreAndResolve = 2,
    kRenderBufferStoreDontCare = 3,
};

struct RenderSurfaceBase
{
    TextureID textureID;
    uint16_t width, height;
    uint16_t scaledWidth, scaledHeight;
    uint16_t depth;  // volume depth or slice count
    uint8_t samples;
    uint8_t mipCount;
    uint32_t flags;
    uint32_t dimension;
    uint8_t loadAction;
    uint8_t storeAction;
    uint8_t isColor;
    uint8_t isBackBuffer;
    RenderSurfaceBase* resolveSurface;
};

enum
{
    kMaxSupportedRenderTargets = 8,
};

// Setup flags: bit 4 applies the setup even when the targets did not change.
enum GfxRenderTargetSetupFlags : int32_t
{
    kRenderTargetSetupForceApply = 1 << 4,
};

// The argument of SetRenderTargets: the surfaces to render into and what to do with their contents.
struct GfxRenderTargetSetup
{
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets];
    RenderSurfaceBase* depthSurface;
    uint32_t colorCount;
    int32_t mipLevel;
    int32_t cubeFace;    // -1 none
    int32_t depthSlice;  // -1 all layers
    int32_t flags;
    uint8_t colorLoadActions[kMaxSupportedRenderTargets];
    uint8_t colorStoreActions[kMaxSupportedRenderTargets];
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
};

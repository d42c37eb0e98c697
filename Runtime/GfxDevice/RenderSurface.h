// The first fields of every device's render surface record; a device's own record is longer.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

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
    // 1 on the records a threaded client hands out, which stand for the real device's record.
    uint8_t isClientRecord;
    // The device format the surface was created with (low 16 bits).
    uint16_t graphicsFormat;
    RenderSurfaceBase* resolveSurface;
};

// The record the real device uses for a surface: for a threaded client's record the real record
// behind it, otherwise the record itself; null stays null.
RenderSurfaceBase* ResolveRenderSurface(RenderSurfaceBase* surface);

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

// Setup flags a subpass sets on its targets.
enum
{
    kRenderTargetSetupSubPass = 32,
    kRenderTargetSetupReadOnlyDepth = 64,
};

struct RenderPassSubPass
{
    dynamic_array<int32_t> inputs{kMemGfxDevice};  // attachment indices read as framebuffer inputs
    dynamic_array<int32_t> colors{kMemGfxDevice};  // attachment indices rendered to
    uint8_t readOnlyDepth = 0;
};

struct RenderPassAttachment
{
    RenderSurfaceBase* surface = nullptr;
    int32_t loadAction = kRenderBufferDontCare;
    int32_t storeAction = kRenderBufferStore;
    // A color, or for a depth attachment the depth in the first float and the stencil value in the
    // second word.
    float clearValue[4] = {0, 0, 0, 0};
    // Bits 0-19 depth slice (signed), 20-27 mip level, 28-31 cube face (signed).
    uint32_t target = 0;

    int32_t GetDepthSlice() const { return static_cast<int32_t>(target << 12) >> 12; }
    int32_t GetMipLevel() const { return static_cast<int32_t>((target >> 20) & 0xFF); }
    int32_t GetCubeFace() const { return static_cast<int32_t>(target) >> 28; }
    uint32_t GetClearStencil() const;
    static uint32_t MakeTarget(int32_t depthSlice, int32_t mipLevel, int32_t cubeFace)
    {
        return (static_cast<uint32_t>(depthSlice) & 0xFFFFF) | ((static_cast<uint32_t>(mipLevel) & 0xFF) << 20) |
            (static_cast<uint32_t>(cubeFace) << 28);
    }
};

struct RenderPassSetup
{
    dynamic_array<RenderPassSubPass> subPasses{kMemGfxDevice};
    dynamic_array<RenderPassAttachment> attachments{kMemGfxDevice};
    int32_t depthAttachment = -1;
};

// The load and store actions a subpass gives its colors and depth.
struct RenderSubPassTargets
{
    dynamic_array<int32_t> colorLoadActions{kMemDynamicArray};
    dynamic_array<int32_t> colorStoreActions{kMemDynamicArray};
    int32_t depthLoadAction = kRenderBufferDontCare;
    int32_t depthStoreAction = kRenderBufferStore;
};

// Render-state objects on Metal. Blend, depth, stencil and raster descriptions are interned once
// per device (their addresses are their identity); only depth and stencil become a Metal object,
// a depth-stencil state made once per combination and cached. Blend goes into the pipeline key and
// raster state is sent as encoder commands.
#pragma once

#include <cstdint>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/utilities/GfxDeviceStateCache.h"

// The states current on the device; the dirty flags say what the next draw must send.
struct MetalRenderStates
{
    const DeviceBlendState* blend = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceStencilState* stencil = nullptr;
    int32_t stencilRef = -1;
    bool rasterDirty = true;
    bool depthStencilDirty = true;
    bool srgbWrite = false;
};

struct MetalRenderStateCaches
{
    explicit MetalRenderStateCaches(MemLabelId label) : blend(label), depth(label), stencil(label), raster(label) {}
    GfxDeviceStateCache<GfxBlendState, DeviceBlendState> blend;
    GfxDeviceStateCache<GfxDepthState, DeviceDepthState> depth;
    GfxDeviceStateCache<GfxStencilState, DeviceStencilState> stencil;
    GfxDeviceStateCache<GfxRasterState, DeviceRasterState> raster;
};

// What a depth-stencil state is made from: the interned depth and stencil states and the pass.
struct MetalDepthStencilKey
{
    const DeviceDepthState* depth = nullptr;
    const DeviceStencilState* stencil = nullptr;
    uint8_t invertedProjection = 0;
    uint8_t hasDepth = 0;
    uint8_t hasStencil = 0;
    uint8_t padding[5] = {};
};
static_assert(sizeof(MetalDepthStencilKey) == 24, "hashed over all its bytes");

// Metal compare functions of the engine's: the depth column is mirrored (depth is reversed).
uint64_t MetalStencilCompareFunction(uint8_t function);
uint64_t MetalDepthCompareFunction(uint8_t function);
uint64_t MetalStencilOperation(uint8_t operation);
// Made while the cache's lock is held; nil when the device makes none.
mtl::Ref<mtl::DepthStencilState> CreateMetalDepthStencilState(mtl::Device& device, const MetalDepthStencilKey& key);

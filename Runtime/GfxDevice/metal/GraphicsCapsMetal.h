// The Metal device's own capability record, kept in the shared record's room for the active API.
#pragma once

#include <new>

#include "Runtime/GfxDevice/GraphicsCaps.h"

struct GraphicsCapsMetal
{
    bool isAMD = false;
    bool isApple = false;
    bool isIntel = false;
    bool isNVIDIA = false;
    bool hasStoreAndResolve = false;
    bool useDeferredStoreActions = false;
    bool hasGPUFamily3 = false;
    bool hasIndirectDraw = false;
    bool resolveOnTargetSwitch = false;
    bool hasComputePipelineDescriptor = false;
    bool hasTessellation = false;
    bool hasFunctionLabels = false;
    bool hasFences = false;
    bool hasHeaps = false;
    bool hasGPUFamily2 = false;
    bool hasDepthClipMode = false;
    bool hasOptimizeContentsForGPUAccess = false;
    // Shared capabilities the engine-wide record has no field for.
    bool supportsExtendedRangeFormats = false;
    bool hasWideColorDisplay = false;
    bool hasSeparateMRTBlend = false;
    bool hasNativeRenderPasses = false;
    bool supportsMipStreaming = false;
    bool splitCommandBufferCommits = false;
    // Graphics formats of the back buffer: gamma, linear colour space.
    int32_t backBufferFormats[2] = {};
    int32_t defaultRenderTextureFormat = 0;
};
static_assert(sizeof(GraphicsCapsMetal) <= GraphicsCaps::kApiCapsSize, "the Metal record must fit the room");

inline GraphicsCapsMetal& GetCapsMetal(GraphicsCaps& caps)
{
    return *std::launder(reinterpret_cast<GraphicsCapsMetal*>(caps.apiCaps));
}
inline const GraphicsCapsMetal& GetCapsMetal(const GraphicsCaps& caps)
{
    return *std::launder(reinterpret_cast<const GraphicsCapsMetal*>(caps.apiCaps));
}

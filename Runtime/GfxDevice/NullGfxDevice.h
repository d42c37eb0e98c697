// The do-nothing device: GetGfxDevice answers with it while no other device is installed. It
// creates nothing (no buffers, states, surfaces or texture ids), draws nothing and answers every
// query with the empty or default value.
#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"

// The methods the device overrides beyond the pure ones, declared from the lists (GfxDeviceOverrides.h):
// those whose base bodies make, copy or hand out something do nothing here. Matrices stay as they are
// given.
#define GFX_OVERRIDE_NULL_SetShadersMainThread GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_CalculateDeviceProjectionMatrix GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_CreateGpuProgram GFX_OVERRIDE_ZERO
#define GFX_OVERRIDE_NULL_UpdateBufferRanges GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_GetScratchVertexBuffer GFX_OVERRIDE_ZERO
#define GFX_OVERRIDE_NULL_BeginDynamicBatching GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_DynamicBatchMesh GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_EndDynamicBatching GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_SkinOnGPU GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_ApplyBlendShapesOnGPU GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_CreateRenderColorSurfaceUnclamped GFX_OVERRIDE_ZERO
#define GFX_OVERRIDE_NULL_CreateRenderColorSurface GFX_OVERRIDE_ZERO
#define GFX_OVERRIDE_NULL_CreateRenderDepthSurface GFX_OVERRIDE_ZERO
#define GFX_OVERRIDE_NULL_DestroyRenderSurface GFX_OVERRIDE
#define GFX_OVERRIDE_NULL_SetBackBufferColorDepthSurface GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_AllocRenderSurface GFX_OVERRIDE_ZERO
#define GFX_OVERRIDE_NULL_DeallocRenderSurface GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_CreateTextureID GFX_OVERRIDE_ZERO
#define GFX_OVERRIDE_NULL_FreeTextureID GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_RegisterNativeTexture GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_UnregisterNativeTexture GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_UpdateExternalTexture GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_BeginRenderPass GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_NextSubPass GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_EndRenderPass GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_CreateAsyncReadbackData GFX_OVERRIDE_ZERO
#define GFX_OVERRIDE_NULL_SubmitAsyncReadback GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_CopyBuffer GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_CreateBufferID GFX_OVERRIDE_ZERO
#define GFX_OVERRIDE_NULL_IssuePluginCustomTextureUpdate GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_NULL_IssuePluginEvent GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_SELECTION(name) GFX_OVERRIDE_NULL_##name

struct GraphicsCaps;

// What the do-nothing device accepts, written into the capabilities record: every uncompressed format
// with a texture format, for sampling. It holds no texture memory of its own, so a texture of such a
// format is CPU data only and nothing about it can fail on the device. The player installs them when it
// runs without a rendering interface.
void InitNullGfxDeviceCaps(GraphicsCaps& caps);

class NullGfxDevice : public GfxDevice
{
public:
    NullGfxDevice();

    // Every pure method of the device, doing nothing (NullGfxDevice.cpp), and those named above.
    GFX_DEVICE_OVERRIDES()
};
#undef GFX_OVERRIDE_SELECTION

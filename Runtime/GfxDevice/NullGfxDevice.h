// The do-nothing device: GetGfxDevice answers with it while no other device is installed. It
// creates nothing (no buffers, states, surfaces or texture ids), draws nothing and answers every
// query with the empty or default value.
#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"

class NullGfxDevice : public GfxDevice
{
public:
    NullGfxDevice();

    // Every pure method of the device, doing nothing (NullGfxDevice.cpp).
    GFX_DEVICE_PURE_OVERRIDES()
    void SetShadersMainThread(const GpuProgramStageBinding*, const ShaderPropertySheet*,
        const ShaderPropertySheet*) override
    {
    }

    // The methods whose base bodies make, copy or hand out something: here they do nothing.
    // Matrices stay as they are given.
    void CalculateDeviceProjectionMatrix(Matrix4x4f&, bool, bool) const override {}

    GpuProgram* CreateGpuProgram(int32_t, const dynamic_array<uint8_t>&, GpuProgramCreateRecord&) override
    {
        return nullptr;
    }

    void UpdateBufferRanges(GfxBuffer*, const GfxBufferRange*, int, size_t, size_t) override {}
    GfxBuffer* GetScratchVertexBuffer(int, uint32_t) override { return nullptr; }
    void BeginDynamicBatching(int, int, uint32_t, const VertexChannelsInfo&, uint64_t, uint64_t, int) override {}
    void DynamicBatchMesh(const Matrix4x4f&, const uint8_t*, uint32_t, uint32_t, const uint16_t*, uint32_t,
        const VertexChannelsInfo&, uint32_t, uint32_t) override
    {
    }
    void EndDynamicBatching(uint32_t) override {}
    void SkinOnGPU(const GPUSkinningInfo&) override {}
    void ApplyBlendShapesOnGPU(const BlendShapeInfo&) override {}

    RenderSurfaceHandle CreateRenderColorSurfaceUnclamped(TextureID, int, int, int, int, int, uint32_t,
        uint32_t) override
    {
        return RenderSurfaceHandle();
    }
    RenderSurfaceHandle CreateRenderColorSurface(TextureID, int, int, int, int, int, int, uint32_t, uint32_t) override
    {
        return RenderSurfaceHandle();
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID, int, int, int, int, int, uint32_t, uint32_t) override
    {
        return RenderSurfaceHandle();
    }
    // Surfaces made by another device stay that device's: the handle is only cleared.
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override { surface = RenderSurfaceHandle(); }
    void SetBackBufferColorDepthSurface(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    RenderSurfaceBase* AllocRenderSurface(bool) override { return nullptr; }
    void DeallocRenderSurface(RenderSurfaceBase*) override {}

    TextureID CreateTextureID() override { return 0; }
    void FreeTextureID(TextureID) override {}
    void RegisterNativeTexture(TextureID, void*, int) override {}
    void UnregisterNativeTexture(TextureID) override {}
    void UpdateExternalTexture(const void*, TextureID, TextureID) override {}

    void BeginRenderPass(const RenderPassSetup&) override {}
    void NextSubPass() override {}
    void EndRenderPass() override {}
    GfxAsyncReadbackData* CreateAsyncReadbackData() override { return nullptr; }
    void SubmitAsyncReadback(GfxAsyncReadbackData*, const AsyncReadbackDesc&) override {}
    void CopyBuffer(GfxBuffer*, GfxBuffer*) override {}
    uint32_t CreateBufferID() override { return 0; }
    void IssuePluginCustomTextureUpdate(GfxPluginEventCallback, void*) override {}
    void IssuePluginEvent(int) override {}
};

// The do-nothing device: GetGfxDevice answers with it while no other device is installed. It
// creates nothing (no buffers, states, surfaces or texture ids), draws nothing and answers every
// query with the empty or default value.
#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"

class NullGfxDevice : public GfxDevice
{
public:
    NullGfxDevice();

    void Clear(uint32_t, const ColorRGBAf&, float, uint32_t) override {}
    // Matrices stay as they are given.
    void CalculateDeviceProjectionMatrix(Matrix4x4f&, bool, bool) const override {}

    DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return nullptr; }
    DeviceDepthState* CreateDepthState(const GfxDepthState&) override { return nullptr; }
    DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return nullptr; }
    DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return nullptr; }
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetBackfaceMode(bool) override {}
    void SetForceCullMode(int) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetOddNegativeScale(bool) override {}
    void SetViewport(const RectInt&) override {}
    RectInt GetViewport() const override { return RectInt(); }
    void SetScissorRect(const RectInt&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    RectInt GetScissorRect() const override { return RectInt(); }

    void SetTextures(ShaderType, int, const GfxTextureParam*) override {}
    void SetTextureParams(TextureID, const GfxTextureParams&) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
    GpuProgram* CreateGpuProgram(int32_t, const dynamic_array<uint8_t>&, GpuProgramCreateRecord&) override
    {
        return nullptr;
    }
    void SetShadersMainThread(const GpuProgramStageBinding*, const ShaderPropertySheet*,
        const ShaderPropertySheet*) override
    {
    }
    bool IsShaderActive(ShaderType) const override { return false; }
    void DestroyGpuProgramParameters(GpuProgramParameters*) override {}

    GfxBuffer* CreateBuffer(const GfxBufferDesc&) override { return nullptr; }
    void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override {}
    void UpdateBufferReallocate(GfxBuffer*, const void*, uint32_t) override {}
    void UpdateBufferRanges(GfxBuffer*, const GfxBufferRange*, int, size_t, size_t) override {}
    void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void DeleteBuffer(GfxBuffer*) override {}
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
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle&) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int) const override { return RenderSurfaceHandle(); }
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return RenderSurfaceHandle(); }
    int GetActiveRenderTargetCount() const override { return 0; }
    void SetBackBufferColorDepthSurface(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    size_t GetRenderSurfaceSize(bool) const override { return sizeof(RenderSurfaceBase); }
    RenderSurfaceBase* AllocRenderSurface(bool) override { return nullptr; }
    void DeallocRenderSurface(RenderSurfaceBase*) override {}
    bool CreateColorSurfaceResource(RenderSurfaceBase*, uint32_t) override { return false; }
    bool CreateDepthSurfaceResource(RenderSurfaceBase*, uint32_t) override { return false; }
    void DestroyRenderSurfaceResource(RenderSurfaceBase*) override {}

    TextureID CreateTextureID() override { return 0; }
    void FreeTextureID(TextureID) override {}
    void RegisterNativeTexture(TextureID, void*, int) override {}
    void UnregisterNativeTexture(TextureID) override {}
    void UpdateExternalTexture(const void*, TextureID, TextureID) override {}
    void UploadTexture2D(TextureID, int, const uint8_t*, size_t, int, int, int, int, uint32_t) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, size_t, int, int, int, int, int, int, uint32_t) override {}
    void UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int, int, int, uint32_t) override {}
    void UploadTexture3D(TextureID, const uint8_t*, size_t, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}

    bool IsDeviceReady() const override { return false; }
    void BeginFrame() override {}
    void EndFrame() override {}
    void PresentFrame() override {}
    void AcquireThreadOwnership() override {}
    bool ReadbackImageNative(int, int, int, int, uint8_t*) override { return false; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    void SetRenderTargets(const GfxRenderTargetSetup&) override {}
    void BeginRenderPass(const RenderPassSetup&) override {}
    void NextSubPass() override {}
    void EndRenderPass() override {}
    GfxAsyncReadbackData* CreateAsyncReadbackData() override { return nullptr; }
    void SubmitAsyncReadback(GfxAsyncReadbackData*, const AsyncReadbackRequest&) override {}
    void CopyBuffer(GfxBuffer*, GfxBuffer*) override {}
    uint32_t CreateBufferID() override { return 0; }
    void IssuePluginCustomTextureUpdate(GfxPluginEventCallback, void*) override {}
    void IssuePluginEvent(int) override {}
};

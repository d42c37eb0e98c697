// Test support: a graphics device (renderer type 4, "Null") that draws nothing and records the
// operations it receives, so that tests can check what rendering code asked of the device. It keeps
// the state it is told (viewport, scissor, switches), and its buffers hold real memory.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/Mutex.h"

class RecordingGfxDevice : public GfxThreadableDevice
{
public:
    RecordingGfxDevice();
    ~RecordingGfxDevice() override;

    // Every recorded call, "Name" or "Name(arguments)", in order.
    std::vector<std::string> Calls() const;
    // Recorded calls whose name (the text before any parenthesis) is the given one.
    size_t CountOf(const std::string& name) const;
    bool Contains(const std::string& call) const;
    void ClearCalls();

    // Set to true when the device is destroyed.
    void SetDestroyedFlag(bool* flag) { m_DestroyedFlag = flag; }
    // The fences InsertCPUFence hands out count up from this value (0: none, as a direct device).
    void SetNextCPUFence(uint32_t fence) { m_NextCPUFence = fence; }
    // Finishes every submitted readback: its destination bytes are set to `fill` when the status is
    // 0 (done), and the status is stored. A poll with wait finishes its own readback the same way.
    void CompleteAsyncReadbacks(int32_t status = 0, uint8_t fill = 0xA5);
    size_t PendingAsyncReadbackCount() const;

    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetBackfaceMode(bool backface) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetOddNegativeScale(bool oddNegativeScale) override;
    bool GetOddNegativeScale() const { return m_OddNegativeScale; }
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override { return m_ScissorRect; }
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, const GfxTextureParams& params) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShadersMainThread(const GpuProgramStageBinding* stages, const ShaderPropertySheet* localProperties,
        const ShaderPropertySheet* globalProperties) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroyGpuProgramParameters(GpuProgramParameters* parameters) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBufferReallocate(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SyncAsyncJobCount(int count) override;
    void SyncAllAsyncJobs() override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return RenderSurfaceHandle(); }
    int GetActiveRenderTargetCount() const override { return 0; }
    size_t GetRenderSurfaceSize(bool isColor) const override;
    bool CreateColorSurfaceResource(RenderSurfaceBase* surface, uint32_t flags) override;
    bool CreateDepthSurfaceResource(RenderSurfaceBase* surface, uint32_t flags) override;
    void DestroyRenderSurfaceResource(RenderSurfaceBase* surface) override;
    void UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
        int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
        int width, int height, int format, uint32_t uploadFlags) override;
    void UploadTextureCube(TextureID id, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
        int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID id, const uint8_t* data, size_t dataSize, int width, int height, int depth,
        int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID id) override;
    // Creation off the device thread: answers no until told otherwise. A created texture is a token
    // holding its texture ID; copy handles are real and counted until ended.
    void SetAsyncTextureCreation(bool supported, bool separateCopy);
    size_t OpenTextureCopyCount() const;
    bool AsyncTextureCreateSupported(TextureID id, int dimension, int width, int height, int format,
        uint8_t outAnswer[2]) override;
    void* AsyncTextureCreate(TextureID id, int dimension, const void* data, int width, int height, int format,
        int mipCount, uint32_t uploadFlags, int usageMode) override;
    bool AsyncTextureCopyBegin(void* texture, AsyncTextureCopyHandle** outHandle) override;
    void AsyncTextureCopy(void* texture, AsyncTextureCopyHandle* handle) override;
    void AsyncTextureCopyEnd(AsyncTextureCopyHandle* handle) override;
    void AsyncTextureFinish(void* texture) override;
    bool IsDeviceReady() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void AcquireThreadOwnership() override;
    uint32_t InsertCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    bool ReadbackImageNative(int x, int y, int width, int height, uint8_t* rgbaPixels) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(GfxAsyncReadbackData*& data) override;
    void SubmitAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackDesc& desc) override;
    void UpdateAsyncReadback(GfxAsyncReadbackData* data, bool wait) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
        int height) override;
    void BeforeDrawCall() override;
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    // Compute: programs are tokens, constant buffers are numbered from 1, buffer data is real.
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, const char* name) override;
    void DestroyComputeProgram(ComputeProgram*& program) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* out) override;
    void DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers) override;
    void SetComputeConstantBuffers(int count, const ConstantBufferHandle* buffers, int flags, size_t dataSize,
        const void* data, const int32_t* offsets, const int32_t* sizes, const int32_t* bindIndices) override;
    void SetComputeProgram(ComputeProgram* program) override;
    void SetComputeResources(const ComputeBufferBindings& bindings) override;
    void SetComputeUniform(ComputeProgram* program, int parameter, const void* data, size_t size) override;
    void DispatchComputeProgram(ComputeProgram* program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgram* program, uint32_t bufferID, uint32_t offset) override;
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset) override;
    // The constant-buffer bytes of the last SetComputeConstantBuffers (the whole block).
    const std::vector<uint8_t>& LastComputeConstants() const { return m_LastComputeConstants; }

protected:
    void Record(std::string call);

private:
    mutable Mutex m_Mutex;
    std::vector<std::string> m_Calls;
    std::vector<uint8_t> m_LastComputeConstants;
    uint32_t m_NextComputeProgram = 0;
    ConstantBufferHandle m_NextConstantBuffer = 0;
    struct PendingReadback
    {
        GfxAsyncReadbackData* data;
        AsyncReadbackDesc desc;
    };
    std::vector<PendingReadback> m_PendingReadbacks;
    void FinishReadback(const PendingReadback& pending, int32_t status, uint8_t fill);
    bool m_AsyncTextureCreation = false;
    bool m_AsyncTextureSeparateCopy = false;
    std::deque<TextureID> m_AsyncTextures;
    size_t m_OpenTextureCopies = 0;
    bool* m_DestroyedFlag;
    uint32_t m_NextCPUFence;
    bool m_SRGBWrite;
    bool m_Wireframe;
    bool m_OddNegativeScale;
    bool m_ScissorEnabled;
    bool m_ActiveStages[kShaderTypeCount];
    RectInt m_Viewport;
    RectInt m_ScissorRect;
};

// Installs a new recording device as both device globals, and destroys it through the globals.
class ScopedRecordingGfxDevice
{
public:
    ScopedRecordingGfxDevice();
    ~ScopedRecordingGfxDevice();
    ScopedRecordingGfxDevice(const ScopedRecordingGfxDevice&) = delete;
    ScopedRecordingGfxDevice& operator=(const ScopedRecordingGfxDevice&) = delete;

    RecordingGfxDevice& Device() { return *m_Device; }
    RecordingGfxDevice* operator->() { return m_Device; }

private:
    RecordingGfxDevice* m_Device;
};

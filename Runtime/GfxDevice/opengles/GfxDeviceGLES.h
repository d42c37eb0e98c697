// The OpenGL ES device: the GfxDevice that turns every device call into GL calls on the context of
// the application shell. It owns the GL entry points and state shadow (ApiGLES), the render-state
// shadow and caches (DeviceStateGLES), one framebuffer manager per native context and the vertex
// declarations; all GL work runs on the thread that owns the context.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramParamsGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"

class GlslGpuProgramGLES;
struct ComputeProgramReflection;
struct ImageReference;

// A device for type 8 (OpenGL ES 2), 11 (OpenGL ES 3) or 17 (OpenGL Core), or null.
GfxDevice* CreateGfxDeviceGLES(int deviceType);

// The text for logs of a context level: " <OpenGL ES 3.2>", " <OpenGL>" for level 0.
const char* GetContextLevelName(int level);

class GfxDeviceGLES : public GfxThreadableDevice
{
public:
    explicit GfxDeviceGLES(MemLabelId label);
    ~GfxDeviceGLES() override;

    virtual bool Init(int level);
    int GetContextLevel() const;

    // Every pure method of the device (GfxDeviceCommands.h, GfxDeviceMethods.h).
    GFX_DEVICE_PURE_OVERRIDES()

    // The device's methods beyond the pure ones.
    void InvalidateState() override;
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    void SetInvertProjectionMatrix(bool) override {}
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
        const uint8_t* const* parameterData) override;
    uint64_t GetShaderBindingGeneration() const override { return m_ShaderBindingGeneration; }
    void SetShadersUnchanged(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
        const uint8_t* const* parameterData, uint64_t generation) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(ConstantBufferHandle buffer, const void* data, size_t size) override;
    void BindConstantBuffers(const ConstantBufferHandle* oldKeys, const uint64_t* newKeys, int count,
        uint32_t instancingCount) override;
    void AfterDrawCall() override {}
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, int topology, GfxBuffer* const* vertexBuffers,
        const uint32_t* strides, int streamCount, GfxBuffer* argsBuffer, uint32_t argsOffset,
        VertexDeclaration* vertexDecl) override;
    void DrawProcedural(int topology, uint32_t vertexCount, uint32_t instanceCount) override;
    void DrawProceduralIndirect(int topology, uint32_t bufferID, uint32_t argsOffset) override;
    void DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, uint32_t indexCount, uint32_t instanceCount,
        uint32_t firstIndex) override;
    void DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, uint32_t bufferID,
        uint32_t argsOffset) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    bool HasFrameFenceCompleted(uint64_t fenceValue) override;
    void SetRandomWriteTargetTexture(int index, TextureID id) override;
    void SetRandomWriteTargetBuffer(int index, uint32_t bufferID) override;
    void ClearRandomWriteTargets() override;
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, const char* name) override;
    void DestroyComputeProgram(ComputeProgram*& program) override;
    void ResolveComputeProgram(ComputeProgram* program, ComputeProgramReflection& reflection);
    void SetComputeUniform(ComputeProgram* program, int parameter, const void* data, size_t size) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* out) override;
    void DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers) override;
    void SetComputeConstantBuffers(int count, const ConstantBufferHandle* buffers, int flags, size_t dataSize,
        const void* data, const int32_t* offsets, const int32_t* sizes, const int32_t* bindIndices) override;
    void SetComputeProgram(ComputeProgram* program) override;
    void SetComputeResources(const ComputeBufferBindings& bindings) override;
    void DispatchComputeProgram(ComputeProgram* program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgram* program, uint32_t bufferID, uint32_t offset) override;
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override;
    bool HasRandomWriteTargets() const override { return m_DeviceState.randomWriteMaxSlot >= 0; }
    void RegisterNativeTexture(TextureID id, void* nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID id) override;
    void UploadTexture2DArray(TextureID id, const uint8_t* data, size_t elementSize, int width, int height,
        int elementCount, int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t faceDataSize, int size, int cubeCount,
        int format, int mipCount, uint32_t uploadFlags) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
        int destinationElement, int destinationMip) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
        int height, TextureID destination, int destinationElement, int destinationMip, int destinationX,
        int destinationY) override;
    SparseTextureInfo CreateSparseTexture(TextureID id, int width, int height, int format, int mipCount) override;
    void UploadSparseTextureTile(TextureID id, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
        int rowPitch) override;
    void SetTextureName(TextureID id, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void* GetNativeTexturePointer(TextureID id) override;
    void* GetBoundColorAttachmentTexture() override;
    void IssuePluginCustomTextureUpdate(GfxPluginEventCallback callback, void* updateParams) override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void GenerateRenderTextureMips(RenderSurfaceBase* surface) override;
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(GfxAsyncReadbackData*& data) override;
    void SubmitAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackDesc& desc) override;
    void UpdateAsyncReadback(GfxAsyncReadbackData* data, bool wait) override;
    bool IsValidState() override;
    bool CanRenderInFrame() override;
    void ReleaseThreadOwnership() override;
    // The render thread takes the context when it starts, and lends it to the main thread.
    void BindToCurrentThread() override { AcquireContext(); }
    void UnbindFromCurrentThread() override { ReleaseContext(); }

    // The device's own operations.
    void BlendBarrier();
    void DiscardDepthContents();
    // The per-range draw loop with its statistics.
    void DrawRanges(GfxBuffer* indexBuffer, int indexSize, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
        int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
        uint32_t scratchVertexCount);
    // Memory barriers and shader-writable resources.
    BufferGLES* FindComputeBuffer(uint32_t bufferID) const;
    void BindImageTexture(TextureID id, int unit, int level);
    void BindComputeBuffer(uint32_t bufferID, int bindingCode, int counterBinding, int counterOffset, bool markUsed,
        bool markWritten);
    void FlushPendingBarriers() { m_DeviceState.FlushPendingBarriers(); }
    void IssueBarrierIfNeeded(uint64_t writeStamp, BarrierTypeGLES type)
    {
        m_DeviceState.IssueBarrierIfNeeded(writeStamp, type);
    }
    // Render targets, readback and present.
    void AliasRenderSurface(RenderSurfaceBase* surface, TextureID id);
    void PrepareSurfaceTextureID(RenderSurfaceBase* surface);
    void GenerateQueuedMips();
    bool ReadbackRect(int left, int top, int right, int bottom, uint8_t* rgbaPixels);
    // Whether copying out of the source needs a resolve first (multisampled, or a float format
    // change that a blit has to make).
    bool NeedsResolve(const RenderSurfaceBase* source, const RenderSurfaceBase* destination);
    // A single-sampled copy of the source, bound for reading; null when no resolve is needed.
    RenderSurfaceBase* ResolveToTemporary(RenderSurfaceBase* source, RenderSurfaceBase* destination);
    void ReleaseTemporary(RenderSurfaceBase* temporary);
    void SetActiveContext(ContextHandleGLES context);
    bool IsContextCurrent() const;
    void AcquireContext();
    void ReleaseContext();

    ApiGLES& GetApi() { return m_Api; }
    DeviceStateGLES& GetState() { return m_DeviceState; }
    ContextRegistryGLES* GetContextRegistry() const { return m_ContextRegistry; }
    FrameBufferGLES* GetFrameBuffer() const
    {
        return m_ContextRegistry ? m_ContextRegistry->GetFrameBuffer() : nullptr;
    }
    uint32_t GetProgramApplyCounter() const { return m_ProgramApplyCounter; }
    int GetInstancingCount() const { return m_InstancingCount; }
    uint32_t GetRenderTargetChangeCount() const { return m_RenderTargetChangeCount; }

private:
    int32_t SurfaceFormatGLES(const RenderSurfaceBase* surface) const;
    struct BuiltinMatrixEntryGLES
    {
        uint32_t flags;  // bit 0: the current program uses the built-in
    };

    void ApplyFrontFace();
    void UploadBuiltinMatrix(int index, const Matrix4x4f& matrix);
    void UploadTextureImage(TextureID id, int dimension, const uint8_t* data, size_t sliceSize, int width, int height,
        int depth, int format, int mipCount);
    bool CheckCopyTextureCompatible(TextureID source, TextureID destination, struct TextureRecordGLES** outSource,
        struct TextureRecordGLES** outDestination);

    ContextRegistryGLES* m_ContextRegistry;
    ApiGLES m_Api;
    DeviceStateGLES m_DeviceState;
    VertexDeclarationCacheGLES m_VertexDeclarationCache;
    BuiltinMatrixEntryGLES m_BuiltinMatrixTable[kPerDrawMatrixCountGLES];
    DataBufferGLES* m_AtomicCounterBuffer;
    BufferGLES* m_AtomicCounterOwners[256];
    std::map<uint32_t, BufferGLES*, std::less<uint32_t>,
        stl_allocator<std::pair<const uint32_t, BufferGLES*>, kMemGfxDeviceId>>
        m_Buffers;
    AutoMipQueueGLES m_AutoMipQueue;
    BlitProgramGLES m_CopyBlitProgram;
    uint32_t m_ProgramApplyCounter;
    uint64_t m_ShaderBindingGeneration = 1;
    int32_t m_InstancingCount;
    dynamic_array<uint8_t> m_PropertyScratch;
    bool m_OwnsMasterContext;
    uint32_t m_RenderTargetChangeCount;
};

// Makes the device the one that resolves compute programs (null: none).
void RegisterComputeResolverGLES(GfxDeviceGLES* device);

// The OpenGL ES device being used; null without one.
GfxDeviceGLES* GetGfxDeviceGLES();
// The current context's framebuffer manager of the device; the platform layer binds its display
// surfaces through it.
FrameBufferGLES* GetActiveFramebufferGLES(GfxDeviceGLES* device);

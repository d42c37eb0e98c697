// The Metal device and its creation. The device records into Metal command buffers (MetalContext),
// bounds the frames in flight and recycles transient memory once the GPU is done with it.
// GfxDeviceMetalBase is also the graphics-job device: it makes, fills and reads back no buffers or
// pixels of its own; GfxDeviceMetal does.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/extensions/StereoSupportExt.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalComputePipelines.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/MetalContext.h"
#include "Runtime/GfxDevice/metal/MetalFrameTiming.h"
#include "Runtime/GfxDevice/metal/MetalHeapPool.h"
#include "Runtime/GfxDevice/metal/MetalRenderStates.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/GfxDevice/metal/MetalTextureCopyPair.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"
#include "Runtime/Jobs/CappedSemaphore.h"

// The Metal device, or null when the shell has no Metal device.
GfxDevice* CreateGfxDeviceMetal();

class BufferMetal;
class GfxDeviceMetal;

// A compute kernel's pipeline state and thread-group size.
struct ComputeProgramMetal
{
    mtl::Ref<mtl::ComputePipelineState> pipelineState;
    uint32_t threadGroupSizeX = 1, threadGroupSizeY = 1, threadGroupSizeZ = 1;
};

// What CopyTexturePair copies: first slices and mips, origins, counts and the size.
struct MetalTextureCopyRange
{
    uint32_t sourceSlice = 0, sourceMip = 0;
    uint32_t sourceX = 0, sourceY = 0, sourceZ = 0;
    uint32_t destinationSlice = 0, destinationMip = 0;
    uint32_t destinationX = 0, destinationY = 0, destinationZ = 0;
    uint32_t sliceCount = 1, mipCount = 1;
    uint32_t width = 0, height = 0, depth = 1;
};

// The built-in clear shader's programs and parameter blocks, made on the first clear that draws.
struct MetalClearShaderResources
{
    GpuProgramMetal* vertex = nullptr;
    GpuProgramMetal* fragment = nullptr;
    GpuProgramParameters* vertexParameters = nullptr;
    GpuProgramParameters* fragmentParameters = nullptr;
};

// What PrepareDraw found: the pipeline key, and whether a pipeline state lets the draw go on.
struct MetalPreparedDraw
{
    metal::PipeKey key;
    bool ok = false;
};

class GfxDeviceMetalBase : public GfxThreadableDevice, public ISinglePassStereoImpl
{
public:
    explicit GfxDeviceMetalBase(MemLabelId label);
    ~GfxDeviceMetalBase() override;

    GFX_DEVICE_PURE_OVERRIDES()
    void FlushCommands() override;
    void BeginProfileEvent(const ProfilerMarker* marker) override;
    void EndProfileEvent(const ProfilerMarker* marker) override;
    void SetFrameFenceBase(GfxFrameFence* fence) override;
    bool HasFrameFenceCompleted(uint64_t fenceValue) override;

    GfxBuffer* GetScratchVertexBuffer(int, uint32_t) override { return nullptr; }
    // A buffer over the general scratch memory; *outScratch becomes its MetalDynamicVBOScratchMemory.
    GfxBuffer* CreateTransientBuffer(void** outScratch, uint64_t size, uint32_t target, uint32_t usage) override;
    // After uploads: lets the GPU lay the texture out for its own reads, when it can.
    void OptimizeContentsForGPUAccess(const mtl::Ref<mtl::Texture>& texture);
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    void* BeginBufferWriteThreadable(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWriteThreadable(GfxBuffer* buffer, size_t bytesWritten) override;
    void UploadTexture2DArray(TextureID id, const uint8_t* data, size_t elementSize, int width, int height,
        int elementCount, int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t faceDataSize, int size, int cubeCount,
        int format, int mipCount, uint32_t uploadFlags) override;
    void* GetNativeTexturePointer(TextureID id) override;

    // Programs and draws.
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(ConstantBufferHandle buffer, const void* data, size_t size) override;
    void BindConstantBuffers(const ConstantBufferHandle* buffers, const uint64_t* bindEntries, int count,
        uint32_t flags) override;
    void InvalidateState() override;
    void SetInvertProjectionMatrix(bool enable) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    // Writes the eye (0 for both) and, unless only binding, the stereo globals of the eye's image.
    void SetStereoConstants(int eye, bool bindOnly) override;
    // Native textures: registered under an id with the id's sampler settings kept; null unregisters.
    void RegisterNativeTexture(TextureID id, void* nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID id) override;
    // The plug-in fills the texture of the record's id (events 7 and 8, or 9 and 10 for the second
    // layout); what it hands back is uploaded into mip 0, never past the texture.
    void IssuePluginCustomTextureUpdate(GfxPluginEventCallback callback, void* updateParams) override;
    // Staged 2D uploads through the texture store (info: bit 0 the id has a texture, bit 8 set).
    uint32_t GetUploadInfo(TextureID id) override;
    TextureUploadJob* CreateUploadJob(TextureID id, int dimension, const void* data, int width, int height, int format,
        int mipCount, uint32_t uploadFlags) override;
    bool CreateJobTexture(TextureUploadJob* job, void** outTexture) override;
    void UploadJobData(TextureUploadJob* job) override;
    void ReleaseUploadToken(TextureUploadJob* token) override;
    void FinishUploadJob(TextureUploadJob* job) override;
    // Random-write targets of the next passes: indices 0 to 7, a texture or a buffer each.
    void SetRandomWriteTargetTexture(int index, TextureID id) override;
    void SetRandomWriteTargetBuffer(int index, uint32_t bufferID) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override;
    // Opens a compute encoder on the main command buffer for the program's dispatch.
    void SetComputeProgram(ComputeProgram* program) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void AfterDrawCall() override;
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, int topology, GfxBuffer* const* vertexBuffers,
        const uint32_t* strides, int streamCount, GfxBuffer* argsBuffer, uint32_t argsOffset,
        VertexDeclaration* vertexDecl) override;
    void DrawProcedural(int topology, uint32_t vertexCount, uint32_t instanceCount) override;
    // A BatchDrawRecord (MetalDrawBatch.h): its items drawn in order, its items array freed.
    void DrawBatchedInstances(const void* batch) override;
    void DrawProceduralIndirect(int topology, uint32_t bufferID, uint32_t argsOffset) override;
    void DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, uint32_t indexCount, uint32_t instanceCount,
        uint32_t startIndex) override;
    void DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, uint32_t bufferID,
        uint32_t argsOffset) override;
    void DrawBuffersForStereo(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
        int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
        bool eyeHidden) override;
    // The pipeline key of the draw and whether the draw may go on; sends the changed state.
    MetalPreparedDraw PrepareDraw(VertexDeclaration* vertexDecl, GfxBuffer* const* vertexBuffers,
        const uint32_t* strides, int streamCount, bool runBeforeDraw);
    void SetDrawCallInfo(uint32_t firstInstance, uint32_t instanceCount);

    // Clears: inside a pass with draws a quad of the clear shader (true when its vertex program exists).
    bool EnsureClearShader();
    void DestroyClearShader();
    const MetalClearShaderResources& GetClearShader() const { return m_ClearShader; }

    // Render targets and passes.
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void BeginRenderPass(const RenderPassSetup& setup) override;
    void NextSubPass() override;
    void EndRenderPass() override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void BindRenderSurfaceTextureID(RenderSurfaceBase* surface, TextureID previousID) override;
    void SetRenderSurfaceFlags(RenderSurfaceBase* surface, uint32_t flags) override;
    void ScaleRenderSurface(RenderSurfaceBase* surface, float scaleX, float scaleY) override;
    // Ends the open pass; unless the targets are kept, the back buffer becomes current. A pending
    // clear with no pass open runs as an empty pass.
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(GfxAsyncReadbackData*& data) override;
    void SubmitAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackDesc& desc) override;
    void UpdateAsyncReadback(GfxAsyncReadbackData* data, bool wait) override;
    void SubmitBufferReadback(GfxAsyncReadbackData& data, const AsyncReadbackDesc& desc);
    void EndCurrentRenderPass(bool keepTargets);
    // Opens the render encoder of the recorded targets when none is open.
    void BeginPendingPass();
    void SwitchRenderTargets(const GfxRenderTargetSetup& setup, const float (*clearColors)[4],
        const RenderPassAttachment* depthStencilClear);
    void ApplyRenderTargets(const GfxRenderTargetSetup& setup);
    mtl::Ref<mtl::RenderPassDescriptor> BuildPassDescriptor();
    // Every bound attachment showing the surface stops storing.
    void DiscardBoundSurface(const RenderSurfaceBase* surface);
    void ApplyViewportToEncoder(const RectInt& rect);
    void ApplyScissorToEncoder(const RectInt& rect);
    void SetScissorEnabledFlag();
    // The depth-stencil state of the key, made once.
    mtl::Ref<mtl::DepthStencilState> GetDepthStencilState(const MetalDepthStencilKey& key);
    size_t GetDepthStencilStateCount() const { return static_cast<size_t>(m_DepthStencilCache.GetElementCount()); }
    const MetalRenderStateCaches& GetRenderStateCaches() const { return m_RenderStateCaches; }

    // The shell's display surfaces become the back buffer and the current targets.
    void SetDisplayBackBuffer();
    uint32_t GetRenderTargetChangeCount() const { return m_RenderTargetChangeCount; }
    // The 22-byte key of a pass's formats: eight colour and one depth pixel format (16 bits each),
    // two zero bytes, sample count, colour count.
    typedef std::array<uint8_t, 22> MetalPassFormatKey;
    const std::vector<MetalPassFormatKey>& GetRenderPassFormats() const { return m_RenderPassFormats; }

    // Commits when the capability asks command buffers to be split.
    void SplitCommandBuffer();
    // Ends the open pass and commits, waiting as asked (0 none, 1 scheduled, 2 completed).
    void EndPassAndCommit(int waitKind);

    MetalContext& GetContext() { return m_Context; }

protected:
    // One upload of `bytes` under the vertex and index statistics the buffer's targets select.
    void CountBufferUpload(const GfxBuffer& buffer, uint64_t bytes);
    // The end of every frame: bounds the frames in flight, resets per-frame state, commits.
    void SubmitFrame();
    virtual void ResetPerFrameState() {}
    virtual void MakeHeapResourcesAliasable() {}
    static void OnRenderPassEnded(void* device);
    // Brings a new render encoder up to date with the bound buffers and textures.
    virtual void OnRenderPassBegun() {}

    MetalContext m_Context;
    // The derived device's manager once it exists (the base constructor already writes constants).
    MetalConstantBufferManager* m_ConstantBufferManager = nullptr;
    MetalRenderStateCaches m_RenderStateCaches;
    GfxDoubleCache<MetalDepthStencilKey, mtl::Ref<mtl::DepthStencilState>, GfxGenericHash<MetalDepthStencilKey>,
        MemCmpEqualTo<MetalDepthStencilKey>>
        m_DepthStencilCache;

private:
    GfxDeviceMetal& MetalDevice();
    MetalConstantBufferManager* MetalConstants();
    BufferMetal* FindMetalBuffer(uint32_t bufferID);
    void WriteBuiltinMatrix(int index, const Matrix4x4f& matrix);
    // Primitives counted from `count` (indices or vertices), `vertices` into the vertex statistic.
    void CountDraw(int topology, uint64_t instances, uint64_t count, uint64_t vertices, bool firstRange);
    void IssueDrawRanges(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
        const uint32_t* strides, int streamCount, const DrawBuffersRange* ranges, int rangeCount, int instanceShift);
    // Points constant-buffer group `group` of the mask's stages at the allocation; true when any.
    bool BindBatchGroup(uint32_t mask, int group, uint32_t size, const MetalScratchAllocation& allocation,
        uint32_t entryOffset);
    // Tessellated ranges: the patch kernel on the early compute encoder, then the patch draw.
    void DrawTessellated(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
        const uint32_t* strides, int streamCount, const DrawBuffersRange* ranges, int rangeCount, int instanceShift);
    void DrawTessellatedPass(const MetalPreparedDraw& prepared, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
        const uint32_t* strides, int streamCount, const DrawBuffersRange* ranges, int rangeCount, int instanceShift);
    // Private memory for a tessellation buffer: from a heap when the device uses them, else the
    // device's private scratch; every size rounded up to 64.
    MetalScratchAllocation AllocateTessellationBuffer(uint64_t size);
    void IssueIndirectDraw(mtl::RenderCommandEncoder& encoder, int topology, GfxBuffer* indexBuffer,
        BufferMetal& arguments, uint32_t argsOffset);
    // Issues a procedural draw once, or per selected eye in single-pass stereo mode 1.
    void IssueProcedural(const std::function<void(mtl::RenderCommandEncoder&)>& issue);
    void DrawClearQuad(uint32_t flags, const ColorRGBAf& color);
    void SetClearStates(uint32_t flags);
    uint16_t ComputePassFormatId();
    void AddColorAttachment(mtl::RenderPassDescriptor& descriptor, uint32_t index);
    void AddDepthAttachments(mtl::RenderPassDescriptor& descriptor);
    mtl::Ref<mtl::Texture> GetResolveTexture(const RenderSurfaceBase* surface) const;
    void BlitSurface(const RenderSurfaceMetal& source, const RenderSurfaceMetal& destination);
    void ClearUninitializedSurface(RenderSurfaceMetal& surface);
    static mtl::ScissorRect MetalScissorRect(const int32_t* rect);

    std::map<MetalPassFormatKey, uint16_t> m_RenderPassFormatIds;
    std::vector<MetalPassFormatKey> m_RenderPassFormats;
    uint32_t m_RenderTargetChangeCount = 0;
    dynamic_array<uint8_t> m_ValueScratch{kMemGfxDevice};
    MetalClearShaderResources m_ClearShader;
};

class GfxDeviceMetal : public GfxDeviceMetalBase
{
public:
    GfxDeviceMetal(MemLabelId label, const mtl::Ref<mtl::Device>& device);
    ~GfxDeviceMetal() override;

    void BeginFrame() override;
    void PresentFrame() override;
    void ReleaseThreadOwnership() override;
    void AcquireThreadOwnership() override;
    void* GetNativeDevicePointer() override { return m_Device.get(); }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
    {
        return m_VertexDeclCache.GetVertexDeclaration(channels);
    }

    MetalScratchBuffer& GetConstantScratch() { return *m_ConstantScratch; }
    MetalScratchBuffer& GetDynamicScratch() { return *m_DynamicScratch; }
    MetalConstantBufferManager& GetConstantBuffers() { return *m_ConstantBuffers; }
    MetalHeapPool& GetHeapPool() { return m_HeapPool; }
    MetalDeferredChunks& GetDeferredReleases() { return m_DeferredReleases; }
    mtl::Device& GetMetalDevice() { return *m_Device.get(); }
    // Buffers of the registered kinds by buffer id, for binding by id.
    std::map<uint32_t, BufferMetal*>& GetComputeBuffers() { return m_ComputeBuffers; }
    MetalTextureStore& GetTextures() { return m_Textures; }
    FrameTimingManagerMetal& GetFrameTimingManager() { return m_FrameTiming; }
    // The compute pipeline state of the request, made once (a failure is kept as nil).
    mtl::Ref<mtl::ComputePipelineState> GetComputePipelineState(const MetalComputePipelineRequest& request);
    // Binds a buffer of the id map to a stage (1 vertex, 2 fragment) at its own region offset;
    // unknown ids are ignored. A written buffer remembers the command buffer that writes it.
    void BindBufferForDraw(uint32_t bufferID, int index, int stage, bool written);

    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
        const uint8_t* const* parameterData) override;

    // Buffers, copies and names.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void CopyBuffer(GfxBuffer* source, GfxBuffer* destination) override;
    void GenerateRenderTextureMips(RenderSurfaceBase* surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
        int destinationElement, int destinationMip) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
        int height, TextureID destination, int destinationElement, int destinationMip, int destinationX,
        int destinationY) override;
    void CopyNativeTexture(const mtl::Ref<mtl::Texture>& source, const mtl::Ref<mtl::Texture>& destination);
    // Slices and mips from the given starts, the region from the origins; blits when the pair is
    // view-compatible, else draws.
    void CopyTexturePair(TextureCopyPair& pair, const MetalTextureCopyRange& range);
    void SetTextureName(TextureID id, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;

    // Compute: programs from Metal source followed by the three thread-group sizes, their constant
    // data, buffers and textures, and dispatches (each ends the compute encoder).
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, const char* name) override;
    void DestroyComputeProgram(ComputeProgram*& program) override;
    void SetComputeConstantBuffers(int count, const ConstantBufferHandle* buffers, int flags, size_t dataSize,
        const void* data, const int32_t* offsets, const int32_t* sizes, const int32_t* bindIndices) override;
    void SetComputeResources(const ComputeBufferBindings& bindings) override;
    void DispatchComputeProgram(ComputeProgram* program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgram* program, uint32_t bufferID, uint32_t offset) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset) override;

    // Reading rendered pixels.
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;
    bool ReadbackImageNative(int x, int y, int width, int height, uint8_t* rgbaPixels) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
        int height) override;
    // The rectangle (engine origin bottom-left unless rendering flipped) in the surface texture's
    // own layout, in a zeroed buffer the caller frees with delete[].
    ImageReference ReadSurfacePixels(RenderSurfaceBase& surface, int x, int y, int width, int height);
    void ReadSurfaceIntoImage(const ImageReference& destination, RenderSurfaceBase& surface, int x, int y, int width,
        int height);

protected:
    void ResetPerFrameState() override;
    void MakeHeapResourcesAliasable() override;
    void OnRenderPassBegun() override;

private:
    // The first colour and the depth attachment of the current targets load at the next pass.
    void KeepTargetContents();
    // A memoryless depth target whose contents are not kept: the grab cannot run.
    bool GrabNeedsDepthStore();
    void StoreGrabbedTargets(const RenderSurfaceBase& source);
    void GrabThroughCPU(RenderSurfaceBase& source, RenderSurfaceMetal& destination, int x, int y, int width,
        int height);

    mtl::Ref<mtl::Device> m_Device;
    MetalTextureStore m_Textures;
    VertexDeclarationCacheMetal m_VertexDeclCache;
    MetalHeapPool m_HeapPool;
    MetalDeferredChunks m_DeferredReleases;
    std::unique_ptr<MetalScratchBuffer> m_ConstantScratch;
    std::unique_ptr<MetalScratchBuffer> m_DynamicScratch;
    std::unique_ptr<MetalConstantBufferManager> m_ConstantBuffers;
    int32_t m_LastBackBufferFrame = 0;
    bool m_UsesHeapsOS = false;
    std::map<uint32_t, BufferMetal*> m_ComputeBuffers;
    MetalComputePipelineCache m_ComputePipelines;
    FrameTimingManagerMetal m_FrameTiming;
};

// A new instance of a Metal class resolved by name at device creation (nil when the class is missing).
mtl::Ref<mtl::Object> NewMetalClassInstance(const char* className);
template<typename T>
mtl::Ref<T> NewMetalObject(const char* className)
{
    return mtl::RefCast<T>(NewMetalClassInstance(className));
}
// A buffer of the live device: made empty without data or for private storage, else filled with
// the data (nil without a device).
mtl::Ref<mtl::Buffer> NewMetalBuffer(const void* data, uint64_t length, uint64_t options);
// The back-buffer surfaces the base device points at.
RenderSurfaceMetalColor& GetMetalBackBufferColor();
RenderSurfaceMetalDepth& GetMetalBackBufferDepth();

// The live Metal device, or null.
GfxDeviceMetal* GetMetalGfxDevice();
// The MTLDevice the last device creation took from the shell (nil before).
mtl::Device* GetMetalGlobalDevice();
// The frame's main command buffer of the live device, made when there is none (nil without a device).
mtl::Ref<mtl::CommandBuffer> GetCurrentMetalCommandBuffer();
// Bounds the frames in flight: four may be submitted before a fifth waits for the GPU.
CappedSemaphore& GetMetalFrameSemaphore();

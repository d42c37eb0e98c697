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

// The methods the base device overrides beyond the pure ones, declared from the lists (GfxDeviceOverrides.h).
#define GFX_OVERRIDE_METAL_BASE_FlushCommands GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_BeginProfileEvent GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_EndProfileEvent GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_SetFrameFenceBase GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_HasFrameFenceCompleted GFX_OVERRIDE
// A buffer over the general scratch memory; *outScratch becomes its MetalDynamicVBOScratchMemory.
#define GFX_OVERRIDE_METAL_BASE_CreateTransientBuffer GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_SetComputeBufferData GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_GetComputeBufferData GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_SetComputeBufferCounterValue GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_SetBufferName GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_GetNativeBufferPointer GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_BeginBufferWriteThreadable GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_EndBufferWriteThreadable GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_UploadTexture2DArray GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_UploadTextureCubeArray GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_GetNativeTexturePointer GFX_OVERRIDE
// Programs and draws.
#define GFX_OVERRIDE_METAL_BASE_DestroyGpuProgram GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_UpdateConstantBuffer GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_BindConstantBuffers GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_InvalidateState GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_SetInvertProjectionMatrix GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_SetGlobalDepthBias GFX_OVERRIDE
// Native textures: registered under an id with the id's sampler settings kept; null unregisters.
#define GFX_OVERRIDE_METAL_BASE_RegisterNativeTexture GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_UnregisterNativeTexture GFX_OVERRIDE
// The plug-in fills the texture of the record's id (events 7 and 8, or 9 and 10 for the second
// layout); what it hands back is uploaded into mip 0, never past the texture.
#define GFX_OVERRIDE_METAL_BASE_IssuePluginCustomTextureUpdate GFX_OVERRIDE
// Staged 2D uploads through the texture store (info: bit 0 the id has a texture, bit 8 set).
#define GFX_OVERRIDE_METAL_BASE_GetUploadInfo GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_CreateUploadJob GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_CreateJobTexture GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_UploadJobData GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_ReleaseUploadToken GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_FinishUploadJob GFX_OVERRIDE
// Random-write targets of the next passes: indices 0 to 7, a texture or a buffer each.
#define GFX_OVERRIDE_METAL_BASE_SetRandomWriteTargetTexture GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_SetRandomWriteTargetBuffer GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_ClearRandomWriteTargets GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_HasRandomWriteTargets GFX_OVERRIDE
// Opens a compute encoder on the main command buffer for the program's dispatch.
#define GFX_OVERRIDE_METAL_BASE_SetComputeProgram GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_SetViewMatrix GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_SetProjectionMatrix GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_UpdateViewProjectionMatrix GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_AfterDrawCall GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_DrawBuffers GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_DrawBuffersIndirect GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_DrawProcedural GFX_OVERRIDE
// A BatchDrawRecord (MetalDrawBatch.h): its items drawn in order, its items array freed.
#define GFX_OVERRIDE_METAL_BASE_DrawBatchedInstances GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_DrawProceduralIndirect GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_DrawProceduralIndexed GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_DrawProceduralIndexedIndirect GFX_OVERRIDE
// Render targets and passes.
#define GFX_OVERRIDE_METAL_BASE_SetBackBufferColorDepthSurface GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_BeginRenderPass GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_NextSubPass GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_EndRenderPass GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_ResolveDepthIntoTexture GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_DeallocRenderSurface GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_CopyRenderSurfaceDesc GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_BindRenderSurfaceTextureID GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_SetRenderSurfaceFlags GFX_OVERRIDE
// The surface-flags operation the threaded client records sets the flags the same way.
#define GFX_OVERRIDE_METAL_BASE_SurfaceOperation141 \
    GFX_OVERRIDE_INLINE({ SetRenderSurfaceFlags(surface, static_cast<uint32_t>(value)); })
#define GFX_OVERRIDE_METAL_BASE_ScaleRenderSurface GFX_OVERRIDE
// The scales and sync interval of a frame record go to the frame timing manager.
#define GFX_OVERRIDE_METAL_BASE_UpdateFrameTimingInfo GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_CreateAsyncReadbackData GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_DeleteAsyncReadbackData GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_SubmitAsyncReadback GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_BASE_UpdateAsyncReadback GFX_OVERRIDE
#define GFX_OVERRIDE_SELECTION(name) GFX_OVERRIDE_METAL_BASE_##name

class GfxDeviceMetalBase : public GfxThreadableDevice, public ISinglePassStereoImpl
{
public:
    explicit GfxDeviceMetalBase(MemLabelId label);
    ~GfxDeviceMetalBase() override;

    GFX_DEVICE_OVERRIDES()

    // After uploads: lets the GPU lay the texture out for its own reads, when it can.
    void OptimizeContentsForGPUAccess(const mtl::Ref<mtl::Texture>& texture);

    // Single-pass stereo reaches the encoder's viewport and scissor through the same operations.
    void ApplyViewport(const RectInt& rect) override { ApplyViewportToEncoder(rect); }
    void EnableScissor() override { SetScissorEnabledFlag(); }
    void ApplyScissorRect(const RectInt& rect) override { ApplyScissorToEncoder(rect); }

    // Programs and draws.
    // Writes the eye (0 for both) and, unless only binding, the stereo globals of the eye's image.
    void SetStereoConstants(int eye, bool bindOnly) override;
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
    void SubmitBufferReadback(GfxAsyncReadbackData& data, const AsyncReadbackDesc& desc);
    // Ends the open pass; unless the targets are kept, the back buffer becomes current. A pending
    // clear with no pass open runs as an empty pass.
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
    // Once, or once per selected eye in single-pass stereo mode 1 (and mode 2 when asked).
    void IssueProcedural(const std::function<void(mtl::RenderCommandEncoder&)>& issue,
        bool perEyeWhenInstanced = false);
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
#undef GFX_OVERRIDE_SELECTION

// The methods the device overrides beyond the base device's, declared from the lists (GfxDeviceOverrides.h).
#define GFX_OVERRIDE_METAL_BeginFrame GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_PresentFrame GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_ReleaseThreadOwnership GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_AcquireThreadOwnership GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_GetNativeDevicePointer GFX_OVERRIDE_INLINE({ return m_Device.get(); })
#define GFX_OVERRIDE_METAL_GetVertexDeclaration GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_SetShadersThreadable GFX_OVERRIDE
// Buffers, copies and names.
#define GFX_OVERRIDE_METAL_CreateBuffer GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_UpdateBuffer GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_DeleteBuffer GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_CopyBuffer GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_GenerateRenderTextureMips GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_CopyTexture GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_CopyTextureElement GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_CopyTextureRegion GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_SetTextureName GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_SetRenderSurfaceName GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_SetGpuProgramName GFX_OVERRIDE
// Compute: programs from Metal source followed by the three thread-group sizes, their constant
// data, buffers and textures, and dispatches (each ends the compute encoder).
#define GFX_OVERRIDE_METAL_CreateComputeProgram GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_DestroyComputeProgram GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_SetComputeConstantBuffers GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_SetComputeResources GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_DispatchComputeProgram GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_DispatchComputeProgramIndirect GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_CopyComputeBufferCount GFX_OVERRIDE
// Reading rendered pixels.
#define GFX_OVERRIDE_METAL_ReadbackImage GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_ReadbackImageNative GFX_OVERRIDE
#define GFX_OVERRIDE_METAL_GrabIntoRenderTexture GFX_OVERRIDE
#define GFX_OVERRIDE_SELECTION(name) GFX_OVERRIDE_METAL_##name

class GfxDeviceMetal : public GfxDeviceMetalBase
{
public:
    GfxDeviceMetal(MemLabelId label, const mtl::Ref<mtl::Device>& device);
    ~GfxDeviceMetal() override;

    GFX_DEVICE_SELECTED_OVERRIDES()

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
    void CopyNativeTexture(const mtl::Ref<mtl::Texture>& source, const mtl::Ref<mtl::Texture>& destination);
    // Slices and mips from the given starts, the region from the origins; blits when the pair is
    // view-compatible, else draws.
    void CopyTexturePair(TextureCopyPair& pair, const MetalTextureCopyRange& range);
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
#undef GFX_OVERRIDE_SELECTION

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

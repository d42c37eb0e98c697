// The OpenGL ES device: the GfxDevice that turns every device call into GL calls on the context of
// the application shell. It owns the GL entry points and state shadow (ApiGLES), the render-state
// shadow and caches (DeviceStateGLES), one framebuffer manager per native context and the vertex
// declarations; all GL work runs on the thread that owns the context, but for 2D textures that job
// threads make through contexts of its share group (AsyncTextureGLES.h).
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/AsyncTextureGLES.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramParamsGLES.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"

class GlslGpuProgramGLES;
struct DrawBuffersBatchCursorGLES;
struct DrawBuffersBatchDesc;
struct DrawBuffersBatchDrawGLES;
struct DrawBuffersBatchInstancesGLES;
struct ComputeProgramReflection;
struct ImageReference;

// A device for type 8 (OpenGL ES 2), 11 (OpenGL ES 3) or 17 (OpenGL Core), or null.
GfxDevice* CreateGfxDeviceGLES(int deviceType);

// The text for logs of a context level: " <OpenGL ES 3.2>", " <OpenGL>" for level 0.
const char* GetContextLevelName(int level);

// The methods the device overrides beyond the pure ones, declared from the lists (GfxDeviceOverrides.h).
#define GFX_OVERRIDE_GLES_InvalidateState GFX_OVERRIDE
// Quad-buffer stereo: the eye's own back buffer, and both again when the eye ends.
#define GFX_OVERRIDE_GLES_SelectStereoBackBuffer GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_StereoEyeEnded GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SubmitCommands GFX_OVERRIDE_INLINE({ m_Api.Submit(0); })
#define GFX_OVERRIDE_GLES_ResolveComputeProgramResources GFX_OVERRIDE
// The capabilities flag: set once the capabilities carry the context level the device runs at.
#define GFX_OVERRIDE_GLES_QueryGraphicsCapsFlag GFX_OVERRIDE_INLINE({ return GetContextLevel() != 0; })
#define GFX_OVERRIDE_GLES_BeforePluginRender GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_AfterPluginRender GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetInvertProjectionMatrix GFX_OVERRIDE_EMPTY
#define GFX_OVERRIDE_GLES_SetWorldMatrix GFX_OVERRIDE
// The matrix setters keep the mono stereo image current.
#define GFX_OVERRIDE_GLES_SetViewMatrix GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetProjectionMatrix GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_UpdateViewProjectionMatrix GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_RegisterStereoConstantBuffers GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetShadersThreadable GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_GetShaderBindingGeneration GFX_OVERRIDE_INLINE({ return m_ShaderBindingGeneration; })
#define GFX_OVERRIDE_GLES_SetShadersUnchanged GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_DestroyGpuProgram GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_UpdateConstantBuffer GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_BindConstantBuffers GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_AfterDrawCall GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_DrawBuffers GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_DrawBuffersIndirect GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_DrawProcedural GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_DrawBatchedInstances GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_DrawProceduralIndirect GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_DrawProceduralIndexed GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_DrawProceduralIndexedIndirect GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetGpuProgramName GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_GetVertexDeclaration GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_GetNativeBufferPointer GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_HasFrameFenceCompleted GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetFrameFenceBase GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetRandomWriteTargetTexture GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetRandomWriteTargetBuffer GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_ClearRandomWriteTargets GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_CreateComputeProgram GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_DestroyComputeProgram GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetComputeUniform GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_CreateComputeConstantBuffers GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_DestroyComputeConstantBuffers GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetComputeConstantBuffers GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetComputeProgram GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetComputeResources GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_DispatchComputeProgram GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_DispatchComputeProgramIndirect GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetComputeBufferData GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_GetComputeBufferData GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetComputeBufferCounterValue GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_CopyComputeBufferCount GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_CopyBuffer GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_HasRandomWriteTargets GFX_OVERRIDE_INLINE({ return m_DeviceState.randomWriteMaxSlot >= 0; })
#define GFX_OVERRIDE_GLES_RegisterNativeTexture GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_UnregisterNativeTexture GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_UploadTexture2DArray GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_UploadTextureCubeArray GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_CopyTexture GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_CopyTextureElement GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_CopyTextureRegion GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_CreateSparseTexture GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_UploadSparseTextureTile GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetTextureName GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetBufferName GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetRenderSurfaceName GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_GetNativeTexturePointer GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_GetBoundColorAttachmentTexture GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_IssuePluginCustomTextureUpdate GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SetBackBufferColorDepthSurface GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_ResolveDepthIntoTexture GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_GenerateRenderTextureMips GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_CreateAsyncReadbackData GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_DeleteAsyncReadbackData GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_SubmitAsyncReadback GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_UpdateAsyncReadback GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_IsValidState GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_CanRenderInFrame GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_IsContextCurrent GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_ReleaseThreadOwnership GFX_OVERRIDE
// 2D textures are created on job threads through contexts of the main one's share group.
#define GFX_OVERRIDE_GLES_AsyncTextureCreateSupported GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_AsyncTextureCreate GFX_OVERRIDE
#define GFX_OVERRIDE_GLES_AsyncTextureFinish GFX_OVERRIDE
// The render thread takes the context when it starts, and lends it to the main thread.
#define GFX_OVERRIDE_GLES_BindToCurrentThread GFX_OVERRIDE_INLINE({ AcquireContext(); })
#define GFX_OVERRIDE_GLES_UnbindFromCurrentThread GFX_OVERRIDE_INLINE({ ReleaseContext(); })
#define GFX_OVERRIDE_SELECTION(name) GFX_OVERRIDE_GLES_##name

// The device is its own single-pass stereo implementation (GfxDeviceStereoGLES.cpp).
class GfxDeviceGLES : public GfxThreadableDevice, public ISinglePassStereoImpl
{
public:
    explicit GfxDeviceGLES(MemLabelId label);
    ~GfxDeviceGLES() override;

    virtual bool Init(int level);
    int GetContextLevel() const;

    // Every pure method of the device and those named above (GfxDeviceCommands.h, GfxDeviceMethods.h).
    GFX_DEVICE_OVERRIDES()

    // The device's own operations.
    void BlendBarrier();
    void DiscardDepthContents();
    // The per-range draw loop with its statistics; with `stereoInstances` every range draws twice its
    // instances (two for none), one per eye, while the statistics count the range's own.
    void DrawRanges(GfxBuffer* indexBuffer, int indexSize, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
        int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
        uint32_t scratchVertexCount, bool stereoInstances = false);
    // A list of draws with per-draw constants, textures and instance data (DrawBuffersBatchGLES.h);
    // DrawBatchedInstances hands its record here.
    void DrawBuffersBatch(const DrawBuffersBatchDesc& desc);
    // Single-pass stereo: viewports and scissors of the current context, the stereo constant buffers
    // in the device's constant-buffer list (eye variants linked by SetStereoConstantBuffers), and the
    // draw of one eye or, instanced, of both.
    void ApplyViewport(const RectInt& rect) override;
    void EnableScissor() override;
    void ApplyScissorRect(const RectInt& rect) override;
    void SetStereoConstants(int eye, bool bindOnly) override;
    void CreateStereoConstantBuffer(int imageIndex, int32_t nameID, int size,
        const StereoConstantImage& image) override;
    void UploadStereoConstantBuffer(int imageIndex, const StereoConstantImage& image) override;
    void SetStereoConstantMatrix(int imageIndex, uint32_t offset, const Matrix4x4f& matrix) override;
    void SetStereoConstantVector(int imageIndex, uint32_t offset, const Vector4f& vector) override;
    void DrawBuffersForStereo(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
        int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
        bool eyeHidden) override;
    // The buffers of names a and b become the left-eye and right-eye variants of the buffer of name c.
    void SetStereoConstantBuffers(int32_t leftName, int32_t rightName, int32_t baseName, int size);
    // Hands every compute constant buffer back to the data-buffer pool.
    void ReleaseComputeConstantBuffers();
    // Memory barriers and shader-writable resources.
    BufferGLES* FindComputeBuffer(uint32_t bufferID) const;
    // A compute buffer with an ID, once its data buffer exists; an existing entry is kept.
    void EnterComputeBuffer(BufferGLES* buffer);
    void BindImageTexture(TextureID id, int unit, int level);
    void BindComputeBuffer(uint32_t bufferID, int bindingCode, int counterBinding, int counterOffset, bool markUsed,
        bool markWritten);
    void FlushPendingBarriers() { m_DeviceState.FlushPendingBarriers(); }
    // Indirect draws and dispatches read their arguments as commands: a shader's writes need the command barrier.
    void RaiseCommandBarrier(const BufferGLES& arguments);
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
    void AcquireContext();
    void ReleaseContext();

    ApiGLES& GetApi() { return m_Api; }
    DeviceStateGLES& GetState() { return m_DeviceState; }
    ContextRegistryGLES* GetContextRegistry() const { return m_ContextRegistry; }
    const UploadContextsGLES& GetUploadContexts() const { return m_UploadContexts; }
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
    void DrawBatchEntry(const DrawBuffersBatchDesc& desc, const DrawBuffersBatchDrawGLES& draw,
        DrawBuffersBatchInstancesGLES* block, bool first, DrawBuffersBatchCursorGLES& cursor);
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
    // The compute program last given to SetComputeProgram (its counters place the bound buffers').
    ComputeProgram* m_CurrentComputeProgram = nullptr;
    BufferGLES* m_AtomicCounterOwners[256];
    std::map<uint32_t, BufferGLES*, std::less<uint32_t>,
        stl_allocator<std::pair<const uint32_t, BufferGLES*>, kMemGfxDeviceId>>
        m_Buffers;
    // Compute constant buffers by their buffer ID.
    std::map<uint32_t, DataBufferGLES*, std::less<uint32_t>,
        stl_allocator<std::pair<const uint32_t, DataBufferGLES*>, kMemGfxDeviceId>>
        m_ComputeConstantBuffers;
    AutoMipQueueGLES m_AutoMipQueue;
    BlitProgramGLES m_CopyBlitProgram;
    uint32_t m_ProgramApplyCounter;
    uint64_t m_ShaderBindingGeneration = 1;
    int32_t m_InstancingCount;
    dynamic_array<uint8_t> m_PropertyScratch;
    // A quad-buffer eye's back buffer is drawn into instead of both.
    bool m_StereoBackBufferSelected = false;
    uint32_t m_RenderTargetChangeCount;
    // The raster state the caller last set and the state it became after the global bias and the forced
    // cull mode; a change of the forced mode starts again from the caller's state.
    const RasterStateGLES* m_RequestedRasterState = nullptr;
    const RasterStateGLES* m_AppliedRasterState = nullptr;
    // Where the stereo constant images 0 (mono) and 1 (both eyes) stand in the constant-buffer list.
    int m_StereoConstantBufferIndex[2] = {-1, -1};
    // Destroyed once the destructor has let the main context go.
    UploadContextsGLES m_UploadContexts;
};
#undef GFX_OVERRIDE_SELECTION

// The OpenGL ES device being used; null without one.
GfxDeviceGLES* GetGfxDeviceGLES();
// The current context's framebuffer manager of the device; the platform layer binds its display
// surfaces through it.
FrameBufferGLES* GetActiveFramebufferGLES(GfxDeviceGLES* device);

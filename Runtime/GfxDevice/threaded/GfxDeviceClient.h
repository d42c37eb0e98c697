// The device that stands in front of the real device when graphics run threaded. Each operation
// either records a command for the render thread, answers from state kept on the recording
// thread, or reaches the real device: at once in the non-threaded mode, and in the threaded mode
// after taking the device over from the render thread for the call (operations not recorded yet).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceState.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxCommandStream;
class GfxDeviceWorker;
class GfxDisplayList;
class ThreadedDisplayList;
class ThreadedDynamicVBO;
struct DisplayListRecordingContext;
class ThreadedStreamBuffer;

class GfxDeviceClient : public GfxDevice
{
public:
    // Client flag bit 0: the worker is supplied and owned by the caller.
    enum
    {
        kClientFlagExternalWorker = 1,
    };

    GfxDeviceClient(MemLabelId label, uint32_t clientFlags, int32_t mainStreamSize, GfxDeviceWorker* worker);
    ~GfxDeviceClient() override;

    // The commands of the device's list whose arguments travel as they are (GfxDeviceClientCommands.cpp).
#define GFX_CLIENT_DECLARE_Record(name, params) void name params override;
#define GFX_CLIENT_DECLARE_RecordSubmit(name, params) void name params override;
#define GFX_CLIENT_DECLARE_Replay(name, params)
#define GFX_CLIENT_DECLARE_Direct(name, params) void name params override;
#define GFX_CLIENT_DECLARE_Custom(name, params)
#define GFX_CLIENT_DECLARE(id, name, payload, family, kind, params, args) GFX_CLIENT_DECLARE_##kind(name, params)
    GFX_DEVICE_COMMANDS(GFX_CLIENT_DECLARE)
#undef GFX_CLIENT_DECLARE
#undef GFX_CLIENT_DECLARE_Custom
#undef GFX_CLIENT_DECLARE_Direct
#undef GFX_CLIENT_DECLARE_Replay
#undef GFX_CLIENT_DECLARE_RecordSubmit
#undef GFX_CLIENT_DECLARE_Record

    void AttachRealDevice(GfxDevice* realDevice);
    // Ends threaded operation for good: the render thread stops and the calling thread drives the
    // real device from then on.
    void StopWorkerThread();
    // Appends a data block after a command's fixed payload.
    void WriteDataBlock(const void* data, size_t size, bool byReference);

    GfxDeviceWorker* GetWorker() const
    {
        return m_Worker;
    }
    GfxDevice* GetRealDevice() const
    {
        return m_RealDevice;
    }
    bool IsThreaded() const
    {
        return m_Threaded;
    }
    bool IsSerializing() const
    {
        return m_Serializing;
    }
    ThreadedStreamBuffer* GetMainStream() const
    {
        return m_MainStream;
    }
    ThreadedStreamBuffer* GetCurrentStream() const
    {
        return m_CurrentStream;
    }
    // Publishes the commands written so far and wakes the render thread.
    void SubmitCommands();

    // Display lists: commands recorded between the two calls go into a list of their own instead
    // of reaching the render thread. EndRecording executes the list once; a recording holding an
    // operation that may run only once (uploads, copies, names) is not kept: out is null and the
    // answer false. Recordings do not nest.
    bool BeginRecording();
    bool EndRecording(GfxDisplayList** outList, const ShaderPropertySheet* sheet);
    int32_t GetRecordingLevel() const
    {
        return m_RecordingLevel;
    }
    // The context of the recording open now (null at level 0); the stage-value writer adds patches.
    DisplayListRecordingContext* GetRecordingContext() const;
    // Marks the open recording as one that must run once and not be kept.
    void MarkRecordingOneShot();
    // Records a call of the list with the patch values taken from the sheet, or runs it at once.
    void CallDisplayList(ThreadedDisplayList& list, const ShaderPropertySheet* sheet);
    void CopyRecordingState(const bool* stageFlags);
    void SetRecordedStencilRefBits(uint32_t bits)
    {
        m_StencilRefBits = bits;
    }
    uint32_t GetRecordedStencilRefBits() const
    {
        return m_StencilRefBits;
    }

    // What a surface's contents are worth when it is bound again: 0 not needed, 1 cleared, 2 drawn,
    // 3 kept (it left the targets with contents). Kept on the recording thread.
    enum
    {
        kSurfaceLoadNotNeeded = 0,
        kSurfaceLoadCleared = 1,
        kSurfaceLoadDrawn = 2,
        kSurfaceLoadKept = 3,
    };
    int32_t GetSurfaceLoadState(const RenderSurfaceBase* surface) const;
    // True when the surfaces this client hands out are its own records (ClientDeviceRenderSurface):
    // a threaded client. The non-threaded client hands out the real device's records.
    bool UsesClientSurfaces() const
    {
        return m_ClientSurfaces;
    }
    // Points the back-buffer records at the real device's back buffers (on the thread that runs it).
    void RepointBackBuffers(GfxDevice& realDevice);

    // Recorded operations.
    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override
    {
        return m_SRGBWrite;
    }
    void SetBackfaceMode(bool backface) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() const override
    {
        return m_Wireframe;
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetStereoActiveEye(int eyeMask) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override
    {
        return m_Viewport;
    }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override
    {
        return m_ScissorEnabled == 1;
    }
    RectInt GetScissorRect() const override
    {
        return m_ScissorRect;
    }
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, const GfxTextureParams& params) override;
    GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& programData,
        GpuProgramCreateRecord& record) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void RecordSetPassCall() override;
    void UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
        int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID id) override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void PresentFrameWithParam(int param) override;
    void ReleaseThreadOwnership() override;
    void AcquireThreadOwnership() override;
    uint32_t InsertCPUFence() override;
    // Moves the last issued and the passed CPU fence to one value, after the render thread has run
    // every recorded command (tests of the counters' wrap).
    void RestartCPUFencesAt(uint32_t lastFence);
    bool HasCPUFencePassed(uint32_t fence) override;
    void WaitOnCPUFence(uint32_t fence) override;
    void BindToCurrentThread() override;
    void UnbindFromCurrentThread() override;
    bool ReadbackImageNative(int x, int y, int width, int height, uint8_t* rgbaPixels) override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetSinglePassStereo(int mode) override;
    void InsertCustomMarkerCallback(GfxPluginEventCallback callback, int eventId, void* data, size_t dataSize) override;
    void InsertCustomMarker(GfxPluginEventCallback callback, void* data) override;
    void IssuePluginCustomTextureUpdate(GfxPluginEventCallback callback, void* updateParams) override;
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(GfxAsyncReadbackData*& data) override;
    void SubmitAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest& request) override;
    void UpdateAsyncReadback(GfxAsyncReadbackData* data, bool wait) override;
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override;
    // Compute programs are handle boxes the render thread fills in.
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size, const char* name) override;
    void DestroyComputeProgram(ComputeProgram*& program) override;
    void SetComputeProgram(ComputeProgram* program) override;
    void DispatchComputeProgram(ComputeProgram* program, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgram* program, uint32_t bufferID, uint32_t offset) override;
    // Reached on the real device (their binding records are the real device's own).
    bool SetComputeTextures(const ComputeTextureBindings& bindings) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
        int destinationElement, int destinationMip) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
        int height, TextureID destination, int destinationElement, int destinationMip, int destinationX,
        int destinationY) override;
    void DrawProcedural(int topology, uint32_t vertexCount, uint32_t instanceCount) override;
    void SetUserPointer(const uint64_t* value) override;
    void SetGraphicsCapsValue(int value) override;
    void UpdateStereoViewProjectionMatrix(StereoscopicEye eye) override;
    void SetStereoMatrix(StereoscopicEye eye, int kind, const Matrix4x4f& matrix) override;
    void SetStereoViewport(StereoscopicEye eye, const RectInt& rect) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShadersMainThread(const GpuProgramStageBinding* stages, const ShaderPropertySheet* localProperties,
        const ShaderPropertySheet* globalProperties) override;
    bool IsShaderActive(ShaderType stage) const override;
    void UpdateConstantBuffer(ConstantBufferHandle buffer, const void* data, size_t size) override;
    void BindConstantBuffers(const ConstantBufferHandle* buffers, const uint64_t* bindEntries, int count,
        uint32_t flags) override;
    void AllocateConstantBufferScratch(void** outBlocks, const uint32_t* sizes, int count) override;
    void UpdateAndFreeConstantBuffers(JobFence& fence, const ConstantBufferHandle* buffers, void** blocks,
        const uint32_t* sizes, int count) override;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBufferReallocate(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int count, size_t begin,
        size_t end) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl) override;
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, int topology, GfxBuffer* const* vertexBuffers,
        const uint32_t* strides, int streamCount, GfxBuffer* argsBuffer, uint32_t argsOffset,
        VertexDeclaration* vertexDecl) override;
    void SyncAsyncJob(int32_t& jobHandle) override;
    void ReleaseSharedMeshData(SharedMeshData* data) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    void ReleaseSharedObject(ThreadSharedObject* object) override;
    void DeviceOperation100(void* value) override;
    void DeviceOperation102(void* value) override;
    void DeviceOperation103(void* valueA, void* valueB) override;
    void UpdateSkinBuffer(GfxBuffer* buffer, SkinJobData* data) override;
    void RegisterNativeTexture(TextureID id, void* nativeTexture, int dimension) override;
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
        int width, int height, int format, uint32_t uploadFlags) override;
    void UploadTextureCube(TextureID id, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
        int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID id, const uint8_t* data, size_t dataSize, int width, int height, int depth,
        int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID id, const uint8_t* data, size_t elementSize, int width, int height,
        int elementCount, int format, int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t faceDataSize, int size, int cubeCount,
        int format, int mipCount, uint32_t uploadFlags) override;

    // Reached on the real device (the render thread lets go of it for the call when it owns it).
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    bool QueryGraphicsCapsFlag() override;
    int QueryDeviceLimit() const override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override
    {
        return m_ActiveColorCount;
    }
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    size_t GetRenderSurfaceSize(bool isColor) const override;
    bool CreateColorSurfaceResource(RenderSurfaceBase* surface, uint32_t flags) override;
    bool CreateDepthSurfaceResource(RenderSurfaceBase* surface, uint32_t flags) override;
    void DestroyRenderSurfaceResource(RenderSurfaceBase* surface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void GenerateRenderTextureMips(RenderSurfaceBase* surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void* GetNativeTexturePointer(TextureID id) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    void SetRandomWriteTargetTexture(int index, TextureID id) override;
    void SetRandomWriteTargetBuffer(int index, uint32_t bufferID) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override
    {
        return m_RandomWriteTargets;
    }
    bool IsDeviceReady() const override;
    bool IsValidState() override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
        int height) override;
    void BeforeDrawCall() override;
    void InvokeDeviceCallback(GfxDeviceCallback callback) override;
    void ExecuteFrameCallbacks() override;
    bool HandleInvalidState() override;
    void ForgetActiveRenderTargetContents() override;
    void ForgetRenderSurfaceContents(RenderSurfaceHandle surface) override;
    void DrawBatchedInstances(const void* batch) override;
    void DrawDynamicGeometry(const DynamicGeometryChunk& vertexChunk, uint32_t vertexStride,
        const DynamicGeometryChunk& indexChunk, const VertexChannelsInfo& layout, int32_t jobHandle,
        const DrawBuffersRange* ranges, int rangeCount, uint32_t drawFlags) override;
    void AddBatchRenderingJobs(JobFunc job, const GeometryJobBufferWrite* records, int count) override;
    void ScheduleGeometryJobs(JobFunc job, void (*fenceCallback)(const JobFence& fence),
        const GeometryJobComputeData* records, int count) override;
    void ScheduleAsyncJob(const AsyncGeometryJob& job) override;
    void BeginDynamicBatching(int valueA, int valueB, uint32_t vertexStride, const VertexChannelsInfo& layout,
        uint64_t maxVertices, uint64_t maxIndices, int topology) override;
    void DynamicBatchMesh(const Matrix4x4f& transform, const uint8_t* vertices, uint32_t firstVertex,
        uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, const VertexChannelsInfo& channels,
        uint32_t sourceStride, uint32_t transformFlags) override;
    void EndDynamicBatching(uint32_t transformType) override;
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceBase* AllocRenderSurface(bool isColor) override;
    void BindRenderSurfaceTextureID(RenderSurfaceBase* surface, TextureID previousID) override;
    void SurfaceOperation133(RenderSurfaceBase* surface, bool value) override;
    void SurfaceOperation134(RenderSurfaceBase* surface, bool value) override;
    void SurfaceOperation135(RenderSurfaceBase* surface, int a, int b, bool c, float f) override;
    void SurfaceOperation136(RenderSurfaceBase* surface, bool a, int b, int c, bool d, float f) override;
    void ScaleRenderSurface(RenderSurfaceBase* surface, float scaleX, float scaleY) override;
    int GetActiveRenderTargetWidth() const override;
    int GetActiveRenderTargetHeight() const override;
    void RecreateBackBuffer(void* view, RenderSurfaceHandle& color, RenderSurfaceHandle& depth) override;
    bool SelectDisplay(int display, RenderSurfaceHandle& color, RenderSurfaceHandle& depth) override;
    RenderSurfaceBase* CreateRenderSurfaceWrapper() override;
    void InitRenderSurfaceWrapper(RenderSurfaceBase** wrapper, RenderSurfaceBase* realSurface) override;
    void DestroyRenderSurfaceWrapper(RenderSurfaceBase** wrapper) override;
    void SetFrameFenceBase(GfxFrameFence* fence) override;
    int GetDeviceGeneration() override
    {
        return static_cast<int>(m_DeviceGeneration);
    }
    DynamicVBO& GetDynamicVBO() override;

private:
    // Takes the real device for the calls of one operation when the render thread owns it.
    class DirectScope
    {
    public:
        explicit DirectScope(GfxDeviceClient& client);
        ~DirectScope();
        DirectScope(const DirectScope&) = delete;
        DirectScope& operator=(const DirectScope&) = delete;

    private:
        GfxDeviceClient& m_Client;
        bool m_Taken;
    };

    // The declarations the real device made, kept by layout: a layout asked for again costs no
    // hand-over of the device. The real device owns them and keeps them while it lives.
    class DeclarationCache : public VertexDeclarationCache
    {
    public:
        explicit DeclarationCache(GfxDeviceClient& client) : m_Client(client) {}

    protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) override;
        void DestroyVertexDeclaration(VertexDeclaration*) override {}

    private:
        GfxDeviceClient& m_Client;
    };

    // Writes the command id into the current stream.
    void BeginCommand(uint32_t id);
    // A synchronous command: publishes, wakes the worker and waits for its reply.
    void WaitForWorker();
    // Client handles keyed by their whole description: one create command per description.
    template<typename Description, typename Handle>
    using StateMap = std::map<std::array<uint8_t, sizeof(Description)>, Handle>;
    template<typename Description, typename Handle>
    Handle* FindOrCreateState(StateMap<Description, Handle>& map, const Description& state, uint32_t command,
        bool& created);
    void PresentCommon(int param);
    void DestroyRecordingState();
    // Drops the references of the shared objects the render thread handed back.
    void ReleaseHandedBackObjects();
    // Texture copies go to the stream whenever the client is threaded, even while it holds the device.
    bool RecordsCopies() const
    {
        return m_Threaded || m_Serializing;
    }
    void SetSurfaceLoadState(const RenderSurfaceBase* surface, int32_t state);
    // A surface about to be freed stops being a target: the back buffer takes its place.
    void LeaveFreedTarget(const RenderSurfaceBase* surface);
    // A zeroed client surface record with the creation defaults, and its release.
    ClientDeviceRenderSurface* NewClientSurface(bool isColor);
    static void FreeClientSurface(RenderSurfaceBase* surface);
    // The real device's record behind a surface the engine was handed.
    RenderSurfaceBase* RealSurface(const RenderSurfaceBase* surface) const;
    RenderSurfaceHandle RealHandle(RenderSurfaceHandle surface) const
    {
        return RenderSurfaceHandle(RealSurface(surface.object));
    }
    bool CreateSurfaceResource(RenderSurfaceBase* surface, uint32_t flags, bool isColor);
    // Checks a draw's buffers before it is recorded; logs and answers false for a bad draw.
    bool ValidateDrawBuffers(const char* operation, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
        int streamCount, int rangeCount) const;
    // Records an upload: its fixed words, then the pixels as a data block (null data travels as a
    // null reference).
    void RecordUpload(uint32_t command, const uint32_t* words, size_t wordCount, const void* data, size_t size,
        uint32_t uploadFlags);

    GfxDeviceWorker* m_Worker;
    GfxDevice* m_RealDevice;
    DeclarationCache m_Declarations;
    bool m_Threaded;
    bool m_Serializing;
    bool m_ExternalWorker;
    ThreadedStreamBuffer* m_MainStream;
    ThreadedStreamBuffer* m_CurrentStream;
    StateMap<GfxBlendState, ClientDeviceBlendState> m_BlendStates;
    StateMap<GfxDepthState, ClientDeviceDepthState> m_DepthStates;
    StateMap<GfxStencilState, ClientDeviceStencilState> m_StencilStates;
    StateMap<GfxRasterState, ClientDeviceRasterState> m_RasterStates;
    bool m_ActiveStages[kShaderTypeCount];
    dynamic_array<uint8_t> m_StageValues;
    ThreadedDynamicVBO* m_ThreadedVBO;
    std::unordered_map<const RenderSurfaceBase*, int32_t> m_LoadStates;
    RectInt m_Viewport;
    RectInt m_ScissorRect;
    int32_t m_ScissorEnabled;
    RenderSurfaceBase* m_ActiveColors[kMaxSupportedRenderTargets];
    RenderSurfaceBase* m_ActiveDepth;
    int32_t m_ActiveColorCount;
    bool m_RandomWriteTargets;
    int32_t m_AccessDepth;
    uint32_t m_DeviceGeneration;
    bool m_Wireframe;
    bool m_SRGBWrite;
    uint32_t m_NextCPUFence;
    uint32_t m_PresentCount;
    bool m_PresentPending;
    int32_t m_RecordingLevel;
    GfxCommandStream* m_RecordingStream;
    DisplayListRecordingContext* m_RecordingContext;
    bool m_SavedStages[kShaderTypeCount];
    uint32_t m_StencilRefBits;
    bool m_ClientSurfaces;
};

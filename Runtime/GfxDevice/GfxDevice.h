// The abstract graphics device that renderers, textures, meshes, shaders and the UI talk to through
// GetGfxDevice. It declares the whole device interface, keeps the state every device shares
// (render-state words, transforms and built-in shader parameters, statistics, frame callbacks, the
// buffer list, device-owned texture ids) and gives most operations a default body; a concrete
// device supplies the pure ones. Operations are listed in the order of the device's slots.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/BatchGeometry.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/extensions/StereoSupportExt.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

// The program and parameter set bound to one shader stage of a pass.
struct GpuProgramStageBinding
{
    GpuProgram* program = nullptr;
    const GpuProgramParameters* parameters = nullptr;
};

// The world-view and the device projection matrix, as UpdateTransformParams leaves them.
struct GfxTransformParams
{
    const Matrix4x4f* worldView;
    const Matrix4x4f* projection;
};

// The tile size of a sparse texture.
struct SparseTextureInfo
{
    int tileWidth;
    int tileHeight;
};

// The base of every device's asynchronous readback record.
struct GfxAsyncReadbackData
{
    enum Status : int32_t
    {
        kStatusDone = 0,
        kStatusInFlight = 1,
        kStatusNotStarted = 0x7FFFFFFF,  // also rejected or failed
    };

    GfxAsyncReadbackData() : status(kStatusNotStarted) {}
    virtual ~GfxAsyncReadbackData() = default;

    int32_t status;
};

// A job that a render loop hands to ExecuteRenderJobs.
class GfxRenderJob
{
public:
    virtual ~GfxRenderJob() = default;
    virtual void Execute() = 0;

    GfxDevice* device = nullptr;
};
typedef void (*GfxRenderJobSetupFunction)(GfxRenderJob* job, void* userData);

// The render-target and render-state words, saved and restored as one block.
struct GfxDeviceRenderStateWords
{
    bool insideFrame = false;
    int32_t activeCubeFace = -1;
    int32_t activeMipLevel = 0;
    int32_t activeDepthSlice = 0;
    int32_t stereoEyeIndex = 0;
    int32_t singlePassStereoMode = 0;
    int32_t stereoActiveEye = 3;
    bool invertProjection = false;
    bool userBackfaceMode = false;
    int32_t forcedCullMode = -1;
    float globalDepthBias = 0.0f;
    float globalSlopeDepthBias = 0.0f;
    bool stateDirty = true;
};

// The transform and render state of a device, as SaveDeviceState writes it.
struct GfxDeviceState
{
    BuiltinShaderParamValues builtinParams;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f worldViewMatrix;
    bool worldViewDirty = false;
    GfxDeviceRenderStateWords renderState;
};

class DrawImmediate;
class DynamicVBO;
struct GeometryJobItem;
struct GeometryJobBufferWrite;
struct GeometryJobComputeData;

// A device job that fills a dynamic vertex and index chunk: `body` runs once per item (user data:
// the items) on job workers, `cleanup` after the last one. The device maps the chunks and hands each
// item its pointers.
struct AsyncGeometryJob
{
    int32_t handle = -1;
    JobForEachFunc body = nullptr;
    JobFunc cleanup = nullptr;
    GeometryJobItem* items = nullptr;
    int itemCount = 0;
    DynamicGeometryChunk vertexChunk;
    DynamicGeometryChunk indexChunk;
};

// What BeginDynamicBatching records; the meshes of the batch are written straight into one chunk.
struct DynamicBatchState
{
    bool active = false;
    uint64_t startTicks = 0;
    int32_t valueA = 0;
    int32_t valueB = 0;
    uint64_t maxVertices = 0;
    uint64_t maxIndices = 0;
    uint64_t verticesWritten = 0;
    uint64_t indicesWritten = 0;
    uint64_t meshCount = 0;
    int32_t topology = 0;
    uint32_t vertexStride = 0;
    uint8_t* vertexWritePointer = nullptr;
    uint16_t* indexWritePointer = nullptr;
    VertexChannelsInfo vertexLayout = {};
};

// One GPU skinning dispatch: source vertices, skin (weights and indices), bone matrices, output.
// Flags: bit 0 must be set and is the only other bit beside bits 1 and 2, which pick the variant.
struct GPUSkinningInfo
{
    GfxBuffer* sourceBuffer = nullptr;
    GfxBuffer* skinBuffer = nullptr;
    GfxBuffer* matricesBuffer = nullptr;
    GfxBuffer* destinationBuffer = nullptr;
    uint32_t vertexCount = 0;
    int32_t bonesPerVertex = 0;  // 1, 2, 4 or 255 (a variable count)
    uint32_t flags = 0;
};

// One blend shape applied on the GPU to a range of vertices with a weight.
struct BlendShapeInfo
{
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* blendShapeBuffer = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t flags = 0;
    float weight = 0.0f;
};

// Bone matrices a skinning job writes (behind the fence) for UpdateSkinBuffer; reference counted.
struct SkinJobData
{
    static SkinJobData* Create(MemLabelId label, uint32_t boneCount);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the record and its matrices under its label.
    void Release();

    JobFence fence;
    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    uint32_t boneCount = 0;
    Matrix4x4f* matrices = nullptr;  // boneCount matrices, in the same block
};

// The built-in compute shaders of skinning and blend shapes, reached through the shader module.
// Without a loader, or when a shader cannot be loaded, the dispatches do nothing.
struct GpuComputeKernelHooks
{
    void* (*loadBuiltinShader)(const char* name) = nullptr;
    void (*setInt)(void* shader, int kernel, int32_t nameId, int32_t value) = nullptr;
    void (*setFloat)(void* shader, int kernel, int32_t nameId, float value) = nullptr;
    void (*setBuffer)(void* shader, int kernel, int32_t nameId, GfxBuffer* buffer) = nullptr;
    void (*dispatch)(void* shader, int kernel, uint32_t x, uint32_t y, uint32_t z) = nullptr;
};
void SetGpuComputeKernelHooks(const GpuComputeKernelHooks& hooks);

// The mesh and texture code free their shared data blocks through these when the device drops the
// last reference (the device layer does not see their types).
typedef void (*SharedDataReleaseFunction)(void* data);
void SetSharedDataReleaseFunctions(SharedDataReleaseFunction mesh, SharedDataReleaseFunction texture);

class GfxDevice
{
public:
    explicit GfxDevice(MemLabelId label);
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // Forgets cached state so that the next draw applies everything again.
    virtual void InvalidateState();
    virtual void BeforePluginRender() { InvalidateState(); }
    virtual void AfterPluginRender() { InvalidateState(); }
    virtual bool QueryGraphicsCapsFlag() { return false; }
    virtual void SetGraphicsCapsValue(int /*value*/) {}
    // How many frames the CPU may run ahead of the GPU.
    virtual void SetMaxBufferedFrames(int frames) { m_MaxBufferedFrames = frames; }
    virtual void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) = 0;
    // The vertical flip used when rendering into textures.
    virtual void SetInvertProjectionMatrix(bool enable);
    virtual void CallDeviceHook() {}
    // How many parallel jobs a render loop may split objectCount objects into.
    virtual int GetRenderJobCount(int /*objectCount*/) const { return 1; }
    virtual int QueryDeviceLimit() const { return 128; }

    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetGlobalStencilRefBits(int bits) { m_GlobalStencilRefBits = bits; }
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetBackfaceMode(bool backface) = 0;
    virtual void SetForceCullMode(int cullMode) = 0;
    virtual void SetWireframe(bool wireframe) = 0;
    virtual bool GetWireframe() const = 0;

    // Transforms. SetWorldMatrixAndType also sets the odd-negative-scale state from bit 2 of the type.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    // Also stores the inverse view and the view-projection, and resets the world matrix.
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    // Stores the device-adjusted projection; the view-projection waits for the next update.
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual void UpdateViewProjectionMatrix();
    virtual void UpdateStereoViewProjectionMatrix(StereoscopicEye eye);
    virtual void SetStereoMatrix(StereoscopicEye eye, int kind, const Matrix4x4f& matrix);
    virtual void GetStereoMatrix(StereoscopicEye eye, int kind, Matrix4x4f& outMatrix) const;
    virtual void SetStereoViewport(StereoscopicEye eye, const RectInt& rect);
    // Two rectangles, left eye first.
    virtual void SetStereoScissorRects(const RectInt* rects);
    virtual void RegisterStereoConstantBuffers(const char* /*leftName*/, const char* /*rightName*/,
        const char* /*monoName*/, int /*size*/)
    {
    }
    virtual void SetStereoActiveEye(int eyeMask);
    virtual void PushStereoState();
    virtual void PopStereoState();
    // Brings the world-view matrix up to date.
    virtual GfxTransformParams UpdateTransformParams();
    virtual const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    virtual const Matrix4x4f& GetViewMatrix() const { return m_BuiltinParamValues.GetMatrixParam(kShaderMatView); }
    // The projection as last passed to SetProjectionMatrix.
    virtual const Matrix4x4f& GetProjectionMatrix() const { return m_ProjectionMatrix; }
    // The projection adapted to the device's clip space, as shaders see it.
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const
    {
        return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
    }
    // Adapts a projection to the device's clip space: depth to 0..w (w..0 with reversed depth)
    // unless the OpenGL depth range is kept, and a vertical flip when asked.
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool keepsGLDepthRange, bool flipY) const;
    virtual void SetOddNegativeScale(bool oddNegativeScale) = 0;
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual RectInt GetViewport() const = 0;
    virtual RectInt GetRenderViewport() const { return GetViewport(); }
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectInt GetScissorRect() const = 0;

    // Textures, shader properties and GPU programs.
    virtual void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) = 0;
    virtual void SetSamplers(ShaderType /*stage*/, int /*count*/, const GfxSamplerParam* /*samplers*/) {}
    virtual void SetTextureParams(TextureID texture, const GfxTextureParams& params) = 0;
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) = 0;
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& properties)
    {
        SetShaderPropertiesCopied(properties);
    }
    // Asks the GPU program factory for a program made from the compiled data.
    virtual GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& programData,
        GpuProgramCreateRecord& record);
    virtual void SetShadersMainThread(const GpuProgramStageBinding* stages, const ShaderPropertySheet* localProperties,
        const ShaderPropertySheet* globalProperties) = 0;
    virtual bool IsShaderActive(ShaderType stage) const = 0;
    virtual void DestroyGpuProgramParameters(GpuProgramParameters* parameters) = 0;
    // Destroys the program; a null program is ignored.
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void UpdateConstantBuffer(ConstantBufferHandle /*buffer*/, const void* /*data*/, size_t /*size*/) {}
    virtual void BindConstantBuffers(const ConstantBufferHandle* /*buffers*/, const uint64_t* /*bindEntries*/,
        int /*count*/, uint32_t /*flags*/)
    {
    }
    // One temporary block per constant buffer, 16-aligned, for the caller (or its jobs) to fill.
    virtual void AllocateConstantBufferScratch(void** outBlocks, const uint32_t* sizes, int count);
    // Waits for the fence (and clears it), uploads every block and frees it.
    virtual void UpdateAndFreeConstantBuffers(JobFence& fence, const ConstantBufferHandle* buffers, void** blocks,
        const uint32_t* sizes, int count);

    // Buffers.
    virtual GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) = 0;
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    // A buffer of the given size and usage through the ordinary creation path; *outScratch is cleared.
    virtual GfxBuffer* CreateTransientBuffer(void** outScratch, uint64_t size, uint32_t target, uint32_t usage);
    virtual void* BeginBufferWriteWhole(GfxBuffer* buffer) { return BeginBufferWrite(buffer, 0, 0); }
    virtual void UpdateBufferReallocate(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    // Maps [begin, end) and copies each range to its offset from begin.
    virtual void UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int count, size_t begin,
        size_t end);
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) = 0;
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) = 0;
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;

    // Draws and device jobs.
    virtual void DrawBatchedInstances(const void* /*batch*/) {}
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& /*channels*/) { return nullptr; }
    // A buffer of at least vertexCount default vertices of the kind (0: 20 bytes, 1: 28 bytes), grown
    // to the next power of two when too small.
    virtual GfxBuffer* GetScratchVertexBuffer(int kind, uint32_t vertexCount);
    virtual void DrawBuffers(GfxBuffer* /*indexBuffer*/, GfxBuffer* const* /*vertexBuffers*/,
        const uint32_t* /*strides*/, int /*streamCount*/, const DrawBuffersRange* /*ranges*/, int /*rangeCount*/,
        VertexDeclaration* /*vertexDecl*/)
    {
    }
    virtual void DrawBuffersIndirect(GfxBuffer* /*indexBuffer*/, int /*topology*/, GfxBuffer* const* /*vertexBuffers*/,
        const uint32_t* /*strides*/, int /*streamCount*/, GfxBuffer* /*argsBuffer*/, uint32_t /*argsOffset*/,
        VertexDeclaration* /*vertexDecl*/)
    {
    }
    // Syncs the job that fills the chunks, then draws the ranges (relative to the chunks); bit 1 of the
    // flags adds the default-value stream.
    virtual void DrawDynamicGeometry(const DynamicGeometryChunk& vertexChunk, uint32_t vertexStride,
        const DynamicGeometryChunk& indexChunk, const VertexChannelsInfo& layout, int32_t jobHandle,
        const DrawBuffersRange* ranges, int rangeCount, uint32_t drawFlags);
    // Maps each record's vertex and index ranges and schedules `job` with its output record.
    virtual void AddBatchRenderingJobs(JobFunc job, const GeometryJobBufferWrite* records, int count);
    // Gives each record a temporary block, uploaded into its compute buffer when the handle is synced.
    virtual void ScheduleGeometryJobs(JobFunc job, void (*fenceCallback)(const JobFence& fence),
        const GeometryJobComputeData* records, int count);
    // Maps the job's chunks and schedules it under its geometry-job handle.
    virtual void ScheduleAsyncJob(const AsyncGeometryJob& job);
    // Waits for the geometry job of the handle; the handle becomes -1.
    virtual void SyncAsyncJob(int32_t& jobHandle);
    // Waits for and clears every queued device-job fence.
    virtual void SyncAllAsyncJobs();
    // Waits for geometry jobs 0 to count - 1.
    virtual void SyncAsyncJobCount(int count);
    // The most indices a dynamic batch of one draw may hold.
    static constexpr uint32_t kDynamicBatchBufferLimit = 393216;
    uint32_t GetDynamicBatchBufferLimit() const { return kDynamicBatchBufferLimit; }
    // Opens one chunk of the dynamic buffer for up to maxVertices and maxIndices (quads: 4 a quad).
    virtual void BeginDynamicBatching(int valueA, int valueB, uint32_t vertexStride, const VertexChannelsInfo& layout,
        uint64_t maxVertices, uint64_t maxIndices, int topology);
    // Transforms one mesh into the open chunk. `vertices` points at the mesh's first vertex (of the
    // channel layout's stride); the indices count from firstVertex.
    virtual void DynamicBatchMesh(const Matrix4x4f& transform, const uint8_t* vertices, uint32_t firstVertex,
        uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, const VertexChannelsInfo& channels,
        uint32_t sourceStride, uint32_t transformFlags);
    // Draws the chunk in world space and counts the batch.
    virtual void EndDynamicBatching(uint32_t transformType);
    const DynamicBatchState& GetDynamicBatchState() const { return m_DynamicBatch; }
    virtual void RecordSetPassCall() { ++m_FrameStats.setPassCalls; }
    virtual void ReleaseSharedMeshData(SharedMeshData* data);
    virtual void ReleaseSharedTextureData(SharedTextureData* data);
    // Drops one reference; the last one destroys the object.
    virtual void ReleaseSharedObject(ThreadSharedObject* object);
    virtual void* GetDeviceValue() { return nullptr; }
    virtual void DeviceOperation100(void* /*value*/) {}
    virtual void* GetAndApplyDeviceValue()
    {
        void* value = GetDeviceValue();
        DeviceOperation100(value);
        return value;
    }
    virtual void DeviceOperation102(void* /*value*/) {}
    virtual void DeviceOperation103(void* /*valueA*/, void* /*valueB*/) {}
    virtual void SkinOnGPU(const GPUSkinningInfo& info);
    virtual void ApplyBlendShapesOnGPU(const BlendShapeInfo& info);
    // Waits for the job data's fence, uploads its bone matrices into the buffer and drops the data.
    virtual void UpdateSkinBuffer(GfxBuffer* buffer, SkinJobData* data);
    // The buffer for geometry made on the CPU while drawing, created on first use.
    virtual DynamicVBO& GetDynamicVBO();

    // Render surfaces and targets.
    // A color surface without a mip limit.
    virtual RenderSurfaceHandle CreateRenderColorSurfaceUnclamped(TextureID textureID, int width, int height,
        int samples, int depth, int dimension, uint32_t creationFlags, uint32_t surfaceFlags);
    // Allocates the record, creates its resource (a failure sets kSurfaceCreateFailed and still
    // returns the surface) and registers it with the dynamic-resolution scaler when it follows it.
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID textureID, int width, int height, int samples,
        int depth, int mipLimit, int dimension, uint32_t creationFlags, uint32_t surfaceFlags);
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples,
        int depth, int dimension, uint32_t creationFlags, uint32_t surfaceFlags);
    // Destroys the surface's resource and record and clears the handle; back buffers are kept.
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface);
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle /*source*/, RenderSurfaceHandle /*destination*/) {}
    virtual void DiscardContents(RenderSurfaceHandle& surface) = 0;
    virtual void ForgetActiveRenderTargetContents() {}
    virtual void ForgetRenderSurfaceContents(RenderSurfaceHandle /*surface*/) {}
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() const = 0;
    virtual int GetActiveRenderTargetCount() const = 0;
    virtual int GetActiveRenderTargets(RenderSurfaceHandle* outColors, RenderSurfaceHandle* outDepth) const;
    // Size and kind of active colour surface 0 (0 and false without one).
    virtual int GetActiveRenderTargetWidth() const;
    virtual int GetActiveRenderTargetHeight() const;
    virtual bool IsActiveRenderTargetBackBuffer() const;
    virtual RenderSurfaceHandle GetBackBufferColorSurface() { return RenderSurfaceHandle(m_BackBufferColor); }
    virtual RenderSurfaceHandle GetBackBufferDepthSurface() { return RenderSurfaceHandle(m_BackBufferDepth); }
    // Copies the records into the device's back-buffer records and marks them as back buffers.
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    virtual void UpdateFrameTimingInfo(void* /*info*/) {}
    virtual size_t GetRenderSurfaceSize(bool isColor) const = 0;
    // A zeroed record of GetRenderSurfaceSize bytes, 16-aligned, with one sample.
    virtual RenderSurfaceBase* AllocRenderSurface(bool isColor);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual bool CreateColorSurfaceResource(RenderSurfaceBase* surface, uint32_t flags) = 0;
    virtual bool CreateDepthSurfaceResource(RenderSurfaceBase* surface, uint32_t flags) = 0;
    virtual void SurfaceOperation133(RenderSurfaceBase* /*surface*/, bool /*value*/) {}
    virtual void SurfaceOperation134(RenderSurfaceBase* /*surface*/, bool /*value*/) {}
    virtual void SurfaceOperation135(RenderSurfaceBase* /*surface*/, int /*a*/, int /*b*/, bool /*c*/, float /*f*/) {}
    virtual void SurfaceOperation136(RenderSurfaceBase* /*surface*/, bool /*a*/, int /*b*/, int /*c*/, bool /*d*/,
        float /*f*/)
    {
    }
    virtual void ScaleRenderSurface(RenderSurfaceBase* /*surface*/, float /*scaleX*/, float /*scaleY*/) {}
    virtual void DestroyRenderSurfaceResource(RenderSurfaceBase* surface) = 0;
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    virtual void BindRenderSurfaceTextureID(RenderSurfaceBase* /*surface*/, TextureID /*previousID*/) {}
    virtual void SetRenderSurfaceFlags(RenderSurfaceBase* /*surface*/, uint32_t /*flags*/) {}

    // Texture ids and textures.
    virtual TextureID CreateTextureID();
    virtual void PrepareSurfaceDescription(RenderSurfaceBase* /*surface*/) {}
    // Frees the id; 0 is ignored.
    virtual void FreeTextureID(TextureID id);
    // Stores the native object under the id in the texture-id map (null unregisters).
    virtual void RegisterNativeTexture(TextureID id, void* nativeTexture, int dimension);
    virtual void UnregisterNativeTexture(TextureID id);
    // The object registered under newID replaces the one under oldID, whose old object is deleted
    // under newID, which is then freed.
    virtual void UpdateExternalTexture(const void* texture, TextureID oldID, TextureID newID);
    virtual uint32_t GetUploadInfo(TextureID /*id*/) { return 0; }
    virtual TextureUploadJob* CreateUploadJob(TextureID /*id*/, int /*dimension*/, const void* /*data*/, int /*width*/,
        int /*height*/, int /*format*/, int /*mipCount*/, uint32_t /*uploadFlags*/)
    {
        return nullptr;
    }
    virtual bool CreateJobTexture(TextureUploadJob* /*job*/, void** outTexture)
    {
        *outTexture = nullptr;
        return false;
    }
    virtual void UploadJobData(TextureUploadJob* /*job*/) {}
    virtual void ReleaseUploadToken(TextureUploadJob* /*job*/) {}
    virtual void FinishUploadJob(TextureUploadJob* /*job*/) {}
    virtual void UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width,
        int height, int format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
        int width, int height, int format, uint32_t uploadFlags) = 0;
    virtual void UploadTextureCube(TextureID id, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
        int format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void UploadTexture3D(TextureID id, const uint8_t* data, size_t dataSize, int width, int height, int depth,
        int format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID id) = 0;
    virtual void UploadTexture2DArray(TextureID /*id*/, const uint8_t* /*data*/, size_t /*elementSize*/, int /*width*/,
        int /*height*/, int /*elementCount*/, int /*format*/, int /*mipCount*/, uint32_t /*uploadFlags*/)
    {
    }
    virtual void UploadTextureCubeArray(TextureID /*id*/, const uint8_t* /*data*/, size_t /*faceDataSize*/,
        int /*size*/, int /*cubeCount*/, int /*format*/, int /*mipCount*/, uint32_t /*uploadFlags*/)
    {
    }
    virtual void GenerateRenderTextureMips(RenderSurfaceBase* /*surface*/) {}
    virtual void CopyTexture(TextureID /*source*/, TextureID /*destination*/) {}
    virtual void CopyTextureElement(TextureID /*source*/, int /*sourceElement*/, int /*sourceMip*/,
        TextureID /*destination*/, int /*destinationElement*/, int /*destinationMip*/)
    {
    }
    virtual void CopyTextureRegion(TextureID /*source*/, int /*sourceElement*/, int /*sourceMip*/, int /*sourceX*/,
        int /*sourceY*/, int /*width*/, int /*height*/, TextureID /*destination*/, int /*destinationElement*/,
        int /*destinationMip*/, int /*destinationX*/, int /*destinationY*/)
    {
    }
    virtual SparseTextureInfo CreateSparseTexture(TextureID /*id*/, int /*width*/, int /*height*/, int /*format*/,
        int /*mipCount*/)
    {
        return SparseTextureInfo{1, 1};
    }
    virtual void UploadSparseTextureTile(TextureID /*id*/, int /*tileX*/, int /*tileY*/, int /*mip*/,
        const uint8_t* /*data*/, int /*dataSize*/, int /*rowPitch*/)
    {
    }

    // Frames and threads.
    virtual bool IsDeviceReady() const = 0;
    virtual void FlushCommands() {}
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    // Calls the callback once with phase 1; the caller already is the device's thread.
    virtual void InvokeDeviceCallback(GfxDeviceCallback callback) { callback(*this, 1); }
    virtual void PresentFrame() = 0;
    virtual void PresentFrameWithParam(int /*param*/) { PresentFrame(); }
    virtual bool HandleInvalidState() { return true; }
    virtual bool IsValidState() { return true; }
    // The same answer without what asking IsValidState does to the device's state: for checks in
    // the middle of a frame.
    virtual bool CanRenderInFrame() { return IsValidState(); }
    virtual void ReleaseThreadOwnership() {}
    virtual void AcquireThreadOwnership() = 0;
    // CPU fences of a threaded device; a direct device has none (0) and every fence has passed.
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual bool HasCPUFencePassed(uint32_t /*fence*/) { return true; }
    virtual void WaitOnCPUFence(uint32_t /*fence*/) {}
    // Makes the calling thread the one that drives the device (OpenGL ES: its context becomes
    // current there) / lets the calling thread go of it.
    virtual void BindToCurrentThread() {}
    virtual void UnbindFromCurrentThread() {}
    virtual void BeginDirectDeviceAccess() {}
    virtual void EndDirectDeviceAccess() {}

    // Immediate-mode geometry.
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    virtual void ImmediateBegin(int primitiveType, uint32_t shaderChannelMask);
    virtual void ImmediateEnd();

    // Reading back and grabbing pixels.
    virtual bool ReadbackImageNative(int x, int y, int width, int height, uint8_t* rgbaPixels) = 0;
    virtual bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
        int height) = 0;
    virtual void BeforeDrawCall() = 0;
    virtual void AfterDrawCall() {}
    virtual void UpdateStereoConstants() {}

    // Statistics.
    virtual void ResetFrameStats() { m_FrameStats.ResetCounters(); }
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual void SaveFrameStats() { m_SavedFrameStats.CopyCountersFrom(m_FrameStats); }
    virtual void RestoreFrameStats() { m_FrameStats.CopyCountersFrom(m_SavedFrameStats); }
    virtual void RecreateBackBuffer(void* /*view*/, RenderSurfaceHandle& /*color*/, RenderSurfaceHandle& /*depth*/) {}
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    virtual void GetGlobalDepthBias(float& outBias, float& outSlopeBias) const;
    virtual void BeginProfileEvent(const ProfilerMarker* /*marker*/) {}
    virtual void EndProfileEvent(const ProfilerMarker* /*marker*/) {}

    // Names, native objects and plug-ins.
    virtual void SetTextureName(TextureID /*id*/, const char* /*name*/) {}
    virtual void SetRenderSurfaceName(RenderSurfaceBase* /*surface*/, const char* /*name*/) {}
    virtual void SetBufferName(GfxBuffer* /*buffer*/, const char* /*name*/) {}
    virtual void SetGpuProgramName(GpuProgram* /*program*/, const char* /*name*/) {}
    virtual void* GetNativeDevicePointer() { return nullptr; }
    virtual void* GetNativeTexturePointer(TextureID /*id*/) { return nullptr; }
    virtual void* GetNativeBufferPointer(GfxBuffer* /*buffer*/) { return nullptr; }
    virtual void InsertCustomMarkerCallback(GfxPluginEventCallback callback, int eventId, void* data,
        size_t /*dataSize*/)
    {
        callback(eventId, data);
    }
    virtual void InsertCustomMarker(GfxPluginEventCallback callback, void* data)
    {
        InsertCustomMarkerCallback(callback, 6, data, 0);
    }
    virtual void IssuePluginCustomTextureUpdate(GfxPluginEventCallback callback, void* updateParams);
    // Hands the event to every registered native plug-in.
    virtual void IssuePluginEvent(int eventId);
    virtual void InvokePluginCallback(GfxPluginCallback callback, void* data);
    virtual uint32_t CreateBufferID();
    virtual void FreeBufferID(uint32_t /*id*/) {}

    // Compute and readback.
    virtual void SetComputeBufferData(GfxBuffer* /*buffer*/, const void* /*data*/, size_t /*size*/, size_t /*offset*/)
    {
    }
    virtual void GetComputeBufferData(GfxBuffer* /*buffer*/, void* /*destination*/, size_t /*size*/, size_t /*offset*/)
    {
    }
    virtual void SetComputeBufferCounterValue(GfxBuffer* /*buffer*/, uint32_t /*value*/) {}
    virtual void CopyComputeBufferCount(GfxBuffer* /*source*/, GfxBuffer* /*destination*/, uint32_t /*offset*/) {}
    virtual void CopyBuffer(GfxBuffer* source, GfxBuffer* destination);
    virtual GfxAsyncReadbackData* CreateAsyncReadbackData();
    virtual void DeleteAsyncReadbackData(GfxAsyncReadbackData*& data);
    virtual void SubmitAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest& request);
    virtual void UpdateAsyncReadback(GfxAsyncReadbackData* /*data*/, bool /*wait*/) {}
    virtual void SetRandomWriteTargetTexture(int /*index*/, TextureID /*id*/) {}
    virtual void SetRandomWriteTargetBuffer(int /*index*/, uint32_t /*bufferID*/) {}
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasRandomWriteTargets() const { return false; }
    virtual ComputeProgram* CreateComputeProgram(const uint8_t* /*code*/, size_t /*size*/, const char* /*name*/)
    {
        return nullptr;
    }
    virtual void DestroyComputeProgram(ComputeProgram*& /*program*/) {}
    virtual void CreateComputeConstantBuffers(int /*count*/, const uint32_t* /*sizes*/, ConstantBufferHandle* /*out*/)
    {
    }
    virtual void DestroyComputeConstantBuffers(int /*count*/, ConstantBufferHandle* /*buffers*/) {}
    virtual void SetComputeConstantBuffers(const ComputeConstantBufferBindings& /*bindings*/) {}
    virtual void SetComputeUniform(ComputeProgram* /*program*/, int /*parameter*/, const void* /*data*/,
        size_t /*size*/)
    {
    }
    virtual void SetComputeResources(const ComputeBufferBindings& /*bindings*/) {}
    virtual bool SetComputeTextures(const ComputeTextureBindings& /*bindings*/) { return false; }
    virtual void SetComputeProgram(ComputeProgram* /*program*/) {}
    virtual void DispatchComputeProgram(ComputeProgram* /*program*/, uint32_t /*x*/, uint32_t /*y*/, uint32_t /*z*/) {}
    virtual void DispatchComputeProgramIndirect(ComputeProgram* /*program*/, uint32_t /*bufferID*/, uint32_t /*offset*/)
    {
    }
    virtual void SetCommandQueueType(int /*type*/) {}
    virtual void DrawProcedural(int /*topology*/, uint32_t /*vertexCount*/, uint32_t /*instanceCount*/) {}
    virtual void DrawProceduralIndirect(int /*topology*/, uint32_t /*bufferID*/, uint32_t /*argsOffset*/) {}
    virtual void DrawProceduralIndexed(int /*topology*/, GfxBuffer* /*indexBuffer*/, uint32_t /*indexCount*/,
        uint32_t /*instanceCount*/, uint32_t /*baseVertex*/)
    {
    }
    virtual void DrawProceduralIndexedIndirect(int /*topology*/, GfxBuffer* /*indexBuffer*/, uint32_t /*bufferID*/,
        uint32_t /*argsOffset*/)
    {
    }

    // Stereo, VR and device state.
    virtual void SetStereoTarget(StereoscopicEye /*eye*/) {}
    virtual void ResetStereoTarget(int /*value*/) {}
    virtual void SetSinglePassStereo(int mode);
    // Passes the event to the VR device when one exists.
    virtual void SendVRDeviceEvent(int /*code*/, intptr_t /*argument*/) {}
    virtual bool QueryDeviceFlag() { return true; }
    virtual int GetDeviceGeneration() { return 0; }
    virtual bool SelectDisplay(int /*display*/, RenderSurfaceHandle& /*color*/, RenderSurfaceHandle& /*depth*/)
    {
        return false;
    }
    virtual void UploadTextureStreamingData(StreamingTextureUploadRequest* /*request*/) {}
    virtual void UploadAsyncTextureData(AsyncTextureUploadRequest* /*request*/) {}
    virtual void SaveDeviceState(GfxDeviceState& outState) const;
    virtual void RestoreDeviceState(const GfxDeviceState& state);
    virtual void CopyDeviceStateFrom(const GfxDevice& other);
    virtual void OnThreadOwnershipChanged(Thread::ThreadID /*thread*/) {}
    // Waits for the fence (keeping it), then sets up and runs each job on this device.
    virtual void ExecuteRenderJobs(int count, GfxRenderJobSetupFunction setup, GfxRenderJob* const* jobs,
        void* userData, JobFence& fence);
    // Only the threaded client has one; logs and answers null.
    virtual GfxDevice* GetPreparedThreadedDeviceClient();
    virtual int GetDefaultFrameSyncPoint() const { return kGfxJobsSyncAfterScriptUpdate; }
    virtual void SetUserPointer(const uint64_t* value) { m_UserPointer = *value; }
    virtual RenderSurfaceBase* CreateRenderSurfaceWrapper() { return nullptr; }
    virtual void InitRenderSurfaceWrapper(RenderSurfaceBase** wrapper, RenderSurfaceBase* realSurface)
    {
        *wrapper = realSurface;
    }
    virtual void DestroyRenderSurfaceWrapper(RenderSurfaceBase** wrapper)
    {
        if (*wrapper)
            *wrapper = nullptr;
    }
    virtual void SetFrameFenceBase(GfxFrameFence* /*fence*/) {}
    virtual void WaitOnGPUFence(GPUFence* /*fence*/, int /*stage*/) {}
    // Calls every frame callback twice in a row, with phase 0 and then 1, in registration order.
    virtual void ExecuteFrameCallbacks();
    virtual void SetRenderTargets(const GfxRenderTargetSetup& setup) = 0;
    virtual bool HasFrameFenceCompleted(uint64_t /*fenceValue*/) { return true; }
    virtual void ReleaseGPUFence(uint64_t /*fenceValue*/) {}
    // By default a pass runs as a series of render-target changes: each subpass gets computed load
    // and store actions, its framebuffer inputs are bound as global textures, and attachments that
    // resolve are resolved when the pass ends.
    virtual void BeginRenderPass(const RenderPassSetup& setup);
    virtual void NextSubPass();
    virtual void EndRenderPass();

    // Operations shared by every device.
    // Checks the setup (colors must be color surfaces, the depth a depth surface), stores the
    // target words and sets the targets; a bad setup is logged and changes nothing.
    void ValidateAndSetRenderTargets(const GfxRenderTargetSetup& setup);
    static bool ValidateRenderPassSetup(const RenderPassSetup& setup);
    void ValidateAndBeginRenderPass(const RenderPassSetup& setup);
    void ValidateAndNextSubPass();
    void ValidateAndEndRenderPass();
    // A copy of the surface's record under a new texture id that shares the surface's resource.
    RenderSurfaceBase* CloneRenderSurface(TextureID textureID, const RenderSurfaceBase* source);
    // The declaration of the layout through recent-declaration table `index`: 0 meshes, 1 sprite
    // jobs and batches, 2 the canvas, sprites and one further mesh path, 3 free.
    VertexDeclaration* GetRecentVertexDeclaration(const VertexChannelsInfo& layout, int index);
    int GetCurrentSubPass() const { return m_CurrentSubPass; }
    const RenderPassSetup& GetRenderPass() const { return m_RenderPass; }
    const dynamic_array<RenderSubPassTargets>& GetSubPassTargets() const { return m_SubPassTargets; }
    void AddFrameCallback(GfxDeviceFrameCallback callback);
    // A texture id the device frees when it is destroyed.
    TextureID CreateOwnedTextureID();
    // Moves the buffer to the front of the buffer list / takes it out of the list.
    void LinkBuffer(GfxBuffer* buffer);
    void UnlinkBuffer(GfxBuffer* buffer);
    // The buffers of the list, most recently linked first.
    template<typename Function>
    void ForEachLinkedBuffer(Function function) const;
    void SetStereoEyeIndex(int eye);
    // After a lost context: bit 2 re-uploads every texture, bit 1 reports that shaders cannot be
    // reloaded, bit 0 makes the back buffer active again and recreates every render texture.
    void ReloadGraphicsResources(uint32_t flags);

    GfxDeviceRenderer GetRenderer() const { return m_RendererType; }
    MemLabelId GetMemoryLabel() const { return m_MemLabel; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    int GetGlobalStencilRefBits() const { return m_GlobalStencilRefBits; }
    uint64_t GetUserPointer() const { return m_UserPointer; }
    int GetFrameSyncPoint() const { return m_FrameSyncPoint; }
    void SetFrameSyncPoint(int point) { m_FrameSyncPoint = point; }
    bool IsInsideFrame() const { return m_State.insideFrame; }
    bool GetInvertProjectionMatrix() const { return m_State.invertProjection; }
    bool GetUserBackfaceMode() const { return m_State.userBackfaceMode; }
    int GetForcedCullMode() const { return m_State.forcedCullMode; }
    int GetStereoActiveEye() const { return m_State.stereoActiveEye; }
    int GetStereoEyeIndex() const { return m_State.stereoEyeIndex; }
    bool IsStateDirty() const { return m_State.stateDirty; }
    void ClearStateDirty() { m_State.stateDirty = false; }
    const GfxDeviceRenderStateWords& GetRenderStateWords() const { return m_State; }
    uint32_t GetMatrixChangeFlags() const { return m_MatrixChangeFlags; }
    void ClearMatrixChangeFlags() { m_MatrixChangeFlags = 0; }
    bool IsWorldViewDirty() const { return m_WorldViewDirty; }
    const Matrix4x4f& GetWorldViewMatrix() const { return m_WorldViewMatrix; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const FrameStats& GetFrameStats() const { return m_FrameStats; }
    FrameStats& GetFrameStats() { return m_FrameStats; }
    const FrameStats& GetSavedFrameStats() const { return m_SavedFrameStats; }
    StereoSupportExt& GetStereoSupport() { return m_StereoSupport; }
    bool IsRecordingDisplayList() const { return m_RecordingDisplayList; }
    bool UsesPreparedShaderParams() const { return m_UsesPreparedShaderParams; }
    int32_t GetFramebufferInputName(int index) const { return m_FramebufferInputNames[index]; }
    size_t GetOwnedTextureIDCount() const { return m_OwnedTextureIDs.size(); }
    dynamic_array<JobFence>& GetAsyncJobFences() { return m_AsyncJobFences; }
    DrawImmediate& GetImmediateState() { return *m_ImmediateState; }
    // Deletes the dynamic buffer's device buffers; a device calls it before it goes away.
    void ReleaseDynamicVBO();
    // 16,384 quads share one 16-bit index buffer; more take a 32-bit one (null without 32-bit indices).
    GfxBuffer* GetQuadIndexBuffer(uint32_t quadCount);
    // Makes the scratch buffer of the kind for the count (at least one vertex), replacing none.
    GfxBuffer* CreateScratchVertexBuffer(int kind, uint32_t vertexCount);
    // Both scratch kinds for one vertex; devices call it once they can make buffers.
    void CreateInitialScratchVertexBuffers();
    // Deletes the scratch and quad index buffers; devices call it before they go away.
    void ReleaseScratchAndQuadBuffers();
    // Stores the single-pass stereo mode and marks the state dirty (the stereo state's setter).
    void StoreSinglePassStereoMode(int mode)
    {
        m_State.singlePassStereoMode = mode;
        m_State.stateDirty = true;
    }

protected:
    // Puts the render-state words and statistics back to their initial values.
    void ResetState();

    StereoSupportExt m_StereoSupport;
    MemLabelId m_MemLabel;
    BuiltinShaderParamValues m_BuiltinParamValues;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;  // as passed, before device adjustment
    Matrix4x4f m_WorldViewMatrix;
    bool m_WorldViewDirty;
    GfxDeviceRenderStateWords m_State;
    FrameStats m_FrameStats;
    FrameStats m_SavedFrameStats;
    bool m_RecordingDisplayList;
    bool m_UsesPreparedShaderParams;
    GfxBuffer* m_ScratchVertexBuffers[2];
    GfxBuffer* m_QuadIndexBuffer;
    GfxBuffer* m_LargeQuadIndexBuffer;
    int32_t m_LargeQuadIndexCount;
    uint32_t m_MatrixChangeFlags;
    GfxDeviceRenderer m_RendererType;
    int32_t m_MaxBufferedFrames;
    int32_t m_DefaultDepthFormat;
    int32_t m_GlobalStencilRefBits;
    uint64_t m_UserPointer;
    RenderSurfaceBase* m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepth;
    dynamic_array<JobFence> m_AsyncJobFences;
    dynamic_array<GfxDeviceFrameCallback> m_FrameCallbacks;
    dynamic_array<uint8_t> m_PropertyStreamScratch;
    GfxBufferListNode* m_BufferList;  // sentinel of the buffer list
    dynamic_array<TextureID> m_OwnedTextureIDs;
    int32_t m_FramebufferInputNames[8];
    int32_t m_FrameSyncPoint;
    RenderPassSetup m_RenderPass;  // the device's copy of the current pass
    int32_t m_CurrentSubPass;      // -1 outside a pass
    dynamic_array<RenderSubPassTargets> m_SubPassTargets;
    bool m_OwnsBackBufferRecords;
    RecentVertexDeclarationCache m_VertexDeclarationCaches[4];
    DrawImmediate* m_ImmediateState;
    DynamicVBO* m_DynamicVBO;
    DynamicBatchState m_DynamicBatch;
};

// Flips a rectangle {x, y, width, height} vertically for a back buffer or a surface whose origin
// is at the top; other surfaces keep it.
void FlipRectForSurface(const RenderSurfaceBase* surface, int* rect);

template<typename Function>
void GfxDevice::ForEachLinkedBuffer(Function function) const
{
    for (GfxBufferListNode* node = m_BufferList->next; node != m_BufferList; node = node->next)
        function(node);
}

// The base of the devices that can run on the render thread.
class GfxThreadableDevice : public GfxDevice
{
public:
    explicit GfxThreadableDevice(MemLabelId label) : GfxDevice(label) {}

    // Threadable devices bind programs through SetShadersThreadable; this logs the misuse.
    void SetShadersMainThread(const GpuProgramStageBinding* stages, const ShaderPropertySheet* localProperties,
        const ShaderPropertySheet* globalProperties) override;

    // Called once with 0 right after the device is made.
    virtual void OnCreated(int /*value*/) {}
    virtual void SetShadersThreadable(GpuProgram* const* /*programs*/,
        const GpuProgramParameters* const* /*parameters*/, const uint8_t* const* /*parameterData*/)
    {
    }
    // Changes with every call that binds programs, writes their values or forgets the device's
    // state; 0 when the device does not track it.
    virtual uint64_t GetShaderBindingGeneration() const { return 0; }
    // SetShadersThreadable again with the programs, parameters and values of the call that left the
    // device at `generation`. While the device is still there, the values it holds are kept and only
    // what may have changed outside them (textures, buffers, the program to bind) is applied.
    virtual void SetShadersUnchanged(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
        const uint8_t* const* parameterData, uint64_t /*generation*/)
    {
        SetShadersThreadable(programs, parameters, parameterData);
    }
    virtual void* BeginBufferWriteThreadable(GfxBuffer* /*buffer*/, size_t /*offset*/, size_t /*size*/)
    {
        return nullptr;
    }
    virtual void EndBufferWriteThreadable(GfxBuffer* /*buffer*/, size_t /*bytesWritten*/) {}
};

// Freed texture ids that wait before they may be handed out again.
uint32_t GetFreedTextureIDCount();

// The abstract graphics device that renderers, textures, meshes, shaders and the UI talk to through
// GetGfxDevice. Its virtual methods are declared from two lists, the commands
// (GfxDeviceCommands.h) and the other methods (GfxDeviceMethods.h); it keeps the state every device
// shares (render-state words, transforms and built-in shader parameters, statistics, frame
// callbacks, the buffer list, device-owned texture ids) and gives most methods a default body; a
// concrete device supplies the pure ones.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/BatchGeometry.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceMethods.h"
#include "Runtime/GfxDevice/GfxDeviceOverrides.h"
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

// The base of a device's record of a copy into a texture created off the device thread.
struct AsyncTextureCopyHandle
{
    JobFence fence;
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
// the items) on job workers, `cleanup` after the last one, both after `dependency` when it is set.
// The device maps the chunks and hands each item its pointers.
struct AsyncGeometryJob
{
    int32_t handle = -1;
    JobForEachFunc body = nullptr;
    JobFunc cleanup = nullptr;
    GeometryJobItem* items = nullptr;
    int itemCount = 0;
    DynamicGeometryChunk vertexChunk;
    DynamicGeometryChunk indexChunk;
    JobFence dependency;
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

// One blend shape frame applied on the GPU: its delta records [firstVertex, firstVertex + vertexCount)
// of the blend shape buffer added times weight to the vertex buffer. Flags as above (bit 1 normals,
// bits 1 and 2 normals and tangents).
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
// Whether SkinOnGPU and ApplyBlendShapesOnGPU have their shaders to dispatch (loading them on first ask).
bool HasGpuSkinningShader();
bool HasGpuBlendShapeShader();

// The mesh and texture code free their shared data blocks through these when the device drops the
// last reference (the device layer does not see their types).
typedef void (*SharedDataReleaseFunction)(void* data);
void SetSharedDataReleaseFunctions(SharedDataReleaseFunction mesh, SharedDataReleaseFunction texture);

// Eye textures the VR device makes itself (render surfaces flagged as owned by the VR device). The VR
// layer installs these; without them such a surface gets storage of its own.
struct VREyeSurfaceHooks
{
    // (texture id, surface, native texture in and out): true when the VR device made the texture.
    bool (*create)(TextureID id, const RenderSurfaceBase* surface, void** nativeTexture) = nullptr;
    // True when the VR device took the surface's texture back.
    bool (*release)(const RenderSurfaceBase* surface) = nullptr;
};
const VREyeSurfaceHooks& GetVREyeSurfaceHooks();
void SetVREyeSurfaceHooks(const VREyeSurfaceHooks& hooks);

// The VR device's render-thread event entry, reached by ForwardVREvent where the device's work runs.
// The VR layer installs it; null removes it.
typedef void (*VRRenderThreadEventHandler)(int eventId, int argument);
void SetVRRenderThreadEventHandler(VRRenderThreadEventHandler handler);
// Whether a VR device exists and waits for presents itself, so that the threaded client skips its
// wait for the previous present. The VR layer installs the query; null removes it (no VR device).
typedef bool (*VRSkipsPresentWaitQuery)();
void SetVRSkipsPresentWaitQuery(VRSkipsPresentWaitQuery query);
bool VRDeviceSkipsPresentWait();
// Whether a VR device exists and wants its presents on the display's separate presentation
// command queue. The VR layer installs the query; null removes it (no VR device).
typedef bool (*VRSeparatePresentQueueQuery)();
void SetVRSeparatePresentQueueQuery(VRSeparatePresentQueueQuery query);
bool VRDeviceWantsSeparatePresentQueue();

// The declarations of the device's methods come from the lists: `base` picks the body.
// clang-format off
#define GFX_DEVICE_DECLARE_Pure(ret, name, params) virtual ret name params = 0;
#define GFX_DEVICE_DECLARE_Threadable(ret, name, params) virtual ret name params = 0;
#define GFX_DEVICE_DECLARE_Empty(ret, name, params) virtual ret name params {}
#define GFX_DEVICE_DECLARE_Zero(ret, name, params) virtual ret name params { return {}; }
#define GFX_DEVICE_DECLARE_Body(ret, name, params) virtual ret name params;
#define GFX_DEVICE_DECLARE_None(ret, name, params)
// clang-format on
#define GFX_DEVICE_DECLARE_COMMAND(id, name, payload, family, kind, base, ret, params, args) \
    GFX_DEVICE_DECLARE_##base(ret, name, params)
#define GFX_DEVICE_DECLARE_METHOD(name, base, ret, params) GFX_DEVICE_DECLARE_##base(ret, name, params)

// The empty bodies of the lists leave their parameters unused.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class GfxDevice
{
public:
    explicit GfxDevice(MemLabelId label);
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // The commands and the other methods, with their default bodies (GfxDeviceDefaults.cpp and the
    // files of their subjects).
    GFX_DEVICE_COMMANDS(GFX_DEVICE_DECLARE_COMMAND)
    GFX_DEVICE_METHODS(GFX_DEVICE_DECLARE_METHOD)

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
    // The most indices a dynamic batch of one draw may hold.
    static constexpr uint32_t kDynamicBatchBufferLimit = 393216;
    uint32_t GetDynamicBatchBufferLimit() const { return kDynamicBatchBufferLimit; }
    const DynamicBatchState& GetDynamicBatchState() const { return m_DynamicBatch; }
    int GetCurrentSubPass() const { return m_CurrentSubPass; }
    const RenderPassSetup& GetRenderPass() const { return m_RenderPass; }
    const dynamic_array<RenderSubPassTargets>& GetSubPassTargets() const { return m_SubPassTargets; }
    void AddFrameCallback(GfxDeviceFrameCallback callback);
    // A texture id the device frees when it is destroyed.
    TextureID CreateOwnedTextureID();
    // Moves the buffer to the front of the buffer list / takes it out of the list.
    void LinkBuffer(GfxBuffer* buffer);
    void UnlinkBuffer(GfxBuffer* buffer);
    // One upload of `bytes` under the vertex and index statistics the buffer's targets select.
    void CountBufferUpload(const GfxBuffer& buffer, uint64_t bytes);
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
    int GetDeviceSetting() const { return m_DeviceSetting; }
    int GetFrameSyncPoint() const { return m_FrameSyncPoint; }
    void SetFrameSyncPoint(int point) { m_FrameSyncPoint = point; }
    bool IsInsideFrame() const { return m_State.insideFrame; }
    bool GetInvertProjectionMatrix() const { return m_State.invertProjection; }
    bool GetUserBackfaceMode() const { return m_State.userBackfaceMode; }
    int GetForcedCullMode() const { return m_State.forcedCullMode; }
    int GetSinglePassStereo() const { return m_State.singlePassStereoMode; }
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
    // When set (the default), Clear and SetRenderTargets of a threaded client keep the load state of
    // its surfaces.
    bool TracksSurfaceContents() const { return m_TracksSurfaceContents; }
    void SetTracksSurfaceContents(bool enable) { m_TracksSurfaceContents = enable; }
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
    // Sets the world, view, inverse view, projection (as passed and as the device uses it),
    // view-projection and world-view matrices to identity and marks the built-in values dirty.
    void ResetTransformMatrices();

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
    bool m_TracksSurfaceContents = true;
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
    int32_t m_DeviceSetting;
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
    std::atomic<DynamicVBO*> m_DynamicVBO;  // made once, on first use, by whichever thread asks first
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

// Threadable devices bind programs through SetShadersThreadable; SetShadersMainThread logs the misuse.
#define GFX_OVERRIDE_THREADABLE_SetShadersMainThread GFX_OVERRIDE
#define GFX_OVERRIDE_SELECTION(name) GFX_OVERRIDE_THREADABLE_##name

// The base of the devices that can run on the render thread.
class GfxThreadableDevice : public GfxDevice
{
public:
    explicit GfxThreadableDevice(MemLabelId label) : GfxDevice(label) {}

    GFX_DEVICE_SELECTED_OVERRIDES()
    GFX_THREADABLE_DEVICE_METHODS(GFX_DEVICE_DECLARE_METHOD)
};
#pragma GCC diagnostic pop
#undef GFX_OVERRIDE_SELECTION

#undef GFX_DEVICE_DECLARE_METHOD
#undef GFX_DEVICE_DECLARE_COMMAND
#undef GFX_DEVICE_DECLARE_None
#undef GFX_DEVICE_DECLARE_Body
#undef GFX_DEVICE_DECLARE_Zero
#undef GFX_DEVICE_DECLARE_Empty
#undef GFX_DEVICE_DECLARE_Threadable
#undef GFX_DEVICE_DECLARE_Pure

// Freed texture ids that wait before they may be handed out again.
uint32_t GetFreedTextureIDCount();

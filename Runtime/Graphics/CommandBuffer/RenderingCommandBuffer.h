// A recorded list of rendering commands. Recording only appends a type word and a parameter record
// to one byte stream; objects are named through side tables of instance IDs, resolved when the
// buffer is executed at a camera or light event (RenderingEvents.h) or directly.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GrowableBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ShaderPassContext;
struct RenderTextureDesc;
struct SharedPropertySheet;
struct GPUFence;
struct RenderSurfaceBase;
class ComputeBuffer;
class Texture;
class RenderNodeQueue;
class RenderTexture;
class ShaderPropertySheet;

// Command types, in stream order of the type table (56 entries).
enum RenderCommandType : uint32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndexed = 3,
    kRenderCommandDrawProceduralIndirect = 4,
    kRenderCommandDrawProceduralIndexedIndirect = 5,
    kRenderCommandDrawMeshInstanced = 6,
    kRenderCommandDrawMeshInstancedIndirect = 7,
    kRenderCommandDrawOcclusionMesh = 8,
    kRenderCommandSetComputeParam = 9,
    kRenderCommandSetComputeTextureParam = 10,
    kRenderCommandSetComputeBufferParam = 11,
    kRenderCommandDispatchCompute = 12,
    kRenderCommandCopyCounterValue = 13,
    kRenderCommandSetRenderTarget = 14,
    kRenderCommandSetRTBuffers = 15,
    kRenderCommandSetRandomWriteTexture = 16,
    kRenderCommandSetRandomWriteBuffer = 17,
    kRenderCommandClearRandomWriteTargets = 18,
    kRenderCommandSetViewport = 19,
    kRenderCommandEnableScissor = 20,
    kRenderCommandDisableScissor = 21,
    kRenderCommandCopyTexture = 22,
    kRenderCommandConvertTexture = 23,
    kRenderCommandBlit = 24,
    kRenderCommandClearRenderTarget = 25,
    kRenderCommandGetTemporaryRT = 26,
    kRenderCommandReleaseTemporaryRT = 27,
    kRenderCommandSetSinglePassStereo = 28,
    kRenderCommandSetGlobalFloat = 29,
    kRenderCommandSetGlobalVector = 30,
    kRenderCommandSetGlobalMatrix = 31,
    kRenderCommandSetGlobalTexture = 32,
    kRenderCommandSetGlobalBuffer = 33,
    kRenderCommandSetGlobalFloatArray = 34,
    kRenderCommandSetGlobalVectorArray = 35,
    kRenderCommandSetGlobalMatrixArray = 36,
    kRenderCommandSetShaderKeyword = 37,
    kRenderCommandSetViewProjectionMatrices = 38,
    kRenderCommandSetGlobalDepthBias = 39,
    kRenderCommandSetShadowSamplingMode = 40,
    kRenderCommandIssuePluginEvent = 41,
    kRenderCommandBeginSample = 42,
    kRenderCommandEndSample = 43,
    kRenderCommandCreateGPUFence = 44,
    kRenderCommandWaitOnGPUFence = 45,
    kRenderCommandGenerateMips = 46,
    kRenderCommandResolveAntiAliasedSurface = 47,
    kRenderCommandIssuePluginEventAndData = 48,
    kRenderCommandIssuePluginCustomBlit = 49,
    kRenderCommandIssuePluginTextureUpdate = 50,
    kRenderCommandSetInvertCulling = 51,
    kRenderCommandRequestBufferAsyncReadback = 52,
    kRenderCommandRequestTextureAsyncReadback = 53,
    kRenderCommandSetGlobalConstantBuffer = 54,
    kRenderCommandIncrementUpdateCount = 55,
    kRenderCommandTypeCount = 56
};

// The name of a command type in messages; null outside the table.
const char* GetRenderCommandName(uint32_t type);

// Built-in render-target types of a target reference; other values name the table entry or a
// temporary render texture of the execution by its property name.
enum BuiltinRenderTextureType : int32_t
{
    kBuiltinRTCurrentActive = 1,
    kBuiltinRTCameraTarget = 2,
    kBuiltinRTDepth = 3,
    kBuiltinRTDepthNormals = 4,
    kBuiltinRTFirstLoopTarget = 5,
    kBuiltinRTLastLoopTarget = 19,
    kBuiltinRTCount = 20,
};

// A render-target reference as the stream stores it.
struct RenderTargetReference
{
    int32_t tableIndex;
    int32_t builtinType;
    int32_t nameID;
};

// What a custom-blit plug-in event hands to the plug-in callback (with the command as its event).
struct PluginCustomBlitParams
{
    uint32_t sourceTextureID;
    uint32_t command;
    RenderSurfaceBase* destination;
    uint32_t arguments[2];
};

// What a texture-update plug-in event hands to the plug-in callback.
struct PluginTextureUpdateParams
{
    uint32_t layoutVersion;
    uint32_t textureID;
    uint32_t userData;
};

// What a script names as a target: a built-in type, a render texture, or a property name.
struct RenderTargetIdentifier
{
    int32_t builtinType = 0;
    int32_t renderTextureID = 0;  // instance ID; 0 none
    int32_t nameID = -1;
};

// One renderer or mesh a draw command needs as a render node (renderer 0 for a mesh).
struct RenderCommandDrawRequest
{
    int32_t rendererID;
    int32_t meshID;
    int32_t materialIndex;
    uint8_t flags;  // kRenderCommandRequestInstanced
};

enum
{
    kRenderCommandRequestInstanced = 1,
    kRenderCommandQueueGraphics = 3,
    kRenderCommandExecutionAsyncCompute = 2,
    // Execute flag: leave the device as the commands left it.
    kRenderCommandExecuteNoRestore = 1,
};

class RenderingCommandBuffer
{
public:
    explicit RenderingCommandBuffer(MemLabelId label);
    // The same commands and tables, reference count 1, on the graphics queue, flag word 0.
    RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source);
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;
    ~RenderingCommandBuffer();

    static RenderingCommandBuffer* Create(MemLabelId label);
    static RenderingCommandBuffer* CreateCopy(MemLabelId label, const RenderingCommandBuffer& source);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that drops the last reference destroys the buffer.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    void ClearCommands();
    bool WasCleared() const { return m_Cleared; }

    const core::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name ? name : ""; }
    int32_t GetQueueType() const { return m_QueueType; }
    void SetQueueType(int32_t type) { m_QueueType = type; }
    int32_t GetExecutionFlags() const { return m_ExecutionFlags; }
    void SetExecutionFlags(int32_t flags) { m_ExecutionFlags = flags; }
    int32_t GetFlagWord() const { return m_FlagWord; }
    void SetFlagWord(int32_t flags) { m_FlagWord = flags; }
    MemLabelId GetLabel() const { return m_Label; }

    const GrowableBuffer& GetStream() const { return m_Stream; }
    size_t GetStreamSize() const { return m_Stream.GetSize(); }
    size_t GetStreamCapacity() const { return m_Stream.GetCapacity(); }
    const dynamic_array<int32_t>& GetTextureTable() const { return m_Textures; }
    const dynamic_array<int32_t>& GetRenderTextureTable() const { return m_RenderTextures; }
    const dynamic_array<int32_t>& GetMaterialTable() const { return m_Materials; }
    const dynamic_array<RenderCommandDrawRequest>& GetDrawRequests() const { return m_DrawRequests; }
    // The per-draw property sheets; null outside the table.
    SharedPropertySheet* GetPropertySheet(int32_t index) const;
    size_t GetPropertySheetCount() const { return m_PropertySheets.size(); }

    // Recording. Draws take a material by instance ID and a pass (-1: every pass of the shader's
    // active subshader); the matrix is the object-to-world matrix. Per-draw properties, when given,
    // are copied into a sheet the buffer keeps.
    void DrawRenderer(int32_t rendererID, int32_t materialID, int32_t subMesh, int32_t passIndex);
    void DrawMesh(int32_t meshID, const Matrix4x4f& matrix, int32_t materialID, int32_t subMesh, int32_t passIndex,
        const ShaderPropertySheet* properties);
    // The instances' object-to-world matrices go into the draw's sheet with the properties.
    void DrawMeshInstanced(int32_t meshID, int32_t subMesh, int32_t materialID, int32_t passIndex,
        const Matrix4x4f* matrices, int32_t count, const ShaderPropertySheet* properties);
    void DrawMeshInstancedIndirect(int32_t meshID, int32_t subMesh, int32_t materialID, int32_t passIndex,
        uint32_t argumentsBuffer, uint32_t argumentsOffset, const ShaderPropertySheet* properties);
    void DrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int32_t passIndex, int32_t topology,
        int32_t vertexCount, int32_t instanceCount, const ShaderPropertySheet* properties = nullptr);
    // The draw's arguments come from a buffer (a handle) at the byte offset.
    void DrawProceduralIndirect(const Matrix4x4f& matrix, int32_t materialID, int32_t passIndex, int32_t topology,
        uint32_t argumentsBuffer, uint32_t argumentsOffset, const ShaderPropertySheet* properties = nullptr);
    // A null index buffer draws indexCount vertices without indices.
    void DrawProceduralIndexed(ComputeBuffer* indexBuffer, const Matrix4x4f& matrix, int32_t materialID,
        int32_t passIndex, int32_t topology, int32_t indexCount, int32_t instanceCount,
        const ShaderPropertySheet* properties = nullptr);
    void DrawProceduralIndexedIndirect(ComputeBuffer* indexBuffer, const Matrix4x4f& matrix, int32_t materialID,
        int32_t passIndex, int32_t topology, uint32_t argumentsBuffer, uint32_t argumentsOffset,
        const ShaderPropertySheet* properties = nullptr);
    // Colour targets (1 to 8) and a depth target; load action 2 and store action 3 mean don't care.
    struct TargetActions
    {
        uint8_t colorLoad[8] = {};
        uint8_t colorStore[8] = {};
        uint8_t depthLoad = 0;
        uint8_t depthStore = 0;
    };
    void SetRenderTargets(const RenderTargetIdentifier* colors, int32_t colorCount, const RenderTargetIdentifier& depth,
        int mipLevel, int cubeFace, int depthSlice, const TargetActions& actions);
    void SetRandomWriteTarget(int32_t slot, const RenderTargetIdentifier& target);
    void SetRandomWriteTarget(int32_t slot, ComputeBuffer* buffer, bool preserveCounter);
    // Mode 1 whole texture, 2 one element, 3 one element and mip, 4 a region.
    struct CopyRegion
    {
        int32_t sourceElement = 0, sourceMip = 0, sourceX = 0, sourceY = 0, width = 0, height = 0;
        int32_t destinationElement = 0, destinationMip = 0, destinationX = 0, destinationY = 0;
    };
    void CopyTexture(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
        const CopyRegion& region, int32_t mode);
    void ConvertTexture(int32_t sourceID, int32_t sourceElement, int32_t destinationID, int32_t destinationElement);
    // Compute: the shader by instance ID; a value as its bytes; buffers by handle.
    void SetComputeParam(int32_t computeShaderID, int32_t nameID, const void* data, int32_t byteCount);
    void SetComputeTextureParam(int32_t computeShaderID, int32_t kernel, int32_t nameID,
        const RenderTargetIdentifier& texture, int32_t mipLevel);
    void SetComputeBufferParam(int32_t computeShaderID, int32_t kernel, int32_t nameID, uint32_t bufferHandle);
    void DispatchCompute(int32_t computeShaderID, int32_t kernel, int32_t x, int32_t y, int32_t z);
    void DispatchComputeIndirect(int32_t computeShaderID, int32_t kernel, uint32_t argumentsBuffer,
        uint32_t argumentsOffset);
    void CopyCounterValue(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);
    void SetSinglePassStereo(int32_t mode);
    void DrawOcclusionMesh(const RectInt& rect);
    // A depth render texture's comparison mode; the run puts mode 0 and the filter mode back.
    void SetShadowSamplingMode(const RenderTargetIdentifier& shadowmap, int32_t mode);
    void IssuePluginEvent(GfxPluginEventCallback callback, int32_t eventID);
    void IssuePluginEventAndData(GfxPluginEventCallback callback, int32_t eventID, void* data);
    void IssuePluginCustomBlit(GfxPluginEventCallback callback, uint32_t command, const RenderTargetIdentifier& source,
        const RenderTargetIdentifier& destination, uint32_t argument0, uint32_t argument1);
    void IssuePluginTextureUpdate(GfxPluginEventCallback callback, uint32_t textureID, uint32_t userData,
        uint8_t layoutVersion);
    // The buffer keeps a reference on the fence until it is cleared.
    void CreateGPUFence(GPUFence* fence, uint32_t valueA, uint32_t valueB);
    void WaitOnGPUFence(GPUFence* fence, int32_t stage);
    void SetGlobalConstantBuffer(uint32_t bufferHandle, int32_t nameID, int32_t offset, int32_t size);
    // Readbacks call the delegate (held by the buffer until it is cleared) with the request, at once
    // when the request is refused.
    void RequestAsyncReadback(ComputeBuffer* buffer, int32_t size, int32_t offset, ScriptingObjectPtr callback);
    void RequestAsyncReadback(Texture* texture, int32_t mipIndex, int32_t x, int32_t width, int32_t y, int32_t height,
        int32_t z, int32_t depth, int32_t destinationFormat, ScriptingObjectPtr callback);
    // The delegate of a readback command; null outside the table or when it holds none.
    ScriptingObjectPtr GetReadbackCallback(int32_t index) const;
    size_t GetReadbackCallbackCount() const { return m_ReadbackCallbacks.size(); }
    const dynamic_array<GPUFence*>& GetFences() const { return m_Fences; }
    void SetRenderTarget(const RenderTargetIdentifier& target, int mipLevel = 0, int cubeFace = -1, int depthSlice = 0);
    void SetViewport(const RectInt& rect);
    void EnableScissor(const RectInt& rect);
    void DisableScissor();
    // Draws the source into the destination, through the material's pass when a material is given
    // (0: the built-in copy, with the scale, offset and source slice).
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, int32_t materialID,
        int32_t passIndex, const Vector2f& scale, const Vector2f& offset, int32_t sourceSlice,
        int32_t destinationSlice);
    void ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil);
    void GetTemporaryRT(int32_t nameID, const RenderTextureDesc& desc, int32_t filterMode, bool stereoUsage = false);
    void ReleaseTemporaryRT(int32_t nameID);
    void SetGlobalFloat(int32_t nameID, float value);
    void SetGlobalVector(int32_t nameID, const Vector4f& value);
    void SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value);
    // A texture (instance ID) as it is, or a render-target reference resolved at execution.
    void SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& texture);
    void SetGlobalBuffer(int32_t nameID, uint32_t bufferHandle);
    void SetGlobalFloatArray(int32_t nameID, const float* values, int32_t count);
    void SetGlobalVectorArray(int32_t nameID, const Vector4f* values, int32_t count);
    void SetGlobalMatrixArray(int32_t nameID, const Matrix4x4f* values, int32_t count);
    void SetShaderKeyword(int32_t keywordIndex, bool enable);
    void SetViewProjectionMatrices(const Matrix4x4f& projection, const Matrix4x4f& view, bool setProjection,
        bool setView);
    void SetGlobalDepthBias(float bias, float slopeBias);
    void ClearRandomWriteTargets();
    void BeginSample(const void* sampler);
    void EndSample(const void* sampler);
    void SetInvertCulling(bool invert);
    // Render textures by instance ID; a target of 0 resolves in place.
    void GenerateMips(int32_t renderTextureID);
    void ResolveAntiAliasedSurface(int32_t renderTextureID, int32_t targetID);
    void IncrementUpdateCount(const RenderTargetIdentifier& texture);

    // Appends a type word whose record is the given bytes at the given alignment (4 or 8).
    void AppendCommand(uint32_t type, const void* record, size_t size, size_t alignment);

    // Runs the buffer: flags kRenderCommandExecuteNoRestore, a caller's temporary list or null (kept
    // alive past the run), the queue type, a texture standing for built-in type 2 or null.
    struct TempRT
    {
        int32_t nameID;
        RenderTexture* texture;
    };
    void Execute(ShaderPassContext& context, RenderNodeQueue* queue, uint32_t flags, dynamic_array<TempRT>* temporaries,
        int32_t queueType, RenderTexture* cameraTargetOverride);

private:
    int32_t AddTexture(int32_t instanceID);
    int32_t AddRenderTexture(int32_t instanceID);
    int32_t AddMaterial(int32_t instanceID);
    RenderTargetReference MakeReference(const RenderTargetIdentifier& target, bool textureTable);
    int32_t AddDrawRequest(int32_t rendererID, int32_t meshID, int32_t materialIndex, uint8_t flags);
    // -1 for no properties.
    int32_t AddPropertySheet(const ShaderPropertySheet* properties);
    int32_t AddSheet(SharedPropertySheet* sheet);
    void ReleasePropertySheets();
    void AddFence(GPUFence* fence);
    void ReleaseFences();
    int32_t AddReadbackCallback(ScriptingObjectPtr callback);
    void ReleaseReadbackCallbacks();
    void AppendArray(uint32_t type, int32_t nameID, const float* values, int32_t count, int32_t floatsEach);

    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
    GrowableBuffer m_Stream;
    dynamic_array<int32_t> m_Textures;
    dynamic_array<int32_t> m_RenderTextures;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<RenderCommandDrawRequest> m_DrawRequests;
    dynamic_array<SharedPropertySheet*> m_PropertySheets;   // one reference each
    dynamic_array<GPUFence*> m_Fences;                      // one reference each
    dynamic_array<ScriptingGCHandle*> m_ReadbackCallbacks;  // strong holders
    bool m_Cleared;
    core::string m_Name;
    int32_t m_QueueType;
    int32_t m_ExecutionFlags;
    int32_t m_FlagWord;
};

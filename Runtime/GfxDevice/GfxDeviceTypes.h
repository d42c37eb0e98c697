// Numbers and small records shared by the graphics device interface and its callers. Records
// owned by other parts of the device layer are only declared here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Device type numbers.
enum GfxDeviceRenderer : int32_t
{
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererPSVita = 12,
    kGfxRendererPS4 = 13,
    kGfxRendererXboxOne = 14,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRendererVulkan = 21,
    kGfxRendererSwitch = 22,
    kGfxRendererXboxOneD3D12 = 23,
    kGfxRendererTypeCount = 24,
};

// How rendering code reaches the device.
enum GfxThreadingMode : int32_t
{
    kGfxThreadingModeDirect = 0,             // the main thread drives the real device
    kGfxThreadingModeNonThreadedClient = 1,  // a recording client calls the real device on the calling thread
    kGfxThreadingModeThreaded = 2,           // a recording client feeds a render thread
    kGfxThreadingModeLegacyJobs = 3,
    kGfxThreadingModeNativeJobs = 4,
    kGfxThreadingModeJobsDirect = 5,  // created like direct
};

// The point of the frame at which the main thread waits for the device's jobs.
enum GfxJobsSyncPoint : int32_t
{
    kGfxJobsSyncEndOfFrame = 0,
    kGfxJobsSyncAfterScriptUpdate = 1,
    kGfxJobsSyncAfterScriptLateUpdate = 2,
    kGfxJobsSyncWaitForPresent = 3,
    kGfxJobsSyncAlways = 4,  // a caller passing this waits whatever the setting
};

enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearDepthStencil = kGfxClearDepth | kGfxClearStencil,
    kGfxClearAll = kGfxClearColor | kGfxClearDepthStencil,
};

// Shader stages, in the order of a pass's stage table (entry 0 holds no stage).
enum ShaderType : int32_t
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6,
};

// One texture binding of a prepared values block: the parameter's index (the texture unit), its
// sampler index, bit 0 of the flags for a multisampled parameter, and the texture last.
struct GfxTextureParam
{
    int32_t index;
    int32_t samplerIndex;
    uint32_t flags;
    uint32_t textureID;
};
static_assert(sizeof(GfxTextureParam) == 16, "a texture binding is 16 bytes");

// One sampler entry of a prepared values block: a 64-bit word kept as two halves, since the
// block is only 4-aligned.
struct GfxSamplerParam
{
    uint32_t low;
    uint32_t high;
};

// Stereo eyes: 0 left, 1 right, 2 both (the single set).
enum StereoscopicEye : int32_t
{
    kStereoscopicEyeLeft = 0,
    kStereoscopicEyeRight = 1,
    kStereoscopicEyeBoth = 2,
};

// Bit 2 of the transform's type flags: the world matrix mirrors (odd negative scale).
enum : uint32_t
{
    kOddNegativeScaleTransform = 1u << 2,
};

// Bits of the device's matrix change flags.
enum GfxMatrixChangeFlags : uint32_t
{
    kGfxViewMatrixChanged = 1,
    kGfxProjectionMatrixChanged = 2,
};

// Texture ids name textures before any native object exists.
typedef uint32_t TextureID;

// Buffers, surfaces, state objects, programs and their descriptions.
class GfxBuffer;
struct GfxBufferDesc;
struct GfxBufferRange;
struct RenderSurfaceBase;
struct GfxRenderTargetSetup;
struct RenderPassSetup;
struct GfxBlendState;
struct GfxDepthState;
struct GfxStencilState;
struct GfxRasterState;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;
struct GfxTextureParams;
class ShaderPropertySheet;
class GpuProgram;
class GpuProgramParameters;
struct GpuProgramCreateRecord;
class VertexDeclaration;
struct VertexChannelsInfo;
struct DrawBuffersRange;
struct DynamicGeometryChunk;
struct DynamicVBOChunkHandle;
struct AsyncGeometryJob;
struct DynamicBatchSetup;
struct SharedMeshData;
struct SharedTextureData;
class ThreadSharedObject;
struct GPUSkinningInfo;
struct BlendShapeInfo;
struct SkinJobData;
struct GfxAsyncReadbackData;
struct AsyncReadbackDesc;
struct TextureUploadInfo;
struct TextureUploadJob;
struct AsyncTextureCopyHandle;
struct TextureUploadData;
struct ImageReference;
struct ComputeProgram;
struct ComputeProgramReflection;
struct ComputeBufferBindings;
struct ComputeTextureBindings;
struct RenderTextureUpdateParams;
struct RenderJob;
// The frame whose completion on the GPU a fence stands for: SetFrameFenceBase fills it where the
// device's work runs, the fence's holder polls it on its own thread.
struct GfxFrameFence
{
    std::atomic<uint64_t> value{0};
};
struct GPUFence;
struct StreamingTextureUpload;
// What UploadTextureStreamingData hands to the device's streaming uploader: the first of the
// uploads (the count travels beside it). Recorded as an 8-byte record.
struct StreamingTextureUploadRequest
{
    StreamingTextureUpload* uploads = nullptr;
};
struct AsyncUploadCommand;
// An upload queued with the asynchronous upload manager: complete once the command's version has
// moved past the one recorded here (the record may meanwhile serve another upload).
struct AsyncUploadHandle
{
    AsyncUploadCommand* command = nullptr;
    uint32_t version = 0;

    bool IsValid() const { return command != nullptr; }
};
// The quality level's ring-buffer settings, passed in with every time-sliced update.
struct AsyncUploadSettings
{
    int32_t bufferSizeMB = 16;
    bool persistentBuffer = true;
};
struct ProfilerMarkerData;
class ProfilerMarker;

// A render surface: a pointer to the device's surface record, empty when null.
struct RenderSurfaceHandle
{
    RenderSurfaceBase* object = nullptr;

    RenderSurfaceHandle() = default;
    explicit RenderSurfaceHandle(RenderSurfaceBase* surface) : object(surface) {}
    bool IsValid() const { return object != nullptr; }
    void Reset() { object = nullptr; }
};

// Constant buffers are named by a 64-bit key.
typedef uint64_t ConstantBufferHandle;
// The most compute constant buffers one call makes, frees or binds.
constexpr int kMaxComputeConstantBuffers = 16;

// A callback registered with the device, called twice per frame (phase 0, then 1).
class GfxDevice;
typedef void (*GfxDeviceFrameCallback)(GfxDevice& device, int phase);
// A native plug-in callback run between BeforePluginRender and AfterPluginRender.
typedef void (*GfxPluginCallback)(void* data);
typedef void (*GfxPluginEventCallback)(int eventId, void* data);
// A native plug-in's render-event function.
typedef void (*GfxPluginRenderEventCallback)(int eventId);

// Values of the real device's stereo support that travel as they are (SetStereoParamBlock,
// SetStereoSetup).
struct GfxStereoParamBlock
{
    float values[2][4];
};
static_assert(sizeof(GfxStereoParamBlock) == 32, "a stereo parameter block is 32 bytes");
struct GfxStereoSetup
{
    int32_t valueA;
    int32_t valueB;
    int32_t valueC;
    void* pointer;
};
static_assert(sizeof(GfxStereoSetup) == 24, "a stereo set-up is 24 bytes");

// An object whose own operation a device runs for its caller (GfxDevice::InvokeObjectOperation):
// the first virtual method after the destructor, given the call's two values; its answer is the call's.
class GfxDeviceObject
{
public:
    virtual ~GfxDeviceObject() = default;
    virtual void* Invoke(void* valueA, void* valueB) = 0;
};

// The size of the batch record DrawBatchedInstances draws (the threaded client copies it whole).
constexpr size_t kGfxBatchRecordSize = 80;

// A draw of the device's last released dynamic-VBO chunk; the two values travel unchanged.
struct DynamicPrimitivesDraw
{
    int32_t valueA;
    VertexDeclaration* declaration;
    int32_t valueB;
};
static_assert(sizeof(DynamicPrimitivesDraw) == 24, "a dynamic primitives draw is 24 bytes");
// A callback handed to the device together with the device, run on the thread that owns it.
typedef void (*GfxDeviceCallback)(GfxDevice& device, int phase);

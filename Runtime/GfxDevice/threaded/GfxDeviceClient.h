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
#include "Runtime/GfxDevice/GraphicsCaps.h"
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

// The client's declaration of a command, by kind.
#define GFX_CLIENT_DECLARE_Record(ret, name, params) ret name params override;
#define GFX_CLIENT_DECLARE_RecordSubmit(ret, name, params) ret name params override;
#define GFX_CLIENT_DECLARE_RecordBase(ret, name, params) ret name params override;
#define GFX_CLIENT_DECLARE_RecordThreaded(ret, name, params) ret name params override;
#define GFX_CLIENT_DECLARE_Replay(ret, name, params) ret name params override;
#define GFX_CLIENT_DECLARE_Direct(ret, name, params) ret name params override;
#define GFX_CLIENT_DECLARE_Custom(ret, name, params) ret name params override;
#define GFX_CLIENT_DECLARE_Inherit(ret, name, params)
#define GFX_CLIENT_DECLARE_Stream(ret, name, params)
#define GFX_CLIENT_DECLARE(id, name, payload, family, kind, base, ret, params, args) \
    GFX_CLIENT_DECLARE_##kind(ret, name, params)

// The methods beyond the commands that the client overrides, declared from the lists
// (GfxDeviceOverrides.h). Recorded, or answered on the client:
#define GFX_OVERRIDE_CLIENT_InvokeDeviceCallback GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_ScaleRenderSurface GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_PresentFrameWithParam GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_HasCPUFencePassed GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_WaitOnCPUFence GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_AllocateConstantBufferScratch GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_ForgetActiveRenderTargetContents GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_ForgetRenderSurfaceContents GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_ResetActiveSurfaceFlags GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_GetActiveRenderTargetWidth GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_GetActiveRenderTargetHeight GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_CreateRenderSurfaceWrapper GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_InitRenderSurfaceWrapper GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_DestroyRenderSurfaceWrapper GFX_OVERRIDE
// Random-write targets count only on a device that has them.
#define GFX_OVERRIDE_CLIENT_HasRandomWriteTargets \
    GFX_OVERRIDE_INLINE({ return m_RandomWriteTargets && GetGraphicsCaps().maxRandomWriteTargets > 0; })
#define GFX_OVERRIDE_CLIENT_GetDeviceGeneration GFX_OVERRIDE_INLINE({ return static_cast<int>(m_DeviceGeneration); })
#define GFX_OVERRIDE_CLIENT_GetDynamicVBO GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_ScheduleGeometryJobs GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_SyncAsyncJobCount GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_SetGlobalStencilRefBits GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_CopyDeviceStateFrom GFX_OVERRIDE
// Plug-in brackets: nothing on the client.
#define GFX_OVERRIDE_CLIENT_BeforePluginRender GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_AfterPluginRender GFX_OVERRIDE
// Reached on the real device (the render thread lets go of it for the call when it owns it;
// compute texture bindings are the real device's own records):
#define GFX_OVERRIDE_CLIENT_QueryGraphicsCapsFlag GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_QueryDeviceFlag GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_QueryDeviceOption GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_QueryDeviceLimit GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_GetDeviceValue GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_GetDefaultFrameSyncPoint GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_InvokeObjectOperation GFX_OVERRIDE
// The real device's own transient buffer, staged on the client as CreateBuffer's are.
#define GFX_OVERRIDE_CLIENT_CreateTransientBuffer GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_GetVertexDeclaration GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_GetNativeDevicePointer GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_GetNativeTexturePointer GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_GetNativeBufferPointer GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_IsValidState GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_IsContextCurrent GFX_OVERRIDE
#define GFX_OVERRIDE_CLIENT_BindRenderSurfaceTextureID GFX_OVERRIDE
// Recorded as the surface-flags operation, which the render thread hands the real device.
#define GFX_OVERRIDE_CLIENT_SetRenderSurfaceFlags \
    GFX_OVERRIDE_INLINE({ SurfaceOperation141(surface, static_cast<int>(flags)); })
#define GFX_OVERRIDE_CLIENT_SetComputeTextures GFX_OVERRIDE
// A whole-buffer write begun here is the real device's own: the caller ends it there too, since
// the client's EndBufferWrite finds nothing staged for it.
#define GFX_OVERRIDE_CLIENT_BeginBufferWriteWhole GFX_OVERRIDE
#define GFX_OVERRIDE_SELECTION(name) GFX_OVERRIDE_CLIENT_##name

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

    // Every command of the device's list that has a device method, but those the client inherits
    // (GfxDeviceCommands.h): the kinds Record, RecordSubmit, RecordBase, RecordThreaded and Direct are defined from the list
    // (GfxDeviceClientCommands.cpp), Replay and Custom by hand (GfxDeviceClient*.cpp).
    GFX_DEVICE_COMMANDS(GFX_CLIENT_DECLARE)
    // The pure methods that are not commands (GfxDeviceMethods.h) and those named above, answered on
    // the client or reached on the real device.
    GFX_DEVICE_METHOD_OVERRIDES()

    void AttachRealDevice(GfxDevice* realDevice);
    // Ends threaded operation for good: the render thread stops and the calling thread drives the
    // real device from then on.
    void StopWorkerThread();
    // Appends a data block after a command's fixed payload.
    void WriteDataBlock(const void* data, size_t size, bool byReference);

    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serializing; }
    ThreadedStreamBuffer* GetMainStream() const { return m_MainStream; }
    ThreadedStreamBuffer* GetCurrentStream() const { return m_CurrentStream; }
    // Publishes the commands written so far and wakes the render thread.
    void PublishCommands();

    // Display lists: commands recorded between the two calls go into a list of their own instead
    // of reaching the render thread. EndRecording executes the list once; a recording holding an
    // operation that may run only once (uploads, copies, names) is not kept: out is null and the
    // answer false. Recordings do not nest.
    bool BeginRecording();
    bool EndRecording(GfxDisplayList** outList, const ShaderPropertySheet* sheet);
    int32_t GetRecordingLevel() const { return m_RecordingLevel; }
    // The context of the recording open now (null at level 0); the stage-value writer adds patches.
    DisplayListRecordingContext* GetRecordingContext() const;
    // Marks the open recording as one that must run once and not be kept.
    void MarkRecordingOneShot();
    // Records a call of the list with the patch values taken from the sheet, or runs it at once.
    void CallDisplayList(ThreadedDisplayList& list, const ShaderPropertySheet* sheet);
    void CopyRecordingState(const bool* stageFlags);
    uint32_t GetRecordedStencilRefBits() const { return m_StencilRefBits; }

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
    // Points the back-buffer records at the real device's back buffers (on the thread that runs it).
    void RepointBackBuffers(GfxDevice& realDevice);

    // Moves the last issued and the passed CPU fence to one value, after the render thread has run
    // every recorded command (tests of the counters' wrap).
    void RestartCPUFencesAt(uint32_t lastFence);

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
    // The frame's wait-for-present sync point, then the wait for the present still pending.
    void WaitForPresent();
    void DestroyRecordingState();
    // Drops the references of the shared objects the render thread handed back.
    void ReleaseHandedBackObjects();
    // Texture copies go to the stream whenever the client is threaded, even while it holds the device.
    bool RecordsCopies() const { return m_Threaded || m_Serializing; }
    void SetSurfaceLoadState(const RenderSurfaceBase* surface, int32_t state);
    // A surface about to be freed stops being a target: the back buffer takes its place.
    void LeaveFreedTarget(const RenderSurfaceBase* surface);
    void StepRenderPass(bool end);
    // A zeroed client surface record with the creation defaults, and its release.
    // Surface records live under the graphics-thread label; the wrappers of real surfaces under the
    // graphics-device label.
    ClientDeviceRenderSurface* NewClientSurface(bool isColor, MemLabelId label = kMemGfxThread);
    static void FreeClientSurface(RenderSurfaceBase* surface, MemLabelId label = kMemGfxThread);
    // The real device's record behind a surface the engine was handed.
    RenderSurfaceBase* RealSurface(const RenderSurfaceBase* surface) const;
    RenderSurfaceHandle RealHandle(RenderSurfaceHandle surface) const
    {
        return RenderSurfaceHandle(RealSurface(surface.object));
    }
    bool CreateSurfaceResource(RenderSurfaceBase* surface, uint32_t flags, bool isColor);
    // Writes a recorded buffer draw's arrays (ClientDrawArraysSize); missing vertex buffers are
    // written as null.
    void WriteDrawArrays(GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount);
    // Device jobs are recorded for the render thread only into the main stream; the handles of those
    // recorded are marked until the frame's handles are synced.
    bool RecordsDeviceJobs() const;
    void MarkRenderThreadJob(int32_t handle);
    bool IsRenderThreadJob(int32_t handle) const;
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
    dynamic_array<uint8_t> m_RenderThreadJobs;  // by geometry-job handle: 1 when the render thread runs it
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
};
#undef GFX_OVERRIDE_SELECTION

#undef GFX_CLIENT_DECLARE
#undef GFX_CLIENT_DECLARE_Stream
#undef GFX_CLIENT_DECLARE_Inherit
#undef GFX_CLIENT_DECLARE_Custom
#undef GFX_CLIENT_DECLARE_Direct
#undef GFX_CLIENT_DECLARE_Replay
#undef GFX_CLIENT_DECLARE_RecordThreaded
#undef GFX_CLIENT_DECLARE_RecordBase
#undef GFX_CLIENT_DECLARE_RecordSubmit
#undef GFX_CLIENT_DECLARE_Record

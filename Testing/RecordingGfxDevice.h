// Test support: a graphics device (renderer type 4, "Null") that draws nothing and records the
// operations it receives, so that tests can check what rendering code asked of the device. It keeps
// the state it is told (viewport, scissor, switches), and its buffers hold real memory.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/Mutex.h"

// The methods the device overrides beyond the pure ones, declared from the lists (GfxDeviceOverrides.h).
#define GFX_OVERRIDE_RECORDING_InvalidateState GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_GetSRGBWrite GFX_OVERRIDE_INLINE({ return m_SRGBWrite; })
#define GFX_OVERRIDE_RECORDING_GetWireframe GFX_OVERRIDE_INLINE({ return m_Wireframe; })
#define GFX_OVERRIDE_RECORDING_GetViewport GFX_OVERRIDE_INLINE({ return m_Viewport; })
#define GFX_OVERRIDE_RECORDING_IsScissorEnabled GFX_OVERRIDE_INLINE({ return m_ScissorEnabled; })
#define GFX_OVERRIDE_RECORDING_GetScissorRect GFX_OVERRIDE_INLINE({ return m_ScissorRect; })
#define GFX_OVERRIDE_RECORDING_SetShadersMainThread GFX_OVERRIDE
// The stereo state a frame switches, recorded after the base has stored it.
#define GFX_OVERRIDE_RECORDING_SetSinglePassStereo GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_SetStereoActiveEye GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_SetStereoViewport GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_SelectStereoBackBuffer GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_StereoEyeEnded GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_SyncAsyncJobCount GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_SyncAllAsyncJobs GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_GetActiveRenderDepthSurface GFX_OVERRIDE_ZERO
#define GFX_OVERRIDE_RECORDING_GetActiveRenderTargetCount GFX_OVERRIDE_ZERO
#define GFX_OVERRIDE_RECORDING_AsyncTextureCreateSupported GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_AsyncTextureCreate GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_AsyncTextureCopyBegin GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_AsyncTextureCopy GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_AsyncTextureCopyEnd GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_AsyncTextureFinish GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_IsDeviceReady GFX_OVERRIDE_INLINE({ return true; })
#define GFX_OVERRIDE_RECORDING_InsertCPUFence GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_WaitOnCPUFence GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_CreateAsyncReadbackData GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_DeleteAsyncReadbackData GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_SubmitAsyncReadback GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_UpdateAsyncReadback GFX_OVERRIDE
// Compute: programs are tokens, constant buffers are numbered from 1, buffer data is real.
#define GFX_OVERRIDE_RECORDING_CreateComputeProgram GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_DestroyComputeProgram GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_CreateComputeConstantBuffers GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_DestroyComputeConstantBuffers GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_SetComputeConstantBuffers GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_SetComputeProgram GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_SetComputeResources GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_SetComputeUniform GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_DispatchComputeProgram GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_DispatchComputeProgramIndirect GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_SetComputeBufferData GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_GetComputeBufferData GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_SetComputeBufferCounterValue GFX_OVERRIDE
#define GFX_OVERRIDE_RECORDING_CopyComputeBufferCount GFX_OVERRIDE
#define GFX_OVERRIDE_SELECTION(name) GFX_OVERRIDE_RECORDING_##name

class RecordingGfxDevice : public GfxThreadableDevice
{
public:
    // The device's own memory label, which the base class's allocations take.
    explicit RecordingGfxDevice(MemLabelId label = kMemGfxDevice);
    ~RecordingGfxDevice() override;

    // Every recorded call, "Name" or "Name(arguments)", in order.
    std::vector<std::string> Calls() const;
    // Recorded calls whose name (the text before any parenthesis) is the given one.
    size_t CountOf(const std::string& name) const;
    bool Contains(const std::string& call) const;
    void ClearCalls();

    // Set to true when the device is destroyed.
    void SetDestroyedFlag(bool* flag) { m_DestroyedFlag = flag; }
    // The fences InsertCPUFence hands out count up from this value (0: none, as a direct device).
    void SetNextCPUFence(uint32_t fence) { m_NextCPUFence = fence; }
    // Finishes every submitted readback: its destination bytes are set to `fill` when the status is
    // 0 (done), and the status is stored. A poll with wait finishes its own readback the same way.
    void CompleteAsyncReadbacks(int32_t status = 0, uint8_t fill = 0xA5);
    size_t PendingAsyncReadbackCount() const;

    // Every pure method of the device and those named above.
    GFX_DEVICE_OVERRIDES()

    bool GetOddNegativeScale() const { return m_OddNegativeScale; }
    // Every render-target setup SetRenderTargets was given, in order.
    std::vector<GfxRenderTargetSetup> TargetSetups() const;
    // Creation off the device thread: answers no until told otherwise. A created texture is a token
    // holding its texture ID; copy handles are real and counted until ended.
    void SetAsyncTextureCreation(bool supported, bool separateCopy);
    size_t OpenTextureCopyCount() const;
    // The constant-buffer bytes of the last SetComputeConstantBuffers (the whole block).
    const std::vector<uint8_t>& LastComputeConstants() const { return m_LastComputeConstants; }

protected:
    void Record(std::string call);

private:
    mutable Mutex m_Mutex;
    std::vector<std::string> m_Calls;
    std::vector<GfxRenderTargetSetup> m_TargetSetups;
    std::vector<uint8_t> m_LastComputeConstants;
    uint32_t m_NextComputeProgram = 0;
    ConstantBufferHandle m_NextConstantBuffer = 0;
    struct PendingReadback
    {
        GfxAsyncReadbackData* data;
        AsyncReadbackDesc desc;
    };
    std::vector<PendingReadback> m_PendingReadbacks;
    void FinishReadback(const PendingReadback& pending, int32_t status, uint8_t fill);
    bool m_AsyncTextureCreation = false;
    bool m_AsyncTextureSeparateCopy = false;
    std::deque<TextureID> m_AsyncTextures;
    size_t m_OpenTextureCopies = 0;
    bool* m_DestroyedFlag;
    uint32_t m_NextCPUFence;
    bool m_SRGBWrite;
    bool m_Wireframe;
    bool m_OddNegativeScale;
    bool m_ScissorEnabled;
    bool m_ActiveStages[kShaderTypeCount];
    RectInt m_Viewport;
    RectInt m_ScissorRect;
};
#undef GFX_OVERRIDE_SELECTION

// Installs a new recording device as both device globals, and destroys it through the globals.
class ScopedRecordingGfxDevice
{
public:
    ScopedRecordingGfxDevice();
    ~ScopedRecordingGfxDevice();
    ScopedRecordingGfxDevice(const ScopedRecordingGfxDevice&) = delete;
    ScopedRecordingGfxDevice& operator=(const ScopedRecordingGfxDevice&) = delete;

    RecordingGfxDevice& Device() { return *m_Device; }
    RecordingGfxDevice* operator->() { return m_Device; }

private:
    RecordingGfxDevice* m_Device;
};

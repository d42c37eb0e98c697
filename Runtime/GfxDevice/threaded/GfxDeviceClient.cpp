/*
 * Records device calls into a command stream for the render thread, or forwards them to the real
 * device. m_Serializing picks the route in most methods; m_Threaded tells whether the client works
 * with a render thread at all, and stays true while BindToCurrentThread lends the device to the
 * calling thread. Many setters also keep a copy on the client, from which getters answer without
 * waiting. Commands run in the order they were written, so an item added here needs its match in
 * the worker's reader. Calls that need an answer publish the stream first and then wait.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientDirect.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceState.h"
#include "Runtime/GfxDevice/threaded/GfxCommandArgs.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxCreateGpuProgramQueue.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PlatformTime.h"

using namespace gfxstream;

namespace
{
    const ProfilerMarker s_WaitForPresentMarker(kProfilerRender, "Gfx.WaitForPresentOnGfxThread");
}

// Borrows the real device for the lifetime of the scope, so that a call which needs an immediate
// answer can be made on the calling thread.
GfxDeviceClient::DirectScope::DirectScope(GfxDeviceClient& client) : m_Client(client)
{
    // Remembered so that the destructor undoes only what this scope did. A nested scope finds
    // m_Serializing already false, takes nothing, and leaves the outer binding in place.
    m_Taken = client.m_Threaded && client.m_Serializing && client.m_AccessDepth == 0;
    if (m_Taken)
        client.BindToCurrentThread();
}

GfxDeviceClient::DirectScope::~DirectScope()
{
    if (m_Taken)
        m_Client.UnbindFromCurrentThread();
}

GfxDeviceClient::GfxDeviceClient(MemLabelId label, uint32_t clientFlags, int32_t mainStreamSize,
    GfxDeviceWorker* worker)
    : GfxDevice(label)
    , m_Worker(worker)
    , m_RealDevice(nullptr)
    , m_Declarations(*this)
    , m_MainStream(nullptr)
    , m_CurrentStream(nullptr)
    , m_ActiveStages()
    , m_StageValues(label)
    , m_ThreadedVBO(nullptr)
    , m_RenderThreadJobs(label)
    , m_Viewport()
    , m_ScissorRect()
    , m_ScissorEnabled(-1)
    , m_ActiveColors()
    , m_ActiveDepth(nullptr)
    , m_ActiveColorCount(1)
    , m_RandomWriteTargets(false)
    , m_AccessDepth(0)
    , m_DeviceGeneration(0)
    , m_Wireframe(false)
    , m_SRGBWrite(false)
    , m_NextCPUFence(0)
    , m_PresentCount(0)
    , m_PresentPending(false)
    , m_RecordingLevel(0)
    , m_RecordingStream(nullptr)
    , m_RecordingContext(nullptr)
    , m_SavedStages()
    , m_StencilRefBits(0)
{
    // Both flags start equal. Lending the device to the calling thread later clears m_Serializing
    // alone; m_Threaded is cleared when the render thread has been stopped.
    m_Threaded = m_Serializing = GetGfxThreadingMode() != kGfxThreadingModeNonThreadedClient;
    // The base setters run on the client only keep its copy: the real device gets the calls.
    m_StereoSupport.SetMirrorOnly(true);
    m_ExternalWorker = (clientFlags & kClientFlagExternalWorker) != 0;
    if (m_Threaded)
    {
        m_MainStream = LUDEX_NEW(GfxCommandStream, kMemGfxThread)(ThreadedStreamBuffer::kModeThreaded, mainStreamSize,
            label);
        if (!m_ExternalWorker)
            m_MainStream->SetWriterBlockCallback(&GfxDeviceWorker::MainThreadStreamWaitHook);
    }
    // Commands go to the current stream, which is the main one except while a display list is
    // recorded. Without a render thread both pointers are null.
    m_CurrentStream = m_MainStream;
    // The client answers the matrix getters itself: they start at identity, not zero.
    ResetTransformMatrices();
    // Also without the render thread: a display list recorded then keeps its dynamic geometry.
    m_ThreadedVBO = LUDEX_NEW(ThreadedDynamicVBO, kMemGfxThread)(*this);
    // A worker is made in both modes, with a null stream when there is no render thread. Ownership
    // follows the external flag alone: without it the destructor deletes the worker, even one that
    // was passed in.
    if (m_Worker == nullptr)
        m_Worker = LUDEX_NEW(GfxDeviceWorker, kMemGfxThread)(m_MainStream);
    // The client hands out surface records of its own, with or without a render thread; the back
    // buffer's are made now and point at the real device's once it is attached.
    m_BackBufferColor = NewClientSurface(true);
    m_BackBufferDepth = NewClientSurface(false);
    m_BackBufferColor->isBackBuffer = m_BackBufferDepth->isBackBuffer = 1;
}

// Tears down in order of dependence: the render thread quits, the objects it handed back are
// released, dynamic buffers are freed, and the worker is deleted before the stream it was given.
GfxDeviceClient::~GfxDeviceClient()
{
    // A recording may still be open; the quit command has to go to the stream the worker reads.
    m_CurrentStream = m_MainStream;
    if (m_Threaded && !m_ExternalWorker && m_RealDevice != nullptr)
    {
        BeginCommand(kGfxCmd_Quit);
        // A thread that was never started cannot reply, so in that case the command is published
        // without a wait.
        if (m_Worker->IsThreadStarted())
            WaitForWorker();
        else
            PublishCommands();
        // The render thread has quit: released objects reach the real device directly.
        m_Threaded = m_Serializing = false;
        ReleaseHandedBackObjects();
    }
    // Frame buffers handed out through the client, once the real device is the calling thread's.
    if (!m_Threaded && m_RealDevice != nullptr)
        ReleaseDynamicBuffers(*this);
    DestroyRecordingState();
    if (m_ThreadedVBO != nullptr)
        LUDEX_DELETE(m_ThreadedVBO, kMemGfxThread);
    m_ThreadedVBO = nullptr;
    if (!m_ExternalWorker)
        LUDEX_DELETE(m_Worker, kMemGfxThread);
    m_Worker = nullptr;
    if (m_MainStream != nullptr)
        LUDEX_DELETE(m_MainStream, kMemGfxThread);
    m_MainStream = m_CurrentStream = nullptr;
    // The real device is gone with the worker; its surfaces with it.
    FreeClientSurface(m_BackBufferColor);
    FreeClientSurface(m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
}

// Takes over the device's renderer type, setting, generation and back buffers. Cached vertex
// declarations are dropped first, because they were obtained from the device attached before. Null
// detaches the device and leaves the client reporting the null renderer.
void GfxDeviceClient::AttachRealDevice(GfxDevice* realDevice)
{
    m_Declarations.Clear();
    m_RealDevice = realDevice;
    if (realDevice == nullptr)
    {
        m_RendererType = kGfxRendererNull;
        GfxDevice::SetDeviceSetting(1);
        m_DeviceGeneration = 0;
        return;
    }
    m_RendererType = realDevice->GetRenderer();
    GfxDevice::SetDeviceSetting(realDevice->GetDeviceSetting());
    m_DeviceGeneration = static_cast<uint32_t>(realDevice->GetDeviceGeneration());
    RepointBackBuffers(*realDevice);
    // Only buffers the real device keeps at their size are handed out as they are: the client would
    // replace a smaller one by deleting it, while the real device still holds it.
    if ((GetGraphicsCaps().scratchBufferFlags & 1u) != 0)
    {
        m_ScratchVertexBuffers[0] = realDevice->GetScratchVertexBuffer(0, 0);
        m_ScratchVertexBuffers[1] = realDevice->GetScratchVertexBuffer(1, 0);
    }
}

// Ends threading and makes the calling thread the owner of the device. The render thread unbinds,
// quits and is joined before this thread binds, so the two never hold the device at the same time.
// Does nothing without a render thread or a device, or when the worker is external.
void GfxDeviceClient::StopWorkerThread()
{
    if (!m_Threaded || m_RealDevice == nullptr || m_ExternalWorker)
        return;
    m_CurrentStream = m_MainStream;
    if (m_Worker->IsThreadStarted())
    {
        BeginCommand(kGfxCmd_UnbindFromCurrentThread);
        WaitForWorker();
        BeginCommand(kGfxCmd_Quit);
        // Each of the two commands gets a wait of its own; a reply left over here would end some
        // later wait too early.
        WaitForWorker();
    }
    // Joins the thread through a fresh worker-less state: the worker keeps the device.
    m_Worker->JoinThread();
    m_RealDevice->BindToCurrentThread();
    SetRealGfxDevice(m_RealDevice);
    SetRealGfxDeviceThreadOwnership(Thread::GetCurrentThreadID());
    // From here on, tests of either flag choose the direct route.
    m_Threaded = m_Serializing = false;
    // What the render thread handed back last is released with the calling thread on the device.
    ReleaseHandedBackObjects();
}

// Writes the id alone; the caller adds the payload items in the order the worker reads them. The
// worker sees the command at the next publish, or earlier if the ring fills up and the stream
// publishes by itself.
void GfxDeviceClient::BeginCommand(uint32_t id)
{
    WriteU32(*m_CurrentStream, id);
}

void GfxDeviceClient::PublishCommands()
{
    // The current stream is null without a render thread, and then there is nothing to publish.
    if (m_CurrentStream != nullptr)
        Publish(*m_CurrentStream);
}

// Blocks until the worker replies, so the command written last must be one that the worker
// answers.
void GfxDeviceClient::WaitForWorker()
{
    // A display list being recorded is not read until it is called: there is nothing to wait for.
    if (m_CurrentStream != m_MainStream)
        return;
    // Has to come before the wait: the worker cannot answer a command it has not been shown.
    Publish(*m_CurrentStream);
    m_Worker->WaitForReply();
}

void GfxDeviceClient::WriteDataBlock(const void* data, size_t size, bool byReference)
{
    // The qualified name reaches the free function; unqualified, the lookup would stop at this
    // method and not find it.
    gfxstream::WriteDataBlock(*m_CurrentStream, data, size, byReference);
}

// ---- recorded operations

void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // Bit 1 marks the colour targets as cleared, and either bit of mask 6 marks the depth surface.
    // Flags of 5 mark both, since 5 & 1 is 1 and 5 & 6 is 4. The marks are the client's own, so
    // they are set before the route is chosen.
    if (TracksSurfaceContents() && (clearFlags & 1u) != 0)
    {
        for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
            SetSurfaceLoadState(m_ActiveColors[i], kSurfaceLoadCleared);
    }
    if (TracksSurfaceContents() && (clearFlags & 6u) != 0)
        SetSurfaceLoadState(m_ActiveDepth, kSurfaceLoadCleared);
    if (!m_Serializing)
        return m_RealDevice->Clear(clearFlags, color, depth, stencil);
    // Packs to 4 + 16 + 4 + 4 = 28 bytes without gaps, which meets the rule that records are
    // multiples of 4 bytes.
    struct
    {
        uint32_t flags;
        float color[4];
        float depth;
        uint32_t stencil;
    } record = {clearFlags, {color.r, color.g, color.b, color.a}, depth, stencil};
    WriteCommand(*m_CurrentStream, kGfxCmd_Clear, record);
    PublishCommands();
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    // The base class holds the last value, so a repeated call costs no command. That copy must be
    // updated whenever a command is sent, or later changes would be dropped as repeats.
    if (enable == GetInvertProjectionMatrix())
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    if (!m_Serializing)
        return m_RealDevice->SetInvertProjectionMatrix(enable);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetInvertProjectionMatrix, enable);
}

// Gives one handle for each distinct description. Callers and recorded commands keep the handle's
// address, so the map must not move its values when it grows. On the recorded route the worker is
// sent the new handle; on the direct route the created flag tells the caller to fill in the real
// state.
template<typename Description, typename Handle>
Handle* GfxDeviceClient::FindOrCreateState(StateMap<Description, Handle>& map, const Description& state,
    uint32_t command, bool& created)
{
    created = false;
    std::array<uint8_t, sizeof(Description)> key;
    // The key is the raw bytes, so two descriptions match only if every byte agrees, padding
    // included. Callers should fill any padding the same way, or equal states get separate
    // handles.
    std::memcpy(key.data(), &state, sizeof(Description));
    auto found = map.find(key);
    if (found != map.end())
        return &found->second;
    Handle& handle = map[key];
    // The command carries nothing but the handle's address, so the description must be in place
    // before it is published.
    handle.sourceState = state;
    created = true;
    if (m_Serializing)
    {
        BeginCommand(command);
        WritePointer(*m_CurrentStream, &handle);
        PublishCommands();
    }
    return &handle;
}

DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    bool created = false;
    ClientDeviceBlendState* handle = FindOrCreateState(m_BlendStates, state, kGfxCmd_CreateBlendState, created);
    // A handle found in the map is returned as it is, so on the direct route two calls with the
    // same bytes make one real state.
    if (created && !m_Serializing)
        handle->real = m_RealDevice->CreateBlendState(state);
    return handle;
}

// Works as CreateBlendState does, with a separate map, so a depth state cannot be mistaken for
// another kind whose bytes happen to match.
DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    bool created = false;
    ClientDeviceDepthState* handle = FindOrCreateState(m_DepthStates, state, kGfxCmd_CreateDepthState, created);
    if (created && !m_Serializing)
        handle->real = m_RealDevice->CreateDepthState(state);
    return handle;
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    bool created = false;
    ClientDeviceStencilState* handle = FindOrCreateState(m_StencilStates, state, kGfxCmd_CreateStencilState, created);
    if (created && !m_Serializing)
        handle->real = m_RealDevice->CreateStencilState(state);
    return handle;
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    bool created = false;
    ClientDeviceRasterState* handle = FindOrCreateState(m_RasterStates, state, kGfxCmd_CreateRasterState, created);
    if (created && !m_Serializing)
        handle->real = m_RealDevice->CreateRasterState(state);
    return handle;
}

namespace
{
    // Turns a client handle into the real device's state for the direct route, and leaves null as
    // null. The cast is unchecked: the state must come from this client's own create method of the
    // same kind.
    template<typename Handle, typename State>
    const State* ClientRealState(const State* state)
    {
        return state != nullptr ? static_cast<const Handle*>(state)->real : nullptr;
    }
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    if (!m_Serializing)
        return m_RealDevice->SetBlendState(ClientRealState<ClientDeviceBlendState>(state));
    // Sends the client's handle rather than its real state, which may not be filled in yet at this
    // point. The create command was written earlier in the stream and so runs first.
    WriteCommand(*m_CurrentStream, kGfxCmd_SetBlendState, state);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (!m_Serializing)
        return m_RealDevice->SetRasterState(ClientRealState<ClientDeviceRasterState>(state));
    WriteCommand(*m_CurrentStream, kGfxCmd_SetRasterState, state);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (!m_Serializing)
        return m_RealDevice->SetDepthState(ClientRealState<ClientDeviceDepthState>(state));
    WriteCommand(*m_CurrentStream, kGfxCmd_SetDepthState, state);
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (!m_Serializing)
        return m_RealDevice->SetStencilState(ClientRealState<ClientDeviceStencilState>(state), stencilRef);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetStencilState, state, static_cast<uint32_t>(stencilRef));
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    if (!m_Serializing)
        return m_RealDevice->SetSRGBWrite(enable);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetSRGBWrite, enable);
}

// Answers from the client's copy, so no wait is needed. Queued commands may mean that the real
// device has not reached this value yet.
bool GfxDeviceClient::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void GfxDeviceClient::SetBackfaceMode(bool backface)
{
    m_State.userBackfaceMode = backface;
    m_State.stateDirty = true;
    if (!m_Serializing)
        return m_RealDevice->SetBackfaceMode(backface);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetBackfaceMode, backface);
}

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    // The client answers the matrix getters itself: they start over with the device's state.
    ResetTransformMatrices();
    if (!m_Serializing)
        return m_RealDevice->InvalidateState();
    BeginCommand(kGfxCmd_InvalidateState);
}

void GfxDeviceClient::ImmediateEnd()
{
    // Runs on both routes, because ending an immediate batch is a draw like any other for the
    // client's own bookkeeping.
    BeforeDrawCall();
    if (!m_Serializing)
        return m_RealDevice->ImmediateEnd();
    BeginCommand(kGfxCmd_ImmediateEnd);
    PublishCommands();
}

void GfxDeviceClient::SetGlobalStencilRefBits(int bits)
{
    // Kept on the recording side only: render loops fold the bits into their stencil states.
    GfxDevice::SetGlobalStencilRefBits(bits);
    // During a recording the bits belong to the list's context, and m_StencilRefBits keeps the
    // value that was set outside it.
    if (DisplayListRecordingContext* context = GetRecordingContext())
        context->stencilRefBits = uint32_t(bits);
    else
        m_StencilRefBits = uint32_t(bits);
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_State.forcedCullMode = cullMode;
    m_State.stateDirty = true;
    if (!m_Serializing)
        return m_RealDevice->SetForceCullMode(cullMode);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetForceCullMode, cullMode);
}

void GfxDeviceClient::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
    if (!m_Serializing)
        return m_RealDevice->SetWireframe(wireframe);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetWireframe, wireframe);
}

bool GfxDeviceClient::GetWireframe() const
{
    return m_Wireframe;
}

void GfxDeviceClient::SetStereoActiveEye(int eyeMask)
{
    if (eyeMask == GetStereoActiveEye())
        return;
    GfxDevice::SetStereoActiveEye(eyeMask);
    if (!m_Serializing)
        return m_RealDevice->SetStereoActiveEye(eyeMask);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetStereoActiveEye, eyeMask);
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (!m_Serializing)
        return m_RealDevice->SetViewport(rect);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetViewport, rect);
}

// Returns the last rectangle requested through this client, which can be ahead of what the render
// thread has applied.
RectInt GfxDeviceClient::GetViewport() const
{
    return m_Viewport;
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    m_ScissorEnabled = 1;
    if (!m_Serializing)
        return m_RealDevice->SetScissorRect(rect);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetScissorRect, rect);
}

void GfxDeviceClient::DisableScissor()
{
    // Only the switch changes: GetScissorRect still returns the rectangle set last.
    m_ScissorEnabled = 0;
    if (!m_Serializing)
        return m_RealDevice->DisableScissor();
    BeginCommand(kGfxCmd_DisableScissor);
}

bool GfxDeviceClient::IsScissorEnabled() const
{
    // The field starts at -1, before either scissor call was made, and that counts as not enabled.
    return m_ScissorEnabled == 1;
}

RectInt GfxDeviceClient::GetScissorRect() const
{
    return m_ScissorRect;
}

void GfxDeviceClient::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    if (!m_Serializing)
        return m_RealDevice->SetTextures(stage, count, textures);
    BeginCommand(kGfxCmd_SetTextures);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(stage));
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(count));
    // Copies the whole array into the stream as one record, so the caller's array may go once this
    // returns. With a count of 0 the payload ends after the two words above.
    if (count > 0)
        WriteRecord(*m_CurrentStream, textures, sizeof(GfxTextureParam) * static_cast<size_t>(count), false);
}

void GfxDeviceClient::SetTextureParams(TextureID texture, const GfxTextureParams& params)
{
    if (!m_Serializing && !m_Threaded)
        return m_RealDevice->SetTextureParams(texture, params);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetTextureParams, static_cast<uint32_t>(texture), params);
    PublishCommands();
}

// Has to return a finished program, so the request travels through the worker's queue and the
// command in the stream only tells the worker to drain it. The calling thread sleeps until the
// program is made.
GpuProgram* GfxDeviceClient::CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& programData,
    GpuProgramCreateRecord& record)
{
    if (!m_Threaded || IsRealGfxDeviceThreadOwner())
        return m_RealDevice->CreateGpuProgram(programType, programData, record);
    GpuProgram* result = nullptr;
    // Queued before the command is published, so the worker finds the request when it looks. The
    // worker writes through the addresses of record and result; both stay valid because this call
    // does not return before the signal.
    GpuProgramCreateRequest* request = GfxCreateGpuProgramQueue::Enqueue(*m_Worker->GetGpuProgramQueue(), programType,
        programData, &record, &result);
    // Uses the main stream even during a recording: a display list is not read until it is called,
    // and the wait below would not end.
    WriteU32(*m_MainStream, kGfxCmd_CreateGpuProgram);
    Publish(*m_MainStream);
    request->done.WaitForSignal();
    GfxCreateGpuProgramQueue::Free(request);
    return result;
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    // The thread that holds the real device destroys at once.
    if (!m_Threaded || IsRealGfxDeviceThreadOwner())
        return m_RealDevice->DestroyGpuProgram(program);
    MarkRecordingOneShot();
    // Goes through the current stream, so that uses of the program recorded earlier there run
    // before it is destroyed.
    WriteCommand(*m_CurrentStream, kGfxCmd_DestroyGpuProgram, program);
    PublishCommands();
}

void GfxDeviceClient::WaitForPresent()
{
    // A VR device that waits for presents itself leaves the pending one alone.
    if (VRDeviceSkipsPresentWait())
        return;
    RunFrameSyncPoint(kGfxJobsSyncWaitForPresent);
    // One signal is sent for a pending present. Waiting with nothing pending would block for a
    // signal that nobody sends.
    if (!m_PresentPending)
        return;
    if (m_Worker->IsThreadStarted())
    {
        s_WaitForPresentMarker.Begin();
        // The present command itself may still be unpublished, and its signal can come only after
        // the worker has read it.
        Publish(*m_CurrentStream);
        m_Worker->WaitForSignal(GfxDeviceWorker::kSignalPresentDone);
        s_WaitForPresentMarker.End();
    }
    // Also cleared when the thread was not started, so that the next present asks for a signal
    // again.
    m_PresentPending = false;
}

void GfxDeviceClient::DestroyGpuProgramParameters(GpuProgramParameters* parameters)
{
    if (!m_Serializing)
        return m_RealDevice->DestroyGpuProgramParameters(parameters);
    // Destroyed once: a display list that destroys them is not kept.
    MarkRecordingOneShot();
    WriteCommand(*m_CurrentStream, kGfxCmd_DestroyGpuProgramParameters, parameters);
    PublishCommands();
}

void GfxDeviceClient::BeginFrame()
{
    // Kept on the client, so that EndFrame can ignore a stray call without asking the device.
    m_State.insideFrame = true;
    m_State.stateDirty = true;
    if (!m_Serializing)
    {
        m_RealDevice->BeginFrame();
        m_DeviceGeneration = static_cast<uint32_t>(m_RealDevice->GetDeviceGeneration());
        return;
    }
    // At most one present ahead: wait for the previous one before recording a new frame.
    WaitForPresent();
    ReleaseHandedBackObjects();
    BeginCommand(kGfxCmd_BeginFrame);
    m_DeviceGeneration = static_cast<uint32_t>(m_RealDevice->GetDeviceGeneration());
}

void GfxDeviceClient::EndFrame()
{
    // Outside a frame there is nothing to end.
    if (!m_State.insideFrame)
        return;
    m_State.insideFrame = false;
    m_State.stateDirty = true;
    if (!m_Serializing)
        return m_RealDevice->EndFrame();
    BeginCommand(kGfxCmd_EndFrame);
    PublishCommands();
}

void GfxDeviceClient::PresentCommon(int param)
{
    struct
    {
        uint8_t signal;
        uint8_t zero[3];
        int32_t parameter;
        // Asks for a signal only if no present is pending. Two presents without a wait between
        // them send 1 and then 0, so one wait uses up the one signal. The zero bytes fill the gap
        // before the 4-byte fields, which makes 12 bytes in all, and frame numbers start at 1.
        uint32_t frame;
    } record = {static_cast<uint8_t>(m_PresentPending ? 0 : 1), {0, 0, 0}, param, ++m_PresentCount};
    m_PresentPending = true;
    BeginCommand(kGfxCmd_PresentFrame);
    WriteRecord(*m_CurrentStream, record);
    PublishCommands();
}

void GfxDeviceClient::PresentFrame()
{
    // The back buffer's contents need not be loaded after a present. The marks are set on both
    // routes, as the surface records belong to the client.
    SetSurfaceLoadState(m_BackBufferColor, kSurfaceLoadNotNeeded);
    SetSurfaceLoadState(m_BackBufferDepth, kSurfaceLoadNotNeeded);
    if (!m_Serializing)
        return m_RealDevice->PresentFrame();
    // Both kinds of present share one command; -1 fills the parameter when the caller gave none.
    PresentCommon(-1);
}

void GfxDeviceClient::PresentFrameWithParam(int param)
{
    SetSurfaceLoadState(m_BackBufferColor, kSurfaceLoadNotNeeded);
    SetSurfaceLoadState(m_BackBufferDepth, kSurfaceLoadNotNeeded);
    if (!m_Serializing)
        return m_RealDevice->PresentFrameWithParam(param);
    PresentCommon(param);
}

// Returns without waiting, so on the recorded route the render thread may still own the device for
// a while. AcquireThreadOwnership is the one that waits for a reply.
void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Serializing)
        return m_RealDevice->ReleaseThreadOwnership();
    BeginCommand(kGfxCmd_ReleaseThreadOwnership);
    PublishCommands();
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Serializing)
        return m_RealDevice->AcquireThreadOwnership();
    // Not part of a display list: its reply would reach a later, unrelated wait.
    if (m_CurrentStream != m_MainStream)
        return;
    BeginCommand(kGfxCmd_AcquireThreadOwnership);
    WaitForWorker();
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return m_RealDevice->InsertCPUFence();
    // Skips 0 when the counter wraps: after 4294967295 the next fence is 1.
    if (++m_NextCPUFence == 0)
        m_NextCPUFence = 1;
    // The command carries no number, so the worker keeps a count of its own. Each number handed
    // out here needs exactly one command, or the two counts drift apart.
    BeginCommand(kGfxCmd_InsertCPUFence);
    PublishCommands();
    return m_NextCPUFence;
}

// Sets the counts of both sides to the same value: with 7 passed in, the next InsertCPUFence
// returns 8.
void GfxDeviceClient::RestartCPUFencesAt(uint32_t lastFence)
{
    if (!m_Threaded)
        return;
    // On the main stream this waits for a reply, so fences already written there are counted
    // before the worker's counter is replaced. In the other order they would be added to the new
    // value.
    AcquireThreadOwnership();
    m_NextCPUFence = lastFence;
    m_Worker->SetCPUFenceCounter(lastFence);
}

bool GfxDeviceClient::HasCPUFencePassed(uint32_t fence)
{
    if (!m_Threaded)
        return m_RealDevice->HasCPUFencePassed(fence);
    return m_Worker->HasCPUFencePassed(static_cast<int32_t>(fence));
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return m_RealDevice->WaitOnCPUFence(fence);
    // A fence never issued would be waited for forever.
    if (static_cast<int32_t>(fence - m_NextCPUFence) > 0)
    {
        constexpr int kStaleFenceLogLine = 3051;
        LUDEX_LOG_AT(kLogModeError, "Runtime/GfxDevice/threaded/GfxDeviceClient", kStaleFenceLogLine,
            "CPU fence is invalid or very old!");
        return;
    }
    // The command of the awaited fence may still be unpublished, and then the wait would not end.
    PublishCommands();
    if (m_Worker->IsThreadStarted())
        m_Worker->WaitForCPUFence(static_cast<int32_t>(fence));
}

// GPU fences are the real device's objects: the render thread hands them over in command order.
// A command in the main stream holds a reference on its fence until the render thread has run it,
// so the record outlives its other holders while the device still writes it.
void GfxDeviceClient::SetFrameFenceBase(GPUFence* fence)
{
    if (!m_Serializing)
        return m_RealDevice->SetFrameFenceBase(fence);
    // The reference is taken before the command is written, because the render thread may run the
    // command as soon as it is published.
    if (m_CurrentStream == m_MainStream)
        GPUFenceManager::Retain(fence);
    BeginCommand(kGfxCmd_SetFrameFenceBase);
    WritePointer(*m_CurrentStream, fence);
    WriteU32(*m_CurrentStream, 0);
    WriteU32(*m_CurrentStream, 0);
    PublishCommands();
}

void GfxDeviceClient::WaitOnGPUFence(GPUFence* fence, int stage)
{
    if (!m_Serializing)
        return m_RealDevice->WaitOnGPUFence(fence, stage);
    // As in SetFrameFenceBase, a command that goes into a display list takes no reference at this
    // point.
    if (m_CurrentStream == m_MainStream)
        GPUFenceManager::Retain(fence);
    BeginCommand(kGfxCmd_WaitOnGPUFence);
    WritePointer(*m_CurrentStream, fence);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(stage));
    PublishCommands();
}

// Lends the real device to the calling thread. The render thread is told to let go, and its reply
// is awaited unless the worker is external; then this thread binds the device and m_Serializing
// turns calls to the direct route.
void GfxDeviceClient::BindToCurrentThread()
{
    // Calls nest: the first one does the work and inner ones only count. The increment stands last
    // in the condition, so nothing is counted without a render thread or a device, and the check
    // in UnbindFromCurrentThread mirrors that.
    if (!m_Threaded || m_RealDevice == nullptr || m_AccessDepth++ != 0)
        return;
    // An external worker runs the stream on its owner's terms: the command is published, never waited for.
    if (m_Worker->IsThreadStarted() || m_ExternalWorker)
    {
        // On the main stream even while a display list is recorded: the render thread must let go now.
        WriteU32(*m_MainStream, kGfxCmd_UnbindFromCurrentThread);
        Publish(*m_MainStream);
        if (!m_ExternalWorker)
            m_Worker->WaitForReply();
    }
    m_RealDevice->BindToCurrentThread();
    SetRealGfxDeviceThreadOwnership(Thread::GetCurrentThreadID());
    m_Serializing = false;
}

void GfxDeviceClient::UnbindFromCurrentThread()
{
    // An unbind without a matching bind does nothing, as depth 0 is tested before the decrement.
    // With two binds, the first unbind goes from 2 to 1 and returns, and the second reaches 0 and
    // gives the device back.
    if (!m_Threaded || m_RealDevice == nullptr || m_AccessDepth == 0 || --m_AccessDepth != 0)
        return;
    // This thread lets go before the render thread is told to bind; the other way round, both
    // would hold the device at once.
    m_RealDevice->UnbindFromCurrentThread();
    m_Serializing = true;
    if (m_Worker->IsThreadStarted() || m_ExternalWorker)
    {
        WriteU32(*m_MainStream, kGfxCmd_BindToCurrentThread);
        Publish(*m_MainStream);
        if (!m_ExternalWorker)
            m_Worker->WaitForReply();
    }
}

bool GfxDeviceClient::ReadbackImageNative(int x, int y, int width, int height, uint8_t* rgbaPixels)
{
    if (!m_Serializing)
        return m_RealDevice->ReadbackImageNative(x, y, width, height, rgbaPixels);
    // Neither an open recording nor a thread that was not started would answer now, so both cases
    // borrow the device.
    if (!m_Worker->IsThreadStarted() || m_CurrentStream != m_MainStream)
        CLIENT_DIRECT_RETURN(ReadbackImageNative(x, y, width, height, rgbaPixels));
    uint8_t result = 0;
    struct
    {
        int32_t x, y, width, height;
        uint8_t* destination;
        // The record holds the address of a local variable and of the caller's pixels, so the
        // function must not return before the worker replies. The starting value of 0 reads as
        // failure if nothing is written.
        uint8_t* result;
    } record = {x, y, width, height, rgbaPixels, &result};
    BeginCommand(kGfxCmd_ReadbackImageRect);
    // Aligned to 8 for the two pointers: the four integers take bytes 0 to 15 and the 8-byte
    // pointers bytes 16 to 31.
    WriteRecord(*m_CurrentStream, record, true);
    WaitForWorker();
    return result != 0;
}

void GfxDeviceClient::BeginFrameStats()
{
    SetSurfaceLoadState(m_BackBufferColor, kSurfaceLoadNotNeeded);
    SetSurfaceLoadState(m_BackBufferDepth, kSurfaceLoadNotNeeded);
    GfxDevice::BeginFrameStats();
    if (!m_Serializing)
        return m_RealDevice->BeginFrameStats();
    // Starts the count afresh, so that EndFrameStats subtracts only the waits of this interval.
    GfxDeviceWorker::ResetMainThreadWaitTicks();
    BeginCommand(kGfxCmd_BeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    // Closes the interval before the waiting time is taken off below: 16 ms measured with 4 ms of
    // waiting leaves 12 ms.
    GfxDevice::EndFrameStats();
    if (!m_Serializing)
        return m_RealDevice->EndFrameStats();
    // The interval leaves out the time the main thread waited for room in the stream.
    m_FrameStats.elapsedSeconds -= static_cast<float>(TicksToSeconds(GfxDeviceWorker::GetMainThreadWaitTicks()));
    BeginCommand(kGfxCmd_EndFrameStats);
}

void GfxDeviceClient::SynchronizeFrameStats()
{
    // Grabs and camera clears are counted where they are asked for, on this side; the real device's
    // copy never has them.
    const uint32_t grabs = m_FrameStats.grabs;
    // Both figures are saved because the copy below overwrites the whole of m_FrameStats, on
    // either route.
    const uint64_t clearTicks = m_FrameStats.clearTicks;
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_FrameStats = m_RealDevice->GetFrameStats();
        m_FrameStats.grabs = grabs;
        m_FrameStats.clearTicks = clearTicks;
        return;
    }
    // The copy the render thread took at the previous synchronisation.
    m_Worker->GetStatsSnapshot(m_FrameStats);
    m_FrameStats.grabs = grabs;
    m_FrameStats.clearTicks = clearTicks;
    // Requests the copy that the next call will pick up; no reply is awaited here.
    BeginCommand(kGfxCmd_SynchronizeFrameStats);
}

void GfxDeviceClient::SetSinglePassStereo(int mode)
{
    if (mode == m_State.singlePassStereoMode)
        return;
    GfxDevice::SetSinglePassStereo(mode);
    StoreSinglePassStereoMode(mode);
    if (!m_Serializing)
        return m_RealDevice->SetSinglePassStereo(mode);
    WriteCommand(*m_CurrentStream, kGfxCmd_SetSinglePassStereo, mode);
}

void GfxDeviceClient::SetUserPointer(const uint64_t* value)
{
    // The direct path hands the value to the real device alone; the client keeps only what it records.
    if (!m_Serializing)
        return m_RealDevice->SetUserPointer(value);
    GfxDevice::SetUserPointer(value);
    BeginCommand(kGfxCmd_SetUserPointer);
    // Copies the 8 bytes that the argument points at, so the caller's variable may change
    // afterwards. They are placed with 4-byte alignment, and the reader has to ask for the same.
    WriteRecord(*m_CurrentStream, value, sizeof(uint64_t), false);
    PublishCommands();
}

// The real device brackets the plug-in calls it runs itself; the client has nothing to bracket.
void GfxDeviceClient::BeforePluginRender() {}

void GfxDeviceClient::AfterPluginRender() {}

// ---- reached on the real device

bool GfxDeviceClient::QueryGraphicsCapsFlag()
{
    // May be asked before a device is attached, and the answer is then false.
    return m_RealDevice != nullptr && m_RealDevice->QueryGraphicsCapsFlag();
}

bool GfxDeviceClient::QueryDeviceFlag()
{
    return m_RealDevice != nullptr ? m_RealDevice->QueryDeviceFlag() : GfxDevice::QueryDeviceFlag();
}

int GfxDeviceClient::QueryDeviceOption()
{
    // Needs an attached device: unlike the queries around it, this one and QueryDeviceLimit have
    // no fallback for null.
    return m_RealDevice->QueryDeviceOption();
}

int GfxDeviceClient::QueryDeviceLimit() const
{
    return m_RealDevice->QueryDeviceLimit();
}

void* GfxDeviceClient::GetDeviceValue()
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDeviceValue() : nullptr;
}

int GfxDeviceClient::GetDefaultFrameSyncPoint() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultFrameSyncPoint() : GfxDevice::GetDefaultFrameSyncPoint();
}

void* GfxDeviceClient::InvokeObjectOperation(GfxDeviceObject* object, void* valueA, void* valueB)
{
    return m_RealDevice != nullptr ? m_RealDevice->InvokeObjectOperation(object, valueA, valueB) : nullptr;
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_Declarations.GetVertexDeclaration(channels);
}

// Makes a declaration for the client's cache by borrowing the real device, which on a threaded
// client can stall both threads. The result belongs to the device, which is why AttachRealDevice
// empties the cache. Without a device the result is null.
VertexDeclaration* GfxDeviceClient::DeclarationCache::CreateVertexDeclaration(const VertexChannelsInfo& layout)
{
    GfxDeviceClient& client = m_Client;
    DirectScope directScope(client);
    return client.m_RealDevice ? client.m_RealDevice->GetVertexDeclaration(layout) : nullptr;
}

void* GfxDeviceClient::GetNativeDevicePointer()
{
    CLIENT_DIRECT_RETURN(GetNativeDevicePointer());
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID id)
{
    CLIENT_DIRECT_RETURN(GetNativeTexturePointer(id));
}

void* GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    // Answered here, so that a null buffer does not cost a hand-over of the device between
    // threads.
    if (buffer == nullptr)
        return nullptr;
    CLIENT_DIRECT_RETURN(GetNativeBufferPointer(buffer));
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID id)
{
    // One flag stands for all slots: either setter raises it, whatever the index or id, and
    // ClearRandomWriteTargets lowers it.
    m_RandomWriteTargets = true;
    if (!m_Serializing)
        return m_RealDevice->SetRandomWriteTargetTexture(index, id);
    BeginCommand(kGfxCmd_SetRandomWriteTargetTexture);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(index));
    WriteU32(*m_CurrentStream, id);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, uint32_t bufferID)
{
    m_RandomWriteTargets = true;
    if (!m_Serializing)
        return m_RealDevice->SetRandomWriteTargetBuffer(index, bufferID);
    BeginCommand(kGfxCmd_SetRandomWriteTargetBuffer);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(index));
    WriteU32(*m_CurrentStream, bufferID);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargets = false;
    if (!m_Serializing)
        return m_RealDevice->ClearRandomWriteTargets();
    BeginCommand(kGfxCmd_ClearRandomWriteTargets);
}

bool GfxDeviceClient::IsDeviceReady() const
{
    return m_RealDevice != nullptr;
}

bool GfxDeviceClient::IsValidState()
{
    // A client without a device has nothing to lose.
    if (m_RealDevice == nullptr)
        return true;
    // Asked with the device held: a GL device checks its context and resets its state cache, which
    // only the thread the context is current on may do.
    CLIENT_DIRECT_RETURN(IsValidState());
}

bool GfxDeviceClient::IsContextCurrent() const
{
    if (m_RealDevice == nullptr)
        return true;
    CLIENT_DIRECT_RETURN(IsContextCurrent());
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    if (!m_Serializing)
        return m_RealDevice->ReadbackImage(image, x, y, width, height, destX, destY);
    // A recording runs later, and the answer is wanted now.
    if (m_CurrentStream != m_MainStream || !m_Worker->IsThreadStarted())
        CLIENT_DIRECT_RETURN(ReadbackImage(image, x, y, width, height, destX, destY));
    uint8_t result = 0;
    // Passes the image and the result by address, so as in ReadbackImageNative the wait below is
    // what keeps them valid while the worker uses them.
    const ClientReadbackImage record = {&image, x, y, width, height, destX, destY, &result};
    BeginCommand(kGfxCmd_ReadbackImage);
    WriteRecord(*m_CurrentStream, record, true);
    WaitForWorker();
    return result != 0;
}

// Dynamic batching is recorded call by call and runs on the render thread's device.
void GfxDeviceClient::BeginDynamicBatching(int valueA, int valueB, uint32_t vertexStride,
    const VertexChannelsInfo& layout, uint64_t maxVertices, uint64_t maxIndices, int topology)
{
    if (!m_Threaded)
        return m_RealDevice->BeginDynamicBatching(valueA, valueB, vertexStride, layout, maxVertices, maxIndices,
            topology);
    // The values are matched to fields by position, and the two 8-byte counts come first here,
    // unlike in the parameter list. A field moved in the record must be moved here as well.
    const ClientBeginDynamicBatching record = {maxVertices, maxIndices, valueA, valueB, vertexStride, topology, layout};
    BeginCommand(kGfxCmd_BeginDynamicBatching);
    // Not published yet: the next DynamicBatchMesh or EndDynamicBatching publishes it along with
    // its own command.
    WriteRecord(*m_CurrentStream, record, true);
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& transform, const uint8_t* vertices, uint32_t firstVertex,
    uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, const VertexChannelsInfo& channels,
    uint32_t sourceStride, uint32_t transformFlags)
{
    if (!m_Threaded)
        return m_RealDevice->DynamicBatchMesh(transform, vertices, firstVertex, vertexCount, indices, indexCount,
            channels, sourceStride, transformFlags);
    // Vertices and indices travel as pointers, not as copies. The caller must keep both arrays
    // alive and unchanged until the render thread has run the command.
    const ClientDynamicBatchMesh record = {transform, vertices, indices, firstVertex, vertexCount, indexCount,
        sourceStride, transformFlags, 0, channels};
    BeginCommand(kGfxCmd_DynamicBatchMesh);
    WriteRecord(*m_CurrentStream, record, true);
    // Published mesh by mesh, so the render thread can start on a batch before it is complete.
    PublishCommands();
}

void GfxDeviceClient::EndDynamicBatching(uint32_t transformType)
{
    if (!m_Threaded)
        return m_RealDevice->EndDynamicBatching(transformType);
    BeginCommand(kGfxCmd_EndDynamicBatching);
    WriteU32(*m_CurrentStream, transformType);
    PublishCommands();
}

DynamicVBO& GfxDeviceClient::GetDynamicVBO()
{
    // The constructor makes this buffer with or without a render thread, so the client's own one
    // normally answers.
    if (m_ThreadedVBO != nullptr)
        return *m_ThreadedVBO;
    return m_RealDevice->GetDynamicVBO();
}

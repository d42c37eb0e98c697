/*
 * Holds the state and default behaviour that devices share: matrices, render state words, frame
 * statistics, the buffer list, texture ids and fallbacks for unsupported operations. The matrix
 * setters write into m_BuiltinParamValues and raise change flags, while the world-view product is
 * only marked stale and recomputed by UpdateTransformParams. Texture ids, buffer ids and the VR
 * callbacks belong to no single device: they live at file scope behind a lock or in atomics. Setup
 * hooks connect the device to the rest of the engine, and a hook that is not installed skips its
 * step.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DrawImmediate.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/HandleManager.h"

namespace
{
    // Installed on the main thread, read where the device's work runs.
    std::atomic<VRRenderThreadEventHandler> s_VRRenderThreadEventHandler{nullptr};
    // Both queries are optional: while none is installed, the functions that ask them answer
    // false.
    std::atomic<VRSkipsPresentWaitQuery> s_VRSkipsPresentWaitQuery{nullptr};
    std::atomic<VRSeparatePresentQueueQuery> s_VRSeparatePresentQueueQuery{nullptr};

    // Texture ids are handles offset by 11; a freed handle is reused only once more than 1,024 are
    // waiting. Any thread may create and free ids.
    struct TextureIDAllocator
    {
        // Handle 5 is handed out as id 16, and FreeTextureID subtracts the base again.
        static constexpr TextureID kIDBase = 11;
        static constexpr uint32_t kReuseDelay = 1024;

        TextureIDAllocator() { handles.SetReuseDelay(kReuseDelay); }

        GfxSemaphoreLock lock;
        HandleManager handles;
    };

    TextureIDAllocator& GetTextureIDAllocator()
    {
        // Built on first use, so an id requested during static initialization finds the allocator
        // ready.
        static TextureIDAllocator s_Allocator;
        return s_Allocator;
    }

    std::atomic<uint32_t> s_NextBufferID{0};

    const char* const kFramebufferInputNames[8] = {"_LudexFBInput0", "_LudexFBInput1", "_LudexFBInput2",
        "_LudexFBInput3", "_LudexFBInput4", "_LudexFBInput5", "_LudexFBInput6", "_LudexFBInput7"};

    void NegateRow(Matrix4x4f& m, int row)
    {
        for (int column = 0; column < 4; ++column)
            m.Get(row, column) = -m.Get(row, column);
    }

    // Picks the device whose projection rules apply: the real one where it exists, so an object
    // standing in front of it gets matrices in the real device's convention. Before a real device
    // exists, the object answers for itself.
    GfxDevice& RealDeviceOr(GfxDevice& self)
    {
        return IsNullRealGfxDevice() ? self : GetRealGfxDevice();
    }
}

uint32_t GetFreedTextureIDCount()
{
    TextureIDAllocator& allocator = GetTextureIDAllocator();
    GfxSemaphoreLock::AutoLock lock(allocator.lock);
    return allocator.handles.GetWaitingCount();
}

GfxDevice::GfxDevice(MemLabelId label)
    : m_MemLabel(label)
    , m_WorldViewDirty(false)
    , m_RecordingDisplayList(false)
    , m_UsesPreparedShaderParams(false)
    , m_ScratchVertexBuffers{nullptr, nullptr}
    , m_QuadIndexBuffer(nullptr)
    , m_LargeQuadIndexBuffer(nullptr)
    , m_LargeQuadIndexCount(0)
    , m_MatrixChangeFlags(0)
    , m_RendererType(kGfxRendererNull)
    , m_MaxBufferedFrames(1)
    , m_DefaultDepthFormat(0)
    , m_GlobalStencilRefBits(0)
    , m_DeviceSetting(0)
    , m_UserPointer(0)
    , m_BackBufferColor(nullptr)
    , m_BackBufferDepth(nullptr)
    , m_AsyncJobFences(label)
    , m_FrameCallbacks(label)
    , m_PropertyStreamScratch(label)
    , m_BufferList(nullptr)
    , m_OwnedTextureIDs(label)
    , m_FrameSyncPoint(kGfxJobsSyncAfterScriptUpdate)
    , m_CurrentSubPass(-1)
    , m_SubPassTargets(kMemDynamicArray)
    , m_OwnsBackBufferRecords(false)
    , m_ImmediateState(nullptr)
    , m_DynamicVBO(nullptr)
{
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    for (int i = 0; i < 8; ++i)
        m_FramebufferInputNames[i] = PropertyIdFromName(kFramebufferInputNames[i]);
    // m_BufferList is still null at this point, so this first call also allocates the list's head
    // node.
    ResetState();
    m_ImmediateState = LUDEX_NEW(DrawImmediate, kMemGfxDevice)(*this);
}

void GfxDevice::ResetTransformMatrices()
{
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    // With world and view both identity their product is identity too, so the flag can be cleared
    // without a multiplication.
    m_WorldViewDirty = false;
    // The device projection becomes plain identity here, without the depth and flip conversion
    // that SetProjectionMatrix applies.
    for (int matrix : {kShaderMatProj, kShaderMatView, kShaderMatInvView, kShaderMatViewProj})
        m_BuiltinParamValues.GetWritableMatrixParam(matrix).SetIdentity();
    m_BuiltinParamValues.SetDirty(true);
}

void GfxDevice::ResetState()
{
    m_FrameStats.Clear();
    m_SavedFrameStats.Clear();
    m_MatrixChangeFlags = 0;
    m_State = GfxDeviceRenderStateWords();
    m_RecordingDisplayList = false;
    m_UsesPreparedShaderParams = false;
    m_DefaultDepthFormat = 0;
    m_ScratchVertexBuffers[0] = m_ScratchVertexBuffers[1] = nullptr;
    if (m_BufferList == nullptr)
        m_BufferList = LUDEX_NEW(GfxBufferListNode, kMemGfxDevice)();
    // The list is circular: an empty one has its head pointing at itself, so linking and unlinking
    // need no null tests on the neighbours.
    m_BufferList->next = m_BufferList->prev = m_BufferList;
    m_StereoSupport.InitializeStereo(this);
    m_StereoSupport.SetStereoEnabled(false);
}

GfxDevice::~GfxDevice()
{
    LUDEX_DELETE(m_ImmediateState, kMemGfxDevice);
    // Its device buffers are gone by now if the device released them (ReleaseDynamicVBO).
    DynamicVBO* dynamicVBO = m_DynamicVBO.exchange(nullptr, std::memory_order_acq_rel);
    LUDEX_DELETE(dynamicVBO, m_MemLabel);
    // Returns the ids handed out by CreateOwnedTextureID, which nobody else is expected to free.
    for (TextureID id : m_OwnedTextureIDs)
        FreeTextureID(id);
    m_OwnedTextureIDs.clear();
    LUDEX_DELETE(m_BufferList, kMemGfxDevice);
    m_BufferList = nullptr;
    // The back buffer records are freed only if this device owns them. The qualified calls name
    // the base version outright, as the derived part of the object is already destroyed.
    if (m_OwnsBackBufferRecords)
    {
        GfxDevice::DeallocRenderSurface(m_BackBufferColor);
        GfxDevice::DeallocRenderSurface(m_BackBufferDepth);
    }
}

void GfxDevice::InvalidateState()
{
    m_State.userBackfaceMode = false;
    m_State.forcedCullMode = -1;
    m_State.stateDirty = true;
    // Null until the end of the constructor, hence the test.
    if (m_ImmediateState)
        m_ImmediateState->Invalidate();
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // More than a shortcut: the row below is negated in place, so a second call with the same
    // value would undo the first.
    if (m_State.invertProjection == enable)
        return;
    m_State.invertProjection = enable;
    m_State.stateDirty = true;
    m_BuiltinParamValues.GetWritableVectorParam(kShaderVecProjectionParams).x = enable ? -1.0f : 1.0f;
    // Columns 1 to 3 of the second row flip; its column 0 stays.
    Matrix4x4f& projection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    for (int column = 1; column < 4; ++column)
        projection.Get(1, column) = -projection.Get(1, column);
    m_MatrixChangeFlags |= kGfxProjectionMatrixChanged;
    m_BuiltinParamValues.SetDirty(true);
    MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj),
        m_BuiltinParamValues.GetMatrixParam(kShaderMatView),
        m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj));
}

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    SetWorldMatrix(matrix);
    SetOddNegativeScale((transformType & kOddNegativeScaleTransform) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    // Marks the product stale instead of multiplying, so several world matrices set before one
    // UpdateTransformParams cost a single multiplication.
    m_WorldViewDirty = true;
}

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldViewDirty = true;
    m_BuiltinParamValues.SetDirty(true);
    m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatView) = matrix;
    InvertMatrix3x4(matrix, m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatInvView));
    // Setting a view also resets the world matrix, so callers must set the view first and the
    // world matrix after it.
    m_WorldMatrix.SetIdentity();
    MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj), matrix,
        m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj));
    m_MatrixChangeFlags |= kGfxViewMatrixChanged;
    if (m_StereoSupport.IsStereoEnabled())
    {
        // Both eyes receive the same view, so views that differ per eye have to be set after this
        // call or they are overwritten. Index 1 selects the view here, where SetProjectionMatrix
        // passes 0 for the projection.
        SetStereoMatrix(kStereoscopicEyeLeft, 1, matrix);
        SetStereoMatrix(kStereoscopicEyeRight, 1, matrix);
    }
}

// Keeps two versions: m_ProjectionMatrix as the caller gave it, and the built-in parameter
// converted to the device's convention. The view-projection product is not recomputed here; it
// stays stale until UpdateViewProjectionMatrix, SetViewMatrix or a changing
// SetInvertProjectionMatrix runs.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParamValues.SetDirty(true);
    Matrix4x4f& deviceProjection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    deviceProjection = matrix;
    RealDeviceOr(*this).CalculateDeviceProjectionMatrix(deviceProjection, GetGraphicsCaps().keepsGLDepthRange,
        m_State.invertProjection);
    m_ProjectionMatrix = matrix;
    m_MatrixChangeFlags |= kGfxProjectionMatrixChanged;
    if (m_StereoSupport.IsStereoEnabled())
    {
        SetStereoMatrix(kStereoscopicEyeLeft, 0, matrix);
        SetStereoMatrix(kStereoscopicEyeRight, 0, matrix);
    }
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    m_BuiltinParamValues.SetDirty(true);
    MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj),
        m_BuiltinParamValues.GetMatrixParam(kShaderMatView),
        m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj));
}

void GfxDevice::SetStereoActiveEye(int eyeMask)
{
    m_State.stereoActiveEye = eyeMask;
    m_State.stateDirty = true;
}

GfxTransformParams GfxDevice::UpdateTransformParams()
{
    if (m_WorldViewDirty)
    {
        MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatView), m_WorldMatrix, m_WorldViewMatrix);
        m_WorldViewDirty = false;
    }
    // The result points into this device, so its values change with later matrix calls; a caller
    // that needs them longer must copy them.
    return GfxTransformParams{&m_WorldViewMatrix, &m_BuiltinParamValues.GetMatrixParam(kShaderMatProj)};
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool keepsGLDepthRange, bool flipY) const
{
    const bool reversedDepth = GetGraphicsCaps().usesReverseZ;
    if (keepsGLDepthRange)
    {
        // A device that keeps the GL range needs no remapping, and reversed depth is just a
        // negated third row. flipY has no effect on this path.
        if (reversedDepth)
            NegateRow(m, 2);
        return;
    }
    if (flipY)
        NegateRow(m, 1);
    // Clip depth -w..w becomes 0..w, or w..0 with reversed depth.
    const float scale = reversedDepth ? -0.5f : 0.5f;
    // With w = 10, z = -10 gives -5 + 5 = 0 and z = 10 gives 5 + 5 = 10. Reversed, the scale of
    // -0.5 turns z = -10 into 10 and z = 10 into 0. Row 3 is only read, so the matrix can be
    // changed in place.
    for (int column = 0; column < 4; ++column)
        m.Get(2, column) = scale * m.Get(2, column) + 0.5f * m.Get(3, column);
}

void GfxDevice::SetStereoEyeIndex(int eye)
{
    m_BuiltinParamValues.SetDirty(true);
    m_BuiltinParamValues.GetWritableVectorParam(kShaderVecStereoEyeIndex).x = eye != 0 ? 1.0f : 0.0f;
    m_State.stereoEyeIndex = eye;
    m_State.stateDirty = true;
}

GpuProgram* GfxDevice::CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& programData,
    GpuProgramCreateRecord& record)
{
    return ::CreateGpuProgram(programType, programData, record);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    LUDEX_DELETE(program, kMemShader);
}

void GfxDevice::AllocateConstantBufferScratch(void** outBlocks, const uint32_t* sizes, int count)
{
    // The blocks are freed by UpdateAndFreeConstantBuffers, so each call here needs a matching one
    // there with the same count.
    for (int i = 0; i < count; ++i)
        outBlocks[i] = LUDEX_MALLOC_ALIGNED(kMemTempAlloc, sizes[i], 16);
}

void GfxDevice::UpdateAndFreeConstantBuffers(JobFence& fence, const ConstantBufferHandle* buffers, void** blocks,
    const uint32_t* sizes, int count)
{
    // Jobs behind the fence may still be filling the blocks, so the wait comes before the first
    // block is read and freed.
    if (fence.HasGroup())
        SyncFence(fence);
    for (int i = 0; i < count; ++i)
    {
        UpdateConstantBuffer(buffers[i], blocks[i], sizes[i]);
        LUDEX_FREE(kMemTempAlloc, blocks[i]);
    }
}

GfxBuffer* GfxDevice::CreateTransientBuffer(void** outScratch, uint64_t size, uint32_t target, uint32_t usage)
{
    *outScratch = nullptr;
    // The base version offers no scratch memory: the caller finds null in outScratch and has only
    // the returned buffer to fill.
    GfxBufferDesc desc;
    desc.size = size;
    desc.stride = 0;
    desc.target = target;
    desc.usage = usage;
    desc.extra = 1;
    desc.bufferID = 0;
    return CreateBuffer(desc);
}

void GfxDevice::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int count, size_t begin, size_t end,
    uint32_t)
{
    // One mapping covers the whole span, and range offsets count from begin: with begin 256, a
    // range at offset 16 lands at byte 272 of the buffer. If the mapping fails, the update is
    // dropped without a message.
    uint8_t* mapped = static_cast<uint8_t*>(BeginBufferWrite(buffer, begin, end - begin));
    if (mapped == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        std::memcpy(mapped + ranges[i].offset, ranges[i].data, ranges[i].size);
    // The whole span is ended as written, although bytes between the ranges were not filled in
    // here.
    EndBufferWrite(buffer, end - begin);
}

void GfxDevice::SyncAsyncJob(int32_t& jobHandle)
{
    if (jobHandle != -1)
        GetGeometryJobSlots().Sync(*this, jobHandle);
    // -1 means no job. Resetting the holder's handle makes a second call do nothing; otherwise it
    // could sync a later job that got the same number after the handles restarted at 0.
    jobHandle = -1;
}

void GfxDevice::SyncAsyncJobCount(int count)
{
    GetGeometryJobSlots().SyncFirst(*this, count);
}

void GfxDevice::SyncAllAsyncJobs()
{
    // Walks from the newest fence to the oldest. The test comes before the decrement, so an empty
    // array ends the loop at once and the unsigned index is not used after wrapping.
    for (size_t i = m_AsyncJobFences.size(); i-- > 0;)
        SyncFence(m_AsyncJobFences[i]);
    m_AsyncJobFences.clear();
    if (GetGfxDeviceSetupHooks().retireCompletedGPUFences)
        GetGfxDeviceSetupHooks().retireCompletedGPUFences();
}

void GfxDevice::ReleaseSharedObject(ThreadSharedObject* object)
{
    if (object)
        object->Release();
}

int GfxDevice::GetActiveRenderTargets(RenderSurfaceHandle* outColors, RenderSurfaceHandle* outDepth) const
{
    // outColors needs room for this many handles.
    const int count = GetActiveRenderTargetCount();
    for (int i = 0; i < count; ++i)
        outColors[i] = GetActiveRenderColorSurface(i);
    *outDepth = GetActiveRenderDepthSurface();
    return count;
}

int GfxDevice::GetActiveRenderTargetWidth() const
{
    // The size comes from the first color target; with none bound it is 0, even if a depth surface
    // is active.
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0).object;
    return surface ? surface->width : 0;
}

int GfxDevice::GetActiveRenderTargetHeight() const
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0).object;
    return surface ? surface->height : 0;
}

bool GfxDevice::IsActiveRenderTargetBackBuffer() const
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0).object;
    return surface && surface->isBackBuffer;
}

TextureID GfxDevice::CreateTextureID()
{
    TextureIDAllocator& allocator = GetTextureIDAllocator();
    GfxSemaphoreLock::AutoLock lock(allocator.lock);
    return TextureIDAllocator::kIDBase + allocator.handles.Allocate();
}

void GfxDevice::FreeTextureID(TextureID id)
{
    // 0 is no texture; an id below the base was never handed out, and its handle, queued, would
    // come back later as an id that wrapped below the base.
    if (id < TextureIDAllocator::kIDBase)
        return;
    TextureIDAllocator& allocator = GetTextureIDAllocator();
    GfxSemaphoreLock::AutoLock lock(allocator.lock);
    allocator.handles.Free(id - TextureIDAllocator::kIDBase);
}

TextureID GfxDevice::CreateOwnedTextureID()
{
    const TextureID id = CreateTextureID();
    // The destructor frees the ids recorded here, so passing one to FreeTextureID as well would
    // free its handle twice.
    m_OwnedTextureIDs.push_back(id);
    return id;
}

void GfxDevice::RegisterNativeTexture(TextureID id, void* nativeTexture, int)
{
    GetTextureIdMap().SetResource(id, nativeTexture);
}

void GfxDevice::UnregisterNativeTexture(TextureID id)
{
    GetTextureIdMap().SetResource(id, nullptr);
}

void GfxDevice::UpdateExternalTexture(const void*, TextureID oldID, TextureID newID)
{
    // After the swap oldID names the new native texture and newID the previous one. Deleting newID
    // therefore discards the old texture, while holders of oldID see the new one. The id itself is
    // given back last, once nothing here uses it any more.
    GetTextureIdMap().SwapResources(oldID, newID);
    DeleteTexture(newID);
    FreeTextureID(newID);
}

void GfxDevice::BeginFrameStats()
{
    m_FrameStats.timerRunning = true;
    m_FrameStats.timerStartSeconds = GetTimeSinceStartup();
}

void GfxDevice::EndFrameStats()
{
    m_FrameStats.timerRunning = false;
    // Time adds up over Begin and End pairs until the statistics are cleared: spans of 2 ms and 3
    // ms give 5 ms. The cast applies to the difference, not to the two times.
    m_FrameStats.elapsedSeconds += static_cast<float>(GetTimeSinceStartup() - m_FrameStats.timerStartSeconds);
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_State.globalDepthBias = bias;
    m_State.globalSlopeDepthBias = slopeBias;
    m_State.stateDirty = true;
}

void GfxDevice::GetGlobalDepthBias(float& outBias, float& outSlopeBias) const
{
    outBias = m_State.globalDepthBias;
    outSlopeBias = m_State.globalSlopeDepthBias;
}

void GfxDevice::IssuePluginCustomTextureUpdate(GfxPluginEventCallback, void*)
{
    constexpr int kNoCustomTextureUpdateLogLine = 882;
    LUDEX_LOG_AT(kLogModeError, "Runtime/GfxDevice/GfxDevice", kNoCustomTextureUpdateLogLine,
        "IssuePluginCustomTextureUpdate is not supported by this GfxDevice");
}

void GfxDevice::IssuePluginEvent(int eventId)
{
    if (GetGfxDeviceSetupHooks().dispatchPluginRenderEvent)
        GetGfxDeviceSetupHooks().dispatchPluginRenderEvent(eventId);
}

void GfxDevice::IssuePluginEventWithCallback(GfxPluginRenderEventCallback callback, int eventId)
{
    // Returning before BeforePluginRender keeps the Before and After calls paired.
    if (callback == nullptr)
        return;
    BeforePluginRender();
    callback(eventId);
    AfterPluginRender();
}

void SetVRRenderThreadEventHandler(VRRenderThreadEventHandler handler)
{
    s_VRRenderThreadEventHandler.store(handler, std::memory_order_release);
}

void SetVRSkipsPresentWaitQuery(VRSkipsPresentWaitQuery query)
{
    s_VRSkipsPresentWaitQuery.store(query, std::memory_order_release);
}

bool VRDeviceSkipsPresentWait()
{
    // Loaded once into a local: testing and then calling through the atomic could find a query and
    // call null if it was removed in between.
    const VRSkipsPresentWaitQuery query = s_VRSkipsPresentWaitQuery.load(std::memory_order_acquire);
    return query != nullptr && query();
}

void SetVRSeparatePresentQueueQuery(VRSeparatePresentQueueQuery query)
{
    s_VRSeparatePresentQueueQuery.store(query, std::memory_order_release);
}

bool VRDeviceWantsSeparatePresentQueue()
{
    const VRSeparatePresentQueueQuery query = s_VRSeparatePresentQueueQuery.load(std::memory_order_acquire);
    return query != nullptr && query();
}

void GfxDevice::ForwardVREvent(int eventId, int argument)
{
    if (VRRenderThreadEventHandler handler = s_VRRenderThreadEventHandler.load(std::memory_order_acquire))
        handler(eventId, argument);
}

void GfxDevice::SendVRDeviceEvent(int code, intptr_t argument)
{
    // The handler takes an int, so only arguments that fit one arrive unchanged.
    ForwardVREvent(code, static_cast<int>(argument));
}

void GfxDevice::DrawDynamicPrimitives(const DynamicPrimitivesDraw& draw)
{
    GetDynamicVBO().DrawChunk(draw.declaration);
}

void GfxDevice::InvokePluginCallback(GfxPluginCallback callback, void* data)
{
    // The callback is called without a test, so it must not be null, unlike the one given to
    // IssuePluginEventWithCallback.
    BeforePluginRender();
    callback(data);
    AfterPluginRender();
}

uint32_t GfxDevice::CreateBufferID()
{
    // fetch_add returns the old value, hence the + 1: the first id is 1, and 0 turns up only if
    // the 32-bit counter wraps. Relaxed order is enough because the ids only have to differ.
    return s_NextBufferID.fetch_add(1, std::memory_order_relaxed) + 1;
}

void GfxDevice::CopyBuffer(GfxBuffer*, GfxBuffer*)
{
    constexpr int kNoCopyBufferLogLine = 896;
    LUDEX_LOG_AT(kLogModeError, "Runtime/GfxDevice/GfxDevice", kNoCopyBufferLogLine,
        "CopyBuffer is not supported by this GfxDevice");
}

GfxAsyncReadbackData* GfxDevice::CreateAsyncReadbackData()
{
    return LUDEX_NEW(GfxAsyncReadbackData, m_MemLabel)();
}

void GfxDevice::DeleteAsyncReadbackData(GfxAsyncReadbackData*& data)
{
    // The label has to match the one used in CreateAsyncReadbackData, so a record goes back to the
    // device that made it. The caller's own pointer is cleared through the reference.
    LUDEX_DELETE(data, m_MemLabel);
    data = nullptr;
}

void GfxDevice::SubmitAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackDesc&)
{
    if (data == nullptr)
        return;
    LUDEX_LOG_ERROR("This GfxDevice does not support asynchronous readback");
    // Tells a caller that looks at the status that no readback was begun, so there is no data to
    // wait for.
    data->status = GfxAsyncReadbackData::kStatusNotStarted;
}

void GfxDevice::SaveDeviceState(GfxDeviceState& outState) const
{
    // Only the built-in parameters, matrices and state words are saved. Frame statistics, change
    // flags and the buffer list stay with the device.
    outState.builtinParams = m_BuiltinParamValues;
    outState.worldMatrix = m_WorldMatrix;
    outState.projectionMatrix = m_ProjectionMatrix;
    outState.worldViewMatrix = m_WorldViewMatrix;
    // Saved with the product, so a stale world-view matrix is still known to be stale after a
    // restore.
    outState.worldViewDirty = m_WorldViewDirty;
    outState.renderState = m_State;
}

void GfxDevice::RestoreDeviceState(const GfxDeviceState& state)
{
    m_BuiltinParamValues = state.builtinParams;
    m_WorldMatrix = state.worldMatrix;
    m_ProjectionMatrix = state.projectionMatrix;
    m_WorldViewMatrix = state.worldViewMatrix;
    m_WorldViewDirty = state.worldViewDirty;
    m_State = state.renderState;
}

void GfxDevice::CopyDeviceStateFrom(const GfxDevice& other)
{
    GfxDeviceState state;
    // Going through save and restore keeps one list of what counts as state: a field added to both
    // is copied here as well.
    other.SaveDeviceState(state);
    RestoreDeviceState(state);
}

void GfxDevice::ExecuteRenderJobs(int count, GfxRenderJobSetupFunction setup, GfxRenderJob* const* jobs, void* userData,
    JobFence& fence)
{
    // The jobs then run one after another on the calling thread, in array order. Each gets its
    // device before setup is called, so setup can already use it.
    WaitForFence(fence);
    for (int i = 0; i < count; ++i)
    {
        jobs[i]->device = this;
        setup(jobs[i], userData);
        jobs[i]->Execute();
    }
}

GfxDevice* GfxDevice::GetPreparedThreadedDeviceClient()
{
    LUDEX_LOG_ERROR("GetPreparedThreadedDeviceClient is not supported by this GfxDevice");
    return nullptr;
}

void GfxDevice::ExecuteFrameCallbacks()
{
    // Each callback gets 0 and then 1 before the next callback runs. A callback must not add
    // another, because growing the array would invalidate this loop.
    for (GfxDeviceFrameCallback callback : m_FrameCallbacks)
    {
        callback(*this, 0);
        callback(*this, 1);
    }
}

void GfxDevice::AddFrameCallback(GfxDeviceFrameCallback callback)
{
    m_FrameCallbacks.push_back(callback);
}

void GfxDevice::LinkBuffer(GfxBuffer* buffer)
{
    GfxBufferListNode* node = &buffer->GetListNode();
    if (node == m_BufferList)
        return;
    // A non-null next means the buffer is already linked, so it is taken out first and the call
    // moves it to the front: linking B in head, A, B gives head, B, A.
    if (node->next)
    {
        node->prev->next = node->next;
        node->next->prev = node->prev;
    }
    node->next = m_BufferList->next;
    node->prev = m_BufferList;
    // Must come before the next line, which overwrites the head's link to the old first node.
    m_BufferList->next->prev = node;
    m_BufferList->next = node;
}

void GfxDevice::UnlinkBuffer(GfxBuffer* buffer)
{
    GfxBufferListNode* node = &buffer->GetListNode();
    if (node == m_BufferList || node->next == nullptr)
        return;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    // Null links mark the buffer as not in the list, so a second UnlinkBuffer returns early and
    // LinkBuffer skips the removal.
    node->next = node->prev = nullptr;
}

void GfxDevice::CountBufferUpload(const GfxBuffer& buffer, uint64_t bytes)
{
    // The two tests are independent: target 3 counts the same bytes as both a vertex and an index
    // upload, and target 16 counts in neither.
    if (buffer.GetDesc().target & kGfxBufferTargetVertex)
    {
        ++m_FrameStats.vertexUploadCount;
        m_FrameStats.vertexUploadBytes += bytes;
    }
    if (buffer.GetDesc().target & kGfxBufferTargetIndex)
    {
        ++m_FrameStats.indexUploadCount;
        m_FrameStats.indexUploadBytes += bytes;
    }
}

void GfxDevice::ReloadGraphicsResources(uint32_t flags)
{
    // The flags combine: 4 reloads textures, 2 only logs an error, and 1 activates the back buffer
    // and then recreates the render textures. With 5 the textures are reloaded before the render
    // textures are recreated.
    const GfxDeviceSetupHooks& hooks = GetGfxDeviceSetupHooks();
    if ((flags & 4) && hooks.reloadAllTextures)
        hooks.reloadAllTextures();
    if (flags & 2)
        LUDEX_LOG_ERROR("Cannot reload shaders on this platform");
    if (flags & 1)
    {
        if (hooks.activateBackBuffer)
            hooks.activateBackBuffer();
        if (hooks.recreateAllRenderTextures)
            hooks.recreateAllRenderTextures();
    }
}

void GfxThreadableDevice::SetShadersMainThread(const GpuProgramStageBinding*, const ShaderPropertySheet*,
    const ShaderPropertySheet*)
{
    constexpr int kThreadableSetShadersLogLine = 1196;
    LUDEX_LOG_AT(kLogModeError, "Runtime/GfxDevice/GfxDevice", kThreadableSetShadersLogLine,
        "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

VertexDeclaration* GfxDevice::GetRecentVertexDeclaration(const VertexChannelsInfo& layout, int index)
{
    // Index picks one of four caches. A value outside 0 to 3 is logged, but the caller still gets
    // a declaration, looked up without these caches.
    if (index < 0 || index >= 4)
    {
        LUDEX_LOG_ERROR("GetRecentVertexDeclaration: table %d does not exist", index);
        return GetVertexDeclaration(layout);
    }
    return m_VertexDeclarationCaches[index].Get(*this, layout);
}

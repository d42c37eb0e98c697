#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/opengles/CurrentGfxDeviceWorkerKey.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceState.h"
#include "Runtime/GfxDevice/threaded/GfxCommandArgs.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxCreateGpuProgramQueue.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientRecords.h"
#include "Runtime/GfxDevice/threaded/ThreadedAsyncReadback.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PlatformTime.h"

using namespace gfxstream;

namespace
{
    // Each total is written by one thread only; atomics keep the reads of other threads defined.
    std::atomic<uint64_t> s_MainThreadWaitTicks{0};
    std::atomic<uint64_t> s_RenderThreadWaitTicks{0};
    constexpr uint64_t kNoWaitOpen = uint64_t(-2);
    thread_local uint64_t t_WaitStart = kNoWaitOpen;

    void AccountWait(std::atomic<uint64_t>& total, bool blocking)
    {
        const uint64_t now = GetHighPrecisionTicks();
        if (blocking)
        {
            t_WaitStart = now;
            return;
        }
        if (t_WaitStart != kNoWaitOpen)
            total.fetch_add(now - t_WaitStart, std::memory_order_relaxed);
        t_WaitStart = kNoWaitOpen;
    }

    // Copies the item out: records sit 4-aligned in the stream, which types such as matrices
    // cannot be read from in place.
    template<typename T>
    T ReadValue(ThreadedStreamBuffer& stream, bool aligned8 = false)
    {
        return ReadRecordCopy<T>(stream, aligned8);
    }
}

uint64_t GfxDeviceWorker::GetMainThreadWaitTicks()
{
    return s_MainThreadWaitTicks.load(std::memory_order_relaxed);
}

void GfxDeviceWorker::ResetMainThreadWaitTicks()
{
    s_MainThreadWaitTicks.store(0, std::memory_order_relaxed);
}

uint64_t GfxDeviceWorker::GetRenderThreadWaitTicks()
{
    return s_RenderThreadWaitTicks.load(std::memory_order_relaxed);
}

void GfxDeviceWorker::MainThreadStreamWaitHook(bool blocking)
{
    AccountWait(s_MainThreadWaitTicks, blocking);
}

void GfxDeviceWorker::RenderThreadStreamWaitHook(bool blocking)
{
    AccountWait(s_RenderThreadWaitTicks, blocking);
}

GfxDeviceWorker::GfxDeviceWorker(ThreadedStreamBuffer* mainStream)
    : m_DataBuffer(kMemGfxThread)
    , m_LastCommand(0)
    , m_RealDevice(nullptr)
    , m_Thread(nullptr)
    , m_MainStream(mainStream)
    , m_CurrentStream(nullptr)
    , m_CPUFenceCounter(0)
    , m_GpuProgramQueue(nullptr)
{
    GfxCreateGpuProgramQueue::Init(*this);
    SetCurrentGfxDeviceWorker(this);
    m_Signals[kSignalStarted].Signal();
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    JoinThread();
    if (GetCurrentGfxDeviceWorker() == this)
        SetCurrentGfxDeviceWorker(nullptr);
    m_DataBuffer.clear_dealloc();
    SetRealGfxDeviceThreadOwnership(Thread::GetCurrentThreadID());
    if (m_RealDevice != nullptr && GetRealGfxDeviceUnchecked() == m_RealDevice)
        DestroyRealGfxDevice();
    else if (m_RealDevice != nullptr)
        LUDEX_DELETE(m_RealDevice, kMemGfxDevice);
    m_RealDevice = nullptr;
    GfxCreateGpuProgramQueue::Destroy(*this);
}

void GfxDeviceWorker::JoinThread()
{
    if (m_Thread == nullptr)
        return;
    m_Thread->WaitForExit(true);
    LUDEX_DELETE(m_Thread, kMemGfxThread);
    m_Thread = nullptr;
}

void GfxDeviceWorker::Startup()
{
    m_Thread = LUDEX_NEW(Thread, kMemGfxThread)();
    m_Thread->SetName("LudexGfxDeviceWorker");
    m_Thread->SetTempAllocatorSize(256 * 1024);
    m_RealDevice->UnbindFromCurrentThread();
    m_Thread->SetPriority(GetThreadPriority());
    m_Thread->Run(&GfxDeviceWorker::ThreadEntry, this, 0, GetThreadAffinity());
}

void* GfxDeviceWorker::ThreadEntry(void* userData)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(userData);
    SetCurrentGfxDeviceWorker(worker);
    worker->m_RealDevice->BindToCurrentThread();
    SetRealGfxDeviceThreadOwnership(Thread::GetCurrentThreadID());
    if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(worker->m_RealDevice))
        threadable->OnCreated(1);
    worker->m_MainStream->SetReaderBlockCallback(&GfxDeviceWorker::RenderThreadStreamWaitHook);
    worker->Run(*worker->m_MainStream);
    return nullptr;
}

void GfxDeviceWorker::WaitForReply()
{
    m_Reply.WaitForSignal();
}

void GfxDeviceWorker::WaitForSignal(uint32_t index)
{
    if (index < kSignalCount)
        m_Signals[index].WaitForSignal();
}

bool GfxDeviceWorker::HasCPUFencePassed(int32_t fence) const
{
    const int32_t counter = m_CPUFenceCounter.load(std::memory_order_acquire);
    return static_cast<int32_t>(static_cast<uint32_t>(fence) - static_cast<uint32_t>(counter)) < 1;
}

void GfxDeviceWorker::WaitForCPUFence(int32_t fence)
{
    while (!HasCPUFencePassed(fence))
        m_Signals[kSignalCPUFence].WaitForSignal();
}

void GfxDeviceWorker::GetStatsSnapshot(FrameStats& destination)
{
    m_StatsMutex.Lock();
    destination = m_StatsSnapshot;
    m_StatsMutex.Unlock();
}

void GfxDeviceWorker::RunDisplayList(const uint8_t* bytes, size_t size)
{
    GfxCommandStream playback(bytes, static_cast<int32_t>(size));
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = &playback;
    while (RunCommand(playback) == 0)
    {
    }
    m_CurrentStream = previous;
}

void GfxDeviceWorker::Run(ThreadedStreamBuffer& stream)
{
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = &stream;
    int executed = 0;
    while (RunCommand(stream) == 0)
    {
        if (++executed == kPublishInterval)
        {
            PublishRead(stream);
            executed = 0;
        }
    }
    m_CurrentStream = previous;
}

void GfxDeviceWorker::CommandNotHandled(uint32_t id, ThreadedStreamBuffer&)
{
    LogFormattedWithMode(kLogModeError, "Runtime/GfxDevice/threaded/GfxDeviceWorker", 0, 0,
        "Gfx command not handled: %d (Last command: %d)", static_cast<int>(id), static_cast<int>(m_LastCommand));
}

const void* GfxDeviceWorker::ReadData(ThreadedStreamBuffer& stream, size_t size, bool byReference)
{
    if (byReference)
    {
        const void* data = ReadPointer<const void>(stream);
        PublishRead(stream);
        return data;
    }
    if (size > static_cast<size_t>(stream.GetMaxNonStreamingSize()))
    {
        m_DataBuffer.resize_uninitialized(size);
        stream.ReadStreamingData(m_DataBuffer.data(), static_cast<int32_t>(size), 0, 4, kGfxStreamChunkSize);
        return m_DataBuffer.data();
    }
    PublishRead(stream);
    return stream.GetReadDataPointer(static_cast<uint32_t>((size + 3u) & ~size_t(3)), 4);
}

void GfxDeviceWorker::ReleaseData(ThreadedStreamBuffer& stream)
{
    PublishRead(stream);
    // The memory stays for the next gathered block of the frame (fresh pages for every large
    // upload cost more than the copies); it is returned when the frame is presented.
    m_DataBuffer.clear();
}

void GfxDeviceWorker::RunUpload(uint32_t id, ThreadedStreamBuffer& stream)
{
    // Words as the client writes them: the 64-bit sizes in two halves, the upload flags last, then
    // whether pixels follow.
    int wordCount = 9;
    if (id == kGfxCmd_UploadTextureSubData2D)
        wordCount = 10;
    else if (id == kGfxCmd_UploadTextureCubeArray)
        wordCount = 8;
    uint32_t w[10] = {};
    if (const void* words = ReadRecord(stream, 4 * static_cast<size_t>(wordCount), false))
        std::memcpy(w, words, 4 * static_cast<size_t>(wordCount));
    const bool hasData = ReadU32(stream) != 0;
    const uint32_t flags = w[wordCount - 1];
    const auto size64 = [&](int low) {
        return static_cast<size_t>(w[low] | (static_cast<uint64_t>(w[low + 1]) << 32));
    };
    const auto i32 = [&](int index) { return static_cast<int>(w[index]); };
    size_t dataSize = size64(id == kGfxCmd_UploadTexture2D ? 2 : 1);
    if (id == kGfxCmd_UploadTexture2DArray)
        dataSize = i32(5) > 0 ? dataSize * static_cast<size_t>(i32(5)) : 0;
    else if (id == kGfxCmd_UploadTextureCubeArray)
        dataSize = i32(4) > 0 ? dataSize * static_cast<size_t>(i32(4)) * 6 : 0;
    const uint8_t* data = hasData
        ? static_cast<const uint8_t*>(ReadData(stream, dataSize, (flags & 1u) != 0))
        : nullptr;
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_UploadTexture2D:
            device.UploadTexture2D(w[0], i32(1), data, size64(2), i32(4), i32(5), i32(6), i32(7), flags);
            break;
        case kGfxCmd_UploadTextureSubData2D:
            device.UploadTextureSubData2D(w[0], data, size64(1), i32(3), i32(4), i32(5), i32(6), i32(7), i32(8), flags);
            break;
        case kGfxCmd_UploadTextureCube:
            device.UploadTextureCube(w[0], data, size64(1), size64(3), i32(5), i32(6), i32(7), flags);
            break;
        case kGfxCmd_UploadTexture3D:
            device.UploadTexture3D(w[0], data, size64(1), i32(3), i32(4), i32(5), i32(6), i32(7), flags);
            break;
        case kGfxCmd_UploadTexture2DArray:
            device.UploadTexture2DArray(w[0], data, size64(1), i32(3), i32(4), i32(5), i32(6), i32(7), flags);
            break;
        default: device.UploadTextureCubeArray(w[0], data, size64(1), i32(3), i32(4), i32(5), i32(6), flags); break;
    }
    ReleaseData(stream);
}

void GfxDeviceWorker::RunSetShaders(ThreadedStreamBuffer& stream)
{
    struct ProgramTable
    {
        GpuProgram* programs[kShaderTypeCount];
        const GpuProgramParameters* parameters[kShaderTypeCount];
    };
    const ProgramTable table = ReadValue<ProgramTable>(stream, true);
    // Each stage's values are copied out: a later read may hand the ring space back to the writer.
    size_t offsets[kShaderTypeCount] = {};
    uint32_t sizes[kShaderTypeCount] = {};
    m_ShaderData.clear();
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        if (table.programs[i] == nullptr)
            continue;
        sizes[i] = ReadU32(stream);
        offsets[i] = m_ShaderData.size();
        if (sizes[i] == 0)
            continue;
        const void* data = ReadData(stream, sizes[i], false);
        m_ShaderData.resize_uninitialized(offsets[i] + sizes[i]);
        if (data != nullptr)
            std::memcpy(m_ShaderData.data() + offsets[i], data, sizes[i]);
    }
    const uint8_t* data[kShaderTypeCount] = {};
    for (int i = 0; i < kShaderTypeCount; ++i)
        data[i] = sizes[i] != 0 ? m_ShaderData.data() + offsets[i] : nullptr;
    if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(m_RealDevice))
        threadable->SetShadersThreadable(table.programs, table.parameters, data);
    m_RealDevice->ClearMatrixChangeFlags();
    ReleaseData(stream);
}

int GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    const uint32_t id = ReadU32(stream);
    const GfxCommandInfo* info = FindGfxCommandInfo(id);
    GfxDevice& device = *m_RealDevice;
    int result = 0;
    bool handled = info != nullptr;
    if (handled)
    {
        switch (id)
        {
#define GFX_WORKER_REPLAY(name) \
    case kGfxCmd_##name: \
        ReplayCall(device, &GfxDevice::name, stream); \
        break;
#define GFX_WORKER_CASE_Record(name) GFX_WORKER_REPLAY(name)
#define GFX_WORKER_CASE_RecordSubmit(name) GFX_WORKER_REPLAY(name)
#define GFX_WORKER_CASE_Replay(name) GFX_WORKER_REPLAY(name)
#define GFX_WORKER_CASE_Custom(name)
#define GFX_WORKER_CASE(id, name, payload, family, kind, params, args) GFX_WORKER_CASE_##kind(name)
            GFX_DEVICE_COMMANDS(GFX_WORKER_CASE)
#undef GFX_WORKER_CASE
#undef GFX_WORKER_CASE_Custom
#undef GFX_WORKER_CASE_Replay
#undef GFX_WORKER_CASE_RecordSubmit
#undef GFX_WORKER_CASE_Record
#undef GFX_WORKER_REPLAY
            case kGfxCmd_SetDeviceSetting: device.SetGraphicsCapsValue(static_cast<int>(ReadU32(stream))); break;
            case kGfxCmd_Clear:
            {
                struct ClearRecord
                {
                    uint32_t flags;
                    float color[4];
                    float depth;
                    uint32_t stencil;
                };
                const ClearRecord clear = ReadValue<ClearRecord>(stream);
                device.Clear(clear.flags, ColorRGBAf(clear.color[0], clear.color[1], clear.color[2], clear.color[3]),
                    clear.depth, clear.stencil);
                break;
            }
            case kGfxCmd_CreateBlendState:
            {
                ClientDeviceBlendState* handle = ReadPointer<ClientDeviceBlendState>(stream);
                handle->real = device.CreateBlendState(handle->sourceState);
                break;
            }
            case kGfxCmd_CreateDepthState:
            {
                ClientDeviceDepthState* handle = ReadPointer<ClientDeviceDepthState>(stream);
                handle->real = device.CreateDepthState(handle->sourceState);
                break;
            }
            case kGfxCmd_CreateStencilState:
            {
                ClientDeviceStencilState* handle = ReadPointer<ClientDeviceStencilState>(stream);
                handle->real = device.CreateStencilState(handle->sourceState);
                break;
            }
            case kGfxCmd_CreateRasterState:
            {
                ClientDeviceRasterState* handle = ReadPointer<ClientDeviceRasterState>(stream);
                handle->real = device.CreateRasterState(handle->sourceState);
                break;
            }
            case kGfxCmd_SetBlendState: device.SetBlendState(ReadPointer<ClientDeviceBlendState>(stream)->real); break;
            case kGfxCmd_SetDepthState: device.SetDepthState(ReadPointer<ClientDeviceDepthState>(stream)->real); break;
            case kGfxCmd_SetStencilState:
            {
                const ClientDeviceStencilState* handle = ReadPointer<ClientDeviceStencilState>(stream);
                device.SetStencilState(handle->real, static_cast<int>(ReadU32(stream)));
                break;
            }
            case kGfxCmd_SetRasterState:
                device.SetRasterState(ReadPointer<ClientDeviceRasterState>(stream)->real);
                break;
            case kGfxCmd_SetTextures:
            {
                const uint32_t stage = ReadU32(stream);
                const uint32_t count = ReadU32(stream);
                const void* textures = count ? ReadRecord(stream, count * sizeof(GfxTextureParam), false) : nullptr;
                device.SetTextures(static_cast<ShaderType>(stage), static_cast<int>(count),
                    static_cast<const GfxTextureParam*>(textures));
                break;
            }
            case kGfxCmd_SetTextureParams:
            {
                const TextureID texture = ReadU32(stream);
                device.SetTextureParams(texture, ReadValue<GfxTextureParams>(stream));
                break;
            }
            case kGfxCmd_UploadTexture2D:
            case kGfxCmd_UploadTextureSubData2D:
            case kGfxCmd_UploadTextureCube:
            case kGfxCmd_UploadTexture3D:
            case kGfxCmd_UploadTexture2DArray:
            case kGfxCmd_UploadTextureCubeArray: RunUpload(id, stream); break;
            case kGfxCmd_RegisterNativeTexture:
            {
                const ClientNativeTexture r = ReadValue<ClientNativeTexture>(stream, true);
                device.RegisterNativeTexture(r.textureID, r.nativeTexture, r.dimension);
                break;
            }
            case kGfxCmd_UpdateStereoViewProjectionMatrix:
                device.UpdateStereoViewProjectionMatrix(static_cast<StereoscopicEye>(ReadU32(stream)));
                break;
            case kGfxCmd_SetStereoMatrix:
            {
                const StereoscopicEye eye = static_cast<StereoscopicEye>(ReadU32(stream));
                const int kind = static_cast<int>(ReadU32(stream));
                device.SetStereoMatrix(eye, kind, ReadValue<Matrix4x4f>(stream));
                break;
            }
            case kGfxCmd_SetStereoViewport:
            {
                const StereoscopicEye eye = static_cast<StereoscopicEye>(ReadU32(stream));
                device.SetStereoViewport(eye, ReadValue<RectInt>(stream));
                break;
            }
            case kGfxCmd_SetShaderPropertiesCopied:
            {
                const uint64_t size = ReadU64(stream);
                const uint8_t* data = static_cast<const uint8_t*>(
                    stream.GetReadDataPointer(static_cast<uint32_t>((size + 3u) & ~uint64_t(3)), 4));
                ShaderPropertySheet sheet(kMemGfxThread);
                if (data != nullptr && sheet.ReadFromBuffer(data, size))
                    device.SetShaderPropertiesCopied(sheet);
                break;
            }
            case kGfxCmd_SetShadersMainThread: RunSetShaders(stream); break;
            case kGfxCmd_UpdateConstantBuffer:
            {
                const ConstantBufferHandle buffer = ReadU64(stream);
                const uint64_t size = ReadU64(stream);
                const void* data = size != 0 ? ReadData(stream, size, false) : nullptr;
                device.UpdateConstantBuffer(buffer, data, size);
                ReleaseData(stream);
                break;
            }
            case kGfxCmd_BindConstantBuffers:
            {
                const uint64_t count = ReadU64(stream);
                const uint32_t flags = ReadU32(stream);
                const uint64_t* arrays = count != 0
                    ? static_cast<const uint64_t*>(ReadRecord(stream, static_cast<size_t>(16 * count), true))
                    : nullptr;
                if (count == 0 || arrays != nullptr)
                    device.BindConstantBuffers(arrays, arrays != nullptr ? arrays + count : nullptr,
                        static_cast<int>(count), flags);
                break;
            }
            case kGfxCmd_UpdateAndFreeConstantBuffers:
            {
                ClientConstantBufferUpdate update = ReadValue<ClientConstantBufferUpdate>(stream, true);
                const uint64_t* arrays = update.count != 0
                    ? static_cast<const uint64_t*>(ReadRecord(stream, static_cast<size_t>(24 * update.count), true))
                    : nullptr;
                if (update.fence.HasGroup())
                    SyncFence(update.fence);
                for (uint64_t i = 0; arrays != nullptr && i < update.count; ++i)
                {
                    void* block = reinterpret_cast<void*>(static_cast<uintptr_t>(arrays[update.count + i]));
                    device.UpdateConstantBuffer(arrays[i], block, static_cast<size_t>(arrays[2 * update.count + i]));
                    LUDEX_FREE(kMemTempJobAlloc, block);
                }
                break;
            }
            case kGfxCmd_UpdateBufferReallocate:
            {
                const ClientBufferReallocate r = ReadValue<ClientBufferReallocate>(stream, true);
                const void* data = r.hasData != 0 && r.buffer != nullptr
                    ? ReadData(stream, r.buffer->GetSize(), (r.flags & 1u) != 0)
                    : nullptr;
                device.UpdateBufferReallocate(r.buffer, data, r.flags);
                ReleaseData(stream);
                break;
            }
            case kGfxCmd_UpdateBufferRanges:
            {
                const ClientBufferRangesHeader h = ReadValue<ClientBufferRangesHeader>(stream, true);
                if (h.count <= 0)
                {
                    device.UpdateBufferRanges(h.buffer, nullptr, 0, h.begin, h.end);
                    PublishRead(stream);
                    break;
                }
                const uint64_t packedSize = ReadU64(stream);
                const uint8_t* packed = static_cast<const uint8_t*>(ReadData(stream, packedSize, false));
                dynamic_array<GfxBufferRange> ranges(kMemGfxThread);
                ranges.resize_uninitialized(static_cast<size_t>(h.count));
                uint64_t position = 8 * static_cast<uint64_t>(h.count);
                bool valid = packed != nullptr && position <= packedSize;
                for (int i = 0; valid && i < h.count; ++i)
                {
                    uint32_t entry[2];
                    std::memcpy(entry, packed + 8 * i, sizeof(entry));
                    valid = entry[1] <= packedSize - position;
                    ranges[i] = GfxBufferRange{entry[0], entry[1], packed + position};
                    position += entry[1];
                }
                if (valid)
                    device.UpdateBufferRanges(h.buffer, ranges.data(), h.count, h.begin, h.end);
                ReleaseData(stream);
                break;
            }
            case kGfxCmd_DrawBuffers:
            {
                const ClientDrawBuffersHeader h = ReadValue<ClientDrawBuffersHeader>(stream, true);
                const size_t stridesSize = h.hasStrides != 0 ? 4 * static_cast<size_t>(h.streamCount) : 0;
                const size_t size = 8 * static_cast<size_t>(h.streamCount) + stridesSize +
                    sizeof(DrawBuffersRange) * static_cast<size_t>(h.rangeCount);
                const uint8_t* arrays = size != 0
                    ? static_cast<const uint8_t*>(ReadRecord(stream, size, true))
                    : nullptr;
                GfxBuffer* const* buffers = reinterpret_cast<GfxBuffer* const*>(arrays);
                const uint32_t* strides = stridesSize != 0
                    ? reinterpret_cast<const uint32_t*>(arrays + 8 * h.streamCount)
                    : nullptr;
                const DrawBuffersRange* ranges = h.rangeCount != 0
                    ? reinterpret_cast<const DrawBuffersRange*>(arrays + 8 * h.streamCount + stridesSize)
                    : nullptr;
                device.DrawBuffers(h.indexBuffer, h.streamCount != 0 ? buffers : nullptr, strides, h.streamCount,
                    ranges, h.rangeCount, h.vertexDecl);
                PublishRead(stream);
                break;
            }
            case kGfxCmd_DrawBuffersIndirect:
            {
                const ClientDrawIndirectHeader h = ReadValue<ClientDrawIndirectHeader>(stream, true);
                const size_t stridesSize = h.hasStrides != 0 ? 4 * static_cast<size_t>(h.streamCount) : 0;
                const size_t size = 8 * static_cast<size_t>(h.streamCount) + stridesSize;
                const uint8_t* arrays = size != 0
                    ? static_cast<const uint8_t*>(ReadRecord(stream, size, true))
                    : nullptr;
                const uint32_t* strides = stridesSize != 0
                    ? reinterpret_cast<const uint32_t*>(arrays + 8 * h.streamCount)
                    : nullptr;
                device.DrawBuffersIndirect(h.indexBuffer, h.topology,
                    h.streamCount != 0 ? reinterpret_cast<GfxBuffer* const*>(arrays) : nullptr, strides, h.streamCount,
                    h.argsBuffer, h.argsOffset, h.vertexDecl);
                PublishRead(stream);
                break;
            }
            case kGfxCmd_DynamicVBOReleaseChunk: ThreadedDynamicVBO::RunReleaseChunk(device, stream); break;
            case kGfxCmd_DynamicVBODrawChunk: ThreadedDynamicVBO::RunDrawChunk(device, stream); break;
            case kGfxCmd_BeginDynamicBatching:
            {
                const ClientBeginDynamicBatching r = ReadValue<ClientBeginDynamicBatching>(stream, true);
                device.BeginDynamicBatching(r.valueA, r.valueB, r.vertexStride, r.layout, r.maxVertices, r.maxIndices,
                    r.topology);
                break;
            }
            case kGfxCmd_DynamicBatchMesh:
            {
                const ClientDynamicBatchMesh r = ReadValue<ClientDynamicBatchMesh>(stream, true);
                device.DynamicBatchMesh(r.transform, r.vertices, r.firstVertex, r.vertexCount, r.indices, r.indexCount,
                    r.channels, r.sourceStride, r.transformFlags);
                PublishRead(stream);
                break;
            }
            case kGfxCmd_EndDynamicBatching:
                device.EndDynamicBatching(ReadU32(stream));
                PublishRead(stream);
                break;
            case kGfxCmd_DrawDynamicGeometry:
            {
                const ClientDrawDynamicGeometry h = ReadValue<ClientDrawDynamicGeometry>(stream, true);
                const DrawBuffersRange* ranges = h.rangeCount != 0
                    ? static_cast<const DrawBuffersRange*>(
                          ReadRecord(stream, sizeof(DrawBuffersRange) * size_t(h.rangeCount), false))
                    : nullptr;
                device.DrawDynamicGeometry(h.vertexChunk, h.vertexStride, h.indexChunk, h.layout, -1, ranges,
                    h.rangeCount, h.drawFlags);
                PublishRead(stream);
                break;
            }
            case kGfxCmd_SyncAsyncJob:
            {
                int32_t handle = static_cast<int32_t>(ReadU32(stream));
                device.SyncAsyncJob(handle);
                break;
            }
            case kGfxCmd_ReleaseSharedMeshData:
                device.ReleaseSharedMeshData(ReadPointer<SharedMeshData>(stream));
                break;
            case kGfxCmd_ReleaseSharedTextureData:
                device.ReleaseSharedTextureData(ReadPointer<SharedTextureData>(stream));
                break;
            case kGfxCmd_ReleaseSharedObject:
                device.ReleaseSharedObject(ReadPointer<ThreadSharedObject>(stream));
                break;
            case kGfxCmd_DeviceOperation103:
            {
                void* a = ReadPointer<void>(stream);
                device.DeviceOperation103(a, ReadPointer<void>(stream));
                break;
            }
            case kGfxCmd_UpdateSkinBuffer:
            {
                GfxBuffer* buffer = ReadPointer<GfxBuffer>(stream);
                device.UpdateSkinBuffer(buffer, ReadPointer<SkinJobData>(stream));
                break;
            }
            case kGfxCmd_PresentFrame:
            {
                struct PresentRecord
                {
                    uint8_t signal;
                    uint8_t zero[3];
                    int32_t parameter;
                    uint32_t frame;
                };
                const PresentRecord present = ReadValue<PresentRecord>(stream);
                if (present.parameter == -1)
                    device.PresentFrame();
                else
                    device.PresentFrameWithParam(present.parameter);
                m_DataBuffer.clear_dealloc();
                if (present.signal == 1)
                    m_Signals[kSignalPresentDone].Signal();
                // The publish is a sequentially consistent store: the full barrier the present needs.
                PublishRead(stream);
                break;
            }
            case kGfxCmd_ReleaseThreadOwnership:
                device.ReleaseThreadOwnership();
                PublishRead(stream);
                break;
            case kGfxCmd_AcquireThreadOwnership:
                device.AcquireThreadOwnership();
                PublishRead(stream);
                m_Reply.Signal();
                break;
            case kGfxCmd_InsertCPUFence:
            {
                // Counted as unsigned: the counter wraps past 0x7FFFFFFF and 0xFFFFFFFF (skipping 0).
                uint32_t counter = static_cast<uint32_t>(m_CPUFenceCounter.load(std::memory_order_relaxed)) + 1;
                if (counter == 0)
                    counter = 1;
                m_CPUFenceCounter.store(static_cast<int32_t>(counter), std::memory_order_release);
                m_Signals[kSignalCPUFence].Signal();
                break;
            }
            case kGfxCmd_ReadbackImageRect:
            {
                struct ReadbackRecord
                {
                    int32_t x, y, width, height;
                    uint8_t* destination;
                    uint8_t* result;
                };
                const ReadbackRecord r = ReadValue<ReadbackRecord>(stream, true);
                *r.result = device.ReadbackImageNative(r.x, r.y, r.width, r.height, r.destination) ? 1 : 0;
                m_Reply.Signal();
                break;
            }
            case kGfxCmd_BeginFrameStats:
                device.BeginFrameStats();
                s_RenderThreadWaitTicks.store(0, std::memory_order_relaxed);
                break;
            case kGfxCmd_SynchronizeFrameStats:
                m_StatsMutex.Lock();
                m_StatsSnapshot = device.GetFrameStats();
                m_StatsMutex.Unlock();
                break;
            case kGfxCmd_SetGlobalDepthBias:
            {
                const float bias = ReadF32(stream);
                device.SetGlobalDepthBias(bias, ReadF32(stream));
                break;
            }
            case kGfxCmd_Quit:
                m_Reply.Signal();
                result = 1;
                break;
            case kGfxCmd_UpdateBuffer:
            {
                GfxBuffer* buffer = ReadPointer<GfxBuffer>(stream);
                const bool hasData = ReadByte(stream);
                const uint32_t flags = ReadU32(stream);
                const void* data = hasData && buffer != nullptr
                    ? ReadData(stream, buffer->GetSize(), (flags & 1u) != 0)
                    : nullptr;
                device.UpdateBuffer(buffer, data, flags);
                ReleaseData(stream);
                break;
            }
            case kGfxCmd_EndBufferWrite:
            {
                struct WriteRecord
                {
                    GfxBuffer* buffer;
                    uint64_t offset;
                    uint64_t size;
                };
                const WriteRecord w = ReadValue<WriteRecord>(stream, true);
                const void* data = ReadData(stream, w.size, false);
                const uint64_t bufferSize = w.buffer->GetSize();
                if (w.offset <= bufferSize && w.size <= bufferSize && w.offset + w.size <= bufferSize)
                {
                    if (void* target = device.BeginBufferWrite(w.buffer, w.offset, w.size))
                    {
                        std::memcpy(target, data, w.size);
                        device.EndBufferWrite(w.buffer, w.size);
                    }
                }
                else
                {
                    LogFormattedWithMode(kLogModeError, "Runtime/GfxDevice/threaded/GfxDeviceWorker", 0, 0,
                        "Illegal offset/size in BeginBufferWrite()");
                }
                ReleaseData(stream);
                break;
            }
            case kGfxCmd_BindToCurrentThread:
                device.BindToCurrentThread();
                SetRealGfxDeviceThreadOwnership(Thread::GetCurrentThreadID());
                m_Reply.Signal();
                break;
            case kGfxCmd_UnbindFromCurrentThread:
                device.UnbindFromCurrentThread();
                m_Reply.Signal();
                break;
            case kGfxCmd_CallStream:
            {
                ThreadedStreamBuffer* nested = ReadPointer<ThreadedStreamBuffer>(stream);
                if (nested != nullptr)
                {
                    ThreadedStreamBuffer* previous = m_CurrentStream;
                    m_CurrentStream = nested;
                    while (RunCommand(*nested) == 0)
                    {
                    }
                    m_CurrentStream = previous;
                }
                break;
            }
            case kGfxCmd_ReturnFromStream: result = 1; break;
            case kGfxCmd_CreateGpuProgram: GfxCreateGpuProgramQueue::ProcessAll(*m_GpuProgramQueue, device); break;
            case kGfxCmd_SetUserPointer:
            {
                const uint64_t value = ReadValue<uint64_t>(stream);
                device.SetUserPointer(&value);
                PublishRead(stream);
                break;
            }
            case kGfxCmd_InsertCustomMarkerCallback:
            {
                const auto callback = reinterpret_cast<GfxPluginEventCallback>(static_cast<uintptr_t>(ReadU64(stream)));
                const int eventId = static_cast<int>(ReadU32(stream));
                const uint64_t size = ReadU64(stream);
                if (size > 0)
                {
                    const uint32_t padded = static_cast<uint32_t>((size + 3u) & ~uint64_t(3));
                    void* data = const_cast<void*>(stream.GetReadDataPointer(padded, 4));
                    device.InsertCustomMarkerCallback(callback, eventId, data, static_cast<size_t>(size));
                }
                else
                    device.InsertCustomMarkerCallback(callback, eventId, ReadPointer<void>(stream), 0);
                break;
            }
            case kGfxCmd_InsertCustomMarker:
            case kGfxCmd_IssuePluginCustomTextureUpdate:
            {
                const auto callback = reinterpret_cast<GfxPluginEventCallback>(static_cast<uintptr_t>(ReadU64(stream)));
                const size_t size = id == kGfxCmd_InsertCustomMarker ? 32 : 48;
                // The callbacks may keep nothing past the call: the record lives in the stream.
                void* record = const_cast<void*>(ReadRecord(stream, size, true));
                if (id == kGfxCmd_InsertCustomMarker)
                    device.InsertCustomMarker(callback, record);
                else
                    device.IssuePluginCustomTextureUpdate(callback, record);
                break;
            }
            case kGfxCmd_CopyTexture:
            {
                const uint32_t source = ReadU32(stream);
                device.CopyTexture(source, ReadU32(stream));
                break;
            }
            case kGfxCmd_CopyTextureElement:
            {
                const int32_t* w = static_cast<const int32_t*>(ReadRecord(stream, 32, false));
                device.CopyTextureElement(static_cast<TextureID>(w[0]), w[1], w[2], static_cast<TextureID>(w[3]), w[4],
                    w[5]);
                break;
            }
            case kGfxCmd_CopyTextureRegion:
            {
                const int32_t* w = static_cast<const int32_t*>(ReadRecord(stream, 68, false));
                device.CopyTextureRegion(static_cast<TextureID>(w[0]), w[1], w[2], w[3], w[4], w[5], w[6],
                    static_cast<TextureID>(w[7]), w[8], w[9], w[10], w[11]);
                break;
            }
            case kGfxCmd_CreateAsyncReadbackData:
                ReadPointer<ThreadedAsyncReadbackData>(stream)->real = device.CreateAsyncReadbackData();
                break;
            case kGfxCmd_DeleteAsyncReadbackData:
            {
                ThreadedAsyncReadbackData* proxy = ReadPointer<ThreadedAsyncReadbackData>(stream);
                if (proxy->real != nullptr)
                    device.DeleteAsyncReadbackData(proxy->real);
                LUDEX_DELETE(proxy, kMemGfxThread);
                PublishRead(stream);
                break;
            }
            case kGfxCmd_SubmitAsyncReadback:
            case kGfxCmd_UpdateAsyncReadback:
            {
                ThreadedAsyncReadbackData* proxy = ReadPointer<ThreadedAsyncReadbackData>(stream);
                bool wait = false;
                if (id == kGfxCmd_SubmitAsyncReadback)
                {
                    const void* request = ReadRecord(stream, kAsyncReadbackRequestSize, true);
                    device.SubmitAsyncReadback(proxy->real, *static_cast<const AsyncReadbackRequest*>(request));
                }
                else
                {
                    wait = ReadByte(stream);
                    if (proxy->real != nullptr)
                        device.UpdateAsyncReadback(proxy->real, wait);
                }
                const uint32_t serial = ReadU32(stream);
                const int32_t status = proxy->real != nullptr
                    ? proxy->real->status
                    : GfxAsyncReadbackData::kStatusNotStarted;
                proxy->mirroredStatus.store(status, std::memory_order_release);
                proxy->processedSerial.store(static_cast<int32_t>(serial), std::memory_order_release);
                if (wait)
                    m_Reply.Signal();
                break;
            }
            case kGfxCmd_CallDisplayList:
            {
                ThreadedDisplayList* list = ReadPointer<ThreadedDisplayList>(stream);
                DisplayListData& data = list->GetData();
                if (const size_t size = data.GetPatchValuesSize())
                    data.ReadPatchValues(static_cast<const uint8_t*>(ReadRecord(stream, size, false)));
                RunDisplayList(data.bytes.data(), data.bytes.size());
                list->Release();
                break;
            }
            case kGfxCmd_EndDisplayList: result = 1; break;
            case kGfxCmd_ReadbackImage:
            {
                const ClientReadbackImage r = ReadValue<ClientReadbackImage>(stream, true);
                *r.result = device.ReadbackImage(*r.image, r.x, r.y, r.width, r.height, r.destX, r.destY) ? 1 : 0;
                m_Reply.Signal();
                break;
            }
            case kGfxCmd_SetComputeBufferData:
            {
                GfxBuffer* buffer = ReadPointer<GfxBuffer>(stream);
                const size_t size = static_cast<size_t>(ReadU64(stream));
                const size_t offset = static_cast<size_t>(ReadU64(stream));
                device.SetComputeBufferData(buffer, ReadData(stream, size, false), size, offset);
                ReleaseData(stream);
                break;
            }
            case kGfxCmd_GetComputeBufferData:
            {
                GfxBuffer* buffer = ReadPointer<GfxBuffer>(stream);
                const size_t size = static_cast<size_t>(ReadU64(stream));
                const size_t offset = static_cast<size_t>(ReadU64(stream));
                device.GetComputeBufferData(buffer, ReadPointer<void>(stream), size, offset);
                m_Reply.Signal();
                break;
            }
            case kGfxCmd_CreateComputeProgram:
            {
                const ClientComputeProgramRecord record = ReadValue<ClientComputeProgramRecord>(stream, true);
                const char* name = nullptr;
                if (record.nameLength != 0)
                    name = static_cast<const char*>(
                        stream.GetReadDataPointer(static_cast<uint32_t>((record.nameLength + 3u) & ~uint64_t(3)), 4));
                const size_t size = static_cast<size_t>(record.codeSize);
                const uint8_t* code = static_cast<const uint8_t*>(ReadData(stream, size, false));
                record.handle->real = device.CreateComputeProgram(code, size, name);
                ReleaseData(stream);
                break;
            }
            case kGfxCmd_DestroyComputeProgram:
            {
                ComputeProgramHandle* handle = ReadPointer<ComputeProgramHandle>(stream);
                device.DestroyComputeProgram(handle->real);
                LUDEX_DELETE(handle, kMemGfxThread);
                break;
            }
            case kGfxCmd_SetComputeProgram:
                device.SetComputeProgram(ReadPointer<ComputeProgramHandle>(stream)->real);
                break;
            case kGfxCmd_DispatchComputeProgram:
            {
                ComputeProgram* program = ReadPointer<ComputeProgramHandle>(stream)->real;
                const uint32_t x = ReadU32(stream);
                const uint32_t y = ReadU32(stream);
                device.DispatchComputeProgram(program, x, y, ReadU32(stream));
                break;
            }
            case kGfxCmd_DispatchComputeProgramIndirect:
            {
                ComputeProgram* program = ReadPointer<ComputeProgramHandle>(stream)->real;
                const uint32_t bufferID = ReadU32(stream);
                device.DispatchComputeProgramIndirect(program, bufferID, ReadU32(stream));
                break;
            }
            case kGfxCmd_ExecuteDeviceCallback:
            case kGfxCmd_ExecuteFrameCallbacks:
            {
                const uint64_t count = ReadU64(stream);
                for (uint64_t i = 0; i < count; ++i)
                {
                    const auto callback = reinterpret_cast<GfxDeviceCallback>(static_cast<uintptr_t>(ReadU64(stream)));
                    callback(device, 1);
                }
                break;
            }
            default: handled = RunSurfaceCommand(id, stream); break;
        }
    }
    if (!handled)
        CommandNotHandled(id, stream);
    m_LastCommand = id;
    return result;
}

/*
 * Carries out a stream of graphics commands on the real device from a thread of its own. Startup
 * launches that thread, ThreadEntry binds the device to it, and Run reads command ids until one
 * gives a nonzero result. An id is first looked up in a table of typed replays; the rest go
 * through RunOtherCommand to the handler of their family. Other threads follow progress through a
 * reply signal, numbered signals, a CPU fence counter and a statistics copy under a mutex. Nested
 * streams and display lists pass through the same dispatch.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <cstring>
#include <iterator>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceState.h"
#include "Runtime/GfxDevice/threaded/CurrentGfxDeviceWorkerKey.h"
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
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/PlatformTime.h"

using namespace gfxstream;

namespace
{
    // Each total is written by one thread only; atomics keep the reads of other threads defined.
    std::atomic<uint64_t> s_MainThreadWaitTicks{0};
    std::atomic<uint64_t> s_RenderThreadWaitTicks{0};
    // Marks that the thread has no open wait; an end call that finds it adds nothing to the total.
    constexpr uint64_t kNoWaitOpen = uint64_t(-2);
    thread_local uint64_t t_WaitStart = kNoWaitOpen;

    // Called in pairs around a wait: true stamps the start, false adds the elapsed ticks. A start
    // at 1000 and an end at 1400 add 400. The start is kept per thread, so two waiting threads do
    // not overwrite each other's stamp.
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
        // Closing the wait here keeps a second end call from counting the same span again.
        t_WaitStart = kNoWaitOpen;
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

// Leaves m_RealDevice null. It has to be set before Startup, which uses it unchecked.
GfxDeviceWorker::GfxDeviceWorker(ThreadedStreamBuffer* mainStream)
    : m_DataBuffer(kMemGfxThread)
    , m_HandedBack(kMemGfxThread)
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
    GetAsyncUploadManager().GetCallbackList().Register(&GfxDeviceWorker::ServeWhileUploadWaits, this);
    m_Signals[kSignalStarted].Signal();
}

// A render thread waiting for an upload still creates the programs other threads wait for.
void GfxDeviceWorker::ServeWhileUploadWaits(void* userData)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(userData);
    // The callback is registered in the constructor, when both pointers may still be null, so both
    // are tested before use.
    if (worker->m_GpuProgramQueue != nullptr && worker->m_RealDevice != nullptr)
        GfxCreateGpuProgramQueue::ProcessAll(*worker->m_GpuProgramQueue, *worker->m_RealDevice);
    GetAsyncUploadManager().Signal();
}

// The order matters: the render thread is joined before anything it uses is released, and the
// callback holding this object's address is unregistered before the members go away.
GfxDeviceWorker::~GfxDeviceWorker()
{
    JoinThread();
    GetAsyncUploadManager().GetCallbackList().Unregister(&GfxDeviceWorker::ServeWhileUploadWaits, this);
    // Objects no client took back: released here, with the render thread gone.
    for (ThreadSharedObject* object : m_HandedBack)
        object->Release();
    m_HandedBack.clear_dealloc();
    if (GetCurrentGfxDeviceWorker() == this)
        SetCurrentGfxDeviceWorker(nullptr);
    m_DataBuffer.clear_dealloc();
    // The render thread owned the device until now; ownership moves to the destroying thread
    // before the device is deleted on it.
    SetRealGfxDeviceThreadOwnership(Thread::GetCurrentThreadID());
    // The global real device goes through its own destroy function, while a device held only by
    // this worker is deleted directly. Exactly one of the two branches runs for a non-null device.
    if (m_RealDevice != nullptr && !IsNullRealGfxDevice() && &GetRealGfxDevice() == m_RealDevice)
        DestroyRealGfxDevice();
    else if (m_RealDevice != nullptr)
        LUDEX_DELETE(m_RealDevice, kMemGfxDevice);
    m_RealDevice = nullptr;
    GfxCreateGpuProgramQueue::Destroy(*this);
}

// Blocks until Run has ended, so a command with a nonzero result, such as kGfxCmd_Quit, must reach
// the stream or the wait does not finish. A second call finds m_Thread null and returns.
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
    // The calling thread gives up its binding before the new thread starts, because ThreadEntry
    // binds the same device there.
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
    // Installed before Run reads its first command, so that the first wait for commands is counted
    // too.
    worker->m_MainStream->SetReaderBlockCallback(&GfxDeviceWorker::RenderThreadStreamWaitHook);
    worker->Run(*worker->m_MainStream);
    return nullptr;
}

// The same reply signal serves quitting, thread binding, acquiring ownership and invalid-state
// handling. Wait once for each such command sent, or a reply may be taken for the wrong one.
void GfxDeviceWorker::WaitForReply()
{
    m_Reply.WaitForSignal();
}

// An index outside the signal array returns at once without waiting.
void GfxDeviceWorker::WaitForSignal(uint32_t index)
{
    if (index < kSignalCount)
        m_Signals[index].WaitForSignal();
}

// Compares by signed distance, so the order survives wrap-around. With fence 7 and counter 5 the
// distance is 2, not passed; at counter 7 it is 0, passed. Fence 0x80000000 against counter
// 0x7FFFFFFF gives 1, still pending, where a plain signed compare would call it passed.
bool GfxDeviceWorker::HasCPUFencePassed(int32_t fence) const
{
    const int32_t counter = m_CPUFenceCounter.load(std::memory_order_acquire);
    return static_cast<int32_t>(static_cast<uint32_t>(fence) - static_cast<uint32_t>(counter)) < 1;
}

void GfxDeviceWorker::WaitForCPUFence(int32_t fence)
{
    // The signal is raised for each inserted fence, not for a particular one, so a wake-up for
    // fence 5 must be checked again when the caller wants 7.
    while (!HasCPUFencePassed(fence))
        m_Signals[kSignalCPUFence].WaitForSignal();
}

// The list takes over the caller's reference. It passes on through TakeHandedBackObjects, or is
// released in the destructor.
void GfxDeviceWorker::HandBackSharedObject(ThreadSharedObject* object)
{
    Mutex::AutoLock lock(m_HandBackMutex);
    m_HandedBack.push_back(object);
}

void GfxDeviceWorker::TakeHandedBackObjects(dynamic_array<ThreadSharedObject*>& objects)
{
    Mutex::AutoLock lock(m_HandBackMutex);
    // Appends, so entries already in the caller's array stay. The references move with the
    // pointers, which is why the list is cleared under the same lock.
    for (ThreadSharedObject* object : m_HandedBack)
        objects.push_back(object);
    m_HandedBack.clear();
}

// Returns the copy made by the last kGfxCmd_SynchronizeFrameStats, not the device's live figures.
// The lock keeps a half-written copy from being read.
void GfxDeviceWorker::GetStatsSnapshot(FrameStats& destination)
{
    m_StatsMutex.Lock();
    destination = m_StatsSnapshot;
    m_StatsMutex.Unlock();
}

namespace
{
    using ReplayFunction = void (*)(GfxDevice& device, ThreadedStreamBuffer& stream);

    // Gives each device method a plain function of one common signature, so that methods with
    // different parameters fit in one table.
    template<auto Method>
    void Replay(GfxDevice& device, ThreadedStreamBuffer& stream)
    {
        ReplayCall(device, Method, stream);
    }

    // The replay of each command the list replays by type, by id; null for the others.
    struct ReplayTable
    {
        ReplayFunction functions[kGfxCommandLast - kGfxCommandFirst + 1];
        // Value-initialises the array, so entries the macros below do not fill stay null.
        constexpr ReplayTable() : functions()
        {
#define GFX_WORKER_REPLAY(name) functions[kGfxCmd_##name - kGfxCommandFirst] = &Replay<&GfxDevice::name>;
#define GFX_WORKER_CASE_Record(name) GFX_WORKER_REPLAY(name)
#define GFX_WORKER_CASE_RecordSubmit(name) GFX_WORKER_REPLAY(name)
#define GFX_WORKER_CASE_RecordBase(name) GFX_WORKER_REPLAY(name)
#define GFX_WORKER_CASE_RecordThreaded(name) GFX_WORKER_REPLAY(name)
#define GFX_WORKER_CASE_Replay(name) GFX_WORKER_REPLAY(name)
// These four kinds expand to nothing. Their entries stay null, which sends the commands to
// RunOtherCommand.
#define GFX_WORKER_CASE_Direct(name)
#define GFX_WORKER_CASE_Custom(name)
#define GFX_WORKER_CASE_Inherit(name)
#define GFX_WORKER_CASE_Stream(name)
// Picks a macro by pasting the command's kind onto the prefix, so a new kind in the command list
// needs a matching macro here.
#define GFX_WORKER_CASE(id, name, payload, family, kind, base, ret, params, args) GFX_WORKER_CASE_##kind(name)
            GFX_DEVICE_COMMANDS(GFX_WORKER_CASE)
#undef GFX_WORKER_CASE
#undef GFX_WORKER_CASE_Stream
#undef GFX_WORKER_CASE_Inherit
#undef GFX_WORKER_CASE_Custom
#undef GFX_WORKER_CASE_Direct
#undef GFX_WORKER_CASE_Replay
#undef GFX_WORKER_CASE_RecordThreaded
#undef GFX_WORKER_CASE_RecordBase
#undef GFX_WORKER_CASE_RecordSubmit
#undef GFX_WORKER_CASE_Record
#undef GFX_WORKER_REPLAY
        }
    };
    constexpr ReplayTable kReplays;
}

bool GfxDeviceWorker::RunReplayedCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    // Unsigned subtraction lets one comparison reject both ends: an id one below kGfxCommandFirst
    // wraps to 0xFFFFFFFF and fails the size test.
    const uint32_t index = id - kGfxCommandFirst;
    // Returns before touching the payload, so the family handler can still read it from its
    // beginning.
    if (index >= std::size(kReplays.functions) || kReplays.functions[index] == nullptr)
        return false;
    kReplays.functions[index](*m_RealDevice, stream);
    return true;
}

// Runs one command and returns 0 to go on; a nonzero value tells the calling loop to stop.
int GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    const uint32_t id = ReadU32(stream);
    // Commands replayed by type need no look-up; the others go to their family.
    if (!RunReplayedCommand(id, stream))
        return RunOtherCommand(id, stream);
    m_LastCommand = id;
    return 0;
}

int GfxDeviceWorker::RunOtherCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    int result = 0;
    const GfxCommandInfo* info = FindGfxCommandInfo(id);
    if (info == nullptr || !RunFamilyCommand(*info, stream, result))
        CommandNotHandled(id, stream);
    // Set after the dispatch, so an error logged by CommandNotHandled names the command before the
    // failing one.
    m_LastCommand = id;
    return result;
}

void GfxDeviceWorker::RunDisplayList(const uint8_t* bytes, size_t size)
{
    GfxCommandStream playback(bytes, static_cast<int32_t>(size));
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = &playback;
    // The loop does not test the size: the recorded bytes must contain a command that ends it,
    // such as kGfxCmd_EndDisplayList.
    while (RunCommand(playback) == 0)
    {
    }
    // Restores the outer stream, since a list can be played from within another stream.
    m_CurrentStream = previous;
}

void GfxDeviceWorker::Run(ThreadedStreamBuffer& stream)
{
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = &stream;
    int executed = 0;
    for (;;)
    {
        // RunCommand, with the replay by type kept in this loop.
        const uint32_t id = ReadU32(stream);
        if (RunReplayedCommand(id, stream))
            m_LastCommand = id;
        else if (RunOtherCommand(id, stream) != 0)
            break;
        // Many commands do not publish their reads themselves. This publishes at least once per
        // kPublishInterval commands, so the writer sees progress during long runs of them.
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

// Returns a block in one of three ways: through a pointer in the stream, gathered into
// m_DataBuffer, or in place in the stream. The caller must be done with the result before calling
// ReleaseData, which frees the buffer and publishes the in-place bytes as read.
const void* GfxDeviceWorker::ReadData(ThreadedStreamBuffer& stream, size_t size, bool byReference)
{
    if (byReference)
    {
        const void* data = ReadPointer<const void>(stream);
        PublishRead(stream);
        return data;
    }
    // A block too large to lie contiguously in the stream is collected in chunks. The buffer is
    // reused, so the next large read overwrites this one.
    if (size > static_cast<size_t>(stream.GetMaxNonStreamingSize()))
    {
        m_DataBuffer.resize_uninitialized(size);
        stream.ReadStreamingData(m_DataBuffer.data(), static_cast<int32_t>(size), 0, 4, kGfxStreamChunkSize);
        return m_DataBuffer.data();
    }
    // Publishes only what came before the block; the block itself stays unpublished while the
    // caller uses it. Its size is rounded up to a multiple of 4: 10 bytes take 12, and 12 stay 12.
    PublishRead(stream);
    return stream.GetReadDataPointer(static_cast<uint32_t>((size + 3u) & ~size_t(3)), 4);
}

void GfxDeviceWorker::ReleaseData(ThreadedStreamBuffer& stream)
{
    PublishRead(stream);
    // A gathered block can be far larger than the ring: its memory goes back at once.
    m_DataBuffer.clear_dealloc();
}

bool GfxDeviceWorker::RunFamilyCommand(const GfxCommandInfo& info, ThreadedStreamBuffer& stream, int& result)
{
    // Handlers are tried in turn on the same stream, so one that returns false must not have read
    // any payload.
    if (RunDeviceRecordCommand(info.id, stream))
        return true;
    switch (info.family)
    {
        case kGfxCommandFamilyState: return RunStateCommand(info.id, stream);
        case kGfxCommandFamilyShader: return RunShaderCommand(info.id, stream);
        case kGfxCommandFamilyDraw: return RunDrawCommand(info.id, stream);
        case kGfxCommandFamilyResource: return RunResourceCommand(info.id, stream);
        case kGfxCommandFamilySurface: return RunSurfaceCommand(info.id, stream);
        case kGfxCommandFamilyTexture: return RunTextureCommand(info.id, stream);
        case kGfxCommandFamilyFrame:
            // Two handlers share this family. Only they receive the result, as their commands can
            // end a loop.
            return RunFrameCommand(info.id, stream, result) || RunStreamCommand(info.id, stream, result);
        case kGfxCommandFamilyBuffer: return RunBufferCommand(info.id, stream);
        case kGfxCommandFamilyPlugin: return RunPluginCommand(info.id, stream);
        case kGfxCommandFamilyCompute: return RunComputeCommand(info.id, stream);
        case kGfxCommandFamilyReadback: return RunReadbackCommand(info.id, stream);
    }
    return false;
}

// Frames, presents, thread ownership, fences and statistics.
bool GfxDeviceWorker::RunFrameCommand(uint32_t id, ThreadedStreamBuffer& stream, int& result)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_PresentFrame:
        {
            // The layout must match what the writer puts in the stream: the three filler bytes
            // place the parameter at offset 4, for 12 bytes in all.
            struct PresentRecord
            {
                uint8_t signal;
                uint8_t zero[3];
                int32_t parameter;
                uint32_t frame;
            };
            const PresentRecord present = ReadRecordCopy<PresentRecord>(stream);
            // A parameter of -1 stands for a present without one.
            if (present.parameter == -1)
                device.PresentFrame();
            else
                device.PresentFrameWithParam(present.parameter);
            if (present.signal == 1)
                m_Signals[kSignalPresentDone].Signal();
            // The publish is a sequentially consistent store: the full barrier the present needs.
            PublishRead(stream);
            break;
        }
        // Sends no reply, unlike the acquire below, so there is nothing for WaitForReply to take
        // here.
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
            // After 0xFFFFFFFF the sum is 0 and becomes 1. Fence numbers passed to WaitForCPUFence
            // must be counted with the same skip.
            if (counter == 0)
                counter = 1;
            // The release store pairs with the acquire load in HasCPUFencePassed: a thread that
            // sees the fence passed also sees what was written before it. Signalling afterwards
            // means a woken waiter finds the new value.
            m_CPUFenceCounter.store(static_cast<int32_t>(counter), std::memory_order_release);
            m_Signals[kSignalCPUFence].Signal();
            break;
        }
        case kGfxCmd_BeginFrameStats:
            device.BeginFrameStats();
            // Starts the wait total afresh, so that kGfxCmd_EndFrameStats subtracts only waits
            // from this interval. For example, 0.016 s elapsed with 0.004 s of waiting leaves
            // 0.012 s.
            s_RenderThreadWaitTicks.store(0, std::memory_order_relaxed);
            break;
        case kGfxCmd_EndFrameStats:
        {
            // The interval holds the render thread's busy time: its waits for commands are left out.
            device.EndFrameStats();
            FrameStats& stats = device.GetFrameStats();
            stats.elapsedSeconds -= static_cast<float>(
                TicksToSeconds(s_RenderThreadWaitTicks.load(std::memory_order_relaxed)));
            break;
        }
        case kGfxCmd_SynchronizeFrameStats:
            m_StatsMutex.Lock();
            m_StatsSnapshot = device.GetFrameStats();
            m_StatsMutex.Unlock();
            break;
        case kGfxCmd_HandleInvalidState:
        {
            uint8_t* answer = ReadPointer<uint8_t>(stream);
            const bool recovered = device.HandleInvalidState();
            // Written before the reply, so the waiting thread can read it on waking. The byte must
            // stay alive until then.
            if (answer != nullptr)
                *answer = recovered ? 1 : 0;
            m_Reply.Signal();
            break;
        }
        case kGfxCmd_Quit:
            // The reply comes before the loop ends, so it does not mean that the thread has
            // exited; JoinThread waits for that.
            m_Reply.Signal();
            result = 1;
            break;
        case kGfxCmd_SetUserPointer:
        {
            const uint64_t value = ReadRecordCopy<uint64_t>(stream);
            device.SetUserPointer(&value);
            PublishRead(stream);
            break;
        }
        // The main stream's fence commands hold a reference on their fence (the client's).
        case kGfxCmd_SetFrameFenceBase:
        {
            GPUFence* fence = ReadPointer<GPUFence>(stream);
            // Two further words belong to this command. They are read and dropped so that the next
            // read starts at the next command id.
            ReadU32(stream);
            ReadU32(stream);
            device.SetFrameFenceBase(fence);
            // In a nested stream or display list the stream differs from the main one and the
            // reference is kept, so repeated playback does not release the fence again.
            if (&stream == m_MainStream)
                GPUFenceManager::Release(fence);
            PublishRead(stream);
            break;
        }
        case kGfxCmd_WaitOnGPUFence:
        {
            GPUFence* fence = ReadPointer<GPUFence>(stream);
            const int stage = static_cast<int>(ReadU32(stream));
            device.WaitOnGPUFence(fence, stage);
            if (&stream == m_MainStream)
                GPUFenceManager::Release(fence);
            PublishRead(stream);
            break;
        }
        default: return false;
    }
    return true;
}

// Nested streams, display lists, the device thread binding and callbacks.
bool GfxDeviceWorker::RunStreamCommand(uint32_t id, ThreadedStreamBuffer& stream, int& result)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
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
                // Runs on this same thread until the nested stream gives a nonzero result. That
                // result is not passed on, so kGfxCmd_ReturnFromStream ends only the nested loop
                // and the outer one continues.
                while (RunCommand(*nested) == 0)
                {
                }
                m_CurrentStream = previous;
            }
            break;
        }
        case kGfxCmd_ReturnFromStream: result = 1; break;
        case kGfxCmd_CallDisplayList:
        {
            ThreadedDisplayList* list = ReadPointer<ThreadedDisplayList>(stream);
            DisplayListData& data = list->GetData();
            // The patch values follow the list pointer in the calling stream. They must be read
            // before playback, both to patch the list and to leave that stream at its next
            // command.
            if (const size_t size = data.GetPatchValuesSize())
                data.ReadPatchValues(static_cast<const uint8_t*>(ReadRecord(stream, size, false)));
            RunDisplayList(data.bytes.data(), data.bytes.size());
            // Drops the reference that came with the command, only once playback no longer needs
            // the bytes.
            list->Release();
            break;
        }
        case kGfxCmd_EndDisplayList: result = 1; break;
        case kGfxCmd_ExecuteDeviceCallback:
        case kGfxCmd_ExecuteFrameCallbacks:
        {
            // The count is followed by that many 64-bit function pointers: a count of 2 means two
            // more values, each called as soon as it is read. A count of 0 calls nothing.
            const uint64_t count = ReadU64(stream);
            for (uint64_t i = 0; i < count; ++i)
            {
                const auto callback = reinterpret_cast<GfxDeviceCallback>(static_cast<uintptr_t>(ReadU64(stream)));
                callback(device, 1);
            }
            break;
        }
        default: return false;
    }
    return true;
}

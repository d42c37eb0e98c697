// The render-thread end of the threaded device: owns the real device on its own thread, reads the
// commands the client recorded and performs each on the real device. Also the meeting points of
// the two threads: a reply semaphore for synchronous calls, signal semaphores (present done,
// started, CPU fence advanced), the CPU-fence counter and a locked copy of the frame statistics.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/dynamic_array.h"

class AtomicQueue;
struct GfxCommandInfo;
class GfxDevice;
struct RenderSurfaceBase;
class Thread;
class ThreadSharedObject;
class ThreadedStreamBuffer;

class GfxDeviceWorker
{
public:
    enum SignalIndex
    {
        kSignalPresentDone = 0,
        kSignalStarted = 1,
        kSignalCPUFence = 2,
        kSignalCount = 3,
    };

    explicit GfxDeviceWorker(ThreadedStreamBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    void SetRealDevice(GfxDevice* device) { m_RealDevice = device; }
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    // Starts the render thread "LudexGfxDeviceWorker"; the real device must be set.
    void Startup();
    bool IsThreadStarted() const { return m_Thread != nullptr; }
    // Joins and frees the render thread after its run ended.
    void JoinThread();

    void WaitForReply();
    // Registered with the asynchronous upload manager: serves the side requests, then wakes it.
    static void ServeWhileUploadWaits(void* userData);
    void WaitForSignal(uint32_t index);
    void WaitForCPUFence(int32_t fence);
    bool HasCPUFencePassed(int32_t fence) const;
    void GetStatsSnapshot(FrameStats& destination);

    // Executes commands of the stream until one ends the run.
    virtual void Run(ThreadedStreamBuffer& stream);
    virtual void CommandNotHandled(uint32_t id, ThreadedStreamBuffer& stream);
    virtual int GetThreadAffinity() const { return -1; }
    virtual int GetThreadPriority() const { return 5; }

    // Executes one command; 1 when it ends the run.
    int RunCommand(ThreadedStreamBuffer& stream);
    // The address of a data block's bytes: the caller's memory, the bytes in place or the worker's
    // buffer that chunks were gathered into.
    const void* ReadData(ThreadedStreamBuffer& stream, size_t size, bool byReference);
    void ReleaseData(ThreadedStreamBuffer& stream);
    // Reads an upload's words and pixels and hands them to the device.
    void RunUpload(uint32_t id, ThreadedStreamBuffer& stream);
    void RunSetShaders(ThreadedStreamBuffer& stream);
    RenderSurfaceBase* RealSurface(RenderSurfaceBase* surface) const;
    // The commands the device's list replays by the device method's parameter types; false for others.
    bool RunReplayedCommand(uint32_t id, ThreadedStreamBuffer& stream);
    // Executes a command the list does not replay by type (its id already read); 1 when it ends the run.
    int RunOtherCommand(uint32_t id, ThreadedStreamBuffer& stream);
    // Hands the command to its family's handler (GfxDeviceWorker<Family>.cpp); false when none runs it.
    bool RunFamilyCommand(const GfxCommandInfo& info, ThreadedStreamBuffer& stream, int& result);
    // The handlers of each family; false for a command the family does not run.
    // Commands of any family that carry the real device's own records and arrays.
    bool RunDeviceRecordCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunStateCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunShaderCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunDrawCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunResourceCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunTextureCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunBufferCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunPluginCommand(uint32_t id, ThreadedStreamBuffer& stream);
    void RunComputeConstantBuffers(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunComputeCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunReadbackCommand(uint32_t id, ThreadedStreamBuffer& stream);
    // `result` becomes 1 for a command that ends the run.
    bool RunFrameCommand(uint32_t id, ThreadedStreamBuffer& stream, int& result);
    bool RunStreamCommand(uint32_t id, ThreadedStreamBuffer& stream, int& result);
    // Executes a command that names client surface records; false for other commands.
    bool RunSurfaceCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunSurfaceRecordCommand(uint32_t id, ThreadedStreamBuffer& stream);
    bool RunRenderTargetCommand(uint32_t id, ThreadedStreamBuffer& stream);
    // Hands the real surfaces behind the two records to the device as its back buffers and copies
    // their descriptions into the real surfaces behind the client's back-buffer records.
    static void RunSetBackBuffers(GfxDevice& device, RenderSurfaceBase* color, RenderSurfaceBase* depth,
        RenderSurfaceBase* backBufferColor, RenderSurfaceBase* backBufferDepth);
    // Executes a display list's bytes up to their end command.
    void RunDisplayList(const uint8_t* bytes, size_t size);

    uint32_t GetLastCommand() const { return m_LastCommand; }
    int32_t GetCPUFenceCounter() const { return m_CPUFenceCounter.load(std::memory_order_acquire); }
    // Only while no fence command is in flight.
    void SetCPUFenceCounter(uint32_t value)
    {
        m_CPUFenceCounter.store(static_cast<int32_t>(value), std::memory_order_release);
    }
    // A shared object whose release the render thread reached goes back to the recording thread,
    // which drops the reference: its destructor may call the device, and only the recording thread
    // writes commands.
    void HandBackSharedObject(ThreadSharedObject* object);
    // Moves the objects handed back so far into `objects`.
    void TakeHandedBackObjects(dynamic_array<ThreadSharedObject*>& objects);
    AtomicQueue* GetGpuProgramQueue() const { return m_GpuProgramQueue; }
    ThreadedStreamBuffer* GetMainStream() const { return m_MainStream; }
    // How many commands pass between two publishes of the read position.
    static constexpr int kPublishInterval = 64;

    // Wait-time totals in ticks of the monotonic clock: the recording thread blocked on a full main
    // stream, the render thread blocked on an empty one.
    static uint64_t GetMainThreadWaitTicks();
    static void ResetMainThreadWaitTicks();
    static uint64_t GetRenderThreadWaitTicks();
    static void MainThreadStreamWaitHook(bool blocking);
    static void RenderThreadStreamWaitHook(bool blocking);

private:
    friend class GfxCreateGpuProgramQueue;
    static void* ThreadEntry(void* userData);

    dynamic_array<uint8_t> m_DataBuffer;
    dynamic_array<uint8_t> m_ShaderData;  // the stage values of one shader binding
    Semaphore m_Signals[kSignalCount];
    Semaphore m_Reply;
    Mutex m_StatsMutex;
    FrameStats m_StatsSnapshot;
    Mutex m_HandBackMutex;
    dynamic_array<ThreadSharedObject*> m_HandedBack;
    uint32_t m_LastCommand;
    GfxDevice* m_RealDevice;
    Thread* m_Thread;
    ThreadedStreamBuffer* m_MainStream;
    ThreadedStreamBuffer* m_CurrentStream;
    std::atomic<int32_t> m_CPUFenceCounter;
    AtomicQueue* m_GpuProgramQueue;
};

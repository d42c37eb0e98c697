// Asynchronous uploads of object data (texture and mesh data) to the graphics device. A client queues
// a command naming a file range; the bytes are read into one shared ring buffer on the read thread,
// the client's process callback schedules its CPU work on them, and its upload callback runs on the
// device thread inside a per-frame time slice. The loading integration asks for an object's pending
// upload through a replaceable query (tests drive it) and whether its ticket is complete.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/GfxDevice/ConcurrentFreeList.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/CappedSemaphore.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Mutex.h"

class Object;
class GfxDevice;
class AtomicQueue;
class QueueAllocator;

struct AsyncUploadTicket
{
    uint64_t words[2] = {0, 0};

    bool IsEmpty() const { return words[0] == 0 && words[1] == 0; }
};

// What a callback sees of its command: the block read (with room for the client's extra bytes
// behind the read ones) and the client's user data.
struct AsyncUploadData
{
    void* data = nullptr;
    uint32_t size = 0;
    void* extraData = nullptr;
    uint32_t extraSize = 0;
    void* userData = nullptr;
};

// Status of an upload callback.
enum AsyncUploadStatus : int32_t
{
    kAsyncUploadFinished = 0,
    kAsyncUploadCallAgain = 1,   // not finished: call again in this time slice
    kAsyncUploadNextUpdate = 2,  // not finished: call again in the next update
};

struct AsyncUploadCallbacks
{
    // readSucceeded 1: schedules the client's CPU work on the data; the upload waits for the
    // fence. 0: the read failed; the fence is ignored and no upload follows.
    JobFence (*process)(int readSucceeded, const AsyncUploadData* data) = nullptr;
    int32_t (*upload)(GfxDevice* device, const AsyncUploadData* data) = nullptr;
    void* userData = nullptr;
};

// A pooled upload command; the link header comes first.
struct AsyncUploadCommand : AtomicNode
{
    // 0 only before first use; +1 at each completion.
    uint32_t version;
    const char* path;  // borrowed until completion
    uint32_t offset;
    uint32_t readSize;  // 0: nothing is read
    uint32_t extraSize;
    void* data;
    void* extraData;
    AsyncUploadCallbacks callbacks;
};

class AsyncUploadManager
{
public:
    static constexpr int kReadSlotCount = 32;
    static constexpr int32_t kSlotIdle = 3;

    typedef AsyncUploadTicket (*PendingUploadFunction)(Object& object, void* userData);
    typedef bool (*TicketCompleteFunction)(const AsyncUploadTicket& ticket, void* userData);

    AsyncUploadManager();
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // Any thread. The path must stay alive until the handle is complete.
    AsyncUploadHandle QueueUploadCommand(const char* path, uint32_t offset, uint32_t readSize, uint32_t extraSize,
        const AsyncUploadCallbacks& callbacks);
    static bool IsComplete(const AsyncUploadHandle& handle);

    // Device thread: runs upload callbacks until the slice (milliseconds) is used up.
    void TimeSlicedUpdate(GfxDevice* device, float timeSliceMs, const AsyncUploadSettings& settings);
    // Device thread: updates until the handle is complete. Gives up with an error when a whole wait
    // limit passes without any upload moving on, so data that never arrives cannot hang the
    // caller; false then.
    bool SyncUpload(GfxDevice* device, const AsyncUploadHandle& handle, const AsyncUploadSettings& settings);
    void SetSyncWaitLimit(int milliseconds) { m_SyncWaitLimitMs = milliseconds; }
    // Wakes a thread waiting in SyncUpload.
    void Signal() { m_WakeUp.Release(1); }
    // Entries called by a waiting device-thread owner before it sleeps (the render-thread worker
    // serves its side requests there).
    CallbackArray& GetCallbackList() { return m_CallbackList; }

    // Inspection.
    int32_t GetInFlightCount() const { return m_InFlight.load(std::memory_order_acquire); }
    // 0 without a ring buffer.
    size_t GetRingBufferSize() const;

    // The ticket of the object's pending upload; empty when it has none. Called on the loading thread.
    AsyncUploadTicket GetPendingUploadTicket(Object& object) const;
    // Whether the upload of the ticket has finished. Called on the main thread.
    bool IsTicketComplete(const AsyncUploadTicket& ticket) const;

    // The pending-upload queries used while none is set: the texture and mesh code each install one
    // answering from their objects' pending upload (empty for other objects); the first non-empty
    // answer wins. Up to four, added before any load runs.
    typedef AsyncUploadTicket (*DefaultPendingUploadFunction)(Object& object);
    static void AddDefaultPendingUploadFunction(DefaultPendingUploadFunction function);

    // Replaces the two queries (null: the defaults). Set while no load is running.
    void SetPendingUploadFunction(PendingUploadFunction function, void* userData);
    void SetTicketCompleteFunction(TicketCompleteFunction function, void* userData);

    static AsyncUploadTicket TicketFromHandle(const AsyncUploadHandle& handle);
    static AsyncUploadHandle HandleFromTicket(const AsyncUploadTicket& ticket);

private:
    struct ReadSlot : AsyncReadCommand
    {
        AsyncUploadManager* manager = nullptr;
    };

    void QueueCommand(AsyncUploadCommand* command);
    AtomicNode* PopNode(AsyncUploadCommand* command, AtomicQueue* target);
    void ScheduleReads();
    void ScheduleReadsPass();
    void ReleaseIdleRingBuffer();
    bool DispatchCommand(AsyncUploadCommand* command);
    bool IssueRead(AsyncUploadCommand* command);
    // A block of the ring buffer (made or regrown first when empty); null when it does not fit.
    void* AllocateBlock(uint32_t totalSize);
    void QueueForUpload(AsyncUploadCommand* command);
    void FailCommand(AsyncUploadCommand* command);
    void FreeBlock(AsyncUploadCommand* command);
    void CompleteCommand(AsyncUploadCommand* command);
    static void OnReadComplete(AsyncReadCommand* read, int32_t status);
    static void QueueNodeJob(void* node);
    static void DestroyRingBufferJob(void* ring);

    std::atomic<int32_t> m_InFlight;
    AtomicQueue* m_PendingQueue;
    AtomicQueue* m_UploadQueue;
    AtomicQueue* m_NextFrameQueue;
    AtomicNode* m_CurrentPendingNode;
    Mutex m_SlotMutex;
    ReadSlot m_Slots[kReadSlotCount];
    QueueAllocator* m_RingBuffer;
    // Guards the ring buffer's allocate and free, which run on different threads.
    Mutex m_RingMutex;
    CappedSemaphore m_WakeUp;
    CallbackArray m_CallbackList;
    ConcurrentFreeList m_CommandPool;
    ConcurrentFreeList m_NodePool;
    std::atomic<int32_t> m_SchedulePasses;
    std::atomic<int32_t> m_BufferSizeMB;
    std::atomic<bool> m_PersistentBuffer;
    int m_SyncWaitLimitMs;

    std::atomic<PendingUploadFunction> m_PendingUpload;
    std::atomic<void*> m_PendingUploadUserData;
    std::atomic<TicketCompleteFunction> m_TicketComplete;
    std::atomic<void*> m_TicketCompleteUserData;
};

// The engine-wide manager, made at start-up (or at first use) and destroyed at shutdown.
AsyncUploadManager& GetAsyncUploadManager();

// Workers: each connection belongs to one worker, and each worker has its own event queue, incoming
// packet queue and timer wheel, so a connection's state only changes through its worker. Workers are
// contexts, not threads: the transport's I/O thread runs every worker in its tick.
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/Oknet/OknetMessageQueue.h"
#include "Modules/Oknet/OknetPacket.h"
#include "Modules/Oknet/OknetTimer.h"
#include "Runtime/Threads/Mutex.h"

struct OknetGlobalConfig;
struct OknetHostSlot;
class OknetVirtualUserHost;
namespace Oknet
{
    class NetLibraryManager;
}

constexpr uint8_t kOknetNoWorker = 255;

// What the workers know of a connection; the connection layer builds on it.
struct OknetWorkerConnection
{
    // In its host slot's list for its worker.
    OknetListNode workerLink;
    // Shared with the scripting thread.
    std::atomic<uint8_t> workerIndex{kOknetNoWorker};
    uint16_t connectionId = 0;
    uint32_t hostId = 0;
    OknetTimerEntry pingEntry;
    OknetTimerEntry connectEntry;
    OknetTimerEntry ackEntry;
    OknetTimerEntry sendEntry;
};

// A connection whose send notice the worker took: its queue is looked at again a tick later, for a
// message whose sender still saw that notice set while the worker cleared it (the sender reads the
// notice without a fence, so the worker's read of the queue may have missed that message).
struct OknetSendRecheck
{
    uint32_t hostId;
    uint16_t connectionId;
    uint16_t sessionId;
    uint8_t generation;
};

struct OknetWorker
{
    int32_t index;
    class OknetWorkerPool* pool;
    // Connections ever assigned; never decreased.
    uint64_t load;
    OknetMessageQueue<OknetMessage*>* events;
    OknetTimer* timer;
    OknetMessageQueue<OknetPacket*>* packets;
    // The rechecks asked for since the last tick, and those the next tick makes.
    OknetMessageQueue<OknetSendRecheck>* rechecks;
    OknetMessageQueue<OknetSendRecheck>* dueRechecks;
};

// Called for each entry of a due slot list with the worker and the entry (unlinked already).
typedef void (*OknetTimerHandler)(OknetWorker& worker, OknetTimerListKind kind, OknetTimerEntry& entry, void* userData);

class OknetWorkerPool
{
public:
    OknetWorkerPool(Oknet::NetLibraryManager& library, const OknetGlobalConfig& config, uint32_t now);
    ~OknetWorkerPool();
    OknetWorkerPool(const OknetWorkerPool&) = delete;
    OknetWorkerPool& operator=(const OknetWorkerPool&) = delete;

    // The least loaded worker (lowest index on a tie) takes the connection into the slot's list.
    uint8_t AssignConnection(OknetHostSlot& slot, OknetWorkerConnection& connection);
    // Scripting thread: pushes an event on the worker's queue.
    bool PostEvent(uint8_t workerIndex, OknetMessage* event);
    // One host-removed event per worker.
    void PostHostRemoved(uint32_t hostId, uint8_t generation);
    // I/O thread: hands a received packet to the worker given (255 drops it). False when dropped.
    bool RoutePacket(uint8_t workerIndex, OknetPacket* packet);
    // The tick: DrainEvents, then RunTimers.
    void Tick(uint32_t now);
    void DrainEvents();
    void RunTimers(uint32_t now);
    // Whether an event is queued that no worker took yet (exact for the thread that queued it).
    bool HasQueuedEvents() const
    {
        for (uint8_t i = 0; i < m_WorkerCount; ++i)
            if (m_Workers[i].events->GetCount() > 0)
                return true;
        return false;
    }

    // Handlers of the timer lists (the connection layer installs them); entries are dropped without one.
    void SetTimerHandler(OknetTimerHandler handler, void* userData);

    uint8_t GetWorkerCount() const { return m_WorkerCount; }
    OknetWorker& GetWorker(uint8_t index) { return m_Workers[index]; }
    // Events taken from the allocator and not freed yet.
    int32_t GetLiveEventCount() const;

private:
    void HandleEvent(OknetWorker& worker, OknetMessage* event);
    void ProcessPacket(OknetWorker& worker, OknetPacket* packet);
    // The rechecks asked for before the last tick; those asked for since become due.
    void RecheckSends(OknetWorker& worker, uint32_t now);
    void ReleaseHostConnections(OknetWorker& worker, OknetHostSlot& slot);

    Oknet::NetLibraryManager& m_Library;
    uint8_t m_WorkerCount;
    OknetWorker* m_Workers;
    OknetTimerHandler m_TimerHandler;
    // Assignment runs on the scripting thread (connect) and the I/O thread (incoming connections).
    Mutex m_AssignMutex;
    void* m_TimerHandlerData;
};

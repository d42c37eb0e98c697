/*
 * Spreads connections over a set of workers and, on each tick, runs every worker's pending work
 * one after another in the calling thread. Packets and events reach a worker through its queues,
 * are matched to a host slot by id, state and generation, and are handed to that host. Events and
 * packets come from pools owned by the library, so each path here must either pass a record on or
 * give it back. Removing a host is a handshake: each worker gets an event, lets go of its own
 * connections, clears its flag in the slot and then tries to release the slot.
 */
#include "Modules/Oknet/OknetWorker.h"

#include <new>
#include <utility>

#include "Modules/Oknet/OknetConfiguration.h"
#include "Modules/Oknet/OknetHost.h"
#include "Modules/Oknet/OknetNetLibraryManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Allocator/MemoryMacros.h"

OknetWorkerPool::OknetWorkerPool(Oknet::NetLibraryManager& library, const OknetGlobalConfig& config, uint32_t now)
    : m_Library(library)
    , m_WorkerCount(config.m_ThreadPoolSize ? config.m_ThreadPoolSize : 1)
    , m_TimerHandler(nullptr)
    , m_TimerHandlerData(nullptr)
{
    // Raw memory: no OknetWorker constructor runs, so any field the loop below leaves unassigned
    // stays uninitialised. A configured pool size of 0 still gives one worker.
    m_Workers = static_cast<OknetWorker*>(LUDEX_MALLOC_ALIGNED(kMemOknet, sizeof(OknetWorker) * m_WorkerCount, 16));
    for (uint8_t i = 0; i < m_WorkerCount; ++i)
    {
        OknetWorker& w = m_Workers[i];
        w.index = i;
        w.pool = this;
        w.load = 0;
        w.events = LUDEX_NEW(OknetMessageQueue<OknetMessage*>, kMemOknet)(config.m_ReactorMaximumSentMessages);
        w.timer = LUDEX_NEW(OknetTimer, kMemOknet)(config.m_MinTimerTimeout, config.m_MaxTimerTimeout, now);
        w.packets = LUDEX_NEW(OknetMessageQueue<OknetPacket*>, kMemOknet)(config.m_ReactorMaximumReceivedMessages);
        w.rechecks = LUDEX_NEW(OknetMessageQueue<OknetSendRecheck>, kMemOknet)(16);
        w.dueRechecks = LUDEX_NEW(OknetMessageQueue<OknetSendRecheck>, kMemOknet)(16);
    }
}

// Queued events and packets go back to their pools before the queues holding them are deleted.
// Rechecks are stored by value and need no such step. The worker array is freed as raw memory, so
// everything a worker owns has to be deleted by hand here.
OknetWorkerPool::~OknetWorkerPool()
{
    for (uint8_t i = 0; i < m_WorkerCount; ++i)
    {
        OknetWorker& w = m_Workers[i];
        OknetMessage* event = nullptr;
        while (w.events->Pop(event))
            m_Library.GetWorkerEventAllocator().Free(event);
        OknetPacket* packet = nullptr;
        while (w.packets->Pop(packet))
            m_Library.GetReceivedBus().Release(packet);
        LUDEX_DELETE(w.timer, kMemOknet);
        LUDEX_DELETE(w.events, kMemOknet);
        LUDEX_DELETE(w.packets, kMemOknet);
        LUDEX_DELETE(w.rechecks, kMemOknet);
        LUDEX_DELETE(w.dueRechecks, kMemOknet);
    }
    LUDEX_FREE(kMemOknet, m_Workers);
}

// Picks the least loaded worker, the lowest index winning a tie: with loads 3, 1, 1 the result is
// worker 1, whose load becomes 2. The mutex covers both the load counts and the slot's connection
// lists, which ReleaseHostConnections empties under the same lock.
uint8_t OknetWorkerPool::AssignConnection(OknetHostSlot& slot, OknetWorkerConnection& connection)
{
    Mutex::AutoLock lock(m_AssignMutex);
    uint8_t chosen = 0;
    for (uint8_t i = 1; i < m_WorkerCount; ++i)
        if (m_Workers[i].load < m_Workers[chosen].load)
            chosen = i;
    ++m_Workers[chosen].load;
    if (chosen < slot.workerCount)
        slot.workers[chosen].connections.PushBack(&connection.workerLink);
    connection.workerIndex.store(chosen, std::memory_order_release);
    return chosen;
}

// On false the event was not queued and still belongs to the caller, unlike RoutePacket, which
// releases a packet it cannot queue.
bool OknetWorkerPool::PostEvent(uint8_t workerIndex, OknetMessage* event)
{
    if (workerIndex >= m_WorkerCount || event == nullptr)
        return false;
    return m_Workers[workerIndex].events->Push(event);
}

// Posts one event to each worker, because a worker releases only its own list of the host's
// connections.
void OknetWorkerPool::PostHostRemoved(uint32_t hostId, uint8_t generation)
{
    for (uint8_t i = 0; i < m_WorkerCount; ++i)
    {
        void* memory = m_Library.GetWorkerEventAllocator().Allocate();
        if (memory == nullptr)
        {
            // Every record is taken: the slot stays in removal until the transport stops.
            continue;
        }
        OknetMessage* event = new (memory) OknetMessage();
        event->hostId = hostId;
        event->generation = generation;
        event->channelId = kOknetConnectionEventChannel;
        event->eventKind = kOknetEventHostRemoved;
        if (!m_Workers[i].events->Push(event))
            m_Library.GetWorkerEventAllocator().Free(event);
    }
}

bool OknetWorkerPool::RoutePacket(uint8_t workerIndex, OknetPacket* packet)
{
    if (workerIndex >= m_WorkerCount || !m_Workers[workerIndex].packets->Push(packet))
    {
        m_Library.GetReceivedBus().Release(packet);
        return false;
    }
    return true;
}

// Rechecks run first, so one queued while this tick drains packets or fires timers waits for the
// next tick.
void OknetWorkerPool::Tick(uint32_t now)
{
    for (uint8_t i = 0; i < m_WorkerCount; ++i)
        RecheckSends(m_Workers[i], now);
    DrainEvents();
    RunTimers(now);
}

void OknetWorkerPool::RecheckSends(OknetWorker& worker, uint32_t now)
{
    OknetHostTable& table = m_Library.GetHostTable();
    OknetSendRecheck recheck = {};
    while (worker.dueRechecks->Pop(recheck))
    {
        // The id must be below the used count before it may index the table. The generation test
        // then drops entries meant for an earlier host in a reused slot.
        if (recheck.hostId >= table.used.load(std::memory_order_acquire))
            continue;
        OknetHostSlot& slot = table.slots[recheck.hostId];
        if (slot.state.load(std::memory_order_acquire) == kOknetSlotActive &&
            recheck.generation == slot.generation.load(std::memory_order_acquire))
            slot.host->GetHost().RecheckSend(recheck.connectionId, recheck.sessionId, now);
    }
    // dueRechecks is empty here, so the swap makes the gathered entries due on the next call and
    // leaves an empty queue to gather into.
    std::swap(worker.rechecks, worker.dueRechecks);
}

void OknetWorkerPool::ProcessPacket(OknetWorker&, OknetPacket* packet)
{
    OknetHostTable& table = m_Library.GetHostTable();
    if (packet->hostId < table.used.load(std::memory_order_acquire))
    {
        OknetHostSlot& slot = table.slots[packet->hostId];
        if (slot.state.load(std::memory_order_acquire) == kOknetSlotActive &&
            packet->generation == slot.generation.load(std::memory_order_acquire))
        {
            // Ownership of the packet passes to the host, hence the return before the release
            // below.
            slot.host->GetHost().Dispatch(packet);
            return;
        }
    }
    m_Library.GetReceivedBus().Release(packet);
}

void OknetWorkerPool::ReleaseHostConnections(OknetWorker& worker, OknetHostSlot& slot)
{
    if (worker.index >= slot.workerCount)
        return;
    Mutex::AutoLock lock(m_AssignMutex);
    OknetList& list = slot.workers[worker.index].connections;
    while (OknetListNode* node = list.PopFront())
    {
        // The list links nodes embedded in the connection, so subtracting the member's offset
        // gives the connection itself.
        OknetWorkerConnection* connection = reinterpret_cast<OknetWorkerConnection*>(
            reinterpret_cast<char*>(node) - offsetof(OknetWorkerConnection, workerLink));
        // Taking the entries out of the timer lists keeps RunTimers from reaching a connection of
        // a removed host.
        connection->pingEntry.link.Unlink();
        connection->connectEntry.link.Unlink();
        connection->ackEntry.link.Unlink();
        connection->sendEntry.link.Unlink();
        connection->workerIndex.store(kOknetNoWorker, std::memory_order_release);
    }
}

void OknetWorkerPool::HandleEvent(OknetWorker& worker, OknetMessage* event)
{
    OknetHostTable& table = m_Library.GetHostTable();
    if (event->hostId < table.used.load(std::memory_order_acquire))
    {
        OknetHostSlot& slot = table.slots[event->hostId];
        const uint32_t state = slot.state.load(std::memory_order_acquire);
        const bool current = event->generation == slot.generation.load(std::memory_order_acquire);
        if (state == kOknetSlotActive && current)
            slot.host->GetHost().HandleUserEvent(event);
        else if (state == kOknetSlotRemoving && current && event->eventKind == kOknetEventDisconnect)
        {
            // A disconnect asked for before the host's removal still tells the peer (the socket stays open
            // until every worker let go of the host): an orderly leave, not a silence the peer times out.
            slot.host->GetHost().HandleUserEvent(event);
        }
        else if (state == kOknetSlotRemoving && worker.index < slot.workerCount &&
            slot.workers[worker.index].flag.load(std::memory_order_acquire) != 0)
        {
            // The connections must be let go before the flag is cleared, since the cleared flag
            // tells other threads that this worker is done with the host.
            ReleaseHostConnections(worker, slot);
            slot.workers[worker.index].flag.store(0, std::memory_order_release);
            m_Library.TryReleaseSlot(event->hostId);
        }
    }
    // The record is freed whichever branch ran, so a host may use the event only during
    // HandleUserEvent.
    m_Library.GetWorkerEventAllocator().Free(event);
}

void OknetWorkerPool::DrainEvents()
{
    for (uint8_t i = 0; i < m_WorkerCount; ++i)
    {
        OknetWorker& worker = m_Workers[i];
        OknetPacket* packet = nullptr;
        // Packets go before events, so those already queued reach the host ahead of a disconnect.
        // Both loops run until empty: an event a handler posts to this worker or a later one is
        // handled in this pass, one for an earlier worker on the next.
        while (worker.packets->Pop(packet))
            ProcessPacket(worker, packet);
        OknetMessage* event = nullptr;
        while (worker.events->Pop(event))
            HandleEvent(worker, event);
    }
}

void OknetWorkerPool::RunTimers(uint32_t now)
{
    static const OknetTimerListKind kOrder[] = {kOknetTimerConnect, kOknetTimerPing, kOknetTimerResend, kOknetTimerSend,
        kOknetTimerAck};
    for (uint8_t i = 0; i < m_WorkerCount; ++i)
    {
        OknetWorker& worker = m_Workers[i];
        while (OknetTimerSlot* slot = worker.timer->PopDue(now))
        {
            for (OknetTimerListKind kind : kOrder)
            {
                // Each entry is unlinked before its handler runs, so the handler can schedule it
                // again. Without a handler, due entries are simply dropped from the lists.
                while (OknetListNode* node = slot->lists[kind].PopFront())
                {
                    OknetTimerEntry* entry = reinterpret_cast<OknetTimerEntry*>(
                        reinterpret_cast<char*>(node) - offsetof(OknetTimerEntry, link));
                    if (m_TimerHandler != nullptr)
                        m_TimerHandler(worker, kind, *entry, m_TimerHandlerData);
                }
            }
        }
    }
}

void OknetWorkerPool::SetTimerHandler(OknetTimerHandler handler, void* userData)
{
    m_TimerHandler = handler;
    m_TimerHandlerData = userData;
}

int32_t OknetWorkerPool::GetLiveEventCount() const
{
    return m_Library.GetWorkerEventAllocator().GetLiveCount();
}

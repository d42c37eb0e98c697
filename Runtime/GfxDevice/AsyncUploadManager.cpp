/*
 * Moves data from disk to the graphics device in stages. QueueUploadCommand puts a pooled command
 * on the pending queue; ScheduleReads gives it a read slot and a ring buffer block; the read's
 * completion runs the process callback and passes the command to the upload queue;
 * TimeSlicedUpdate runs the upload callback, frees the block and recycles the command. Recycling
 * raises the command's version, and that is how a handle learns that its upload is over. Reads
 * start only after the first TimeSlicedUpdate has delivered the settings.
 */
#include "Runtime/GfxDevice/AsyncUploadManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/QueueAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // A node's data words: the command, the queue it is to go to, the manager.
    void* NodeData(const AtomicNode* node, int i)
    {
        return __atomic_load_n(&node->data[i], __ATOMIC_RELAXED);
    }

    AsyncUploadCommand* NodeCommand(const AtomicNode* node)
    {
        return static_cast<AsyncUploadCommand*>(NodeData(node, 0));
    }

    // The acquire pairs with the release stores in QueueUploadCommand and CompleteCommand.
    uint32_t LoadVersion(const AsyncUploadCommand* command)
    {
        return __atomic_load_n(&command->version, __ATOMIC_ACQUIRE);
    }

    // Callbacks receive this snapshot, not the command. Both pointers are null for a command that
    // never got a block.
    AsyncUploadData DataOf(const AsyncUploadCommand* command)
    {
        AsyncUploadData data;
        data.data = command->data;
        data.size = command->readSize;
        data.extraData = command->extraData;
        data.extraSize = command->extraSize;
        data.userData = command->callbacks.userData;
        return data;
    }

    double NowSeconds()
    {
        return TicksToSeconds(GetHighPrecisionTicks());
    }

    constexpr int kDefaultPendingUploadSlots = 4;
    std::atomic<AsyncUploadManager::DefaultPendingUploadFunction> s_DefaultPendingUpload[kDefaultPendingUploadSlots] =
        {};
    // Refused registrations raise this count too, so it can pass 4. Lookups walk the array and
    // skip null entries instead of relying on it.
    std::atomic<int> s_DefaultPendingUploadCount{0};
}

void AsyncUploadManager::AddDefaultPendingUploadFunction(DefaultPendingUploadFunction function)
{
    const int slot = s_DefaultPendingUploadCount.fetch_add(1, std::memory_order_acq_rel);
    if (slot >= kDefaultPendingUploadSlots)
    {
        LUDEX_LOG_ERROR("Async upload: no room for another pending-upload query (at most %d)",
            kDefaultPendingUploadSlots);
        return;
    }
    s_DefaultPendingUpload[slot].store(function, std::memory_order_release);
}

// A buffer size of -1 means that no settings have arrived. The ring buffer is created by the first
// read that needs it.
AsyncUploadManager::AsyncUploadManager()
    : m_InFlight(0)
    , m_PendingQueue(CreateAtomicQueue(kMemGfxDevice))
    , m_UploadQueue(CreateAtomicQueue(kMemGfxDevice))
    , m_NextFrameQueue(CreateAtomicQueue(kMemGfxDevice))
    , m_CurrentPendingNode(nullptr)
    , m_RingBuffer(nullptr)
    , m_WakeUp(1)
    , m_CommandPool(sizeof(AsyncUploadCommand), 32, kMemGfxDevice)
    , m_NodePool(sizeof(AtomicNode), 32, kMemGfxDevice)
    , m_SchedulePasses(0)
    , m_BufferSizeMB(-1)
    , m_PersistentBuffer(true)
    , m_SyncWaitLimitMs(10000)
    , m_PendingUpload(nullptr)
    , m_PendingUploadUserData(nullptr)
    , m_TicketComplete(nullptr)
    , m_TicketCompleteUserData(nullptr)
{
    for (ReadSlot& slot : m_Slots)
    {
        // The read callback is static and receives only the slot, so the slot must lead back to
        // its manager.
        slot.manager = this;
        slot.status.store(kSlotIdle, std::memory_order_relaxed);
    }
}

AsyncUploadManager::~AsyncUploadManager()
{
    // A read thread may still be clearing the slot of a command that has completed.
    for (;;)
    {
        bool idle = true;
        {
            Mutex::AutoLock lock(m_SlotMutex);
            for (const ReadSlot& slot : m_Slots)
                idle = idle && slot.status.load(std::memory_order_acquire) == kSlotIdle;
        }
        if (idle)
            break;
        // The slot lock is released before sleeping because OnReadComplete needs it to mark its
        // slot idle.
        Thread::Sleep(0.001);
    }
    // A command that could not be dispatched has its node held here, outside all three queues.
    if (m_CurrentPendingNode != nullptr)
        m_NodePool.Push(m_CurrentPendingNode);
    for (AtomicQueue* queue : {m_PendingQueue, m_UploadQueue, m_NextFrameQueue})
    {
        while (AtomicNode* node = queue->Dequeue())
            m_NodePool.Push(node);
        DestroyAtomicQueue(queue, kMemGfxDevice);
    }
    // The buffer may go only after every slot is idle, since reads write into its blocks.
    LUDEX_DELETE(m_RingBuffer, kMemGfxDevice);
}

AsyncUploadHandle AsyncUploadManager::QueueUploadCommand(const char* path, uint32_t offset, uint32_t readSize,
    uint32_t extraSize, const AsyncUploadCallbacks& callbacks)
{
    AsyncUploadCommand* command = static_cast<AsyncUploadCommand*>(m_CommandPool.Pop());
    // Only the pointer is kept, and IssueRead may use it long after this call returns, so the
    // string must stay alive until the read is issued.
    command->path = path;
    command->offset = offset;
    command->readSize = readSize;
    command->extraSize = extraSize;
    command->data = nullptr;
    command->extraData = nullptr;
    command->callbacks = callbacks;
    // Version 0 is raised to 1. A recycled command keeps the number CompleteCommand gave it, so
    // older handles to it stay complete.
    if (LoadVersion(command) == 0)
        __atomic_store_n(&command->version, 1u, __ATOMIC_RELEASE);
    AsyncUploadHandle handle;
    handle.command = command;
    // The version must be taken before queueing. Once queued, the command can complete on another
    // thread, and a version read then would belong to its next use.
    handle.version = LoadVersion(command);
    QueueCommand(command);
    return handle;
}

void AsyncUploadManager::QueueCommand(AsyncUploadCommand* command)
{
    AtomicNode* node = PopNode(command, m_PendingQueue);
    // Counted before the node becomes visible, so the matching decrement cannot come first.
    m_InFlight.fetch_add(1, std::memory_order_acq_rel);
    m_PendingQueue->Enqueue(node);
    ScheduleReads();
}

// QueueNodeJob gets nothing but the node, so the target queue and the manager travel in it beside
// the command.
AtomicNode* AsyncUploadManager::PopNode(AsyncUploadCommand* command, AtomicQueue* target)
{
    AtomicNode* node = m_NodePool.Pop();
    StoreNodeData(node, 0, command);
    StoreNodeData(node, 1, target);
    StoreNodeData(node, 2, this);
    return node;
}

// A handle of version 1 is complete once its command shows 2, and stays so when the command is
// reused. The command is read even after recycling, so its pool memory must still exist.
bool AsyncUploadManager::IsComplete(const AsyncUploadHandle& handle)
{
    return handle.command == nullptr || LoadVersion(handle.command) != handle.version;
}

size_t AsyncUploadManager::GetRingBufferSize() const
{
    Mutex::AutoLock lock(const_cast<Mutex&>(m_RingMutex));
    return m_RingBuffer ? m_RingBuffer->GetBufferSize() : 0;
}

void AsyncUploadManager::ScheduleReads()
{
    // One thread runs passes at a time; a request meanwhile makes it run one more.
    if (m_SchedulePasses.fetch_add(1, std::memory_order_acq_rel) + 1 != 1)
        return;
    // If A raises the count from 0 to 1 and B then makes it 2, B returns. A's first pass leaves 1,
    // so A runs again and stops at 0. Having a single runner is also why m_CurrentPendingNode
    // needs no lock.
    do
        ScheduleReadsPass();
    while (m_SchedulePasses.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0);
}

void AsyncUploadManager::ScheduleReadsPass()
{
    // Nothing is read before the first update has delivered the settings.
    if (m_BufferSizeMB.load(std::memory_order_acquire) != -1)
    {
        for (;;)
        {
            // A node left over from an earlier pass goes first, which keeps the commands in queue
            // order.
            if (m_CurrentPendingNode == nullptr)
                m_CurrentPendingNode = m_PendingQueue->Dequeue();
            if (m_CurrentPendingNode == nullptr)
                break;
            // No free slot or no room in the ring buffer: the node stays current and the next pass
            // tries it again.
            if (!DispatchCommand(NodeCommand(m_CurrentPendingNode)))
                break;
            m_NodePool.Push(m_CurrentPendingNode);
            m_CurrentPendingNode = nullptr;
        }
    }
    ReleaseIdleRingBuffer();
}

// Drops an empty buffer when it is not persistent or its size differs from the configured one.
// With 4 MB configured, a buffer grown to 6 MB for one large read is released once it has drained.
void AsyncUploadManager::ReleaseIdleRingBuffer()
{
    QueueAllocator* detached = nullptr;
    {
        Mutex::AutoLock lock(m_RingMutex);
        if (m_RingBuffer == nullptr || !m_RingBuffer->IsEmpty())
            return;
        // Widened before the shift, because 2048 MB is already 2^31 bytes and overflows a 32-bit
        // int.
        const int64_t configured = int64_t(m_BufferSizeMB.load(std::memory_order_acquire)) << 20;
        if (m_PersistentBuffer.load(std::memory_order_acquire) && int64_t(m_RingBuffer->GetBufferSize()) == configured)
            return;
        // Detached under the lock, so AllocateBlock can create a new buffer while the old one is
        // deleted outside it.
        detached = m_RingBuffer;
        m_RingBuffer = nullptr;
    }
    if (JobQueueExists())
        ScheduleJobWithoutFence(&DestroyRingBufferJob, detached);
    else
        DestroyRingBufferJob(detached);
}

void AsyncUploadManager::DestroyRingBufferJob(void* ring)
{
    QueueAllocator* buffer = static_cast<QueueAllocator*>(ring);
    LUDEX_DELETE(buffer, kMemGfxDevice);
}

// True means the command has been taken care of, even if it failed; false means it must be tried
// again later.
bool AsyncUploadManager::DispatchCommand(AsyncUploadCommand* command)
{
    // With nothing to read, the command needs neither slot nor block and goes straight to
    // processing.
    if (command->readSize == 0)
    {
        QueueForUpload(command);
        return true;
    }
    return IssueRead(command);
}

bool AsyncUploadManager::IssueRead(AsyncUploadCommand* command)
{
    ReadSlot* slot = nullptr;
    {
        // The slot is found here but not reserved. It is still free when filled below because only
        // a ScheduleReads pass claims slots, and passes never overlap.
        Mutex::AutoLock lock(m_SlotMutex);
        for (ReadSlot& candidate : m_Slots)
        {
            if (candidate.status.load(std::memory_order_acquire) == kSlotIdle)
            {
                slot = &candidate;
                break;
            }
        }
    }
    if (slot == nullptr)
        return false;
    const uint32_t total = command->readSize + command->extraSize;
    // Unsigned wrap-around shows as a sum below its first term: 0xFFFFFFFF + 2 gives 1.
    if (total < command->readSize)
    {
        // Past 4 GiB no block can hold it: failing it keeps it from holding up every later command.
        FailCommand(command);
        return true;
    }
    command->data = AllocateBlock(total);
    if (command->data == nullptr)
        return false;
    // The extra bytes follow the read bytes in the same block: with a readSize of 100 they begin
    // at data + 100. The read does not fill them, as the slot's size covers readSize alone.
    command->extraData = command->extraSize != 0 ? static_cast<char*>(command->data) + command->readSize : nullptr;

    // Held across the request, so a read finishing quickly on another thread cannot clear the slot
    // while it is being set up. All fields are set before the request is made.
    Mutex::AutoLock lock(m_SlotMutex);
    slot->size = command->readSize;
    slot->offset = command->offset;
    slot->path.assign(command->path ? command->path : "");
    slot->buffer = command->data;
    slot->userData = command;
    slot->callback = &AsyncUploadManager::OnReadComplete;
    AsyncReadRequest(slot);
    return true;
}

void* AsyncUploadManager::AllocateBlock(uint32_t totalSize)
{
    // A block takes an 8-byte header and is rounded up to 4 bytes.
    const int64_t need = (int64_t(totalSize) + 11) & ~int64_t(3);
    Mutex::AutoLock lock(m_RingMutex);
    // A request of 5 bytes needs (5 + 11) & ~3 = 16: 5 rounded up to 8, plus the header. A buffer
    // too small for that is replaced only when empty, since commands still point into one in use.
    if (m_RingBuffer != nullptr && m_RingBuffer->IsEmpty() && int64_t(m_RingBuffer->GetBufferSize()) < need)
    {
        LUDEX_DELETE(m_RingBuffer, kMemGfxDevice);
        m_RingBuffer = nullptr;
    }
    if (m_RingBuffer == nullptr)
    {
        const int64_t configured = int64_t(m_BufferSizeMB.load(std::memory_order_acquire)) << 20;
        // Taking the larger value lets one oversized request through, for example 6 MB with 4 MB
        // configured.
        m_RingBuffer = LUDEX_NEW(QueueAllocator, kMemGfxDevice)(size_t(std::max(configured, need)), kMemGfxDevice);
    }
    // A request that does not fit a buffer in use waits until it drains.
    return m_RingBuffer->Alloc(totalSize);
}

void AsyncUploadManager::OnReadComplete(AsyncReadCommand* read, int32_t status)
{
    ReadSlot* slot = static_cast<ReadSlot*>(read);
    AsyncUploadManager* manager = slot->manager;
    AsyncUploadCommand* command = static_cast<AsyncUploadCommand*>(read->userData);
    read->status.store(status, std::memory_order_release);
    if (status != kAsyncReadComplete)
        manager->FailCommand(command);
    else
        manager->QueueForUpload(command);

    // By now the command may have been completed and reused elsewhere, so only the slot is
    // touched. The idle status is stored last because it lets IssueRead reuse the slot and the
    // destructor proceed.
    Mutex::AutoLock lock(manager->m_SlotMutex);
    slot->buffer = nullptr;
    slot->size = 0;
    slot->offset = 0;
    slot->userData = nullptr;
    slot->callback = nullptr;
    slot->status.store(kSlotIdle, std::memory_order_release);
}

// The process callback gets 0 instead of 1 and can still see the block, which is freed afterwards.
// The upload callback is not run.
void AsyncUploadManager::FailCommand(AsyncUploadCommand* command)
{
    if (command->callbacks.process != nullptr)
    {
        const AsyncUploadData data = DataOf(command);
        command->callbacks.process(0, &data);
    }
    FreeBlock(command);
    CompleteCommand(command);
    m_WakeUp.Release(1);
    m_InFlight.fetch_sub(1, std::memory_order_acq_rel);
}

void AsyncUploadManager::FreeBlock(AsyncUploadCommand* command)
{
    if (command->data == nullptr)
        return;
    Mutex::AutoLock lock(m_RingMutex);
    if (m_RingBuffer != nullptr)
        m_RingBuffer->Free(command->data);
    // Clearing the pointers makes a second call for the same command do nothing.
    command->data = nullptr;
    command->extraData = nullptr;
}

void AsyncUploadManager::CompleteCommand(AsyncUploadCommand* command)
{
    // The version goes up before the push: once in the pool, the command can be taken by another
    // thread, whose handle must carry the new number.
    __atomic_store_n(&command->version, LoadVersion(command) + 1, __ATOMIC_RELEASE);
    m_CommandPool.Push(command);
}

void AsyncUploadManager::QueueForUpload(AsyncUploadCommand* command)
{
    JobFence fence;
    if (command->callbacks.process != nullptr)
    {
        const AsyncUploadData data = DataOf(command);
        fence = command->callbacks.process(1, &data);
    }
    AtomicNode* node = PopNode(command, m_UploadQueue);
    if (IsFenceDone(fence))
    {
        // From here on another thread may upload and recycle the command, so it is not used again
        // below.
        m_UploadQueue->Enqueue(node);
        m_WakeUp.Release(1);
    }
    else
    {
        JobFence queued;
        ScheduleJobDepends(queued, &AsyncUploadManager::QueueNodeJob, node, fence);
        // Nothing waits for this job; its fence is dropped and QueueNodeJob signals by waking the
        // manager.
        ClearFenceWithoutSync(queued);
    }
    // The count covers a command up to this point, so it falls even while the node still waits for
    // its fence.
    m_InFlight.fetch_sub(1, std::memory_order_acq_rel);
}

void AsyncUploadManager::QueueNodeJob(void* userData)
{
    AtomicNode* node = static_cast<AtomicNode*>(userData);
    // Both words are read before the enqueue, because afterwards another thread may recycle the
    // node.
    AtomicQueue* target = static_cast<AtomicQueue*>(NodeData(node, 1));
    AsyncUploadManager* manager = static_cast<AsyncUploadManager*>(NodeData(node, 2));
    target->Enqueue(node);
    manager->m_WakeUp.Release(1);
}

void AsyncUploadManager::TimeSlicedUpdate(GfxDevice* device, float timeSliceMs, const AsyncUploadSettings& settings)
{
    m_BufferSizeMB.store(settings.bufferSizeMB, std::memory_order_release);
    m_PersistentBuffer.store(settings.persistentBuffer, std::memory_order_release);
    const double slice = double(timeSliceMs) / 1000.0;
    const double start = NowSeconds();
    // The time is checked before each callback: a slice of 0 runs none, one callback may overrun it.
    while (NowSeconds() - start < slice)
    {
        AtomicNode* node = m_UploadQueue->Dequeue();
        if (node == nullptr)
            break;
        AsyncUploadCommand* command = NodeCommand(node);
        const AsyncUploadData data = DataOf(command);
        // A command without an upload callback counts as finished.
        const int32_t status = command->callbacks.upload != nullptr
            ? command->callbacks.upload(device, &data)
            : kAsyncUploadFinished;
        // A call-again command returns to the upload queue and may run again within this slice. A
        // next-update command is parked until the loop ends, so it runs at most once per update.
        if (status == kAsyncUploadCallAgain || status == kAsyncUploadNextUpdate)
        {
            (status == kAsyncUploadCallAgain ? m_UploadQueue : m_NextFrameQueue)->Enqueue(node);
            m_WakeUp.Release(1);
            continue;
        }
        // The block is freed first, since CompleteCommand gives the command away.
        FreeBlock(command);
        CompleteCommand(command);
        m_NodePool.Push(node);
    }
    while (AtomicNode* node = m_NextFrameQueue->Dequeue())
        m_UploadQueue->Enqueue(node);
    // Finished uploads have freed blocks that waiting reads can use. On the first update this call
    // also starts the reads queued so far.
    ScheduleReads();
}

bool AsyncUploadManager::SyncUpload(GfxDevice* device, const AsyncUploadHandle& handle,
    const AsyncUploadSettings& settings)
{
    while (!IsComplete(handle))
    {
        TimeSlicedUpdate(device, 2.0f, settings);
        // Waiting makes sense only when the upload queue is empty; otherwise another slice can
        // make progress at once.
        if (IsComplete(handle) || !m_UploadQueue->IsEmpty())
            continue;
        if (IsRealGfxDeviceThreadOwner())
            m_CallbackList.Invoke();
        // Every step of every upload wakes the manager; a whole limit without one means the data
        // is not coming.
        if (!m_WakeUp.WaitForSignal(m_SyncWaitLimitMs) && !IsComplete(handle))
        {
            // The limit applies to each wait, not to the whole call, and completion is checked
            // again after a timeout so that a late finish is not reported as a failure.
            LUDEX_LOG_ERROR("Async upload: gave up waiting after %d ms for an upload whose data never arrived",
                m_SyncWaitLimitMs);
            return false;
        }
    }
    return true;
}

// A ticket is the handle as plain integers, pointer first and version second; HandleFromTicket
// reverses it without loss.
AsyncUploadTicket AsyncUploadManager::TicketFromHandle(const AsyncUploadHandle& handle)
{
    AsyncUploadTicket ticket;
    ticket.words[0] = reinterpret_cast<uintptr_t>(handle.command);
    ticket.words[1] = handle.version;
    return ticket;
}

AsyncUploadHandle AsyncUploadManager::HandleFromTicket(const AsyncUploadTicket& ticket)
{
    AsyncUploadHandle handle;
    handle.command = reinterpret_cast<AsyncUploadCommand*>(static_cast<uintptr_t>(ticket.words[0]));
    handle.version = static_cast<uint32_t>(ticket.words[1]);
    return handle;
}

AsyncUploadTicket AsyncUploadManager::GetPendingUploadTicket(Object& object) const
{
    // An installed function decides alone, even if its ticket is empty. The defaults are asked
    // only without one, in slot order, until one returns a ticket that is not empty.
    if (PendingUploadFunction f = m_PendingUpload.load(std::memory_order_acquire))
        return f(object, m_PendingUploadUserData.load(std::memory_order_acquire));
    for (const auto& slot : s_DefaultPendingUpload)
        if (DefaultPendingUploadFunction f = slot.load(std::memory_order_acquire))
        {
            const AsyncUploadTicket ticket = f(object);
            if (!ticket.IsEmpty())
                return ticket;
        }
    return AsyncUploadTicket();
}

bool AsyncUploadManager::IsTicketComplete(const AsyncUploadTicket& ticket) const
{
    if (TicketCompleteFunction f = m_TicketComplete.load(std::memory_order_acquire))
        return f(ticket, m_TicketCompleteUserData.load(std::memory_order_acquire));
    return IsComplete(HandleFromTicket(ticket));
}

void AsyncUploadManager::SetPendingUploadFunction(PendingUploadFunction function, void* userData)
{
    // The data is stored before the function, so a thread that sees the new function also sees its
    // data. SetTicketCompleteFunction keeps the same order.
    m_PendingUploadUserData.store(userData, std::memory_order_release);
    m_PendingUpload.store(function, std::memory_order_release);
}

void AsyncUploadManager::SetTicketCompleteFunction(TicketCompleteFunction function, void* userData)
{
    m_TicketCompleteUserData.store(userData, std::memory_order_release);
    m_TicketComplete.store(function, std::memory_order_release);
}

namespace
{
    std::atomic<AsyncUploadManager*> s_AsyncUploadManager{nullptr};

    void CreateAsyncUploadManager(void*)
    {
        GetAsyncUploadManager();
    }

    void DestroyAsyncUploadManager(void*)
    {
        // Swapping in null first means the global no longer points to the manager while it is
        // being deleted.
        AsyncUploadManager* manager = s_AsyncUploadManager.exchange(nullptr, std::memory_order_acq_rel);
        LUDEX_DELETE(manager, kMemManager);
    }

    RegisterRuntimeInitializeAndCleanup s_AsyncUploadManagerRegistration(CreateAsyncUploadManager,
        DestroyAsyncUploadManager, 0);
}

AsyncUploadManager& GetAsyncUploadManager()
{
    AsyncUploadManager* manager = s_AsyncUploadManager.load(std::memory_order_acquire);
    if (manager != nullptr)
        return *manager;
    AsyncUploadManager* created = LUDEX_NEW(AsyncUploadManager, kMemManager)();
    // Two threads may both build a manager, but only one exchange succeeds. The loser's failed
    // exchange loads the winner's pointer into manager, so it deletes its own and returns that
    // one.
    if (s_AsyncUploadManager.compare_exchange_strong(manager, created, std::memory_order_acq_rel))
        return *created;
    LUDEX_DELETE(created, kMemManager);
    return *manager;
}

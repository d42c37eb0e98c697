/*
 * Runs jobs that write geometry into mapped device buffers or temporary blocks, and tracks each by
 * a handle that indexes a growing slot array. A caller takes a handle, a Schedule call maps the
 * memory, fills the handle's slot and starts the job, and Sync waits for the slot's fence before
 * it ends the buffer writes or uploads the block. ResetHandles passes the number of handles to the
 * device and restarts at 0; IssueFence leaves a CPU fence for the next main-thread AllocateHandle.
 * m_SlotsLock is taken for writing only to grow the array, and slots are filled and finished under
 * read locks.
 */
#include "Runtime/GfxDevice/GeometryJob.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    // Slot counts are rounded up to this grain to keep growth rare: 1 to 128 handles need 128
    // slots, 129 need 256.
    const size_t kSlotGrain = 128;
    const int kGeometryJobBatchSize = 64;

    size_t AlignUp(size_t value, uint32_t stride)
    {
        // The stride need not be a power of two, hence the division: 20 with stride 12 gives 31 /
        // 12 * 12 = 24. Stride 0 would divide by zero, so the value is left as it is.
        return stride == 0 ? value : (value + stride - 1) / stride * stride;
    }
}

GeometryJobSlots::GeometryJobSlots() : m_Slots(kMemGfxDevice), m_SlotCount(0), m_NextHandle(0), m_PendingFence(0) {}

int32_t GeometryJobSlots::AllocateHandle()
{
    // m_PendingFence is not atomic, so other threads skip it and go straight to the counter. 0
    // means no fence is waiting; clearing it makes one issued fence cost one wait.
    if (IsGfxMainThread() && m_PendingFence != 0)
    {
        GetGfxDevice().WaitOnCPUFence(m_PendingFence);
        m_PendingFence = 0;
    }
    return m_NextHandle.fetch_add(1, std::memory_order_relaxed);
}

void GeometryJobSlots::ResetHandles(GfxDevice& device)
{
    // The exchange reads the count and restarts it in one step, so a handle allocated at the same
    // moment falls either in this batch or in the next. After handles 0, 1 and 2 the device is
    // told 3.
    device.SyncAsyncJobCount(m_NextHandle.exchange(0, std::memory_order_relaxed));
}

void GeometryJobSlots::IssueFence(GfxDevice& device)
{
    m_PendingFence = device.InsertCPUFence();
}

void GeometryJobSlots::EnsureCapacity(size_t count)
{
    const size_t wanted = (count + kSlotGrain - 1) / kSlotGrain * kSlotGrain;
    if (m_SlotCount.load(std::memory_order_acquire) >= wanted)
        return;
    // Readers hold references into m_Slots that a resize can move, so growing needs the write
    // lock.
    ReadWriteSpinLock::AutoWriteLock lock(m_SlotsLock);
    // Checked again because another thread may have grown the array between the unlocked test and
    // the lock.
    if (m_Slots.size() >= wanted)
        return;
    m_Slots.resize_initialized(wanted);
    // Stored only once the array has its new size, so the unlocked test cannot pass too early.
    m_SlotCount.store(wanted, std::memory_order_release);
}

GeometryJobSlot GeometryJobSlots::GetSlot(int32_t handle)
{
    // Returned by value, since a reference would outlive the read lock and could dangle after a
    // resize.
    GeometryJobSlot copy;
    ReadWriteSpinLock::AutoReadLock lock(m_SlotsLock);
    if (handle >= 0 && static_cast<size_t>(handle) < m_Slots.size())
        copy = m_Slots[handle];
    return copy;
}

void GeometryJobSlots::ScheduleBufferWriteJobs(GfxDevice& device, JobFunc job, const GeometryJobBufferWrite* records,
    int count)
{
    if (count <= 0)
        return;
    JobBatch batch(0, kGeometryJobBatchSize);
    // Capacity is settled for the largest handle before the read lock is taken, because
    // EnsureCapacity may need the write lock. Handles 3, 130 and 7 need 131 slots, which rounds up
    // to 256.
    int32_t largest = 0;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, records[i].handle);
    EnsureCapacity(static_cast<size_t>(largest) + 1);

    ReadWriteSpinLock::AutoReadLock lock(m_SlotsLock);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobBufferWrite& record = records[i];
        if (record.handle < 0)
            continue;
        GeometryJobSlot& slot = m_Slots[record.handle];
        slot.kind = GeometryJobSlot::kBufferWrites;
        slot.scheduled = true;
        GeometryJobOutput& output = *record.output;
        // Cleared first, so a range without a buffer, or one that fails to map, reaches the job as
        // null. The sizes are filled in either way, so a job has to test the pointers.
        output.vertices = output.indices = nullptr;
        if (record.vertexBuffer)
        {
            output.vertices = device.BeginBufferWrite(record.vertexBuffer, record.vertexOffset, record.vertexSize);
            if (output.vertices)
            {
                // Only a mapped buffer is recorded, because Sync ends the write of each buffer it
                // finds in the slot.
                slot.firstBuffer = record.vertexBuffer;
                slot.firstSize = record.vertexSize;
            }
        }
        output.vertexSize = record.vertexSize;
        if (record.indexBuffer)
        {
            output.indices = device.BeginBufferWrite(record.indexBuffer, record.indexOffset, record.indexSize);
            if (output.indices)
            {
                slot.secondPointer = record.indexBuffer;
                slot.secondSize = record.indexSize;
            }
        }
        output.indexSize = record.indexSize;
        // The job gets the caller's output record by address, so that record must live until the
        // job has finished.
        batch.ScheduleJob(slot.fence, job, record.output);
    }
}

void GeometryJobSlots::ScheduleComputeDataJobs(GfxDevice&, JobFunc job, GeometryJobFenceCallback fenceCallback,
    const GeometryJobComputeData* records, int count)
{
    if (count <= 0)
        return;
    JobBatch batch(0, kGeometryJobBatchSize);
    int32_t largest = 0;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, records[i].handle);
    EnsureCapacity(static_cast<size_t>(largest) + 1);

    ReadWriteSpinLock::AutoReadLock lock(m_SlotsLock);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobComputeData& record = records[i];
        if (record.handle < 0)
            continue;
        GeometryJobSlot& slot = m_Slots[record.handle];
        slot.kind = GeometryJobSlot::kComputeData;
        slot.scheduled = true;
        void* block = nullptr;
        if (record.computeBuffer && record.dataSize != 0)
        {
            // May fail: the job then gets no block and nothing is uploaded.
            block = MallocInternal(record.dataSize, 16, kMemTempJobAlloc, kAllocateOptionMayFail,
                "Runtime/GfxDevice/GeometryJob", __LINE__);
            if (block)
            {
                // From here the slot owns the block, and Sync frees it.
                slot.firstBuffer = record.computeBuffer;
                slot.secondPointer = block;
                slot.firstSize = record.dataSize;
            }
        }
        record.output->vertices = block;
        batch.ScheduleJob(slot.fence, job, record.output);
        // Runs with m_SlotsLock held for reading, so the callback must not call anything that
        // grows the slots.
        if (fenceCallback)
            fenceCallback(slot.fence);
    }
}

// Lays the items out one after another in the mapped memory, then runs the job over them. The job
// works on the caller's array itself, which must therefore outlive it.
void GeometryJobSlots::ScheduleForEach(GfxDevice& device, int32_t handle, JobForEachFunc itemJob, JobFunc combine,
    GeometryJobFenceCallback fenceCallback, GeometryJobItem* items, int itemCount,
    const GeometryJobBufferDesc* vertexDesc, const GeometryJobBufferDesc* indexDesc, const JobFence& dependency)
{
    if (handle < 0)
        return;
    // Sums the bytes to map, each item starting at a multiple of its own stride: 3 vertices of 12
    // bytes, then 2 of 16, take 36, round up to 48 and end at 80. Empty items are aligned here but
    // skipped in the second pass, so the sum never falls below what is handed out.
    size_t vertexBytes = 0, indexBytes = 0;
    for (int i = 0; i < itemCount; ++i)
    {
        vertexBytes = AlignUp(vertexBytes, items[i].vertexStride) +
            size_t(items[i].vertexCount) * items[i].vertexStride;
        indexBytes = AlignUp(indexBytes, items[i].indexStride) + size_t(items[i].indexCount) * items[i].indexStride;
    }

    auto map = [&device](const GeometryJobBufferDesc* desc, size_t bytes) -> uint8_t* {
        if (desc == nullptr)
            return nullptr;
        // Memory mapped by the caller is used as it stands, without writeOffset.
        if (desc->mappedPointer)
            return static_cast<uint8_t*>(desc->mappedPointer);
        if (desc->buffer)
            return static_cast<uint8_t*>(device.BeginBufferWrite(desc->buffer, desc->writeOffset, bytes));
        return nullptr;
    };
    uint8_t* vertexBase = map(vertexDesc, vertexBytes);
    uint8_t* indexBase = map(indexDesc, indexBytes);

    size_t vertexOffset = 0, indexOffset = 0;
    for (int i = 0; i < itemCount; ++i)
    {
        GeometryJobItem& item = items[i];
        item.vertices = item.indices = nullptr;
        if (item.vertexCount != 0 && vertexBase)
        {
            vertexOffset = AlignUp(vertexOffset, item.vertexStride);
            item.vertices = vertexBase + vertexOffset;
            vertexOffset += size_t(item.vertexCount) * item.vertexStride;
        }
        if (item.indexCount != 0 && indexBase)
        {
            indexOffset = AlignUp(indexOffset, item.indexStride);
            item.indices = indexBase + indexOffset;
            indexOffset += size_t(item.indexCount) * item.indexStride;
        }
    }

    EnsureCapacity(static_cast<size_t>(handle) + 1);
    ReadWriteSpinLock::AutoReadLock lock(m_SlotsLock);
    GeometryJobSlot& slot = m_Slots[handle];
    slot.kind = GeometryJobSlot::kBufferWrites;
    slot.scheduled = true;
    // The sync ends the writes of the described buffers; one that could not be mapped is left alone.
    slot.firstBuffer = vertexDesc && vertexBase ? vertexDesc->buffer : nullptr;
    slot.secondPointer = indexDesc && indexBase ? indexDesc->buffer : nullptr;
    slot.firstSize = static_cast<uint32_t>(vertexOffset);
    slot.secondSize = static_cast<uint32_t>(indexOffset);
    // Without a job queue (tools, tests) the items are written here and the fence stays empty.
    if (JobQueueExists())
        ScheduleJobForEachDepends(slot.fence, itemJob, items, itemCount, dependency, combine);
    else
    {
        for (int i = 0; i < itemCount; ++i)
            itemJob(items, unsigned(i));
        if (combine)
            combine(items);
    }
    if (fenceCallback)
        fenceCallback(slot.fence);
}

void GeometryJobSlots::Sync(GfxDevice& device, int32_t handle)
{
    if (handle < 0)
        return;
    JobFence fence;
    bool scheduled = false;
    {
        ReadWriteSpinLock::AutoReadLock lock(m_SlotsLock);
        if (static_cast<size_t>(handle) >= m_Slots.size())
            return;
        // The fence is copied so that the wait below runs without the lock; holding it would stall
        // EnsureCapacity for as long as the job runs.
        fence = m_Slots[handle].fence;
        scheduled = m_Slots[handle].scheduled;
    }
    if (!scheduled)
        return;
    if (fence.HasGroup())
        SyncFence(fence);

    ReadWriteSpinLock::AutoReadLock lock(m_SlotsLock);
    // Looked up anew, as the array may have moved while no lock was held.
    GeometryJobSlot& slot = m_Slots[handle];
    m_FinishLock.WriteLock();
    slot.fence = fence;
    // Tested again because two threads may have waited for the same handle. The first to get
    // m_FinishLock clears the slot, so the second neither ends a write nor frees the block twice.
    if (slot.scheduled)
    {
        if (slot.kind == GeometryJobSlot::kBufferWrites)
        {
            if (slot.firstBuffer)
                device.EndBufferWrite(slot.firstBuffer, slot.firstSize);
            if (slot.secondPointer)
                device.EndBufferWrite(static_cast<GfxBuffer*>(slot.secondPointer), slot.secondSize);
        }
        else
        {
            if (slot.secondPointer && slot.firstSize != 0 && slot.firstBuffer && slot.firstBuffer->GetSize() != 0)
                device.SetComputeBufferData(slot.firstBuffer, slot.secondPointer, slot.firstSize, 0);
            // The block is freed even when the upload was skipped for a missing or empty buffer.
            if (slot.secondPointer)
                LUDEX_FREE(kMemTempJobAlloc, slot.secondPointer);
        }
        slot.firstBuffer = nullptr;
        slot.secondPointer = nullptr;
        slot.firstSize = slot.secondSize = 0;
        slot.scheduled = false;
    }
    m_FinishLock.WriteUnlock();
}

void GeometryJobSlots::SyncFirst(GfxDevice& device, int count)
{
    for (int handle = 0; handle < count; ++handle)
        Sync(device, handle);
}

GeometryJobSlots& GetGeometryJobSlots()
{
    static GeometryJobSlots s_Slots;
    return s_Slots;
}

// Geometry jobs fill device buffers on worker threads; each is named by a small handle. The device
// syncs the handles given out in a frame at the frame's sync point.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class GfxBuffer;

// One handle's work. All zero: idle.
struct GeometryJobSlot
{
    enum Kind : int32_t
    {
        kBufferWrites = 0,  // a vertex and/or index range mapped for writing
        kComputeData = 1,   // a temporary block uploaded into a compute buffer when synced
    };

    int32_t kind = kBufferWrites;
    JobFence fence;
    bool scheduled = false;
    GfxBuffer* firstBuffer = nullptr;  // the vertex buffer, or the compute buffer
    void* secondPointer = nullptr;     // the index buffer (GfxBuffer*), or the temporary block
    uint32_t firstSize = 0;            // vertex bytes mapped, or the block size
    uint32_t secondSize = 0;           // index bytes mapped
};

// What a buffer-write or compute-data job reads: filled before the job runs.
struct GeometryJobOutput
{
    void* vertices;  // compute data: the temporary block
    void* indices;
    uint32_t vertexSize;
    uint32_t indexSize;
};

struct GeometryJobBufferWrite
{
    int32_t handle;
    GeometryJobOutput* output;
    GfxBuffer* vertexBuffer;  // may be null
    uint32_t vertexOffset;
    uint32_t vertexSize;
    GfxBuffer* indexBuffer;  // may be null
    uint32_t indexOffset;
    uint32_t indexSize;
};

struct GeometryJobComputeData
{
    int32_t handle;
    GeometryJobOutput* output;
    GfxBuffer* computeBuffer;  // may be null
    uint32_t dataSize;
};

// One piece of geometry of a ScheduleForEach call; the pointers are filled by the call.
struct GeometryJobItem
{
    void* vertices;
    void* indices;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t vertexStride;
    uint32_t indexStride;
};

// The buffer a ScheduleForEach call writes into, or memory already mapped for it.
struct GeometryJobBufferDesc
{
    GfxBuffer* buffer;
    size_t writeOffset;
    void* mappedPointer;  // null when the buffer is not mapped yet
};

typedef void (*GeometryJobFenceCallback)(const JobFence& fence);

class GeometryJobSlots
{
public:
    GeometryJobSlots();

    // A new handle. On the main thread it first waits for the fence of the previous frame's jobs.
    int32_t AllocateHandle();
    // Hands the number of handles given out since the last sync to the device, and starts again at 0.
    void ResetHandles(GfxDevice& device);
    // Stores the device's CPU fence; the next frame's first handle waits for it.
    void IssueFence(GfxDevice& device);

    // Maps each record's ranges and schedules `job` with its output record.
    void ScheduleBufferWriteJobs(GfxDevice& device, JobFunc job, const GeometryJobBufferWrite* records, int count);
    // Gives each record a temporary block (uploaded when synced) and schedules `job` with its output.
    void ScheduleComputeDataJobs(GfxDevice& device, JobFunc job, GeometryJobFenceCallback fenceCallback,
        const GeometryJobComputeData* records, int count);
    // Maps the bytes of all items, hands each item its aligned pointers and runs `itemJob` over the
    // items (userData: the items), then `combine`, once `dependency` (when set) is done.
    void ScheduleForEach(GfxDevice& device, int32_t handle, JobForEachFunc itemJob, JobFunc combine,
        GeometryJobFenceCallback fenceCallback, GeometryJobItem* items, int itemCount,
        const GeometryJobBufferDesc* vertexDesc, const GeometryJobBufferDesc* indexDesc,
        const JobFence& dependency = JobFence());
    // Waits for the handle's job and ends its writes (or uploads its data); an idle slot is skipped.
    void Sync(GfxDevice& device, int32_t handle);
    void SyncFirst(GfxDevice& device, int count);

    uint32_t GetPendingFence() const { return m_PendingFence; }
    size_t GetSlotCount() const { return m_SlotCount.load(std::memory_order_acquire); }
    // A copy of the slot, idle when the handle has none.
    GeometryJobSlot GetSlot(int32_t handle);
    int32_t GetHandleCount() const { return m_NextHandle.load(std::memory_order_relaxed); }

private:
    void EnsureCapacity(size_t count);

    dynamic_array<GeometryJobSlot> m_Slots;
    std::atomic<size_t> m_SlotCount;  // m_Slots.size(), readable without the lock
    std::atomic<int32_t> m_NextHandle;
    uint32_t m_PendingFence;
    ReadWriteSpinLock m_SlotsLock;  // readers hold pointers into m_Slots; the writer grows it
    ReadWriteSpinLock m_FinishLock;
};

GeometryJobSlots& GetGeometryJobSlots();

#include "Runtime/GfxDevice/DynamicVBO.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

namespace
{
    const uint64_t kMinVertexBufferBytes = 1024 * 1024;
    const uint64_t kMinIndexBufferBytes = 128 * 1024;
    const uint64_t kVertexBufferGranule = 64 * 1024;
    const uint64_t kIndexBufferGranule = 2 * 1024;

    uint64_t RoundUpTo(uint64_t value, uint64_t multiple)
    {
        return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
    }

    // Per-thread records: one list for every thread, pushed without locks; freed together at engine
    // shutdown.
    struct ThreadRecord
    {
        DynamicVBOThreadBuffers buffers;
        std::thread::id owner;
        ThreadRecord* nextRecord = nullptr;
    };
    std::atomic<ThreadRecord*> s_DynamicVBORecords{nullptr};
    // The thread-local slot is valid for one key: engine shutdown frees the records and moves to a
    // fresh key, so no thread keeps a freed record.
    std::atomic<uint32_t> s_DynamicVBORecordKey{1};
    thread_local ThreadRecord* t_DynamicVBORecord = nullptr;
    thread_local uint32_t t_DynamicVBORecordKey = 0;

    ThreadRecord* CurrentRecord()
    {
        const uint32_t key = s_DynamicVBORecordKey.load(std::memory_order_acquire);
        if (t_DynamicVBORecordKey != key)
        {
            t_DynamicVBORecord = nullptr;
            t_DynamicVBORecordKey = key;
        }
        return t_DynamicVBORecord;
    }

    ThreadRecord* FindOwnRecord(GfxDevice& device)
    {
        const std::thread::id self = std::this_thread::get_id();
        ThreadRecord* spare = nullptr;
        for (ThreadRecord* r = s_DynamicVBORecords.load(std::memory_order_acquire); r; r = r->nextRecord)
        {
            if (r->owner != self)
                continue;
            if (r->buffers.device == &device)
                return r;
            if (r->buffers.device == nullptr && spare == nullptr)
                spare = r;
        }
        if (spare)
        {
            spare->buffers.device = &device;
            return spare;
        }
        ThreadRecord* record = LUDEX_NEW(ThreadRecord, kMemGfxDevice)();
        record->owner = self;
        record->buffers.device = &device;
        ThreadRecord* head = s_DynamicVBORecords.load(std::memory_order_relaxed);
        do
            record->nextRecord = head;
        while (!s_DynamicVBORecords.compare_exchange_weak(head, record, std::memory_order_release,
            std::memory_order_relaxed));
        return record;
    }

    // The device's buffer list is not thread-safe: threads making or freeing their chunk buffers
    // take turns.
    std::mutex s_ChunkBufferDeviceLock;

    DynamicVBOScratchMemory* ScratchOf(const DynamicVBOChunkBuffer& record)
    {
        return static_cast<DynamicVBOScratchMemory*>(record.scratch);
    }

    void DeleteChunkBuffer(GfxDevice& device, DynamicVBOChunkBuffer& record)
    {
        delete ScratchOf(record);
        if (record.buffer)
        {
            std::lock_guard<std::mutex> guard(s_ChunkBufferDeviceLock);
            device.DeleteBuffer(record.buffer);
        }
        record = DynamicVBOChunkBuffer();
    }

    // A buffer of the kind; on devices that give scratch memory one over it, its scratch-memory object in
    // the record. Without scratch memory the buffer gets its storage from an empty upload. The device
    // gets the placement mode as the buffer's usage: how its chunks will be written.
    bool CreateDynamicBuffer(GfxDevice& device, uint32_t kind, uint64_t size, DynamicVBOPlacement placement,
        DynamicVBOChunkBuffer& record)
    {
        const uint32_t target = kind == kDynamicVBOVertex ? kGfxBufferTargetVertex : kGfxBufferTargetIndex;
        const uint32_t usage = uint32_t(placement);
        record = DynamicVBOChunkBuffer();
        std::lock_guard<std::mutex> guard(s_ChunkBufferDeviceLock);
        if (UsesPooledFrameBuffers(device))
            record.buffer = device.CreateTransientBuffer(&record.scratch, size, target, usage);
        else
        {
            GfxBufferDesc desc;
            desc.size = size;
            desc.target = target;
            desc.usage = usage;
            record.buffer = device.CreateBuffer(desc);
        }
        if (record.buffer == nullptr)
        {
            delete ScratchOf(record);
            record.scratch = nullptr;
            return false;
        }
        record.kind = kind;
        if (record.scratch == nullptr)
            device.UpdateBuffer(record.buffer, nullptr, 0);
        return true;
    }

    bool CreateChunkBuffer(GfxDevice& device, uint32_t kind, uint64_t bytes, DynamicVBOChunkBuffer& record)
    {
        const bool vertex = kind == kDynamicVBOVertex;
        const uint64_t size = RoundUpTo(std::max(bytes, vertex ? kMinVertexBufferBytes : kMinIndexBufferBytes),
            vertex ? kVertexBufferGranule : kIndexBufferGranule);
        return CreateDynamicBuffer(device, kind, size, GetDynamicVBOPlacement(device), record);
    }
}

// Worked out from the device asking, not fixed once for the process: a process may make devices of
// several kinds one after another (desktop GL, then an OpenGL ES level), and a later device without
// the append capability must not append into a shared buffer because an earlier one could.
DynamicVBOPlacement GetDynamicVBOPlacement(const GfxDevice& device)
{
    switch (device.GetRenderer())
    {
        case kGfxRendererPS4:
        case kGfxRendererMetal:
        case kGfxRendererD3D12:
        case kGfxRendererVulkan:
        case kGfxRendererSwitch:
        case kGfxRendererXboxOneD3D12: return kDynamicVBORestart;
        case kGfxRendererOpenGLES20:
        case kGfxRendererOpenGLES3x:
        case kGfxRendererOpenGLCore:
            return GetGraphicsCaps().hasDynamicBufferAppend ? kDynamicVBOAppend : kDynamicVBORestart;
        default: return kDynamicVBOAppend;
    }
}

DynamicVBOThreadBuffers& GetDynamicVBOThreadBuffers(GfxDevice& device)
{
    ThreadRecord* record = CurrentRecord();
    if (record == nullptr || record->buffers.device != &device)
        t_DynamicVBORecord = record = FindOwnRecord(device);
    return record->buffers;
}

bool ReserveDynamicVBOSpace(GfxDevice& device, uint32_t kind, uint32_t count, uint32_t stride)
{
    if (kind != kDynamicVBOVertex && kind != kDynamicVBOIndex)
        return false;
    DynamicVBOThreadBuffers& tb = GetDynamicVBOThreadBuffers(device);
    const bool vertex = kind == kDynamicVBOVertex;
    DynamicVBOChunkBuffer& record = vertex ? tb.vertex : tb.index;
    uint64_t& offset = vertex ? tb.vertexChunkOffset : tb.indexChunkOffset;
    uint64_t& used = vertex ? tb.vertexUsed : tb.indexUsed;
    const uint64_t bytes = uint64_t(count) * stride;

    if (record.buffer == nullptr)
    {
        if (!CreateChunkBuffer(device, kind, bytes, record))
            return false;
        used = 0;
    }
    if (DynamicVBOScratchMemory* scratch = ScratchOf(record))
    {
        // Each chunk on fresh scratch storage.
        scratch->Acquire(record.buffer, uint32_t(bytes));
        offset = 0;
        used = bytes;
        return true;
    }
    if (GetDynamicVBOPlacement(device) == kDynamicVBOAppend)
    {
        const uint64_t at = RoundUpTo(used, stride);
        if (at + bytes <= record.buffer->GetSize())
        {
            offset = at;
            used = at + bytes;
            return true;
        }
    }
    if (record.buffer->GetSize() < bytes)
    {
        DeleteChunkBuffer(device, record);
        if (!CreateChunkBuffer(device, kind, bytes, record))
        {
            offset = used = 0;
            return false;
        }
    }
    offset = 0;
    used = bytes;
    return true;
}

DynamicVBOChunkBuffer GetDynamicVBOChunkBuffer(GfxDevice& device, uint32_t kind, uint32_t count, uint32_t stride)
{
    if (!ReserveDynamicVBOSpace(device, kind, count, stride))
        return DynamicVBOChunkBuffer();
    DynamicVBOThreadBuffers& tb = GetDynamicVBOThreadBuffers(device);
    DynamicVBOChunkBuffer result;
    result.buffer = kind == kDynamicVBOVertex ? tb.vertex.buffer : tb.index.buffer;
    result.kind = kind;
    return result;
}

uint64_t GetChunkOffset(const DynamicVBOChunkBuffer& record)
{
    const ThreadRecord* own = CurrentRecord();
    if (record.pooled || own == nullptr)
        return 0;
    if (record.kind == kDynamicVBOVertex)
        return own->buffers.vertexChunkOffset;
    if (record.kind == kDynamicVBOIndex)
        return own->buffers.indexChunkOffset;
    return 0;
}

DynamicVBOChunkBuffer ResolveChunkBuffer(const DynamicVBOChunkBuffer& record)
{
    const ThreadRecord* own = CurrentRecord();
    if (record.pooled || record.kind == kDynamicVBONone || own == nullptr)
        return record;
    DynamicVBOChunkBuffer result;
    result.buffer = record.kind == kDynamicVBOVertex ? own->buffers.vertex.buffer : own->buffers.index.buffer;
    result.kind = record.kind;
    return result;
}

namespace
{
    // A frame buffer on its way round: handed out, then waiting for its frame's fence, then free.
    // `device` made it and writes it; `recycler` takes it back at the end of its frame `frame`.
    struct FrameBufferEntry
    {
        DynamicVBOChunkBuffer record;
        GfxDevice* device = nullptr;
        GfxDevice* recycler = nullptr;
        uint64_t frame = 0;
        uint32_t fence = 0;
        // From the frame buffer source, on the thread that handed it out: goes back there, unfenced.
        bool fromSource = false;
        std::thread::id owner;
    };
    // A recycler's frames: ended on the thread that hands buffers out, recycled on its own.
    struct FrameBufferRecycler
    {
        GfxDevice* device = nullptr;
        uint64_t closed = 0;
        uint64_t recycled = 0;
    };
    struct FrameBufferPool
    {
        dynamic_array<FrameBufferEntry> handedOut{kMemGfxDevice};
        dynamic_array<FrameBufferEntry> waiting{kMemGfxDevice};
        dynamic_array<FrameBufferEntry> freeVertex{kMemGfxDevice};
        dynamic_array<FrameBufferEntry> freeIndex{kMemGfxDevice};
        dynamic_array<FrameBufferRecycler> recyclers{kMemGfxDevice};
    };
    std::mutex s_FramePoolLock;
    FrameBufferPool* s_FramePool = nullptr;

    DynamicFrameBufferSource s_NoFrameBufferSource;
    std::atomic<DynamicFrameBufferSource*> s_FrameBufferSource{&s_NoFrameBufferSource};

    // Moves the source's buffers that the calling thread handed out for the recycler's frames
    // before `frame` out of the handed-out list.
    void TakeSourceBuffers(FrameBufferPool& pool, const GfxDevice& recycler, uint64_t frame,
        dynamic_array<GfxBuffer*>& taken)
    {
        const std::thread::id self = std::this_thread::get_id();
        size_t kept = 0;
        for (size_t i = 0; i < pool.handedOut.size(); ++i)
        {
            const FrameBufferEntry& entry = pool.handedOut[i];
            if (entry.fromSource && entry.recycler == &recycler && entry.frame < frame && entry.owner == self)
                taken.push_back(entry.record.buffer);
            else
                pool.handedOut[kept++] = entry;
        }
        pool.handedOut.resize_initialized(kept);
    }

    void ReleaseSourceBuffers(const dynamic_array<GfxBuffer*>& taken)
    {
        DynamicFrameBufferSource& source = GetDynamicFrameBufferSource();
        for (GfxBuffer* buffer : taken)
            source.Release(buffer);
    }

    FrameBufferPool& FramePool()
    {
        if (s_FramePool == nullptr)
            s_FramePool = LUDEX_NEW(FrameBufferPool, kMemGfxDevice)();
        return *s_FramePool;
    }

    FrameBufferRecycler& RecyclerOf(FrameBufferPool& pool, GfxDevice& device)
    {
        for (FrameBufferRecycler& recycler : pool.recyclers)
            if (recycler.device == &device)
                return recycler;
        FrameBufferRecycler recycler;
        recycler.device = &device;
        pool.recyclers.push_back(recycler);
        return pool.recyclers.back();
    }

    // A recycler with no frame pending and no buffer starts over at 0 when it is needed again.
    void DropIdleRecycler(FrameBufferPool& pool, GfxDevice& device)
    {
        auto uses = [&device](const dynamic_array<FrameBufferEntry>& list) {
            for (const FrameBufferEntry& entry : list)
                if (entry.recycler == &device)
                    return true;
            return false;
        };
        if (uses(pool.handedOut) || uses(pool.waiting) || uses(pool.freeVertex) || uses(pool.freeIndex))
            return;
        for (size_t i = 0; i < pool.recyclers.size(); ++i)
            if (pool.recyclers[i].device == &device && pool.recyclers[i].closed == pool.recyclers[i].recycled)
            {
                pool.recyclers.erase(pool.recyclers.begin() + i);
                return;
            }
    }

    dynamic_array<FrameBufferEntry>& FrameBufferFreeList(FrameBufferPool& pool, uint32_t kind)
    {
        return kind == kDynamicVBOVertex ? pool.freeVertex : pool.freeIndex;
    }

    uint32_t FrameBufferTarget(uint32_t kind)
    {
        return kind == kDynamicVBOVertex ? kGfxBufferTargetVertex : kGfxBufferTargetIndex;
    }

    GfxBuffer* CreateFrameBuffer(GfxDevice& device, uint32_t kind, uint64_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = FrameBufferTarget(kind);
        desc.usage = 2;  // streamed
        std::lock_guard<std::mutex> guard(s_ChunkBufferDeviceLock);
        GfxBuffer* buffer = device.CreateBuffer(desc);
        if (buffer)
            device.UpdateBuffer(buffer, nullptr, 0);
        return buffer;
    }

    // A buffer whose frame is over goes back to the free list of its kind.
    void ReturnFrameBuffer(FrameBufferPool& pool, FrameBufferEntry& entry)
    {
        entry.record.mapped = nullptr;
        entry.fence = 0;
        FrameBufferFreeList(pool, entry.record.kind).push_back(entry);
    }

    // The recycler's waiting buffers whose fence has passed; asked on the recycler's thread only.
    void ReturnPassedFrameBuffers(FrameBufferPool& pool, GfxDevice& recycler)
    {
        dynamic_array<FrameBufferEntry>& waiting = pool.waiting;
        size_t kept = 0;
        for (size_t i = 0; i < waiting.size(); ++i)
        {
            FrameBufferEntry& entry = waiting[i];
            if (entry.recycler == &recycler && (entry.fence == 0 || recycler.HasCPUFencePassed(entry.fence)))
                ReturnFrameBuffer(pool, entry);
            else
                waiting[kept++] = entry;
        }
        waiting.resize_initialized(kept);
    }

    bool BelongsTo(const FrameBufferEntry& entry, const GfxDevice& device)
    {
        return entry.device == &device || entry.recycler == &device;
    }

    // Moves the entries of the device out of the list; the others stay, in order.
    void TakeDeviceEntries(const GfxDevice& device, dynamic_array<FrameBufferEntry>& list,
        dynamic_array<FrameBufferEntry>& taken)
    {
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (BelongsTo(list[i], device))
                taken.push_back(list[i]);
            else
                list[kept++] = list[i];
        }
        list.resize_initialized(kept);
    }
}

DynamicFrameBufferSource& GetDynamicFrameBufferSource()
{
    return *s_FrameBufferSource.load(std::memory_order_acquire);
}

void SetDynamicFrameBufferSource(DynamicFrameBufferSource* source)
{
    s_FrameBufferSource.store(source != nullptr ? source : &s_NoFrameBufferSource, std::memory_order_release);
}

bool UsesPooledFrameBuffers(const GfxDevice& device)
{
    switch (device.GetRenderer())
    {
        case kGfxRendererPS4:
        case kGfxRendererMetal:
        case kGfxRendererD3D12:
        case kGfxRendererVulkan:
        case kGfxRendererSwitch:
        case kGfxRendererXboxOneD3D12: return true;
        default: return false;
    }
}

DynamicVBOChunkBuffer GetDynamicFrameBuffer(GfxDevice& device, uint32_t kind, uint64_t byteSize)
{
    if ((kind != kDynamicVBOVertex && kind != kDynamicVBOIndex) || byteSize == 0)
        return DynamicVBOChunkBuffer();
    const uint64_t size = RoundUpTo(byteSize, kind == kDynamicVBOVertex ? kVertexBufferGranule : kIndexBufferGranule);
    GfxDevice& recycler = device.GetDynamicVBO().GetFrameBufferRecycler();

    FrameBufferEntry entry;
    entry.device = &device;
    entry.recycler = &recycler;
    entry.record.kind = kind;
    entry.record.pooled = true;
    DynamicFrameBufferSource& source = GetDynamicFrameBufferSource();
    // Also behind a threaded client: its buffers go back at the client's frame end, and every later
    // write to them or deletion of them goes through the client, after that frame's draws in command
    // order.
    if (!UsesPooledFrameBuffers(device) && source.Serves(device))
    {
        entry.record.buffer = source.Get(size, FrameBufferTarget(kind));
        if (entry.record.buffer == nullptr)
            return DynamicVBOChunkBuffer();
        entry.fromSource = true;
        entry.owner = std::this_thread::get_id();
        std::lock_guard<std::mutex> guard(s_FramePoolLock);
        FrameBufferPool& pool = FramePool();
        entry.frame = RecyclerOf(pool, recycler).closed;
        pool.handedOut.push_back(entry);
        return entry.record;
    }
    {
        std::lock_guard<std::mutex> guard(s_FramePoolLock);
        FrameBufferPool& pool = FramePool();
        if (&recycler == &device)
            ReturnPassedFrameBuffers(pool, recycler);
        // The last free buffer of the kind that holds the request (any size over scratch memory, which
        // gives it fresh storage); a new one when there is none.
        dynamic_array<FrameBufferEntry>& free = FrameBufferFreeList(pool, kind);
        for (size_t i = free.size(); i-- > 0;)
            if (free[i].device == &device && free[i].recycler == &recycler &&
                (free[i].record.scratch != nullptr || free[i].record.buffer->GetSize() >= size))
            {
                entry.record.buffer = free[i].record.buffer;
                entry.record.scratch = free[i].record.scratch;
                free.erase(free.begin() + i);
                break;
            }
    }
    // A threaded client's device calls may wait for the render thread, which may be recycling.
    if (entry.record.buffer == nullptr)
    {
        if (UsesPooledFrameBuffers(device))
        {
            CreateDynamicBuffer(device, kind, size, kDynamicVBORestart, entry.record);
            entry.record.pooled = true;
        }
        else
            entry.record.buffer = CreateFrameBuffer(device, kind, size);
    }
    if (entry.record.buffer == nullptr)
        return DynamicVBOChunkBuffer();
    if (DynamicVBOScratchMemory* scratch = ScratchOf(entry.record))
        scratch->Acquire(entry.record.buffer, uint32_t(size));
    if (UsesPooledFrameBuffers(device))
        entry.record.mapped = device.BeginBufferWrite(entry.record.buffer, 0, size_t(entry.record.buffer->GetSize()));
    std::lock_guard<std::mutex> guard(s_FramePoolLock);
    FrameBufferPool& pool = FramePool();
    if (UsesPooledFrameBuffers(device) && entry.record.mapped == nullptr)
    {
        FrameBufferFreeList(pool, kind).push_back(entry);
        return DynamicVBOChunkBuffer();
    }
    entry.frame = RecyclerOf(pool, recycler).closed;
    pool.handedOut.push_back(entry);
    return entry.record;
}

void CloseDynamicFrameBuffers(GfxDevice& recycler)
{
    // The source's buffers go back here, on the thread that handed them out: the recycler's thread
    // may not touch the source. Later writes to them follow this frame's draws in command order.
    dynamic_array<GfxBuffer*> taken(kMemTempAlloc);
    {
        std::lock_guard<std::mutex> guard(s_FramePoolLock);
        FrameBufferPool& pool = FramePool();
        const uint64_t frame = ++RecyclerOf(pool, recycler).closed;
        TakeSourceBuffers(pool, recycler, frame, taken);
        DropIdleRecycler(pool, recycler);
    }
    ReleaseSourceBuffers(taken);
}

void RecycleDynamicFrameBuffers(GfxDevice& recycler)
{
    uint64_t frame = 0;
    bool due = false;
    dynamic_array<GfxBuffer*> taken(kMemTempAlloc);
    {
        std::lock_guard<std::mutex> guard(s_FramePoolLock);
        FrameBufferPool& pool = FramePool();
        FrameBufferRecycler& frames = RecyclerOf(pool, recycler);
        frame = ++frames.recycled;
        // Called where the frames are handed out: this call ends the frame too.
        frames.closed = std::max(frames.closed, frames.recycled);
        TakeSourceBuffers(pool, recycler, frame, taken);
        for (const FrameBufferEntry& entry : pool.handedOut)
            due = due ||
                (entry.recycler == &recycler && entry.frame < frame && !entry.fromSource &&
                    entry.record.scratch == nullptr);
    }
    ReleaseSourceBuffers(taken);
    // One fence closes the frame; its buffers are reused once the GPU is past it.
    const uint32_t fence = due ? recycler.InsertCPUFence() : 0;
    std::lock_guard<std::mutex> guard(s_FramePoolLock);
    FrameBufferPool& pool = FramePool();
    size_t kept = 0;
    for (size_t i = 0; i < pool.handedOut.size(); ++i)
    {
        FrameBufferEntry& entry = pool.handedOut[i];
        // Over scratch memory the next use takes fresh storage: the buffer is free at once.
        if (entry.fromSource)
            pool.handedOut[kept++] = entry;  // handed out by another thread, which gives it back
        else if (entry.recycler == &recycler && entry.frame < frame && entry.record.scratch != nullptr)
            ReturnFrameBuffer(pool, entry);
        else if (entry.recycler == &recycler && entry.frame < frame)
        {
            entry.fence = fence;
            pool.waiting.push_back(entry);
        }
        else
            pool.handedOut[kept++] = entry;
    }
    pool.handedOut.resize_initialized(kept);
    ReturnPassedFrameBuffers(pool, recycler);
    DropIdleRecycler(pool, recycler);
}

void DynamicVBO::RecycleChunks()
{
    RecycleDynamicFrameBuffers(m_Device);
}

void ReleaseDynamicBuffers(GfxDevice& device)
{
    dynamic_array<FrameBufferEntry> taken(kMemTempAlloc);
    {
        std::lock_guard<std::mutex> guard(s_FramePoolLock);
        if (s_FramePool != nullptr)
        {
            FrameBufferPool& pool = *s_FramePool;
            // The device is going: nothing of it is drawn any more, and no buffer of it may outlive it.
            TakeDeviceEntries(device, pool.handedOut, taken);
            TakeDeviceEntries(device, pool.waiting, taken);
            TakeDeviceEntries(device, pool.freeVertex, taken);
            TakeDeviceEntries(device, pool.freeIndex, taken);
            for (size_t i = 0; i < pool.recyclers.size(); ++i)
                if (pool.recyclers[i].device == &device)
                {
                    pool.recyclers.erase(pool.recyclers.begin() + i);
                    break;
                }
            if (pool.handedOut.empty() && pool.waiting.empty() && pool.freeVertex.empty() && pool.freeIndex.empty() &&
                pool.recyclers.empty())
            {
                LUDEX_DELETE(s_FramePool, kMemGfxDevice);
                s_FramePool = nullptr;
            }
        }
    }
    // Made by the device, or by the recycler's device for the client that made it.
    // Those from the source too: the source must not keep a buffer of a device that is going.
    for (FrameBufferEntry& entry : taken)
        DeleteChunkBuffer(device, entry.record);
    ReleaseDynamicVBOThreadBuffers(device);
}

DynamicFrameBufferCounts GetDynamicFrameBufferCounts(const GfxDevice& device)
{
    DynamicFrameBufferCounts counts;
    std::lock_guard<std::mutex> guard(s_FramePoolLock);
    if (s_FramePool == nullptr)
        return counts;
    auto count = [&device](const dynamic_array<FrameBufferEntry>& list) {
        size_t n = 0;
        for (const FrameBufferEntry& entry : list)
            n += BelongsTo(entry, device) ? 1 : 0;
        return n;
    };
    counts.free = count(s_FramePool->freeVertex) + count(s_FramePool->freeIndex);
    counts.waiting = count(s_FramePool->waiting);
    counts.handedOut = count(s_FramePool->handedOut);
    return counts;
}

void FreeDynamicVBOThreadRecords()
{
    ThreadRecord* r = s_DynamicVBORecords.exchange(nullptr, std::memory_order_acq_rel);
    s_DynamicVBORecordKey.fetch_add(1, std::memory_order_acq_rel);
    while (r != nullptr)
    {
        ThreadRecord* next = r->nextRecord;
        // A device still up keeps no buffer of a freed record.
        if (GfxDevice* device = r->buffers.device)
        {
            DeleteChunkBuffer(*device, r->buffers.vertex);
            DeleteChunkBuffer(*device, r->buffers.index);
        }
        LUDEX_DELETE(r, kMemGfxDevice);
        r = next;
    }
}

size_t GetDynamicVBOThreadRecordCount()
{
    size_t count = 0;
    for (const ThreadRecord* r = s_DynamicVBORecords.load(std::memory_order_acquire); r; r = r->nextRecord)
        ++count;
    return count;
}

DynamicVBO::DynamicVBO(GfxDevice& device)
    : m_VertexStride(0)
    , m_IndexStride(0)
    , m_VertexCount(0)
    , m_IndexCount(0)
    , m_Topology(-1)
    , m_HasIndices(false)
    , m_Device(device)
    , m_QuadIndices(kMemGfxDevice)
    , m_ChunkOpen(false)
    , m_QuadsConverted(false)
    , m_ConvertQuads(false)
    , m_ProducerQuadIndices(false)
    , m_MaxVertexCount(0)
    , m_MaxIndexCount(0)
    , m_VertexChunkOffset(0)
    , m_IndexChunkOffset(0)
{
    static std::once_flag s_ShutdownRegistered;
    std::call_once(s_ShutdownRegistered, [] {
        GlobalCallbacks::Get().didCleanupEngine.Register(&FreeDynamicVBOThreadRecords);
    });
}

void DynamicVBO::ClearChunk()
{
    m_VertexChunk = DynamicVBOChunkBuffer();
    m_IndexChunk = DynamicVBOChunkBuffer();
    m_VertexStride = m_IndexStride = 0;
    m_VertexCount = m_IndexCount = 0;
    m_MaxVertexCount = m_MaxIndexCount = 0;
    m_Topology = -1;
    m_HasIndices = false;
    m_ChunkOpen = false;
    m_QuadsConverted = false;
    m_ConvertQuads = false;
    m_ProducerQuadIndices = false;
    m_VertexChunkOffset = m_IndexChunkOffset = 0;
    m_QuadIndices.clear();
}

void DynamicVBO::ReleaseAllBuffers()
{
    if (m_ChunkOpen)
        ReleaseChunk(0, 0);
    ClearChunk();
    ReleaseDynamicVBOThreadBuffers(m_Device);
}

void ReleaseDynamicVBOThreadBuffers(GfxDevice& device)
{
    for (ThreadRecord* r = s_DynamicVBORecords.load(std::memory_order_acquire); r; r = r->nextRecord)
    {
        if (r->buffers.device != &device)
            continue;
        DeleteChunkBuffer(device, r->buffers.vertex);
        DeleteChunkBuffer(device, r->buffers.index);
        r->buffers = DynamicVBOThreadBuffers();
    }
}

bool DynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount,
    int topology, void** outVertices, void** outIndices)
{
    *outVertices = nullptr;
    if (outIndices)
        *outIndices = nullptr;
    if (m_ChunkOpen)
        return false;
    ClearChunk();
    m_VertexStride = vertexStride;
    m_IndexStride = indexStride;
    m_VertexCount = m_MaxVertexCount = vertexCount;
    m_IndexCount = m_MaxIndexCount = indexCount;
    m_Topology = topology;
    m_HasIndices = indexCount != 0;

    uint64_t indexBytes = 0;
    void* indices = nullptr;
    m_ConvertQuads = topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuad;
    if (m_ConvertQuads)
    {
        // Quad indices are converted to 16-bit triangle indices, so only 16-bit ones are taken.
        if (indexStride != 2)
        {
            ClearChunk();
            return false;
        }
        m_QuadIndices.resize_uninitialized(indexCount);
        m_ProducerQuadIndices = indexCount != 0;
        indices = indexCount != 0 ? m_QuadIndices.data() : nullptr;
    }
    else
    {
        if (indexCount != 0 && indexStride != 2 && indexStride != 4)
        {
            ClearChunk();
            return false;
        }
        indexBytes = uint64_t(indexCount) * indexStride;
    }

    // An empty vertex request opens a chunk without vertex space; it draws nothing.
    const uint64_t vertexBytes = uint64_t(vertexCount) * vertexStride;
    bool ok = vertexBytes == 0 || ReserveDynamicVBOSpace(m_Device, kDynamicVBOVertex, vertexCount, vertexStride);
    void* vertices = nullptr;
    if (ok && vertexBytes != 0)
    {
        DynamicVBOThreadBuffers& tb = GetDynamicVBOThreadBuffers(m_Device);
        m_VertexChunk.buffer = tb.vertex.buffer;
        m_VertexChunk.kind = kDynamicVBOVertex;
        m_VertexChunkOffset = tb.vertexChunkOffset;
        vertices = m_Device.BeginBufferWrite(m_VertexChunk.buffer, m_VertexChunkOffset, vertexBytes);
        if (vertices == nullptr)
        {
            m_VertexChunk = DynamicVBOChunkBuffer();
            ok = false;
        }
    }
    if (ok && indexBytes != 0)
    {
        ok = ReserveDynamicVBOSpace(m_Device, kDynamicVBOIndex, indexCount, indexStride);
        if (ok)
        {
            DynamicVBOThreadBuffers& tb = GetDynamicVBOThreadBuffers(m_Device);
            m_IndexChunk.buffer = tb.index.buffer;
            m_IndexChunk.kind = kDynamicVBOIndex;
            m_IndexChunkOffset = tb.indexChunkOffset;
            indices = m_Device.BeginBufferWrite(m_IndexChunk.buffer, m_IndexChunkOffset, indexBytes);
            if (indices == nullptr)
            {
                m_IndexChunk = DynamicVBOChunkBuffer();
                ok = false;
            }
        }
    }
    if (!ok)
    {
        m_ChunkOpen = true;
        ReleaseChunk(0, 0);
        ClearChunk();
        return false;
    }
    m_ChunkOpen = true;
    *outVertices = vertices;
    if (outIndices)
        *outIndices = indices;
    return true;
}

void DynamicVBO::ReleaseChunk(uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_ChunkOpen)
        return;
    m_ChunkOpen = false;
    m_VertexCount = std::min(vertexCount, m_MaxVertexCount);
    m_IndexCount = std::min(indexCount, m_MaxIndexCount);
    if (m_VertexChunk.buffer)
        m_Device.EndBufferWrite(m_VertexChunk.buffer, uint64_t(m_VertexCount) * m_VertexStride);
    if (m_IndexChunk.buffer)
        m_Device.EndBufferWrite(m_IndexChunk.buffer, uint64_t(m_IndexCount) * m_IndexStride);
    if (m_ConvertQuads)
        ConvertQuads();
}

// Quads become triangles (a, b, c, a, c, d): from the producer's indices, or from consecutive
// vertices, in which case one batch's worth of indices serves every batch.
void DynamicVBO::ConvertQuads()
{
    const uint32_t n = m_ProducerQuadIndices
        ? std::min(m_IndexCount, kMaxQuadBatchVertices)
        : std::min(m_VertexCount, kMaxQuadBatchVertices);
    const uint32_t quads = n / 4;
    const uint16_t* source = m_ProducerQuadIndices ? m_QuadIndices.data() : nullptr;
    m_QuadsConverted = true;
    m_IndexCount = 0;
    m_IndexStride = 2;
    m_Topology = kPrimitiveTriangles;
    if (quads != 0 && ReserveDynamicVBOSpace(m_Device, kDynamicVBOIndex, quads * 6, 2))
    {
        DynamicVBOThreadBuffers& tb = GetDynamicVBOThreadBuffers(m_Device);
        m_IndexChunk.buffer = tb.index.buffer;
        m_IndexChunk.kind = kDynamicVBOIndex;
        m_IndexChunkOffset = tb.indexChunkOffset;
        uint16_t* out = static_cast<uint16_t*>(
            m_Device.BeginBufferWrite(m_IndexChunk.buffer, m_IndexChunkOffset, uint64_t(quads) * 12));
        if (out)
        {
            for (uint32_t q = 0; q < quads; ++q)
            {
                uint16_t v[4];
                for (uint32_t k = 0; k < 4; ++k)
                    v[k] = source ? source[q * 4 + k] : uint16_t(q * 4 + k);
                uint16_t* tri = out + q * 6;
                tri[0] = v[0];
                tri[1] = v[1];
                tri[2] = v[2];
                tri[3] = v[0];
                tri[4] = v[2];
                tri[5] = v[3];
            }
            m_Device.EndBufferWrite(m_IndexChunk.buffer, uint64_t(quads) * 12);
            m_IndexCount = quads * 6;
        }
        else
            m_IndexChunk = DynamicVBOChunkBuffer();
    }
    m_QuadIndices.clear();
}

void DynamicVBO::DrawChunk(VertexDeclaration* declaration)
{
    if (m_ChunkOpen || m_Topology < 0 || m_VertexCount == 0 || m_VertexChunk.buffer == nullptr)
        return;
    const bool indexed = m_IndexChunk.buffer != nullptr;
    if (indexed && m_IndexCount == 0)
        return;
    if (!indexed && (m_HasIndices || m_QuadsConverted))
        return;  // indices were asked for (or made) and none are there
    const uint32_t vertexStart = uint32_t((m_VertexChunkOffset + m_VertexStride - 1) / m_VertexStride);
    // The chunk is stream 0; a declaration that also reads stream 1 gets the device's default values.
    const bool readsDefaults = declaration != nullptr && (declaration->streamMask & 2u) != 0;
    GfxBuffer* streams[2] = {m_VertexChunk.buffer, nullptr};
    uint32_t strides[2] = {m_VertexStride, 0};
    auto bindDefaults = [&](const DrawBuffersRange& r) {
        if (!readsDefaults)
            return 1;
        streams[1] = m_Device.GetScratchVertexBuffer(0, r.firstVertex + r.baseVertex + r.vertexCount);
        if (streams[1] == nullptr)
            return 1;
        strides[1] = streams[1]->GetDesc().stride;
        return 2;
    };

    DrawBuffersRange range = {};
    range.topology = m_Topology;
    range.vertexCount = m_VertexCount;
    if (indexed)
    {
        range.firstIndexByte = uint32_t(m_IndexChunkOffset);
        range.indexCount = m_IndexCount;
        range.baseVertex = vertexStart;
    }
    else
        range.firstVertex = vertexStart;

    if (m_QuadsConverted && !m_ProducerQuadIndices)
    {
        for (uint32_t drawn = 0; drawn < m_VertexCount; drawn += kMaxQuadBatchVertices)
        {
            const uint32_t batch = std::min(kMaxQuadBatchVertices, m_VertexCount - drawn);
            if (batch / 4 == 0)
                break;
            range.vertexCount = batch;
            range.indexCount = batch / 4 * 6;
            range.baseVertex = vertexStart + drawn;
            const int streamCount = bindDefaults(range);
            m_Device.DrawBuffers(m_IndexChunk.buffer, streams, strides, streamCount, &range, 1, declaration);
        }
        return;
    }
    const int streamCount = bindDefaults(range);
    m_Device.DrawBuffers(indexed ? m_IndexChunk.buffer : nullptr, streams, strides, streamCount, &range, 1,
        declaration);
}

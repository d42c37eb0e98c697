/*
 * Hands out short-lived GPU memory by advancing an offset in the current chunk. When that chunk is
 * full or belongs to an earlier frame, Allocate has AcquireChunk put it at the back of the pool
 * and take the oldest chunk from the front, or make a new one. FrameUpdate measures how many
 * chunks a frame takes and derives the pool size from which reuse is preferred to growth; Trim
 * then frees idle chunks beyond it. Frame stamps compared with the GPU's progress decide when
 * memory may be written again.
 */
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/MetalFrameCounters.h"

namespace
{
    // The steady clock keeps changes of the system time from disturbing the averaging window.
    double ScratchSecondsNow()
    {
        using Clock = std::chrono::steady_clock;
        static const Clock::time_point start = Clock::now();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    uint32_t ScratchRoundUp(uint32_t value, uint32_t alignment)
    {
        // Works for alignments that are not powers of two: 13 aligned to 12 gives 24. The zero
        // test avoids a division by zero.
        return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
    }

    // 5000 gives 8192, an exact power stays as it is and 0 gives 1. In 64 bits the doubling cannot
    // overflow for a 32-bit size.
    uint64_t ScratchPowerOfTwoAtLeast(uint64_t size)
    {
        uint64_t value = 1;
        while (value < size)
            value *= 2;
        return value;
    }
}

MetalFrameCounters& GetMetalFrameCounters()
{
    static MetalFrameCounters counters;
    return counters;
}

MetalScratchBuffer::MetalScratchBuffer(mtl::Device* device, int32_t id, uint32_t chunkSize, uint32_t maxChunks,
    uint32_t minChunks, uint64_t resourceOptions, MetalDeferredChunks* deferred)
    : m_Device(device)
    , m_Deferred(deferred)
    , m_ID(id)
    , m_ResourceOptions(resourceOptions)
    , m_ChunkSize(chunkSize)
    , m_MaxChunks(maxChunks)
    , m_MinChunks(minChunks)
{
    m_WindowStart = ScratchSecondsNow();
    // There is nothing to free yet; the call sets the trim state, with the free-chunk minimum at
    // its upper bound.
    Reset();
    char label[32];
    std::snprintf(label, sizeof(label), "ScratchBuffer%d", int(id));
    m_Label = label;
}

MetalScratchBuffer::~MetalScratchBuffer()
{
    // A chunk the GPU may still read moves to the deferred list, so that list has to outlive this
    // object.
    Reset();
}

void MetalScratchBuffer::FreeChunk(ScratchChunk* chunk)
{
    LUDEX_DELETE(chunk, kMemGfxDevice);  // releases its buffer
}

void MetalScratchBuffer::Reset()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (ScratchChunk* chunk : m_Pool)
        FreeChunk(chunk);
    m_Pool.clear();
    if (m_Current != nullptr)
    {
        // With no list to defer to, the chunk is freed whatever its frame.
        if (IsMetalFrameCompleted(m_Current->frame) || m_Deferred == nullptr)
            FreeChunk(m_Current);
        else
            m_Deferred->push_back(m_Current);
        m_Current = nullptr;
    }
    m_FreeChunkMinimum = int32_t(m_MaxChunks);
    m_TrimCounter = 0;
}

void MetalScratchBuffer::NewChunkBuffer(ScratchChunk& chunk, uint32_t size)
{
    // The configured size is a lower bound: with 65536, a request for 10 bytes gets 65536 and one
    // for 100000 gets 131072.
    const uint64_t length = std::max<uint64_t>(m_ChunkSize, ScratchPowerOfTwoAtLeast(size));
    chunk.buffer = m_Device ? m_Device->newBufferWithLength(length, m_ResourceOptions) : mtl::Ref<mtl::Buffer>();
    // Otherwise the buffers are numbered; the counter starts at -1, so the first label ends in _0.
    if (m_MaxChunks < 2 || m_ID == 3)
        chunk.buffer->setLabel(m_Label);
    else
    {
        char label[48];
        std::snprintf(label, sizeof(label), "ScratchBuffer%d_%i", int(m_ID), int(++m_LabelCounter));
        chunk.buffer->setLabel(label);
    }
    chunk.length = uint32_t(chunk.buffer->length());
    chunk.contents = chunk.buffer->contents();
    chunk.resourceOptions = m_ResourceOptions;
    chunk.ownerID = uint32_t(m_ID);
}

// The caller must hold m_Lock, as Allocate does; the mutex is not recursive, so it cannot be taken
// here again.
void MetalScratchBuffer::AcquireChunk(uint32_t size)
{
    if (m_Current != nullptr)
        m_Pool.push_back(m_Current);
    m_Current = nullptr;
    const size_t pooled = m_Pool.size();
    ScratchChunk* taken = nullptr;
    // Below the target the pool grows even if a finished chunk is ready. With a target of 6 and 4
    // pooled chunks a new one is made; a target of 0 means nothing has been measured yet.
    if (m_TargetChunks == 0 || m_TargetChunks <= pooled)
    {
        // Chunks join at the back, so the front one is the oldest and the likeliest to be
        // finished; the others are not searched.
        if (!m_Pool.empty() && IsMetalFrameCompleted(m_Pool.front()->frame))
        {
            taken = m_Pool.front();
            m_Pool.pop_front();
            taken->used = 0;
            if (taken->length >= size)
                m_Current = taken;
        }
    }
    if (m_Current == nullptr)
    {
        if (pooled < m_MaxChunks)
        {
            // A chunk too small for this request returns to the front and remains the next
            // candidate.
            if (taken != nullptr)
                m_Pool.push_front(taken);
            m_Current = LUDEX_NEW(ScratchChunk, kMemGfxDevice)();
            NewChunkBuffer(*m_Current, size);
        }
        else
        {
            // The pool is full: the oldest chunk is taken even though the GPU may still read its
            // buffer, and gets a new one (the old buffer lives on in the command buffers using it).
            if (taken == nullptr)
            {
                // The pool holds at least m_MaxChunks chunks here, so front() relies on that limit
                // being 1 or more.
                taken = m_Pool.front();
                m_Pool.pop_front();
            }
            NewChunkBuffer(*taken, size);
            m_Current = taken;
        }
    }
    m_Current->used = 0;
    // The stamp serves the completion tests and also makes Allocate leave this chunk when the next
    // frame begins.
    m_Current->frame = GetMetalFrameIndex();
    ++m_AcquisitionsThisFrame;
}

void* MetalScratchBuffer::Allocate(uint32_t size, MetalScratchAllocation* record, uint32_t alignment)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const int32_t frame = GetMetalFrameIndex();
    uint64_t offset = ScratchRoundUp(m_Current ? m_Current->used : 0, alignment);
    // A chunk from an earlier frame is not continued even if it has room, since its stamp would
    // then understate its last use. With 100 bytes used and alignment 256, a request for 300
    // starts at 256 and leaves 556 used.
    if (m_Current == nullptr || m_Current->frame != frame || offset + size > m_Current->length)
    {
        AcquireChunk(size);
        offset = ScratchRoundUp(m_Current->used, alignment);
    }
    if (offset + size > m_Current->length)
        return nullptr;
    if (record != nullptr)
    {
        record->offset = uint32_t(offset);
        record->size = size;
        record->buffer = m_Current->buffer;
        record->storageMode = m_Current->buffer->storageMode();
        record->contents = m_Current->contents;
        record->frame = uint32_t(frame);
    }
    m_Current->used = uint32_t(offset + size);
    // Private storage has no CPU address: the answer only says the allocation succeeded, and callers
    // use the record.
    uint8_t* base = static_cast<uint8_t*>(m_Current->contents);
    return (base ? base : m_Current->buffer->bytes()) + offset;
}

void MetalScratchBuffer::FrameUpdate()
{
    const int32_t frame = GetMetalFrameIndex();
    // Further calls within the same frame do nothing.
    if (m_LastFrame == frame)
        return;
    m_LastFrame = frame;
    const double now = ScratchSecondsNow();
    // Restarting the counts every ten seconds lets the average follow the current load. The last
    // average and target stay in force until a frame acquires chunks again.
    if (now - m_WindowStart >= 10.0)
    {
        m_WindowStart = now;
        m_FramesCounted = 0;
        m_AcquisitionsCounted = 0;
    }
    if (m_AcquisitionsThisFrame != 0)
    {
        ++m_FramesCounted;
        m_AcquisitionsCounted += m_AcquisitionsThisFrame;
        // Only frames that acquired something count. 7 acquisitions in 3 frames average 2.33,
        // rounded to 2, which sets a target of 6.
        m_AverageAcquisitions = uint32_t(std::floor(float(m_AcquisitionsCounted) / float(m_FramesCounted) + 0.5f));
        m_AcquisitionsThisFrame = 0;
        m_TargetChunks = 3 * m_AverageAcquisitions;
    }
    Trim();
}

void MetalScratchBuffer::Trim()
{
    // The pool is examined on every sixtieth new frame.
    if (++m_TrimCounter != 60)
        return;
    int32_t freeChunks = 0;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (const ScratchChunk* chunk : m_Pool)
            freeChunks += IsMetalFrameCompleted(chunk->frame) ? 1 : 0;
    }
    m_FreeChunkMinimum = std::min(freeChunks, m_FreeChunkMinimum);
    if (m_FreeChunkMinimum >= 2)
    {
        // Frees about a third of the idle chunks at a time: 8 idle allow 2, and 2 idle allow 1.
        int32_t allowance = std::max((m_FreeChunkMinimum - 1) / 3, 1);
        std::lock_guard<std::mutex> lock(m_Lock);
        // The lock was released after counting, so the limits and each chunk's completion are
        // tested again.
        for (auto it = m_Pool.begin(); it != m_Pool.end() && allowance > 0;)
        {
            if (!((m_TargetChunks == 0 || m_Pool.size() > m_TargetChunks) && m_Pool.size() > m_MinChunks))
                break;
            if (IsMetalFrameCompleted((*it)->frame))
            {
                FreeChunk(*it);
                it = m_Pool.erase(it);
                --allowance;
            }
            else
                ++it;
        }
    }
    m_FreeChunkMinimum = int32_t(m_MaxChunks);
    m_TrimCounter = 0;
}

void MetalScratchBuffer::ReleaseRetiredChunks(MetalDeferredChunks& chunks, bool force)
{
    // No lock is taken, so a call must not overlap with a Reset that adds to the same list.
    if (!force && GetMetalFrameIndex() % 10 != 0)
        return;
    for (auto it = chunks.begin(); it != chunks.end();)
    {
        if (force || IsMetalFrameCompleted((*it)->frame))
        {
            FreeChunk(*it);
            it = chunks.erase(it);
        }
        else
            ++it;
    }
}

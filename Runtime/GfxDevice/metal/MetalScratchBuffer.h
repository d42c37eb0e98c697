// Transient GPU memory: allocations are bumped inside large Metal buffers ("chunks"); a chunk used
// up or left over from an earlier frame goes to a pool and is reused once the GPU has completed
// the frame that last used it. The pool grows to a limit and is trimmed back slowly.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "Platform/Metal/Metal.h"

// What a user of scratch memory receives.
struct MetalScratchAllocation
{
    mtl::Ref<mtl::Buffer> buffer;
    uint64_t storageMode = 0;  // 2: private
    void* contents = nullptr;  // null for private storage
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t frame = 0;
};

struct ScratchChunk
{
    uint32_t ownerID = 0;
    uint64_t resourceOptions = 0;
    mtl::Ref<mtl::Buffer> buffer;
    int32_t frame = 0;  // frame of its last acquisition
    uint32_t used = 0;
    uint32_t length = 0;
    void* contents = nullptr;
};

// Chunks whose scratch buffer went away while the GPU might still read them.
typedef std::deque<ScratchChunk*> MetalDeferredChunks;

class MetalScratchBuffer
{
public:
    // id: 0 the device's general scratch, 1 a buffer's own, 3 the device's private scratch.
    MetalScratchBuffer(mtl::Device* device, int32_t id, uint32_t chunkSize, uint32_t maxChunks, uint32_t minChunks,
        uint64_t resourceOptions, MetalDeferredChunks* deferred);
    MetalScratchBuffer(const MetalScratchBuffer&) = delete;
    MetalScratchBuffer& operator=(const MetalScratchBuffer&) = delete;
    virtual ~MetalScratchBuffer();

    // The CPU address of `size` bytes (alignment 0: none), or null when no chunk could be had;
    // fills the record when given.
    void* Allocate(uint32_t size, MetalScratchAllocation* record, uint32_t alignment);
    // Per-frame bookkeeping and trimming, before the first allocation of a new frame.
    void FrameUpdate();
    // Frees the pooled chunks; the current one too when its frame has completed, else defers it.
    void Reset();
    // Frees the deferred chunks whose frame has completed (all when forced); runs every tenth frame
    // unless forced.
    static void ReleaseRetiredChunks(MetalDeferredChunks& chunks, bool force);

    size_t GetPoolSize() const { return m_Pool.size(); }
    const ScratchChunk* GetCurrentChunk() const { return m_Current; }
    uint32_t GetTargetChunks() const { return m_TargetChunks; }
    uint32_t GetChunkSize() const { return m_ChunkSize; }
    const std::string& GetLabel() const { return m_Label; }

private:
    void AcquireChunk(uint32_t size);
    void NewChunkBuffer(ScratchChunk& chunk, uint32_t size);
    void Trim();
    static void FreeChunk(ScratchChunk* chunk);

    mtl::Device* m_Device;
    MetalDeferredChunks* m_Deferred;
    int32_t m_ID;
    uint64_t m_ResourceOptions;
    std::string m_Label;
    int32_t m_LabelCounter = -1;
    int32_t m_LastFrame = -1;
    uint32_t m_ChunkSize;
    uint32_t m_MaxChunks;
    uint32_t m_MinChunks;
    uint32_t m_TargetChunks = 0;
    uint32_t m_FramesCounted = 0;
    uint32_t m_AcquisitionsCounted = 0;
    uint32_t m_AcquisitionsThisFrame = 0;
    uint32_t m_AverageAcquisitions = 0;
    double m_WindowStart = 0.0;
    int32_t m_FreeChunkMinimum = 0;
    int32_t m_TrimCounter = 0;
    ScratchChunk* m_Current = nullptr;
    std::deque<ScratchChunk*> m_Pool;
    std::mutex m_Lock;
};

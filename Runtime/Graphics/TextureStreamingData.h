// Texture streaming's records and its per-frame calculation: the shared snapshot of streamed textures,
// renderers and their texture uses, the results a job writes (desired and budget mips, the change
// list) and the job itself. Main thread builds, one job worker reads; copied before a change while
// shared.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// Mip levels are 7-bit; 127 means no value.
constexpr uint8_t kStreamingMipNone = 127;
constexpr uint8_t kStreamingNoForcedMip = 255;
constexpr uint8_t kStreamingReferencedBit = 0x80;
constexpr int kStreamingAccountedMips = 9;
constexpr uint32_t kStreamingGatherBit = 1u << 30;
constexpr uint32_t kStreamingEnabledBit = 1u << 31;
constexpr uint32_t kStreamingLinkCountMask = (1u << 30) - 1;

struct TextureStreamingTexture
{
    float texelCount = 0.0f;  // -1 marks a free record
    int8_t priority = 0;
    uint8_t forcedMip = kStreamingNoForcedMip;
    uint8_t requestedMip = 0;
    uint8_t loadedMip = 0;  // bit 7: some renderer references the texture
    // Entry k: bytes of the chain from mip k down to mip 8; the next free index on a free record.
    int32_t memoryByTopMip[kStreamingAccountedMips] = {};

    bool IsFree() const { return texelCount < 0.0f; }
    uint8_t LoadedMip() const { return loadedMip & 0x7F; }
    uint8_t RequestedMip() const { return requestedMip & 0x7F; }
    // 0 bytes above mip 8.
    int64_t ChainSize(int topMip) const
    {
        return topMip >= 0 && topMip < kStreamingAccountedMips ? memoryByTopMip[topMip] : 0;
    }
};

struct TextureStreamingRenderer
{
    Vector3f center, extents;
    float scale = 1.0f;
    int32_t firstLink = -1;
    uint32_t uses = 0;  // link count, gather and enabled bits

    uint32_t LinkCount() const { return uses & kStreamingLinkCountMask; }
};

struct TextureStreamingLink
{
    int32_t textureIndex = -1;
    float uvMetric = 1.0f;
};

struct TextureStreamingCamera
{
    Vector3f position;
    float fieldOfView = 60.0f;  // vertical, degrees
    int32_t pixelHeight = 0;
    float mipBias = 0.0f;
    float fieldOfViewScale = 1.0f;
};

// Capacity rule of the streaming arrays: 100 while fewer are needed, else double or what is needed.
template<class T>
void GrowStreamingArray(dynamic_array<T>& array, size_t needed)
{
    if (needed <= array.capacity())
        return;
    array.reserve(needed < 100 ? 100 : std::max(needed, array.capacity() * 2));
}

struct TextureStreamingData
{
    static TextureStreamingData* Create();
    // A copy of its own with a reference count of 1.
    TextureStreamingData* Clone() const;
    // A copy in which every renderer's links are packed again.
    TextureStreamingData* CloneCompacted() const;
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return refCount.load(std::memory_order_acquire); }

    // Texture records: from the free list, else appended; returns the index.
    int32_t AllocateTexture();
    void FreeTexture(int32_t index);
    // Link blocks: reused by exact length (below 32), else appended.
    int32_t AllocateLinks(uint32_t count);
    void FreeLinks(int32_t first, uint32_t count);
    // Frees a renderer's block and clears its link count.
    void ClearRendererLinks(TextureStreamingRenderer& renderer);
    bool MoreLinksFreeThan(double fraction) const
    {
        return !links.empty() && double(freedLinks) > fraction * double(links.size());
    }

    std::atomic<int32_t> refCount{1};
    MemLabelId label = kMemTextureStreaming;
    dynamic_array<TextureStreamingTexture> textures{kMemTextureStreaming};
    dynamic_array<TextureStreamingRenderer> renderers{kMemTextureStreaming};
    dynamic_array<TextureStreamingLink> links{kMemTextureStreaming};
    dynamic_array<uint8_t> valid{kMemTextureStreaming};
    int32_t freeTextureHead = -1;
    int32_t textureCount = 0;
    int32_t freeTextureCount = 0;
    int32_t freeLinkHeads[32];
    uint64_t linksInUse = 0;
    uint64_t freedLinks = 0;

    // Through Create and Clone only.
    TextureStreamingData();
    TextureStreamingData(const TextureStreamingData& other);
};

// Fills a texture record's chain sizes (from mip 8 upwards, halving with a minimum of 1).
void ComputeStreamingChainSizes(TextureStreamingTexture& record, int width, int height, TextureFormat format);

struct TextureStreamingSliceEntry
{
    float distance;
    uint8_t mip;
};

struct TextureStreamingResult
{
    float distance;
    uint8_t desiredMip;
    uint8_t budgetMip;
    uint32_t sortKey;
};

struct TextureStreamingResults
{
    static TextureStreamingResults* Create();
    // A copy whose arrays hold just their entries.
    TextureStreamingResults* CloneCompacted() const;
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return refCount.load(std::memory_order_acquire); }

    void Resize(int32_t textureRecords, int32_t rendererRecords);
    void SetRenderersPerSlice(int32_t count);
    void SetChangeListSize(int32_t size);
    bool MoreResultsUnusedThan(double fraction) const
    {
        return results.capacity() > 0 &&
            double(results.capacity() - results.size()) > fraction * double(results.capacity());
    }

    std::atomic<int32_t> refCount{1};
    MemLabelId label = kMemTextureStreaming;
    uint8_t maxReduction = 2;
    uint8_t minMip = 0;
    std::vector<dynamic_array<TextureStreamingSliceEntry>> slices;
    dynamic_array<int32_t> sortedOrder{kMemTextureStreaming};
    dynamic_array<TextureStreamingResult> results{kMemTextureStreaming};
    dynamic_array<int32_t> changeList{kMemTextureStreaming};
    int32_t rendererCount = 0;
    int32_t renderersPerSlice = 512;
    int32_t sliceCount = 1;
    int32_t changeCount = 0;

    // Through Create and CloneCompacted only.
    TextureStreamingResults();
    TextureStreamingResults(const TextureStreamingResults& other);

private:
    void ResizeSlices();
};

// The job's parameter block; memory figures are written back.
struct TextureStreamingJobData
{
    int32_t slice = 0;
    dynamic_array<TextureStreamingCamera> cameras{kMemTextureStreaming};
    uint64_t memoryBudget = 0;
    uint64_t nonStreamedMemory = 0;
    int32_t maxReduction = 0;
    int32_t minMip = 0;
    bool forceReduction = false;
    TextureStreamingData* data = nullptr;  // the job's reference, released when it ends
    TextureStreamingResults* results = nullptr;
    uint64_t budgetMemory = 0, currentMemory = 0, targetMemory = 0, desiredMemory = 0, fullResolutionMemory = 0;
};

// (pixel height / 2 / tan(fov / 2))^2, times the field-of-view scale above 1.
float StreamingCameraConstant(const TextureStreamingCamera& camera);
// The unrounded mip one camera wants for one texture use of a renderer.
float CalculateDesiredMip(const TextureStreamingCamera& camera, float cameraConstant,
    const TextureStreamingRenderer& renderer, float uvMetric, float texelCount);
// The whole calculation: this slice's desired mips, combined with the other slices, fitted into the
// budget, and the next changes listed.
void TextureStreamingJob(TextureStreamingJobData* job);

// Texture mip streaming: keeps the memory of streamed 2D textures within a budget by loading each one
// only down to the mip the visible renderers need. Tracks streamed textures, renderers and the
// textures their materials use; once per frame a job works out budget mips from the cameras and the
// next frame applies the changes through the asynchronous texture loading. Main thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Graphics/TextureStreamingData.h"
#include "Runtime/Jobs/JobTypes.h"

class Material;
class Renderer;
class Texture2D;

struct TextureStreamingStats
{
    uint64_t nonStreamedMemory = 0, budget = 0, current = 0, target = 0, desired = 0, fullResolution = 0;
    uint64_t mipChangesIssued = 0;
};

class TextureStreamingManager
{
public:
    TextureStreamingManager();
    ~TextureStreamingManager();
    TextureStreamingManager(const TextureStreamingManager&) = delete;
    TextureStreamingManager& operator=(const TextureStreamingManager&) = delete;

    // Supported by the device, active, a budget and not paused.
    bool IsActive() const;
    bool GetActive() const { return m_Active; }
    void SetActive(bool active);
    // The budget is given in megabytes and kept in bytes; 0 turns streaming off.
    void SetMemoryBudget(float megabytes);
    uint64_t GetMemoryBudgetBytes() const { return m_MemoryBudget; }
    // What the results use; a new value is stored only while streaming is active.
    int32_t GetRenderersPerFrame() const;
    void SetRenderersPerFrame(int32_t count);
    bool IsInitialized() const { return m_Initialized; }

    void AddTexture(Texture2D& texture);
    void RemoveTexture(Texture2D& texture);
    void AddRenderer(Renderer& renderer);
    void RemoveRenderer(Renderer& renderer);
    void OnMaterialTextureChanged(Material& material);
    // Bits 0-6 of a streamed texture's loaded mip; -1 when it is not streamed.
    int GetLoadedMip(const Texture2D& texture) const;
    // The budget mip of the last results; -1 when there is none.
    int GetBudgetMip(const Texture2D& texture) const;
    // A camera for the next update only (the list empties every update).
    void AddStreamingCamera(const TextureStreamingCamera& camera);
    // Whether the scene's cameras are taken too (with the quality level's setting).
    void SetIncludeAllCameras(bool include) { m_IncludeAllCameras = include; }

    void Update();
    // Waits for the job in flight, if any.
    void SyncJob();
    const TextureStreamingStats& GetStats() const { return m_Stats; }
    int32_t GetStreamedTextureCount() const { return m_StreamedCount; }
    int32_t GetRendererCount() const { return int32_t(m_Renderers.size()); }
    uint64_t GetMipLoadsInFlight() const { return m_LoadsInFlight; }
    uint64_t GetNonStreamedMemory() const { return m_NonStreamedMemory; }
    // Whether last update scheduled a job.
    bool WasJobScheduled() const { return m_JobScheduled; }
    // The mip reduction a streamed texture asks for when its load finishes (0 while inactive); any thread.
    int GetLoadReduction() const { return m_LoadReduction.load(std::memory_order_relaxed); }

    // Forgets every texture and renderer and goes back to its start state (tests, shutdown).
    void Reset();

private:
    struct LastResult
    {
        uint8_t desiredMip, budgetMip;
    };

    void Unshare();
    void Compact();
    void UpdateRendererRecord(Renderer& renderer, bool forceGather);
    void GatherRendererTextures(Renderer& renderer);
    void AddLink(dynamic_array<TextureStreamingLink>& links, int32_t textureInstanceID, float metric, float scaleX,
        float scaleY);
    void UpdateRendererSlice(int32_t slice);
    void RecountLoadsInFlight();
    void ApplyMipChanges();
    bool RequestMip(int32_t index, int mip);
    void RestoreFullResolution();
    bool NeedsReset() const;
    void ResetResults();
    void CopyLastResults();
    bool PrepareJob(int32_t slice, uint64_t budget, int minMip, int maxReduction);
    void GatherCameras();
    void RecomputeMemoryStats();
    void UpdateLoadReduction();
    void RegisterExisting();

    dynamic_array<TextureStreamingCamera> m_ExplicitCameras{kMemTextureStreaming};
    uint64_t m_MemoryBudget = 512ull * 1024 * 1024;
    TextureStreamingData* m_Data = nullptr;
    TextureStreamingResults* m_Results = nullptr;
    dynamic_array<LastResult> m_LastResults{kMemTextureStreaming};
    int32_t m_LastChangeCount = 0;
    dynamic_array<Texture2D*> m_NonStreamed{kMemTextureStreaming};
    dynamic_array<uint64_t> m_NonStreamedSizes{kMemTextureStreaming};
    uint64_t m_NonStreamedMemory = 0;
    TextureStreamingStats m_Stats;
    bool m_Dirty = false;
    int32_t m_StreamedCount = 0;
    dynamic_array<Texture2D*> m_Streamed{kMemTextureStreaming};
    dynamic_array<Renderer*> m_Renderers{kMemTextureStreaming};
    TextureStreamingJobData m_Job;
    JobFence m_JobFence;
    int32_t m_SliceCounter = 0;
    int32_t m_RenderersPerFrame = 512;
    uint64_t m_LoadsInFlight = 0;
    bool m_NeedsReset = false;
    bool m_Active = false;
    bool m_Paused = false;
    bool m_IncludeAllCameras = true;
    bool m_ForceBudgetReduction = false;
    bool m_Initialized = false;
    bool m_JobScheduled = false;
    std::atomic<int> m_LoadReduction{0};
};

TextureStreamingManager& GetTextureStreamingManager();
// max(the quality level's maximum level reduction, the global texture mip limit).
int GetStreamingInitialMipReduction();

// Keeps every registered renderer's world matrix, previous matrix and world bounds in step with its
// transform. Each renderer type has one change system in the transform change dispatch; an update
// runs each type's job, in parallel, over exactly the transforms that changed since the last one.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Transform/TransformHierarchy.h"

class Renderer;
class RendererScene;

// The header every type's job data starts with.
struct RendererUpdateJobData
{
    // The scene's world bounds, one per node; null when updating a renderer outside the scene.
    AABB* sceneBounds;
    int32_t frameIndex;
    uint64_t systemBit;
};

class RendererUpdateManager
{
public:
    typedef void (*EarlyCallback)(RendererScene& scene, int32_t frameIndex);
    typedef RendererUpdateJobData* (*PrepareAllCallback)(RendererScene& scene, MemLabelId label);
    typedef RendererUpdateJobData* (*PrepareOneCallback)(RendererScene& scene, Renderer& renderer, MemLabelId label);
    typedef void (*FinishCallback)(RendererUpdateJobData* data, MemLabelId label);
    // Runs on job workers: `jobIndex` is the dispatch job calling it (0 for a single renderer) and
    // `masks` holds each transform's changed bits.
    typedef void (*JobCallback)(RendererUpdateJobData* data, uint32_t jobIndex, const TransformAccess* transforms,
        const uint64_t* masks, uint32_t count);

    struct RendererTypeEntry
    {
        bool registered;
        EarlyCallback earlyCallback;
        int32_t systemIndex;
        uint64_t systemMask;
        PrepareAllCallback prepareAll;
        PrepareOneCallback prepareOne;
        FinishCallback finish;
        JobCallback job;
    };

    RendererUpdateManager();
    ~RendererUpdateManager() = default;
    RendererUpdateManager(const RendererUpdateManager&) = delete;
    RendererUpdateManager& operator=(const RendererUpdateManager&) = delete;

    void RegisterRendererType(RendererType type, uint64_t extraInterestMask, JobCallback job,
        PrepareAllCallback prepareAll, PrepareOneCallback prepareOne, FinishCallback finish);
    // Unregisters every type's change system.
    void UnregisterAll();

    void AddRenderer(Renderer& renderer);
    void RemoveRenderer(Renderer& renderer);
    void SetDirty(Renderer& renderer);

    void UpdateAll(RendererScene& scene);
    void UpdateType(RendererScene& scene, RendererType type);
    // False for a type that is not registered or whose system does not watch the renderer's
    // transform; else whether no change bit of the type is set on it.
    bool IsRendererUpToDate(Renderer& renderer) const;
    // Does nothing for an up-to-date renderer.
    void UpdateSingleRenderer(Renderer& renderer, RendererScene& scene);
    void RunEarlyCallbacks(RendererScene& scene);

    // Counted once per frame in which some camera draws motion vectors.
    void IncrementFrameIndex() { ++m_FrameIndex; }
    int32_t GetFrameIndex() const { return m_FrameIndex; }
    const RendererTypeEntry& GetEntry(RendererType type) const { return m_Entries[type]; }
    uint64_t GetDirtyMask() const { return m_DirtyMask; }

    static const char* GetRendererTypeName(int32_t type);

private:
    void UpdateTypes(RendererScene& scene, int32_t first, int32_t last);

    RendererTypeEntry m_Entries[kRendererTypeCount];
    uint64_t m_DirtyMask;
    int32_t m_FrameIndex;
};

RendererUpdateManager& GetRendererUpdateManager();

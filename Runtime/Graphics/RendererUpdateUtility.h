// Callbacks for renderer types whose update job needs nothing beyond the common header, and the
// per-renderer step every type's job takes.
#pragma once

#include <atomic>

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"

namespace RendererUpdateUtility
{
    // Renderers a job leaves to the main thread: those drawn in the space of a transform in another
    // hierarchy than the visited one (other than the identity transform's). Jobs append with one
    // atomic increment into room sized up front.
    struct DeferredRenderers
    {
        std::atomic<int32_t> count{0};
        int32_t capacity = 0;
        Renderer** renderers = nullptr;
        // The identity transform's hierarchy, looked up on the main thread before the jobs.
        const TransformHierarchy* identityHierarchy = nullptr;
    };
    // Updates the deferred renderers from their rendering transforms, on the main thread.
    void UpdateDeferredRenderers(DeferredRenderers& deferred, const RendererUpdateJobData& data);

    RendererUpdateJobData* PrepareAll(RendererScene& scene, MemLabelId label);
    RendererUpdateJobData* PrepareOne(RendererScene& scene, Renderer& renderer, MemLabelId label);
    void Finish(RendererUpdateJobData* data, MemLabelId label);

    // Rolls the previous matrix once per counted frame, stores the world matrix, transform type and
    // world bounds (from the renderer's local bounds), and copies the bounds into the scene.
    void UpdateRendererTransform(Renderer& renderer, const RendererUpdateJobData& data);
    // The same with the transform to draw with already known.
    void UpdateRendererTransform(Renderer& renderer, const Transform& transform, const RendererUpdateJobData& data);

    // The renderers of the type on a list of changed transforms, updated as above; the transform
    // type is stored with only the bits of `transformTypeMask`. Renderers of the scene are reached
    // through their transform's scene-renderer link, loaded a few transforms ahead of their use.
    // With `deferred`, a statically batched renderer whose batch root lies in another hierarchy goes
    // there instead. With `ownTransformOnly` every renderer takes its own transform, whatever its
    // static batch info says.
    void UpdateRendererTransforms(const RendererUpdateJobData& data, const TransformAccess* transforms, uint32_t count,
        RendererType type, uint32_t transformTypeMask, DeferredRenderers* deferred = nullptr,
        bool ownTransformOnly = false);

    // A job for any renderer type: the renderer of the type on each changed transform's game object.
    template<RendererType kType>
    void UpdateTransformsJob(RendererUpdateJobData* data, uint32_t jobIndex, const TransformAccess* transforms,
        const uint64_t* masks, uint32_t count);
    Renderer* FindRendererOfType(const TransformAccess& access, RendererType type);
}

template<RendererType kType>
void RendererUpdateUtility::UpdateTransformsJob(RendererUpdateJobData* data, uint32_t,
    const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    UpdateRendererTransforms(*data, transforms, count, kType, ~0u);
}

// Callbacks for renderer types whose update job needs nothing beyond the common header, and the
// per-renderer step every type's job takes.
#pragma once

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"

namespace RendererUpdateUtility
{
    RendererUpdateJobData* PrepareAll(RendererScene& scene, MemLabelId label);
    RendererUpdateJobData* PrepareOne(RendererScene& scene, Renderer& renderer, MemLabelId label);
    void Finish(RendererUpdateJobData* data, MemLabelId label);

    // Rolls the previous matrix once per counted frame, stores the world matrix, transform type and
    // world bounds (from the renderer's local bounds), and copies the bounds into the scene.
    void UpdateRendererTransform(Renderer& renderer, const RendererUpdateJobData& data);
    // The same with the transform to draw with already known.
    void UpdateRendererTransform(Renderer& renderer, const Transform& transform, const RendererUpdateJobData& data);

    // A job for any renderer type: the renderer of the type on each changed transform's game object.
    template<RendererType kType>
    void UpdateTransformsJob(RendererUpdateJobData* data, void* reserved, const TransformAccess* transforms,
        const uint64_t* masks, uint32_t count);
    Renderer* FindRendererOfType(const TransformAccess& access, RendererType type);
}

template<RendererType kType>
void RendererUpdateUtility::UpdateTransformsJob(RendererUpdateJobData* data, void*, const TransformAccess* transforms,
    const uint64_t*, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Renderer* renderer = FindRendererOfType(transforms[i], kType);
        if (renderer == nullptr)
            continue;
        // The changed transform is the renderer's own unless it draws in a static batch's space.
        if (renderer->GetStaticBatchInfo().subMeshCount == 0)
            UpdateRendererTransform(*renderer, *transforms[i].hierarchy->owners[transforms[i].index], *data);
        else
            UpdateRendererTransform(*renderer, *data);
    }
}

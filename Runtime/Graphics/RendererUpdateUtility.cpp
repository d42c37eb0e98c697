/*
 * Recomputes a renderer's world matrix, previous matrix, transform type and world bounds from the
 * transform it draws with. UpdateRendererTransforms takes a batch of changed transforms and finds
 * each renderer through the transform's link or, failing that, the component list; the results are
 * stored by StoreRendererTransform, which also copies the bounds into the scene's array.
 * Statically batched renderers whose root is in another hierarchy can be put on a deferred list,
 * which UpdateDeferredRenderers has to work off afterwards. The prepare and finish functions
 * allocate and free the job data that carries the frame index and the bounds array.
 */
#include "Runtime/Graphics/RendererUpdateUtility.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    void StoreRendererTransform(Renderer& renderer, TransformInfo& info, const Transform& transform,
        uint32_t transformType, const RendererUpdateJobData& data)
    {
        // A direct call: the virtual one would load the object's first line only for its table.
        const int32_t lastFrame = renderer.Renderer::GetLastTransformUpdateFrame();
        // The previous matrix rolls at most once per frame index, however often the transform
        // changes. With a stored frame of 4 and a current one of 5, the old matrix becomes the
        // previous one; a second update in frame 5 leaves it alone, as it would otherwise replace
        // last frame's position with one from halfway through this frame.
        const bool rolls = data.frameIndex != lastFrame;
        if (rolls)
        {
            // A stored frame of -1 marks a renderer that was never updated, so there is no earlier
            // matrix to keep.
            if (lastFrame != -1)
                info.prevWorldMatrix = info.worldMatrix;
            renderer.SetLastTransformUpdateFrame(data.frameIndex);
        }
        // Written in place: no copy of the matrix through a temporary.
        transform.GetLocalToWorldMatrix(info.worldMatrix);
        // The first update starts without motion: the previous matrix equals the new one, so this
        // has to come after the matrix was written. The test uses the saved frame because the
        // stored one has already been replaced.
        if (rolls && lastFrame == -1)
            info.prevWorldMatrix = info.worldMatrix;
        info.transformType = transformType;
        TransformAABB(info.localAABB, info.worldMatrix, info.worldAABB);
        const int32_t handle = renderer.GetSceneHandle();
        if (data.sceneBounds != nullptr && handle != -1)
        {
            // Centre and extents apart: a load as wide as the box would span the smaller stores
            // TransformAABB just made and wait for them to reach the cache.
            AABB& slot = data.sceneBounds[handle];
            slot.m_Center = info.worldAABB.m_Center;
            // Emits no instruction, but keeps the compiler from joining the two copies into one
            // wide load.
            __asm__("" ::: "memory");
            slot.m_Extent = info.worldAABB.m_Extent;
        }
    }
}

namespace RendererUpdateUtility
{
    RendererUpdateJobData* PrepareAll(RendererScene& scene, MemLabelId label)
    {
        RendererUpdateJobData* data = static_cast<RendererUpdateJobData*>(
            LUDEX_MALLOC(label, sizeof(RendererUpdateJobData)));
        data->sceneBounds = scene.GetBoundsArray();
        // The update manager overwrites the frame index and the system bit once prepare returns.
        data->frameIndex = -1;
        data->systemBit = 0;
        return data;
    }

    RendererUpdateJobData* PrepareOne(RendererScene& scene, Renderer&, MemLabelId label)
    {
        return PrepareAll(scene, label);
    }

    void Finish(RendererUpdateJobData* data, MemLabelId label)
    {
        // The label must be the one the data was allocated with.
        LUDEX_FREE(label, data);
    }

    void UpdateRendererTransform(Renderer& renderer, const RendererUpdateJobData& data)
    {
        const Transform& transform = renderer.GetTransformForRendering();
        UpdateRendererTransform(renderer, transform, data);
    }

    void UpdateRendererTransform(Renderer& renderer, const Transform& transform, const RendererUpdateJobData& data)
    {
        TransformInfo& info = renderer.GetWritableTransformInfo();
        const TransformAccess access = transform.GetTransformAccessNoSync();
        StoreRendererTransform(renderer, info, transform,
            access.hierarchy ? access.hierarchy->CalculateGlobalTransformType(access.index) : 0, data);
    }

    void UpdateDeferredRenderers(DeferredRenderers& deferred, const RendererUpdateJobData& data)
    {
        // Workers raise the count even when the list is full, so it can pass the capacity: 70
        // claims on 64 slots leave 64 stored renderers, and the other six were updated on the
        // spot. Call this only when no job is still adding entries.
        const int32_t count = std::min(deferred.count.load(), deferred.capacity);
        for (int32_t i = 0; i < count; ++i)
            UpdateRendererTransform(*deferred.renderers[i], data);
        deferred.count.store(0);
    }

    void UpdateRendererTransforms(const RendererUpdateJobData& data, const TransformAccess* transforms, uint32_t count,
        RendererType type, uint32_t transformTypeMask, DeferredRenderers* deferred, bool ownTransformOnly)
    {
        // A pipeline over the batch: the owner transform's line is loaded kOwnerAhead items ahead,
        // its renderer's lines kRendererAhead ahead and the scene bounds slot kBoundsAhead ahead, so
        // each load has a few updates' time to arrive before it is used.
        constexpr uint32_t kOwnerAhead = 16;
        constexpr uint32_t kRendererAhead = 8;
        constexpr uint32_t kBoundsAhead = 4;
        constexpr uint32_t kRingMask = 15;
        static_assert(kRendererAhead <= kRingMask, "the ring holds every renderer loaded ahead");
        // Item k sits in slot k & 15, so item 17 reuses slot 1. At most nine items, i to i + 8,
        // are in use at once, so no renderer is overwritten before its turn.
        Renderer* ring[kRingMask + 1];
        auto ownerOf = [transforms](uint32_t k) { return transforms[k].hierarchy->owners[transforms[k].index]; };
        auto loadOwner = [&](uint32_t k) {
            if (const Transform* owner = ownerOf(k))
                owner->PrefetchStorageAccess();
        };
        auto loadRenderer = [&](uint32_t k) {
            const Transform* owner = ownerOf(k);
            Renderer* renderer = owner != nullptr ? owner->GetSceneRenderer() : nullptr;
            // Stored even when null; otherwise the slot would still hold the renderer from sixteen
            // items earlier.
            ring[k & kRingMask] = renderer;
            if (renderer != nullptr)
                renderer->PrefetchTransformUpdateData();
        };
        auto loadBounds = [&](uint32_t k) {
            const Renderer* renderer = ring[k & kRingMask];
            if (data.sceneBounds != nullptr && renderer != nullptr && renderer->GetSceneHandle() != -1)
                __builtin_prefetch(data.sceneBounds + renderer->GetSceneHandle(), 1);
        };
        // The main loop loads only items 16, 8 and 4 places ahead, so these three loops cover the
        // start of the batch, and all of it when count is 4 or less. Their order matters: the
        // bounds step reads the ring that the renderer step fills.
        for (uint32_t k = 0; k < count && k < kOwnerAhead; ++k)
            loadOwner(k);
        for (uint32_t k = 0; k < count && k < kRendererAhead; ++k)
            loadRenderer(k);
        for (uint32_t k = 0; k < count && k < kBoundsAhead; ++k)
            loadBounds(k);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (i + kOwnerAhead < count)
                loadOwner(i + kOwnerAhead);
            if (i + kRendererAhead < count)
                loadRenderer(i + kRendererAhead);
            if (i + kBoundsAhead < count)
                loadBounds(i + kBoundsAhead);
            Renderer* renderer = ring[i & kRingMask];
            // A transform links to one renderer only. When that one is of another type, or there
            // is no link, the component list is searched.
            if (renderer == nullptr || renderer->GetRendererType() != type)
                renderer = FindRendererOfType(transforms[i], type);
            if (renderer == nullptr)
                continue;
            TransformInfo& info = renderer->GetWritableTransformInfo();
            // The changed transform is the renderer's own unless it draws in a static batch's space.
            if (!ownTransformOnly && renderer->GetStaticBatchInfo().subMeshCount != 0)
            {
                const Transform& rendering = renderer->GetTransformForRendering();
                const TransformHierarchy* space = rendering.GetTransformAccessNoSync().hierarchy;
                // With a deferred list, a batch root outside the changed transform's hierarchy is
                // left for later, unless it is in the identity hierarchy. The atomic add gives
                // each worker its own slot; when the list is full, the renderer is updated right
                // here instead.
                if (deferred != nullptr && space != transforms[i].hierarchy && space != deferred->identityHierarchy)
                {
                    const int32_t slot = deferred->count.fetch_add(1);
                    if (slot < deferred->capacity)
                    {
                        deferred->renderers[slot] = renderer;
                        continue;
                    }
                }
                UpdateRendererTransform(*renderer, rendering, data);
                // The call above stores the unmasked type, so the mask can only be applied after
                // it.
                info.transformType &= transformTypeMask;
                continue;
            }
            const Transform& transform = *ownerOf(i);
            StoreRendererTransform(*renderer, info, transform,
                transforms[i].hierarchy->CalculateGlobalTransformType(transforms[i].index) & transformTypeMask, data);
        }
    }

    Renderer* FindRendererOfType(const TransformAccess& access, RendererType type)
    {
        const Transform* transform = access.hierarchy->owners[access.index];
        if (transform == nullptr)
            return nullptr;
        Renderer* linked = transform->GetSceneRenderer();
        if (linked != nullptr && linked->GetRendererType() == type)
            return linked;
        const GameObject* go = transform->GetGameObjectPtr();
        if (go == nullptr)
            return nullptr;
        // The component list's type indices pick the renderers without touching other components.
        const ClassDescriptor* rendererType = TypeOf<Renderer>();
        for (int i = 0, n = go->GetComponentCount(); i < n; ++i)
        {
            // One unsigned compare tests both ends of the renderer types' index range. With a
            // first index of 40 and a count of 12, index 45 gives 5 and passes, while 38 wraps
            // round to a huge number and is skipped.
            const uint32_t offset = uint32_t(go->GetComponentTypeIndexAtIndex(i)) - rendererType->runtimeTypeIndex;
            if (offset >= rendererType->descendantCount)
                continue;
            Renderer* renderer = static_cast<Renderer*>(go->GetComponentAtIndex(i));
            if (renderer != nullptr && renderer->GetRendererType() == type)
                return renderer;
        }
        return nullptr;
    }
}

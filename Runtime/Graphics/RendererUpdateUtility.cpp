#include "Runtime/Graphics/RendererUpdateUtility.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Transforms per pass of the batched update: far enough ahead for the loads to arrive.
    constexpr uint32_t kUpdateBatch = 32;

    void StoreRendererTransform(Renderer& renderer, TransformInfo& info, const Matrix4x4f& world,
        uint32_t transformType, const RendererUpdateJobData& data)
    {
        // A direct call: the virtual one would load the object's first line only for its table.
        const int32_t lastFrame = renderer.Renderer::GetLastTransformUpdateFrame();
        if (data.frameIndex != lastFrame)
        {
            info.prevWorldMatrix = lastFrame == -1 ? world : info.worldMatrix;
            renderer.SetLastTransformUpdateFrame(data.frameIndex);
        }
        info.worldMatrix = world;
        info.transformType = transformType;
        TransformAABB(info.localAABB, world, info.worldAABB);
        const int32_t handle = renderer.GetSceneHandle();
        if (data.sceneBounds != nullptr && handle != -1)
            data.sceneBounds[handle] = info.worldAABB;
    }
}

namespace RendererUpdateUtility
{
    RendererUpdateJobData* PrepareAll(RendererScene& scene, MemLabelId label)
    {
        RendererUpdateJobData* data = static_cast<RendererUpdateJobData*>(
            LUDEX_MALLOC(label, sizeof(RendererUpdateJobData)));
        data->sceneBounds = scene.GetBoundsArray();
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
        StoreRendererTransform(renderer, info, transform.GetLocalToWorldMatrix(),
            access.hierarchy ? access.hierarchy->CalculateGlobalTransformType(access.index) : 0, data);
    }

    void UpdateRendererTransforms(const RendererUpdateJobData& data, const TransformAccess* transforms, uint32_t count,
        RendererType type, uint32_t transformTypeMask)
    {
        Renderer* renderers[kUpdateBatch];
        for (uint32_t first = 0; first < count; first += kUpdateBatch)
        {
            const uint32_t n = count - first < kUpdateBatch ? count - first : kUpdateBatch;
            const TransformAccess* batch = transforms + first;
            // Three passes over the batch: the transforms, then their renderers, are loaded ahead.
            for (uint32_t i = 0; i < n; ++i)
                if (const Transform* owner = batch[i].hierarchy->owners[batch[i].index])
                    owner->PrefetchStorageAccess();
            for (uint32_t i = 0; i < n; ++i)
            {
                const Transform* owner = batch[i].hierarchy->owners[batch[i].index];
                Renderer* renderer = owner != nullptr ? owner->GetSceneRenderer() : nullptr;
                renderers[i] = renderer;
                if (renderer != nullptr)
                    renderer->PrefetchTransformUpdateData();
            }
            if (data.sceneBounds != nullptr)
                for (uint32_t i = 0; i < n; ++i)
                    if (renderers[i] != nullptr && renderers[i]->GetSceneHandle() != -1)
                        __builtin_prefetch(data.sceneBounds + renderers[i]->GetSceneHandle(), 1);
            for (uint32_t i = 0; i < n; ++i)
            {
                Renderer* renderer = renderers[i];
                if (renderer == nullptr || renderer->GetRendererType() != type)
                    renderer = FindRendererOfType(batch[i], type);
                if (renderer == nullptr)
                    continue;
                TransformInfo& info = renderer->GetWritableTransformInfo();
                // The changed transform is the renderer's own unless it draws in a static batch's space.
                if (renderer->GetStaticBatchInfo().subMeshCount != 0)
                {
                    UpdateRendererTransform(*renderer, data);
                    info.transformType &= transformTypeMask;
                    continue;
                }
                const Transform& transform = *batch[i].hierarchy->owners[batch[i].index];
                StoreRendererTransform(*renderer, info, transform.GetLocalToWorldMatrix(),
                    batch[i].hierarchy->CalculateGlobalTransformType(batch[i].index) & transformTypeMask, data);
            }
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

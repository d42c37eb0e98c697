#include "Runtime/Graphics/RendererUpdateUtility.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"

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
        const Matrix4x4f world = transform.GetLocalToWorldMatrix();
        if (data.frameIndex != renderer.GetLastTransformUpdateFrame())
        {
            info.prevWorldMatrix = renderer.GetLastTransformUpdateFrame() == -1 ? world : info.worldMatrix;
            renderer.SetLastTransformUpdateFrame(data.frameIndex);
        }
        info.worldMatrix = world;
        const TransformAccess access = transform.GetTransformAccessNoSync();
        info.transformType = access.hierarchy ? access.hierarchy->CalculateGlobalTransformType(access.index) : 0;
        TransformAABB(info.localAABB, world, info.worldAABB);
        const int32_t handle = renderer.GetSceneHandle();
        if (data.sceneBounds != nullptr && handle != -1)
            data.sceneBounds[handle] = info.worldAABB;
    }

    Renderer* FindRendererOfType(const TransformAccess& access, RendererType type)
    {
        const Transform* transform = access.hierarchy->owners[access.index];
        const GameObject* go = transform ? transform->GetGameObjectPtr() : nullptr;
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

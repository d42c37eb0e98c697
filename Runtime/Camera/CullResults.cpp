#include "Runtime/Camera/CullResults.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Jobs/Jobs.h"

CullResults::CullResults()
    : refCount(1)
    , nodes(kMemRenderer)
    , willRenderObjects(kMemRenderer)
    , perLightShadowFlags(kMemTempJobAlloc)
    , shadowedLights(kMemTempJobAlloc)
    , lightIndexMap(kMemTempJobAlloc)
{
}

CullResults* CullResults::Create()
{
    return LUDEX_NEW(CullResults, kMemRenderer)();
}

void CullResults::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
    {
        CullResults* self = this;
        LUDEX_DELETE(self, kMemRenderer);
    }
}

CullResults::~CullResults()
{
    EndLocks();
    nodes.Clear(false);
    FreeIndexLists(output);
    if (shadowCullData != nullptr)
        LUDEX_DELETE(shadowCullData, kMemTempJobAlloc);
}

ShadowCullData& CullResults::GetOrCreateShadowCullData()
{
    if (shadowCullData == nullptr)
        shadowCullData = LUDEX_NEW(ShadowCullData, kMemTempJobAlloc)();
    return *shadowCullData;
}

void CullResults::EndLocks()
{
    SyncAllFences();
    if (lockedCameraList != nullptr)
        lockedCameraList->SetLocked(false);
    lockedCameraList = nullptr;
    if (lockedScene != nullptr)
        lockedScene->EndCulling();
    lockedScene = nullptr;
}

void CullResults::SyncAllFences()
{
    SyncFence(sceneCullingFence);
    SyncFence(occlusionFence);
    SyncFence(lightCombineFence);
    SyncFence(lightCullingFence);
    for (ShadowedLight& light : shadowedLights)
        SyncFence(light.fence);
}

void CullRendererScene(CullResults& results, const CullingParameters& parameters, RendererScene& scene,
    IntermediateRenderers* cameraIntermediate)
{
    if (results.lockedScene != nullptr)
        return;
    if (!scene.IsLocked())
        scene.ApplyPendingChanges();
    scene.SetLocked(true);
    results.lockedScene = &scene;

    static_cast<CullingParameters&>(results.sceneCullParameters) = parameters;
    const int32_t staticCount = scene.GetStaticCount();
    results.rendererLists[kListStaticRenderers] = RendererCullData{scene.GetBoundsArray(), scene.GetNodes(),
        size_t(staticCount)};
    results.rendererLists[kListDynamicRenderers] = RendererCullData{scene.GetBoundsArray() + staticCount,
        scene.GetNodes() + staticCount, size_t(scene.GetDynamicCount())};
    IntermediateRenderers& shared = scene.GetIntermediateRenderers();
    results.rendererLists[kListSceneIntermediate] = RendererCullData{shared.GetBoundsArray(), shared.GetNodes(),
        shared.GetCount()};
    if (cameraIntermediate != nullptr)
    {
        cameraIntermediate->SetLocked(true);
        results.lockedCameraList = cameraIntermediate;
        results.rendererLists[kListCameraIntermediate] = RendererCullData{cameraIntermediate->GetBoundsArray(),
            cameraIntermediate->GetNodes(), cameraIntermediate->GetCount()};
    }
    results.sceneCullParameters.renderers = results.rendererLists;
    results.sceneCullParameters.rendererListCount = kSceneRendererListCount;
    AllocateIndexLists(results.rendererLists, kSceneRendererListCount, results.output);

    CullScene(results.sceneCullingFence, results.occlusionFence, results.sceneCullParameters, results.output);
    if (results.sceneCullParameters.cullLights && results.shadowCullData != nullptr)
        ScheduleLightCulling(results);
    SyncFence(results.sceneCullingFence);
    const IndexList& visibleStatic = results.output.visible[kListStaticRenderers];
    const IndexList& visibleDynamic = results.output.visible[kListDynamicRenderers];
    scene.NotifyVisible(visibleStatic.indices, size_t(visibleStatic.size), visibleDynamic.indices,
        size_t(visibleDynamic.size));
    SelectWillRenderObjects(results);
}

void SelectWillRenderObjects(CullResults& results)
{
    results.willRenderObjects.clear();
    bool interest[kRendererTypeCount];
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        interest[t] = HasRendererTypeCullingCallbacks(RendererType(t));
        results.rendererTypeLists[t].clear();
    }
    const int32_t listCount = std::min(results.output.count, int32_t(kSceneRendererListCount));
    for (int32_t l = 0; l < listCount; ++l)
    {
        const IndexList& visible = results.output.visible[l];
        const SceneNode* nodes = results.rendererLists[l].nodes;
        for (int32_t i = 0; i < visible.size; ++i)
        {
            const SceneNode& node = nodes[visible.indices[i]];
            if (node.renderer == nullptr)
                continue;
            if (node.needsWillRenderObject)
                results.willRenderObjects.push_back(node.renderer);
            const RendererType type = node.renderer->GetRendererType();
            if (interest[type])
                results.rendererTypeLists[type].push_back(node.renderer);
        }
    }
}

void NotifyWillRenderObject(CullResults& results, Camera* camera)
{
    RendererScene* scene = results.lockedScene;
    if (scene != nullptr)
        scene->SetLocked(true);
    for (BaseRenderer* renderer : results.willRenderObjects)
        renderer->SendWillRenderObject();
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        dynamic_array<BaseRenderer*>& list = results.rendererTypeLists[t];
        if (!list.empty())
            InvokeRendererTypeCullingCallbacks(RendererType(t), list.data(), int32_t(list.size()), camera);
    }
    if (scene != nullptr)
        scene->SetLocked(false);
}

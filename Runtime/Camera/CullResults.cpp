#include "Runtime/Camera/CullResults.h"

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Jobs/Jobs.h"

CullResults::~CullResults()
{
    SyncAllFences();
    FreeIndexLists(output);
    if (lockedScene != nullptr)
        lockedScene->EndCulling();
}

void CullResults::SyncAllFences()
{
    SyncFence(sceneCullingFence);
}

void CullRendererScene(CullResults& results, const CullingParameters& parameters, RendererScene& scene)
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
    results.sceneCullParameters.renderers = results.rendererLists;
    results.sceneCullParameters.rendererListCount = kSceneRendererListCount;
    AllocateIndexLists(results.rendererLists, kSceneRendererListCount, results.output);

    CullScene(results.sceneCullingFence, JobFence(), results.sceneCullParameters, results.output);
    SyncFence(results.sceneCullingFence);
    const IndexList& visibleStatic = results.output.visible[kListStaticRenderers];
    const IndexList& visibleDynamic = results.output.visible[kListDynamicRenderers];
    scene.NotifyVisible(visibleStatic.indices, size_t(visibleStatic.size), visibleDynamic.indices,
        size_t(visibleDynamic.size));
}

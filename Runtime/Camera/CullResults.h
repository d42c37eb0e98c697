// What one camera's cull produces: the visible index list of each renderer list and the fence of
// the jobs that write them. The culled scene stays locked while the results live, so the indices
// stay valid through rendering; destroying the results waits for the jobs, frees the lists and
// unlocks the scene (which then applies the changes made meanwhile).
#pragma once

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobTypes.h"

class RendererScene;

// The renderer lists of a camera cull, in this order.
enum SceneRendererList
{
    kListStaticRenderers = 0,
    kListDynamicRenderers = 1,
    kListSceneIntermediate = 2,
    kListCameraIntermediate = 3,
    kListExtensionA = 4,
    kListExtensionB = 5,
    kSceneRendererListCount = 6,
};

struct CullResults
{
    CullResults() = default;
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Waits for every culling job still writing into the results.
    void SyncAllFences();

    JobFence sceneCullingFence;
    CullingOutput output;
    SceneCullingParameters sceneCullParameters;
    RendererCullData rendererLists[kSceneRendererListCount] = {};
    RendererScene* lockedScene = nullptr;
};

// Culls the renderer scene with `parameters` (planes and masks) into `results`, then tells the
// scene which renderers are visible. Results are culled once.
void CullRendererScene(CullResults& results, const CullingParameters& parameters, RendererScene& scene);

/*
 * Runs one camera's scene cull and owns what it produces until the last reference goes.
 * BeginRendererSceneCull locks the scene and lays out the renderer lists, CullRendererScene culls
 * them and starts the light, probe and gathering jobs, and the notify functions then call back the
 * renderers that were gathered. The work runs as jobs tied together by the fences in CullResults,
 * so a result may be read only after its fence has been waited for. GetOrCreateSharedData later
 * copies what drawing needs into a record with its own reference count, which can outlive the
 * results. Teardown runs the other way: wait for the jobs, unlock the scene, then free the lists.
 */
#include "Runtime/Camera/CullResults.h"

#include <algorithm>

#include "Modules/Occlusion/Public/OcclusionModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRendererGroup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

// The count starts at 1, so whoever calls Create already owns a reference and gives it back with
// Release.
CullResults::CullResults()
    : refCount(1)
    , rendererLists(kMemRenderer)
    , nodes(kMemRenderer)
    , willRenderObjects(kMemRenderer)
    , willRenderObjectOwners(kMemRenderer)
    , perLightShadowFlags(kMemTempJobAlloc)
    , shadowedLights(kMemTempJobAlloc)
    , lightIndexMap(kMemTempJobAlloc)
{
    // The six fixed lists exist from the start with null arrays and a count of 0, so a list that
    // no one fills, such as the camera's when no intermediate renderers are passed, contributes
    // nothing to the cull.
    rendererLists.resize_initialized(kSceneRendererListCount, RendererCullData{nullptr, nullptr, 0});
}

CullResults* CullResults::Create()
{
    return LUDEX_NEW(CullResults, kMemRenderer)();
}

void CullResults::Release()
{
    // fetch_sub returns the count before the subtraction: going from 2 to 1 it returns 2 and
    // nothing happens, going from 1 to 0 it returns 1 and this caller deletes.
    if (refCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
    {
        CullResults* self = this;
        LUDEX_DELETE(self, kMemRenderer);
    }
}

CullResultsSharedData::CullResultsSharedData(MemLabelId label)
    : memoryLabel(label), refCount(1), reflectionProbes(label), proxyVolumes(label)
{
    ambientProbe.SetZero();
}

CullResultsSharedData::~CullResultsSharedData()
{
    // The per-object jobs write into lists that are members of this record, so both must finish
    // before the members are destroyed.
    SyncFence(perObjectLights.fence);
    SyncFence(perObjectReflectionProbes.fence);
    if (lightmapData != nullptr)
        lightmapData->Release();
}

void CullResultsSharedData::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
    {
        CullResultsSharedData* self = this;
        // The label is copied out first because it is a member of the object that is about to be
        // destroyed.
        const MemLabelId label = memoryLabel;
        LUDEX_DELETE(self, label);
    }
}

// Only the first call fills the record; later calls return the same one, so lights or probes that
// change in the results afterwards are not picked up. The caller gets a plain reference and must
// call AddRef to keep the record longer than the results.
CullResultsSharedData& GetOrCreateSharedData(CullResults& results)
{
    // The per-object lists are built over the nodes: a camera's pending ones are prepared first.
    PrepareCameraRenderNodes(results);
    if (results.sharedData != nullptr)
        return *results.sharedData;
    CullResultsSharedData* shared = LUDEX_NEW(CullResultsSharedData, kMemTempJobAlloc)(kMemTempJobAlloc);
    results.sharedData = shared;
    // The combine job writes activeLights, so it has to finish before the lights are copied below.
    SyncFence(results.lightCombineFence);
    const ActiveLights& source = results.activeLights;
    ActiveLights& lights = shared->lights;
    lights.lights.assign(source.lights.begin(), source.lights.end());
    // The copy holds its own reference on each light's data, so the lights stay valid for this
    // record independently of the results. Entries without data are skipped.
    for (ActiveLight& light : lights.lights)
    {
        if (light.light != nullptr)
            light.light->AddRef();
    }
    lights.hasMainLight = source.hasMainLight;
    std::copy(std::begin(source.counts), std::end(source.counts), std::begin(lights.counts));
    lights.hasShadowedDirectionalLight = source.hasShadowedDirectionalLight;
    lights.hasShadowMaskMixedDirectionalLight = source.hasShadowMaskMixedDirectionalLight;
    lights.hasShadowMaskMixedLocalLight = source.hasShadowMaskMixedLocalLight;
    // Per-object lists follow the cull request's lights and probes: the camera has no separate
    // request for them, and the forward loop lights its objects from nothing else.
    if (results.sceneCullParameters.cullLights)
        CullPerObjectLights(results.sceneCullParameters.renderingPath, results.nodes.GetNodes(),
            int32_t(results.nodes.size()), lights, shared->perObjectLights);
    // The probe jobs fill visibleReflectionProbes, so the wait comes before the copy. The
    // per-object culling below is given a pointer into that copy, so the array must not be resized
    // once the job is scheduled.
    SyncFence(results.reflectionProbeCullingFence);
    shared->reflectionProbes.assign(results.visibleReflectionProbes.begin(), results.visibleReflectionProbes.end());
    if (results.sceneCullParameters.cullReflectionProbes)
        CullPerObjectReflectionProbes(results.nodes.GetNodes(), int32_t(results.nodes.size()),
            shared->reflectionProbes.data(), int32_t(shared->reflectionProbes.size()),
            shared->perObjectReflectionProbes);
    if (const ReflectionProbes* manager = GetReflectionProbesManager())
        CopyDefaultReflection(manager->GetProbeData(), shared->reflectionContext);
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        shared->ambientProbe = settings->GetFinalAmbientProbe();
    // The acquired reference is handed back in the record's destructor; without lightmap settings
    // the pointer stays null and nothing is released.
    if (LightmapSettings* lightmaps = GetLightmapSettingsIfExists())
        shared->lightmapData = lightmaps->AcquireSharedData();
    if (const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager(); volumes && volumes->enabled)
    {
        shared->proxyVolumesActive = true;
        CopyLightProbeProxyVolumeData(*volumes, shared->proxyVolumes);
    }
    return *shared;
}

// EndLocks comes first because it waits for the jobs; only then can the nodes and index lists they
// use be freed. Releasing sharedData drops one reference, so the record survives if a render loop
// still holds it.
CullResults::~CullResults()
{
    EndLocks();
    if (sharedData != nullptr)
        sharedData->Release();
    nodes.Clear(false);
    ReleaseRenderNodeSources(extraNodeSources);
    if (batchOutput != nullptr)
    {
        // The culling output may still be written by the groups' own jobs, which SyncAllFences
        // does not cover, so they are waited for here before the reference is dropped.
        SyncBatchRendererGroupFences(*batchOutput);
        ReleaseBatchRendererCullingOutput(batchOutput);
        batchOutput = nullptr;
    }
    FreeIndexLists(output);
    ReleaseOcclusionOutput(output);
    for (ShadowedLight& light : shadowedLights)
    {
        if (light.batchRendererGroupContext != nullptr)
        {
            SyncBatchRendererGroupFences(*light.batchRendererGroupContext);
            ReleaseBatchRendererCullingOutput(light.batchRendererGroupContext);
            light.batchRendererGroupContext = nullptr;
        }
        if (light.occlusionShadowCuller != nullptr)
            GetOcclusionModule().ReleaseShadowCuller(light.occlusionShadowCuller);
        light.occlusionShadowCuller = nullptr;
        // This check stands after the two releases above, so a light without caster lists still
        // gives back its batch output and its shadow culler.
        if (light.casterIndexLists == nullptr)
            continue;
        FreeIndexLists(*light.casterIndexLists);
        LUDEX_DELETE(light.casterIndexLists, kMemTempJobAlloc);
    }
    if (shadowCullData != nullptr)
        LUDEX_DELETE(shadowCullData, kMemTempJobAlloc);
}

// The data comes from the temporary job allocator and is deleted in the destructor. Its existence
// also matters to CullRendererScene, which schedules light culling only when it has been created.
ShadowCullData& CullResults::GetOrCreateShadowCullData()
{
    if (shadowCullData == nullptr)
        shadowCullData = LUDEX_NEW(ShadowCullData, kMemTempJobAlloc)();
    return *shadowCullData;
}

void CullResults::EndLocks()
{
    // The jobs read the scene's bounds and node arrays, so they must end before the scene is
    // unlocked and free to rebuild them.
    SyncAllFences();
    if (lockedCameraList != nullptr)
        lockedCameraList->SetLocked(false);
    lockedCameraList = nullptr;
    if (lockedScene != nullptr)
        lockedScene->EndCulling();
    // Clearing both pointers makes a second call harmless: the destructor calls this again even if
    // the camera has already ended the locks.
    lockedScene = nullptr;
}

void CullResults::SyncAllFences()
{
    SyncFence(sceneCullingFence);
    SyncFence(gatherFence);
    SyncFence(occlusionFence);
    SyncFence(shadowCasterCullingFence);
    SyncFence(lightCombineFence);
    SyncFence(lightCullingFence);
    SyncFence(reflectionProbeCullingFence);
    // Those jobs read the nodes these results hold.
    if (sharedData != nullptr)
    {
        SyncFence(sharedData->perObjectLights.fence);
        SyncFence(sharedData->perObjectReflectionProbes.fence);
    }
    for (ShadowedLight& light : shadowedLights)
        SyncFence(light.fence);
}

void BeginRendererSceneCull(CullResults& results, const CullingParameters& parameters, RendererScene& scene,
    IntermediateRenderers* cameraIntermediate)
{
    // A scene that is already locked here means the cull has begun, so the lists and the occlusion
    // job are not set up twice.
    if (results.lockedScene != nullptr)
        return;
    // Pending changes are applied only while no one holds the lock, because a rebuild could move
    // nodes that another cull's indices refer to. It must also precede reading the arrays and
    // counts below.
    if (!scene.IsLocked())
        scene.ApplyPendingChangesAndRebuild();
    scene.SetLocked(true);
    results.lockedScene = &scene;

    // Only the CullingParameters part is overwritten. The occlusion data and renderer lists are
    // set after this copy so that it cannot replace them.
    static_cast<CullingParameters&>(results.sceneCullParameters) = parameters;
    // The static list follows this data; occlusion is used only while it lasts.
    results.sceneCullParameters.occlusionData = scene.GetOcclusionData();
    results.sceneCullParameters.occlusionQueryData = scene.GetOcclusionQueryData();
    // Occlusion stays on only if the caller asked for it and the scene has data; it is never
    // turned on here.
    results.output.useOcclusion = results.output.useOcclusion && results.sceneCullParameters.occlusionData != nullptr;
    const int32_t staticCount = scene.GetStaticCount();
    results.rendererLists[kListStaticRenderers] = RendererCullData{scene.GetBoundsArray(), scene.GetNodes(),
        size_t(staticCount)};
    // Static and dynamic renderers share one array with the static ones first. With 100 static and
    // 20 dynamic renderers, index 0 of the dynamic list is scene node 100, so visible indices are
    // relative to their list and not to the scene.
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
    // Batch renderer groups cull first; each group's batches are one more list.
    const CullingParameters& culled = results.sceneCullParameters;
    results.batchOutput = CullBatchRendererGroups(culled.cullingPlaneCount, culled.cullingPlanes,
        &results.lodParameters, culled.sceneCullingMask);
    const dynamic_array<BatchRendererGroup*>& groups = GetBatchRendererGroups();
    // Growing keeps the lists filled in above and adds empty ones. With 2 groups there are 8 lists
    // and the groups take 6 and 7; a null group leaves its list empty, so the numbering of the
    // others does not shift.
    results.rendererLists.resize_initialized(kSceneRendererListCount + groups.size(),
        RendererCullData{nullptr, nullptr, 0});
    for (size_t g = 0; g < groups.size(); ++g)
        if (groups[g] != nullptr)
            results.rendererLists[kSceneRendererListCount + g] = groups[g]->GetCullData();
    const int32_t listCount = int32_t(results.rendererLists.size());
    // The pointer is taken after the resize, which may move the storage. Nothing may resize
    // rendererLists while the culling jobs use it.
    results.sceneCullParameters.renderers = results.rendererLists.data();
    results.sceneCullParameters.rendererListCount = listCount;
    AllocateIndexLists(results.rendererLists.data(), listCount, results.output);
    if (results.output.useOcclusion)
    {
        PrepareOcclusionOutput(results.output, results.sceneCullParameters.occlusionData);
        // The fence set here is passed to CullScene later, so the scene cull can follow the static
        // occlusion results.
        CullOcclusionStatic(results.occlusionFence, results.sceneCullParameters, results.output);
    }
}

void CullRendererScene(CullResults& results, const CullingParameters& parameters, RendererScene& scene,
    IntermediateRenderers* cameraIntermediate)
{
    if (results.sceneCulled)
        return;
    if (results.lockedScene == nullptr)
        BeginRendererSceneCull(results, parameters, scene, cameraIntermediate);
    // If the cull was begun with a different scene, nothing is culled and sceneCulled stays false.
    if (results.lockedScene != &scene)
        return;
    results.sceneCulled = true;
    CullScene(results.sceneCullingFence, results.occlusionFence, results.sceneCullParameters, results.output);
    const bool cullLights = results.sceneCullParameters.cullLights && results.shadowCullData != nullptr;
    // Light-culling callbacks may read what gathering found, so they wait for it.
    const bool lightCallbacks = GlobalCallbacks::Get().lightCulling.GetCount() > 0;
    // Light culling starts here, alongside the scene cull, when no callback is registered;
    // otherwise it is scheduled after the gathering below. The two conditions exclude each other,
    // so it is scheduled at most once.
    if (cullLights && !lightCallbacks)
        ScheduleLightCulling(results);
    if (results.sceneCullParameters.cullReflectionProbes)
        ScheduleCameraReflectionProbeCulling(results);
    // The gathering jobs are sized by the visible lists, so they start once scene culling is done.
    SyncFence(results.sceneCullingFence);
    GatherRenderersForCallbacks(results);
    if (cullLights && lightCallbacks)
    {
        SyncFence(results.gatherFence);
        ScheduleLightCulling(results);
    }
    GlobalCallbacks::Get().afterCulling.Invoke(results.output, results.rendererLists.data());
    // The gathering is finished before the visible renderers are reported and before moved ones
    // are updated, since its jobs read the scene's nodes.
    SyncFence(results.gatherFence);
    const IndexList& visibleStatic = results.output.visible[kListStaticRenderers];
    const IndexList& visibleDynamic = results.output.visible[kListDynamicRenderers];
    GlobalCallbacks::Get().visibleRenderers.Invoke(scene, visibleStatic.indices, size_t(visibleStatic.size),
        visibleDynamic.indices, size_t(visibleDynamic.size));
    // Renderers moved during the cull (by the after-culling callbacks, say) are prepared where they
    // now are. The caster jobs read the bounds this rewrites, so they finish first.
    RendererUpdateManager& updates = GetRendererUpdateManager();
    if (GetTransformChangeDispatch().CountChangedTransforms(updates.GetDirtyMask()) != 0)
    {
        SyncFence(results.shadowCasterCullingFence);
        updates.UpdateAll(scene);
    }
}

namespace
{
    // Passed to CalculateJobCount so that short lists are not split into many tiny jobs.
    constexpr int kGatherMinimumPerJob = 500;

    // One job's slice of a list's visible indices. Slices of the same list do not overlap, so jobs
    // can write to the shared scratch without locking.
    struct GatherRange
    {
        int32_t list;
        int32_t start;
        int32_t count;
        // Survivors are written from the range's start in the list's scratch.
        int32_t collected;
    };

    // Gathering of the visible renderers that need a callback: ranges of every list's visible
    // indices collect the indices whose node wants "OnWillRenderObject" or whose renderer type has
    // culling callbacks; the combine appends their renderers in visible order.
    struct GatherJob
    {
        CullResults* results;
        // Filled once before the jobs start, so they read a fixed table and do not query the
        // callback registry themselves.
        bool interest[kRendererTypeCount];
        // One per renderer list: the scene's six, then one per batch renderer group.
        dynamic_array<int32_t*> scratch = dynamic_array<int32_t*>(kMemTempJobAlloc);
        dynamic_array<GatherRange> ranges = dynamic_array<GatherRange>(kMemTempJobAlloc);
        int32_t rangeCount = 0;
    };

    void GatherRangeJob(void* userData, unsigned index)
    {
        GatherJob& job = *static_cast<GatherJob*>(userData);
        GatherRange& range = job.ranges[index];
        const IndexList& visible = job.results->output.visible[range.list];
        const SceneNode* nodes = job.results->rendererLists[range.list].nodes;
        // Survivors are packed from the range's own start. A range starting at 600 that keeps 3 of
        // its entries writes slots 600 to 602 and sets collected to 3; there is room because a
        // range never keeps more than it reads.
        int32_t* out = job.scratch[range.list] + range.start;
        int32_t collected = 0;
        for (int32_t i = range.start; i < range.start + range.count; ++i)
        {
            const SceneNode& node = nodes[visible.indices[i]];
            // Nodes without a renderer have no one to call back.
            if (node.renderer == nullptr)
                continue;
            if (node.needsWillRenderObject || job.interest[node.renderer->GetRendererType()])
                out[collected++] = visible.indices[i];
        }
        range.collected = collected;
    }

    // Runs once after the range jobs. It walks the ranges in the order they were created, by list
    // and then by start, so the result has the same order however the jobs were timed. It also
    // owns the job and frees it with its scratch.
    void CombineGatherRanges(void* userData)
    {
        GatherJob* job = static_cast<GatherJob*>(userData);
        CullResults& results = *job->results;
        for (int32_t r = 0; r < job->rangeCount; ++r)
        {
            const GatherRange& range = job->ranges[r];
            const SceneNode* nodes = results.rendererLists[range.list].nodes;
            const int32_t* collected = job->scratch[range.list] + range.start;
            for (int32_t i = 0; i < range.collected; ++i)
            {
                const SceneNode& node = nodes[collected[i]];
                const int32_t owner = node.renderer->GetOwnerInstanceID();
                if (node.needsWillRenderObject)
                {
                    results.willRenderObjects.push_back(node.renderer);
                    results.willRenderObjectOwners.push_back(owner);
                }
                // The two tests are independent: a renderer that wants the message and whose type
                // has callbacks is added to both lists.
                const RendererType type = node.renderer->GetRendererType();
                if (job->interest[type])
                {
                    results.rendererTypeLists[type].push_back(node.renderer);
                    results.rendererTypeListOwners[type].push_back(owner);
                }
            }
        }
        // Lists that had nothing visible never got a scratch buffer, so their pointers are still
        // null.
        for (int32_t* scratch : job->scratch)
        {
            if (scratch != nullptr)
                LUDEX_FREE(kMemTempJobAlloc, scratch);
        }
        LUDEX_DELETE(job, kMemTempJobAlloc);
    }
}

// The visible list sizes are read right here to split the work, so scene culling must already be
// complete when this is called. The old lists are cleared first, so calling it again replaces the
// results and does not append.
void GatherRenderersForCallbacks(CullResults& results)
{
    results.willRenderObjects.clear();
    results.willRenderObjectOwners.clear();
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        results.rendererTypeLists[t].clear();
        results.rendererTypeListOwners[t].clear();
    }
    GatherJob* job = LUDEX_NEW(GatherJob, kMemTempJobAlloc)();
    job->results = &results;
    for (int t = 0; t < kRendererTypeCount; ++t)
        job->interest[t] = HasRendererTypeCullingCallbacks(RendererType(t));
    const bool jobs = JobQueueExists();
    const int32_t listCount = results.output.count;
    job->scratch.resize_initialized(size_t(listCount));
    // Room for the largest possible number of ranges, so the array does not have to grow while
    // ranges are added.
    job->ranges.reserve(size_t(listCount) * kMaxJobRanges);
    for (int32_t l = 0; l < listCount; ++l)
    {
        const int32_t size = results.output.visible[l].size;
        if (size == 0)
            continue;
        job->scratch[l] = static_cast<int32_t*>(LUDEX_MALLOC(kMemTempJobAlloc, sizeof(int32_t) * size_t(size)));
        JobRange ranges[kMaxJobRanges];
        const int count = ConfigureJobRanges(ranges, size, jobs ? CalculateJobCount(size, kGatherMinimumPerJob) : 1);
        for (int r = 0; r < count; ++r)
            job->ranges.push_back(GatherRange{l, int32_t(ranges[r].start), int32_t(ranges[r].count), 0});
        job->rangeCount = int32_t(job->ranges.size());
    }
    // Without a job queue, or with nothing visible, the work runs inline and the lists are
    // complete on return. The combine still has to run with zero ranges because it is what deletes
    // the job.
    if (!jobs || job->rangeCount == 0)
    {
        for (int32_t r = 0; r < job->rangeCount; ++r)
            GatherRangeJob(job, unsigned(r));
        CombineGatherRanges(job);
        return;
    }
    // From here the job belongs to the scheduled work and must not be touched; the combine may
    // already have deleted it.
    ScheduleJobForEachDepends(results.gatherFence, GatherRangeJob, job, job->rangeCount, results.sceneCullingFence,
        CombineGatherRanges);
}

void SelectWillRenderObjects(CullResults& results)
{
    GatherRenderersForCallbacks(results);
    SyncFence(results.gatherFence);
}

namespace
{
    // Looked up in memory only: a destroyed renderer is never loaded again.
    bool OwnerAlive(int32_t owner)
    {
        // An owner ID of 0 means there is no object to look up, so such a renderer counts as
        // alive.
        return owner == 0 || Object::FindInstanceIDInMemory(owner, true) != nullptr;
    }

    // Drops the renderers whose owner is gone, without touching them.
    void DropDestroyedRenderers(dynamic_array<BaseRenderer*>& renderers, dynamic_array<int32_t>& owners)
    {
        // Compacts both arrays in place and in step. With owners 7, 9 and 0 where 9 is destroyed,
        // entries 0 and 2 move to slots 0 and 1 and both arrays shrink to 2, keeping their order.
        size_t kept = 0;
        for (size_t i = 0; i < renderers.size() && i < owners.size(); ++i)
        {
            if (!OwnerAlive(owners[i]))
                continue;
            renderers[kept] = renderers[i];
            owners[kept++] = owners[i];
        }
        renderers.resize_uninitialized(kept);
        owners.resize_uninitialized(kept);
    }

    void RunRendererTypeCallbacks(CullResults& results, Camera* camera)
    {
        if (results.rendererTypeCallbacksDone)
            return;
        // Set before the callbacks run, so a callback that leads back here does not start them a
        // second time.
        results.rendererTypeCallbacksDone = true;
        // Without a camera the callbacks receive the view as it was constructed.
        CullingCallbackViewInfo view;
        if (camera != nullptr)
            camera->GetCullingCallbackViewInfo(view);
        for (int t = 0; t < kRendererTypeCount; ++t)
        {
            dynamic_array<BaseRenderer*>& list = results.rendererTypeLists[t];
            // Checked again for each type just before its call, because callbacks of an earlier
            // type may have destroyed renderers in this list.
            DropDestroyedRenderers(list, results.rendererTypeListOwners[t]);
            if (!list.empty())
                InvokeRendererTypeCullingCallbacks(RendererType(t), list.data(), int32_t(list.size()), view);
        }
    }
}

void NotifyWillRenderObject(CullResults& results, Camera* camera)
{
    RendererScene* scene = results.lockedScene;
    if (scene != nullptr)
        scene->SetLocked(true);
    dynamic_array<BaseRenderer*>& renderers = results.willRenderObjects;
    dynamic_array<int32_t>& owners = results.willRenderObjectOwners;
    // The owner is checked right before each message and not once up front: the handler of
    // renderer 0 may destroy renderer 1, whose pointer must then not be used.
    for (size_t i = 0; i < renderers.size() && i < owners.size(); ++i)
    {
        if (OwnerAlive(owners[i]))
            renderers[i]->SendWillRenderObject();
    }
    // Handlers may have destroyed renderers that were already notified, so the list is pruned
    // again to leave only living ones for later readers.
    DropDestroyedRenderers(renderers, owners);
    RunRendererTypeCallbacks(results, camera);
    if (scene != nullptr)
        scene->SetLocked(false);
}

// Can run before NotifyWillRenderObject, which then sends only its messages, since both share the
// flag that marks the type callbacks as done. The lock is skipped when no scene is held.
void InvokeRendererTypeCallbacks(CullResults& results, Camera* camera)
{
    RendererScene* scene = results.lockedScene;
    if (scene != nullptr)
        scene->SetLocked(true);
    RunRendererTypeCallbacks(results, camera);
    if (scene != nullptr)
        scene->SetLocked(false);
}

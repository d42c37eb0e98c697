// What one camera's cull produces: the visible index list of each renderer list and the fence of
// the jobs that write them. The culled scene stays locked while the results live, so the indices
// stay valid through rendering; destroying the results waits for the jobs, frees the lists and
// unlocks the scene (which then applies the changes made meanwhile).
#pragma once

#include <atomic>

#include "Runtime/2D/Sorting/SortingGroupManager.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/PerObjectLightCulling.h"
#include "Runtime/Camera/PerObjectReflectionProbes.h"
#include "Runtime/Camera/RenderNodeSource.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;
struct BatchRendererCullingOutput;
class Camera;
struct SharedLightmapSettingsData;
class Shader;
class RendererScene;
class IntermediateRenderers;

// The renderer lists of a camera cull, in this order; one list per batch renderer group follows.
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

// What drawing keeps of one cull: a copy of the visible lights (each holding a reference on its
// light's shared data), each prepared node's light list, the scene's final ambient probe and a
// reference to the lightmap snapshot. Reference counted; built once per cull, on first request.
struct CullResultsSharedData
{
    explicit CullResultsSharedData(MemLabelId label);
    ~CullResultsSharedData();
    CullResultsSharedData(const CullResultsSharedData&) = delete;
    CullResultsSharedData& operator=(const CullResultsSharedData&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_seq_cst); }
    // The last release waits for the per-object light jobs and frees the record.
    void Release();

    MemLabelId memoryLabel;
    std::atomic<int32_t> refCount;
    ActiveLights lights;
    // Read after its fence.
    PerObjectLights perObjectLights;
    // A copy of the visible reflection probes and each prepared node's probe list (after its fence).
    dynamic_array<CameraReflectionProbe> reflectionProbes;
    PerObjectReflectionProbes perObjectReflectionProbes;
    // The default reflection, for renderers that use no probe or overlap none.
    ReflectionProbeContext reflectionContext;
    SphericalHarmonicsL2 ambientProbe;
    // Null without lightmap settings.
    SharedLightmapSettingsData* lightmapData = nullptr;
    // Whether proxy volumes light this cull's nodes, and the volumes' records by volume index.
    bool proxyVolumesActive = false;
    dynamic_array<LightProbeProxyVolumeRecord> proxyVolumes;
};

struct CullResults
{
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Reference counted: the camera holds one, every render-loop context one more.
    static CullResults* Create();
    void AddRef() { refCount.fetch_add(1, std::memory_order_seq_cst); }
    // The last release destroys the results.
    void Release();

    // Waits for every culling job still writing into the results.
    void SyncAllFences();
    // Unlocks the scene and the camera's list (main thread); a render loop may hold the results longer.
    void EndLocks();
    // The shadow culling data of this cull, created on first use.
    ShadowCullData& GetOrCreateShadowCullData();

    std::atomic<int32_t> refCount;

    JobFence occlusionFence;
    JobFence sceneCullingFence;
    // The job that builds the visible-light list, and the light culling jobs it follows.
    JobFence lightCombineFence;
    JobFence lightCullingFence;
    // The caster culling of the shadowed lights made before the light combine.
    JobFence shadowCasterCullingFence;
    // The jobs that gather the renderers needing callbacks.
    JobFence gatherFence;
    // The reflection-probe culling and the job that lists the camera's probes.
    JobFence reflectionProbeCullingFence;
    CullingOutput output;
    SceneCullingParameters sceneCullParameters;
    // The six lists above, then one per registered batch renderer group.
    dynamic_array<RendererCullData> rendererLists;
    // What the batch renderer groups' culling wrote; null without groups. One reference held.
    BatchRendererCullingOutput* batchOutput = nullptr;
    // The camera's LOD view, handed to the batch renderer groups' culling.
    LODGroupManager::CameraParameters lodParameters = {};
    RendererScene* lockedScene = nullptr;
    // Set once CullRendererScene ran: results are culled once.
    bool sceneCulled = false;
    IntermediateRenderers* lockedCameraList = nullptr;
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    // The LOD levels this camera selected, one record per LOD group manager.
    LODDataRecord lodData[1] = {};
    // The visible renderers as nodes, filled by PrepareRenderNodeQueue.
    RenderNodeQueue nodes;
    // Set by the camera's cull: the nodes wait for PrepareCameraRenderNodes.
    bool cameraNodesPending = false;
    // The scene's light probes the preparation gives a queue that has no probe data of its own.
    LightProbeContext sceneLightProbes;
    // Sources that add nodes after the visible renderers' (owned: released with the results).
    RenderNodeSources extraNodeSources{kMemRenderer};
    // The sorting groups' table as it was when the camera culled, indexed by group.
    dynamic_array<SortingGroupSortData> sortingGroups;
    // Renderers to send "OnWillRenderObject", in visible order.
    dynamic_array<BaseRenderer*> willRenderObjects;
    // Per renderer type with registered callbacks: its visible renderers.
    dynamic_array<BaseRenderer*> rendererTypeLists[16];
    // The owners' instance IDs of both, taken when they were gathered: scripts that run before or
    // during the callbacks may destroy a listed renderer, which is then looked up by its ID alone.
    dynamic_array<int32_t> willRenderObjectOwners;
    dynamic_array<int32_t> rendererTypeListOwners[16];
    // Set once the per-type callbacks ran for these results (before node preparation).
    bool rendererTypeCallbacksDone = false;
    // Read after the light combine fence.
    ActiveLights activeLights;
    // The reflection probes this camera sees, in probe order.
    dynamic_array<CameraReflectionProbe> visibleReflectionProbes;
    // One per gathered local light: it casts full-strength shadows.
    dynamic_array<uint8_t> perLightShadowFlags;
    dynamic_array<ShadowedLight> shadowedLights;
    // Filled by the camera when lights are culled; freed with the results.
    ShadowCullData* shadowCullData = nullptr;
    // The identity over the visible lights.
    dynamic_array<int32_t> lightIndexMap;
    // Built by GetOrCreateSharedData; holds one reference.
    CullResultsSharedData* sharedData = nullptr;
};

// The results' shared data, built on the first call (main thread, after the nodes are prepared):
// waits for the light combine, copies the visible lights and probes and, when lights or probes were
// culled, schedules the per-object light or probe lists over the prepared nodes.
CullResultsSharedData& GetOrCreateSharedData(CullResults& results);

// The first half of CullRendererScene: locks the scene and the camera's list, lays out the renderer
// lists and starts the static occlusion cull (into the occlusion fence), so that what is culled
// before the renderers (the culling groups) can use the output's occlusion visibility.
void BeginRendererSceneCull(CullResults& results, const CullingParameters& parameters, RendererScene& scene,
    IntermediateRenderers* cameraIntermediate = nullptr);
// Culls the renderer scene (its renderers and its intermediate renderers, and the camera's
// intermediate renderers when given) with `parameters` into `results`, tells the scene which
// renderers are visible and selects those to notify before rendering; begins the cull first unless
// BeginRendererSceneCull did. Results are culled once; the scene and the camera's list stay locked
// while the results live.
void CullRendererScene(CullResults& results, const CullingParameters& parameters, RendererScene& scene,
    IntermediateRenderers* cameraIntermediate = nullptr);
// Schedules, after scene culling, the jobs that list the visible renderers whose game object listens
// to "OnWillRenderObject" and, per renderer type with culling callbacks, its visible renderers, in
// visible order, into the gather fence.
void GatherRenderersForCallbacks(CullResults& results);
// The same, waited for.
void SelectWillRenderObjects(CullResults& results);
// Sends "OnWillRenderObject" and calls the per-type callbacks with the scene locked, so that
// handlers that enable or disable renderers only queue scene changes. Callbacks that already ran
// for these results do not run again.
void NotifyWillRenderObject(CullResults& results, Camera* camera);
// The per-type callbacks alone (they make the geometry the node producers then hand on), once.
void InvokeRendererTypeCallbacks(CullResults& results, Camera* camera);

// Scene culling: which renderers of each renderer list one camera can see. Each list is split into
// chunks that its jobs claim in turn; every chunk writes its survivors at its own start and a
// combine step compacts them, so the visible indices come out ascending whatever the number of jobs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

struct SceneNode;
struct OcclusionData;
struct OcclusionVisibility;

enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    // Per layer: the offset of a plane with the far plane's normal.
    kLayerCullPlanar = 1,
    // Per layer: the largest distance from the camera; 0 never culls.
    kLayerCullSpherical = 2,
};

struct CullingParameters
{
    static constexpr int kMaxPlanes = 10;
    static constexpr int kFarPlane = 5;

    // Inward planes: a point is inside when Dot(normal, p) + distance >= 0. Cameras give left,
    // right, bottom, top, near, far.
    Plane cullingPlanes[kMaxPlanes];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    uint64_t sceneCullingMask = uint64_t(1) << 63;
    float layerCullDistances[32] = {};
    int32_t layerCullMode = kLayerCullNone;
    Matrix4x4f worldToClipMatrix;
    Vector3f position;
};

// Copies the planes (at most kMaxPlanes) and masks; layer distance culling off.
void SetupCullingParameters(CullingParameters& parameters, const Plane* planes, int planeCount, uint32_t cullingMask,
    uint64_t sceneMask);

// One renderer list: parallel arrays of world bounds and scene nodes.
struct RendererCullData
{
    const AABB* bounds;
    const SceneNode* nodes;
    size_t count;
};

// Per LOD-group manager: one byte per LOD group with the levels active this frame, and its fade.
struct LODDataRecord
{
    const uint8_t* activeMasks;
    const float* fades;
};

// Indices into one renderer list; never grows past its capacity.
struct IndexList
{
    int32_t* indices = nullptr;
    int32_t size = 0;
    int32_t capacity = 0;
};

struct CullingOutput
{
    IndexList* visible = nullptr;
    int32_t count = 0;
    // Set only with precomputed occlusion data: list 0 (the static renderers) then comes from the
    // occlusion system's static cull into the visibility record. The other lists keep their planes,
    // and their survivors must also pass the system's box test (in list 1, the dynamic renderers,
    // only those marked as dynamic occludees).
    bool useOcclusion = false;
    OcclusionVisibility* occlusionVisibility = nullptr;
};

// Called at the end of every culling job with the list, its bounds and the job's survivors; it may
// drop indices by shrinking `size` (keeping the rest in order).
typedef void (
    *CustomCullCallback)(const SceneNode* nodes, const AABB* bounds, int32_t* indices, int32_t& size, void* userData);

struct SceneCullingParameters : CullingParameters
{
    const RendererCullData* renderers = nullptr;
    int32_t rendererListCount = 0;
    const LODDataRecord* lodData = nullptr;
    // What the camera's cull request asks for beyond the visible lists.
    bool cullLights = false;
    bool cullReflectionProbes = false;
    bool stereo = false;
    // Create shadow records for the shadow-casting visible lights.
    bool setupShadows = false;
    // Shadow-caster culling also computes each light's caster bounds.
    bool computeCasterBounds = false;
    // The scene has lightmaps: casters with lightmaps may be left to them.
    bool lightmapped = false;
    int32_t renderingPath = 0;
    // The scene's precomputed occlusion data and the occlusion system's buffer for it; null when none.
    const OcclusionData* occlusionData = nullptr;
    const void* occlusionQueryData = nullptr;
    CustomCullCallback customCull = nullptr;
    void* customCullUserData = nullptr;
};

void AllocateIndexList(IndexList& list, int32_t capacity);
void FreeIndexList(IndexList& list);
// One list per renderer list, capacity its count.
void AllocateIndexLists(const RendererCullData* renderers, int32_t count, CullingOutput& output);
void FreeIndexLists(CullingOutput& output);

// Shadows-only, layer mask, empty slot, pending removal and LOD level; no bounds test.
bool IsNodeVisible(const SceneNode& node, const CullingParameters& parameters, const LODDataRecord* lodData);
bool IsAABBVisibleToPlanes(const AABB& bounds, const Plane* planes, int planeCount);
bool IsLayerDistanceVisible(const AABB& bounds, int32_t layer, const CullingParameters& parameters);

// What per-renderer-type culling callbacks are told about the view: a camera's, or a light's shadow view.
struct CullingCallbackViewInfo
{
    // The camera's type value; 1 for a light's shadow view.
    int32_t viewKind = 1;
    Matrix4x4f worldToView = Matrix4x4f::identity;
    Matrix4x4f viewToWorld = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    Quaternionf rotation = Quaternionf::identity;
    Vector3f position;
    float fieldOfView = 0.0f;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    bool orthographic = false;
    bool shadowView = false;
};

// What the shadow-caster tests check beyond the node's own state.
struct ShadowCasterFilter
{
    uint32_t layerMask = ~0u;
    // Rejects renderers that have a lightmap.
    bool excludeLightmapped = false;
    // Per layer; 0 sets no limit. Null: no layer distances.
    const float* layerCullDistances = nullptr;
    bool spherical = false;
    Vector3f position;
    // Planar distances: a plane with this normal and the layer's distance plus farPlaneOffset.
    Vector3f farPlaneNormal;
    float farPlaneOffset = 0.0f;
};

// Shadows-off mode, lightmapped exclusion, layer mask, then the layer distance.
bool IsShadowCasterNodeVisible(const SceneNode& node, const AABB& bounds, const ShadowCasterFilter& filter);
// Each keeps, in order, the indices that pass and returns their count.
int32_t FilterShadowCasterNodes(const RendererCullData& list, const ShadowCasterFilter& filter, int32_t* indices,
    int32_t count);
// Node state (a renderer, not pending removal, the culling mask's layer, LOD level; shadows-only nodes
// stay) and layer distance of `parameters`, no planes (for nodes occlusion already selected).
int32_t CullShadowCasterNodes(const RendererCullData& list, const CullingParameters& parameters,
    const LODDataRecord* lodData, int32_t* indices, int32_t count);
// Bounds that come within the sphere.
int32_t CullShadowCastersBySphere(const RendererCullData& list, const Vector3f& center, float radius, int32_t* indices,
    int32_t count);
// Up to six planes, against the world bounds and then the renderer's local bounds as an oriented box.
int32_t CullShadowCastersByPlanes(const RendererCullData& list, const Plane* planes, int planeCount, int32_t* indices,
    int32_t count);
// The caster test of one range: empty, removed and LOD-hidden nodes, shadows-off mode, lightmapped
// exclusion, the culling mask and planes of `parameters`, then the filter's layer distances;
// survivors ascending into out.
int32_t CullShadowCasterRange(const CullingParameters& parameters, const LODDataRecord* lodData,
    const ShadowCasterFilter& filter, const RendererCullData& list, int64_t start, int64_t end, int32_t* out);

// With occlusion data: the output gets the occlusion system's visibility record of this cull
// (without the system none, and occlusion is off). Released with ReleaseOcclusionOutput.
void PrepareOcclusionOutput(CullingOutput& output, const OcclusionData* data);
void ReleaseOcclusionOutput(CullingOutput& output);
// Schedules the occlusion system's static cull of list 0 for the parameters' view into the output's
// visibility record, into `fence` (done before it returns without a job queue). Scene culling then
// takes list 0 from the record, after `fence`.
void CullOcclusionStatic(JobFence& fence, const SceneCullingParameters& parameters, CullingOutput& output);

// Schedules the culling jobs of every non-empty list after `dependency`; `fence` completes when all
// lists are written. Without a job queue the lists are culled before it returns.
void CullScene(JobFence& fence, const JobFence& dependency, const SceneCullingParameters& parameters,
    CullingOutput& output);

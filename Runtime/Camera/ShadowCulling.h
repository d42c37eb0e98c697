// Shadow-caster culling: the per-camera shadow culling data, the planes of the region in which a
// caster can throw a shadow into the view, the per-light caster culling jobs, the split of casters
// among cascades and cube faces, and the shadow fade values.
#pragma once

#include <cstdint>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Shader;
struct ActiveLight;
struct BatchRendererCullingOutput;
struct CullResults;
struct OcclusionShadowCuller;
struct SharedLightData;

constexpr int kMaxShadowCasterPlanes = 10;
constexpr int kMaxShadowSplits = 6;

struct ShadowCullData
{
    // Camera-to-world, clip-to-world, world-to-view and world-to-clip (view-projection).
    Matrix4x4f cameraMatrices[4];
    Matrix4x4f stereoEyeMatrices[2];
    Matrix4x4f cameraProjection = Matrix4x4f::identity;
    // The inverse of the camera's view-projection with its far plane at the shadow distance.
    Matrix4x4f shadowRangeClipToWorld = Matrix4x4f::identity;
    Matrix4x4f cullingMatrix = Matrix4x4f::identity;
    uint32_t cullingMask = ~0u;
    Vector3f cameraPosition;
    Vector3f cameraVectors[3];
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    bool stereo = false;
    bool orthographic = false;
    float orthographicSize = 0.0f;
    int32_t lodPixelHeight = 0;
    float farPlaneOffset = 0.0f;
    // The camera's culling planes: left, right, bottom, top, near, far (inward).
    Plane frustumPlanesA[6];
    // The camera's frustum planes, same order; caster culling planes start from these.
    Plane frustumPlanesB[6];
    Vector3f cullingSphereCenter;
    float cullingSphereRadius = 0.0f;
    float cullingSphereRadiusSqr = 0.0f;
    bool useCullingSphere = false;
    float shadowDistance = 0.0f;
    float projectionNear = 0.3f;
    float projectionFar = 1000.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
    float shadowFar = 0.0f;
    int32_t cameraValue = 0;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    // Caster culling planes per cascade or cube face; a light's own planes live in its record.
    int32_t splitPlaneCounts[kMaxShadowSplits] = {};
    Plane splitPlanes[kMaxShadowSplits][16];
    // Set: every local light's screen rectangle is the whole view.
    bool cameraFlag = false;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    const SceneCullingParameters* sceneCullParameters = nullptr;
};

struct ShadowedLight
{
    int32_t visibleLightIndex = -1;
    MinMaxAABB casterBounds;
    // One caster list per renderer list (a culling output of the record's own).
    CullingOutput* casterIndexLists = nullptr;
    // The batch renderer groups' culling for the light's caster planes (one reference), made when its
    // shadow map is prepared; null without groups.
    BatchRendererCullingOutput* batchRendererGroupContext = nullptr;
    JobFence fence;
    CullingParameters cullingParameters;
    // The occlusion system's shadow culler of the light (with occlusion in use; released with the
    // results): written by its job before the caster jobs run.
    OcclusionShadowCuller* occlusionShadowCuller = nullptr;
    // The light's own caster culling planes (split 0): written by its preparation and, for a spot
    // light, by its culling jobs; read once the fence is done.
    int32_t splitPlaneCount = 0;
    Plane splitPlanes[kMaxShadowCasterPlanes];
};

// One directional cascade as the shadow map set-up fits it.
struct ShadowCascadeInfo
{
    bool valid = false;
    Vector3f sphereCenter;
    float sphereRadius = -1e9f;
    float splitNear = 0.0f;
    float splitFar = 0.0f;
};

// Adds an empty record (empty caster bounds, no lists, no fence).
ShadowedLight& AppendShadowedLight(dynamic_array<ShadowedLight>& shadowedLights);
// For each light of the range, in order: a record when it is on screen, its shadows are visible and
// it casts shadows; the light's shadow record index is set, or -1.
void AddShadowedLightsForVisibleLights(ActiveLight* lights, int32_t first, int32_t count,
    dynamic_array<ShadowedLight>& shadowedLights);

// Fills the data from the camera; `shadowProjection` 1 (stable fit) adds the culling sphere.
void SetupShadowCullData(Camera& camera, Shader* replacementShader, int32_t replacementTag,
    const SceneCullingParameters* sceneCullParameters, int32_t shadowProjection, ShadowCullData& out,
    float shadowDistance);

// The planes (at most 10) of the camera region, extruded towards the light, in which a caster can
// shadow what is seen. `lightVector` is the direction of a directional light (type 1), else the
// position. Planes whose skip byte is set are not output; returns the count.
int CalculateShadowCasterCullingPlanes(bool orthographic, const Plane planes[6], const Matrix4x4f& clipToWorld,
    const Vector3f& cameraPosition, int32_t lightType, const Vector3f& lightVector, Plane* out, const uint8_t skip[6],
    float nearFraction, float farFraction);

// Schedules the caster culling jobs of records [first, first + count) after the scene culling fence.
void CullShadowCasters(int32_t first, int32_t count, CullResults& results);
// The same for the first `count` records; with occlusion in use, after the scene culling a job gathers
// the corners of the nodes the camera sees in the lists after the static one, and one job per light
// makes its shadow culler from them, which then selects the casters. Nothing when shadows are not set
// up or no renderer list has nodes.
void CullShadowCastersWithOcclusion(int32_t count, CullResults& results);

// One split mask per caster (bit k: cascade k). Stores each cascade's caster planes in `cullData`.
// With a job queue and more than 1,024 casters the masks are made in ranges on the workers, and the
// call returns when all are done.
void CullDirectionalCascades(uint8_t* splitMasks, const AABB* casterBounds, int32_t casterCount,
    const ShadowCascadeInfo* cascades, int32_t cascadeCount, const Matrix4x4f& lightMatrix, ShadowCullData& cullData,
    int32_t shadowProjection);
// One split mask per caster (bit f: cube face f); stores each face's planes in `cullData` when given.
void CullPointLightFaces(uint8_t* splitMasks, const AABB* casterBounds, int32_t casterCount,
    const Matrix4x4f projections[6], const Matrix4x4f views[6], ShadowCullData* cullData);
// Split i lists the casters whose mask has bit i; lists are allocated with the caster count.
void BuildSplitCasterLists(IndexList* out, const uint8_t* splitMasks, const int32_t* casterIndices, int32_t casterCount,
    int32_t splitCount);
// `target` becomes the union of itself and the boxes; a null target is left alone.
void MergeBounds(const MinMaxAABB* boxes, int32_t count, MinMaxAABB* target);
// The light's shadow view as culling callbacks see it.
void GetShadowCullingCallbackViewInfo(const SharedLightData& light, CullingCallbackViewInfo& out);
// Groups a light's surviving casters (every renderer list but the last extension list) by renderer
// type and calls the types' culling callbacks with the light's shadow view.
void InvokeShadowCasterCullingCallbacks(const CullingOutput& casters, const ShadowCullData& cullData,
    const SharedLightData& light);

// The culling sphere's forward fraction: `value` for an orthographic camera, else 0.4 * min(1 - fov/180, 1).
float GetShadowCullingSphereOffset(bool orthographic, float fieldOfView, float value);
// (sphere centre, 1 when the sphere is used); the fade distance is its radius, else the shadow distance.
void GetShadowFadeCenterAndType(const ShadowCullData& data, Vector4f& out, float& shadowDistance, float& fadeDistance);
void CalculateLightShadowData(const Camera& camera, Vector4f& out, float strength, float shadowDistance,
    float fadeDistance);
// The shadow data at strength 1 over the data's fade distances (z and w scale and offset a distance
// from the camera into the fade); the fade centre and type go to `centerAndType`.
Vector4f CalculateShadowFadeData(const Camera& camera, const ShadowCullData& data, Vector4f& centerAndType);
// The distance shadow-mask weight at `distance` from the camera: 1 before the fade, 0 past its end.
float ShadowMaskDistanceFade(const Vector4f& fadeData, float distance);

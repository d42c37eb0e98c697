// Per-camera shadow culling data and the shadowed-light records of a cull. Light culling reads the
// camera's part of the data and creates the records of the shadow-casting visible lights.
#pragma once

#include <cstdint>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ShadowCullData
{
    // Camera-to-world, clip-to-world, world-to-view and world-to-clip (view-projection).
    Matrix4x4f cameraMatrices[4];
    Matrix4x4f stereoEyeMatrices[2];
    uint32_t cullingMask = ~0u;
    Vector3f cameraPosition;
    bool stereo = false;
    // The camera's culling planes: left, right, bottom, top, near, far (inward).
    Plane frustumPlanesA[6];
    Vector3f cullingSphereCenter;
    float cullingSphereRadius = 0.0f;
    float cullingSphereRadiusSqr = 0.0f;
    bool useCullingSphere = false;
    float shadowDistance = 0.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    // Set: every local light's screen rectangle is the whole view.
    bool cameraFlag = false;
    const SceneCullingParameters* sceneCullParameters = nullptr;
};

struct ShadowedLight
{
    int32_t visibleLightIndex = -1;
    MinMaxAABB casterBounds;
    CullingOutput* casterIndexLists = nullptr;
    void* batchRendererGroupContext = nullptr;
    JobFence fence;
    CullingParameters cullingParameters;
    void* occlusionShadowCuller = nullptr;
};

struct ActiveLight;

// Adds an empty record (empty caster bounds, no lists, no fence).
ShadowedLight& AppendShadowedLight(dynamic_array<ShadowedLight>& shadowedLights);
// For each light of the range, in order: a record when it is on screen, its shadows are visible and
// it casts shadows; the light's shadow record index is set, or -1.
void AddShadowedLightsForVisibleLights(ActiveLight* lights, int32_t first, int32_t count,
    dynamic_array<ShadowedLight>& shadowedLights);

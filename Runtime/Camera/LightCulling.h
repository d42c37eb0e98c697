// Light culling: which lights can affect what one camera sees. The visible-light list holds the
// directional lights (the main light first), then the on-screen spot, point and area lights, then
// those kept because they are close to the view, each with bounds, per-eye screen rectangles, an
// importance and a fade. Gathering runs on the main thread, sphere tests in jobs, and a combine job
// builds the list.
#pragma once

#include <cstdint>

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Sphere.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

struct CullingParameters;
struct CullResults;
struct IndexList;
struct ShadowCullData;

// Viewport units, 0 to 1.
struct LightScreenRect
{
    float x = 0, y = 0, width = 0, height = 0;
};

struct ActiveLight
{
    // Holds one reference.
    SharedLightData* light = nullptr;
    LightBakingOutput bakingOutput;
    // Into the results' shadowed lights; -1 none.
    int32_t shadowRecordIndex = -1;
    bool shadowsVisible = false;
    bool onScreen = false;
    int32_t bakedShadowState = 0;
    uint32_t cullingMask = 0;
    bool crossesNearPlane = false;
    bool crossesFarPlane = false;
    AABB bounds;
    LightScreenRect screenRects[2];
    bool stereo = false;
    uint8_t sharedByte = 0;
    LightCookieBinding cookieBinding;
    int32_t renderMode = 0;
    int32_t type = 0;
    Sphere boundingSphere;
    Vector3f position;
    float range = 0.0f;
    float importance = 0.0f;
    bool offScreen = false;
    float fade = 1.0f;
};

enum ActiveLightCount
{
    kDirectionalLightCount = 0,
    kOnscreenSpotLightCount,
    kOnscreenPointLightCount,
    kOnscreenAreaLightCount,
    kOffscreenSpotLightCount,
    kOffscreenPointLightCount,
    kOffscreenAreaLightCount,
    kActiveLightCountKinds,
};

struct ActiveLights
{
    ActiveLights();
    ~ActiveLights();
    ActiveLights(const ActiveLights&) = delete;
    ActiveLights& operator=(const ActiveLights&) = delete;
    // Drops the lights' references and zeroes the counts.
    void Clear();

    dynamic_array<ActiveLight> lights;
    bool hasMainLight = false;
    uint64_t counts[kActiveLightCountKinds] = {};
    bool hasShadowedDirectionalLight = false;
    bool hasShadowMaskMixedDirectionalLight = false;
    bool hasShadowMaskMixedLocalLight = false;
};

struct LightCullingContext
{
    LightCullingContext();
    Plane cameraForwardPlane;
    float farDistance = 0.0f;
    bool shadowsEnabled = false;
    uint32_t cullingMask = 0;
    // What light-culling callbacks add, with one count per local type (spot, point, area).
    dynamic_array<ActiveLight> callbackLights;
    int32_t callbackSpotCount = 0;
    int32_t callbackPointCount = 0;
    int32_t callbackAreaCount = 0;
};

// What gathering hands to the culling jobs; every local light holds one reference until the combine.
struct GatheredLights
{
    GatheredLights();
    ~GatheredLights();
    GatheredLights(const GatheredLights&) = delete;
    GatheredLights& operator=(const GatheredLights&) = delete;

    dynamic_array<SharedLightData*> directional;
    dynamic_array<SharedLightData*> local;
    dynamic_array<Sphere> spheres;
    // 1 for a local light that casts full-strength shadows.
    dynamic_array<uint8_t> shadowFlags;
    // Two per local light, one per eye, and a mask of the eyes with a rectangle.
    dynamic_array<LightScreenRect> rects;
    dynamic_array<uint8_t> rectMasks;
};

// What culling keeps of a light that a culling callback adds (a particle light).
struct LightCullScratch
{
    Sphere sphere;
    LightScreenRect rects[2];
    uint8_t rectMask = 0;
};

// The light's bake state: 2 fully baked, 1 mixed in the subtractive mode, 0 otherwise.
int32_t GetBakedShadowState(const SharedLightData& light);
float GetLightImportance(const SharedLightData& light);
bool IsLightRelevant(const SharedLightData& light, uint32_t cullingMask);

// Registered lights in the light manager's order: relevant to the camera's mask and in one of its scenes.
void GatherLights(GatheredLights& out, const ShadowCullData& cullData);
void CalculateLightScreenRects(const ShadowCullData& cullData, const Sphere& sphere, const SharedLightData& light,
    LightScreenRect rects[2], uint8_t& mask);

int32_t FindBrightestDirectionalLight(SharedLightData* const* lights, int32_t count);
// The brightest directional light among the registered lights whose scene is in `sceneMask`.
SharedLightData* FindMainLight(bool checkRelevance, uint64_t sceneMask);
void AddDirectionalLights(SharedLightData* const* lights, int32_t count, ActiveLights& out);
void SetupDirectionalActiveLight(SharedLightData& light, ActiveLight& out);
void SetupLocalActiveLight(const LightCullingContext& context, const ShadowCullData& cullData, SharedLightData& light,
    const Sphere& sphere, const LightScreenRect rects[2], bool stereo, bool onScreen, ActiveLight& out, float fade);

void SetupLightCullingContext(LightCullingContext& context, const ShadowCullData& cullData);
void InvokeLightCullingCallbacks(LightCullingContext& context, CullResults& results);

// Light culling jobs over the local lights, after `dependency`: the indices of the visible lights and,
// with their fades, of those near the view.
void CullLights(JobFence& fence, const JobFence& dependency, const CullingParameters& parameters,
    GatheredLights& lights, IndexList& visible, IndexList& nearLights, float* fades, const ShadowCullData& cullData);

// The combine: builds the results' visible-light list from the culled lists and the callback output.
void BuildActiveLights(CullResults& results, const LightCullingContext& context, GatheredLights& lights,
    const IndexList& visible, const float* fades, const IndexList& nearLights);

// The culling pass's light step, with the results' shadow culling data: gathers, runs the callbacks,
// culls and schedules the combine into the results' light fences. With nothing to cull every count is 0.
void ScheduleLightCulling(CullResults& results);

// For culling callbacks. Whether a pass with this layer mask may take the light: not fully baked, in
// the mask and of intensity 0.001 or more.
bool IsLightEnabledForLayers(const SharedLightData& light, uint32_t layerMask);
// The light's sphere and screen rectangles; visible when the sphere meets the culling planes and a
// rectangle is on screen. Needs the results' shadow culling data (not visible without).
void CullParticleLight(const CullResults& results, const SharedLightData& light, LightCullScratch& scratch,
    bool& visible);
// An on-screen record of a light CullParticleLight found visible, for the callback list; like every
// callback record it holds no reference (the visible list's copy takes one), so the caller must hold one.
void FillActiveLight(const CullResults& results, const LightCullingContext& context, const LightCullScratch& scratch,
    SharedLightData& light, ActiveLight& out);

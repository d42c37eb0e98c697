// Lights registered with the light manager for one test, and a camera's shadow culling data.
#pragma once

#include <vector>

#include "Modules/Occlusion/Public/OcclusionModule.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/Jobs.h"

struct TestLights
{
    std::vector<SharedLightData*> lights;

    ~TestLights()
    {
        for (SharedLightData* light : lights)
        {
            GetLightManager().RemoveLight(light);
            light->Release();
        }
    }

    // Registered lights are gathered in the order they were made.
    SharedLightData& Add(int32_t type, const Vector3f& position, float range, float intensity = 1.0f)
    {
        SharedLightData& light = Make(type, position, range, intensity);
        RegisterAll();
        return light;
    }

    // A light not registered yet: many are made first and registered once by RegisterAll.
    SharedLightData& Make(int32_t type, const Vector3f& position, float range, float intensity = 1.0f)
    {
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->m_Type = type;
        light->m_Range = range;
        light->m_Intensity = intensity;
        light->localToWorld.SetTranslate(position);
        light->Precalc();
        lights.push_back(light);
        return *light;
    }

    // The manager puts each added light first, so they go in newest first.
    void RegisterAll()
    {
        for (SharedLightData* light : lights)
            GetLightManager().RemoveLight(light);
        for (auto it = lights.rbegin(); it != lights.rend(); ++it)
            GetLightManager().AddLight(*it, ~uint64_t(0));
    }
};

// A box x, y in [-10, 10], z in [-10, 10] seen along +z from (0, 0, -10); rectangles cover the view.
inline void SetupBoxCullData(CullResults& results)
{
    const Plane planes[6] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10), Plane(0, -1, 0, 10),
        Plane(0, 0, 1, 10), Plane(0, 0, -1, 10)};
    SetupCullingParameters(results.sceneCullParameters, planes, 6, ~0u, uint64_t(1) << 63);
    ShadowCullData& data = results.GetOrCreateShadowCullData();
    std::copy(planes, planes + 6, data.frustumPlanesA);
    data.cameraPosition = Vector3f(0, 0, -10);
    data.nearClipPlane = 0.3f;
    data.farClipPlane = 20.0f;
    data.shadowDistance = 15.0f;
    data.cameraFlag = true;
    data.sceneCullParameters = &results.sceneCullParameters;
}

// The box view's caster culling data: its planes are the frustum planes too, an orthographic shadow range
// over the box, shadows as far as the shadow distance.
inline void SetupBoxCasterCullData(CullResults& results)
{
    SetupBoxCullData(results);
    ShadowCullData& data = *results.shadowCullData;
    std::copy(data.frustumPlanesA, data.frustumPlanesA + 6, data.frustumPlanesB);
    data.shadowRangeClipToWorld.SetScale(Vector3f(10, 10, 10));
    data.orthographic = true;
    data.shadowFar = data.shadowDistance;
}

inline void CullLightsNow(CullResults& results)
{
    ScheduleLightCulling(results);
    results.SyncAllFences();
}

// Culls as a camera does with occlusion data: the occlusion module's static cull of list 0, the scene
// culling after it, then the lights and their casters. The results keep the visibility record.
inline void CullWithOcclusionNow(CullResults& results, int32_t dataID, const void* queryData)
{
    SceneCullingParameters& parameters = results.sceneCullParameters;
    parameters.occlusionData = GetOcclusionModule().FindData(dataID);
    parameters.occlusionQueryData = queryData;
    AllocateIndexLists(parameters.renderers, parameters.rendererListCount, results.output);
    results.output.useOcclusion = true;
    PrepareOcclusionOutput(results.output, parameters.occlusionData);
    CullOcclusionStatic(results.occlusionFence, parameters, results.output);
    CullScene(results.sceneCullingFence, results.occlusionFence, parameters, results.output);
    // As a camera culls: light-culling callbacks (the particle lights') read the visible lists, so they
    // wait for the scene culling.
    if (GlobalCallbacks::Get().lightCulling.GetCount() > 0)
        SyncFence(results.sceneCullingFence);
    CullLightsNow(results);
}

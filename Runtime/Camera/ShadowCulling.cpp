#include "Runtime/Camera/ShadowCulling.h"

#include "Runtime/Camera/LightCulling.h"

ShadowedLight& AppendShadowedLight(dynamic_array<ShadowedLight>& shadowedLights)
{
    return shadowedLights.emplace_back();
}

void AddShadowedLightsForVisibleLights(ActiveLight* lights, int32_t first, int32_t count,
    dynamic_array<ShadowedLight>& shadowedLights)
{
    for (int32_t i = first; i < first + count; ++i)
    {
        ActiveLight& light = lights[i];
        if (light.onScreen && light.shadowsVisible && light.light != nullptr && light.light->m_Shadows.m_Type != 0)
        {
            light.shadowRecordIndex = int32_t(shadowedLights.size());
            AppendShadowedLight(shadowedLights).visibleLightIndex = i;
        }
        else
        {
            light.shadowRecordIndex = -1;
        }
    }
}

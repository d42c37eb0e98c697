#include "Runtime/Camera/RenderLoops/ForwardShadows.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // The union of the list's shadow receivers.
    MinMaxAABB ForwardReceiverBounds(const RenderLoopContext& loop, const dynamic_array<RenderObjectData>& objects)
    {
        MinMaxAABB box;
        for (const RenderObjectData& object : objects)
        {
            const RenderNode& node = loop.renderNodes[object.nodeIndex];
            if ((node.rendererFlags & BaseRenderer::kReceiveShadowsBit) != 0)
                box.Encapsulate(MinMaxAABB(node.worldAABB));
        }
        return box;
    }

    PersistentShadowMapEntry EntryFromHeader(const ShadowMapJobHeader& header, RenderTexture* map)
    {
        PersistentShadowMapEntry entry;
        entry.shadowMap = map;
        for (int i = 0; i < 4; ++i)
        {
            entry.worldToShadow[i] = header.cascades[i].worldToShadow;
            entry.cascadeSpheres[i] = header.cascadeSpheres[i];
        }
        for (int i = 0; i < 5; ++i)
            entry.splitDistances[i] = header.splitDistances[i];
        entry.cascadeCount = header.atlas.cascadeCount;
        return entry;
    }

    // The light's map of this render: stored already, or prepared and rendered now; null for none.
    const PersistentShadowMapEntry* ShadowMapForLight(RenderLoopContext& loop, PersistentShadowMaps& maps,
        const ActiveLight& light, const MinMaxAABB& receivers, ShaderPassContext& context)
    {
        const int32_t key = light.light->instanceID;
        if (const PersistentShadowMapEntry* cached = PersistentShadowMaps::Find(maps, key))
            return cached;
        MinMaxAABB grown = receivers;
        grown.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        grown.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
        ShadowMapJobHeader* header = PrepareShadowMap(*loop.cullResults, light, grown);
        if (header == nullptr)
            return nullptr;
        RenderTexture* map = RenderShadowMap(*header, context, 32);
        if (map != nullptr)
            PersistentShadowMaps::Store(maps, EntryFromHeader(*header, map), key);
        header->Release();
        return map != nullptr ? PersistentShadowMaps::Find(maps, key) : nullptr;
    }

    void SetReceiverValues(RenderLoopContext& loop, const ActiveLight& light, const PersistentShadowMapEntry& entry,
        ShaderPassContext& context)
    {
        BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        builtins.SetMatrixParam(kShadowMatWorldToShadow0, entry.worldToShadow[0]);
        SetCascadedShadowBuiltins(entry.worldToShadow, entry.cascadeCount, entry.splitDistances, entry.cascadeSpheres,
            context.keywords);
        entry.shadowMap->SetAsTextureProperty(FastPropertyName("_ShadowMapTexture").index, context);
        Vector4f fade;
        float shadowDistance = 0.0f, fadeDistance = 0.0f;
        GetShadowFadeCenterAndType(*loop.cullResults->shadowCullData, fade, shadowDistance, fadeDistance);
        builtins.SetVectorParam(kShadowVecShadowFadeCenterAndType, fade);
        Vector4f data;
        CalculateLightShadowData(*loop.camera, data, light.light->m_Shadows.m_Strength, shadowDistance, fadeDistance);
        builtins.SetVectorParam(kShadowVecLightShadowData, data);
    }

    void RestoreCameraTarget(RenderLoopContext& loop, RenderTexture* previousTarget)
    {
        RenderTexture::SetActive(previousTarget);
        loop.camera->SetupCameraForRender(loop.camera->BuildCameraRenderParameters(), kCameraRenderSetViewport);
    }

    // The tier collects directional shadows in screen space once the camera has its depth texture.
    bool UsesScreenSpaceShadows(const Camera& camera)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        return settings != nullptr && settings->GetTierSettings(0).useCascadedShadowMaps &&
            camera.GetCameraTexture(kCameraTextureDepth) != nullptr;
    }

    // The mask the receivers sample in place of the map; the map is handed over to the collection.
    RenderTexture* CollectScreenSpaceShadows(RenderLoopContext& loop, PersistentShadowMaps& maps,
        const ActiveLight& light, const PersistentShadowMapEntry& entry, const ForwardShadowState& state,
        ShaderPassContext& context)
    {
        RenderTexture* map = entry.shadowMap;
        if (!loop.camera->IsStereoEnabled())
            PersistentShadowMaps::Forget(maps, light.light->instanceID);
        RenderTexture* mask = RenderScreenSpaceShadows(*loop.camera, *light.light, map, state.shadowType,
            state.shadowProjection, context, 0);
        if (mask != nullptr)
            mask->SetAsTextureProperty(FastPropertyName("_ShadowMapTexture").index, context);
        return mask;
    }
}

ForwardShadowState RenderForwardShadows(RenderLoopContext& loop, const dynamic_array<RenderObjectData>& objects,
    ShaderPassContext& context)
{
    ForwardShadowState state;
    DisableShadowKeywords(context.keywords);
    CullResults* cull = loop.cullResults;
    PersistentShadowMaps* maps = static_cast<PersistentShadowMaps*>(loop.persistentShadowMaps);
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (cull == nullptr || maps == nullptr || loop.camera == nullptr || cull->shadowCullData == nullptr ||
        quality == nullptr || quality->GetCurrent().shadows == 0 || !AreShadowsPossible(true))
        return state;
    const MinMaxAABB receivers = ForwardReceiverBounds(loop, objects);
    if (!receivers.IsValid())
        return state;
    RenderTexture* previousTarget = RenderTexture::GetActiveFromDevice(0);
    const ActiveLight* main = nullptr;
    const PersistentShadowMapEntry* mainEntry = nullptr;
    bool rendered = false;
    for (const ActiveLight& light : cull->activeLights.lights)
    {
        if (light.light == nullptr || light.shadowRecordIndex < 0 || light.light->m_Shadows.m_Type == 0)
            continue;
        const bool cached = PersistentShadowMaps::Find(*maps, light.light->instanceID) != nullptr;
        const PersistentShadowMapEntry* entry = ShadowMapForLight(loop, *maps, light, receivers, context);
        rendered = rendered || (!cached && entry != nullptr);
        // The main light is the first directional one with a map.
        if (entry != nullptr && main == nullptr && light.light->m_Type == kLightDirectional)
        {
            main = &light;
            mainEntry = entry;
        }
    }
    if (rendered)
        RestoreCameraTarget(loop, previousTarget);
    if (main == nullptr)
        return state;
    SetReceiverValues(loop, *main, *mainEntry, context);
    state.shadowedLight = main->light;
    state.lightType = main->light->m_Type;
    state.shadowType = main->light->m_Shadows.m_Type;
    state.shadowProjection = quality->GetCurrent().shadowProjection;
    state.softShadows = AreSoftShadowsPossible(quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance);
    if (UsesScreenSpaceShadows(*loop.camera))
    {
        state.screenSpaceMask = CollectScreenSpaceShadows(loop, *maps, *main, *mainEntry, state, context);
        RestoreCameraTarget(loop, previousTarget);
        if (state.screenSpaceMask == nullptr)
        {
            DisableShadowKeywords(context.keywords);
            state.shadowedLight = nullptr;
        }
    }
    return state;
}

void ReleaseForwardShadows(ForwardShadowState& state)
{
    if (state.screenSpaceMask != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(state.screenSpaceMask);
    state.screenSpaceMask = nullptr;
}

void SetForwardReceiverShadowKeywords(const ForwardShadowState& state, const SharedLightData* mainLight,
    bool receivesShadows, ShaderKeywordSet& keywords)
{
    const bool singleCascade = keywords.IsEnabled(kKeywordShadowsSingleCascade);
    DisableShadowKeywords(keywords);
    if (singleCascade)
        keywords.Enable(kKeywordShadowsSingleCascade);
    if (state.shadowedLight == nullptr || mainLight != state.shadowedLight || !receivesShadows)
        return;
    SetShadowKeywords(keywords, state.lightType, state.shadowType, state.shadowProjection,
        state.screenSpaceMask != nullptr, state.softShadows);
}

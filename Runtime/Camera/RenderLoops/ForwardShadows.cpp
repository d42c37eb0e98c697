/*
 * Finds the shadow-casting lights that reach visible receivers, gets a shadow map for them, and
 * sets the shader values and keywords through which draws sample those maps. RenderForwardShadows
 * does the gathering and rendering once and returns a ForwardShadowState, whose light entries keep
 * the map, matrices, cascades and fade data. The base and additional-light setup functions then
 * switch the device values and the context's keywords from light to light while objects are drawn,
 * and RestoreForwardMainShadows brings back the main light's. Where shadows are collected in
 * screen space, a directional light's entry samples a mask in place of its map. The state holds
 * those masks until ReleaseForwardShadows, so that call comes after the last draw.
 */
#include "Runtime/Camera/RenderLoops/ForwardShadows.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightUtil.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/RenderLoops/RenderLoopObjects.h"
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
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // Accepts null, so a block's main light can be passed without a test of its own. A negative
    // record index rules the light out even when its shadow type is set.
    bool CastsShadows(const ActiveLight* light)
    {
        return light != nullptr && light->light != nullptr && light->shadowRecordIndex >= 0 &&
            light->light->m_Shadows.m_Type != 0;
    }

    // Whether the object's subshader has an additional-light pass that draws shadows.
    bool DrawsAdditionalLightShadows(const RenderObjectData& object)
    {
        // An object without a shader, or with a subshader index outside the shader's range, counts
        // as drawing none, so it grows no bounds for additional lights.
        const ShaderLabShader* lab = object.shader != nullptr ? object.shader->GetShaderLabShader() : nullptr;
        return lab != nullptr && object.subShaderIndex >= 0 && object.subShaderIndex < lab->GetSubShaderCount() &&
            lab->GetSubShader(object.subShaderIndex).forwardAddShadows;
    }

    // Each receiver grows the bounds of its main light and, with local-light shadows, of its
    // additional per-pixel lights other than area lights when its subshader shadows them. The first
    // shadowed main light seen is the loop's main shadowed light.
    void CollectShadowedLights(const RenderLoopContext& loop, const dynamic_array<RenderObjectData>& objects,
        const dynamic_array<int32_t>& lightOffsets, const dynamic_array<ForwardLightBlock>& lightBlocks,
        float shadowDistance, dynamic_array<ForwardShadowedLight>& lights, const ActiveLight*& firstMain)
    {
        firstMain = nullptr;
        const BuildSettings* build = GetBuildSettings();
        // Missing build settings count as local-light shadows being available.
        const bool localShadows = build == nullptr || build->hasLocalLightShadows;
        // The offsets run parallel to the objects; the loop ends at the shorter of the two arrays.
        for (size_t i = 0; i < objects.size() && i < lightOffsets.size(); ++i)
        {
            const RenderNode& node = loop.renderNodes[objects[i].nodeIndex];
            // The offset has to be tested before it is cast below: -1 as size_t would index far
            // outside the light blocks.
            if (lightOffsets[i] < 0 || (node.rendererFlags & BaseRenderer::kReceiveShadowsBit) == 0 ||
                !IsShadowReceiverVisible(loop, node.worldAABB))
                continue;
            const ForwardLightBlock& block = lightBlocks[size_t(lightOffsets[i])];
            // For node kind 1 the custom data is read as an AABB and used in place of the world
            // bounds. The visibility test above still goes by the world bounds.
            const AABB& bounds = node.nodeKind == 1 && node.customData != nullptr
                ? *static_cast<const AABB*>(node.customData)
                : node.worldAABB;
            if (CastsShadows(block.mainLight))
            {
                // Set before the distance test in AddShadowReceiverBounds, which may still turn
                // the light away. In that case no entry matches firstMain later and the main index
                // stays negative.
                if (firstMain == nullptr)
                    firstMain = block.mainLight;
                AddShadowReceiverBounds(bounds, *block.mainLight, loop.viewMatrix, lights, shadowDistance);
            }
            if (!localShadows || !DrawsAdditionalLightShadows(objects[i]))
                continue;
            for (int32_t k = 0; k < block.pixelLightCount; ++k)
            {
                const ActiveLight* light = block.pixelLights[k];
                // The main light may also stand among the pixel lights; this object's bounds were
                // already added for it above.
                if (!CastsShadows(light) || light == block.mainLight || light->light->m_Type == kLightRectangle ||
                    light->light->m_Type == kLightDisc)
                    continue;
                AddShadowReceiverBounds(bounds, *light, loop.viewMatrix, lights, shadowDistance);
            }
        }
    }

    // The light's map of this render: stored already, or prepared and rendered now; null for none.
    const PersistentShadowMapEntry* ShadowMapForLight(RenderLoopContext& loop, PersistentShadowMaps& maps,
        const ActiveLight& light, const MinMaxAABB& receivers, ShaderPassContext& context)
    {
        // The light's instance ID is the key for finding, storing and forgetting its map, so they
        // must all keep using the same one.
        const int32_t key = light.light->instanceID;
        if (const PersistentShadowMapEntry* cached = PersistentShadowMaps::Find(maps, key))
            return cached;
        // A margin of 0.01 on each side gives flat receivers some thickness: a ground plane at y =
        // 0 becomes a box from -0.01 to 0.01.
        MinMaxAABB grown = receivers;
        grown.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        grown.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
        ShadowMapJobHeader* header = PrepareShadowMap(*loop.cullResults, light, grown);
        if (header == nullptr)
            return nullptr;
        RenderTexture* map = RenderShadowMap(*header, context, 32);
        if (map != nullptr)
            PersistentShadowMaps::Store(maps, MakePersistentShadowMapEntry(*header, map), key);
        // Released whether or not a map was rendered, and after the stored entry has been built
        // from the header.
        header->Release();
        // Looked up again so that the caller gets the stored entry, not the temporary one passed
        // to Store.
        return map != nullptr ? PersistentShadowMaps::Find(maps, key) : nullptr;
    }

    // A directional light's cascade values.
    void SetLightCascades(const ForwardShadowedLight& light, ShaderKeywordSet& keywords)
    {
        // The keywords are passed along because the cascade setup also decides the single-cascade
        // keyword, which RenderForwardShadows reads back for the main light.
        const PersistentShadowMapEntry& cascades = light.cascades;
        SetCascadedShadowBuiltins(cascades.worldToShadow, cascades.cascadeCount, cascades.splitDistances,
            cascades.cascadeSpheres, keywords);
    }

    // The light's values with its own cascades, sampling `texture` (its map or its mask).
    void SetReceiverValues(const ForwardShadowedLight& light, RenderTexture& texture,
        BuiltinShaderParamValues& builtins, ShaderPassContext& context)
    {
        // Cascades are set here for whichever type the light has, while SetupForwardAddShadows
        // sets them for directional lights only. The matrix written afterwards is the first
        // cascade's own, so the two calls agree.
        SetLightCascades(light, context.keywords);
        SetLightShadowParams(*light.light->light, texture, light.worldToShadow, light.shadowData, builtins, context);
    }

    // Rendering a shadow map or a mask leaves a different target and view set up, so the camera's
    // target, matrices and viewport are put back before objects are drawn. The target must have
    // been read before the first map was rendered.
    void RestoreCameraTarget(RenderLoopContext& loop, RenderTexture* previousTarget)
    {
        RenderTexture::SetActive(previousTarget, 0, -1, RenderLoopDepthSlice(GetGfxDevice()));
        loop.camera->SetupCameraForRender(loop.camera->BuildCameraRenderParameters(), kCameraRenderSetViewport);
    }

    // The tier collects directional shadows in screen space once the camera has its depth texture.
    // With the collection's shader slot off the camera draws no depth texture, yet the collection
    // still runs: it refuses the map with its warning and the light goes unshadowed.
    bool UsesScreenSpaceShadows(const Camera& camera)
    {
        // Without graphics settings the receivers sample the shadow map directly.
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr || !settings->GetActiveTierSettings().useCascadedShadowMaps)
            return false;
        return camera.GetCameraTexture(kCameraTextureDepth) != nullptr ||
            settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode == 0;
    }

    // The mask the receivers sample in place of the map; the map is handed over to the collection.
    // The device stays in its single-pass stereo mode: the collection draws each eye from that eye's
    // own view through the mode's keyword, where leaving the mode would collect both with one view.
    RenderTexture* CollectScreenSpaceShadows(RenderLoopContext& loop, PersistentShadowMaps& maps,
        const ForwardShadowedLight& light, const ForwardShadowState& state, ShaderPassContext& context)
    {
        RenderLoopMarkers::forwardOpaqueCollectShadows.Begin();
        // Outside stereo the stored entry is dropped, so a later lookup of this light misses and
        // renders its map anew. In stereo the entry stays and can be collected again.
        if (!loop.camera->IsStereoEnabled())
            PersistentShadowMaps::Forget(maps, light.light->light->instanceID);
        RenderTexture* mask = RenderScreenSpaceShadows(*loop.camera, *light.light->light, light.shadowMap,
            light.light->light->m_Shadows.m_Type, state.shadowProjection, context, 0);
        // Bound under the same name as the shadow map, so the receivers' shaders read the mask
        // from the slot where they would read the map.
        if (mask != nullptr)
            mask->SetAsTextureProperty(FastPropertyName("_ShadowMapTexture").index, context);
        RenderLoopMarkers::forwardOpaqueCollectShadows.End();
        return mask;
    }

    // A directional light's map is collected, unless it was kept from earlier in this render outside
    // stereo; the entry then samples (and owns) the mask, or nothing when the collection failed. With
    // `ownValues` the light's values and cascades are set for the collection first.
    bool CollectIfDirectional(RenderLoopContext& loop, PersistentShadowMaps& maps, ForwardShadowedLight& light,
        const ForwardShadowState& state, bool ownValues, ShaderPassContext& context)
    {
        // False means that nothing was attempted and the entry still samples its map, if it has
        // one.
        if (light.shadowMap == nullptr || light.light->light->m_Type != kLightDirectional ||
            (light.cached && !loop.camera->IsStereoEnabled()))
            return false;
        // The main light passes false because RenderForwardShadows has set its values just before;
        // another light must replace them or it would be collected with the main light's matrices.
        if (ownValues)
            SetReceiverValues(light, *light.shadowMap, GetGfxDevice().GetBuiltinParamValues(), context);
        light.screenSpaceMask = CollectScreenSpaceShadows(loop, maps, light, state, context);
        light.shadowMap = light.screenSpaceMask;
        // True even when the mask is null: the collection has run, so the camera's target needs
        // restoring. Callers look at screenSpaceMask to learn whether it succeeded.
        return true;
    }

    // Every other directional light gets a mask of its own, collected with its own cascades; the
    // main light's values and keywords are set again afterwards. False when none was collected.
    bool CollectAdditionalScreenSpaceShadows(RenderLoopContext& loop, PersistentShadowMaps& maps,
        ForwardShadowState& state, ShaderPassContext& context)
    {
        // Saved because the collection of another light changes the cascade keywords in the
        // context.
        const ShaderKeywordSet mainKeywords = context.keywords;
        bool collected = false;
        for (size_t i = 0; i < state.lights.size(); ++i)
        {
            // The call stands left of the || so that it runs for each light. With the operands
            // swapped, a mask collected for light 1 would stop light 2 from being collected at
            // all.
            if (int32_t(i) != state.mainIndex)
                collected = CollectIfDirectional(loop, maps, state.lights[i], state, true, context) || collected;
        }
        if (!collected)
            return false;
        context.keywords = mainKeywords;
        const ForwardShadowedLight& main = state.lights[size_t(state.mainIndex)];
        // By now the main entry's map is its mask if one was collected. A main light whose
        // collection failed has no shadowed light in the state, so its values are not set again.
        if (state.shadowedLight != nullptr && main.shadowMap != nullptr)
            SetReceiverValues(main, *main.shadowMap, GetGfxDevice().GetBuiltinParamValues(), context);
        return true;
    }
}

// Grows the light's entry by the receiver, or adds an entry if the light is new and near enough.
// Entries are matched by the address of the active light, which therefore has to stay valid as
// long as the state is used.
void AddShadowReceiverBounds(const AABB& receiver, const ActiveLight& light, const Matrix4x4f& view,
    dynamic_array<ForwardShadowedLight>& lights, float shadowDistance)
{
    const MinMaxAABB box(receiver);
    for (ForwardShadowedLight& entry : lights)
    {
        if (entry.light == &light)
        {
            // A light that already has an entry has passed the distance test, so it is not tested
            // again.
            entry.receivers.Encapsulate(box);
            return;
        }
    }
    const SharedLightData& data = *light.light;
    if (data.m_Type != kLightDirectional)
    {
        const Vector3f p = data.GetPosition();
        // The third row of the view matrix gives the light's view-space z, which is negative in
        // front of the camera, so -viewZ is its depth.
        const float viewZ = view.Get(2, 0) * p.x + view.Get(2, 1) * p.y + view.Get(2, 2) * p.z + view.Get(2, 3);
        const bool area = data.m_Type == kLightRectangle || data.m_Type == kLightDisc;
        // Drops a light whose nearest reach lies past the shadow distance. With a distance of 100
        // and a range of 30, a light at depth 120 reaches back to 90 and stays, while one at depth
        // 140 reaches 110 and is dropped. Lights behind the camera have negative depth and stay.
        // Directional lights skip the test.
        if (-viewZ - (area ? data.boundingRadius : data.m_Range) > shadowDistance)
            return;
    }
    ForwardShadowedLight& entry = lights.emplace_back();
    entry.light = &light;
    entry.receivers = box;
}

// Prepares the shadows of one render loop before its objects are drawn. An early return gives a
// state the setup functions can still use: with no lights, or no main index, they leave receivers
// unshadowed or serve the additional lights alone.
ForwardShadowState RenderForwardShadows(RenderLoopContext& loop, const dynamic_array<RenderObjectData>& objects,
    const dynamic_array<int32_t>& lightOffsets, const dynamic_array<ForwardLightBlock>& lightBlocks,
    ShaderPassContext& context)
{
    ForwardShadowState state;
    // Turned off first, so that the early returns below leave no shadow keyword on from earlier
    // drawing.
    DisableShadowKeywords(context.keywords);
    CullResults* cull = loop.cullResults;
    PersistentShadowMaps* maps = static_cast<PersistentShadowMaps*>(loop.persistentShadowMaps);
    const QualitySettings* quality = GetQualitySettingsPtr();
    // A build without shadows makes no shadowed lights (the enabled-shadows test holds the build's
    // switch): no maps, and the receivers' keywords stay off.
    if (cull == nullptr || maps == nullptr || loop.camera == nullptr || cull->shadowCullData == nullptr ||
        quality == nullptr || quality->GetCurrent().shadows == 0 || !AreShadowsEnabled())
        return state;
    // The fade goes into the device on every shadow step, shadowed lights or not.
    Vector4f fade;
    float shadowDistance = 0.0f, fadeDistance = 0.0f;
    // These distances feed the lights' fade data below; which lights are gathered is limited by
    // the quality level's own shadow distance.
    GetShadowFadeCenterAndType(*cull->shadowCullData, fade, shadowDistance, fadeDistance);
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kShadowVecShadowFadeCenterAndType, fade);
    const ActiveLight* firstMain = nullptr;
    CollectShadowedLights(loop, objects, lightOffsets, lightBlocks, quality->GetCurrent().shadowDistance, state.lights,
        firstMain);
    if (state.lights.empty())
        return state;
    // Read before any map is rendered, since rendering one changes the active target.
    RenderTexture* previousTarget = RenderTexture::GetActiveFromDevice(0);
    GfxDevice& device = GetGfxDevice();
    // Push and pop enclose the map rendering, so a change of stereo state in there does not reach
    // the camera's own drawing. A return added between them would leave the state pushed.
    device.PushStereoState();
    bool rendered = false;
    for (size_t i = 0; i < state.lights.size(); ++i)
    {
        ForwardShadowedLight& light = state.lights[i];
        const int32_t key = light.light->light->instanceID;
        // Asked before ShadowMapForLight, which stores the map it renders; afterwards the lookup
        // would succeed for new maps too. CollectIfDirectional relies on the difference.
        light.cached = PersistentShadowMaps::Find(*maps, key) != nullptr;
        const PersistentShadowMapEntry* entry = ShadowMapForLight(loop, *maps, *light.light, light.receivers, context);
        rendered = rendered || (!light.cached && entry != nullptr);
        // The entry stays in the list with a null map, which is why later code tests shadowMap
        // before sampling.
        if (entry == nullptr)
            continue;
        light.shadowMap = entry->shadowMap;
        light.worldToShadow = entry->worldToShadow[0];
        // Copied by value, so the light keeps its cascades after the stored entry is forgotten.
        light.cascades = *entry;
        CalculateLightShadowData(*loop.camera, light.shadowData, light.light->light->m_Shadows.m_Strength,
            shadowDistance, fadeDistance);
        // Without a map the first main light is dropped, not replaced by another.
        if (light.light == firstMain)
            state.mainIndex = int32_t(i);
    }
    if (rendered)
        RestoreCameraTarget(loop, previousTarget);
    device.PopStereoState();
    const BuildSettings* build = GetBuildSettings();
    state.shadowProjection = quality->GetCurrent().shadowProjection;
    state.softShadows = (build == nullptr || (build->hasShadows && build->hasSoftShadows)) &&
        AreSoftShadowsPossible(quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance);
    // The other lights keep their maps for the additional-light passes, but no screen-space
    // collection takes place without a main light.
    if (state.mainIndex < 0)
        return state;
    ForwardShadowedLight& main = state.lights[size_t(state.mainIndex)];
    SetReceiverValues(main, *main.shadowMap, GetGfxDevice().GetBuiltinParamValues(), context);
    // Remembered here because drawing other lights overwrites the keyword;
    // RestoreForwardMainShadows sets it again from this.
    state.mainSingleCascade = context.keywords.IsEnabled(kKeywordShadowsSingleCascade);
    state.shadowedLight = main.light->light;
    state.lightType = main.light->light->m_Type;
    state.shadowType = main.light->light->m_Shadows.m_Type;
    if (!UsesScreenSpaceShadows(*loop.camera))
        return state;
    bool collected = CollectIfDirectional(loop, *maps, main, state, false, context);
    // A failed collection makes the main light unshadowed while mainIndex stays set, so
    // shadowedLight is the field to test. A main light that was not collected also has a null mask
    // but goes on sampling its map.
    if (collected && main.screenSpaceMask == nullptr)
    {
        DisableShadowKeywords(context.keywords);
        state.shadowedLight = nullptr;
    }
    state.screenSpaceMask = main.screenSpaceMask;
    // The call comes first in the || so that it also runs when the main light was collected.
    collected = CollectAdditionalScreenSpaceShadows(loop, *maps, state, context) || collected;
    if (collected)
        RestoreCameraTarget(loop, previousTarget);
    return state;
}

// Sets what a receiver's shader needs to sample one light's map or mask. The values are global to
// the device, so they hold until the next light's are set.
void SetLightShadowParams(const SharedLightData& light, RenderTexture& shadowMap, const Matrix4x4f& worldToShadow,
    const Vector4f& shadowData, BuiltinShaderParamValues& builtins, ShaderPassContext& context)
{
    builtins.SetMatrixParam(kShadowMatWorldToShadow0, worldToShadow);
    shadowMap.SetAsTextureProperty(FastPropertyName("_ShadowMapTexture").index, context);
    if (light.m_Type == kLightPoint)
    {
        const Vector3f p = light.GetPosition();
        // Keeps the reciprocal below finite for a light with zero range.
        const float range = std::max(light.m_Range, 1e-6f);
        builtins.SetVectorParam(kShadowVecLightPositionRange, Vector4f(p.x, p.y, p.z, 1.0f / range));
        const float r = range * 1.01f;
        // The near plane is at least 1% of the range, with that floor capped at 0.1. For range 10
        // and a light near plane of 0.2, r is 10.1 and n is 0.2, so the first two values are about
        // -1.0202 and -0.2040. With them, -x + y / d maps distance d to depth: 0 at n and 1 at r.
        const float n = std::max(light.m_Shadows.m_NearPlane, std::min(range * 0.01f, 0.1f));
        builtins.SetVectorParam(kShadowVecLightProjectionParams,
            Vector4f(r / (n - r), r * n / (n - r), light.m_Shadows.m_Strength, 0.97f));
    }
    builtins.SetVectorParam(kShadowVecLightShadowData, shadowData);
    // Half a texel in texture coordinates, about 0.000488 for a width of 1024. The four offsets
    // below lead from a sample point to the corners of a texel-sized square. The lower limit of 1
    // avoids dividing by zero.
    const float hx = 0.5f / float(std::max(shadowMap.GetWidth(), 1));
    const float hy = 0.5f / float(std::max(shadowMap.GetHeight(), 1));
    const Vector4f offsets[4] = {Vector4f(-hx, -hy, 0, 0), Vector4f(hx, -hy, 0, 0), Vector4f(-hx, hy, 0, 0),
        Vector4f(hx, hy, 0, 0)};
    // Relies on the four offset parameters having consecutive indices.
    for (int i = 0; i < 4; ++i)
        builtins.SetVectorParam(kShadowVecShadowOffsets0 + i, offsets[i]);
}

// Returns true once the device values and keywords are this light's. The main light's are then
// gone until RestoreForwardMainShadows or another setup puts them back.
bool SetupForwardAddShadows(const ForwardShadowState& state, const ActiveLight& light, bool receivesShadows,
    BuiltinShaderParamValues& builtins, ShaderPassContext& context)
{
    const ForwardShadowedLight* entry = nullptr;
    for (const ForwardShadowedLight& candidate : state.lights)
        if (candidate.light == &light)
            entry = &candidate;
    // With no shadowed lights there is nothing to switch, so the keywords stay as
    // RenderForwardShadows left them.
    if (state.lights.empty())
        return false;
    // The main light's keywords are not this light's.
    DisableShadowKeywords(context.keywords);
    if (!receivesShadows || entry == nullptr || entry->shadowMap == nullptr)
        return false;
    // A directional light's own cascades; the others read the first matrix alone.
    if (light.light->m_Type == kLightDirectional)
        SetLightCascades(*entry, context.keywords);
    SetLightShadowParams(*light.light, *entry->shadowMap, entry->worldToShadow, entry->shadowData, builtins, context);
    // Comes after the keywords were cleared above; a light with a mask gets the screen-space
    // variant, judged by its own entry and not by the main light's.
    SetShadowKeywords(context.keywords, light.light->m_Type, light.light->m_Shadows.m_Type, state.shadowProjection,
        entry->screenSpaceMask != nullptr, state.softShadows);
    return true;
}

// Objects in one list can have different main lights. otherMain carries over from call to call and
// is 1 while the device holds the values of a light other than the state's. If object A is lit by
// L2 and the next object B by the state's light L1, A sets L2's values and the flag, and B
// restores L1's and clears it. The caller must keep the same variable across the draws.
void SetupForwardBaseShadows(const ForwardShadowState& state, const ActiveLight* mainLight, bool receivesShadows,
    uint8_t& otherMain, BuiltinShaderParamValues& builtins, ShaderPassContext& context)
{
    if (mainLight != nullptr && mainLight->light != nullptr && receivesShadows &&
        mainLight->light != state.shadowedLight)
    {
        for (const ForwardShadowedLight& candidate : state.lights)
            if (candidate.light == mainLight && candidate.shadowMap != nullptr &&
                SetupForwardAddShadows(state, *mainLight, true, builtins, context))
            {
                otherMain = 1;
                return;
            }
    }
    // The restore has to precede the keyword call below, which keeps the single-cascade keyword as
    // it finds it and would otherwise carry over the other light's.
    if (otherMain != 0)
        RestoreForwardMainShadows(state, builtins, context);
    otherMain = 0;
    SetForwardReceiverShadowKeywords(state, mainLight != nullptr ? mainLight->light : nullptr, receivesShadows,
        context.keywords);
}

// Sets the main light's values and cascade keyword again after another light was drawn. The
// keywords for light type and softness stay off; SetForwardReceiverShadowKeywords turns them on
// per receiver.
void RestoreForwardMainShadows(const ForwardShadowState& state, BuiltinShaderParamValues& builtins,
    ShaderPassContext& context)
{
    if (state.lights.empty())
        return;
    DisableShadowKeywords(context.keywords);
    if (state.mainSingleCascade)
        context.keywords.Enable(kKeywordShadowsSingleCascade);
    if (state.shadowedLight == nullptr)
        return;
    // The index is valid here: shadowedLight is set only after a main index has been found.
    const ForwardShadowedLight& main = state.lights[size_t(state.mainIndex)];
    if (main.shadowMap == nullptr)
        return;
    SetReceiverValues(main, *main.shadowMap, builtins, context);
}

// Gives the masks back to the temporary buffer pool. Maps that were sampled directly are not
// released here, just dropped from the entries. The pointers are cleared, so a second call
// releases nothing.
void ReleaseForwardShadows(ForwardShadowState& state)
{
    for (ForwardShadowedLight& light : state.lights)
    {
        if (light.screenSpaceMask != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(light.screenSpaceMask);
        light.screenSpaceMask = nullptr;
        light.shadowMap = nullptr;
    }
    // The same texture as the main entry's mask, released in the loop above, so it is only
    // cleared.
    state.screenSpaceMask = nullptr;
}

void SetForwardReceiverShadowKeywords(const ForwardShadowState& state, const SharedLightData* mainLight,
    bool receivesShadows, ShaderKeywordSet& keywords)
{
    // This keyword belongs to the cascade values now on the device, not to the receiver, so it
    // survives the clearing even for objects that receive no shadows.
    const bool singleCascade = keywords.IsEnabled(kKeywordShadowsSingleCascade);
    DisableShadowKeywords(keywords);
    if (singleCascade)
        keywords.Enable(kKeywordShadowsSingleCascade);
    // The null test is needed besides the comparison: an object without a main light would
    // otherwise match a state without a shadowed light.
    if (state.shadowedLight == nullptr || mainLight != state.shadowedLight || !receivesShadows)
        return;
    SetShadowKeywords(keywords, state.lightType, state.shadowType, state.shadowProjection,
        state.screenSpaceMask != nullptr, state.softShadows);
}

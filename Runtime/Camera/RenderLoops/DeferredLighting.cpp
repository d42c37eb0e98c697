/*
 * Adds the scene's lights to a deferred camera's image. RenderDeferredLighting fills one
 * DeferredLightPassState, with the target, view, projection and viewport, and runs
 * RenderDeferredLight for the listed lights and then the main light. Within a light, shadows come
 * first, since rendering a map takes over the device's target and matrices; the lighting target
 * and the saved matrices are then put back and the light's volume or full-screen quad is drawn. In
 * HDR the light goes straight into the camera's target, otherwise into a G-buffer target that
 * RenderDeferredFinalPass can take as its light buffer.
 */
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightUtil.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    ProfilerMarker s_LightingMarker(0, "RenderDeferred.Lighting", 8);
    ProfilerMarker s_LightMarker(0, "RenderDeferred.Light", 8);
    ProfilerMarker s_FinalPassMarker(0, "RenderDeferred.FinalPass", 8);

    constexpr uint8_t kLightStencilKeep = 0;
    constexpr uint8_t kLightStencilZero = 1;
    constexpr int32_t kNoForcedCull = -1;

    int DeferredBuiltinVector(const char* name)
    {
        int index = -1;
        FindBuiltinVector(name, &index);
        return index;
    }

    int DeferredBuiltinMatrix(const char* name)
    {
        int index = -1;
        FindBuiltinMatrix(name, &index);
        return index;
    }

    void SetDeferredBuiltinVector(const char* name, const Vector4f& value)
    {
        const int index = DeferredBuiltinVector(name);
        if (index >= 0)
            GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
    }

    // The loop clears the keyword range from spot to point cookie, so the enumerators between them
    // have to stay contiguous. One keyword is then set by type: a spot light has the same one with
    // or without a cookie, and rectangle and disc lights are left with none.
    void SetDeferredLightTypeKeywords(const SharedLightData& light, ShaderKeywordSet& keywords)
    {
        for (int k = kLightKeywordSpot; k <= kLightKeywordPointCookie; ++k)
            keywords.Disable(k);
        if (light.m_Type == kLightSpot)
            keywords.Enable(kLightKeywordSpot);
        else if (light.m_Type == kLightDirectional)
            keywords.Enable(light.hasCookie ? kLightKeywordDirectionalCookie : kLightKeywordDirectional);
        else if (light.m_Type == kLightPoint)
            keywords.Enable(light.hasCookie ? kLightKeywordPointCookie : kLightKeywordPoint);
    }

    Matrix4x4f WorldToLight(const SharedLightData& light)
    {
        if (light.m_Type == kLightPoint)
            return light.worldToLocal;
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        Matrix4x4f scale;
        Matrix4x4f scaled;
        Matrix4x4f result;
        if (light.m_Type == kLightDirectional)
        {
            // A cookie size of 10 gives a scale of 0.1, so local x = 5 lands on 5 * 0.1 + 0.5 = 1,
            // the cookie's edge. Size 0 would divide by zero and falls back to a scale of 1.
            const float inverse = light.m_CookieSize != 0.0f ? 1.0f / light.m_CookieSize : 1.0f;
            scale.SetScale(Vector3f(inverse, inverse, 0.0f));
            MultiplyMatrices4x4(translate, scale, scaled);
            MultiplyMatrices4x4(scaled, light.worldToLocal, result);
            return result;
        }
        Matrix4x4f perspective;
        perspective.SetPerspectiveCotan(light.spotCotangent, 0.0f, light.m_Range);
        scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        Matrix4x4f projected;
        // The shift is multiplied on after the projection, so it is weighted by w and is worth
        // exactly a half once x and y are divided by w. With the 0.5 scale the cone's edges, at -1
        // and 1, then land on 0 and 1.
        MultiplyMatrices4x4(translate, perspective, projected);
        MultiplyMatrices4x4(projected, scale, scaled);
        MultiplyMatrices4x4(scaled, light.worldToLocal, result);
        return result;
    }

    float DeferredLightRange(const SharedLightData& light)
    {
        return light.m_Type == kLightRectangle || light.m_Type == kLightDisc ? light.boundingRadius : light.m_Range;
    }

    void SetLightValues(const SharedLightData& light, bool asQuad, ShaderPassContext& pass)
    {
        const Vector3f position = light.GetPosition();
        const float range = DeferredLightRange(light);
        const Vector3f forward = light.GetForward();
        const ColorRGBAf color = light.GetShaderColor();
        ShaderPropertySheet& properties = pass.properties;
        properties.SetFloat(PropertyIdFromName("_LightAsQuad"), asQuad ? 1.0f : 0.0f);
        // The w component is the inverse squared range, so a squared distance times w is 1 at the
        // edge of the range: range 10 gives 0.01. A range of 0 or less gives 0 instead of a
        // division by zero.
        properties.SetVector(PropertyIdFromName("_LightPos"),
            Vector4f(position.x, position.y, position.z, range > 0.0f ? 1.0f / (range * range) : 0.0f));
        properties.SetVector(PropertyIdFromName("_LightDir"), Vector4f(forward.x, forward.y, forward.z, 0.0f));
        properties.SetVector(PropertyIdFromName("_LightColor"), Vector4f(color.r, color.g, color.b, color.a));
        properties.SetTexture(PropertyIdFromName("_LightTextureB0"), GetAttenuationTexture());
    }

    // A map rendered for this light, and whether the camera's maps now own it.
    struct LightShadowResult
    {
        // Whatever this light has to give back to the temporary pool. It is the map at first, and
        // for a directional light in mono it becomes the collected screen-space texture.
        // RenderDeferredLight releases it after the draw unless stored is set.
        RenderTexture* fresh = nullptr;
        bool stored = false;
        // A screen-space texture collected beside a map the camera keeps (stereo).
        RenderTexture* mask = nullptr;
    };

    // The offsets are half a texel of the shadow map, also when a screen-space texture is sampled.
    void SetShadowTextureValues(RenderTexture& texture, int mapWidth, int mapHeight, ShaderPassContext& pass)
    {
        BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        texture.SetAsTextureProperty(PropertyIdFromName("_ShadowMapTexture"), pass);
        const float u = 0.5f / float(std::max(mapWidth, 1));
        const float v = 0.5f / float(std::max(mapHeight, 1));
        const Vector4f offsets[4] = {Vector4f(-u, -v, 0, 0), Vector4f(u, -v, 0, 0), Vector4f(-u, v, 0, 0),
            Vector4f(u, v, 0, 0)};
        for (int i = 0; i < 4; ++i)
            builtins.SetVectorParam(kShadowVecShadowOffsets0 + i, offsets[i]);
    }

    void SetPointShadowValues(const SharedLightData& light)
    {
        BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        const Vector3f p = light.GetPosition();
        const float range = std::max(light.m_Range, 1e-6f);
        builtins.SetVectorParam(kShadowVecLightPositionRange, Vector4f(p.x, p.y, p.z, 1.0f / range));
        // f and n are the far and near planes behind the two perspective depth terms sent to the
        // shader. For range 10 and a near plane of 0.2, f is 10.1 and n is max(0.2, 0.1) = 0.2,
        // giving 10.1 / -9.9 = -1.02 and 2.02 / -9.9 = -0.204. n stays above 0 even when the
        // light's near plane is 0.
        const float f = range * 1.01f;
        const float n = std::max(light.m_Shadows.m_NearPlane, std::min(range * 0.01f, 0.1f));
        builtins.SetVectorParam(kShadowVecLightProjectionParams,
            Vector4f(f / (n - f), f * n / (n - f), light.m_Shadows.m_Bias, 0.97f));
    }

    // Decides whether a map rendered here goes to the camera's persistent maps. In stereo it does;
    // in mono just when forward objects will receive shadows, and a directional light is left out
    // when the active tier has cascaded maps switched off. Missing graphics settings count as
    // cascades on.
    bool KeepsFreshMap(const Camera& camera, const SharedLightData& light, const DeferredLightPassState& state)
    {
        if (camera.IsStereoEnabled())
            return true;
        if (!state.forwardReceivers)
            return false;
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        const bool cascades = settings == nullptr || settings->GetActiveTierSettings().useCascadedShadowMaps;
        return !(light.m_Type == kLightDirectional && !cascades);
    }

    // The light's shadow keywords and values; false when it is drawn without shadows.
    bool SetupLightShadows(RenderLoopContext& context, const DeferredLightEntry& entry, DeferredLightPassState& state,
        ShaderPassContext& pass, LightShadowResult& result)
    {
        const SharedLightData& light = *entry.light->light;
        const bool persistent = entry.persistentShadowMap != nullptr;
        // Shadows need a quality level that has them and a source, either a job to render or a map
        // already kept. This exit leaves the keywords untouched, so the caller disables those of
        // the previous light.
        if (state.qualityShadows == 0 || (entry.shadowJob == nullptr && !persistent))
            return false;
        Camera& camera = *context.camera;
        GfxDevice& device = GetGfxDevice();
        const int32_t shadowType = state.qualityShadows == 1 ? 1 : light.m_Shadows.m_Type;
        const QualitySettings* quality = GetQualitySettingsPtr();
        const bool soft = shadowType != 2 || quality == nullptr ||
            AreSoftShadowsPossible(state.qualityShadows, quality->GetCurrent().shadowDistance);
        SetShadowKeywords(pass.keywords, light.m_Type, shadowType, state.qualityShadowProjection, false, soft);
        PersistentShadowMapEntry maps;
        if (persistent)
        {
            maps = *entry.persistentShadowMap;
            if (light.m_Type == kLightPoint)
                SetPointShadowValues(light);
        }
        else
        {
            device.ForgetActiveRenderTargetContents();
            RenderTexture* map = RenderShadowMap(*entry.shadowJob, pass, 0);
            if (map == nullptr)
            {
                DisableShadowKeywords(pass.keywords);
                return false;
            }
            maps = MakePersistentShadowMapEntry(*entry.shadowJob, map);
            result.fresh = map;
        }
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        RenderTexture* sampled = maps.shadowMap;
        // Read before the collection, which may give the map back to the pool.
        const int mapWidth = sampled != nullptr ? sampled->GetWidth() : 0;
        const int mapHeight = sampled != nullptr ? sampled->GetHeight() : 0;
        if (light.m_Type == kLightSpot)
            builtins.SetMatrixParam(kShadowMatWorldToShadow0, maps.worldToShadow[0]);
        else if (light.m_Type == kLightDirectional)
        {
            builtins.SetMatrixParam(kShadowMatWorldToShadow0, maps.worldToShadow[0]);
            SetCascadedShadowBuiltins(maps.worldToShadow, maps.cascadeCount, maps.splitDistances, maps.cascadeSpheres,
                pass.keywords);
            // A directional entry kept from a mono camera already holds the collected texture,
            // because the store step below writes result.fresh into it, so collecting it again is
            // skipped. In stereo the kept map is the shadow map itself and has to be collected.
            if (!(persistent && !camera.IsStereoEnabled()))
            {
                // The collection returns the map to the pool in mono: the texture is then the mask.
                sampled = RenderScreenSpaceShadows(camera, light, maps.shadowMap, shadowType,
                    state.qualityShadowProjection, pass, 0);
                // In mono the caller would otherwise release a map that is already back in the
                // pool. In stereo the map stays in fresh and the texture goes to mask, to be
                // released separately.
                if (!camera.IsStereoEnabled())
                    result.fresh = sampled;
                else
                    result.mask = sampled;
            }
        }
        if (sampled == nullptr)
        {
            DisableShadowKeywords(pass.keywords);
            return false;
        }
        if (result.fresh != nullptr && KeepsFreshMap(camera, light, state) && context.persistentShadowMaps != nullptr)
        {
            // maps still names the rendered map, which a mono collection has already given up, so
            // it is pointed at the texture that survives before it is stored. Setting stored then
            // passes ownership on and stops the release in RenderDeferredLight.
            maps.shadowMap = result.fresh;
            PersistentShadowMaps::Store(*static_cast<PersistentShadowMaps*>(context.persistentShadowMaps), maps,
                light.instanceID);
            result.stored = true;
        }
        SetShadowTextureValues(*sampled, mapWidth, mapHeight, pass);
        return true;
    }

    void ActivateLightingTarget(GfxDevice& device, DeferredLightPassState& state)
    {
        RenderSurfaceBase* color = state.lightingColor;
        if (color == nullptr)
            color = device.GetBackBufferColorSurface().object;
        RenderSurfaceBase* depth = state.depth != nullptr ? state.depth : device.GetBackBufferDepthSurface().object;
        if (device.GetActiveRenderColorSurface(0).object == color &&
            device.GetActiveRenderDepthSurface().object == depth)
            return;
        RenderTexture::SetActiveMRT(1, &color, depth, state.lightingTarget, 0, -1, RenderLoopDepthSlice(device), 0);
        device.SetViewport(state.viewport);
    }

    void SetFadeValues(const ActiveLight& light, const Vector4f& fade)
    {
        const float strength = light.light->m_Shadows.m_Strength;
        // With baked state 0 the z and w fade values go to the shadow vector, otherwise to the
        // lightmap vector, and the other one gets zeros. x of _LightShadowData is the light left
        // in full shadow, so strength 0.8 gives 0.2.
        if (light.bakedShadowState == 0)
        {
            SetDeferredBuiltinVector("ludex_LightmapFade", Vector4f(fade.x, fade.y, 0.0f, 0.0f));
            SetDeferredBuiltinVector("_LightShadowData", Vector4f(1.0f - strength, fade.y, fade.z, fade.w));
        }
        else
        {
            SetDeferredBuiltinVector("ludex_LightmapFade", fade);
            SetDeferredBuiltinVector("_LightShadowData", Vector4f(1.0f - strength, fade.y, 0.0f, 0.0f));
        }
    }

    // The test passes where the pixel's bits under readMask equal the reference. As the excluded
    // layer bits are in the mask but not in the reference, they must be 0. With excluded 0x01 and
    // marked, the mask is 0x91 and the reference 0x90: a pixel of 0x94 gives 0x90 and is lit, 0x95
    // gives 0x91 and is not.
    void SetLightStencil(GfxDevice& device, const ActiveLight& light, int32_t excludedBits, bool marked)
    {
        int32_t readMask = excludedBits | 0x80;
        int32_t reference = 0x80;
        if (light.bakedShadowState == 1)
        {
            readMask |= 0x40;
            reference = 0xC0;
        }
        GfxStencilState stencil{};
        stencil.stencilEnable = 1;
        stencil.readMask = uint8_t(readMask);
        stencil.writeMask = 0xFF;
        stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncEqual;
        uint8_t op = kLightStencilKeep;
        if (marked)
        {
            // A marked light also requires bit 0x10, and the write mask confines the zeroing to
            // that bit. Pass, fail and depth fail all zero it, so the volume's mark is gone when
            // the next light is marked.
            stencil.readMask = uint8_t(readMask | 0x10);
            stencil.writeMask = 0x10;
            reference |= 0x10;
            op = kLightStencilZero;
        }
        stencil.stencilPassOpFront = stencil.stencilPassOpBack = op;
        stencil.stencilFailOpFront = stencil.stencilFailOpBack = op;
        stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = op;
        SetRenderLoopStencilState(device, device.CreateStencilState(stencil), reference);
    }

    void SetLightRasterAndDepth(GfxDevice& device, const ActiveLight& light)
    {
        const bool local = light.light->m_Type == kLightSpot || light.light->m_Type == kLightPoint;
        // With the near plane cutting the volume its front faces may be clipped away, so the back
        // faces are drawn and pass where the scene lies in front of them. Otherwise front faces
        // are drawn and pass where the scene lies behind. Depth is not written, since later lights
        // test against the same scene depth.
        const bool inside = local && light.crossesNearPlane && !light.crossesFarPlane;
        GfxRasterState raster{};
        raster.cullMode = inside ? kCullFront : kCullBack;
        raster.depthClip = 1;
        device.SetRasterState(device.CreateRasterState(raster));
        GfxDepthState depth{};
        depth.depthWrite = 0;
        depth.depthFunc = inside ? kFuncGreater : kFuncLEqual;
        device.SetDepthState(device.CreateDepthState(depth));
    }

    void DrawLight(RenderLoopContext& context, const ActiveLight& active, DeferredLightPassState& state,
        ShaderPassContext& pass, bool asQuad)
    {
        const SharedLightData& light = *active.light;
        GfxDevice& device = GetGfxDevice();
        Camera& camera = *context.camera;
        const bool local = light.m_Type == kLightSpot || light.m_Type == kLightPoint;
        // Marking needs a closed volume that neither clip plane cuts, so it is left out for those
        // that cross a plane, for quads and for lights with a baked shadow state.
        const bool marking = local && !active.crossesNearPlane && !active.crossesFarPlane &&
            active.bakedShadowState == 0;
        const int32_t excluded = state.layerStencil != nullptr
            ? GetLayerStencilBits(light.m_CullingMask, *state.layerStencil)
            : 0;
        const bool forceCull = asQuad && device.GetUserBackfaceMode();
        if (forceCull)
            device.SetForceCullMode(kCullOff);
        DeviceMatricesState matrices(device);
        if (asQuad)
            LoadFullScreenOrthoMatrix(device, -1.0f, camera.GetFarClipPlane());
        const bool stereoCubemap = pass.keywords.IsEnabled(kKeywordStereoCubemapRenderOn);
        pass.keywords.Disable(kKeywordStereoCubemapRenderOn);
        if (marking)
        {
            // The marking draw changes stencil and blend state. Blend is put back here, and the
            // stencil is replaced by SetLightStencil, which limits the second draw to the marked
            // pixels.
            const uint32_t channels = MarkLightVolumeStencil(device, pass.keywords, excluded, 192);
            DrawLightGeometry(device, camera, active, light.GetPosition(), light.localToWorld, false, channels);
            RestoreDefaultBlendState(device);
        }
        SetFadeValues(active, state.shadowFade);
        Material& material = *state.material;
        if (state.setBlend)
        {
            // HDR sums the lights, while the other mode multiplies: over a stored 0.5 a value of
            // 0.8 gives 1.3 in HDR and 0.4 otherwise. The factors must be in the material before
            // the pass is applied.
            material.SetFloat(PropertyIdFromName("_SrcBlend"), state.hdr ? float(kBlendOne) : float(kBlendDstColor));
            material.SetFloat(PropertyIdFromName("_DstBlend"), state.hdr ? float(kBlendOne) : float(kBlendZero));
        }
        const int channels = ApplyActiveMaterialPass(material, state.passIndex, pass);
        // Applying the pass sets the shader's own stencil, cull and depth states, so the light's
        // states have to follow it and come before the draw.
        SetLightStencil(device, active, excluded, marking);
        SetLightRasterAndDepth(device, active);
        if (channels >= 0)
            DrawLightGeometry(device, camera, active, light.GetPosition(), light.localToWorld, asQuad,
                uint32_t(channels));
        if (stereoCubemap)
            pass.keywords.Enable(kKeywordStereoCubemapRenderOn);
        if (forceCull)
            device.SetForceCullMode(kNoForcedCull);
    }
}

void SetCameraDepthDecode(ShaderPassContext& pass)
{
    // An OpenGL-family device drawing with a 0..w clip depth stores 0.5 + 0.5 * z.
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool halfRange = (caps.isGLES || caps.isDesktopGL) && !caps.keepsGLDepthRange;
    // x and y are a scale and an offset for the stored depth: with the half range, 0.75 decodes to
    // 2 * 0.75 - 1 = 0.5, and otherwise the depth passes through unchanged.
    pass.properties.SetVector(PropertyIdFromName("_CameraDepthDecode"),
        Vector4f(halfRange ? 2.0f : 1.0f, halfRange ? -1.0f : 0.0f, 1.0f, 0.0f));
}

void RenderDeferredLight(RenderLoopContext& context, const DeferredLightEntry& entry, DeferredLightPassState& state,
    ShaderPassContext& pass)
{
    if (entry.light == nullptr || entry.light->light == nullptr || state.material == nullptr ||
        context.camera == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(state.lightMarker != nullptr ? *state.lightMarker : s_LightMarker, device);
    const ActiveLight& active = *entry.light;
    const SharedLightData& light = *active.light;
    SetDeferredLightTypeKeywords(light, pass.keywords);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    if (state.shadowMaskKeywords)
    {
        SetupLightShadowMaskKeywords(GetShadowmaskMode() == 0, light, builtins, pass.keywords);
    }
    static const int worldToLight = DeferredBuiltinMatrix("ludex_WorldToLight");
    if (worldToLight >= 0)
        builtins.SetMatrixParam(worldToLight, WorldToLight(light));
    SetLightCookie(light, *state.material);
    // A directional light has no volume, and one that crosses both clip planes has no face that
    // can be relied on, so both are drawn as a full-screen quad.
    const bool asQuad = (active.crossesNearPlane && active.crossesFarPlane) || light.m_Type == kLightDirectional;
    SetLightValues(light, asQuad, pass);
    LightShadowResult shadows;
    const bool shadowed = SetupLightShadows(context, entry, state, pass, shadows);
    if (!shadowed)
        DisableShadowKeywords(pass.keywords);
    // Back on the lighting target first: the projection follows the target's orientation.
    ActivateLightingTarget(device, state);
    // Shadow rendering leaves its own matrices, clip planes and winding on the device.
    if (shadowed)
    {
        device.SetProjectionMatrix(state.projection);
        device.SetViewMatrix(state.view);
        UpdateCameraClipPlanes(device);
        device.SetOddNegativeScale(false);
    }
    DrawLight(context, active, state, pass, asQuad);
    // Released after the draw, because the draw samples these textures. A stored map now belongs
    // to the persistent maps and must not return to the pool as well.
    if (shadows.fresh != nullptr && !shadows.stored)
        GetRenderBufferManager().ReleaseTempBuffer(shadows.fresh);
    if (shadows.mask != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(shadows.mask);
}

void RenderDeferredLighting(RenderLoopContext& context, DeferredLightList& lights, RenderTexture* cameraTarget,
    RenderTexture* const gbuffer[kGBufferTargetCount], bool hdr, const Vector4f& shadowFade,
    const LayerStencilTable& layerStencil, bool forwardReceivers, RenderSurfaceBase* depth, ShaderPassContext& pass)
{
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(s_LightingMarker, device);
    Material* material = GetBuiltinShaderMaterial(kBuiltinShaderDeferred, 2);
    if (material == nullptr || context.camera == nullptr)
        return;
    DeferredLightPassState state;
    state.material = material;
    state.hdr = hdr;
    if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        state.qualityShadows = quality->GetCurrent().shadows;
        state.qualityShadowProjection = quality->GetCurrent().shadowProjection;
    }
    LoadLightShapeMeshes();
    if (RenderTexture* normals = gbuffer[kGBufferNormals])
    {
        normals->SetAsTextureProperty(PropertyIdFromName("_CameraNormalsTexture"), pass);
        normals->SetAsTextureProperty(PropertyIdFromName("_LastCameraNormalsTexture"), pass);
    }
    RenderTexture* lighting = hdr ? cameraTarget : gbuffer[kGBufferLighting];
    state.lightingTarget = lighting;
    state.lightingColor = lighting != nullptr ? lighting->GetColorSurface() : nullptr;
    state.depth = depth;
    state.cameraTarget = cameraTarget;
    state.shadowFade = shadowFade;
    state.layerStencil = &layerStencil;
    state.forwardReceivers = forwardReceivers;
    SetCameraDepthDecode(pass);
    // Light volumes and quads must be filled to reach their pixels, so wireframe is off for the
    // whole pass and the earlier setting comes back at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetOddNegativeScale(false);
    GfxStencilState off{};
    off.readMask = off.writeMask = 0xFF;
    off.stencilFuncFront = off.stencilFuncBack = kFuncAlways;
    state.stencilOff = device.CreateStencilState(off);
    {
        DeviceMatricesState matrices(device);
        state.view = device.GetViewMatrix();
        state.projection = device.GetProjectionMatrix();
        state.viewport = context.camera->GetScreenViewportRectInt();
        device.SetWorldMatrix(Matrix4x4f::identity);
        Camera& camera = *context.camera;
        camera.FireRenderEvent(kCameraEventBeforeLighting, pass);
        for (uint32_t i = 0; i < lights.count; ++i)
            RenderDeferredLight(context, lights.entries[i], state, pass);
        if (lights.mainLight.light != nullptr)
            RenderDeferredLight(context, lights.mainLight, state, pass);
        // The last light leaves its shadow keywords and stencil test behind, and without this
        // reset the after-lighting commands and later passes would inherit them.
        DisableShadowKeywords(pass.keywords);
        SetRenderLoopStencilState(device, state.stencilOff, 0);
        camera.FireRenderEvent(kCameraEventAfterLighting, pass);
    }
    device.SetWireframe(wireframe);
}

void RenderDeferredFinalPass(RenderLoopContext& context, RenderTexture* cameraTarget, RenderTexture* lightingTarget,
    RenderSurfaceBase* depth, ShaderPassContext& pass)
{
    Material* material = GetBuiltinShaderMaterial(kBuiltinShaderDeferred, 2);
    if (material == nullptr || context.camera == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(s_FinalPassMarker, device);
    Camera& camera = *context.camera;
    device.SetOddNegativeScale(false);
    RenderSurfaceBase* color = cameraTarget != nullptr
        ? cameraTarget->GetColorSurface()
        : device.GetBackBufferColorSurface().object;
    RenderSurfaceBase* depthSurface = depth != nullptr ? depth : device.GetBackBufferDepthSurface().object;
    RenderTexture::SetActiveMRT(1, &color, depthSurface, cameraTarget, 0, -1, RenderLoopDepthSlice(device), 0);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    // 128 is 0x80, the bit that SetLightStencil also demands of a lit pixel.
    material->SetFloat(PropertyIdFromName("_StencilNonBackground"), 128.0f);
    // Colour only: the forward objects drawn next still test against the G-buffer's depth.
    camera.Clear(true);
    const int32_t lightBuffer = PropertyIdFromName("_LightBuffer");
    // The material is shared and keeps its properties, so both branches set the light buffer; a
    // texture from an earlier use would otherwise show up here. The white fallback also resets the
    // scale and offset.
    if (lightingTarget != nullptr)
        material->SetTexture(lightBuffer, lightingTarget);
    else
    {
        material->SetTexture(lightBuffer, GetWhiteTexture());
        material->SetTextureScaleAndOffset(lightBuffer, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    }
    camera.FireRenderEvent(kCameraEventBeforeFinalPass, pass);
    // The flags leave out kBlitFlagSetRenderTarget, so the blit draws into the target bound above,
    // with the depth surface and its stencil still attached.
    ImageFilters::BlitMaterial(pass, lightingTarget, cameraTarget, 0, *material, 1, 0, -1, Vector2f(1.0f, 1.0f),
        Vector2f(0.0f, 0.0f));
    camera.FireRenderEvent(kCameraEventAfterFinalPass, pass);
    device.SetWireframe(wireframe);
}

/*
 * Draws the screen-sized shadow mask for a directional light's cascaded shadow map.
 * RenderScreenSpaceShadows is the driver: it finds the collection material, takes a mask from the
 * temporary buffer pool, sets keywords and properties on the shared pass context, draws the quad
 * and then switches the keywords over to what receivers need. The quad carries view-space corner
 * rays beside its screen coordinates, worked out per eye from the camera's parameters or from a
 * projection matrix. The two selection and ray helpers outside the anonymous namespace keep no
 * state; the cached material and the warning flag are shared by all calls.
 */
#include "Runtime/Camera/ScreenSpaceShadows.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    ProfilerMarker s_CollectShadowsMarker(0, "Shadows.CollectShadows", 8);
    constexpr int32_t kMaskFormat = 8;

    Material* s_ScreenSpaceShadowMaterial = nullptr;
    // Once set it stays set, so the warning appears once per run even if the setting is switched
    // on and off again.
    std::atomic<bool> s_DisabledWarningLogged{false};

    // Runs as the registered cleanup callback. It only drops the cached pointer and destroys
    // nothing; the next render passes the null pointer to GetOrCreateMaterial again.
    void ForgetScreenSpaceShadowMaterial(void*)
    {
        s_ScreenSpaceShadowMaterial = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_ScreenSpaceShadowRegistration(nullptr, ForgetScreenSpaceShadowMaterial);

    int32_t FilterValue(const char* name)
    {
        return ShaderTags::NameToID(name);
    }

    // A negative result means that no subshader carries the value;
    // SelectScreenSpaceShadowSubShader relies on that to fall back.
    int SubShaderWithFilter(const Shader& shader, const char* value)
    {
        return shader.GetSubShaderWithTagValue(FilterValue("ShadowmapFilter"), FilterValue(value));
    }

    // True when the last row is (0, 0, 0, 1), so w stays 1, as in an orthographic projection. A
    // perspective matrix has a last row such as (0, 0, -1, 0) and fails. The comparison is exact,
    // so a matrix with rounding noise in that row counts as projective.
    bool IsAffine(const Matrix4x4f& m)
    {
        return m.Get(3, 0) == 0.0f && m.Get(3, 1) == 0.0f && m.Get(3, 2) == 0.0f && m.Get(3, 3) == 1.0f;
    }

    // Decides the collection's subshader only. The receivers' soft keyword, set in
    // SetReceiverKeywords, follows shadowType alone.
    bool SoftFiltering(int32_t shadowType)
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        const GraphicsCaps& caps = GetGraphicsCaps();
        return shadowType == 2 && quality != nullptr && quality->GetCurrent().shadows > 1 &&
            quality->GetCurrent().shadowDistance > 0.0f && !caps.disableSoftShadows && caps.supportsShadows;
    }

    void ReleaseShadowMap(Camera& camera, RenderTexture* shadowMap)
    {
        // Each exit of RenderScreenSpaceShadows passes through here, so ownership of the map does
        // not depend on whether a mask was made. In stereo the map stays with the caller.
        if (shadowMap != nullptr && !camera.IsStereoEnabled())
            GetRenderBufferManager().ReleaseTempBuffer(shadowMap);
    }

    // The size of the camera's depth texture, which the collection reads at the same coordinates: the
    // whole target without single-pass stereo; in single pass the VR eye texture within the camera's
    // viewport, one slice per eye when the eye texture is an array.
    RenderTexture* GetMaskTexture(Camera& camera, int stereoMode)
    {
        const Vector2f size = camera.GetTargetSize();
        RenderTextureDesc desc;
        // Rounds to the nearest pixel, so 1279.6 becomes 1280, and the lower bound of 1 keeps a
        // tiny viewport from asking for an empty texture.
        desc.width = std::max(1, int(std::floor(size.x + 0.5f)));
        desc.height = std::max(1, int(std::floor(size.y + 0.5f)));
        desc.colorFormat = kMaskFormat;
        desc.depthFormat = 0;
        desc.mipCount = 1;
        desc.flags = 0;
        IVRDevice& vr = GetVRDevice();
        if (stereoMode != 0 && vr.IsActive())
        {
            const VREyeTextureDesc eye = vr.GetEyeTextureDesc();
            const Rectf& viewport = camera.GetNormalizedViewportRect();
            desc.width = std::max(1, EyeScaled(eye.width, viewport.width));
            desc.height = std::max(1, EyeScaled(eye.height, viewport.height));
            if (eye.dimension == kTexDim2DArray)
            {
                desc.dimension = kTexDim2DArray;
                desc.volumeDepth = 2;
            }
        }
        if (camera.GetAllowDynamicResolution())
            desc.flags |= kRTFlagUseDynamicScale;
        RenderTexture* mask = GetRenderBufferManager().GetTempBufferFromDesc(desc);
        if (mask == nullptr)
            return nullptr;
        mask->SetName("Screenspace ShadowMap");
        // A pooled texture may already be created, in which case creation is skipped. When
        // creation fails the texture has to go back here, because the caller receives null and
        // could not release it.
        if (!mask->IsCreated() && !mask->Create(false))
        {
            GetRenderBufferManager().ReleaseTempBuffer(mask);
            return nullptr;
        }
        return mask;
    }

    // Corner rays per eye (eye 1 only in stereo).
    void CornerRays(Camera& camera, int stereoMode, Vector3f rays[2][4])
    {
        const float distance = camera.GetProjectionFar();
        if (stereoMode == 0)
        {
            // The camera's view space looks down -z, while the rays are wanted with z forward.
            // Negating z after the view transform gives far-plane corners with z equal to the far
            // distance.
            Matrix4x4f flip;
            flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
            Matrix4x4f worldToView;
            MultiplyMatrices4x4(flip, camera.GetWorldToCameraMatrix(), worldToView);
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int i = 0; i < 4; ++i)
            {
                const Vector3f world = camera.ViewportToWorldPoint(Vector3f(corners[i][0], corners[i][1], distance));
                rays[0][i] = worldToView.MultiplyPoint3(world);
            }
            return;
        }
        GfxDevice& device = GetGfxDevice();
        for (int eye = 0; eye < 2; ++eye)
        {
            // An explicit matrix need not agree with the camera's field of view and aspect, so the
            // rays are then unprojected from the matrix of each eye.
            if (camera.GetProjectionMatrixMode() == kProjectionMatrixExplicit)
            {
                Matrix4x4f projection;
                device.GetStereoSupport().GetStereoMatrix(eye, kStereoMatrixProjection, projection);
                ScreenSpaceShadowCornerRaysFromProjection(projection, distance, rays[eye]);
            }
            else
                ScreenSpaceShadowCornerRaysFromFov(camera.GetFieldOfView(), camera.GetAspect(), distance, rays[eye]);
        }
    }

    void DrawMaskQuads(GfxDevice& device, int stereoMode, uint32_t channels, const Vector3f rays[2][4])
    {
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // Mode 1 draws one quad per eye: both span 0..1 in position, but their texture coordinates
        // cover half the width each, 0 to 0.5 for eye 0 and 0.5 to 1 for eye 1. The other modes
        // draw a single quad.
        const int passes = stereoMode == 1 ? 2 : 1;
        for (int e = 0; e < passes; ++e)
        {
            float u0 = 0.0f, u1 = 1.0f;
            if (stereoMode == 1)
            {
                device.SetStereoActiveEye(1 << e);
                u0 = 0.5f * float(e);
                u1 = u0 + 0.5f;
            }
            device.ImmediateBegin(kPrimitiveQuads, channels);
            for (int i = 0; i < 4; ++i)
            {
                const float x = corners[i][0], y = corners[i][1];
                device.ImmediateTexCoord(0, u0 + (u1 - u0) * x, y, 0.0f);
                device.ImmediateTexCoord(1, rays[e][i].x, rays[e][i].y, rays[e][i].z);
                // In these modes one quad serves both eyes, so the second eye's ray travels in its
                // own texture coordinate. CornerRays fills rays[1] only in stereo, and only stereo
                // modes read it.
                if (stereoMode == 2 || stereoMode == 3)
                    device.ImmediateTexCoord(2, rays[1][i].x, rays[1][i].y, rays[1][i].z);
                device.ImmediateVertex(x, y, 0.1f);
            }
            device.ImmediateEnd();
        }
    }

    void SetReceiverKeywords(ShaderKeywordSet& keywords, int32_t shadowType, bool splitSpheres)
    {
        // Undoes the depth keyword that the collection pass needed. The soft and split-sphere
        // keywords are set or cleared explicitly, so the result does not depend on what command
        // buffers left enabled.
        keywords.Disable(kKeywordShadowsDepth);
        keywords.Disable(kKeywordShadowsCube);
        keywords.Enable(kKeywordShadowsScreen);
        if (shadowType == 2)
            keywords.Enable(kKeywordShadowsSoft);
        else
            keywords.Disable(kKeywordShadowsSoft);
        if (splitSpheres)
            keywords.Enable(kKeywordShadowsSplitSpheres);
        else
            keywords.Disable(kKeywordShadowsSplitSpheres);
    }
}

int SelectScreenSpaceShadowSubShader(const Shader* shader, bool softFiltering, bool forceInverseProjection)
{
    if (shader == nullptr)
        return 0;
    int index = -1;
    if (softFiltering)
    {
        // Soft filtering with forced inverse projection falls back to plain soft filtering before
        // subshader 0. A hard filter has only the forced variant to look for; unforced hard
        // filtering takes subshader 0 without a lookup.
        if (forceInverseProjection)
            index = SubShaderWithFilter(*shader, "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS");
        if (index < 0)
            index = SubShaderWithFilter(*shader, "PCF_SOFT");
    }
    else if (forceInverseProjection)
        index = SubShaderWithFilter(*shader, "HardShadow_FORCE_INV_PROJECTION_IN_PS");
    return index < 0 ? 0 : index;
}

void ScreenSpaceShadowCornerRaysFromFov(float fieldOfView, float aspect, float distance, Vector3f corners[4])
{
    // With a field of view of 90 degrees, an aspect of 2 and a distance of 10, h is 10 and w is
    // 20, so the first corner is (-20, -10, 10).
    const float h = distance * std::tan(fieldOfView * 0.5f * 3.14159265358979f / 180.0f);
    const float w = h * aspect;
    corners[0] = Vector3f(-w, -h, distance);
    corners[1] = Vector3f(w, -h, distance);
    corners[2] = Vector3f(w, h, distance);
    corners[3] = Vector3f(-w, h, distance);
}

void ScreenSpaceShadowCornerRaysFromProjection(const Matrix4x4f& projection, float distance, Vector3f corners[4])
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(projection, inverse);
    const float clip[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        // A point at (or next to) infinity gives the zero ray.
        const Vector4f h = inverse.MultiplyVector4(Vector4f(clip[i][0], clip[i][1], 0.95f, 1.0f));
        Vector3f p(0, 0, 0);
        if (std::fabs(h.w) > 1e-7f)
            p = Vector3f(h.x / h.w, h.y / h.w, h.z / h.w);
        p.z = -p.z;
        // Stretches the point along its line through the eye until z equals the distance. A point
        // (2, 1, 4) after the negation, with a distance of 100, is scaled by 25 to (50, 25, 100).
        // A zero z cannot be scaled and is left as it is.
        corners[i] = p.z != 0.0f ? p * (distance / p.z) : p;
    }
}

RenderTexture* RenderScreenSpaceShadows(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
    int32_t shadowType, int32_t shadowProjection, ShaderPassContext& context, uint32_t)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const BuiltinShaderSettings* slot = settings != nullptr
        ? &settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows)
        : nullptr;
    if (slot != nullptr && slot->m_Mode != 0)
        slot->GetOrCreateMaterial(s_ScreenSpaceShadowMaterial, 1);
    // Mode 0 must ignore the cached material too, since one may remain from an earlier call made
    // while the shader was enabled.
    Material* material = slot != nullptr && slot->m_Mode != 0 ? s_ScreenSpaceShadowMaterial : nullptr;
    if (material == nullptr)
    {
        // The exchange returns the previous value, so only the first caller logs, even with
        // several threads arriving together.
        if (!s_DisabledWarningLogged.exchange(true))
            LUDEX_LOG_WARNING("Screenspace cascaded shadow map support is disabled in graphics settings");
        ReleaseShadowMap(camera, shadowMap);
        return nullptr;
    }
    GfxDevice& device = GetGfxDevice();
    // The mask's creation is part of the collection.
    DeferredMarkerScope marker(s_CollectShadowsMarker, device);

    ShaderKeywordSet& keywords = context.keywords;
    // Clears a contiguous run of keyword values, so it depends on the shadow keywords staying
    // between these two enumerators.
    for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSplitSpheres; ++k)
        keywords.Disable(k);
    const bool splitSpheres = shadowType != 0 && shadowProjection == 1;
    if (splitSpheres)
        keywords.Enable(kKeywordShadowsSplitSpheres);
    // The collection samples the shadow map as a depth map. SetReceiverKeywords replaces this with
    // the screen keyword after the draw.
    keywords.Enable(kKeywordShadowsDepth);

    const int stereoMode = device.GetSinglePassStereo();
    RenderTexture* mask = GetMaskTexture(camera, stereoMode);
    if (mask == nullptr)
    {
        ReleaseShadowMap(camera, shadowMap);
        return nullptr;
    }
    RenderTexture::SetActive(mask, 0, -1, mask->GetDimension() == kTexDim2DArray ? -1 : 0);
    device.Clear(kGfxClearColor, ColorRGBAf(1, 0, 1, 0), 1.0f, 0);
    DeviceMatricesState matrices(device);
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    // From here on the shadow map must not be null; only the release helper accepts a null one.
    shadowMap->SetAsTextureProperty(FastPropertyName("_ShadowMapTexture").index, context);
    // A stereo panorama face rebuilds its positions from the camera's world-position texture.
    RenderTexture* panoramaWorld = camera.GetODSWorldTexture();
    if (panoramaWorld != nullptr && keywords.IsEnabled(kStereoPanoramaKeyword))
        panoramaWorld->SetAsTextureProperty(FastPropertyName("_ODSWorldTexture").index, context);
    // An OpenGL-family device drawing with a 0..w clip depth stores 0.5 + 0.5 * z; a vertically
    // flipped depth texture is read upside down.
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool halfRange = (caps.isGLES || caps.isDesktopGL) && !caps.keepsGLDepthRange;
    const RenderTexture* depth = camera.GetCameraTexture(kCameraTextureDepth);
    const bool flipped = depth != nullptr && depth->GetTexelSize().y < 0.0f;
    // Two scale and bias pairs: xy for the depth value, zw for the vertical coordinate. In the
    // half-range case a stored 0.75 decodes to 0.75 * 2 - 1 = 0.5; with a flipped texture a v of
    // 0.25 is read at 1 - 0.25 = 0.75.
    context.properties.SetVector(FastPropertyName("_CameraDepthDecode").index,
        Vector4f(halfRange ? 2.0f : 1.0f, halfRange ? -1.0f : 0.0f, flipped ? -1.0f : 1.0f, flipped ? 1.0f : 0.0f));
    // These buffers run with the mask already bound and cleared and the properties set, but before
    // the pass is applied.
    ExecuteCommandBuffers(light.renderList, kLightEventBeforeScreenspaceMask, ~0u, context, nullptr,
        GetLightEventMarkers());

    const bool forceInverse = camera.GetProjectionMatrixMode() == kProjectionMatrixExplicit &&
        !IsAffine(camera.GetProjectionMatrix());
    Shader* shader = material->GetShader();
    const int subShader = SelectScreenSpaceShadowSubShader(shader, SoftFiltering(shadowType), forceInverse);
    // A result of -1 skips the draw below, yet the stereo state is still restored and the cleared
    // mask is returned.
    const int channels = material->SetPassWithShader(0, context, subShader);

    device.PushStereoState();
    const int activeEye = device.GetStereoActiveEye();
    Vector3f rays[2][4];
    // Has to come before the stereo projection matrices are replaced below, because with an
    // explicit projection the rays are read from those same matrices.
    CornerRays(camera, stereoMode, rays);
    Matrix4x4f ortho;
    // Maps the quad's 0..1 positions onto the whole target, and its depth of 0.1 lies inside the
    // range. It is installed for the eyes only in stereo; otherwise the matrix loaded earlier is
    // used.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    const int eyes = stereoMode != 0 ? 2 : 1;
    for (int eye = 0; eye < eyes && stereoMode != 0; ++eye)
    {
        device.GetStereoSupport().SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
        device.GetStereoSupport().SetStereoMatrix(eye, kStereoMatrixView, Matrix4x4f::identity);
    }
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (channels != -1)
        DrawMaskQuads(device, stereoMode, uint32_t(channels), rays);
    // DrawMaskQuads leaves the second eye active in this mode, so the eye saved before the draw is
    // put back.
    if (stereoMode == 1)
        device.SetStereoActiveEye(activeEye);
    device.PopStereoState();

    ReleaseShadowMap(camera, shadowMap);
    // Must precede the after-mask command buffers, so that they and the later receivers see the
    // receiver keywords in the context.
    SetReceiverKeywords(keywords, shadowType, splitSpheres);
    ExecuteCommandBuffers(light.renderList, kLightEventAfterScreenspaceMask, ~0u, context, nullptr,
        GetLightEventMarkers());
    return mask;
}

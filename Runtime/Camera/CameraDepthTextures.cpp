// The textures a camera draws before its own render: depth, depth-normals and a stereo panorama's
// world positions, each from the temporary pool and drawn by a replacement pass.
#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraMarkers.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    // Prepares textures of the scene's depth, normals or world positions, which shaders can sample
    // once the camera's own render begins. UpdateDepthTextures works out from the camera's mode,
    // the rendering path and the shadows which of the first two are needed, while
    // UpdateODSWorldTexture is entered on its own. Each update gives its old buffer back to the
    // pool and asks GetDepthTextureBuffer for another, which comes back as the active target, so
    // the clear and the draws that follow land in it. The texture is then bound to global shader
    // properties.
    const int kSoftParticlesKeyword = 22;

    // Single-pass stereo, its keyword and each eye's matrices and viewport around one pass, when the
    // render flags ask for it.
    class StereoPassScope
    {
    public:
        StereoPassScope(Camera& camera, GfxDevice& device, ShaderPassContext& context, uint32_t renderFlags)
            : m_Camera(camera)
            , m_Device(device)
            , m_Context(context)
            , m_RenderFlags(renderFlags)
            , m_On(camera.EnableStereoTarget(device, context, renderFlags))
        {
            // Both passes call SetupCameraForRender just before opening this scope. Without stereo
            // those matrices stay in force; with it the eyes' own replace them.
            if (m_On)
                camera.SetupStereoEyes(device, device.GetSinglePassStereo(), false);
        }
        ~StereoPassScope()
        {
            // Stereo is switched off only if this scope switched it on, and with the same flags.
            // Draws meant for both eyes must therefore stay inside the scope's braces.
            if (m_On)
                m_Camera.DisableStereoTarget(m_Device, m_Context, m_RenderFlags);
        }

    private:
        Camera& m_Camera;
        GfxDevice& m_Device;
        ShaderPassContext& m_Context;
        uint32_t m_RenderFlags;
        bool m_On;
    };
}

RenderTexture* Camera::GetDepthTextureBuffer(int depthFormat, int colorFormat, const char* name, bool dynamicScale)
{
    // The size of what the camera draws into: the screen, or its target texture; in stereo the VR
    // eye textures' within the viewport, one slice per eye when they are an array.
    const Vector2f size = GetTargetSize();
    // The size is rounded to the nearest pixel and kept at 1 or more: 959.5 becomes 960, and 0.3
    // rounds to 0 and is raised to 1.
    int width = std::max(1, int(std::floor(size.x + 0.5f)));
    int height = std::max(1, int(std::floor(size.y + 0.5f)));
    int slices = 1;
    uint32_t flags = dynamicScale ? uint32_t(kTempBufferDynamicScale) : 0u;
    IVRDevice& vr = GetVRDevice();
    if (vr.IsActive() && IsStereoEnabled() && m_FurtherView < 2)
    {
        const VREyeTextureDesc eye = vr.GetEyeTextureDesc();
        width = std::max(1, EyeScaled(eye.width, m_NormalizedViewPortRect.width));
        height = std::max(1, EyeScaled(eye.height, m_NormalizedViewPortRect.height));
        if (eye.dimension == kTexDim2DArray)
        {
            // One array texture holds both eyes. With any other eye texture layout the buffer
            // keeps a single slice.
            slices = 2;
            flags |= kTempBuffer2DArray;
        }
    }
    RenderTexture* texture = GetRenderBufferManager().GetTempBufferWithVolumeDepth(width, height, slices, depthFormat,
        colorFormat, flags, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    // Filtering would blend the values of neighbouring texels into a depth or normal that belongs
    // to no surface.
    texture->SetFilterMode(kTexFilterNearest);
    if (!texture->IsCreated())
        texture->Create(false);
    // On success the texture stays the active target, which callers rely on when they clear
    // straight away. On failure it goes back to the pool here, so a null result leaves the caller
    // nothing to release.
    if (!RenderTexture::SetActive(texture, 0, -1, -1))
    {
        GetRenderBufferManager().ReleaseTempBuffer(texture);
        return nullptr;
    }
    return texture;
}

namespace
{
    // The depth format of the depth-normals and world-position textures: the VR device's while one
    // exists.
    int ReplacementPassDepthFormat()
    {
        IVRDevice& vr = GetVRDevice();
        return vr.IsRegistered() ? vr.GetEyeTextureDepthFormat() : 2;
    }

    // The main light's shadows are collected in screen space from the camera's depth.
    bool NeedsDepthForScreenSpaceShadows(const CullResults& cull)
    {
        // Every one of these conditions has to hold: settings present, cascaded shadow maps in the
        // active tier, a shader mode other than 0, a main light, and shadows enabled.
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr || !settings->GetActiveTierSettings().useCascadedShadowMaps ||
            settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode == 0 ||
            !cull.activeLights.hasMainLight || !AreShadowsEnabled())
            return false;
        // A replacement shader draws the depth pass; it needs a shadow-caster pass for it.
        const ShaderLabShader* replacement = cull.replacementShader != nullptr
            ? cull.replacementShader->GetShaderLabShader()
            : nullptr;
        // Without a replacement shader the answer is yes. With one, the subshader count is tested
        // before the active subshader is asked for, so a shader with none gives no.
        return cull.replacementShader == nullptr ||
            (replacement != nullptr && replacement->GetSubShaderCount() > 0 &&
                replacement->GetActiveSubShader().castsShadows);
    }
}

void Camera::UpdateDepthTextures(ShaderPassContext& context, int32_t renderingPath, CullResults* cull,
    uint32_t renderFlags)
{
    // The keyword is global, so it starts from off for each camera; otherwise the previous
    // camera's choice would carry over.
    context.keywords.Disable(kSoftParticlesKeyword);
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool soft = !m_Orthographic && quality != nullptr && quality->GetCurrent().softParticles;
    const bool deferred = renderingPath == 2 || renderingPath == 3;
    // The deferred paths get the keyword before the early return below, because they can have
    // depth without a texture being drawn here. The others get it only past that return: with a
    // mode of 0 and no screen-space shadows, it stays off.
    if (soft && deferred)
        context.keywords.Enable(kSoftParticlesKeyword);

    // The bits are changed in a copy, so the mode set on the camera is left as it is.
    uint32_t need = m_DepthTextureMode;
    // The deferred paths want the depth texture unless the device gives it from them natively; their
    // depth-normals texture comes from the G-buffer.
    if (deferred)
    {
        // With a native depth texture, a deferred camera that asks for both textures ends with
        // neither bit set, and nothing is drawn here.
        if (GetGraphicsCaps().hasNativeDeferredDepthTexture)
            need &= ~uint32_t(kDepthTexDepthBit);
        else
            need |= kDepthTexDepthBit;
        need &= ~uint32_t(kDepthTexDepthNormalsBit);
    }
    else if (cull != nullptr && NeedsDepthForScreenSpaceShadows(*cull))
        need |= kDepthTexDepthBit;
    if ((need & (kDepthTexDepthBit | kDepthTexDepthNormalsBit)) == 0 || !GetGraphicsCaps().hasDepthTextures ||
        !IsValidToRender())
        return;
    if (soft)
        context.keywords.Enable(kSoftParticlesKeyword);
    if ((need & kDepthTexDepthBit) != 0)
        UpdateDepthTexture(context, cull, renderFlags);
    if ((need & kDepthTexDepthNormalsBit) != 0)
        UpdateDepthNormalsTexture(context, cull, renderFlags);
}

void Camera::UpdateDepthTexture(ShaderPassContext& context, CullResults* cull, uint32_t renderFlags)
{
    DeferredMarkerScope marker(CameraMarkers::gUpdateDepthTexture, GetGfxDevice());
    // The old buffer is returned before a new one is asked for, so the pool can hand the same one
    // out again. The assignment that follows also replaces the old pointer when no buffer is
    // available.
    if (m_DepthTexture != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(m_DepthTexture);
    // It scales with the camera's dynamic resolution, as the scene it is drawn beside.
    m_DepthTexture = GetDepthTextureBuffer(2, kFormatDepthAuto, "Camera DepthTexture", UsesDynamicResolution());
    if (m_DepthTexture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Depth is cleared to 1, so a pixel that nothing covers counts as farthest away.
    device.Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    SetupCameraForRender(BuildCameraRenderParameters(), 0);
    {
        StereoPassScope stereo(*this, device, context, renderFlags);
        // The event fires inside the stereo scope and after the clear, so its commands draw under
        // the same set-up as the scene.
        FireRenderEvent(kCameraEventBeforeDepthTexture, context);
        // Without cull results the scene draw is skipped, yet the cleared texture is still bound
        // below.
        if (cull != nullptr)
            RenderSceneDepthPass(*cull, cull->replacementShader, cull->replacementTag, context);
    }
    // The flag may be left over from the last object drawn and must not affect later draws.
    device.SetOddNegativeScale(false);
    m_DepthTexture->SetAsTextureProperty(FastPropertyName("_CameraDepthTexture").index, context);
    m_DepthTexture->SetAsTextureProperty(FastPropertyName("_LastCameraDepthTexture").index, context);
    // This event waits until both names refer to the new texture, so its commands can sample it.
    FireRenderEvent(kCameraEventAfterDepthTexture, context);
}

void Camera::UpdateDepthNormalsTexture(ShaderPassContext& context, CullResults* cull, uint32_t renderFlags)
{
    DeferredMarkerScope marker(CameraMarkers::gUpdateDepthNormalsTexture, GetGfxDevice());
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    const BuiltinShaderSettings& slot = settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    // Mode 0 turns the slot off, and an ID that does not lead to a Shader also gives null. Both
    // end the method before the existing texture is released.
    Shader* shader = slot.m_Mode != 0
        ? dynamic_ludex_cast<Shader>(Object::IDToPointerThreadSafe(slot.m_Shader, false))
        : nullptr;
    if (shader == nullptr)
        return;
    if (m_DepthNormalsTexture != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(m_DepthNormalsTexture);
    // 8-bit RGBA in linear space.
    m_DepthNormalsTexture = GetDepthTextureBuffer(ReplacementPassDepthFormat(), 8, "Camera DepthNormalsTexture");
    if (m_DepthNormalsTexture != nullptr)
        RenderReplacementPass(context, cull, *shader, *m_DepthNormalsTexture, "_CameraDepthNormalsTexture",
            ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), "_LastCameraDepthNormalsTexture", kCameraEventBeforeDepthNormalsTexture,
            renderFlags);
}

void Camera::UpdateODSWorldTexture(ShaderPassContext& context, CullResults* cull, uint32_t renderFlags)
{
    DeferredMarkerScope marker(CameraMarkers::gUpdateODSWorldTexture, GetGfxDevice());
    // The shader is searched for by name only when the stored ID no longer leads to one.
    Shader* shader = dynamic_ludex_cast<Shader>(Object::IDToPointerThreadSafe(m_ODSWorldShader, false));
    if (shader == nullptr)
    {
        shader = ScriptMapper::FindShader("Hidden/Internal-ODSWorldTexture");
        if (shader == nullptr)
        {
            LUDEX_LOG_ERROR("Unable to find ODSWorldTexture shader");
            shader = ScriptMapper::FindShader("Diffuse");
        }
        // The ID of the fallback is stored as well, so the failed search and its error are not
        // repeated on each update. If neither shader is found, 0 is stored and the next call
        // searches again.
        m_ODSWorldShader = shader != nullptr ? shader->GetInstanceID() : 0;
    }
    if (m_ODSWorldTexture != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(m_ODSWorldTexture);
    // The pointer is cleared explicitly because the return below would otherwise leave it on a
    // buffer already given back.
    m_ODSWorldTexture = nullptr;
    if (shader == nullptr)
        return;
    // 32-bit float RGBA in linear space.
    m_ODSWorldTexture = GetDepthTextureBuffer(ReplacementPassDepthFormat(), 52, "Camera ODSWorldTexture");
    // Both name arguments are the same here, so one property is set twice to one texture. The
    // events are those of the depth-normals pass, so commands attached there run for this texture
    // too.
    if (m_ODSWorldTexture != nullptr)
        RenderReplacementPass(context, cull, *shader, *m_ODSWorldTexture, "_CameraODSWorldTexture",
            ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), "_CameraODSWorldTexture", kCameraEventBeforeDepthNormalsTexture,
            renderFlags);
}

void Camera::RenderReplacementPass(ShaderPassContext& context, CullResults* cull, Shader& shader,
    RenderTexture& texture, const char* property, const ColorRGBAf& clear, const char* lastProperty, int before,
    uint32_t renderFlags)
{
    GfxDevice& device = GetGfxDevice();
    // The texture must already be the active target, as GetDepthTextureBuffer leaves it; this
    // method does not set it.
    device.Clear(kGfxClearAll, clear, 1.0f, 0);
    SetupCameraForRender(BuildCameraRenderParameters(), 0);
    {
        StereoPassScope stereo(*this, device, context, renderFlags);
        FireRenderEvent(before, context);
        // Objects are matched to the replacement's subshaders by their RenderType tag, and those
        // without a match are not drawn.
        if (cull != nullptr)
            RenderSceneShaderReplacement(*cull, &shader, ShaderTags::kRenderTypeID, context);
    }
    device.SetOddNegativeScale(false);
    texture.SetAsTextureProperty(FastPropertyName(property).index, context);
    texture.SetAsTextureProperty(FastPropertyName(lastProperty).index, context);
    // The event that closes a pass has to be numbered directly after the one that opens it, so the
    // value passed as before must be the first of such a pair.
    FireRenderEvent(before + 1, context);
}

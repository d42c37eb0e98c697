// Rendering a camera into the six faces of a cube texture, and the device state saved around
// renders that happen outside the frame's camera loop.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraMarkers.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

namespace
{

    // Draws a camera once for each selected cube face into a square temporary and copies every
    // result into a Cubemap or a cube RenderTexture. RenderToCubemap checks the target, takes the
    // temporary and saves the device state; RenderCubemapWithTemporary puts a square 90-degree
    // projection on the camera; RenderCubemapFaces turns the view and renders face by face, and
    // CopyCubemapFace moves the pixels. The camera can cease to exist during a render, so false
    // then travels back up from the face loop, and the levels above leave the camera's members
    // alone.
    const char* CubemapCameraName(const Camera& camera)
    {
        const GameObject* go = camera.GetGameObjectPtr();
        return go != nullptr ? go->GetName() : "";
    }

    int32_t DepthTexturePropertyID(int which)
    {
        // The names are looked up on the first call only. Callers must pass 0 for depth or 1 for
        // depth-normals, since the index is used unchecked.
        static const int32_t ids[2] = {FastPropertyName("_CameraDepthTexture").index,
            FastPropertyName("_CameraDepthNormalsTexture").index};
        return ids[which];
    }

    void SetStereoEyeIndex(float eye)
    {
        // The vector is written only if the name is found among the built-in ones. Eye 1 gives (1,
        // 0, 0, 0).
        int index = -1;
        if (FindBuiltinVector("ludex_StereoEyeIndex", &index))
            GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, Vector4f(eye, 0.0f, 0.0f, 0.0f));
    }

    // The colour format of the faces' temporary, or -1 (with the error) when the texture cannot
    // take a rendered cube.
    int CubemapTargetFormat(const Camera& camera, Texture* texture)
    {
        const char* name = CubemapCameraName(camera);
        if (Cubemap* cube = dynamic_cast<Cubemap*>(texture))
        {
            // A Cubemap receives its faces through ReadPixels and Apply, so one that is not
            // readable is refused before anything is rendered.
            if (!cube->IsReadable())
            {
                LUDEX_LOG_ERROR_OBJECT(camera.GetInstanceID(),
                    "Unable to render to cubemap for camera with name '%s'. Make sure it's marked as 'Readable'.",
                    name);
                return -1;
            }
            const TextureFormat textureFormat = cube->GetTextureFormat();
            const GraphicsFormat format = GetTextureGraphicsFormat(textureFormat, false);
            // The check is on the cube's own format, which ReadPixels has to fill. The format
            // returned further down is the temporary's and can differ from it.
            if (!GetGraphicsCaps().IsFormatSupported(format, kUsageReadPixels))
            {
                LUDEX_LOG_ERROR_OBJECT(camera.GetInstanceID(),
                    "Camera (%s): Unsupported texture format for ReadPixels (%s, %d). Use "
                    "SystemInfo.IsFormatSupported(format, FormatUsage.ReadPixels) to check supported formats",
                    name, GetFormatString(format).c_str(), int(textureFormat));
                return -1;
            }
            // The device's LDR default; a device that never filled its defaults gets the descriptor's.
            const GraphicsFormat ldr = GetGraphicsCaps().GetDefaultFormat(0);
            return ldr != kGraphicsFormatNone ? int(ldr) : RenderTextureDesc().colorFormat;
        }
        if (RenderTexture* rt = dynamic_cast<RenderTexture*>(texture))
        {
            if (rt->GetDimension() != kTexDimCUBE)
            {
                LUDEX_LOG_ERROR_OBJECT(camera.GetInstanceID(),
                    "Render texture must be a cubemap for camera with name '%s'", name);
                return -1;
            }
            // A render texture's faces are drawn in its own colour format, so the copy into it
            // needs no change of format.
            return rt->GetColorFormat();
        }
        LUDEX_LOG_ERROR_OBJECT(camera.GetInstanceID(),
            "A valid cubemap texture or render texture must be provided for camera with name '%s'.", name);
        return -1;
    }

    void LogNoCubemapTemporary(const Camera& camera)
    {
        LUDEX_LOG_ERROR_OBJECT(camera.GetInstanceID(),
            "Error while rendering to cubemap for camera with name '%s'. Failed to get temporary render texture.",
            CubemapCameraName(camera));
    }
}

void SaveGfxState(GfxStateRecord& record)
{
    GfxDevice& device = GetGfxDevice();
    record.viewport = device.GetViewport();
    record.scissorEnabled = device.IsScissorEnabled();
    record.scissor = device.GetScissorRect();
    // The target and the camera are kept as instance IDs, with 0 for none, not as pointers: either
    // object may be destroyed before the state is restored.
    RenderTexture* active = RenderTexture::GetActiveFromDevice(0);
    record.activeRenderTexture = active != nullptr ? active->GetInstanceID() : 0;
    record.sRGBWrite = device.GetSRGBWrite();
    RenderManager& manager = GetRenderManager();
    Camera* current = manager.GetCurrentCamera();
    record.currentCamera = current != nullptr ? current->GetInstanceID() : 0;
    record.currentStackState = manager.GetCurrentStackState();
    record.world = device.GetWorldMatrix();
    record.view = device.GetViewMatrix();
    record.projection = device.GetProjectionMatrix();
    const ShaderPropertySheet& properties = GetGlobalPassContext().properties;
    // A face render can bind depth textures of its own under these two global names, so the outer
    // camera's bindings are kept here.
    for (int which = 0; which < 2; ++which)
        record.depthTextures.CopyTextureProperty(DepthTexturePropertyID(which), properties);
}

void RestoreGfxState(const GfxStateRecord& record)
{
    GfxDevice& device = GetGfxDevice();
    Camera* camera = dynamic_cast<Camera*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(record.currentCamera)));
    // The camera comes first because its set-up writes device state of its own. The saved target,
    // viewport and matrices are applied afterwards and have the last word.
    GetRenderManager().SetCurrentCamera(camera);
    GetRenderManager().SetCurrentStackState(record.currentStackState);
    if (camera != nullptr)
        camera->SetupCameraForRender(camera->BuildCameraRenderParameters(), 0);
    RenderTexture* active = dynamic_cast<RenderTexture*>(
        static_cast<Object*>(PPtr<Object>::FromInstanceID(record.activeRenderTexture)));
    RenderTexture::SetActive(active);
    device.SetSRGBWrite(record.sRGBWrite);
    // Viewport and scissor follow the target, so whatever the camera set-up or the change of
    // target left in them is overwritten.
    device.SetViewport(record.viewport);
    if (record.scissorEnabled)
        device.SetScissorRect(record.scissor);
    else
        device.DisableScissor();
    device.SetProjectionMatrix(record.projection);
    device.SetViewMatrix(record.view);
    device.SetWorldMatrix(record.world);
    // This waits until the saved matrices are back on the device, so that it does not work from
    // those of the last face.
    UpdateCameraClipPlanes(device);
    ShaderPropertySheet& properties = GetGlobalPassContext().properties;
    for (int which = 0; which < 2; ++which)
        properties.CopyTextureProperty(DepthTexturePropertyID(which), record.depthTextures);
}

bool Camera::RenderToCubemap(Texture* texture, int faceMask, int supersampling, int stereoEye)
{
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(CameraMarkers::gRenderToCubemap, device);
    // The target is checked before a frame is begun, so a refused texture leaves the device as it
    // was.
    const int format = CubemapTargetFormat(*this, texture);
    if (format < 0)
        return false;
    // A frame begun here stays open for the frame's own rendering to end; only a device that cannot
    // render has it ended at once.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    if (!device.IsValidState())
    {
        if (beganFrame)
            device.EndFrame();
        return false;
    }

    UpdateSceneForRendering();
    // Zero and negative values count as 1. A 256-pixel cube with supersampling 2 is rendered into
    // a 512 by 512 temporary and reduced while it is copied.
    const int scale = supersampling < 1 ? 1 : supersampling;
    const int size = texture->GetDataWidth();
    RenderTexture* rt = dynamic_cast<RenderTexture*>(texture);
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* temporary = pool.GetTempBuffer(size * scale, size * scale, 2, format, 0,
        rt != nullptr ? rt->GetAntiAliasing() : 1);
    if (temporary == nullptr)
    {
        LogNoCubemapTemporary(*this);
        return false;
    }

    GfxStateRecord state;
    // The state is saved before the camera is given its new target, so the record holds what was
    // active outside this call.
    SaveGfxState(state);
    const int32_t previousTarget = m_TargetTexture;
    SetTargetTexture(temporary->GetInstanceID());
    // A camera still drawing in stereo (in its eye loop, or a VR camera outside play) renders the
    // faces as a mono game camera; the one-camera stack is set up after, so it is mono too.
    const bool stereo = IsStereoEnabled();
    const int32_t cameraType = m_CameraType;
    const bool stereoEyes = m_IsRenderingStereoEyes;
    if (stereo)
    {
        m_CameraType = kCameraTypeGame;
        m_IsRenderingStereoEyes = false;
    }
    bool alive = true;
    {
        // The inner braces end the one-camera stack before RestoreGfxState puts the recorded stack
        // state back.
        SingleCameraStackScope stack(*this);
        alive = RenderCubemapWithTemporary(*temporary, *texture, faceMask, scale, stereoEye);
    }
    if (!alive)
    {
        // The camera is gone here, so its target, type and stereo flag must not be written. The
        // device state and the temporary do not belong to it and are still given back.
        RestoreGfxState(state);
        pool.ReleaseTempBuffer(temporary);
        return false;
    }
    if (stereo)
    {
        m_CameraType = cameraType;
        m_IsRenderingStereoEyes = stereoEyes;
    }
    // The camera gets its own target back before the device state is restored: RestoreGfxState may
    // set up this very camera again, if it was the current one, and must not find the temporary on
    // it.
    SetTargetTexture(previousTarget);
    RestoreGfxState(state);
    pool.ReleaseTempBuffer(temporary);
    if (Cubemap* cube = dynamic_cast<Cubemap*>(texture))
    {
        cube->SetColorSpace(1);
        // Apply runs once after all the faces rather than per face. Its first argument is true
        // only for a cube with more than one mip level.
        cube->Apply(cube->GetMipmapCount() > 1, false);
    }
    return true;
}

bool Camera::RenderCubemapWithTemporary(RenderTexture& temporary, Texture& texture, int faceMask, int scale,
    int stereoEye)
{
    GfxDevice& device = GetGfxDevice();
    RenderTexture* rt = dynamic_cast<RenderTexture*>(&texture);

    // This is the path as set on the camera, not the effective one worked out below, so restoring
    // it brings back the setting itself.
    const int32_t renderingPath = m_RenderingPath;
    const float fieldOfView = m_FieldOfView;
    const float aspect = m_Aspect;
    const bool implicitAspect = m_ImplicitAspect;
    // The field of view a VR device's override saved stays: cleared, the camera would keep the
    // device's value once the device lets go of it.
    m_FieldOfView = 90.0f;
    // At 90 degrees tan(45) is 1, so a square face reaches as far to each side as it does ahead,
    // and the six faces meet without gap or overlap.
    m_Aspect = 1.0f;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
    const int32_t effectivePath = GetEffectiveRenderingPath();
    // Effective paths 1 and 3 are kept and the rest are replaced by 1; an effective path of 2, for
    // instance, renders the faces with 1.
    if (effectivePath != 1 && effectivePath != 3)
        m_RenderingPath = 1;

    // This mode is not part of GfxStateRecord, so it has to be put back here on both ways out.
    const bool backface = device.GetUserBackfaceMode();
    device.SetBackfaceMode(true);
    // Only a texture that already exists is discarded; one that does not is created when its first
    // face is copied.
    if (rt != nullptr && rt->IsCreated())
        rt->DiscardContents(true, true);
    if (!RenderCubemapFaces(temporary, texture, faceMask, scale, stereoEye))
    {
        // False means the camera no longer exists, so the values saved above are dropped and only
        // the device's mode is restored.
        device.SetBackfaceMode(backface);
        return false;
    }

    // The face loop wrote view matrices of its own; this lets the camera derive its view itself
    // again.
    m_ImplicitWorldToCameraMatrix = true;
    m_RenderingPath = renderingPath;
    m_FieldOfView = fieldOfView;
    m_Aspect = aspect;
    m_ImplicitAspect = implicitAspect;
    MarkProjectionDirty();
    device.SetBackfaceMode(backface);
    return true;
}

bool Camera::RenderCubemapFaces(RenderTexture& temporary, Texture& target, int faceMask, int supersampling,
    int stereoEye)
{
    // Only 0 and 1 name an eye; any other value, such as -1 or 2, renders without one.
    const bool eye = stereoEye == 0 || stereoEye == 1;
    // The ID is copied so that it can still be asked about after a render has destroyed the
    // camera.
    const int32_t self = GetInstanceID();
    ShaderPassContext& context = GetGlobalPassContext();
    // A stereo panorama face keeps the camera's rotation; a mono cube only its position. The face
    // rotations hold the camera's axes themselves, so the view is not flipped or scaled here.
    Matrix4x4f baseView;
    if (eye || context.keywords.IsEnabled(kStereoPanoramaKeyword))
    {
        const GameObject* go = GetGameObjectPtr();
        const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
        baseView.SetTRInverse(GetPosition(), transform != nullptr ? transform->GetRotation() : Quaternionf::identity);
    }
    else
        baseView.SetTranslate(-GetPosition());
    for (int face = 0; face < 6; ++face)
    {
        // Bit n selects face n: a mask of 5 (binary 101) renders faces 0 and 2, and 63 renders all
        // six.
        if ((faceMask & (1 << face)) == 0)
            continue;
        if (eye)
        {
            context.keywords.Enable(kStereoPanoramaKeyword);
            SetStereoEyeIndex(float(stereoEye));
        }
        // The base view is applied to a world point first and the face's rotation second. Each
        // face starts again from baseView, so rotations do not build up from one face to the next.
        MultiplyMatrices4x4(GetCubeFaceRotation(face), baseView, m_WorldToCameraMatrix);
        m_ImplicitWorldToCameraMatrix = false;
        if (IsScriptableRenderPipelineActive())
        {
            UpdateVelocity();
            RenderWithScriptablePipeline(kCameraRenderForce | kCameraRenderSetViewport);
        }
        else
        {
            CameraCullResults results;
            // Each face looks in another direction and so needs its own culling. The camera may be
            // gone after it; Render is then skipped and the check below ends the loop.
            CullOutsideFrame(results);
            if (IsAlive(self))
            {
                UpdateVelocity();
                Render(results, kCameraRenderForce | kCameraRenderSetViewport);
            }
        }
        if (!IsAlive(self))
        {
            // The keyword is global and would outlive the camera, so it is switched off before
            // leaving.
            if (eye)
                context.keywords.Disable(kStereoPanoramaKeyword);
            GetIntermediateRendererManager().RemoveCamera(self);
            return false;
        }
        // Renderers queued for this face are dropped here, or the next face would find them still
        // queued.
        GetIntermediateRendererManager().ClearIntermediateRenderers(self, 0);
        // Only depth is discarded, because the colour is still to be copied.
        temporary.DiscardContents(false, true);
        if (eye)
        {
            // The callbacks run with the panorama keyword still on and before the copy. They can
            // end the camera too, hence the second check.
            RunCanvasCallbacks();
            context.keywords.Disable(kStereoPanoramaKeyword);
            if (!IsAlive(self))
                return false;
        }
        CopyCubemapFace(temporary, target, face, supersampling);
    }
    return true;
}

void Camera::CopyCubemapFace(RenderTexture& temporary, Texture& target, int face, int supersampling)
{
    const Vector2f one(1.0f, 1.0f), zero(0.0f, 0.0f);
    ShaderPassContext& context = GetGlobalPassContext();
    const int size = target.GetDataWidth();
    if (Cubemap* cube = dynamic_cast<Cubemap*>(&target))
    {
        RenderTexture* source = &temporary;
        RenderTexture* small = nullptr;
        // ReadPixels takes a block of size by size pixels and does not scale, so a larger
        // temporary is first reduced into a second one: 512 to 256 at supersampling 2.
        if (supersampling >= 2)
        {
            small = GetRenderBufferManager().GetTempBuffer(size, size, 0, temporary.GetColorFormat(), 0, 1);
            if (small == nullptr)
            {
                LogNoCubemapTemporary(*this);
                return;
            }
            small->Create(false);
            ImageFilters::Blit(context, &temporary, small, 0, 0, one, zero, kBlitFlagSetRenderTarget);
            source = small;
        }
        // ReadPixels reads from the active target, so the source is made active for the call and
        // the previous target set again before the small buffer is released.
        RenderTexture* previous = RenderTexture::GetActiveFromDevice(0);
        RenderTexture::SetActive(source);
        cube->ReadPixels(face, 0, 0, size, size, 0, 0, 0);
        RenderTexture::SetActive(previous);
        if (small != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(small);
        return;
    }
    // The cast holds because CubemapTargetFormat lets only a Cubemap or a RenderTexture through,
    // and the first has returned above.
    RenderTexture& rt = static_cast<RenderTexture&>(target);
    if (!rt.Create(false) || !RenderTexture::SetActive(&rt, 0, face, 0))
        return;
    // The blit draws the whole temporary onto the face, so a supersampled image is reduced in this
    // same step and needs no second buffer.
    if (Material* material = ImageFilters::GetBlitMaterial(kBlitMaterialCopy))
        ImageFilters::BlitMaterial(context, &temporary, &rt, 0, *material, -1, 0, face, one, zero);
    else
        LUDEX_LOG_ERROR("Unable to blit. Shader is not yet initialized!");
}

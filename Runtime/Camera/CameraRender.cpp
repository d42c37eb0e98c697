// The camera's side of a frame: culling requests, the render entry with its script callbacks, the
// device set-up and the clear.
#include <algorithm>
#include <cmath>
#include <optional>

#include "Modules/ParticleSystem/Public/ParticleSystemModule.h"
#include "Modules/UI/Public/UIModule.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraMarkers.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/CullingGroupManager.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/GIDebugTextureViewer.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/extensions/StereoSupportExt.h"
#include "Runtime/Graphics/Billboard/BillboardParams.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/GrabPass.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    Camera::ScriptEventHook& CameraRenderEventHook()
    {
        static Camera::ScriptEventHook hook = nullptr;
        return hook;
    }

    void SendCameraRenderMessage(Camera& camera, const MessageIdentifier& message)
    {
        if (GameObject* go = camera.GetGameObjectPtr())
        {
            MessageArgument argument;
            go->SendMessageAny(message, argument);
        }
    }

    const char* CameraObjectName(const Camera& camera)
    {
        const GameObject* go = camera.GetGameObjectPtr();
        return go ? go->GetName() : "";
    }

    void SetRenderBuiltinVector(BuiltinShaderParamValues& values, const char* name, const Vector4f& value)
    {
        int index = -1;
        if (FindBuiltinVector(name, &index))
            values.SetVectorParam(index, value);
    }

    void SetRenderBuiltinMatrix(BuiltinShaderParamValues& values, const char* name, const Matrix4x4f& value)
    {
        int index = -1;
        if (FindBuiltinMatrix(name, &index))
            values.SetMatrixParam(index, value);
    }

    // The camera's matrices in the stereo globals' default view (what draws outside single-pass
    // stereo read), and in a stereo panorama face half the eye separation, towards the face's eye.
    void SetStereoCameraConstants(GfxDevice& device, const Matrix4x4f& worldToCamera, const Matrix4x4f& cameraToWorld,
        const Matrix4x4f& inverseProjection, float separation, bool panorama)
    {
        device.SetStereoMatrix(kStereoscopicEyeBoth, kStereoMatrixKind17, inverseProjection);
        device.SetStereoMatrix(kStereoscopicEyeBoth, kStereoMatrixKind4, worldToCamera);
        device.SetStereoMatrix(kStereoscopicEyeBoth, kStereoMatrixCameraToWorld, cameraToWorld);
        if (!panorama)
            return;
        BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        const float half = 0.5f * separation;
        const bool left = values.GetVectorParam(kShaderVecStereoEyeIndex).x == 0.0f;
        SetRenderBuiltinVector(values, "ludex_HalfStereoSeparation", Vector4f(left ? -half : half, 0.0f, 0.0f, 0.0f));
    }

    // What a render gives back when the camera's OnPostRender destroyed it: the device state it set, the
    // previous target and the textures it took from the pools.
    void EndRenderOfDestroyedCamera(GfxDevice& device, bool targetActive, RenderTexture* previousTarget,
        RenderTexture* const (&temporaries)[3])
    {
        device.SetOddNegativeScale(false);
        ProcessPendingShaderChanges();
        if (targetActive)
            RenderTexture::SetActive(previousTarget);
        if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
            for (RenderTexture* texture : temporaries)
                pool->ReleaseTempBuffer(texture);
        ReleaseGrabTextures();
    }

    Camera::RenderEventExecutor& CameraRenderEventExecutor()
    {
        static Camera::RenderEventExecutor executor = nullptr;
        return executor;
    }

    // Global keyword bits of the pass context the camera sets.
    const int kHDRKeyword = 23;

    int32_t PropertyID(const char* name)
    {
        return FastPropertyName(name).index;
    }
}

void UpdateSceneForRendering()
{
    // Particle updates still running write the bounds the renderer update reads.
    GetParticleSystemModule().SyncAllSystems();
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    // Lights that moved take their new place before anything reads them this frame.
    GetLightManager().UpdateChangedTransforms();
    if (LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager())
        UpdateLightProbeProxyVolumes(*volumes);
}

bool Camera::IsAlive(int32_t instanceID)
{
    return instanceID != 0 && Object::FindInstanceIDInMemory(instanceID, true) != nullptr;
}

void Camera::SetScriptEventHook(ScriptEventHook hook)
{
    CameraRenderEventHook() = hook;
}

void Camera::FireScriptEvent(const char* method)
{
    if (ScriptEventHook hook = CameraRenderEventHook())
        hook(method, *this);
}

bool Camera::RunRenderCallbacks(const MessageIdentifier& message, const char* method)
{
    const int32_t self = GetInstanceID();
    SendCameraRenderMessage(*this, message);
    if (!IsAlive(self))
        return false;
    FireScriptEvent(method);
    return IsAlive(self);
}

bool Camera::RunPreRenderCallbacks(std::optional<RenderTexture*>& activeBefore)
{
    // Renderers that scripts add or remove here wait until the scene is unlocked.
    RendererScene& scene = GetRendererScene();
    scene.SetLocked(true);
    const uint32_t hideFlags = GetHideFlags();
    SetHideFlags(hideFlags | 0x40);
    const int32_t self = GetInstanceID();
    RenderTexture* const target = m_CurrentTargetTexture;
    SendCameraRenderMessage(*this, kOnPreRender);
    bool alive = IsAlive(self);
    if (alive && m_CurrentTargetTexture != target)
    {
        activeBefore = RenderTexture::GetActiveFromDevice(0);
        SetupViewport();
    }
    if (alive)
    {
        FireScriptEvent("FireOnPreRender");
        alive = IsAlive(self);
    }
    if (alive && (hideFlags & 0x40) == 0)
        SetHideFlags(GetHideFlags() & ~0x40u);
    scene.SetLocked(false);
    return alive;
}

void Camera::SetRenderEventExecutor(RenderEventExecutor executor)
{
    CameraRenderEventExecutor() = executor;
}

void Camera::FireRenderEvent(int event, ShaderPassContext& context)
{
    if (event < 0 || event >= kCameraEventCount)
        return;
    ExecuteCommandBuffers(*m_RenderEvents, event, ~0u, context, nullptr, GetCameraEventMarkers());
    if (RenderEventExecutor executor = CameraRenderEventExecutor())
        executor(*this, event, context);
}

bool Camera::AddCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    return m_RenderEvents->AddCommandBuffer(event, buffer);
}

void Camera::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    m_RenderEvents->RemoveCommandBuffer(event, buffer);
}

void Camera::RemoveCommandBuffers(int event)
{
    m_RenderEvents->RemoveCommandBuffers(event);
}

void Camera::RemoveAllCommandBuffers()
{
    m_RenderEvents->RemoveAllCommandBuffers();
}

int Camera::GetCommandBufferCount() const
{
    return m_RenderEvents->GetTotalCommandBufferCount();
}

bool Camera::HasResolveSensitiveCommandBuffer() const
{
    return m_RenderEvents->HasFlaggedCommandBuffer();
}

int32_t Camera::GetEffectiveRenderingPath()
{
    int32_t path = m_RenderingPath;
    if (path == -1)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        path = settings ? settings->GetActiveTierSettings().renderingPath : 1;
    }
    if (path == 0 || path == 1)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((path == 2 && caps.deferredLightingSupported) || (path == 3 && caps.deferredShadingSupported))
    {
        if (m_Orthographic || IsObliqueProjection(GetProjectionMatrix()))
            return 1;
        return path;
    }
    return 1;
}

int32_t Camera::GetDefaultColorFormat(bool hdr, bool deferred, bool allowHighPrecision)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const auto renderable = [&caps](GraphicsFormat format) { return caps.IsFormatSupported(format, kUsageRender); };
    if (settings != nullptr && settings->GetActiveTierSettings().useHDR && hdr && !(caps.isES2 && deferred))
    {
        const int32_t mode = settings->GetActiveTierSettings().hdrMode;
        if (mode == 1 && renderable(48))
            return 48;
        if (mode == 2 && renderable(74))
            return 74;
        if (renderable(48))
            return 48;
    }
    if (!allowHighPrecision)
    {
        if (renderable(75))
            return 75;
        if (renderable(78))
            return 78;
    }
    if (const RenderTexture* eye = dynamic_cast<const RenderTexture*>(GetVRDevice().GetEyeTexture(0)))
        return eye->GetColorFormat();
    return int32_t(caps.GetDefaultFormat(0));
}

RenderTexture* Camera::GetCameraTexture(int kind) const
{
    switch (kind)
    {
        case kCameraTextureDepthNormals: return m_DepthNormalsTexture;
        case kCameraTextureDepth: return m_DepthTexture;
        case kCameraTextureTarget: return m_CurrentTargetTexture;
        default:
        {
            const CameraStackState* stack = GetRenderManager().GetCurrentStackState();
            return stack != nullptr ? stack->FindTemporaryBuiltinTarget(kind) : nullptr;
        }
    }
}

void Camera::ReleaseTemporaryTextures()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    for (RenderTexture** texture : {&m_DepthTexture, &m_DepthNormalsTexture, &m_ODSWorldTexture})
    {
        if (*texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(*texture);
        *texture = nullptr;
    }
    if (!IsStereoEnabled() && pool != nullptr)
        PersistentShadowMaps::Clear(*m_ShadowCache);
}

void Camera::FillLightCullingData(CullResults& results)
{
    ShadowCullData& data = results.GetOrCreateShadowCullData();
    const QualitySettings* quality = GetQualitySettingsPtr();
    const float shadowDistance = std::min(GetFarClipPlane(), quality != nullptr ? quality->GetShadowDistance() : 0.0f);
    const int32_t projection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    SetupShadowCullData(*this, results.replacementShader, results.replacementTag, &results.sceneCullParameters,
        projection, data, shadowDistance);
}

void Camera::Cull(const CameraCullRequest& request, CameraCullResults& results)
{
    if (m_IsCulling)
    {
        LogFormattedWithMode(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "Recursive culling with the same camera is not possible for camera with name '%s'.",
            CameraObjectName(*this));
        return;
    }
    if (!IsValidToRender())
        return;
    // Particle updates still running write the bounds culling reads: they are folded in first.
    GetParticleSystemModule().SyncAllSystems();

    RenderManager& manager = GetRenderManager();
    Camera* current = manager.GetCurrentCamera();
    CameraStackState* currentStack = manager.GetCurrentStackState();
    if (!RunRenderCallbacks(kOnPreCull, "FireOnPreCull"))
        return;
    if (!IsActiveAndEnabled() && (request.flags & kCameraCullEvenIfDisabled) == 0)
        return;
    // A callback that rendered another camera leaves the frame's camera and its stack as they were.
    if (manager.GetCurrentCamera() != current)
    {
        manager.SetCurrentCamera(current);
        manager.SetCurrentStackState(currentStack);
    }

    if (ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager())
        anchors->UpdateAnchors();
    DeferredMarkerScope marker(CameraMarkers::gCulling, GetGfxDevice());
    m_IsCulling = true;
    results.renderingPath = GetEffectiveRenderingPath();
    results.replacementShader = request.replacementShader;
    results.replacementTag = request.replacementTag;
    // Without a shader of the request's own, the camera's replacement shader draws.
    if (request.replacementShader == 0)
        if (Shader* own = GetReplacementShader())
        {
            results.replacementShader = own->GetInstanceID();
            results.replacementTag = ShaderTags::NameToID(m_ReplacementTag);
        }
    CalculateCullingParameters(results.parameters);

    RendererScene& scene = GetRendererScene();
    if (!scene.IsLocked())
    {
        UpdateSceneForRendering();
        scene.ApplyPendingChangesAndRebuild();
    }
    if (results.cullResults != nullptr)
        results.cullResults->Release();
    CullResults* cull = CullResults::Create();
    results.cullResults = cull;
    cull->camera = this;
    Object* replacement = results.replacementShader != 0
        ? Object::IDToPointerThreadSafe(results.replacementShader, false)
        : nullptr;
    cull->replacementShader = dynamic_ludex_cast<Shader>(replacement);
    cull->replacementTag = results.replacementTag;
    // Groups whose transforms changed first, then this camera's levels (cross-fades advance by the
    // frame's time); cameras that stopped asking are forgotten.
    LODGroupManager& lod = GetLODGroupManager();
    lod.UpdateGroups();
    LODGroupManager::CameraParameters lodCamera{m_Orthographic, GetPosition(), m_FieldOfView, m_OrthographicSize};
    const LODGroupManager::Selection selection = lod.SelectForCamera(GetInstanceID(), lodCamera,
        GetTimeSource().GetDeltaTime());
    lod.ExpireCameras();
    cull->lodData[0] = LODDataRecord{selection.masks, selection.fades};
    cull->lodParameters = lodCamera;
    cull->sceneCullParameters.lodData = cull->lodData;
    cull->sceneCullParameters.occlusionData = scene.GetOcclusionData();
    SetCullRequestFlags(request.flags, results.renderingPath, cull->sceneCullParameters, cull->output);
    cull->sceneCullParameters.lightmapped = UsesShadowmaskLightmapsForCulling();
    CullingParameters parameters;
    ToSceneCullingParameters(results.parameters, parameters);
    IntermediateRenderers* intermediate = &GetIntermediateRendererManager().GetIntermediateRenderers(GetInstanceID());
    // The static occlusion cull starts first: culling groups test their spheres against it.
    BeginRendererSceneCull(*cull, parameters, scene, intermediate);
    if (CullingGroupManager* groups = GetCullingGroupManager())
        CullCullingGroups(*groups, parameters, GetInstanceID(), cull->output, cull->occlusionFence);
    if (cull->sceneCullParameters.cullLights)
        FillLightCullingData(*cull);
    CullRendererScene(*cull, parameters, scene, intermediate);
    if (const SortingGroupManager* groups = SortingGroupManager::Get())
        groups->CopySortingData(cull->sortingGroups);
    // The per-type callbacks see the view that OnPreRender leaves: they and the nodes that copy their
    // geometry wait for the render.
    cull->cameraNodesPending = true;
    results.isCulled = true;
    m_IsCulling = false;
}

CameraCullResults::~CameraCullResults()
{
    if (cullResults == nullptr)
        return;
    // The render thread may release the last reference; the locks end here, on the main thread.
    cullResults->EndLocks();
    cullResults->Release();
}

void SetCullRequestFlags(int32_t flags, int32_t renderingPath, SceneCullingParameters& parameters,
    CullingOutput& output)
{
    parameters.cullLights = (flags & kCameraCullLights) != 0;
    parameters.cullReflectionProbes = (flags & kCameraCullReflectionProbes) != 0;
    parameters.stereo = (flags & kCameraCullStereo) != 0;
    parameters.renderingPath = renderingPath;
    parameters.setupShadows = true;
    // Occlusion culling needs the scene's precomputed occlusion data.
    output.useOcclusion = (flags & kCameraCullOcclusion) != 0 && parameters.occlusionData != nullptr;
}

bool UsesShadowmaskLightmapsForCulling()
{
    const LightmapSettings* lightmaps = GetLightmapSettingsIfExists();
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int32_t shadowmaskMode = quality != nullptr ? quality->GetCurrent().shadowmaskMode : 0;
    return lightmaps != nullptr && lightmaps->GetUseShadowmask() && shadowmaskMode == 0;
}

void ToSceneCullingParameters(const CameraCullingParameters& camera, CullingParameters& out)
{
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(camera.planes[i].x, camera.planes[i].y, camera.planes[i].z, camera.planes[i].w);
    SetupCullingParameters(out, planes, 6, camera.cullingMask, camera.sceneCullingMask);
    std::copy(camera.layerCullDistances, camera.layerCullDistances + 32, out.layerCullDistances);
    out.layerCullMode = camera.layerCullMode;
    out.worldToClipMatrix = camera.cullingMatrix;
    out.position = camera.position;
}

void Camera::CullForFrame(CameraCullResults& results, int32_t extraFlags)
{
    CameraCullRequest request;
    request.camera = this;
    request.flags = kCameraCullLights | kCameraCullReflectionProbes | extraFlags |
        (m_OcclusionCulling ? kCameraCullOcclusion : 0);
    Cull(request, results);
}

CameraRenderParameters Camera::BuildCameraRenderParameters()
{
    CameraRenderParameters parameters;
    parameters.worldToCamera = GetWorldToCameraMatrix();
    parameters.projection = GetProjectionMatrix();
    parameters.position = GetCameraToWorldMatrix().GetPosition();
    parameters.stereoSeparation = GetStereoSeparation();
    return parameters;
}

bool Camera::IsStereoEnabled() const
{
    ScreenManager& screen = GetScreenManager();
    IVRDevice& vr = GetVRDevice();
    const bool pair = screen.IsStereoscopic() || (vr.IsActive() && m_TargetEye != 0);
    return pair &&
        ((m_CameraType == kCameraTypeVR && !IsWorldPlayingThisFrame()) || GetTargetTexture() == nullptr ||
            m_IsRenderingStereoEyes);
}

void Camera::SetupStereoMode()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr)
        return;
    int mode = 0;
    if (IsStereoEnabled())
    {
        IVRDevice& vr = GetVRDevice();
        if (vr.IsRegistered() && vr.AsksForStereoPoolMode3())
            mode = 3;
        else
            mode = GetGfxDevice().GetRenderStateWords().singlePassStereoMode != 0 ? 2 : 1;
    }
    pool->SetStereoMode(mode);
}

void Camera::SetupCameraForRender(const CameraRenderParameters& parameters, uint32_t renderFlags)
{
    GfxDevice& device = GetGfxDevice();
    SetupStereoMode();
    // The HDR keyword follows the format of the target drawn into: the target texture, or the
    // stack's intermediate that stands in for it or for the screen.
    const RenderTexture* target = m_CurrentTargetTexture;
    if (target != nullptr && IsFloatFormat(GraphicsFormat(target->GetColorFormat())))
        GetGlobalPassContext().keywords.Enable(kHDRKeyword);
    else
        GetGlobalPassContext().keywords.Disable(kHDRKeyword);
    device.SetSRGBWrite(GetActiveColorSpace() == kColorSpaceLinear);
    if ((renderFlags & kCameraRenderSetViewport) != 0)
        SetupViewport();
    device.SetProjectionMatrix(parameters.projection);
    device.SetViewMatrix(parameters.worldToCamera);

    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.SetDirty(true);
    SetRenderBuiltinVector(values, "_WorldSpaceCameraPos", Vector4f(parameters.position, 0.0f));
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f worldToCamera;
    MultiplyMatrices4x4(flip, parameters.worldToCamera, worldToCamera);
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(worldToCamera, cameraToWorld);
    SetRenderBuiltinMatrix(values, "ludex_WorldToCamera", worldToCamera);
    SetRenderBuiltinMatrix(values, "ludex_CameraToWorld", cameraToWorld);
    // The rotation alone, with y flipped, for reflection lookups.
    Matrix4x4f rotation = worldToCamera;
    rotation.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    Matrix4x4f flipY;
    flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    Matrix4x4f reflection;
    MultiplyMatrices4x4(rotation, flipY, reflection);
    ShaderPassContext& passContext = GetGlobalPassContext();
    passContext.properties.SetMatrix(PropertyID("_Reflection"), reflection);
    UpdateCameraClipPlanes(device);
    const QualitySettings* quality = GetQualitySettingsPtr();
    BillboardParams::Set(passContext.keywords, values,
        quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition, parameters.worldToCamera,
        parameters.position);

    const float n = GetProjectionNear();
    const float f = GetProjectionFar();
    const float invFar = f == 0.0f ? 1.0f : 1.0f / f;
    SetRenderBuiltinVector(values, "_ProjectionParams",
        Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, n, f, invFar));
    const Rectf rect = GetScreenViewportRect();
    const float w = rect.width, h = rect.height;
    SetRenderBuiltinVector(values, "_ScreenParams",
        Vector4f(w, h, w != 0.0f ? 1.0f + 1.0f / w : 1.0f, h != 0.0f ? 1.0f + 1.0f / h : 1.0f));
    const float r = f * (n == 0.0f ? 1.0f : 1.0f / n);
    SetRenderBuiltinVector(values, "_ZBufferParams",
        GetGraphicsCaps().usesReverseZ
            ? Vector4f(r - 1.0f, 1.0f, (r - 1.0f) * invFar, invFar)
            : Vector4f(1.0f - r, r, (1.0f - r) * invFar, r * invFar));
    const Matrix4x4f& projection = parameters.projection;
    const bool ortho = projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f && projection.Get(3, 2) == 0.0f &&
        projection.Get(3, 3) == 1.0f;
    SetRenderBuiltinVector(values, "ludex_OrthoParams",
        Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, ortho ? 1.0f : 0.0f));
    Matrix4x4f inverseProjection;
    InvertMatrix4x4Full(projection, inverseProjection);
    SetRenderBuiltinMatrix(values, "ludex_CameraProjection", projection);
    SetRenderBuiltinMatrix(values, "ludex_CameraInvProjection", inverseProjection);
    SetStereoCameraConstants(device, worldToCamera, cameraToWorld, inverseProjection, parameters.stereoSeparation,
        passContext.keywords.IsEnabled(kStereoPanoramaKeyword));
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->SetStereoMode(0);
}

void Camera::SetupViewport()
{
    const bool backBuffer = ActivateCameraTarget();
    GetGfxDevice().SetViewport(RectfToRectInt(backBuffer ? GetScreenViewportRect() : GetRenderRectangle()));
}

void Camera::Clear(bool colorOnly)
{
    GfxDevice& device = GetGfxDevice();
    // Under a sky the colour is black (the sky covers it).
    const bool sky = m_ClearFlags == kCameraClearSkybox && GetCameraSkyboxMaterial(*this) != nullptr;
    const uint32_t kind = m_ClearFlags;
    ColorRGBAf color = sky ? ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f) : m_BackGroundColor;
    const GfxDeviceRenderer renderer = device.GetRenderer();
    const bool linear = (renderer == kGfxRendererMetal || renderer == kGfxRendererOpenGLES3x)
        ? GetActiveColorSpace() == kColorSpaceLinear
        : device.GetSRGBWrite();
    if (linear)
        color = ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b),
            color.a);
    uint32_t mask = 0;
    if (kind == kCameraClearSkybox)
        mask = sky && !GetGraphicsCaps().needsColorClearUnderSkybox ? kGfxClearDepthStencil : kGfxClearAll;
    else if (kind == kCameraClearSolidColor)
        mask = kGfxClearAll;
    else if (kind == kCameraClearDepthOnly)
        mask = kGfxClearDepthStencil;
    if (colorOnly)
        mask &= kGfxClearColor;
    // The marker spans a clear that clears nothing too.
    DeferredMarkerScope marker(CameraMarkers::gClear, device);
    if (mask == 0)
        return;
    const Rectf rect = GetRenderRectangle();
    const int stereoMode = device.GetRenderStateWords().singlePassStereoMode;
    if (stereoMode != 0)
    {
        // One scissor rectangle per eye; double-wide targets put the right eye beside the left.
        const int width = int(std::floor(rect.width + 0.5f));
        const int height = int(std::floor(rect.height + 0.5f));
        RectInt eyes[2] = {RectInt(0, 0, width, height), RectInt(0, 0, width, height)};
        if (stereoMode == 1)
        {
            const RenderSurfaceHandle active = device.GetActiveRenderColorSurface(0);
            const int targetWidth = active.object != nullptr ? int(active.object->width) : 2 * width;
            const int eyeWidth = std::min(targetWidth / 2, width);
            eyes[0] = RectInt(0, 0, eyeWidth, height);
            eyes[1] = RectInt(eyeWidth, 0, eyeWidth, height);
        }
        device.SetStereoScissorRects(eyes);
    }
    else
        device.SetScissorRect(RectfToRectInt(rect));
    const uint64_t start = GetHighPrecisionTicks();
    device.Clear(mask, color, 1.0f, 0);
    device.GetFrameStats().clearTicks += GetHighPrecisionTicks() - start;
    device.DisableScissor();
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != kCameraClearSkybox)
        return;
    Material* material = GetCameraSkyboxMaterial(*this);
    if (material == nullptr)
        return;
    ShaderPassContext& context = GetGlobalPassContext();
    FireRenderEvent(kCameraEventBeforeSkybox, context);
    DrawSkybox(material, *this);
    FireRenderEvent(kCameraEventAfterSkybox, context);
}

bool Camera::BeginCameraRender(const char* busyFormat)
{
    if (m_IsRendering)
    {
        LogFormattedWithMode(kLogModeError, __FILE__, __LINE__, GetInstanceID(), busyFormat, CameraObjectName(*this));
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    m_IsRendering = true;
    const int32_t self = GetInstanceID();
    GlobalCallbacks::Get().beginCameraRender.Invoke(*this);
    return IsAlive(self);
}

void Camera::Render(CameraCullResults& results, uint32_t renderFlags, void (*afterDrawing)(void*), void* data)
{
    if (!IsValidToRender() || !results.isCulled)
        return;
    if (!BeginCameraRender(
            "Attempting to render from camera '%s' that is currently being used to render. Create a "
            "copy of the camera (Camera.CopyFrom) if you wish to do this."))
        return;
    GfxDevice& device = GetGfxDevice();

    std::optional<RenderTexture*> activeBefore;
    if ((renderFlags & kCameraRenderNoCallbacks) == 0 && !RunPreRenderCallbacks(activeBefore))
        return;
    if (!IsValidToRender())
    {
        LogFormattedWithMode(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "After executing OnPreRender callback, Camera '%s' is no longer valid to use for rendering.",
            CameraObjectName(*this));
        // Cleared, so that the camera can render again once it is valid.
        m_IsRendering = false;
        return;
    }
    // The per-type callbacks with the view as OnPreRender left it (recomputed from the transform when
    // implicit), then the scene catches up and the nodes are prepared, once per cull.
    if (results.cullResults != nullptr)
        InvokeRendererTypeCallbacks(*results.cullResults, this);
    UpdateSceneForRendering();
    // The per-object light lists are built while the depth textures draw.
    if (results.cullResults != nullptr)
    {
        PrepareCameraRenderNodes(*results.cullResults);
        GetOrCreateSharedData(*results.cullResults);
    }

    // A camera with a target texture draws into it, then the previous target comes back. One whose
    // target is not a render texture that can be made active draws nowhere.
    // Inside a camera stack, the stack says where the camera draws (its target, the back buffer or
    // the stack's intermediate).
    Object* targetObject = GetTargetTexture();
    RenderTexture* target = dynamic_cast<RenderTexture*>(targetObject);
    RenderTexture* const ownTarget = target;
    CameraStackState* stack = GetRenderManager().GetCurrentStackState();
    if (stack != nullptr && stack->GetCurrentCamera() == this && (targetObject == nullptr || target != nullptr))
    {
        target = stack->GetCurrentColorTarget();
        targetObject = target;
    }
    // The depth textures are drawn with the camera's own target current; what the stack gives it
    // comes after them.
    m_CurrentTargetTexture = ownTarget;
    // What was active before the camera's own target, also when OnPreRender made a new one active.
    RenderTexture* previousTarget = activeBefore.value_or(RenderTexture::GetActiveFromDevice(0));

    // The depth textures are drawn first; the camera's own target is made active again after them.
    ShaderPassContext& passContext = GetGlobalPassContext();
    UpdateDepthTextures(passContext, results.renderingPath, results.cullResults, renderFlags);
    if (passContext.keywords.IsEnabled(kStereoPanoramaKeyword))
        UpdateODSWorldTexture(passContext, results.cullResults, renderFlags);
    m_CurrentTargetTexture = target;
    if (target == nullptr &&
        (m_DepthTexture != nullptr || m_DepthNormalsTexture != nullptr || m_ODSWorldTexture != nullptr))
        RenderTexture::SetActive(previousTarget);
    // Explicit target buffers are made active as they are, unless the stack draws elsewhere.
    const bool ownBuffers = m_UseTargetBuffers && target == nullptr &&
        (stack == nullptr || stack->GetCurrentCamera() != this || stack->GetTargetType() == kCameraStackCameraTarget);
    if (ownBuffers)
        ActivateCameraTarget();
    const bool targetActive = ownBuffers ||
        (target != nullptr && target->Create(false) && target->IsCreated() && RenderTexture::SetActive(target));
    if (targetActive && stack != nullptr && stack->GetCurrentCamera() == this && stack->NeedsIntermediateFill())
        FillIntermediateFromTarget();
    const bool draws = targetObject == nullptr || targetActive;

    const CameraRenderParameters parameters = BuildCameraRenderParameters();
    // A camera that draws nowhere does not make its target (or the back buffer in its place) active.
    SetupCameraForRender(parameters, draws ? renderFlags : renderFlags & ~uint32_t(kCameraRenderSetViewport));
    {
        DeferredMarkerScope drawing(CameraMarkers::gDrawing, device);
        // The render loop clears the camera's target (the forward loop first, the deferred ones in
        // their own steps) and draws the culled renderers.
        if (draws && results.cullResults != nullptr)
        {
            NotifyWillRenderObject(*results.cullResults, this);
            // Single-pass stereo only around a render that asks for it.
            const bool stereoTarget = EnableStereoTarget(device, passContext, renderFlags);
            if (stereoTarget)
                SetupStereoEyes(device, device.GetSinglePassStereo(), false);
            DoRenderLoop(*m_RenderLoop, results.renderingPath, *results.cullResults, m_ShadowCache);
            if (stereoTarget)
                DisableStereoTarget(device, passContext, renderFlags);
        }

        if ((renderFlags & kCameraRenderNoCallbacks) == 0)
        {
            // Held aside: a camera destroyed in its callback no longer says what it took from the pool.
            RenderTexture* const temporaries[] = {m_DepthTexture, m_DepthNormalsTexture, m_ODSWorldTexture};
            if (!RunRenderCallbacks(kOnPostRender, "FireOnPostRender"))
            {
                EndRenderOfDestroyedCamera(device, targetActive, previousTarget, temporaries);
                return;
            }
        }
        // The realtime GI's solves finished meanwhile show from the next camera on.
        if ((renderFlags & kCameraRenderForce) != 0 || GetEnabled())
            if (IEnlighten* gi = GetIEnlighten())
                gi->UpdateAfterCameraRender();
        // A mirrored draw of the callbacks does not turn the flares' and filters' faces.
        device.SetOddNegativeScale(false);
        // Shaders that changed while this camera drew are applied now.
        ProcessPendingShaderChanges();
    }
    const bool forcedOrEnabled = (renderFlags & kCameraRenderForce) != 0 || GetEnabled();
    if (forcedOrEnabled)
        RenderAfterDrawingSteps(results, renderFlags, draws, afterDrawing, data);
    if (GIDebugTextureViewer* viewer = GetGIDebugTextureViewer())
        viewer->Draw();
    // The stack's intermediate goes back to the pool with the stack: the camera points at its own
    // target again, as the eye loop does after its last eye.
    if (!m_IsRenderingStereoEyes)
        m_CurrentTargetTexture = ownTarget;
    m_IsRendering = false;
    // The GUI layer and the last event draw into what the camera drew into; the previous target
    // comes back after them.
    if (forcedOrEnabled && (renderFlags & kCameraRenderNoCallbacks) == 0)
        RenderGUILayerStep(passContext, renderFlags);
    if (forcedOrEnabled)
        FireRenderEvent(kCameraEventAfterEverything, passContext);
    if (targetActive)
        RenderTexture::SetActive(previousTarget);
    ReleaseTemporaryTextures();
    // What grab passes copied belongs to this camera's rendering: named grabs are taken anew next time.
    ReleaseGrabTextures();
}

// The halo and lens-flare step, the final image-effect step and the after-drawing callback of a
// camera that is enabled or rendered on purpose.
void Camera::RenderAfterDrawingSteps(CameraCullResults& results, uint32_t renderFlags, bool draws,
    void (*afterDrawing)(void*), void* data)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& passContext = GetGlobalPassContext();
    // Lens flares come with their events, unless a replacement shader rendered the camera.
    const bool replaced = results.cullResults != nullptr && results.cullResults->replacementShader != nullptr;
    // Single pass spans the whole step: the flares draw eye by eye within it, and the events,
    // callbacks and final image filters see the stereo target too.
    const bool stereoTarget = EnableStereoTarget(device, passContext, renderFlags);
    if (stereoTarget)
        SetupStereoEyes(device, device.GetSinglePassStereo(), false);
    if (!replaced)
    {
        FireRenderEvent(kCameraEventBeforeHaloAndLensFlares, passContext);
        RenderCameraLensFlares(*this, renderFlags);
    }
    SetupStereoMode();
    if (afterDrawing != nullptr)
        afterDrawing(data);
    SetupStereoMode();
    if (!replaced)
    {
        FireRenderEvent(kCameraEventAfterHaloAndLensFlares, passContext);
        GetRenderManager().InvokeOnRenderObjectCallbacks();
    }
    // A camera whose target could not be made active has no image to filter: its filters would
    // blit into whatever was active instead.
    if (draws)
        RenderImageEffectsStep(false);
    if (stereoTarget)
        DisableStereoTarget(device, passContext, renderFlags);
}

void Camera::RenderWithScriptablePipeline(uint32_t renderFlags, PipelineCameraCallback callback, void* data)
{
    if (!IsValidToRender())
        return;
    if (!BeginCameraRender(
            "Attempting to render from camera '%s' that is current being used for rendering. Create a "
            "copy of the camera (Camera.CopyFrom) if you wish to do this."))
        return;
    if (!IsValidToRender())
    {
        LogFormattedWithMode(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "After executing OnPreRender callback, camera '%s' is no longer valid to use for rendering.",
            CameraObjectName(*this));
        // Cleared, as in the built-in path, so that the camera can render again once it is valid.
        m_IsRendering = false;
        return;
    }
    UpdateSceneForRendering();
    const int32_t self = GetInstanceID();
    {
        Camera* cameras[1] = {this};
        ScriptableRenderContext context;
        context.Render(cameras, 1, callback, data);
    }
    ProcessPendingShaderChanges();
    // The pipeline may have destroyed the camera: only what is not the camera's is given back.
    if (!IsAlive(self))
    {
        ReleaseGrabTextures();
        return;
    }
    if (!m_IsRenderingStereoEyes)
        m_CurrentTargetTexture = dynamic_cast<RenderTexture*>(GetTargetTexture());
    m_IsRendering = false;
    ShaderPassContext& passContext = GetGlobalPassContext();
    RenderGUILayerStep(passContext, renderFlags);
    FireRenderEvent(kCameraEventAfterEverything, passContext);
    ReleaseGrabTextures();
}

void Camera::RenderImageEffectsStep(bool opaque)
{
    ShaderPassContext& context = GetGlobalPassContext();
    // Stereo panorama capture is off for the whole step, its events included.
    const bool panorama = context.keywords.IsEnabled(kStereoPanoramaKeyword);
    context.keywords.Disable(kStereoPanoramaKeyword);
    FireRenderEvent(opaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects, context);
    CameraStackState* stack = GetRenderManager().GetCurrentStackState();
    if (stack != nullptr && stack->GetCurrentCamera() == this)
    {
        m_CurrentTargetTexture = opaque ? RenderOpaqueImageFilters(*this) : RenderImageFilters(*this);
        // Drawing goes on into what the filters leave, with the camera's own set-up (not a blit's).
        if (m_CurrentTargetTexture != RenderTexture::GetActiveFromDevice(0))
            RenderTexture::SetActive(m_CurrentTargetTexture);
        SetupCameraForRender(BuildCameraRenderParameters(), kCameraRenderSetViewport);
    }
    FireRenderEvent(opaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects, context);
    if (panorama)
        context.keywords.Enable(kStereoPanoramaKeyword);
}

void Camera::RunCanvasCallbacks()
{
    // Canvases drawn by this camera are brought up to date as the frame would before it renders;
    // a preview camera draws none.
    if (m_CameraType == kCameraTypePreview)
        return;
    GetUIModule().RunCanvasUpdateHooks();
    GlobalCallbacks::Get().canvasCameraRender.Invoke(*this);
}

void Camera::CullOutsideFrame(CameraCullResults& results, Shader* replacementShader, const core::string& replacementTag)
{
    CameraCullRequest request;
    request.camera = this;
    if (replacementShader != nullptr)
    {
        request.replacementShader = replacementShader->GetInstanceID();
        request.replacementTag = ShaderTags::NameToID(replacementTag);
    }
    request.flags = kCameraCullEvenIfDisabled | kCameraCullLights | kCameraCullReflectionProbes |
        (m_OcclusionCulling ? kCameraCullOcclusion : 0);
    Cull(request, results);
}

void Camera::ScriptRender(uint32_t renderFlags, Shader* replacementShader, const core::string& replacementTag)
{
    if (m_IsInScriptRender)
        return;
    DeferredMarkerScope marker(CameraMarkers::gCustomRender, GetGfxDevice());
    const int32_t self = GetInstanceID();
    m_IsInScriptRender = true;
    UpdateSceneForRendering();
    RunCanvasCallbacks();
    if (!IsAlive(self))
        return;
    GfxDevice& device = GetGfxDevice();
    // The caller's targets, viewport, scissor, matrices and camera textures come back afterwards,
    // unless the caller keeps them itself.
    const bool keepState = (renderFlags & kCameraRenderNoStateSave) == 0;
    GfxStateRecord state;
    if (keepState)
        SaveGfxState(state);
    if (m_ImplicitAspect)
        ResetAspect();
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    if (device.IsValidState())
    {
        UpdateVelocity();
        {
            SingleCameraStackScope stack(*this);
            if (IsScriptableRenderPipelineActive())
                RenderWithScriptablePipeline(renderFlags | kCameraRenderForce);
            else
            {
                CameraCullResults results;
                CullOutsideFrame(results, replacementShader, replacementTag);
                // The viewport is set as for a frame's camera: the caller's would frame the drawing wrongly.
                const uint32_t replaced = replacementShader != nullptr ? uint32_t(kCameraRenderNoCallbacks) : 0u;
                if (IsAlive(self))
                    Render(results, renderFlags | kCameraRenderForce | kCameraRenderSetViewport | replaced);
            }
        }
        if (IsAlive(self))
            GetIntermediateRendererManager().ClearIntermediateRenderers(self, 0);
        else
            GetIntermediateRendererManager().RemoveCamera(self);
    }
    if (keepState)
        RestoreGfxState(state);
    if (beganFrame)
        device.EndFrame();
    if (IsAlive(self))
        m_IsInScriptRender = false;
}

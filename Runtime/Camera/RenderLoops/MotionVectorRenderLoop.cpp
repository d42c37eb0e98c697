// The motion-vector loop: the camera's motion-vector texture, made each frame from the camera's own
// motion (one full-screen pass) and the motion of the opaque objects that move or ask for it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopObjects.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RenderTargetClear.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
    constexpr int kMotionVectorTargetType = 15;
    constexpr GraphicsFormat kMotionVectorFormat = 46;  // two 16-bit float channels
    constexpr int kMotionVectorDepthFormat = 2;
    constexpr int kPassTypeMotionVectors = 12;
    constexpr uint32_t kMotionVectorsForcedNoMotion = 2;

    uint32_t MotionVectorMode(const RenderNode& node)
    {
        return (node.rendererFlags & BaseRenderer::kMotionVectorMask) >> BaseRenderer::kMotionVectorShift;
    }

    // The first motion-vector pass of the active subshader, or -1.
    int FindMotionVectorPass(const Shader* shader)
    {
        const ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        if (compiled == nullptr || compiled->GetSubShaderCount() == 0)
            return -1;
        const SubShader& subShader = compiled->GetActiveSubShader();
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            if (subShader.GetPass(p)->passType == kPassTypeMotionVectors)
                return p;
        return -1;
    }

    bool MovedThisFrame(const RenderNode& node, int32_t frame)
    {
        if (node.transformUpdateFrame != frame)
            return false;
        for (int i = 0; i < 16; ++i)
            if (std::fabs(node.worldMatrix.m_Data[i] - node.prevWorldMatrix.m_Data[i]) > 1e-5f)
                return true;
        return false;
    }

    // The built-in shader when the camera, the device and the slot allow the loop, else null.
    Shader* UsableMotionVectorShader(const Camera& camera)
    {
        const uint32_t wanted = kDepthTexDepthBit | kDepthTexMotionVectorsBit;
        if ((camera.GetDepthTextureMode() & wanted) != wanted || !IsMotionVectorShaderSupported())
            return nullptr;
        const BuiltinShaderSettings& slot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
        Shader* shader = dynamic_cast<Shader*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(slot.m_Shader)));
        if (slot.m_Mode == 0 || shader == nullptr || !shader->IsSupported())
            return nullptr;
        return shader;
    }

    // The stored depth of the camera's depth texture as the 0..1 clip depth, and its row flip.
    Vector4f CameraDepthDecode(const Camera& camera)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        const bool halfRange = (caps.isGLES || caps.isDesktopGL) && !caps.keepsGLDepthRange;
        const RenderTexture* depth = camera.GetCameraTexture(kCameraTextureDepth);
        const bool flipped = depth != nullptr && depth->GetTexelSize().y < 0.0f;
        return Vector4f(halfRange ? 2.0f : 1.0f, halfRange ? -1.0f : 0.0f, flipped ? -1.0f : 1.0f,
            flipped ? 1.0f : 0.0f);
    }

    RenderTexture* CreateMotionVectorTexture(Camera& camera, bool ownDepth)
    {
        CameraStackState* stack = GetRenderManager().GetCurrentStackState();
        if (stack == nullptr)
            return nullptr;
        const Vector2f size = camera.GetTargetSize();
        const int width = std::max(1, int(std::floor(size.x + 0.5f)));
        const int height = std::max(1, int(std::floor(size.y + 0.5f)));
        RenderTexture* texture = stack->GetTemporaryBuiltinTarget(kMotionVectorTargetType, width, height,
            ownDepth ? kMotionVectorDepthFormat : 0, int(kMotionVectorFormat), 0, 1);
        if (texture != nullptr && !texture->IsCreated())
            texture->Create(false);
        return texture != nullptr && texture->IsCreated() ? texture : nullptr;
    }

    RenderSurfaceBase* CameraTargetDepth(const Camera& camera)
    {
        RenderTexture* target = camera.GetCurrentTargetTexture();
        return target != nullptr ? target->GetDepthSurface() : GetGfxDevice().GetBackBufferDepthSurface().object;
    }

    // The single matrices always (the built-in shader has no per-eye form); the eye arrays as well in
    // single-pass stereo.
    void SetMotionMatrices(ShaderPropertySheet& sheet, const MotionVectorEntry& entry, bool stereo)
    {
        if (stereo)
        {
            sheet.SetArray(kShaderPropMatrix, GetRenderLoopPropertyID(kRenderLoopStereoPreviousVP),
                entry.stereoPreviousViewProjection[0].m_Data, 2);
            sheet.SetArray(kShaderPropMatrix, GetRenderLoopPropertyID(kRenderLoopStereoNonJitteredVP),
                entry.stereoNonJitteredViewProjection[0].m_Data, 2);
        }
        sheet.SetMatrix(GetRenderLoopPropertyID(kRenderLoopPreviousVP), entry.previousViewProjection);
        sheet.SetMatrix(GetRenderLoopPropertyID(kRenderLoopNonJitteredVP), entry.nonJitteredViewProjection);
    }

    void DrawCameraMotion(Camera& camera, Material& material, const MotionVectorEntry& entry, bool stereo,
        bool ownDepth, ShaderPassContext& passContext)
    {
        GfxDevice& device = GetGfxDevice();
        DeviceMatricesState matrices(device);
        LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetFarClipPlane());
        device.SetWorldMatrix(Matrix4x4f::identity);
        if (stereo)
        {
            material.SetMatrixArray(GetRenderLoopPropertyID(kRenderLoopStereoPreviousVP),
                entry.stereoPreviousViewProjection, 2);
            material.SetMatrixArray(GetRenderLoopPropertyID(kRenderLoopStereoNonJitteredVP),
                entry.stereoNonJitteredViewProjection, 2);
        }
        material.SetMatrix(GetRenderLoopPropertyID(kRenderLoopPreviousVP), entry.previousViewProjection);
        material.SetMatrix(GetRenderLoopPropertyID(kRenderLoopNonJitteredVP), entry.nonJitteredViewProjection);
        passContext.properties.SetVector(FastPropertyName("_CameraDepthDecode").index, CameraDepthDecode(camera));
        const ShaderLabShader* compiled = material.GetShader()->GetShaderLabShader();
        const int channels = material.SetPassWithShader(ownDepth ? 2 : 1, passContext, compiled->firstUsableSubShader);
        if (channels != -1 && FillScreenQuadVertices(device, false, Rectf(0.0f, 0.0f, 1.0f, 1.0f)))
            DrawScreenQuadChunk(device, uint32_t(channels));
    }

    // The entry of an object whose motion is drawn; false when the camera's motion covers it.
    bool MakeObjectEntry(const RenderNode& node, const RenderObjectData& object, int32_t frame,
        const MotionVectorEntry& model, MotionVectorEntry& entry)
    {
        const uint32_t mode = MotionVectorMode(node);
        if (mode == 0)
            return false;
        const int ownPass = FindMotionVectorPass(object.shader);
        Material* material = ownPass >= 0 ? RenderNodeSlotMaterial(node, object.materialSlot >> 1) : nullptr;
        const bool include = (node.rendererFlags & BaseRenderer::kHasLastPositionBit) != 0 ||
            MovedThisFrame(node, frame) || ownPass >= 0 || mode == kMotionVectorsForcedNoMotion;
        if (!include)
            return false;
        entry = model;
        entry.previousWorld = node.prevWorldMatrix;
        if (material != nullptr)
        {
            entry.materialData = material->GetSharedMaterialData();
            entry.shader = object.shader;
            entry.pass = object.shader->GetShaderLabShader()->GetActiveSubShader().GetPass(ownPass);
            entry.passIndex = ownPass;
        }
        else
            entry.materialData->AddRef();
        return true;
    }

    // The depth buffer of the camera's explicit target buffers, when it draws into them.
    RenderSurfaceBase* CameraOwnDepth(Camera& camera)
    {
        return camera.GetUseTargetBuffers() ? ExplicitDepthBuffer(camera) : nullptr;
    }

    // A camera with a depth buffer of its own gets its colour surface back with that depth; others
    // their target.
    void RestoreCameraTarget(Camera& camera, RenderSurfaceBase* ownDepth)
    {
        if (ownDepth == nullptr)
        {
            RenderTexture::SetActive(camera.GetCurrentTargetTexture(), 0, -1, RenderLoopDepthSlice(GetGfxDevice()));
            return;
        }
        RenderSurfaceBase* color = camera.GetTargetColorBuffer(0);
        if (color == nullptr)
            color = CameraColorSurface(camera.GetCurrentTargetTexture());
        RenderTexture::SetActiveMRT(1, &color, ownDepth, camera.GetCurrentTargetTexture(), 0, -1,
            RenderLoopDepthSlice(GetGfxDevice()), 0);
    }

    void SetupMotionVectorRenderJob(GfxRenderJob*, void*) {}
}

bool IsMotionVectorShaderSupported()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Shader != 0 &&
        GetGraphicsCaps().IsFormatSupported(kMotionVectorFormat, kUsageRender);
}

Matrix4x4f ComputeNonJitteredViewProjection(Camera& camera, int eye)
{
    // Eyes 0 and 1 use that eye's view and non-jittered projection, 2 the camera's own.
    const bool perEye = eye == 0 || eye == 1;
    Matrix4x4f projection = perEye
        ? camera.GetStereoNonJitteredProjectionMatrix(eye)
        : camera.GetNonJitteredProjectionMatrix();
    const Matrix4x4f view = perEye ? camera.GetStereoViewMatrix(eye) : camera.GetWorldToCameraMatrix();
    GetGfxDevice().CalculateDeviceProjectionMatrix(projection, false, false);
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(projection, view, viewProjection);
    return viewProjection;
}

bool MotionVectorLess(const MotionVectorRenderLoop& loop, const MotionVectorEntry& a, const MotionVectorEntry& b)
{
    const RenderObjectData& oa = loop.objects[size_t(a.objectIndex)];
    const RenderObjectData& ob = loop.objects[size_t(b.objectIndex)];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.renderQueue != ob.renderQueue)
        return oa.renderQueue < ob.renderQueue;
    uint32_t da, db;
    std::memcpy(&da, &oa.distance, 4);
    std::memcpy(&db, &ob.distance, 4);
    if ((da >> 24) != (db >> 24))
        return (da >> 24) < (db >> 24);
    if (oa.instancingKey != ob.instancingKey)
        return oa.instancingKey > ob.instancingKey;
    if (oa.distance != ob.distance)
        return oa.distance > ob.distance;
    const uint16_t ba = loop.context->renderNodes[oa.nodeIndex].canvasBatchOrder;
    const uint16_t bb = loop.context->renderNodes[ob.nodeIndex].canvasBatchOrder;
    if (ba != bb)
        return ba > bb;
    return a.objectIndex < b.objectIndex;
}

MotionVectorRenderLoop::MotionVectorRenderLoop(MemLabelId label) : Arg(label), objects(label), entries(label) {}

MotionVectorRenderLoop::~MotionVectorRenderLoop()
{
    for (MotionVectorEntry& entry : entries)
        entry.materialData->Release();
    if (builtinMaterialData != nullptr)
        builtinMaterialData->Release();
    RenderLoopContext::Release(&context);
}

MotionVectorRenderLoopScratch::MotionVectorRenderLoopScratch(MemLabelId label) : ArgScratch(label) {}

MotionVectorRenderLoopScratch::~MotionVectorRenderLoopScratch()
{
    ReleaseResources();
}

void MotionVectorRenderLoopScratch::ReleaseResources()
{
    RenderLoopContext::Release(&context);
}

void MotionVectorRenderLoopScratch::Execute()
{
    if (loop != nullptr && context != nullptr)
        MotionVectorRenderLoop::RenderJob(*this);
    ReleaseResources();
}

namespace
{
    // Both eyes in one pass: the device draws in single-pass stereo.
    bool IsStereoDeviceMode()
    {
        return GetGfxDevice().GetSinglePassStereo() != 0;
    }

    // The eye a stereo camera renders one at a time, else 2 (the camera's own matrices).
    int CurrentMotionEye(const Camera& camera)
    {
        if (!camera.IsStereoEnabled())
            return 2;
        return GetGfxDevice().GetStereoEyeIndex() == 1 ? 1 : 0;
    }
}

void MotionVectorRenderLoop::ComputeFrameMatrices(Camera& camera, MotionVectorEntry& entry)
{
    if (IsStereoDeviceMode())
    {
        for (int eye = 0; eye < 2; ++eye)
        {
            entry.stereoPreviousViewProjection[eye] = camera.GetPreviousStereoViewProjectionMatrix(eye);
            entry.stereoNonJitteredViewProjection[eye] = ComputeNonJitteredViewProjection(camera, eye);
        }
        entry.previousViewProjection = entry.stereoPreviousViewProjection[0];
        entry.nonJitteredViewProjection = entry.stereoNonJitteredViewProjection[0];
        return;
    }
    const int eye = CurrentMotionEye(camera);
    entry.previousViewProjection = eye == 2
        ? camera.GetPreviousViewProjectionMatrix()
        : camera.GetPreviousStereoViewProjectionMatrix(eye);
    entry.nonJitteredViewProjection = ComputeNonJitteredViewProjection(camera, eye);
    for (int e = 0; e < 2; ++e)
    {
        entry.stereoPreviousViewProjection[e] = entry.previousViewProjection;
        entry.stereoNonJitteredViewProjection[e] = entry.nonJitteredViewProjection;
    }
}

void MotionVectorRenderLoop::StorePreviousMatrices(Camera& camera, const MotionVectorEntry& entry)
{
    // The render manager rolls these into the previous matrices once a frame.
    if (IsStereoDeviceMode())
    {
        for (int eye = 0; eye < 2; ++eye)
            camera.SetStereoNonJitteredViewProjectionMatrix(eye, entry.stereoNonJitteredViewProjection[eye]);
        return;
    }
    const int eye = CurrentMotionEye(camera);
    if (eye == 2)
        camera.SetNonJitteredViewProjectionMatrix(entry.nonJitteredViewProjection);
    else
        camera.SetStereoNonJitteredViewProjectionMatrix(eye, entry.nonJitteredViewProjection);
}

void MotionVectorRenderLoop::Run(RenderLoopContext& context)
{
    Camera* camera = context.camera;
    if (camera == nullptr || context.cullResults == nullptr || context.renderNodes == nullptr)
        return;
    Shader* shader = UsableMotionVectorShader(*camera);
    // A shader of fewer than three passes is reported and leaves the loop off.
    Material* material = shader != nullptr ? GetBuiltinShaderMaterial(kBuiltinShaderMotionVectors, 3) : nullptr;
    if (material == nullptr)
        return;
    MotionVectorEntry model{};
    ComputeFrameMatrices(*camera, model);
    const int builtinPass = FindMotionVectorPass(shader);
    if (builtinPass < 0)
        return;
    model.shader = shader;
    model.pass = shader->GetShaderLabShader()->GetActiveSubShader().GetPass(builtinPass);
    model.passIndex = builtinPass;

    RenderTexture* target = camera->GetCurrentTargetTexture();
    const bool ownDepth = target == nullptr || target->GetAntiAliasing() >= 2;
    RenderTexture* texture = CreateMotionVectorTexture(*camera, ownDepth);
    if (texture == nullptr)
        return;
    RenderSurfaceBase* color = texture->GetColorSurface();
    RenderSurfaceBase* cameraDepth = CameraOwnDepth(*camera);
    RenderSurfaceBase* depth = cameraDepth != nullptr
        ? cameraDepth
        : (ownDepth ? texture->GetDepthSurface() : CameraTargetDepth(*camera));
    RenderTexture::SetActiveMRT(1, &color, depth, texture, 0, -1, RenderLoopDepthSlice(GetGfxDevice()), 0);
    GfxDevice& device = GetGfxDevice();
    const bool stereo = device.GetSinglePassStereo() != 0;
    ShaderPassContext& passContext = GetGlobalPassContext();
    DrawCameraMotion(*camera, *material, model, stereo, ownDepth, passContext);
    // Taken after the camera pass: the material's own values of this frame's matrices win over the
    // pass context's in the objects' draws.
    SharedMaterialData* builtinData = material->GetSharedMaterialData();
    model.materialData = builtinData;

    MotionVectorRenderLoop* loop = LUDEX_NEW(MotionVectorRenderLoop, kMemTempJobAlloc)(kMemTempJobAlloc);
    context.AddRef();
    loop->context = &context;
    loop->builtinMaterialData = builtinData;
    loop->stereo = stereo;
    const BuildSettings* build = GetBuildSettings();
    loop->dynamicBatching = build != nullptr && build->enableDynamicBatching;
    loop->objects.assign(context.opaqueObjects.begin(), context.opaqueObjects.end());
    loop->entries.reserve(loop->objects.size());
    const int32_t frame = GetRendererUpdateManager().GetFrameIndex();
    for (size_t i = 0; i < loop->objects.size(); ++i)
    {
        const RenderObjectData& object = loop->objects[i];
        MotionVectorEntry entry;
        model.objectIndex = int32_t(i);
        if (MakeObjectEntry(context.renderNodes[object.nodeIndex], object, frame, model, entry))
            loop->entries.push_back(entry);
    }
    const MotionVectorRenderLoop& sorted = *loop;
    std::sort(loop->entries.begin(), loop->entries.end(),
        [&sorted](const MotionVectorEntry& a, const MotionVectorEntry& b) { return MotionVectorLess(sorted, a, b); });
    ScheduleRenderJobs(*loop, passContext);
    device.ReleaseSharedObject(loop);

    RestoreCameraTarget(*camera, cameraDepth);
    texture->SetAsTextureProperty(GetRenderLoopPropertyID(kRenderLoopCameraMotionVectorsTexture), passContext);
    StorePreviousMatrices(*camera, model);
}

void MotionVectorRenderLoop::ScheduleRenderJobs(MotionVectorRenderLoop& loop, ShaderPassContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(RenderLoopMarkers::motionVectorRender, device);
    const uint32_t count = uint32_t(loop.entries.size());
    // One job per worker thread of the job system.
    const int jobCount = std::max(1, GetJobQueueWorkerThreadCount());
    const uint32_t perJob = std::max<uint32_t>(128u, count / uint32_t(jobCount) + 1);
    dynamic_array<GfxRenderJob*> jobs(kMemTempJobAlloc);
    dynamic_array<MotionVectorRenderLoopScratch*> scratches(kMemTempJobAlloc);
    for (uint32_t start = 0; start < count || jobs.empty(); start += perJob)
    {
        MotionVectorRenderLoopScratch* scratch = LUDEX_NEW(MotionVectorRenderLoopScratch, kMemTempJobAlloc)(
            kMemTempJobAlloc);
        scratch->loop = &loop;
        scratch->passContext = passContext;
        loop.context->AddRef();
        scratch->context = loop.context;
        scratch->entryStart = std::min(count, start);
        scratch->entryEnd = std::min(count, start + perJob);
        jobs.push_back(scratch);
        scratches.push_back(scratch);
    }
    JobFence fence;
    device.ExecuteRenderJobs(int(jobs.size()), &SetupMotionVectorRenderJob, jobs.data(), &loop, fence);
    for (MotionVectorRenderLoopScratch* scratch : scratches)
        scratch->Release();
}

void MotionVectorRenderLoop::RenderJob(MotionVectorRenderLoopScratch& scratch)
{
    DeferredMarkerScope marker(RenderLoopMarkers::motionVectorRenderJob,
        scratch.device != nullptr ? *scratch.device : GetGfxDevice());
    MotionVectorRenderLoop& loop = *scratch.loop;
    const RenderNode* nodes = scratch.context->renderNodes;
    DrawBatcher batcher;
    batcher.Init(nodes, &scratch.context->cullResults->nodes, false, false, true);
    ShaderPropertySheet& sheet = scratch.passContext.properties;
    DeviceBuiltinsRef& builtins = batcher.GetBuiltins();
    // The draws after the loop read the device's fade as it was; the crossfade keyword is set on
    // the job's own copy of the pass context.
    const Vector4f savedFade = builtins.builtins->GetVectorParam(kBuiltinVecLODFade);
    for (uint32_t e = scratch.entryStart; e < scratch.entryEnd; ++e)
    {
        const MotionVectorEntry& entry = loop.entries[e];
        const RenderObjectData& object = loop.objects[size_t(entry.objectIndex)];
        const RenderNode& node = nodes[object.nodeIndex];
        batcher.Flush();
        SetLODFadeDirect(builtins, scratch.passContext.keywords, node.lodFade, node.lodFadeMode);
        SetWorldTransformSign(builtins, (node.transformType & kTransformTypeOddNegativeScale) != 0);
        sheet.SetFloat(GetRenderLoopPropertyID(kRenderLoopHasLastPositionData),
            (node.rendererFlags & BaseRenderer::kHasLastPositionBit) != 0 ? 1.0f : 0.0f);
        sheet.SetFloat(GetRenderLoopPropertyID(kRenderLoopForceNoMotion),
            MotionVectorMode(node) == kMotionVectorsForcedNoMotion ? 1.0f : 0.0f);
        sheet.SetFloat(GetRenderLoopPropertyID(kRenderLoopMotionVectorDepthBias),
            loop.dynamicBatching ? -0.001f : 0.0f);
        SetMotionMatrices(sheet, entry, loop.stereo);
        sheet.SetMatrix(GetRenderLoopPropertyID(kRenderLoopPreviousM), entry.previousWorld);
        batcher.ApplyPassAndDraw(scratch.passContext, *entry.materialData, entry.shader, *entry.pass, entry.passIndex,
            object.nodeIndex, object.subMeshIndex);
    }
    batcher.Flush();
    builtins.builtins->SetVectorParam(kBuiltinVecLODFade, savedFade);
}

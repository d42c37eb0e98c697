#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"

#include <algorithm>
#include <iterator>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthPasses.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopBatching.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
    constexpr int kPrePassRenderPath = 3;
    constexpr int kPrePassLightModeBase = 6;
    constexpr int kPrePassLightModeFinal = 7;
    constexpr GraphicsFormat kPrePassFormatRGBA8 = GraphicsFormat(8);

    ProfilerMarker s_PrePassGeometryMarker(0, "RenderPrePass.GeometryPass", 8);
    ProfilerMarker s_PrePassLightingMarker(0, "RenderPrePass.Lighting", 8);
    ProfilerMarker s_PrePassLightMarker(0, "RenderPrePass.Light", 8);
    ProfilerMarker s_PrePassFinalMarker(0, "RenderPrePass.FinalPass", 8);
    ProfilerMarker s_PrePassForwardToDepthMarker(0, "RenderPrePass.ForwardObjectsToDepth", 8);
    ProfilerMarker s_PrePassCombineMarker(0, "RenderPrePass.CombineDepthNormals", 8);

    // The index of the object's sub-shader with pre-pass passes, or -1.
    int PrePassSubShader(const RenderObjectData& object)
    {
        const ShaderLabShader* lab = object.shader != nullptr ? object.shader->GetShaderLabShader() : nullptr;
        if (lab == nullptr || lab->GetSubShaderCount() == 0)
            return -1;
        const int index = object.subShaderIndex >= 0
            ? object.subShaderIndex
            : lab->renderPathSubShader[kPrePassRenderPath];
        if (index < 0 || index >= lab->GetSubShaderCount())
            return -1;
        const SubShader& subShader = lab->GetSubShader(index);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            if (subShader.GetPass(p)->passType == kPrePassLightModeBase)
                return index;
        return -1;
    }

    RenderSurfaceBase* PrePassColorSurface(RenderTexture* target)
    {
        return target != nullptr ? target->GetColorSurface() : GetGfxDevice().GetBackBufferColorSurface().object;
    }

    void ActivatePrePassTarget(RenderTexture* target, RenderSurfaceBase* depth, int flags)
    {
        RenderSurfaceBase* color = PrePassColorSurface(target);
        RenderTexture::SetActiveMRT(1, &color, depth, target, 0, -1, RenderLoopDepthSlice(GetGfxDevice()), flags);
    }

    // What one pass walk of the pre-pass keeps between objects: its draw batcher, the key its pass
    // was applied under and the lightmaps it binds.
    struct PrePassJob
    {
        DrawBatcher batcher;
        PerDrawPassKey previous{};
        bool applied = false;
        // The entry drawn last, whose property block a joining draw must share.
        BatchRenderEntry last{};
        // The geometry pass's stencil state; null in the final pass, which compares no stencil.
        const DeviceStencilState* stencil = nullptr;
        const SharedLightmapSettingsData* lightmaps = nullptr;
    };

    // The material data the object's slot draws with: the node's, else its material's current one.
    const SharedMaterialData* PrePassMaterialData(const RenderNode& node, int32_t slot)
    {
        if (node.materials != nullptr && slot < node.materialCount &&
            node.materials[slot].sharedMaterialData != nullptr)
            return node.materials[slot].sharedMaterialData;
        const Material* material = RenderNodeSlotMaterial(node, slot);
        return material != nullptr ? material->PeekCurrentSharedMaterialData() : nullptr;
    }

    // The node's lightmap keywords and textures and its shadow-mask texture.
    void BindPrePassLightmaps(PrePassJob& job, const RenderNode& node, ShaderKeywordSet& keywords)
    {
        static const SharedLightmapSettingsData none;
        const SharedLightmapSettingsData& lightmaps = job.lightmaps != nullptr ? *job.lightmaps : none;
        BuiltinShaderParamValues& builtins = *job.batcher.GetBuiltins().builtins;
        LightmapIndices indices;
        indices.staticIndex = node.lightmapIndex;
        indices.dynamicIndex = node.dynamicLightmapIndex;
        SetupLightmapKeywordsAndTextures(lightmaps, indices, builtins, keywords, false);
        SetupShadowMaskTexture(lightmaps.hasShadowMask && node.lightmapIndex < 0xFFFE, lightmaps.bakedTextureIDs.data(),
            lightmaps.bakedTextureIDs.size(), node.lightmapIndex, builtins, keywords, false);
    }

    // Whether the entry draws with the property block of the one drawn before it: a mesh node sets
    // its own block over the applied pass, so one without a block keeps the last one's values.
    bool SharesLastPropertyBlock(const PrePassJob& job, const RenderNode* nodes, const BatchRenderEntry& entry)
    {
        const BatchRenderEntry pair[2] = {job.last, entry};
        return job.batcher.IsInstancedDrawReady() || RunPrefixSharingPropertyBlock(nodes, pair, 2) == 2;
    }

    // The object's passes of the light mode through the job's batcher: a draw joins the pending
    // batch while its pass key and property block are unchanged and the batcher takes its geometry;
    // otherwise the pass is applied again with the key's cross-fade, transform sign and stencil and
    // the node's lightmaps.
    void DrawPrePassPasses(PrePassJob& job, RenderLoopContext& context, const RenderObjectData& object,
        int subShaderIndex, int lightMode, ShaderPassContext& pass, uint32_t stencilWord)
    {
        const RenderNode& node = context.renderNodes[object.nodeIndex];
        const int32_t slot = object.materialSlot >> 1;
        const SharedMaterialData* material = PrePassMaterialData(node, slot);
        if (material == nullptr)
            return;
        if (material->IsLightModeDisabled(ShaderTags::kLightModeValueIDs[lightMode]))
            return;
        const SubShader& subShader = object.shader->GetShaderLabShader()->GetSubShader(subShaderIndex);
        const bool oddNegativeScale = (node.transformType & kTransformTypeOddNegativeScale) != 0;
        const bool crossFade = (node.lodFadeMode & 0xFE) == 2;
        const BatchRenderEntry entry{object.nodeIndex, RenderNodeSubMeshForSlot(node, slot), {0, 0}};
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            const ShaderPass& shaderPass = *subShader.GetPass(p);
            if (shaderPass.passType != lightMode)
                continue;
            const PerDrawPassKey key{material, object.shader, &shaderPass,
                uint32_t(subShaderIndex & 0x7FFF) | (oddNegativeScale ? 1u << 15 : 0u) | (crossFade ? 1u << 16 : 0u),
                RenderNodeLightmapWord(node), stencilWord};
            const bool changed = job.stencil != nullptr
                ? PerDrawStateChange(key, job.previous)
                : PerDrawPassChange(key, job.previous);
            if (job.applied && !changed && SharesLastPropertyBlock(job, context.renderNodes, entry) &&
                job.batcher.CanJoinBatch(node, entry.subMeshIndex) == kBatchJoins)
            {
                job.batcher.Add(entry);
                job.last = entry;
                continue;
            }
            job.batcher.Flush();
            job.previous = key;
            job.applied = true;
            SetLODCrossfadeKeyword(pass.keywords, crossFade);
            SetWorldTransformSign(job.batcher.GetBuiltins(), oddNegativeScale);
            BindPrePassLightmaps(job, node, pass.keywords);
            job.batcher.ApplyPass(pass, *material, object.shader, shaderPass, p, node.batchWordA);
            if (job.stencil != nullptr)
                SetRenderLoopStencilState(*job.batcher.GetBuiltins().device, job.stencil, int(stencilWord));
            job.batcher.Add(entry);
            job.last = entry;
        }
    }

    void InitPrePassJob(PrePassJob& job, RenderLoopContext& context, const DeferredRenderLoop& loop)
    {
        job.batcher.Init(context.renderNodes, &context.cullResults->nodes, false, true, false);
        job.lightmaps = loop.lightmapData;
    }

    void EndPrePassJob(PrePassJob& job, ShaderPassContext& pass)
    {
        job.batcher.End();
        InstancingBatcher::SetInstancingKeywordMode(pass.keywords, 0);
    }

    RenderTexture* MakePrePassLightBuffer(Camera& camera, bool hdr, bool fake, RenderSurfaceBase* depth)
    {
        const int format = hdr ? int(GetGraphicsCaps().GetDefaultFormat(1)) : int(kPrePassFormatRGBA8);
        RenderTexture* buffer = nullptr;
        if (fake)
        {
            CameraStackState* stack = GetRenderManager().GetCurrentStackState();
            buffer = stack != nullptr
                ? stack->GetTemporaryBuiltinTarget(kPrePassTargetLightBuffer, 16, 16, 0, int(kPrePassFormatRGBA8), 0, 1)
                : nullptr;
            if (buffer != nullptr)
            {
                buffer->SetName("Fake Light Buffer");
                buffer->SetFilterMode(kTexFilterNearest);
                if (!buffer->IsCreated())
                    buffer->Create(false);
            }
        }
        else
            buffer = GetDeferredBuiltinTarget(camera, kPrePassTargetLightBuffer, 0, format, "Light Buffer");
        if (buffer == nullptr)
            return nullptr;
        ActivatePrePassTarget(buffer, fake ? nullptr : depth, 0);
        const float clear = hdr ? 0.0f : 1.0f;
        GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(clear, clear, clear, clear), 1.0f, 0);
        return buffer;
    }

    RenderSurfaceBase* PrePassDepthSurface(Camera& camera, RenderTexture* cameraTarget)
    {
        RenderSurfaceBase* depth = GetDeferredDepthSurface(camera, cameraTarget);
        return depth != nullptr ? depth : GetGfxDevice().GetBackBufferDepthSurface().object;
    }
}

RenderTexture* RenderPrePassGeometry(DeferredRenderLoop& loop, RenderTexture* cameraTarget)
{
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(s_PrePassGeometryMarker, device);
    device.SetOddNegativeScale(false);
    const DeviceStencilState* stencilState = CreateGBufferStencilState(device);
    RenderTexture* normals = GetDeferredBuiltinTarget(camera, kPrePassTargetNormalsSpec, 0, int(kPrePassFormatRGBA8),
        "Deferred NormalsSpec");
    if (normals == nullptr)
        return nullptr;
    ActivatePrePassTarget(normals, PrePassDepthSurface(camera, cameraTarget), 0);
    const bool keepDepth = camera.GetClearFlags() == kCameraClearNothing;
    device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    DrawVREyeOcclusionMesh();
    ShaderPassContext& pass = GetGlobalPassContext();
    camera.FireRenderEvent(kCameraEventBeforeGBuffer, pass);

    PrePassJob job;
    InitPrePassJob(job, context, loop);
    job.stencil = stencilState;
    LODFadeState lodFade;
    lodFade.Init(job.batcher);
    ReflectionProbeState probes;
    probes.Init(job.batcher);
    for (int32_t index : loop.order)
    {
        const RenderObjectData& object = loop.objects[size_t(index)];
        const RenderNode& node = context.renderNodes[object.nodeIndex];
        const bool receiver = GrowDeferredReceiverBounds(loop, object);
        const int subShader = PrePassSubShader(object);
        if (subShader < 0)
        {
            loop.forwardList->push_back(object);
            loop.forwardReceivers = loop.forwardReceivers || receiver;
            continue;
        }
        lodFade.Set(job.batcher, node.lodFade, node.lodFadeMode);
        if (size_t(index) < loop.probeRecords.size())
            probes.SetIfChanged(job.batcher, loop.probeRecords[size_t(index)]);
        DrawPrePassPasses(job, context, object, subShader, kPrePassLightModeBase, pass,
            GetGBufferStencilWord(node, GetDeferredNodeLightingMode(loop, node), loop.layerStencil));
    }
    EndPrePassJob(job, pass);
    SetRenderLoopStencilState(device, nullptr, 0);
    camera.FireRenderEvent(kCameraEventAfterGBuffer, pass);
    return normals;
}

void RenderPrePassLighting(DeferredRenderLoop& loop, DeferredLightList& lights, RenderTexture* cameraTarget,
    RenderTexture* depthTexture, RenderTexture* normals, RenderTexture*& outLightBuffer, const Vector4f& shadowFade,
    bool hdr)
{
    outLightBuffer = nullptr;
    RenderLoopContext& context = *loop.context;
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(s_PrePassLightingMarker, device);
    Material* material = GetBuiltinShaderMaterial(kBuiltinShaderLegacyDeferred, 2);
    if (material == nullptr)
        return;
    Camera& camera = *context.camera;
    ShaderPassContext& pass = GetGlobalPassContext();
    LoadLightShapeMeshes();
    if (depthTexture != nullptr && depthTexture->GetDepthSurface() != nullptr && GetGraphicsCaps().hasDepthTextures)
    {
        depthTexture->SetAsTextureProperty(PropertyIdFromName("_CameraDepthTexture"), pass);
        depthTexture->SetAsTextureProperty(PropertyIdFromName("_LastCameraDepthTexture"), pass);
    }
    if (normals != nullptr)
    {
        normals->SetAsTextureProperty(PropertyIdFromName("_CameraNormalsTexture"), pass);
        normals->SetAsTextureProperty(PropertyIdFromName("_LastCameraNormalsTexture"), pass);
    }
    SetCameraDepthDecode(pass);

    DeferredLightPassState state;
    state.material = material;
    state.passIndex = hdr ? 1 : 0;
    state.setBlend = false;
    state.shadowMaskKeywords = false;
    state.hdr = hdr;
    state.lightMarker = &s_PrePassLightMarker;
    if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        state.qualityShadows = quality->GetCurrent().shadows;
        state.qualityShadowProjection = quality->GetCurrent().shadowProjection;
    }
    state.depth = PrePassDepthSurface(camera, cameraTarget);
    // Until the light buffer exists, shadow maps hand back to the camera target.
    state.lightingTarget = cameraTarget;
    state.lightingColor = PrePassColorSurface(cameraTarget);
    state.cameraTarget = cameraTarget;
    state.shadowFade = shadowFade;
    state.layerStencil = &loop.layerStencil;
    state.forwardReceivers = loop.forwardReceivers;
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
        state.viewport = device.GetViewport();
        device.SetWorldMatrix(Matrix4x4f::identity);
        camera.FireRenderEvent(kCameraEventBeforeLighting, pass);
        const auto drawLight = [&](const DeferredLightEntry& entry) {
            if (entry.light == nullptr || entry.light->light == nullptr)
                return;
            if (outLightBuffer == nullptr)
            {
                outLightBuffer = MakePrePassLightBuffer(camera, hdr, false, state.depth);
                if (outLightBuffer == nullptr)
                    return;
                state.lightingTarget = outLightBuffer;
                state.lightingColor = outLightBuffer->GetColorSurface();
                device.SetProjectionMatrix(state.projection);
                device.SetViewMatrix(state.view);
            }
            RenderDeferredLight(context, entry, state, pass);
        };
        for (uint32_t i = 0; i < lights.count; ++i)
            drawLight(lights.entries[i]);
        drawLight(lights.mainLight);
        DisableShadowKeywords(pass.keywords);
        SetDeferredLightmapFade(shadowFade);
        SetRenderLoopStencilState(device, state.stencilOff, 0);
    }
    if (outLightBuffer == nullptr)
    {
        outLightBuffer = MakePrePassLightBuffer(camera, hdr, true, nullptr);
        // No light read the depth, and the final pass clears it again: it need not be kept. A camera
        // that clears nothing draws its final pass against the geometry pass's depth, so keeps it.
        if (camera.GetClearFlags() != kCameraClearNothing && state.depth != nullptr)
        {
            RenderSurfaceHandle depth(state.depth);
            device.DiscardContents(depth);
        }
    }
    camera.FireRenderEvent(kCameraEventAfterLighting, pass);
    device.SetWireframe(wireframe);
}

void RenderPrePassFinal(DeferredRenderLoop& loop, RenderTexture* cameraTarget, RenderTexture* lightBuffer, bool hdr)
{
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(s_PrePassFinalMarker, device);
    device.SetOddNegativeScale(false);
    ActivatePrePassTarget(cameraTarget, PrePassDepthSurface(camera, cameraTarget), 0);
    // The final passes write the depth again; forward objects are drawn after them.
    camera.Clear(false);
    ShaderPassContext& pass = GetGlobalPassContext();
    const int32_t lightBufferName = PropertyIdFromName("_LightBuffer");
    if (lightBuffer != nullptr)
        lightBuffer->SetAsTextureProperty(lightBufferName, pass);
    else
    {
        pass.properties.SetTexture(lightBufferName, hdr ? GetBlackTexture() : GetWhiteTexture());
        pass.properties.SetVector(PropertyIdFromName("_LightBuffer_ST"), Vector4f(1, 1, 0, 0));
    }
    camera.FireRenderEvent(kCameraEventBeforeFinalPass, pass);
    SetLightmapDecodeValues(loop.lightmapDecode[0], loop.lightmapDecode[1], pass);
    PrePassJob job;
    InitPrePassJob(job, context, loop);
    // The probes the SH come from, with the scene's ambient for objects lit by it.
    LightProbeContext probes = loop.environment.probes != nullptr ? *loop.environment.probes : LightProbeContext();
    std::copy(std::begin(loop.environment.ambientVectors), std::end(loop.environment.ambientVectors),
        std::begin(probes.ambientSH));
    const CullResultsSharedData& shared = GetOrCreateSharedData(*context.cullResults);
    const dynamic_array<LightProbeProxyVolumeRecord>* volumes = shared.proxyVolumesActive
        ? &shared.proxyVolumes
        : nullptr;
    LightmapSTState lightmapST;
    lightmapST.Init(job.batcher);
    LODFadeState lodFade;
    lodFade.Init(job.batcher);
    ProbeSHState sh;
    sh.Init(job.batcher, pass.keywords);
    ProbeVolumeState volume;
    for (int32_t index : loop.order)
    {
        const RenderObjectData& object = loop.objects[size_t(index)];
        const int subShader = PrePassSubShader(object);
        if (subShader < 0)
            continue;
        const RenderNode& node = context.renderNodes[object.nodeIndex];
        const int32_t lightingMode = GetDeferredNodeLightingMode(loop, node);
        lightmapST.Set(job.batcher, node, RenderNodeSubMeshForSlot(node, object.materialSlot >> 1));
        lodFade.Set(job.batcher, node.lodFade, node.lodFadeMode);
        sh.Set(job.batcher, pass.keywords, probes, volumes != nullptr ? int32_t(volumes->size()) : 0, lightingMode,
            node, GetRenderNodePropertyBlock(node, RenderNodeSubMeshForSlot(node, object.materialSlot >> 1)));
        volume.SetForNode(job.batcher, node, volumes, lightingMode);
        DrawPrePassPasses(job, context, object, subShader, kPrePassLightModeFinal, pass, 0);
    }
    EndPrePassJob(job, pass);
    camera.FireRenderEvent(kCameraEventAfterFinalPass, pass);
}

namespace
{
    DeferredRenderLoop* NewPrePassLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque,
        dynamic_array<RenderObjectData>& forward, CullResults& cull)
    {
        DeferredRenderLoop* loop = LUDEX_NEW(DeferredRenderLoop, kMemTempJobAlloc)(kMemTempJobAlloc);
        context.AddRef();
        loop->context = &context;
        loop->objects.assign(opaque.begin(), opaque.end());
        loop->order.resize_uninitialized(opaque.size());
        for (size_t i = 0; i < opaque.size(); ++i)
            loop->order[i] = int32_t(i);
        loop->forwardList = &forward;
        const RenderObjectSortContext sort{UseDistanceBucketsForCamera(context.camera), context.renderNodes};
        SortRenderObjects(loop->objects.data(), loop->objects.size(), sort, true);
        SnapshotSceneLightingEnvironment(loop->environment, cull);
        if (LightmapSettings* shared = GetLightmapSettingsIfExists())
        {
            loop->lightmapData = shared->AcquireSharedData();
            loop->lightmapDecode[0] = shared->GetLightmapDecodeValues();
            loop->lightmapDecode[1] = shared->GetRealtimeLightmapDecodeValues();
        }
        return loop;
    }

    MinMaxAABB GrownPrePassReceiverBounds(DeferredRenderLoop& loop)
    {
        float* b = loop.shadowReceiverBounds;
        if (loop.HasShadowReceiverBounds())
            for (int i = 0; i < 3; ++i)
            {
                b[i] -= 0.01f;
                b[3 + i] += 0.01f;
            }
        return MinMaxAABB(Vector3f(b[0], b[1], b[2]), Vector3f(b[3], b[4], b[5]));
    }

    void RenderPrePassDepth(RenderLoopContext& context, DeferredRenderLoop& loop, const CullResults& cull,
        RenderTexture* normals, RenderSurfaceBase* depth, RenderTexture*& depthTexture, bool& copied)
    {
        GfxDevice& device = GetGfxDevice();
        ShaderPassContext& pass = GetGlobalPassContext();
        if (device.GetRenderer() == kGfxRendererOpenGLES20)
        {
            if (RenderTexture* basePass = RenderBasePassDepth(context, loop.objects, loop.order, pass))
            {
                depthTexture = basePass;
                copied = true;
            }
            ActivatePrePassTarget(normals, depth, 0);
        }
        Camera& camera = *context.camera;
        const bool wantsDepth = (camera.GetDepthTextureMode() & kDepthTexDepthBit) != 0;
        if (GetGraphicsCaps().hasDepthTextures && normals != nullptr &&
            (DeferredMainLightIsShadowedDirectional(cull.activeLights) || wantsDepth))
        {
            s_PrePassForwardToDepthMarker.Begin();
            RenderForwardObjectsToDepth(context, loop.forwardList, normals->GetColorSurface(), depth, wantsDepth, pass);
            s_PrePassForwardToDepthMarker.End();
        }
        if (device.GetRenderer() != kGfxRendererOpenGLES20)
        {
            TextureID copy;
            RenderDeferredDepthCopy(device, context,
                SharedDepthFormat(context.camera->GetCurrentTargetTexture(), ExplicitDepthBuffer(*context.camera)),
                depthTexture, copy, copied);
        }
    }
}

void RenderLegacyDeferred(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque,
    dynamic_array<RenderObjectData>& forward, CullResults& cull, RenderTexture*& outDepthPassTexture,
    RenderTexture*& outDepthNormals, bool& outDepthCopied)
{
    outDepthPassTexture = nullptr;
    outDepthNormals = nullptr;
    outDepthCopied = false;
    if (context.camera == nullptr)
        return;
    // Without anything to draw the camera's target is still cleared.
    if (context.renderNodes == nullptr)
    {
        context.camera->Clear(false);
        return;
    }
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& pass = GetGlobalPassContext();
    const ShaderKeywordSet savedKeywords = pass.keywords;
    DeferredRenderLoop* loop = NewPrePassLoop(context, opaque, forward, cull);
    const Vector4f shadowFade = SetupDeferredShadowFade(context, cull);
    // The fade values as they are until the lighting sets its own.
    SetLightmapFadeBuiltin(shadowFade);
    SetDeferredAmbient();
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    if (cameraTarget != nullptr)
        cameraTarget->Create(false);
    BuildLayerStencilTable(loop->layerStencil, GetLayersExcludedByLights(cull.activeLights));
    pass.reserved = 0;

    CollectDeferredProbeRecords(*loop, cull);
    RenderTexture* normals = RenderPrePassGeometry(*loop, cameraTarget);
    outDepthPassTexture = normals;
    DeferredLightList lights;
    DeferredLightList::Build(lights, cull.activeLights, cull,
        static_cast<PersistentShadowMaps*>(context.persistentShadowMaps), GrownPrePassReceiverBounds(*loop));
    RenderSurfaceBase* depth = PrePassDepthSurface(camera, cameraTarget);
    RenderPrePassDepth(context, *loop, cull, normals, depth, outDepthPassTexture, outDepthCopied);

    const bool hdr = DeferredCameraRendersHDR(camera);
    RenderTexture* lightBuffer = nullptr;
    // Without a copy the camera's own target holds the depth.
    RenderPrePassLighting(*loop, lights, cameraTarget, outDepthCopied ? outDepthPassTexture : cameraTarget, normals,
        lightBuffer, shadowFade, hdr);
    pass.reserved = 1;
    if (camera.GetClearStencilAfterLightingPass())
        GetGfxDevice().Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    RenderPrePassFinal(*loop, cameraTarget, lightBuffer, hdr);
    if ((camera.GetDepthTextureMode() & kDepthTexDepthNormalsBit) != 0)
    {
        s_PrePassCombineMarker.Begin();
        outDepthNormals = RenderDepthNormalsCombine(context, pass);
        s_PrePassCombineMarker.End();
        ActivatePrePassTarget(cameraTarget, depth, 0);
    }
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    device.SetOddNegativeScale(false);
    DeferredLightList::Release(lights);
    device.ReleaseSharedObject(loop);
    pass.keywords = savedKeywords;
}

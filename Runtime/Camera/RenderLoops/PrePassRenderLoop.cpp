#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthPasses.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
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
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
    constexpr int kPrePassRenderPath = 3;
    constexpr int kPrePassLightModeBase = 6;
    constexpr int kPrePassLightModeFinal = 7;
    constexpr GraphicsFormat kPrePassFormatRGBA8 = GraphicsFormat(8);

    ProfilerMarker s_PrePassGeometryMarker(0, "RenderPrePass.GeometryPass", 8);
    ProfilerMarker s_PrePassLightingMarker(0, "RenderPrePass.Lighting", 8);
    ProfilerMarker s_PrePassFinalMarker(0, "RenderPrePass.FinalPass", 8);
    ProfilerMarker s_PrePassForwardToDepthMarker(0, "RenderPrePass.ForwardObjectsToDepth", 8);
    ProfilerMarker s_PrePassCombineMarker(0, "RenderPrePass.CombineDepthNormals", 8);

    // The object's sub-shader with pre-pass passes, or null.
    const SubShader* PrePassSubShader(const RenderObjectData& object)
    {
        const ShaderLabShader* lab = object.shader != nullptr ? object.shader->GetShaderLabShader() : nullptr;
        if (lab == nullptr || lab->GetSubShaderCount() == 0)
            return nullptr;
        const int index = object.subShaderIndex >= 0
            ? object.subShaderIndex
            : lab->renderPathSubShader[kPrePassRenderPath];
        if (index < 0 || index >= lab->GetSubShaderCount())
            return nullptr;
        const SubShader& subShader = lab->GetSubShader(index);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            if (subShader.GetPass(p)->passType == kPrePassLightModeBase)
                return &subShader;
        return nullptr;
    }

    RenderSurfaceBase* PrePassColorSurface(RenderTexture* target)
    {
        return target != nullptr ? target->GetColorSurface() : GetGfxDevice().GetBackBufferColorSurface().object;
    }

    void ActivatePrePassTarget(RenderTexture* target, RenderSurfaceBase* depth, int flags)
    {
        RenderSurfaceBase* color = PrePassColorSurface(target);
        RenderTexture::SetActiveMRT(1, &color, depth, target, 0, -1, 0, flags);
    }

    void DrawPrePassPasses(RenderLoopContext& context, const RenderObjectData& object, const SubShader& subShader,
        int lightMode, ShaderPassContext& pass, const ShaderStateOverride* stencil)
    {
        const RenderNode& node = context.renderNodes[object.nodeIndex];
        Material* material = RenderNodeSlotMaterial(node, object.materialSlot >> 1);
        if (material == nullptr)
            return;
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            const ShaderPass& shaderPass = *subShader.GetPass(p);
            if (shaderPass.passType != lightMode ||
                material->ApplyPass(shaderPass, pass, object.shader, p, nullptr, stencil) < 0)
                continue;
            SetupObjectMatrix(node.worldMatrix, uint32_t(node.transformType));
            DrawRenderNodeAlone(*context.cullResults, node, int32_t(object.nodeIndex), object.materialSlot >> 1);
        }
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

    DeviceBuiltinsRef builtins{&device.GetBuiltinParamValues(), &device};
    for (int32_t index : loop.order)
    {
        const RenderObjectData& object = loop.objects[size_t(index)];
        const RenderNode& node = context.renderNodes[object.nodeIndex];
        const bool receiver = GrowDeferredReceiverBounds(loop, object);
        const SubShader* subShader = PrePassSubShader(object);
        if (subShader == nullptr)
        {
            loop.forwardList->push_back(object);
            loop.forwardReceivers = loop.forwardReceivers || receiver;
            continue;
        }
        SetLODFadeDirect(builtins, pass.keywords, node.lodFade, node.lodFadeMode);
        SetWorldTransformSign(builtins, (node.transformType & kTransformTypeOddNegativeScale) != 0);
        ShaderStateOverride stencil;
        stencil.flags = 8;
        stencil.stencil = stencilState;
        stencil.stencilRef = int(
            GetGBufferStencilWord(node, GetDeferredNodeLightingMode(loop, node), loop.layerStencil));
        DrawPrePassPasses(context, object, *subShader, kPrePassLightModeBase, pass, &stencil);
    }
    device.SetStencilState(nullptr, 0);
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
        device.SetStencilState(state.stencilOff, 0);
    }
    if (outLightBuffer == nullptr)
    {
        outLightBuffer = MakePrePassLightBuffer(camera, hdr, true, nullptr);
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
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    SetLightmapDecodeValues(loop.lightmapDecode[0], loop.lightmapDecode[1], pass);
    DeviceBuiltinsRef builtinsRef{&builtins, &device};
    for (int32_t index : loop.order)
    {
        const RenderObjectData& object = loop.objects[size_t(index)];
        const SubShader* subShader = PrePassSubShader(object);
        if (subShader == nullptr)
            continue;
        const RenderNode& node = context.renderNodes[object.nodeIndex];
        SetNodeLightmapState(builtins, pass.keywords, node, loop.lightmapData);
        SetLODFadeDirect(builtinsRef, pass.keywords, node.lodFade, node.lodFadeMode);
        SetWorldTransformSign(builtinsRef, (node.transformType & kTransformTypeOddNegativeScale) != 0);
        const int32_t lightingMode = GetDeferredNodeLightingMode(loop, node);
        SetProbeSH(builtinsRef, pass.keywords, loop.environment.ambientVectors, lightingMode >= 1 && lightingMode <= 4);
        DrawPrePassPasses(context, object, *subShader, kPrePassLightModeFinal, pass, nullptr);
    }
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
        const RenderObjectSortContext sort{UseDistanceBuckets(0, false), context.renderNodes};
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
            RenderForwardObjectsToDepth(context, loop.forwardList, normals->GetColorSurface(), depth, wantsDepth, false,
                pass);
            s_PrePassForwardToDepthMarker.End();
        }
        if (device.GetRenderer() != kGfxRendererOpenGLES20)
        {
            TextureID copy;
            RenderDeferredDepthCopy(device, context, 2, depthTexture, copy, copied);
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
    if (context.camera == nullptr || context.renderNodes == nullptr)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& pass = GetGlobalPassContext();
    const ShaderKeywordSet savedKeywords = pass.keywords;
    DeferredRenderLoop* loop = NewPrePassLoop(context, opaque, forward, cull);
    const Vector4f shadowFade = SetupDeferredShadowFade(context, cull);
    SetDeferredLightmapFade(shadowFade);
    SetDeferredAmbient();
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    if (cameraTarget != nullptr)
        cameraTarget->Create(false);
    BuildLayerStencilTable(loop->layerStencil, GetLayersExcludedByLights(cull.activeLights));
    pass.reserved = 0;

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

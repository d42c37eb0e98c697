/*
 * Fills the depth and depth-normals textures that passes around the deferred G-buffer read.
 * Targets come from GetDeferredBuiltinTarget, which borrows a temporary from the current camera
 * stack, so without a stack the functions that need one hand back null or leave their outputs
 * alone. RenderBasePassDepth and RenderDepthNormalsCombine leave their own target active, so the
 * caller has to bind the next one. RenderDepthPassesAfterOpaque instead puts the camera's target
 * back after each of its two draws, through ReactivateCameraTarget.
 */
#include "Runtime/Camera/RenderLoops/DeferredDepthPasses.h"
#include "Runtime/Camera/GraphicsSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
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
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
    constexpr int kLightModePrePassBase = 6;
    constexpr int kLinearRGBA32Format = 8;
    const char* const kCombineDepthNormalsShader = "Hidden/Internal-CombineDepthNormals";

    ProfilerMarker s_ObjectsIntoDepthMarker(0, "RenderDeferred.ForwardObjectsIntoDepth", 8);
    ProfilerMarker s_ObjectsIntoDepthNormalsMarker(0, "RenderDeferred.ForwardObjectsIntoDepthNormals", 8);

    int32_t s_CombineMaterial = 0;

    // Picks the forward objects worth drawing when the caller does not want the whole list: the
    // renderer must receive shadows and the sub-shader in use must have a shadow caster pass,
    // since a shader without one has nothing to draw depth with. A missing shader, or a compiled
    // shader without sub-shaders, counts as no.
    bool ReceivesShadowsWithCaster(const RenderNode& node, const RenderObjectData& object)
    {
        if ((node.rendererFlags & BaseRenderer::kReceiveShadowsBit) == 0 || object.shader == nullptr)
            return false;
        const ShaderLabShader* compiled = object.shader->GetShaderLabShader();
        if (compiled == nullptr || compiled->GetSubShaderCount() == 0)
            return false;
        // A negative index means no sub-shader was chosen for the object, and the first usable one
        // stands in: index -1 with firstUsableSubShader 1 of 2 tests sub-shader 1. The result is
        // still checked against the count before it is used as an index.
        const int subShader = object.subShaderIndex >= 0 ? object.subShaderIndex : compiled->firstUsableSubShader;
        return subShader < compiled->GetSubShaderCount() && compiled->GetSubShader(subShader).shadowCasterPass >= 0;
    }

    // Undoes the target changes of the passes below. The camera setup comes after the bind because
    // its viewport has to apply to the camera's target and not to the texture drawn before.
    void ReactivateCameraTarget(Camera& camera)
    {
        RenderTexture* target = camera.GetCurrentTargetTexture();
        RenderSurfaceBase* color = CameraColorSurface(target);
        RenderTexture::SetActiveMRT(1, &color, SharedDepthSurface(target, ExplicitDepthBuffer(camera)), target, 0, -1,
            RenderLoopDepthSlice(GetGfxDevice()), 0);
        camera.SetupCameraForRender(camera.BuildCameraRenderParameters(), kCameraRenderSetViewport);
    }

    Material* CombineMaterial()
    {
        return KeptHiddenShaderMaterial(s_CombineMaterial, kCombineDepthNormalsShader);
    }

    // An object without a compiled shader, a node in range or a material is skipped, so a bad
    // index costs a missing object and not a read past the node array.
    void DrawBasePassObject(RenderLoopContext& context, const RenderObjectData& object, ShaderPassContext& pass,
        DeviceBuiltinsRef& builtins)
    {
        const ShaderLabShader* compiled = object.shader != nullptr ? object.shader->GetShaderLabShader() : nullptr;
        if (compiled == nullptr || compiled->GetSubShaderCount() == 0 || context.cullResults == nullptr ||
            object.nodeIndex >= context.cullResults->nodes.size())
            return;
        const RenderNode& node = context.cullResults->nodes[object.nodeIndex];
        // The slot number sits above the lowest bit of materialSlot, so it is shifted down here
        // and again for the draw: a value of 5 means slot 2.
        Material* material = RenderNodeSlotMaterial(node, object.materialSlot >> 1);
        if (material == nullptr)
            return;
        SetLODFadeDirect(builtins, pass.keywords, node.lodFade, node.lodFadeMode);
        SetWorldTransformSign(builtins, (node.transformType & kTransformTypeOddNegativeScale) != 0);
        const SubShader& subShader = compiled->GetActiveSubShader();
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            if (subShader.GetPass(p)->passType != kLightModePrePassBase)
                continue;
            const int channels = material->ApplyPass(*subShader.GetPass(p), pass, object.shader, p);
            // A negative channel mask means the pass could not be applied, so drawing it would use
            // the state of whatever was applied before.
            if (channels < 0)
                continue;
            SetupObjectMatrix(node.worldMatrix, uint32_t(node.transformType));
            DrawRenderNodeWithChannels(*context.cullResults, node, int32_t(object.nodeIndex), object.materialSlot >> 1,
                channels);
        }
    }
}

RenderTexture* GetDeferredBuiltinTarget(Camera& camera, int type, int depthFormat, int colorFormat, const char* name)
{
    CameraStackState* stack = GetRenderManager().GetCurrentStackState();
    if (stack == nullptr)
        return nullptr;
    const Vector2f size = camera.GetTargetSize();
    // Sizes are rounded to the nearest whole pixel and kept at 1 or more: 1279.6 becomes 1280,
    // while 0.3 rounds to 0 and is raised to 1.
    const int width = std::max(1, int(std::floor(size.x + 0.5f)));
    const int height = std::max(1, int(std::floor(size.y + 0.5f)));
    RenderTexture* texture = stack->GetTemporaryBuiltinTarget(type, width, height, depthFormat, colorFormat, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kTexFilterNearest);
    if (!texture->IsCreated())
        texture->Create(false);
    return texture;
}

void RenderForwardObjectsToDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>* forward,
    RenderSurfaceBase* color, RenderSurfaceBase* depth, bool allObjects, ShaderPassContext& pass)
{
    if (forward == nullptr || forward->empty() || context.cullResults == nullptr)
        return;
    CullResults& cull = *context.cullResults;
    dynamic_array<RenderObjectData> receivers(kMemTempAlloc);
    if (!allObjects)
    {
        for (const RenderObjectData& object : *forward)
            if (object.nodeIndex < cull.nodes.size() && ReceivesShadowsWithCaster(cull.nodes[object.nodeIndex], object))
                receivers.push_back(object);
        if (receivers.empty())
            return;
    }
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActiveMRT(1, &color, depth, nullptr, 0, -1, RenderLoopDepthSlice(device), 0);
    if (context.camera != nullptr)
        device.SetViewport(context.camera->GetScreenViewportRectInt());
    const bool depthBias = GetGraphicsCaps().biasesForwardObjectsIntoDepth;
    // The bias is global device state, so it is set back to zero straight after the pass; left on,
    // it would shift the depth of later draws too.
    if (depthBias)
        device.SetGlobalDepthBias(1.0f, 0.0f);
    RunDepthPass(allObjects ? *forward : receivers, cull, ReplacementRecord{}, pass, kDepthPassNoDynamicBatching);
    if (depthBias)
        device.SetGlobalDepthBias(0.0f, 0.0f);
}

// The three outputs are written together and just on success, so the caller must give them their
// starting values, above all outCopied = false.
void RenderDeferredDepthCopy(GfxDevice& device, RenderLoopContext& context, int depthFormat,
    RenderTexture*& depthPassTexture, TextureID& outTextureID, bool& outCopied)
{
    const GfxDeviceRenderer renderer = device.GetRenderer();
    if ((renderer != kGfxRendererOpenGLCore && renderer != kGfxRendererOpenGLES3x) || context.camera == nullptr)
        return;
    DeferredMarkerScope marker(RenderLoopMarkers::deferredCopyDepth, device);
    RenderTexture* target = GetDeferredBuiltinTarget(*context.camera, kDeferredTargetResolvedDepth, depthFormat,
        kFormatDepthAuto, "Deferred Depth");
    if (target != nullptr)
    {
        // Just the destination is passed: the source is the depth buffer bound at this moment, so
        // the call has to come while the scene's depth is still active.
        device.ResolveDepthIntoTexture(RenderSurfaceHandle(target->GetColorSurface()),
            RenderSurfaceHandle(target->GetDepthSurface()));
        depthPassTexture = target;
        outTextureID = target->GetTextureID();
        outCopied = true;
    }
}

RenderTexture* RenderBasePassDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
    const dynamic_array<int32_t>& order, ShaderPassContext& pass)
{
    if (context.camera == nullptr)
        return nullptr;
    RenderTexture* target = GetDeferredBuiltinTarget(*context.camera, kDeferredTargetBasePassDepth, 2, kFormatDepthAuto,
        "Deferred BasePassDepth");
    if (target == nullptr || !RenderTexture::SetActive(target, 0, -1, 0))
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(context.camera->GetWorldToCameraMatrix());
    DeviceBuiltinsRef builtins = DeviceBuiltinsRef::FromCurrentDevice();
    // The list holds indices into objects, and those out of range are passed over: with 4 objects,
    // 2, -1, 7, 0 draws object 2 and then object 0.
    for (int32_t index : order)
        if (index >= 0 && size_t(index) < objects.size())
            DrawBasePassObject(context, objects[size_t(index)], pass, builtins);
    // The last object may have been a mirrored one, and its flipped winding must not reach the
    // next draws.
    device.SetOddNegativeScale(false);
    return target;
}

RenderTexture* RenderDepthNormalsCombine(RenderLoopContext& context, ShaderPassContext& pass)
{
    Material* material = CombineMaterial();
    if (material == nullptr || context.camera == nullptr)
        return nullptr;
    RenderTexture* target = GetDeferredBuiltinTarget(*context.camera, kDeferredTargetDepthNormals, 0,
        kLinearRGBA32Format, "Camera DepthNormals");
    if (target == nullptr || !RenderTexture::SetActive(target, 0, -1, 0))
        return nullptr;
    GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    // The source texture is null, so what the shader reads has to be set as shader properties
    // before this call.
    ImageFilters::BlitMaterial(pass, nullptr, target, 0, *material, 0, kBlitFlagSetRenderTarget, -1,
        Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    target->SetAsTextureProperty(PropertyIdFromName("_CameraDepthNormalsTexture"), pass);
    target->SetAsTextureProperty(PropertyIdFromName("_LastCameraDepthNormalsTexture"), pass);
    return target;
}

void RenderDepthPassesAfterOpaque(RenderLoopContext& context, RenderTexture*& depthTexture, RenderTexture* depthNormals,
    const dynamic_array<RenderObjectData>& objects, bool depthCopied, bool skipDepth, ShaderPassContext& pass)
{
    // An empty depthTexture ends both parts, the depth-normals one included. Since the depth part
    // sets it to null, a second call with the same variable does nothing and the objects are not
    // drawn twice; with skipDepth the variable is kept for a later call.
    if (depthTexture == nullptr || objects.empty() || context.camera == nullptr || context.cullResults == nullptr)
        return;
    Camera& camera = *context.camera;
    CullResults& cull = *context.cullResults;
    GfxDevice& device = GetGfxDevice();
    const uint32_t mode = camera.GetDepthTextureMode();
    if (!skipDepth && GetGraphicsCaps().hasDepthTextures && (mode & kDepthTexDepthBit) != 0)
    {
        DeferredMarkerScope marker(s_ObjectsIntoDepthMarker, device);
        // A resolved copy has depth of its own and is bound alone. Otherwise the texture is a
        // colour surface, drawn with the camera's depth buffer beside it so that the objects are
        // tested against the scene.
        if (depthCopied)
            RenderTexture::SetActive(depthTexture, 0, -1, RenderLoopDepthSlice(device));
        else
        {
            RenderTexture* target = camera.GetCurrentTargetTexture();
            RenderSurfaceBase* color = depthTexture->GetColorSurface();
            RenderTexture::SetActiveMRT(1, &color, SharedDepthSurface(target, ExplicitDepthBuffer(camera)), nullptr, 0,
                -1, RenderLoopDepthSlice(device), 0);
        }
        RunDepthPass(objects, cull, ReplacementRecord{}, pass);
        ReactivateCameraTarget(camera);
        depthTexture = nullptr;
    }
    Material* depthNormalsMaterial = depthNormals != nullptr && (mode & kDepthTexDepthNormalsBit) != 0
        ? GetBuiltinShaderMaterial(kBuiltinShaderDepthNormals, 1)
        : nullptr;
    if (depthNormalsMaterial == nullptr || depthNormalsMaterial->GetShader() == nullptr)
        return;
    DeferredMarkerScope marker(s_ObjectsIntoDepthNormalsMarker, device);
    RenderTexture* target = camera.GetCurrentTargetTexture();
    RenderSurfaceBase* color = depthNormals->GetColorSurface();
    RenderTexture::SetActiveMRT(1, &color, SharedDepthSurface(target, ExplicitDepthBuffer(camera)), nullptr, 0, -1,
        RenderLoopDepthSlice(device), 0);
    RunReplacementPass(objects, cull, depthNormalsMaterial->GetShader(), ShaderTags::kRenderTypeID, pass);
    ReactivateCameraTarget(camera);
}

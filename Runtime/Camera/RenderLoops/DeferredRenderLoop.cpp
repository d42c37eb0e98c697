/*
 * Draws a camera's opaque objects with deferred shading, from sorting to the final image.
 * RenderDeferredShading drives the frame: it splits the objects between the G-buffer and the
 * forward list, draws the G-buffer in render jobs, then runs the depth copy, reflections, lights
 * and final pass. A reference-counted DeferredRenderLoop carries the sorted objects, lighting
 * snapshot and flags, and each job's scratch object holds a reference to it and to the context.
 * The split must come before the jobs, which read its forward-only marks and layer stencil bits,
 * and the depth textures must be set before reflections and lights sample them.
 */
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthPasses.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardInstancing.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopBatching.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
    constexpr int kDeferredRenderPath = 4;
    constexpr int kLightModeDeferred = 10;
    constexpr int kBuiltinVecAmbient = 44;
    constexpr int kBuiltinVecLightmapFade = 45;
    constexpr GraphicsFormat kFormatRGB10A2 = GraphicsFormat(75);
    constexpr uint8_t kGBufferStencilKeep = 0;
    constexpr uint8_t kGBufferStencilReplace = 2;
    constexpr int kShadowBakeSubtractive = 1;
    const char* const kGBufferName = "Deferred GBuffer";

    ProfilerMarker s_GBufferMarker(0, "RenderDeferred.GBuffer", 8);
    ProfilerMarker s_ForwardToDepthMarker(0, "RenderDeferred.ForwardObjectsToDepth", 8);
    ProfilerMarker s_CombineDepthNormalsMarker(0, "RenderDeferred.CombineDepthNormals", 8);

    // The subshader an object draws its G-buffer pass from, or -1.
    int DeferredSubShader(const RenderObjectData& object, const ShaderLabShader*& outLab)
    {
        // Written before the early returns, so it can be non-null while the result is -1; callers
        // must test the index and not the shader pointer.
        outLab = object.shader != nullptr ? object.shader->GetShaderLabShader() : nullptr;
        if (outLab == nullptr || outLab->GetSubShaderCount() == 0)
            return -1;
        // An index chosen for the object wins; a negative one falls back to the shader's subshader
        // for the deferred path. Either can still be out of range, hence the check that follows.
        const int index = object.subShaderIndex >= 0
            ? object.subShaderIndex
            : outLab->renderPathSubShader[kDeferredRenderPath];
        if (index < 0 || index >= outLab->GetSubShaderCount())
            return -1;
        const SubShader& subShader = outLab->GetSubShader(index);
        // A single pass with the deferred light mode is enough. A valid subshader without one
        // gives -1, which makes PartitionDeferredObjects send the object to the forward list.
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            if (subShader.GetPass(p)->passType == kLightModeDeferred)
                return index;
        return -1;
    }

    // Nodes of kind 1 with custom data take their bounds from the start of that data, which must
    // therefore begin with an AABB; other nodes use the world box stored in the node.
    const AABB& NodeBounds(const RenderNode& node)
    {
        if (node.nodeKind == 1 && node.customData != nullptr)
            return *static_cast<const AABB*>(node.customData);
        return node.worldAABB;
    }

    // The six floats are min x, y, z followed by max x, y, z. Starting from +infinity and
    // -infinity, a box spanning -1 to 2 on an axis gives min(inf, -1) = -1 and max(-inf, 2) = 2,
    // so the first box needs no special case.
    void GrowBounds(float bounds[6], const AABB& box)
    {
        const Vector3f lo = box.GetMin(), hi = box.GetMax();
        for (int i = 0; i < 3; ++i)
        {
            bounds[i] = std::min(bounds[i], lo[i]);
            bounds[3 + i] = std::max(bounds[3 + i], hi[i]);
        }
    }

    RenderTexture* GBufferTarget(Camera& camera, int type, GraphicsFormat format)
    {
        return GetDeferredBuiltinTarget(camera, type, 0, int(format), kGBufferName);
    }

    // Uses the format with more bits per channel when the device can render to it; otherwise the
    // linear variant of the default colour format, because normals are data that must not go
    // through a colour curve.
    GraphicsFormat GBufferNormalsFormat(const GraphicsCaps& caps, GraphicsFormat ldr)
    {
        return caps.IsFormatSupported(kFormatRGB10A2, kUsageRender) ? kFormatRGB10A2 : GetLinearFormat(ldr);
    }

    void ActivateTargets(RenderTexture* const* targets, int count, RenderSurfaceBase* depth, int flags)
    {
        // Sized for the whole G-buffer, so count must not exceed kDeferredGBufferMaxTargets. A
        // null texture is passed on as a null colour surface in its slot, which keeps the later
        // targets at their shader output index.
        RenderSurfaceBase* colors[kDeferredGBufferMaxTargets] = {};
        for (int i = 0; i < count; ++i)
            colors[i] = targets[i] != nullptr ? targets[i]->GetColorSurface() : nullptr;
        RenderTexture::SetActiveMRT(count, colors, depth, targets[0], 0, -1, RenderLoopDepthSlice(GetGfxDevice()),
            flags);
    }

    // What one G-buffer object draws with.
    struct GBufferDraw
    {
        // This and the node and shader pointers refer to arrays owned elsewhere, so a GBufferDraw
        // is only good while loop.objects and the context's nodes stay in place.
        const RenderObjectData* object = nullptr;
        const RenderNode* node = nullptr;
        const ShaderLabShader* lab = nullptr;
        Material* material = nullptr;
        int subShaderIndex = -1;
        // Values below 2 mean SH that objects can share; from 2 up the object has SH of its own
        // and is kept out of runs.
        int32_t lightingMode = 0;
        uint32_t stencilWord = 0;
    };

    // False for objects the G-buffer does not draw.
    bool ResolveGBufferDraw(const DeferredRenderLoopScratch& scratch, const DeferredRenderLoop& loop, uint32_t index,
        GBufferDraw& out)
    {
        const RenderObjectData& object = loop.objects[index];
        out.object = &object;
        // loop.order still lists the objects that went forward, since the split marks them but
        // does not remove them. Both reasons for going forward are tested here: no deferred pass,
        // or the forward-only mark.
        out.subShaderIndex = DeferredSubShader(object, out.lab);
        if (out.subShaderIndex < 0 || (loop.forwardOnly[index] & kDeferredForwardOnly) != 0)
            return false;
        out.node = &scratch.context->renderNodes[object.nodeIndex];
        // The slot index sits above the lowest bit of materialSlot, so values 6 and 7 both name
        // slot 3.
        out.material = RenderNodeSlotMaterial(*out.node, object.materialSlot >> 1);
        if (out.material == nullptr)
            return false;
        // Must be known before the stencil word, which depends on it.
        out.lightingMode = GetDeferredNodeLightingMode(loop, *out.node);
        out.stencilWord = GetGBufferStencilWord(*out.node, out.lightingMode, loop.layerStencil);
        return true;
    }

    // The per-object lighting a G-buffer job sets only on change: the SH by lighting mode (the scene's
    // ambient, the object's probes or its renderer's own values), the proxy volume, and the probe
    // occlusion written into the shadow-mask target.
    struct GBufferLightingStates
    {
        // A copy for this job, because Execute replaces its ambient vectors with those of the
        // loop's snapshot.
        LightProbeContext probes;
        // Null when the scene's proxy volumes are not active.
        const dynamic_array<LightProbeProxyVolumeRecord>* volumes = nullptr;
        ProbeSHState sh;
        ProbeVolumeState volume;
        ProbesOcclusionState occlusion;
    };

    // A later object that draws in one batch with `first`: the same material and subshader, and
    // the same per-draw state (lightmaps, LOD fade, SH, probes, stencil, transform sign) on a mesh
    // node that may share its instanced draw or dynamic batch.
    bool GBufferJoinsRun(const DeferredRenderLoop& loop, const GBufferDraw& first, uint32_t firstIndex,
        const GBufferDraw& next, uint32_t nextIndex, bool instanced)
    {
        // Candidates are compared with the first object of the run and not with their neighbour,
        // because the state of the first is what the whole run is drawn with. The XOR on the
        // transform types is non-zero when just one of the two is mirrored, which would need the
        // opposite winding.
        const RenderNode& a = *first.node;
        const RenderNode& b = *next.node;
        // An instanced run is cut back later to the scale-offsets its variant does not take per instance.
        if (next.material != first.material || next.object->shader != first.object->shader ||
            next.subShaderIndex != first.subShaderIndex || next.stencilWord != first.stencilWord ||
            next.lightingMode != first.lightingMode || b.drawCallback != a.drawCallback ||
            b.customCallback != a.customCallback || !RenderNodesShareLightmaps(a, b, instanced) ||
            b.lodFade != a.lodFade || b.lodFadeMode != a.lodFadeMode ||
            ((uint32_t(a.transformType) ^ uint32_t(b.transformType)) & kOddNegativeScaleTransform) != 0)
            return false;
        // Probe-lit objects have SH and occlusion of their own, which a batch or its instances share.
        if (next.lightingMode >= 2 || a.lightProbeProxyVolumeIndex != b.lightProbeProxyVolumeIndex)
            return false;
        if (instanced ? !CanDrawForwardInstanced(b, *next.material) : !MeshNodesBatchTogether(a, b))
            return false;
        // When reflections have their own pass the objects carry none and no records are
        // collected, so there is nothing to compare. An object without a record does not break the
        // run either.
        if ((loop.flags & kDeferredLoopReflections) != 0 || firstIndex >= loop.probeRecords.size() ||
            nextIndex >= loop.probeRecords.size())
            return true;
        return ReflectionProbeRecordsEqual(loop.probeRecords[firstIndex], loop.probeRecords[nextIndex]);
    }

    // Draws the G-buffer object at `i` of the job's order, with the objects after it that join its
    // run: instanced for a material flagged for instancing, else dynamically batched while the build
    // allows it. Answers the order position after the run.
    uint32_t DrawGBufferRun(DeferredRenderLoopScratch& scratch, DeferredRenderLoop& loop, uint32_t i,
        DeviceBuiltinsRef& builtins, DrawBatcher& batcher, ReflectionProbeState& probes,
        GBufferLightingStates& lighting, dynamic_array<BatchRenderEntry>& run,
        dynamic_array<ForwardInstanceValues>& values)
    {
        // Works in four steps: gather the run, set the state its objects share from the first one,
        // shorten an instanced run to what the shader variants can take, then draw each deferred
        // pass. An object that the G-buffer does not draw still advances the position by one, so
        // the caller's loop makes progress.
        RenderLoopContext& context = *scratch.context;
        const uint32_t index = uint32_t(loop.order[i]);
        GBufferDraw draw;
        if (!ResolveGBufferDraw(scratch, loop, index, draw))
            return i + 1;
        const RenderNode& node = *draw.node;
        const RenderObjectData& object = *draw.object;
        const bool dynamicBatching = (loop.flags & kDeferredLoopDynamicBatching) != 0;
        // The array is reused between calls to save allocations. The object itself goes in first,
        // so run[0] is valid from here on, even if nothing joins.
        run.clear();
        run.push_back(
            BatchRenderEntry{object.nodeIndex, RenderNodeSubMeshForSlot(node, object.materialSlot >> 1), {0, 0}});
        uint32_t end = i + 1;
        const bool instanced = batcher.IsInstancingAllowed() && CanDrawForwardInstanced(node, *draw.material);
        // The search stops at the end of this job's range, so no object is drawn by two jobs. With
        // ranges 0 to 100 and 100 to 200, objects 98 to 102 that could share a batch are drawn as
        // 98 to 99 by one job and 100 to 102 by the other. It also stops at the first object that
        // does not join, which preserves the sorted order.
        if (instanced || (dynamicBatching && IsBatchedMeshNode(node)))
            for (const uint32_t last = std::min<uint32_t>(scratch.end, uint32_t(loop.order.size())); end < last; ++end)
            {
                const int32_t nextIndex = loop.order[end];
                GBufferDraw next;
                // A bad index ends the run here; Execute then meets it as the next position and
                // steps over it.
                if (nextIndex < 0 || size_t(nextIndex) >= loop.objects.size() ||
                    !ResolveGBufferDraw(scratch, loop, uint32_t(nextIndex), next) ||
                    !GBufferJoinsRun(loop, draw, index, next, uint32_t(nextIndex), instanced))
                    break;
                run.push_back(BatchRenderEntry{next.object->nodeIndex,
                    RenderNodeSubMeshForSlot(*next.node, next.object->materialSlot >> 1), {0, 0}});
            }
        ShaderPassContext& pass = scratch.passContext;
        // From here the state is taken from the first node alone, which holds for the others
        // because GBufferJoinsRun compared the same values.
        SetNodeLightmapState(*builtins.builtins, pass.keywords, node, loop.lightmapData);
        SetLODFadeDirect(builtins, pass.keywords, node.lodFade, node.lodFadeMode);
        SetWorldTransformSign(builtins, (node.transformType & kTransformTypeOddNegativeScale) != 0);
        const ShaderPropertySheet* custom = GetRenderNodePropertyBlock(node, run[0].subMeshIndex);
        lighting.sh.Set(batcher, pass.keywords, lighting.probes,
            lighting.volumes != nullptr ? int32_t(lighting.volumes->size()) : 0, draw.lightingMode, node, custom);
        lighting.volume.SetForNode(batcher, node, lighting.volumes, draw.lightingMode);
        // The shadow-mask target gets its value from one of two sources, split by lightmap index:
        // 0xFFFE and 0xFFFF have no lightmap and use probe occlusion, while 0xFFFD and below can
        // read the baked shadow mask. The two conditions exclude each other, so a node does not
        // enable both.
        const bool shadowMaskTarget = scratch.shadowMaskMode == kDeferredShadowMaskInGBuffer;
        lighting.occlusion.Set(batcher, lighting.probes, shadowMaskTarget && node.lightmapIndex > 0xFFFD,
            draw.lightingMode, node, custom);
        if (loop.lightmapData != nullptr)
            SetupShadowMaskTexture(shadowMaskTarget && loop.lightmapData->hasShadowMask && node.lightmapIndex < 0xFFFE,
                loop.lightmapData->bakedTextureIDs.data(), loop.lightmapData->bakedTextureIDs.size(),
                node.lightmapIndex, *builtins.builtins, pass.keywords, false);
        // The records are empty when reflections have their own pass, and the black cubes set at
        // the start of the job then stay in place.
        if (index < loop.probeRecords.size())
            probes.SetIfChanged(batcher, loop.probeRecords[index]);
        ShaderStateOverride stencil;
        stencil.flags = 8;
        // The same stencil state serves the whole G-buffer and only the reference changes between
        // runs. That is why objects with different stencil words cannot share a run.
        stencil.stencil = scratch.stencil;
        stencil.stencilRef = RenderLoopStencilReference(*builtins.device, int(draw.stencilWord));
        const SubShader& subShader = draw.lab->GetSubShader(draw.subShaderIndex);
        if (run.size() > 1 && instanced)
        {
            // The run keeps the objects whose scale-offsets every Deferred pass's variant takes per
            // instance, or else those drawn alike.
            uint32_t perInstance = kForwardInstanceAllValues;
            bool everyPassInstanced = true;
            for (int p = 0; p < subShader.GetPassCount(); ++p)
                if (subShader.GetPass(p)->passType == kLightModeDeferred)
                {
                    // Applied here to learn what the variant accepts, and again below when the
                    // pass is drawn. The AND keeps only values that every deferred pass takes per
                    // instance: if one of two passes lacks the lightmap scale-offset, that bit is
                    // lost and the run is limited to objects with equal scale-offsets. A pass that
                    // cannot be instanced clears all bits.
                    const bool prepared = batcher.ApplyInstancedPass(pass, *draw.material, p, draw.subShaderIndex,
                        &stencil);
                    perInstance &= prepared ? batcher.GetPerInstanceValues() : 0u;
                    everyPassInstanced = everyPassInstanced && prepared;
                }
            const bool perInstanceST = (perInstance & kForwardInstanceLightmapST) != 0;
            // Only a leading part of the run can be kept, because the return value is a single
            // position and the objects after it start the next run. If the fourth of five objects
            // differs, count stops at 3, end becomes i + 3 and the fourth is drawn by the next
            // call.
            size_t count = 1;
            while (count < run.size() &&
                RenderNodesShareLightmaps(node, context.renderNodes[run[count].nodeIndex], perInstanceST))
                ++count;
            // A pass drawn one by one with one applied pass keeps the first node's block.
            if (!everyPassInstanced)
                count = RunPrefixSharingPropertyBlock(context.renderNodes, run.data(), count);
            // The run may shrink to one object here, in which case the loop below skips instancing
            // and draws the node alone.
            run.resize_initialized(count);
            end = i + uint32_t(count);
        }
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            const ShaderPass& shaderPass = *subShader.GetPass(p);
            if (shaderPass.passType != kLightModeDeferred)
                continue;
            // A pass whose variant cannot be instanced falls through to the ordinary path, so one
            // material can mix instanced and non-instanced passes over the same run.
            if (run.size() > 1 && instanced &&
                batcher.ApplyInstancedPass(pass, *draw.material, p, draw.subShaderIndex, &stencil))
            {
                // Every instance shares the run's SH and occlusion; the scale-offsets are its own.
                const ForwardInstanceValues current = CurrentForwardInstanceValues(*builtins.builtins);
                // Sized to the trimmed run. Each element starts as a full copy of the current
                // values, since only the lightmap scale-offsets are then replaced per node.
                values.resize_initialized(run.size());
                for (size_t k = 0; k < run.size(); ++k)
                {
                    values[k] = current;
                    SetNodeLightmapSTValues(context.renderNodes[run[k].nodeIndex], values[k]);
                }
                batcher.DrawInstanced(run.data(), run.size(), values.data());
                continue;
            }
            const int channels = draw.material->ApplyPass(shaderPass, pass, object.shader, p, nullptr, &stencil);
            // A negative result means the pass has nothing to draw with; only this pass is skipped
            // and the remaining ones still run.
            if (channels < 0)
                continue;
            SetupObjectMatrix(node.worldMatrix, uint32_t(node.transformType));
            if (run.size() == 1)
                DrawRenderNodeAlone(*context.cullResults, node, int32_t(object.nodeIndex), object.materialSlot >> 1);
            else
                DrawRenderNodeRun(context.renderNodes, context.cullResults->nodes, run, dynamicBatching, channels);
        }
        return end;
    }

    // Takes one reference each on the context and the loop, which ReleaseResources gives back, so
    // the scratch can outlive its creator's use of them. The range is half open: first is drawn,
    // end is not. The pass context is copied, so a job can change keywords without affecting the
    // global one.
    DeferredRenderLoopScratch* NewScratch(RenderLoopContext& context, DeferredRenderLoop& loop,
        const ShaderPassContext& pass, uint32_t first, uint32_t end)
    {
        DeferredRenderLoopScratch* scratch = LUDEX_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc)(kMemTempJobAlloc);
        scratch->passContext = pass;
        context.AddRef();
        scratch->context = &context;
        loop.AddRef();
        scratch->loop = &loop;
        scratch->first = first;
        scratch->end = end;
        return scratch;
    }

    // Empty because every scratch is filled in before the jobs are handed over; ExecuteRenderJobs
    // still takes a setup callback.
    void SetupGBufferJob(GfxRenderJob*, void*) {}

    void SetBlackReflectionProbes(BuiltinShaderParamValues& builtins)
    {
        // Both slots are filled, because a shader that blends two probes would otherwise mix in
        // whatever cube was left in the second.
        for (int slot = 0; slot < 2; ++slot)
        {
            BuiltinTextureRecord& record = builtins.GetWritableTextureParam(
                slot == 0 ? kBuiltinTexSpecCube0 : kBuiltinTexSpecCube1);
            record.words[0] = uint64_t(uint32_t(GetBlackCubeTextureID()));
            record.words[1] = kTexDimCUBE;
            builtins.SetVectorParam(slot == 0 ? kBuiltinVecSpecCube0HDR : kBuiltinVecSpecCube1HDR,
                GetTextureHDRDecodeValues(nullptr, 1.0f));
        }
        // The texture records were written through a reference and not a setter, so the change is
        // flagged explicitly.
        builtins.SetDirty(true);
    }

    // Clears the first clearedCount targets to zero, then binds all targetCount for drawing. An
    // HDR camera passes 3 of 4, which keeps the camera's own clear in RT3; with a shadow-mask
    // target an LDR camera passes 4 of 5, which keeps the white already in RT4. With 4 of 4 the
    // binding used for the clear is also the one drawn into.
    void ClearGBuffer(RenderTexture* const* targets, int clearedCount, int targetCount, RenderSurfaceBase* depth,
        int flags, uint32_t mask)
    {
        GfxDevice& device = GetGfxDevice();
        // In this stereo mode each target is also cleared while bound alone, before the clear of
        // the whole set.
        if (device.GetSinglePassStereo() == 1)
            for (int i = 0; i < clearedCount; ++i)
            {
                ActivateTargets(targets + i, 1, depth, flags);
                device.Clear(mask, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            }
        ActivateTargets(targets, clearedCount, depth, flags);
        device.Clear(mask, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        if (targetCount > clearedCount)
            ActivateTargets(targets, targetCount, depth, kRTActivateNoViewport);
    }

    int32_t ShadowMaskMode(const ActiveLights& lights)
    {
        if (!lights.hasShadowMaskMixedDirectionalLight && !lights.hasShadowMaskMixedLocalLight)
            return kDeferredShadowMaskNone;
        // Holding the shadow mask in the G-buffer takes a fifth render target. A device limited to
        // 4 gets the separate mode, in which PartitionDeferredObjects moves the affected objects
        // to forward rendering.
        return GetGraphicsCaps().maxMRTs < 5 ? kDeferredShadowMaskSeparate : kDeferredShadowMaskInGBuffer;
    }

    void SetGBufferTextures(RenderTexture* const* targets, int count, ShaderPassContext& pass)
    {
        static const char* const kNames[kDeferredGBufferMaxTargets] = {"_CameraGBufferTexture0",
            "_CameraGBufferTexture1", "_CameraGBufferTexture2", "_CameraGBufferTexture3", "_CameraGBufferTexture4"};
        // Null entries are skipped and leave the property as it was. With four targets the fifth
        // name is not touched.
        for (int i = 0; i < count; ++i)
            if (targets[i] != nullptr)
                targets[i]->SetAsTextureProperty(PropertyIdFromName(kNames[i]), pass);
    }
}

DeferredRenderLoop::DeferredRenderLoop(MemLabelId label) : Arg(label), objects(label), forwardOnly(label), order(label)
{
    // Bounds turned inside out stand for "no receiver yet": any box grown into them replaces both
    // ends.
    const float inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i)
    {
        shadowReceiverBounds[i] = inf;
        shadowReceiverBounds[3 + i] = -inf;
    }
    BuildLayerStencilTable(layerStencil, 0);
}

// Runs when the last reference is dropped, which may be a job's. It gives back the lightmap data
// taken in RenderDeferredGBuffer and the context reference taken in RenderDeferredShading.
DeferredRenderLoop::~DeferredRenderLoop()
{
    if (lightmapData != nullptr)
        lightmapData->Release();
    RenderLoopContext::Release(&context);
}

DeferredRenderLoopScratch::DeferredRenderLoopScratch(MemLabelId label) : ArgScratch(label) {}

DeferredRenderLoopScratch::~DeferredRenderLoopScratch()
{
    ReleaseResources();
}

// Called at the end of Execute and again by the destructor. The loop pointer is cleared after its
// release, so the second call does not release it twice. A scratch that is not executed, such as
// the one used for partitioning, gives its references back through the destructor.
void DeferredRenderLoopScratch::ReleaseResources()
{
    RenderLoopContext::Release(&context);
    if (loop != nullptr)
    {
        loop->Release();
        loop = nullptr;
    }
}

void DeferredRenderLoopScratch::Execute()
{
    // With any of these missing nothing is drawn, but the references are still released below.
    if (loop != nullptr && context != nullptr && context->renderNodes != nullptr && context->cullResults != nullptr)
    {
        DeferredRenderLoop& owner = *loop;
        SetLightmapDecodeValues(owner.lightmapDecode[0], owner.lightmapDecode[1], passContext);
        GfxDevice& jobDevice = device != nullptr ? *device : GetGfxDevice();
        DeviceBuiltinsRef builtins{&jobDevice.GetBuiltinParamValues(), &jobDevice};
        // Reflections come from the probes' own pass: objects carry none.
        if ((owner.flags & kDeferredLoopReflections) != 0)
            SetBlackReflectionProbes(*builtins.builtins);
        DrawBatcher batcher;
        batcher.Init(context->renderNodes, &context->cullResults->nodes, false, true, false);
        ReflectionProbeState probes;
        probes.Init(batcher);
        GBufferLightingStates lighting;
        if (owner.environment.probes != nullptr)
            lighting.probes = *owner.environment.probes;
        // Must follow the copy of the probe context, which would otherwise overwrite it. It also
        // runs without probes, so unlit-by-probe objects still get the scene's ambient in every
        // job.
        std::copy(std::begin(owner.environment.ambientVectors), std::end(owner.environment.ambientVectors),
            std::begin(lighting.probes.ambientSH));
        lighting.volumes = owner.proxyVolumes;
        lighting.sh.Init(batcher, passContext.keywords);
        lighting.occlusion.Init(batcher);
        dynamic_array<BatchRenderEntry> run(kMemTempJobAlloc);
        dynamic_array<ForwardInstanceValues> values(kMemTempJobAlloc);
        // The position moves on by whole runs, not by one. The second bound guards against a range
        // that reaches past the order array.
        for (uint32_t i = first; i < end && i < owner.order.size();)
        {
            const int32_t index = owner.order[i];
            if (index >= 0 && size_t(index) < owner.objects.size())
                i = DrawGBufferRun(*this, owner, i, builtins, batcher, probes, lighting, run, values);
            else
                ++i;
        }
        // A mirrored object may have been drawn last; the flipped winding must not carry over to
        // whatever the device draws next.
        jobDevice.SetOddNegativeScale(false);
    }
    ReleaseResources();
}

// An active camera stack decides for all its cameras. Without one, both the camera and the active
// graphics tier have to ask for HDR, and missing graphics settings count as no.
bool DeferredCameraRendersHDR(Camera& camera)
{
    if (const CameraStackState* stack = GetRenderManager().GetCurrentStackState())
        return stack->GetHDR();
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return camera.GetHDR() && settings != nullptr && settings->GetActiveTierSettings().useHDR;
}

RenderSurfaceBase* GetDeferredDepthSurface(Camera& camera, RenderTexture* cameraTarget)
{
    return SharedDepthSurface(cameraTarget, camera.GetUseTargetBuffers() ? camera.GetTargetDepthBuffer() : nullptr);
}

// Keeps a pointer to the probe context and not a copy, so that context has to stay alive until the
// G-buffer jobs are done. The extra-data flag needs probes too: hasProbes false with
// hasProbeExtraData true leaves a null pointer and flags 0.
void SnapshotLightingEnvironment(DeferredLightingEnvironment& environment, const SphericalHarmonicsL2& ambient,
    const LightProbeContext* probes, bool hasProbes, bool hasProbeExtraData)
{
    environment.ambientProbe = ambient;
    ambient.GetShaderConstants(environment.ambientVectors);
    environment.probes = hasProbes ? probes : nullptr;
    environment.flags = 0;
    if (hasProbes)
        environment.flags |= kLightingEnvironmentHasProbes;
    if (hasProbes && hasProbeExtraData)
        environment.flags |= kLightingEnvironmentHasProbeExtraData;
}

void SnapshotSceneLightingEnvironment(DeferredLightingEnvironment& environment, const CullResults& cull)
{
    const LightmapSettings* lightmaps = GetLightmapSettingsIfExists();
    const RenderSettings* settings = GetRenderSettingsPtr();
    SphericalHarmonicsL2 ambient;
    // Zeroed first, so a scene without render settings gets black ambient instead of uninitialised
    // coefficients.
    ambient.SetZero();
    if (settings != nullptr)
        ambient = settings->GetFinalAmbientProbe();
    SnapshotLightingEnvironment(environment, ambient, cull.nodes.GetLightProbeContext(),
        lightmaps != nullptr && lightmaps->HasLightProbes(),
        lightmaps != nullptr && lightmaps->HasLightProbeExtraData());
}

void CollectDeferredProbeRecords(DeferredRenderLoop& loop, CullResults& cull)
{
    CullResultsSharedData& shared = GetOrCreateSharedData(cull);
    // The per-object probe data is filled by jobs, so they have to finish before it is read. The
    // records are indexed like loop.objects, which means this function must run after the objects
    // are sorted.
    SyncFence(shared.perObjectReflectionProbes.fence);
    loop.probeRecords.resize_initialized(loop.objects.size(), ReflectionProbeRecord());
    for (size_t i = 0; i < loop.objects.size(); ++i)
    {
        const uint32_t nodeIndex = loop.objects[i].nodeIndex;
        GetReflectionProbeData(shared.reflectionContext, shared.reflectionProbes.data(),
            int32_t(shared.reflectionProbes.size()), shared.perObjectReflectionProbes,
            loop.context->renderNodes[nodeIndex], int32_t(nodeIndex), loop.probeRecords[i]);
    }
}

int32_t GetDeferredNodeLightingMode(const DeferredRenderLoop& loop, const RenderNode& node)
{
    const bool realtime = loop.environment.probes != nullptr && loop.environment.probes->realtimeSH != nullptr;
    return GetLightProbeSHSource(loop.environment.flags, node, realtime);
}

void SetDeferredAmbient()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return;
    // The colour is converted to linear only when the project renders in linear space; alpha is
    // not a colour and is passed unchanged. Without render settings the function returns earlier
    // and the builtin keeps its previous value.
    ColorRGBAf sky = settings->GetAmbientSkyColor();
    if (GetActiveColorSpace() == kColorSpaceLinear)
        sky = ColorRGBAf(GammaToLinearSpace(sky.r), GammaToLinearSpace(sky.g), GammaToLinearSpace(sky.b), sky.a);
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kBuiltinVecAmbient, Vector4f(sky.r, sky.g, sky.b, sky.a));
}

// Uploads the fade centre itself but returns the fade values, which the caller needs twice: for
// the lightmap fade and for the lights. Without shadow culling data it returns zeros and leaves
// the centre as it was.
Vector4f SetupDeferredShadowFade(const RenderLoopContext& context, const CullResults& cull)
{
    if (cull.shadowCullData == nullptr || context.camera == nullptr)
        return Vector4f(0, 0, 0, 0);
    Vector4f center;
    const Vector4f fade = CalculateShadowFadeData(*context.camera, *cull.shadowCullData, center);
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kShadowVecShadowFadeCenterAndType, center);
    return fade;
}

void SetDeferredLightmapFade(const Vector4f& fade)
{
    SetLightmapFadeBuiltin(Vector4f(fade.x, fade.y, 1.0f, 1.0f));
}

void SetLightmapFadeBuiltin(const Vector4f& value)
{
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kBuiltinVecLightmapFade, value);
}

bool DeferredMainLightIsShadowedDirectional(const ActiveLights& lights)
{
    if (!lights.hasMainLight || lights.lights.empty())
        return false;
    // The main light, when there is one, is the first in the list. A shadow record index of -1
    // means that it casts no shadow in this view.
    const ActiveLight& main = lights.lights[0];
    return main.type == kLightDirectional && main.shadowRecordIndex != -1;
}

// Tests and grows in one step: the answer is true exactly when the object's box was added.
// Invisible objects and renderers that do not receive shadows leave the bounds alone, which keeps
// the shadowed region tight.
bool GrowDeferredReceiverBounds(DeferredRenderLoop& loop, const RenderObjectData& object)
{
    const RenderLoopContext& context = *loop.context;
    const RenderNode& node = context.renderNodes[object.nodeIndex];
    const AABB& bounds = NodeBounds(node);
    if (!IsShadowReceiverVisible(context, bounds, object.viewDepth) ||
        (node.rendererFlags & BaseRenderer::kReceiveShadowsBit) == 0)
        return false;
    GrowBounds(loop.shadowReceiverBounds, bounds);
    return true;
}

// Builds the word from three parts: the bit marking a drawn pixel, the bit for objects with
// neither a lightmap nor SH of their own, and a bit for the layer if the table gives it one. A
// table entry of 6 adds 1 << 6 = 64, while a negative entry adds nothing.
uint32_t GetGBufferStencilWord(const RenderNode& node, int32_t lightingMode, const LayerStencilTable& table)
{
    uint32_t word = kDeferredStencilNonBackground;
    if (node.lightmapIndex > 0xFFFD && lightingMode < 2)
        word |= kDeferredStencilNotLightmapped;
    // The range is tested first because the table is indexed by layer.
    if (node.layer < 32 && table.bits[node.layer] >= 0)
        word |= 1u << table.bits[node.layer];
    return word;
}

// Appends to the forward list, which may already hold objects, so loop.forwardList must be set
// before the call. Walking loop.order keeps the forwarded objects in sorted order.
void PartitionDeferredObjects(DeferredRenderLoopScratch& scratch, DeferredRenderLoop& loop,
    uint32_t layersExcludedByLights)
{
    dynamic_array<RenderObjectData>& forward = *loop.forwardList;
    forward.reserve(forward.size() + loop.objects.size());
    std::fill(loop.forwardOnly.begin(), loop.forwardOnly.end(), uint8_t(0));
    loop.forwardReceivers = false;
    const RenderLoopContext& context = *loop.context;
    uint32_t layers = 0;
    for (int32_t index : loop.order)
    {
        const RenderObjectData& object = loop.objects[size_t(index)];
        const RenderNode& node = context.renderNodes[object.nodeIndex];
        // Done before the object's path is chosen, so the shadow bounds cover forward receivers as
        // well as G-buffer ones.
        const bool receiver = GrowDeferredReceiverBounds(loop, object);
        const ShaderLabShader* lab = nullptr;
        bool toForward = DeferredSubShader(object, lab) < 0;
        if (!toForward)
        {
            // With a subtractive main light, objects whose baked light already contains it go
            // forward: those with a lightmap and those with SH of their own. The separate
            // shadow-mask test is wider on the index: 0xFFFE is sent forward there, but does not
            // count as lightmapped here.
            const bool subtractiveForward = scratch.subtractive &&
                (node.lightmapIndex <= 0xFFFD || GetDeferredNodeLightingMode(loop, node) >= 2);
            const bool shadowMaskForward = scratch.shadowMaskMode == kDeferredShadowMaskSeparate &&
                node.lightmapIndex != 0xFFFF;
            if (subtractiveForward || shadowMaskForward)
            {
                // The object stays in loop.order and its shader does have a deferred pass, so
                // without this mark the G-buffer would draw it a second time.
                loop.forwardOnly[size_t(index)] |= kDeferredForwardOnly;
                toForward = true;
            }
        }
        if (toForward)
        {
            forward.push_back(object);
            loop.forwardReceivers = loop.forwardReceivers || receiver;
            continue;
        }
        if (node.layer < 32)
            layers |= 1u << node.layer;
    }
    // Only layers that are both drawn in the G-buffer and excluded by some light need a stencil
    // bit. Drawn layers 0, 5 and 8 (0x121) with excluded layers 5 and 9 (0x220) leave 0x20, so
    // layer 5 alone gets one. The jobs read this table, so it has to be final before they start.
    BuildLayerStencilTable(loop.layerStencil, layers & layersExcludedByLights);
}

// The stencil test itself passes for every pixel, so the depth test decides: a visible pixel takes
// the object's reference and a hidden one keeps the value of the surface in front. Only the bits
// in the write mask are changed.
const DeviceStencilState* CreateGBufferStencilState(GfxDevice& device)
{
    GfxStencilState stencilDesc = {};
    stencilDesc.stencilEnable = 1;
    stencilDesc.readMask = 0xFF;
    stencilDesc.writeMask = kDeferredStencilWriteMask;
    stencilDesc.stencilFuncFront = stencilDesc.stencilFuncBack = kFuncAlways;
    stencilDesc.stencilPassOpFront = stencilDesc.stencilPassOpBack = kGBufferStencilReplace;
    stencilDesc.stencilFailOpFront = stencilDesc.stencilFailOpBack = kGBufferStencilKeep;
    stencilDesc.stencilZFailOpFront = stencilDesc.stencilZFailOpBack = kGBufferStencilKeep;
    return device.CreateStencilState(stencilDesc);
}

void RenderDeferredGBuffer(DeferredRenderLoop& loop, RenderTexture* cameraTarget,
    RenderTexture* outTargets[kDeferredGBufferMaxTargets], bool hdr, DeferredRenderLoopScratch& partition,
    int& outTargetCount, RenderSurfaceBase* explicitDepth)
{
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(s_GBufferMarker, device);
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    const DeviceStencilState* stencil = CreateGBufferStencilState(device);

    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat ldr = caps.GetDefaultFormat(0);
    const GraphicsFormat normals = GBufferNormalsFormat(caps, ldr);
    for (int i = 0; i < kDeferredGBufferMaxTargets; ++i)
        outTargets[i] = nullptr;
    outTargets[0] = GBufferTarget(camera, kDeferredTargetGBuffer0, ldr);
    outTargets[1] = GBufferTarget(camera, kDeferredTargetGBuffer1, ldr);
    outTargets[2] = GBufferTarget(camera, kDeferredTargetGBuffer2, normals);
    // An HDR camera accumulates light straight into its own target, so no separate lighting buffer
    // is needed. An LDR camera gets one, which the final pass later brings into the camera's
    // target.
    outTargets[3] = hdr ? cameraTarget : GBufferTarget(camera, kDeferredTargetGBuffer3, normals);
    const bool shadowMaskTarget = partition.shadowMaskMode == kDeferredShadowMaskInGBuffer;
    if (shadowMaskTarget)
        outTargets[4] = GBufferTarget(camera, kDeferredTargetGBuffer4, GetLinearFormat(ldr));
    const int clearedCount = hdr ? 3 : 4;
    RenderSurfaceBase* depth = SharedDepthSurface(cameraTarget, explicitDepth);

    // A camera that clears nothing draws on top of existing depth, so only the G-buffer colours
    // are cleared; otherwise depth and stencil are cleared as well.
    const bool keepDepth = camera.GetClearFlags() == kCameraClearNothing;
    const int flags = keepDepth ? 5 : 13;
    const uint32_t mask = keepDepth ? kGfxClearColor : kGfxClearAll;
    // Done before the G-buffer targets are bound, because RT3 is this same surface and has to hold
    // the background when objects add their emission and ambient to it.
    if (hdr)
    {
        RenderSurfaceBase* color = CameraColorSurface(cameraTarget);
        RenderTexture::SetActiveMRT(1, &color, depth, cameraTarget, 0, -1, RenderLoopDepthSlice(device), 0);
        device.SetViewport(camera.GetScreenViewportRectInt());
        camera.Clear(false);
    }
    int targetCount = 4;
    if (shadowMaskTarget)
    {
        // Cleared alone because it needs white, which means unshadowed, while the other targets
        // start at zero. Pixels that no object covers keep that value.
        ActivateTargets(outTargets + 4, 1, depth, flags);
        device.Clear(mask, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        targetCount = 5;
    }
    // RT3 of an HDR camera is the camera's target: bound afterwards, with the camera's own clear.
    ClearGBuffer(outTargets, clearedCount, targetCount, depth, flags, mask);
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    DrawVREyeOcclusionMesh();

    ShaderPassContext& global = GetGlobalPassContext();
    // Fired before the scratches are made: they copy the global pass context, so properties and
    // keywords set by the event's commands reach every job.
    camera.FireRenderEvent(kCameraEventBeforeGBuffer, global);
    if (LightmapSettings* lightmaps = GetLightmapSettingsIfExists())
    {
        // Acquired once for all jobs and released by the loop's destructor. The jobs read it
        // without further references, so it has to be set before they start.
        loop.lightmapData = lightmaps->AcquireSharedData();
        loop.lightmapDecode[0] = lightmaps->GetLightmapDecodeValues();
        loop.lightmapDecode[1] = lightmaps->GetRealtimeLightmapDecodeValues();
    }

    const uint32_t n = uint32_t(loop.order.size());
    // The added 1 makes the ranges cover everything in no more than the given number of jobs. 1000
    // objects, 4 jobs and a minimum of 100 give 1000 / 4 + 1 = 251, so the ranges start at 0, 251,
    // 502 and 753 and the last one holds 247. A larger minimum size lowers the number of jobs.
    const int jobs = std::max(1, device.GetRenderJobCount(int(n)));
    const uint32_t perJob = std::max<uint32_t>(uint32_t(std::max(1, device.GetMinRenderJobSize())),
        n / uint32_t(jobs) + 1);
    dynamic_array<GfxRenderJob*> scratches(kMemTempJobAlloc);
    uint32_t first = 0;
    // The body runs once even for zero objects, so ExecuteRenderJobs is handed one job with the
    // empty range 0 to 0 instead of an empty list.
    do
    {
        DeferredRenderLoopScratch* scratch = NewScratch(context, loop, global, first, std::min(n, first + perJob));
        scratch->stencil = stencil;
        scratch->shadowMaskMode = partition.shadowMaskMode;
        scratch->subtractive = partition.subtractive;
        scratch->flags = loop.flags;
        scratches.push_back(scratch);
        first = scratch->end;
    } while (first < n);
    JobFence fence;
    device.ExecuteRenderJobs(int(scratches.size()), &SetupGBufferJob, scratches.data(), &loop, fence);
    camera.FireRenderEvent(kCameraEventAfterGBuffer, global);
    // Drops the references this function holds, now that the jobs have been handed to the device.
    for (GfxRenderJob* job : scratches)
        static_cast<DeferredRenderLoopScratch*>(job)->Release();
    // The object stencil state would otherwise stay active for the passes that follow.
    SetRenderLoopStencilState(device, nullptr, 0);
    outTargetCount = targetCount;
}

namespace
{
    MinMaxAABB ReceiverBounds(const DeferredRenderLoop& loop)
    {
        const float* b = loop.shadowReceiverBounds;
        return MinMaxAABB(Vector3f(b[0], b[1], b[2]), Vector3f(b[3], b[4], b[5]));
    }

    // Step 18: forward-only objects into the shared depth before lighting reads it.
    void RenderForwardToDepth(RenderLoopContext& context, DeferredRenderLoop& loop, const CullResults& cull,
        RenderTexture* const* targets, RenderTexture* cameraTarget, RenderSurfaceBase* depth, bool hdr,
        ShaderPassContext& pass)
    {
        Camera& camera = *context.camera;
        const bool wantsDepth = (camera.GetDepthTextureMode() & kDepthTexDepthBit) != 0;
        // The extra pass is worth its cost only if something reads the result: screen-space
        // shadows of the main light, or a camera that asked for a depth texture. Without depth
        // textures on the device it could not be read at all.
        if (!GetGraphicsCaps().hasDepthTextures ||
            (!DeferredMainLightIsShadowedDirectional(cull.activeLights) && !wantsDepth))
            return;
        s_ForwardToDepthMarker.Begin();
        RenderForwardObjectsToDepth(context, loop.forwardList, targets[0]->GetColorSurface(), depth, wantsDepth, pass);
        // The pass above draws with RT0 as its colour surface, so an HDR camera gets its own
        // target and viewport bound again.
        if (hdr)
        {
            RenderSurfaceBase* color = CameraColorSurface(cameraTarget);
            RenderTexture::SetActiveMRT(1, &color, depth, cameraTarget, 0, -1, RenderLoopDepthSlice(GetGfxDevice()), 0);
            GetGfxDevice().SetViewport(camera.GetScreenViewportRectInt());
        }
        s_ForwardToDepthMarker.End();
    }

    // Leaves the state that later passes of the camera start from: its target bound with the
    // shared depth, its view matrix, and an unmirrored transform. Stencil is cleared only on
    // request, since the G-buffer's bits otherwise remain in it.
    void FinishDeferredFrame(RenderLoopContext& context, RenderTexture* cameraTarget, RenderSurfaceBase* explicitDepth)
    {
        Camera& camera = *context.camera;
        GfxDevice& device = GetGfxDevice();
        RenderSurfaceBase* color = CameraColorSurface(cameraTarget);
        RenderTexture::SetActiveMRT(1, &color, SharedDepthSurface(cameraTarget, explicitDepth), cameraTarget, 0, -1,
            RenderLoopDepthSlice(device), 0);
        device.SetViewport(camera.GetScreenViewportRectInt());
        if (camera.GetClearStencilAfterLightingPass())
            device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        device.SetViewMatrix(camera.GetWorldToCameraMatrix());
        device.SetOddNegativeScale(false);
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        Vector4f params = builtins.GetVectorParam(kBuiltinVecWorldTransformParams);
        // Only w, the transform sign, is reset; the other components are read back and kept. It
        // matches the unflipped winding set just above.
        params.w = 1.0f;
        builtins.SetVectorParam(kBuiltinVecWorldTransformParams, params);
    }
}

void SetDeferredDepthTextures(RenderTexture* depthTexture, bool copied, RenderSurfaceBase* depth,
    ShaderPassContext& pass)
{
    if (!GetGraphicsCaps().hasDepthTextures)
        return;
    const int32_t names[] = {PropertyIdFromName("_CameraDepthTexture"), PropertyIdFromName("_LastCameraDepthTexture")};
    // The copy is preferred because it can be sampled while the original stays bound for depth
    // testing. Both names are set to the same texture.
    if (copied && depthTexture != nullptr)
    {
        for (int32_t name : names)
            depthTexture->SetAsTextureProperty(name, pass);
    }
    else
    {
        // The shared depth buffer's own texture: the back buffer's has none and cannot be sampled.
        if (depth == nullptr || depth->textureID == 0)
            return;
        for (int32_t name : names)
        {
            pass.properties.SetTextureWithId(name, depth->textureID, int(depth->dimension));
            // The id is set without a texture object to take scale and offset from, so identity
            // values replace those of an earlier texture.
            pass.properties.SetTextureScaleOffset(name, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        }
    }
    // The reflections, drawn before the lights, read the depth through it too.
    SetCameraDepthDecode(pass);
}

// Runs the whole frame in a fixed order in which each step uses the result of the one before:
// split, G-buffer, forward depth, depth copy, reflections, lights, final pass.
void RenderDeferredShading(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque,
    dynamic_array<RenderObjectData>& forward, CullResults& cull, RenderTexture*& outDepthPassTexture,
    RenderTexture*& outDepthNormals, bool& outDepthCopied)
{
    ShaderPassContext& pass = GetGlobalPassContext();
    const ShaderKeywordSet savedKeywords = pass.keywords;
    // All outputs are set before the early returns, so the caller finds null and false when
    // nothing was drawn.
    outDepthPassTexture = nullptr;
    outDepthNormals = nullptr;
    outDepthCopied = false;
    if (context.camera == nullptr)
        return;
    // Without anything to draw or the deferred shader the camera's target is still cleared.
    if (context.renderNodes == nullptr || GetBuiltinShaderMaterial(kBuiltinShaderDeferred, 2) == nullptr)
    {
        context.camera->Clear(false);
        return;
    }
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();

    DeferredRenderLoop* loop = LUDEX_NEW(DeferredRenderLoop, kMemTempJobAlloc)(kMemTempJobAlloc);
    context.AddRef();
    loop->context = &context;
    // A copy, because the sort reorders the objects in place and the caller's list is const.
    loop->objects.assign(opaque.begin(), opaque.end());
    loop->forwardOnly.resize_initialized(opaque.size(), uint8_t(0));
    // Filled with 0, 1, 2 and so on. As the objects themselves are sorted, this identity order
    // already is the drawing order.
    loop->order.resize_uninitialized(opaque.size());
    for (size_t i = 0; i < opaque.size(); ++i)
        loop->order[i] = int32_t(i);
    const BuildSettings* build = GetBuildSettings();
    if (build != nullptr && !build->enableDynamicBatching)
        loop->flags &= uint8_t(~kDeferredLoopDynamicBatching);
    const RenderObjectSortContext sort{UseDistanceBucketsForCamera(&camera), context.renderNodes};
    // Has to precede everything indexed by object position, such as the forward-only marks and the
    // probe records; sorting later would pair them with the wrong objects.
    SortRenderObjects(loop->objects.data(), loop->objects.size(), sort, false);
    SnapshotSceneLightingEnvironment(loop->environment, cull);
    const CullResultsSharedData& shared = GetOrCreateSharedData(cull);
    loop->proxyVolumes = shared.proxyVolumesActive ? &shared.proxyVolumes : nullptr;

    // This scratch is not executed. It carries the two light-dependent settings through the split
    // and on to RenderDeferredGBuffer, which copies them into each job.
    DeferredRenderLoopScratch* partition = NewScratch(context, *loop, pass, 0, uint32_t(opaque.size()));
    loop->forwardList = &forward;
    const ActiveLights& lights = cull.activeLights;
    partition->subtractive = lights.hasMainLight && !lights.lights.empty() &&
        lights.lights[0].bakedShadowState == kShadowBakeSubtractive;
    partition->shadowMaskMode = ShadowMaskMode(lights);
    PartitionDeferredObjects(*partition, *loop, GetLayersExcludedByLights(lights));

    const Vector4f shadowFade = SetupDeferredShadowFade(context, cull);
    SetDeferredLightmapFade(shadowFade);
    SetDeferredAmbient();
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    if (cameraTarget != nullptr)
        cameraTarget->Create(false);
    // The flag is needed before the G-buffer, because it decides whether objects are drawn with
    // black cubes or with their own probes. The same flag later starts the reflection pass, so
    // reflections are added exactly once.
    if (GetDeferredReflectionsMaterial() != nullptr)
        loop->flags |= kDeferredLoopReflections;
    else
        CollectDeferredProbeRecords(*loop, cull);
    pass.reserved = 0;

    const bool hdr = DeferredCameraRendersHDR(camera);
    RenderSurfaceBase* explicitDepth = ExplicitDepthBuffer(camera);
    RenderTexture* targets[kDeferredGBufferMaxTargets] = {};
    int targetCount = 0;
    RenderDeferredGBuffer(*loop, cameraTarget, targets, hdr, *partition, targetCount, explicitDepth);
    outDepthPassTexture = targets[0];
    if (loop->HasShadowReceiverBounds())
        for (int i = 0; i < 3; ++i)
        {
            // A small margin gives flat receivers some volume: a ground plane at y = 0 spans -0.01
            // to 0.01. Empty bounds are left out.
            loop->shadowReceiverBounds[i] -= 0.01f;
            loop->shadowReceiverBounds[3 + i] += 0.01f;
        }

    DeferredLightList lightList;
    // Needs the finished receiver bounds, so it follows the split and the margin above.
    DeferredLightList::Build(lightList, lights, cull, static_cast<PersistentShadowMaps*>(context.persistentShadowMaps),
        ReceiverBounds(*loop));
    RenderSurfaceBase* depth = SharedDepthSurface(cameraTarget, explicitDepth);
    if (targets[0] != nullptr)
        RenderForwardToDepth(context, *loop, cull, targets, cameraTarget, depth, hdr, pass);
    TextureID depthCopy;
    // Comes after the forward objects were added to the depth, so the copy includes them.
    RenderDeferredDepthCopy(device, context, SharedDepthFormat(cameraTarget, explicitDepth), outDepthPassTexture,
        depthCopy, outDepthCopied);
    SetDeferredDepthTextures(outDepthPassTexture, outDepthCopied, depth, pass);
    SetGBufferTextures(targets, targetCount, pass);

    if ((loop->flags & kDeferredLoopReflections) != 0)
    {
        RenderTexture* reflections = nullptr;
        RenderDeferredReflections(*loop, cameraTarget, reflections);
        // RT3 is the lighting target, so reflections are added to the emission and ambient there
        // before the lights are.
        RenderReflectionsToEmissive(*loop, reflections, targets[3]);
    }
    SetDeferredLightmapFade(shadowFade);
    RenderDeferredLighting(context, lightList, cameraTarget, targets, hdr, shadowFade, loop->layerStencil,
        loop->forwardReceivers, depth, pass);
    pass.reserved = 1;
    pass.keywords.Disable(kKeywordStereoCubemapRenderOn);
    // In HDR the light is already in the camera's target and there is nothing to transfer, but
    // both events still fire so that commands attached to them run.
    if (hdr)
    {
        camera.FireRenderEvent(kCameraEventBeforeFinalPass, pass);
        camera.FireRenderEvent(kCameraEventAfterFinalPass, pass);
    }
    else
        RenderDeferredFinalPass(context, cameraTarget, targets[3], depth, pass);
    if ((camera.GetDepthTextureMode() & kDepthTexDepthNormalsBit) != 0)
    {
        s_CombineDepthNormalsMarker.Begin();
        outDepthNormals = RenderDepthNormalsCombine(context, pass);
        s_CombineDepthNormalsMarker.End();
    }
    FinishDeferredFrame(context, cameraTarget, explicitDepth);
    // The light list was built in this frame and is released only after lighting and the final
    // pass are done with it.
    DeferredLightList::Release(lightList);
    partition->Release();
    // Gives up the creating reference only; a scratch that still holds one keeps the loop alive.
    device.ReleaseSharedObject(loop);
    // Undoes the keyword changes made during the frame. The early returns above do not need this,
    // as they leave before any keyword is touched.
    pass.keywords = savedKeywords;
}

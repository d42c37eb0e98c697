#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRendererGroup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightUtil.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/PerObjectLightCulling.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardGroundCover.h"
#include "Runtime/Camera/RenderLoops/ForwardInstancing.h"
#include "Runtime/Camera/RenderLoops/RenderLoopBatching.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/BatchRendering.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    const int kForwardRenderPath = 2;
    const int kVertexRenderPath = 0;
    const int kVertexLMRenderPath = 1;
    // The camera rendering path value of the vertex-lit path.
    const int32_t kVertexLitRenderingPath = 0;
    const int32_t kTransparentQueueStart = 2501;
    const int32_t kQueueEnd = 5000;

    const SharedLightmapSettingsData& NoLightmaps()
    {
        static const SharedLightmapSettingsData none;
        return none;
    }

    // The shadow-mask keywords and texture of one light on the node.
    void SetNodeMixedLighting(ForwardShaderRenderLoopScratch& scratch, BuiltinShaderParamValues& builtins,
        const ActiveLight* light, const RenderNode& node)
    {
        ShaderKeywordSet& keywords = scratch.passContext.keywords;
        if (light == nullptr || light->light == nullptr)
        {
            keywords.Disable(kKeywordShadowsShadowMask);
            return;
        }
        const CullResultsSharedData* shared = scratch.loop->sharedData;
        const SharedLightmapSettingsData* lightmaps = shared != nullptr ? shared->lightmapData : nullptr;
        const dynamic_array<LightmapTextureIDs>* table = lightmaps != nullptr ? &lightmaps->bakedTextureIDs : nullptr;
        SetupMixedLighting(scratch.shadowMaskFlag != 0, *light->light, table != nullptr ? table->data() : nullptr,
            table != nullptr ? table->size() : 0, node.lightmapIndex, builtins, keywords);
    }

    // The proxy volume the node draws with when volumes are active, else -1 (the default binding).
    int32_t ForwardVolumeIndex(const CullResultsSharedData* shared, const RenderNode& node)
    {
        if (shared == nullptr || !shared->proxyVolumesActive)
            return -1;
        return NodeUsesProxyVolume(node, shared->proxyVolumes.size()) ? node.lightProbeProxyVolumeIndex : -1;
    }

    // Binds the node's proxy volume, or the default binding, when it differs from the last bound.
    struct ForwardVolumeBinder
    {
        // The probe mode picks the volume's texture pair.
        void Bind(const RenderNode& node, int32_t probeMode)
        {
            state.SetForNode(batcher, node,
                shared != nullptr && shared->proxyVolumesActive ? &shared->proxyVolumes : nullptr, probeMode);
        }

        const CullResultsSharedData* shared = nullptr;
        DrawBatcher batcher;
        ProbeVolumeState state;
    };

    uint32_t ForwardPassType(const ForwardPassEntry& entry)
    {
        return entry.flags >> kForwardPassTypeShift & 0xFFu;
    }

    // Entries that may follow `first` into one batch call: same pass, material, batch callback,
    // lightmap, probe occlusion and proxy volume, and for lit passes the same lights. `perInstance`
    // (ForwardInstanceValueBits) leaves out the values an instanced draw gives each instance.
    bool ForwardJoinsRun(const ForwardShaderRenderLoop& loop, const RenderNode* nodes, const ForwardPassEntry& first,
        const ForwardPassEntry& next, uint32_t perInstance)
    {
        const RenderObjectData& object = loop.objects[first.objectIndex];
        const RenderObjectData& nextObject = loop.objects[next.objectIndex];
        if (next.pass != first.pass || loop.materials[next.objectIndex] != loop.materials[first.objectIndex] ||
            loop.materialData[next.objectIndex] != loop.materialData[first.objectIndex] ||
            nodes[nextObject.nodeIndex].customCallback != nodes[object.nodeIndex].customCallback)
            return false;
        const RenderNode& a = nodes[object.nodeIndex];
        const RenderNode& b = nodes[nextObject.nodeIndex];
        if (ForwardVolumeIndex(loop.sharedData, a) != ForwardVolumeIndex(loop.sharedData, b))
            return false;
        if (!RenderNodesShareLightmaps(a, b, (perInstance & kForwardInstanceLightmapST) != 0) ||
            !ReflectionProbeRecordsEqual(loop.probeRecords[first.objectIndex], loop.probeRecords[next.objectIndex]))
            return false;
        if ((perInstance & kForwardInstanceOcclusion) == 0 &&
            loop.probeOcclusion[first.objectIndex] != loop.probeOcclusion[next.objectIndex])
            return false;
        const uint32_t type = ForwardPassType(first);
        if (type == ForwardRenderLoop::kPassForwardAdd)
            return false;
        if (type == ForwardRenderLoop::kPassAlways)
            return true;
        return LightBlocksEqual(loop.lightBlocks[size_t(loop.lightOffsets[first.objectIndex])],
            loop.lightBlocks[size_t(loop.lightOffsets[next.objectIndex])], perInstance);
    }

    // How many entries of the run from `e` share with it what the draw does not give each
    // instance (`perInstance`).
    uint32_t ForwardRunPrefix(const ForwardShaderRenderLoop& loop, const RenderNode* nodes, uint32_t e, uint32_t end,
        uint32_t perInstance)
    {
        uint32_t next = e + 1;
        while (next < end && ForwardJoinsRun(loop, nodes, loop.passes[e], loop.passes[next], perInstance))
            ++next;
        return next - e;
    }

    // An entry's lighting values as its own draw would upload them: the base pass's SH of its light
    // block, its probe occlusion, a lightmapped node's scale-offsets; the rest as the device holds
    // them (`current`).
    ForwardInstanceValues ForwardEntryValues(const ForwardShaderRenderLoop& loop, const RenderNode* nodes,
        const ForwardPassEntry& entry, const ForwardInstanceValues& current)
    {
        ForwardInstanceValues values = current;
        const RenderNode& node = nodes[loop.objects[entry.objectIndex].nodeIndex];
        const int32_t offset = loop.lightOffsets[entry.objectIndex];
        if (ForwardPassType(entry) == ForwardRenderLoop::kPassForwardBase && offset >= 0)
            GetForwardLightBlockSH(loop.lightBlocks[size_t(offset)], values.sh);
        values.occlusion = loop.probeOcclusion[entry.objectIndex];
        SetNodeLightmapSTValues(node, values);
        return values;
    }

    // Applies the entry's pass with the object's material, or with the node's shared material data
    // when the material object is gone; the vertex channel mask or -1.
    int ApplyForwardObjectPass(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& entry,
        ShaderPassContext& passContext)
    {
        const RenderObjectData& object = loop.objects[entry.objectIndex];
        const int passIndex = int(entry.flags & kForwardPassIndexMask);
        if (Material* material = loop.materials[entry.objectIndex])
            return material->SetPassWithShader(passIndex, passContext, object.subShaderIndex);
        const SharedMaterialData* data = loop.materialData[entry.objectIndex];
        if (data == nullptr || entry.pass == nullptr)
            return -1;
        return ApplyMaterialPassWithKeywords(*data, passContext, object.shader, passIndex,
            *static_cast<const ShaderPass*>(entry.pass));
    }

    // Passes other than the base pass take an empty light block: zero SH and no probe data, not what
    // the last base pass left.
    void SetEmptyForwardSH(BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords)
    {
        int first = -1;
        if (FindBuiltinVector("ludex_SHAr", &first))
            for (int k = 0; k < 7; ++k)
                builtins.SetVectorParam(first + k, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        keywords.Disable(kKeywordLightProbeSH);
    }

    // One draw per additional per-pixel light, each lit as the pass's only light; the last automatic
    // light fades out across the pixel-light cut.
    void DrawForwardAddLights(ForwardShaderRenderLoopScratch& scratch, const ForwardLightBlock& block,
        const ForwardPassEntry& entry, dynamic_array<BatchRenderEntry>& run)
    {
        RenderLoopContext& context = *scratch.context;
        GfxDevice& device = scratch.device ? *scratch.device : GetGfxDevice();
        const RenderObjectData& object = scratch.loop->objects[entry.objectIndex];
        const bool dynamicBatching = (scratch.loop->flags & kForwardLoopDynamicBatching) != 0;
        // The light-type keywords of each light go back afterwards, so that a later base pass without a
        // main light does not draw with the last additional light's type.
        ShaderKeywordSet& keywords = scratch.passContext.keywords;
        SetEmptyForwardSH(device.GetBuiltinParamValues(), keywords);
        bool lightTypes[kLightKeywordPointCookie + 1];
        for (int k = kLightKeywordSpot; k <= kLightKeywordPointCookie; ++k)
            lightTypes[k] = keywords.IsEnabled(k);
        // Each point or spot light draws only over its screen rectangle.
        const bool scissorEnabled = device.IsScissorEnabled();
        const RectInt scissor = device.GetScissorRect();
        for (int32_t k = 0; k < block.pixelLightCount; ++k)
        {
            const ActiveLight* light = block.pixelLights[k];
            if (light == nullptr || light->light == nullptr)
                continue;
            float weight = block.pixelOcclusion[k];
            if (k == block.pixelLightCount - 1)
                weight *= block.lastPixelLightFade;
            const int32_t fallback = LightUtil::SetupMainLight(*light->light, device.GetBuiltinParamValues(), keywords,
                weight);
            LightUtil::SetMainLightTexture(*light->light, fallback, scratch.passContext.properties);
            SetNodeMixedLighting(scratch, device.GetBuiltinParamValues(), light, context.renderNodes[object.nodeIndex]);
            const bool receives = scratch.loop->receivesShadows[entry.objectIndex] != 0;
            SetupForwardAddShadows(scratch.loop->shadows, *light, receives, device.GetBuiltinParamValues(),
                scratch.passContext);
            LightUtil::SetLightScissor(device, *light, scissorEnabled, scissor);
            const int channels = ApplyForwardObjectPass(*scratch.loop, entry, scratch.passContext);
            if (channels >= 0)
                DrawRenderNodeRun(context.renderNodes, context.cullResults->nodes, run, dynamicBatching, channels);
        }
        LightUtil::RestoreScissor(device, scissorEnabled, scissor);
        // The main light's shadow values for later base passes.
        RestoreForwardMainShadows(scratch.loop->shadows, device.GetBuiltinParamValues(), scratch.passContext);
        scratch.otherMainShadows = 0;
        for (int k = kLightKeywordSpot; k <= kLightKeywordPointCookie; ++k)
        {
            if (lightTypes[k])
                keywords.Enable(k);
            else
                keywords.Disable(k);
        }
    }

    // An unlit pass sees no main light, no vertex lights and empty SH.
    void ClearForwardLightsForDraw(BuiltinShaderParamValues& builtins, ShaderPassContext& passContext)
    {
        static const ForwardLightBlock kNoLights;
        SetupForwardBaseLights(kNoLights, builtins, passContext.keywords, passContext.properties);
        passContext.keywords.Disable(kKeywordLightProbeSH);
    }

    // Callback nodes (projectors) lie after the queue's ordinary nodes, in ascending render queue
    // (their `layer`). Each runs once the objects of its own queue are drawn: before the first
    // object of a later queue, or at the end of its list. Not before them: a projector redraws its
    // receivers, and receivers of its queue drawn after it would cover its projection at equal depth.
    struct ForwardCallbackNodes
    {
        explicit ForwardCallbackNodes(const RenderNodeQueue& nodes)
            : queue(nodes)
            , first(uint32_t(nodes.size()))
            , end(uint32_t(nodes.size()) + uint32_t(std::max(nodes.GetExtraNodeCount(), 0)))
        {
        }
        int32_t QueueOf(uint32_t i) const { return int32_t(queue[i].layer); }
        void SkipBelow(uint32_t& cursor, int32_t limit) const
        {
            while (cursor < end && QueueOf(cursor) < limit)
                ++cursor;
        }
        void RunBelow(uint32_t& cursor, int32_t limit, ShaderPassContext& context) const
        {
            for (; cursor < end && QueueOf(cursor) < limit; ++cursor)
            {
                const RenderNode& node = queue[cursor];
                if (node.nodeKind != 2 || node.draw == nullptr)
                    continue;
                InstancingBatcher::SetInstancingKeywordMode(context.keywords, 0);
                node.draw(queue, cursor, context);
            }
        }

        const RenderNodeQueue& queue;
        uint32_t first;
        uint32_t end;
    };

    // A batch of a batch renderer group draws its own instances through the pass's instancing
    // variant, one node at a time so that each takes the per-object values set for it.
    bool DrawsBatchInstanced(const DrawBatcher& batcher, const RenderNode& node, const Material* material,
        const SharedMaterialData* materialData)
    {
        return batcher.IsInstancingAllowed() && (node.batchWordA & kBatchWordInstanceable) != 0 &&
            IsBatchRendererGroupNode(node) &&
            (material != nullptr ? material->m_EnableInstancingVariants
                                 : materialData != nullptr && materialData->instancingEnabled);
    }

    // False, nothing drawn, when the pass has no instancing variant.
    bool DrawBatchInstanced(DrawBatcher& batcher, ShaderPassContext& passContext, const RenderObjectData& object,
        const ForwardPassEntry& entry, Material* material, const SharedMaterialData* materialData,
        const BatchRenderEntry& node)
    {
        const int passIndex = int(entry.flags & kForwardPassIndexMask);
        const bool prepared = material != nullptr
            ? batcher.ApplyInstancedPass(passContext, *material, passIndex, object.subShaderIndex)
            : batcher.ApplyInstancedPass(passContext, *materialData, object.shader,
                  *static_cast<const ShaderPass*>(entry.pass), passIndex);
        if (prepared)
            batcher.DrawOwnInstances(node);
        return prepared;
    }

    // Nodes of one draw share the LOD fade and the transform sign it is drawn with.
    bool SameLODFadeAndSign(const RenderNode& a, const RenderNode& b)
    {
        return a.lodFade == b.lodFade && a.lodFadeMode == b.lodFadeMode &&
            ((uint32_t(a.transformType) ^ uint32_t(b.transformType)) & kOddNegativeScaleTransform) == 0;
    }

    // The lights a pass of this type draws with: the base pass's main light, SH and shadows, the
    // vertex-lit passes' lights with empty SH, none for "Always" passes.
    void SetForwardPassLights(ForwardShaderRenderLoopScratch& scratch, const ForwardPassEntry& entry,
        const RenderNode& node, uint32_t type, const ForwardLightBlock* block, BuiltinShaderParamValues& builtins)
    {
        const ForwardShaderRenderLoop& loop = *scratch.loop;
        if (type == ForwardRenderLoop::kPassForwardBase && block != nullptr)
        {
            SetupForwardBaseLights(*block, builtins, scratch.passContext.keywords, scratch.passContext.properties);
            // Probe data: the node's probes or its renderer's own SH (a proxy volume lights it instead).
            if (block->probeMode != 0 && ForwardVolumeIndex(loop.sharedData, node) < 0)
                scratch.passContext.keywords.Enable(kKeywordLightProbeSH);
            else
                scratch.passContext.keywords.Disable(kKeywordLightProbeSH);
            SetNodeMixedLighting(scratch, builtins, block->mainLight, node);
            SetupForwardBaseShadows(loop.shadows, block->mainLight, loop.receivesShadows[entry.objectIndex] != 0,
                scratch.otherMainShadows, builtins, scratch.passContext);
        }
        else if ((type == ForwardRenderLoop::kPassVertex || type == ForwardRenderLoop::kPassVertexLM) &&
            block != nullptr)
        {
            LightUtil::SetupVertexLitLights(*block, scratch.context->viewMatrix, builtins,
                scratch.passContext.keywords);
            SetEmptyForwardSH(builtins, scratch.passContext.keywords);
        }
        else if (type == ForwardRenderLoop::kPassAlways)
            ClearForwardLightsForDraw(builtins, scratch.passContext);
    }

    void RenderForwardPassEntries(ForwardShaderRenderLoopScratch& scratch)
    {
        ForwardShaderRenderLoop& loop = *scratch.loop;
        RenderLoopContext& context = *scratch.context;
        scratch.otherMainShadows = 0;
        if (context.cullResults == nullptr || context.renderNodes == nullptr)
            return;
        RenderNodeQueue& queue = context.cullResults->nodes;
        const RenderNode* nodes = context.renderNodes;
        GfxDevice& device = scratch.device ? *scratch.device : GetGfxDevice();
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        const SharedLightmapSettingsData* lightmaps = loop.sharedData ? loop.sharedData->lightmapData : nullptr;
        const bool dynamicBatching = (loop.flags & kForwardLoopDynamicBatching) != 0;
        dynamic_array<BatchRenderEntry> run(kMemTempJobAlloc);
        ForwardVolumeBinder volumes;
        volumes.shared = loop.sharedData;
        // The batcher only draws the instanced runs here; the loop forms its runs itself.
        volumes.batcher.Init(nodes, &queue, false, (loop.flags & kForwardLoopInstancing) != 0, false);
        ReflectionProbeState probeState;
        probeState.Init(volumes.batcher);
        ProbesOcclusionState occlusionState;
        occlusionState.Init(volumes.batcher);
        DrawBatcher& instancedDraw = volumes.batcher;
        dynamic_array<ForwardInstanceValues> values(kMemTempJobAlloc);
        const ForwardCallbackNodes callbacks(queue);
        uint32_t cursor = scratch.callbackCursor;
        int32_t currentQueue = scratch.currentQueue;
        callbacks.SkipBelow(cursor, currentQueue);
        uint32_t e = scratch.entryStart;
        GroundCoverScissor ground;
        while (e < scratch.entryEnd)
        {
            const ForwardPassEntry& entry = loop.passes[e];
            const RenderObjectData& object = loop.objects[entry.objectIndex];
            Material* material = loop.materials[entry.objectIndex];
            const RenderNode& node = nodes[object.nodeIndex];
            if (object.renderQueue > currentQueue)
            {
                callbacks.RunBelow(cursor, std::min<int32_t>(object.renderQueue, scratch.queueEnd),
                    scratch.passContext);
                currentQueue = object.renderQueue;
            }
            uint32_t end = e + 1;
            run.clear();
            run.push_back(BatchRenderEntry{object.nodeIndex, object.subMeshIndex, {0, 0}});
            // Consecutive entries that share a batch callback, a material, a pass and their lights go
            // to the callback at once; mesh nodes of a material flagged for instancing are drawn
            // instanced. An instanced run may first gather objects whose SH, probe occlusion or
            // lightmap scale-offsets differ; it is cut back to the values the pass's variant takes
            // per instance.
            const SharedMaterialData* materialData = loop.materialData[entry.objectIndex];
            const bool instanced = instancedDraw.IsInstancingAllowed() &&
                (material != nullptr ? CanDrawForwardInstanced(node, *material)
                                     : materialData != nullptr && CanDrawForwardInstanced(node, *materialData));
            const bool instancedBatch = DrawsBatchInstanced(instancedDraw, node, material, materialData);
            const uint32_t relaxed = instanced ? uint32_t(kForwardInstanceAllValues) : 0u;
            const bool meshBatch = dynamicBatching && !instanced && (entry.flags & kForwardPassGrab) == 0 &&
                IsBatchedMeshNode(node);
            if (((node.customCallback != nullptr && !IsBatchedMeshNode(node)) || instanced || meshBatch) &&
                !instancedBatch)
            {
                for (; end < scratch.entryEnd && ForwardJoinsRun(loop, nodes, entry, loop.passes[end], relaxed); ++end)
                {
                    // A later queue's objects start a draw of their own, after the callback nodes between.
                    if (loop.objects[loop.passes[end].objectIndex].renderQueue > currentQueue ||
                        loop.receivesShadows[loop.passes[end].objectIndex] != loop.receivesShadows[entry.objectIndex])
                        break;
                    const RenderNode& next = nodes[loop.objects[loop.passes[end].objectIndex].nodeIndex];
                    if (next.drawCallback != node.drawCallback || (meshBatch && !MeshNodesBatchTogether(node, next)) ||
                        (instanced && !RenderNodesShareDrawState(node, next)) || !SameLODFadeAndSign(node, next))
                        break;
                    const RenderObjectData& nextObject = loop.objects[loop.passes[end].objectIndex];
                    run.push_back(BatchRenderEntry{nextObject.nodeIndex, nextObject.subMeshIndex, {0, 0}});
                }
            }
            ground.Apply(device, loop, e, end);
            device.SetWorldMatrixAndType(node.worldMatrix, uint32_t(node.transformType));
            SetNodeLightmapState(builtins, scratch.passContext.keywords, node, lightmaps);
            // The node's LOD fade (LOD_FADE_CROSSFADE while it cross-fades) and its transform's sign.
            DeviceBuiltinsRef nodeBuiltins{&builtins, &device};
            SetLODFadeDirect(nodeBuiltins, scratch.passContext.keywords, node.lodFade, node.lodFadeMode);
            SetWorldTransformSign(nodeBuiltins, (uint32_t(node.transformType) & kOddNegativeScaleTransform) != 0);
            const uint32_t type = ForwardPassType(entry);
            const ForwardLightBlock* block = loop.lightOffsets[entry.objectIndex] >= 0
                ? &loop.lightBlocks[size_t(loop.lightOffsets[entry.objectIndex])]
                : nullptr;
            volumes.Bind(node, block != nullptr ? block->probeMode : 0);
            probeState.SetIfChanged(volumes.batcher, loop.probeRecords[entry.objectIndex]);
            occlusionState.SetValue(volumes.batcher, loop.probeOcclusion[entry.objectIndex]);
            if (type == ForwardRenderLoop::kPassForwardAdd && block != nullptr)
            {
                DrawForwardAddLights(scratch, *block, entry, run);
                e = end;
                continue;
            }
            SetForwardPassLights(scratch, entry, node, type, block, builtins);
            const int passIndex = int(entry.flags & kForwardPassIndexMask);
            if ((entry.flags & kForwardPassGrab) != 0)
            {
                // The grab prepared for this loop, taken now from what the entries before it drew.
                static_cast<const ShaderPass*>(entry.pass)
                    ->ApplyPass(0, nullptr, scratch.passContext, object.shader, passIndex, nullptr, nullptr,
                        &loop.grabRecords);
                e = end;
                continue;
            }
            if (run.size() > 1 && instanced)
            {
                // Without an instancing variant the run keeps only the objects drawn alike.
                const bool prepared = material != nullptr
                    ? instancedDraw.ApplyInstancedPass(scratch.passContext, *material, passIndex, object.subShaderIndex)
                    : instancedDraw.ApplyInstancedPass(scratch.passContext, *materialData, object.shader,
                          *static_cast<const ShaderPass*>(entry.pass), passIndex);
                uint32_t count = ForwardRunPrefix(loop, nodes, e, end,
                    prepared ? instancedDraw.GetPerInstanceValues() : 0u);
                // Drawn one by one with one applied pass, the run keeps the first node's block.
                if (!prepared)
                    count = uint32_t(RunPrefixSharingPropertyBlock(nodes, run.data(), count));
                run.resize_initialized(count);
                end = e + count;
                if (prepared && count > 1)
                {
                    const ForwardInstanceValues current = CurrentForwardInstanceValues(builtins);
                    values.resize_initialized(count);
                    for (uint32_t i = 0; i < count; ++i)
                        values[i] = ForwardEntryValues(loop, nodes, loop.passes[e + i], current);
                    instancedDraw.DrawInstanced(run.data(), run.size(), values.data());
                    e = end;
                    continue;
                }
            }
            if (!instancedBatch ||
                !DrawBatchInstanced(instancedDraw, scratch.passContext, object, entry, material, materialData, run[0]))
            {
                const int channels = ApplyForwardObjectPass(loop, entry, scratch.passContext);
                if (channels >= 0)
                    DrawRenderNodeRun(nodes, queue, run, dynamicBatching, channels);
            }
            e = end;
        }
        ground.End(device);
        // The next job on this device starts from the loop's main light's values.
        SetupForwardBaseShadows(loop.shadows, nullptr, false, scratch.otherMainShadows, builtins, scratch.passContext);
        InstancingBatcher::SetInstancingKeywordMode(scratch.passContext.keywords, 0);
        device.SetOddNegativeScale(false);
        if (scratch.lastJob != 0)
        {
            callbacks.SkipBelow(cursor, currentQueue);
            callbacks.RunBelow(cursor, scratch.queueEnd, scratch.passContext);
        }
    }

    // Where each job starts over the callback nodes: the cursor and the current queue the entries
    // before it left.
    void AssignCallbackNodeQueues(const ForwardShaderRenderLoop& loop, const RenderNodeQueue& queue,
        dynamic_array<ForwardShaderRenderLoopScratch*>& scratches)
    {
        const ForwardCallbackNodes callbacks(queue);
        uint32_t cursor = callbacks.first;
        int32_t currentQueue = scratches.empty() ? 0 : scratches[0]->queueStart;
        callbacks.SkipBelow(cursor, currentQueue);
        size_t job = 0;
        for (uint32_t e = 0; e < uint32_t(loop.passes.size()) && job < scratches.size(); ++e)
        {
            while (job < scratches.size() && scratches[job]->entryStart <= e)
            {
                scratches[job]->callbackCursor = cursor;
                scratches[job]->currentQueue = currentQueue;
                ++job;
            }
            const int32_t objectQueue = loop.objects[loop.passes[e].objectIndex].renderQueue;
            if (objectQueue > currentQueue)
            {
                callbacks.SkipBelow(cursor, std::min(objectQueue, scratches[0]->queueEnd));
                currentQueue = objectQueue;
            }
        }
        for (; job < scratches.size(); ++job)
        {
            scratches[job]->callbackCursor = cursor;
            scratches[job]->currentQueue = currentQueue;
        }
    }

    // The shared material data the node keeps for an object's slot (null: none).
    const SharedMaterialData* SlotMaterialData(const RenderNode& node, const RenderObjectData& object)
    {
        const int32_t slot = int32_t(object.materialSlot >> 1);
        if (node.materials == nullptr || slot >= node.materialCount)
            return nullptr;
        return node.materials[slot].sharedMaterialData;
    }

    // The material of an object's slot: the slot's shared data names it; a node's first slot
    // falls back to the node's material.
    Material* ResolveSlotMaterial(const RenderNode& node, const RenderObjectData& object)
    {
        const int32_t slot = int32_t(object.materialSlot >> 1);
        int32_t id = 0;
        if (const SharedMaterialData* data = SlotMaterialData(node, object))
            id = data->materialInstanceID;
        if (id == 0 && slot == 0)
            id = node.material;
        return id != 0 ? dynamic_cast<Material*>(Object::IDToPointerThreadSafe(id, false)) : nullptr;
    }

    // The node's probe lighting mode when the queue's probe data lights it (2-4) or its renderer
    // provides its own probe values (5), else 0: the block starts from the scene's ambient.
    int32_t ForwardProbeMode(const LightProbeContext* probes, const RenderNode& node)
    {
        const bool haveProbes = probes != nullptr && probes->mesh.positionCount != 0;
        const uint32_t environment = haveProbes && probes->bakedSH != nullptr
            ? uint32_t(kLightingEnvironmentHasProbes | kLightingEnvironmentHasProbeExtraData)
            : 0u;
        const int32_t mode = GetLightProbeSHSource(environment, node, haveProbes && probes->realtimeSH != nullptr);
        if (mode == 5)
            return mode;
        return haveProbes && mode >= 2 && mode <= 4 ? mode : 0;
    }

    // The renderer's own sheet for the object's slot (the renderer-wide one when it has one sheet).
    const ShaderPropertySheet* ObjectCustomSheet(const RenderNode& node, const RenderObjectData& object)
    {
        if (node.propertySheets == nullptr || node.propertySheetCount <= 0)
            return nullptr;
        const int32_t index = node.propertySheetCount > 1 ? int32_t(object.materialSlot >> 1) : 0;
        if (index >= node.propertySheetCount || node.propertySheets[index] == nullptr)
            return nullptr;
        return &node.propertySheets[index]->sheet;
    }

    // What the node's baked occlusion is raised by: near the camera the distance shadow mask gives way
    // to real-time shadows; without it nothing.
    float ShadowMaskWeight(const ForwardShaderRenderLoop& loop, const RenderNode& node)
    {
        if (!loop.distanceShadowMask)
            return 0.0f;
        return ShadowMaskDistanceFade(loop.shadowMaskFade, Magnitude(node.worldAABB.GetCenter() - loop.cameraPosition));
    }

    void PrepareForwardObject(ForwardShaderRenderLoop& loop, uint32_t i)
    {
        const RenderLoopContext& context = *loop.context;
        RenderObjectData& object = loop.objects[i];
        const RenderNode& node = context.renderNodes[object.nodeIndex];
        // A slot whose material object is gone (destroyed after culling) draws from the shared data the
        // node keeps; a slot without material data draws nothing.
        Material* material = ResolveSlotMaterial(node, object);
        const SharedMaterialData* slotData = SlotMaterialData(node, object);
        if (material == nullptr && slotData == nullptr)
            return;
        const ShaderLabShader* lab = object.shader ? object.shader->GetShaderLabShader() : nullptr;
        // A material whose shader has no usable subshader draws nothing (its object keeps its index).
        if (lab == nullptr || lab->GetSubShaderCount() == 0)
            return;
        const SharedMaterialData* materialData = material != nullptr
            ? material->PeekCurrentSharedMaterialData()
            : slotData;
        loop.materials[i] = material;
        loop.materialData[i] = material != nullptr && materialData == nullptr ? slotData : materialData;
        const CullResultsSharedData& cull = *loop.sharedData;
        GetReflectionProbeData(cull.reflectionContext, cull.reflectionProbes.data(),
            int32_t(cull.reflectionProbes.size()), cull.perObjectReflectionProbes, node, int32_t(object.nodeIndex),
            loop.probeRecords[i]);
        const bool lightmapped = node.lightmapIndex < 0xFFFE;
        bool vertexLit = false;
        if (object.subShaderIndex == -1)
        {
            object.subShaderIndex = int16_t(loop.vertexLitForced ? -1 : lab->renderPathSubShader[kForwardRenderPath]);
            if (object.subShaderIndex == -1)
            {
                object.subShaderIndex = int16_t(
                    lab->renderPathSubShader[lightmapped ? kVertexLMRenderPath : kVertexRenderPath]);
                vertexLit = true;
            }
        }
        if (object.subShaderIndex < 0 || object.subShaderIndex >= lab->GetSubShaderCount())
            return;
        loop.lightOffsets[i] = int32_t(loop.lightBlocks.size());
        loop.lightBlocks.push_back(ForwardLightBlock());
        ForwardLightBlock& block = loop.lightBlocks.back();
        const CullResultsSharedData& shared = *loop.sharedData;
        const LightProbeContext* probes = context.cullResults->nodes.GetLightProbeContext();
        const int32_t probeMode = vertexLit ? 0 : ForwardProbeMode(probes, node);
        AssignNodeForwardLights(shared.perObjectLights, shared.lights, context.renderNodes, int32_t(object.nodeIndex),
            shared.ambientProbe,
            (vertexLit ? kForwardLightsVertexLit : 0u) | uint32_t(probeMode) << kForwardLightsProbeModeShift,
            loop.pixelLightCount, block);
        if (probeMode != 0)
        {
            static const LightProbeContext kNoProbes{};
            const bool proxyVolume = shared.proxyVolumesActive && NodeUsesProxyVolume(node, shared.proxyVolumes.size());
            LightUtil::AddForwardLightProbes(block, probes != nullptr ? *probes : kNoProbes, node.lightProbeCoords,
                proxyVolume, ObjectCustomSheet(node, object), proxyVolume ? 1.0f : ShadowMaskWeight(loop, node));
            loop.probeOcclusion[i] = ProbesOcclusionState::Value(probes != nullptr ? *probes : kNoProbes,
                loop.shadowMaskApplies, probeMode, node, ObjectCustomSheet(node, object));
        }
        const bool additional = block.pixelLightCount > 0;
        const SubShader& subShader = lab->GetSubShader(object.subShaderIndex);
        auto qualifies = [&](const ShaderPass& pass) {
            return ForwardPassQualifies(loop.softVegetation, uint32_t(pass.passFlags), uint32_t(pass.passType),
                lightmapped, vertexLit, additional, materialData);
        };
        int qualifying = 0;
        for (int p = 0; p < subShader.GetPassCount() && qualifying < 2; ++p)
            if (qualifies(*subShader.GetPass(p)))
                ++qualifying;
        bool first = true;
        for (int p = 0; p < subShader.GetPassCount() && p < 256; ++p)
        {
            const ShaderPass* pass = subShader.GetPass(p);
            if (!qualifies(*pass))
                continue;
            uint32_t flags = uint32_t(p) | (uint32_t(pass->passType & 0xFF) << kForwardPassTypeShift);
            if (first)
                flags |= kForwardPassFirst;
            if (qualifying >= 2)
                flags |= kForwardPassOfSeveral;
            // A grab reads what the entries before it drew: the loop runs as one job.
            if (pass->kind == kShaderPassKindGrab)
            {
                flags |= kForwardPassGrab;
                loop.flags |= kForwardLoopGrabPass;
            }
            first = false;
            loop.passes.push_back(ForwardPassEntry{pass, i, flags});
        }
    }

    // The maps the opaque receivers need, and which objects receive shadows here. The vertex-lit path
    // draws no shadows, also for objects whose subshader was chosen already.
    void RenderForwardLoopShadows(ForwardShaderRenderLoop& loop, RenderLoopContext& context)
    {
        if (loop.vertexLitForced)
        {
            DisableShadowKeywords(GetGlobalPassContext().keywords);
            return;
        }
        loop.shadows = RenderForwardShadows(context, loop.objects, loop.lightOffsets, loop.lightBlocks,
            GetGlobalPassContext());
        if (loop.shadows.shadowedLight != nullptr || !loop.shadows.lights.empty())
            loop.flags |= kForwardLoopShadowedLights;
        if (loop.shadows.softShadows)
            loop.flags |= kForwardLoopSoftShadows;
        if ((loop.flags & kForwardLoopShadowedLights) == 0)
            return;
        for (size_t i = 0; i < loop.objects.size(); ++i)
        {
            const RenderNode& node = context.renderNodes[loop.objects[i].nodeIndex];
            loop.receivesShadows[i] = (node.rendererFlags & BaseRenderer::kReceiveShadowsBit) != 0 &&
                IsShadowReceiverVisible(context, node.worldAABB);
        }
    }

    void SetupForwardRenderJob(GfxRenderJob*, void*) {}

    // Each list draws with the render settings' fog and ambient colours, also when what ran since the
    // last list (skybox, opaque image effects, command buffers) left other values in the device.
    void ApplyRenderSettingsColors()
    {
        if (const RenderSettings* settings = GetRenderSettingsPtr())
            settings->ApplyColors();
    }

    // What a list sets before its entries: the lightmap decode values, the clear (or drawing on), the
    // view, the render settings' colours, the VR eye and the camera's event before the list.
    void BeginForwardList(RenderLoopContext& context, GfxDevice& device, bool opaque, bool clearFirst,
        int32_t renderFlags, int beforeEvent)
    {
        if (LightmapSettings* lightmaps = GetLightmapSettingsIfExists())
            SetLightmapDecodeValues(lightmaps->GetLightmapDecodeValues(), lightmaps->GetRealtimeLightmapDecodeValues(),
                GetGlobalPassContext());
        // A list drawn on what is there already.
        if (!clearFirst)
            device.ResetActiveSurfaceFlags();
        if (context.camera != nullptr)
        {
            device.SetViewMatrix(context.camera->GetWorldToCameraMatrix());
            if (clearFirst)
                context.camera->Clear(false);
        }
        ApplyRenderSettingsColors();
        if (context.camera != nullptr)
        {
            // The forward objects of a deferred frame (flag 128) come after its G-buffer has done this.
            if (opaque && (renderFlags & 128) == 0)
                DrawVREyeOcclusionMesh();
            // After the shadow maps: the camera's buffers at these events see this render's maps.
            context.camera->FireRenderEvent(beforeEvent, GetGlobalPassContext());
        }
    }
}

void SetNodeLightmapState(BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords, const RenderNode& node,
    const SharedLightmapSettingsData* lightmaps)
{
    if (node.lightmapIndex < 0xFFFE)
    {
        builtins.SetVectorParam(kBuiltinVecLightmapST,
            Vector4f(node.lightmapST[0], node.lightmapST[1], node.lightmapST[2], node.lightmapST[3]));
        builtins.SetVectorParam(kBuiltinVecDynamicLightmapST,
            Vector4f(node.dynamicLightmapST[0], node.dynamicLightmapST[1], node.dynamicLightmapST[2],
                node.dynamicLightmapST[3]));
    }
    LightmapIndices indices;
    indices.staticIndex = node.lightmapIndex;
    indices.dynamicIndex = node.dynamicLightmapIndex;
    SetupLightmapKeywordsAndTextures(lightmaps != nullptr ? *lightmaps : NoLightmaps(), indices, builtins, keywords,
        false);
}

void ForwardShaderRenderLoopScratch::Execute()
{
    {
        DeferredMarkerScope marker(RenderLoopMarkers::forwardRenderLoopJob,
            device != nullptr ? *device : GetGfxDevice());
        if (loop != nullptr && context != nullptr)
            RenderForwardPassEntries(*this);
    }
    ReleaseResources();
}

void RunForwardShaderRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, bool opaque,
    bool disableDynamicBatching, bool clearFirst, int32_t renderFlags)
{
    const int beforeEvent = opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha;
    const int afterEvent = opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha;
    if (context.renderNodes == nullptr || context.cullResults == nullptr)
    {
        // Nothing to draw: the camera still clears and its events still run.
        if (context.camera != nullptr)
        {
            if (clearFirst)
                context.camera->Clear(false);
            ApplyRenderSettingsColors();
            context.camera->FireRenderEvent(beforeEvent, GetGlobalPassContext());
            context.camera->FireRenderEvent(afterEvent, GetGlobalPassContext());
        }
        return;
    }
    const size_t count = objects.size();
    ForwardShaderRenderLoop* loop = LUDEX_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(kMemTempJobAlloc);
    context.AddRef();
    loop->context = &context;
    loop->opaque = opaque;
    loop->objects.assign(objects.begin(), objects.end());
    loop->materials.resize_initialized(count, nullptr);
    loop->materialData.resize_initialized(count, nullptr);
    loop->lightOffsets.resize_initialized(count, -1);
    loop->probeRecords.resize_initialized(count, ReflectionProbeRecord());
    loop->probeOcclusion.resize_initialized(count, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    loop->receivesShadows.resize_initialized(count, uint8_t(0));
    const LightmapSettings* lightmapSettings = GetLightmapSettingsIfExists();
    loop->shadowMaskApplies = lightmapSettings != nullptr && lightmapSettings->GetUseShadowmask();
    loop->lightBlocks.reserve(count);
    loop->flags &= uint8_t(~kForwardLoopGrabPass);
    CullResultsSharedData& shared = GetOrCreateSharedData(*context.cullResults);
    shared.AddRef();
    loop->sharedData = &shared;
    const QualitySettings* quality = GetQualitySettingsPtr();
    loop->pixelLightCount = quality != nullptr ? quality->GetCurrent().pixelLightCount : 0;
    loop->softVegetation = GetSoftVegetation();
    const int32_t shadowMaskMode = GetShadowmaskMode();
    if (UsesDistanceShadowmask() && context.camera != nullptr && context.cullResults->shadowCullData != nullptr)
    {
        Vector4f center;
        loop->shadowMaskFade = CalculateShadowFadeData(*context.camera, *context.cullResults->shadowCullData, center);
        loop->cameraPosition = context.camera->GetPosition();
        loop->distanceShadowMask = true;
    }
    if (context.cullResults->sceneCullParameters.renderingPath == kVertexLitRenderingPath)
    {
        loop->pixelLightCount = 0;
        loop->vertexLitForced = true;
    }
    SyncFence(shared.perObjectLights.fence);
    SyncFence(shared.perObjectReflectionProbes.fence);

    // Prepare: the subshader, the lights and the qualifying passes of each object.
    for (uint32_t i = 0; i < uint32_t(count); ++i)
        PrepareForwardObject(*loop, i);
    loop->opaqueSortByDistance = UseDistanceBucketsForCamera(context.camera);
    ForwardShaderRenderLoop& sorted = *loop;
    if (opaque)
        std::sort(loop->passes.begin(), loop->passes.end(),
            [&sorted](const ForwardPassEntry& a, const ForwardPassEntry& b) {
                return ForwardOpaqueLess(sorted, a, b);
            });
    else
        std::sort(loop->passes.begin(), loop->passes.end(),
            [&sorted](const ForwardPassEntry& a, const ForwardPassEntry& b) {
                return ForwardTransparentLess(sorted, a, b);
            });

    // Render: the shadow maps the opaque receivers need first.
    GfxDevice& device = GetGfxDevice();
    ProfilerMarker& marker = opaque ? RenderLoopMarkers::forwardOpaqueRender : RenderLoopMarkers::forwardAlphaRender;
    DeferredMarkerScope markerScope(marker, device);
    if (opaque)
        RenderForwardLoopShadows(*loop, context);
    BeginForwardList(context, device, opaque, clearFirst, renderFlags, beforeEvent);
    if (!opaque)
        ComputeForwardGroundCover(*loop, context, device);
    if (!disableDynamicBatching && DynamicBatchingAllowed())
        loop->flags |= kForwardLoopDynamicBatching;
    loop->flags |= kForwardLoopInstancing;

    // Each grab pass's texture is bound in the global properties before the entries are drawn.
    if (loop->flags & kForwardLoopGrabPass)
        for (const ForwardPassEntry& entry : loop->passes)
            if (entry.flags & kForwardPassGrab)
                PrepareGrab(loop->grabRecords, static_cast<const ShaderPass*>(entry.pass)->grabTextureName,
                    GetGlobalPassContext());

    const uint32_t entryCount = uint32_t(loop->passes.size());
    const int jobCount = (loop->flags & kForwardLoopGrabPass)
        ? 1
        : std::max(1, device.GetRenderJobCount(int(entryCount)));
    const uint32_t perJob = std::max<uint32_t>(uint32_t(std::max(1, device.GetMinRenderJobSize())),
        entryCount / uint32_t(jobCount) + 1);
    dynamic_array<GfxRenderJob*> jobs(kMemTempJobAlloc);
    dynamic_array<ForwardShaderRenderLoopScratch*> scratches(kMemTempJobAlloc);
    for (int j = 0; j < jobCount; ++j)
    {
        ForwardShaderRenderLoopScratch* scratch = LUDEX_NEW(ForwardShaderRenderLoopScratch, kMemTempJobAlloc)(
            kMemTempJobAlloc);
        scratch->loop = loop;
        scratch->passContext = GetGlobalPassContext();
        context.AddRef();
        scratch->context = &context;
        scratch->entryStart = std::min(entryCount, uint32_t(j) * perJob);
        scratch->entryEnd = std::min(entryCount, scratch->entryStart + perJob);
        scratch->queueStart = opaque ? 0 : kTransparentQueueStart;
        scratch->queueEnd = opaque ? kTransparentQueueStart : kQueueEnd;
        scratch->lastJob = j == jobCount - 1 ? 1 : 0;
        scratch->shadowMaskFlag = shadowMaskMode == 0 ? 1 : 0;
        scratch->callbackCursor = uint32_t(context.cullResults->nodes.size());
        scratch->currentQueue = scratch->queueStart;
        jobs.push_back(scratch);
        scratches.push_back(scratch);
    }
    if (jobCount > 1 && context.cullResults->nodes.GetExtraNodeCount() > 0)
        AssignCallbackNodeQueues(*loop, context.cullResults->nodes, scratches);
    JobFence fence;
    device.ExecuteRenderJobs(int(jobs.size()), &SetupForwardRenderJob, jobs.data(), loop, fence);
    for (ForwardShaderRenderLoopScratch* scratch : scratches)
        scratch->Release();
    if (opaque)
        DisableShadowKeywords(GetGlobalPassContext().keywords);
    if (context.camera != nullptr)
    {
        device.SetViewMatrix(context.camera->GetWorldToCameraMatrix());
        context.camera->FireRenderEvent(afterEvent, GetGlobalPassContext());
    }
    // The shadows are the loop's: released before the loop itself may go.
    if (opaque)
        ReleaseForwardShadows(loop->shadows);
    device.ReleaseSharedObject(loop);
}

namespace
{
    void ForwardRenderLoopEntry(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects, bool opaque,
        bool disableDynamicBatching, bool clearFirst, int32_t renderFlags)
    {
        RunForwardShaderRenderLoop(context, objects, opaque, disableDynamicBatching, clearFirst, renderFlags);
    }

    void InstallForwardRenderLoop(void*)
    {
        SetForwardRenderLoopFunction(&ForwardRenderLoopEntry);
    }

    void UninstallForwardRenderLoop(void*)
    {
        SetForwardRenderLoopFunction(nullptr);
    }

    RegisterRuntimeInitializeAndCleanup s_ForwardRenderLoopRegistration(InstallForwardRenderLoop,
        UninstallForwardRenderLoop);
}

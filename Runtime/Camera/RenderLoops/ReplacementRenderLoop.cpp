/*
 * Redraws the culled scene, or a list of already built render objects, with other passes than the
 * materials' normal ones: shadow-caster passes to lay down depth, or the passes of a replacement
 * shader. Both routes turn node and material-slot pairs into entries with a packed sort key, sort
 * them, and hand them to render jobs that cover consecutive ranges. A job groups neighbouring
 * entries that can share an applied pass and draws such a run instanced, batched or, for a lone
 * entry, through the node's own callback. An entry with a pass draws that pass, while an entry
 * without one draws the passes of its subshader in turn. The cull results supply the nodes and the
 * camera; without a camera no entries are built and no jobs run.
 */
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopBatching.h"
#include "Runtime/Camera/RenderLoops/RenderLoopObjects.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/BatchRendering.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // Inclusive bound for the depth pass: a slot in queue 2500 is kept, one in queue 2501 is left
    // out.
    const int32_t kLastOpaqueQueue = 2500;

    // A shader that compiled to zero subshaders counts as no shader, so callers need one null test
    // before they use the queue or a subshader.
    const ShaderLabShader* CompiledShader(const Shader* shader)
    {
        const ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        return compiled != nullptr && compiled->GetSubShaderCount() != 0 ? compiled : nullptr;
    }

    // Subshader, static-batch mesh, coarse view depth, material, first submesh and mesh.
    uint64_t ReplacementSortKey(const RenderNode& node, int32_t slot, int subShader, float viewDepth,
        const SharedMaterialData& data)
    {
        // The float's raw bits are used, because their top ten (sign, exponent and one mantissa
        // bit) give a coarse logarithmic depth. For negative depths a larger magnitude gives a
        // larger number, so nearer entries come first: -1 gives 0x2FE, -2 gives 0x300 and -3 gives
        // 0x301. Depths from -8 down to just short of -12 share 0x304, which leaves the lower
        // fields to group them by material and mesh.
        uint32_t depthBits;
        std::memcpy(&depthBits, &viewDepth, sizeof(depthBits));
        const uint64_t mesh = GetRenderNodeGeometry(node, RenderNodeSubMeshForSlot(node, slot)).geometryID >> 1;
        // Nodes outside a static batch take the field's largest value, so they follow static-batch
        // meshes with smaller bits in the same subshader.
        const uint64_t staticMesh = node.staticBatchSubMeshCount != 0 ? (mesh & 0x3FFFu) : 0x3FFFu;
        // From the top: subshader in bits 56-63, static mesh in 42-55, depth in 32-41, material
        // state in 24-31, first submesh in 16-23 and mesh in 0-15. The fields are masked or
        // shifted to their width so that none spills into its neighbour. Different materials or
        // meshes can therefore share a key; the key orders entries, and SameDraw decides what may
        // really be drawn together.
        return (uint64_t(uint8_t(subShader)) << 56) | (staticMesh << 42) | (uint64_t(depthBits >> 22) << 32) |
            (uint64_t((data.passStateKey >> 1) & 0xFFu) << 24) |
            (uint64_t(node.staticBatchFirstSubMesh & 0xFFu) << 16) | (mesh & 0xFFFFu);
    }

    // View-space z of the centre of the node's world bounds, from the third row of the view
    // matrix. It is not negated, so points in front of the camera give negative values, the sign
    // the sort key's depth field relies on for near-to-far order.
    float ViewDepth(const Matrix4x4f& view, const RenderNode& node)
    {
        const Vector3f c = node.worldAABB.GetCenter();
        return view.Get(2, 0) * c.x + view.Get(2, 1) * c.y + view.Get(2, 2) * c.z + view.Get(2, 3);
    }

    // A custom queue of zero or more wins over the shader's own, and a negative one means none is
    // set. The slot's shared material data must not be null; the depth builders test it before
    // they call this.
    int32_t SlotQueue(const RenderNodeMaterial& slot)
    {
        if (slot.customRenderQueue >= 0)
            return slot.customRenderQueue;
        const ShaderLabShader* compiled = CompiledShader(slot.sharedMaterialData->shader);
        return compiled != nullptr ? compiled->queue : kDefaultShaderQueue;
    }

    // The slot's submesh in the 16 bits a batch entry holds. Slots past the end of a static batch
    // repeat its last submesh: with first submesh 10 and a count of 3, slot 1 gives 11 and slot 5
    // gives 12.
    uint16_t EntrySubMesh(const RenderNode& node, int32_t slot)
    {
        uint32_t subMesh = node.staticBatchFirstSubMesh + uint32_t(slot);
        if (node.staticBatchSubMeshCount != 0 && uint32_t(slot) >= node.staticBatchSubMeshCount)
            subMesh = uint32_t(node.staticBatchFirstSubMesh) + node.staticBatchSubMeshCount - 1;
        return uint16_t(subMesh);
    }

    // The slot's shadow-caster pass: the subshader's own or the shader's fallback one, when there is one.
    void AppendDepthEntry(dynamic_array<ReplacementPassEntry>& entries, float viewDepth, const RenderNode& node,
        int32_t nodeIndex, int32_t slot, int subShader, Shader* shader)
    {
        if (CompiledShader(shader) == nullptr)
            return;
        // Receives the index of the chosen pass; it is stored beside the pass pointer because
        // applying the pass needs both.
        int caster = 0;
        const ShaderPass* pass = shader->GetShadowCasterPassToUse(subShader, caster);
        if (pass == nullptr)
            return;
        const SharedMaterialData& data = *node.materials[slot].sharedMaterialData;
        entries.push_back(ReplacementPassEntry{ReplacementSortKey(node, slot, subShader, viewDepth, data), nodeIndex,
            subShader, shader, slot, pass, caster, node.sortingKey, node.sortingGroup, node.canvasBatchOrder});
    }

    // The slot with the replacement's subshader its tag value picks, when one does.
    void AppendReplacementEntry(dynamic_array<ReplacementPassEntry>& entries, const RenderNode& node, int32_t nodeIndex,
        int32_t slot, Shader* replacement, int32_t tag, float viewDepth)
    {
        const SharedMaterialData& data = *node.materials[slot].sharedMaterialData;
        const int subShader = ResolveReplacementSubShader(data, replacement, tag);
        if (subShader < 0)
            return;
        // The null pass and the index -1 tell DrawEntries to go through the whole subshader
        // instead of a single pass.
        entries.push_back(ReplacementPassEntry{ReplacementSortKey(node, slot, subShader, viewDepth, data), nodeIndex,
            subShader, replacement, slot, nullptr, -1, node.sortingKey, node.sortingGroup, node.canvasBatchOrder});
    }

    // The renderer's sorting key comes before the packed key, so the sorting order set on
    // renderers holds even against depth and material grouping. Where both are equal, the higher
    // canvas batch order goes first. Entries equal in all three have no defined order, since
    // std::sort is not stable.
    void SortReplacementEntries(dynamic_array<ReplacementPassEntry>& entries)
    {
        std::sort(entries.begin(), entries.end(), [](const ReplacementPassEntry& a, const ReplacementPassEntry& b) {
            if (a.sortingKey != b.sortingKey)
                return a.sortingKey < b.sortingKey;
            if (a.sortKey != b.sortKey)
                return a.sortKey < b.sortKey;
            return a.batchOrder > b.batchOrder;
        });
    }

    // Unlike the replacement order, this ignores the renderers' sorting key: the packed key leads,
    // and equal keys fall back to the material slot.
    void SortDepthEntries(dynamic_array<ReplacementPassEntry>& entries)
    {
        std::sort(entries.begin(), entries.end(), [](const ReplacementPassEntry& a, const ReplacementPassEntry& b) {
            if (a.sortKey != b.sortKey)
                return a.sortKey < b.sortKey;
            return a.materialSlot < b.materialSlot;
        });
    }

    // Entries that draw with one applied pass (or, for replacement entries, one set of passes): the
    // same material, shader, subshader and pass on mesh nodes of the same transform sign.
    bool SameDraw(const CullResults& cull, const ReplacementPassEntry& a, const ReplacementPassEntry& b)
    {
        // Here a is the first entry of the run and b the candidate. Only b is tested for being a
        // mesh node, so the caller must have tested a already.
        const RenderNode& na = cull.nodes[size_t(a.nodeIndex)];
        const RenderNode& nb = cull.nodes[size_t(b.nodeIndex)];
        // Materials match by the identity of their shared data, not by their contents. Transform
        // sign and LOD fade must match because DrawEntries sets them once for a run, from its
        // first node; a node with another fade or a mirrored transform would be drawn with the
        // wrong values.
        return b.pass == a.pass && b.passIndex == a.passIndex && b.shader == a.shader &&
            b.subShaderIndex == a.subShaderIndex && IsBatchedMeshNode(nb) &&
            na.materials[a.materialSlot].sharedMaterialData == nb.materials[b.materialSlot].sharedMaterialData &&
            ((uint32_t(na.transformType) ^ uint32_t(nb.transformType)) & kOddNegativeScaleTransform) == 0 &&
            na.lodFade == nb.lodFade && na.lodFadeMode == nb.lodFadeMode;
    }

    // The node's LOD fade (value and crossfade keyword) and transform sign, for the passes applied next.
    void SetEntryNodeState(DeviceBuiltinsRef& builtins, ShaderKeywordSet& keywords, const RenderNode& node)
    {
        // This writes to the pass context's keywords as well as to the device values, so it has to
        // come before the pass is applied, and the context must not be shared between jobs.
        SetLODFadeDirect(builtins, keywords, node.lodFade, node.lodFadeMode);
        SetWorldTransformSign(builtins, (uint32_t(node.transformType) & kOddNegativeScaleTransform) != 0);
    }

    // The run's entries as batch entries.
    void FillEntryRun(CullResults& cull, const ReplacementPassEntry* run, size_t count,
        dynamic_array<BatchRenderEntry>& batch)
    {
        // The array is cleared and refilled, so DrawEntries can reuse one allocation for its runs
        // and passes.
        batch.clear();
        for (size_t k = 0; k < count; ++k)
        {
            const RenderNode& node = cull.nodes[size_t(run[k].nodeIndex)];
            batch.push_back(
                BatchRenderEntry{uint32_t(run[k].nodeIndex), EntrySubMesh(node, run[k].materialSlot), {0, 0}});
        }
    }

    // The run's mesh entries through their nodes' batch callback (static batches merged, small meshes
    // dynamically batched) after the pass is applied.
    void DrawEntryRun(CullResults& cull, const BatchRenderEntry* run, size_t count, uint32_t channels,
        bool dynamicBatching)
    {
        // The first node's callback draws the whole run, so the run needs at least one entry and
        // its nodes must be of one kind, which SameDraw ensures by admitting mesh nodes only.
        const RenderNode& node = cull.nodes[run[0].nodeIndex];
        if (node.customCallback == nullptr)
            return;
        const BatchRenderData batch{nullptr, dynamicBatching, true, &cull.nodes, false, false, run, int32_t(count)};
        node.customCallback(cull.nodes.GetNodes(), batch, int32_t(channels));
    }

    // Entries [first, last) in order; runs of mesh entries that share their passes draw instanced
    // when their material is flagged for instancing and the pass has an instancing variant, else go
    // to the batch renderer at once, dynamically batched with `batching`.
    void DrawEntries(CullResults& cull, const dynamic_array<ReplacementPassEntry>& entries, size_t first, size_t last,
        ShaderPassContext& context, bool batching)
    {
        GfxDevice& device = GetGfxDevice();
        // The camera is used without a test here; ScheduleEntryJobs creates no jobs when it is
        // null.
        device.SetViewMatrix(cull.camera->GetWorldToCameraMatrix());
        dynamic_array<BatchRenderEntry> batch(kMemTempJobAlloc);
        DrawBatcher batcher;
        batcher.Init(cull.nodes.GetNodes(), &cull.nodes, batching, true, false);
        // The draws after the pass read the device's fade and transform sign as they were.
        BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        const Vector4f savedFade = values.GetVectorParam(kBuiltinVecLODFade);
        const Vector4f savedTransform = values.GetVectorParam(kBuiltinVecWorldTransformParams);
        for (size_t e = first; e < last;)
        {
            const ReplacementPassEntry& entry = entries[e];
            const RenderNode& node = cull.nodes[size_t(entry.nodeIndex)];
            size_t end = e + 1;
            // Only neighbours in the sorted list join a run: materials A A B A give three runs,
            // not two. A node that is not a batched mesh stays a run of one.
            if (IsBatchedMeshNode(node))
                while (end < last && SameDraw(cull, entry, entries[end]))
                    ++end;
            Material* material = RenderNodeSlotMaterial(node, entry.materialSlot);
            const ShaderLabShader* compiled = CompiledShader(entry.shader);
            // The entry's subshader must still exist in the compiled shader. Otherwise the entire
            // run is skipped, since its entries share shader, subshader and material data.
            if (material == nullptr || compiled == nullptr || entry.subShaderIndex >= compiled->GetSubShaderCount())
            {
                e = end;
                continue;
            }
            const SubShader& subShader = compiled->GetSubShader(entry.subShaderIndex);
            SetupObjectMatrix(node.worldMatrix, uint32_t(node.transformType));
            SetEntryNodeState(batcher.GetBuiltins(), context.keywords, node);
            // Instancing is considered only for runs of two or more; a lone entry goes through its
            // node's callback.
            const bool instanced = end > e + 1 && CanDrawForwardInstanced(node, *material);
            auto draw = [&](const ShaderPass& pass, int p) {
                // If the instanced pass cannot be applied, control falls through to the ordinary
                // paths below, so the run is still drawn. The test is made again for each pass, so
                // one pass of a subshader may draw instanced and the next one batched.
                if (instanced && batcher.ApplyInstancedPass(context, *material, entry.shader, pass, p))
                {
                    FillEntryRun(cull, &entries[e], end - e, batch);
                    batcher.DrawInstanced(batch.data(), batch.size(), nullptr);
                    return;
                }
                // A run of one skips the batch array. A negative result from ApplyPass means the
                // pass was not applied, so nothing is drawn for it.
                if (end == e + 1)
                {
                    if (material->ApplyPass(pass, context, entry.shader, p) >= 0)
                        DrawRenderNodeAlone(cull, node, entry.nodeIndex, entry.materialSlot);
                    return;
                }
                // A block applied with one node stays for the next: each part of the run sharing one
                // property block (or none) draws under a pass applied again.
                FillEntryRun(cull, &entries[e], end - e, batch);
                // Five entries of which the first two share a block and the last three have none
                // split into parts of 2 and 3, with the pass applied twice. The run's order is
                // kept.
                for (size_t at = 0; at < batch.size();)
                {
                    const size_t count = RunPrefixSharingPropertyBlock(cull.nodes.GetNodes(), batch.data() + at,
                        batch.size() - at);
                    const int channels = material->ApplyPass(pass, context, entry.shader, p);
                    // Leaves the lambda only: the rest of the run is dropped for this pass, while
                    // the subshader's later passes still get their turn.
                    if (channels < 0)
                        return;
                    DrawEntryRun(cull, batch.data() + at, count, uint32_t(channels), batching);
                    at += count;
                }
            };
            // A replacement run finishes one pass before the next begins: three entries under a
            // two-pass subshader draw all three with pass 0, then all three with pass 1.
            if (entry.pass != nullptr)
                draw(*entry.pass, entry.passIndex);
            else
                for (int p = 0; p < subShader.GetPassCount(); ++p)
                    draw(*subShader.GetPass(p), p);
            e = end;
        }
        // The loop leaves the last drawn node's fade and transform values on the device, so the
        // saved ones go back. The negative-scale state is not saved beforehand; it is simply reset
        // to false.
        values.SetVectorParam(kBuiltinVecLODFade, savedFade);
        values.SetVectorParam(kBuiltinVecWorldTransformParams, savedTransform);
        device.SetOddNegativeScale(false);
    }

    // One range of a pass's entries, drawn with its own copy of the pass context.
    class ReplacementPassJob : public GfxRenderJob
    {
    public:
        // The marker encloses the whole range, so an empty range still shows up as one sample.
        void Execute() override
        {
            marker->Begin();
            DrawEntries(*cull, *entries, first, end, context, batching);
            marker->End();
        }

        // The cull results, the entries and the marker are borrowed, and the jobs of one pass
        // share them. The range is half open: first is drawn, end is not. The context is a copy
        // because drawing changes its keywords for the LOD fade.
        CullResults* cull = nullptr;
        const dynamic_array<ReplacementPassEntry>* entries = nullptr;
        size_t first = 0;
        size_t end = 0;
        ShaderPassContext context;
        bool batching = false;
        ProfilerMarker* marker = nullptr;
    };

    // Does nothing: the jobs are completely filled in before they are handed to the device, which
    // takes a setup function as an argument.
    void SetupReplacementPassJob(GfxRenderJob*, void*) {}

    // The entries split into render jobs: as many as the device runs for the count, at most one per
    // 256 entries; the last job takes the rest.
    void ScheduleEntryJobs(CullResults& cull, const dynamic_array<ReplacementPassEntry>& entries,
        const ShaderPassContext& context, bool batching, ProfilerMarker& marker)
    {
        if (cull.camera == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        const size_t count = entries.size();
        // With 700 entries and a device that offers 8 jobs, 700 / 256 + 1 limits the count to 3.
        // Each gets 233 entries, and the last takes 466 to 700, one more than the others. Zero
        // entries give one job with an empty range, and the outer max keeps the division below
        // from dividing by zero.
        const size_t jobCount = std::max<size_t>(1,
            std::min<size_t>(size_t(std::max(1, device.GetRenderJobCount(int(count)))), count / 256 + 1));
        const size_t perJob = count / jobCount;
        // The vector owns the jobs and the list holds plain pointers to them. Each job is
        // allocated separately, so those pointers stay valid when the vector grows.
        std::vector<std::unique_ptr<ReplacementPassJob>> jobs;
        dynamic_array<GfxRenderJob*> list(kMemTempJobAlloc);
        for (size_t j = 0; j < jobCount; ++j)
        {
            jobs.push_back(std::make_unique<ReplacementPassJob>());
            ReplacementPassJob& job = *jobs.back();
            job.cull = &cull;
            job.entries = &entries;
            job.first = perJob * j;
            job.end = j + 1 == jobCount ? count : perJob * (j + 1);
            // Each job needs its own context: DrawEntries rewrites the fade keywords from node to
            // node, and a shared set would let one job change the variants another one picks.
            job.context = context;
            job.batching = batching;
            job.marker = &marker;
            list.push_back(&job);
        }
        JobFence fence;
        device.ExecuteRenderJobs(int(list.size()), &SetupReplacementPassJob, list.data(), nullptr, fence);
        device.SetOddNegativeScale(false);
    }

    // The casters draw as for a directional light with hard shadows and no bias, on a copy of the
    // pass context.
    void DrawDepthEntries(CullResults& cull, const dynamic_array<ReplacementPassEntry>& entries,
        const ShaderPassContext& context, uint32_t flags)
    {
        // The shadow keywords go into this copy, so the caller's context keeps its own. The bias
        // below is different: it is written to the device's values and stays zero after the pass.
        ShaderPassContext casterContext;
        casterContext = context;
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kShadowVecLightShadowBias, Vector4f(0, 0, 0, 0));
        const QualitySettings* quality = GetQualitySettingsPtr();
        SetShadowKeywords(casterContext.keywords, kLightDirectional, 1,
            quality != nullptr ? quality->GetCurrent().shadowProjection : 0, false, false);
        // Both must agree: the build has to allow dynamic batching and the caller must not have
        // switched it off for this pass.
        const bool batching = DynamicBatchingAllowed() && (flags & kDepthPassNoDynamicBatching) == 0;
        ScheduleEntryJobs(cull, entries, casterContext, batching, RenderLoopMarkers::depthPassJob);
    }

    // With a usable shader the pass runs at least one job, over no entries when nothing matches. It
    // always batches dynamically, whatever the build's setting.
    void ScheduleReplacementJobs(CullResults& cull, Shader* replacement,
        const dynamic_array<ReplacementPassEntry>& entries, const ShaderPassContext& context)
    {
        if (CompiledShader(replacement) != nullptr)
            ScheduleEntryJobs(cull, entries, context, true, RenderLoopMarkers::replacementPassJob);
    }
}

void DrawRenderNodeAlone(CullResults& cull, const RenderNode& node, int32_t nodeIndex, int32_t slot)
{
    // A mesh node alone draws through its draw callback, other kinds through their batch callback.
    if (node.customCallback != nullptr && !IsBatchedMeshNode(node))
    {
        // The entry lives on the stack and is passed as a batch of one, with dynamic batching off
        // and -1 in place of a channel mask.
        const BatchRenderEntry entry{uint32_t(nodeIndex), EntrySubMesh(node, slot), {0, 0}};
        const BatchRenderData batch{nullptr, false, true, &cull.nodes, false, false, &entry, 1};
        node.customCallback(&cull.nodes[0], batch, -1);
    }
    else if (node.drawCallback != nullptr)
        node.drawCallback(&cull.nodes[0], uint32_t(nodeIndex), 0, EntrySubMesh(node, slot));
}

// Prefers the draw callback for a node of whatever kind and hands it the channels of the applied
// pass. Without that callback it falls back to DrawRenderNodeAlone, which does not use the
// channels.
void DrawRenderNodeWithChannels(CullResults& cull, const RenderNode& node, int32_t nodeIndex, int32_t slot,
    int32_t channels)
{
    if (node.drawCallback == nullptr)
        DrawRenderNodeAlone(cull, node, nodeIndex, slot);
    else
        node.drawCallback(&cull.nodes[0], uint32_t(nodeIndex), channels, EntrySubMesh(node, slot));
}

// Finds the material by instance ID, first from the slot's shared data. Slot 0 alone may fall back
// to the node's own material ID; another slot without an ID gives null. The result is also null
// when the ID leads to no loaded object or to one that is not a material, so callers must test it.
Material* RenderNodeSlotMaterial(const RenderNode& node, int32_t slot)
{
    int32_t id = 0;
    if (node.materials != nullptr && slot < node.materialCount && node.materials[slot].sharedMaterialData)
        id = node.materials[slot].sharedMaterialData->materialInstanceID;
    if (id == 0 && slot == 0)
        id = node.material;
    return id != 0 ? dynamic_cast<Material*>(Object::IDToPointerThreadSafe(id, false)) : nullptr;
}

// Returns -1 for a replacement that has no usable subshader. A null replacement is not refused:
// the depth builders pass one and pair the index they get with the material's own shader.
int ResolveReplacementSubShader(const SharedMaterialData& material, Shader* replacement, int32_t tag)
{
    if (replacement != nullptr && CompiledShader(replacement) == nullptr)
        return -1;
    return GetReplacementSubShaderIndex(material.shader, replacement, tag, material);
}

dynamic_array<ReplacementPassEntry> BuildDepthPassEntries(CullResults& cull, Shader* replacement, int32_t tag)
{
    dynamic_array<ReplacementPassEntry> entries(kMemTempJobAlloc);
    if (cull.camera == nullptr)
        return entries;
    const Matrix4x4f& view = cull.camera->GetWorldToCameraMatrix();
    for (size_t i = 0; i < cull.nodes.size(); ++i)
    {
        // Bits 6-7 of the flags hold the shadow-casting mode, and the value 3 leaves the node out
        // of the camera's depth: flags of 0xC0 give 3 and are skipped, 0x40 gives 1 and is kept.
        const RenderNode& node = cull.nodes[i];
        // Shadows only.
        if (((node.rendererFlags >> 6) & 3u) == 3u || node.materials == nullptr)
            continue;
        for (int32_t slot = 0; slot < node.materialCount; ++slot)
        {
            const RenderNodeMaterial& material = node.materials[slot];
            const SharedMaterialData* data = material.sharedMaterialData;
            if (data == nullptr || SlotQueue(material) > kLastOpaqueQueue)
                continue;
            AppendDepthEntry(entries, ViewDepth(view, node), node, int32_t(i), slot,
                ResolveReplacementSubShader(*data, replacement, tag),
                replacement != nullptr ? replacement : data->shader);
        }
    }
    SortDepthEntries(entries);
    return entries;
}

// Looks at every visible node and slot with material data. Unlike the depth version it filters
// neither by queue nor by shadow mode, so transparent slots are included; the subshader lookup
// decides what is drawn.
dynamic_array<ReplacementPassEntry> BuildReplacementPassEntries(CullResults& cull, Shader* replacement, int32_t tag)
{
    dynamic_array<ReplacementPassEntry> entries(kMemTempJobAlloc);
    if (cull.camera == nullptr || CompiledShader(replacement) == nullptr)
        return entries;
    const Matrix4x4f& view = cull.camera->GetWorldToCameraMatrix();
    for (size_t i = 0; i < cull.nodes.size(); ++i)
    {
        const RenderNode& node = cull.nodes[i];
        if (node.materials == nullptr)
            continue;
        for (int32_t slot = 0; slot < node.materialCount; ++slot)
        {
            const SharedMaterialData* data = node.materials[slot].sharedMaterialData;
            if (data == nullptr)
                continue;
            AppendReplacementEntry(entries, node, int32_t(i), slot, replacement, tag, ViewDepth(view, node));
        }
    }
    SortReplacementEntries(entries);
    return entries;
}

void RenderSceneDepthPass(CullResults& cull, Shader* replacement, int32_t tag, ShaderPassContext& context,
    uint32_t flags)
{
    // A queue with nodes runs at least one job, over no entries when none casts into depth.
    if (cull.nodes.size() == 0)
        return;
    DrawDepthEntries(cull, BuildDepthPassEntries(cull, replacement, tag), context, flags);
}

// An unusable replacement yields no entries and schedules no job, so the pass then has no effect.
void RenderSceneShaderReplacement(CullResults& cull, Shader* replacement, int32_t tag, ShaderPassContext& context)
{
    ScheduleReplacementJobs(cull, replacement, BuildReplacementPassEntries(cull, replacement, tag), context);
}

dynamic_array<ReplacementPassEntry> BuildDepthPassEntries(CullResults& cull,
    const dynamic_array<RenderObjectData>& objects, Shader* replacement, int32_t tag)
{
    dynamic_array<ReplacementPassEntry> entries(kMemTempJobAlloc);
    if (cull.camera == nullptr)
        return entries;
    // Listed objects sort by their record's sort distance (larger is nearer).
    for (const RenderObjectData& object : objects)
    {
        // The records carry indices into the cull's node list; one outside it is skipped instead
        // of read.
        if (object.nodeIndex >= cull.nodes.size())
            continue;
        const RenderNode& node = cull.nodes[object.nodeIndex];
        // The slot sits above bit 0 of the packed field, so stored values 6 and 7 both mean slot
        // 3.
        const int32_t slot = object.materialSlot >> 1;
        if (((node.rendererFlags >> 6) & 3u) == 3u || node.materials == nullptr || slot >= node.materialCount)
            continue;
        const SharedMaterialData* data = node.materials[slot].sharedMaterialData;
        // The lists may hold transparent objects (the deferred path's): those never write depth.
        if (data == nullptr || SlotQueue(node.materials[slot]) > kLastOpaqueQueue)
            continue;
        // The subshader index stored in the record belongs to the object's own shader, so it is
        // reused only when no replacement is set and it is not negative. In the other cases it is
        // resolved anew.
        const bool own = replacement == nullptr && object.subShaderIndex >= 0;
        // The record's distance stands in for the view depth. It too is negative and larger when
        // nearer, so the key's depth field still orders near to far.
        AppendDepthEntry(entries, object.distance, node, int32_t(object.nodeIndex), slot,
            own ? object.subShaderIndex : ResolveReplacementSubShader(*data, replacement, tag),
            replacement != nullptr ? replacement : object.shader);
    }
    SortDepthEntries(entries);
    return entries;
}

// An empty list ends the pass before any job is made. A list whose objects are all filtered out
// still runs one job over no entries, provided there is a camera.
void RunDepthPass(const dynamic_array<RenderObjectData>& objects, CullResults& cull,
    const ReplacementRecord& replacement, ShaderPassContext& context, uint32_t flags)
{
    if (objects.empty())
        return;
    DrawDepthEntries(cull, BuildDepthPassEntries(cull, objects, replacement.shader, replacement.tag), context, flags);
}

// The list decides which objects are considered, but not their order: entries are sorted again by
// sorting key and packed key. Queue and shadow mode are not checked here, so a caller that wants
// only opaque objects must pass such a list.
dynamic_array<ReplacementPassEntry> BuildReplacementPassEntries(CullResults& cull,
    const dynamic_array<RenderObjectData>& objects, Shader* replacement, int32_t tag)
{
    dynamic_array<ReplacementPassEntry> entries(kMemTempJobAlloc);
    if (cull.camera == nullptr || CompiledShader(replacement) == nullptr)
        return entries;
    for (const RenderObjectData& object : objects)
    {
        if (object.nodeIndex >= cull.nodes.size())
            continue;
        const RenderNode& node = cull.nodes[object.nodeIndex];
        const int32_t slot = object.materialSlot >> 1;
        if (node.materials == nullptr || slot >= node.materialCount ||
            node.materials[slot].sharedMaterialData == nullptr)
            continue;
        AppendReplacementEntry(entries, node, int32_t(object.nodeIndex), slot, replacement, tag, object.distance);
    }
    SortReplacementEntries(entries);
    return entries;
}

// Has no early exit for an empty list: with a camera and a usable replacement one job still runs,
// over an empty range.
void RunReplacementPass(const dynamic_array<RenderObjectData>& objects, CullResults& cull, Shader* replacement,
    int32_t tag, ShaderPassContext& context)
{
    ScheduleReplacementJobs(cull, replacement, BuildReplacementPassEntries(cull, objects, replacement, tag), context);
}

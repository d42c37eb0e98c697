#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightingKeywords.h"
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
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    const int32_t kLastOpaqueQueue = 2500;

    ProfilerMarker s_DepthPassJobMarker(0, "DepthPass.Job", 8);
    ProfilerMarker s_ReplacementPassJobMarker(0, "ReplacementPass.Job", 8);

    const ShaderLabShader* CompiledShader(const Shader* shader)
    {
        const ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        return compiled != nullptr && compiled->GetSubShaderCount() != 0 ? compiled : nullptr;
    }

    // Subshader, static-batch mesh, coarse view depth, material, first submesh and mesh.
    uint64_t ReplacementSortKey(const RenderNode& node, int subShader, float viewDepth, const SharedMaterialData& data)
    {
        uint32_t depthBits;
        std::memcpy(&depthBits, &viewDepth, sizeof(depthBits));
        const uint64_t mesh = node.geometryID >> 1;
        const uint64_t staticMesh = node.staticBatchSubMeshCount != 0 ? (mesh & 0x3FFFu) : 0x3FFFu;
        return (uint64_t(uint8_t(subShader)) << 56) | (staticMesh << 42) | (uint64_t(depthBits >> 22) << 32) |
            (uint64_t((data.passStateKey >> 1) & 0xFFu) << 24) |
            (uint64_t(node.staticBatchFirstSubMesh & 0xFFu) << 16) | (mesh & 0xFFFFu);
    }

    float ViewDepth(const Matrix4x4f& view, const RenderNode& node)
    {
        const Vector3f c = node.worldAABB.GetCenter();
        return view.Get(2, 0) * c.x + view.Get(2, 1) * c.y + view.Get(2, 2) * c.z + view.Get(2, 3);
    }

    int32_t SlotQueue(const RenderNodeMaterial& slot)
    {
        if (slot.customRenderQueue >= 0)
            return slot.customRenderQueue;
        const ShaderLabShader* compiled = CompiledShader(slot.sharedMaterialData->shader);
        return compiled != nullptr ? compiled->queue : kDefaultShaderQueue;
    }

    uint16_t EntrySubMesh(const RenderNode& node, int32_t slot)
    {
        uint32_t subMesh = node.staticBatchFirstSubMesh + uint32_t(slot);
        if (node.staticBatchSubMeshCount != 0 && uint32_t(slot) >= node.staticBatchSubMeshCount)
            subMesh = uint32_t(node.staticBatchFirstSubMesh) + node.staticBatchSubMeshCount - 1;
        return uint16_t(subMesh);
    }

    // The slot's shadow-caster pass of the subshader, when it has one.
    void AppendDepthEntry(dynamic_array<ReplacementPassEntry>& entries, const Matrix4x4f& view, const RenderNode& node,
        int32_t nodeIndex, int32_t slot, int subShader, Shader* shader)
    {
        const ShaderLabShader* compiled = CompiledShader(shader);
        if (subShader < 0 || compiled == nullptr || subShader >= compiled->GetSubShaderCount())
            return;
        const int caster = compiled->GetSubShader(subShader).shadowCasterPass;
        if (caster < 0)
            return;
        const SharedMaterialData& data = *node.materials[slot].sharedMaterialData;
        entries.push_back(ReplacementPassEntry{ReplacementSortKey(node, subShader, ViewDepth(view, node), data),
            nodeIndex, subShader, shader, slot, caster, node.sortingKey, node.sortingGroup, node.canvasBatchOrder});
    }

    void SortDepthEntries(dynamic_array<ReplacementPassEntry>& entries)
    {
        std::sort(entries.begin(), entries.end(), [](const ReplacementPassEntry& a, const ReplacementPassEntry& b) {
            if (a.sortKey != b.sortKey)
                return a.sortKey < b.sortKey;
            return a.materialSlot < b.materialSlot;
        });
    }

    bool IsBatchedMeshNode(const RenderNode& node)
    {
        return node.drawCallback == &DrawMeshRenderNode && node.customCallback == nullptr;
    }

    // Depth entries that draw with one applied pass: the same material, shader, subshader and pass
    // on mesh nodes of the same transform sign.
    bool SameDepthDraw(const CullResults& cull, const ReplacementPassEntry& a, const ReplacementPassEntry& b)
    {
        const RenderNode& na = cull.nodes[size_t(a.nodeIndex)];
        const RenderNode& nb = cull.nodes[size_t(b.nodeIndex)];
        return b.passIndex >= 0 && b.passIndex == a.passIndex && b.shader == a.shader &&
            b.subShaderIndex == a.subShaderIndex && IsBatchedMeshNode(nb) &&
            na.materials[a.materialSlot].sharedMaterialData == nb.materials[b.materialSlot].sharedMaterialData &&
            ((uint32_t(na.transformType) ^ uint32_t(nb.transformType)) & kOddNegativeScaleTransform) == 0;
    }

    // The entries in order; with `batching`, runs of depth entries that share their pass go to the
    // batch renderer at once (static batches merged, small meshes dynamically batched).
    void DrawEntries(CullResults& cull, const dynamic_array<ReplacementPassEntry>& entries, ShaderPassContext& context,
        bool batching)
    {
        if (entries.empty() || cull.camera == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        device.SetViewMatrix(cull.camera->GetWorldToCameraMatrix());
        dynamic_array<BatchRenderEntry> run(kMemTempJobAlloc);
        for (size_t e = 0; e < entries.size();)
        {
            const ReplacementPassEntry& entry = entries[e];
            const RenderNode& node = cull.nodes[size_t(entry.nodeIndex)];
            size_t end = e + 1;
            if (batching && entry.passIndex >= 0 && IsBatchedMeshNode(node))
                while (end < entries.size() && SameDepthDraw(cull, entry, entries[end]))
                    ++end;
            Material* material = RenderNodeSlotMaterial(node, entry.materialSlot);
            const ShaderLabShader* compiled = CompiledShader(entry.shader);
            if (material == nullptr || compiled == nullptr || entry.subShaderIndex >= compiled->GetSubShaderCount())
            {
                e = end;
                continue;
            }
            const SubShader& subShader = compiled->GetSubShader(entry.subShaderIndex);
            SetupObjectMatrix(node.worldMatrix, uint32_t(node.transformType));
            const int first = entry.passIndex >= 0 ? entry.passIndex : 0;
            const int last = entry.passIndex >= 0 ? entry.passIndex + 1 : subShader.GetPassCount();
            for (int p = first; p < last && p < subShader.GetPassCount(); ++p)
            {
                const int channels = material->ApplyPass(*subShader.GetPass(p), context, entry.shader, p);
                if (channels < 0)
                    continue;
                if (end == e + 1)
                {
                    DrawRenderNodeAlone(cull, node, entry.nodeIndex, entry.materialSlot);
                    continue;
                }
                run.clear();
                for (size_t k = e; k < end; ++k)
                {
                    const RenderNode& batched = cull.nodes[size_t(entries[k].nodeIndex)];
                    run.push_back(BatchRenderEntry{uint32_t(entries[k].nodeIndex),
                        EntrySubMesh(batched, entries[k].materialSlot), {0, 0}});
                }
                BatchRenderingPass pass;
                pass.dynamicBatching = true;
                RenderBatch(cull.nodes, run.data(), int(run.size()), pass, uint32_t(channels), &SetupMeshNodeBatch,
                    nullptr);
            }
            e = end;
        }
        device.SetOddNegativeScale(false);
    }

    // The casters draw as for a directional light with hard shadows and no bias, on a copy of the
    // pass context.
    void DrawDepthEntries(CullResults& cull, const dynamic_array<ReplacementPassEntry>& entries,
        const ShaderPassContext& context)
    {
        ShaderPassContext casterContext;
        casterContext = context;
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kShadowVecLightShadowBias, Vector4f(0, 0, 0, 0));
        const QualitySettings* quality = GetQualitySettingsPtr();
        SetShadowKeywords(casterContext.keywords, kLightDirectional, 1,
            quality != nullptr ? quality->GetCurrent().shadowProjection : 0, false, false);
        const BuildSettings* build = GetBuildSettings();
        s_DepthPassJobMarker.Begin();
        DrawEntries(cull, entries, casterContext, build == nullptr || build->enableDynamicBatching);
        s_DepthPassJobMarker.End();
    }
}

void DrawRenderNodeAlone(CullResults& cull, const RenderNode& node, int32_t nodeIndex, int32_t slot)
{
    if (node.customCallback != nullptr)
    {
        const BatchRenderEntry entry{uint32_t(nodeIndex), EntrySubMesh(node, slot), {0, 0}};
        const BatchRenderData batch{nullptr, false, true, &cull.nodes, false, false, &entry, 1};
        node.customCallback(&cull.nodes[0], batch, -1);
    }
    else if (node.drawCallback != nullptr)
        node.drawCallback(&cull.nodes[0], uint32_t(nodeIndex), 0, EntrySubMesh(node, slot));
}

Material* RenderNodeSlotMaterial(const RenderNode& node, int32_t slot)
{
    int32_t id = 0;
    if (node.materials != nullptr && slot < node.materialCount && node.materials[slot].sharedMaterialData)
        id = node.materials[slot].sharedMaterialData->materialInstanceID;
    if (id == 0 && slot == 0)
        id = node.material;
    return id != 0 ? dynamic_cast<Material*>(Object::IDToPointerThreadSafe(id, false)) : nullptr;
}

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
            AppendDepthEntry(entries, view, node, int32_t(i), slot,
                ResolveReplacementSubShader(*data, replacement, tag),
                replacement != nullptr ? replacement : data->shader);
        }
    }
    SortDepthEntries(entries);
    return entries;
}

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
            const int subShader = ResolveReplacementSubShader(*data, replacement, tag);
            if (subShader < 0)
                continue;
            entries.push_back(ReplacementPassEntry{ReplacementSortKey(node, subShader, ViewDepth(view, node), *data),
                int32_t(i), subShader, replacement, slot, -1, node.sortingKey, node.sortingGroup,
                node.canvasBatchOrder});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const ReplacementPassEntry& a, const ReplacementPassEntry& b) {
        if (a.sortingKey != b.sortingKey)
            return a.sortingKey < b.sortingKey;
        if (a.sortKey != b.sortKey)
            return a.sortKey < b.sortKey;
        return a.batchOrder > b.batchOrder;
    });
    return entries;
}

void RenderSceneDepthPass(CullResults& cull, Shader* replacement, int32_t tag, ShaderPassContext& context)
{
    DrawDepthEntries(cull, BuildDepthPassEntries(cull, replacement, tag), context);
}

void RenderSceneShaderReplacement(CullResults& cull, Shader* replacement, int32_t tag, ShaderPassContext& context)
{
    const dynamic_array<ReplacementPassEntry> entries = BuildReplacementPassEntries(cull, replacement, tag);
    s_ReplacementPassJobMarker.Begin();
    DrawEntries(cull, entries, context, false);
    s_ReplacementPassJobMarker.End();
}

dynamic_array<ReplacementPassEntry> BuildDepthPassEntries(CullResults& cull,
    const dynamic_array<RenderObjectData>& objects, Shader* replacement, int32_t tag)
{
    dynamic_array<ReplacementPassEntry> entries(kMemTempJobAlloc);
    if (cull.camera == nullptr)
        return entries;
    const Matrix4x4f& view = cull.camera->GetWorldToCameraMatrix();
    for (const RenderObjectData& object : objects)
    {
        if (object.nodeIndex >= cull.nodes.size())
            continue;
        const RenderNode& node = cull.nodes[object.nodeIndex];
        const int32_t slot = object.materialSlot >> 1;
        if (((node.rendererFlags >> 6) & 3u) == 3u || node.materials == nullptr || slot >= node.materialCount)
            continue;
        const SharedMaterialData* data = node.materials[slot].sharedMaterialData;
        if (data == nullptr)
            continue;
        const bool own = replacement == nullptr && object.subShaderIndex >= 0;
        AppendDepthEntry(entries, view, node, int32_t(object.nodeIndex), slot,
            own ? object.subShaderIndex : ResolveReplacementSubShader(*data, replacement, tag),
            replacement != nullptr ? replacement : object.shader);
    }
    SortDepthEntries(entries);
    return entries;
}

void RunDepthPass(const dynamic_array<RenderObjectData>& objects, CullResults& cull,
    const ReplacementRecord& replacement, ShaderPassContext& context)
{
    if (objects.empty())
        return;
    DrawDepthEntries(cull, BuildDepthPassEntries(cull, objects, replacement.shader, replacement.tag), context);
}

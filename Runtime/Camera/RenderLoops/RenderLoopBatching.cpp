/*
 * Decides which consecutive render nodes can be drawn together, then draws the resulting run. The
 * predicates compare two nodes by lightmaps, probe records or draw state, and a separate count
 * cuts a run where the property block changes. Drawing takes the first entry as representative of
 * the whole run, so entries must already have passed the matching checks.
 */
#include "Runtime/Camera/RenderLoops/RenderLoopBatching.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/BatchRendering.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"

uint32_t RenderNodeLightmapWord(const RenderNode& node)
{
    // Baked index 2 with real-time index 5 gives 0x00020005, so one integer compare covers both.
    return (uint32_t(node.lightmapIndex) << 16) | node.dynamicLightmapIndex;
}

bool RenderNodesShareLightmaps(const RenderNode& a, const RenderNode& b, bool perInstanceST)
{
    // The words are equal by the time the index is tested, so checking a's index also covers b's.
    // From 0xFFFE up the scale-offset is ignored.
    return RenderNodeLightmapWord(a) == RenderNodeLightmapWord(b) &&
        (a.lightmapIndex >= 0xFFFE || perInstanceST ||
            std::equal(std::begin(a.lightmapST), std::end(a.lightmapST), std::begin(b.lightmapST)));
}

bool ReflectionProbeRecordsEqual(const ReflectionProbeRecord& a, const ReflectionProbeRecord& b)
{
    // The record has no padding (asserted where it is declared): equal bytes are equal records.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    return std::memcmp(&a, &b, sizeof(ReflectionProbeRecord)) == 0;
}

bool RenderNodesShareDrawState(const RenderNode& a, const RenderNode& b)
{
    // XOR keeps only differing bits, so the mask lets nodes that differ in other flags still
    // match.
    return ((a.rendererFlags ^ b.rendererFlags) & BaseRenderer::kReceiveShadowsBit) == 0 &&
        ((uint32_t(a.transformType) ^ uint32_t(b.transformType)) & kOddNegativeScaleTransform) == 0;
}

bool MeshNodesBatchTogether(const RenderNode& a, const RenderNode& b)
{
    return IsBatchedMeshNode(a) && IsBatchedMeshNode(b) && !RenderNodeHasPropertyBlock(a) &&
        !RenderNodeHasPropertyBlock(b) && RenderNodesShareDrawState(a, b);
}

size_t RunPrefixSharingPropertyBlock(const RenderNode* nodes, const BatchRenderEntry* run, size_t count)
{
    if (count == 0)
        return 0;
    // Sheets are compared by address: two with equal contents still end the prefix, while null
    // matches null.
    const ShaderPropertySheet* first = GetRenderNodePropertyBlock(nodes[run[0].nodeIndex], run[0].subMeshIndex);
    size_t n = 1;
    while (n < count && GetRenderNodePropertyBlock(nodes[run[n].nodeIndex], run[n].subMeshIndex) == first)
        ++n;
    return n;
}

void DrawRenderNodeRun(const RenderNode* nodes, RenderNodeQueue& queue, dynamic_array<BatchRenderEntry>& run,
    bool dynamicBatching, int channels)
{
    if (run.empty())
        return;
    const RenderNode& node = nodes[run[0].nodeIndex];
    // A single mesh entry draws through its draw callback.
    const bool mesh = IsBatchedMeshNode(node);
    if (node.customCallback != nullptr && (run.size() > 1 || !mesh))
    {
        // Mesh runs are batched for the applied pass's channels; the other kinds take every channel.
        const BatchRenderData batch{nullptr, dynamicBatching, true, &queue, false, false, run.data(),
            int32_t(run.size())};
        // -1 has every bit set, so no channel is masked out.
        node.customCallback(nodes, batch, mesh ? channels : -1);
        return;
    }
    for (size_t i = 0; i < run.size(); ++i)
    {
        const RenderNode& drawn = nodes[run[i].nodeIndex];
        if (drawn.drawCallback == nullptr)
            continue;
        // Entry 0 relies on the matrix the caller has already set up; later entries would
        // otherwise inherit it.
        if (i > 0)
            SetupObjectMatrix(drawn.worldMatrix, uint32_t(drawn.transformType));
        drawn.drawCallback(nodes, run[i].nodeIndex, 0, int32_t(run[i].subMeshIndex));
    }
}

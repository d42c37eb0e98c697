// What the forward and G-buffer loops share to merge consecutive draws: the rules for which nodes
// may join a run and the drawing of a run through its batch callback or the batch renderer.
#pragma once

#include <cstdint>

#include "Runtime/Camera/ReflectionProbeRecords.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Utilities/dynamic_array.h"

class RenderNodeQueue;

// The baked index in the high half, the real-time one in the low half.
uint32_t RenderNodeLightmapWord(const RenderNode& node);
// The same lightmaps and, when lightmapped, the same scale-offset (unless an instanced draw gives
// each instance its own: `perInstanceST`).
bool RenderNodesShareLightmaps(const RenderNode& a, const RenderNode& b, bool perInstanceST = false);
bool ReflectionProbeRecordsEqual(const ReflectionProbeRecord& a, const ReflectionProbeRecord& b);
// The per-draw state a batch or an instanced draw keeps from its first node: shadow receiving and
// transform sign.
bool RenderNodesShareDrawState(const RenderNode& a, const RenderNode& b);
// Mesh nodes that may share a dynamic batch: batched mesh nodes without a property block, of the
// same shadow receiving and transform sign (the per-draw state a batch keeps).
bool MeshNodesBatchTogether(const RenderNode& a, const RenderNode& b);
// How many entries of the run, from its first, draw with the first one's property block (the same
// sheet, or none): a run drawn with one applied pass keeps no other node's block.
size_t RunPrefixSharingPropertyBlock(const RenderNode* nodes, const BatchRenderEntry* run, size_t count);
// A run with a batch callback goes to it (a run of mesh nodes to their batch callback, the batch
// renderer: small meshes dynamically batched); a single mesh entry or a run without a batch callback
// draws node by node, each with its own matrix. `channels` are the applied pass's.
void DrawRenderNodeRun(const RenderNode* nodes, RenderNodeQueue& queue, dynamic_array<BatchRenderEntry>& run,
    bool dynamicBatching, int channels);

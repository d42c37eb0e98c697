// GPU instancing of the forward loop: a run of mesh nodes that share a pass, a material flagged for
// instancing and their lights is drawn with the pass's instancing variant, one instanced draw per
// mesh and chunk.
#pragma once

#include <cstdint>

#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;
class RenderNodeQueue;
struct ShaderPassContext;
struct ShaderStateOverride;

// Whether the node may join an instanced run of a material: a mesh node, the material flagged for
// instancing and the device instancing.
bool CanDrawForwardInstanced(const RenderNode& node, const Material& material);

// Applies the pass with the instancing keyword and draws the run's nodes instanced. False (nothing
// drawn) when the applied variant has no per-instance buffer or needs per-instance values the run
// does not carry (SH, occlusion, lightmap scale-offsets): the caller then draws the nodes one by
// one. The instancing keyword is off again on return. `state` overrides the pass's render state
// (the G-buffer's stencil).
bool DrawForwardInstanced(RenderNodeQueue& queue, Material& material, int passIndex, int subShaderIndex,
    ShaderPassContext& passContext, const dynamic_array<BatchRenderEntry>& run,
    const ShaderStateOverride* state = nullptr);

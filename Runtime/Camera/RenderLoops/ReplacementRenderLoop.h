// The passes that draw a camera's visible nodes with shaders other than their forward passes: the
// depth pass (each opaque shadow caster's shadow-caster pass, for the camera's depth texture) and
// the replacement pass (each object with the subshader of a replacement shader that its tag value
// picks, for the depth-normals texture). Both build entries, sort them by a 64-bit key and draw
// into the active target with the objects' own material properties.
#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;
class Shader;
class ShaderPass;
struct RenderNode;
struct CullResults;
struct ShaderPassContext;
struct SharedMaterialData;

// One node and material slot a pass draws.
struct ReplacementPassEntry
{
    uint64_t sortKey;
    int32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialSlot;
    // Depth entries: the shadow-caster pass (the subshader's own or the shader's fallback one) and its
    // index in its subshader; replacement entries: null and -1, every pass of the subshader.
    const ShaderPass* pass;
    int32_t passIndex;
    uint32_t sortingKey;
    uint32_t sortingGroup;
    uint16_t batchOrder;
};

// Draws the node's slot once: through its batch callback alone (no dynamic batching) when it has
// one and is not a mesh node, else its draw callback.
void DrawRenderNodeAlone(CullResults& cull, const RenderNode& node, int32_t nodeIndex, int32_t slot);
// Draws the node's slot through its single-draw callback with the channels the applied pass gives;
// a node that has only a batch callback draws as DrawRenderNodeAlone does.
void DrawRenderNodeWithChannels(CullResults& cull, const RenderNode& node, int32_t nodeIndex, int32_t slot,
    int32_t channels);

// The material of the node's slot (slot 0 falls back to the node's own material); null without one.
Material* RenderNodeSlotMaterial(const RenderNode& node, int32_t slot);

// The subshader an object of this material draws with: its own shader's active one without a
// replacement shader; subshader 0 of the replacement for no tag; else the first subshader of the
// replacement whose tag value equals the object's (the material's override, else its shader's).
// -1: not drawn.
int ResolveReplacementSubShader(const SharedMaterialData& material, Shader* replacement, int32_t tag);

// The entries in drawing order. Depth: nodes that are not shadows-only, slots in queues up to
// 2500 whose resolved subshader has a shadow-caster pass. Replacement: every slot that resolves.
dynamic_array<ReplacementPassEntry> BuildDepthPassEntries(CullResults& cull, Shader* replacement, int32_t tag);
// The depth entries of a list of render objects (their own subshader without a replacement).
dynamic_array<ReplacementPassEntry> BuildDepthPassEntries(CullResults& cull,
    const dynamic_array<RenderObjectData>& objects, Shader* replacement, int32_t tag);
dynamic_array<ReplacementPassEntry> BuildReplacementPassEntries(CullResults& cull, Shader* replacement, int32_t tag);
// The replacement entries of a list of render objects, each object's own slot.
dynamic_array<ReplacementPassEntry> BuildReplacementPassEntries(CullResults& cull,
    const dynamic_array<RenderObjectData>& objects, Shader* replacement, int32_t tag);

// Draw the entries into the active target with the camera's view, in render jobs (as many as the
// device runs for the count, at most one per 256 entries); runs of mesh entries that share their
// material and passes go to the batch renderer at once (static batches merged, small meshes
// dynamically batched while the build allows it and, for the depth pass, the caller's flags do not
// rule it out). The depth pass draws its casters with the shadow keywords of a directional light
// with hard shadows and a zero shadow bias, leaving the caller's keywords as they were.
enum DepthPassFlags : uint32_t
{
    kDepthPassNoDynamicBatching = 1u << 0,
};
void RenderSceneDepthPass(CullResults& cull, Shader* replacement, int32_t tag, ShaderPassContext& context,
    uint32_t flags = 0);
void RenderSceneShaderReplacement(CullResults& cull, Shader* replacement, int32_t tag, ShaderPassContext& context);
// The depth pass over the list's objects (its casters drawn the same way); nothing for an empty list.
void RunDepthPass(const dynamic_array<RenderObjectData>& objects, CullResults& cull,
    const ReplacementRecord& replacement, ShaderPassContext& context, uint32_t flags = 0);
// The replacement pass over the list's objects; nothing without a usable shader.
void RunReplacementPass(const dynamic_array<RenderObjectData>& objects, CullResults& cull, Shader* replacement,
    int32_t tag, ShaderPassContext& context);

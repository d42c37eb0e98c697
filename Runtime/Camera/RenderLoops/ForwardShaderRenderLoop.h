// The forward render loop: the qualifying passes of each object of a render list, sorted, then drawn
// in render jobs; runs of nodes that share a batch callback, a material, a pass and their lights are
// handed to that callback at once. Base passes draw the main light, vertex lights and SH of each
// object's light block; additional-light passes draw once per additional per-pixel light. Each node
// draws with its lightmap keywords and textures and, while proxy volumes are active, its volume's
// binding (or the default one).
#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderLoops/RenderLoopObjects.h"

class BuiltinShaderParamValues;
struct RenderNode;
struct ShaderKeywordSet;
struct SharedLightmapSettingsData;

namespace ForwardRenderLoop
{
    // Pass types (the shaders' LightMode values).
    enum PassType : uint32_t
    {
        kPassAlways = 0,
        kPassVertex = 1,
        kPassVertexLM = 2,
        kPassForwardBase = 4,
        kPassForwardAdd = 5,
    };
}

// Whether a pass is drawn by the forward loop: its soft-vegetation need (pass flags bit 0) against the
// quality level's, its type on the path (vertex-lit or not, lightmapped, additional per-pixel lights
// present), and the material's disabled light modes (null material: none).
bool ForwardPassQualifies(bool softVegetation, uint32_t passFlags, uint32_t passType, bool lightmapped,
    bool vertexLitPath, bool hasAdditionalLights, const SharedMaterialData* material);
// The node's lightmap keywords and, for a lightmapped node, its scale-offsets and lightmap textures
// of the lightmap snapshot (null: none).
void SetNodeLightmapState(BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords, const RenderNode& node,
    const SharedLightmapSettingsData* lightmaps);
// Whether two objects are lit alike: the same lights in the same roles with the same weights and fades,
// and the same SH. `perInstance` (ForwardInstanceValueBits) leaves out what an instanced draw gives
// each instance: the SH, and with the probe occlusion the main light's occlusion.
bool LightBlocksEqual(const ForwardLightBlock& a, const ForwardLightBlock& b, uint32_t perInstance = 0);
bool ForwardOpaqueLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b);
bool ForwardTransparentLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b);

// Draws the objects with their forward passes: the opaque list (render queue below 2501) or the
// transparent list. Nodes with a batch callback draw through it (the batch's nodeData is the cull
// results' queue), others and objects without a usable material through their nodes' draw
// callbacks. clearFirst clears the camera's target first.
void RunForwardShaderRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, bool opaque,
    bool disableDynamicBatching, bool clearFirst, int32_t renderFlags);

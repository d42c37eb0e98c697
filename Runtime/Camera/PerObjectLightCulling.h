// Per-object light lists: for every render node of a camera, the visible lights that touch it, most
// important first. Computed in jobs over the nodes; each job fills its own slice and a combine
// step joins them.
#pragma once

#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ActiveLight;
struct ActiveLights;
struct ForwardLightBlock;
struct RenderNode;
struct ShaderKeywordSet;
struct SphericalHarmonicsL2;
class BuiltinShaderParamValues;
class ShaderPropertySheet;

struct PerObjectLightPair
{
    // Into the visible-light array.
    int32_t lightIndex;
    float score;
};

// The lights of node i are pairs[offsets[i] & ~kOffscreenBit, offsets[i + 1] & ~kOffscreenBit);
// the bit marks a list holding an off-screen light. Read after the fence.
struct PerObjectLights
{
    static constexpr uint32_t kOffscreenBit = 0x80000000u;

    PerObjectLights();
    uint32_t Begin(int32_t node) const { return offsets[size_t(node)] & ~kOffscreenBit; }
    uint32_t End(int32_t node) const { return offsets[size_t(node) + 1] & ~kOffscreenBit; }

    dynamic_array<PerObjectLightPair> pairs;
    dynamic_array<uint32_t> offsets;
    JobFence fence;
};

// Rendering path values: below 2 every node gets lights; the deferred paths (2 legacy deferred
// lighting, 3 deferred shading) only nodes they cannot light themselves.
bool NodeNeedsForwardLights(int32_t renderingPath, const RenderNode& node, const ActiveLights& lights);
// Appends {index, score}: the light's importance, 16 times for a shadowed directional light, scaled
// down by distance for the others, then 1000 up for important and 1000 down for unimportant lights.
void AddObjectLight(const ActiveLights& lights, const Vector3f& nodeCenter, int32_t lightIndex,
    dynamic_array<PerObjectLightPair>& out);
bool IsSpotLightCulledForNode(const ActiveLight& light, uint32_t layerBit, bool lightmapped, const RenderNode& node);
// The node's lights appended to `out`, sorted; whether an off-screen light is among them.
bool CollectNodeLights(const ActiveLights& lights, const RenderNode& node, dynamic_array<PerObjectLightPair>& out);

// Schedules the jobs and their combine into out.fence; leaves `out` untouched when there are no nodes
// or no lights.
void CullPerObjectLights(int32_t renderingPath, const RenderNode* nodes, int32_t nodeCount, const ActiveLights& lights,
    PerObjectLights& out);

// Node `nodeIndex`'s light block from its list (LightUtil::AssignForwardLights with the pass's flags)
// over `ambient`, the scene's final ambient probe; a node past the lists gets none but the ambient.
void AssignNodeForwardLights(const PerObjectLights& lists, const ActiveLights& lights, const RenderNode* nodes,
    int32_t nodeIndex, const SphericalHarmonicsL2& ambient, uint32_t passFlags, int32_t maxPixelLights,
    ForwardLightBlock& out);
// The block's SH as the seven shader vectors ("ludex_SHAr".."ludex_SHC").
void GetForwardLightBlockSH(const ForwardLightBlock& block, Vector4f out[7]);
// The forward base pass's lights of a block: the main light, the four vertex lights and
// "ludex_SHAr".."ludex_SHC"; the main light's texture goes into the sheet.
void SetupForwardBaseLights(const ForwardLightBlock& block, BuiltinShaderParamValues& builtins,
    ShaderKeywordSet& keywords, ShaderPropertySheet& properties);

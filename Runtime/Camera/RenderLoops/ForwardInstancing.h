// GPU instancing of the forward and G-buffer loops: a run of mesh nodes that share a pass and a
// material flagged for instancing is drawn with the pass's instancing variant, one instanced draw
// per mesh and chunk. The per-object lighting values the variant reads per instance (SH, probe
// occlusion, lightmap scale-offsets) may differ along the run; the others must not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class BuiltinShaderParamValues;
class Material;
class ProgramVariant;
class RenderNodeQueue;
class Shader;
class ShaderPass;
struct ShaderPassContext;
struct ShaderStateOverride;
struct SharedMaterialData;

// The per-object values an instancing variant may read per instance instead of per draw.
enum ForwardInstanceValueBits : uint32_t
{
    // The seven SH vectors ("ludex_SHAr" .. "ludex_SHC").
    kForwardInstanceSH = 1u << 0,
    // "ludex_ProbesOcclusion".
    kForwardInstanceOcclusion = 1u << 1,
    // "ludex_LightmapST" (with "ludex_DynamicLightmapST").
    kForwardInstanceLightmapST = 1u << 2,
    kForwardInstanceAllValues = kForwardInstanceSH | kForwardInstanceOcclusion | kForwardInstanceLightmapST,
    // "ludex_LODFade", which the instancing writer reads from each instance's node.
    kForwardInstanceLODFade = 1u << 3,
};

// One instance's per-object lighting values, as its own draw would upload them.
struct ForwardInstanceValues
{
    Vector4f sh[7];
    Vector4f occlusion;
    Vector4f lightmapST[2];
};

// The values as the device's built-in block holds them now (what an object's own draw reads for
// the values its loop does not set per object).
ForwardInstanceValues CurrentForwardInstanceValues(const BuiltinShaderParamValues& builtins);

// A lightmapped node's scale-offsets into `values` (others keep theirs: their draws set none).
void SetNodeLightmapSTValues(const RenderNode& node, ForwardInstanceValues& values);

// Whether the node may join an instanced run of a material: a mesh node, the material flagged for
// instancing and the device instancing.
bool CanDrawForwardInstanced(const RenderNode& node, const Material& material);
// The same for a material's shared data alone.
bool CanDrawForwardInstanced(const RenderNode& node, const SharedMaterialData& material);

// One instanced draw of a run: Prepare applies the pass with the instancing keyword and lays out
// the applied variant's per-instance buffers; Draw, right after, draws the run's first nodes. The
// render jobs reach it through their DrawBatcher.
class ForwardInstancedDraw
{
public:
    // False (nothing to draw instanced) when the pass does not apply or its variant has no
    // per-instance buffer. The instancing keyword is off again on return. `state` overrides the
    // pass's render state (the G-buffer's stencil).
    bool Prepare(Material& material, int passIndex, int subShaderIndex, ShaderPassContext& passContext,
        const ShaderStateOverride* state = nullptr);
    // The same for a pass already resolved (a shadow-caster pass may be the fallback shader's).
    bool Prepare(Material& material, Shader* shader, const ShaderPass& pass, int passIndex,
        ShaderPassContext& passContext, const ShaderStateOverride* state = nullptr);
    // The same with the material's shared data, its keywords left out (as the batcher applies passes).
    bool Prepare(const SharedMaterialData& material, Shader* shader, const ShaderPass& pass, int passIndex,
        ShaderPassContext& passContext);
    // The prepared pass's vertex channel mask.
    int GetChannels() const { return m_Channels; }
    // The ForwardInstanceValueBits the prepared variant reads per instance.
    uint32_t GetPerInstanceValues() const { return m_PerInstance; }
    // The prepared variant's instancing layout (for nodes that draw their own instances).
    InstancingBatcher& GetBatcher() { return m_Batcher; }
    // Draws run[0, count) instanced; values[i] are entry i's (read only for what the variant takes
    // per instance; may be null when it takes none).
    void Draw(RenderNodeQueue& queue, const BatchRenderEntry* run, size_t count, const ForwardInstanceValues* values);

private:
    // Lays out the applied variants' per-instance buffers; false when they have none.
    bool Layout(int channels, ProgramVariant* const* variants);

    InstancingBatcher m_Batcher;
    InstanceEntryLayout m_Layout;
    uint32_t m_PerInstance = 0;
    int m_Channels = -1;
};

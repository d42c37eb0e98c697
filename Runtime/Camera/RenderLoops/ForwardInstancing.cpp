/*
 * Draws a run of mesh nodes with instancing in two steps. Prepare applies the pass while the
 * instancing keyword is on, and Layout learns from the applied variants which lighting values they
 * read per instance. The caller cuts its run by that mask, with LightBlocksEqual deciding which
 * lights may share a draw. Draw then packs a fixed number of slots per object and hands them to
 * the batcher. Prepare replaces the layout Draw reads, so a run must be drawn before the next
 * Prepare.
 */
#include "Runtime/Camera/RenderLoops/ForwardInstancing.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    bool SetupForwardInstancedMesh(const RenderNode* nodes, uint32_t nodeIndex, uint32_t subMesh, void*,
        InstancedMeshDraw& out)
    {
        return PrepareMeshNodeInstancedDraw(GetGfxDevice(), nodes[nodeIndex], int32_t(subMesh), out);
    }

    void CopyVector(const Vector4f& v, InstanceEntry& entry)
    {
        entry.value[0] = v.x;
        entry.value[1] = v.y;
        entry.value[2] = v.z;
        entry.value[3] = v.w;
    }
}

ForwardInstanceValues CurrentForwardInstanceValues(const BuiltinShaderParamValues& builtins)
{
    ForwardInstanceValues values;
    // Relies on the seven SH parameters having consecutive ids: k = 6 reads kBuiltinVecSHAr + 6.
    for (int k = 0; k < 7; ++k)
        values.sh[k] = builtins.GetVectorParam(kBuiltinVecSHAr + k);
    values.occlusion = builtins.GetVectorParam(kBuiltinVecProbesOcclusion);
    values.lightmapST[0] = builtins.GetVectorParam(kBuiltinVecLightmapST);
    values.lightmapST[1] = builtins.GetVectorParam(kBuiltinVecDynamicLightmapST);
    return values;
}

void SetNodeLightmapSTValues(const RenderNode& node, ForwardInstanceValues& values)
{
    // The static lightmap index alone decides for both vectors, as in SetNodeLightmapState, so an
    // instance gets what its own draw would. An index of 0xFFFE or above leaves the caller's
    // values in place.
    if (node.lightmapIndex >= 0xFFFE)
        return;
    values.lightmapST[0] = Vector4f(node.lightmapST[0], node.lightmapST[1], node.lightmapST[2], node.lightmapST[3]);
    values.lightmapST[1] = Vector4f(node.dynamicLightmapST[0], node.dynamicLightmapST[1], node.dynamicLightmapST[2],
        node.dynamicLightmapST[3]);
}

bool CanDrawForwardInstanced(const RenderNode& node, const Material& material)
{
    return material.m_EnableInstancingVariants && IsBatchedMeshNode(node) && IsInstancingSupported();
}

bool CanDrawForwardInstanced(const RenderNode& node, const SharedMaterialData& material)
{
    return material.instancingEnabled && IsBatchedMeshNode(node) && IsInstancingSupported();
}

bool ForwardInstancedDraw::Prepare(Material& material, int passIndex, int subShaderIndex,
    ShaderPassContext& passContext, const ShaderStateOverride* state)
{
    // The early returns below never reach Layout, so the previous pass's mask and buffers are
    // dropped here.
    m_PerInstance = 0;
    m_Batcher.Reset();
    Shader* shader = material.GetShader();
    ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    // An object whose subshader was not resolved carries index -1 and ends here.
    if (compiled == nullptr || subShaderIndex < 0 || subShaderIndex >= compiled->GetSubShaderCount())
        return false;
    SubShader& subShader = compiled->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return false;
    return Prepare(material, shader, *subShader.GetPass(passIndex), passIndex, passContext, state);
}

bool ForwardInstancedDraw::Prepare(Material& material, Shader* shader, const ShaderPass& pass, int passIndex,
    ShaderPassContext& passContext, const ShaderStateOverride* state)
{
    // The keyword has to be on before the pass is applied, as the variant is chosen by the
    // context's keywords. It goes off before the result is looked at, so a failed pass cannot
    // leave it on for later ordinary draws.
    InstancingBatcher::SetInstancingKeywordMode(passContext.keywords, 1);
    ProgramVariant* variants[kShaderPassStageCount] = {};
    const int channels = material.ApplyPass(pass, passContext, shader, passIndex, variants, state);
    InstancingBatcher::SetInstancingKeywordMode(passContext.keywords, 0);
    return Layout(channels, variants);
}

bool ForwardInstancedDraw::Prepare(const SharedMaterialData& material, Shader* shader, const ShaderPass& pass,
    int passIndex, ShaderPassContext& passContext)
{
    InstancingBatcher::SetInstancingKeywordMode(passContext.keywords, 1);
    ProgramVariant* variants[kShaderPassStageCount] = {};
    // This overload takes no state override; a caller that needs one must hold the Material.
    const int channels = ApplyMaterialPass(material, passContext, shader, passIndex, pass, variants);
    InstancingBatcher::SetInstancingKeywordMode(passContext.keywords, 0);
    return Layout(channels, variants);
}

bool ForwardInstancedDraw::Layout(int channels, ProgramVariant* const* variants)
{
    m_PerInstance = 0;
    m_Channels = channels;
    m_Batcher.Reset();
    // A negative mask means the pass did not apply. It is stored first, so GetChannels reports the
    // failure too.
    if (channels < 0)
        return false;
    const GpuProgramParameters* stages[InstancingBatcher::kStageCount] = {};
    // The two stage counts are separate constants, so the loop stops at the smaller; stages
    // without a variant stay null.
    for (int s = 0; s < InstancingBatcher::kStageCount && s < kShaderPassStageCount; ++s)
        stages[s] = variants[s] != nullptr ? &variants[s]->GetParameters() : nullptr;
    m_Batcher.Build(stages);
    m_Batcher.GetInstanceDataLayout(0, &m_Layout);
    // Without a per-instance buffer, or with an instance limit at either extreme, the variant is
    // turned down. m_PerInstance is still 0 then, so no value counts as per instance.
    if (m_Batcher.GetConstantBuffers().empty() || m_Batcher.GetMaxInstances() == 0 ||
        m_Batcher.GetMaxInstances() == 0xFFFFFFFFu)
        return false;
    // Values read per instance only in part (some SH vectors shared) stay per draw.
    const uint32_t mask = m_Batcher.GetBuiltinMask();
    // With even one SH bit missing the flag stays clear, and LightBlocksEqual then demands equal
    // SH along the run.
    if ((mask & kInstancedSHBits) == kInstancedSHBits)
        m_PerInstance |= kForwardInstanceSH;
    if (mask & kInstancedOcclusionBit)
        m_PerInstance |= kForwardInstanceOcclusion;
    if (mask & kInstancedLightmapSTBit)
        m_PerInstance |= kForwardInstanceLightmapST;
    // Draw copies nothing for this value, and kForwardInstanceAllValues leaves it out.
    if (mask & kInstancedLODFadeBit)
        m_PerInstance |= kForwardInstanceLODFade;
    return true;
}

void ForwardInstancedDraw::Draw(RenderNodeQueue& queue, const BatchRenderEntry* run, size_t count,
    const ForwardInstanceValues* values)
{
    const uint32_t perInstance = m_Layout.perInstance;
    // Slot 0 holds the ids and further slots hold lighting vectors, so a layout of more than one
    // slot cannot be filled without `values`.
    if (count == 0 || (perInstance > 1 && values == nullptr))
        return;
    // One flat array, perInstance slots per object. With 9 slots and a run of 3 it has 27 entries,
    // and the third object starts at entry 18.
    dynamic_array<InstanceEntry> entries(count * perInstance, kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        InstanceEntry* instance = entries.data() + i * perInstance;
        instance[0].ids.nodeIndex = run[i].nodeIndex;
        instance[0].ids.subMeshIndex = run[i].subMeshIndex;
        instance[0].ids.reserved[0] = 0;
        instance[0].ids.reserved[1] = 0;
        // Slot 0 is taken by the ids, so a slot number of 0 marks a value the variant does not
        // read per instance.
        if (m_Layout.shSlot != 0)
            for (int k = 0; k < 7; ++k)
                CopyVector(values[i].sh[k], instance[m_Layout.shSlot + k]);
        if (m_Layout.occlusionSlot != 0)
            CopyVector(values[i].occlusion, instance[m_Layout.occlusionSlot]);
        if (m_Layout.lightmapSlot != 0)
        {
            CopyVector(values[i].lightmapST[0], instance[m_Layout.lightmapSlot]);
            CopyVector(values[i].lightmapST[1], instance[m_Layout.lightmapSlot + 1]);
        }
    }
    // The size passed counts slots, not objects: 27 in the case of 3 objects with 9 slots each.
    m_Batcher.RenderNodes(queue, entries.data(), uint32_t(entries.size()), &SetupForwardInstancedMesh, nullptr);
}

bool LightBlocksEqual(const ForwardLightBlock& a, const ForwardLightBlock& b, uint32_t perInstance)
{
    // The tolerance is absolute and absorbs rounding in the fades and occlusion weights; a NaN on
    // either side makes the blocks differ.
    auto near = [](float x, float y) { return std::fabs(x - y) <= 1e-6f; };
    // Comparing the counts first lets the loops below index both blocks by a's counts. The main
    // light's occlusion is left out when each instance brings its own.
    if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount ||
        a.vertexLightCount != b.vertexLightCount || a.probeMode != b.probeMode ||
        !near(a.lastPixelLightFade, b.lastPixelLightFade) || !near(a.lastVertexLightFade, b.lastVertexLightFade) ||
        ((perInstance & kForwardInstanceOcclusion) == 0 && !near(a.mainLightOcclusion, b.mainLightOcclusion)))
        return false;
    // Lights are compared by pointer and position, so the same lights in another order do not
    // match.
    for (int32_t i = 0; i < a.pixelLightCount; ++i)
        if (a.pixelLights[i] != b.pixelLights[i] || !near(a.pixelOcclusion[i], b.pixelOcclusion[i]))
            return false;
    for (int32_t i = 0; i < a.vertexLightCount; ++i)
        if (a.vertexLights[i] != b.vertexLights[i] || !near(a.vertexOcclusion[i], b.vertexOcclusion[i]))
            return false;
    // The SH differ between objects the same lights reach at different places.
    return (perInstance & kForwardInstanceSH) != 0 || std::equal(std::begin(a.sh), std::end(a.sh), std::begin(b.sh));
}

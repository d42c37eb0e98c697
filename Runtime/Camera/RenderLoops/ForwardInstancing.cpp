#include "Runtime/Camera/RenderLoops/ForwardInstancing.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/InstancingBatcher.h"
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
}

bool CanDrawForwardInstanced(const RenderNode& node, const Material& material)
{
    return material.m_EnableInstancingVariants && node.drawCallback == &DrawMeshRenderNode &&
        node.customCallback == nullptr && IsInstancingSupported();
}

bool DrawForwardInstanced(RenderNodeQueue& queue, Material& material, int passIndex, int subShaderIndex,
    ShaderPassContext& passContext, const dynamic_array<BatchRenderEntry>& run, const ShaderStateOverride* state)
{
    Shader* shader = material.GetShader();
    ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (compiled == nullptr || subShaderIndex < 0 || subShaderIndex >= compiled->GetSubShaderCount())
        return false;
    SubShader& subShader = compiled->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return false;
    InstancingBatcher::SetInstancingKeywordMode(passContext.keywords, 1);
    ProgramVariant* variants[kShaderPassStageCount] = {};
    const int channels = material.ApplyPass(*subShader.GetPass(passIndex), passContext, shader, passIndex, variants,
        state);
    InstancingBatcher::SetInstancingKeywordMode(passContext.keywords, 0);
    if (channels < 0)
        return false;
    const GpuProgramParameters* stages[InstancingBatcher::kStageCount] = {};
    for (int s = 0; s < InstancingBatcher::kStageCount && s < kShaderPassStageCount; ++s)
        stages[s] = variants[s] != nullptr ? &variants[s]->GetParameters() : nullptr;
    InstancingBatcher batcher;
    batcher.Build(stages);
    InstanceEntryLayout layout;
    batcher.GetInstanceDataLayout(0, &layout);
    if (batcher.GetConstantBuffers().empty() || batcher.GetMaxInstances() == 0 || layout.perInstance != 1)
        return false;
    dynamic_array<InstanceEntry> entries(run.size(), kMemTempAlloc);
    for (size_t i = 0; i < run.size(); ++i)
    {
        entries[i].ids.nodeIndex = run[i].nodeIndex;
        entries[i].ids.subMeshIndex = run[i].subMeshIndex;
        entries[i].ids.reserved[0] = 0;
        entries[i].ids.reserved[1] = 0;
    }
    batcher.RenderNodes(queue, entries.data(), uint32_t(entries.size()), &SetupForwardInstancedMesh, nullptr);
    return true;
}

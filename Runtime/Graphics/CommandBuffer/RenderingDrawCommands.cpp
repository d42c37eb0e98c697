// The material draws of a command buffer: renderers and meshes through the render nodes made for
// their draw requests, instanced meshes, and procedural geometry.
#include <algorithm>
#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBufferState.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
    // Applies each selected pass of the material's active subshader and calls draw(channels,
    // variants) after each (after each that applied with skipFailed); a pass index outside the
    // subshader is reported and draws nothing. The material's keywords (and the instancing keyword
    // of the mode, 0 none) hold for the command only.
    template<class Draw>
    void ForEachMaterialPass(RenderCommandRun& run, uint32_t type, const SharedMaterialData& data, int32_t passIndex,
        int keywordMode, bool skipFailed, Draw&& draw)
    {
        // A material without a shader, or a shader with no compiled form or no subshader, draws
        // nothing and reports nothing. The test also guards GetActiveSubShader below, and it
        // returns before the context's keywords are touched, so there is nothing to restore.
        Shader* shader = data.shader;
        ShaderLabShader* compiled = shader ? shader->GetShaderLabShader() : nullptr;
        if (compiled == nullptr || compiled->GetSubShaderCount() == 0)
            return;
        SubShader& subShader = compiled->GetActiveSubShader();
        const int passCount = subShader.GetPassCount();
        // Here -1 stands for all passes. Other values must lie between 0 and passCount - 1: with 3
        // passes, 2 is accepted, while 3 and -2 are reported with the command's name.
        if (passIndex != -1 && (passIndex < 0 || passIndex >= passCount))
        {
            char text[128];
            std::snprintf(text, sizeof(text), "RenderingCommandBuffer: invalid pass index %i in %s", passIndex,
                GetRenderCommandName(type));
            LogRenderCommandOnce(kLogModeError, 0, core::string(text));
            return;
        }
        // The whole set is saved because the merge below cannot be undone bit by bit: where the
        // context and the material both hold a keyword, clearing the material's bits would also
        // take away the context's own.
        const ShaderKeywordSet saved = run.context.keywords;
        for (int w = 0; w < ShaderKeywordSet::kWordCount; ++w)
            run.context.keywords.words[w] |= data.keywords.words[w];
        // This follows the merge, so the mode acts on the combined set that ApplyPass receives
        // through the context.
        if (keywordMode != 0)
            InstancingBatcher::SetInstancingKeywordMode(run.context.keywords, keywordMode);
        // The range is half open. With 3 passes, -1 gives 0 to 3 and so runs passes 0, 1 and 2,
        // while index 2 gives 2 to 3 and runs the last pass alone.
        const int first = passIndex == -1 ? 0 : passIndex;
        const int last = passIndex == -1 ? passCount : passIndex + 1;
        for (int p = first; p < last; ++p)
        {
            // Cleared anew for each pass, so a stage that ApplyPass does not fill reads as null in
            // draw and not as the variant of the pass before.
            ProgramVariant* variants[kShaderPassStageCount] = {};
            const int channels = subShader.GetPass(p)->ApplyPass(data.passStateKey, &data.properties, run.context,
                shader, p, variants, nullptr);
            // A negative channel value marks a pass that did not apply. The loop goes on to the
            // next one, so a failed pass does not stop the passes after it.
            if (channels < 0 && skipFailed)
                continue;
            draw(channels, variants);
        }
        // A return inside draw leaves only that callback, so the loop still ends here. An early
        // return added between the save and this line would leak the material's keywords into
        // later commands.
        run.context.keywords = saved;
    }

    void SetSheet(RenderCommandRun& run, int32_t sheetIndex)
    {
        // When the index finds no sheet, the device's properties stay as they are. The draws call
        // this after ApplyPass, so a sheet's values reach the device later than those of the
        // material.
        if (SharedPropertySheet* sheet = run.state.GetBuffer().GetPropertySheet(sheetIndex))
            run.device.SetShaderPropertiesShared(sheet->sheet);
    }

    // Scale kinds of the matrix's 3x3 part, by the lengths of its axes (within the tolerance) and the
    // sign of its determinant.
    uint32_t ComputeMatrixTransformType(const Matrix4x4f& m, float tolerance)
    {
        float lengths[3];
        for (int c = 0; c < 3; ++c)
            lengths[c] = std::sqrt(m.Get(0, c) * m.Get(0, c) + m.Get(1, c) * m.Get(1, c) + m.Get(2, c) * m.Get(2, c));
        const float determinant = m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
            m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
            m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0));
        // Mirroring an odd number of axes turns the determinant negative: scale (-1, 1, 1) gives
        // -1 and returns both flags although its axis lengths are equal. Scale (-1, -1, 1) gives
        // +1 and goes on to end as no scale, since mirroring two axes is a rotation.
        if (determinant < 0.0f)
            return kTransformTypeNonUniformScale | kTransformTypeOddNegativeScale;
        // Lengths (1, 1, 2) stop here as non-uniform. Lengths (2, 2, 2) pass, and the comparison
        // with 1 below makes them a uniform scale, which needs only one axis because the three are
        // known to agree by then.
        if (std::fabs(lengths[0] - lengths[1]) > tolerance || std::fabs(lengths[1] - lengths[2]) > tolerance)
            return kTransformTypeNonUniformScale;
        return std::fabs(lengths[0] - 1.0f) > tolerance ? kTransformTypeUniformScale : kTransformTypeNone;
    }

    // The node of a draw request with its queue; null when the request made none.
    const RenderNode* RequestNode(RenderCommandRun& run, int32_t request, int32_t& nodeIndex)
    {
        // The index is written even when null is returned. A returned node points into the queue's
        // own storage, so it holds only while the queue keeps its nodes in place.
        nodeIndex = run.state.GetNodeIndex(request);
        RenderNodeQueue* queue = run.state.GetQueue();
        if (nodeIndex < 0 || queue == nullptr || size_t(nodeIndex) >= queue->size())
            return nullptr;
        return &(*queue)[size_t(nodeIndex)];
    }

    // One shape serves four commands. A field that a command does not carry keeps the default
    // given here, so a renderer draw reaches SetSheet with sheet -1. The matrix has no value set
    // here and is used only for kRenderCommandDrawMesh, which reads it.
    struct NodeDrawRecord
    {
        Matrix4x4f matrix;
        int32_t material = 0;
        int16_t subMesh = 0, pass = 0;
        uint32_t argumentsBuffer = 0, argumentsOffset = 0;
        int32_t sheet = -1, request = -1;
    };

    // The reads must follow the recorded order, and the type decides which fields exist. An
    // indirect draw, for instance, has its arguments buffer and offset between the pass and the
    // sheet. One read too many or too few would shift each field after it.
    bool ReadNodeDraw(RenderCommandWalk& walk, uint32_t type, NodeDrawRecord& r)
    {
        if (type == kRenderCommandDrawMesh && !walk.Read(r.matrix))
            return false;
        if (!walk.Read(r.material) || !walk.Read(r.subMesh) || !walk.Read(r.pass))
            return false;
        if (type == kRenderCommandDrawMeshInstancedIndirect &&
            (!walk.Read(r.argumentsBuffer) || !walk.Read(r.argumentsOffset)))
            return false;
        if (type != kRenderCommandDrawRenderer && !walk.Read(r.sheet))
            return false;
        return walk.Read(r.request);
    }

    // The renderer's sub-mesh: clamped to its last and offset by its first when it lists any.
    int32_t RendererSubMesh(const RenderNode& node, int32_t subMesh)
    {
        if (node.renderer == nullptr)
            return subMesh;
        const StaticBatchInfo& info = node.renderer->GetStaticBatchInfo();
        if (info.subMeshCount == 0)
            return subMesh;
        // With firstSubMesh 4 and subMeshCount 2, sub-mesh 0 becomes 4, and sub-mesh 5 is clamped
        // to 1 and becomes 5. The count is known to be non-zero here, which keeps the upper bound
        // from falling below the lower one, as std::clamp requires.
        return std::clamp<int32_t>(subMesh, 0, int32_t(info.subMeshCount) - 1) + info.firstSubMesh;
    }

    // False means that the record could not be read in full. A missing node or material returns
    // true with nothing drawn: the walk is already past the record, so the next command can still
    // be read.
    bool RunNodeDraw(RenderCommandRun& run, uint32_t type)
    {
        NodeDrawRecord r;
        if (!ReadNodeDraw(run.walk, type, r))
            return false;
        int32_t nodeIndex = -1;
        const RenderNode* node = RequestNode(run, r.request, nodeIndex);
        const SharedMaterialData* data = run.state.GetMaterialData(r.material);
        if (node == nullptr || data == nullptr)
            return true;
        RenderNodeQueue& queue = *run.state.GetQueue();
        // Only the single draws set an object matrix, the renderer's from its node and the mesh's
        // from the record. The instanced commands carry no matrix and pass through both tests.
        if (type == kRenderCommandDrawRenderer)
            SetupObjectMatrix(node->worldMatrix, uint32_t(node->transformType));
        else if (type == kRenderCommandDrawMesh)
            SetupObjectMatrix(r.matrix, ComputeMatrixTransformType(r.matrix, 1e-5f));
        const int keywordMode = type == kRenderCommandDrawMeshInstanced ? 1
            : type == kRenderCommandDrawMeshInstancedIndirect
            ? 2
            : 0;
        ForEachMaterialPass(run, type, *data, r.pass, keywordMode, true,
            [&](int channels, ProgramVariant* const* variants) {
                // Single draws are left to the node's own callback. The sheet is set first so that
                // it is in place when the callback draws.
                if (type == kRenderCommandDrawRenderer || type == kRenderCommandDrawMesh)
                {
                    SetSheet(run, r.sheet);
                    if (node->drawCallback != nullptr)
                        node->drawCallback(queue.GetNodes(), uint32_t(nodeIndex), channels,
                            type == kRenderCommandDrawRenderer ? RendererSubMesh(*node, r.subMesh) : r.subMesh);
                    return;
                }
                // On failure only the current pass is dropped, and ForEachMaterialPass carries on
                // with the next.
                InstancedMeshDraw mesh;
                if (!PrepareMeshNodeInstancedDraw(run.device, *node, r.subMesh, mesh))
                    return;
                if (type == kRenderCommandDrawMeshInstanced)
                {
                    SharedPropertySheet* sheet = run.state.GetBuffer().GetPropertySheet(r.sheet);
                    if (sheet == nullptr)
                        return;
                    // The batcher is built from the variants of the pass just applied, so this has
                    // to be done again for each pass. A stage without a variant hands over null
                    // parameters.
                    const GpuProgramParameters* stages[kShaderPassStageCount] = {};
                    for (int s = 0; s < kShaderPassStageCount; ++s)
                        stages[s] = variants[s] ? &variants[s]->GetParameters() : nullptr;
                    InstancingBatcher batcher;
                    batcher.Build(stages);
                    batcher.DrawInstancedFromBlock(queue, sheet->sheet, InstancedBlockDrawDesc(), &mesh, nullptr, -1);
                    return;
                }
                // Every stream of the mesh, the instanced batch's four at most aside.
                const MeshRenderNodeData& data = *static_cast<const MeshRenderNodeData*>(node->customData);
                ComputeBuffer* arguments = ComputeBuffer::FindByBufferID(r.argumentsBuffer);
                SetSheet(run, r.sheet);
                run.device.DrawBuffersIndirect(mesh.indexBuffer, mesh.range.topology, data.buffers.vertexBuffers,
                    data.strides, int(data.buffers.vertexBufferCount), arguments ? arguments->GetGPUBuffer() : nullptr,
                    r.argumentsOffset, mesh.declaration);
            });
        return true;
    }

    // The type decides how the two shared words are read. First 3 and second 10 mean 3 vertices
    // and 10 instances in a direct draw, but buffer 3 at offset 10 in an indirect one.
    struct ProceduralRecord
    {
        ComputeBuffer* indexBuffer = nullptr;
        Matrix4x4f matrix;
        int32_t material, pass, topology;
        uint32_t first, second;  // vertex or index and instance counts, or arguments buffer and offset
        int32_t sheet;
    };

    bool RunProcedural(RenderCommandRun& run, uint32_t type)
    {
        ProceduralRecord r;
        const bool indexed = type == kRenderCommandDrawProceduralIndexed ||
            type == kRenderCommandDrawProceduralIndexedIndirect;
        if (indexed)
        {
            // Only the indexed records begin with a pointer, which is why only they align the walk
            // first. The others start directly with the matrix.
            run.walk.Align(8);
            if (!run.walk.Read(r.indexBuffer))
                return false;
        }
        if (!run.walk.Read(r.matrix) || !run.walk.Read(r.material) || !run.walk.Read(r.pass) ||
            !run.walk.Read(r.topology) || !run.walk.Read(r.first) || !run.walk.Read(r.second) ||
            !run.walk.Read(r.sheet))
            return false;
        const SharedMaterialData* data = run.state.GetMaterialData(r.material);
        if (data == nullptr)
            return true;
        SetupObjectMatrix(r.matrix, 1);
        GfxBuffer* indices = r.indexBuffer ? r.indexBuffer->GetGPUBuffer() : nullptr;
        ForEachMaterialPass(run, type, *data, r.pass, 0, true, [&](int, ProgramVariant* const*) {
            SetSheet(run, r.sheet);
            // An indexed draw recorded without an index buffer falls back to the plain draw, where
            // the first number is then taken as a vertex count.
            if (type == kRenderCommandDrawProcedural ||
                (type == kRenderCommandDrawProceduralIndexed && r.indexBuffer == nullptr))
                DrawUtil::DrawProcedural(r.topology, r.first, r.second);
            else if (type == kRenderCommandDrawProceduralIndexed)
                DrawUtil::DrawProceduralIndexed(r.topology, indices, r.first, r.second, 0);
            else if (type == kRenderCommandDrawProceduralIndirect)
                DrawUtil::DrawProceduralIndirect(r.topology, r.first, r.second);
            else
                DrawUtil::DrawProceduralIndexedIndirect(r.topology, indices, r.first, r.second);
        });
        return true;
    }
}

// False covers both a type not handled here, for which the walk is left untouched, and a record
// that could not be read to its end.
bool ApplyRenderDrawCommand(uint32_t type, RenderCommandRun& run)
{
    switch (type)
    {
        case kRenderCommandDrawRenderer:
        case kRenderCommandDrawMesh:
        case kRenderCommandDrawMeshInstanced:
        case kRenderCommandDrawMeshInstancedIndirect: return RunNodeDraw(run, type);
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndexed:
        case kRenderCommandDrawProceduralIndirect:
        case kRenderCommandDrawProceduralIndexedIndirect: return RunProcedural(run, type);
        default: return false;
    }
}

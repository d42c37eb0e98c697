/*
 * Turns each particle renderer's last scheduled output into a render node, and later draws lists
 * of such nodes. The node side checks that an output was prepared for the pass, then copies it,
 * with its vertex layout and mask settings, into queue scratch memory, so that drawing reads the
 * node's copy. The draw side walks the entries twice, trails before particles, and gathers
 * neighbours that can share a draw into runs. Each run waits for the jobs that write its buffers,
 * sets world matrix, stencil and properties from its first entry, and issues its ranges together.
 * Instanced mesh particles are the exception, drawn one entry at a time.
 */
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemTrails.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Shaders/Shader.h"

// Converts the system's min/max bounds to centre and extent, moving them through worldToLocal only
// when the simulation is in world space. A missing game object, system or valid bounds gives a
// default AABB.
AABB ParticleSystemRenderer::ComputeLocalAABB() const
{
    ParticleSystem* system = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponent<ParticleSystem>() : nullptr;
    if (system == nullptr)
        return AABB();
    const ParticleSystemState& state = system->GetState();
    // Written as a negated comparison so that NaN bounds are rejected too, as well as inverted
    // ones where min is above max.
    if (!(state.boundsMin.x <= state.boundsMax.x))
        return AABB();
    const Vector3f center = (state.boundsMin + state.boundsMax) * 0.5f;
    const Vector3f extent = (state.boundsMax - state.boundsMin) * 0.5f;
    if (system->GetReadOnlyState().moveWithTransform != 1)
        return AABB(center, extent);
    // World simulation: the bounds into the renderer's local space.
    const Matrix4x4f& toLocal = state.worldToLocal;
    const Vector3f c = toLocal.MultiplyPoint3(center);
    Vector3f e(0.0f, 0.0f, 0.0f);
    // Each local extent sums the world extents weighted by the absolute values of one matrix row,
    // which gives the box that encloses the transformed one. With a 90 degree turn about z,
    // extents (1, 2, 3) become (2, 1, 3); without the absolute values, negative terms would shrink
    // the box.
    for (int r = 0; r < 3; ++r)
        e[r] = std::fabs(toLocal.Get(r, 0)) * extent.x + std::fabs(toLocal.Get(r, 1)) * extent.y +
            std::fabs(toLocal.Get(r, 2)) * extent.z;
    return AABB(c, e);
}

int32_t ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue)
{
    return AddParticleRenderNode(queue, false, false);
}

void ParticleSystemRenderer::AddRenderNodes(void* jobRecord, int32_t)
{
    AddParticleRenderNodes(jobRecord, false);
}

void ParticleSystemRenderer::AddRenderNodesFromJob(void* jobRecord)
{
    AddParticleRenderNodes(jobRecord, true);
}

// Walks the record from its stored position and advances that position in place, so whoever
// continues with the record starts where this loop stopped. A null renderer or one of another type
// ends the run without being consumed, while a removed entry is stepped over.
void ParticleSystemRenderer::AddParticleRenderNodes(void* jobRecord, bool onJob)
{
    RenderNodeJobRecord& record = *static_cast<RenderNodeJobRecord*>(jobRecord);
    RenderNodeQueue& queue = *record.queue;
    const LODDataRecord* lodData = GetPrepareLodData(*record.context);
    const bool sampleProbes = (GetPrepareFlags(*record.context) & kPrepareSampleLightProbes) != 0;
    for (; record.position < record.end; ++record.position)
    {
        const SceneNode& entry = GetJobRecordEntry(record, record.position);
        BaseRenderer* base = entry.renderer;
        if (base == nullptr || base->GetRendererType() != kRendererParticleSystem)
            break;
        if (entry.removed)
            continue;
        // Must be tested before AddParticleRenderNode, which clears the prepared flag: a renderer
        // handed to the main thread still needs that flag set to get its node there.
        if (onJob && !AreMaterialsReady(*base))
        {
            DeferJobRecordEntries(record, record.position);
            break;
        }
        // The fade is passed through the queue: AddParticleRenderNode reads it back when it fills
        // the node's transform, so it has to be set before each call.
        queue.SetPreparingLodFade(ComputeNodeLodFade(entry, lodData));
        static_cast<ParticleSystemRenderer*>(base)->AddParticleRenderNode(queue, onJob, sampleProbes);
    }
    // Clears the fade, so nodes added to this queue later don't pick up the last particle
    // renderer's value.
    queue.SetPreparingLodFade(0);
}

// Adds one node and returns its index in the queue, or -1 when nothing was prepared or there is
// nothing to draw. The early returns come before queue.Add, so a refused renderer leaves no
// half-filled node behind.
int32_t ParticleSystemRenderer::AddParticleRenderNode(RenderNodeQueue& queue, bool onJob, bool sampleProbes)
{
    // The output is this pass's only when the prepare callbacks scheduled it (node preparation, or
    // PrepareSingleRenderer); an older one may name buffers of another frame.
    const bool prepared = m_OutputPrepared;
    // Cleared before any return, so one preparation yields at most one node; a second call without
    // new scheduling returns -1.
    m_OutputPrepared = false;
    if (!prepared)
        return -1;
    // Render mode "none" suppresses only the particles. A renderer in that mode still gets a node
    // when its trails have vertices.
    const bool particles = m_Output.particleCount > 0 && m_Settings.renderMode != kParticleRenderNone;
    if (!particles && m_Output.trailVertexCount == 0)
        return -1;
    RenderNode& node = queue.Add();
    FillRenderNodeTransform(*this, queue.GetPreparingLodFade(), node);
    FillRenderNodeSlotGeometry(*this, queue, node);
    // Probes only for a pass that samples them.
    if (sampleProbes)
        FillRendererRenderNodeProbes(queue, node);
    else
        ClearRenderNodeProbes(node);
    FillPerMaterialProperties(queue, node);
    if (onJob)
    {
        // The job path brings its own array from queue scratch, one element per material, and uses
        // the variant that expects materials to be ready, which AddParticleRenderNodes has
        // checked. With no materials the array is null.
        const int32_t count = GetMaterialCount();
        RenderNodeMaterial* scratch = count > 0
            ? static_cast<RenderNodeMaterial*>(queue.AllocateScratch(sizeof(RenderNodeMaterial) * size_t(count)))
            : nullptr;
        FillRenderNodeMaterialsIfReady(*this, scratch, node);
    }
    else
        FillRenderNodeMaterials(*this, queue, node);
    FillRenderNode(*this, node, queue.AllocateScratch(sizeof(ParticleRenderNodeData)));
    return int32_t(queue.size() - 1);
}

// When the base preparation fails, the particle count is zeroed so that a count left from an
// earlier pass is not taken as something to draw.
bool ParticleSystemRenderer::PrepareSingleRenderer()
{
    if (Super::PrepareSingleRenderer())
        return true;
    m_Output.particleCount = 0;
    return false;
}

// The copy argument must point to at least sizeof(ParticleRenderNodeData) bytes that live as long
// as the node, because customData keeps pointing there. It is filled by plain assignment.
void ParticleSystemRenderer::FillRenderNode(const ParticleSystemRenderer& renderer, RenderNode& node, void* copy)
{
    ParticleRenderNodeData* data = static_cast<ParticleRenderNodeData*>(copy);
    data->output = renderer.m_Output;
    data->layout = renderer.m_VertexLayout;
    // The copied output still carries the renderer's own layout pointer. It is redirected to the
    // layout stored beside it, so a later change to the renderer's layout doesn't reach this node.
    data->output.vertexLayout = &data->layout;
    data->renderMode = renderer.m_Settings.renderMode;
    data->maskInteraction = renderer.m_MaskInteraction;
    data->maskInteractionEnabled = renderer.m_MaskInteractionEnabled;
    node.customData = data;
    // No cleanup is needed: the data sits in memory the caller supplied, which
    // AddParticleRenderNode takes from the queue's scratch.
    node.cleanup = nullptr;
    node.renderer = &renderer;
    node.instanceID = renderer.GetInstanceID();
    node.material = renderer.GetMaterialCount() > 0 ? renderer.GetMaterial(0) : 0;
    node.batchWordA = int32_t(ParticleRenderBatchKey(renderer.m_Settings, renderer.m_Output));
    // Mesh particles batch apart by their index size and by whether instancing was asked for.
    int32_t kind = 1;
    // Quads keep the value 1, which narrow-index meshes use as well; ShareDraw still separates the
    // two when a batch is drawn. Asking for instancing moves a mesh renderer to 12 or 13 even if
    // its output ended up not instanced.
    if (renderer.m_Settings.renderMode == kParticleRenderMesh)
    {
        const bool wide = renderer.m_Output.meshIndexFormat == 1;
        kind = wide ? 0 : 1;
        if (renderer.m_Settings.enableGPUInstancing)
            kind = wide ? 12 : 13;
    }
    node.batchWordB = kind;
    node.drawCallback = &DrawParticleRenderNode;
    node.customCallback = &DrawParticleRenderNodeBatch;
    node.sortingFudge = renderer.m_Settings.sortingFudge;
    // Vertices are in world space.
    node.worldMatrix = Matrix4x4f::identity;
    node.transformType = 0;
}

GfxStencilState ParticleMaskStencilState(int32_t maskInteraction)
{
    GfxStencilState state{};
    state.readMask = 0xFF;
    state.writeMask = 0xFF;
    if (maskInteraction == 1 || maskInteraction == 2)
    {
        const uint8_t comparison = maskInteraction == 1 ? 4 : 5;
        state.stencilEnable = 1;
        // A write mask of 0 makes the particles test the stencil without changing it, so the mask
        // stays intact for whatever is drawn after them.
        state.writeMask = 0;
        state.stencilFuncFront = state.stencilFuncBack = comparison;
    }
    return state;
}

// Packs the attributes without gaps in a single stream. Without lighting, colour is at byte 12 and
// the texture coordinate at 16, ending at 24; with lighting, normal is at 12, tangent at 24,
// colour at 40 and texture coordinate at 44, ending at 52. The trail strides used by DrawTrailRun
// have to agree with these offsets.
VertexChannelsInfo ParticleTrailVertexLayout(bool lighting)
{
    VertexChannelsInfo layout{};
    uint8_t offset = 0;
    layout.channels[kVertexPosition] = ChannelInfo{0, offset, kVertexFormatFloat32, 3};
    offset += 12;
    if (lighting)
    {
        layout.channels[kVertexNormal] = ChannelInfo{0, offset, kVertexFormatFloat32, 3};
        layout.channels[kVertexTangent] = ChannelInfo{0, uint8_t(offset + 12), kVertexFormatFloat32, 4};
        offset += 28;
    }
    layout.channels[kVertexColor] = ChannelInfo{0, offset, kVertexFormatUNorm8, 4};
    layout.channels[kVertexTexCoord0] = ChannelInfo{0, uint8_t(offset + 4), kVertexFormatFloat32, 2};
    return layout;
}

namespace
{
    // The renderer's own properties, before any of its draws: the mask switch, then the property
    // block a script gave the renderer (for the node's material slot).
    void ApplyParticleRendererProperties(const RenderNode& node, const ParticleRenderNodeData& data, int32_t subMesh)
    {
        static FastPropertyName maskEnabledName("_MaskInteractionEnabled");
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetFloat(maskEnabledName.index, data.maskInteractionEnabled);
        GfxDevice& device = GetGfxDevice();
        // The sheet is a local in temporary memory, so the device is given a copy; the property
        // block below is owned elsewhere and is passed as shared. A negative sub-mesh looks up the
        // block of slot 0.
        device.SetShaderPropertiesCopied(sheet);
        if (const ShaderPropertySheet* block = GetRenderNodePropertyBlock(node, uint32_t(std::max(subMesh, 0))))
            device.SetShaderPropertiesShared(*block);
    }

    // The texture-sheet sprites' texture as "_MainTex" for the node's draws.
    void BindParticleSpriteTexture(const ParticleRenderOutput& out)
    {
        // Without a sprite texture nothing is set, and "_MainTex" stays as it was before this
        // call.
        if (out.spriteTexture == 0)
            return;
        static FastPropertyName mainTexName("_MainTex");
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetTextureWithId(mainTexName.index, uint32_t(out.spriteTexture), 2);
        GetGfxDevice().SetShaderPropertiesCopied(sheet);
    }

    // Each listed mesh drawn instanced from its contiguous run of records in the instance buffer.
    void DrawInstancedMeshParticles(const ParticleRenderOutput& out)
    {
        if (out.instanceBuffer == nullptr || out.particleCount == 0)
            return;
        static FastPropertyName uvShiftName("ludex_ParticleUVShiftData");
        static FastPropertyName meshColorsName("ludex_ParticleUseMeshColors");
        static FastPropertyName instanceDataName("ludex_ParticleInstanceData");
        static FastPropertyName baseInstanceName("ludex_BaseInstanceID");
        GfxDevice& device = GetGfxDevice();
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetVector(uvShiftName.index, Vector4f(out.uvShift[0], out.uvShift[1], out.uvShift[2], out.uvShift[3]));
        sheet.SetFloat(meshColorsName.index, out.meshHasColors ? 1.0f : 0.0f);
        sheet.SetBuffer(instanceDataName.index, out.instanceBuffer->GetDesc().bufferID, 0);
        // Index of the current mesh's first record in the instance buffer. With 100, 0 and 50
        // particles, the first mesh starts at 0, the second is skipped and the third starts at
        // 100.
        uint32_t base = 0;
        for (int32_t m = 0; m < out.meshCount && m < 4; ++m)
        {
            const ParticleInstancedMesh& mesh = out.instancedMeshes[m];
            if (mesh.particleCount == 0)
                continue;
            // A mesh that cannot be drawn still owns its run of records.
            if (mesh.streamCount > 0 && mesh.indexBuffer != nullptr && mesh.indexCount > 0)
            {
                // The base travels as a float, and the added half keeps it clear of the integer
                // boundary: 100 is sent as 100.5, which truncates back to 100. The sheet is
                // reused, so it must be handed to the device again for each mesh.
                sheet.SetFloat(baseInstanceName.index, float(base) + 0.5f);
                device.SetShaderPropertiesCopied(sheet);
                DrawBuffersRange range{};
                range.topology = mesh.topology;
                range.firstIndexByte = mesh.firstIndexByte;
                range.indexCount = mesh.indexCount;
                range.vertexCount = mesh.vertexCount;
                range.instanceCount = mesh.particleCount;
                range.firstInstance = base;
                device.DrawBuffers(mesh.indexBuffer, mesh.vertexBuffers, mesh.strides, mesh.streamCount, &range, 1,
                    mesh.declaration);
            }
            // Advances even when the mesh was not drawn; otherwise the meshes after it would read
            // its records as their own.
            base += mesh.particleCount;
        }
    }
}

namespace
{
    const ParticleRenderNodeData* NodeData(const RenderNode* nodes, const BatchRenderEntry& entry)
    {
        return static_cast<const ParticleRenderNodeData*>(nodes[entry.nodeIndex].customData);
    }

    // Instanced meshes need only the instance buffer here, as their mesh buffers are checked one
    // by one when drawn. Other particles need both buffers and a non-zero stride, by which
    // DrawParticleRun divides.
    bool DrawsParticles(const ParticleRenderNodeData& data)
    {
        const ParticleRenderOutput& out = data.output;
        if (out.particleCount == 0 || data.renderMode == kParticleRenderNone)
            return false;
        if (data.renderMode == kParticleRenderMesh && out.instanced)
            return out.instanceBuffer != nullptr;
        return out.vertexBuffer != nullptr && out.indexBuffer != nullptr && out.vertexStride != 0;
    }

    // Entries drawn in one call share the renderer properties set before it and, for particles, the
    // geometry they are drawn from; trails share their buffer and vertex format.
    bool ShareDraw(const RenderNode* nodes, const BatchRenderEntry& a, const BatchRenderEntry& b, bool trails)
    {
        const ParticleRenderNodeData& x = *NodeData(nodes, a);
        const ParticleRenderNodeData& y = *NodeData(nodes, b);
        // Property blocks are compared by address, so two blocks with equal contents still split
        // the run. This matters because BeginParticleDraw applies the first entry's mask and block
        // to the whole run.
        if (x.maskInteraction != y.maskInteraction || x.maskInteractionEnabled != y.maskInteractionEnabled ||
            GetRenderNodePropertyBlock(nodes[a.nodeIndex], a.subMeshIndex) !=
                GetRenderNodePropertyBlock(nodes[b.nodeIndex], b.subMeshIndex))
            return false;
        const ParticleRenderOutput& p = x.output;
        const ParticleRenderOutput& q = y.output;
        // The trail layout follows from the lighting flag alone, so buffer and flag are enough to
        // compare.
        if (trails)
            return p.trailVertexBuffer == q.trailVertexBuffer && p.trailHasLightingData == q.trailHasLightingData;
        const bool mesh = x.renderMode == kParticleRenderMesh;
        // An instanced entry never joins another, because DrawParticleRun draws just the first
        // entry of an instanced run.
        if (mesh != (y.renderMode == kParticleRenderMesh) || (mesh && (p.instanced || q.instanced)))
            return false;
        return p.vertexBuffer == q.vertexBuffer && p.indexBuffer == q.indexBuffer && p.vertexStride == q.vertexStride &&
            p.spriteTexture == q.spriteTexture && p.meshIndexFormat == q.meshIndexFormat &&
            std::memcmp(&x.layout, &y.layout, sizeof(x.layout)) == 0;
    }

    // Waits for the job of every entry (trail or geometry) before the shared buffer is drawn from.
    void SyncRunJobs(const RenderNode* nodes, const BatchRenderEntry* run, size_t count, bool trails)
    {
        GfxDevice& device = GetGfxDevice();
        // Remembers the last handle waited for, which skips only neighbouring repeats: handles 7,
        // 7, 9, 7 wait for 7, 9 and 7. The i > 0 test makes sure the first entry is synced
        // whatever its handle is.
        int32_t synced = -1;
        for (size_t i = 0; i < count; ++i)
        {
            const ParticleRenderOutput& out = NodeData(nodes, run[i])->output;
            int32_t handle = trails ? out.trailJobHandle : out.geometryJobHandle;
            if (i > 0 && handle == synced)
                continue;
            synced = handle;
            device.SyncAsyncJob(handle);
        }
    }

    // What every draw of the list does first: vertices are in world space, the mask interaction's
    // stencil state, then the first node's properties.
    void BeginParticleDraw(const RenderNode* nodes, const BatchRenderEntry& first)
    {
        const ParticleRenderNodeData& data = *NodeData(nodes, first);
        GfxDevice& device = GetGfxDevice();
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        // Other mask values set no stencil state here, leaving the one already on the device in
        // force.
        if (data.maskInteraction == 1 || data.maskInteraction == 2)
            device.SetStencilState(device.CreateStencilState(ParticleMaskStencilState(data.maskInteraction)), 1);
        ApplyParticleRendererProperties(nodes[first.nodeIndex], data, int32_t(first.subMeshIndex));
    }

    // One strip range per trail entry, drawn without indices from their trail buffer once their
    // trail jobs have written it.
    void DrawTrailRun(const RenderNode* nodes, const BatchRenderEntry* run, size_t count)
    {
        const ParticleRenderOutput& first = NodeData(nodes, run[0])->output;
        const uint32_t stride = first.trailHasLightingData ? kParticleTrailLightingStride : kParticleTrailStride;
        dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
        for (size_t i = 0; i < count; ++i)
        {
            const ParticleRenderOutput& out = NodeData(nodes, run[i])->output;
            DrawBuffersRange range{};
            range.topology = 1;
            // Draws address whole vertices, so the byte offset is rounded up to the next multiple
            // of the stride. With a stride of 24, offset 100 gives vertex 5, at byte 120. The
            // trail writer must start at that same vertex.
            range.firstVertex = (out.trailVertexOffset + stride - 1) / stride;
            range.vertexCount = out.trailVertexCount;
            ranges.push_back(range);
        }
        BeginParticleDraw(nodes, run[0]);
        SyncRunJobs(nodes, run, count, true);
        GfxDevice& device = GetGfxDevice();
        VertexDeclaration* declaration = device.GetVertexDeclaration(
            ParticleTrailVertexLayout(first.trailHasLightingData));
        GfxBuffer* vertexBuffer = first.trailVertexBuffer;
        device.DrawBuffers(nullptr, &vertexBuffer, &stride, 1, ranges.data(), int(ranges.size()), declaration);
    }

    // The quads of each entry in pieces of at most kParticleMaxQuadsPerDraw, or each mesh entry's
    // written vertices and indices, in one call from the first entry's buffers.
    void DrawParticleRun(const RenderNode* nodes, const BatchRenderEntry* run, size_t count)
    {
        const ParticleRenderNodeData& firstData = *NodeData(nodes, run[0]);
        const ParticleRenderOutput& first = firstData.output;
        GfxDevice& device = GetGfxDevice();
        // The geometry must be written before the buffers are used.
        SyncRunJobs(nodes, run, count, false);
        BeginParticleDraw(nodes, run[0]);
        BindParticleSpriteTexture(first);
        // Instanced particles take their geometry from the listed meshes and their data from the
        // instance buffer, so the range building below doesn't apply to them.
        if (firstData.renderMode == kParticleRenderMesh && first.instanced)
        {
            DrawInstancedMeshParticles(first);
            return;
        }
        dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
        for (size_t i = 0; i < count; ++i)
        {
            const ParticleRenderNodeData& data = *NodeData(nodes, run[i]);
            const ParticleRenderOutput& out = data.output;
            const uint32_t stride = out.vertexStride;
            uint32_t o = uint32_t(out.vertexOffset);
            if (data.renderMode == kParticleRenderMesh)
            {
                // A mesh entry with no indices adds no range but doesn't stop the rest of the run.
                if (out.meshIndexCount == 0)
                    continue;
                DrawBuffersRange range{};
                range.firstIndexByte = uint32_t(out.indexOffset);
                range.indexCount = out.meshIndexCount;
                range.baseVertex = (o + stride - 1) / stride;
                range.vertexCount = out.meshVertexCount;
                ranges.push_back(range);
                continue;
            }
            // Splits a large system into several ranges. With a cap of 1000, 2500 particles would
            // give pieces of 1000, 1000 and 500 quads, with 6000, 6000 and 3000 indices.
            for (uint32_t n = out.particleCount; n > 0;)
            {
                const uint32_t quads = std::min(n, kParticleMaxQuadsPerDraw);
                DrawBuffersRange range{};
                // Every piece starts at the same index byte and moves only its base vertex, so the
                // quad indices are reused and need to cover no more than kParticleMaxQuadsPerDraw
                // quads.
                range.firstIndexByte = uint32_t(out.indexOffset);
                range.indexCount = 6 * quads;
                range.baseVertex = (o + stride - 1) / stride;
                range.vertexCount = 4 * quads;
                ranges.push_back(range);
                // Advances by a whole number of strides, so the rounding above gives each piece a
                // base vertex exactly 4 * quads past the previous one.
                o += 4 * quads * stride;
                n -= quads;
            }
        }
        // Happens when each entry of the run is a mesh entry without indices.
        if (ranges.empty())
            return;
        VertexDeclaration* declaration = device.GetVertexDeclaration(firstData.layout);
        GfxBuffer* vertexBuffer = first.vertexBuffer;
        const uint32_t stride = first.vertexStride;
        device.DrawBuffers(first.indexBuffer, &vertexBuffer, &stride, 1, ranges.data(), int(ranges.size()),
            declaration);
    }

    // Draws the drawable entries of one kind in runs of entries that can share a draw.
    void DrawParticleEntries(const RenderNode* nodes, const BatchRenderEntry* entries, int32_t count, bool trails)
    {
        dynamic_array<BatchRenderEntry> run(kMemTempAlloc);
        auto flush = [&]() {
            if (run.empty())
                return;
            if (trails)
                DrawTrailRun(nodes, run.data(), run.size());
            else
                DrawParticleRun(nodes, run.data(), run.size());
            run.clear();
        };
        for (int32_t i = 0; i < count; ++i)
        {
            const BatchRenderEntry& entry = entries[i];
            const ParticleRenderNodeData* data = NodeData(nodes, entry);
            // Nodes without particle data are skipped, and each pass takes only its own kind:
            // sub-mesh 1 for trails, any other value for particles.
            if (data == nullptr || (entry.subMeshIndex == 1) != trails)
                continue;
            const bool drawn = trails
                ? data->output.trailVertexCount > 0 && data->output.trailVertexBuffer != nullptr
                : DrawsParticles(*data);
            if (!drawn)
                continue;
            // Comparing with the first entry is enough, since its state and buffers serve the
            // whole run. Entries skipped above don't break a run, and list order is kept within
            // each kind.
            if (!run.empty() && !ShareDraw(nodes, run[0], entry, trails))
                flush();
            run.push_back(entry);
        }
        // Draws the last run, which no following entry would flush.
        flush();
    }
}

void DrawParticleRenderNodes(const RenderNode* nodes, const BatchRenderEntry* entries, int32_t count)
{
    if (nodes == nullptr || entries == nullptr || count <= 0)
        return;
    // Trails (sub-mesh 1) first, then the particles.
    DrawParticleEntries(nodes, entries, count, true);
    DrawParticleEntries(nodes, entries, count, false);
}

void DrawParticleRenderNodeBatch(const RenderNode* nodes, const BatchRenderData& batch, int32_t)
{
    DrawParticleRenderNodes(nodes, batch.entries, batch.count);
}

void DrawParticleRenderNode(const RenderNode* nodes, uint32_t nodeIndex, int32_t, int32_t subMesh)
{
    // A negative sub-mesh becomes 0 and so selects the particles; trails are drawn only when 1 is
    // passed.
    const BatchRenderEntry entry{nodeIndex, uint32_t(std::max(subMesh, 0)), {0, 0}};
    DrawParticleRenderNodes(nodes, &entry, 1);
}

/*
 * Keeps groups of instanced mesh batches and carries them from creation through culling to
 * drawing. Each batch is a pooled renderer whose property sheet holds its instance matrices, and a
 * group's slot in the registry doubles as the index of its context in a culling output.
 * CullBatchRendererGroups lets the groups' callbacks fill visible index lists. Node preparation or
 * AttachBatchRendererCullingOutput then points render nodes at those lists, and the draw callbacks
 * read them. Outputs, mesh data and sheets are reference counted, because nodes may still be drawn
 * after a batch has changed or gone. The start-up hook must run before batches are added, since it
 * creates the pool.
 */
#include "Runtime/Camera/BatchRendererGroup.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardInstancing.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Slots are appended and later set to null, never erased, so a group's index stays valid for
    // as long as the group lives. Whoever walks the list must expect null entries.
    dynamic_array<BatchRendererGroup*>& BatchGroupRegistry()
    {
        static dynamic_array<BatchRendererGroup*> groups(kMemRenderer);
        return groups;
    }

    // Null until StartBatchRendererGroups runs; AddBatch fails while it is null.
    MemoryPool* s_RendererPool = nullptr;
    // Batch renderers handed out by the pool and not yet returned.
    int32_t s_LiveBatchRenderers = 0;
    // One invoker serves all groups, and it is used just for those without a native callback.
    BatchRendererGroup::ManagedCullingInvoker s_BatchManagedInvoker = nullptr;
    // The key under which AddBatch stores a batch's matrices and the draw code finds them again.
    FastPropertyName s_ObjectToWorldArray("ludex_ObjectToWorldArray");
    FastPropertyName s_PreviousMatrixArray("ludex_PreviousMatrixArray");

    // What a batch's render node draws from; one block with its sub-mesh ranges and, for nodes
    // prepared on jobs, its materials array after it.
    struct BatchNodeData
    {
        // The block holds its own reference on the mesh data and on the sheet; CleanupBatchNode
        // drops both.
        SharedMeshData* mesh;
        SharedMeshData* secondMesh;
        MeshDrawBuffers buffers;
        // Parallel to the vertex buffers; 0 where a buffer slot is empty.
        uint32_t strides[MeshDrawBuffers::kMaxVertexBuffers];
        VertexDeclaration* declaration;
        SharedPropertySheet* sheet;
        // Into the culling context; a count of -1 means the callback left the batch unculled.
        const int32_t* visibleIndices;
        int32_t visibleCount;
        // Group and batch index are kept so that AttachBatchRendererCullingOutput can look the
        // batch up again in another cull's output.
        int32_t groupIndex;
        int32_t batchIndex;
        int32_t subMesh;
        uint32_t subMeshCount;
        // Two ranges per sub-mesh, stored side by side: sub-mesh 2 has entries 4 and 5.
        MeshDrawRange* ranges;
        // Set when the node's materials live here (and are released with the block).
        RenderNodeMaterial* ownMaterials;
        // The channels of the mesh's buffers.
        VertexChannelsInfo channels;
    };

    // Returns a pointer into the sheet's own storage, so it holds only while the sheet lives and
    // its array is not set again. A batch made with 0 instances has no such entry and gives null
    // with count 0.
    const Matrix4x4f* FindBatchInstanceMatrices(const ShaderPropertySheet& sheet, int32_t& count)
    {
        count = 0;
        const int entry = sheet.Find(kShaderPropMatrix, s_ObjectToWorldArray.index);
        if (entry < 0)
            return nullptr;
        const int32_t word = sheet.GetOffsetWord(entry);
        count = ShaderPropertySheet::ElementCountOf(word);
        return static_cast<const Matrix4x4f*>(sheet.GetValueData(word));
    }

    // The source points into the node's block rather than copying it, so the block must outlive
    // the draw.
    MeshDrawSource BatchDrawSource(const BatchNodeData& data)
    {
        return MeshDrawSource{&data.buffers, data.strides, data.declaration, data.ranges, data.subMeshCount,
            &data.channels};
    }

    // The instance that slot i of the node's visible list draws; -1 when it names no instance.
    int32_t BatchVisibleInstance(const BatchNodeData& data, int32_t i, int32_t instanceCount)
    {
        // Without a cull result, slot i is simply instance i. Otherwise the index comes from the
        // callback and is range-checked before it can select a matrix: with 8 instances, the list
        // {4, 9, 0} yields 4, -1, 0.
        const int32_t instance = data.visibleCount < 0 ? i : data.visibleIndices[i];
        return instance >= 0 && instance < instanceCount ? instance : -1;
    }

    // The path without instancing: one draw call per visible instance. Mesh buffers and shader
    // properties are set up once before the loop, because the instances differ only in their world
    // matrix.
    void DrawBatchNode(const RenderNode* nodes, uint32_t nodeIndex, int32_t channels, int32_t)
    {
        const RenderNode& node = nodes[nodeIndex];
        const BatchNodeData* data = static_cast<const BatchNodeData*>(node.customData);
        if (data == nullptr || data->sheet == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        InstancedMeshDraw draw;
        if (!SetupMeshDraw(BatchDrawSource(*data), device, uint32_t(channels), draw, data->subMesh))
            return;
        const ShaderPropertySheet& sheet = data->sheet->sheet;
        device.SetShaderPropertiesShared(sheet);
        int32_t matrixCount = 0;
        const Matrix4x4f* matrices = FindBatchInstanceMatrices(sheet, matrixCount);
        // An unculled batch walks all its matrices, a culled one just its visible list.
        const int32_t slots = data->visibleCount < 0 ? matrixCount : data->visibleCount;
        for (int32_t i = 0; i < slots; ++i)
        {
            const int32_t instance = BatchVisibleInstance(*data, i, matrixCount);
            if (instance < 0)
                continue;
            device.SetWorldMatrixAndType(matrices[instance], uint32_t(node.transformType));
            device.DrawBuffers(draw.indexBuffer, draw.vertexBuffers, draw.strides, draw.streamCount, &draw.range, 1,
                draw.declaration);
        }
    }

    // Draws each node of the batch with one batcher call that takes the matrices from the node's
    // sheet and a list of instance indices.
    void DrawBatchNodesInstanced(InstancingBatcher& batcher, RenderNodeQueue& queue, const RenderNode* nodes,
        const BatchRenderData& batch, int32_t channels)
    {
        InstancedBlockDrawDesc desc;
        // Taken from the first entry and applied to the whole batch, so the entries must agree on
        // this bit.
        desc.oddNegativeScale = (nodes[batch.entries[0].nodeIndex].transformType & 4) != 0;
        GfxDevice& device = GetGfxDevice();
        // The probe lighting the loop set for the node drawn now: the draw batcher hands batch nodes
        // over one at a time, after their per-object values.
        const uint32_t builtins = batcher.GetBuiltinMask();
        // Held in a local for the whole function, because the descriptor stores the address of its
        // occlusion value and is used by the draws in the loop below.
        const ForwardInstanceValues lighting = CurrentForwardInstanceValues(device.GetBuiltinParamValues());
        if ((builtins & kInstancedSHBits) != 0)
        {
            desc.coefficientsA = lighting.sh;
            desc.coefficientsB = lighting.sh + 3;
        }
        if ((builtins & kInstancedOcclusionBit) != 0)
            desc.occlusion = &lighting.occlusion;
        // Declared outside the loop for the same reason: the descriptor keeps its address, while
        // the value is rewritten for each node.
        Vector4f lodFade(0.0f, 0.0f, 0.0f, 0.0f);
        dynamic_array<uint32_t> instances(kMemTempAlloc);
        for (int32_t e = 0; e < batch.count; ++e)
        {
            const RenderNode& node = nodes[batch.entries[e].nodeIndex];
            const BatchNodeData* data = static_cast<const BatchNodeData*>(node.customData);
            // A visible count of 0 can occur here even though preparation skips such batches,
            // since attaching another cull's output rewrites the counts of existing nodes.
            if (data == nullptr || data->sheet == nullptr || data->visibleCount == 0)
                continue;
            if ((builtins & kInstancedLODFadeBit) != 0)
            {
                // Every instance of a batch fades with its node.
                float fade[2] = {0.0f, 0.0f};
                InstancingLODFadeValue(node.lodFade, node.lodFadeMode, fade);
                lodFade = Vector4f(fade[0], fade[1], 0.0f, 0.0f);
                desc.lodFade = &lodFade;
            }
            InstancedMeshDraw mesh;
            if (!SetupMeshDraw(BatchDrawSource(*data), device, uint32_t(channels), mesh, data->subMesh))
                continue;
            int32_t matrixCount = 0;
            // Just the count is wanted here, to check the indices; the matrices reach the batcher
            // through the sheet.
            FindBatchInstanceMatrices(data->sheet->sheet, matrixCount);
            // Indices the callback wrote past the batch's instances are left out.
            instances.clear();
            const int32_t slots = data->visibleCount < 0 ? matrixCount : data->visibleCount;
            for (int32_t i = 0; i < slots; ++i)
                if (const int32_t instance = BatchVisibleInstance(*data, i, matrixCount); instance >= 0)
                    instances.push_back(uint32_t(instance));
            if (!instances.empty())
                batcher.DrawInstancedFromBlock(queue, data->sheet->sheet, desc, &mesh, instances.data(),
                    int32_t(instances.size()));
        }
    }

    // Takes the instanced path when the batch brings a batcher and a queue and is not marked as
    // not instanced. Otherwise it falls back to DrawBatchNode for each entry.
    void DrawBatchNodes(const RenderNode* nodes, const BatchRenderData& batch, int32_t channels)
    {
        if (batch.count <= 0)
            return;
        InstancingBatcher* batcher = static_cast<InstancingBatcher*>(batch.instancingBuilder);
        if (batcher != nullptr && !batch.notInstanced && batch.nodeData != nullptr)
        {
            // The batch carries its queue as an untyped const pointer; the instanced draw needs it
            // writable.
            RenderNodeQueue& queue = *const_cast<RenderNodeQueue*>(static_cast<const RenderNodeQueue*>(batch.nodeData));
            DrawBatchNodesInstanced(*batcher, queue, nodes, batch, channels);
            return;
        }
        for (int32_t e = 0; e < batch.count; ++e)
            DrawBatchNode(nodes, batch.entries[e].nodeIndex, channels, int32_t(batch.entries[e].subMeshIndex));
    }

    // Drops the references MakeBatchNodeData took and frees the block. The node's geometry
    // reference is a separate one and is not touched here.
    void CleanupBatchNode(RenderNode& node)
    {
        BatchNodeData* data = static_cast<BatchNodeData*>(node.customData);
        if (data == nullptr)
            return;
        if (data->mesh != nullptr)
            data->mesh->Release();
        if (data->secondMesh != nullptr)
            data->secondMesh->Release();
        if (data->sheet != nullptr)
            data->sheet->Release();
        // Only materials filled on a job live in this block. Those filled on the main thread sit
        // in an array this function does not own, so they are left alone.
        if (data->ownMaterials != nullptr && node.materials == data->ownMaterials)
        {
            for (int32_t i = 0; i < node.materialCount; ++i)
                if (SharedMaterialData* material = node.materials[i].sharedMaterialData)
                    material->Release();
            // Cleared before the block goes, as the array lies inside it and the node would
            // otherwise keep a dangling pointer.
            node.materials = nullptr;
            node.materialCount = 0;
        }
        // One free covers the header, the draw ranges and the materials array.
        LUDEX_FREE(kMemTempJobAlloc, data);
        node.customData = nullptr;
    }

    // Gives the release function the untyped signature that the queue's cleanup calls and the type
    // callbacks expect.
    void ReleaseBatchOutputCall(void* output)
    {
        ReleaseBatchRendererCullingOutput(static_cast<BatchRendererCullingOutput*>(output));
    }

    // The batch's visible count and indices in the cull's context; -1 without one.
    void FindBatchVisibility(const BatchRendererCullingOutput* output, int32_t group, int32_t batch,
        const int32_t*& indices, int32_t& count)
    {
        // The defaults stand on every early return, so a batch the output does not know, such as
        // one added after the cull, is drawn with all its instances rather than dropped.
        indices = nullptr;
        count = -1;
        if (output == nullptr || group < 0 || group >= output->contextCount)
            return;
        const BatchCullingContext& context = output->contexts[group];
        if (context.batchVisibility == nullptr || batch < 0 || batch >= context.batchCount)
            return;
        const BatchVisibility& visibility = context.batchVisibility[batch];
        // All batches of a group share one index array; the offset is where this batch's part
        // begins.
        indices = context.visibleIndices + visibility.offset;
        // The cap keeps reads inside the batch's own part. With offset 100 and 50 instances, a
        // written count of 60 becomes 50 and entries 100 to 149 are read. The initial -1 passes
        // through unchanged and still means unculled.
        count = std::min(visibility.visibleCount, visibility.instanceCount);
    }

    // Handing a batch to the main thread is decided before anything is allocated or added, so the
    // main thread can start over from the beginning.
    enum BatchPrepareOutcome
    {
        kBatchSkipped,
        kBatchWritten,
        kBatchToMainThread,
    };

    // Builds the node's block in one allocation: the header, then two draw ranges per sub-mesh,
    // then the materials when the node owns them. With 3 sub-meshes and 2 materials, 6 ranges and
    // 2 material slots follow the header.
    BatchNodeData* MakeBatchNodeData(Mesh& mesh, const MeshDrawBuffers& buffers, const InstancedMeshRenderer& renderer,
        bool ownMaterials)
    {
        const uint32_t subMeshes = mesh.GetSubMeshCount();
        const size_t materials = ownMaterials ? size_t(std::max(renderer.GetMaterialCount(), 0)) : 0;
        const size_t bytes = sizeof(BatchNodeData) + sizeof(MeshDrawRange) * subMeshes * 2 +
            sizeof(RenderNodeMaterial) * materials;
        // The empty parentheses zero the members first, so pointers that are not set below stay
        // null and cleanup skips them.
        BatchNodeData* data = new (LUDEX_MALLOC(kMemTempJobAlloc, bytes)) BatchNodeData();
        MeshDrawRange* ranges = reinterpret_cast<MeshDrawRange*>(data + 1);
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            new (&ranges[s * 2]) MeshDrawRange(mesh.GetSubMeshDrawRange(s, false));
            new (&ranges[s * 2 + 1]) MeshDrawRange(mesh.GetSubMeshDrawRange(s, true));
        }
        data->ranges = ranges;
        data->subMeshCount = subMeshes;
        // Stays null for a renderer without materials, which tells cleanup that the node owns
        // none.
        data->ownMaterials = materials > 0 ? reinterpret_cast<RenderNodeMaterial*>(ranges + subMeshes * 2) : nullptr;
        data->mesh = mesh.AcquireSharedMeshData();
        data->buffers = buffers;
        for (uint32_t i = 0; i < buffers.vertexBufferCount; ++i)
            data->strides[i] = buffers.vertexBuffers[i] != nullptr ? buffers.vertexBuffers[i]->GetDesc().stride : 0;
        data->declaration = mesh.GetMeshBuffers().vertexLayout;
        data->channels = mesh.GetBufferChannels();
        data->sheet = renderer.GetPropertySheet();
        // This extra reference is what SetInstanceMatrices looks for: while a node holds the
        // sheet, new matrices go into a copy.
        if (data->sheet != nullptr)
            data->sheet->Retain();
        data->groupIndex = renderer.GetGroupIndex();
        data->batchIndex = renderer.GetBatchIndex();
        data->subMesh = renderer.GetSubMesh();
        return data;
    }

    // Turns the scene node at `position` of the record's list into a render node.
    BatchPrepareOutcome PrepareBatchNode(RenderNodeJobRecord& record, int32_t position, bool onJob)
    {
        const SceneNode& scene = record.sceneNodes[record.indices[position]];
        if (scene.removed || scene.renderer == nullptr)
            return kBatchSkipped;
        const InstancedMeshRenderer& renderer = static_cast<const InstancedMeshRenderer&>(*scene.renderer);
        Mesh* mesh = renderer.GetMesh();
        if (mesh == nullptr)
            return kBatchSkipped;
        const RenderNodeQueuePrepareContext& context = *record.context;
        const int32_t* indices = nullptr;
        int32_t visibleCount = -1;
        // The type state is the culling output BeginBatchNodes returned, or null, in which case
        // the batch counts as unculled.
        FindBatchVisibility(
            static_cast<const BatchRendererCullingOutput*>(GetPrepareTypeState(context, kRendererInstanced)),
            renderer.GetGroupIndex(), renderer.GetBatchIndex(), indices, visibleCount);
        // Only an exact 0 means nothing is visible; -1 must go on, as it stands for all instances.
        if (visibleCount == 0)
            return kBatchSkipped;
        const bool pendingUpload = (mesh->GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty)) != 0;
        // Taking a mesh's geometry block builds it when a change dropped it: the main thread's work.
        if (onJob && (pendingUpload || !mesh->HasSharedMeshData() || !BaseRenderer::AreMaterialsReady(renderer)))
            return kBatchToMainThread;
        MeshDrawBuffers buffers;
        // The last check that can reject the batch. It comes before the block is allocated and the
        // node added, so no rejection leaves a reference to drop or a half-filled node in the
        // queue.
        if (mesh->GetSubMeshCount() == 0 || mesh->GetBufferVertexCount() == 0 || !mesh->PrepareDrawBuffers(buffers))
            return kBatchSkipped;

        BatchNodeData* data = MakeBatchNodeData(*mesh, buffers, renderer, onJob);
        data->visibleIndices = indices;
        data->visibleCount = visibleCount;
        // The node and its geometry go into the record's queue, while probe data and main-thread
        // materials come from the context's queue; the two need not be the same.
        RenderNode& node = record.queue->Add();
        BaseRenderer::FillRenderNodeTransform(renderer, ComputeNodeLodFade(scene, GetPrepareLodData(context)), node);
        RenderNodeQueue& queue = GetPrepareQueue(context);
        // The batch's mesh block (taken above) is its geometry.
        SharedMeshData* geometry = data->mesh;
        // Takes a second reference on the mesh data for the node, independent of the one held in
        // the block.
        BaseRenderer::FillRenderNodeGeometry(&geometry, 1, *record.queue, node);
        node.lodMask = 0;
        node.instanceID = 0;
        const uint32_t usage = (renderer.GetRendererFlags() & BaseRenderer::kLightProbeMask) >>
            BaseRenderer::kLightProbeShift;
        if ((GetPrepareFlags(context) & kPrepareSampleLightProbes) != 0 && usage != 0)
        {
            // Batches have no anchor, proxy volume or remembered tetrahedron. The probe is sampled
            // at the centre of the batch bounds, and the index found is dropped with this local.
            int32_t probeIndex = -1;
            BaseRenderer::FillRenderNodeProbes(0, probeIndex, -1, queue.GetLightProbeContext(), node);
        }
        else
            BaseRenderer::ClearRenderNodeProbes(node);
        // Must follow the same flag that was given to MakeBatchNodeData, since only a job's block
        // has room for the materials.
        if (onJob)
            BaseRenderer::FillRenderNodeMaterialsIfReady(renderer, data->ownMaterials, node);
        else
            BaseRenderer::FillRenderNodeMaterials(renderer, queue, node);
        node.kindWord = int32_t(mesh->GetMeshID());
        node.customData = data;
        // These addresses also identify the node: AttachBatchRendererCullingOutput compares the
        // draw callback before casting customData, and IsBatchRendererGroupNode compares the
        // custom callback.
        node.drawCallback = &DrawBatchNode;
        node.customCallback = &DrawBatchNodes;
        node.cleanup = &CleanupBatchNode;
        node.motionVectorDrawCallback = nullptr;
        node.batchWordA = 10;
        node.batchWordB = 0;
        return kBatchWritten;
    }

    // The outcome can be ignored, because a batch is sent to the main thread only when the call
    // comes from a job.
    void PrepareBatchNodesMainThread(void* jobRecord, int32_t position)
    {
        PrepareBatchNode(*static_cast<RenderNodeJobRecord*>(jobRecord), position, false);
    }

    // Works through a run of batch renderers and advances the record's own position. On a renderer
    // of another type, or none, it stops with the position still on that item, so the record shows
    // where the run ended.
    void PrepareBatchNodesJob(void* jobRecord)
    {
        RenderNodeJobRecord& record = *static_cast<RenderNodeJobRecord*>(jobRecord);
        for (; record.position < record.end; ++record.position)
        {
            const BaseRenderer* renderer = record.sceneNodes[record.indices[record.position]].renderer;
            if (renderer == nullptr || renderer->GetRendererType() != kRendererInstanced)
                break;
            // Remembers the list and position of a batch that needs main-thread work, such as
            // building mesh data.
            if (PrepareBatchNode(record, record.position, true) == kBatchToMainThread)
                record.mainThreadItems->push_back(RenderNodeMainThreadItem{record.listIndex, record.position});
        }
    }

    // The queue keeps the cull's output until it is cleared; its nodes read the contexts' indices
    // once the culling jobs are done.
    void* BeginBatchNodes(void* prepareContext)
    {
        const RenderNodeQueuePrepareContext& context = *static_cast<RenderNodeQueuePrepareContext*>(prepareContext);
        BatchRendererCullingOutput* output = GetPrepareBatchOutput(context);
        if (output == nullptr)
            return nullptr;
        RenderNodeQueue& queue = GetPrepareQueue(context);
        // The reference is taken before the cleanup call is registered, because from then on the
        // queue owns it. If registration fails, it is given back and preparation runs without a
        // cull result.
        output->AddRef();
        if (!queue.AddCleanupCall(kRendererInstanced, &ReleaseBatchOutputCall, output))
        {
            ReleaseBatchRendererCullingOutput(output);
            return nullptr;
        }
        for (int32_t c = 0; c < output->contextCount; ++c)
        {
            JobFence fence = output->contexts[c].fence;
            queue.AddFence(fence);
            // The wait must happen before any node is prepared: FindBatchVisibility reads counts
            // that the culling jobs may still be writing.
            SyncFence(fence);
        }
        return output;
    }

    void StartBatchRendererGroups(void*)
    {
        // A pool that outlived an earlier stop, because batches were still alive, is used again.
        if (s_RendererPool == nullptr)
        {
            s_RendererPool = LUDEX_NEW(MemoryPool, kMemRenderer)(kMemRenderer, int32_t(sizeof(InstancedMeshRenderer)),
                64 * 1024, int32_t(alignof(InstancedMeshRenderer)));
            s_RendererPool->SetName("InstancedMeshRenderer");
        }
        s_ObjectToWorldArray.Init("ludex_ObjectToWorldArray");
        s_PreviousMatrixArray.Init("ludex_PreviousMatrixArray");
        // There is no end hook. The release hook drops one reference on the output.
        RegisterRendererTypeCallbacks(kRendererInstanced, &PrepareBatchNodesMainThread, &PrepareBatchNodesJob,
            &BeginBatchNodes, nullptr, &ReleaseBatchOutputCall);
    }

    // Unregisters the hooks, then deletes the pool if no batch renderer is left in it. RemoveBatch
    // returns renderers to this pool, so it must not go before they do.
    void StopBatchRendererGroups(void*)
    {
        RegisterRendererTypeCallbacks(kRendererInstanced, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Groups still holding batches keep the pool's blocks alive.
        if (s_RendererPool != nullptr && s_LiveBatchRenderers == 0)
        {
            LUDEX_DELETE(s_RendererPool, kMemRenderer);
            s_RendererPool = nullptr;
        }
    }

    // Constructing this object at static initialisation registers the two hooks.
    RegisterRuntimeInitializeAndCleanup s_BatchRendererGroupRegistration(&StartBatchRendererGroups,
        &StopBatchRendererGroups);

    // The null checks cover the contexts of destroyed groups, for which nothing was allocated.
    // Resetting the context afterwards leaves no stale pointers behind.
    void FreeBatchContextArrays(BatchCullingContext& context)
    {
        if (context.cullingPlanes != nullptr)
            LUDEX_FREE(kMemTempJobAlloc, context.cullingPlanes);
        if (context.batchVisibility != nullptr)
            LUDEX_FREE(kMemTempJobAlloc, context.batchVisibility);
        if (context.visibleIndices != nullptr)
            LUDEX_FREE(kMemTempJobAlloc, context.visibleIndices);
        context = BatchCullingContext{};
    }

    // Allocates room for at least one element, so an empty group still gets real arrays. The
    // memory is not initialised.
    template<typename T>
    T* AllocateBatchContextArray(size_t count)
    {
        return static_cast<T*>(LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(T) * std::max<size_t>(count, 1), 16));
    }

    // Sizes the context for one group and lays out its batches back to back in the index array.
    void FillBatchCullingContext(const BatchRendererGroup& group, int32_t planeCount, const Plane* planes,
        BatchCullingContext& context)
    {
        const int32_t batches = group.GetBatchCount();
        int32_t total = 0;
        for (int32_t b = 0; b < batches; ++b)
            total += group.GetInstanceCount(b);
        // Null planes force the count to 0, which makes the copy below an empty one.
        context.planeCount = planes != nullptr ? std::max(planeCount, 0) : 0;
        context.batchCount = batches;
        context.instanceTotal = total;
        context.cullingPlanes = AllocateBatchContextArray<Plane>(size_t(context.planeCount));
        std::copy(planes, planes + context.planeCount, context.cullingPlanes);
        context.batchVisibility = AllocateBatchContextArray<BatchVisibility>(size_t(batches));
        int32_t offset = 0;
        for (int32_t b = 0; b < batches; ++b)
        {
            // Each offset is the sum of the instance counts before it: batches of 3, 5 and 2
            // instances start at 0, 3 and 8 in an array of 10. The visible count starts at -1, so
            // a batch the callback does not touch is drawn unculled.
            context.batchVisibility[b] = BatchVisibility{offset, group.GetInstanceCount(b), -1};
            offset += group.GetInstanceCount(b);
        }
        context.visibleIndices = AllocateBatchContextArray<int32_t>(size_t(total));
    }
}

// Takes over the caller's reference on the sheet without adding one; the destructor releases it.
InstancedMeshRenderer::InstancedMeshRenderer(int32_t groupIndex, int32_t meshID, int32_t subMesh, int32_t materialID,
    int32_t layer, const AABB& bounds, SharedPropertySheet* sheet)
    : BaseRenderer(kRendererInstanced)
    , m_GroupIndex(groupIndex)
    , m_MeshID(meshID)
    , m_SubMesh(subMesh)
    , m_Material(materialID)
    , m_Layer(layer)
    , m_Sheet(sheet)
{
    SetWorldBounds(bounds);
}

// Drops just the renderer's reference; nodes that retained the sheet keep it alive until their
// cleanup.
InstancedMeshRenderer::~InstancedMeshRenderer()
{
    if (m_Sheet != nullptr)
        m_Sheet->Release();
}

// Resolves the mesh by ID on every call instead of keeping a pointer, so callers must be ready for
// null.
Mesh* InstancedMeshRenderer::GetMesh() const
{
    return m_MeshID != 0 ? dynamic_ludex_cast<Mesh>(Object::IDToPointerThreadSafe(m_MeshID, false)) : nullptr;
}

// Adopts the caller's reference on the new sheet. The old one is released first, so the argument
// must not depend on the renderer's reference to stay alive.
void InstancedMeshRenderer::ReplacePropertySheet(SharedPropertySheet* sheet)
{
    if (m_Sheet != nullptr)
        m_Sheet->Release();
    m_Sheet = sheet;
    MarkNodeInputsChanged();
}

// World and local bounds get the same box: it is given in world space and encloses the whole
// batch, whose instances carry their own matrices.
void InstancedMeshRenderer::SetWorldBounds(const AABB& bounds)
{
    MarkNodeInputsChanged();
    m_TransformInfo.worldAABB = bounds;
    m_TransformInfo.localAABB = bounds;
}

// The registry index is read from the list's size before the group is appended, so it equals the
// slot the group is about to take.
BatchRendererGroup::BatchRendererGroup(CullingCallback callback)
    : m_Callback(callback)
    , m_Nodes(kMemRenderer)
    , m_Bounds(kMemRenderer)
    , m_InstanceCounts(kMemRenderer)
    , m_RegistryIndex(int32_t(BatchGroupRegistry().size()))
{
    BatchGroupRegistry().push_back(this);
}

BatchRendererGroup::~BatchRendererGroup()
{
    // Removing from the end means that no other batch has to be moved.
    while (GetBatchCount() > 0)
        RemoveBatch(GetBatchCount() - 1);
    m_ManagedObject.Release();
    // Erasing the slot would shift later groups away from the indices stored in their renderers
    // and used to find culling contexts.
    BatchGroupRegistry()[size_t(m_RegistryIndex)] = nullptr;
}

// Returns the new batch's index, or -1 on failure. The index is not permanent: RemoveBatch may
// give it to another batch.
int32_t BatchRendererGroup::AddBatch(int32_t meshID, int32_t subMesh, int32_t materialID, int32_t layer,
    const AABB& worldBounds, int32_t instanceCount)
{
    if (instanceCount < 0 || instanceCount > kShaderPropMaxArraySize)
    {
        LUDEX_LOG_ERROR("A batch holds 0 to %d instances, not %d", int(kShaderPropMaxArraySize), int(instanceCount));
        return -1;
    }
    void* block = s_RendererPool != nullptr ? s_RendererPool->Allocate() : nullptr;
    if (block == nullptr)
    {
        LUDEX_LOG_ERROR("No memory for a batch renderer");
        return -1;
    }
    SharedPropertySheet* sheet = SharedPropertySheet::Create();
    // Instances start with identity matrices. This also fixes the array's length at the instance
    // count, which SetInstanceMatrices relies on later.
    if (instanceCount > 0)
    {
        dynamic_array<Matrix4x4f> identity(kMemTempAlloc);
        identity.resize_initialized(size_t(instanceCount), Matrix4x4f::identity);
        sheet->sheet.SetArray(kShaderPropMatrix, s_ObjectToWorldArray.index, identity.data()->m_Data, instanceCount);
    }
    // Layers outside 0 to 31 fall back to layer 0.
    const int32_t layerIndex = layer >= 0 && layer < 32 ? layer : 0;
    ++s_LiveBatchRenderers;
    InstancedMeshRenderer* renderer = new (block)
        InstancedMeshRenderer(m_RegistryIndex, meshID, subMesh, materialID, layerIndex, worldBounds, sheet);
    const int32_t index = GetBatchCount();
    renderer->SetBatchIndex(index);
    SceneNode node{};
    node.renderer = renderer;
    node.layer = layerIndex;
    node.shadowCastingMode = uint8_t(renderer->GetShadowCastingMode());
    node.dynamicOccludee = renderer->IsDynamicOccludee() ? 1 : 0;
    node.staticIndex = -1;
    // Nodes, bounds and instance counts are parallel arrays under one batch index, so they must
    // grow and shrink together.
    m_Nodes.push_back(node);
    m_Bounds.push_back(worldBounds);
    m_InstanceCounts.push_back(instanceCount);
    return index;
}

// Fills the gap with the last batch instead of shifting the rest. Removing batch 1 of 4 turns
// batch 3 into batch 1, so a caller holding that index must update it. An invalid index is
// ignored.
void BatchRendererGroup::RemoveBatch(int32_t index)
{
    if (!IsValidBatch(index))
        return;
    InstancedMeshRenderer* renderer = GetBatchRenderer(index);
    const size_t last = m_Nodes.size() - 1;
    if (size_t(index) != last)
    {
        m_Nodes[size_t(index)] = m_Nodes[last];
        m_Bounds[size_t(index)] = m_Bounds[last];
        m_InstanceCounts[size_t(index)] = m_InstanceCounts[last];
        // The slot already holds the moved node here, so this reaches the moved renderer and not
        // the one being removed.
        GetBatchRenderer(index)->SetBatchIndex(index);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_InstanceCounts.pop_back();
    // The renderer was built in pool memory with placement new, so its destructor is called by
    // hand before the block is returned.
    renderer->~InstancedMeshRenderer();
    s_RendererPool->Deallocate(renderer);
    --s_LiveBatchRenderers;
}

InstancedMeshRenderer* BatchRendererGroup::GetBatchRenderer(int32_t index) const
{
    return IsValidBatch(index) ? static_cast<InstancedMeshRenderer*>(m_Nodes[size_t(index)].renderer) : nullptr;
}

// Replaces the first `count` matrices of a batch and leaves the rest. The count is capped at the
// batch's size; an invalid batch, null matrices or a count of 0 or less change nothing.
void BatchRendererGroup::SetInstanceMatrices(int32_t index, const Matrix4x4f* matrices, int32_t count)
{
    InstancedMeshRenderer* renderer = GetBatchRenderer(index);
    if (renderer == nullptr || matrices == nullptr)
        return;
    count = std::min(count, m_InstanceCounts[size_t(index)]);
    if (count <= 0)
        return;
    SharedPropertySheet* sheet = renderer->GetPropertySheet();
    // The whole array is copied out, changed and set again, so a partial update keeps the tail:
    // with 10 instances and a count of 4, matrices 4 to 9 are written back as they were.
    dynamic_array<Matrix4x4f> all = sheet->sheet.GetMatrixArrayCopy(s_ObjectToWorldArray.index);
    if (all.size() < size_t(count))
        return;
    std::copy(matrices, matrices + count, all.begin());
    // Nodes still being drawn keep the sheet they were prepared with.
    if (sheet->GetRefCount() > 1)
    {
        SharedPropertySheet* copy = SharedPropertySheet::Create();
        // Copies the full contents, so other properties in the sheet survive the switch.
        copy->sheet = sheet->sheet;
        renderer->ReplacePropertySheet(copy);
        // The renderer's reference on the old sheet is gone by now, so the code below must use the
        // copy.
        sheet = copy;
    }
    sheet->sheet.SetArray(kShaderPropMatrix, s_ObjectToWorldArray.index, all.data()->m_Data, int(all.size()));
    // Needed for the in-place case, where no sheet is replaced and nothing else would bump the
    // version.
    renderer->MarkNodeInputsChanged();
}

// The box is stored twice, in the group's array and in the renderer, and both copies have to
// change together.
void BatchRendererGroup::SetBatchBounds(int32_t index, const AABB& worldBounds)
{
    if (!IsValidBatch(index))
        return;
    m_Bounds[size_t(index)] = worldBounds;
    GetBatchRenderer(index)->SetWorldBounds(worldBounds);
}

// Holds the object through a weak handle, so culling checks for null before it invokes anything.
// Passing null just clears the handle.
void BatchRendererGroup::SetManagedObject(ScriptingObjectPtr object)
{
    m_ManagedObject.Release();
    if (object != nullptr)
        m_ManagedObject.AcquireWeak(object);
}

void BatchRendererGroup::SetManagedCullingInvoker(ManagedCullingInvoker invoker)
{
    s_BatchManagedInvoker = invoker;
}

const dynamic_array<BatchRendererGroup*>& GetBatchRendererGroups()
{
    return BatchGroupRegistry();
}

// Runs culling for all registered groups and returns an output with one reference, which the
// caller must release, or null when the registry is empty. Jobs started by callbacks may still be
// running on return, so their fences must be synced before counts or indices are read.
BatchRendererCullingOutput* CullBatchRendererGroups(int32_t planeCount, const Plane* planes,
    const BatchLODParameters* lodParameters, uint64_t /*sceneMask*/)
{
    const dynamic_array<BatchRendererGroup*>& groups = BatchGroupRegistry();
    if (groups.empty())
        return nullptr;
    BatchRendererCullingOutput* output = LUDEX_NEW(BatchRendererCullingOutput, kMemTempJobAlloc)();
    output->memoryLabel = kMemTempJobAlloc;
    output->refCount.store(1);
    output->contextCount = int32_t(groups.size());
    output->contexts = static_cast<BatchCullingContext*>(
        LUDEX_MALLOC(kMemTempJobAlloc, sizeof(BatchCullingContext) * groups.size()));
    for (size_t g = 0; g < groups.size(); ++g)
    {
        // Constructed for empty slots too, because the release code destroys every context up to
        // the count.
        BatchCullingContext& context = *new (&output->contexts[g]) BatchCullingContext();
        BatchRendererGroup* group = groups[g];
        if (group == nullptr)
            continue;
        FillBatchCullingContext(*group, planeCount, planes, context);
        if (BatchRendererGroup::CullingCallback callback = group->GetCullingCallback())
        {
            // With no batches or no instances there is nothing to cull, so the callback is not
            // bothered.
            if (context.batchCount != 0 && context.instanceTotal != 0)
                context.fence = callback(*group, context, lodParameters);
        }
        else if (s_BatchManagedInvoker != nullptr)
        {
            if (ScriptingObjectPtr managed = group->GetManagedObject())
                s_BatchManagedInvoker(managed, context, lodParameters);
        }
    }
    return output;
}

// Points batch nodes already in the queue at the results of this cull. On success the queue holds
// a reference until its cleanup; on failure that reference is dropped and the nodes are left as
// they were.
bool AttachBatchRendererCullingOutput(RenderNodeQueue& queue, BatchRendererCullingOutput& output)
{
    output.AddRef();
    if (!queue.AddCleanupCall(kRendererInstanced, &ReleaseBatchOutputCall, &output))
    {
        ReleaseBatchRendererCullingOutput(&output);
        return false;
    }
    // The counts are read in the loop below, so the jobs writing them must be done first.
    SyncBatchRendererGroupFences(output);
    for (size_t n = 0; n < queue.size(); ++n)
    {
        RenderNode& node = queue[n];
        BatchNodeData* data = node.drawCallback == &DrawBatchNode
            ? static_cast<BatchNodeData*>(node.customData)
            : nullptr;
        if (data != nullptr)
            FindBatchVisibility(&output, data->groupIndex, data->batchIndex, data->visibleIndices, data->visibleCount);
    }
    return true;
}

void SyncBatchRendererGroupFences(BatchRendererCullingOutput& output)
{
    for (int32_t c = 0; c < output.contextCount; ++c)
        SyncFence(output.contexts[c].fence);
}

bool IsBatchRendererGroupNode(const RenderNode& node)
{
    return node.customCallback == &DrawBatchNodes;
}

// Drops one reference; null is accepted. fetch_sub returns the value before the subtraction, so 1
// marks the last holder, which goes on to free everything.
void ReleaseBatchRendererCullingOutput(BatchRendererCullingOutput* output)
{
    if (output == nullptr || output->refCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    // Jobs may still be writing into the arrays, so they must finish before the memory is freed.
    SyncBatchRendererGroupFences(*output);
    for (int32_t c = 0; c < output->contextCount; ++c)
    {
        FreeBatchContextArrays(output->contexts[c]);
        output->contexts[c].~BatchCullingContext();
    }
    // Read out first, because the label is a member of the object that is about to be deleted.
    const MemLabelId label = output->memoryLabel;
    LUDEX_FREE(label, output->contexts);
    LUDEX_DELETE(output, label);
}

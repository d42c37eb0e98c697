/*
 * Follows the mesh named by the filter, plus an optional mesh of extra vertex streams, and puts
 * both into render nodes. UpdateCachedMesh resolves the references to plain pointers and links the
 * renderer as a user of each mesh, whose change and delete messages then refresh the bounds or
 * drop the pointers. Node building runs on jobs for renderers that pass IsReadyOffMainThread and
 * leaves the others to the main thread. Transform updates also run as a job, with a final step for
 * the renderers it had to defer.
 */
#include "Runtime/Graphics/Mesh/MeshRenderer.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/RendererUpdateUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL(MeshRenderer, Renderer, 23, "", &ProduceObjectOfType<MeshRenderer>, false, false,
    &MeshRenderer::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

namespace
{
    // Relaxed order is enough: the value is only a number that sizes an array, and no other data
    // is published through it.
    std::atomic<int32_t> s_SceneMeshRendererCount{0};

    // Re-links a user entry when the resolved mesh changed; true when it did.
    bool RelinkMeshUser(Mesh*& cached, Mesh* resolved, MeshUserNode& node)
    {
        if (resolved == cached)
            return false;
        cached = resolved;
        // The entry leaves the old mesh's user list before it joins the new one's. With a null
        // mesh it stays unlinked and receives no more mesh messages.
        node.Unlink();
        if (resolved != nullptr)
            resolved->AddUser(node);
        return true;
    }

    // The common header, then room for every mesh renderer of the scene that a job may defer.
    struct MeshRendererUpdateData
    {
        // Must stay the first member: the callbacks get a pointer to this header and cast it back
        // to the whole struct.
        RendererUpdateJobData header;
        RendererUpdateUtility::DeferredRenderers deferred;
    };

    RendererUpdateJobData* AllocateMeshRendererUpdate(RendererScene& scene, int32_t capacity, MemLabelId label)
    {
        capacity = std::max(capacity, 0);
        // One block holds the struct and, right behind it, the array of renderer pointers; a
        // capacity of 3 adds room for three. A single free then returns both.
        void* memory = LUDEX_MALLOC(label, sizeof(MeshRendererUpdateData) + sizeof(Renderer*) * size_t(capacity));
        MeshRendererUpdateData* data = new (memory) MeshRendererUpdateData();
        data->header.sceneBounds = scene.GetBoundsArray();
        data->header.frameIndex = -1;
        data->header.systemBit = 0;
        data->deferred.capacity = capacity;
        data->deferred.renderers = reinterpret_cast<Renderer**>(data + 1);
        if (const Transform* identity = Renderer::FindIdentityTransform())
            data->deferred.identityHierarchy = identity->GetTransformAccessNoSync().hierarchy;
        return &data->header;
    }

    RendererUpdateJobData* PrepareMeshRendererUpdate(RendererScene& scene, MemLabelId label)
    {
        // In the worst case every mesh renderer is deferred, so the scene's count is the capacity.
        return AllocateMeshRendererUpdate(scene, MeshRenderer::GetSceneMeshRendererCount(), label);
    }

    RendererUpdateJobData* PrepareOneMeshRendererUpdate(RendererScene& scene, Renderer&, MemLabelId label)
    {
        return AllocateMeshRendererUpdate(scene, 1, label);
    }

    void UpdateMeshRendererTransforms(RendererUpdateJobData* data, uint32_t, const TransformAccess* transforms,
        const uint64_t*, uint32_t count)
    {
        MeshRendererUpdateData* own = reinterpret_cast<MeshRendererUpdateData*>(data);
        RendererUpdateUtility::UpdateRendererTransforms(*data, transforms, count, kRendererMesh, ~0u, &own->deferred);
    }

    void FinishMeshRendererUpdate(RendererUpdateJobData* data, MemLabelId label)
    {
        MeshRendererUpdateData* own = reinterpret_cast<MeshRendererUpdateData*>(data);
        // Works through the renderers the jobs set aside. It comes first because their list lies
        // in the block freed below.
        RendererUpdateUtility::UpdateDeferredRenderers(own->deferred, *data);
        // The struct was built by placement new, so its destructor is called by hand before the
        // memory goes back under the label it came from.
        own->~MeshRendererUpdateData();
        LUDEX_FREE(label, own);
    }
}

MeshRenderer::MeshRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode)
{
    m_MeshUserNode.owner = this;
    m_AdditionalStreamsUserNode.owner = this;
}

MeshRenderer::~MeshRenderer() = default;

void MeshRenderer::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    // Changed bounds and changed contents share one handler, as both end in recomputing the local
    // box.
    handler.RegisterMessageCallback(TypeOf<MeshRenderer>(), kOnDidModifyMeshBounds, &MeshRenderer::OnMeshModified,
        nullptr);
    handler.RegisterMessageCallback(TypeOf<MeshRenderer>(), kOnDidModifyMesh, &MeshRenderer::OnMeshModified, nullptr);
    handler.RegisterMessageCallback(TypeOf<MeshRenderer>(), kOnDidModifyMeshDelete, &MeshRenderer::OnMeshDeleted,
        TypeOf<Mesh>());
    GetRendererUpdateManager().RegisterRendererType(kRendererMesh, 0, &UpdateMeshRendererTransforms,
        &PrepareMeshRendererUpdate, &PrepareOneMeshRendererUpdate, &FinishMeshRendererUpdate);
    RegisterRendererTypeCallbacks(kRendererMesh, &MeshRenderer::AddRenderNodes, &MeshRenderer::AddRenderNodesFromJob,
        nullptr, nullptr, nullptr);
}

void MeshRenderer::OnMeshModified(void* receiver, int32_t, MessageArgument&)
{
    static_cast<MeshRenderer*>(receiver)->UpdateLocalAABB();
}

void MeshRenderer::OnMeshDeleted(void* receiver, int32_t, MessageArgument&)
{
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(receiver);
    // Both pointers are dropped, whichever of the two meshes sent the message. The stored
    // references keep their IDs, and the next UpdateCachedMesh resolves them again.
    renderer.m_CachedMesh = nullptr;
    renderer.m_CachedAdditionalStreams = nullptr;
    renderer.SetSharedGeometry(nullptr);
    renderer.m_MeshUserNode.Unlink();
    renderer.m_AdditionalStreamsUserNode.Unlink();
    renderer.UpdateLocalAABB();
}

void MeshRenderer::WillDestroy()
{
    // Without this the meshes' user lists would keep entries whose owner is gone.
    m_MeshUserNode.Unlink();
    m_AdditionalStreamsUserNode.Unlink();
    Super::WillDestroy();
}

void MeshRenderer::AwakeFromLoad(int32_t awakeMode)
{
    // Copied to a local because the renderer may no longer exist after the base call, and then no
    // member may be read.
    const int32_t self = GetInstanceID();
    Super::AwakeFromLoad(awakeMode);
    // Leaving the scene tells scripts, which may destroy the renderer.
    if (!StillExists(self))
        return;
    UpdateCachedMesh();
}

void MeshRenderer::OnAddedToScene()
{
    Super::OnAddedToScene();
    s_SceneMeshRendererCount.fetch_add(1, std::memory_order_relaxed);
}

void MeshRenderer::OnRemovedFromScene()
{
    s_SceneMeshRendererCount.fetch_sub(1, std::memory_order_relaxed);
    Super::OnRemovedFromScene();
}

int32_t MeshRenderer::GetSceneMeshRendererCount()
{
    return s_SceneMeshRendererCount.load(std::memory_order_relaxed);
}

int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    // 0 stands for a renderer that is not statically batched or has no mesh.
    return m_CachedMesh != nullptr && GetStaticBatchInfo().subMeshCount != 0 ? m_CachedMesh->GetInstanceID() : 0;
}

int32_t MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue)
{
    // Alone, the node keeps the renderer's flags (none) and every stream the renderer has.
    return AddMeshRenderNode(queue, false, false);
}

bool MeshRenderer::IsReadyOffMainThread() const
{
    // Either flag means that preparing the node would upload buffers.
    constexpr uint32_t kPending = Mesh::kVerticesDirty | Mesh::kIndicesDirty;
    // The main thread uploads the mesh and builds its geometry block.
    if (m_CachedMesh == nullptr || (m_CachedMesh->GetStateFlags() & kPending) != 0 ||
        !m_CachedMesh->HasSharedMeshData())
        return false;
    // Extra streams take a vertex declaration from the device, which only the main thread asks.
    if (m_CachedAdditionalStreams != nullptr && GetStaticBatchInfo().subMeshCount == 0)
        return false;
    // The renderer's geometry record follows the mesh's on the main thread.
    if (GetSharedGeometry() != m_CachedMesh->PeekSharedMeshData())
        return false;
    return AreMaterialsReady(*this);
}

namespace
{
    void AddMeshRenderNodes(RenderNodeJobRecord& record, bool onJob)
    {
        RenderNodeQueue& queue = *record.queue;
        const LODDataRecord* lodData = GetPrepareLodData(*record.context);
        // Progress is kept in the record itself: the break below leaves `position` at the first
        // renderer of another kind, where the next handler can carry on.
        for (; record.position < record.end; ++record.position)
        {
            const SceneNode& entry = GetJobRecordEntry(record, record.position);
            if (entry.renderer == nullptr || entry.renderer->GetRendererType() != kRendererMesh)
                break;
            MeshRenderer& renderer = *static_cast<MeshRenderer*>(static_cast<Renderer*>(entry.renderer));
            // Passed over without a node, and not handed to the main thread either.
            if (entry.removed || renderer.GetCachedMesh() == nullptr)
                continue;
            if (onJob && !renderer.IsReadyOffMainThread())
            {
                // Stores list and position instead of a pointer, so that the main thread can find
                // the same scene entry.
                record.mainThreadItems->push_back(RenderNodeMainThreadItem{record.listIndex, record.position});
                continue;
            }
            // The fade is state of the queue, so it must be set before the node is added. It is
            // reset after the loop so that later nodes don't inherit the last one's.
            queue.SetPreparingLodFade(ComputeNodeLodFade(entry, lodData));
            // Probes are resolved whatever the preparation's kPrepareSampleLightProbes: a camera's
            // preparation does not set it, yet its render loops light and reflect mesh nodes from their
            // probe data (sprite nodes resolve theirs the same way).
            renderer.AddMeshRenderNode(queue, onJob, true);
        }
        queue.SetPreparingLodFade(0);
    }
}

void MeshRenderer::AddRenderNodes(void* jobRecord, int32_t)
{
    AddMeshRenderNodes(*static_cast<RenderNodeJobRecord*>(jobRecord), false);
}

void MeshRenderer::AddRenderNodesFromJob(void* jobRecord)
{
    AddMeshRenderNodes(*static_cast<RenderNodeJobRecord*>(jobRecord), true);
}

int32_t MeshRenderer::AddMeshRenderNode(RenderNodeQueue& queue, bool onJob, bool batchable)
{
    if (m_CachedMesh == nullptr)
        return -1;
    // In the kind's own pass a statically batched renderer draws a slice of the combined mesh: no extra
    // streams, no instancing.
    const bool staticallyBatched = GetStaticBatchInfo().subMeshCount != 0;
    // Only the batchable path drops the extra streams of a static batch; AddAsRenderNode passes
    // false and keeps them.
    MeshRenderNodeData* data = PrepareMeshRenderNodeData(queue, *m_CachedMesh,
        batchable && staticallyBatched ? nullptr : m_CachedAdditionalStreams);
    if (data == nullptr)
        return -1;
    // Changing the shared geometry is left to the main thread. On a job, IsReadyOffMainThread has
    // already found it equal to the mesh's data.
    if (!onJob)
        SetSharedGeometry(data->mesh);
    const int32_t index = AddRendererRenderNode(queue, onJob);
    RenderNode& node = queue[size_t(index)];
    // The render loops order static batches and instanced draws by the mesh.
    node.kindWord = int32_t(m_CachedMesh->GetMeshID());
    node.customData = data;
    // Sets the clean-up callback too, which will release the references that `data` holds.
    SetMeshRenderNodeCallbacks(node);
    // A static batch slice is marked batchable only, any other renderer batchable and
    // instanceable. Outside this path neither bit is added.
    if (batchable)
        node.batchWordA |= kBatchWordBatchable | (staticallyBatched ? 0 : kBatchWordInstanceable);
    return index;
}

void MeshRenderer::SetMeshFromFilter(int32_t meshInstanceID)
{
    m_MeshFromFilter = PPtr<Mesh>::FromInstanceID(meshInstanceID);
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(int32_t meshInstanceID)
{
    m_AdditionalVertexStreams = PPtr<Mesh>::FromInstanceID(meshInstanceID);
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* resolved = m_MeshFromFilter;
    // Clears the slice only when one mesh gives way to another or to none. On the first resolve
    // after loading the cached pointer is still null, so a loaded slice survives. Both checks must
    // precede RelinkMeshUser, which overwrites m_CachedMesh.
    if (resolved != m_CachedMesh && m_CachedMesh != nullptr)
        ClearStaticBatchInfo();
    if (resolved != m_CachedMesh)
        SetSharedGeometry(nullptr);
    RelinkMeshUser(m_CachedMesh, resolved, m_MeshUserNode);
    RelinkMeshUser(m_CachedAdditionalStreams, static_cast<Mesh*>(m_AdditionalVertexStreams),
        m_AdditionalStreamsUserNode);
    // Runs even when neither mesh changed, so each call refreshes the box and marks the transform
    // dirty.
    UpdateLocalAABB();
}

AABB MeshRenderer::ComputeLocalAABB() const
{
    if (m_CachedMesh == nullptr)
        return AABB::zero;
    const StaticBatchInfo batch = GetStaticBatchInfo();
    if (batch.subMeshCount == 0)
        return m_CachedMesh->GetBounds();
    // One slice keeps its sub-mesh's box as stored: going through its corners would round both halves.
    if (batch.subMeshCount == 1)
        return batch.firstSubMesh < m_CachedMesh->GetSubMeshCount()
            ? m_CachedMesh->GetSubMesh(batch.firstSubMesh).localAABB
            : AABB::zero;
    MinMaxAABB box;
    // First sub-mesh 2 with a count of 3 visits 2, 3 and 4; in a mesh of four sub-meshes, 4 is
    // skipped.
    for (uint32_t s = batch.firstSubMesh; s < uint32_t(batch.firstSubMesh) + batch.subMeshCount; ++s)
        if (s < m_CachedMesh->GetSubMeshCount())
        {
            const AABB& part = m_CachedMesh->GetSubMesh(s).localAABB;
            box.Encapsulate(part.GetMin());
            box.Encapsulate(part.GetMax());
        }
    // No sub-mesh of the slice exists in the mesh, so nothing was added to the box.
    if (!box.IsValid())
        return AABB::zero;
    const Vector3f& low = box.GetMin();
    const Vector3f& high = box.GetMax();
    // Converts corners to centre and half size: 0 to 4 on an axis becomes centre 2, extent 2.
    return AABB((low + high) * 0.5f, (high - low) * 0.5f);
}

void MeshRenderer::UpdateLocalAABB()
{
    m_TransformInfo.localAABB = ComputeLocalAABB();
    // The new local box reaches the renderer's world bounds through the transform update, so it is
    // marked dirty even though nothing moved.
    SetTransformDirty();
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The filter's mesh is not transferred here. After loading, the renderer gets it from
    // MeshFilter::AssignMeshToRenderer.
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", 1);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(MeshRenderer)

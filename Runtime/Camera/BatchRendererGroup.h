// Batch renderer groups: script-fed sets of batches, each one mesh with one material drawn many
// times with per-instance matrices. Every batch is one scene node of its group's renderer list, so
// scene culling culls whole batches; the group's culling callback then culls the instances of each
// batch, and the batches that keep instances become render nodes of renderer type 13.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

class BatchRendererGroup;
class Mesh;
class RenderNodeQueue;
struct RenderNode;
struct SharedPropertySheet;

typedef LODGroupManager::CameraParameters BatchLODParameters;

// One batch of a culling context: its first slot in the visible indices, its instances, and how
// many of them the callback kept (-1 until it writes the count).
struct BatchVisibility
{
    int32_t offset;
    int32_t instanceCount;
    int32_t visibleCount;
};

// What one group's culling callback works on.
struct BatchCullingContext
{
    // Returned by the callback; drawing waits for it.
    JobFence fence;
    Plane* cullingPlanes;
    BatchVisibility* batchVisibility;
    // Room for every instance; a batch's visible instance indices start at its offset.
    int32_t* visibleIndices;
    int32_t planeCount;
    int32_t batchCount;
    int32_t instanceTotal;
};

// The output of one cull: one context per registry entry (zeroed for empty entries).
struct BatchRendererCullingOutput
{
    MemLabelId memoryLabel;
    std::atomic<int32_t> refCount;
    BatchCullingContext* contexts;
    int32_t contextCount;

    void AddRef() { refCount.fetch_add(1, std::memory_order_seq_cst); }
};

// A batch's renderer: what node preparation reads of it besides the renderer base.
class InstancedMeshRenderer : public BaseRenderer
{
public:
    InstancedMeshRenderer(int32_t groupIndex, int32_t meshID, int32_t subMesh, int32_t materialID, int32_t layer,
        const AABB& bounds, SharedPropertySheet* sheet);
    ~InstancedMeshRenderer() override;

    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return m_Material != 0 ? 1 : 0; }
    int32_t GetMaterial(int32_t) const override { return m_Material; }

    // Null when the mesh is gone.
    Mesh* GetMesh() const;
    int32_t GetSubMesh() const { return m_SubMesh; }
    int32_t GetGroupIndex() const { return m_GroupIndex; }
    int32_t GetBatchIndex() const { return m_BatchIndex; }
    void SetBatchIndex(int32_t index) { m_BatchIndex = index; }
    // Holds the instance matrices as "ludex_ObjectToWorldArray".
    SharedPropertySheet* GetPropertySheet() const { return m_Sheet; }
    // Takes over the caller's reference and drops the old sheet's.
    void ReplacePropertySheet(SharedPropertySheet* sheet);
    void SetWorldBounds(const AABB& bounds);

private:
    int32_t m_GroupIndex;
    int32_t m_BatchIndex = -1;
    int32_t m_MeshID;
    int32_t m_SubMesh;
    int32_t m_Material;
    int32_t m_Layer;
    SharedPropertySheet* m_Sheet;
};

class BatchRendererGroup
{
public:
    // Culls the instances of the group's batches into the context; returns the fence of the jobs
    // that write it (empty when it wrote them itself).
    typedef JobFence (*CullingCallback)(BatchRendererGroup& group, BatchCullingContext& context,
        const BatchLODParameters* lodParameters);
    // Calls the managed group's culling, which fills the context's fence.
    typedef void (*ManagedCullingInvoker)(ScriptingObjectPtr managed, BatchCullingContext& context,
        const BatchLODParameters* lodParameters);

    // Registers the group; a null callback calls the managed group instead.
    explicit BatchRendererGroup(CullingCallback callback);
    ~BatchRendererGroup();
    BatchRendererGroup(const BatchRendererGroup&) = delete;
    BatchRendererGroup& operator=(const BatchRendererGroup&) = delete;

    // Adds a batch of `instanceCount` instances (at most 1023; identity matrices) and answers its
    // index, or -1 with an error when the count is out of range or renderers cannot be made.
    int32_t AddBatch(int32_t meshID, int32_t subMesh, int32_t materialID, int32_t layer, const AABB& worldBounds,
        int32_t instanceCount);
    // The last batch takes the removed one's index.
    void RemoveBatch(int32_t index);
    // Writes min(count, the batch's instance count) matrices from the first instance; a sheet that
    // render nodes still hold is copied first.
    void SetInstanceMatrices(int32_t index, const Matrix4x4f* matrices, int32_t count);
    void SetBatchBounds(int32_t index, const AABB& worldBounds);
    int32_t GetBatchCount() const { return int32_t(m_Bounds.size()); }
    int32_t GetInstanceCount(int32_t index) const { return m_InstanceCounts[size_t(index)]; }
    InstancedMeshRenderer* GetBatchRenderer(int32_t index) const;

    CullingCallback GetCullingCallback() const { return m_Callback; }
    void SetManagedObject(ScriptingObjectPtr object);
    ScriptingObjectPtr GetManagedObject() const { return m_ManagedObject.Resolve(); }
    static void SetManagedCullingInvoker(ManagedCullingInvoker invoker);

    // The group's renderer list: its batches' bounds and nodes.
    RendererCullData GetCullData() const { return RendererCullData{m_Bounds.data(), m_Nodes.data(), m_Nodes.size()}; }
    int32_t GetRegistryIndex() const { return m_RegistryIndex; }

private:
    bool IsValidBatch(int32_t index) const { return index >= 0 && index < GetBatchCount(); }

    CullingCallback m_Callback;
    ScriptingGCHandle m_ManagedObject;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<int32_t> m_InstanceCounts;
    int32_t m_RegistryIndex;
};

// Every group in registration order; destroyed groups leave a null entry.
const dynamic_array<BatchRendererGroup*>& GetBatchRendererGroups();
// Fills one context per registry entry and runs each group's culling; null without groups.
BatchRendererCullingOutput* CullBatchRendererGroups(int32_t planeCount, const Plane* planes,
    const BatchLODParameters* lodParameters, uint64_t sceneMask);
// Waits for and clears the fence of every context.
void SyncBatchRendererGroupFences(BatchRendererCullingOutput& output);
// Makes the output (its fences waited for) the culling the queue's batch nodes draw from: each node's
// visible instances become the output's for its group and batch, and the queue keeps a reference
// until it is cleared. False, the nodes left as they were, when the queue holds no more outputs.
bool AttachBatchRendererCullingOutput(RenderNodeQueue& queue, BatchRendererCullingOutput& output);
// The last reference frees the contexts' arrays and the output.
void ReleaseBatchRendererCullingOutput(BatchRendererCullingOutput* output);
// Whether the render node is a batch's: it draws its own instances, from its batch's matrices.
bool IsBatchRendererGroupNode(const RenderNode& node);

// The renderer that draws its game object's filter mesh, one material per sub-mesh.
#pragma once

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer.h"

class MeshRenderer : public Renderer
{
    LUDEX_DECLARE_OBJECT(MeshRenderer, Renderer)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    MeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    static void InitializeClass();
    // The node producers of renderer type 1, registered at class start-up (main thread, then job).
    static void AddRenderNodes(void* jobRecord, int32_t position);
    static void AddRenderNodesFromJob(void* jobRecord);

    void WillDestroy() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;
    int32_t GetStaticBatchMeshID() const override;
    // A node drawing the cached mesh's sub-meshes with the material slots (dirty meshes upload
    // first); -1 without a mesh or without anything to draw.
    int32_t AddAsRenderNode(RenderNodeQueue& queue) override;
    // Off the main thread (`onJob`) only for a renderer the job producer found ready. The kind's producers
    // pass `batchable`: the node may batch (and, unless statically batched, instance), and a statically
    // batched renderer leaves out its extra streams.
    int32_t AddMeshRenderNode(RenderNodeQueue& queue, bool onJob, bool batchable);
    // Whether a job may add the renderer's node: no mesh upload, material building or extra
    // vertex declaration is needed first.
    bool IsReadyOffMainThread() const;

    // Pushed by the mesh filter.
    void SetMeshFromFilter(int32_t meshInstanceID);
    int32_t GetMeshFromFilter() const { return m_MeshFromFilter.GetInstanceID(); }
    void SetAdditionalVertexStreams(int32_t meshInstanceID);
    int32_t GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams.GetInstanceID(); }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalStreams() const { return m_CachedAdditionalStreams; }

    void UpdateCachedMesh();
    void UpdateLocalAABB();

    // Mesh renderers in the renderer scene.
    static int32_t GetSceneMeshRendererCount();

protected:
    AABB ComputeLocalAABB() const override;

private:
    static void OnMeshModified(void* receiver, int32_t, MessageArgument&);
    static void OnMeshDeleted(void* receiver, int32_t, MessageArgument&);

    Mesh* m_CachedMesh = nullptr;
    Mesh* m_CachedAdditionalStreams = nullptr;
    MeshUserNode m_MeshUserNode;
    MeshUserNode m_AdditionalStreamsUserNode;
    PPtr<Mesh> m_MeshFromFilter;
    PPtr<Mesh> m_AdditionalVertexStreams;
};

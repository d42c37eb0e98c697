// The renderer component of a particle system: its render settings and stored form, the vertex
// layout it draws with, the per-job settings it fills, and its render node.
#pragma once

#include <cstdint>

#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer.h"

class ParticleSystem;
struct RenderNode;
struct BatchRenderEntry;
struct BatchRenderData;

class ParticleSystemRenderer : public Renderer
{
    LUDEX_DECLARE_OBJECT(ParticleSystemRenderer, Renderer)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void WillDestroy() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void BecameVisible() override;
    void BecameInvisible() override;
    void CheckConsistency() override;
    void Reset() override;
    void SetMaterial(int32_t instanceID, int32_t index) override;
    // Fills the node from the output the prepare callbacks scheduled for this pass (none without).
    int32_t AddAsRenderNode(RenderNodeQueue& queue) override;
    // The node preparation of a run of particle renderers: on the main thread, and on a job, which hands
    // the rest of the run to the main thread at the first renderer whose materials are not ready.
    static void AddRenderNodes(void* jobRecord, int32_t position);
    static void AddRenderNodesFromJob(void* jobRecord);
    // Without a current camera the output draws no particles.
    bool PrepareSingleRenderer() override;
    // Set by the geometry scheduling, taken by the node filling.
    void MarkOutputPrepared() { m_OutputPrepared = true; }

    void ResetDefaults();
    ParticleRendererSettings& GetSettings() { return m_Settings; }
    const ParticleRendererSettings& GetSettings() const { return m_Settings; }
    ParticleRenderOutput& GetOutput() { return m_Output; }
    const ParticleRenderOutput& GetOutput() const { return m_Output; }
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    void SetMaskInteraction(int32_t value)
    {
        m_MaskInteraction = value;
        m_MaskInteractionEnabled = value != 0 ? 1.0f : 0.0f;
    }
    // The renderer's "_MaskInteractionEnabled" property: 1 with a mask interaction.
    float GetMaskInteractionEnabled() const { return m_MaskInteractionEnabled; }
    void SetRenderMode(uint16_t mode);
    void SetEnableGPUInstancing(bool enable);
    // Replaces the stored stream list (at most 46 ids kept) and clears the layout hash.
    void SetVertexStreams(const uint8_t* ids, int count);
    // The number of set mesh references.
    int32_t GetMeshCount() const;
    // Mesh reference i (0 to 3) when it names a mesh.
    Mesh* GetMesh(int i) const;
    void SetMesh(int i, const Mesh* mesh);
    // The drawn mesh list: the set mesh references in order, gaps closed. A mesh without CPU geometry
    // (an unreadable one freed it after its upload) is warned about and its reference cleared; one
    // with other than one sub-mesh is refused with an error. A mesh being destroyed leaves the list
    // ("OnDidModifyMeshDelete"). Rebuilt on load and when a reference is set.
    void RebuildMeshList();
    // Listed mesh c (null past the list).
    Mesh* GetListedMesh(int c) const;
    int32_t GetListedMeshCount() const;
    // The triangle list of listed mesh c when its sub-mesh is a strip (empty otherwise), which mesh
    // particles draw instead of the strip; made again when the mesh changes.
    const dynamic_array<uint32_t>& GetConvertedIndices(int c) const { return m_ConvertedIndices[c & 3]; }
    // Called by the system when it starts (true) or stops having something to draw: the bounds are
    // refreshed, and the renderer joins or leaves the renderer scene.
    void SetSystemActive(bool active, ParticleSystem* system);
    // Mesh mode: the leading meshes with vertices, with references on their geometry, and the vertex
    // and index totals for the first `particleCount` particles; false when nothing can be drawn.
    bool SetupMeshList(ParticleGeometryMeshList& list, const ParticleSystemParticles& particles, uint32_t particleCount,
        ParticleRendererSettings& settings, uint32_t flags = 0);
    // Whether mesh particles are drawn instanced: asked for, the device instances, and a pass of the
    // first material's shader supports procedural instancing.
    bool CanUseGPUInstancing() const;
    // The instanced part of the mesh list: particles per mesh, the instance buffer (kept while it
    // is large enough and of the record size), the record stride, mesh colours and the UV shift.
    void SetupInstancing(ParticleGeometryMeshList& list, const ParticleSystemParticles& particles,
        uint32_t particleCount, ParticleRendererSettings& settings, uint32_t flags = 0);
    GfxBuffer* GetInstanceBuffer() const { return m_InstanceBuffer; }
    // Device buffers of the listed meshes for instanced draws (rebuilt when a mesh's data changes).
    void PrepareInstancedMeshes(const ParticleGeometryMeshList& list, ParticleRenderOutput& output);

    // Recomputes the active stream list, stride and channels when the hash is 0 or forced; the hash.
    uint32_t UpdateVertexStreams(bool force, uint32_t* outFormats = nullptr);
    const VertexChannelsInfo& GetVertexLayout() const { return m_VertexLayout; }
    // Fills a job's params and settings copy for this system and camera.
    void FillJobSettings(ParticleSystem& system, const RenderNodePrepareContext& context,
        ParticleGeometryParams& params, ParticleRendererSettings& settings);

    // The renderer's node over the output of the last scheduling pass.
    static void FillRenderNode(const ParticleSystemRenderer& renderer, RenderNode& node, void* copy);

protected:
    AABB ComputeLocalAABB() const override;

private:
    ParticleRendererSettings m_Settings;
    ShapeSourceRef<Mesh> m_Meshes[4];
    // The listed meshes, in list order: each entry is in its mesh's user list.
    MeshUserNode m_MeshList[4];
    // The strip sub-meshes of the listed meshes as triangle lists, by list position.
    dynamic_array<uint32_t> m_ConvertedIndices[4] = {dynamic_array<uint32_t>(kMemDynamicArray),
        dynamic_array<uint32_t>(kMemDynamicArray), dynamic_array<uint32_t>(kMemDynamicArray),
        dynamic_array<uint32_t>(kMemDynamicArray)};
    void ConvertStrips();
    // AddAsRenderNode on the main thread or, with materials already current, on a job; the node's
    // probes are resolved when the pass samples light probes.
    int32_t AddParticleRenderNode(RenderNodeQueue& queue, bool onJob, bool sampleProbes);
    static void AddParticleRenderNodes(void* jobRecord, bool onJob);
    static void OnMeshDelete(void* receiver, int32_t messageID, MessageArgument& argument);
    static void OnMeshModified(void* receiver, int32_t messageID, MessageArgument& argument);
    // The first mesh's channels the vertex layout was derived from (mesh mode).
    uint32_t m_MeshLayoutKey = 0;
    ParticleRenderOutput m_Output;
    VertexChannelsInfo m_VertexLayout;
    int32_t m_MaskInteraction;
    float m_MaskInteractionEnabled = 0.0f;
    GfxBuffer* m_InstanceBuffer = nullptr;
    bool m_OutputPrepared = false;
    // The geometry block each instanced mesh's device buffers were made from (one reference held).
    struct InstancedMeshBuffers
    {
        SharedMeshData* data = nullptr;
        ParticleInstancedMesh draw;
    };
    InstancedMeshBuffers m_InstancedMeshes[4];
    void ReleaseInstancingBuffers();
};

// The node's copy of the output: the output record and the render mode.
// The trail vertex layout: position, colour, texture coordinate, with normal and tangent after
// the position when the trails carry lighting data.
VertexChannelsInfo ParticleTrailVertexLayout(bool lighting);

struct ParticleRenderNodeData
{
    ParticleRenderOutput output;
    VertexChannelsInfo layout;
    int32_t renderMode;
    int32_t maskInteraction;
    // The renderer's own properties applied before its draws.
    float maskInteractionEnabled;
};

// A renderer's local and world bounds from its system's bounds and simulation space (zero extents
// at the renderer's position without a system or particles).
void ParticleRendererBounds(const ParticleSystemRenderer& renderer, const Matrix4x4f& world, AABB& local,
    AABB& worldBounds);

// The depth-stencil state of a mask interaction (1 inside the sprite mask, 2 outside); state 0
// leaves the stencil test off.
GfxStencilState ParticleMaskStencilState(int32_t maskInteraction);

// The stream list an older stored vertex stream mask stands for (ended by 46); its length.
int ParticleStreamListFromMask(uint32_t mask, uint8_t* out);
// The batch key of a renderer's node.
uint32_t ParticleRenderBatchKey(const ParticleRendererSettings& settings, const ParticleRenderOutput& output);
// Draws the quads of one node (the particles' material pass is set): a list of that one entry.
void DrawParticleRenderNode(const RenderNode* nodes, uint32_t nodeIndex, int32_t channels, int32_t subMesh);
// Draws a list of (node, sub-mesh) entries: the trails of the sub-mesh 1 entries, then the particles
// of the others, each kind in as few draws as their buffers and renderer properties allow.
void DrawParticleRenderNodes(const RenderNode* nodes, const BatchRenderEntry* entries, int32_t count);
// The nodes' batch callback: the render loops' run of particle nodes as one list.
void DrawParticleRenderNodeBatch(const RenderNode* nodes, const BatchRenderData& batch, int32_t channels);

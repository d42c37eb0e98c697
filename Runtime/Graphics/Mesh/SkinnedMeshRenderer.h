// The skinned mesh renderer: the state mesh skinning and the particle shapes read (its mesh, bones,
// root bone, quality, blend shape weights and manager slot), the operations over it (bone and skin
// matrices, skinning job records), the component that carries it, and the skinning snapshot the
// particle shapes sample four vertices at a time.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/BlendShapeSampling.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Animator;
class Transform;
class SkinnedMeshRendererManager;

// The renderer's bones as nodes of an animator's skeleton.
struct SkinnedMeshAnimatorBinding
{
    Animator* animator = nullptr;
    // One skeleton node per bone; empty when the bones could not be bound.
    dynamic_array<int32_t> skinMatrixIndices;
    // The node whose pose is the frame of the bone matrices.
    int32_t rootIndex = 0;
};

struct SkinnedMeshRendererData
{
    PPtr<Mesh> mesh;
    dynamic_array<PPtr<Transform>> bones;
    PPtr<Transform> rootBone;
    // 0 automatic, 1, 2 or 4 bones.
    int32_t quality = 0;
    dynamic_array<float> blendShapeWeights;
    // The transform the renderer draws with; the root bone falls back to it.
    Transform* renderingTransform = nullptr;
    SkinnedMeshAnimatorBinding animatorBinding;
    // Slot in the skinned mesh renderer manager, -1 for none.
    int32_t managerSlot = -1;
};

// Null when the mesh reference does not resolve.
Mesh* GetSkinnedRendererMesh(const SkinnedMeshRendererData& renderer);
// The root bone when it resolves, else the rendering transform.
Transform* GetRootBone(const SkinnedMeshRendererData& renderer);
int32_t GetQualityInfluences(const SkinnedMeshRendererData& renderer, bool applyQualitySettings);
int32_t GetActiveBlendShapeCount(const SkinnedMeshRendererData& renderer);

// Binds the mesh's bones, by their name hashes, to the skeleton of the animator on the renderer's game
// object or its nearest ancestor with one; the binding clears itself when the animator drops its
// run-time state. Nothing bound without the animation module or a root path.
void BindBonesToAnimator(SkinnedMeshRendererManager& manager, SkinnedMeshRendererData& renderer);
// Waits for the animator's work, forgets the binding and takes the renderer out of the manager.
void ClearAnimatorBinding(SkinnedMeshRendererManager& manager, SkinnedMeshRendererData& renderer);

// Matrices of the first count bones. With explicit bones (or a mesh without bind poses): world matrices
// (identity for a missing bone) from a clean manager slot's cached list, answering its validity, or
// read from each bone, answering whether any was found. Otherwise the animator's skeleton pose through
// the animation module's hook (bound first when no binding is cached); false without hook or binding.
bool CalculateBoneMatrices(SkinnedMeshRendererManager& manager, SkinnedMeshRendererData& renderer, Matrix4x4f* out,
    int32_t count);
// out[i] = root x bone i x bindPoses[i].
bool CalculateSkinMatrices(SkinnedMeshRendererManager& manager, SkinnedMeshRendererData& renderer,
    const Matrix4x4f& root, const Matrix4x4f* bindPoses, Matrix4x4f* out, int32_t count);

// A skinning record for the renderer's mesh posed by its bones into the root bone's space, with its
// active blend shape weights; null without a mesh or when the bones cannot be read (the caller owns
// the record's reference).
SkinningJobRecord* PrepareSkinningJob(SkinnedMeshRendererManager& manager, SkinnedMeshRendererData& renderer,
    const SkinningOutput& output);
// The same posed into the space root maps world space to.
SkinningJobRecord* PrepareSkinningJob(SkinnedMeshRendererManager& manager, SkinnedMeshRendererData& renderer,
    const Matrix4x4f& root, const SkinningOutput& output);

// The renderer component: draws nothing of its own (no render node), and gives the particle shapes
// its mesh, materials and skinning.
class SkinnedMeshRenderer : public Renderer
{
    LUDEX_DECLARE_OBJECT(SkinnedMeshRenderer, Renderer)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    static void InitializeClass();

    void WillDestroy() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue) override;

    Mesh* GetMesh() const { return m_Data.mesh; }
    void SetMesh(Mesh* mesh);
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Data.bones; }
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    void SetRootBone(Transform* root);
    // 0 automatic, 1, 2 or 4 bones.
    int32_t GetQuality() const { return m_Data.quality; }
    void SetQuality(int32_t quality) { m_Data.quality = quality; }
    // One weight per blend shape channel of the mesh, from the first; missing ones are 0.
    float GetBlendShapeWeight(uint32_t channel) const;
    void SetBlendShapeWeight(uint32_t channel, float weight);

    // The record the skinning operations read, its rendering transform brought up to date.
    SkinnedMeshRendererData& GetSkinningData();

protected:
    AABB ComputeLocalAABB() const override;

private:
    static void OnMeshModified(void* receiver, int32_t, MessageArgument&);
    static void OnMeshDeleted(void* receiver, int32_t, MessageArgument&);
    // Follows the mesh reference with the mesh's user list, and takes its bounds.
    void UpdateCachedMesh();

    SkinnedMeshRendererData m_Data;
    MeshUserNode m_MeshUserNode;
};

// What the particle shapes skin sampled vertices with for one update: the renderer's pose matrices
// relative to a root matrix, its bone weights and active blend shape weights (the record, which holds
// the mesh's geometry block), and a copy of the mesh's blend shapes with the frame weights they give,
// so that update jobs never read the mesh itself.
struct SkinningSnapshot
{
    explicit SkinningSnapshot(MemLabelId label) : blendShapes(label), frames(label) {}

    SkinningJobRecord* record = nullptr;
    BlendShapeData blendShapes;
    dynamic_array<BlendShapeFrameWeight> frames;
};

// Null without a mesh or vertices, or when the bones cannot be read. Main thread.
SkinningSnapshot* CreateSkinningSnapshot(SkinnedMeshRenderer& renderer, const Matrix4x4f& root);
void FreeSkinningSnapshot(SkinningSnapshot* snapshot);
// Adds the snapshot's weighted blend shape deltas to four vertices' positions and (when not null)
// normals.
void ApplySnapshotBlendShapes(const SkinningSnapshot& snapshot, const uint32_t vertices[4],
    BlendShapeVertices4& positions, BlendShapeVertices4* normals);

// The state of a skinned mesh renderer that mesh skinning and the particle shapes read: its mesh,
// bones, root bone, quality, blend shape weights and manager slot, and the operations over it (bone
// and skin matrices, skinning job records). The component itself comes from another module; this
// record carries what those operations need of it.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Animator;
class Mesh;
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

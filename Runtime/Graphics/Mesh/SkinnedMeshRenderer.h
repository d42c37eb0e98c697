// The state of a skinned mesh renderer that mesh skinning and the particle shapes read: its mesh,
// bones, root bone, quality, blend shape weights and manager slot, and the operations over it (bone
// and skin matrices, skinning job records). The component itself comes from another module; this
// record carries what those operations need of it.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Math/Matrix4x4.h"

class Mesh;
class Transform;
class SkinnedMeshRendererManager;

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
    // Slot in the skinned mesh renderer manager, -1 for none.
    int32_t managerSlot = -1;
};

// Null when the mesh reference does not resolve.
Mesh* GetSkinnedRendererMesh(const SkinnedMeshRendererData& renderer);
// The root bone when it resolves, else the rendering transform.
Transform* GetRootBone(const SkinnedMeshRendererData& renderer);
int32_t GetQualityInfluences(const SkinnedMeshRendererData& renderer, bool applyQualitySettings);
int32_t GetActiveBlendShapeCount(const SkinnedMeshRendererData& renderer);

// World matrices of the first count bones (identity for a missing one). With a clean manager slot
// they come from its cached transform list and the answer is its validity; else each bone is read
// directly and the answer is whether any bone was found. False without explicit bones.
bool CalculateBoneMatrices(const SkinnedMeshRendererManager& manager, const SkinnedMeshRendererData& renderer,
    Matrix4x4f* out, int32_t count);
// out[i] = root x bone i x bindPoses[i].
bool CalculateSkinMatrices(const SkinnedMeshRendererManager& manager, const SkinnedMeshRendererData& renderer,
    const Matrix4x4f& root, const Matrix4x4f* bindPoses, Matrix4x4f* out, int32_t count);

// A skinning record for the renderer's mesh posed by its bones into the root bone's space, with its
// active blend shape weights; null without a mesh or when the bones cannot be read (the caller owns
// the record's reference).
SkinningJobRecord* PrepareSkinningJob(const SkinnedMeshRendererManager& manager,
    const SkinnedMeshRendererData& renderer, const SkinningOutput& output);

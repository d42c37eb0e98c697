#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRendererManager.h"
#include "Runtime/Transform/Transform.h"

Mesh* GetSkinnedRendererMesh(const SkinnedMeshRendererData& renderer)
{
    return renderer.mesh;
}

Transform* GetRootBone(const SkinnedMeshRendererData& renderer)
{
    Transform* root = renderer.rootBone;
    return root != nullptr ? root : renderer.renderingTransform;
}

int32_t GetQualityInfluences(const SkinnedMeshRendererData& renderer, bool applyQualitySettings)
{
    return GetQualityInfluences(renderer.quality, GetSkinnedRendererMesh(renderer), applyQualitySettings);
}

int32_t GetActiveBlendShapeCount(const SkinnedMeshRendererData& renderer)
{
    return GetActiveBlendShapeCount(GetSkinnedRendererMesh(renderer), renderer.blendShapeWeights.data(),
        uint32_t(renderer.blendShapeWeights.size()));
}

bool CalculateBoneMatrices(const SkinnedMeshRendererManager& manager, const SkinnedMeshRendererData& renderer,
    Matrix4x4f* out, int32_t count)
{
    Mesh* mesh = GetSkinnedRendererMesh(renderer);
    const bool explicitBones = !renderer.bones.empty() || mesh == nullptr || mesh->GetBindPoses().empty();
    // Bones bound through an animator are not posed here.
    if (!explicitBones || count < 0)
        return false;
    const int32_t slot = renderer.managerSlot;
    const SkinnedMeshRendererManager::SlotRecord* record = manager.GetSlotRecord(slot);
    if (record != nullptr && !manager.IsDirty(slot) && int32_t(record->boneEntries.size()) >= count)
    {
        manager.CalculateSlotBoneMatrices(slot, Matrix4x4f::identity, out, count);
        return record->valid;
    }
    if (int32_t(renderer.bones.size()) < count)
        return false;
    bool found = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const Transform* bone = renderer.bones[i];
        out[i] = bone != nullptr ? bone->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        found |= bone != nullptr;
    }
    return found;
}

bool CalculateSkinMatrices(const SkinnedMeshRendererManager& manager, const SkinnedMeshRendererData& renderer,
    const Matrix4x4f& root, const Matrix4x4f* bindPoses, Matrix4x4f* out, int32_t count)
{
    Mesh* mesh = GetSkinnedRendererMesh(renderer);
    const bool explicitBones = !renderer.bones.empty() || mesh == nullptr || mesh->GetBindPoses().empty();
    const int32_t slot = renderer.managerSlot;
    const SkinnedMeshRendererManager::SlotRecord* record = manager.GetSlotRecord(slot);
    if (explicitBones && record != nullptr && !manager.IsDirty(slot) &&
        int32_t(record->boneEntries.size()) >= count)
    {
        manager.CalculateSlotBoneMatrices(slot, root, out, count);
        for (int32_t i = 0; i < count; ++i)
        {
            const Matrix4x4f bone = out[i];
            MultiplyMatrices4x4(bone, bindPoses[i], out[i]);
        }
        return record->valid;
    }
    dynamic_array<Matrix4x4f> bones(kMemTempAlloc);
    bones.resize_initialized(size_t(count > 0 ? count : 0));
    if (!CalculateBoneMatrices(manager, renderer, bones.data(), count))
        return false;
    CalculateSkinMatrices(root, bones.data(), bindPoses, out, count);
    return true;
}

SkinningJobRecord* PrepareSkinningJob(const SkinnedMeshRendererManager& manager,
    const SkinnedMeshRendererData& renderer, const SkinningOutput& output)
{
    Mesh* mesh = GetSkinnedRendererMesh(renderer);
    if (mesh == nullptr)
        return nullptr;
    const int32_t boneCount = int32_t(mesh->GetBindPoses().size());
    dynamic_array<Matrix4x4f> bones(kMemTempAlloc);
    bones.resize_initialized(size_t(boneCount));
    if (boneCount > 0 && !CalculateBoneMatrices(manager, renderer, bones.data(), boneCount))
        return nullptr;
    const Transform* rootBone = GetRootBone(renderer);
    const Matrix4x4f root = rootBone != nullptr ? rootBone->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    SkinningJobRecord* record = PrepareSkinningJob(*mesh, root, boneCount > 0 ? bones.data() : nullptr, boneCount,
        renderer.blendShapeWeights.data(), uint32_t(renderer.blendShapeWeights.size()), renderer.quality);
    if (record != nullptr)
        record->output = output;
    return record;
}

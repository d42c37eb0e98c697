/*
 * Collects a skinned renderer's bone matrices, root frame and blend shape weights and turns them
 * into skinning job records. Bones listed on the renderer are read from their transforms, or from
 * the manager's slot when that is up to date; without a list, the pose comes from an animator
 * through the installed hook. The animator binding is made at the first request and dropped when
 * the mesh or the bones change, so the next request builds it anew. The component owns the record
 * all this works on, and GetSkinningData refreshes its transform before handing it out. Snapshots
 * at the end pair a job record with their own blend shapes.
 */
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include <cstring>
#include <utility>

#include "Modules/Animation/Public/AnimationModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinMatricesHook.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/RendererUpdateUtility.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

LUDEX_IMPLEMENT_CLASS_FULL(SkinnedMeshRenderer, Renderer, 1105, "", &ProduceObjectOfType<SkinnedMeshRenderer>, false,
    false, &SkinnedMeshRenderer::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

namespace
{
    // The object event an animator raises when it drops its run-time state.
    constexpr int32_t kAnimatorReleasedEvent = 3;

    // The animator's class lives in the animation module; it derives from Component alone, so both
    // views share one address.
    Animator* AsAnimator(Component* component)
    {
        return reinterpret_cast<Animator*>(component);
    }
    Component& AsComponent(Animator& animator)
    {
        return *reinterpret_cast<Component*>(&animator);
    }

    // The user data is the renderer record given to AddEvent in BindBonesToAnimator. Clearing the
    // binding here keeps the record from holding an animator whose state is gone.
    void OnBoundAnimatorEvent(void* userData, Object*, int32_t code)
    {
        if (code == kAnimatorReleasedEvent)
            ClearAnimatorBinding(GetSkinnedMeshRendererManager(), *static_cast<SkinnedMeshRendererData*>(userData));
    }

    Animator* FindAnimator(const SkinnedMeshRendererData& renderer)
    {
        // Looked up by name because the class belongs to the animation module. The search starts
        // at the renderer's own object and goes up through its ancestors.
        const ClassDescriptor* type = TypeManager::Get().ClassNameToType("Animator", false);
        Transform* transform = renderer.renderingTransform;
        if (type == nullptr || transform == nullptr || transform->GetGameObjectPtr() == nullptr)
            return nullptr;
        return AsAnimator(FindAncestorComponent(transform->GetGameObject(), type));
    }

    // The skeleton node of the renderer's frame: 0 on the animator's own object, else the node of the
    // mesh's root bone or of the path from the animator down to the renderer; -1 for none.
    int32_t FindRootIndex(IAnimation& animation, Animator& animator, const Mesh& mesh,
        const SkinnedMeshRendererData& renderer)
    {
        const Transform* animatorTransform = AsComponent(animator).GetGameObject().QueryTransform();
        if (animatorTransform == renderer.renderingTransform)
            return 0;
        // A hash of 0 means the mesh names no root bone, and the path to the renderer is hashed in
        // its place. An empty path gives 0 again and ends in -1 below.
        uint32_t hash = mesh.GetRootBoneNameHash();
        if (hash == 0)
        {
            const core::string path = CalculateTransformPath(*renderer.renderingTransform, animatorTransform);
            hash = path.empty() ? 0 : ComputeCRC32(path.c_str(), path.size());
        }
        // Stays -1 when the call succeeds without finding the node, so the caller needs to test
        // only for a negative result.
        int16_t index = -1;
        if (hash == 0 || !animation.MapBonesToSkeleton(animator, &hash, 1, &index))
            return -1;
        return index;
    }

    bool HasExplicitBones(const SkinnedMeshRendererData& renderer, const Mesh* mesh)
    {
        // False only for a mesh with bind poses on a renderer without bones, the one case in which
        // the animator has to supply the pose. Without a mesh or bind poses there is nothing to
        // match to a skeleton, so the transform path is taken.
        return !renderer.bones.empty() || mesh == nullptr || mesh->GetBindPoses().empty();
    }

    // The animator's skeleton pose of the bound bones through the animation module's hook.
    bool RequestAnimatorPose(SkinnedMeshRendererManager& manager, SkinnedMeshRendererData& renderer, Matrix4x4f* out,
        int32_t count)
    {
        SkinnedMeshAnimatorBinding& binding = renderer.animatorBinding;
        // Binding waits until a pose is asked for. ClearAnimatorBinding sets the animator to null,
        // which brings the next request back here.
        if (binding.animator == nullptr)
            BindBonesToAnimator(manager, renderer);
        const CalculateSkinMatricesFunction hook = GetAnimatorSkinMatricesHook();
        if (hook == nullptr)
            return false;
        // Nothing is written in this case although the result is true, so the output keeps what
        // the caller put there. PrepareSkinningJob fills its matrices with identity beforehand for
        // this reason.
        if (binding.animator == nullptr || binding.skinMatrixIndices.empty() ||
            int32_t(binding.skinMatrixIndices.size()) < count)
            return true;
        if ((reinterpret_cast<uintptr_t>(out) & 15u) != 0)
            LUDEX_LOG_ERROR("Skin matrices must be 16-byte aligned");
        // The record lives on the stack and ownsRecord stays false, so the hook must not free it.
        SkinMatricesJobData job;
        job.animator = binding.animator;
        job.boneIndices = binding.skinMatrixIndices.data();
        job.rootIndex = binding.rootIndex;
        job.boneCount = count;
        // Asks for the bare skeleton matrices. The root frame and bind poses are applied later by
        // the callers, and applying them here too would count them twice.
        job.poseOnly = true;
        job.rootAccess = AsComponent(*binding.animator).GetGameObject().QueryTransform()->GetTransformAccess();
        job.output = out;
        hook(&job);
        return true;
    }
}

void BindBonesToAnimator(SkinnedMeshRendererManager& manager, SkinnedMeshRendererData& renderer)
{
    // Starts from an empty binding, so each early return below leaves the renderer unbound and the
    // old animator without a callback to it.
    ClearAnimatorBinding(manager, renderer);
    Mesh* mesh = GetSkinnedRendererMesh(renderer);
    if (mesh == nullptr)
        return;
    dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    // Bone i is found by hash i and skinned with bind pose i, so the two arrays must have the same
    // length.
    if (hashes.size() != std::as_const(*mesh).GetBindPoses().size())
    {
        LUDEX_LOG_ERROR_OBJECT(mesh->GetInstanceID(), "Bones do not match bindpose.");
        return;
    }
    Animator* animator = FindAnimator(renderer);
    IAnimation& animation = GetAnimationModule();
    if (animator == nullptr || !animation.IsRegistered())
        return;
    const int32_t root = FindRootIndex(animation, *animator, *mesh, renderer);
    if (root < 0)
        return;
    SkinnedMeshAnimatorBinding& binding = renderer.animatorBinding;
    // The animator is recorded even if the mapping below fails. The index array then stays empty,
    // and RequestAnimatorPose yields no pose but also does not search for the animator again at
    // each call.
    binding.animator = animator;
    binding.rootIndex = root;
    // The module reports 16-bit node indices while the skinning job reads 32-bit ones, hence the
    // temporary array and the widening copy. A bone without a node starts as -1.
    dynamic_array<int16_t> indices(kMemTempAlloc);
    indices.resize_initialized(hashes.size(), int16_t(-1));
    if (animation.MapBonesToSkeleton(*animator, hashes.data(), int32_t(hashes.size()), indices.data()))
    {
        binding.skinMatrixIndices.resize_initialized(indices.size());
        for (size_t i = 0; i < indices.size(); ++i)
            binding.skinMatrixIndices[i] = indices[i];
    }
    // Registered with the same function and record that ClearAnimatorBinding passes to
    // RemoveEvent; the two pairs must stay alike for the removal to match.
    AsComponent(*animator).AddEvent(&OnBoundAnimatorEvent, &renderer);
}

void ClearAnimatorBinding(SkinnedMeshRendererManager& manager, SkinnedMeshRendererData& renderer)
{
    SkinnedMeshAnimatorBinding& binding = renderer.animatorBinding;
    if (binding.animator != nullptr)
    {
        // Jobs are given a bare pointer into skinMatrixIndices, so the animator's pending work has
        // to finish before the array is cleared.
        if (JobFence* fence = GetAnimationModule().GetAnimatorJobFence(*binding.animator))
            SyncFence(*fence);
        AsComponent(*binding.animator).RemoveEvent(&OnBoundAnimatorEvent, &renderer);
    }
    binding.skinMatrixIndices.clear();
    binding.animator = nullptr;
    binding.rootIndex = 0;
    // Done without an animator as well, because a renderer with explicit bones can hold a manager
    // slot too. The slot's bone entries would otherwise outlive a change of bones or mesh.
    manager.RemoveRenderer(renderer);
}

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

// Writes count bone matrices without root frame or bind pose, from the animator, the manager's
// slot or the bone transforms, in that order of choice. On false the output may be untouched or
// hold only identities.
bool CalculateBoneMatrices(SkinnedMeshRendererManager& manager, SkinnedMeshRendererData& renderer, Matrix4x4f* out,
    int32_t count)
{
    if (count < 0)
        return false;
    if (!HasExplicitBones(renderer, GetSkinnedRendererMesh(renderer)))
        return RequestAnimatorPose(manager, renderer, out, count);
    const int32_t slot = renderer.managerSlot;
    const SkinnedMeshRendererManager::SlotRecord* record = manager.GetSlotRecord(slot);
    // A slot serves only while it is not dirty and covers the full count. Otherwise the transforms
    // are read directly.
    if (record != nullptr && !manager.IsDirty(slot) && int32_t(record->boneEntries.size()) >= count)
    {
        // An identity root leaves the matrices in world space, the same as the loop over the
        // transforms gives.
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
        // One present bone is enough for success. With bones A, none and B the middle matrix is
        // identity and the result true; with none present, or a count of 0, it is false.
        found |= bone != nullptr;
    }
    return found;
}

// Produces root times bone times bind pose for each bone: a vertex goes from mesh space to the
// bone, then to the world, then into the root's frame. bindPoses must hold at least count
// matrices.
bool CalculateSkinMatrices(SkinnedMeshRendererManager& manager, SkinnedMeshRendererData& renderer,
    const Matrix4x4f& root, const Matrix4x4f* bindPoses, Matrix4x4f* out, int32_t count)
{
    const bool explicitBones = HasExplicitBones(renderer, GetSkinnedRendererMesh(renderer));
    const int32_t slot = renderer.managerSlot;
    const SkinnedMeshRendererManager::SlotRecord* record = manager.GetSlotRecord(slot);
    if (explicitBones && record != nullptr && !manager.IsDirty(slot) && int32_t(record->boneEntries.size()) >= count)
    {
        // The slot applies the root while it gathers the matrices, which saves the temporary array
        // of the general path; only the bind pose is left to multiply.
        manager.CalculateSlotBoneMatrices(slot, root, out, count);
        for (int32_t i = 0; i < count; ++i)
        {
            // Copied first because out[i] is both a factor and the destination of the product.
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

SkinningJobRecord* PrepareSkinningJob(SkinnedMeshRendererManager& manager, SkinnedMeshRendererData& renderer,
    const SkinningOutput& output)
{
    const Transform* rootBone = GetRootBone(renderer);
    // The skinned vertices end up relative to the root bone, or to the renderer's own transform
    // when no root bone is set. With neither they stay in world space.
    const Matrix4x4f root = rootBone != nullptr ? rootBone->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    return PrepareSkinningJob(manager, renderer, root, output);
}

SkinningJobRecord* PrepareSkinningJob(SkinnedMeshRendererManager& manager, SkinnedMeshRendererData& renderer,
    const Matrix4x4f& root, const SkinningOutput& output)
{
    Mesh* mesh = GetSkinnedRendererMesh(renderer);
    if (mesh == nullptr)
        return nullptr;
    // Read only: the writable getter would let the mesh's geometry block go.
    const int32_t boneCount = int32_t(std::as_const(*mesh).GetBindPoses().size());
    // A bone whose matrix cannot be had (missing, no pose from the animator) stays at identity: the
    // job is still made, its vertices placed by the bind poses alone.
    dynamic_array<Matrix4x4f> bones(kMemTempAlloc);
    bones.resize_initialized(size_t(boneCount), Matrix4x4f::identity);
    if (boneCount > 0)
        CalculateBoneMatrices(manager, renderer, bones.data(), boneCount);
    // A mesh without bind poses passes no matrices but can still get a record, for instance for
    // its blend shapes.
    SkinningJobRecord* record = PrepareSkinningJob(*mesh, root, boneCount > 0 ? bones.data() : nullptr, boneCount,
        renderer.blendShapeWeights.data(), uint32_t(renderer.blendShapeWeights.size()), renderer.quality);
    if (record != nullptr)
        record->output = output;
    return record;
}

// ---- The component ----

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode)
{
    m_MeshUserNode.owner = this;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer() = default;

void SkinnedMeshRenderer::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    // A change of bounds and a change of geometry share one handler, since both only require the
    // cached box to be taken from the mesh again.
    handler.RegisterMessageCallback(TypeOf<SkinnedMeshRenderer>(), kOnDidModifyMeshBounds,
        &SkinnedMeshRenderer::OnMeshModified, nullptr);
    handler.RegisterMessageCallback(TypeOf<SkinnedMeshRenderer>(), kOnDidModifyMesh,
        &SkinnedMeshRenderer::OnMeshModified, nullptr);
    handler.RegisterMessageCallback(TypeOf<SkinnedMeshRenderer>(), kOnDidModifyMeshDelete,
        &SkinnedMeshRenderer::OnMeshDeleted, TypeOf<Mesh>());
    GetRendererUpdateManager().RegisterRendererType(kRendererSkinnedMesh, 0,
        &RendererUpdateUtility::UpdateTransformsJob<kRendererSkinnedMesh>, &RendererUpdateUtility::PrepareAll,
        &RendererUpdateUtility::PrepareOne, &RendererUpdateUtility::Finish);
}

void SkinnedMeshRenderer::OnMeshModified(void* receiver, int32_t, MessageArgument&)
{
    SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(receiver);
    renderer.m_TransformInfo.localAABB = renderer.ComputeLocalAABB();
    renderer.SetTransformDirty();
}

void SkinnedMeshRenderer::OnMeshDeleted(void* receiver, int32_t, MessageArgument&)
{
    SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(receiver);
    // Leaves the mesh's user list while the mesh is being deleted, so the list keeps no node of
    // this renderer.
    renderer.m_MeshUserNode.Unlink();
    renderer.m_TransformInfo.localAABB = AABB::zero;
    renderer.SetTransformDirty();
}

void SkinnedMeshRenderer::WillDestroy()
{
    // The animator and the manager keep pointers to the record.
    ClearAnimatorBinding(GetSkinnedMeshRendererManager(), m_Data);
    m_MeshUserNode.Unlink();
    Super::WillDestroy();
}

void SkinnedMeshRenderer::AwakeFromLoad(int32_t awakeMode)
{
    // The identifier is read up front because the base class's awake can destroy this object.
    // After that no member may be touched, and StillExists works from the identifier alone.
    const int32_t self = GetInstanceID();
    Super::AwakeFromLoad(awakeMode);
    if (!StillExists(self))
        return;
    UpdateCachedMesh();
}

int32_t SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue&)
{
    // Adds nothing to the queue and returns -1 in place of a node index.
    return -1;
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Data.mesh = mesh;
    // Bones are bound by the mesh's names and bind poses.
    ClearAnimatorBinding(GetSkinnedMeshRendererManager(), m_Data);
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    m_Data.bones = bones;
    // Drops the manager slot built from the old bones as well as any animator binding, which would
    // no longer apply once bones are listed.
    ClearAnimatorBinding(GetSkinnedMeshRendererManager(), m_Data);
}

void SkinnedMeshRenderer::SetRootBone(Transform* root)
{
    m_Data.rootBone = root;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t channel) const
{
    // A channel that was never set counts as weight 0, so the array may be shorter than the mesh's
    // channel list.
    return channel < m_Data.blendShapeWeights.size() ? m_Data.blendShapeWeights[channel] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t channel, float weight)
{
    // Setting channel 3 on an array of one weight grows it to four, with channels 1 and 2 at 0.
    if (channel >= m_Data.blendShapeWeights.size())
        m_Data.blendShapeWeights.resize_initialized(size_t(channel) + 1, 0.0f);
    m_Data.blendShapeWeights[channel] = weight;
}

SkinnedMeshRendererData& SkinnedMeshRenderer::GetSkinningData()
{
    // Refreshed at each call, as the binding, root bone and animator search all read this pointer
    // from the record. It is null while the component has no game object.
    m_Data.renderingTransform = GetGameObjectPtr() != nullptr ? &GetTransformForRendering() : nullptr;
    return m_Data;
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Data.mesh;
    // Relinks only when the mesh differs from the one the node is on. The bounds below are taken
    // again in either case, as the same mesh may have changed.
    if (mesh != m_MeshUserNode.mesh)
    {
        m_MeshUserNode.Unlink();
        if (mesh != nullptr)
            mesh->AddUser(m_MeshUserNode);
    }
    m_TransformInfo.localAABB = ComputeLocalAABB();
    SetTransformDirty();
}

AABB SkinnedMeshRenderer::ComputeLocalAABB() const
{
    const Mesh* mesh = m_Data.mesh;
    return mesh != nullptr ? mesh->GetBounds() : AABB::zero;
}

// Only the authored settings are stored. The rendering transform, manager slot and animator
// binding are run-time state and are rebuilt when needed.
template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Data.quality, "m_Quality");
    transfer.Transfer(m_Data.mesh, "m_Mesh");
    transfer.Transfer(m_Data.bones, "m_Bones");
    transfer.Transfer(m_Data.blendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_Data.rootBone, "m_RootBone");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(SkinnedMeshRenderer)

// ---- The skinning snapshot ----

SkinningSnapshot* CreateSkinningSnapshot(SkinnedMeshRenderer& renderer, const Matrix4x4f& root)
{
    // The default output is passed because a snapshot is sampled on request through its record. No
    // record, as for a renderer without a mesh, means no snapshot.
    SkinningJobRecord* record = PrepareSkinningJob(GetSkinnedMeshRendererManager(), renderer.GetSkinningData(), root,
        SkinningOutput());
    if (record == nullptr)
        return nullptr;
    SkinningSnapshot* snapshot = LUDEX_NEW(SkinningSnapshot, kMemRenderer)(kMemRenderer);
    snapshot->record = record;
    if (record->blendShapeCount > 0 && record->blendShapes != nullptr)
    {
        // The record points at the mesh's own shapes; it reads the copy instead.
        const BlendShapeData& shapes = *record->blendShapes;
        snapshot->blendShapes.vertices = shapes.vertices;
        snapshot->blendShapes.shapes = shapes.shapes;
        snapshot->blendShapes.channels = shapes.channels;
        snapshot->blendShapes.fullWeights = shapes.fullWeights;
        // Points into the snapshot itself, so the snapshot must stay at its address for as long as
        // the record is used.
        record->blendShapes = &snapshot->blendShapes;
        // Follows the switch to the copy, so the frame indices and weights are worked out from the
        // data that ApplySnapshotBlendShapes will read. Without active shapes the frame list stays
        // empty and that function changes nothing.
        ComputeSkinningFrameWeights(*record, snapshot->frames);
    }
    return snapshot;
}

void FreeSkinningSnapshot(SkinningSnapshot* snapshot)
{
    if (snapshot == nullptr)
        return;
    // Released before the snapshot because the record may point at the blend shapes stored in it.
    ReleaseSkinningJobRecord(snapshot->record);
    LUDEX_DELETE(snapshot, kMemRenderer);
}

// Handles four vertices at a time and applies each weighted frame in turn to the same positions,
// so the caller passes in the base positions. Null normals skip the normal part.
void ApplySnapshotBlendShapes(const SkinningSnapshot& snapshot, const uint32_t vertices[4],
    BlendShapeVertices4& positions, BlendShapeVertices4* normals)
{
    BlendShapeSamplingContext context;
    context.data = &snapshot.blendShapes;
    context.wantNormals = normals != nullptr;
    for (const BlendShapeFrameWeight& f : snapshot.frames)
        ApplyBlendShapeFrame(f.frameIndex, snapshot.blendShapes, context, vertices, positions, normals, f.weight);
}

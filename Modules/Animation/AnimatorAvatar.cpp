// The animator's avatar data: the rig constant it poses, the per-animator records of the avatar step,
// a humanoid's skeleton bound to its transforms, and the IK goals scripts set.
#include <cmath>

#include "Modules/Animation/Animator.h"
#include "Modules/Animation/Avatar.h"
#include "Modules/Animation/kinetra/HumanPose.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"

using namespace kinetra::animation;

// Compares instance IDs, with null counting as 0, so assigning the current avatar again (or null
// over none) keeps the run-time state.
void Animator::SetAvatar(Avatar* avatar)
{
    if (m_Avatar.GetInstanceID() == (avatar != nullptr ? avatar->GetInstanceID() : 0))
        return;
    // The state built from the old avatar goes first, while m_Avatar still names it.
    ReleaseRuntime();
    m_Avatar = avatar;
}

// Answers from the built rig rather than the assigned avatar, so it is false until BuildAvatarData
// has run, even with a humanoid avatar set.
bool Animator::IsHuman() const
{
    return m_AvatarConstant != nullptr && m_AvatarConstant->IsHuman();
}

float Animator::GetHumanScale() const
{
    return IsHuman() ? m_AvatarConstant->m_AvatarHuman->m_HumanScale : 1.0f;
}

// The root is kept as an instance ID and looked up on every call, so a destroyed transform gives
// the animator's own one instead of a dangling pointer. Null is left for an animator without a
// game object or transform.
Transform* Animator::GetAvatarRoot() const
{
    if (m_AvatarRootID != 0)
        if (auto* root = dynamic_cast<Transform*>(Object::FindInstanceIDInMemory(m_AvatarRootID, false)))
            return root;
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

// Picks the rig constant and the avatar root first, since the per-animator records below are sized
// or bound from them. It overwrites its pointers without freeing them, so earlier data must
// already have gone through ReleaseAvatarData.
bool Animator::BuildAvatarData()
{
    GameObject* go = GetGameObjectPtr();
    Transform* own = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (own == nullptr)
        return false;
    Object* avatarObject = m_Avatar;
    Avatar* avatar = dynamic_cast<Avatar*>(avatarObject);
    if (avatar != nullptr && avatar->IsValid())
    {
        // The constant still belongs to the avatar; the shared flag is what keeps
        // ReleaseAvatarData from destroying it.
        m_AvatarConstant = const_cast<AvatarConstant*>(avatar->GetAvatarConstant());
        m_AvatarConstantShared = true;
        avatar->GetUsers().AddList(m_AvatarUser);
    }
    // The avatar root: the transform under the animator that the avatar's skeleton matches best.
    m_AvatarRootID = own->GetInstanceID();
    // The ID already holds the animator's own transform, so a search that finds nothing leaves a
    // usable root.
    if (m_AvatarConstant != nullptr && !m_AvatarConstant->m_AvatarSkeleton.IsNull())
        if (Transform* found = FindAvatarRoot(*m_AvatarConstant->m_AvatarSkeleton, avatar->GetSkeletonNameIDs(), *own,
                m_HasTransformHierarchy))
            m_AvatarRootID = found->GetInstanceID();
    Transform& root = *GetAvatarRoot();
    // Stream handles may name transforms that the avatar's skeleton lacks; the animator then
    // builds its own constant from the hierarchy under the root.
    if (m_StreamHandles.HasUnresolvableTransformHandles(
            m_AvatarConstant != nullptr ? m_AvatarConstant->m_AvatarSkeleton.Get() : nullptr))
    {
        // The built constant replaces the avatar's, so the link and the shared flag are dropped;
        // with the flag left set, the new constant would never be freed.
        m_AvatarUser.Clear();
        m_AvatarConstantShared = false;
        AvatarBuildSource source;
        if (avatar != nullptr)
        {
            source.name = avatar->GetName();
            source.constant = avatar->GetAvatarConstant();
            source.description = &avatar->GetHumanDescription();
        }
        // An avatar without a constant counts as no source, and the build then rests on the
        // hierarchy alone.
        m_BuiltAvatar = AvatarBuilder::BuildAvatarConstant(source.constant != nullptr ? &source : nullptr,
            *root.GetGameObjectPtr(), m_Allocator);
        m_AvatarConstant = m_BuiltAvatar.constant;
    }
    // No avatar constant and no built one. With a hierarchy, an empty constant owned by the
    // animator stands in, so plain transform animation still has a rig; without one there is
    // nothing to pose.
    if (m_AvatarConstant == nullptr)
    {
        m_AvatarConstantShared = false;
        if (!m_HasTransformHierarchy)
            return false;
        m_AvatarConstant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1,
            kinetra::IdentityXform(), m_Allocator);
    }
    m_AvatarMemory = CreateAvatarMemory(m_Allocator);
    m_AvatarInput = CreateAvatarStepInput(m_Allocator);
    m_HumanWorkspace = CreateAvatarHumanWorkspace(*m_AvatarConstant, m_Allocator);
    m_AvatarWorkspace = CreateAvatarEvaluationWorkspace(*m_AvatarConstant, !m_HasTransformHierarchy, m_Allocator);
    if (m_AvatarWorkspace != nullptr)
        CreateAvatarEvaluationValues(*m_AvatarWorkspace, nullptr, m_Allocator);
    // Bound only for a humanoid with a hierarchy, so GetBoneTransform and WriteHumanDefaultPose do
    // nothing for other animators.
    if (m_HasTransformHierarchy && m_AvatarConstant->IsHuman())
        m_SkeletonBindings = CreateSkeletonTransformBindings(root, *m_AvatarConstant, m_Allocator);
    // Starts the avatar's transform at the root's current world pose and scale.
    if (m_AvatarMemory != nullptr)
    {
        const Vector3f t = root.GetPosition();
        const Quaternionf q = root.GetRotation();
        const Vector3f s = root.GetLossyScale();
        m_AvatarMemory->m_AvatarX = kinetra::xform{kinetra::Float3(t.x, t.y, t.z), kinetra::Float4(q.x, q.y, q.z, q.w),
            kinetra::Float3(s.x, s.y, s.z)};
    }
    return true;
}

// Undoes BuildAvatarData and resets each pointer, flag and ID, so that a new build can follow.
void Animator::ReleaseAvatarData()
{
    DestroySkeletonTransformBindings(m_SkeletonBindings, m_Allocator);
    m_SkeletonBindings = nullptr;
    if (m_AvatarWorkspace != nullptr)
    {
        // The values hang off the workspace and must go before it.
        DestroyAvatarEvaluationValues(*m_AvatarWorkspace, m_Allocator);
        DestroyAvatarEvaluationWorkspace(m_AvatarWorkspace, m_Allocator);
        m_AvatarWorkspace = nullptr;
    }
    DestroyAvatarHumanWorkspace(m_HumanWorkspace, m_Allocator);
    m_HumanWorkspace = nullptr;
    if (m_AvatarInput != nullptr)
        m_Allocator.Deallocate(m_AvatarInput);
    if (m_AvatarMemory != nullptr)
        m_Allocator.Deallocate(m_AvatarMemory);
    m_AvatarInput = nullptr;
    m_AvatarMemory = nullptr;
    // Only a constant the animator owns is destroyed. One from AvatarBuilder goes through its
    // BuiltAvatarConstant record, the empty one through DestroyAvatarConstant.
    if (m_AvatarConstant != nullptr && !m_AvatarConstantShared)
    {
        if (m_AvatarConstant == m_BuiltAvatar.constant)
            DestroyBuiltAvatarConstant(m_BuiltAvatar, m_Allocator);
        else
            DestroyAvatarConstant(m_AvatarConstant, m_Allocator);
    }
    m_AvatarConstant = nullptr;
    m_AvatarConstantShared = false;
    m_AvatarUser.Clear();
    m_AvatarRootID = 0;
    m_NeedsWrite = false;
}

void Animator::WriteHumanDefaultPose()
{
    if (m_SkeletonBindings == nullptr || m_AvatarConstant == nullptr || !m_AvatarConstant->IsHuman() ||
        m_AvatarConstant->m_AvatarDefaultPose.IsNull())
        return;
    animator::WriteSkeletonPoseToTransforms(*m_SkeletonBindings, *m_AvatarConstant->m_AvatarDefaultPose, 1,
        GetTransformChangeMask());
}

// IK goals.

HumanPose* Animator::GetIKPose() const
{
    // All goal and look-at accessors go through this pose; null turns the setters into no-ops and
    // makes the getters return defaults.
    if (!IsHuman() || m_AvatarWorkspace == nullptr)
        return nullptr;
    return m_AvatarWorkspace->m_HumanPose[2];
}

namespace
{
    // Null for a missing pose or an index outside 0 to kGoalCount - 1, which spares each accessor
    // its own checks.
    kinetra::human::HumanGoal* Goal(HumanPose* pose, int32_t goal)
    {
        if (pose == nullptr || goal < 0 || goal >= kinetra::human::kGoalCount)
            return nullptr;
        return &pose->m_GoalArray[goal];
    }

    // 1.7 becomes 1, -0.2 becomes 0, and NaN becomes 0 so that it cannot spread into the pose.
    float Clamp01(float w)
    {
        return std::isnan(w) ? 0.0f : std::fmin(1.0f, std::fmax(0.0f, w));
    }
}

void Animator::SetGoalPosition(int32_t goal, const Vector3f& position)
{
    if (kinetra::human::HumanGoal* g = Goal(GetIKPose(), goal))
        g->m_X.t = kinetra::Float3(position.x, position.y, position.z);
}

void Animator::SetGoalRotation(int32_t goal, const Quaternionf& rotation)
{
    if (kinetra::human::HumanGoal* g = Goal(GetIKPose(), goal))
        g->m_X.q = kinetra::Float4(rotation.x, rotation.y, rotation.z, rotation.w);
}

// Position and rotation weights are separate; setting a goal's position or rotation leaves both
// unchanged.
void Animator::SetGoalWeightPosition(int32_t goal, float weight)
{
    if (kinetra::human::HumanGoal* g = Goal(GetIKPose(), goal))
        g->m_WeightT = Clamp01(weight);
}

void Animator::SetGoalWeightRotation(int32_t goal, float weight)
{
    if (kinetra::human::HumanGoal* g = Goal(GetIKPose(), goal))
        g->m_WeightR = Clamp01(weight);
}

// A zero vector can mean a goal at the origin as well as an ignored index or a non-humanoid.
Vector3f Animator::GetGoalPosition(int32_t goal) const
{
    const kinetra::human::HumanGoal* g = Goal(GetIKPose(), goal);
    return g != nullptr ? Vector3f(g->m_X.t.x, g->m_X.t.y, g->m_X.t.z) : Vector3f(0, 0, 0);
}

Quaternionf Animator::GetGoalRotation(int32_t goal) const
{
    const kinetra::human::HumanGoal* g = Goal(GetIKPose(), goal);
    return g != nullptr ? Quaternionf(g->m_X.q.x, g->m_X.q.y, g->m_X.q.z, g->m_X.q.w) : Quaternionf::identity;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (HumanPose* pose = GetIKPose())
        pose->m_LookAtPosition = kinetra::Float3(position.x, position.y, position.z);
}

// Each factor is clamped before multiplying: weight 0.5 with body 0.4 and head 1.5 stores 0.2 and
// 0.5. The clamp weight is not scaled by the overall weight.
void Animator::SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight)
{
    // The pose holds the clamp weight first, then the body's, the head's and the eyes' shares.
    const float w = Clamp01(weight);
    if (HumanPose* pose = GetIKPose())
        pose->m_LookAtWeight = kinetra::Float4(Clamp01(clampWeight), w * Clamp01(bodyWeight), w * Clamp01(headWeight),
            w * Clamp01(eyesWeight));
}

// Goes from human bone to human skeleton node, to avatar skeleton node, to bound transform. If
// bone 5 maps to node 7 and node 7 to avatar node 12, the result is nodeTransforms[12].
Transform* Animator::GetBoneTransform(int32_t humanBone) const
{
    if (!IsHuman() || m_SkeletonBindings == nullptr || humanBone < 0 || humanBone >= kinetra::human::kHumanBoneCount)
        return nullptr;
    const HumanConstant& human = *m_AvatarConstant->m_AvatarHuman;
    const int32_t node = human.m_BoneNodeIndex[humanBone];
    // A negative index means the bone has no node; each index is checked before it is used for the
    // next lookup.
    if (node < 0 || uint32_t(node) >= m_AvatarConstant->m_HumanNodeToAvatarNode.count)
        return nullptr;
    const int32_t avatarNode = m_AvatarConstant->m_HumanNodeToAvatarNode[size_t(node)];
    if (avatarNode < 0 || uint32_t(avatarNode) >= m_SkeletonBindings->nodeCount)
        return nullptr;
    return m_SkeletonBindings->nodeTransforms[avatarNode];
}

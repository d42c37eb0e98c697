/*
 * Turns a transform hierarchy and a human description into an avatar constant, and finds the
 * transform under which an existing skeleton fits best. The build first checks the description,
 * then flattens the hierarchy into a list with parents ahead of children, checks the mapped bones
 * against it, and fills the skeleton and poses from it. The index in that list is also the node
 * index of the avatar skeleton, so the steps share positions without a lookup table. A humanoid
 * gets a second, smaller skeleton whose nodes are tied back to the first by path hash. A failed
 * check or allocation gives an empty result with what was allocated so far freed.
 */
#include "Modules/Animation/AvatarBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Modules/Animation/SkeletonTransformBindings.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Word.h"

using kinetra::xform;
using kinetra::skeleton::Skeleton;
using kinetra::skeleton::SkeletonPose;

// Puts each field back to its default. The tuning values stand in the order BuildHuman reads them:
// four twist shares of 0.5, arm and leg reach stretch of 0.05, then a foot side shift of 0.
// Reordering them here means changing the indices there as well.
void HumanDescription::Reset()
{
    static const float kDefaultTuning[kTuningCount] = {0.5f, 0.5f, 0.5f, 0.5f, 0.05f, 0.05f, 0.0f, 1.0f};
    m_HumanBones.clear();
    m_SkeletonBones.clear();
    std::memcpy(m_Tuning, kDefaultTuning, sizeof(m_Tuning));
    m_RootMotionTransformName.clear();
    m_HumanOption = false;
    m_SpareOption = false;
    // With this set, ValidateHumanHierarchy ends by comparing each parent in the scene with the
    // one stored in m_SkeletonBones.
    m_CheckSkeletonParents = true;
}

namespace
{
    // The names of all finger bones of both hands, the left hand's first. A hand's bones run
    // finger by finger with three phalanges each, so f = 4 is finger 4 / 3 = 1, phalanx 4 % 3 = 1.
    // HumanTrait::GetBoneName and the finger maps rely on this order.
    struct FingerBoneNames
    {
        // snprintf cuts a name at 31 characters plus the terminator, so a longer finger or phalanx
        // name would no longer match the description's spelling.
        char names[2 * HumanTrait::kFingerBoneCount][32];

        FingerBoneNames()
        {
            for (int hand = 0; hand < 2; ++hand)
                for (int f = 0; f < HumanTrait::kFingerBoneCount; ++f)
                    std::snprintf(names[hand * HumanTrait::kFingerBoneCount + f], sizeof(names[0]), "%s %s %s",
                        hand == 0 ? "Left" : "Right", kinetra::GetFingerName(f / 3), kinetra::GetPhalanxName(f % 3));
        }
    };

    // The table is filled on the first call and lives until the program ends, which is why
    // GetBoneName can hand out pointers into it.
    const FingerBoneNames& GetFingerBoneNames()
    {
        static const FingerBoneNames names;
        return names;
    }

    // Returns the first entry with this bone name, or null. The pointer goes into the
    // description's own array and lasts only as long as that array is unchanged.
    const HumanBone* FindHumanBone(const HumanDescription& description, const char* boneName)
    {
        for (const HumanBone& bone : description.m_HumanBones)
            if (bone.m_HumanBoneName == boneName)
                return &bone;
        return nullptr;
    }

    bool NamesAnyHumanBoneTransform(const HumanDescription& description, const core::string& name)
    {
        for (const HumanBone& bone : description.m_HumanBones)
            if (bone.m_TransformName == name)
                return true;
        return false;
    }

    // Counts root itself as well, so the result is the exact length CollectNamedTransforms will
    // add. The build uses it to reserve its lists once.
    size_t CountTransforms(Transform& root)
    {
        size_t count = 1;
        for (int i = 0; i < root.GetChildrenCount(); ++i)
            count += CountTransforms(root.GetChild(i));
        return count;
    }

    // Lists a transform ahead of everything below it. FindAvatarRoot needs this order for its
    // early exit and for settling ties in favour of the higher transform.
    void CollectTransformTree(Transform& transform, dynamic_array<Transform*>& list)
    {
        list.push_back(&transform);
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            CollectTransformTree(transform.GetChild(i), list);
    }

    // Skeleton node `node` placed at transform (whose path state is given): each child node found among the
    // transform's children adds itself and its own matches.
    int CountMatchedSkeletonNodes(const Skeleton& skeleton, int32_t node, Transform& transform, uint32_t state)
    {
        // A leaf can match nothing, and leaving here also keeps the modulo below from dividing by
        // zero.
        const int childCount = transform.GetChildrenCount();
        if (childCount == 0)
            return 0;
        int count = 0;
        int matched = 0;
        for (uint32_t j = 0; j < skeleton.m_NodeCount; ++j)
        {
            if (skeleton.m_NodeArray.Get()[j].parentIndex != node || int32_t(j) == node)
                continue;
            const uint32_t id = skeleton.m_NodeIDArray.Get()[j];
            for (int k = 0; k < childCount; ++k)
            {
                // The search starts at the number of children matched so far and wraps round. When
                // the children stand in skeleton order, the third node starts at child 2 and hits
                // at once; in another order it still visits each child.
                Transform& child = transform.GetChild((matched + k) % childCount);
                const uint32_t childState = AppendPathHash(state, child.GetName());
                // Node ids are finished hashes while the state is still running, so it is inverted
                // for the comparison only. The recursion gets the running state, since the next
                // name has to be appended to that.
                if (~childState == id)
                {
                    ++matched;
                    // Nodes below are looked for only under a matched transform, so a missing link
                    // in the hierarchy drops its whole branch from the score.
                    count += 1 + CountMatchedSkeletonNodes(skeleton, int32_t(j), child, childState);
                    break;
                }
            }
        }
        return count;
    }

    // Reads the values relative to the parent, as skeleton poses hold them here; BuildHuman
    // derives the global ones itself.
    xform ReadLocalXform(const Transform& transform)
    {
        const Vector3f t = transform.GetLocalPosition();
        const Quaternionf q = transform.GetLocalRotation();
        const Vector3f s = transform.GetLocalScale();
        return xform{kinetra::Float3(t.x, t.y, t.z), kinetra::Float4(q.x, q.y, q.z, q.w),
            kinetra::Float3(s.x, s.y, s.z)};
    }

    xform SkeletonBoneXform(const SkeletonBone& bone)
    {
        return xform{kinetra::Float3(bone.m_Position.x, bone.m_Position.y, bone.m_Position.z),
            kinetra::Float4(bone.m_Rotation.x, bone.m_Rotation.y, bone.m_Rotation.z, bone.m_Rotation.w),
            kinetra::Float3(bone.m_Scale.x, bone.m_Scale.y, bone.m_Scale.z)};
    }

    using kinetra::human::Hand;
    using kinetra::human::HumanConstant;

    // Writes bone into map[i] for every transform named by the bone's mapping; true when one matched.
    bool MapHumanBone(const HumanDescription& description, const NamedTransformList& all, int bone, int value,
        dynamic_array<int32_t>& map)
    {
        // A missing entry and an empty transform name both mean the bone is unmapped, which is not
        // an error at this point.
        const HumanBone* humanBone = FindHumanBone(description, HumanTrait::GetBoneName(bone));
        if (humanBone == nullptr || humanBone->m_TransformName.empty())
            return false;
        bool matched = false;
        for (size_t i = 0; i < all.size(); ++i)
        {
            if (all[i].name == humanBone->m_TransformName)
            {
                map[i] = value;
                matched = true;
            }
        }
        return matched;
    }

    // Overwrites the limits of the axes belonging to a human skeleton node with the description's,
    // turned from degrees to radians: 90 becomes about 1.5708. Without a modified limit, a mapped
    // node or valid axes nothing is written and the axes keep the limits they have.
    void ApplyBoneLimit(const HumanBone* humanBone, int32_t node, Skeleton& skeleton)
    {
        constexpr float kDegreesToRadians = 0.017453292f;
        if (humanBone == nullptr || node == -1 || !humanBone->m_Limit.m_Modified)
            return;
        const int32_t axesIndex = skeleton.m_NodeArray.Get()[node].axesIndex;
        // The sign is tested before the cast, as -1 marks a node without axes and must not be read
        // as an index.
        if (axesIndex < 0 || uint32_t(axesIndex) >= skeleton.m_AxesCount)
            return;
        kinetra::skeleton::BoneAxes& axes = skeleton.m_BoneAxesArray.Get()[axesIndex];
        const HumanLimit& limit = humanBone->m_Limit;
        axes.m_LimitMin = kinetra::Float4(limit.m_Min.x * kDegreesToRadians, limit.m_Min.y * kDegreesToRadians,
            limit.m_Min.z * kDegreesToRadians, 0.0f);
        axes.m_LimitMax = kinetra::Float4(limit.m_Max.x * kDegreesToRadians, limit.m_Max.y * kDegreesToRadians,
            limit.m_Max.z * kDegreesToRadians, 0.0f);
    }

    // For each transform, the body bone and the left and right finger bones mapped to it, or -1.
    struct HumanBoneMaps
    {
        // Each array is as long as the transform list and shares its indices. Body entries hold
        // the bone number; finger entries hold the number within the hand, starting again at 0 for
        // the right one.
        dynamic_array<int32_t> body, left, right;
        // Set as soon as one finger bone of that hand finds its transform. BuildHuman creates a
        // hand record only then, so a set entry in left or right implies that the record exists.
        bool hasLeft = false;
        bool hasRight = false;

        explicit HumanBoneMaps(size_t count)
            : body(count, int32_t(-1), kMemAnimation)
            , left(count, int32_t(-1), kMemAnimation)
            , right(count, int32_t(-1), kMemAnimation)
        {
        }
        bool Mapped(size_t i) const { return body[i] != -1 || left[i] != -1 || right[i] != -1; }
    };

    // Relies on the bone numbering: body bones, then the left hand's fingers, then the right
    // hand's. The offsets here must agree with those in GetBoneName and ApplyHumanBoneLimits.
    void MapHumanBones(const HumanDescription& description, const NamedTransformList& all, HumanBoneMaps& maps)
    {
        for (int bone = 0; bone < HumanTrait::kBodyBoneCount; ++bone)
            MapHumanBone(description, all, bone, bone, maps.body);
        for (int f = 0; f < HumanTrait::kFingerBoneCount; ++f)
        {
            // The |= always makes the call. With || the first mapped finger would end the mapping
            // of the rest of the hand.
            maps.hasLeft |= MapHumanBone(description, all, HumanTrait::kBodyBoneCount + f, f, maps.left);
            maps.hasRight |= MapHumanBone(description, all,
                HumanTrait::kBodyBoneCount + HumanTrait::kFingerBoneCount + f, f, maps.right);
        }
    }

    // Marks the mapped transforms and their ancestors up to the hips; returns how many are marked.
    uint32_t MarkHumanNodes(const HumanBoneMaps& maps, const kinetra::skeleton::SkeletonNode* nodes, int32_t hips,
        dynamic_array<uint8_t>& marked, uint32_t& mappingCount)
    {
        uint32_t markedCount = 0;
        for (size_t i = 0; i < marked.size(); ++i)
        {
            const uint32_t mappings = (maps.body[i] != -1 ? 1u : 0u) + (maps.left[i] != -1 ? 1u : 0u) +
                (maps.right[i] != -1 ? 1u : 0u);
            if (mappings == 0)
                continue;
            // The caller must pass the counter in as 0, since it is only added to. Its total is
            // the number of axes the human skeleton is created with, enough for FillHumanSkeleton
            // to give one set to each mapped transform.
            mappingCount += mappings;
            // Unmapped transforms between a bone and the hips are marked too, otherwise the human
            // skeleton would have gaps in its parent chains. A bone that is not below the hips
            // runs up to the root and ends at -1.
            for (int32_t node = int32_t(i); node != -1; node = nodes[node].parentIndex)
            {
                if (marked[size_t(node)] == 0)
                {
                    marked[size_t(node)] = 1;
                    ++markedCount;
                }
                // Tested after the marking, so the hips themselves are included and nothing above
                // them is.
                if (node == hips)
                    break;
            }
        }
        return markedCount;
    }

    // The human skeleton's nodes: the hips' parent as the root, then the marked transforms in avatar order.
    void FillHumanSkeleton(Skeleton& humanSkeleton, const Skeleton& avatarSkeleton, int32_t hips,
        const dynamic_array<uint8_t>& marked, const HumanBoneMaps& maps)
    {
        const kinetra::skeleton::SkeletonNode* nodes = avatarSkeleton.m_NodeArray.Get();
        const uint32_t* avatarIDs = avatarSkeleton.m_NodeIDArray.Get();
        uint32_t* humanIDs = humanSkeleton.m_NodeIDArray.Get();
        kinetra::skeleton::SkeletonNode* humanNodes = humanSkeleton.m_NodeArray.Get();
        // Node 0 is the hips' parent, which is why BuildHuman turns away hips without one. It
        // carries no axes, as it only gives the hips something to hang from.
        humanIDs[0] = avatarIDs[nodes[hips].parentIndex];
        humanNodes[0].parentIndex = -1;
        humanNodes[0].axesIndex = -1;
        int32_t humanCount = 1;
        int32_t axesCounter = 0;
        // Going through the transforms in avatar order puts a parent into the human skeleton
        // before its children, so the search below needs to look only at nodes already written.
        for (size_t i = 0; i < marked.size(); ++i)
        {
            if (marked[i] == 0)
                continue;
            humanIDs[humanCount] = avatarIDs[i];
            humanNodes[humanCount].parentIndex = -1;
            const int32_t parent = nodes[i].parentIndex;
            if (parent != -1)
            {
                // The two skeletons number their nodes differently, so the parent is found by its
                // path hash. For the hips this gives k = 0, the root written above.
                for (int32_t k = 0; k < humanCount; ++k)
                {
                    if (humanIDs[k] == avatarIDs[parent])
                    {
                        humanNodes[humanCount].parentIndex = k;
                        break;
                    }
                }
            }
            // Only mapped transforms get axes, numbered without gaps. Hips, an unmapped transform
            // and a spine in a row get 0, -1 and 1.
            humanNodes[humanCount].axesIndex = maps.Mapped(i) ? axesCounter++ : -1;
            ++humanCount;
        }
    }

    // Records for each human bone its node in the human skeleton, found by path hash because the
    // maps are indexed by avatar node. It must run after FillHumanSkeleton and before the limits
    // are applied, which read these indices. A hand pointer may be null only if its map holds
    // nothing but -1.
    void SetHumanBoneNodes(HumanConstant& human, Hand* leftHand, Hand* rightHand, const HumanBoneMaps& maps,
        const Skeleton& humanSkeleton, const Skeleton& avatarSkeleton)
    {
        const uint32_t* avatarIDs = avatarSkeleton.m_NodeIDArray.Get();
        for (size_t i = 0; i < maps.body.size(); ++i)
        {
            const int32_t node = maps.Mapped(i) ? kinetra::skeleton::FindSkeletonNode(humanSkeleton, avatarIDs[i]) : -1;
            if (maps.body[i] != -1)
                human.m_BoneNodeIndex[maps.body[i]] = node;
            if (maps.left[i] != -1)
                leftHand->m_HandBoneIndex[maps.left[i]] = node;
            if (maps.right[i] != -1)
                rightHand->m_HandBoneIndex[maps.right[i]] = node;
        }
    }

    // Needs the bone nodes from SetHumanBoneNodes and axes that are already set up. A hand without
    // a record is skipped.
    void ApplyHumanBoneLimits(const HumanDescription& description, const HumanConstant& human, const Hand* leftHand,
        const Hand* rightHand, Skeleton& humanSkeleton)
    {
        for (int bone = 0; bone < HumanTrait::kBodyBoneCount; ++bone)
            ApplyBoneLimit(FindHumanBone(description, HumanTrait::GetBoneName(bone)), human.m_BoneNodeIndex[bone],
                humanSkeleton);
        for (int hand = 0; hand < 2; ++hand)
        {
            const Hand* record = hand == 0 ? leftHand : rightHand;
            if (record == nullptr)
                continue;
            for (int f = 0; f < HumanTrait::kFingerBoneCount; ++f)
                ApplyBoneLimit(
                    FindHumanBone(description,
                        HumanTrait::GetBoneName(HumanTrait::kBodyBoneCount + hand * HumanTrait::kFingerBoneCount + f)),
                    record->m_HandBoneIndex[f], humanSkeleton);
        }
    }

    // The human over the mapped transforms and their ancestors up to the hips, set up from the avatar
    // pose; null when the hips are unmapped or memory runs out.
    HumanConstant* BuildHuman(const NamedTransformList& all, const HumanDescription& description,
        const Skeleton& avatarSkeleton, const SkeletonPose& avatarPose, RuntimeBaseAllocator& allocator)
    {
        using namespace kinetra::skeleton;
        const size_t count = all.size();
        HumanBoneMaps maps(count);
        MapHumanBones(description, all, maps);
        const bool hasLeft = maps.hasLeft;
        const bool hasRight = maps.hasRight;

        // Body bone 0 is the hips. A node without a parent cannot serve, as the human skeleton
        // takes the hips' parent as its root.
        int32_t hips = -1;
        for (size_t i = 0; i < count && hips == -1; ++i)
            if (maps.body[i] == 0)
                hips = int32_t(i);
        const SkeletonNode* nodes = avatarSkeleton.m_NodeArray.Get();
        if (hips == -1 || nodes[hips].parentIndex == -1)
            return nullptr;

        dynamic_array<uint8_t> marked(count, kMemAnimation);
        std::fill(marked.begin(), marked.end(), uint8_t(0));
        uint32_t mappingCount = 0;
        const uint32_t markedCount = MarkHumanNodes(maps, nodes, hips, marked, mappingCount);

        // The extra node is the hips' parent, which MarkHumanNodes does not count when all mapped
        // bones lie at or below the hips.
        Skeleton* humanSkeleton = CreateSkeleton(markedCount + 1, mappingCount, allocator);
        if (humanSkeleton == nullptr)
            return nullptr;
        FillHumanSkeleton(*humanSkeleton, avatarSkeleton, hips, marked, maps);

        // The allocations are made first and tested together below, so there is a single cleanup
        // path. The human is attempted only if its pose exists.
        SkeletonPose* humanPose = CreateSkeletonPose(*humanSkeleton, allocator);
        SkeletonPose* setupPose = CreateSkeletonPose(*humanSkeleton, allocator);
        SkeletonPose* globalPose = CreateSkeletonPose(avatarSkeleton, allocator);
        HumanConstant* human = humanPose != nullptr
            ? kinetra::human::CreateHumanConstant(humanSkeleton, humanPose, allocator)
            : nullptr;
        Hand* leftHand = hasLeft ? kinetra::human::CreateHandBoneIndices(allocator) : nullptr;
        Hand* rightHand = hasRight ? kinetra::human::CreateHandBoneIndices(allocator) : nullptr;
        if (setupPose == nullptr || globalPose == nullptr || human == nullptr || (hasLeft && leftHand == nullptr) ||
            (hasRight && rightHand == nullptr))
        {
            DestroySkeletonPose(setupPose, allocator);
            DestroySkeletonPose(globalPose, allocator);
            allocator.Deallocate(leftHand);
            allocator.Deallocate(rightHand);
            // Once created, the human owns its skeleton and pose and they go with it; otherwise
            // both are still loose and are freed one by one. The hands are freed separately above
            // because they have not been attached yet.
            if (human != nullptr)
                kinetra::human::DestroyHumanConstant(human, allocator);
            else
            {
                DestroySkeletonPose(humanPose, allocator);
                DestroySkeleton(humanSkeleton, allocator);
            }
            return nullptr;
        }
        human->m_LeftHand = leftHand;
        human->m_RightHand = rightHand;
        human->m_LeftHandPresent = hasLeft;
        human->m_RightHandPresent = hasRight;

        SetHumanBoneNodes(*human, leftHand, rightHand, maps, *humanSkeleton, avatarSkeleton);

        human->m_UpperArmTwistShare = description.m_Tuning[0];
        human->m_ForearmTwistShare = description.m_Tuning[1];
        human->m_UpperLegTwistShare = description.m_Tuning[2];
        human->m_LowerLegTwistShare = description.m_Tuning[3];
        human->m_ArmReachStretch = description.m_Tuning[4];
        human->m_LegReachStretch = description.m_Tuning[5];
        human->m_FootSideShift = description.m_Tuning[6];
        human->m_HasTranslationDoF = description.m_HumanOption;

        // The avatar pose is relative to parents, while the human is set up from global
        // placements. Computing these over the whole avatar skeleton keeps the effect of
        // transforms that have no node in the human one.
        SkeletonPoseComputeGlobal(avatarSkeleton, avatarPose, *globalPose);
        for (uint32_t k = 0; k < humanSkeleton->m_NodeCount; ++k)
        {
            const int32_t avatarNode = FindSkeletonNode(avatarSkeleton, humanSkeleton->m_NodeIDArray.Get()[k]);
            if (avatarNode != -1)
                setupPose->m_NodeX[k] = globalPose->m_NodeX[size_t(avatarNode)];
        }
        // Must follow the copy above, which has just written the global placement of the hips'
        // parent into this slot.
        setupPose->m_NodeX[0] = kinetra::IdentityXform();

        kinetra::human::FoldMissingBoneMasses(*human);
        kinetra::human::InitializeHumanFromPose(*human, *setupPose);
        if (leftHand != nullptr)
            kinetra::human::BuildHandBoneAxes(*setupPose, *humanSkeleton, *leftHand, true);
        if (rightHand != nullptr)
            kinetra::human::BuildHandBoneAxes(*setupPose, *humanSkeleton, *rightHand, false);

        // Comes after the axes are set up, so that the limits from the description are the last
        // ones written here.
        ApplyHumanBoneLimits(description, *human, leftHand, rightHand, *humanSkeleton);

        DestroySkeletonPose(setupPose, allocator);
        DestroySkeletonPose(globalPose, allocator);
        return human;
    }
}

namespace HumanTrait
{
    // Out-of-range numbers give an empty string rather than null, so the result can be compared
    // and printed without a test. The first number past the body bones is entry 0 of the finger
    // table.
    const char* GetBoneName(int bone)
    {
        if (bone < 0 || bone >= kBoneCount)
            return "";
        if (bone < kBodyBoneCount)
            return kinetra::HumanBoneName(bone);
        return GetFingerBoneNames().names[bone - kBodyBoneCount];
    }

    bool IsRequired(int bone)
    {
        return kinetra::human::IsRequiredHumanBone(bone);
    }

    // The value -1 ends the chain; ValidateHumanHierarchy climbs until it meets it or a required
    // bone.
    int GetParentBone(int bone)
    {
        return kinetra::human::HumanBoneParent(bone);
    }
}

// Extends a running path hash by one name. A path starts from 0xFFFFFFFF and is finished by
// inverting the state. Keeping the unfinished state lets each child continue from its parent
// instead of hashing the full path again.
uint32_t AppendPathHash(uint32_t state, const char* name)
{
    return AppendTransformPathState(state, name);
}

// Returns the first match in list order. An empty or null name gives -1 even if a transform has an
// empty name, and callers use this to treat an unset mapping or root motion name as absent.
int FindNamedTransformIndex(const NamedTransformList& list, const char* name)
{
    if (name == nullptr || name[0] == 0)
        return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return int(i);
    return -1;
}

Transform* FindNamedTransformByName(const NamedTransformList& list, const char* name)
{
    const int index = FindNamedTransformIndex(list, name);
    return index == -1 ? nullptr : list[size_t(index)].transform;
}

// Searches from hint down to the start, then from hint to the end. Parents precede children in
// these lists, so passing the child's own index usually finds the parent after a few steps. A hint
// past the end is clamped, a negative one starts at 0, and an empty list gives -1.
int FindTransformIndex(const NamedTransformList& list, const Transform* transform, int hint)
{
    const int count = int(list.size());
    if (hint >= count)
        hint = count - 1;
    for (int i = hint; i >= 0; --i)
        if (list[size_t(i)].transform == transform)
            return i;
    for (int i = hint < 0 ? 0 : hint; i < count; ++i)
        if (list[size_t(i)].transform == transform)
            return i;
    return -1;
}

// The allocator must be the one the constant was built with. The name ids are a separate block
// that the constant does not own. Resetting the struct leaves no stale pointers for a second call.
void DestroyBuiltAvatarConstant(BuiltAvatarConstant& built, RuntimeBaseAllocator& allocator)
{
    kinetra::animation::DestroyAvatarConstant(built.constant, allocator);
    if (built.skeletonNameIDArray != nullptr)
        allocator.Deallocate(built.skeletonNameIDArray);
    built = BuiltAvatarConstant();
}

namespace AvatarBuilder
{
    // Appends root and everything below it, each transform ahead of its children, without
    // recursion. A root with child Hips and grandchild Spine gives the paths "", "Hips" and
    // "Hips/Spine": the root's own name is in none of them, so the same rig matches under a root
    // of another name.
    void CollectNamedTransforms(Transform& root, NamedTransformList& list)
    {
        struct Pending
        {
            Transform* transform;
            uint32_t state;
            // An index rather than a pointer, because the list may move its entries while it
            // grows.
            int parentEntry;
        };
        dynamic_array<Pending> stack(kMemAnimation);
        stack.push_back(Pending{&root, 0xFFFFFFFFu, -1});
        while (!stack.empty())
        {
            // Copied before the pop, since a reference to the top of the stack would not outlive
            // it.
            const Pending pending = stack.back();
            stack.pop_back();
            NamedTransform& entry = list.emplace_back();
            entry.name = pending.transform->GetName();
            if (pending.parentEntry != -1)
            {
                entry.path = list[size_t(pending.parentEntry)].path;
                // Children of the root have an empty parent path and must not begin with a
                // separator.
                if (!entry.path.empty())
                    entry.path += "/";
                entry.path += entry.name;
            }
            // For the root this is the inverse of 0xFFFFFFFF, so its path hash is 0.
            entry.pathHash = ~pending.state;
            entry.transform = pending.transform;
            const int entryIndex = int(list.size()) - 1;
            // Pushed last to first, so that the first child is popped next and the list keeps the
            // order of the hierarchy.
            for (int i = pending.transform->GetChildrenCount() - 1; i >= 0; --i)
            {
                Transform& child = pending.transform->GetChild(i);
                stack.push_back(Pending{&child, AppendPathHash(pending.state, child.GetName()), entryIndex});
            }
        }
    }

    // Checks the description on its own, before any transform is looked at: each required body
    // bone has an entry, and neither a human bone nor a transform is used twice. It stops at the
    // first problem and leaves the text for the log in error.
    bool IsValidHumanDescription(const HumanDescription& description, core::string& error)
    {
        for (int bone = 0; bone < HumanTrait::kBodyBoneCount; ++bone)
        {
            if (HumanTrait::IsRequired(bone) && FindHumanBone(description, HumanTrait::GetBoneName(bone)) == nullptr)
            {
                error = FormatString("Required human bone '%s' not found", HumanTrait::GetBoneName(bone));
                return false;
            }
        }
        const dynamic_array<HumanBone>& bones = description.m_HumanBones;
        for (size_t i = 0; i < bones.size(); ++i)
        {
            if (bones[i].m_TransformName.empty())
                continue;
            for (size_t j = i + 1; j < bones.size(); ++j)
            {
                if (bones[j].m_HumanBoneName == bones[i].m_HumanBoneName)
                {
                    error = FormatString("Found duplicate human bone '%s' with transform '%s' and '%s'",
                        bones[i].m_HumanBoneName.c_str(), bones[j].m_TransformName.c_str(),
                        bones[i].m_TransformName.c_str());
                    return false;
                }
            }
        }
        for (size_t i = 0; i < bones.size(); ++i)
        {
            // Unmapped bones all have an empty transform name, so without this skip two of them
            // would count as duplicates.
            if (bones[i].m_TransformName.empty())
                continue;
            for (size_t j = i + 1; j < bones.size(); ++j)
            {
                if (bones[j].m_TransformName == bones[i].m_TransformName)
                {
                    error = FormatString("Found duplicate transform '%s' for human bone '%s' and '%s'",
                        bones[i].m_TransformName.c_str(), bones[j].m_HumanBoneName.c_str(),
                        bones[i].m_HumanBoneName.c_str());
                    return false;
                }
            }
        }
        return true;
    }

    // Fills all with the whole hierarchy and, for a humanoid, human with the part the mapping
    // needs. The human list serves the checks, while the avatar is later built from all.
    bool CollectTransforms(GameObject& root, NamedTransformList& all, NamedTransformList& human,
        const HumanDescription& description, int kind, core::string& error)
    {
        Transform* rootTransform = root.QueryTransform();
        if (rootTransform == nullptr)
        {
            error = FormatString("Game object '%s' has no transform.", root.GetName());
            return false;
        }
        {
            // The root motion name is checked on a scratch list, so all is still untouched when
            // this fails. The capacity the caller reserved serves as the size estimate.
            NamedTransformList temporary(kMemAnimation);
            temporary.reserve(all.capacity());
            CollectNamedTransforms(*rootTransform, temporary);
            const core::string& rootMotionName = description.m_RootMotionTransformName;
            if (kind == kGeneric && !rootMotionName.empty() &&
                FindNamedTransformIndex(temporary, rootMotionName.c_str()) == -1)
            {
                error = FormatString("Cannot find root motion transform '%s'.", rootMotionName.c_str());
                return false;
            }
        }
        CollectNamedTransforms(*rootTransform, all);
        if (kind != kHumanoid)
            return true;
        CollectNamedTransforms(*rootTransform, human);
        RemoveUnusedTransforms(human, description);
        return ValidateHumanHierarchy(root, human, description, error);
    }

    // Null when the bone has no entry, when its transform name is empty, or when no transform in
    // the list has that name.
    Transform* GetHumanBoneTransform(int bone, const HumanDescription& description, const NamedTransformList& list)
    {
        const HumanBone* humanBone = FindHumanBone(description, HumanTrait::GetBoneName(bone));
        if (humanBone == nullptr)
            return nullptr;
        return FindNamedTransformByName(list, humanBone->m_TransformName.c_str());
    }

    // Keeps transforms named by the mapping and those with a kept child. Going from the back
    // decides children before their parents: in the chain Hips, Mid, Spine, Tip with only Hips and
    // Spine mapped, Tip goes, Spine stays, and Mid stays because of Spine. Erasing from the back
    // also leaves the indices still to be visited valid.
    void RemoveUnusedTransforms(NamedTransformList& human, const HumanDescription& description)
    {
        for (size_t i = human.size(); i-- > 0;)
        {
            bool keep = NamesAnyHumanBoneTransform(description, human[i].name);
            Transform& transform = *human[i].transform;
            for (int c = 0; !keep && c < transform.GetChildrenCount(); ++c)
            {
                const char* childName = transform.GetChild(c).GetName();
                for (size_t k = i; !keep && k < human.size(); ++k)
                    keep = human[k].name == childName;
            }
            if (!keep)
                human.erase(human.begin() + i);
        }
    }

    // The order of the checks matters: body bone names are shown to be present and unique first,
    // because the later steps look transforms up by name and take the first match.
    bool ValidateHumanHierarchy(GameObject& root, const NamedTransformList& human, const HumanDescription& description,
        core::string& error)
    {
        for (int bone = 0; bone < HumanTrait::kBodyBoneCount; ++bone)
        {
            // An empty transform name leaves the bone unmapped.
            const HumanBone* humanBone = FindHumanBone(description, HumanTrait::GetBoneName(bone));
            if (humanBone == nullptr || humanBone->m_TransformName.empty())
                continue;
            const int index = FindNamedTransformIndex(human, humanBone->m_TransformName.c_str());
            if (index == -1)
            {
                error = FormatString("Transform '%s' for human bone '%s' not found", humanBone->m_TransformName.c_str(),
                    humanBone->m_HumanBoneName.c_str());
                return false;
            }
            for (size_t j = size_t(index) + 1; j < human.size(); ++j)
            {
                if (human[j].name == humanBone->m_TransformName)
                {
                    error = FormatString(
                        "Ambiguous Transform '%s' and '%s' found in hierarchy for human bone '%s'. "
                        "Transform name mapped to a human bone must be unique.",
                        human[size_t(index)].path.c_str(), human[j].path.c_str(), humanBone->m_HumanBoneName.c_str());
                    return false;
                }
            }
        }

        // The hips' parent becomes node 0 of the human skeleton, so it has to exist and to have
        // survived the pruning.
        if (Transform* hips = GetHumanBoneTransform(0, description, human))
        {
            Transform* parent = hips->GetParent();
            if (parent == nullptr)
            {
                error = FormatString("Hips bone '%s' must have a parent", hips->GetName());
                return false;
            }
            if (FindNamedTransformIndex(human, parent->GetName()) == -1)
            {
                error = FormatString("Hips bone parent '%s' must be included in the HumanDescription Skeleton",
                    parent->GetName());
                return false;
            }
        }

        for (int bone = 0; bone < HumanTrait::kBoneCount; ++bone)
        {
            Transform* transform = GetHumanBoneTransform(bone, description, human);
            if (transform == nullptr)
                continue;
            // Optional bones may be unmapped, so the comparison goes to the nearest required
            // ancestor. A bone with none has nothing to be checked against.
            int ancestor = HumanTrait::GetParentBone(bone);
            while (ancestor != -1 && !HumanTrait::IsRequired(ancestor))
                ancestor = HumanTrait::GetParentBone(ancestor);
            if (ancestor == -1)
                continue;
            Transform* ancestorTransform = GetHumanBoneTransform(ancestor, description, human);
            if (ancestorTransform != nullptr && !transform->IsChildOf(*ancestorTransform))
            {
                error = FormatString("Transform '%s' is not an ancestor of '%s'", ancestorTransform->GetName(),
                    transform->GetName());
                return false;
            }
        }

        Transform* rootTransform = root.QueryTransform();
        // A kept transform must have its parent in the list too, so that chains have no holes. The
        // root and its direct children are exempt.
        for (size_t i = 0; i < human.size(); ++i)
        {
            Transform* parent = human[i].transform->GetParent();
            if (human[i].transform == rootTransform || parent == rootTransform || parent == nullptr)
                continue;
            if (FindTransformIndex(human, parent, int(i)) == -1)
            {
                error = FormatString("Transform '%s' parent '%s' must be included in the HumanDescription Skeleton",
                    human[i].name.c_str(), parent->GetName());
                return false;
            }
        }

        if (description.m_CheckSkeletonParents)
            return ValidateSkeletonParents(root, human, description, error);
        return true;
    }

    // Compares each transform's parent in the scene with the stored one, by name. The root and
    // transforms without a parent are not compared.
    bool ValidateSkeletonParents(GameObject& root, const NamedTransformList& human, const HumanDescription& description,
        core::string& error)
    {
        Transform* rootTransform = root.QueryTransform();
        const dynamic_array<SkeletonBone>& skeleton = description.m_SkeletonBones;
        for (const NamedTransform& entry : human)
        {
            Transform* parent = entry.transform->GetParent();
            if (entry.transform == rootTransform || parent == nullptr)
                continue;
            const SkeletonBone* found = nullptr;
            for (const SkeletonBone& bone : skeleton)
            {
                if (bone.m_Name == entry.name)
                {
                    found = &bone;
                    break;
                }
            }
            if (found == nullptr)
            {
                error = FormatString("Transform '%s' not found in HumanDescription.", entry.name.c_str());
                return false;
            }
            // A bone with no stored parent is accepted. So is one whose stored parent is the first
            // skeleton bone: that entry stands for the root whatever it is called, as
            // CreateAvatarConstant also assumes, so the root may have another name in the scene.
            // The array cannot be empty here, since found points into it.
            if (found->m_ParentName.empty() || found->m_ParentName == skeleton[0].m_Name)
                continue;
            if (!(found->m_ParentName == parent->GetName()))
            {
                error = FormatString(
                    "Parent for '%s' differs from one found in HumanDescription. '%s' was found "
                    "instead of '%s'.",
                    entry.name.c_str(), parent->GetName(), found->m_ParentName.c_str());
                return false;
            }
        }
        return true;
    }

    // Builds the skeleton, both poses, the optional human and the optional root motion chain from
    // the list, which must hold parents ahead of children. On success the result owns all of it;
    // on failure each piece is freed and the result is empty.
    BuiltAvatarConstant CreateAvatarConstant(const NamedTransformList& all, GameObject& root,
        const HumanDescription& description, bool humanoid, RuntimeBaseAllocator& allocator)
    {
        BuiltAvatarConstant built;
        const uint32_t count = uint32_t(all.size());
        if (count == 0)
            return built;

        Skeleton* skeleton = kinetra::skeleton::CreateSkeleton(count, 0, allocator);
        if (skeleton == nullptr)
            return built;
        for (uint32_t i = 0; i < count; ++i)
        {
            const Transform* parent = all[i].transform->GetParent();
            kinetra::skeleton::SkeletonNode& node = skeleton->m_NodeArray.Get()[i];
            // The root may itself sit under some other transform. That parent is not in the list,
            // so the search gives -1 and the root stays the top node.
            node.parentIndex = parent == nullptr ? -1 : FindTransformIndex(all, parent, int(i));
            node.axesIndex = -1;
            skeleton->m_NodeIDArray.Get()[i] = all[i].pathHash;
        }

        SkeletonPose* defaultPose = kinetra::skeleton::CreateSkeletonPose(*skeleton, allocator);
        SkeletonPose* avatarPose = kinetra::skeleton::CreateSkeletonPose(*skeleton, allocator);
        uint32_t* nameIDs = static_cast<uint32_t*>(allocator.Allocate(sizeof(uint32_t) * count, alignof(uint32_t)));
        if (defaultPose == nullptr || avatarPose == nullptr || nameIDs == nullptr)
        {
            kinetra::skeleton::DestroySkeletonPose(defaultPose, allocator);
            kinetra::skeleton::DestroySkeletonPose(avatarPose, allocator);
            allocator.Deallocate(nameIDs);
            kinetra::skeleton::DestroySkeleton(skeleton, allocator);
            return built;
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            // Hashes the name alone, unlike the node id, which covers the path. FindAvatarRoot
            // uses these when it does not match by path.
            nameIDs[i] = ComputeCRC32(all[i].name.c_str(), all[i].name.size());
            // Both poses start from the transforms as they stand. The description then replaces
            // entries in the avatar pose only, so a transform it does not list keeps its current
            // placement there.
            defaultPose->m_NodeX[i] = ReadLocalXform(*all[i].transform);
            avatarPose->m_NodeX[i] = defaultPose->m_NodeX[i];
        }

        const dynamic_array<SkeletonBone>& bones = description.m_SkeletonBones;
        if (!bones.empty())
        {
            // The first skeleton bone belongs to the root and is not compared by name. The others
            // start at node 1 and go to the first transform with their name; a bone without one is
            // ignored.
            avatarPose->m_NodeX[0] = SkeletonBoneXform(bones[0]);
            for (size_t b = 1; b < bones.size(); ++b)
            {
                for (uint32_t i = 1; i < count; ++i)
                {
                    if (all[i].name == bones[b].m_Name)
                    {
                        avatarPose->m_NodeX[i] = SkeletonBoneXform(bones[b]);
                        break;
                    }
                }
            }
        }

        xform rootMotionX = kinetra::IdentityXform();
        HumanConstant* human = nullptr;
        if (humanoid)
        {
            // Has to follow the replacements above, as the human is set up from the avatar pose.
            human = BuildHuman(all, description, *skeleton, *avatarPose, allocator);
            if (human == nullptr)
            {
                LUDEX_LOG_ERROR_OBJECT(root.GetInstanceID(), "The human of the avatar of '%s' could not be built.",
                    root.GetName());
                kinetra::skeleton::DestroySkeletonPose(defaultPose, allocator);
                kinetra::skeleton::DestroySkeletonPose(avatarPose, allocator);
                allocator.Deallocate(nameIDs);
                kinetra::skeleton::DestroySkeleton(skeleton, allocator);
                return built;
            }
        }
        // A humanoid has no root motion transform, and for a generic rig an empty name also gives
        // -1, which skips the chain below.
        const int32_t rootMotionIndex = humanoid
            ? -1
            : FindNamedTransformIndex(all, description.m_RootMotionTransformName.c_str());
        Skeleton* rootMotionSkeleton = nullptr;
        if (rootMotionIndex != -1)
        {
            // Only the rotation is taken; the rest of rootMotionX stays identity.
            const Quaternionf rotation = all[size_t(rootMotionIndex)].transform->GetRotation();
            rootMotionX.q = kinetra::Float4(rotation.x, rotation.y, rotation.z, rotation.w);

            dynamic_array<uint8_t> marked(count, kMemAnimation);
            uint32_t markedCount = 0;
            for (int32_t node = rootMotionIndex; node != -1; node = skeleton->m_NodeArray.Get()[node].parentIndex)
            {
                // Stops at a node already visited, so the walk ends and the count stays right even
                // if the parent indices formed a loop.
                if (marked[size_t(node)] != 0)
                    break;
                marked[size_t(node)] = 1;
                ++markedCount;
            }
            // If this gives null the avatar is still built, and -1 is passed as its root motion
            // index.
            rootMotionSkeleton = kinetra::skeleton::CreateSkeleton(markedCount, 0, allocator);
            if (rootMotionSkeleton != nullptr)
            {
                int32_t chainNode = 0;
                for (uint32_t i = 0; i < count; ++i)
                {
                    if (marked[i] == 0)
                        continue;
                    rootMotionSkeleton->m_NodeIDArray.Get()[chainNode] = skeleton->m_NodeIDArray.Get()[i];
                    // The marked nodes form one line from the root down and are met parents first,
                    // so each one's parent is the node written just before. Marked nodes 0, 3 and
                    // 7 become 0, 1 and 2 with parents -1, 0 and 1.
                    rootMotionSkeleton->m_NodeArray.Get()[chainNode].parentIndex = chainNode - 1;
                    rootMotionSkeleton->m_NodeArray.Get()[chainNode].axesIndex = -1;
                    ++chainNode;
                }
            }
        }

        // When this succeeds, the skeletons, poses and human belong to the constant and are
        // released through it. When it returns null they are still held here, hence the full
        // cleanup below.
        built.constant = kinetra::animation::CreateAvatarConstant(skeleton, avatarPose, defaultPose, human,
            rootMotionSkeleton, rootMotionSkeleton != nullptr ? rootMotionIndex : -1, rootMotionX, allocator);
        if (built.constant == nullptr)
        {
            kinetra::skeleton::DestroySkeletonPose(defaultPose, allocator);
            kinetra::skeleton::DestroySkeletonPose(avatarPose, allocator);
            kinetra::skeleton::DestroySkeleton(rootMotionSkeleton, allocator);
            kinetra::human::DestroyHumanConstant(human, allocator);
            kinetra::skeleton::DestroySkeleton(skeleton, allocator);
            allocator.Deallocate(nameIDs);
            return built;
        }
        // Set only once the constant exists, so the ids and their count are never returned without
        // it.
        built.skeletonNameIDCount = count;
        built.skeletonNameIDArray = nameIDs;
        return built;
    }

    // Logs a root without transform.
    static Transform* RootTransformOf(GameObject& root)
    {
        Transform* rootTransform = root.QueryTransform();
        if (rootTransform == nullptr)
            LUDEX_LOG_ERROR_OBJECT(root.GetInstanceID(), "Game object '%s' has no transform.", root.GetName());
        return rootTransform;
    }

    // Without a source constant every transform under root becomes a node of a generic avatar.
    // With one, the avatar is built anew for this root, and only the source's description, name
    // and humanoid flag are used, not its skeleton.
    BuiltAvatarConstant BuildAvatarConstant(const AvatarBuildSource* avatar, GameObject& root,
        RuntimeBaseAllocator& allocator)
    {
        if (avatar == nullptr || avatar->constant == nullptr)
        {
            // A generic avatar of every transform.
            Transform* rootTransform = RootTransformOf(root);
            if (rootTransform == nullptr)
                return BuiltAvatarConstant();
            NamedTransformList all(kMemAnimation);
            all.reserve(CountTransforms(*rootTransform));
            CollectNamedTransforms(*rootTransform, all);
            // A default description lists no skeleton bones and names no root motion transform, so
            // both poses equal the current transforms and no root motion chain is made.
            const HumanDescription generic;
            return CreateAvatarConstant(all, root, generic, false, allocator);
        }
        // Stays at its defaults when the source has no description. For a humanoid this ends in
        // the empty-description error below, while a generic avatar is still built.
        HumanDescription description;
        if (avatar->description != nullptr)
            description = *avatar->description;
        return BuildAvatarConstantFromDescription(avatar->name, description, avatar->constant->IsHuman(), root,
            allocator);
    }

    // Runs the checks from cheap to costly, first the description alone and then the hierarchy,
    // and logs the first failure against the root object. A null name is allowed and only affects
    // the log text.
    BuiltAvatarConstant BuildAvatarConstantFromDescription(const char* name, const HumanDescription& description,
        bool humanoid, GameObject& root, RuntimeBaseAllocator& allocator)
    {
        Transform* rootTransform = RootTransformOf(root);
        if (rootTransform == nullptr)
            return BuiltAvatarConstant();
        const size_t transformCount = CountTransforms(*rootTransform);
        NamedTransformList all(kMemAnimation);
        // Reserving also passes the size on, as CollectTransforms sizes its scratch list by this
        // capacity.
        all.reserve(transformCount);
        if (humanoid && description.m_HumanBones.empty())
        {
            LUDEX_LOG_ERROR_OBJECT(root.GetInstanceID(),
                "Avatar '%s' is configured as a Humanoid but his HumanDescription is empty, reimport the asset or "
                "create a new one.",
                name != nullptr ? name : "");
            return BuiltAvatarConstant();
        }
        core::string error(kMemString);
        if (humanoid && !IsValidHumanDescription(description, error))
        {
            LUDEX_LOG_ERROR_OBJECT(root.GetInstanceID(), "%s", error.c_str());
            return BuiltAvatarConstant();
        }
        NamedTransformList human(kMemAnimation);
        if (humanoid)
            human.reserve(transformCount);
        if (!CollectTransforms(root, all, human, description, humanoid ? kHumanoid : kGeneric, error))
        {
            LUDEX_LOG_ERROR_OBJECT(root.GetInstanceID(), "%s", error.c_str());
            return BuiltAvatarConstant();
        }
        return CreateAvatarConstant(all, root, description, humanoid, allocator);
    }
}

// Scores each transform from the animator's down by how much of the skeleton lies below it, and
// returns the best or null when nothing matches. In path mode whole branches are matched by path
// hash; otherwise only direct children count, by name hash. If given, nameIDs must hold an entry
// for each skeleton node.
Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameIDs, Transform& animatorTransform,
    bool pathMode)
{
    dynamic_array<Transform*> candidates(kMemAnimation);
    CollectTransformTree(animatorTransform, candidates);
    const int count = int(candidates.size());
    int best = 0;
    Transform* winner = nullptr;
    for (int i = 0; i < count; ++i)
    {
        Transform& candidate = *candidates[size_t(i)];
        int score = 0;
        if (pathMode)
        {
            // The candidate stands in for node 0 and the hash starts afresh, so paths are taken
            // relative to it and its own name plays no part.
            if (skeleton.m_NodeCount > 0)
                score = CountMatchedSkeletonNodes(skeleton, 0, candidate, 0xFFFFFFFFu);
        }
        else if (nameIDs != nullptr)
        {
            for (int c = 0; c < candidate.GetChildrenCount(); ++c)
            {
                const char* name = candidate.GetChild(c).GetName();
                const uint32_t id = ComputeCRC32(name, std::strlen(name));
                for (uint32_t n = 0; n < skeleton.m_NodeCount; ++n)
                    if (nameIDs[n] == id)
                        ++score;
            }
        }
        // A strict comparison keeps the earlier candidate on a tie, and the list has parents ahead
        // of children. A score of 0 never wins.
        if (score > best)
        {
            best = score;
            winner = &candidate;
        }
        // Later candidates have fewer transforms below them than there are entries left. With 10
        // transforms and a score of 9 at the first one, 9 >= 10 - 1 - 0 holds, and the search ends
        // without scoring the other nine.
        if (best >= count - 1 - i)
            break;
    }
    return winner;
}

// Builds avatar constants at run time from the live transform hierarchy under an animator, after
// checking the hierarchy against the avatar's human description.
#pragma once

#include <cstdint>

#include "Modules/Animation/kinetra/AvatarConstant.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class Transform;

struct HumanLimit
{
    Vector3f m_Min;
    Vector3f m_Max;
    Vector3f m_Center;
    float m_AxisLength = 0.0f;
    // The limit is applied only when set.
    bool m_Modified = false;
};

struct HumanBone
{
    core::string m_TransformName{kMemAnimation};
    core::string m_HumanBoneName{kMemAnimation};
    HumanLimit m_Limit;
};

struct SkeletonBone
{
    core::string m_Name{kMemAnimation};
    core::string m_ParentName{kMemAnimation};
    Vector3f m_Position;
    Quaternionf m_Rotation;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
};

struct HumanDescription
{
    static constexpr int kTuningCount = 8;

    HumanDescription() { Reset(); }
    void Reset();

    dynamic_array<HumanBone> m_HumanBones{kMemAnimation};
    dynamic_array<SkeletonBone> m_SkeletonBones{kMemAnimation};
    float m_Tuning[kTuningCount] = {};
    core::string m_RootMotionTransformName{kMemAnimation};
    bool m_HumanOption = false;
    bool m_SpareOption = false;
    bool m_CheckSkeletonParents = true;
};

// The 55 human bones: 25 body bones, then the left hand's and the right hand's 15 finger bones.
namespace HumanTrait
{
    constexpr int kBodyBoneCount = 25;
    constexpr int kFingerBoneCount = 15;
    constexpr int kBoneCount = kBodyBoneCount + 2 * kFingerBoneCount;
    constexpr uint32_t kRequiredBodyBoneMask = 0xFC8FF;

    const char* GetBoneName(int bone);
    bool IsRequired(int bone);
    // -1 for the hips.
    int GetParentBone(int bone);
}

struct NamedTransform
{
    core::string name{kMemString};
    // Names from the root's child down, joined by "/"; empty for the root.
    core::string path{kMemString};
    // CRC-32 of the path, 0 for the root.
    uint32_t pathHash = 0;
    Transform* transform = nullptr;
};

using NamedTransformList = dynamic_array<NamedTransform>;

// The running path state starts as all ones ("none"); "/" is appended before a name unless it is still none.
uint32_t AppendPathHash(uint32_t state, const char* name);

// First index whose name equals name; -1 for an empty name or none.
int FindNamedTransformIndex(const NamedTransformList& list, const char* name);
Transform* FindNamedTransformByName(const NamedTransformList& list, const char* name);
// Searched backwards from hint down to 0, then forwards from it; -1 when absent.
int FindTransformIndex(const NamedTransformList& list, const Transform* transform, int hint);

// The avatar constant and the CRC-32 of each avatar node's own name, both from the builder's allocator.
struct BuiltAvatarConstant
{
    kinetra::animation::AvatarConstant* constant = nullptr;
    uint32_t skeletonNameIDCount = 0;
    uint32_t* skeletonNameIDArray = nullptr;
};

// Null members are ignored.
void DestroyBuiltAvatarConstant(BuiltAvatarConstant& built, RuntimeBaseAllocator& allocator);

// What the builder reads of an avatar: its name, its constant (null when it has none yet) and its description.
struct AvatarBuildSource
{
    const char* name = "";
    const kinetra::animation::AvatarConstant* constant = nullptr;
    const HumanDescription* description = nullptr;
};

namespace AvatarBuilder
{
    enum AvatarKind
    {
        kGeneric = 2,
        kHumanoid = 3,
    };

    // Null avatar (or one without a constant): a generic avatar of every transform. Logs the reason and
    // returns an empty result when the hierarchy does not fit the description.
    BuiltAvatarConstant BuildAvatarConstant(const AvatarBuildSource* avatar, GameObject& root,
        RuntimeBaseAllocator& allocator);

    // The checks and the construction of BuildAvatarConstant for an avatar of the given kind.
    BuiltAvatarConstant BuildAvatarConstantFromDescription(const char* name, const HumanDescription& description,
        bool humanoid, GameObject& root, RuntimeBaseAllocator& allocator);
    // The root and its descendants in pre-order.
    void CollectNamedTransforms(Transform& root, NamedTransformList& list);
    bool IsValidHumanDescription(const HumanDescription& description, core::string& error);
    bool CollectTransforms(GameObject& root, NamedTransformList& all, NamedTransformList& human,
        const HumanDescription& description, int kind, core::string& error);
    Transform* GetHumanBoneTransform(int bone, const HumanDescription& description, const NamedTransformList& list);
    void RemoveUnusedTransforms(NamedTransformList& human, const HumanDescription& description);
    bool ValidateHumanHierarchy(GameObject& root, const NamedTransformList& human, const HumanDescription& description,
        core::string& error);
    bool ValidateSkeletonParents(GameObject& root, const NamedTransformList& human, const HumanDescription& description,
        core::string& error);

    // The avatar skeleton, its poses and name IDs, then the human (with its hands and limits) of a
    // humanoid or the root-motion chain of a generic avatar.
    BuiltAvatarConstant CreateAvatarConstant(const NamedTransformList& all, GameObject& root,
        const HumanDescription& description, bool humanoid, RuntimeBaseAllocator& allocator);
}

// The transform under (or at) animatorTransform that best matches the skeleton: by path hashes when
// pathMode is set, by the names of direct children otherwise. Null when nothing matches.
Transform* FindAvatarRoot(const kinetra::skeleton::Skeleton& skeleton, const uint32_t* nameIDs,
    Transform& animatorTransform, bool pathMode);

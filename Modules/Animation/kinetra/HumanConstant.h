// The humanoid description of an avatar: its skeleton, reference pose, bone nodes and body settings.
#pragma once

#include "Modules/Animation/kinetra/ClipMuscle.h"
#include "Modules/Animation/kinetra/Skeleton.h"

namespace kinetra
{
    namespace human
    {
        constexpr int32_t kHumanBoneCount = 25;

        enum HumanBoneIndex : int32_t
        {
            kHips = 0,
            kLeftUpperLeg = 1,
            kRightUpperLeg = 2,
            kLeftLowerLeg = 3,
            kRightLowerLeg = 4,
            kLeftFoot = 5,
            kRightFoot = 6,
            kSpine = 7,
            kChest = 8,
            kUpperChest = 9,
            kNeck = 10,
            kHead = 11,
            kLeftShoulder = 12,
            kRightShoulder = 13,
            kLeftUpperArm = 14,
            kRightUpperArm = 15,
            kLeftLowerArm = 16,
            kRightLowerArm = 17,
            kLeftHand = 18,
            kRightHand = 19,
            kLeftToes = 20,
            kRightToes = 21,
            kLeftEye = 22,
            kRightEye = 23,
            kJaw = 24,
        };

        constexpr int32_t kHandBoneCount = 15;

        // The human skeleton node of each finger phalanx (finger * 3 + phalanx), -1 when absent.
        struct Hand
        {
            int32_t m_HandBoneIndex[kHandBoneCount];
        };

        struct alignas(16) HumanConstant
        {
            xform m_ReferenceRootX = IdentityXform();
            OffsetPtr<skeleton::Skeleton> m_Skeleton;
            OffsetPtr<skeleton::SkeletonPose> m_SkeletonPose;
            OffsetPtr<Hand> m_LeftHand;
            OffsetPtr<Hand> m_RightHand;
            int32_t m_BoneNodeIndex[kHumanBoneCount] = {};
            float m_BoneMass[kHumanBoneCount] = {};
            float m_HumanScale = 1.0f;
            float m_UpperArmTwistShare = 0.5f;
            float m_ForearmTwistShare = 0.5f;
            float m_UpperLegTwistShare = 0.5f;
            float m_LowerLegTwistShare = 0.5f;
            float m_ArmReachStretch = 0.05f;
            float m_LegReachStretch = 0.05f;
            float m_FootSideShift = 0.0f;
            bool m_LeftHandPresent = false;
            bool m_RightHandPresent = false;
            bool m_HasTranslationDoF = false;
        };
        static_assert(sizeof(HumanConstant) == 320, "human constant layout");

        // Null is ignored; releases the skeleton, its pose, both hands and the record.
        void DestroyHumanConstant(HumanConstant* human, RuntimeBaseAllocator& allocator);

        // The values a limit description gives a node's axes; angles in degrees.
        struct LimitDescription
        {
            float4 m_PreRotation;
            float3 m_Axis;
            float3 m_Min;
            float3 m_Max;
            float3 m_Sign;
            int32_t m_AxesKind;
            int32_t m_Selector;
        };

        // Defaults: no bones, the default mass shares, scale 1, twist shares 0.5, reach stretches 0.05.
        void InitHumanConstant(HumanConstant& human);
        // Takes the skeleton and its pose; null when the record cannot be allocated.
        HumanConstant* CreateHumanConstant(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* pose,
            RuntimeBaseAllocator& allocator);
        // Every phalanx -1.
        Hand* CreateHandBoneIndices(RuntimeBaseAllocator& allocator);
        // Null is ignored.
        void DestroyHandBoneIndices(Hand* indices, RuntimeBaseAllocator& allocator);

        // Moves the masses of absent neck, shoulders, upper chest, chest and toes onto their parents.
        void FoldMissingBoneMasses(HumanConstant& human);
        float3 HumanBoneMassPosition(const HumanConstant& human, const skeleton::SkeletonPose& global, int32_t bone);
        float3 HumanCenterOfMass(const HumanConstant& human, const skeleton::SkeletonPose& global);
        float4 HumanBodyRotation(const HumanConstant& human, const skeleton::SkeletonPose& global);
        // Reference root, scale, local pose and the body bones' axes from the skeleton's global reference pose.
        void InitializeHumanFromPose(HumanConstant& human, const skeleton::SkeletonPose& global);
        // Overwrites the node's axes; nothing when the node has none.
        void BuildBoneAxes(skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& global,
            const LimitDescription& limit, int32_t node, int32_t childNode, bool mirror, float scale);
        void BuildHandBoneAxes(const skeleton::SkeletonPose& global, skeleton::Skeleton& skeleton, const Hand& hand,
            bool mirror);

        // Grab transform identity, finger muscles and settings 0.
        void InitHandPose(HandPose& pose);
        void CopyHandPoseMuscles(const HandPose& source, HandPose& destination);
        // Each present phalanx's rotation from its finger's muscles.
        void HandPoseToSkeleton(const skeleton::Skeleton& skeleton, const HandPose& pose, const Hand& hand,
            skeleton::SkeletonPose& localPose);
        // masses[bone] = the bone's mass plus its sub-tree's (bones 0-17 have children).
        void AccumulateHumanBoneMass(int32_t bone, float* masses);
        // The animator's process-wide table: each human bone's sub-tree mass (55 entries, the fingers' 0),
        // filled at the animator's class set-up.
        void FillHumanBoneMassTable();
        const float* GetHumanBoneMassTable();

        // The parent of each of the 55 human bones (body, left fingers, right fingers); -1 for the hips.
        int32_t HumanBoneParent(int32_t bone);
        bool IsRequiredHumanBone(int32_t bone);
        // The muscle index (0-54) of a body bone's axis 0-2, or -1.
        int32_t HumanBoneMuscle(int32_t bone, int32_t axis);
        // The body bone of translation degree of freedom i, -1 past the last.
        int32_t TranslationDoFBone(int32_t i);

        constexpr int32_t kGoalCount = 4;
        // Goal bone, then the limb's top, middle and end bones.
        struct GoalBones
        {
            int32_t goal;
            int32_t top;
            int32_t middle;
            int32_t end;
        };
        const GoalBones& GetGoalBones(int32_t goal);
        float4 GoalAxisRotation(int32_t goal);

        // The node must have axes.
        float4 NodeAxesRotation(const HumanConstant& human, int32_t node, const float4& q);
        float4 NodeRotationFromAxes(const HumanConstant& human, int32_t node, const float4& q);
        const skeleton::BoneAxes& NodeBoneAxes(const HumanConstant& human, int32_t node);

        // Moves the muscle values of absent neck, upper chest, chest and shoulders onto their neighbours.
        void FoldMissingBoneMuscles(const HumanConstant& human, HumanPose& pose);
        // Rotations of body bones 1-24 and of the present hands' phalanges from the pose's muscles.
        void ApplyBoneMuscles(const HumanConstant& human, const HumanPose& pose, skeleton::SkeletonPose& localPose);
        // The elbow, or the knee moved back along the foot's frame.
        float3 HumanGoalHintPosition(const HumanConstant& human, const skeleton::SkeletonPose& global, int32_t goal);
    }
}

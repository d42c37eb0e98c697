// The humanoid description of an avatar: its skeleton, reference pose, bone nodes and body settings.
#pragma once

#include "Modules/Animation/kinetra/Skeleton.h"

namespace kinetra
{
    namespace human
    {
        constexpr int32_t kHumanBoneCount = 25;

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
        Hand* CreateHand(RuntimeBaseAllocator& allocator);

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
    }
}

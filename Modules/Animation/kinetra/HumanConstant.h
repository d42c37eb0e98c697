// The humanoid description of an avatar: its skeleton, reference pose, bone nodes and body settings.
#pragma once

#include "Modules/Animation/kinetra/Skeleton.h"

namespace kinetra
{
    namespace human
    {
        constexpr int32_t kHumanBoneCount = 25;

        // A hand's finger bones; only released here.
        struct Hand;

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
    }
}

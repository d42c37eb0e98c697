// Operations on whole human poses: defaults, copies (plain and masked), difference, sum and scale
// for loop blending, mirroring, weighted accumulation, and override and additive blending.
#pragma once

#include "Modules/Animation/kinetra/ClipMuscle.h"
#include "Modules/Animation/kinetra/ControllerConstant.h"

namespace kinetra
{
    namespace human
    {
        using controller::HumanPoseMask;

        // Bits of a human pose mask.
        constexpr uint32_t kMaskRoot = 0;
        // Bits 1 to 55 belong to the body muscles, between the root and the goals.
        constexpr uint32_t kMaskFirstDoF = 1;
        constexpr uint32_t kMaskFirstGoal = 56;
        // One bit covers a whole hand, not each finger value.
        constexpr uint32_t kMaskLeftHand = 60;
        constexpr uint32_t kMaskRightHand = 61;
        // This range crosses a word boundary: bits 62 and 63 end word1, and 64 to 82 are the low
        // 19 bits of word2.
        constexpr uint32_t kMaskFirstTDoF = 62;

        // Goal 2, for example, is bit 58, found at position 26 of word1. The bit must be below 96,
        // because larger numbers wrap round inside word2.
        inline bool MaskBit(const HumanPoseMask& mask, uint32_t bit)
        {
            const uint32_t word = bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2;
            return ((word >> (bit % 32)) & 1u) != 0;
        }
        HumanPoseMask FullHumanPoseMask();
        bool IsFullHumanPoseMask(const HumanPoseMask& mask);
        HumanPoseMask HumanPoseMaskLeftFootGoal();
        HumanPoseMask HumanPoseMaskRightFootGoal();

        void HumanPoseDefault(HumanPose& pose);
        void HumanPoseReset(HumanPose& pose);
        void HumanPoseClear(HumanPose& pose);
        void CopyHumanPose(HumanPose& destination, const HumanPose& source, bool musclesOnly);
        void CopyHumanPoseMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
        // Resets what the mask leaves out, whereas the two masked blends below keep it.
        void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);
        void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b);
        // Gives a relative to b, so the order of the two matters.
        void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b);
        void HumanPoseScale(HumanPose& destination, const HumanPose& a, float w);
        void HumanPoseMirror(HumanPose& pose);
        void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& pose, float w);
        // weightSum must be the total of the weights passed to HumanPoseAccumulate.
        void HumanPoseAccumulateEnd(HumanPose& accumulator, float weightSum);
        void HumanPoseBlend(HumanPose& pose, const HumanPose& other, const HumanPoseMask& mask, float w);
        void HumanPoseAddBlend(HumanPose& pose, const HumanPose& other, const HumanPoseMask& mask, float w);
    }
}

/*
 * Copies, masks, mirrors and blends whole human poses, treating each as two kinds of data: plain
 * numbers (body, hand and translation DoFs), which combine linearly, and transforms (the root and
 * the goals), whose quaternions need sign and length care. The ForEach helpers walk both kinds, so
 * an operation supplies little more than a formula. A weighted average runs HumanPoseClear, then
 * HumanPoseAccumulate once per pose, then HumanPoseAccumulateEnd with the sum of the weights.
 * Look-at data, goal weights and hints lie outside the helpers, so arithmetic and blending leave
 * them as they were.
 */
#include "Modules/Animation/kinetra/HumanPose.h"

#include <algorithm>
#include <utility>

#include "Modules/Animation/kinetra/XformMath.h"

namespace kinetra
{
    namespace human
    {
        using namespace math;

        namespace
        {
            // Scales the tangent of the half angle by k, not the angle itself: a 90 degree turn at
            // k = 0.5 has vector part 0.354 against w 0.707 and becomes about 53 degrees. k = 1
            // just normalises.
            float4 WeightedRotation(const float4& q, float k)
            {
                return Normalize(Float4(k * q.x, k * q.y, k * q.z, q.w));
            }

            float4 Scaled(const float4& q, float k)
            {
                return Float4(q.x * k, q.y * k, q.z * k, q.w * k);
            }

            float QuatDot(const float4& a, const float4& b)
            {
                return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
            }

            // q and -q are the same rotation, so the sign nearer the reference is picked before
            // components are mixed; otherwise the mix could go the long way round or cancel out. A
            // zero reference gives a dot of 0 and q passes unchanged, which the first pose added
            // to a cleared accumulator depends on.
            float4 Aligned(const float4& reference, const float4& q)
            {
                return QuatDot(reference, q) < 0.0f ? Scaled(q, -1.0f) : q;
            }

            float3 Lerp(const float3& a, const float3& b, float w)
            {
                return a + (b - a) * w;
            }

            // Muscles, hand DoFs and translation DoFs: out = f(a, b) for every value.
            template<class F>
            void ForEachValue(HumanPose& out, const HumanPose& a, const HumanPose& b, F f)
            {
                // Each slot is read before it is written, so out may be the same pose as a or b;
                // HumanPoseReset and HumanPoseAccumulate call it that way.
                for (int i = 0; i < kLastDoF; ++i)
                    out.m_DoFArray[i] = f(a.m_DoFArray[i], b.m_DoFArray[i]);
                for (int i = 0; i < kHandDoF; ++i)
                {
                    out.m_LeftHandPose.m_DoFArray[i] = f(a.m_LeftHandPose.m_DoFArray[i],
                        b.m_LeftHandPose.m_DoFArray[i]);
                    out.m_RightHandPose.m_DoFArray[i] = f(a.m_RightHandPose.m_DoFArray[i],
                        b.m_RightHandPose.m_DoFArray[i]);
                }
                for (int i = 0; i < kLastTDoF; ++i)
                    out.m_TDoFArray[i] = Float3(f(a.m_TDoFArray[i].x, b.m_TDoFArray[i].x),
                        f(a.m_TDoFArray[i].y, b.m_TDoFArray[i].y), f(a.m_TDoFArray[i].z, b.m_TDoFArray[i].z));
            }

            // The same masked: values whose bit is clear are left.
            template<class F>
            void ForEachMaskedValue(HumanPose& pose, const HumanPose& other, const HumanPoseMask& mask, F f)
            {
                for (int i = 0; i < kLastDoF; ++i)
                    if (MaskBit(mask, kMaskFirstDoF + uint32_t(i)))
                        pose.m_DoFArray[i] = f(pose.m_DoFArray[i], other.m_DoFArray[i]);
                if (MaskBit(mask, kMaskLeftHand))
                    for (int i = 0; i < kHandDoF; ++i)
                        pose.m_LeftHandPose.m_DoFArray[i] = f(pose.m_LeftHandPose.m_DoFArray[i],
                            other.m_LeftHandPose.m_DoFArray[i]);
                if (MaskBit(mask, kMaskRightHand))
                    for (int i = 0; i < kHandDoF; ++i)
                        pose.m_RightHandPose.m_DoFArray[i] = f(pose.m_RightHandPose.m_DoFArray[i],
                            other.m_RightHandPose.m_DoFArray[i]);
                // A translation DoF has one bit for its three components, so x, y and z change
                // together or not at all.
                for (int i = 0; i < kLastTDoF; ++i)
                    if (MaskBit(mask, kMaskFirstTDoF + uint32_t(i)))
                    {
                        float3& t = pose.m_TDoFArray[i];
                        const float3& o = other.m_TDoFArray[i];
                        t = Float3(f(t.x, o.x), f(t.y, o.y), f(t.z, o.z));
                    }
            }

            // The root and the four goal transforms, each with its mask bit.
            template<class F>
            void ForEachTransform(HumanPose& pose, const HumanPose& other, F f)
            {
                // f is called whatever a mask holds and has to test the bit number itself; the
                // goals get bits 56 and up.
                f(pose.m_RootX, other.m_RootX, kMaskRoot);
                for (int g = 0; g < kLastGoal; ++g)
                    f(pose.m_GoalArray[g].m_X, other.m_GoalArray[g].m_X, kMaskFirstGoal + uint32_t(g));
            }

            // A starting value for sums, not a usable rotation: the quaternion has zero length
            // until something is added. Scale starts at 1 because accumulation does not touch it.
            xform ZeroRotationX()
            {
                return xform{Float3(0, 0, 0), Float4(0, 0, 0, 0), Float3(1, 1, 1)};
            }
        }

        HumanPoseMask FullHumanPoseMask()
        {
            HumanPoseMask mask;
            mask.word0 = mask.word1 = 0xFFFFFFFFu;
            // Bits 64 to 82 of the mask, which hold the translation DoFs that do not fit in word1.
            mask.word2 = 0x7FFFFu;
            return mask;
        }

        bool IsFullHumanPoseMask(const HumanPoseMask& mask)
        {
            // The upper 13 bits of word2 stand for no value, so they do not affect the test.
            return mask.word0 == 0xFFFFFFFFu && mask.word1 == 0xFFFFFFFFu && (mask.word2 & 0x7FFFFu) == 0x7FFFFu;
        }

        HumanPoseMask HumanPoseMaskLeftFootGoal()
        {
            HumanPoseMask mask;
            // Goal 0 is mask bit 56, which is bit 24 of word1.
            mask.word1 = 1u << (kMaskFirstGoal - 32);
            return mask;
        }

        HumanPoseMask HumanPoseMaskRightFootGoal()
        {
            HumanPoseMask mask;
            mask.word1 = 1u << (kMaskFirstGoal + 1 - 32);
            return mask;
        }

        void HumanPoseDefault(HumanPose& pose)
        {
            pose = HumanPose();
        }

        // Gives a neutral pose with unit rotations and the look-at switched off. Goal weights and
        // hints keep their old values, unlike in HumanPoseDefault, which replaces the whole
        // object.
        void HumanPoseReset(HumanPose& pose)
        {
            pose.m_RootX = IdentityXform();
            for (HumanGoal& goal : pose.m_GoalArray)
                goal.m_X = IdentityXform();
            pose.m_LookAtPosition = Float3(0, 0, 0);
            pose.m_LookAtWeight = Float4(0, 0, 0, 0);
            ForEachValue(pose, pose, pose, [](float, float) { return 0.0f; });
        }

        // Zero quaternions let rotations be summed without a pull towards identity. The transforms
        // are not valid rotations again until HumanPoseAccumulateEnd has normalised them.
        void HumanPoseClear(HumanPose& pose)
        {
            pose.m_RootX = ZeroRotationX();
            for (HumanGoal& goal : pose.m_GoalArray)
                goal.m_X = ZeroRotationX();
            ForEachValue(pose, pose, pose, [](float, float) { return 0.0f; });
        }

        // With musclesOnly the hand and translation DoFs are still copied, while the destination
        // keeps its root, goals and look-at.
        void CopyHumanPose(HumanPose& destination, const HumanPose& source, bool musclesOnly)
        {
            if (!musclesOnly)
            {
                destination.m_RootX = source.m_RootX;
                destination.m_LookAtPosition = source.m_LookAtPosition;
                destination.m_LookAtWeight = source.m_LookAtWeight;
                for (int g = 0; g < kLastGoal; ++g)
                {
                    HumanGoal& to = destination.m_GoalArray[g];
                    const HumanGoal& from = source.m_GoalArray[g];
                    to.m_X = from.m_X;
                    to.m_WeightT = from.m_WeightT;
                    to.m_WeightR = from.m_WeightR;
                    to.m_HintT = from.m_HintT;
                    to.m_HintWeightT = from.m_HintWeightT;
                }
            }
            ForEachValue(destination, source, source, [](float a, float) { return a; });
        }

        // Values the mask leaves out become identity or zero; they are not kept as they are in
        // HumanPoseBlend.
        void CopyHumanPoseMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
        {
            // A full mask takes the plain copy, which also brings look-at, goal weights and hints.
            // These have no mask bits, so a partial mask leaves the destination's own.
            if (IsFullHumanPoseMask(mask))
            {
                CopyHumanPose(destination, source, false);
                return;
            }
            ForEachTransform(destination, source, [&mask](xform& to, const xform& from, uint32_t bit) {
                to = MaskBit(mask, bit) ? from : IdentityXform();
            });
            for (int i = 0; i < kLastDoF; ++i)
                destination.m_DoFArray[i] = MaskBit(mask, kMaskFirstDoF + uint32_t(i)) ? source.m_DoFArray[i] : 0.0f;
            for (int i = 0; i < kHandDoF; ++i)
            {
                destination.m_LeftHandPose.m_DoFArray[i] = MaskBit(mask, kMaskLeftHand)
                    ? source.m_LeftHandPose.m_DoFArray[i]
                    : 0.0f;
                destination.m_RightHandPose.m_DoFArray[i] = MaskBit(mask, kMaskRightHand)
                    ? source.m_RightHandPose.m_DoFArray[i]
                    : 0.0f;
            }
            for (int i = 0; i < kLastTDoF; ++i)
                destination.m_TDoFArray[i] = MaskBit(mask, kMaskFirstTDoF + uint32_t(i))
                    ? source.m_TDoFArray[i]
                    : Float3(0, 0, 0);
        }

        void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
        {
            const HumanPose copy = pose;
            CopyHumanPoseMasked(pose, copy, mask);
        }

        // Each b transform is applied in the frame of its a transform, so swapping a and b changes
        // the result for transforms but not for the plain numbers.
        void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b)
        {
            destination.m_RootX = Compose(a.m_RootX, b.m_RootX);
            for (int g = 0; g < kLastGoal; ++g)
                destination.m_GoalArray[g].m_X = Compose(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
            ForEachValue(destination, a, b, [](float x, float y) { return x + y; });
        }

        // Finds the d for which b composed with d gives a back, as long as b has unit scale. If b
        // is turned 90 degrees about z and a lies 1 along y from it, d.t is (1, 0, 0).
        void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b)
        {
            const auto sub = [](const xform& x, const xform& y) {
                const float4 inverse = Conjugate(y.q);
                return xform{Rotate(inverse, x.t - y.t), QuatProduct(inverse, x.q), Float3(1, 1, 1)};
            };
            destination.m_RootX = sub(a.m_RootX, b.m_RootX);
            for (int g = 0; g < kLastGoal; ++g)
                destination.m_GoalArray[g].m_X = sub(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
            ForEachValue(destination, a, b, [](float x, float y) { return x - y; });
        }

        // Pulls translations, rotations and values towards neutral for w below 1; the scale of
        // each transform is set to 1 whatever a holds.
        void HumanPoseScale(HumanPose& destination, const HumanPose& a, float w)
        {
            const auto scale = [w](const xform& x) {
                return xform{x.t * w, WeightedRotation(x.q, w), Float3(1, 1, 1)};
            };
            destination.m_RootX = scale(a.m_RootX);
            for (int g = 0; g < kLastGoal; ++g)
                destination.m_GoalArray[g].m_X = scale(a.m_GoalArray[g].m_X);
            ForEachValue(destination, a, a, [w](float x, float) { return x * w; });
        }

        // Reflects the pose across the x = 0 plane. Applying it twice returns the starting pose up
        // to rounding, which a change to one of the steps must preserve.
        void HumanPoseMirror(HumanPose& pose)
        {
            static const float kSigns[21] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1,
                -1};
            for (int i = 0; i < 21; ++i)
                pose.m_DoFArray[i] *= kSigns[i];
            // Paired limb values trade sides with no change of sign: 21 to 28 with 29 to 36, then
            // 37 to 45 with 46 to 54. The sign table therefore stops at 20.
            for (int i = 0; i < 8; ++i)
                std::swap(pose.m_DoFArray[21 + i], pose.m_DoFArray[29 + i]);
            for (int i = 0; i < 9; ++i)
                std::swap(pose.m_DoFArray[37 + i], pose.m_DoFArray[46 + i]);
            std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
            std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
            for (int g = 0; g < kLastGoal; ++g)
            {
                xform& x = pose.m_GoalArray[g].m_X;
                // A reflected rotation gets a half turn in the goal's own frame, about y for goals
                // 0 and 1 and about z for 2 and 3. Reflection reverses that half turn, so a second
                // mirroring cancels it.
                const float4 c = g < 2 ? Float4(0, 1, 0, 0) : Float4(0, 0, 1, 0);
                x.t.x = -x.t.x;
                x.q = Normalize(QuatProduct(Float4(x.q.x, -x.q.y, -x.q.z, x.q.w), c));
            }
            pose.m_RootX.t.x = -pose.m_RootX.t.x;
            pose.m_RootX.q = Float4(pose.m_RootX.q.x, -pose.m_RootX.q.y, -pose.m_RootX.q.z, pose.m_RootX.q.w);
            for (int i = 0; i < kHandDoF; ++i)
                std::swap(pose.m_LeftHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i]);
            for (float3& t : pose.m_TDoFArray)
                t.x = -t.x;
            // Entries 5 to 8 trade with 9 to 12, and 13 to 16 with 17 to 20. Entries 0 to 4 have
            // no partner and just had x negated.
            for (int i = 0; i < 4; ++i)
            {
                std::swap(pose.m_TDoFArray[5 + i], pose.m_TDoFArray[9 + i]);
                std::swap(pose.m_TDoFArray[13 + i], pose.m_TDoFArray[17 + i]);
            }
        }

        // Values 0.4 and 0.8 added with weights 0.25 and 0.75 to a cleared accumulator give 0.1 +
        // 0.6 = 0.7.
        void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& pose, float w)
        {
            ForEachValue(accumulator, accumulator, pose, [w](float a, float b) { return a + b * w; });
            ForEachTransform(accumulator, pose, [w](xform& acc, const xform& x, uint32_t) {
                acc.t = acc.t + x.t * w;
                // The sign is matched to the running sum, and the sum stays unnormalised so that
                // later poses keep their proportion to earlier ones.
                const float4 q = Scaled(Aligned(acc.q, x.q), w);
                acc.q = Float4(acc.q.x + q.x, acc.q.y + q.y, acc.q.z + q.z, acc.q.w + q.w);
            });
        }

        // Weight missing from 1 is filled with identity rotation. A single 90 degree turn at
        // weight 0.25 has x 0.177 and w 0.177; adding 0.75 makes w 0.927, about 22 degrees.
        // Translations and values need no such step, since missing weight already counts as zero
        // there.
        void HumanPoseAccumulateEnd(HumanPose& accumulator, float weightSum)
        {
            const float r = std::clamp(1.0f - weightSum, 0.0f, 1.0f);
            ForEachTransform(accumulator, accumulator, [r](xform& x, const xform&, uint32_t) {
                x.q = Normalize(Float4(x.q.x, x.q.y, x.q.z, x.q.w + r));
            });
        }

        void HumanPoseBlend(HumanPose& pose, const HumanPose& other, const HumanPoseMask& mask, float w)
        {
            // The negated test also returns early for a NaN weight.
            if (!(w > 0.0f))
                return;
            // Full weight copies outright, so no rounding enters and the other pose's scale and
            // quaternion sign arrive exactly.
            if (w >= 1.0f)
            {
                ForEachMaskedValue(pose, other, mask, [](float, float b) { return b; });
                ForEachTransform(pose, other, [&mask](xform& x, const xform& o, uint32_t bit) {
                    if (MaskBit(mask, bit))
                        x = o;
                });
                return;
            }
            // At w = 0.25 a muscle at 0.2 blended towards 0.6 becomes 0.15 + 0.15 = 0.3.
            ForEachMaskedValue(pose, other, mask, [w](float a, float b) { return a * (1.0f - w) + b * w; });
            ForEachTransform(pose, other, [&mask, w](xform& x, const xform& o, uint32_t bit) {
                if (!MaskBit(mask, bit))
                    return;
                const float4 q = Aligned(x.q, o.q);
                x.t = Lerp(x.t, o.t, w);
                x.s = Lerp(x.s, o.s, w);
                // A straight mix of two unit quaternions is shorter than unit length, hence the
                // normalising.
                x.q = Normalize(Float4(x.q.x + (q.x - x.q.x) * w, x.q.y + (q.y - x.q.y) * w, x.q.z + (q.z - x.q.z) * w,
                    x.q.w + (q.w - x.q.w) * w));
            });
        }

        // Adds on top of the pose instead of moving towards the other one. w has no upper limit
        // here, so a value above 1 exaggerates the addition.
        void HumanPoseAddBlend(HumanPose& pose, const HumanPose& other, const HumanPoseMask& mask, float w)
        {
            if (!(w > 0.0f))
                return;
            ForEachMaskedValue(pose, other, mask, [w](float a, float b) { return a + b * w; });
            ForEachTransform(pose, other, [&mask, w](xform& x, const xform& o, uint32_t bit) {
                if (!MaskBit(mask, bit))
                    return;
                // The offset is taken in x's own frame and must use the old x.q, so the rotation
                // is updated after it. x.s scales the offset but does not change.
                x.t = x.t + Rotate(x.q, Mul(x.s, o.t * w));
                x.q = QuatProduct(x.q, WeightedRotation(o.q, w));
            });
        }
    }
}

// Combining the root-motion records of evaluated nodes: reset, masked copy, weighted accumulation,
// normalization and masked blending.
#include <algorithm>
#include <cmath>

#include "Modules/Animation/kinetra/HumanPose.h"
#include "Modules/Animation/kinetra/MuscleClipMotion.h"
#include "Modules/Animation/kinetra/XformMath.h"

namespace kinetra
{
    namespace clip
    {
        using namespace math;

        namespace
        {
            // The methods below test these flags before writing the matching group of fields.
            struct MotionBlocks
            {
                bool root;
                bool leftFoot;
                bool rightFoot;
            };

            MotionBlocks SelectBlocks(bool human, const controller::HumanPoseMask& mask)
            {
                // Without a human the mask is ignored: the root block is on and both feet are off,
                // whatever bits are set.
                if (!human)
                    return MotionBlocks{true, false, false};
                return MotionBlocks{human::MaskBit(mask, human::kMaskRoot), human::MaskBit(mask, human::kMaskFirstGoal),
                    human::MaskBit(mask, human::kMaskFirstGoal + 1)};
            }

            // q and -q are the same rotation, so the sign nearer to reference is picked; summing
            // opposite signs would cancel instead of average. A zero reference gives a dot of 0
            // and leaves q as it is, so the first source after Reset sets the sign.
            float4 MotionAligned(const float4& reference, const float4& q)
            {
                const float dot = reference.x * q.x + reference.y * q.y + reference.z * q.z + reference.w * q.w;
                return dot < 0.0f ? Float4(-q.x, -q.y, -q.z, -q.w) : q;
            }

            // The sum is left unnormalized so that its length keeps the weight gathered so far.
            float4 AddScaled(const float4& a, const float4& b, float w)
            {
                return Float4(a.x + b.x * w, a.y + b.y * w, a.z + b.z * w, a.w + b.w * w);
            }

            // Normalized linear blend along the shorter arc: w = 0 gives own, w = 1 gives source
            // up to sign.
            float4 BlendRotation(const float4& own, const float4& source, float w)
            {
                const float4 q = MotionAligned(own, source);
                return Normalize(Float4(own.x + (q.x - own.x) * w, own.y + (q.y - own.y) * w, own.z + (q.z - own.z) * w,
                    own.w + (q.w - own.w) * w));
            }

            float3 MotionLerp(const float3& a, const float3& b, float w)
            {
                return a + (b - a) * w;
            }

            // Scale takes no part in the sum: after Reset it stays at the ones from ZeroX.
            void AccumulateX(xform& x, const xform& source, float w)
            {
                x.t = x.t + source.t * w;
                x.q = AddScaled(x.q, MotionAligned(x.q, source.q), w);
            }

            void BlendX(xform& x, const xform& source, float w)
            {
                x.t = MotionLerp(x.t, source.t, w);
                x.q = BlendRotation(x.q, source.q, w);
                x.s = MotionLerp(x.s, source.s, w);
            }

            // Start value for a sum. The rotation is four zeros and not the identity, which would
            // count as one more source of weight 1.
            xform ZeroX()
            {
                return xform{Float3(0, 0, 0), Float4(0, 0, 0, 0), Float3(1, 1, 1)};
            }

            // Adds the identity with weight a, which changes w alone, then normalizes. A single
            // source of weight 0.25 gets a = 0.75 and ends part of the way between no rotation and
            // its own.
            float4 CompleteRotation(const float4& q, float a)
            {
                return Normalize(Float4(q.x, q.y, q.z, q.w + a));
            }
        }

        // Prepares for a run of AddWeighted calls closed by Normalize. deltaTime is left alone
        // here and by the copy, add and blend methods, so it must be set elsewhere.
        void MotionOutput::Reset(bool human)
        {
            deltaPosition = Float3(0, 0, 0);
            deltaRotation = Float4(0, 0, 0, 0);
            positionYWeight = 0.0f;
            reserved = ZeroX();
            if (!human)
                return;
            leftFootX = rightFootX = leftFootDeltaX = rightFootDeltaX = ZeroX();
            rootPositionXZWeight = 0.0f;
            leftFootSpeed = leftFootAngularSpeed = rightFootSpeed = rightFootAngularSpeed = 0.0f;
        }

        void MotionOutput::CopyMasked(const MotionOutput& source, bool human, const controller::HumanPoseMask& mask)
        {
            const MotionBlocks blocks = SelectBlocks(human, mask);
            if (blocks.root)
            {
                deltaPosition = source.deltaPosition;
                deltaRotation = source.deltaRotation;
                positionYWeight = source.positionYWeight;
                reserved = source.reserved;
            }
            if (blocks.leftFoot)
            {
                leftFootX = source.leftFootX;
                leftFootDeltaX = source.leftFootDeltaX;
                leftFootSpeed = source.leftFootSpeed;
                leftFootAngularSpeed = source.leftFootAngularSpeed;
            }
            if (blocks.rightFoot)
            {
                rightFootX = source.rightFootX;
                rightFootDeltaX = source.rightFootDeltaX;
                rightFootSpeed = source.rightFootSpeed;
                rightFootAngularSpeed = source.rightFootAngularSpeed;
            }
            // Follows human alone, so it is copied even when the mask turns the root block off.
            if (human)
                rootPositionXZWeight = source.rootPositionXZWeight;
        }

        void MotionOutput::AddWeighted(const MotionOutput& source, bool human, const controller::HumanPoseMask& mask,
            float w)
        {
            const MotionBlocks blocks = SelectBlocks(human, mask);
            if (blocks.root)
            {
                deltaPosition = deltaPosition + source.deltaPosition * w;
                deltaRotation = AddScaled(deltaRotation, MotionAligned(deltaRotation, source.deltaRotation), w);
                positionYWeight += source.positionYWeight * w;
                AccumulateX(reserved, source.reserved, w);
            }
            if (blocks.leftFoot)
            {
                AccumulateX(leftFootX, source.leftFootX, w);
                AccumulateX(leftFootDeltaX, source.leftFootDeltaX, w);
                // Speeds take the larger value and ignore w: a source of speed 3 at weight 0.1
                // still raises a 2 to 3. Normalize therefore has no weight to divide out of them.
                leftFootSpeed = std::max(leftFootSpeed, source.leftFootSpeed);
                leftFootAngularSpeed = std::max(leftFootAngularSpeed, source.leftFootAngularSpeed);
            }
            if (blocks.rightFoot)
            {
                AccumulateX(rightFootX, source.rightFootX, w);
                AccumulateX(rightFootDeltaX, source.rightFootDeltaX, w);
                rightFootSpeed = std::max(rightFootSpeed, source.rightFootSpeed);
                rightFootAngularSpeed = std::max(rightFootAngularSpeed, source.rightFootAngularSpeed);
            }
            if (human)
                rootPositionXZWeight += source.rootPositionXZWeight * w;
        }

        // Call once after the AddWeighted calls, with the same mask and the sum of their weights.
        // Missing weight counts as standing still: positions keep their weighted sum, so 2 units
        // at a total of 0.5 stay 1, and rotations are filled up with identity.
        void MotionOutput::Normalize(bool human, const controller::HumanPoseMask& mask, float totalWeight)
        {
            const MotionBlocks blocks = SelectBlocks(human, mask);
            const float a = std::clamp(1.0f - totalWeight, 0.0f, 1.0f);
            if (blocks.root)
            {
                deltaRotation = CompleteRotation(deltaRotation, a);
                // This weight is an average and not an amount of motion: 0.5 gathered at a total
                // of 0.5 becomes 1. A total of 0 leaves the sum as it is.
                if (totalWeight > 0.0f)
                    positionYWeight /= totalWeight;
                reserved.q = CompleteRotation(reserved.q, a);
            }
            if (blocks.leftFoot)
            {
                leftFootX.q = CompleteRotation(leftFootX.q, a);
                leftFootDeltaX.q = CompleteRotation(leftFootDeltaX.q, a);
            }
            if (blocks.rightFoot)
            {
                rightFootX.q = CompleteRotation(rightFootX.q, a);
                rightFootDeltaX.q = CompleteRotation(rightFootDeltaX.q, a);
            }
            if (human && totalWeight > 0.0f)
                rootPositionXZWeight /= totalWeight;
        }

        void MotionOutput::BlendMasked(const MotionOutput& source, bool human, const controller::HumanPoseMask& mask,
            float w)
        {
            // Written as a negation so that a NaN weight also takes the copy. The copy replaces
            // the speeds too, while the blend below keeps the larger ones.
            if (!(w < 1.0f))
            {
                CopyMasked(source, human, mask);
                return;
            }
            const MotionBlocks blocks = SelectBlocks(human, mask);
            if (blocks.root)
            {
                deltaPosition = MotionLerp(deltaPosition, source.deltaPosition, w);
                deltaRotation = BlendRotation(deltaRotation, source.deltaRotation, w);
                positionYWeight += (source.positionYWeight - positionYWeight) * w;
                BlendX(reserved, source.reserved, w);
            }
            if (blocks.leftFoot)
            {
                BlendX(leftFootX, source.leftFootX, w);
                BlendX(leftFootDeltaX, source.leftFootDeltaX, w);
                leftFootSpeed = std::max(leftFootSpeed, source.leftFootSpeed);
                leftFootAngularSpeed = std::max(leftFootAngularSpeed, source.leftFootAngularSpeed);
            }
            if (blocks.rightFoot)
            {
                BlendX(rightFootX, source.rightFootX, w);
                BlendX(rightFootDeltaX, source.rightFootDeltaX, w);
                rightFootSpeed = std::max(rightFootSpeed, source.rightFootSpeed);
                rightFootAngularSpeed = std::max(rightFootAngularSpeed, source.rightFootAngularSpeed);
            }
            if (human)
                rootPositionXZWeight += (source.rootPositionXZWeight - rootPositionXZWeight) * w;
        }

        float3 MotionOutput::GetVelocity() const
        {
            return deltaTime == 0.0f ? Float3(0, 0, 0) : deltaPosition * (1.0f / deltaTime);
        }

        float3 MotionOutput::GetAngularVelocity() const
        {
            // Qualified because the member function Normalize hides the quaternion one.
            const float4 q = math::Normalize(deltaRotation);
            const float3 v = Float3(q.x, q.y, q.z);
            const float length = Length(v);
            // Without rotation there is no axis, and without elapsed time no rate.
            if (length == 0.0f || deltaTime == 0.0f)
                return Float3(0, 0, 0);
            // length is the sine of the half angle and the square root its cosine; max keeps
            // rounding from putting a negative under the root. A quarter turn about y has length
            // 0.707, so the angle is 2 * atan(1) = 1.571, and over 0.5 seconds the result is 3.142
            // about y.
            const float angle = 2.0f * std::atan(length / std::sqrt(std::max(0.0f, 1.0f - length * length)));
            return v * (angle / (length * deltaTime));
        }
    }
}

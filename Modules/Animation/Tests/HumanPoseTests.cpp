// Human pose operations, motion output combination, and a clip's pose sampling, ends and average
// motion.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/Animation/kinetra/ClipPose.h"
#include "Modules/Animation/kinetra/HumanPose.h"
#include "Modules/Animation/kinetra/XformMath.h"
#include "Tools/ClipBuilder/ClipBuilder.h"

using namespace kinetra;
using namespace kinetra::human;

namespace
{
    // The axis must have unit length for the result to be a unit quaternion; the angle is in
    // radians. An angle of 0.8 about y gives roughly (0, 0.389, 0, 0.921).
    float4 AxisAngleQuat(float x, float y, float z, float angle)
    {
        const float s = std::sin(angle * 0.5f);
        return Float4(x * s, y * s, z * s, std::cos(angle * 0.5f));
    }

    // Every field of the pose set to a distinct value.
    HumanPose VariedPose(float seed)
    {
        HumanPose pose;
        pose.m_RootX = xform{Float3(seed, 2 * seed, -seed), AxisAngleQuat(0, 1, 0, seed), Float3(1, 1, 1)};
        for (int g = 0; g < kLastGoal; ++g)
        {
            // The axis (0.6, 0.8, 0) has length 1, since 0.36 + 0.64 = 1. The angle grows by 0.3
            // with each goal, so goals taken from the wrong slot show up in a comparison.
            pose.m_GoalArray[g].m_X = xform{Float3(seed + g, 0.5f * g, seed),
                AxisAngleQuat(0.6f, 0.8f, 0, 0.3f * (g + 1)), Float3(1, 1, 1)};
            pose.m_GoalArray[g].m_WeightT = 0.1f * g;
        }
        for (int i = 0; i < kLastDoF; ++i)
            pose.m_DoFArray[i] = seed + 0.01f * i;
        for (int i = 0; i < kHandDoF; ++i)
        {
            // Left values rise and right ones fall, so swapped hands can be told from untouched
            // ones: at index 3 they are 0.06 and -0.09.
            pose.m_LeftHandPose.m_DoFArray[i] = 0.02f * i;
            pose.m_RightHandPose.m_DoFArray[i] = -0.03f * i;
        }
        for (int i = 0; i < kLastTDoF; ++i)
            pose.m_TDoFArray[i] = Float3(0.1f * i, seed, -0.1f * i);
        pose.m_LookAtWeight = Float4(0.5f, 0, 0, 0);
        return pose;
    }

    void ExpectXformNear(const xform& a, const xform& b, float tolerance = 1e-5f)
    {
        EXPECT_NEAR(a.t.x, b.t.x, tolerance);
        EXPECT_NEAR(a.t.y, b.t.y, tolerance);
        EXPECT_NEAR(a.t.z, b.t.z, tolerance);
        // q and -q are the same rotation.
        const float dot = a.q.x * b.q.x + a.q.y * b.q.y + a.q.z * b.q.z + a.q.w * b.q.w;
        // A dot product of 1 or -1 between unit quaternions means equal rotations, hence the
        // absolute value.
        EXPECT_NEAR(1.0f, std::fabs(dot), tolerance);
    }

    // Covers the body and hand values and the x of each translation value. The root and the goals
    // are compared separately with ExpectXformNear.
    void ExpectValuesNear(const HumanPose& a, const HumanPose& b, float tolerance = 1e-5f)
    {
        for (int i = 0; i < kLastDoF; ++i)
            EXPECT_NEAR(a.m_DoFArray[i], b.m_DoFArray[i], tolerance) << i;
        for (int i = 0; i < kHandDoF; ++i)
        {
            EXPECT_NEAR(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i], tolerance);
            EXPECT_NEAR(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i], tolerance);
        }
        for (int i = 0; i < kLastTDoF; ++i)
            EXPECT_NEAR(a.m_TDoFArray[i].x, b.m_TDoFArray[i].x, tolerance);
    }
}

TEST(HumanPoseOps, MirrorTwiceRestoresAndSwapsSides)
{
    const HumanPose original = VariedPose(0.4f);
    // Mirroring works in place, so the untouched original is kept for both rounds of checks.
    HumanPose pose = original;
    HumanPoseMirror(pose);
    EXPECT_EQ(original.m_DoFArray[29], pose.m_DoFArray[21]) << "left leg takes the right leg's values";
    // Value 1 has no partner on the other side, so it changes sign in its own slot: 0.41 becomes
    // -0.41.
    EXPECT_EQ(-original.m_DoFArray[1], pose.m_DoFArray[1]);
    // Hand values change sides without changing sign: the left hand's entry 3 becomes -0.09.
    EXPECT_EQ(original.m_RightHandPose.m_DoFArray[3], pose.m_LeftHandPose.m_DoFArray[3]);
    // Translation values both change sides and have x negated: entry 9 holds x = 0.9, so entry 5
    // receives -0.9.
    EXPECT_EQ(-original.m_TDoFArray[9].x, pose.m_TDoFArray[5].x);
    EXPECT_EQ(-original.m_RootX.t.x, pose.m_RootX.t.x);
    EXPECT_EQ(original.m_GoalArray[0].m_WeightT, pose.m_GoalArray[0].m_WeightT) << "weights stay in their slot";
    // Mirroring is its own inverse, so a second pass must bring back every swapped and negated
    // value.
    HumanPoseMirror(pose);
    ExpectValuesNear(original, pose);
    ExpectXformNear(original.m_RootX, pose.m_RootX);
    for (int g = 0; g < kLastGoal; ++g)
        ExpectXformNear(original.m_GoalArray[g].m_X, pose.m_GoalArray[g].m_X);
}

TEST(HumanPoseOps, SubtractAddAccumulateAndBlend)
{
    const HumanPose a = VariedPose(0.4f);
    const HumanPose b = VariedPose(-0.7f);
    HumanPose difference;
    // A pose minus itself is the neutral difference: the identity for transforms and zero for
    // values.
    HumanPoseSub(difference, a, a);
    ExpectXformNear(IdentityXform(), difference.m_RootX);
    EXPECT_EQ(0.0f, difference.m_DoFArray[10]);
    HumanPoseSub(difference, a, b);
    HumanPose sum;
    // The base goes before the difference. Quaternion products depend on order, so the addition
    // has to undo the subtraction exactly for the rotations to match as well as the plain values.
    HumanPoseAdd(sum, b, difference);
    ExpectValuesNear(a, sum);
    ExpectXformNear(a.m_RootX, sum.m_RootX);
    ExpectXformNear(a.m_GoalArray[2].m_X, sum.m_GoalArray[2].m_X);

    // One contribution of 0.25 is completed with the identity.
    HumanPose accumulator = a;
    // The accumulator starts as a copy of a; without clearing, those values would be added to the
    // weighted contribution.
    HumanPoseClear(accumulator);
    HumanPoseAccumulate(accumulator, a, 0.25f);
    HumanPoseAccumulateEnd(accumulator, 0.25f);
    const float4 q = a.m_RootX.q;
    // The missing 0.75 is filled with the identity, which adds to w alone, and the sum is then
    // normalized. With the root turned by 0.4, y is about 0.0497 and w about 0.995 before that.
    const float4 expected = math::Normalize(Float4(0.25f * q.x, 0.25f * q.y, 0.25f * q.z, 0.25f * q.w + 0.75f));
    EXPECT_NEAR(expected.y, accumulator.m_RootX.q.y, 1e-6f);
    EXPECT_NEAR(expected.w, accumulator.m_RootX.q.w, 1e-6f);
    // Plain values are completed with zero, so they are just scaled: 0.25 * 0.43 = 0.1075.
    EXPECT_NEAR(0.25f * a.m_DoFArray[3], accumulator.m_DoFArray[3], 1e-6f);

    // Weight 1 with only the right foot goal's bit.
    HumanPose blended = b;
    HumanPoseBlend(blended, a, HumanPoseMaskRightFootGoal(), 1.0f);
    ExpectXformNear(a.m_GoalArray[1].m_X, blended.m_GoalArray[1].m_X);
    // Goal 0 is outside the mask and keeps b's transform, even at full weight.
    ExpectXformNear(b.m_GoalArray[0].m_X, blended.m_GoalArray[0].m_X);
    ExpectValuesNear(b, blended);
    // A NaN weight leaves the destination as it was, rather than spreading NaN through the pose.
    HumanPoseBlend(blended, a, FullHumanPoseMask(), std::nanf(""));
    ExpectValuesNear(b, blended);
    // The blend is in place and the values are still b's after the two calls above, so half weight
    // gives the midpoint: 0.47 and -0.63 meet at -0.08.
    HumanPoseBlend(blended, a, FullHumanPoseMask(), 0.5f);
    EXPECT_NEAR(0.5f * (a.m_DoFArray[7] + b.m_DoFArray[7]), blended.m_DoFArray[7], 1e-6f);

    // An empty mask resets transforms and values but keeps look-at and goal weights.
    HumanPose masked = b;
    CopyHumanPoseMasked(masked, a, HumanPoseMask());
    ExpectXformNear(IdentityXform(), masked.m_RootX);
    EXPECT_EQ(0.0f, masked.m_DoFArray[5]);
    EXPECT_EQ(b.m_LookAtWeight.x, masked.m_LookAtWeight.x);
    EXPECT_EQ(b.m_GoalArray[3].m_WeightT, masked.m_GoalArray[3].m_WeightT);
}

TEST(MotionOutputOps, AccumulateNormalizeBlendAndVelocities)
{
    using clip::MotionOutput;
    const HumanPoseMask none;
    MotionOutput empty;
    empty.Reset(false);
    empty.positionYWeight = 0.0f;
    // With no contribution there is no rotation to scale to unit length, and dividing by a zero
    // length would give NaN.
    empty.Normalize(false, none, 0.0f);
    EXPECT_EQ(1.0f, empty.deltaRotation.w) << "nothing added normalizes to the identity";

    const float4 q = AxisAngleQuat(0, 1, 0, 0.8f);
    MotionOutput a, b, accumulator;
    a.deltaRotation = q;
    // The same rotation with opposite signs. A plain weighted sum would cancel to zero, so
    // AddWeighted has to bring the signs into line before adding.
    b.deltaRotation = Float4(-q.x, -q.y, -q.z, -q.w);
    a.positionYWeight = b.positionYWeight = 0.5f;
    accumulator.Reset(false);
    accumulator.AddWeighted(a, false, none, 0.5f);
    accumulator.AddWeighted(b, false, none, 0.5f);
    accumulator.Normalize(false, none, 1.0f);
    EXPECT_NEAR(q.y, accumulator.deltaRotation.y, 1e-6f) << "q and -q add up to q";
    // Other weights are summed linearly: 0.5 * 0.5 twice makes 0.5.
    EXPECT_NEAR(0.5f, accumulator.positionYWeight, 1e-6f);

    // Weight 1 copies exactly, speeds included; without human the feet are left.
    MotionOutput target, source;
    source.leftFootSpeed = 2.0f;
    source.deltaPosition = Float3(1, 2, 3);
    target.leftFootSpeed = 5.0f;
    target.BlendMasked(source, true, FullHumanPoseMask(), 1.0f);
    EXPECT_EQ(2.0f, target.leftFootSpeed);
    MotionOutput plain;
    plain.leftFootSpeed = 5.0f;
    plain.BlendMasked(source, false, none, 0.5f);
    EXPECT_EQ(5.0f, plain.leftFootSpeed);
    // Halfway from the default 0 to the source's 3.
    EXPECT_EQ(1.5f, plain.deltaPosition.z) << "the root block moves even with bit 0 clear";

    MotionOutput turn;
    turn.deltaRotation = AxisAngleQuat(0, 1, 0, 1.5707964f);
    turn.deltaPosition = Float3(0, 0, 2);
    // The time step is still zero here, and the velocity is zero instead of a division by it.
    EXPECT_EQ(0.0f, turn.GetVelocity().z) << "no time step";
    turn.deltaTime = 0.5f;
    EXPECT_NEAR(4.0f, turn.GetVelocity().z, 1e-6f);
    // A quarter turn in half a second is half a turn per second, which is pi in radians.
    EXPECT_NEAR(3.1415927f, turn.GetAngularVelocity().y, 1e-5f);
    EXPECT_NEAR(0.0f, turn.GetAngularVelocity().x, 1e-6f);
}

TEST(ClipPose, AverageSpeedAndEndsOfAMovingClip)
{
    // Holds every clip built below, so it must outlive the references to them.
    memory::ChainedAllocator blocks(4096, kMemAnimation);
    // Motion transform (elements 0-6) moving 1 unit per second along +Z and turning at the rate,
    // as dense frames at 20 per second.
    const auto build = [&blocks](float turnRate) {
        clip_builder::ClipSource source;
        source.denseCurveCount = 7;
        source.denseSampleRate = 20.0f;
        // Twenty-one frames, so that frame 20 lands exactly on time 1 and both ends of the clip
        // are sampled.
        for (int f = 0; f <= 20; ++f)
        {
            const float t = float(f) / 20.0f;
            const float4 q = AxisAngleQuat(0, 1, 0, turnRate * t);
            // Position x, y, z comes first, then the quaternion x, y, z, w; only z and the turn
            // about y vary with time.
            const float row[7] = {0.0f, 0.0f, t, q.x, q.y, q.z, q.w};
            source.denseSamples.insert(source.denseSamples.end(), row, row + 7);
        }
        clip::ClipMuscleConstant* constant = clip_builder::BuildMuscleClip(source, blocks);
        // Maps each motion element to the dense curve of the same number.
        for (int e = 0; e < 7; ++e)
            constant->m_IndexArray[e] = e;
        // PrecomputeClipStartStop stores its start and stop values in this array, so it has to be
        // allocated before that call.
        CreateBlobArray(constant->m_ValueArrayDelta, 7, blocks);
        constant->m_StartTime = 0.0f;
        constant->m_StopTime = 1.0f;
        return constant;
    };

    clip::ClipMuscleConstant& straight = *build(0.0f);
    clip::PrecomputeClipStartStop(straight, false);
    // Element 2 is the z position, which runs from 0 to 1 over the clip.
    EXPECT_NEAR(1.0f, straight.m_ValueArrayDelta[2].m_Stop, 1e-6f);
    EXPECT_EQ(0.0f, straight.m_ValueArrayDelta[2].m_Start);
    EXPECT_EQ(0.0f, straight.m_DeltaPose.m_DoFArray[0]) << "not human: the delta pose is left";
    clip::ComputeClipAverageSpeed(straight, 20);
    EXPECT_NEAR(1.0f, straight.m_AverageSpeed.z, 1e-4f);
    EXPECT_NEAR(0.0f, straight.m_AverageSpeed.x, 1e-6f);
    EXPECT_EQ(0.0f, straight.m_AverageAngularSpeed);
    straight.m_LoopBlendPositionXZ = true;
    // The averages are stored in the clip, so they have to be computed again after a setting
    // changes.
    clip::ComputeClipAverageSpeed(straight, 20);
    EXPECT_EQ(0.0f, straight.m_AverageSpeed.z) << "loop-blended XZ keeps only y";

    clip::ClipMuscleConstant& turning = *build(0.7f);
    clip::PrecomputeClipStartStop(turning, false);
    clip::ComputeClipAverageSpeed(turning, 20);
    EXPECT_NEAR(0.7f, turning.m_AverageAngularSpeed, 1e-4f);
    turning.m_Mirror = true;
    clip::ComputeClipAverageSpeed(turning, 20);
    // Mirroring reverses a turn about the vertical axis, so the same curves give the opposite
    // sign.
    EXPECT_NEAR(-0.7f, turning.m_AverageAngularSpeed, 1e-4f);

    // A clip that does not last (one pose) has no speed rather than 0 / 0.
    clip::ClipMuscleConstant& still = *build(0.7f);
    // The curves still walk and turn; the zero speeds come solely from the zero duration.
    still.m_StopTime = still.m_StartTime;
    clip::ComputeClipAverageSpeed(still, 20);
    EXPECT_EQ(0.0f, still.m_AverageAngularSpeed);
    EXPECT_EQ(0.0f, still.m_AverageSpeed.x);
    EXPECT_EQ(0.0f, still.m_AverageSpeed.y);
    EXPECT_EQ(0.0f, still.m_AverageSpeed.z);
}

// Muscle space, human pose application, twist distribution, look-at, goal IK and the avatar step on
// humanoids built by the project's humanoid builder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Modules/Animation/Tests/KinetraTestSupport.h"
#include "Modules/Animation/kinetra/AvatarStep.h"
#include "Modules/Animation/kinetra/HumanIK.h"
#include "Modules/Animation/kinetra/HumanPose.h"
#include "Modules/Animation/kinetra/HumanPoseToSkeleton.h"
#include "Modules/Animation/kinetra/MuscleSpace.h"
#include "Modules/Animation/kinetra/XformMath.h"
#include "Runtime/Math/Random/rand.h"
#include "Tools/HumanoidBuilder/HumanoidBuilder.h"

using namespace kinetra;
using namespace kinetra::human;
using namespace kinetra::math;
using kinetra::animation::AvatarConstant;
using kinetra_test::RecordingAllocator;
using skeleton::BoneAxes;
using skeleton::SkeletonPose;

namespace
{
    // Angle in radians, 0 to π, of the rotation that leads from a to b. Both must be unit
    // quaternions, since the conjugate stands in for the inverse. Taking |w| makes q and -q count
    // as the same rotation, and atan2 stays accurate for tiny angles, where acos of w would lose
    // the digits that the 1e-5 tolerances need.
    float QuatAngle(const float4& a, const float4& b)
    {
        const float4 r = QuatProduct(Conjugate(a), b);
        return 2.0f * std::atan2(std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z), std::fabs(r.w));
    }

    float Distance(const float3& a, const float3& b)
    {
        return Length(a - b);
    }

    // Gives x, y and z the same limits in radians and an unmirrored sign. The other fields keep
    // what BoneAxes sets by default.
    BoneAxes Axes(int32_t kind, float lo, float hi)
    {
        BoneAxes axes;
        axes.m_AxesKind = kind;
        axes.m_LimitMin = Float4(lo, lo, lo, 0);
        axes.m_LimitMax = Float4(hi, hi, hi, 0);
        axes.m_AxisSign = Float4(1, 1, 1, 1);
        return axes;
    }

    // A humanoid avatar with its poses, released at the end of the test.
    class HumanoidTest : public ::testing::Test
    {
    protected:
        // Overwrites avatar and poses without releasing them, so a test that wants another avatar
        // calls TearDown first.
        void Build(bool upperBody)
        {
            avatar = humanoid_builder::BuildHumanoidAvatar({upperBody}, heap);
            human = avatar->m_AvatarHuman.Get();
            for (SkeletonPose*& pose : poses)
                pose = skeleton::CreateSkeletonPose(*human->m_Skeleton, heap);
            HumanPoseDefault(pose);
            HumanPoseDefault(work);
        }
        void SetUp() override { Build(false); }
        void TearDown() override
        {
            // The avatar goes last, and then the heap must hold nothing: whatever a test allocates
            // from it has to be released before the test ends.
            for (SkeletonPose* p : poses)
                skeleton::DestroySkeletonPose(p, heap);
            animation::DestroyAvatarConstant(avatar, heap);
            EXPECT_TRUE(heap.live.empty());
        }
        // Gives -1 for a bone the avatar lacks. Loops over all bones check for that before they
        // index a pose.
        int32_t Node(int32_t bone) const { return human->m_BoneNodeIndex[bone]; }
        // The three slots have fixed roles: transforms relative to the parent, global transforms,
        // and room for solvers.
        SkeletonPose& Local() { return *poses[0]; }
        SkeletonPose& Global() { return *poses[1]; }
        SkeletonPose& Scratch() { return *poses[2]; }
        void Apply()
        {
            // Fills work with the pose that was actually applied, which can differ from pose, and
            // writes Local. Whatever a test sets in work beforehand is lost.
            ApplyHumanPoseToSkeleton(*human, pose, nullptr, IdentityXform(), work, Local(), Global());
            // Brings Global in line with Local, so tests can read either after Apply. A test that
            // changes Local later has to repeat this step itself.
            skeleton::SkeletonPoseComputeGlobal(*human->m_Skeleton, Local(), Global());
        }

        RecordingAllocator heap;
        AvatarConstant* avatar = nullptr;
        // Points into avatar, which owns it, so it is not released separately.
        HumanConstant* human = nullptr;
        SkeletonPose* poses[3] = {};
        HumanPose pose;
        HumanPose work;
    };
}

TEST(MuscleSpace, ApproximationsAndEulerSignsMatchTheLibrary)
{
    // The range runs past 2π on both sides, so the sine and cosine are also checked beyond one
    // full turn.
    for (float a = -7.0f; a <= 7.0f; a += 0.05f)
    {
        EXPECT_NEAR(std::sin(a), ApproxSin(a), 2e-6f) << a;
        EXPECT_NEAR(std::cos(a), ApproxCos(a), 2e-6f) << a;
        EXPECT_NEAR(std::atan(a), ApproxAtan(a), 2e-6f) << a;
    }
    // The tolerance is ten times wider than above because the slope of acos grows without bound
    // towards -1 and 1. The loop condition keeps c inside the domain of acos.
    for (float c = -1.0f; c <= 1.0f; c += 0.01f)
        EXPECT_NEAR(std::acos(c), ApproxAcos(c), 2e-5f) << c;
    EXPECT_EQ(-1.0f, GetEulerSigns(0).b.x);
    EXPECT_EQ(-1.0f, GetEulerSigns(5).a.y);
    EXPECT_EQ(-1.0f, GetEulerSigns(5).b.w);
}

TEST(MuscleSpace, SingleAxesCases)
{
    constexpr float kMax = 1.2f;
    struct Case
    {
        const char* name;
        BoneAxes axes;
        float4 q;
        // Only x, y and z are compared.
        float4 muscles;
    } cases[] = {
        {"identity is zero", Axes(1, -kMax, kMax), QuatIdentity(), Float4(0, 0, 0, 0)},
        {"full twist is the upper limit", Axes(1, -kMax, kMax), Float4(std::sin(kMax / 2), 0, 0, std::cos(kMax / 2)),
            Float4(1, 0, 0, 0)},
        {"negative angle over the lower limit", Axes(2, -0.5f, kMax),
            Float4(0, std::sin(-0.125f), 0, std::cos(-0.125f)), Float4(0, -0.5f, 0, 0)},
        {"zero lower limit gives zero", Axes(0, 0.0f, kMax), Float4(0, 0, std::sin(-0.3f), std::cos(-0.3f)),
            Float4(0, 0, 0, 0)},
        {"mirrored axis flips the sign",
            [] {
                BoneAxes a = Axes(0, -kMax, kMax);
                a.m_AxisSign.z = -1.0f;
                return a;
            }(),
            Float4(0, 0, std::sin(0.3f), std::cos(0.3f)), Float4(0, 0, -0.6f / kMax, 0)},
    };
    // A quaternion holds half the angle, and a muscle is the angle divided by the limit on its
    // side. The full twist has a half angle of 0.6, so 1.2 / 1.2 = 1. The negative case has
    // -0.125, so -0.25 / 0.5 = -0.5. The mirrored case has 0.3, so 0.6 / 1.2 = 0.5, which the axis
    // sign turns into -0.5. With a lower limit of 0, an angle of -0.6 gives 0 and not a division
    // by zero.
    for (const Case& c : cases)
    {
        const float4 m = AxesRotationToMuscles(c.axes, c.q);
        EXPECT_NEAR(c.muscles.x, m.x, 1e-5f) << c.name;
        EXPECT_NEAR(c.muscles.y, m.y, 1e-5f) << c.name;
        EXPECT_NEAR(c.muscles.z, m.z, 1e-5f) << c.name;
    }
    // A half turn divides by 1e-6 instead of 0.
    const float4 half = AxesRotationToMuscles(Axes(0, -kMax, kMax), Float4(1, 0, 0, 0));
    EXPECT_TRUE(std::isfinite(half.x));
    // 2 · atan(1e6) is almost π, so the muscle is about 3.1416 / 1.2 = 2.618. Muscles beyond the
    // limits are not clamped to 1.
    EXPECT_NEAR(2.0f * std::atan(1e6f) / kMax, half.x, 1e-4f);
    // Angles past a half turn wrap: 3π/2 is -π/2.
    const float4 wrapped = AxesMusclesToRotation(Axes(0, -1.0f, 1.0f), Float4(4.712389f, 0, 0, 0));
    // With limits of 1 the muscle is the angle itself. The expected quaternion is built from half
    // of -π/2, which is -0.785.
    EXPECT_LT(QuatAngle(Float4(std::sin(-0.7853982f), 0, 0, std::cos(-0.7853982f)), wrapped), 1e-4f);
    // Euler axes take the muscles as radians.
    const float4 euler = AxesMusclesToRotation(Axes(3, -1.0f, 1.0f), Float4(0.2f, -0.4f, 0.6f, 0));
    const float4 m = AxesRotationToMuscles(Axes(3, -1.0f, 1.0f), euler);
    EXPECT_NEAR(0.2f, m.x, 1e-4f);
    EXPECT_NEAR(-0.4f, m.y, 1e-4f);
    EXPECT_NEAR(0.6f, m.z, 1e-4f);
}

TEST_F(HumanoidTest, MusclesToRotationsAndBackOnEveryBone)
{
    const skeleton::Skeleton& sk = *human->m_Skeleton;
    // The fixed seed makes each run test the same muscles.
    Rand r(7);
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
    {
        const int32_t n = Node(bone);
        if (n == -1)
            continue;
        const BoneAxes& axes = NodeBoneAxes(*human, n);
        for (int trial = 0; trial < 20; ++trial)
        {
            float4 m = Float4(RangedRandom(r, -1.0f, 1.0f), RangedRandom(r, -1.0f, 1.0f), RangedRandom(r, -1.0f, 1.0f),
                0);
            // An axis without range carries no muscle.
            m.x = axes.m_LimitMax.x == 0.0f ? 0.0f : m.x;
            // A zero limit reads back as muscle 0, so a random value on such an axis could not
            // survive the trip.
            m.y = axes.m_LimitMax.y == 0.0f ? 0.0f : m.y;
            m.z = axes.m_LimitMax.z == 0.0f ? 0.0f : m.z;
            // Writes the rotation of node n in Local, and the next call reads the same node back.
            MusclesToNodeRotation(sk, Local(), m, n);
            const float4 back = NodeRotationToMuscles(sk, Local(), n);
            EXPECT_NEAR(m.x, back.x, 1e-4f) << bone;
            EXPECT_NEAR(m.y, back.y, 1e-4f) << bone;
            EXPECT_NEAR(m.z, back.z, 1e-4f) << bone;
        }
    }
    // The root node has no axes: the tangent packing goes there and back.
    Local().m_NodeX[0].q = Normalize(Float4(0.1f, -0.2f, 0.3f, 0.9f));
    const float4 q = Local().m_NodeX[0].q;
    MusclesToNodeRotation(sk, Local(), NodeRotationToMuscles(sk, Local(), 0), 0);
    // Compared as an angle because q and -q are the same rotation but differ in every component.
    EXPECT_LT(QuatAngle(q, Local().m_NodeX[0].q), 1e-5f);
}

TEST_F(HumanoidTest, HumanPoseMusclesSurviveTheTripThroughTheSkeleton)
{
    Rand r(3);
    for (float& d : pose.m_DoFArray)
        d = RangedRandom(r, -0.8f, 0.8f);
    pose.m_RootX.t = Float3(0.2f, 1.0f, -0.5f);
    Apply();
    const skeleton::Skeleton& sk = *human->m_Skeleton;
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
    {
        const int32_t n = Node(bone);
        if (n == -1)
            continue;
        const float4 m = NodeRotationToMuscles(sk, Local(), n);
        // HumanBoneMuscle counts a bone's axes in the opposite order to the muscle vector: axis 0
        // is z and axis 2 is x, the twist.
        const float got[3] = {m.z, m.y, m.x};
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            // -1 means the bone has no muscle on this axis, so there is nothing to compare.
            const int32_t muscle = HumanBoneMuscle(bone, axis);
            if (muscle != -1)
            {
                // The expected value comes from work, the pose as applied, not from the random
                // input in pose.
                EXPECT_NEAR(work.m_DoFArray[muscle], got[axis], 1e-4f) << bone << " " << axis;
            }
        }
    }
    // Node 0 carries the body; the centre of mass lands on it, in human-scale units.
    EXPECT_NEAR(0.2f * human->m_HumanScale, Local().m_NodeX[0].t.x, 1e-5f);
    const float3 com = HumanCenterOfMass(*human, Global());
    EXPECT_LT(Distance(com, Local().m_NodeX[0].t), 1e-4f);
}

TEST_F(HumanoidTest, ZeroMusclesGiveTheReferenceTranslationsAndFoldedBonesMoveTheirValues)
{
    Apply();
    const SkeletonPose& reference = *human->m_SkeletonPose;
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
    {
        const int32_t n = Node(bone);
        if (n == -1)
            continue;
        EXPECT_LT(Distance(reference.m_NodeX[size_t(n)].t, Local().m_NodeX[size_t(n)].t), 1e-6f) << bone;
        const BoneAxes& axes = NodeBoneAxes(*human, n);
        // At zero muscles the rotation between the two axis frames is identity, which leaves the
        // pre-rotation times the inverse post-rotation.
        EXPECT_LT(QuatAngle(Normalize(QuatProduct(axes.m_PreRotation, Conjugate(axes.m_PostRotation))),
                      Local().m_NodeX[size_t(n)].q),
            1e-5f)
            << bone;
    }
    // No chest, upper chest or neck here: half the upper chest's bend reaches the spine, the neck's the head.
    HumanPoseDefault(pose);
    pose.m_DoFArray[6] = 0.4f;
    pose.m_DoFArray[3] = 0.1f;
    pose.m_DoFArray[9] = 0.3f;
    pose.m_DoFArray[37] = 1.0f;
    // Values of absent bones are added to what the receiving bone already has. Muscle 0 gets all
    // of muscle 3 and half of muscle 6: 0.1 + 0.4 / 2 = 0.3. Muscle 9 passes its 0.3 whole to
    // muscle 12, and the 1.0 in muscle 37 arrives in muscle 39 as 0.15.
    FoldMissingBoneMuscles(*human, pose);
    EXPECT_FLOAT_EQ(0.1f + 0.2f, pose.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(0.3f, pose.m_DoFArray[12]);
    EXPECT_FLOAT_EQ(0.15f, pose.m_DoFArray[39]);
    // The sources are cleared, so a value is moved and not applied twice.
    EXPECT_EQ(0.0f, pose.m_DoFArray[6] + pose.m_DoFArray[3] + pose.m_DoFArray[9] + pose.m_DoFArray[37]);
}

TEST_F(HumanoidTest, TranslationOffsetsMoveAlongTheParentFrame)
{
    // Both fields are changed on the built avatar before Apply reads them. With a scale of 1.5,
    // the offset of 0.1 becomes the 0.15 expected below.
    human->m_HasTranslationDoF = true;
    human->m_HumanScale = 1.5f;
    pose.m_TDoFArray[0] = Float3(0.1f, 0, 0);
    Apply();
    const int32_t spine = Node(kSpine), hips = Node(kHips);
    const float3 offset = Rotate(NodeBoneAxes(*human, hips).m_PostRotation, Float3(0.15f, 0, 0));
    // In the hips' frame the spine moved by the offset along the hips' post-rotation x axis.
    const float3 expected = human->m_SkeletonPose->m_NodeX[size_t(spine)].t + offset;
    EXPECT_LT(Distance(expected, Local().m_NodeX[size_t(spine)].t), 1e-5f);
}

TEST_F(HumanoidTest, TwistSharesKeepTheNextBoneInPlace)
{
    const skeleton::Skeleton& sk = *human->m_Skeleton;
    pose.m_DoFArray[41] = 0.8f;  // left arm twist
    pose.m_DoFArray[42] = -0.5f;
    Apply();
    const int32_t upper = Node(kLeftUpperArm), lower = Node(kLeftLowerArm);
    // Taken before any twist is shared out, as the values each case is measured against.
    const float4 before = NodeRotationToMuscles(sk, Local(), upper);
    const float4 lowerGlobal = skeleton::NodeGlobalRotation(sk, Local(), lower);
    struct Case
    {
        // Part of the twist that stays on the upper arm. A share of 1 keeps it all, 0 removes it,
        // and 0.25 leaves 0.2 of a twist of 0.8.
        float share;
    } cases[] = {{1.0f}, {0.0f}, {0.25f}};
    for (const Case& c : cases)
    {
        skeleton::CopySkeletonPose(Local(), Scratch());
        // Borrows the Global slot, but the pose in it is relative to the parent, as in Local.
        // Local itself stays untouched, so every case starts from the same arm.
        SkeletonPose& twisted = *poses[1];
        skeleton::CopySkeletonPose(Local(), twisted);
        SkeletonPose* scratch = skeleton::CreateSkeletonPose(sk, heap);
        DistributeSegmentTwist(*human, twisted, *scratch, kLeftUpperArm, kLeftLowerArm, c.share);
        const float4 after = NodeRotationToMuscles(sk, twisted, upper);
        EXPECT_NEAR(before.x * c.share, after.x, 2e-3f) << c.share;
        // The lower arm takes up what the upper arm gives away, so its global rotation must not
        // change.
        EXPECT_LT(QuatAngle(lowerGlobal, skeleton::NodeGlobalRotation(sk, twisted, lower)), 1e-4f) << c.share;
        // The bone's direction stays.
        const float4 frameBefore = NodeAxesRotation(*human, upper, skeleton::NodeGlobalRotation(sk, Local(), upper));
        const float4 frameAfter = NodeAxesRotation(*human, upper, skeleton::NodeGlobalRotation(sk, twisted, upper));
        // The x axis of the muscle frame is the twist axis. Moving twist away turns the frame
        // about x, so x itself has to stay where it was.
        EXPECT_LT(Distance(Rotate(frameBefore, Float3(1, 0, 0)), Rotate(frameAfter, Float3(1, 0, 0))), 1e-4f);
        // TearDown expects an empty heap, so the extra pose is released in each round.
        skeleton::DestroySkeletonPose(scratch, heap);
    }
}

TEST_F(HumanoidTest, LookAtTurnsTheHeadOntoTheTarget)
{
    // SetUp has already built an avatar without the upper body. It is released here, and the
    // framework's own TearDown later releases the one built below.
    TearDown();
    heap.live.clear();
    Build(true);
    Apply();
    const float3 target = Float3(0.8f, 1.9f, 1.5f);
    pose.m_LookAtPosition = target;
    struct Case
    {
        // z turns the head, and with z at 0 the pose stays as it was. The eyes have their own
        // weight in w, which is 0 in every case here.
        float4 weights;
        float maxAngle;  // between the eyes' look and the target, radians
    } cases[] = {{Float4(0, 0, 1, 0), 0.02f}, {Float4(0, 1, 1, 0), 0.02f}, {Float4(0, 0, 0, 0), 1.0f}};
    // Angle between the head's look direction and the line to the target, measured from the point
    // midway between the eyes. That point comes from the eyes' reference translations, carried
    // into global space by the head's scale, rotation and position.
    const auto lookError = [&](const SkeletonPose& global) {
        const xform& headX = global.m_NodeX[size_t(Node(kHead))];
        const float4 frame = NodeAxesRotation(*human, Node(kHead), headX.q);
        const SkeletonPose& reference = *human->m_SkeletonPose;
        const float3 eyes =
            (reference.m_NodeX[size_t(Node(kLeftEye))].t + reference.m_NodeX[size_t(Node(kRightEye))].t) * 0.5f;
        const float3 head = headX.t + Rotate(headX.q, Mul(eyes, headX.s));
        // The head looks along -y of its muscle frame.
        const float3 look = -Rotate(frame, Float3(0, 1, 0));
        const float3 to = target - head;
        // Rounding can push the cosine just above 1, where acos would give NaN. Only the target
        // vector needs dividing by its length, since look is already a unit vector.
        return std::acos(std::fmin(1.0f, Dot(look, to) / Length(to)));
    };
    const float before = lookError(Global());
    // Makes sure the head starts well off the target, so that a small error later is the solver's
    // work.
    EXPECT_GT(before, 0.4f);
    for (const Case& c : cases)
    {
        // The solver edits Local in place. Without this reset, a case would start from the head
        // turned by the case before it.
        Apply();
        pose.m_LookAtWeight = c.weights;
        SolveHumanLookAt(*human, pose, Local(), Global());
        skeleton::SkeletonPoseComputeGlobal(*human->m_Skeleton, Local(), Global());
        const float error = lookError(Global());
        if (c.weights.z == 0.0f)
        {
            EXPECT_FLOAT_EQ(before, error);
        }
        else
        {
            EXPECT_LT(error, c.maxAngle);
        }
    }
}

TEST_F(HumanoidTest, GoalsReachTheirTargets)
{
    const skeleton::Skeleton& sk = *human->m_Skeleton;
    struct Case
    {
        int32_t goal;
        float3 offset;  // from the limb's end in the rest pose
        float weight;
    } cases[] = {
        {0, Float3(0.0f, 0.25f, 0.2f), 1.0f},
        {1, Float3(0.1f, 0.3f, -0.15f), 1.0f},
        {2, Float3(0.12f, -0.05f, 0.08f), 1.0f},
        {3, Float3(-0.1f, 0.08f, -0.05f), 1.0f},
    };
    for (const Case& c : cases)
    {
        // Apply copies the default pose into work and rebuilds both skeleton poses, which clears
        // the goal and the bent limb of the previous case. The goal is therefore set in work after
        // Apply.
        HumanPoseDefault(pose);
        Apply();
        const int32_t end = Node(GetGoalBones(c.goal).end);
        // Copied by value, since the solver and the recompute change the pose.
        const float3 start = Global().m_NodeX[size_t(end)].t;
        HumanGoal& goal = work.m_GoalArray[c.goal];
        goal.m_X.t = start + c.offset;
        goal.m_X.q = Normalize(Float4(0.2f, 0.1f, -0.3f, 0.9f));
        goal.m_WeightT = c.weight;
        goal.m_WeightR = 1.0f;
        SolveHumanGoals(*human, work, Local(), Global(), Scratch());
        // The solver's result is read from Local, so the global poses are recomputed before the
        // limb's end is measured.
        skeleton::SkeletonPoseComputeGlobal(sk, Local(), Global());
        EXPECT_LT(Distance(goal.m_X.t, Global().m_NodeX[size_t(end)].t), 2e-3f) << c.goal;
        // A goal's rotation is meant for the muscle frame of the end bone, not for the raw
        // rotation of its node.
        const float4 frame = NodeAxesRotation(*human, end, Global().m_NodeX[size_t(end)].q);
        EXPECT_LT(QuatAngle(goal.m_X.q, frame), 2e-3f) << c.goal;
    }
}

TEST_F(HumanoidTest, LimbStretchFollowsTheReach)
{
    const skeleton::Skeleton& sk = *human->m_Skeleton;
    Apply();
    const int32_t top = Node(kLeftUpperLeg), mid = Node(kLeftLowerLeg), end = Node(kLeftFoot);
    const float3 a = Global().m_NodeX[size_t(top)].t;
    // Length of the straight leg: thigh plus shin.
    const float length = Distance(a, Global().m_NodeX[size_t(mid)].t) +
        Distance(Global().m_NodeX[size_t(mid)].t, Global().m_NodeX[size_t(end)].t);
    struct Case
    {
        float reach;
        // Expected growth of the knee's local translation. At 0.85 of the leg's length nothing
        // stretches, and at 1.5 the limit of 0.1 caps it at 1.1. Exactly at full length it is
        // already 1.025, so stretching sets in before the target is out of reach.
        float factor;
    } cases[] = {{1.0f, 1.025f}, {0.85f, 1.0f}, {1.5f, 1.1f}};
    for (const Case& c : cases)
    {
        // Restores the bone lengths that the previous case stretched.
        Apply();
        const float3 midT = Local().m_NodeX[size_t(mid)].t;
        // The target lies straight below the hip, at the given fraction of the leg's length.
        StretchLimb(sk, top, mid, end, a + Float3(0, -length * c.reach, 0), 0.1f, Local(), Global());
        EXPECT_NEAR(midT.y * c.factor, Local().m_NodeX[size_t(mid)].t.y, 1e-5f) << c.reach;
    }
}

TEST_F(HumanoidTest, HintSwingsTheJointAndIgnoresAStraightLimb)
{
    const skeleton::Skeleton& sk = *human->m_Skeleton;
    // A bent knee lies off the line from hip to foot, which gives the hint a direction to swing it
    // in.
    pose.m_DoFArray[24] = -0.6f;  // bend the left knee
    Apply();
    const int32_t top = Node(kLeftUpperLeg), mid = Node(kLeftLowerLeg), end = Node(kLeftFoot);
    // Hip and foot are copied before the hint is applied, so the checks below use the original
    // line between them.
    const float3 a = Global().m_NodeX[size_t(top)].t;
    const float3 c = Global().m_NodeX[size_t(end)].t;
    const float3 hint = Global().m_NodeX[size_t(mid)].t + Float3(1.0f, 0, 0);
    ApplyLimbHint(sk, top, mid, end, hint, Local(), Global(), 1.0f, 0.05f);
    skeleton::SkeletonPoseComputeGlobal(sk, Local(), Global());
    const float3 axis = (c - a) * (1.0f / Length(c - a));
    const float3 w = Global().m_NodeX[size_t(mid)].t - a;
    // Removing the part along the hip-foot line leaves only the direction in which the knee sticks
    // out. The same is done for the hint.
    const float3 joint = w - axis * Dot(w, axis);
    const float3 h = (hint - a) - axis * Dot(hint - a, axis);
    // A cosine above 0.999 allows about 2.6 degrees between knee and hint.
    EXPECT_GT(Dot(joint, h) / (Length(joint) * Length(h)), 0.999f);
    // The leg swings about the line from hip to foot, so the foot must stay in place.
    EXPECT_LT(Distance(c, Global().m_NodeX[size_t(end)].t), 1e-4f);

    // The reference leg is nearly straight: the hint leaves it.
    skeleton::CopySkeletonPose(*human->m_SkeletonPose, Local());
    skeleton::SkeletonPoseComputeGlobal(sk, Local(), Global());
    const float4 q = Local().m_NodeX[size_t(top)].q;
    ApplyLimbHint(sk, top, mid, end, Global().m_NodeX[size_t(mid)].t + Float3(1.0f, 0, 0), Local(), Global(), 1.0f,
        0.05f);
    // Exact equality, because the thigh must be left alone and not merely turned by very little.
    EXPECT_EQ(q.x, Local().m_NodeX[size_t(top)].q.x);
    EXPECT_EQ(q.w, Local().m_NodeX[size_t(top)].q.w);
}

TEST_F(HumanoidTest, EyesTurnOntoTheTarget)
{
    // The avatar from SetUp is replaced by one with the upper body, since both eye nodes are
    // indexed below without a check.
    TearDown();
    Build(true);
    Apply();
    const float3 target = Float3(-0.6f, 1.4f, 1.2f);
    pose.m_LookAtPosition = target;
    // Only the eye weight is set, which is why the head must come out unchanged at the end.
    pose.m_LookAtWeight = Float4(0, 0, 0, 1);
    const float4 headBefore = Local().m_NodeX[size_t(Node(kHead))].q;
    SolveHumanLookAt(*human, pose, Local(), Global());
    skeleton::SkeletonPoseComputeGlobal(*human->m_Skeleton, Local(), Global());
    for (int32_t eye : {int32_t(kLeftEye), int32_t(kRightEye)})
    {
        const xform& e = Global().m_NodeX[size_t(Node(eye))];
        // The look axis of the eyes is -x: they look along +x of their muscle frame.
        const float3 look = Rotate(NodeAxesRotation(*human, Node(eye), e.q), Float3(1, 0, 0));
        const float3 to = target - e.t;
        // A cosine above 0.9999 allows about 0.8 degrees.
        EXPECT_GT(Dot(look, to) / Length(to), 0.9999f) << eye;
    }
    EXPECT_EQ(headBefore.w, Local().m_NodeX[size_t(Node(kHead))].q.w);
}

TEST_F(HumanoidTest, ASecondPoseGivesTheGoalsAndTheMuscles)
{
    HumanPose second;
    HumanPoseDefault(second);
    second.m_GoalArray[2].m_X.t = Float3(0.5f, 1.0f, 0.25f);
    second.m_DoFArray[21] = 0.3f;
    // Should be ignored: with a second pose given, its goals and muscles win, while the root still
    // comes from the first pose.
    pose.m_GoalArray[2].m_X.t = Float3(9, 9, 9);
    pose.m_RootX.t = Float3(0, 1, 0);
    const xform x = xform{Float3(1, 0, 0), QuatIdentity(), Float3(1, 1, 1)};
    ApplyHumanPoseToSkeleton(*human, pose, &second, x, work, Local(), Global());
    const float s = human->m_HumanScale;
    // Positions are multiplied by the human scale and then moved by x. The goal (0.5, 1, 0.25)
    // becomes (1 + 0.5s, s, 0.25s), and the root (0, 1, 0) becomes (1, s, 0).
    EXPECT_LT(Distance(Float3(1.0f + 0.5f * s, s, 0.25f * s), work.m_GoalArray[2].m_X.t), 1e-5f);
    EXPECT_LT(Distance(Float3(1.0f, s, 0), work.m_RootX.t), 1e-5f);
    EXPECT_EQ(0.3f, work.m_DoFArray[21]);
    // Reads the muscle back from the skeleton, which shows that the second pose reached the nodes
    // and not only work.
    const float4 m = NodeRotationToMuscles(*human->m_Skeleton, Local(), Node(kLeftUpperLeg));
    EXPECT_NEAR(0.3f, m.z, 1e-4f);
}

TEST_F(HumanoidTest, HintsSitAtTheElbowsAndInFrontOfTheKnees)
{
    skeleton::CopySkeletonPose(*human->m_SkeletonPose, Local());
    skeleton::SkeletonPoseComputeGlobal(*human->m_Skeleton, Local(), Global());
    const float h = human->m_HumanScale;
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        const float3 middle = Global().m_NodeX[size_t(Node(GetGoalBones(goal).middle))].t;
        // Goals 0 and 1 are the legs, whose hints sit a quarter of the human scale in front of the
        // knee along +z. The arm hints are the elbows themselves.
        const float3 expected = goal < 2 ? middle + Float3(0, 0, 0.25f * h) : middle;
        EXPECT_LT(Distance(expected, HumanGoalHintPosition(*human, Global(), goal)), 1e-5f) << goal;
    }
}

TEST(HumanTables, MassesAndBoneTables)
{
    float masses[kHumanBoneCount] = {};
    AccumulateHumanBoneMass(0, masses);
    EXPECT_FLOAT_EQ(82.5f, masses[0]);
    EXPECT_FLOAT_EQ(26.0f, masses[9]);
    EXPECT_EQ(18, HumanBoneParent(25));
    EXPECT_EQ(25, HumanBoneParent(26));
    EXPECT_EQ(19, HumanBoneParent(40));
    EXPECT_TRUE(IsRequiredHumanBone(11));
    EXPECT_FALSE(IsRequiredHumanBone(10));
    // -1 marks a bone without a translation offset.
    EXPECT_EQ(-1, TranslationDoFBone(21));
}

TEST_F(HumanoidTest, BodyHelpersMassesRotationAndMuscleWriteBack)
{
    // Serves only for the mass tables and is separate from the fixture's avatar.
    HumanConstant fresh;
    InitHumanConstant(fresh);
    float sum = 0.0f;
    for (float m : fresh.m_BoneMass)
        sum += m;
    // The masses in a HumanConstant are fractions of the whole body, so they sum to 1.
    EXPECT_NEAR(1.0f, sum, 1e-6f);
    EXPECT_EQ(0.0f, fresh.m_BoneMass[kLeftEye] + fresh.m_BoneMass[kRightEye] + fresh.m_BoneMass[kJaw]);

    // Neck, both shoulders and the upper chest absent: all their mass ends on the chest.
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
        fresh.m_BoneNodeIndex[b] = b;
    // For the folding, -1 marks a bone as absent. The loop above first gave every bone a valid
    // index.
    for (int32_t b : {kNeck, kLeftShoulder, kRightShoulder, kUpperChest})
        fresh.m_BoneNodeIndex[b] = -1;
    // Summed before folding, which changes the very entries added here.
    const float chest = fresh.m_BoneMass[kChest] + fresh.m_BoneMass[kUpperChest] + fresh.m_BoneMass[kNeck] +
        fresh.m_BoneMass[kLeftShoulder] + fresh.m_BoneMass[kRightShoulder];
    FoldMissingBoneMasses(fresh);
    EXPECT_FLOAT_EQ(chest, fresh.m_BoneMass[kChest]);
    EXPECT_EQ(0.0f,
        fresh.m_BoneMass[kNeck] + fresh.m_BoneMass[kLeftShoulder] + fresh.m_BoneMass[kRightShoulder] +
            fresh.m_BoneMass[kUpperChest]);

    // A T-pose facing +z with its left side at -x, turned about y by each angle.
    human->m_ReferenceRootX = IdentityXform();
    for (float degrees : {0.0f, 90.0f, -135.0f})
    {
        // Half the angle in radians: 90 degrees gives 0.785.
        const float half = degrees * 0.5f * 0.0174532924f;
        const float4 turn = Float4(0, std::sin(half), 0, std::cos(half));
        // Writes straight into Global, as only the positions of the hip and shoulder joints matter
        // for this check. Local is left out of step, so Global must not be recomputed here.
        const auto place = [&](int32_t bone, float x, float y) {
            Global().m_NodeX[size_t(Node(bone))].t = Rotate(turn, Float3(x, y, 0));
        };
        place(kLeftUpperLeg, -0.1f, 1.0f);
        place(kRightUpperLeg, 0.1f, 1.0f);
        place(kLeftUpperArm, -0.2f, 1.5f);
        place(kRightUpperArm, 0.2f, 1.5f);
        EXPECT_LT(QuatAngle(turn, HumanBodyRotation(*human, Global())), 1e-5f) << degrees;
    }

    // The left lower arm's mass sits between the upper arm and the hand; the right one's between the
    // lower arm and the hand.
    const auto at = [&](int32_t bone, const float3& p) { Global().m_NodeX[size_t(Node(bone))].t = p; };
    at(kLeftUpperArm, Float3(-1, 0, 0));
    at(kLeftLowerArm, Float3(-2, 0, 0));
    at(kLeftHand, Float3(-5, 0, 0));
    at(kRightLowerArm, Float3(2, 0, 0));
    at(kRightHand, Float3(5, 0, 0));
    // Halfway between upper arm and hand is (-1 - 5) / 2 = -3, while using the lower arm would
    // give -3.5. The right side does use it: (2 + 5) / 2 = 3.5.
    EXPECT_LT(Distance(Float3(-3, 0, 0), HumanBoneMassPosition(*human, Global(), kLeftLowerArm)), 1e-6f);
    EXPECT_LT(Distance(Float3(3.5f, 0, 0), HumanBoneMassPosition(*human, Global(), kRightLowerArm)), 1e-6f);

    // Muscles rotate the bones below the hips, never the hips' node.
    for (float& d : pose.m_DoFArray)
        d = 0.5f;
    skeleton::CopySkeletonPose(*human->m_SkeletonPose, Local());
    // A copy, since ApplyBoneMuscles works on Local in place.
    const xform hips = Local().m_NodeX[size_t(Node(kHips))];
    ApplyBoneMuscles(*human, pose, Local());
    const xform after = Local().m_NodeX[size_t(Node(kHips))];
    // Same component order as the array below, so the k printed on failure names the component: 0
    // to 2 translation, 3 to 6 rotation, 7 to 9 scale.
    const float before[] = {hips.t.x, hips.t.y, hips.t.z, hips.q.x, hips.q.y, hips.q.z, hips.q.w, hips.s.x, hips.s.y,
        hips.s.z};
    const float now[] = {after.t.x, after.t.y, after.t.z, after.q.x, after.q.y, after.q.z, after.q.w, after.s.x,
        after.s.y, after.s.z};
    for (size_t k = 0; k < 10; ++k)
        EXPECT_EQ(before[k], now[k]) << k;
    // Without this, a call that did nothing would also pass the check on the hips.
    EXPECT_GT(QuatAngle(human->m_SkeletonPose->m_NodeX[size_t(Node(kLeftUpperLeg))].q,
                  Local().m_NodeX[size_t(Node(kLeftUpperLeg))].q),
        0.01f);
}

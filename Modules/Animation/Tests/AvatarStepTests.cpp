// The avatar step: feet pivot, accumulated avatar transform, foot stabilisation, the IK step and the
// human skeleton written to the avatar's pose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Modules/Animation/Tests/KinetraTestSupport.h"
#include "Modules/Animation/kinetra/AvatarStep.h"
#include "Modules/Animation/kinetra/BlobWrite.h"
#include "Modules/Animation/kinetra/HumanPose.h"
#include "Modules/Animation/kinetra/XformMath.h"
#include "Tools/HumanoidBuilder/HumanoidBuilder.h"

using namespace kinetra;
using namespace kinetra::animation;
using namespace kinetra::math;
using kinetra_test::RecordingAllocator;

namespace
{
    float Distance(const float3& a, const float3& b)
    {
        // The difference is taken in three floats, so a fourth slot held by float3 plays no part
        // in the comparison as long as Length ignores it.
        return Length(a - b);
    }

    // Rotation and scale stay at identity, so a test that uses this helper changes the translation
    // alone.
    xform At(float x, float y, float z)
    {
        xform t = IdentityXform();
        t.t = Float3(x, y, z);
        return t;
    }

    // Each test fills input, memory, motion or the poses by hand and calls one step function
    // directly, so it checks that step without running the ones before it. gtest builds a new
    // fixture per test, so changes to the avatar or to memory do not carry over.
    class AvatarStepTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            avatar = humanoid_builder::BuildHumanoidAvatar({}, heap);
            input = CreateAvatarStepInput(heap);
            memory = CreateAvatarMemory(heap);
            humanWorkspace = CreateAvatarHumanWorkspace(*avatar, heap);
            workspace = CreateAvatarEvaluationWorkspace(*avatar, false, heap);
            CreateAvatarEvaluationValues(*workspace, nullptr, heap);
            // An alias into the workspace, not an allocation of its own: TearDown does not free
            // it, and it must not be used once the workspace is destroyed.
            motion = workspace->m_MotionOutput;
        }
        void TearDown() override
        {
            // The workspaces were sized from the avatar, so they go first and the avatar constant
            // goes last.
            DestroyAvatarEvaluationWorkspace(workspace, heap);
            DestroyAvatarHumanWorkspace(humanWorkspace, heap);
            // Memory and input are given back with a plain Deallocate, unlike the workspaces,
            // which have their own destroy functions.
            heap.Deallocate(memory);
            heap.Deallocate(input);
            DestroyAvatarConstant(avatar, heap);
            // Covers what a test body allocated from heap too, so a test that creates its own
            // poses must destroy them before it returns.
            EXPECT_TRUE(heap.live.empty());
        }
        // Gives a mutable reference, so a test can override constants such as m_HumanScale on its
        // own copy of the avatar.
        HumanConstant& Human() { return *avatar->m_AvatarHuman; }

        RecordingAllocator heap;
        AvatarConstant* avatar = nullptr;
        AvatarStepInput* input = nullptr;
        AvatarMemory* memory = nullptr;
        AvatarHumanWorkspace* humanWorkspace = nullptr;
        AvatarEvaluationWorkspace* workspace = nullptr;
        MotionOutput* motion = nullptr;
    };
}

TEST_F(AvatarStepTest, PivotWeightFollowsTheMovingFoot)
{
    // The expected weight is the left foot's share of the total travel: 0.3 / (0.3 + 0.1) = 0.75.
    // The xz weight then blends from the neutral 0.5 towards that share, so at 0.5 the result is
    // 0.5 + (0.75 - 0.5) * 0.5 = 0.625. With no travel there is no share to take and the result is
    // 0.5; with a zero time step the stored 0.3 stays.
    struct Case
    {
        const char* name;
        bool firstUpdate;
        float deltaTime;
        float leftMove, rightMove;
        float xzWeight;
        float weight;
    } cases[] = {
        {"first step, left foot moves", true, 0.1f, 0.3f, 0.1f, 1.0f, 0.75f},
        {"half xz weight", true, 0.1f, 0.3f, 0.1f, 0.5f, 0.625f},
        {"both feet still", true, 0.1f, 0.0f, 0.0f, 1.0f, 0.5f},
        {"no time step keeps the weight", true, 0.0f, 0.3f, 0.0f, 1.0f, 0.3f},
    };
    for (const Case& c : cases)
    {
        *memory = AvatarMemory();
        memory->m_FirstEval = c.firstUpdate ? 1 : 0;
        // Differs from every other expected weight in the table, so a result of 0.3 can only mean
        // that the stored value was kept.
        memory->m_PivotWeight = 0.3f;
        *motion = MotionOutput();
        motion->deltaTime = c.deltaTime;
        motion->rootPositionXZWeight = c.xzWeight;
        motion->leftFootX = At(-0.1f, 0, 0);
        motion->rightFootX = At(0.1f, 0, 0.4f);
        motion->leftFootDeltaX = At(c.leftMove, 0, 0);
        // The right foot travels along z and the left along x, so the share has to come from the
        // lengths of the two moves and not from one component.
        motion->rightFootDeltaX = At(0, 0, c.rightMove);
        UpdateAvatarPivot(*avatar, *input, *memory, *humanWorkspace, *workspace);
        EXPECT_FLOAT_EQ(c.weight, memory->m_PivotWeight) << c.name;
        // Weight 0 puts the pivot on the left foot and 1 on the right. For 0.75 the pivot is x =
        // -0.1 + 0.2 * 0.75 = 0.05 and z = 0.4 * 0.75 = 0.3.
        const float3 pivot = motion->leftFootX.t + (motion->rightFootX.t - motion->leftFootX.t) * c.weight;
        EXPECT_LT(Distance(pivot, memory->m_Pivot), 1e-6f) << c.name;
        // In these first updates, finding the pivot must not move the root.
        EXPECT_LT(Distance(Float3(0, 0, 0), motion->deltaPosition), 1e-6f) << c.name;
    }
}

TEST_F(AvatarStepTest, PivotCorrectionPullsTheRootTowardsThePlantedFoot)
{
    // Marks the memory as already evaluated, so the stored pivot and weight count as the previous
    // step's result.
    memory->m_FirstEval = 0;
    // The correction uses this stored weight and not the one found in the same call. Weight 0
    // selects the left foot; a weight of 0.5 would select the midpoint (0, 0, 0) and add an x
    // error of -0.1 to the result.
    memory->m_PivotWeight = 0.0f;
    memory->m_Pivot = Float3(-0.1f, 0, 0.05f);
    motion->deltaTime = 0.1f;
    motion->rootPositionXZWeight = 1.0f;
    motion->leftFootX = At(-0.1f, 0, 0);
    motion->rightFootX = At(0.1f, 0, 0);
    input->m_PivotCorrectionWeight = 0.5f;
    UpdateAvatarPivot(*avatar, *input, *memory, *humanWorkspace, *workspace);
    // Previous left foot (-0.1, 0, 0); pivot error (0, 0, 0.05) at half weight.
    EXPECT_LT(Distance(Float3(0, 0, 0.025f), motion->deltaPosition), 1e-6f);
    // deltaPosition is in units of the human scale, while m_AvatarX is in avatar space, so the
    // same correction shows up there multiplied by h.
    const float h = Human().m_HumanScale;
    EXPECT_LT(Distance(Float3(0, 0, 0.025f * h), humanWorkspace->m_AvatarX.t), 1e-6f);
}

TEST_F(AvatarStepTest, AccumulateAvatarXComposesTheScaledDelta)
{
    // The rotation is 45 degrees about y (sine and cosine of 22.5 degrees). With a rotation and a
    // scale of 2 in place, a delta added without either of them would miss the expected position.
    memory->m_AvatarX = xform{Float3(1, 0, 0), Normalize(Float4(0, 0.3826834f, 0, 0.9238795f)), Float3(2, 2, 2)};
    const xform start = memory->m_AvatarX;
    // Nothing has been written to the motion yet, so this call must leave the position where it
    // was. The second call can therefore still be measured from start.
    AccumulateAvatarX(*avatar, *input, *workspace, *memory, *humanWorkspace);
    EXPECT_LT(Distance(start.t, memory->m_AvatarX.t), 1e-6f);
    Human().m_HumanScale = 2.0f;
    motion->deltaPosition = Float3(1, 0, 0);
    AccumulateAvatarX(*avatar, *input, *workspace, *memory, *humanWorkspace);
    // The delta of 1 is multiplied by the human scale 2 and the avatar scale 2, which gives 4
    // along x. It is then turned by the start rotation before it is added.
    const float3 expected = start.t + Rotate(start.q, Float3(4, 0, 0));
    EXPECT_LT(Distance(expected, memory->m_AvatarX.t), 1e-5f);
}

TEST_F(AvatarStepTest, StabilizedFeetMoveNoFasterThanAllowed)
{
    // With a time step of 0.1 the foot may move clipSpeed * 0.1: at 0.5 a goal 0.2 away is
    // followed for 0.05 only, and at 1 a goal 0.05 away is reached. Two ranges differ: a speed of
    // 0.05 counts as standing still, and 1.5 is doubled to 3, which allows 0.3.
    struct Case
    {
        const char* name;
        uint8_t stabilize;
        float clipSpeed;
        float avatarMove;
        float goalMove;
        float expectedMove;
    } cases[] = {
        {"stabilisation off leaves the stored foot", 0, 0.0f, 0.0f, 0.05f, 0.0f},
        {"slow goal is followed", 1, 1.0f, 0.0f, 0.05f, 0.05f},
        {"allowed speed under 0.1 holds the foot", 1, 0.05f, 0.0f, 0.05f, 0.0f},
        {"fast goal is limited to the allowed speed", 1, 0.5f, 0.0f, 0.2f, 0.05f},
        {"allowed speed above 1 doubles", 1, 1.5f, 0.0f, 1.0f, 0.3f},
    };
    for (const Case& c : cases)
    {
        *memory = AvatarMemory();
        memory->m_FirstEval = 0;
        // The stored foot starts where the goal would be without its z offset, so goalMove is the
        // whole distance the foot is asked to cover.
        memory->m_LeftFootX = At(-0.1f, 0, 0);
        memory->m_LeftFootX.s = Float3(3, 3, 3);
        humanWorkspace->m_AvatarX = At(c.avatarMove, 0, 0);
        input->m_DeltaTime = 0.1f;
        input->m_Flags[kStepFlagStabilizeFeet] = c.stabilize;
        motion->leftFootSpeed = c.clipSpeed;
        HumanPose& pose = *workspace->m_HumanPose[2];
        // StabilizeFoot writes into the goals, so the pose is reset for each case to keep one
        // case's result out of the next.
        human::HumanPoseDefault(pose);
        // Goal 0 belongs to the left foot and goal 1 to the right.
        pose.m_GoalArray[0].m_X = At(-0.1f, 0, c.goalMove);
        StabilizeFoot(kStabilizeLeftFoot, *avatar, *input, *memory, *humanWorkspace, *workspace);
        // The goal gets full weight in every case, the one with stabilisation off included.
        EXPECT_EQ(1.0f, pose.m_GoalArray[0].m_WeightT) << c.name;
        EXPECT_EQ(1.0f, pose.m_GoalArray[0].m_WeightR) << c.name;
        // The stored foot's scale multiplies the step in its frame; it is 3 here, so compare in its units.
        const float moved = (memory->m_LeftFootX.t.z) / 3.0f;
        // A followed step of 0.05 is stored as 0.15 because of the scale 3, hence the division.
        // With stabilisation off no step is made and the raw z must still be 0.
        EXPECT_NEAR(c.expectedMove, c.stabilize ? moved : memory->m_LeftFootX.t.z, 1e-5f) << c.name;
        EXPECT_EQ(3.0f, memory->m_LeftFootX.s.x) << c.name;
    }
}

TEST_F(AvatarStepTest, StabilizedFeetTurnNoFasterThanAllowed)
{
    // The turn allowed in one step is the clip's angular speed times 0.1: 1.0 allows 0.1 and the
    // goal of 0.05 is reached, while 0.5 cuts a goal of 0.2 to 0.05. At a speed of 0.1 the foot is
    // held at 0 instead of turning by 0.01.
    struct Case
    {
        float clipAngularSpeed;
        float goalAngle;  // about y, radians
        float expectedAngle;
    } cases[] = {{1.0f, 0.05f, 0.05f}, {0.1f, 0.05f, 0.0f}, {0.5f, 0.2f, 0.05f}};
    for (const Case& c : cases)
    {
        *memory = AvatarMemory();
        memory->m_FirstEval = 0;
        input->m_DeltaTime = 0.1f;
        input->m_Flags[kStepFlagStabilizeFeet] = 1;
        motion->rightFootAngularSpeed = c.clipAngularSpeed;
        HumanPose& pose = *workspace->m_HumanPose[2];
        human::HumanPoseDefault(pose);
        pose.m_GoalArray[1].m_X.q = Float4(0, std::sin(c.goalAngle * 0.5f), 0, std::cos(c.goalAngle * 0.5f));
        StabilizeFoot(kStabilizeRightFoot, *avatar, *input, *memory, *humanWorkspace, *workspace);
        const float4& q = memory->m_RightFootX.q;
        // Recovers the angle from a rotation about y, the inverse of the half-angle sine and
        // cosine used to build the goal. It is measured from the rotation a new AvatarMemory
        // starts with.
        EXPECT_NEAR(c.expectedAngle, 2.0f * std::atan2(q.y, q.w), 1e-4f) << c.goalAngle;
        // The limited rotation is written back to the goal as well, so the IK step aims at the
        // same foot that memory holds.
        EXPECT_NEAR(q.w, pose.m_GoalArray[1].m_X.q.w, 1e-7f);
    }
}

TEST_F(AvatarStepTest, FootGoalsShiftSideways)
{
    Human().m_FootSideShift = 0.1f;
    Human().m_HumanScale = 2.0f;
    HumanPose& pose = *workspace->m_HumanPose[2];
    human::HumanPoseDefault(pose);
    memory->m_AvatarX.s = Float3(1.5f, 1.5f, 1.5f);
    StabilizeFoot(kStabilizeLeftFoot, *avatar, *input, *memory, *humanWorkspace, *workspace);
    StabilizeFoot(kStabilizeRightFoot, *avatar, *input, *memory, *humanWorkspace, *workspace);
    // The shift is 0.1 * human scale 2 * avatar scale 1.5 = 0.3, towards -z for the left foot and
    // +z for the right. This test sets no stabilisation flag, so the shift must not depend on it.
    EXPECT_LT(Distance(Float3(0, 0, -0.3f), pose.m_GoalArray[0].m_X.t), 1e-6f);
    EXPECT_LT(Distance(Float3(0, 0, 0.3f), pose.m_GoalArray[1].m_X.t), 1e-6f);
}

TEST_F(AvatarStepTest, HumanPoseStepAndIKWriteTheAvatarPose)
{
    for (HumanPose* p : workspace->m_HumanPose)
        human::HumanPoseDefault(*p);
    memory->m_AvatarX = At(0.5f, 0, 2.0f);
    // A marker value in the second pose, so that its arrival in the first pose can be seen below.
    workspace->m_HumanPose[1]->m_DoFArray[21] = 0.4f;
    ApplyHumanPoseStep(*avatar, *input, *workspace, *memory, *humanWorkspace, true);
    // In place: the second pose replaced the first.
    EXPECT_EQ(0.4f, workspace->m_HumanPose[0]->m_DoFArray[21]);

    // No weights and no hints: the skeleton poses stay, the foot goals are exported.
    HumanPose& work = *workspace->m_HumanPose[2];
    work.m_GoalArray[0].m_X = At(1, 2, 3);
    const skeleton::SkeletonPose& global = *humanWorkspace->m_SkeletonPose[1];
    // A copy and not a reference, because global is the pose the IK step would change in place.
    const xform hipsBefore = global.m_NodeX[1];
    SolveHumanIKStep(*avatar, *workspace, *memory, *humanWorkspace, false);
    // Compared exactly: with no weights the pose has to be left untouched, not solved again to
    // nearly the same place.
    EXPECT_EQ(hipsBefore.t.y, global.m_NodeX[1].t.y);
    EXPECT_LT(Distance(Float3(1, 2, 3), memory->m_LeftFootX.t), 1e-6f);

    // The avatar's hips land where the human pose put them.
    skeleton::SkeletonPose& human = *humanWorkspace->m_SkeletonPose[0];
    // The reference pose is separate from the workspace and is computed before the conversion
    // below, so it cannot be affected by what is being tested.
    skeleton::SkeletonPose* humanGlobal = skeleton::CreateSkeletonPose(*Human().m_Skeleton, heap);
    skeleton::SkeletonPoseComputeGlobal(*Human().m_Skeleton, human, *humanGlobal);
    HumanSkeletonToAvatarPose(*avatar, *workspace, *memory, *humanWorkspace);
    skeleton::SkeletonPose* avatarGlobal = skeleton::CreateSkeletonPose(*avatar->m_AvatarSkeleton, heap);
    skeleton::SkeletonPoseComputeGlobal(*avatar->m_AvatarSkeleton, *workspace->m_SkeletonPose, *avatarGlobal);
    const int32_t hips = Human().m_BoneNodeIndex[human::kHips];
    // Two lookups lead to the bone: from the human bone to its node in the human skeleton, then
    // from that node to the avatar skeleton's node.
    const int32_t avatarHips = avatar->m_HumanNodeToAvatarNode[size_t(hips)];
    EXPECT_LT(Distance(humanGlobal->m_NodeX[size_t(hips)].t, avatarGlobal->m_NodeX[size_t(avatarHips)].t), 1e-5f);
    // The 2 is the z of m_AvatarX set at the start; the tolerance leaves room for the hips' own
    // offset from the avatar's origin.
    EXPECT_NEAR(2.0f, avatarGlobal->m_NodeX[size_t(avatarHips)].t.z, 0.05f);
    skeleton::DestroySkeletonPose(humanGlobal, heap);
    skeleton::DestroySkeletonPose(avatarGlobal, heap);
}

TEST_F(AvatarStepTest, PackedMemoryCopyKeepsEveryMember)
{
    memory->m_AvatarX = At(1, 2, 3);
    memory->m_RightFootX.q = Float4(0, 1, 0, 0);
    memory->m_Pivot = Float3(4, 5, 6);
    // Set only to show that it is lost: the copy must read 0 here and not 9.
    memory->m_Pivot.w = 9.0f;
    memory->m_PivotWeight = 0.25f;
    memory->m_FirstEval = 0;
    BlobPacker packer;
    packer.WriteRoot(*memory);
    // The memcpy below reads sizeof(AvatarMemory) bytes from this buffer, so a member added to the
    // struct has to be matched by a new size here.
    ASSERT_EQ(176u, packer.GetBytes().size());
    AvatarMemory copy;
    std::memcpy(static_cast<void*>(&copy), packer.GetBytes().data(), sizeof(copy));
    EXPECT_EQ(3.0f, copy.m_AvatarX.t.z);
    EXPECT_EQ(1.0f, copy.m_RightFootX.q.y);
    EXPECT_EQ(6.0f, copy.m_Pivot.z);
    // The pivot's unused slot is not packed.
    EXPECT_EQ(0.0f, copy.m_Pivot.w);
    EXPECT_EQ(0.25f, copy.m_PivotWeight);
    EXPECT_EQ(0, copy.m_FirstEval);
}

// root ─ a ─ b, b the root-motion node: b's values become its transform under a parent moved by the root.
TEST(AvatarRootMotionChain, ValuesOfTheRootMotionNodeFollowTheRoot)
{
    RecordingAllocator heap;
    // Parents are i - 1, so node 0 gets -1 and is the root. The lambda runs twice because the
    // constant takes one skeleton for the avatar and another for the root motion.
    const auto chainSkeleton = [&heap] {
        skeleton::Skeleton* s = skeleton::CreateSkeleton(3, 0, heap);
        for (uint32_t i = 0; i < 3; ++i)
        {
            s->m_NodeArray[i] = skeleton::SkeletonNode{int32_t(i) - 1, -1};
            s->m_NodeIDArray[i] = 10 + i;
        }
        return s;
    };
    skeleton::Skeleton* avatarSkeleton = chainSkeleton();
    skeleton::SkeletonPose* avatarPose = skeleton::CreateSkeletonPose(*avatarSkeleton, heap);
    skeleton::SkeletonPose* defaultPose = skeleton::CreateSkeletonPose(*avatarSkeleton, heap);
    defaultPose->m_NodeX[1].t = Float3(0, 1, 0);
    avatarPose->m_NodeX[2].s = Float3(2, 2, 2);
    // The constant takes over both skeletons and both poses: the single DestroyAvatarConstant at
    // the end has to leave the heap empty.
    AvatarConstant* constant = CreateAvatarConstant(avatarSkeleton, avatarPose, defaultPose, nullptr, chainSkeleton(),
        2, IdentityXform(), heap);
    skeleton::SkeletonPose* chainPose = skeleton::CreateSkeletonPose(*constant->m_RootMotionSkeleton, heap);
    skeleton::SkeletonPose* globalPose = skeleton::CreateSkeletonPose(*constant->m_RootMotionSkeleton, heap);

    // The value arrays only point at these locals, so the results are read straight from positions
    // and rotations after the call.
    float3 positions[2] = {Float3(0, 1, 0), Float3(0, 0, 2)};
    float4 rotations[1] = {Float4(0, 0, 0, 1)};
    ValueArray values;
    values.m_PositionValues.count = 2;
    values.m_PositionValues.data.Set(positions);
    values.m_QuaternionValues.count = 1;
    values.m_QuaternionValues.data.Set(rotations);
    // Node a has a position value, node b a position and a rotation; b's scale comes from the avatar pose.
    const clip::TransformValueIndices indices[3] = {{-1, -1, -1}, {0, -1, -1}, {1, 0, -1}};
    // Without the root's move, b stands at (0, 1, 0) + (0, 0, 2) = (0, 1, 2). With it, node a
    // stands at (1, 1, 0), and the difference (-1, 0, 2) is what b's position value becomes. Node
    // a's own value stays as it was.
    RootMotionChainToValues(*constant, indices, At(1, 0, 0), values, *chainPose, *globalPose);
    EXPECT_LT(Distance(Float3(0, 1, 0), positions[0]), 1e-6f);
    EXPECT_LT(Distance(Float3(-1, 0, 2), positions[1]), 1e-6f);
    EXPECT_EQ(1.0f, rotations[0].w);
    // The root's move is used for the calculation only and is not left behind in the chain's local
    // pose.
    EXPECT_EQ(0.0f, chainPose->m_NodeX[0].t.x);

    skeleton::DestroySkeletonPose(chainPose, heap);
    skeleton::DestroySkeletonPose(globalPose, heap);
    DestroyAvatarConstant(constant, heap);
    EXPECT_TRUE(heap.live.empty());
}

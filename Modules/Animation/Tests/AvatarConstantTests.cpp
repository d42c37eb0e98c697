// The avatar constant's node maps, the avatar workspaces and the per-node evaluation outputs:
// what each creates for generic and human rigs, how outputs copy and reset, and that every
// block is released.
#include <gtest/gtest.h>

#include "Modules/Animation/Tests/KinetraTestSupport.h"
#include "Modules/Animation/kinetra/AvatarConstant.h"
#include "Modules/Animation/kinetra/HumanPose.h"

using namespace kinetra;
using namespace kinetra::animation;
using kinetra_test::RecordingAllocator;

namespace
{
    // Wraps the given skeleton in a human constant with a pose sized for it. All blocks come from
    // the caller's allocator, so a recording heap sees them. The constant built over this human
    // takes it over: the human test frees neither the human nor its skeleton itself, yet expects
    // an empty heap after DestroyAvatarConstant.
    HumanConstant* HumanOver(Skeleton* humanSkeleton, RuntimeBaseAllocator& allocator)
    {
        // Placement new on a block from the allocator: a plain new would bypass the heap's record
        // and escape the check for blocks left live.
        HumanConstant* human = new (allocator.Allocate(sizeof(HumanConstant), 16)) HumanConstant();
        human->m_Skeleton = humanSkeleton;
        human->m_SkeletonPose = skeleton::CreateSkeletonPose(*humanSkeleton, allocator);
        return human;
    }

    // Builds a value layout with a single entry for each of the five value types, with IDs 10 to
    // 14. The third field is 0 throughout because each type has its own array and the entry is the
    // first in it; arrays made from this layout therefore hold one float, one int and so on. The
    // caller must destroy it.
    ValueArrayConstant* OneOfEachKind(RuntimeBaseAllocator& allocator)
    {
        const uint32_t types[] = {kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType};
        ValueArrayConstant* constant = CreateValueArrayConstant(kLastType, 5, allocator);
        for (uint32_t i = 0; i < 5; ++i)
            constant->m_ValueArray[i] = ValueConstant{10 + i, types[i], 0};
        return constant;
    }

    // Compares with exact float equality, without a tolerance. That suits transforms that were set
    // to identity and never computed; a result of arithmetic could differ in its last bits and
    // fail here.
    bool SameXform(const xform& a, const xform& b)
    {
        return a.t.x == b.t.x && a.t.y == b.t.y && a.t.z == b.t.z && a.q.x == b.q.x && a.q.y == b.q.y &&
            a.q.z == b.q.z && a.q.w == b.q.w && a.s.x == b.s.x && a.s.y == b.s.y && a.s.z == b.s.z;
    }
}

TEST(AvatarConstant, MinimalGenericConstantHasNoMapsAndItsWorkspacesHoldOnlyWhatTheRigNeeds)
{
    RecordingAllocator heap;
    // The smallest input the constructor function accepts here: no skeletons, poses or human, and
    // -1 for no root-motion node.
    AvatarConstant* minimal = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(),
        heap);
    EXPECT_EQ(minimal->m_AvatarNodeIDs.count, 0u);
    EXPECT_EQ(minimal->m_HumanNodeToAvatarNode.count, 0u);
    EXPECT_EQ(minimal->m_AvatarNodeToHumanNode.count, 0u);
    EXPECT_EQ(minimal->m_RootMotionNodeToAvatarNode.count, 0u);
    EXPECT_EQ(minimal->m_RootMotionNodeIndex, -1);
    EXPECT_TRUE(SameXform(minimal->m_RootMotionNodeX, IdentityXform()));
    EXPECT_FALSE(minimal->IsHuman());
    // Checks that the constant is itself a recorded block before its record is read for the
    // alignment.
    EXPECT_EQ(heap.live.count(minimal), 1u);
    EXPECT_EQ(heap.live[minimal].alignment, 16u);

    // The workspace itself is created even without a human; its pose slots stay null, and
    // destroying it must cope with that.
    AvatarHumanWorkspace* humanWorkspace = CreateAvatarHumanWorkspace(*minimal, heap);
    for (SkeletonPose* pose : humanWorkspace->m_SkeletonPose)
        EXPECT_EQ(pose, nullptr);
    DestroyAvatarHumanWorkspace(humanWorkspace, heap);
    DestroyAvatarConstant(minimal, heap);

    // A generic rig with a skeleton and a root-motion chain.
    Skeleton* avatarSkeleton = kinetra_test::ChainSkeleton({0, 11, 22, 33}, heap);
    // The IDs 0 and 22 sit at indices 0 and 2 of the avatar chain {0, 11, 22, 33}, so the map
    // expected below is {0, 2}.
    Skeleton* rootChain = kinetra_test::ChainSkeleton({0, 22}, heap);
    // The constant takes over both skeletons and the pose. Nothing below frees them separately,
    // and the final check still expects no live block.
    AvatarConstant* generic = CreateAvatarConstant(avatarSkeleton, skeleton::CreateSkeletonPose(*avatarSkeleton, heap),
        nullptr, nullptr, rootChain, 2, IdentityXform(), heap);
    ASSERT_EQ(generic->m_RootMotionNodeToAvatarNode.count, 2u);
    EXPECT_EQ(generic->m_RootMotionNodeToAvatarNode[0], 0);
    EXPECT_EQ(generic->m_RootMotionNodeToAvatarNode[1], 2);

    // Asking for the human part alone on a rig without a human yields a workspace with no poses at
    // all.
    AvatarEvaluationWorkspace* humanOnly = CreateAvatarEvaluationWorkspace(*generic, true, heap);
    EXPECT_EQ(humanOnly->m_SkeletonPose, nullptr);
    EXPECT_EQ(humanOnly->m_SkeletonMatrixPose, nullptr);
    for (HumanPose* pose : humanOnly->m_HumanPose)
        EXPECT_EQ(pose, nullptr);
    // Without the human-only flag the generic rig gets a local pose and a matrix pose, with one
    // entry for each of the four avatar nodes, but still no human poses.
    AvatarEvaluationWorkspace* full = CreateAvatarEvaluationWorkspace(*generic, false, heap);
    ASSERT_NE(full->m_SkeletonPose, nullptr);
    EXPECT_EQ(full->m_SkeletonPose->m_NodeX.count, 4u);
    ASSERT_NE(full->m_SkeletonMatrixPose, nullptr);
    EXPECT_EQ(full->m_HumanPose[0], nullptr);

    ValueArrayConstant* values = OneOfEachKind(heap);
    // Values, mask and motion output are added to an existing workspace in a second step, since
    // their sizes come from the value layout and not from the rig.
    CreateAvatarEvaluationValues(*full, values, heap);
    ASSERT_NE(full->m_MotionOutput, nullptr);
    // Any multiple of 16 will do, so a stricter alignment also passes.
    EXPECT_EQ(heap.live[full->m_MotionOutput].alignment % 16, 0u);
    EXPECT_EQ(full->m_Values->m_FloatValues.count, 1u);
    EXPECT_EQ(full->m_ValuesMask->m_IntValues.count, 1u);
    // Frees the three outputs and also nulls their pointers, so the workspace, which is destroyed
    // later, keeps no pointer to a freed block.
    DestroyAvatarEvaluationValues(*full, heap);
    EXPECT_EQ(full->m_MotionOutput, nullptr);
    EXPECT_EQ(full->m_Values, nullptr);
    EXPECT_EQ(full->m_ValuesMask, nullptr);

    DestroyAvatarEvaluationWorkspace(humanOnly, heap);
    DestroyAvatarEvaluationWorkspace(full, heap);
    DestroyAvatarConstant(generic, heap);
    // The layout was only lent to the workspace, so the test releases it itself.
    DestroyValueArrayConstant(values, heap);
    // Both destroy functions must accept null and leave the heap as it is.
    DestroyAvatarConstant(nullptr, heap);
    DestroyAvatarEvaluationWorkspace(nullptr, heap);
    EXPECT_TRUE(heap.live.empty());
}

TEST(AvatarConstant, HumanRigMapsItsBonesBothWaysAndItsWorkspacesHoldHumanPoses)
{
    RecordingAllocator heap;
    Skeleton* avatarSkeleton = kinetra_test::ChainSkeleton({0, 11, 22, 33, 44}, heap);
    // Human IDs 11 and 33 are found at avatar indices 1 and 3, while 99 has no avatar node. The
    // forward map is therefore {1, 3, -1}, and the inverse has -1 for the three avatar nodes that
    // no human bone uses.
    HumanConstant* human = HumanOver(kinetra_test::ChainSkeleton({11, 33, 99}, heap), heap);
    // The root chain {0} would match avatar node 0, so the empty root-motion map checked below
    // results from the human being present and not from a missing chain or ID.
    AvatarConstant* constant = CreateAvatarConstant(avatarSkeleton, skeleton::CreateSkeletonPose(*avatarSkeleton, heap),
        skeleton::CreateSkeletonPose(*avatarSkeleton, heap), human, kinetra_test::ChainSkeleton({0}, heap), 0,
        IdentityXform(), heap);
    EXPECT_TRUE(constant->IsHuman());
    ASSERT_EQ(constant->m_HumanNodeToAvatarNode.count, 3u);
    EXPECT_EQ(constant->m_HumanNodeToAvatarNode[0], 1);
    EXPECT_EQ(constant->m_HumanNodeToAvatarNode[1], 3);
    EXPECT_EQ(constant->m_HumanNodeToAvatarNode[2], -1);
    ASSERT_EQ(constant->m_AvatarNodeToHumanNode.count, 5u);
    const int32_t inverse[] = {-1, 0, -1, 1, -1};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(constant->m_AvatarNodeToHumanNode[i], inverse[i]) << i;
    // With a human the root-motion chain is not mapped.
    EXPECT_EQ(constant->m_RootMotionNodeToAvatarNode.count, 0u);

    AvatarHumanWorkspace* humanWorkspace = CreateAvatarHumanWorkspace(*constant, heap);
    // These poses follow the human skeleton with its 3 nodes, not the avatar's 5.
    for (SkeletonPose* pose : humanWorkspace->m_SkeletonPose)
    {
        ASSERT_NE(pose, nullptr);
        EXPECT_EQ(pose->m_NodeX.count, 3u);
    }
    EXPECT_TRUE(SameXform(humanWorkspace->m_AvatarX, IdentityXform()));

    // Unlike on the generic rig, the human-only workspace has a skeleton pose here, but it still
    // omits the matrix pose.
    AvatarEvaluationWorkspace* humanOnly = CreateAvatarEvaluationWorkspace(*constant, true, heap);
    ASSERT_NE(humanOnly->m_SkeletonPose, nullptr);
    EXPECT_EQ(humanOnly->m_SkeletonMatrixPose, nullptr);
    for (HumanPose* pose : humanOnly->m_HumanPose)
    {
        ASSERT_NE(pose, nullptr);
        // Pins the block size of a human pose: adding, removing or widening a field can change it
        // and must then be matched here.
        EXPECT_EQ(heap.live[pose].size, 1312u);
        EXPECT_EQ(heap.live[pose].alignment, 16u);
        EXPECT_TRUE(SameXform(pose->m_RootX, IdentityXform()));
    }

    DestroyAvatarEvaluationWorkspace(humanOnly, heap);
    DestroyAvatarHumanWorkspace(humanWorkspace, heap);
    DestroyAvatarConstant(constant, heap);
    EXPECT_TRUE(heap.live.empty());
}

TEST(AvatarConstant, FreshMemoryAndStepInputHoldTheirStartValues)
{
    RecordingAllocator heap;
    AvatarMemory* memory = CreateAvatarMemory(heap);
    // The size is fixed by this check, so a change to the layout of the memory shows up here.
    EXPECT_EQ(heap.live[memory].size, 176u);
    EXPECT_TRUE(SameXform(memory->m_AvatarX, IdentityXform()));
    EXPECT_TRUE(SameXform(memory->m_LeftFootX, IdentityXform()));
    EXPECT_TRUE(SameXform(memory->m_RightFootX, IdentityXform()));
    EXPECT_EQ(memory->m_Pivot.x, 0.0f);
    EXPECT_EQ(memory->m_Pivot.w, 0.0f);
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    EXPECT_EQ(memory->m_FirstEval, 1);
    EXPECT_EQ(memory->m_Reserved, 0);

    // The flag survives an update of zero length, and -0.0f counts as zero because it compares
    // equal to 0. A negative step such as -0.016f is a real update and clears it, so the test is
    // for non-zero, not for positive.
    ClearFirstUpdateFlag(*memory, 0.0f);
    EXPECT_EQ(memory->m_FirstEval, 1);
    ClearFirstUpdateFlag(*memory, -0.0f);
    EXPECT_EQ(memory->m_FirstEval, 1);
    ClearFirstUpdateFlag(*memory, -0.016f);
    EXPECT_EQ(memory->m_FirstEval, 0);

    AvatarStepInput* input = CreateAvatarStepInput(heap);
    EXPECT_EQ(input->m_DeltaTime, 0.0f);
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_EQ(input->m_TargetTime, 1.0f);
    EXPECT_EQ(input->m_PivotCorrectionWeight, 1.0f);
    // Or-ing the four flags gives 0 only if none of them has a bit set.
    EXPECT_EQ(input->m_Flags[0] | input->m_Flags[1] | input->m_Flags[2] | input->m_Flags[3], 0);
    // Neither object owns further blocks, so handing back its single block is enough to empty the
    // heap.
    heap.Deallocate(memory);
    heap.Deallocate(input);
    EXPECT_TRUE(heap.live.empty());
}

TEST(AvatarConstant, NodeOutputsCopyAndResetWhatTheirFlagsCreated)
{
    RecordingAllocator heap;
    ValueArrayConstant* values = OneOfEachKind(heap);
    const controller::HumanPoseMask full = human::FullHumanPoseMask();

    // Without human: no poses; copies carry values, mask and motion.
    NodeEvaluationOutput* a = CreateNodeEvaluationOutput(values, false, 0, heap);
    NodeEvaluationOutput* b = CreateNodeEvaluationOutput(values, false, 0, heap);
    EXPECT_EQ(a->m_HumanPose, nullptr);
    EXPECT_EQ(a->m_ReferenceHumanPose, nullptr);
    EXPECT_FALSE(a->m_MotionSet);
    EXPECT_EQ(a->m_Motion->deltaRotation.w, 1.0f);
    // The source gets values that differ from a fresh output's, so the checks on the target can't
    // pass without a copy.
    a->m_Values->m_FloatValues[0] = 2.5f;
    a->m_Values->m_IntValues[0] = 7;
    a->m_ValuesMask->m_FloatValues[0] = true;
    a->m_Motion->deltaPosition = Float3(1, 2, 3);
    // The human argument is false, matching outputs whose pose pointers are null; the full mask
    // has no pose to act on.
    CopyNodeEvaluationOutput(*a, *b, false, full);
    EXPECT_EQ(b->m_Values->m_FloatValues[0], 2.5f);
    EXPECT_EQ(b->m_Values->m_IntValues[0], 7);
    EXPECT_TRUE(b->m_ValuesMask->m_FloatValues[0]);
    EXPECT_EQ(b->m_Motion->deltaPosition.y, 2.0f);

    // Set by hand so that the reset has a flag to clear; the motion to clear came with the copy.
    b->m_MotionSet = true;
    // Resetting means identity, not all zeros: the position returns to 0 but the rotation's w
    // returns to 1.
    ResetNodeMotion(*b);
    EXPECT_FALSE(b->m_MotionSet);
    EXPECT_EQ(b->m_Motion->deltaPosition.y, 0.0f);
    EXPECT_EQ(b->m_Motion->deltaRotation.w, 1.0f);
    b->m_HumanSetCount = 3;
    // This output has no human poses, so the reset must skip them and still clear the count.
    ResetNodeHuman(*b);
    EXPECT_EQ(b->m_HumanSetCount, 0);

    // With human: the reference pose unless bit 0 of noReference is set.
    NodeEvaluationOutput* h = CreateNodeEvaluationOutput(values, true, 0, heap);
    NodeEvaluationOutput* g = CreateNodeEvaluationOutput(values, true, 0, heap);
    // The value 1 sets bit 0, which leaves out the reference pose but keeps the main one.
    NodeEvaluationOutput* single = CreateNodeEvaluationOutput(values, true, 1, heap);
    ASSERT_NE(h->m_HumanPose, nullptr);
    ASSERT_NE(h->m_ReferenceHumanPose, nullptr);
    ASSERT_NE(single->m_HumanPose, nullptr);
    EXPECT_EQ(single->m_ReferenceHumanPose, nullptr);
    // The two poses are marked in different slots, 4 and 5, so a copy that mixed them up would
    // fail.
    h->m_HumanPose->m_DoFArray[4] = 0.25f;
    h->m_ReferenceHumanPose->m_DoFArray[5] = -0.5f;
    CopyNodeEvaluationOutput(*h, *g, true, full);
    EXPECT_EQ(g->m_HumanPose->m_DoFArray[4], 0.25f);
    EXPECT_EQ(g->m_ReferenceHumanPose->m_DoFArray[5], -0.5f);
    g->m_HumanSetCount = 2;
    // With poses present the reset clears both of them as well as the count.
    ResetNodeHuman(*g);
    EXPECT_EQ(g->m_HumanPose->m_DoFArray[4], 0.0f);
    EXPECT_EQ(g->m_ReferenceHumanPose->m_DoFArray[5], 0.0f);
    EXPECT_EQ(g->m_HumanSetCount, 0);

    // One destroy function handles all three shapes: no poses, both poses, and a main pose without
    // a reference. The shared value layout is not freed by it and goes last.
    for (NodeEvaluationOutput* output : {a, b, h, g, single})
        DestroyNodeEvaluationOutput(output, heap);
    DestroyNodeEvaluationOutput(nullptr, heap);
    DestroyValueArrayConstant(values, heap);
    EXPECT_TRUE(heap.live.empty());
}

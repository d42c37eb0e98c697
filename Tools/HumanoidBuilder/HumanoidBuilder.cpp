/*
 * Turns a table of global bone positions into a humanoid avatar constant and drives animator
 * records over it with a synthetic pose. The rows left after filtering fix the numbering
 * everywhere: row i becomes node i + 1 of both the human and the avatar skeleton, with the root at
 * node 0. The engine's code derives the human data from the global pose, and the avatar's poses
 * are copied from that result. An instance is created for one constant, stepped any number of
 * times and destroyed with the allocator that made it; its frame counter is what moves the pose
 * from step to step.
 */
#include "Tools/HumanoidBuilder/HumanoidBuilder.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Modules/Animation/kinetra/AvatarStep.h"
#include "Modules/Animation/kinetra/HumanPose.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Runtime/Utilities/CRC32.h"

namespace humanoid_builder
{
    using namespace kinetra;
    using namespace kinetra::human;
    using skeleton::Skeleton;
    using skeleton::SkeletonPose;

    namespace
    {
        // One bone of the source table. Rows marked upperBody are dropped unless the option asks
        // for them.
        struct BoneRow
        {
            int32_t bone;
            int32_t parentBone;  // -1: the root node
            float x, y, z;       // global position
            bool upperBody;
        };

        // Parents precede their children; the arms and head hang from the highest spine bone present.
        constexpr int32_t kTop = -2;
        // Row order decides node order, so a bone must stay below its parent here. Fifteen rows
        // remain without the upper body and twenty with it. Knees lie 0.01 forward and elbows 0.01
        // back, so no limb is exactly straight.
        constexpr BoneRow kRows[] = {
            {kHips, -1, 0, 1, 0, false},
            {kLeftUpperLeg, kHips, -0.1f, 1, 0, false},
            {kLeftLowerLeg, kLeftUpperLeg, -0.1f, 0.55f, 0.01f, false},
            {kLeftFoot, kLeftLowerLeg, -0.1f, 0.1f, 0, false},
            {kRightUpperLeg, kHips, 0.1f, 1, 0, false},
            {kRightLowerLeg, kRightUpperLeg, 0.1f, 0.55f, 0.01f, false},
            {kRightFoot, kRightLowerLeg, 0.1f, 0.1f, 0, false},
            {kSpine, kHips, 0, 1.1f, 0, false},
            {kChest, kSpine, 0, 1.25f, 0, true},
            {kUpperChest, kChest, 0, 1.35f, 0, true},
            {kNeck, kTop, 0, 1.5f, 0, true},
            {kHead, kTop, 0, 1.6f, 0, false},
            {kLeftEye, kHead, -0.03f, 1.65f, 0.08f, true},
            {kRightEye, kHead, 0.03f, 1.65f, 0.08f, true},
            {kLeftUpperArm, kTop, -0.2f, 1.45f, 0, false},
            {kLeftLowerArm, kLeftUpperArm, -0.48f, 1.45f, -0.01f, false},
            {kLeftHand, kLeftLowerArm, -0.74f, 1.45f, 0, false},
            {kRightUpperArm, kTop, 0.2f, 1.45f, 0, false},
            {kRightLowerArm, kRightUpperArm, 0.48f, 1.45f, -0.01f, false},
            {kRightHand, kRightLowerArm, 0.74f, 1.45f, 0, false},
        };

        // Filters the table and replaces kTop by a real bone. Dropping rows leaves no orphan,
        // because the rows that stay name as parent the root, kTop or a bone that also stays.
        std::vector<BoneRow> Rows(const HumanoidOptions& options)
        {
            std::vector<BoneRow> rows;
            for (const BoneRow& row : kRows)
            {
                if (row.upperBody && !options.upperBody)
                    continue;
                BoneRow r = row;
                // With the upper body the head hangs from the neck, and the neck and upper arms
                // from the upper chest; without it the head and arms hang from the spine. A kTop
                // left in place would be used as index -2 into nodeOfBone.
                if (r.parentBone == kTop)
                    r.parentBone = r.bone == kHead && options.upperBody ? kNeck
                        : options.upperBody
                        ? kUpperChest
                        : kSpine;
                rows.push_back(r);
            }
            return rows;
        }

        // Hashes the characters without the terminating zero.
        uint32_t NameID(const char* name)
        {
            return ComputeCRC32(name, std::strlen(name));
        }

        // Builds one node per row below a root. nodeOfBone must already hold the node of every
        // parent in the rows. With axes set, each node but the root also gets a default BoneAxes
        // entry.
        Skeleton* MakeSkeleton(const std::vector<BoneRow>& rows, const int32_t* nodeOfBone, bool axes,
            RuntimeBaseAllocator& allocator)
        {
            const uint32_t count = uint32_t(rows.size()) + 1;
            Skeleton* skeleton = skeleton::CreateSkeleton(count, axes ? count - 1 : 0, allocator);
            skeleton->m_NodeArray[0] = skeleton::SkeletonNode();
            skeleton->m_NodeIDArray[0] = NameID("root");
            for (size_t i = 0; i < rows.size(); ++i)
            {
                skeleton::SkeletonNode& node = skeleton->m_NodeArray[i + 1];
                // Example: the left lower leg is row 2 and so node 3, and its parent, the left
                // upper leg, is node 2. A parent of -1 means the root, node 0.
                node.parentIndex = rows[i].parentBone == -1 ? 0 : nodeOfBone[rows[i].parentBone];
                // The root has no axes, so the axes index runs one behind the node index; -1 marks
                // a node without axes.
                node.axesIndex = axes ? int32_t(i) : -1;
                skeleton->m_NodeIDArray[i + 1] = NameID(HumanBoneName(rows[i].bone));
                if (axes)
                    skeleton->m_BoneAxesArray[i] = skeleton::BoneAxes();
            }
            return skeleton;
        }
    }

    // Gives 16 nodes without the upper body and 21 with it, root included.
    int32_t HumanoidNodeCount(const HumanoidOptions& options)
    {
        return int32_t(Rows(options).size()) + 1;
    }

    animation::AvatarConstant* BuildHumanoidAvatar(const HumanoidOptions& options, RuntimeBaseAllocator& allocator)
    {
        const std::vector<BoneRow> rows = Rows(options);
        // Indexed by bone, not by row. Bones without a row keep -1, and that value reaches the
        // human's bone map as the mark of a missing bone.
        int32_t nodeOfBone[kHumanBoneCount];
        for (int32_t& n : nodeOfBone)
            n = -1;
        for (size_t i = 0; i < rows.size(); ++i)
            nodeOfBone[rows[i].bone] = int32_t(i) + 1;

        Skeleton* humanSkeleton = MakeSkeleton(rows, nodeOfBone, true, allocator);
        SkeletonPose* global = skeleton::CreateSkeletonPose(*humanSkeleton, allocator);
        // The table holds global positions, so they go into a global pose, not one relative to
        // parents. Only the translation is set, and the root node is left as created.
        for (size_t i = 0; i < rows.size(); ++i)
            global->m_NodeX[i + 1].t = Float3(rows[i].x, rows[i].y, rows[i].z);
        HumanConstant* human = CreateHumanConstant(humanSkeleton,
            skeleton::CreateSkeletonPose(*humanSkeleton, allocator), allocator);
        // The map goes in before the next two calls: they receive just the human and the pose, so
        // this is where they can learn which bones exist.
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            human->m_BoneNodeIndex[bone] = nodeOfBone[bone];
        FoldMissingBoneMasses(*human);
        InitializeHumanFromPose(*human, *global);

        Skeleton* avatarSkeleton = MakeSkeleton(rows, nodeOfBone, false, allocator);
        SkeletonPose* avatarPose = skeleton::CreateSkeletonPose(*avatarSkeleton, allocator);
        SkeletonPose* defaultPose = skeleton::CreateSkeletonPose(*avatarSkeleton, allocator);
        // Has to follow InitializeHumanFromPose, so that the copies hold the finished pose. The
        // node-for-node copy works because both skeletons come from the same rows.
        skeleton::CopySkeletonPose(*human->m_SkeletonPose, *avatarPose);
        skeleton::CopySkeletonPose(*human->m_SkeletonPose, *defaultPose);
        // The global pose was only an input to the setup; the other skeletons and poses are handed
        // on to the avatar constant.
        skeleton::DestroySkeletonPose(global, allocator);
        return animation::CreateAvatarConstant(avatarSkeleton, avatarPose, defaultPose, human, nullptr, -1,
            IdentityXform(), allocator);
    }

    // The two workspaces are created from this constant, so the instance should be stepped with
    // the same one.
    HumanoidInstance CreateHumanoidInstance(const animation::AvatarConstant& constant, RuntimeBaseAllocator& allocator)
    {
        HumanoidInstance instance;
        instance.input = animation::CreateAvatarStepInput(allocator);
        instance.memory = animation::CreateAvatarMemory(allocator);
        instance.human = animation::CreateAvatarHumanWorkspace(constant, allocator);
        instance.workspace = animation::CreateAvatarEvaluationWorkspace(constant, false, allocator);
        // Fills in the workspace, which therefore has to exist first.
        animation::CreateAvatarEvaluationValues(*instance.workspace, nullptr, allocator);
        instance.input->m_DeltaTime = 1.0f / 60.0f;
        instance.input->m_Flags[animation::kStepFlagFootGoals] = 1;
        instance.input->m_Flags[animation::kStepFlagStabilizeFeet] = 1;
        return instance;
    }

    // Releases in the reverse order of creation. The workspaces have their own destroy functions,
    // while input and memory are single blocks given straight back to the allocator.
    void DestroyHumanoidInstance(HumanoidInstance& instance, RuntimeBaseAllocator& allocator)
    {
        animation::DestroyAvatarEvaluationWorkspace(instance.workspace, allocator);
        animation::DestroyAvatarHumanWorkspace(instance.human, allocator);
        allocator.Deallocate(instance.memory);
        allocator.Deallocate(instance.input);
        // Clears the freed pointers and sets the frame back to 0.
        instance = HumanoidInstance();
    }

    void StepHumanoid(const animation::AvatarConstant& constant, HumanoidInstance& instance, int32_t seed)
    {
        using namespace animation;
        AvatarEvaluationWorkspace& workspace = *instance.workspace;
        HumanPose& pose = *workspace.m_HumanPose[0];
        // Resets the whole pose first, so that nothing set in an earlier step lingers.
        HumanPoseDefault(pose);
        // The pose depends on frame plus seed alone: seed 5 starts with the pose that seed 0
        // reaches at frame 5. A sum of 20 gives phase 1.
        const float phase = float(instance.frame + seed) * 0.05f;
        // Swings each degree of freedom between -0.4 and 0.4, one radian ahead of the one before
        // it, so they do not move in unison.
        for (int32_t i = 0; i < kLastDoF; ++i)
            pose.m_DoFArray[i] = 0.4f * std::sin(phase + float(i));
        pose.m_LookAtPosition = Float3(std::sin(phase), 1.7f, 2.0f);
        pose.m_LookAtWeight = Float4(0.5f, 0.3f, 0.8f, 1.0f);
        CopyHumanPose(*workspace.m_HumanPose[1], pose, false);
        MotionOutput& motion = *workspace.m_MotionOutput;
        motion.deltaTime = instance.input->m_DeltaTime;
        // At 60 steps a second this is 1.2 units forward per second.
        motion.deltaPosition = Float3(0, 0, 0.02f);
        motion.rootPositionXZWeight = 1.0f;
        // The left foot moves between 0 and 0.04 per step, averaging the root's 0.02 over a full
        // cycle.
        motion.leftFootDeltaX.t = Float3(0, 0, 0.02f * (1.0f + std::sin(phase)));
        // The calls from here on pass their results along through the workspace and the memory, so
        // their order matters.
        UpdateAvatarPivot(constant, *instance.input, *instance.memory, *instance.human, workspace);
        AccumulateAvatarX(constant, *instance.input, workspace, *instance.memory, *instance.human);
        ApplyHumanPoseStep(constant, *instance.input, workspace, *instance.memory, *instance.human, false);
        // Set between the pose step and the solve, so that pose 2 carries this step's look-at when
        // the solve runs.
        workspace.m_HumanPose[2]->m_LookAtPosition = pose.m_LookAtPosition;
        workspace.m_HumanPose[2]->m_LookAtWeight = pose.m_LookAtWeight;
        SolveHumanIKStep(constant, workspace, *instance.memory, *instance.human, true);
        HumanSkeletonToAvatarPose(constant, workspace, *instance.memory, *instance.human);
        // Comes last, so that the calls above still see the flag during an instance's first step.
        ClearFirstUpdateFlag(*instance.memory, instance.input->m_DeltaTime);
        ++instance.frame;
    }
}

// The per-animator avatar structures: the rig constant, its persistent memory and step input, the
// scratch workspaces of one step, and the outputs each playable node hands to the next.
#pragma once

#include "Modules/Animation/kinetra/ClipMuscle.h"
#include "Modules/Animation/kinetra/HumanConstant.h"
#include "Modules/Animation/kinetra/MuscleClipMotion.h"
#include "Modules/Animation/kinetra/Skeleton.h"
#include "Modules/Animation/kinetra/ValueArray.h"

namespace kinetra
{
    namespace animation
    {
        using clip::MotionOutput;
        using human::HumanConstant;
        using human::HumanPose;
        using skeleton::Skeleton;
        using skeleton::SkeletonMatrixPose;
        using skeleton::SkeletonPose;

        // A rig in one record: skeletons, poses and the maps between their node numberings. The
        // step functions take it as const; what changes from step to step lives in AvatarMemory
        // and the workspaces.
        struct alignas(16) AvatarConstant
        {
            OffsetPtr<Skeleton> m_AvatarSkeleton;
            // HumanSkeletonToAvatarPose starts from this pose, so nodes without a human
            // counterpart keep it. It is also the fallback for root-motion chain nodes that have
            // no value index.
            OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
            // Supplies the nodes between root and end when RootMotionChainToValues rebuilds the
            // chain.
            OffsetPtr<SkeletonPose> m_AvatarDefaultPose;
            BlobArray<uint32_t> m_AvatarNodeIDs;
            OffsetPtr<HumanConstant> m_AvatarHuman;
            // Indexed by human node, giving an avatar node. A negative entry means the avatar has
            // no such node.
            BlobArray<int32_t> m_HumanNodeToAvatarNode;
            BlobArray<int32_t> m_AvatarNodeToHumanNode;
            // -1 means there is no root-motion node. RootMotionChainToValues asks for an index
            // above 0 before it recomputes the chain's parents.
            int32_t m_RootMotionNodeIndex = -1;
            xform m_RootMotionNodeX = IdentityXform();
            OffsetPtr<Skeleton> m_RootMotionSkeleton;
            OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
            // Indexed by root-motion chain node. CreateAvatarConstant fills it only for an avatar
            // without a human.
            BlobArray<int32_t> m_RootMotionNodeToAvatarNode;

            // A linked human is not enough: its skeleton must exist and have at least one node.
            // Code behind this test may therefore dereference that skeleton and read its node 0.
            bool IsHuman() const
            {
                const HumanConstant* human = m_AvatarHuman.Get();
                return human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_NodeCount > 0;
            }
        };
        static_assert(sizeof(AvatarConstant) == 176, "avatar constant layout");

        // State that must survive from one step to the next. Transfer lists the fields in
        // declaration order; a new field has to be added there too, or a recorded copy loses it.
        struct alignas(16) AvatarMemory
        {
            xform m_AvatarX = IdentityXform();
            // Foot goals as SolveHumanIKStep last left them, from which StabilizeFoot moves toward
            // the new goals.
            xform m_LeftFootX = IdentityXform();
            xform m_RightFootX = IdentityXform();
            float3 m_Pivot = Float3(0, 0, 0);
            // Place of the pivot between the feet: 0 is the left foot, 1 the right, 0.5 halfway.
            float m_PivotWeight = 0.5f;
            uint8_t m_FirstEval = 1;
            uint8_t m_Reserved = 0;

            // Packing order of a recorded copy.
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.Transfer(m_AvatarX, "m_AvatarX");
                transfer.Transfer(m_LeftFootX, "m_LeftFootX");
                transfer.Transfer(m_RightFootX, "m_RightFootX");
                transfer.Transfer(m_Pivot, "m_Pivot");
                transfer.Transfer(m_PivotWeight, "m_PivotWeight");
                transfer.Transfer(m_FirstEval, "m_FirstEval");
                transfer.Transfer(m_Reserved, "m_Reserved");
            }
        };
        static_assert(sizeof(AvatarMemory) == 176, "avatar memory layout");

        struct AvatarStepInput
        {
            float m_DeltaTime = 0.0f;
            int32_t m_TargetIndex = -1;
            float m_TargetTime = 1.0f;
            // Scales the horizontal pivot correction in UpdateAvatarPivot: 0 switches it off, 1
            // leaves only the motion's own weight.
            float m_PivotCorrectionWeight = 1.0f;
            // Indexed by the kStepFlag constants; nonzero means on.
            uint8_t m_Flags[4] = {};
            int32_t m_Reserved = 0;
        };
        static_assert(sizeof(AvatarStepInput) == 24, "avatar step input layout");

        struct alignas(16) AvatarHumanWorkspace
        {
            // All three are poses of the human skeleton. 0 holds the local pose; 1 holds the
            // global pose and later the copy that receives the limb twists; 2 is passed to the
            // solvers as a further pose.
            SkeletonPose* m_SkeletonPose[3] = {};
            // The avatar transform after this step's motion, set by UpdateAvatarPivot while
            // AvatarMemory still holds the one before it.
            xform m_AvatarX = IdentityXform();
            bool m_RecomputeHints = false;
            bool m_EnableIK = false;
        };
        static_assert(sizeof(AvatarHumanWorkspace) == 96, "avatar human workspace layout");

        struct AvatarEvaluationWorkspace
        {
            ValueArray* m_Values = nullptr;
            ValueArrayMask* m_ValuesMask = nullptr;
            SkeletonPose* m_SkeletonPose = nullptr;
            SkeletonMatrixPose* m_SkeletonMatrixPose = nullptr;
            MotionOutput* m_MotionOutput = nullptr;
            // 0 and 1 are the inputs of ApplyHumanPoseStep, and 2 is the working pose that carries
            // the goals and IK weights to SolveHumanIKStep.
            HumanPose* m_HumanPose[3] = {};
        };
        // Eight pointers make 64 bytes, so this holds only where a pointer takes 8 bytes.
        static_assert(sizeof(AvatarEvaluationWorkspace) == 64, "avatar evaluation workspace layout");

        struct NodeEvaluationOutput
        {
            ValueArray* m_Values = nullptr;
            ValueArrayMask* m_ValuesMask = nullptr;
            MotionOutput* m_Motion = nullptr;
            bool m_MotionSet = false;
            HumanPose* m_HumanPose = nullptr;
            // Null when the output was created with bit 0 of noReference set.
            HumanPose* m_ReferenceHumanPose = nullptr;
            int32_t m_HumanSetCount = 0;
        };
        // Three pointers take 24 bytes, the bool is padded to 32, two more pointers reach 48, and
        // the count ends at 52, rounded up to 56.
        static_assert(sizeof(NodeEvaluationOutput) == 56, "node evaluation output layout");

        // Links the given parts (null stays null) and builds the node maps between them.
        AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose,
            HumanConstant* human, Skeleton* rootMotionSkeleton, int32_t rootMotionNodeIndex,
            const xform& rootMotionNodeX, RuntimeBaseAllocator& allocator);
        // For constants built at run time; the root-motion skeleton pose is not released.
        void DestroyAvatarConstant(AvatarConstant* constant, RuntimeBaseAllocator& allocator);

        AvatarStepInput* CreateAvatarStepInput(RuntimeBaseAllocator& allocator);
        AvatarMemory* CreateAvatarMemory(RuntimeBaseAllocator& allocator);
        // Clears the first-update flag unless the time step is exactly 0.
        void ClearFirstUpdateFlag(AvatarMemory& memory, float deltaTime);

        AvatarHumanWorkspace* CreateAvatarHumanWorkspace(const AvatarConstant& constant,
            RuntimeBaseAllocator& allocator);
        void DestroyAvatarHumanWorkspace(AvatarHumanWorkspace* workspace, RuntimeBaseAllocator& allocator);
        // humanOnly: the avatar skeleton pose only for a human avatar, and no matrix pose.
        AvatarEvaluationWorkspace* CreateAvatarEvaluationWorkspace(const AvatarConstant& constant, bool humanOnly,
            RuntimeBaseAllocator& allocator);
        void DestroyAvatarEvaluationWorkspace(AvatarEvaluationWorkspace* workspace, RuntimeBaseAllocator& allocator);
        void CreateAvatarEvaluationValues(AvatarEvaluationWorkspace& workspace, const ValueArrayConstant* constant,
            RuntimeBaseAllocator& allocator);
        void DestroyAvatarEvaluationValues(AvatarEvaluationWorkspace& workspace, RuntimeBaseAllocator& allocator);

        // noReference bit 0: no second human pose.
        NodeEvaluationOutput* CreateNodeEvaluationOutput(const ValueArrayConstant* constant, bool withHuman,
            uint32_t noReference, RuntimeBaseAllocator& allocator);
        void DestroyNodeEvaluationOutput(NodeEvaluationOutput* output, RuntimeBaseAllocator& allocator);
        // Both outputs must have been created with the same flags.
        void CopyNodeEvaluationOutput(const NodeEvaluationOutput& source, NodeEvaluationOutput& destination,
            bool withHuman, const controller::HumanPoseMask& mask);
        void CopyNodeMotion(const NodeEvaluationOutput& source, NodeEvaluationOutput& destination, bool withHuman,
            const controller::HumanPoseMask& mask);
        void CopyNodeHuman(const NodeEvaluationOutput& source, NodeEvaluationOutput& destination, bool withHuman,
            const controller::HumanPoseMask& mask);
        void ResetNodeMotion(NodeEvaluationOutput& output);
        void ResetNodeHuman(NodeEvaluationOutput& output);
    }
}

/*
 * Allocates, links, copies, resets and frees the avatar structures, using the allocator the caller
 * passes in. Records are built with placement new and freed without a destructor call, so a
 * destroy function must get the allocator that made the record. An evaluation workspace is made in
 * two stages: first the poses, which depend on the rig, then the values, which depend on a value
 * layout and can be replaced on their own. Node outputs are made in one call and may lack parts,
 * which is why copy and reset test the pointers.
 */
#include "Modules/Animation/kinetra/AvatarConstant.h"

#include "Modules/Animation/kinetra/HumanPose.h"

namespace kinetra
{
    namespace human
    {
        // The parts are reached through the record, so the record itself goes last. Null is
        // accepted, which lets DestroyAvatarConstant call this for an avatar that has no human.
        void DestroyHumanConstant(HumanConstant* human, RuntimeBaseAllocator& allocator)
        {
            if (human == nullptr)
                return;
            skeleton::DestroySkeleton(human->m_Skeleton.Get(), allocator);
            skeleton::DestroySkeletonPose(human->m_SkeletonPose.Get(), allocator);
            allocator.Deallocate(human->m_LeftHand.Get());
            allocator.Deallocate(human->m_RightHand.Get());
            allocator.Deallocate(human);
        }
    }

    namespace animation
    {
        namespace
        {
            // T() applies the member defaults from the header, for example -1 for m_TargetIndex.
            // Returns null when the allocator does. DeleteAvatarRecord runs no destructor, so T
            // must hold nothing that depends on one.
            template<class T>
            T* NewAvatarRecord(RuntimeBaseAllocator& allocator)
            {
                void* memory = allocator.Allocate(sizeof(T), alignof(T));
                return memory != nullptr ? new (memory) T() : nullptr;
            }

            HumanPose* NewAvatarHumanPose(RuntimeBaseAllocator& allocator)
            {
                HumanPose* pose = NewAvatarRecord<HumanPose>(allocator);
                if (pose != nullptr)
                    human::HumanPoseDefault(*pose);
                return pose;
            }

            void DeleteAvatarRecord(void* record, RuntimeBaseAllocator& allocator)
            {
                allocator.Deallocate(record);
            }
        }

        // On success the constant takes over the passed parts: DestroyAvatarConstant frees them
        // through it. If the allocation fails, null is returned and the parts are left untouched,
        // so they remain the caller's to free. m_AvatarNodeIDs and m_RootMotionSkeletonPose are
        // left at their defaults.
        AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose,
            HumanConstant* human, Skeleton* rootMotionSkeleton, int32_t rootMotionNodeIndex,
            const xform& rootMotionNodeX, RuntimeBaseAllocator& allocator)
        {
            AvatarConstant* constant = NewAvatarRecord<AvatarConstant>(allocator);
            if (constant == nullptr)
                return nullptr;
            constant->m_AvatarSkeleton = skeleton;
            constant->m_AvatarSkeletonPose = skeletonPose;
            constant->m_AvatarDefaultPose = defaultPose;
            constant->m_AvatarHuman = human;
            constant->m_RootMotionSkeleton = rootMotionSkeleton;
            constant->m_RootMotionNodeIndex = rootMotionNodeIndex;
            constant->m_RootMotionNodeX = rootMotionNodeX;
            // An avatar with a human gets the two human maps; without one it gets the root-motion
            // map, provided it has a root-motion node. The branch looks only at the pointer, so a
            // human without a skeleton ends up with no map at all.
            if (human != nullptr)
            {
                const Skeleton* humanSkeleton = human->m_Skeleton.Get();
                if (humanSkeleton != nullptr && skeleton != nullptr)
                {
                    // One entry per node of the skeleton being mapped from: 25 human nodes and 60
                    // avatar nodes give arrays of 25 and 60 entries.
                    CreateBlobArray(constant->m_HumanNodeToAvatarNode, humanSkeleton->m_NodeCount, allocator);
                    CreateBlobArray(constant->m_AvatarNodeToHumanNode, skeleton->m_NodeCount, allocator);
                    if (humanSkeleton->m_NodeCount > 0)
                        skeleton::BuildSkeletonNodeMap(constant->m_HumanNodeToAvatarNode.begin(), *humanSkeleton,
                            *skeleton);
                    // The inverse is derived from the map filled just above, so these two steps
                    // cannot be swapped.
                    if (skeleton->m_NodeCount > 0)
                        skeleton::InvertSkeletonNodeMap(constant->m_AvatarNodeToHumanNode.begin(),
                            constant->m_HumanNodeToAvatarNode.begin(), *humanSkeleton, *skeleton);
                }
            }
            else if (rootMotionNodeIndex != -1 && rootMotionSkeleton != nullptr && skeleton != nullptr)
            {
                CreateBlobArray(constant->m_RootMotionNodeToAvatarNode, rootMotionSkeleton->m_NodeCount, allocator);
                if (rootMotionSkeleton->m_NodeCount > 0)
                    skeleton::BuildSkeletonNodeMap(constant->m_RootMotionNodeToAvatarNode.begin(), *rootMotionSkeleton,
                        *skeleton);
            }
            return constant;
        }

        // Also frees the parts that were handed to CreateAvatarConstant, so the caller must not
        // free those again. The links and arrays are read from the record, which is why it is
        // released last.
        void DestroyAvatarConstant(AvatarConstant* constant, RuntimeBaseAllocator& allocator)
        {
            if (constant == nullptr)
                return;
            skeleton::DestroySkeleton(constant->m_AvatarSkeleton.Get(), allocator);
            skeleton::DestroySkeleton(constant->m_RootMotionSkeleton.Get(), allocator);
            skeleton::DestroySkeletonPose(constant->m_AvatarSkeletonPose.Get(), allocator);
            skeleton::DestroySkeletonPose(constant->m_AvatarDefaultPose.Get(), allocator);
            human::DestroyHumanConstant(constant->m_AvatarHuman.Get(), allocator);
            DestroyBlobArray(constant->m_HumanNodeToAvatarNode, allocator);
            DestroyBlobArray(constant->m_AvatarNodeToHumanNode, allocator);
            DestroyBlobArray(constant->m_RootMotionNodeToAvatarNode, allocator);
            DestroyBlobArray(constant->m_AvatarNodeIDs, allocator);
            DeleteAvatarRecord(constant, allocator);
        }

        AvatarStepInput* CreateAvatarStepInput(RuntimeBaseAllocator& allocator)
        {
            return NewAvatarRecord<AvatarStepInput>(allocator);
        }

        AvatarMemory* CreateAvatarMemory(RuntimeBaseAllocator& allocator)
        {
            return NewAvatarRecord<AvatarMemory>(allocator);
        }

        // While the flag is set, UpdateAvatarPivot applies no pivot correction and StabilizeFoot
        // does not use the stored foot. A zero step leaves it set, so the next step that passes
        // time is still treated as the first. A negative step clears it too.
        void ClearFirstUpdateFlag(AvatarMemory& memory, float deltaTime)
        {
            if (deltaTime != 0.0f)
                memory.m_FirstEval = 0;
        }

        // The three poses are sized by the human skeleton, not by the avatar's. For an avatar that
        // is not human they stay null; ApplyHumanPoseStep, SolveHumanIKStep and
        // HumanSkeletonToAvatarPose return early on the same IsHuman test before touching them.
        AvatarHumanWorkspace* CreateAvatarHumanWorkspace(const AvatarConstant& constant,
            RuntimeBaseAllocator& allocator)
        {
            AvatarHumanWorkspace* workspace = NewAvatarRecord<AvatarHumanWorkspace>(allocator);
            if (workspace == nullptr)
                return nullptr;
            if (!constant.m_AvatarSkeleton.IsNull() && constant.IsHuman())
            {
                const Skeleton& humanSkeleton = *constant.m_AvatarHuman->m_Skeleton;
                for (SkeletonPose*& pose : workspace->m_SkeletonPose)
                    pose = skeleton::CreateSkeletonPose(humanSkeleton, allocator);
            }
            return workspace;
        }

        void DestroyAvatarHumanWorkspace(AvatarHumanWorkspace* workspace, RuntimeBaseAllocator& allocator)
        {
            if (workspace == nullptr)
                return;
            for (SkeletonPose* pose : workspace->m_SkeletonPose)
                skeleton::DestroySkeletonPose(pose, allocator);
            DeleteAvatarRecord(workspace, allocator);
        }

        // Builds only the poses: m_Values, m_ValuesMask and m_MotionOutput stay null until
        // CreateAvatarEvaluationValues is called.
        AvatarEvaluationWorkspace* CreateAvatarEvaluationWorkspace(const AvatarConstant& constant, bool humanOnly,
            RuntimeBaseAllocator& allocator)
        {
            AvatarEvaluationWorkspace* workspace = NewAvatarRecord<AvatarEvaluationWorkspace>(allocator);
            if (workspace == nullptr)
                return nullptr;
            const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
            // Tests only that a human is linked, whereas IsHuman also asks for a skeleton with
            // nodes. The human poses can therefore exist for an avatar that IsHuman rejects.
            const bool human = !constant.m_AvatarHuman.IsNull();
            if (avatarSkeleton != nullptr)
            {
                // For a 60-node avatar, humanOnly false gives both poses, humanOnly true with a
                // human gives the skeleton pose alone, and humanOnly true without a human gives
                // neither.
                if (!humanOnly && avatarSkeleton->m_NodeCount > 0)
                {
                    workspace->m_SkeletonPose = skeleton::CreateSkeletonPose(*avatarSkeleton, allocator);
                    workspace->m_SkeletonMatrixPose = skeleton::CreateSkeletonMatrixPose(*avatarSkeleton, allocator);
                }
                else if (humanOnly && human)
                    workspace->m_SkeletonPose = skeleton::CreateSkeletonPose(*avatarSkeleton, allocator);
            }
            if (human)
                for (HumanPose*& pose : workspace->m_HumanPose)
                    pose = NewAvatarHumanPose(allocator);
            return workspace;
        }

        void DestroyAvatarEvaluationWorkspace(AvatarEvaluationWorkspace* workspace, RuntimeBaseAllocator& allocator)
        {
            if (workspace == nullptr)
                return;
            DestroyAvatarEvaluationValues(*workspace, allocator);
            skeleton::DestroySkeletonPose(workspace->m_SkeletonPose, allocator);
            skeleton::DestroySkeletonMatrixPose(workspace->m_SkeletonMatrixPose, allocator);
            for (HumanPose* pose : workspace->m_HumanPose)
                DeleteAvatarRecord(pose, allocator);
            DeleteAvatarRecord(workspace, allocator);
        }

        // Overwrites the three pointers without releasing what they held. To switch to another
        // value layout, call DestroyAvatarEvaluationValues first, or the old arrays leak.
        void CreateAvatarEvaluationValues(AvatarEvaluationWorkspace& workspace, const ValueArrayConstant* constant,
            RuntimeBaseAllocator& allocator)
        {
            workspace.m_MotionOutput = NewAvatarRecord<MotionOutput>(allocator);
            workspace.m_Values = CreateValueArray(constant, allocator);
            workspace.m_ValuesMask = CreateValueArrayMask(constant, allocator);
        }

        void DestroyAvatarEvaluationValues(AvatarEvaluationWorkspace& workspace, RuntimeBaseAllocator& allocator)
        {
            DeleteAvatarRecord(workspace.m_MotionOutput, allocator);
            DestroyValueArray(workspace.m_Values, allocator);
            DestroyValueArrayMask(workspace.m_ValuesMask, allocator);
            // DestroyAvatarEvaluationWorkspace runs this function again, so the cleared pointers
            // keep it from releasing the same memory twice.
            workspace.m_MotionOutput = nullptr;
            workspace.m_Values = nullptr;
            workspace.m_ValuesMask = nullptr;
        }

        // Returns null only when the output record itself cannot be allocated. A motion or human
        // pose that fails is left null in the result, and the copy and reset functions skip it.
        NodeEvaluationOutput* CreateNodeEvaluationOutput(const ValueArrayConstant* constant, bool withHuman,
            uint32_t noReference, RuntimeBaseAllocator& allocator)
        {
            NodeEvaluationOutput* output = NewAvatarRecord<NodeEvaluationOutput>(allocator);
            if (output == nullptr)
                return nullptr;
            output->m_Values = CreateValueArray(constant, allocator);
            output->m_ValuesMask = CreateValueArrayMask(constant, allocator);
            output->m_Motion = NewAvatarRecord<MotionOutput>(allocator);
            if (withHuman)
            {
                output->m_HumanPose = NewAvatarHumanPose(allocator);
                // Only bit 0 counts: a value of 1 leaves the reference pose out, while 2 still
                // creates it. Without withHuman neither pose is made, whatever the bits say.
                if ((noReference & 1u) == 0)
                    output->m_ReferenceHumanPose = NewAvatarHumanPose(allocator);
            }
            return output;
        }

        void DestroyNodeEvaluationOutput(NodeEvaluationOutput* output, RuntimeBaseAllocator& allocator)
        {
            if (output == nullptr)
                return;
            DestroyValueArray(output->m_Values, allocator);
            DestroyValueArrayMask(output->m_ValuesMask, allocator);
            DeleteAvatarRecord(output->m_Motion, allocator);
            DeleteAvatarRecord(output->m_HumanPose, allocator);
            DeleteAvatarRecord(output->m_ReferenceHumanPose, allocator);
            DeleteAvatarRecord(output, allocator);
        }

        // Copies the motion contents only. The destination's m_MotionSet is not touched, so a
        // caller that relies on the flag has to set it itself.
        void CopyNodeMotion(const NodeEvaluationOutput& source, NodeEvaluationOutput& destination, bool withHuman,
            const controller::HumanPoseMask& mask)
        {
            if (source.m_Motion != nullptr && destination.m_Motion != nullptr)
                destination.m_Motion->CopyMasked(*source.m_Motion, withHuman, mask);
        }

        // The two poses are tested separately, so an output without a reference pose still gets
        // its main pose copied. m_HumanSetCount is not carried over.
        void CopyNodeHuman(const NodeEvaluationOutput& source, NodeEvaluationOutput& destination, bool withHuman,
            const controller::HumanPoseMask& mask)
        {
            if (!withHuman)
                return;
            if (source.m_HumanPose != nullptr && destination.m_HumanPose != nullptr)
                human::CopyHumanPoseMasked(*destination.m_HumanPose, *source.m_HumanPose, mask);
            if (source.m_ReferenceHumanPose != nullptr && destination.m_ReferenceHumanPose != nullptr)
                human::CopyHumanPoseMasked(*destination.m_ReferenceHumanPose, *source.m_ReferenceHumanPose, mask);
        }

        // Argument order differs between the helpers: the value copies take the source first, the
        // human pose copy takes the destination first. The mask reaches only the motion and human
        // copies.
        void CopyNodeEvaluationOutput(const NodeEvaluationOutput& source, NodeEvaluationOutput& destination,
            bool withHuman, const controller::HumanPoseMask& mask)
        {
            if (source.m_Values != nullptr && destination.m_Values != nullptr)
                ValueArrayCopy(*source.m_Values, *destination.m_Values);
            if (source.m_ValuesMask != nullptr && destination.m_ValuesMask != nullptr)
                CopyValueArrayMask(*source.m_ValuesMask, *destination.m_ValuesMask);
            CopyNodeMotion(source, destination, withHuman, mask);
            CopyNodeHuman(source, destination, withHuman, mask);
        }

        // Assigning a fresh MotionOutput restores the defaults in place, so pointers to the motion
        // stay valid. The flag is cleared even when there is no motion.
        void ResetNodeMotion(NodeEvaluationOutput& output)
        {
            if (output.m_Motion != nullptr)
                *output.m_Motion = MotionOutput();
            output.m_MotionSet = false;
        }

        // The poses keep their memory and are reset in place. The count goes back to 0 along with
        // them, even when the output was created without human poses.
        void ResetNodeHuman(NodeEvaluationOutput& output)
        {
            if (output.m_HumanPose != nullptr)
                human::HumanPoseReset(*output.m_HumanPose);
            if (output.m_ReferenceHumanPose != nullptr)
                human::HumanPoseReset(*output.m_ReferenceHumanPose);
            output.m_HumanSetCount = 0;
        }
    }
}

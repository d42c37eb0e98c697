/*
 * Turns a human pose into local node transforms of the avatar's skeleton. The pose is scaled and
 * placed in workPose, its muscles are applied over the avatar's reference pose, and the hips are
 * then set relative to the resulting body frame so that node 0 can carry the root. Translation
 * DoFs are applied along with the muscles when the avatar has them. Limb twist distribution is a
 * separate pass over a finished local pose. Global and scratch poses serve as working storage and
 * do not match the local pose on return, so globals must be recomputed before use.
 */
#include "Modules/Animation/kinetra/HumanPoseToSkeleton.h"

#include "Modules/Animation/kinetra/HumanPose.h"
#include "Modules/Animation/kinetra/MuscleSpace.h"
#include "Modules/Animation/kinetra/XformMath.h"

namespace kinetra
{
    namespace human
    {
        using namespace math;
        using skeleton::BoneAxes;
        using skeleton::Skeleton;
        using skeleton::SkeletonPose;

        namespace
        {
            // Nearest ancestor bone with a node, from the bone's parent; -1 past the hips.
            int32_t PresentAncestorNode(const HumanConstant& human, int32_t bone)
            {
                // Bones without a node are skipped, so an offset can still be expressed against
                // the next ancestor that has one.
                for (int32_t p = HumanBoneParent(bone); p != -1; p = HumanBoneParent(p))
                {
                    if (human.m_BoneNodeIndex[p] != -1)
                        return human.m_BoneNodeIndex[p];
                }
                return -1;
            }

            void PlaceGoals(const HumanConstant& human, const HumanPose& source, const xform& x, HumanPose& workPose)
            {
                const float s = human.m_HumanScale;
                for (int32_t i = 0; i < kGoalCount; ++i)
                {
                    xform goal = source.m_GoalArray[i].m_X;
                    // The human scale applies before x, so x's own translation is not scaled.
                    goal.t = goal.t * s;
                    goal = Compose(x, goal);
                    if (i < 2)
                    {
                        // Foot goals are moved back along their own x axis by the foot bone's
                        // length: length 0.1 at scale 1 shifts the goal by -0.1 along x. Both foot
                        // bones must have nodes with axes.
                        const int32_t foot = human.m_BoneNodeIndex[GetGoalBones(i).goal];
                        const float length = NodeBoneAxes(human, foot).m_BoneLength;
                        goal.t = goal.t + Rotate(goal.q, Float3(-length * goal.s.x, 0, 0));
                    }
                    workPose.m_GoalArray[i].m_X = goal;
                }
            }

            // Expresses the hips in the frame made by the centre of mass and the body rotation.
            // With no body rotation, hips at height 1.0 and a centre of mass at 1.1, the local
            // offset is -0.1 in y. The global pose must already match the local one.
            void PlaceHipsUnderBody(const HumanConstant& human, SkeletonPose& localPose, const SkeletonPose& globalPose)
            {
                const int32_t h = human.m_BoneNodeIndex[kHips];
                const float3 c = HumanCenterOfMass(human, globalPose);
                const float4 b = HumanBodyRotation(human, globalPose);
                const xform& g = globalPose.m_NodeX[size_t(h)];
                xform& hips = localPose.m_NodeX[size_t(h)];
                hips.t = Rotate(Conjugate(b), g.t - c);
                hips.q = QuatProduct(Conjugate(b), g.q);
                hips.s = g.s;
            }

            void ApplyMuscles(const HumanConstant& human, HumanPose& workPose, SkeletonPose& localPose,
                SkeletonPose& globalPose)
            {
                // This works on workPose, which both later steps read, so it has to come first.
                // Translation DoFs come last because they build on the node rotations in
                // localPose.
                FoldMissingBoneMuscles(human, workPose);
                ApplyBoneMuscles(human, workPose, localPose);
                if (human.m_HasTranslationDoF)
                    ApplyTranslationDoF(human, workPose, *human.m_SkeletonPose, localPose, globalPose);
            }
        }

        // Without musclePose, everything comes from pose. With it, pose still supplies the root
        // and the muscles that decide where the hips sit, while the goals and the final muscles
        // come from musclePose.
        void ApplyHumanPoseToSkeleton(const HumanConstant& human, const HumanPose& pose, const HumanPose* musclePose,
            const xform& x, HumanPose& workPose, SkeletonPose& localPose, SkeletonPose& globalPose)
        {
            const Skeleton& skeleton = *human.m_Skeleton;
            // musclePose must not point to workPose, since this assignment would overwrite it
            // before it is read.
            workPose = pose;
            workPose.m_RootX.t = workPose.m_RootX.t * human.m_HumanScale;
            workPose.m_RootX = Compose(x, workPose.m_RootX);
            PlaceGoals(human, musclePose != nullptr ? *musclePose : pose, x, workPose);
            skeleton::CopySkeletonPose(*human.m_SkeletonPose, localPose);
            ApplyMuscles(human, workPose, localPose, globalPose);
            skeleton::SkeletonPoseComputeGlobal(skeleton, localPose, globalPose);
            PlaceHipsUnderBody(human, localPose, globalPose);
            if (musclePose != nullptr)
            {
                // Copying muscles only keeps the placed root and goals in workPose. The hips are
                // not placed again, so they stay where the first muscles put them.
                CopyHumanPose(workPose, *musclePose, true);
                ApplyMuscles(human, workPose, localPose, globalPose);
            }
            // The hips are now relative to the body frame, so with the hips directly below node 0
            // the body's centre of mass lands on the root's position.
            localPose.m_NodeX[0] = workPose.m_RootX;
        }

        void ApplyTranslationDoF(const HumanConstant& human, const HumanPose& workPose,
            const SkeletonPose& referencePose, SkeletonPose& localPose, SkeletonPose& globalPose)
        {
            const Skeleton& skeleton = *human.m_Skeleton;
            const float s = human.m_HumanScale;
            for (int32_t i = 0; i < kLastTDoF; ++i)
            {
                const int32_t bone = TranslationDoFBone(i);
                const int32_t n = human.m_BoneNodeIndex[bone];
                const int32_t pn = PresentAncestorNode(human, bone);
                if (n == -1 || pn == -1)
                    continue;
                // An identity ancestor makes the globals below it relative to it, so nothing above
                // needs to be computed.
                globalPose.m_NodeX[size_t(pn)] = IdentityXform();
                // Starting from the reference translation keeps a second pass from adding its
                // offset to the first one's.
                localPose.m_NodeX[size_t(n)].t = referencePose.m_NodeX[size_t(n)].t;
                // The chain stops below pn, so pn's identity stands.
                int32_t stop = n;
                // Climbs to the child of pn on the way to n. If one extra node lies between them,
                // stop becomes that node and its transform is included.
                for (int32_t parent = skeleton.m_NodeArray[size_t(stop)].parentIndex; parent != pn && parent != -1;
                     parent = skeleton.m_NodeArray[size_t(stop)].parentIndex)
                    stop = parent;
                skeleton::SkeletonPoseComputeGlobalNode(skeleton, localPose, globalPose, n, stop);
                const xform& parent = globalPose.m_NodeX[size_t(pn)];
                const float4 frame = NodeAxesRotation(human, pn, parent.q);
                xform& node = globalPose.m_NodeX[size_t(n)];
                // The offset is given in human scale units along the ancestor's bone axes, so it
                // is scaled and turned into that frame before it moves the node.
                node.t = node.t + Rotate(frame, Mul(parent.s, workPose.m_TDoFArray[i] * s));
                skeleton::SkeletonPoseComputeLocalNode(skeleton, globalPose, localPose, n, n);
            }
        }

        // Keeps the given share of a bone's twist and leaves the rest to the next bone, whose
        // rotation relative to the segment's parent stays the same. Both bones need nodes, with
        // the next one below the first, and the first needs axes and a parent.
        void DistributeSegmentTwist(const HumanConstant& human, SkeletonPose& localPose, SkeletonPose& scratchPose,
            int32_t bone, int32_t nextBone, float share)
        {
            const Skeleton& skeleton = *human.m_Skeleton;
            const int32_t n = human.m_BoneNodeIndex[bone];
            const int32_t c = human.m_BoneNodeIndex[nextBone];
            const int32_t p = skeleton.m_NodeArray[size_t(n)].parentIndex;
            const BoneAxes& axes = NodeBoneAxes(human, n);
            scratchPose.m_NodeX[size_t(p)].q = QuatIdentity();
            skeleton::ChainGlobalRotations(skeleton, localPose, scratchPose, c, n);
            const float4 qn = localPose.m_NodeX[size_t(n)].q;
            // Saved before the twist changes, so that it can be put back at the end.
            const float4 rc = scratchPose.m_NodeX[size_t(c)].q;
            float4 muscles = AxesRotationToMuscles(axes, qn);
            // x is the twist component: 0.8 at share 0.5 leaves 0.4 on this bone.
            muscles.x *= share;
            localPose.m_NodeX[size_t(n)].q = AxesMusclesToRotation(axes, muscles);
            skeleton::AlignBoneAxis(skeleton, qn, localPose.m_NodeX[size_t(n)].q, n);
            skeleton::ChainGlobalRotations(skeleton, localPose, scratchPose, c, n);
            // With its old rotation restored over the new chain, the next bone's local rotation
            // takes up the twist that was removed.
            scratchPose.m_NodeX[size_t(c)].q = rc;
            skeleton::ChainLocalRotations(skeleton, scratchPose, localPose, c, c);
        }

        void DistributeLimbTwists(const HumanConstant& human, SkeletonPose& localPose, SkeletonPose& scratchPose)
        {
            struct Segment
            {
                int32_t bone;
                int32_t next;
                float share;
            };
            // In each limb the outer segment goes first. The call for 14 writes the local rotation
            // of 16, so in the reverse order twist handed down from 14 would be measured again at
            // 16 and partly passed on to 18.
            const Segment segments[8] = {
                {16, 18, human.m_ForearmTwistShare},
                {14, 16, human.m_UpperArmTwistShare},
                {17, 19, human.m_ForearmTwistShare},
                {15, 17, human.m_UpperArmTwistShare},
                {3, 5, human.m_LowerLegTwistShare},
                {1, 3, human.m_UpperLegTwistShare},
                {4, 6, human.m_LowerLegTwistShare},
                {2, 4, human.m_UpperLegTwistShare},
            };
            for (const Segment& segment : segments)
                DistributeSegmentTwist(human, localPose, scratchPose, segment.bone, segment.next, segment.share);
        }
    }
}
